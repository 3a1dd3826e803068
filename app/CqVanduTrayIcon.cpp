// The tray icon over QSystemTrayIcon.
#include "app/CqVanduTrayIcon.h"

#include "app/customize_state.h"

#include <QMenu>
#include <QSystemTrayIcon>

CqVanduTrayIcon::CqVanduTrayIcon() : m_toolTip(QString::fromLatin1(kTrayToolTip)) {
    if (!IsTrayAvailable()) return;
    m_tray = std::make_unique<QSystemTrayIcon>();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) OnLeftButtonUp(m_mainVisible);
            });
}

CqVanduTrayIcon::~CqVanduTrayIcon() = default;

bool CqVanduTrayIcon::IsTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CqVanduTrayIcon::SetIcons(const QIcon& normal, const QIcon& flash) {
    m_normal = normal;
    m_flash = flash;
    m_flashShown = false;
    Apply();
}

void CqVanduTrayIcon::SetMenu(QMenu* menu) {
    if (m_tray) m_tray->setContextMenu(menu);
}

void CqVanduTrayIcon::Update(int mode, bool mainWindowVisible) {
    m_toolTip = QString::fromLatin1(kTrayToolTip);
    m_mainVisible = mainWindowVisible;
    m_shown = TrayIconShown(mode, mainWindowVisible);
    Apply();
}

void CqVanduTrayIcon::Flash(bool on) {
    m_flashShown = on && !m_flashShown;
    Apply();
}

void CqVanduTrayIcon::SetToolTip(const QString& text) {
    m_toolTip = text;
    Apply();
}

void CqVanduTrayIcon::OnLeftButtonUp(bool mainWindowVisible) {
    if (!mainWindowVisible) emit restoreRequested();
}

void CqVanduTrayIcon::Apply() {
    if (!m_tray) return;
    m_tray->setIcon(m_flashShown ? m_flash : m_normal);
    m_tray->setToolTip(m_toolTip);
    m_tray->setVisible(m_shown);
}

// CqVanduTrayIcon: the program's icon in the desktop's tray, with its menu (Exit, Restore, Macro),
// its flash step and its tooltip. It keeps what it shows (shown, flash icon, tooltip) whether or
// not the desktop has a tray, so the program and the tests see the same state; the desktop's
// icon (QSystemTrayIcon) follows it where a tray exists. Owned by the tray icon page. UI thread.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class CqVanduTrayIcon : public QObject {
    Q_OBJECT
public:
    CqVanduTrayIcon();
    ~CqVanduTrayIcon() override;

    // Whether the desktop has a tray to show the icon in.
    static bool IsTrayAvailable();

    void SetIcons(const QIcon& normal, const QIcon& flash);
    void SetMenu(QMenu* menu);
    // The icon follows the mode and the main window's visibility; the tooltip becomes "Kelvo".
    void Update(int mode, bool mainWindowVisible);
    // One flash step: on alternates the flash and the normal icon, off gives the normal one.
    void Flash(bool on);
    void SetToolTip(const QString& text);

    bool IsShown() const { return m_shown; }
    bool ShowsFlashIcon() const { return m_flashShown; }
    const QString& ToolTip() const { return m_toolTip; }

    // A left click asks for the window (when it is hidden), a right click for the menu.
    void OnLeftButtonUp(bool mainWindowVisible);

signals:
    void restoreRequested();

private:
    void Apply();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    QIcon m_normal;
    QIcon m_flash;
    bool m_shown = false;
    bool m_flashShown = false;
    bool m_mainVisible = true;
    QString m_toolTip;
};

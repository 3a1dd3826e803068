// The docking MDI frame and the tab strip over its MDI client.
#include "platform/toolbox/mdi_frame.h"

#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/size_control_bar.h"

#include <QDockWidget>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

Qt::ToolBarArea sideToolBarArea(unsigned side) {
    if (side & CBRS_ALIGN_TOP) return Qt::TopToolBarArea;
    if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
    if (side & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
    return Qt::RightToolBarArea;
}

Qt::DockWidgetArea dockArea(unsigned side) {
    if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
    if (side & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
    if (side & CBRS_ALIGN_TOP) return Qt::TopDockWidgetArea;
    return Qt::RightDockWidgetArea;
}

Qt::DockWidgetAreas dockAreas(unsigned sides) {
    Qt::DockWidgetAreas a;
    if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftDockWidgetArea;
    if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightDockWidgetArea;
    if (sides & CBRS_ALIGN_TOP) a |= Qt::TopDockWidgetArea;
    if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomDockWidgetArea;
    return a;
}

// The document tabs: a tab shrinks below its whole name only when the name is long. With many
// documents the strip scrolls and each tab keeps a readable name; QTabBar on its own would cut
// every name down to a few letters ("D...t") before it scrolls.
class DocumentTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize minimumTabSizeHint(int index) const override {
        QSize size = tabSizeHint(index);
        size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * kReadableChars));
        return size;
    }

private:
    static constexpr int kReadableChars = 40;
};

} // namespace

// ---- COXTabClientWnd --------------------------------------------------------------------

COXTabClientWnd::COXTabClientWnd() = default;
COXTabClientWnd::~COXTabClientWnd() = default;

QString COXTabClientWnd::TabText(const QString& title) {
    QString t = title;
    t.replace(u'&', QStringLiteral("&&"));
    return t;
}

bool COXTabClientWnd::Attach(CMDIFrameWnd* frame, unsigned) {
    if (!frame || m_tabs) return false;
    m_frame = frame;
    QMdiArea* client = frame->GetMDIClient();
    // The MDI client moves into a container with the tab strip above it.
    auto* container = new QWidget(frame);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new DocumentTabBar(container);
    m_tabs->setObjectName(QStringLiteral("MDITabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setMouseTracking(true); // hot tracking
    // A long document name is cut in the middle, so its tab fits and its extension shows.
    m_tabs->setElideMode(Qt::ElideMiddle);
    layout->addWidget(m_tabs);
    frame->takeCentralWidget();
    layout->addWidget(client, 1);
    frame->setCentralWidget(container);
    client->installEventFilter(this);
    connect(client, &QMdiArea::subWindowActivated, this, [this] { UpdateTabs(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_bUpdating || index < 0 || index >= int(m_children.size())) return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(m_children[size_t(index)].data())) {
            // The tab of a minimised window brings the window back, not its title bar alone.
            if (sub->isMinimized()) sub->showNormal();
            m_frame->GetMDIClient()->setActiveSubWindow(sub);
        }
    });
    UpdateTabs();
    return true;
}

bool COXTabClientWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved ||
        event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &COXTabClientWnd::UpdateTabs, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void COXTabClientWnd::UpdateTabs() {
    if (!m_tabs || !m_frame) return;
    m_bUpdating = true;
    QMdiArea* client = m_frame->GetMDIClient();
    std::vector<QPointer<QWidget>> shown;
    for (QMdiSubWindow* sub : client->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isHidden()) shown.emplace_back(sub);
        if (!sub->property("kvTabWatched").toBool()) {
            sub->setProperty("kvTabWatched", true);
            sub->installEventFilter(this);
            connect(sub, &QWidget::windowTitleChanged, this, [this] { UpdateTabs(); });
        }
    }
    m_children = shown;
    while (m_tabs->count() > int(shown.size()))
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < int(shown.size()); ++i) {
        const QString text = TabText(shown[size_t(i)]->windowTitle());
        if (i >= m_tabs->count())
            m_tabs->addTab(text);
        else if (m_tabs->tabText(i) != text)
            m_tabs->setTabText(i, text);
        m_tabs->setTabIcon(i, shown[size_t(i)]->windowIcon());
    }
    QMdiSubWindow* active = client->currentSubWindow(); // also while the program is inactive
    for (int i = 0; i < int(shown.size()); ++i)
        if (shown[size_t(i)] == active) m_tabs->setCurrentIndex(i);
    m_tabs->setVisible(!shown.empty());
    m_bUpdating = false;
}

bool COXTabClientWnd::RemoveTab(QWidget* child) {
    if (!m_tabs) return false;
    for (int i = 0; i < int(m_children.size()); ++i)
        if (m_children[size_t(i)] == child) {
            m_bUpdating = true;
            m_children.erase(m_children.begin() + i);
            m_tabs->removeTab(i);
            m_bUpdating = false;
            return true;
        }
    return false;
}

// ---- COXMDIFrameWndSizeDock -------------------------------------------------------------

COXMDIFrameWndSizeDock::COXMDIFrameWndSizeDock(QWidget* parent) : CMDIFrameWnd(parent) {
    setDockNestingEnabled(true);
}

COXMDIFrameWndSizeDock::~COXMDIFrameWndSizeDock() = default;

void COXMDIFrameWndSizeDock::EnableDocking(unsigned sides) {
    m_dockSides = sides;
}

void COXMDIFrameWndSizeDock::EnableDocking(QDockWidget* bar, unsigned sides) {
    if (bar) bar->setAllowedAreas(dockAreas(sides));
}

void COXMDIFrameWndSizeDock::RegisterBar(QWidget* bar, unsigned id) {
    for (auto& [i, b] : m_bars)
        if (b == bar) return;
    m_bars.emplace_back(id, bar);
}

void COXMDIFrameWndSizeDock::DockControlBar(QToolBar* bar, unsigned side) {
    if (!bar) return;
    addToolBar(sideToolBarArea(side), bar);
    const auto* cool = dynamic_cast<COXCoolToolBar*>(bar);
    RegisterBar(bar, cool ? cool->GetDlgCtrlID() : 0);
}

void COXMDIFrameWndSizeDock::DockControlBar(QDockWidget* bar, unsigned side) {
    if (!bar) return;
    addDockWidget(dockArea(side), bar);
    const auto* sized = dynamic_cast<COXSizeControlBar*>(bar);
    RegisterBar(bar, sized ? sized->GetDlgCtrlID() : 0);
}

std::vector<QWidget*> COXMDIFrameWndSizeDock::GetControlBars() const {
    std::vector<QWidget*> out;
    for (const auto& [id, bar] : m_bars)
        if (bar) out.push_back(bar);
    return out;
}

QWidget* COXMDIFrameWndSizeDock::GetControlBar(unsigned id) const {
    for (const auto& [i, bar] : m_bars)
        if (i == id && bar) return bar;
    return nullptr;
}

void COXMDIFrameWndSizeDock::ShowControlBar(QWidget* bar, bool show) {
    if (bar) bar->setVisible(show);
}

bool COXMDIFrameWndSizeDock::OnBarCheck(unsigned id) {
    QWidget* bar = GetControlBar(id);
    if (!bar) return false;
    ShowControlBar(bar, !bar->isVisible());
    return true;
}

void COXMDIFrameWndSizeDock::OnUpdateControlBarMenu(CCmdUI* ui) {
    QWidget* bar = GetControlBar(ui->m_nID);
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->isVisible() ? 1 : 0);
}

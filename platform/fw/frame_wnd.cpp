// Frames: routing, the message pane, the idle update of actions, timers, closing, and the MDI
// client with its child frames.
#include "platform/fw/frame_wnd.h"

#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/string_table.h"
#include "platform/fw/view.h"
#include "platform/fw/win_app.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTimerEvent>

namespace {

// Qt runs neither of two actions that share a key. As with accelerator tables, the key of the
// widget nearest the focus wins: a document window's view keeps its keys when a main command
// was given the same key, and the main command keeps it everywhere else.
class NearestKeyFirst : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Shortcut || !qobject_cast<QAction*>(watched)) return false;
        const auto* se = static_cast<QShortcutEvent*>(e);
        if (!se->isAmbiguous()) return false;
        QAction* nearest = nearestAction(se->key());
        if (!nearest) return false;
        nearest->trigger();
        return true;
    }

private:
    // The one enabled action of the innermost widget around the focus that claims the key for
    // itself or its children; null when none or two claim it there.
    static QAction* nearestAction(const QKeySequence& key) {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget()) {
            QAction* found = nullptr;
            for (QAction* a : w->actions()) {
                const Qt::ShortcutContext c = a->shortcutContext();
                const bool reaches =
                    c == Qt::WidgetWithChildrenShortcut || (c == Qt::WidgetShortcut && w == focus);
                if (!reaches || !a->isEnabled() || !a->shortcuts().contains(key)) continue;
                if (found) return nullptr;
                found = a;
            }
            if (found) return found;
        }
        return nullptr;
    }
};

// Alt with a letter is a mnemonic: when no control of a dialog has it, Qt hands the key to the
// control with the focus, and a text box types the letter (Alt+M wrote "m" into a Replace
// box). In a dialog such a key does nothing. Ctrl+Alt is left alone: keyboards type characters
// with it; so is a key box, which records the key the user gives.
class AltKeysTypeNothing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* ke = static_cast<QKeyEvent*>(e);
        if (!(ke->modifiers() & Qt::AltModifier) || (ke->modifiers() & Qt::ControlModifier) ||
            ke->text().isEmpty() || !ke->text().at(0).isPrint())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !qobject_cast<QDialog*>(widget->window())) return false;
        for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<QKeySequenceEdit*>(w)) return false;
        return true;
    }
};

// The update pass's user interface for one QAction.
class CActionCmdUI : public CCmdUI {
public:
    CActionCmdUI(unsigned id, QAction* action) : CCmdUI(id), m_action(action) {}
    void Enable(bool on) override {
        CCmdUI::Enable(on);
        if (m_action->isEnabled() != on) m_action->setEnabled(on);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        if (!m_action->isCheckable()) m_action->setCheckable(true);
        if (m_action->isChecked() != (check != 0)) m_action->setChecked(check != 0);
    }
    void SetText(const std::string& text) override {
        CCmdUI::SetText(text);
        QString t = QString::fromStdString(text.substr(0, text.find('\t')));
        if (m_action->text() != t) m_action->setText(t);
    }

private:
    QAction* m_action;
};

bool isShownSomewhere(QAction* action) {
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenu*>(w) && w->isVisible())
            return true;
    return false;
}

const QEvent::Type kSetMessageString = QEvent::Type(QEvent::registerEventType());

class SetMessageStringEvent : public QEvent {
public:
    explicit SetMessageStringEvent(unsigned id) : QEvent(kSetMessageString), m_id(id) {}
    unsigned m_id;
};

} // namespace

// ---- CFrameWndBase ----------------------------------------------------------------------

CFrameWndBase::~CFrameWndBase() = default;

CView* CFrameWndBase::GetActiveView() const {
    return m_pViewActive.data();
}

void CFrameWndBase::SetActiveView(CView* view, bool notify) {
    CView* old = m_pViewActive.data();
    if (old == view) return;
    m_pViewActive = view;
    if (notify) {
        if (old) old->OnActivateView(false, view, old);
        if (view) view->OnActivateView(true, view, old);
    }
}

CDocument* CFrameWndBase::GetActiveDocument() {
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

void CFrameWndBase::ActivateFrame(int cmdShow) {
    QWidget* w = GetFrameWidget();
    ShowWindowCmd(w, cmdShow == -1 ? SW_SHOW : cmdShow);
}

void CFrameWndBase::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (CView* v = GetActiveView())
        v->OnInitialUpdate();
    else if (doc)
        for (CView* view : doc->GetViews())
            if (view->GetParentFrame() == this) {
                SetActiveView(view, false);
                view->OnInitialUpdate();
            }
    OnUpdateFrameTitle(true);
    if (makeVisible) ActivateFrame();
}

void CFrameWndBase::OnUpdateFrameTitle(bool) {}

bool CFrameWndBase::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (CView* v = GetActiveView())
        if (v->OnCmdMsg(id, code, extra, info)) return true;
    return CCmdTarget::OnCmdMsg(id, code, extra, info);
}

// ---- CFrameWnd --------------------------------------------------------------------------

CFrameWnd::CFrameWnd(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CFrameWnd::~CFrameWnd() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

int CFrameWnd::SetMessageStringEventType() {
    return kSetMessageString;
}

bool CFrameWnd::LoadFrame(unsigned resourceId, unsigned) {
    m_nIDHelp = resourceId;
    const std::string title = AfxLoadString(resourceId);
    if (!title.empty())
        setWindowTitle(QString::fromStdString(AfxExtractSubString(title, 0)));
    else if (CWinApp* app = AfxGetApp())
        setWindowTitle(QString::fromStdString(app->m_pszAppName));
    return OnCreate() != -1;
}

int CFrameWnd::OnCreate() {
    return 0;
}

bool CFrameWnd::OnCommand(unsigned id) {
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

bool CFrameWnd::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (CFrameWndBase::OnCmdMsg(id, code, extra, info)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, info);
}

std::string CFrameWnd::GetMessageString(unsigned id) const {
    return AfxExtractSubString(AfxLoadString(id), 0);
}

long CFrameWnd::OnSetMessageString(unsigned id, const std::string* text) {
    const unsigned previous = m_nIDLastMessage;
    if (text)
        SetMessageText(*text);
    else if (id != 0)
        SetMessageText(GetMessageString(id));
    else
        SetMessageText({});
    m_nIDLastMessage = id;
    return long(previous);
}

void CFrameWnd::PostSetMessageString(unsigned id) {
    QCoreApplication::postEvent(this, new SetMessageStringEvent(id));
}

void CFrameWnd::RemovePostedMessageStrings() {
    QCoreApplication::removePostedEvents(this, kSetMessageString);
}

void CFrameWnd::SetMessageText(const std::string& text) {
    statusBar()->showMessage(QString::fromStdString(text));
}

void CFrameWnd::OnUpdateCmdUI() {
    for (QAction* action : CCommandTable::Instance().Actions()) {
        if (!isShownSomewhere(action)) continue;
        CActionCmdUI ui(action->data().toUInt(), action);
        ui.DoUpdate(this, m_bAutoMenuEnable);
    }
}

void CFrameWnd::UpdateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        if (!ok || id == 0 || action->isSeparator() || action->menu()) continue;
        CActionCmdUI ui(id, action);
        ui.DoUpdate(this, m_bAutoMenuEnable);
    }
}

void CFrameWnd::OnMenuSelect(unsigned id) {
    if (id == 0xFFFF) {
        OnSetMessageString(AFX_IDS_IDLEMESSAGE);
        m_nIDTracking = 0;
        return;
    }
    m_nIDTracking = id;
    OnSetMessageString(id);
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(false);
    } else if (CDocument* doc = GetActiveDocument()) {
        if (!doc->CanCloseFrame(this)) return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    for (auto& [id, qtId] : m_timers)
        killTimer(qtId);
    m_timers.clear();
}

void CFrameWnd::DestroyWindow() {
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    OnDestroy();
    hide();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) app->OnMainWindowDestroyed();
}

void CFrameWnd::OnTimer(int) {}

bool CFrameWnd::SetTimer(int timerId, int intervalMs) {
    KillTimer(timerId);
    const int qtId = startTimer(std::max(1, intervalMs));
    if (qtId == 0) return false;
    m_timers[timerId] = qtId;
    return true;
}

bool CFrameWnd::KillTimer(int timerId) {
    const auto it = m_timers.find(timerId);
    if (it == m_timers.end()) return false;
    killTimer(it->second);
    m_timers.erase(it);
    return true;
}

bool CFrameWnd::HasTimer(int timerId) const {
    return m_timers.count(timerId) != 0;
}

void CFrameWnd::timerEvent(QTimerEvent* event) {
    for (const auto& [id, qtId] : m_timers)
        if (qtId == event->timerId()) {
            OnTimer(id);
            return;
        }
    QMainWindow::timerEvent(event);
}

bool CFrameWnd::event(QEvent* event) {
    if (event->type() == kSetMessageString) {
        OnSetMessageString(static_cast<SetMessageStringEvent*>(event)->m_id);
        return true;
    }
    return QMainWindow::event(event);
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    // The frame decides itself whether and how it goes away.
    event->ignore();
    if (!m_bDestroyed) OnClose();
}

// ---- CMDIFrameWnd -----------------------------------------------------------------------

CMDIFrameWnd::CMDIFrameWnd(QWidget* parent) : CFrameWnd(parent), m_pMdiArea(new QMdiArea(this)) {
    m_pMdiArea->setObjectName(QStringLiteral("MDIClient"));
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    MapCommand(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnWindowCascade);
    MapCommand(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnWindowTile);
    MapCommand(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnWindowTile);
    MapCommand(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnWindowArrange);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(new NearestKeyFirst(this));
        app->installEventFilter(new AltKeysTypeNothing(this));
    }
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
    // The current child also while another program has the focus (activeSubWindow is null
    // then), so that commands from timers and scripts still reach the right document.
    return dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
    if (child) m_pMdiArea->setActiveSubWindow(child);
}

CView* CMDIFrameWnd::GetActiveViewOfChild() const {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveView() : nullptr;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

bool CMDIFrameWnd::OnCommand(unsigned id) {
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) return true;
    return CFrameWnd::OnCommand(id);
}

bool CMDIFrameWnd::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(id, code, extra, info)) return true;
    return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

namespace {
// The prompt of the Window menu's list of open windows.
constexpr unsigned kWindowListPrompt = 0xFF00;
} // namespace

void CMDIFrameWnd::SetWindowMenu(QMenu* menu) {
    static const StringResource prompt = {kWindowListPrompt, "Activate this window"};
    AfxRegisterStrings(&prompt, 1);
    m_pWindowMenu = menu;
}

QMenu* CMDIFrameWnd::GetWindowMenu() const {
    return m_pWindowMenu.data();
}

void CMDIFrameWnd::OnMDIRefreshMenu() {
    for (QPointer<QAction>& a : m_windowListActions)
        delete a.data();
    m_windowListActions.clear();
    if (!m_pWindowMenu) return;
    QMdiSubWindow* current = m_pMdiArea->currentSubWindow();
    int n = 0;
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden()) continue;
        if (n == 0) m_windowListActions.emplace_back(m_pWindowMenu->addSeparator());
        ++n;
        // The title's own '&' is shown as it is; the number is the mnemonic.
        QString title = sub->windowTitle();
        title.replace(u'&', QStringLiteral("&&"));
        QAction* a = m_pWindowMenu->addAction(QStringLiteral("&%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == current);
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            // A minimised window chosen here comes back, as the desktop's MDI windows do.
            if (target->isMinimized()) target->showNormal();
            m_pMdiArea->setActiveSubWindow(target);
        });
        connect(a, &QAction::hovered, this, [this] { OnMenuSelect(kWindowListPrompt); });
        m_windowListActions.emplace_back(a);
    }
}

void CMDIFrameWnd::OnWindowCascade() {
    m_pMdiArea->cascadeSubWindows();
}

void CMDIFrameWnd::OnWindowTile() {
    m_pMdiArea->tileSubWindows();
}

void CMDIFrameWnd::OnWindowArrange() {
    // Only the minimised windows move: side by side along the bottom of the client, rows
    // growing upwards; open windows keep where they are.
    const QSize room = m_pMdiArea->viewport()->size();
    int x = 0;
    int row = 0;
    for (QMdiSubWindow* w : m_pMdiArea->subWindowList()) {
        if (!w->isMinimized() || w->isHidden()) continue;
        if (x > 0 && x + w->width() > room.width()) {
            x = 0;
            ++row;
        }
        w->move(x, room.height() - (row + 1) * w->height());
        x += w->width();
    }
}

// ---- CMDIChildWnd -----------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window's own menu closes it with the desktop's Close keys but Ctrl+W: that key is the
    // views' (the grid's Write Data), and a key two actions claim runs neither.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) action->setShortcuts(keys);
        }
}

CMDIChildWnd::~CMDIChildWnd() {
    // The view dies with the frame; an auto-delete document goes with its last view.
    if (CView* v = GetActiveView()) {
        CDocument* doc = v->GetDocument();
        if (doc) {
            doc->RemoveView(v);
            if (doc->GetViews().empty() && doc->m_bAutoDelete) doc->OnCloseDocument();
        }
    }
}

QSize CMDIChildWnd::sizeHint() const {
    const QSize own = QMdiSubWindow::sizeHint();
    const QMdiArea* area = mdiArea();
    if (!area) return own;
    const QSize room = area->viewport()->size();
    return own.expandedTo(QSize(room.width() * 2 / 3, room.height() * 2 / 3));
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<CMDIFrameWnd*>(w)) return f;
    return nullptr;
}

bool CMDIChildWnd::Create(CView* view, CMDIFrameWnd* frame, bool visible) {
    if (!view || !frame) return false;
    setWidget(view);
    SetActiveView(view, false);
    frame->GetMDIClient()->addSubWindow(this);
    if (!visible) hide();
    return true;
}

namespace {

// Activates the first visible child after the hidden one in the stacking order, else none.
void activateNextVisible(QMdiArea* area, QMdiSubWindow* hidden) {
    // Reverse iterators rather than a reversed view: clang's checks of libstdc++'s range
    // concepts refuse QList's iterators.
    const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if (*it != hidden && !(*it)->isHidden()) {
            area->setActiveSubWindow(*it);
            return;
        }
    area->setActiveSubWindow(nullptr);
}

} // namespace

void CMDIChildWnd::ActivateFrame(int cmdShow) {
    if (cmdShow == SW_HIDE) {
        CMDIFrameWnd* f = GetMDIFrame();
        QMdiArea* area = f ? f->GetMDIClient() : nullptr;
        const bool wasActive = area && area->activeSubWindow() == this;
        hide();
        // As an MDI client does, the next visible child takes over, so that the commands of the
        // program never go to a window nobody sees.
        if (wasActive) activateNextVisible(area, this);
        return;
    }
    ShowWindowCmd(this, cmdShow == -1 ? SW_SHOW : cmdShow);
    if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(bool) {
    CDocument* doc = GetActiveDocument();
    if (!doc) return;
    QString title = QString::fromStdString(doc->GetTitle());
    if (m_nWindow > 0) title += QStringLiteral(":%1").arg(m_nWindow);
    setWindowTitle(title);
}

void CMDIChildWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this)) return;
    if (doc && doc->GetViews().size() <= 1) {
        doc->OnCloseDocument();
        return;
    }
    hide();
    deleteLater();
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnClose();
}

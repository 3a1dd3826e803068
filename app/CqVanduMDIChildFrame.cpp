// The MDI child frame of the program's documents.
#include "app/CqVanduMDIChildFrame.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "grid/grid_file.h"
#include "grid/grid_menu.h"
#include "platform/dbprov/connection_string.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/toolbox/cool_toolbar.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_menu.h"

#include <QIcon>
#include <QMdiArea>
#include <QPointer>
#include <filesystem>
#include <utility>

namespace {

bool hiddenRequest() {
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    return mgr && mgr->m_bOpenHidden;
}

// The theme icon of the document's type; a generic document where the type names none.
QIcon typeIcon(const CDocument* doc) {
    const CDocTemplate* t = doc ? doc->GetDocTemplate() : nullptr;
    std::string name;
    for (const DocumentType& type : DocumentTypes())
        if (t && type.resourceId == t->GetResourceId()) name = type.iconName;
    if (name.empty()) name = "text-x-generic";
    return ThemeIcon(QString::fromStdString(name));
}

std::vector<CDocument*> openDocuments() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pDocManager ? app->m_pDocManager->GetDocuments()
                                     : std::vector<CDocument*>{};
}

// The data source a grid's link names: the database file's name, or the source as written when
// it is no file (a DSN, a server).
std::string linkedSource(const CqVanduGridDoc& grid) {
    if (grid.m_rblLink.isempty()) return {};
    const QRb first = grid.m_rblLink.getatk(0);
    const resbuf* cs = rbfindcode(first.getrb(), linkcode::ConnectionString);
    if (!cs) return {};
    const auto parsed = dbprov::ConnectionString::Parse(rbstring(cs));
    if (!parsed) return {};
    for (const char* key : {"Data Source", "DSN", "Database", "Server"})
        if (const std::string* value = parsed->find(key); value && !value->empty()) {
            const std::string name = std::filesystem::path(*value).filename().string();
            return name.empty() ? *value : name;
        }
    return {};
}

// The grid of a window whose switches a replay needs: one the user's record speaks of.
CqVanduGridDoc* recordedGridOf(QMdiSubWindow* window) {
    auto* frame = dynamic_cast<CMDIChildWnd*>(window);
    auto* grid = frame ? dynamic_cast<CqVanduGridDoc*>(frame->GetActiveDocument()) : nullptr;
    return grid && !grid->m_bCreatedForOle && !grid->m_bOpenedByOutsideCall ? grid : nullptr;
}

// The window whose grid the record has made the active one.
QPointer<QMdiSubWindow>& recordedActiveWindow() {
    static QPointer<QMdiSubWindow> window;
    return window;
}

// A switch a script or a loading document makes: the script's lines say it themselves.
bool activatedByProgram() {
    return CqAutomationTracker::m_nAutomationCalls > 0 ||
           CqInterfaceTracker::m_nInterfaceCalls > 0 || CqLoadingTracker::m_nLoadingCalls > 0 ||
           CqVanduState::IsSet(CqVanduState::esChildFrameClosing | CqVanduState::esUndoRedo |
                               CqVanduState::esInitInstance);
}

constexpr const char* kActivatedBefore = "kelvoActivatedBefore";

} // namespace

void CqVanduMDIChildFrame::OnWorkspaceActivated(QMdiSubWindow* now) {
    CqVanduGridDoc* grid = recordedGridOf(now);
    if (!grid) return; // another kind of window (a script): the record's grid stays active
    QPointer<QMdiSubWindow>& recorded = recordedActiveWindow();
    const QPointer<QMdiSubWindow> before = std::exchange(recorded, QPointer<QMdiSubWindow>(now));
    // A window's first activation is its opening, which the replay does too.
    const bool firstTime = !now->property(kActivatedBefore).toBool();
    now->setProperty(kActivatedBefore, true);
    if (firstTime || before == now || activatedByProgram()) return;
    // The window before has gone or hides: the one that came forward is what a replay gets too.
    if (!before || !before->isVisible() || !recordedGridOf(before)) return;
    CqVanduAgentManager::Instance().Command(
        ("App.Documents(" + sVbsLiteralStr(grid->GetDocName(), false) + ").Activate").c_str());
}

std::string CqVanduMDIChildFrame::TitleDistinction(const CDocument* doc) {
    if (const auto* grid = dynamic_cast<const CqVanduGridDoc*>(doc))
        if (std::string source = linkedSource(*grid); !source.empty()) return source;
    const std::filesystem::path path = doc->GetPathName();
    return path.has_parent_path() ? path.parent_path().filename().string() : std::string();
}

std::string CqVanduMDIChildFrame::WindowName(const CDocument* doc) {
    if (!doc) return {};
    // Two documents of one title (a table of the same name from two databases) show what tells
    // them apart: the source of their data, or the folder of their file.
    std::string title = doc->GetTitle();
    bool shared = false;
    for (const CDocument* other : openDocuments())
        shared = shared || (other != doc && other->GetTitle() == doc->GetTitle());
    if (const std::string distinction = TitleDistinction(doc); shared && !distinction.empty())
        title += " (" + distinction + ")";
    return title;
}

CqVanduMDIChildFrame::CqVanduMDIChildFrame() = default;
CqVanduMDIChildFrame::~CqVanduMDIChildFrame() {
    // A window that goes changes the Window menu, and maybe the titles that told it apart.
    if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
}

QString CqVanduMDIChildFrame::FrameTitle(const std::string& title, bool modified, int window) {
    QString text = QString::fromStdString(title);
    if (modified) text += u'*';
    if (window > 0) text += QStringLiteral(":%1").arg(window);
    return text;
}

bool CqVanduMDIChildFrame::Create(CView* view, CMDIFrameWnd* frame, bool visible) {
    // A new MDI window changes the Window menu, refreshed at idle time.
    if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
    if (!CMDIChildWnd::Create(view, frame, visible && !hiddenRequest())) return false;
    // A grid window has the grid document's menus.
    if (dynamic_cast<CqVanduGridView*>(view)) InstallGridMenu(this);
    // Script windows have the Script menu and the keys of their template.
    if (dynamic_cast<CqVanduScriptEditorView*>(view))
        InstallScriptWindow(this, IDR_SCRIPT_BASIC_MENU);
    else if (dynamic_cast<CqVanduVbsEditorView*>(view))
        InstallScriptWindow(this, IDR_SCRIPT_VBS_MENU);
    return true;
}

void CqVanduMDIChildFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    setWindowIcon(typeIcon(doc));
    CMDIChildWnd::InitialUpdateFrame(doc, makeVisible);
}

void CqVanduMDIChildFrame::ActivateFrame(int cmdShow) {
    // A hidden document being loaded stays hidden and inactive whatever its loader asks.
    if (CqLoadingTracker::m_nLoadingCalls > 0 && hiddenRequest()) return;
    if (cmdShow == SW_HIDE) {
        CMDIChildWnd::ActivateFrame(cmdShow);
        if (CqVanduMainFrame* main = theApp() ? theApp()->GetMainFrame() : nullptr)
            main->RemoveDocumentTab(this);
        return;
    }
    // Documents opened while the program starts (the command line's) open in a normal window,
    // later ones maximised.
    if (cmdShow == -1)
        cmdShow = CqVanduState::IsSet(CqVanduState::esStartup | CqVanduState::esInitInstance)
                      ? SW_SHOWNORMAL
                      : SW_SHOWMAXIMIZED;
    CMDIChildWnd::ActivateFrame(cmdShow);
}

void CqVanduMDIChildFrame::OnUpdateFrameTitle(bool addToTitle) {
    if (!addToTitle) return;
    CDocument* doc = GetActiveDocument();
    if (!doc) return;
    const QString text = FrameTitle(WindowName(doc), doc->IsModified(), m_nWindow);
    if (text != windowTitle()) setWindowTitle(text);
}

void CqVanduMDIChildFrame::OnClose() {
    const bool maximized = isMaximized();
    {
        // Grid documents do not open their peer script while their window closes.
        CqVanduState closing(CqVanduState::esChildFrameClosing);
        CMDIChildWnd::OnClose(); // may delete this frame
    }
    if (maximized) MaximiseTheNextWindow();
}

void CqVanduMDIChildFrame::hideEvent(QHideEvent* event) {
    // Only a window hidden itself: one hidden with the main window stays in the workspace.
    const bool leaves = isHidden() && isMaximized();
    CMDIChildWnd::hideEvent(event);
    if (leaves) MaximiseTheNextWindow();
}

namespace {

// Maximises the workspace's current window once the window that left has gone from it: a
// window closed by File > Close is still the current one until it is deleted. The workspace is
// held as a plain object and cast when used: its windows are also deleted while the workspace
// itself is being destroyed, and then it is no longer a workspace.
void MaximiseCurrentAfter(const QPointer<QObject>& workspace, const QPointer<QMdiSubWindow>& gone) {
    QMdiArea* const area = qobject_cast<QMdiArea*>(workspace.data());
    if (!area) return;
    QMetaObject::invokeMethod(
        area,
        [workspace, gone] {
            QMdiArea* const area = qobject_cast<QMdiArea*>(workspace.data());
            if (!area || (gone && gone->isVisible())) return; // the close was refused
            QMdiSubWindow* next = area->currentSubWindow();
            if (gone && next == gone) {
                QObject::connect(gone, &QObject::destroyed, area,
                                 [workspace] { MaximiseCurrentAfter(workspace, nullptr); });
                return;
            }
            if (next && next->isVisible() && !next->isMaximized()) next->showMaximized();
        },
        Qt::QueuedConnection);
}

} // namespace

void CqVanduMDIChildFrame::MaximiseTheNextWindow() {
    // No other window moves.
    if (QMdiArea* area = mdiArea()) MaximiseCurrentAfter(QPointer<QObject>(area), this);
}

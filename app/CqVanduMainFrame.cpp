// The main frame: creation of its bars, command routing with the start-up hold and the default
// command target, the status message pane, the two timers, closing, help and the window
// commands.
#include "app/CqVanduMainFrame.h"

#include "platform/fw/recent_file_list.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduCustomizeManager.h"
#include "app/CqVanduDataBar.h"
#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMDIChildFrame.h"
#include "app/CqVanduTrayIcon.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/services/trackers.h"
#include "core/services/window_helpers.h"
#include "core/shell/doc_list.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_formula.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/fw/command_table.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/profile.h"
#include "platform/fw/string_table.h"
#include "platform/fw/view.h"
#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/status_bar.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/CJxEditCtrl.h"
#include "script/macros/macros.h"
#include "script/objects/object_model.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>
#include <algorithm>

// Builds the main window with its menus and bars, then acts as the hub that commands, status
// texts, timers and closing pass through. Menu and toolbar commands reach OnCommand from the
// shared command table and are offered in OnCmdMsg to the default target, the documents and frame,
// and the macros. Flags in CqVanduState hold commands and status messages back during start-up.
// OnCreate must have succeeded before LoadState, SaveState or CompleteShow runs, because these use
// the history bar unchecked. The timer handlers run no script code themselves; the automation one
// only raises a flag in the application object.
int CqVanduMainFrame::s_nRoutingDepth = 0;

namespace {

constexpr COLORREF kDarkRed = RGB(128, 0, 0);

// The ID serves as the bar's control ID, by which GetToolBar and OnToggleToolbar find it. The
// visible value is the state OnCreate gives the bar after docking.
struct ToolBarSpec {
    unsigned id;
    const char* title;
    std::vector<unsigned> buttons; // 0: separator
    bool visible;
};

// In creation order: Standard, Window, Script Run, Script Edit, Grid.
const std::vector<ToolBarSpec>& toolBarSpecs() {
    // Built on the first call and shared afterwards, so the reference stays valid for the whole
    // run. CreateToolBars and OnCreate both walk it, which keeps creation and first visibility in
    // step.
    static const std::vector<ToolBarSpec> specs = {
        {ID_TOOLBAR_STANDARD,
         "Standard",
         {57600, 57601, 57603, 40960, 0, 57635, 57634, 57637, 0,     57643, 57644,
          41026, 0,     40961, 57636, 0, 57607, 57609, 0,     59523, 59522, 57670},
         true},
        {ID_TOOLBAR_WINDOW, "Window", {57650, 57651, 57649}, false},
        {ID_TOOLBAR_SCRIPT_RUN,
         "Script Run",
         {41055, 0, 60737, 60738, 60739, 0, 41027, 40964, 0, 60706, 60707, 60740, 60741},
         false},
        {ID_TOOLBAR_SCRIPT_EDIT,
         "Script Edit",
         {60705, 0,     60717, 60718, 60716, 0,     60706, 0,     60712, 60713, 0,     60714, 60715,
          0,     57636, 57641, 28204, 0,     60708, 60711, 60710, 60709, 0,     57643, 57644},
         false},
        {ID_TOOLBAR_GRID,
         "Grid",
         {41041, 41024, 40982, 0, 41071, 41072, 41073, 41074, 41081},
         false},
    };
    return specs;
}

// BuildMenuBar recognises "&Window" and "&Tools" by their exact title text, ampersand included.
// Changing one of those titles here without changing it there loses the window list or the macro
// menu.
struct MenuSpec {
    const char* title;
    std::vector<unsigned> items; // 0: separator
};

// The main menu. Documents add their own commands to it as their kinds are built.
const std::vector<MenuSpec>& menuSpecs() {
    // Exit and Quick Exit both have the mnemonic x: Exit comes first, so the first X lands on
    // Exit (which asks about unsaved changes) and only a second X goes on to Quick Exit.
    static const std::vector<MenuSpec> specs = {
        {"&File",
         {ID_FILE_NEW_DOCUMENT,
          ID_NEW_GRID,
          ID_FILE_OPEN_DOCUMENT,
          ID_OPEN_DATA,
          ID_OPEN_DATA_PROPERTIES,
          ID_FILE_CLOSE_DOCUMENT,
          0,
          ID_FILE_SAVE_DOCUMENT,
          ID_FILE_SAVE_AS_DOCUMENT,
          ID_SAVE_ALL,
          0,
          ID_OPEN_PACKAGE,
          ID_CREATE_PACKAGE,
          0,
          ID_FILE_PRINT_SETUP_CMD,
          0,
          ID_FILE_MRU_FIRST,
          ID_FILE_MRU_FIRST + 1,
          ID_FILE_MRU_FIRST + 2,
          ID_FILE_MRU_FIRST + 3,
          0,
          ID_APP_EXIT_CMD,
          ID_QUICK_EXIT}},
        {"&View",
         {ID_VIEW_TOOLBAR_CMD, ID_TOOLBAR_WINDOW, ID_TOOLBAR_SCRIPT_RUN, ID_TOOLBAR_SCRIPT_EDIT,
          ID_TOOLBAR_GRID, 0, ID_VIEW_HISTORY, ID_VIEW_DATA}},
        {"&Tools", {ID_ACTIVATE_AUTOMATICALLY, ID_RECORD_GRID, 0, ID_CUSTOMIZE}},
        {"&Window",
         {ID_WINDOW_CASCADE_CMD, ID_WINDOW_TILE_CMD, ID_WINDOW_ARRANGE_CMD, 0, ID_CLOSE_ALL,
          ID_CLOSE_INACTIVE, ID_SHOW_HIDDEN, ID_HIDE_WINDOW}},
        {"&Help", {ID_HELP_CMD, ID_CONTEXT_HELP_CMD, 0, ID_APP_ABOUT_CMD}},
    };
    return specs;
}

// The last pane shows the caret position of the editor that has the focus.
const unsigned kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_RECORD, ID_INDICATOR_CAPS_LOCK,
                                ID_INDICATOR_NUM_LOCK, ID_JX_STATUS_PANE};

// Help contexts that have a page of their own; ranges are inclusive.
const std::pair<unsigned, unsigned> kHelpContexts[] = {
    {0x10172, 0x10172}, {0x1A049, 0x1A049}, {0x1ED2F, 0x1ED2F}, {0x20080, 0x20080},
    {0x2016B, 0x2016B}, {0x200C9, 0x200CA}, {0x20173, 0x20174}, {0x2018E, 0x2018F},
    {0x201F6, 0x201F7}, {0x201FA, 0x201FA}, {0x20FA0, 0x20FA0},
};
constexpr unsigned kMainHelpContext = 0x20080;

// Returns a vector of its own, so a caller can show or hide windows while walking it. Without an
// application or document manager the list is empty.
std::vector<CDocument*> allDocuments() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pDocManager ? app->m_pDocManager->GetDocuments()
                                     : std::vector<CDocument*>{};
}

// Judges a document by the frame of its first view, and a document without a view counts as not
// visible. Qt calls a widget visible only when its parents are shown too, so a frame inside a
// hidden main window also gives false.
bool firstViewVisible(const CDocument* doc) {
    CView* v = doc->GetFirstView();
    if (!v) return false;
    CFrameWndBase* f = v->GetParentFrame();
    return f ? f->GetFrameWidget()->isVisible() : v->isVisible();
}

} // namespace

// A negative count means idle, and 0 means flashing until the program gets the focus. The first
// focused tick sets 4 and still inverts, the next three count down through 3, 2 and 1 and invert,
// and the one after that resets the count to -1 and returns Stop.
FlashStep FlashTick(int& ticks, bool programFocused) {
    if (ticks < 0) return FlashStep::None;
    if (ticks == 0) {
        if (programFocused) ticks = 4;
        return FlashStep::Invert;
    }
    if (--ticks == 0) {
        ticks = -1;
        return FlashStep::Stop;
    }
    return FlashStep::Invert;
}

// For example, 0x200CA lies in the range 0x200C9 to 0x200CA and is returned unchanged, while
// 0x200CB lies in none and becomes the main page, 0x20080.
unsigned HelpContextFor(unsigned context) {
    for (const auto& [first, last] : kHelpContexts)
        if (context >= first && context <= last) return context;
    return kMainHelpContext;
}

CqVanduMainFrame::CqVanduMainFrame() : m_macroCommands(std::make_unique<CqVanduMacroCommands>()) {
    setObjectName(QStringLiteral("MainFrame"));
    // Both handlers capture this frame and are stored in an object shared by the whole program, so
    // the destructor has to take them out again.
    CCommandTable::Instance().SetDispatcher([this](unsigned id) { OnCommand(id); });
    CCommandTable::Instance().SetPromptHandler([this](unsigned id) { OnMenuSelect(id); });
    MapCommandRange(ID_TOOLBAR_FIRST, ID_TOOLBAR_LAST, &CqVanduMainFrame::OnToggleToolbar);
    MapCommand(ID_VIEW_TOOLBAR_CMD, [this] { OnToggleToolbar(ID_VIEW_TOOLBAR_CMD); });
    MapUpdate(ID_VIEW_TOOLBAR_CMD, &COXMDIFrameWndSizeDock::OnUpdateControlBarMenu);
    MapUpdateRange(ID_TOOLBAR_FIRST, ID_TOOLBAR_LAST,
                   &COXMDIFrameWndSizeDock::OnUpdateControlBarMenu);
    MapCommandRange(ID_VIEW_HISTORY, ID_VIEW_DATA, &CqVanduMainFrame::OnViewBar);
    MapUpdateRange(ID_VIEW_HISTORY, ID_VIEW_DATA, &COXMDIFrameWndSizeDock::OnUpdateControlBarMenu);
    MapCommand(ID_CLOSE_ALL, [this] { CloseDocuments(false); });
    MapUpdate(ID_CLOSE_ALL, &CqVanduMainFrame::OnUpdateCloseAll);
    MapCommand(ID_CLOSE_INACTIVE, [this] { CloseDocuments(true); });
    MapUpdate(ID_CLOSE_INACTIVE, &CqVanduMainFrame::OnUpdateCloseInactive);
    MapCommand(ID_SHOW_HIDDEN, &CqVanduMainFrame::OnShowHidden);
    MapCommand(ID_CUSTOMIZE, [this] {
        GetCustomizeManager()->OpenCustomize(CqVanduCustomizeManager::pageKeyboard);
    });
    MapUpdate(ID_SHOW_HIDDEN, &CqVanduMainFrame::OnUpdateShowHidden);
    // Hide Window applies to Basic script views only: a script can go on working unseen.
    MapCommand(ID_HIDE_WINDOW, [this] { HideDocumentWindow(nullptr); });
    MapUpdate(ID_HIDE_WINDOW, [this](CCmdUI* ui) {
        ui->Enable(dynamic_cast<CqVanduScriptEditorView*>(GetActiveViewOfChild()) != nullptr);
    });
    MapCommand(ID_ACTIVATE_AUTOMATICALLY, &CqVanduMainFrame::OnActivateAutomatically);
    MapUpdate(ID_ACTIVATE_AUTOMATICALLY, &CqVanduMainFrame::OnUpdateActivateAutomatically);
    MapCommand(ID_RECORD_GRID, &CqVanduMainFrame::OnRecordGrid);
    MapUpdate(ID_RECORD_GRID, &CqVanduMainFrame::OnUpdateRecordGrid);
    MapCommand(ID_HELP_CMD, [this] { WinHelp(kMainHelpContext); });
    MapCommand(ID_HELP_FINDER_CMD, [this] { WinHelp(kMainHelpContext); });
    MapCommand(ID_DEFAULT_HELP_CMD, [this] { WinHelp(kMainHelpContext); });
    MapCommand(ID_CONTEXT_HELP_CMD, [] { QWhatsThis::enterWhatsThisMode(); });
    for (unsigned id : {ID_INDICATOR_CAPS_LOCK, ID_INDICATOR_NUM_LOCK, ID_INDICATOR_SCROLL_LOCK})
        MapUpdate(id, [](CCmdUI*) {});
    MapUpdate(ID_INDICATOR_RECORD, &CqVanduMainFrame::OnUpdateRecordPane);
    MapUpdateRange(1000, 1011, [](CCmdUI* ui) { ui->Enable(true); });
}

// Empties the shared callbacks that hold this frame or its status bar. The bar is a child widget,
// deleted only after this body has run, so the editor hook is gone before the pointer it captured
// becomes invalid.
CqVanduMainFrame::~CqVanduMainFrame() {
    CCommandTable::Instance().SetDispatcher({});
    CCommandTable::Instance().SetPromptHandler({});
    CJxEditCtrl::SetStatusPaneHook({});
}

// ---- Creation -----------------------------------------------------------------------------

int CqVanduMainFrame::OnCreate() {
    // A result of -1 makes the creation fail. A toolbar that cannot be loaded ends it in the same
    // way, before the status bar and the docking bars are made.
    if (COXMDIFrameWndSizeDock::OnCreate() == -1) return -1;
    BuildMenuBar();
    if (!CreateToolBars()) return -1;
    GetCustomizeManager()->InitToolbars();
    m_wndStatusBar = new COXStatusBar(this);
    m_wndStatusBar->SetIndicators(kIndicators, int(std::size(kIndicators)));
    setStatusBar(m_wndStatusBar);
    // The hook names its pane by ID, and CommandToIndex turns that into the position in
    // kIndicators, so the editor does not depend on the order of the panes.
    CJxEditCtrl::SetStatusPaneHook([bar = m_wndStatusBar](unsigned pane, const std::string& text) {
        bar->SetPaneText(bar->CommandToIndex(pane), QString::fromStdString(text));
    });
    m_wndHistoryBar = new CqVanduHistoryBar(this, QStringLiteral("History"), ID_HISTORY_BAR);
    auto* dataBar = new CqVanduDataBar(this, QStringLiteral("Data"), ID_DATA_BAR);
    // Docking is enabled for the frame first, then for the two bars, and only then are they
    // docked. The data bar is kept in no member here; the frame is its parent.
    EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(m_wndHistoryBar, CBRS_ALIGN_ANY);
    EnableDocking(dataBar, CBRS_ALIGN_ANY);
    DockControlBar(dataBar, CBRS_ALIGN_LEFT);
    DockControlBar(m_wndHistoryBar, CBRS_ALIGN_BOTTOM);
    // This docking order differs from the creation order that the frame's bar list keeps.
    // GetToolBar is used without a null check because each of these IDs has an entry in
    // toolBarSpecs; an ID added here needs one as well.
    for (unsigned id : {ID_TOOLBAR_SCRIPT_RUN, ID_TOOLBAR_SCRIPT_EDIT, ID_TOOLBAR_STANDARD,
                        ID_TOOLBAR_WINDOW, ID_TOOLBAR_GRID})
        DockControlBar(GetToolBar(id), CBRS_ALIGN_TOP);
    for (const ToolBarSpec& spec : toolBarSpecs())
        GetToolBar(spec.id)->setVisible(spec.visible);
    // A child frame that comes, goes or is activated changes the Window menu's list.
    connect(GetMDIClient(), &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* now) {
        // Qt passes a null window when no child is active any more. OnWorkspaceActivated finds no
        // grid in that case and returns without changing its record of the active one.
        if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
        CqVanduMDIChildFrame::OnWorkspaceActivated(now);
    });
    // Runs after the docking, because it ends by activating the layout, and the workspace gets its
    // real size only when the bars are already in place.
    FitFirstSizeToScreen();
    return 0;
}

void CqVanduMainFrame::FitFirstSizeToScreen() {
    // The size of a first start (a later one takes the size the window was left at): most of
    // the screen, whatever its size, and never more than it.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen there is nothing to take a share of, so fixed measures are used and the
    // window is not centred.
    if (!shown) {
        resize(kFirstWidth, kFirstHeight);
        return;
    }
    const QRect room = shown->availableGeometry();
    // Multiplies before dividing, since these are integers: 80 percent of 1920 would give 1536,
    // whereas dividing a percentage below 100 first would give 0. The available geometry leaves
    // out room reserved by the desktop, such as panels.
    const QSize size(room.width() * kFirstScreenPercent / 100,
                     room.height() * kFirstScreenPercent / 100);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
    // The bars take their room now, so that a window opened before the frame shows (the
    // command line's) is sized by the workspace it will have.
    if (layout()) layout()->activate();
}

void CqVanduMainFrame::BuildMenuBar() {
    CCommandTable& table = CCommandTable::Instance();
    for (const MenuSpec& spec : menuSpecs()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(spec.title));
        if (std::string_view(spec.title) == "&Window") SetWindowMenu(menu);
        for (unsigned id : spec.items) {
            if (id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = table.Action(id);
            // Toolbar ids name their bar in the menu.
            if (id == ID_VIEW_TOOLBAR_CMD || (id >= ID_TOOLBAR_FIRST && id <= ID_TOOLBAR_LAST)) {
                // The string resource holds parts separated by line breaks, and part 0 is the one
                // used as the menu text.
                action->setText(QString::fromStdString(AfxExtractSubString(AfxLoadString(id), 0)));
                action->setCheckable(true);
            }
            menu->addAction(action);
        }
        if (std::string_view(spec.title) == "&Tools") {
            menu->addSeparator();
            m_macroCommands->AddMacroMenu(menu);
        }
        // Runs each time the menu opens. The update handlers go first and the recent file items
        // second, so the visibility chosen for the empty slots is the last word.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            UpdateMenu(menu);
            ShowRecentFileItems(menu);
        });
        // A closed menu gives the status bar back to the idle prompt.
        connect(menu, &QMenu::aboutToHide, this, [this] { OnMenuSelect(0xFFFF); });
    }
}

void CqVanduMainFrame::ShowRecentFileItems(QMenu* menu) {
    // The recent files take as many items as they have; an empty list shows one disabled item.
    CWinApp* app = AfxGetApp();
    const int count = app && app->m_pRecentFileList ? app->m_pRecentFileList->GetCount() : 0;
    for (QAction* action : menu->actions()) {
        // Separators and other actions without a numeric ID leave ok false and are skipped;
        // without this test they would be read as ID 0.
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        if (!ok || id < ID_FILE_MRU_FIRST || id > ID_FILE_MRU_LAST_CMD) continue;
        const int index = int(id - ID_FILE_MRU_FIRST);
        // With two recent files the items at index 0 and 1 show and those at 2 and 3 are hidden.
        // With none, index 0 still shows, as the placeholder.
        action->setVisible(index < count || index == 0);
    }
}

bool CqVanduMainFrame::CreateToolBars() {
    for (const ToolBarSpec& spec : toolBarSpecs()) {
        auto* bar = new COXCoolToolBar(this, spec.id, QString::fromLatin1(spec.title));
        // The name contains the ID in hexadecimal, such as ToolBare800 for 0xE800, so it is
        // distinct for each bar and the same in each run. Qt identifies toolbars by object name
        // when it saves or restores a window layout.
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(spec.id, 0, 16));
        if (!bar->LoadToolBar(spec.buttons)) return false;
        bar->SetButtonSize(16, 16);
        RegisterBar(bar, spec.id); // the frame's bar list keeps the creation order
        m_toolBars.push_back(bar);
    }
    return true;
}

// Searches only the bars made by CreateToolBars and gives null for any other ID, so callers must
// either pass an ID from toolBarSpecs or check the result.
COXCoolToolBar* CqVanduMainFrame::GetToolBar(unsigned id) const {
    for (COXCoolToolBar* bar : m_toolBars)
        if (bar->GetDlgCtrlID() == id) return bar;
    return nullptr;
}

// ---- Command routing ----------------------------------------------------------------------

bool CqVanduMainFrame::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    // Counts how deeply command routing is nested. The guard below lowers the count on each way
    // out, including the early returns; a missed decrement would keep the default target from
    // being asked again.
    ++s_nRoutingDepth;
    struct DepthGuard {
        ~DepthGuard() { --CqVanduMainFrame::s_nRoutingDepth; }
    } depthGuard;

    // Commands are held while esStartup is set, unless esInitInstance or esOnIdle is set as well.
    // Update requests carry another code and pass through.
    const bool startupHold =
        CqVanduState::IsSet(CqVanduState::esStartup) &&
        !CqVanduState::IsSet(CqVanduState::esInitInstance | CqVanduState::esOnIdle);
    if (code == CN_COMMAND && startupHold) {
        // A handler query (an update pass asking whether a command exists) is no command the
        // user gave; only real commands are held.
        if (info) return true;
        // Only the first held command is kept, with 0 meaning that none is stored yet; later ones
        // are logged and dropped. Returning true afterwards tells the caller that the command was
        // handled, so no other target gets it.
        CqVanduApp* app = theApp();
        if (app && app->m_nStartupCommand == 0)
            app->m_nStartupCommand = id;
        else
            dprintf("\nIgnoring Startup Command nID=%x nCode=%x.", id, unsigned(code));
        return true;
    }
    if (code == CN_COMMAND && !info) dprintf("\nCommand nID=%x nCode=%x.", id, 0u);
    CCmdTarget* target = CqVanduAgent::GetManager()->GetDefaultCmdTarget();
    // The default target is asked only in the outermost call. If its handler sends the command
    // back to the frame, the depth is 2 and it is passed over, which prevents an endless loop
    // between the two.
    if (target && s_nRoutingDepth == 1 && target->OnCmdMsg(id, code, extra, info)) return true;
    if (COXMDIFrameWndSizeDock::OnCmdMsg(id, code, extra, info)) return true;
    // The macro commands come after the documents and the frame.
    return m_macroCommands && m_macroCommands->OnCmdMsg(id, code, extra, info);
}

bool CqVanduMainFrame::OnCommand(unsigned id) {
    // A window holding the default target (a focused browser or command window) gets the
    // command before any document: skip the MDI path that offers it to the active child first.
    if (CqVanduAgent::GetManager()->GetDefaultCmdTarget()) return CFrameWnd::OnCommand(id);
    return COXMDIFrameWndSizeDock::OnCommand(id);
}

// ---- Status bar ---------------------------------------------------------------------------

long CqVanduMainFrame::OnSetMessageString(unsigned id, const std::string* text) {
    // Start-up texts written through SetStatusMessage stay in the pane, because prompts are
    // ignored until start-up is over.
    if (CqVanduState::IsSet(CqVanduState::esStartup)) return 0;
    // Clears the text and puts the normal colour back first, so the dark red of the DDE prompt
    // does not carry over to the next message. IDs 1 to 199 stop after this and leave the pane
    // empty.
    SetStatusMessage({}, palette().color(QPalette::ButtonText));
    if (id >= 1 && id <= 199) return 0;
    CWinApp* app = AfxGetApp();
    // While m_nDDECmdShow is between 1 and 11, the idle prompt is replaced by the DDE waiting
    // prompt in dark red. Other message IDs keep their own text even then.
    if (id == IDS_IDLE_MESSAGE && app && app->m_nDDECmdShow >= 1 && app->m_nDDECmdShow <= 11) {
        id = IDS_READY_AWAITING_DDE;
        SetStatusMessage({}, ColorFromRef(kDarkRed));
    }
    return COXMDIFrameWndSizeDock::OnSetMessageString(id, text);
}

// Changes the text only; the colour stays as the last SetStatusMessage left it, which is how a
// prompt can be coloured before its text arrives.
void CqVanduMainFrame::SetMessageText(const std::string& text) {
    if (m_wndStatusBar) m_wndStatusBar->SetPaneText(0, QString::fromStdString(text));
}

void CqVanduMainFrame::SetStatusMessage(const QString& text, const QColor& color) {
    if (!m_wndStatusBar) return;
    m_wndStatusBar->SetPaneTextColor(0, color);
    m_wndStatusBar->SetPaneText(0, text);
}

QString CqVanduMainFrame::StatusMessage() const {
    return m_wndStatusBar ? m_wndStatusBar->GetPaneText(0) : QString();
}

QColor CqVanduMainFrame::StatusMessageColor() const {
    return m_wndStatusBar ? m_wndStatusBar->GetPaneTextColor(0) : QColor();
}

void CqVanduMainFrame::OnMenuSelect(unsigned id) {
    if (CqVanduState::IsSet(CqVanduState::esStartup)) return;
    // 0xFFFF reports a closed menu. With no message recorded there is no prompt to take back, so
    // the pane is left as it is.
    if (id == 0xFFFF && m_nIDLastMessage == 0) return;
    COXMDIFrameWndSizeDock::OnMenuSelect(id);
}

// Looks at the script documents and joins what it finds: active formulas alone give "FX", a
// connected script with the timer going gives "RUN", both give "FX RUN", and neither gives an
// empty text. The two conditions may come from different scripts.
std::string CqVanduMainFrame::RecordPaneText() {
    bool formulas = false;
    bool timer = false;
    std::vector<CDocument*> docs;
    VaAfxGetDocumentList(docs, nullptr, true);
    for (CDocument* doc : docs) {
        auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(doc);
        if (!script) continue;
        if (const CqVanduGridDoc* peer = script->GetPeerDocument())
            formulas = formulas || peer->GetFormulaState() == kFormulasActive;
        timer =
            timer || (script->GetEngineState() == SCRIPTSTATE_CONNECTED && XAppTimerInterval() > 0);
    }
    std::string text = formulas ? "FX" : "";
    if (timer) text += text.empty() ? "RUN" : " RUN";
    return text;
}

void CqVanduMainFrame::OnUpdateCmdUI() {
    COXMDIFrameWndSizeDock::OnUpdateCmdUI();
    if (!m_wndStatusBar) return;
    // Sends an update request for this pane through the frame's own routing, which ends in
    // OnUpdateRecordPane. The false argument means that the pane is not disabled when no handler
    // answers.
    CCmdUI pane(ID_INDICATOR_RECORD);
    pane.DoUpdate(this, false);
}

void CqVanduMainFrame::OnUpdateRecordPane(CCmdUI* ui) {
    // "FX": formulas of a Basic script's peer grid are active; "RUN": a script's events run
    // with the automation timer going.
    const std::string text = RecordPaneText();
    ui->SetText(text.c_str());
    // Index 1 is the place of ID_INDICATOR_RECORD in kIndicators, so the two must change together.
    if (m_wndStatusBar) m_wndStatusBar->SetPaneText(1, QString::fromStdString(text));
}

// ---- Layout state -------------------------------------------------------------------------

void CqVanduMainFrame::LoadState() {
    // Marks the restoring state until the function returns, covering all the loading below.
    CqVanduState guard(CqVanduState::esRestoringWorkspace);
    CWinApp* app = AfxGetApp();
    GetCustomizeManager()->InitShortcutKeys();
    // Comes before the check for an application, so the document tabs work without a profile too.
    // Until this call RemoveDocumentTab has no tab to remove and returns false.
    m_tabClient.Attach(this, 0x40);
    if (!app) return;
    GetCustomizeManager()->InitWorkspaceState({true, true, false, false},
                                              "CustomizeWorkspaceState");
    m_wndHistoryBar->LoadState(app->Profile(), "OutputWindow");
    m_macroCommands->Load(app->Profile());
    // Comes last, when the workspace state and the macros are loaded, so the buttons are refreshed
    // from the restored data.
    for (COXCoolToolBar* bar : m_toolBars)
        bar->RefreshCustomButtons();
}

void CqVanduMainFrame::SaveState() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The section name must match the one in LoadState, or the saved layout is not found at the
    // next start.
    m_wndHistoryBar->SaveState(app->Profile(), "OutputWindow");
    m_macroCommands->Save(app->Profile());
    GetCustomizeManager()->SaveWorkspaceState();
}

void CqVanduMainFrame::CompleteShow() {
    // Call this once the window is really shown: the tabs only record a chosen page while the
    // window is hidden, and this call switches to it.
    m_wndHistoryBar->Tabs()->ActivateDeferredPage();
    InitTrayIcon();
}

bool CqVanduMainFrame::InitTrayIcon() {
    if (m_bTrayIconInitialized) return true;
    // Set before the attempt, so the manager is asked only once. The show and hide handlers test
    // the same flag and leave the tray icon alone until then.
    m_bTrayIconInitialized = true;
    return GetCustomizeManager()->InitTrayIcon();
}

void CqVanduMainFrame::RestoreWorkspace() {
    GetCustomizeManager()->RestoreWorkspace();
}

CqVanduCustomizeManager* CqVanduMainFrame::GetCustomizeManager() {
    // Made on first use. Code that only passes news on, such as SetTrayToolTip and the flash
    // timer, tests the member directly and so does not create a manager just for that.
    if (!m_customizeManager) m_customizeManager = new CqVanduCustomizeManager(this);
    return m_customizeManager;
}

void CqVanduMainFrame::SetTrayToolTip(const QString& text) {
    if (m_customizeManager) m_customizeManager->SetTrayToolTip(text);
}

// ---- Documents ----------------------------------------------------------------------------

void CqVanduMainFrame::UpdateAllDocumentViews() {
    // Covers all documents rather than just the changed one, because a title depends on the titles
    // of the others: opening or closing a namesake changes what an untouched window has to show.
    for (CDocument* doc : allDocuments()) {
        doc->UpdateAllViews(nullptr);
        // A title another document shares, or no longer shares, shows the difference or not.
        for (CView* view : doc->GetViews())
            if (CFrameWndBase* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(true);
    }
}

bool CqVanduMainFrame::HideDocumentWindow(CView* view) {
    // A null view stands for the view of the active child. The result is false when there is no
    // view, it is already hidden or it has no frame.
    if (!view) view = GetActiveViewOfChild();
    if (!view || !view->isVisible()) return false;
    CFrameWndBase* frame = view->GetParentFrame();
    if (!frame) return false;
    // CqVanduMDIChildFrame removes its tab on this call, but returns early while a hidden document
    // is loading. The two calls below hide the window and drop the tab in that case and for other
    // kinds of frame.
    frame->ActivateFrame(SW_HIDE);
    RemoveDocumentTab(frame->GetFrameWidget());
    frame->GetFrameWidget()->hide();
    if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
    return true;
}

bool CqVanduMainFrame::RemoveDocumentTab(QWidget* childFrame) {
    return m_tabClient.IsAttached() && m_tabClient.RemoveTab(childFrame);
}

void CqVanduMainFrame::CloseDocuments(bool keepActive) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pDocManager) return;
    // Read before the loop, because closing windows changes which one is active. Hidden documents
    // are skipped and stay open. A refused save ends the loop for its own template only, and the
    // next template is still worked through.
    CView* active = GetActiveViewOfChild();
    for (CDocTemplate* tmpl : app->m_pDocManager->GetTemplates()) {
        const std::vector<CDocument*> docs = tmpl->GetDocuments(); // closing changes the list
        for (CDocument* doc : docs) {
            if (!firstViewVisible(doc) || (keepActive && doc->GetFirstView() == active)) continue;
            if (!doc->SaveModified()) break; // the rest of this template stays open
            doc->OnCloseDocument();
        }
    }
}

void CqVanduMainFrame::OnUpdateCloseAll(CCmdUI* ui) {
    const auto docs = allDocuments();
    ui->Enable(std::any_of(docs.begin(), docs.end(), firstViewVisible));
}

void CqVanduMainFrame::OnUpdateCloseInactive(CCmdUI* ui) {
    ui->Enable(MDIGetActive() != nullptr);
}

void CqVanduMainFrame::OnShowHidden() {
    // Read before windows are shown, since showing them can change the answer. If no child was
    // active, each window shown is activated in turn and the last one ends up in front; otherwise
    // the user's active window is not replaced by MDIActivate.
    const bool childActive = MDIGetActive() != nullptr;
    const auto docs = allDocuments();
    for (CDocument* doc : docs) {
        CView* view = doc->GetFirstView();
        if (!view || firstViewVisible(doc)) continue;
        CFrameWndBase* frame = view->GetParentFrame();
        if (!frame) continue;
        // The size counts all open documents, not just hidden ones: a single document comes back
        // maximised, while one hidden document beside a visible one comes back at normal size.
        frame->ActivateFrame(docs.size() == 1 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        if (!childActive)
            if (auto* child = dynamic_cast<CMDIChildWnd*>(frame)) MDIActivate(child);
    }
    if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
}

void CqVanduMainFrame::OnUpdateShowHidden(CCmdUI* ui) {
    const auto docs = allDocuments();
    ui->Enable(std::any_of(docs.begin(), docs.end(), [](const CDocument* d) {
        // Documents without a view are left out, as in OnShowHidden, so the command is not enabled
        // when it would have nothing to show.
        return d->GetFirstView() && !firstViewVisible(d);
    }));
}

bool CqVanduMainFrame::AnyModifiedDocument() const {
    const auto docs = allDocuments();
    return std::any_of(docs.begin(), docs.end(),
                       [](const CDocument* d) { return d->IsModified(); });
}

// ---- Window commands ----------------------------------------------------------------------

void CqVanduMainFrame::OnToggleToolbar(unsigned id) {
    // Matches on the control ID, so a toggle command must have the same number as its bar. Other
    // kinds of control bar and the menu bar are passed over, and an unknown ID changes nothing.
    for (QWidget* bar : GetControlBars()) {
        auto* tb = dynamic_cast<COXCoolToolBar*>(bar);
        if (tb && tb->GetDlgCtrlID() == id && !tb->IsMenuBar()) {
            ShowControlBar(tb, !tb->isVisible());
            return;
        }
    }
}

void CqVanduMainFrame::OnViewBar(unsigned id) {
    if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
    OnBarCheck(id);
}

void CqVanduMainFrame::OnActivateAutomatically() {
    CqVanduApp* app = theApp();
    if (!app) return;
    // Switching off changes the setting alone and returns; formulas that are active stay active.
    // The work below belongs to switching on.
    app->m_bAutoRunGridScript = !app->m_bAutoRunGridScript;
    if (!app->m_bAutoRunGridScript) return;
    // Switched on: stopped formulas become active again, and the grids are recalculated.
    std::vector<CDocument*> docs;
    VaAfxGetDocumentList(docs, nullptr, true);
    for (CDocument* doc : docs)
        if (auto* grid = dynamic_cast<CqVanduGridDoc*>(doc);
            grid && grid->GetFormulaState() == kFormulasStopped)
            grid->SetFormulaState(kFormulasActive);
    // The recalculation waits for the event loop, so it is routed as a command of its own after
    // this one has finished, not nested inside it. With this frame as its context, the call is
    // dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { OnCommand(ID_RECALC_GRID); }, Qt::QueuedConnection);
}

void CqVanduMainFrame::OnUpdateActivateAutomatically(CCmdUI* ui) {
    CqVanduApp* app = theApp();
    ui->SetCheck(app && app->m_bAutoRunGridScript ? 1 : 0);
}

void CqVanduMainFrame::OnRecordGrid() {
    CqVanduApp* app = theApp();
    if (!app) return;
    app->m_bRecordScript = !app->m_bRecordScript;
    // A recording that starts again assigns its data source again before using it.
    if (app->m_bRecordScript) CqVanduOleDbEngine::ForgetRecordedSource();
}

void CqVanduMainFrame::OnUpdateRecordGrid(CCmdUI* ui) {
    CqVanduApp* app = theApp();
    ui->SetCheck(app && app->m_bRecordScript ? 1 : 0);
}

QMenu* CqVanduMainFrame::createPopupMenu() {
    // A null result tells Qt to show no context menu. Otherwise the menu is built afresh for each
    // request, so its check marks match the bars at that moment, and it belongs to the caller.
    if (CqVanduState::IsSet(CqVanduState::esStartup)) return nullptr;
    auto* menu = new QMenu(this);
    bool any = false;
    for (QWidget* bar : GetControlBars()) {
        auto* tb = dynamic_cast<COXCoolToolBar*>(bar);
        if (!tb || tb->IsMenuBar()) continue;
        QAction* a = menu->addAction(tb->windowTitle());
        a->setCheckable(true);
        a->setChecked(tb->isVisible());
        const unsigned id = tb->GetDlgCtrlID();
        // Captures the ID instead of the bar and goes through OnCommand, so the choice takes the
        // same route as one from the View menu.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        any = true;
    }
    if (any) menu->addSeparator();
    QAction* customize = menu->addAction(QStringLiteral("Customize..."));
    connect(customize, &QAction::triggered, this, [this] { OnCommand(ID_CUSTOMIZE); });
    return menu;
}

// The local files of a drop; other URLs are not ours to open.
static std::vector<std::string> DroppedFiles(const QMimeData* data) {
    // Used both to accept the drag and to carry out the drop, so the two agree on what counts as a
    // file. An empty list refuses the drop.
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

void CqVanduMainFrame::showEvent(QShowEvent* event) {
    // Never cleared in these methods: InteractiveClose uses it to tell a hidden run that stayed
    // unseen from one whose window the user has had on screen.
    m_bShownOnce = true;
    COXMDIFrameWndSizeDock::showEvent(event);
    if (m_bTrayIconInitialized) GetCustomizeManager()->UpdateTrayIcon(true);
}

void CqVanduMainFrame::hideEvent(QHideEvent* event) {
    COXMDIFrameWndSizeDock::hideEvent(event);
    if (m_bTrayIconInitialized) GetCustomizeManager()->UpdateTrayIcon(false);
}

void CqVanduMainFrame::changeEvent(QEvent* event) {
    COXMDIFrameWndSizeDock::changeEvent(event);
    // Goes on only for a change that leaves the window minimised, with a manager whose tray mode
    // hides the window and a tray that is there to bring it back. Without that last condition the
    // user could not reach the hidden window.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !m_customizeManager ||
        !MinimizeHidesWindow(m_customizeManager->TrayIconMode(),
                             CqVanduTrayIcon::IsTrayAvailable()))
        return;
    // Out of the state change first: the window comes back from the tray as it was before.
    QTimer::singleShot(0, this, [this] {
        // Clears the minimised bit alone, so a window that was maximised before returns maximised.
        // The state event this causes ends at the isMinimized test above.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
    });
}

void CqVanduMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CqVanduMainFrame::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    activateWindow();
    if (CWinApp* app = AfxGetApp())
        for (const std::string& path : files)
            app->OpenDocumentFile(path);
}

// ---- Timers -------------------------------------------------------------------------------

void CqVanduMainFrame::SetAutomationTimer(int intervalMs) {
    // Zero or a negative interval stops the timer; a positive one starts it with that period.
    if (intervalMs <= 0)
        KillTimer(ID_TIMER_AUTOMATION);
    else
        SetTimer(ID_TIMER_AUTOMATION, intervalMs);
}

void CqVanduMainFrame::Flash() {
    // A request during a running sequence is ignored, so the count does not start over and only
    // one flash timer runs.
    if (m_nFlashTicks >= 0) return;
    // Zero starts the open-ended phase of FlashTick. With a caret cycle of 1000 ms the interval
    // below is 1500 ms.
    m_nFlashTicks = 0;
    // Three caret blinks; Qt's flash time is a whole on-off cycle, two blinks.
    SetTimer(ID_TIMER_FLASH, std::max(1, QApplication::cursorFlashTime()) * 3 / 2);
}

void CqVanduMainFrame::OnTimer(int timerId) {
    CqVanduApp* app = theApp();
    // A tick that arrives during interface calls, loading, formula evaluation or other work is
    // dropped, not saved up; the next period tries again. The same happens while m_bFireTimer is
    // still set from an earlier tick, so events do not pile up. Flash ticks pass this gate too, so
    // flashing pauses meanwhile.
    if (CqInterfaceTracker::m_nInterfaceCalls > 0 || CqLoadingTracker::m_nLoadingCalls > 0 ||
        CqVanduState::IsSet(CqVanduState::esFormulaEval) || (app && app->IsBusy(false)) ||
        (app && app->m_bFireTimer))
        return;
    if (timerId == ID_TIMER_AUTOMATION)
        OnAutomationTimer();
    else if (timerId == ID_TIMER_FLASH)
        OnFlashTimer();
}

void CqVanduMainFrame::OnAutomationTimer() {
    CqVanduApp* app = theApp();
    if (!app) return;
    // Either the tick is reported and lost, or it becomes a flag for the application to act on
    // later. The handler itself starts no script, so script code does not run inside the timer
    // event.
    if (app->IsBusy(true) || qwndusercanceled(this))
        PrintMessage("Timer ignored due to pending activity.", false, false, true);
    else
        app->m_bFireTimer = true;
}

void CqVanduMainFrame::OnFlashTimer() {
    // Linux has no caption inversion: the window asks for attention instead while inverted.
    switch (FlashTick(m_nFlashTicks, QApplication::activeWindow() != nullptr)) {
    case FlashStep::None:
        return;
    case FlashStep::Invert:
        // Flips on each tick, so attention is requested on every second one, while the tray icon
        // is told on each.
        m_bCaptionInverted = !m_bCaptionInverted;
        if (m_bCaptionInverted) QApplication::alert(this);
        if (m_customizeManager) m_customizeManager->FlashTrayIcon(true);
        return;
    case FlashStep::Stop:
        // FlashTick has already set the count back to -1, so a later Flash can start again once
        // the timer and the icon are reset here.
        KillTimer(ID_TIMER_FLASH);
        m_bCaptionInverted = false;
        if (m_customizeManager) m_customizeManager->FlashTrayIcon(false);
        return;
    }
}

// ---- Help ---------------------------------------------------------------------------------

bool CqVanduMainFrame::WinHelp(unsigned context) {
    const unsigned topic = HelpContextFor(context);
    // The topic is written in hexadecimal, so the main page is help/20080.html. No separator is
    // added, so the application directory must end with one. A missing page and a failed attempt
    // to open it lead to the same error message.
    const QString page = QStringLiteral("%1help/%2.html")
                             .arg(QString::fromStdString(AfxGetAppDir()))
                             .arg(topic, 0, 16);
    if (QFileInfo::exists(page) && QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        return true;
    char text[64];
    std::snprintf(text, sizeof text, "Cannot load help topic: %x.", topic);
    PrintError(text);
    return false;
}

// ---- Closing ------------------------------------------------------------------------------

void CqVanduMainFrame::OnClose() {
    // Scripts hear of the closing before anything else of it happens.
    FireXAppExit();
    CqVanduApp* app = theApp();
    if (!app) {
        COXMDIFrameWndSizeDock::OnClose();
        return;
    }
    // A visible window counts as under user control for the time of the question, whatever the
    // flag said before. Both ways out, refusal and closing, put the saved value back.
    const bool savedUserCtrl = app->m_bUserCtrl;
    if (isVisible()) app->m_bUserCtrl = true;
    const bool userCtrl = app->m_bUserCtrl;
    // A hidden window (closed from the tray or by the session) would otherwise close without a
    // question and lose the edits; an interactive program shows itself and asks.
    if (!isVisible() && InteractiveClose(*app) && AnyModifiedDocument()) {
        ShowWindowCmd(this, SW_SHOWNORMAL);
        activateWindow();
    }
    // Tests visibility again because the step above may just have shown the window. A hidden
    // interactive program with edits is therefore asked about them, while a hidden automated run
    // goes straight on. A refusal leaves the window open with its state unsaved.
    if (userCtrl && isVisible() && !app->SaveAllModified()) {
        app->m_bUserCtrl = savedUserCtrl;
        return;
    }
    // Stays set until the function ends, through the closing of the documents and the destruction
    // of the window. The layout is saved first, while the bars and their pages still exist.
    CqVanduState closing(CqVanduState::esMainFrameClosing);
    SaveState();
    app->m_bUserCtrl = savedUserCtrl;
    app->CloseAllDocuments(false);
    DestroyWindow();
}

// Runs started for automation close without asking, and so does a script run hidden as long as
// its window was never shown: once the user has worked in it, its edits are the user's.
bool CqVanduMainFrame::InteractiveClose(const CqVanduApp& app) const {
    // A run started with acRunHidden loses this status at its first show event. Automated and
    // embedded runs do not: they are excluded below even after their window has been visible.
    const bool hiddenRun =
        app.m_cmdInfo.m_nAppCommand == CqVanduCommandLineInfo::acRunHidden && !m_bShownOnce;
    return app.m_bUserCtrl && !hiddenRun && !app.m_cmdInfo.m_bRunAutomated &&
           !app.m_cmdInfo.m_bRunEmbedded;
}

bool CqVanduMainFrame::ClosingAsksToSave() const {
    const CqVanduApp* app = theApp();
    // Mirrors the conditions in OnClose and has to change with them. Visibility alone is enough,
    // since OnClose treats a visible window as under user control. Whether any document is
    // modified is not considered.
    return app && (isVisible() || InteractiveClose(*app));
}

void CqVanduMainFrame::OnDestroy() {
    // Stopped before the base class takes the window down, so no automation tick arrives in the
    // middle of that.
    KillTimer(ID_TIMER_AUTOMATION);
    COXMDIFrameWndSizeDock::OnDestroy();
}

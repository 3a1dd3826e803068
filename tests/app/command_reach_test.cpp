// Every command the program gives a menu item, a key or a toolbar button has one in the running
// window (offscreen), and choosing it does what it says: the script windows' Edit and Script
// menus and keys, the script editors' keys and keyboard context menu, the view-mode buttons on
// Space, and pictures of the script windows with their Script menu open (build/screenshots/
// script-basic-menu.png, script-vbs-menu.png).
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduCustomizeManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "platform/fw/accelerator_table.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/frame_wnd.h"
#include "platform/toolbox/cool_toolbar.h"
#include "script/command/CqVanduScriptEditDlg.h"
#include "script/docs/CJxScriptErrorDlg.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/CJxEditWidget.h"
#include "script/host/CJxEngine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using input::Focus;
using input::MenuItem;
using input::Press;

class CommandReach : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle(); // start-up is over: commands are no longer held for later
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->resize(900, 600);
        h.Frame()->show();
        h.Frame()->activateWindow();
    }
    // Runs the action while a timer notes and closes the modal window or popup it opens; the
    // title of the modal window, or the command ids of the popup's items.
    template <class Act> static std::string ModalTitleAfter(Act act) {
        std::string title;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                title = modal->windowTitle().toStdString();
                modal->close();
            }
        });
        closer.start(10);
        act();
        QCoreApplication::processEvents();
        return title;
    }
    template <class Act> static std::set<unsigned> PopupIdsAfter(Act act) {
        std::set<unsigned> ids;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : popup->actions())
                    ids.insert(a->data().toUInt());
                popup->close();
            }
        });
        closer.start(10);
        act();
        QCoreApplication::processEvents();
        return ids;
    }
    static CMDIChildWnd* FrameOf(CDocument* doc) {
        return dynamic_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    }
    static QMenuBar* ScriptBar(CDocument* doc) {
        return FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("ScriptMenuBar"));
    }
    static QWidget* EditorOf(CqVanduScriptEditorDoc* doc) {
        return &doc->GetView()->GetEditWidget()->View();
    }
    CqVanduScriptEditorDoc* NewBasic() {
        return dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    }
    CqVanduGridDoc* NewGrid() { return dynamic_cast<CqVanduGridDoc*>(newDocument("Grid")); }
};

// The ids the menus, keys, tool buttons and accelerator tables of the open windows reach.
struct WaysIn {
    std::set<unsigned> menus;
    std::set<unsigned> keys;

    void AddMenu(const QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                AddMenu(a->menu());
            else if (!a->isSeparator())
                menus.insert(a->data().toUInt());
        }
    }
    void AddTable(const AcceleratorTable* table, CCmdTarget* handler) {
        if (!table) return;
        for (const AcceleratorEntry& entry : *table)
            if (!handler || handler->HasCommandHandler(entry.id)) keys.insert(entry.id);
    }
};

// The editor windows below the widget (the class has no meta-object of its own to search by).
std::vector<CJxEditWidget*> EditWidgets(QWidget* below) {
    std::vector<CJxEditWidget*> found;
    for (QWidget* w : below->findChildren<QWidget*>())
        if (auto* edit = dynamic_cast<CJxEditWidget*>(w)) found.push_back(edit);
    return found;
}

WaysIn CollectWaysIn(QWidget* main) {
    WaysIn ways;
    for (QMenuBar* bar : main->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            if (a->menu()) ways.AddMenu(a->menu());
    // Keys of the windows (frames and views) and tool buttons.
    for (QWidget* w : main->findChildren<QWidget*>()) {
        const bool toolbar = dynamic_cast<COXCoolToolBar*>(w) != nullptr;
        for (QAction* a : w->actions()) {
            if (toolbar)
                ways.menus.insert(a->data().toUInt());
            else if (!a->shortcut().isEmpty())
                ways.keys.insert(a->data().toUInt());
        }
    }
    // The editors' own tables, and the menu their right click (or Menu key) opens.
    for (CJxEditWidget* edit : EditWidgets(main)) {
        ways.AddTable(edit->Editor().Accelerators(), &edit->Editor());
        QMenu context;
        JxFillContextMenu(context, edit->Editor().CommandResource(), edit->Editor());
        ways.AddMenu(&context);
    }
    return ways;
}

} // namespace

// A command the program gives a menu item, key or tool button has one in the running windows:
// the main window with a grid, a Basic and a VBScript window open.
TEST_F(CommandReach, EveryCommandGivenAWayInIsReachableInTheRunningWindow) {
    ASSERT_NE(NewGrid(), nullptr);
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    CDocument* vbs = newDocument("VBScript");
    ASSERT_NE(vbs, nullptr);
    QCoreApplication::processEvents();
    const WaysIn ways = CollectWaysIn(h.Frame());
    // Every key of a script window's table has a handler in that window: no key is dead.
    for (const auto& [doc, table] : {std::pair<CDocument*, unsigned>{basic, 202}, {vbs, 203}})
        for (const AcceleratorEntry& entry : *AfxLoadAccelerators(table)) {
            CmdHandlerInfo info;
            EXPECT_TRUE(FrameOf(doc)->OnCmdMsg(entry.id, CN_COMMAND, nullptr, &info))
                << table << ": " << entry.keys.toString().toStdString();
        }
    enum Way { menu = 1, key = 2, both = 3 };
    const struct Case {
        unsigned id;
        const char* name;
        int way;
    } cases[] = {
        {ID_SCRIPT_RUN, "Run", both},
        {ID_RUN_FUNCTION, "Run Function", both},
        {ID_RUN_HIDDEN, "Run Hidden", both},
        {ID_SCRIPT_PAUSE, "Pause", menu},
        {ID_SCRIPT_STOP, "Stop", both},
        {ID_SCRIPT_FUNCTIONS, "Functions", both},
        {ID_EDIT_PEER_GRID, "Edit Peer Grid", both},
        {ID_BREAK_NEXT, "Break At Next Statement", menu},
        {ID_OPEN_DEBUGGER, "Open Debugger", menu},
        {ID_CHECK_SYNTAX, "Check Syntax", menu},
        {ID_RESTORE_MODULE, "Restore Module", menu},
        {57640, "Repeat Find (F3 in the editors)", key},
        {57642, "Select All (Ctrl+A)", both},
        {gridcmd::Edit, "grid Edit (Shift+Enter)", both},
        {57636, "Find", both},
        {57632, "Clear (Ctrl+Shift+Del)", both},
        {60706, "Toggle Breakpoint (F9)", key},
        {60708, "Toggle Bookmark (Ctrl+F2)", both},
        {60709, "Previous Bookmark (Shift+F2)", key},
        {60710, "Next Bookmark (F2)", key},
        {60716, "Quick Info (Ctrl+Shift+Space)", both},
        {60718, "List Members (Ctrl+J)", both},
        {60719, "List Functions (Ctrl+Space)", both},
        {60717, "List Objects", menu},
        {60705, "Options", menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.way & menu) {
            EXPECT_TRUE(ways.menus.count(c.id)) << "no menu item or button";
        }
        if (c.way & key) {
            EXPECT_TRUE(ways.keys.count(c.id)) << "no key";
        }
    }
    // Customize lists the script windows' commands with their texts and keys.
    CCommandTable& table = CCommandTable::Instance();
    for (unsigned id : {ID_SCRIPT_RUN, ID_SCRIPT_STOP, ID_RUN_HIDDEN, ID_SCRIPT_FUNCTIONS,
                        ID_EDIT_PEER_GRID, ID_RUN_FUNCTION}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(table.MenuText(id).empty());
        EXPECT_FALSE(table.Accelerator(id).isEmpty());
    }
    EXPECT_EQ(table.Prompt(ID_SCRIPT_RUN), "Run script Main procedure");
}

// Page Setup is on the editor's context menu: choosing it there opens the page setup dialog.
TEST_F(CommandReach, PageSetupIsChosenFromTheEditorsContextMenu) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    QWidget* editor = EditorOf(basic);
    bool offered = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        chooser.stop();
        for (QAction* a : popup->actions())
            if (a->data().toUInt() == ID_FILE_PAGE_SETUP) {
                offered = a->isEnabled();
                popup->setActiveAction(a);
            }
        if (!offered) {
            popup->close();
            return;
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
    });
    chooser.start(10);
    const std::string title = ModalTitleAfter([&] { Press(editor, Qt::Key_Menu); });
    EXPECT_TRUE(offered);
    EXPECT_EQ(title, "Page Setup");
}

// The Basic window's keys and Script menu run the document's commands; the VBScript window's F5
// runs its script, and the items its document does not handle show disabled.
TEST_F(CommandReach, ScriptWindowKeysAndMenuItemsRunTheirCommands) {
    CqVanduGridDoc* grid = NewGrid();
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_TRUE(grid && basic);
    ASSERT_TRUE(
        basic->GetView()->SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    QWidget* editor = EditorOf(basic);
    Press(editor, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(basic->GetEngineState(), SCRIPTSTATE_CONNECTED) << "Ctrl+F5 runs";
    Press(editor, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_NE(basic->GetEngineState(), SCRIPTSTATE_CONNECTED) << "Shift+F5 stops";
    QAction* run = MenuItem(ScriptBar(basic), {"S&cript"}, ID_SCRIPT_RUN);
    ASSERT_NE(run, nullptr);
    run->trigger();
    EXPECT_EQ(basic->GetEngineState(), SCRIPTSTATE_CONNECTED) << "the menu's Run";
    EXPECT_TRUE(MenuItem(ScriptBar(basic), {"S&cript"}, ID_SCRIPT_RUN)->isChecked());

    EXPECT_EQ(ModalTitleAfter([&] { Press(editor, Qt::Key_F11, Qt::AltModifier); }), "Functions");
    QAction* functions = MenuItem(ScriptBar(basic), {"S&cript"}, ID_SCRIPT_FUNCTIONS);
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(ModalTitleAfter([&] { functions->trigger(); }), "Functions");

    basic->SetPeerDocument(grid);
    Press(editor, Qt::Key_F11);
    EXPECT_EQ(h.Frame()->MDIGetActive(), FrameOf(grid)) << "F11 switches to the peer grid";

    CDocument* vbs = newDocument("VBScript");
    ASSERT_NE(vbs, nullptr);
    auto* vbsDoc = dynamic_cast<CJxScriptDoc*>(vbs);
    ASSERT_NE(vbsDoc, nullptr);
    Press(&vbsDoc->GetView()->GetEditWidget()->View(), Qt::Key_F5);
    EXPECT_EQ(vbsDoc->GetEngineState(), SCRIPTSTATE_CONNECTED) << "F5 runs a VBScript";
    for (unsigned id : {ID_RUN_FUNCTION, ID_RUN_HIDDEN, ID_SCRIPT_PAUSE, ID_SCRIPT_FUNCTIONS,
                        ID_EDIT_PEER_GRID}) {
        QAction* item = MenuItem(ScriptBar(vbs), {"S&cript"}, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << id;
    }
    EXPECT_TRUE(MenuItem(ScriptBar(vbs), {"S&cript"}, ID_CHECK_SYNTAX)->isEnabled());
}

// Replace of the script windows' editors has its item in their Edit menu and its key Ctrl+H,
// as a grid window has: both open the editor's Replace dialog.
TEST_F(CommandReach, ScriptWindowsReplaceFromTheEditMenuAndCtrlH) {
    for (const char* type : {"Basic", "VBScript"}) {
        SCOPED_TRACE(type);
        auto* doc = dynamic_cast<CJxScriptDoc*>(newDocument(type));
        ASSERT_NE(doc, nullptr);
        QWidget* editor = &doc->GetView()->GetEditWidget()->View();
        doc->GetView()->GetEditWidget()->Editor().SetText("a = 1");
        EXPECT_EQ(ModalTitleAfter([&] { Press(editor, Qt::Key_H, Qt::ControlModifier); }),
                  "Replace");
        QAction* replace = MenuItem(ScriptBar(doc), {"&Edit"}, ID_EDIT_REPLACE_CMD);
        ASSERT_NE(replace, nullptr);
        EXPECT_TRUE(replace->isEnabled());
        EXPECT_EQ(replace->text().section(u'\t', 1), "Ctrl+H");
        EXPECT_EQ(ModalTitleAfter([&] { replace->trigger(); }), "Replace");
    }
}

// The keys of the editors' table reach the editor before the window's shortcuts, in the script
// view, Script Edit and the command window; a key whose command the editor does not handle
// (Ctrl+Right) keeps its own meaning.
TEST_F(CommandReach, TheEditorsKeysReachTheirCommands) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    CJxEditWidget* viewEditor = basic->GetView()->GetEditWidget();
    CqVanduScriptEditDlg dialog;
    dialog.m_strScript = "a = 1\r\nb = 2";
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    CJxEditWidget* dialogEditor = EditWidgets(&dialog).at(0);
    CqVanduHistoryTabs* tabs = h.Frame()->GetHistoryBar()->Tabs();
    tabs->SetActivePageIndex(CqVanduHistoryBar::pageCommand);
    CJxEditWidget* commandEditor = EditWidgets(h.Frame()->GetHistoryBar()).at(0);
    ASSERT_TRUE(viewEditor && dialogEditor && commandEditor);

    struct Case {
        const char* name;
        CJxEditWidget* editor;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<bool(CJxEditCtrlEx&)> done;
    };
    auto allSelected = [](CJxEditCtrlEx& e) {
        int start = 0, end = 0;
        e.GetSel(start, end);
        return e.GetTextLength() > 0 && start == 0 && end == e.GetTextLength();
    };
    const Case cases[] = {
        {"Ctrl+A in the script view", viewEditor, Qt::Key_A, Qt::ControlModifier, allSelected},
        {"Ctrl+A in Script Edit", dialogEditor, Qt::Key_A, Qt::ControlModifier, allSelected},
        {"Ctrl+A in the command window", commandEditor, Qt::Key_A, Qt::ControlModifier,
         allSelected},
        {"F9 toggles a breakpoint", viewEditor, Qt::Key_F9, Qt::NoModifier,
         [](CJxEditCtrlEx& e) { return (e.FindMark(e.LineFromChar()) & jxmBreakpoint) != 0; }},
        {"Ctrl+F2 toggles a bookmark", dialogEditor, Qt::Key_F2, Qt::ControlModifier,
         [](CJxEditCtrlEx& e) { return (e.FindMark(e.LineFromChar()) & jxmBookmark) != 0; }},
        {"Ctrl+J lists the members", dialogEditor, Qt::Key_J, Qt::ControlModifier,
         [](CJxEditCtrlEx& e) { return e.IsListVisible(); }},
        {"Ctrl+Space lists the functions", commandEditor, Qt::Key_Space, Qt::ControlModifier,
         [](CJxEditCtrlEx& e) { return e.IsListVisible(); }},
        {"Ctrl+Right moves a word", dialogEditor, Qt::Key_Right, Qt::ControlModifier,
         [](CJxEditCtrlEx& e) {
             int start = 0, end = 0;
             e.GetSel(start, end);
             return start > 0 && start == end;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJxEditCtrlEx& e = c.editor->Editor();
        if (e.GetTextLength() == 0) e.SetText("x = 1");
        e.HideLists();
        e.SetSel(0, 0);
        Press(&c.editor->View(), c.key, c.mods);
        EXPECT_TRUE(c.done(e)) << e.GetText();
        e.HideLists();
    }
}

// The Menu key and Shift+F10 open the menu of a right click.
TEST_F(CommandReach, TheKeyboardOpensTheEditorsContextMenu) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    QWidget* editor = EditorOf(basic);
    const std::set<unsigned> menuKey = PopupIdsAfter([&] { Press(editor, Qt::Key_Menu); });
    EXPECT_TRUE(menuKey.count(60718)) << "List Properties/Methods";
    EXPECT_EQ(PopupIdsAfter([&] { Press(editor, Qt::Key_F10, Qt::ShiftModifier); }), menuKey);
}

// Space on a focused view-mode button changes the view, and the buttons show the view's mode.
TEST_F(CommandReach, SpaceOnAViewModeButtonChangesTheView) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    CJxScriptViewBase* view = basic->GetView();
    std::map<QString, CJxToolButton*> buttons;
    for (CJxToolButton* b : view->findChildren<CJxToolButton*>())
        buttons[b->toolTip()] = b;
    ASSERT_TRUE(buttons.count("Object View") && buttons.count("Full Module View"));
    for (const auto& [tip, mode] :
         {std::pair{"Object View", jxvmObject}, std::pair{"Full Module View", jxvmFull},
          std::pair{"Event View", jxvmEvent}}) {
        SCOPED_TRACE(tip);
        Press(buttons[tip], Qt::Key_Space, Qt::NoModifier, " ");
        EXPECT_EQ(view->GetViewMode(), mode);
        for (const char* other : {"Event View", "Object View", "Full Module View"})
            EXPECT_EQ(buttons[other]->isChecked(), std::string(other) == tip) << other;
    }
}

// Pictures of the Basic and the VBScript window with their Script menu open.
TEST_F(CommandReach, ScreenshotsOfTheScriptWindowsMenus) {
    const QString folder = QStringLiteral(KELVO_BINARY_DIR) + "/screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [type, file] : {std::pair{"Basic", "script-basic-menu.png"},
                                     std::pair{"VBScript", "script-vbs-menu.png"}}) {
        SCOPED_TRACE(type);
        CDocument* doc = newDocument(type);
        ASSERT_NE(doc, nullptr);
        FrameOf(doc)->showMaximized();
        QCoreApplication::processEvents();
        QMenuBar* bar = ScriptBar(doc);
        ASSERT_NE(bar, nullptr);
        QAction* script = nullptr;
        for (QAction* title : bar->actions())
            if (title->text() == "S&cript") script = title;
        ASSERT_NE(script, nullptr);
        bar->setActiveAction(script);
        QCoreApplication::processEvents();
        QMenu* menu = script->menu();
        ASSERT_TRUE(menu->isVisible());
        QImage shot = h.Frame()->grab().toImage();
        {
            QPainter painter(&shot);
            painter.drawPixmap(h.Frame()->mapFromGlobal(menu->pos()), menu->grab());
        }
        menu->hide();
        EXPECT_TRUE(shot.save(folder + "/" + file, "PNG"));
    }
}

// Every item of the main menu and of the grid and script windows' menus shows a prompt in the
// status bar when it is highlighted.
TEST_F(CommandReach, EveryMenuItemShowsAPrompt) {
    CqVanduGridDoc* grid = NewGrid();
    CqVanduScriptEditorDoc* basic = NewBasic();
    CDocument* vbs = newDocument("VBScript");
    ASSERT_TRUE(grid && basic && vbs);
    h.RunIdle();
    std::vector<QMenuBar*> bars = {h.Frame()->menuBar(), ScriptBar(basic), ScriptBar(vbs),
                                   FrameOf(grid)->findChild<QMenuBar*>("GridMenuBar")};
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        Q_EMIT menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->menu()) {
                check(item->menu());
            } else if (!item->isSeparator() && item->isVisible()) {
                h.Frame()->SetStatusMessage({}, {});
                item->hover();
                EXPECT_FALSE(h.Frame()->StatusMessage().trimmed().isEmpty())
                    << menu->title().toStdString() << " > " << item->text().toStdString();
            }
        }
    };
    for (QMenuBar* bar : bars) {
        ASSERT_NE(bar, nullptr);
        for (QAction* title : bar->actions())
            if (title->menu()) check(title->menu());
    }
    // A prompt fits the item it is shown for.
    const struct {
        QMenuBar* bar;
        const char* menu;
        unsigned id;
        const char* prompt;
    } prompts[] = {
        {bars[3], "&Edit", ID_EDIT_DELETE, "Delete the selection"},
        {bars[1], "S&cript", ID_CHECK_SYNTAX, "Check for syntax errors"},
        {bars[0], "&File", ID_OPEN_PACKAGE, "Open a package file and the documents it holds"},
    };
    for (const auto& p : prompts) {
        QAction* item = MenuItem(p.bar, {p.menu}, p.id);
        ASSERT_NE(item, nullptr) << p.id;
        item->hover();
        EXPECT_EQ(h.Frame()->StatusMessage(), p.prompt);
    }
}

// The key an editor's context menu shows beside an item is the key that sends the item's
// command in that editor: the script view, Script Edit and the command window.
TEST_F(CommandReach, TheEditorsContextMenuShowsTheKeysOfItsCommands) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    CqVanduScriptEditDlg dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    h.Frame()->GetHistoryBar()->Tabs()->SetActivePageIndex(CqVanduHistoryBar::pageCommand);
    for (CJxEditWidget* edit : {basic->GetView()->GetEditWidget(), EditWidgets(&dialog).at(0),
                                EditWidgets(h.Frame()->GetHistoryBar()).at(0)}) {
        CJxEditCtrlEx& editor = edit->Editor();
        QMenu context;
        JxFillContextMenu(context, editor.CommandResource(), editor);
        std::function<void(QMenu*)> check = [&](QMenu* menu) {
            for (QAction* item : menu->actions()) {
                if (item->menu()) check(item->menu());
                const QKeySequence keys =
                    ParseAccelerator(item->text().section(u'\t', 1).toStdString());
                if (keys.isEmpty()) continue; // no key, or "Period": a typed character
                EXPECT_EQ(AfxTranslateAccelerator(editor.Accelerators(), keys[0]),
                          item->data().toUInt())
                    << item->text().toStdString();
            }
        };
        check(&context);
    }
}

// Check Syntax in the Script menu of a script window: a module that compiles says so in the
// status bar; a syntax error is shown and, after its End, the caret stands on the faulty line;
// the script's own engine is left as it was.
TEST_F(CommandReach, CheckSyntaxFindsTheErrorInTheModule) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    CJxScriptViewBase* view = basic->GetView();
    ASSERT_TRUE(view->SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    QAction* check = MenuItem(ScriptBar(basic), {"S&cript"}, ID_CHECK_SYNTAX);
    ASSERT_NE(check, nullptr);
    check->trigger();
    EXPECT_EQ(h.Frame()->StatusMessage(), "No syntax errors.");
    const int stateBefore = basic->GetEngineState();

    ASSERT_TRUE(
        view->SetProcedureText(kGeneralObject, "Main", "\tx = 1\r\n\ty = (2", nullptr, 0, false));
    view->GetEditWidget()->Editor().SetSel(0, 0);
    h.boxes.clear();
    MenuItem(ScriptBar(basic), {"S&cript"}, ID_CHECK_SYNTAX)->trigger(); // its End answered
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0].rfind("Syntax Error", 0), 0u) << h.boxes[0];
    CJxEditCtrlEx& editor = view->GetEditWidget()->Editor();
    char line[64] = {};
    editor.GetLine(editor.LineFromChar(), line, int(sizeof line) - 1);
    EXPECT_NE(std::string(line).find("y = (2"), std::string::npos) << line;
    EXPECT_EQ(basic->GetEngineState(), stateBefore);
}

// A key given to a script window's command in Customize sends it from the script's editor, and
// the window's own key for it stays; a command of its menu without a key can get one too.
TEST_F(CommandReach, AKeyAssignedInCustomizeWorksInTheScriptWindow) {
    CqVanduScriptEditorDoc* basic = NewBasic();
    ASSERT_NE(basic, nullptr);
    ASSERT_TRUE(
        basic->GetView()->SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    CCommandTable& table = CCommandTable::Instance();
    const QKeySequence runKey = table.Accelerator(ID_SCRIPT_RUN);
    h.Frame()->OnCommand(ID_CUSTOMIZE);
    CqVanduCustomizeManager* customize = h.Frame()->GetCustomizeManager();
    ASSERT_TRUE(customize->isVisible());
    EXPECT_EQ(customize->Model().AssignKey(ID_SCRIPT_RUN, "Ctrl+Alt+R"), 0u);
    ASSERT_TRUE(customize->OnCloseManager(true));
    QWidget* editor = EditorOf(basic);
    Press(editor, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(basic->GetEngineState(), SCRIPTSTATE_CONNECTED) << "Ctrl+Alt+R runs";
    Press(editor, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_NE(basic->GetEngineState(), SCRIPTSTATE_CONNECTED);
    Press(editor, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(basic->GetEngineState(), SCRIPTSTATE_CONNECTED) << "Ctrl+F5 still runs";
    table.SetAccelerator(ID_SCRIPT_RUN, runKey); // the table outlives this program

    // A command of the window's menu that has no key of its own gets one.
    h.Frame()->OnCommand(ID_CUSTOMIZE);
    EXPECT_EQ(customize->Model().AssignKey(ID_SCRIPT_PAUSE, "Ctrl+Alt+P"), 0u);
    ASSERT_TRUE(customize->OnCloseManager(true));
    Press(editor, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(basic->GetEngineState(), SCRIPTSTATE_DISCONNECTED) << "Ctrl+Alt+P pauses";
    table.SetAccelerator(ID_SCRIPT_PAUSE, {});
}

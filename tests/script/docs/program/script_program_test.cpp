// Script documents inside the program (offscreen): a Basic script opened through File Open
// beside its grid finds that grid as its peer, shows its objects and procedures in the boxes,
// runs against the grid through App and Grid, switches to the grid with Edit Peer Grid, and is
// pictured in the main window (build/screenshots/program-script-view.png); closing documents
// stops the scripts that hold them and takes a hidden peer script along; Create Package and
// Insert Current Cell find a grid's script and a script's grid.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/grid/grid_fixture.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/services/trackers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_formula.h"
#include "grid/grid_registration.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_doc_registration.h"
#include "script/editor/CJxEditWidget.h"
#include "script/host/CJxModuleArray.h"
#include "script/host/CqVanduScriptEngine.h"
#include "script/host/command_engine.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

bool Lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The item of the script window's Script menu that sends the command, as the user opens it.
QAction* ScriptMenuItem(CDocument* script, unsigned id) {
    auto* frame = dynamic_cast<CMDIChildWnd*>(script->GetFirstView()->GetParentFrame());
    auto* bar = frame ? frame->findChild<QMenuBar*>(QStringLiteral("ScriptMenuBar")) : nullptr;
    if (!bar) return nullptr;
    for (QAction* title : bar->actions())
        if (title->menu() && title->text() == QLatin1String("S&cript")) {
            Q_EMIT title->menu()->aboutToShow();
            for (QAction* item : title->menu()->actions())
                if (item->data().toUInt() == id) return item;
        }
    return nullptr;
}

class ScriptProgram : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    // sales.qvg with the fixture grid and its peer sales.qvb, both closed again.
    void writePeerFiles() {
        auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(grid, nullptr);
        gridtest::FillTypedGrid(*grid);
        ASSERT_TRUE(grid->OnSaveDocument(path("sales.qvg")));
        grid->OnCloseDocument();

        auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
        ASSERT_NE(script, nullptr);
        CJxScriptViewBase* view = script->GetView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->SetProcedureText(
            kGeneralObject, "Main", "\tGrid.Cell(1, 1) = \"ran \" & Twice(App.Documents.Count)",
            nullptr, 0, false));
        ASSERT_TRUE(view->SetProcedureText(kGeneralObject, "Formula", "\tFormula = nCol + nRow",
                                           nullptr, 0, false));
        // A procedure typed as its header line, as a user adds one.
        view->ShowProcedure(kGeneralObject, "Main", true);
        CJxScriptEditCtrl* editor = view->GetEditCtrl();
        const std::string body = "App.Documents.Count)";
        const int end = int(editor->GetText().find(body) + body.size());
        editor->SetSel(end, end);
        for (char c : std::string("\rFunction Twice(n)"))
            editor->OnChar(char32_t(c));
        // Ctrl+Enter ends a header line.
        input::Press(&view->GetEditWidget()->View(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_NE(view->FindModuleProcedure(kGeneralObject, "Twice"), nullptr)
            << view->GetModuleText();
        ASSERT_TRUE(
            view->SetProcedureText(kGeneralObject, "Twice", "\tTwice = 2 * n", nullptr, 0, false));
        ASSERT_TRUE(script->OnSaveDocument(path("sales.qvb")));
        script->OnCloseDocument();
    }
};

TEST_F(ScriptProgram, ABasicScriptOpenedBesideItsGridRunsAgainstItsPeer) {
    writePeerFiles();
    if (HasFatalFailure()) return;
    auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(path("sales.qvg")));
    ASSERT_NE(grid, nullptr);
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->OpenDocumentFile(path("sales.qvb")));
    ASSERT_NE(script, nullptr) << "File Open makes a Basic script of a .qvb file";
    h.RunIdle();
    EXPECT_EQ(script->GetPeerDocument(), grid);

    // The boxes: the module's object, the Application (an event source) and the procedures
    // of "(General)"; Grid has no events, so the object box leaves it out.
    CJxScriptViewBase* view = script->GetView();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> objects = view->ObjectBoxNames();
    for (const char* name : {kGeneralObject, "App"})
        EXPECT_TRUE(Lists(objects, name)) << name;
    view->OnObjectChosen(kGeneralObject);
    const std::vector<std::string> procedures = view->ProcedureBoxNames();
    for (const char* name : {"Formula", "Main", "Twice"})
        EXPECT_TRUE(Lists(procedures, name)) << name;
    view->OnProcedureChosen("Twice");
    EXPECT_EQ(view->ProcedureBox()->currentText().toStdString(), "Twice");
    EXPECT_NE(view->GetEditCtrl()->GetText().find("Twice = 2 * n"), std::string::npos);

    h.Frame()->resize(1000, 700);
    h.app->ActivateDocument(script, true);
    h.RunIdle();
    QCoreApplication::processEvents();
    const QImage image = h.Frame()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(image.save(out + "/program-script-view.png", "PNG"));

    // Main writes into the peer grid through Grid, with App telling the open documents.
    ASSERT_TRUE(script->Run(true, true, false));
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(0, 0, true)), "ran 4");
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();

    // Edit Peer Grid brings the grid forward.
    CCmdUI ui(ID_QV_SCRIPT_EDIT_PEER);
    script->RouteUpdate(ui);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_TRUE(script->OnCmdMsg(ID_QV_SCRIPT_EDIT_PEER, 0, nullptr, nullptr));
    h.RunIdle();
    EXPECT_EQ(h.app->GetActiveDocument(), grid);

    // Closing the grid leaves the script without a peer, and the command disabled.
    grid->OnCloseDocument();
    EXPECT_EQ(script->GetPeerDocument(), nullptr);
    CCmdUI after(ID_QV_SCRIPT_EDIT_PEER);
    script->RouteUpdate(after);
    EXPECT_FALSE(after.IsEnabled());
}

// A left click at a point of a widget, as the mouse gives it.
void Click(QWidget* widget, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QCoreApplication::processEvents();
}

// A procedure chosen in the procedure box, with the mouse from its list or with the arrow keys,
// is shown with the caret at its body and the focus in the editor: what the user types next
// goes in there, and nowhere else.
TEST_F(ScriptProgram, AProcedureChosenInTheBoxTakesWhatIsTypedNext) {
    writePeerFiles();
    if (HasFatalFailure()) return;
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->OpenDocumentFile(path("sales.qvb")));
    ASSERT_NE(script, nullptr);
    h.Frame()->resize(1000, 700);
    h.Frame()->show();
    h.app->ActivateDocument(script, true);
    h.RunIdle();
    CJxScriptViewBase* view = script->GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ObjectBox()->currentText().toStdString(), kGeneralObject);
    QComboBox* procedures = view->ProcedureBox();
    const auto typeIntoFocus = [](const char* letter) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        input::Press(focus, Qt::Key_A + (letter[0] - 'a'), Qt::NoModifier,
                     QString::fromLatin1(letter));
    };
    const auto body = [view](const char* procedure) {
        std::string text;
        view->GetProcedureText(kGeneralObject, procedure, text, nullptr, false);
        return text;
    };

    // The mouse: the box opened by a click, the entry clicked in its list.
    input::Focus(&view->GetEditWidget()->View());
    Click(procedures, procedures->rect().center());
    QAbstractItemView* list = procedures->view();
    ASSERT_TRUE(list->isVisible());
    const QModelIndex twice = list->model()->index(procedures->findText("Twice"), 0);
    ASSERT_TRUE(twice.isValid());
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < QApplication::doubleClickInterval() + 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Click(list->viewport(), list->visualRect(twice).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(procedures->currentText().toStdString(), "Twice");
    EXPECT_EQ(QApplication::focusWidget(), &view->GetEditWidget()->View());
    typeIntoFocus("x");
    EXPECT_EQ(body("Twice"), "\txTwice = 2 * n");

    // The keys: Up in the box chooses the entry above, Main.
    input::Focus(procedures);
    input::Press(procedures, Qt::Key_Up);
    EXPECT_EQ(procedures->currentText().toStdString(), "Main");
    EXPECT_EQ(QApplication::focusWidget(), &view->GetEditWidget()->View());
    typeIntoFocus("y");
    EXPECT_EQ(body("Main").substr(0, 3), "\tyG") << body("Main");
    EXPECT_EQ(body("Twice"), "\txTwice = 2 * n") << "nothing strayed into the other procedure";
}

// The application is the script application: its debugger link is what script documents hand
// their engines, and with no script debugger on this system the two debugger commands stay
// disabled and do nothing.
TEST_F(ScriptProgram, TheDebuggerCommandsStayDisabledWithoutADebugger) {
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetDebugApp(), &h.app->m_debugApp);
    EXPECT_FALSE(h.app->IsDebuggerReady());
    for (unsigned id : {ID_JX_DEBUG_BREAK, ID_JX_DEBUG_OPEN}) {
        CCmdUI ui(id);
        h.app->RouteUpdate(ui);
        EXPECT_FALSE(ui.IsEnabled()) << id;
        EXPECT_TRUE(h.app->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
    }
    // The script still runs, without a debug document.
    ASSERT_TRUE(
        script->GetView()->SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    EXPECT_TRUE(script->Run(true, true, false));
    EXPECT_TRUE(h.boxes.empty());
}

// A grid opened from a trusted folder with AutoRunGridScript on queues its peer script; the idle
// passes open it hidden and run it, so its Main fills the grid.
TEST_F(ScriptProgram, AQueuedPeerScriptOpensHiddenAndRunsAtIdleTime) {
    writePeerFiles();
    if (HasFatalFailure()) return;
    h.app->m_bAutoRunGridScript = true;
    h.app->WriteProfileString("Settings", "TrustedFolders", dir.path().toStdString());
    auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(path("sales.qvg")));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(h.app->HasIdleJobs());
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(0, 0, true)), "alpha");
    h.RunIdle();
    EXPECT_FALSE(h.app->HasIdleJobs());
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(h.app->FindDocument(path("sales.qvb"), 1));
    ASSERT_NE(script, nullptr) << "the peer script was opened";
    ASSERT_NE(script->GetView(), nullptr);
    EXPECT_FALSE(script->GetView()->isVisible()) << "opened hidden";
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(0, 0, true)), "ran 4");
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// Run Hidden hides the script's window and runs it; the command is then disabled.
TEST_F(ScriptProgram, RunHiddenHidesTheWindowAndRuns) {
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(grid, nullptr);
    gridtest::FillTypedGrid(*grid);
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    script->SetPeerDocument(grid);
    ASSERT_TRUE(script->GetView()->SetProcedureText(
        kGeneralObject, "Main", "\tGrid.Cell(1, 1) = \"hidden run\"", nullptr, 0, false));
    h.RunIdle();
    CCmdUI before(ID_QV_SCRIPT_RUN_HIDDEN);
    script->RouteUpdate(before);
    EXPECT_TRUE(before.IsEnabled());
    EXPECT_TRUE(script->OnCmdMsg(ID_QV_SCRIPT_RUN_HIDDEN, CN_COMMAND, nullptr, nullptr));
    h.RunIdle();
    EXPECT_FALSE(script->GetView()->isVisible());
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(0, 0, true)), "hidden run");
    CCmdUI after(ID_QV_SCRIPT_RUN_HIDDEN);
    script->RouteUpdate(after);
    EXPECT_FALSE(after.IsEnabled());
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// A VBScript document creates the program's own Application class as an outside program does:
// it gets the running Application.
TEST_F(ScriptProgram, AVbScriptDocumentCreatesTheProgramsApplication) {
    auto* script = dynamic_cast<CqVanduVbsEditorDoc*>(newDocument("VBScript"));
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->GetView()->SetProcedureTextDefault(
        nullptr, kVbsProcedure,
        "Set a = CreateObject(\"Quorvantis.Kelvo.Application\")\r\n"
        "WScript.Interactive = False\r\n"
        "WScript.Echo \"same: \" & (a Is WScript.Application)",
        nullptr, 0, true));
    h.RunIdle();
    h.boxes.clear();
    QAction* run = ScriptMenuItem(script, ID_JX_SCRIPT_RUN);
    ASSERT_NE(run, nullptr);
    run->trigger(); // Script > Run
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    ASSERT_GT(results->GetLineCount(), 0);
    EXPECT_EQ(results->GetLineText(results->GetLineCount() - 1).toStdString(), "same: True");
}

// In the program, with its boxes answered by the message-box hook, a script error is asked
// through a box: OK continues after a run-time error (the failed call returns, the script stays
// connected), Cancel ends it (the engine is reset), a syntax error can only end the run.
TEST_F(ScriptProgram, ScriptErrorsAreAnsweredThroughTheBoxHook) {
    struct Case {
        const char* main;
        int boxAnswer;
        const char* title;
        bool runs;
        int state;
    };
    const Case cases[] = {
        {"\tx = 1 / 0", IDOK, "Run-Time Error", true, SCRIPTSTATE_CONNECTED},
        {"\tx = 1 / 0", IDCANCEL, "Run-Time Error", true, SCRIPTSTATE_INITIALIZED},
        {"\tIf Then", IDOK, "Syntax Error", false, SCRIPTSTATE_INITIALIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        h.RunIdle(); // each run starts from the idle loop, as the user's commands do
        auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(
            script->GetView()->SetProcedureText(kGeneralObject, "Main", c.main, nullptr, 0, false));
        h.boxes.clear();
        h.answer = [&](const fw::MessageBoxRequest&) { return c.boxAnswer; };
        EXPECT_EQ(script->Run(true, true, false), c.runs);
        ASSERT_FALSE(h.boxes.empty());
        EXPECT_EQ(h.boxes.front().rfind(c.title, 0), 0u) << h.boxes.front();
        EXPECT_EQ(script->GetEngineState(), c.state);
        h.answer = nullptr;
        script->OnCloseDocument();
    }
}

// The state marks of a script window's Script menu, as the user sees them.
bool MenuMarked(CDocument* script, unsigned id) {
    QAction* item = ScriptMenuItem(script, id);
    return item && item->isCheckable() && item->isChecked();
}

// A run-time error box answered Cancel (End); every other box as its default.
int EndRunTimeErrors(const fw::MessageBoxRequest& r) {
    return r.text.rfind("Run-Time Error", 0) == 0 ? IDCANCEL : fw::MessageBoxDefaultAnswer(r.type);
}

// A Basic script whose timer event fails once, ended there by the user: Run connects the
// script again, so that its events fire once more, and Run is marked, not Stop.
TEST_F(ScriptProgram, RunAfterEndInAnEventProcedureConnectsTheScriptAgain) {
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    CJxScriptViewBase* view = script->GetView();
    ASSERT_TRUE(view->SetProcedureText(kGeneralObject, "Main", "\tApp.TimerInterval = 10", nullptr,
                                       0, false));
    ASSERT_TRUE(
        view->SetProcedureText(kGeneralObject, "(Declarations)", "Dim ticks", nullptr, 0, false));
    ASSERT_TRUE(view->SetProcedureText("App", "Timer",
                                       "\tticks = ticks + 1\r\n\tIf ticks = 1 Then Err.Raise 5",
                                       nullptr, 0, false));
    h.RunIdle();
    auto ticks = [&] {
        com::Variant value;
        auto* engine = dynamic_cast<CqVanduScriptEngine*>(script->GetEngine());
        if (!engine || FAILED(engine->Evaluate(u"ticks", value))) return -1;
        com::Variant number;
        return SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? int(number.lVal) : -1;
    };
    auto waitForTicks = [&](int atLeast) {
        QElapsedTimer clock;
        clock.start();
        // The timer asks for the event; the idle loop fires it.
        while (ticks() < atLeast && clock.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            h.RunIdle();
        }
    };
    h.boxes.clear();
    h.answer = EndRunTimeErrors;
    QAction* run = ScriptMenuItem(script, ID_JX_SCRIPT_RUN);
    ASSERT_NE(run, nullptr);
    run->trigger(); // Script > Run
    waitForTicks(1);
    ASSERT_EQ(ticks(), 1) << "the first tick fails";
    ASSERT_FALSE(h.boxes.empty());
    EXPECT_EQ(h.boxes.front().rfind("Run-Time Error", 0), 0u) << h.boxes.front();
    h.RunIdle();
    EXPECT_EQ(script->GetEngineState(), SCRIPTSTATE_STARTED) << "ended outside a Run";
    EXPECT_TRUE(MenuMarked(script, ID_JX_SCRIPT_STOP));

    ScriptMenuItem(script, ID_JX_SCRIPT_RUN)->trigger();
    h.RunIdle();
    EXPECT_EQ(script->GetEngineState(), SCRIPTSTATE_CONNECTED);
    EXPECT_TRUE(MenuMarked(script, ID_JX_SCRIPT_RUN));
    EXPECT_FALSE(MenuMarked(script, ID_JX_SCRIPT_STOP));
    waitForTicks(3);
    EXPECT_GE(ticks(), 3) << "the timer event runs again";
    EXPECT_EQ(h.boxes.size(), 1u) << "only the first tick failed";
    h.answer = nullptr;
    ASSERT_TRUE(h.app->RunCommandLine("App.TimerInterval = 0"));
}

// End chosen for an error in a VBScript document's module code during its Run leaves the script
// started, not connected: Stop is marked, Run is not.
TEST_F(ScriptProgram, EndDuringAVbScriptsRunLeavesItStarted) {
    auto* script = dynamic_cast<CqVanduVbsEditorDoc*>(newDocument("VBScript"));
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->GetView()->SetProcedureTextDefault(
        nullptr, kVbsProcedure, "x = 1\r\nx = x / 0\r\nx = 2", nullptr, 0, true));
    h.RunIdle();
    h.boxes.clear();
    h.answer = EndRunTimeErrors;
    QAction* run = ScriptMenuItem(script, ID_JX_SCRIPT_RUN);
    ASSERT_NE(run, nullptr);
    run->trigger(); // Script > Run
    h.RunIdle();
    h.answer = nullptr;
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes.front().rfind("Run-Time Error", 0), 0u) << h.boxes.front();
    EXPECT_EQ(script->GetEngineState(), SCRIPTSTATE_STARTED);
    EXPECT_FALSE(MenuMarked(script, ID_JX_SCRIPT_RUN));
    EXPECT_TRUE(MenuMarked(script, ID_JX_SCRIPT_STOP));
}

// A peer link is made both ways, so whichever document closes first the other forgets it; a
// grid bound to one script is not taken by another.
TEST_F(ScriptProgram, ThePeerLinkIsForgottenByWhicheverClosesFirst) {
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    auto* first = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    auto* second = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_TRUE(grid && first && second);
    first->SetPeerDocument(grid);
    EXPECT_EQ(grid->m_pFormulaDoc, first);
    second->SetPeerDocument(grid);
    EXPECT_EQ(second->GetPeerDocument(), nullptr) << "the grid has its script";
    first->OnCloseDocument();
    EXPECT_EQ(grid->m_pFormulaDoc, nullptr);

    second->SetPeerDocument(grid);
    ASSERT_EQ(second->GetPeerDocument(), grid);
    grid->OnCloseDocument();
    EXPECT_EQ(second->GetPeerDocument(), nullptr);
}

// A script that keeps a document makes closing that document reset the scripts: the Basic
// script that held it and the command window's engine both stop, so the references go.
TEST_F(ScriptProgram, ClosingADocumentAScriptHoldsStopsTheScripts) {
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_TRUE(grid && script);
    CJxScriptViewBase* view = script->GetView();
    ASSERT_TRUE(view->SetProcedureText(kGeneralObject, kDeclarationsProcedure, "Dim held", nullptr,
                                       0, false));
    ASSERT_TRUE(view->SetProcedureText(kGeneralObject, "Main",
                                       "\tSet held = App.Documents(\"" + grid->GetDocName() + "\")",
                                       nullptr, 0, false));
    ASSERT_TRUE(script->Run(true, true, false));
    ASSERT_EQ(script->GetEngineState(), SCRIPTSTATE_CONNECTED) << "its events stay connected";
    ASSERT_TRUE(h.app->RunCommandLine("x = 1"));
    CqVanduScriptEngine& command = h.app->GetCommandEngine()->Engine();
    ASSERT_NE(command.GetState(), SCRIPTSTATE_INITIALIZED);

    grid->OnCloseDocument();
    EXPECT_EQ(script->GetEngineState(), SCRIPTSTATE_INITIALIZED);
    EXPECT_EQ(command.GetState(), SCRIPTSTATE_INITIALIZED);
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();

    // A script that closes a document it holds is itself reset by the close, mid-run.
    struct Case {
        const char* name;
        bool fromCommandLine;
    } cases[] = {{"Basic script", false}, {"command line", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* other = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(other, nullptr);
        const std::string name = other->GetDocName();
        const std::string closing = "Set held = App.Documents(\"" + name +
                                    "\") : App.Documents.Close \"" + name + "\" : after = 1";
        if (c.fromCommandLine) {
            h.app->RunCommandLine(closing);
        } else {
            ASSERT_TRUE(
                view->SetProcedureText(kGeneralObject, "Main", "\t" + closing, nullptr, 0, false));
            script->Run(true, true, false);
        }
        EXPECT_EQ(h.app->FindDocument(name, 0), nullptr) << "closed";
        h.RunIdle();
    }
}

// A grid that closes takes along the peer script that was opened hidden for its formulas, but
// not one the user sees, one with unsaved changes, or one an outside caller may be using.
TEST_F(ScriptProgram, AGridClosesThePeerScriptOpenedHiddenForItsFormulas) {
    writePeerFiles();
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        bool openedByUser;
        bool modified;
        bool duringACall;
        bool closed;
    } cases[] = {{"hidden for the formulas", false, false, false, true},
                 {"opened by the user", true, false, false, false},
                 {"hidden with unsaved changes", false, true, false, false},
                 {"hidden, during an outside call", false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.openedByUser) {
            ASSERT_NE(mgr->OpenDocumentFile(path("sales.qvb")), nullptr);
        }
        auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(path("sales.qvg")));
        ASSERT_NE(grid, nullptr);
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->GetView()->isVisible(), c.openedByUser);
        if (c.modified) script->SetModifiedFlag(true);
        {
            std::optional<CqInterfaceTracker> call;
            if (c.duringACall) call.emplace();
            grid->OnCloseDocument();
        }
        CDocument* left = h.app->FindDocument(path("sales.qvb"), 1);
        EXPECT_EQ(left == nullptr, c.closed);
        if (left) {
            left->SetModifiedFlag(false);
            left->OnCloseDocument();
        }
    }
}

// Create Package with a saved grid active packs its open formula script along and proposes the
// grid's folder and base name with .qvp.
TEST_F(ScriptProgram, CreatePackageTakesTheGridsFormulaScript) {
    writePeerFiles();
    if (HasFatalFailure()) return;
    auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(path("sales.qvg")));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetFormulaDocument(true), nullptr);
    h.app->ActivateDocument(grid, true);
    h.RunIdle();
    ASSERT_EQ(h.app->GetActiveDocument(), grid);
    std::vector<std::string> members;
    std::string output;
    const auto saved = h.app->m_createPackageDialog;
    h.app->m_createPackageDialog = [&](const std::vector<std::string>& m, const std::string& o) {
        members = m;
        output = o;
    };
    h.app->OnCreatePackage();
    h.app->m_createPackageDialog = saved;
    EXPECT_EQ(members, (std::vector<std::string>{path("sales.qvg"), path("sales.qvb")}));
    EXPECT_EQ(output, path("sales.qvp"));
}

// Insert Current Cell in a Basic script names the current cell of the script's peer grid.
TEST_F(ScriptProgram, InsertCurrentCellInABasicScriptTakesThePeerGridsCell) {
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(grid, nullptr);
    gridtest::FillTypedGrid(*grid);
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    script->SetPeerDocument(grid);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    grid->GotoCell(1, 2, false, false);
    h.app->ActivateDocument(script, true);
    h.RunIdle();
    ASSERT_EQ(h.app->GetActiveDocument(), script);
    EXPECT_EQ(HostGetGridCtrl(nullptr), grid->GetGridCtrl());
    // The command window's Insert Current Cell, typed while the script is the active document.
    CqVanduCommandCtrlEx* command = h.Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(command, nullptr);
    const auto inserted = [command] {
        const int end = command->GetTextLength();
        command->SetSel(end, end);
        command->SendCommand(ID_QV_INSERT_CURRENT_CELL);
        const std::string text = command->GetText();
        return text.substr(std::min(text.size(), std::size_t(end)));
    };
    EXPECT_EQ(inserted(), "Grid.Cell(2, 3)");
    script->ClearPeerDocument();
    EXPECT_EQ(inserted(), "Grid.Cell(, )") << "a script without a peer grid";
}

// The record pane shows "FX" while a Basic script's peer grid has active formulas and "RUN"
// while a script's events run with the automation timer going.
TEST_F(ScriptProgram, TheRecordPaneShowsActiveFormulasAndATimerDrivenScript) {
    EXPECT_EQ(CqVanduMainFrame::RecordPaneText(), "");
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_TRUE(grid && script);
    ASSERT_TRUE(
        script->GetView()->SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    script->SetPeerDocument(grid);
    struct Case {
        const char* name;
        int formulaState;
        bool connected;
        int timer;
        const char* pane;
    } cases[] = {{"active formulas", kFormulasActive, false, 0, "FX"},
                 {"stopped formulas", kFormulasStopped, false, 0, ""},
                 {"events with the timer", kFormulasOff, true, 60000, "RUN"},
                 {"events without the timer", kFormulasOff, true, 0, ""},
                 {"both", kFormulasActive, true, 60000, "FX RUN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected)
            ASSERT_TRUE(script->Run(true, true, false));
        else
            script->StopScript();
        grid->SetFormulaState(c.formulaState); // running the script switches formulas on
        ASSERT_TRUE(h.app->RunCommandLine("App.TimerInterval = " + std::to_string(c.timer)));
        EXPECT_EQ(CqVanduMainFrame::RecordPaneText(), c.pane);
        CCmdUI ui(ID_INDICATOR_RECORD);
        ui.DoUpdate(h.Frame(), true);
        EXPECT_EQ(ui.GetText().value_or("?"), c.pane);
    }
    ASSERT_TRUE(h.app->RunCommandLine("App.TimerInterval = 0"));
}

// Switching Activate Automatically on makes stopped formulas active again; switching it off
// leaves every grid's formulas as they are.
TEST_F(ScriptProgram, ActivateAutomaticallySwitchesStoppedFormulasBackOn) {
    auto* stopped = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    auto* off = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_TRUE(stopped && off);
    h.app->m_bAutoRunGridScript = false;
    stopped->SetFormulaState(kFormulasStopped);
    off->SetFormulaState(kFormulasOff);
    h.Frame()->OnCommand(ID_ACTIVATE_AUTOMATICALLY);
    EXPECT_TRUE(h.app->m_bAutoRunGridScript);
    EXPECT_EQ(stopped->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(off->GetFormulaState(), kFormulasOff) << "only stopped formulas start again";
    stopped->SetFormulaState(kFormulasStopped);
    h.Frame()->OnCommand(ID_ACTIVATE_AUTOMATICALLY);
    EXPECT_FALSE(h.app->m_bAutoRunGridScript);
    EXPECT_EQ(stopped->GetFormulaState(), kFormulasStopped);
    h.RunIdle();
}

// In a Basic script of the program the members after "App." come from the Application's type
// information: its properties before its methods, a chain through Documents, and quick info
// with the member's help string.
TEST_F(ScriptProgram, MembersAfterAppComeFromTheApplicationsTypeInformation) {
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    CJxScriptViewBase* view = script->GetView();
    ASSERT_NE(view, nullptr);
    const auto listed = [view](const std::string& expression) {
        std::vector<CJxListEntry> entries;
        view->GetListEntries(expression, entries, 1);
        return entries;
    };
    const auto has = [](const std::vector<CJxListEntry>& entries, const char* name, int kind) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const CJxListEntry& e) { return e.name == name && e.kind == kind; });
    };
    const std::vector<CJxListEntry> app = listed("App");
    ASSERT_FALSE(app.empty());
    EXPECT_TRUE(has(app, "Documents", 2));
    EXPECT_TRUE(has(app, "TimerInterval", 2));
    EXPECT_TRUE(has(app, "Quit", 3));
    const auto firstMethod =
        std::find_if(app.begin(), app.end(), [](const CJxListEntry& e) { return e.kind == 3; });
    EXPECT_TRUE(std::all_of(firstMethod, app.end(), [](const CJxListEntry& e) {
        return e.kind == 3;
    })) << "properties first, then methods";
    const std::vector<CJxListEntry> documents = listed("App.Documents");
    EXPECT_TRUE(has(documents, "Count", 2));
    EXPECT_TRUE(has(documents, "Close", 3));
    EXPECT_NE(view->GetMemberQuickInfo("App", "TimerInterval")
                  .find("Specifies the timer value, in milliseconds."),
              std::string::npos)
        << view->GetMemberQuickInfo("App", "TimerInterval");
    EXPECT_TRUE(listed("App.NoSuchMember").empty());
}

} // namespace

// The Script menu as the user opens it shows the real state: before a run Stop is marked and Run
// shows no empty box, a running script marks Run and not Stop; each window's F5 is shown
// on the item it runs (Run Function in a Basic window, Run in a VBScript window), and F5 there
// runs the script.
TEST_F(ScriptProgram, TheScriptMenuMarksAndKeysShowTheRealState) {
    h.Frame()->show();
    for (const char* type : {"Basic", "VBScript"}) {
        SCOPED_TRACE(type);
        const bool basic = std::string(type) == "Basic";
        CDocument* doc = newDocument(type);
        auto* script = dynamic_cast<CJxScriptDoc*>(doc);
        ASSERT_NE(script, nullptr);
        if (basic)
            ASSERT_TRUE(script->GetView()->SetProcedureText(kGeneralObject, "Main", "\tx = 1",
                                                            nullptr, 0, false));
        else
            ASSERT_TRUE(script->GetView()->SetProcedureTextDefault(nullptr, kVbsProcedure, "x = 1",
                                                                   nullptr, 0, true));
        h.RunIdle();
        auto marked = [&](unsigned id) {
            QAction* item = ScriptMenuItem(doc, id);
            return item && item->isCheckable() && item->isChecked();
        };
        auto boxed = [&](unsigned id) {
            QAction* item = ScriptMenuItem(doc, id);
            return item && item->isCheckable();
        };
        for (unsigned id : {ID_JX_SCRIPT_RUN, ID_JX_SCRIPT_PAUSE})
            EXPECT_FALSE(boxed(id)) << id << " before a run";
        EXPECT_TRUE(marked(ID_JX_SCRIPT_STOP)) << "stopped before a run";
        QAction* keyItem =
            ScriptMenuItem(doc, basic ? ID_QV_SCRIPT_RUN_FUNCTION : ID_JX_SCRIPT_RUN);
        ASSERT_NE(keyItem, nullptr);
        EXPECT_TRUE(keyItem->text().endsWith("\tF5")) << keyItem->text().toStdString();
        EXPECT_TRUE(keyItem->isEnabled());

        // F5 in the window, as the user presses it with the script's editor focused.
        script->GetView()->setFocus();
        QWidget* editor =
            QApplication::focusWidget() ? QApplication::focusWidget() : script->GetView();
        input::Press(editor, Qt::Key_F5);
        h.RunIdle();
        EXPECT_EQ(script->GetEngineState(), SCRIPTSTATE_CONNECTED);
        EXPECT_TRUE(marked(ID_JX_SCRIPT_RUN)) << "a running script marks Run";
        EXPECT_FALSE(boxed(ID_JX_SCRIPT_STOP));
        QAction* stop = ScriptMenuItem(doc, ID_JX_SCRIPT_STOP);
        ASSERT_NE(stop, nullptr);
        stop->trigger();
        h.RunIdle();
        EXPECT_FALSE(boxed(ID_JX_SCRIPT_RUN)) << "stopped";
        EXPECT_TRUE(marked(ID_JX_SCRIPT_STOP)) << "stopped";
        doc->OnCloseDocument();
    }
}

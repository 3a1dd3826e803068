// The macro commands in the running program (offscreen, dialogs answered through their logic):
// the list saved at exit and loaded at start-up with the Macro submenu built from it, New Macro
// writing its procedure and its macro, running bare macros in the active document's script and
// global ones in their file's (opened hidden), and organising the slots through the Macros
// dialog (deleting frees a slot, a seventeenth macro is dropped and said so, Edit and Run).
#include "tests/app/program_fixture.h"
#include "tests/grid/grid_fixture.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_registration.h"
#include "platform/fw/view.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_doc_registration.h"
#include "script/macros/macros.h"

#include "app/CqVanduCustomizeManager.h"
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A script whose procedures say on the Results page that they ran.
const char* kScript = "Function Total(nCol, nRow)\r\n"
                      "\tApp.History.Results.Prompt \"Total ran\"\r\n"
                      "End Function\r\n"
                      "Function Report(nCol, nRow)\r\n"
                      "\tApp.History.Results.Prompt \"Report ran\"\r\n"
                      "End Function\r\n";

class MacroCommands : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override { Start(); }

    void Start() {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        commands = h.Frame()->GetMacroCommands();
        ASSERT_NE(commands, nullptr);
    }
    // A new Basic script document with the text, active in its window.
    CqVanduScriptEditorDoc* newScript(const char* text = kScript) {
        mgr->m_strDocType = "Basic";
        mgr->OnFileNew();
        auto* doc = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->m_pLastDocument);
        mgr->ResetRequest();
        if (!doc || !doc->GetView()) return nullptr;
        doc->GetView()->SetModuleText(text, doc->GetEngine()->GetTextParser());
        h.app->ActivateDocument(doc, true);
        return doc;
    }
    // A new grid document, not yet activated.
    CqVanduGridDoc* newGrid() {
        mgr->m_strDocType = "Grid";
        mgr->OnFileNew();
        auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->m_pLastDocument);
        mgr->ResetRequest();
        return grid;
    }
    // A script file with the text, written and closed again.
    std::string savedScript(const std::string& name, const char* text = kScript) {
        CqVanduScriptEditorDoc* doc = newScript(text);
        const std::string file = path(name);
        EXPECT_TRUE(doc && doc->OnSaveDocument(file));
        if (doc) doc->OnCloseDocument();
        return file;
    }
    std::vector<std::string> results() const {
        std::vector<std::string> lines;
        const auto* page = h.Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            lines.push_back(page->GetLineText(i).toStdString());
        return lines;
    }
    int linesSaying(const std::string& text) const {
        const std::vector<std::string> lines = results();
        return int(std::count(lines.begin(), lines.end(), text));
    }
    bool enabled(unsigned id) const {
        CCmdUI ui(id);
        ui.DoUpdate(h.Frame(), true);
        return ui.IsEnabled();
    }
    // The macro items of the Macro submenu as it opens: text and enabled state.
    std::vector<std::pair<std::string, bool>> openedMenu() const {
        QMenu* menu = commands->MacroMenu();
        emit menu->aboutToShow();
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* a : menu->actions()) {
            const unsigned id = a->data().toUInt();
            if (id >= ID_MACRO_FIRST && id <= ID_MACRO_LAST)
                items.emplace_back(a->text().toStdString(), a->isEnabled());
        }
        return items;
    }
    // The Macros dialog answered by `answer`, which works on its logic as the user would.
    void organise(std::function<bool(MacrosDialogModel&)> answer) {
        commands->m_showMacrosDialog = [answer](MacrosDialogModel& m) {
            m.Open();
            return answer(m);
        };
        commands->OnMacros();
    }
    static int indexOf(const MacrosDialogModel& m, const std::string& item) {
        const auto& items = m.Items();
        const auto it = std::find(items.begin(), items.end(), item);
        return it == items.end() ? -1 : int(it - items.begin());
    }
    CqVanduMacroCommands* commands = nullptr;
};

} // namespace

TEST_F(MacroCommands, TheListIsSavedAtExitLoadedAtStartUpAndShownInTheSubmenu) {
    EXPECT_EQ(openedMenu(), (std::vector<std::pair<std::string, bool>>{{"Macro", false}}));
    EXPECT_FALSE(enabled(ID_MACROS)) << "no macros and no script at hand";
    const std::string report = MakeMacroEntry("Report", path("r&d.qvb"));
    commands->List().Add("Total");
    commands->List().Add(report);
    commands->List().Add("Third");
    commands->List().RemoveAt(0); // slot 1 stays empty
    commands->List().Add(report); // already there: keeps slot 2
    ASSERT_EQ(commands->List().GetAt(1), report);
    h.Frame()->SaveState();
    h.Exit();

    h.Restart({});
    Start();
    EXPECT_EQ(commands->List().Entries(), (std::vector<std::string>{report, "Third"}));
    EXPECT_EQ(commands->List().GetAt(1), report);
    EXPECT_EQ(commands->List().GetAt(2), "Third");
    // No document is active: the bare macro is grayed, the one with a file is not.
    EXPECT_EQ(openedMenu(),
              (std::vector<std::pair<std::string, bool>>{
                  {"&2 Report (" + path("r&&d.qvb") + ")", true}, {"&3 Third", false}}));
    EXPECT_TRUE(enabled(ID_MACROS));
    EXPECT_FALSE(enabled(ID_NEW_MACRO));
    EXPECT_TRUE(enabled(ID_MACRO_FIRST + 1));
    EXPECT_FALSE(enabled(ID_MACRO_FIRST + 2));
    EXPECT_FALSE(enabled(ID_MACRO_FIRST)) << "an empty slot runs nothing";
}

TEST_F(MacroCommands, AnyMenuWithMacroItemsGetsTheListInTheirPlace) {
    // The Macro submenu: its two commands, a separator, then the macros.
    QMenu* submenu = commands->MacroMenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->actions().at(0)->data().toUInt(), unsigned(ID_MACROS));
    EXPECT_EQ(submenu->actions().at(1)->data().toUInt(), unsigned(ID_NEW_MACRO));
    EXPECT_TRUE(submenu->actions().at(2)->isSeparator());

    QMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    QAction* placeholder = menu.addAction(QStringLiteral("Macro"));
    placeholder->setData(ID_MACRO_FIRST);
    menu.addAction(QStringLiteral("After"));
    commands->List().Add("One");
    commands->List().Add("Two (/s/two.qvb)");
    commands->UpdateMenu(&menu);
    std::vector<std::string> texts;
    for (QAction* a : menu.actions())
        texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Exit", "&1 One", "&2 Two (/s/two.qvb)", "After"}));
    // Again with one macro fewer: the items are replaced, not added to.
    commands->List().RemoveAt(0);
    commands->UpdateMenu(&menu);
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(1)->text().toStdString(), "&2 Two (/s/two.qvb)");
}

TEST_F(MacroCommands, TheTrayMenuListsTheMacrosWhenItOpens) {
    CqVanduCustomizeManager* customize = h.Frame()->GetCustomizeManager();
    ASSERT_TRUE(customize->InitTrayIcon());
    QMenu* tray = customize->TrayMenu();
    commands->List().Add("One");
    commands->List().Add("Two (/s/two.qvb)");
    Q_EMIT tray->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* a : tray->actions())
        if (!a->isSeparator()) texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Exit", "Restore", "&1 One", "&2 Two (/s/two.qvb)"}));
}

TEST_F(MacroCommands, NewMacroWritesItsProcedureAddsItAndTheMacroRunsIt) {
    CqVanduScriptEditorDoc* script = newScript();
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(h.app->GetActiveDocument(), script);
    EXPECT_TRUE(enabled(ID_NEW_MACRO));
    EXPECT_TRUE(enabled(ID_MACROS));
    script->SetModifiedFlag(false);

    std::string asked;
    commands->m_askMacroName = [&](std::string& name) {
        asked = name;
        name = "Hello";
        return true;
    };
    commands->OnNewMacro();
    EXPECT_EQ(asked, "Macro") << "the dialog proposes \"Macro\"";
    auto* view = dynamic_cast<CqVanduScriptEditorView*>(script->GetView());
    std::string body;
    ASSERT_TRUE(view->GetProcedureText(kGeneralObject, "Hello", body, nullptr, false));
    EXPECT_EQ(body, "\tApp.History.Results.Prompt \"Running Hello.\"");
    EXPECT_EQ(view->GetCurrentProcedure(), "Hello");
    EXPECT_TRUE(script->IsModified());
    EXPECT_EQ(commands->List().GetAt(0), "Hello");

    commands->OnCmdMsg(ID_MACRO_FIRST, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(linesSaying("Running Hello."), 1);

    // A name that is a procedure already (in other letters) adds no second one, but the macro.
    commands->m_askMacroName = [](std::string& name) {
        name = "total";
        return true;
    };
    commands->OnNewMacro();
    std::vector<std::string> functions;
    view->GetFormulaFunctions(functions);
    EXPECT_EQ(functions, (std::vector<std::string>{"Hello", "Report", "Total"}));
    EXPECT_EQ(commands->List().GetAt(1), "total");
    ASSERT_TRUE(view->GetProcedureText(kGeneralObject, "Total", body, nullptr, false));
    EXPECT_EQ(body, "\tApp.History.Results.Prompt \"Total ran\"");

    // Cancelled, or a name the rule refuses: nothing happens.
    for (bool ok : {false, true}) {
        commands->m_askMacroName = [ok](std::string& name) {
            name = "Main";
            return ok;
        };
        commands->OnNewMacro();
    }
    EXPECT_EQ(commands->List().Entries().size(), 2u);
}

TEST_F(MacroCommands, NewMacroInAGridWithoutAPeerScriptMakesOneForIt) {
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    h.app->ActivateDocument(grid, true);
    ASSERT_EQ(grid->GetFormulaDocument(false), nullptr);
    EXPECT_FALSE(enabled(ID_NEW_MACRO)) << "no peer script is open";

    // The command itself still makes the script for the grid.
    commands->m_askMacroName = [](std::string& name) {
        name = "Calc";
        return true;
    };
    commands->OnNewMacro();
    CqVanduScriptEditorDoc* peer = grid->GetFormulaDocument(false);
    ASSERT_NE(peer, nullptr);
    std::string body;
    ASSERT_TRUE(peer->GetView()->GetProcedureText(kGeneralObject, "Calc", body, nullptr, false));
    EXPECT_EQ(commands->List().GetAt(0), "Calc");
    EXPECT_TRUE(enabled(ID_NEW_MACRO));

    h.app->ActivateDocument(grid, true);
    commands->OnCmdMsg(ID_MACRO_FIRST, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(linesSaying("Running Calc."), 1) << "the grid's macro runs in its peer script";
}

TEST_F(MacroCommands, AGlobalMacroOpensItsScriptHiddenAndRunsThere) {
    const std::string file = savedScript("global.qvb");
    ASSERT_EQ(CqVanduApp::FindDocument(file, 1), nullptr);
    ASSERT_EQ(h.app->GetActiveDocument(), nullptr);
    commands->List().Add(MakeMacroEntry("Report", file));
    EXPECT_TRUE(enabled(ID_MACRO_FIRST)) << "a macro with a file needs no active document";

    commands->OnCmdMsg(ID_MACRO_FIRST, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(linesSaying("Report ran"), 1);
    CDocument* opened = CqVanduApp::FindDocument(file, 1);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->GetFirstView(), nullptr);
    EXPECT_FALSE(opened->GetFirstView()->isVisible()) << "the script opens without a window";
    EXPECT_FALSE(mgr->m_bOpenHidden) << "the request is reset";

    // Run again: the open document is used, no second one is made.
    const int open = mgr->GetOpenDocumentCount();
    commands->RunMacro(MakeMacroEntry("Report", file));
    EXPECT_EQ(linesSaying("Report ran"), 2);
    EXPECT_EQ(mgr->GetOpenDocumentCount(), open);

    // A file that is not there, or a procedure the script lacks: nothing runs.
    commands->RunMacro(MakeMacroEntry("Report", path("missing.qvb")));
    commands->RunMacro(MakeMacroEntry("Nothing", file));
    EXPECT_EQ(linesSaying("Report ran"), 2);
    EXPECT_EQ(linesSaying("Could not open " + path("missing.qvb") + "."), 1)
        << "the missing file is reported as any file that cannot be opened";
}

TEST_F(MacroCommands, ABareMacroRunsInTheActiveDocumentsScript) {
    // In a grid, the procedure runs in the grid's peer script.
    CqVanduScriptEditorDoc* script = newScript();
    ASSERT_TRUE(script->DoSave(path("sales.qvb")));
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
    h.app->ActivateDocument(grid, true);
    ASSERT_EQ(h.app->GetActiveDocument(), grid);
    EXPECT_TRUE(enabled(ID_NEW_MACRO)) << "the grid's peer script is open";
    commands->RunMacro("Total");
    EXPECT_EQ(linesSaying("Total ran"), 1);

    // In the script itself.
    h.app->ActivateDocument(script, true);
    commands->RunMacro("Report");
    EXPECT_EQ(linesSaying("Report ran"), 1);

    // Any other document: the name waits for a deferred script run, which drops it again.
    mgr->m_strDocType = "Text";
    mgr->OnFileNew();
    CDocument* text = mgr->m_pLastDocument;
    mgr->ResetRequest();
    h.app->ActivateDocument(text, true);
    ASSERT_EQ(h.app->GetActiveDocument(), text);
    EXPECT_FALSE(enabled(ID_NEW_MACRO));
    commands->RunMacro("Total");
    EXPECT_EQ(h.app->m_strRunFunction, "Total");
    h.RunIdle();
    EXPECT_TRUE(h.app->m_strRunFunction.empty());
    EXPECT_EQ(linesSaying("Total ran"), 1);
}

TEST_F(MacroCommands, DeletingInTheDialogFreesASlotThatANewMacroTakes) {
    ASSERT_NE(newScript(), nullptr);
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        commands->List().Add(name);
    std::vector<std::string> offered;
    std::string file = "unset";
    organise([&](MacrosDialogModel& m) {
        offered = m.m_aFunctions;
        file = m.m_strFile;
        m.Select(indexOf(m, "Beta"));
        m.Delete();
        m.ChooseFunction("Total");
        m.Add();
        return m.Ok();
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"Report", "Total", "Main"}));
    EXPECT_EQ(file, "") << "an untitled script has no file for global macros";
    EXPECT_EQ(commands->List().GetAt(0), "Alpha");
    EXPECT_EQ(commands->List().GetAt(1), "Total");
    EXPECT_EQ(commands->List().GetAt(2), "Gamma");

    // Cancel changes nothing.
    organise([](MacrosDialogModel& m) {
        m.Select(0);
        m.Delete();
        return false;
    });
    EXPECT_EQ(commands->List().Entries().size(), 3u);
}

TEST_F(MacroCommands, ASeventeenthMacroIsDroppedAndTheResultsPageSaysSo) {
    std::string text;
    for (int i = 1; i <= 17; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%02d", i);
        text += std::string("Function ") + name + "(nCol, nRow)\r\nEnd Function\r\n";
    }
    ASSERT_NE(newScript(text.c_str()), nullptr);
    organise([](MacrosDialogModel& m) {
        for (const std::string& f : m.Functions()) {
            m.ChooseFunction(f);
            m.Add();
        }
        return m.Ok();
    });
    // The list box holds F01..F17 and Main; the first sixteen in list order are kept.
    const std::vector<std::string> kept = commands->List().Entries();
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept.front(), "F01");
    EXPECT_EQ(kept.back(), "F16");
    EXPECT_EQ(commands->List().Find("F17"), -1);
    EXPECT_EQ(commands->List().Find("Main"), -1);
    EXPECT_EQ(linesSaying("The macro list is full (16 macros): F17 was not added."), 1);
    EXPECT_EQ(linesSaying("The macro list is full (16 macros): Main was not added."), 1);
}

TEST_F(MacroCommands, EditShowsTheProcedureAndRunRunsTheChosenMacro) {
    const std::string file = savedScript("edit.qvb");
    CqVanduScriptEditorDoc* here = newScript();
    ASSERT_NE(here, nullptr);
    ASSERT_TRUE(here->DoSave(path("here.qvb")));
    const std::string global = MakeMacroEntry("Report", file);
    commands->List().Add(global);
    commands->List().Add("Total");

    // Edit of a bare macro: the script at hand shows it.
    organise([](MacrosDialogModel& m) {
        m.Select(indexOf(m, "Total"));
        return m.Edit();
    });
    EXPECT_EQ(here->GetView()->GetCurrentProcedure(), "Total");
    // Run (a double click does the same): the global macro's file opens hidden.
    organise([&](MacrosDialogModel& m) {
        EXPECT_EQ(m.m_strFile, path("here.qvb"));
        m.Select(indexOf(m, global));
        return m.Run();
    });
    EXPECT_EQ(linesSaying("Report ran"), 1);
    auto* opened = dynamic_cast<CqVanduScriptEditorDoc*>(CqVanduApp::FindDocument(file, 1));
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->GetView()->isVisible());

    // Edit of the global macro: its script is shown, at the procedure, and nothing runs.
    organise([&](MacrosDialogModel& m) {
        m.Select(indexOf(m, global));
        return m.Edit();
    });
    EXPECT_EQ(CqVanduApp::FindDocument(file, 1), opened);
    EXPECT_TRUE(opened->GetView()->isVisible());
    EXPECT_EQ(opened->GetView()->GetCurrentProcedure(), "Report");
    EXPECT_EQ(linesSaying("Report ran"), 1);
    EXPECT_EQ(commands->List().Entries(), (std::vector<std::string>{global, "Total"}));
}

// Edit of a macro whose script is open without a window (a grid's peer script) shows that
// window, at the procedure.
TEST_F(MacroCommands, EditShowsAScriptThatWasOpenWithoutAWindow) {
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    h.app->ActivateDocument(grid, true);
    CqVanduScriptEditorDoc* peer = grid->GetFormulaDocument(true);
    ASSERT_NE(peer, nullptr);
    ASSERT_FALSE(peer->GetView()->isVisible()) << "a peer script opens without a window";
    peer->GetView()->SetModuleText(kScript, peer->GetEngine()->GetTextParser());
    commands->List().Add("Report");
    h.app->ActivateDocument(grid, true);

    organise([](MacrosDialogModel& m) {
        m.Select(indexOf(m, "Report"));
        return m.Edit();
    });
    EXPECT_TRUE(peer->GetView()->isVisible());
    EXPECT_EQ(h.app->GetActiveDocument(), peer);
    EXPECT_EQ(peer->GetView()->GetCurrentProcedure(), "Report");
}

// Recorded lines kept as a macro of a grid's peer script run as they were recorded: the grid the
// macro opens is the Grid of the lines after the open, as in the command window, and the grid of
// the peer script is left as it was.
TEST_F(MacroCommands, RecordedLinesInAGridsMacroActOnTheGridTheyOpen) {
    const std::string other = path("other.qvg");
    {
        CqVanduGridDoc* made = newGrid();
        ASSERT_NE(made, nullptr);
        gridtest::FillTypedGrid(*made);
        ASSERT_TRUE(made->OnSaveDocument(other));
        made->OnCloseDocument();
    }
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    gridtest::FillTypedGrid(*grid);
    h.app->ActivateDocument(grid, true);
    CqVanduScriptEditorDoc* peer = grid->GetFormulaDocument(true);
    ASSERT_NE(peer, nullptr);
    const std::string lines = "Function Replay(nCol, nRow)\r\n"
                              "\tApp.History.Results.Prompt \"Replay ran\"\r\n"
                              "\tApp.Documents.Open \"" +
                              other +
                              "\"\r\n"
                              "\tGrid.Cell(1, 1) = \"from the macro\"\r\n"
                              "End Function\r\n";
    peer->GetView()->SetModuleText(lines, peer->GetEngine()->GetTextParser());
    commands->List().Add("Replay");
    h.app->ActivateDocument(grid, true);

    EXPECT_TRUE(enabled(ID_MACRO_FIRST));
    commands->OnCmdMsg(ID_MACRO_FIRST, CN_COMMAND, nullptr, nullptr); // Macro > 1 Replay
    EXPECT_EQ(linesSaying("Replay ran"), 1);

    auto* opened = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument(other, 1));
    ASSERT_NE(opened, nullptr) << ::testing::PrintToString(results());
    EXPECT_EQ(static_cast<std::string>(opened->GetCellValue(0, 0, true)), "from the macro");
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(0, 0, true)), "alpha")
        << "the peer script's own grid is not the one the lines name";
}

// The Run protocol of the script documents, headless: a Basic script rebuilds only when its
// text changed and otherwise just calls Main, resumes a paused script, runs single functions
// with the cell arguments -1, -1, stops, and ends on errors as the error dialog answers; a
// VBScript document runs its module code once per Run on a fresh engine.
#include "docs_fixture.h"

#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"

#include <algorithm>

namespace {

using docstest::Basic;
using docstest::ErrorAnswers;
using docstest::Vbs;

// Module code counts its runs in Probe.Value; Main ticks; Cell records its arguments.
const char* kScript = "Probe.Value = Probe.Value + 1\r\n"
                      "Sub Main\r\n"
                      "\tProbe.Tick\r\n"
                      "End Sub\r\n"
                      "Function Cell(nCol, nRow)\r\n"
                      "\tProbe.Value = nCol & \",\" & nRow\r\n"
                      "End Function\r\n";

struct RunProtocol : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(basic.create());
        ASSERT_TRUE(basic.view->SetModuleText(kScript, basic.doc->GetEngine()->GetTextParser()));
    }
    int moduleRuns() const { return basic.doc->probe->value.lVal; }
    int mainCalls() const { return basic.doc->probe->ticks; }
    int state() const { return basic.doc->GetEngineState(); }
    ErrorAnswers answers;
    Basic basic;
};

TEST_F(RunProtocol, RunTwiceWithoutEditCallsMainAgainWithoutReparsing) {
    ASSERT_TRUE(basic.doc->Run(false, true, false));
    EXPECT_EQ(moduleRuns(), 1);
    EXPECT_EQ(mainCalls(), 1);
    EXPECT_EQ(state(), SCRIPTSTATE_CONNECTED);

    ASSERT_TRUE(basic.doc->Run(false, true, false));
    EXPECT_EQ(moduleRuns(), 1) << "module code must not run again without a change";
    EXPECT_EQ(mainCalls(), 2);
}

TEST_F(RunProtocol, AnEditRebuildsOnAFreshEngineEvenForRunFunction) {
    ASSERT_TRUE(basic.doc->Run(false, true, false));
    ASSERT_TRUE(basic.view->SetProcedureText(kGeneralObject, "Main", "\tProbe.Tick\r\n\tProbe.Tick",
                                             nullptr, 0, false));
    basic.doc->RunFunction("Cell");
    ASSERT_EQ(basic.doc->probe->value.vt, VT_BSTR) << "Cell ran after the rebuild";
    EXPECT_EQ(com::BstrToUtf8(basic.doc->probe->value.bstrVal), "-1,-1");
    EXPECT_EQ(mainCalls(), 1 + 2) << "the rebuild called the new Main (two ticks)";
}

TEST_F(RunProtocol, RunFunctionChoosesWhatRuns) {
    struct Case {
        const char* name;
        int moduleRuns; // after one Run and then RunFunction(name)
        int mainCalls;
    };
    const Case cases[] = {
        {"(Declarations)", 2, 2}, // a rebuild: module code again, Main too
        {"main", 1, 2},           // Main only, no rebuild
    };
    for (const Case& c : cases) {
        Basic pair;
        ASSERT_TRUE(pair.create());
        ASSERT_TRUE(pair.view->SetModuleText(kScript, pair.doc->GetEngine()->GetTextParser()));
        ASSERT_TRUE(pair.doc->Run(false, true, false));
        pair.doc->RunFunction(c.name);
        EXPECT_EQ(pair.doc->probe->value.lVal, c.moduleRuns) << c.name;
        EXPECT_EQ(pair.doc->probe->ticks, c.mainCalls) << c.name;
    }
}

TEST_F(RunProtocol, PauseThenRunResumesUnlessAFormulaAsks) {
    ASSERT_TRUE(basic.doc->Run(false, true, false));
    ASSERT_TRUE(SUCCEEDED(basic.doc->GetEngine()->Pause()));
    ASSERT_EQ(state(), SCRIPTSTATE_DISCONNECTED);

    ASSERT_TRUE(basic.doc->Run(false, false, true)); // the grid formula code's call
    EXPECT_EQ(state(), SCRIPTSTATE_DISCONNECTED);

    ASSERT_TRUE(basic.doc->Run(false, true, false));
    EXPECT_EQ(state(), SCRIPTSTATE_CONNECTED);
    EXPECT_EQ(mainCalls(), 2);
    EXPECT_EQ(moduleRuns(), 1);
}

TEST_F(RunProtocol, RunAndStopMarkTheirItemsAsStateIndicators) {
    const auto marked = [&](unsigned id) {
        CCmdUI ui(id);
        basic.doc->RouteUpdate(ui);
        return ui.GetCheck() == 1;
    };
    ASSERT_TRUE(basic.doc->Run(false, true, false));
    EXPECT_TRUE(marked(ID_JX_SCRIPT_RUN));
    EXPECT_FALSE(marked(ID_JX_SCRIPT_STOP));

    basic.doc->RouteCommand(ID_JX_SCRIPT_STOP);
    EXPECT_EQ(state(), SCRIPTSTATE_INITIALIZED);
    EXPECT_FALSE(marked(ID_JX_SCRIPT_RUN));
    EXPECT_TRUE(marked(ID_JX_SCRIPT_STOP));

    // After a Stop, Run rebuilds: the module code runs again on a fresh engine.
    basic.doc->RouteCommand(ID_JX_SCRIPT_RUN);
    EXPECT_EQ(moduleRuns(), 2);
    EXPECT_TRUE(marked(ID_JX_SCRIPT_RUN));
}

TEST_F(RunProtocol, ErrorsEndOrContinueAsTheDialogAnswers) {
    struct Case {
        const char* main;
        int answer;
        bool runResult;
        int kind;       // 1 syntax, 0 run time
        bool connected; // the script's events stay live afterwards
    };
    // A run-time error in Main ends Main either way; Continue keeps the script connected.
    const Case cases[] = {
        {"\tProbe.Fail\r\n\tProbe.Tick", kScriptErrorContinue, true, 0, true},
        {"\tProbe.Fail\r\n\tProbe.Tick", kScriptErrorEnd, true, 0, false},
        {"\tIf Then", kScriptErrorEnd, false, 1, false},
    };
    for (const Case& c : cases) {
        Basic pair;
        ASSERT_TRUE(pair.create());
        ASSERT_TRUE(pair.view->SetProcedureText(kGeneralObject, "Main", c.main, nullptr, 0, false));
        answers.answer = c.answer;
        answers.kinds.clear();
        EXPECT_EQ(pair.doc->Run(false, true, false), c.runResult) << c.main;
        ASSERT_EQ(answers.kinds.size(), 1u) << c.main;
        EXPECT_EQ(answers.kinds[0], c.kind) << c.main;
        EXPECT_EQ(pair.doc->probe->ticks, 0) << c.main;
        EXPECT_EQ(pair.doc->GetEngineState() == SCRIPTSTATE_CONNECTED, c.connected) << c.main;
    }
}

TEST_F(RunProtocol, AnErrorEndedWhileRebuildingStopsThePeerGridsFormulas) {
    static std::vector<std::string> results;
    results.clear();
    auto& manager = CqVanduAgentManager::Instance();
    const auto previous = manager.pfnResults;
    manager.pfnResults = [](const char* text, bool, bool, bool, bool) { results.push_back(text); };

    CqVanduGridDoc grid;
    basic.doc->SetTitle("Sales");
    basic.doc->SetPeerDocument(&grid);
    grid.m_pFormulaDoc = basic.doc.get();
    ASSERT_TRUE(
        basic.view->SetProcedureText(kGeneralObject, "Main", "\tIf Then", nullptr, 0, false));
    answers.answer = kScriptErrorEnd;
    EXPECT_FALSE(basic.doc->Run(false, true, false));
    EXPECT_EQ(grid.GetFormulaState(), 3);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].rfind("Error: ", 0), 0u) << results[0];
    EXPECT_NE(results[0].find(" in Sales."), std::string::npos) << results[0];
    EXPECT_NE(results[0].find(".  Line "), std::string::npos) << results[0];

    // Stop marks the grid's formulas stopped; the next good Run turns them on again.
    ASSERT_TRUE(
        basic.view->SetProcedureText(kGeneralObject, "Main", "\tProbe.Tick", nullptr, 0, false));
    basic.doc->OnStop();
    EXPECT_EQ(grid.GetFormulaState(), 2);
    EXPECT_TRUE(basic.doc->Run(false, true, false));
    EXPECT_EQ(grid.GetFormulaState(), 0);
    basic.doc->ClearPeerDocument();
    grid.m_pFormulaDoc = nullptr;
    manager.pfnResults = previous;
}

TEST(VbsRun, EachRunRunsTheModuleCodeOnceOnAFreshEngine) {
    ErrorAnswers answers;
    Vbs vbs;
    ASSERT_TRUE(vbs.create());
    ASSERT_TRUE(vbs.view->SetProcedureTextDefault(
        nullptr, kVbsProcedure, "Probe.Value = Probe.Value + 1\r\nX = 5", nullptr, 0, true));
    for (int run = 1; run <= 2; ++run) {
        vbs.doc->RouteCommand(ID_JX_SCRIPT_RUN);
        EXPECT_EQ(vbs.doc->probe->value.lVal, run);
        EXPECT_EQ(vbs.doc->GetEngineState(), SCRIPTSTATE_CONNECTED);
    }
    std::vector<CJxNamedItem> items;
    vbs.doc->GetEngine()->GetNamedItems(items);
    for (const CJxNamedItem& item : items) {
        EXPECT_NE(item.m_strName, "App");
        EXPECT_NE(item.m_strName, "Grid");
    }
}

// A script written for another host makes its own fso: the document's Fso item yields the
// name, and the script runs.
TEST(VbsRun, AScriptMayAssignTheNameOfANamedItem) {
    ErrorAnswers answers;
    Vbs vbs;
    ASSERT_TRUE(vbs.create());
    ASSERT_TRUE(vbs.view->SetProcedureTextDefault(
        nullptr, kVbsProcedure,
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
        "Probe.Value = Len(fso.GetFileName(\"/a/b.txt\"))",
        nullptr, 0, true));
    vbs.doc->RouteCommand(ID_JX_SCRIPT_RUN);
    EXPECT_TRUE(answers.descriptions.empty()) << answers.descriptions[0];
    EXPECT_EQ(vbs.doc->probe->value.lVal, 5);
    std::vector<CJxNamedItem> items;
    vbs.doc->GetEngine()->GetNamedItems(items);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const CJxNamedItem& item) { return item.m_strName == "Fso"; }));
}

} // namespace

// The program's script engine: calling script functions by name with arguments and typed
// results, Evaluate, silent mode (errors recorded, no dialog), an unknown name reported, and
// where a stop the user asks for leaves the engine.
#include "host_fixture.h"

#include "script/host/CqVanduScriptEngine.h"

#include "core/services/CqVanduState.h"

#include <gtest/gtest.h>

namespace {

using com::Variant;
using hosttest::Boxes;

const char* kScript = "Function Formula(nCol, nRow)\r\n"
                      "  Formula = nCol * 10 + nRow\r\n"
                      "End Function\r\n"
                      "Function Broken(n)\r\n"
                      "  Broken = n / 0\r\n"
                      "End Function\r\n"
                      "Sub Hello\r\n"
                      "End Sub\r\n";

struct Stopped : CqVanduScriptEngineOwner {
    void OnScriptStopped() override { ++count; }
    int count = 0;
};

struct ProgramEngine : ::testing::Test {
    void SetUp() override {
        previousCancel = CqVanduScriptEngine::CancelNextMessageBox;
        CqVanduScriptEngine::CancelNextMessageBox = [this] { ++cancels; };
        previousDialog =
            CJxEngine::SetErrorDialog([this](CJxEngine&, const CJxScriptError& e, bool, QWidget*) {
                dialogs.push_back(e.kind);
                return answer;
            });
    }
    void TearDown() override {
        CqVanduScriptEngine::CancelNextMessageBox = previousCancel;
        CJxEngine::SetErrorDialog(previousDialog);
    }
    void open(CqVanduScriptEngine& engine) {
        ASSERT_EQ(engine.Create(nullptr, "Script", nullptr, false), S_OK);
        ASSERT_EQ(engine.ParseText(kScript, nullptr, nullptr, false), S_OK);
        ASSERT_EQ(engine.Start(false), S_OK);
    }
    std::function<void()> previousCancel;
    CJxEngine::ErrorDialogFunction previousDialog;
    std::vector<int> dialogs;
    int cancels = 0;
    int answer = kScriptErrorContinue;
};

TEST_F(ProgramEngine, CallsFunctionsByNameWithTypedResults) {
    CqVanduScriptEngine engine(false, nullptr);
    open(engine);
    struct Case {
        VARTYPE type;
        VARTYPE got;
        const char16_t* text;
    };
    const Case cases[] = {
        {VT_VARIANT, VT_I4, nullptr}, {VT_BSTR, VT_BSTR, u"23"}, {VT_R8, VT_R8, nullptr}};
    for (const Case& c : cases) {
        Variant result;
        EXPECT_EQ(
            engine.CallFunctionWith(u"formula", c.type, &result, std::int32_t(2), std::int32_t(3)),
            S_OK);
        EXPECT_EQ(result.vt, c.got);
        if (c.text) {
            EXPECT_EQ(result.bstrView(), c.text);
        }
    }
    // A Sub called for no result.
    EXPECT_EQ(engine.CallFunction(u"Hello", VT_EMPTY, nullptr), S_OK);
}

TEST_F(ProgramEngine, AnUnknownNameIsReportedAndTheResultLeftAlone) {
    CqVanduScriptEngine engine(true, nullptr);
    open(engine);
    Variant result(std::int32_t(77));
    Boxes boxes;
    EXPECT_EQ(engine.CallFunction(u"NoSuchFunction", VT_VARIANT, &result), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(result.lVal, 77);
    EXPECT_TRUE(boxes.texts.empty());
    // Without an engine nothing can be called.
    CqVanduScriptEngine none(true, nullptr);
    EXPECT_EQ(none.CallFunction(u"Formula", VT_VARIANT, &result), E_UNEXPECTED);
}

TEST_F(ProgramEngine, EvaluateAndItsErrors) {
    CqVanduScriptEngine engine(true, nullptr);
    open(engine);
    Variant result;
    EXPECT_EQ(engine.Evaluate(u"1 + 2", result), S_OK);
    EXPECT_EQ(result.lVal, 3);
    EXPECT_EQ(engine.Evaluate(u"Formula(1, 1)", result), S_OK);
    EXPECT_EQ(result.lVal, 11);
    EXPECT_TRUE(FAILED(engine.Evaluate(u"1 +", result)));
    EXPECT_EQ(engine.m_nLastErrorKind, 1);
    // A run-time error in an expression counts as a syntax error too.
    EXPECT_TRUE(FAILED(engine.Evaluate(u"Broken(1)", result)));
    EXPECT_EQ(engine.m_nLastErrorKind, 1);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(ProgramEngine, SilentEnginesRecordErrorsAndShowNoDialog) {
    CqVanduScriptEngine engine(true, nullptr);
    open(engine);
    // A parse that fails: kind 1 with its position, the parse fails, the state stays.
    EXPECT_TRUE(FAILED(engine.ParseText("x = 1\r\ny = (3 +\r\n", nullptr, nullptr, false)));
    EXPECT_EQ(engine.m_nLastErrorKind, 1);
    EXPECT_EQ(engine.m_nLastErrorLine, 1);
    EXPECT_EQ(engine.m_nLastErrorColumn, 8);
    EXPECT_EQ(engine.m_nLastAnswer, kScriptErrorContinue);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_CONNECTED);
    // A called function that fails: kind 0; the call's own box is still shown.
    Boxes boxes;
    Variant result;
    EXPECT_EQ(engine.CallFunctionWith(u"Broken", VT_VARIANT, &result, std::int32_t(1)), E_FAIL);
    EXPECT_EQ(engine.m_nLastErrorKind, 0);
    EXPECT_EQ(engine.m_nLastErrorLine, 4);
    EXPECT_FALSE(engine.m_strLastErrorDescription.empty());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{engine.m_strLastErrorDescription});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(cancels, 0);
    // ClearError keeps the description.
    engine.ClearError();
    EXPECT_EQ(engine.m_nLastErrorKind, 0);
    EXPECT_EQ(engine.m_nLastErrorLine, 0);
    EXPECT_EQ(engine.m_nLastAnswer, 0);
    EXPECT_FALSE(engine.m_strLastErrorDescription.empty());
}

TEST_F(ProgramEngine, AfterTheDialogTheFailedCallsBoxIsAnsweredUnseen) {
    CqVanduScriptEngine engine(false, nullptr);
    open(engine);
    Variant result;
    EXPECT_EQ(engine.CallFunctionWith(u"Broken", VT_VARIANT, &result, std::int32_t(1)), E_FAIL);
    EXPECT_EQ(dialogs, std::vector<int>{0});
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(engine.m_nLastAnswer, kScriptErrorContinue);
}

TEST_F(ProgramEngine, EndOutsideRunKeepsTheCodeInsideRunResets) {
    struct Case {
        const char* what;
        bool inRun;
        int state;
        int stopped;
    };
    const Case cases[] = {
        {"an event or call outside Run", false, SCRIPTSTATE_STARTED, 1},
        {"during Run", true, SCRIPTSTATE_INITIALIZED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stopped owner;
        CqVanduScriptEngine engine(false, &owner);
        open(engine);
        answer = kScriptErrorEnd;
        std::optional<CqVanduState> run;
        if (c.inRun) run.emplace(CqVanduState::esScriptRun);
        Variant result;
        EXPECT_EQ(engine.CallFunctionWith(u"Broken", VT_VARIANT, &result, std::int32_t(1)), E_FAIL);
        EXPECT_EQ(engine.GetState(), c.state);
        EXPECT_EQ(owner.count, c.stopped);
        EXPECT_FALSE(engine.IsStopRequested());
        // Outside Run the code stays: the function can be called again.
        if (!c.inRun) {
            EXPECT_EQ(engine.CallFunctionWith(u"Formula", VT_VARIANT, &result, std::int32_t(1),
                                              std::int32_t(2)),
                      S_OK);
            EXPECT_EQ(result.lVal, 12);
        }
    }
}

} // namespace

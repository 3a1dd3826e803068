// Message output: the Results-slot messages with a fake host, qprintf through its callback and
// through the box hook (error detection, suppression, Cancel), and the error texts.
#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/services/trackers.h"
#include "core/values/memory.h"
#include "platform/com/error_info.h"
#include "platform/fw/message_box.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>
#include <vector>

namespace {

struct Result {
    std::string text;
    bool status, box, results, error;
    bool operator==(const Result&) const = default;
};
std::vector<Result> g_results;

void fakeResults(const char* text, bool status, bool box, bool results, bool error) {
    g_results.push_back({text ? text : "<null>", status, box, results, error});
}

std::vector<std::string> g_callbackTexts;
void fakeCallback(const char* text) {
    g_callbackTexts.push_back(text);
}

struct MessagesTest : ::testing::Test {
    void SetUp() override {
        g_results.clear();
        g_callbackTexts.clear();
        CqVanduAgentManager::Instance().pfnResults = fakeResults;
        gpqprintfcb = nullptr;
        gnqprintfSuppress = 0;
    }
    void TearDown() override {
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        gpqprintfcb = nullptr;
        gnqprintfSuppress = 0;
    }
};

} // namespace

TEST_F(MessagesTest, PrintMessageAndPrintError) {
    PrintMessage("\nLoaded.", true, true, false);
    PrintMessage(nullptr, true, true, true);
    {
        // A script's call keeps the Results lines only.
        CqAutomationTracker automation;
        PrintMessage("quiet", true, true, false);
        PrintMessage("kept", true, true, true);
        PrintfMessage("%d rows", 3);
        PrintError("Could not open.");
    }
    PrintMessage("again", false, false, true); // the automation call has returned
    PrintError(static_cast<const char*>(nullptr));
    EXPECT_EQ(g_results, (std::vector<Result>{{"Loaded.", true, true, false, false},
                                              {"kept", false, false, true, false},
                                              {"3 rows", false, false, true, false},
                                              {"Could not open.", true, false, true, true},
                                              {"again", false, false, true, false}}));
}

std::string fakeHresultText(HRESULT hr) {
    return "text of " + std::to_string(hr);
}

TEST_F(MessagesTest, PrintErrorWithHresultShowsTheHookText) {
    const hresulttextfn installed = SetHresultTextHook(nullptr);
    // Without a hook: the system text of the code, then the text as an error.
    PrintError(E_NOINTERFACE, "Could not read.");
    ASSERT_EQ(g_results.size(), 2u);
    EXPECT_EQ(g_results[0], (Result{sComErrorMsg(E_NOINTERFACE), true, false, true, false}));
    EXPECT_NE(g_results[0].text.find("No such interface supported"), std::string::npos);
    EXPECT_EQ(g_results[1], (Result{"Could not read.", true, false, true, true}));

    // With a hook: its text, and alone for a null text.
    g_results.clear();
    EXPECT_EQ(SetHresultTextHook(fakeHresultText), nullptr);
    PrintError(E_FAIL, nullptr);
    EXPECT_EQ(g_results,
              (std::vector<Result>{{fakeHresultText(E_FAIL), true, false, true, false}}));
    // A text that is the hook's own (the engine's last error reported as it is) comes once.
    g_results.clear();
    PrintError(E_FAIL, fakeHresultText(E_FAIL).c_str());
    EXPECT_EQ(g_results, (std::vector<Result>{{fakeHresultText(E_FAIL), true, false, true, true}}));
    EXPECT_EQ(SetHresultTextHook(installed), fakeHresultText);
}

TEST_F(MessagesTest, PrintfMessageCutsAt2047AndIgnoresTheLocale) {
    const std::string longText(3000, 'x');
    PrintfMessage("%s", longText.c_str());
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].text.size(), 2047u);
    // A cut never splits a UTF-8 sequence.
    std::string e;
    for (int i = 0; i < 1100; ++i)
        e += "é";
    PrintfMessage("%s", e.c_str());
    EXPECT_EQ(g_results[1].text.size(), 2046u);

    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    PrintfMessage("%.1f", 2.5);
    if (old != nullptr) std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(g_results.back().text, "2.5");
}

TEST_F(MessagesTest, QprintfCallbackAndLength) {
    gpqprintfcb = fakeCallback;
    EXPECT_EQ(qprintf("%d files", 5), 7);
    const std::string big(2000, 'y');
    EXPECT_LT(qprintf("%s", big.c_str()), 0);
    ASSERT_EQ(g_callbackTexts.size(), 2u);
    EXPECT_EQ(g_callbackTexts[0], "5 files");
    EXPECT_EQ(g_callbackTexts[1].size(), 1023u);
    EXPECT_EQ(dprintf("%d", 1), 0);
}

TEST_F(MessagesTest, QprintfBoxSuppressionSequence) {
    struct Step {
        const char* format; // %s takes "x"
        int answer;         // what the user answers, if a box appears
        bool boxShown;
        unsigned style;
    };
    // After No on a message only errors appear; after No on an error nothing does. Cancel
    // counts as No and never ends the process.
    const std::vector<std::vector<Step>> sequences = {
        {{"Note %s", IDYES, true, 0x2044},
         {"Note %s", IDNO, true, 0x2044},
         {"Note %s", IDYES, false, 0},
         {"Some error: %s", IDYES, true, 0x1014},
         {"An Error %s", IDNO, true, 0x1014},
         {"eRRoR %s", IDYES, false, 0}},
        {{"ERROR %s", IDNO, true, 0x1014},
         {"Note %s", IDYES, false, 0},
         {"error", IDYES, false, 0}},
        {{"Note %s", IDCANCEL, true, 0x2044},
         {"error %s", IDCANCEL, true, 0x1014},
         {"error %s", IDYES, false, 0}},
    };
    for (const auto& steps : sequences) {
        gnqprintfSuppress = 0;
        for (const Step& step : steps) {
            std::vector<fw::MessageBoxRequest> seen;
            fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
                seen.push_back(r);
                return step.answer;
            });
            qprintf(step.format, "x");
            ASSERT_EQ(seen.size(), step.boxShown ? 1u : 0u) << step.format;
            if (step.boxShown) {
                EXPECT_EQ(seen[0].type, step.style) << step.format;
                EXPECT_NE(seen[0].text.find("x\n\nDisplay additional messages?"),
                          std::string::npos);
            }
        }
    }
}

// Work no one watches shows no diagnostic box (no one would answer its question): an error
// goes to whoever started the work, without the question, and the boxes come back afterwards.
// An error line of the message service is a failure for every open collector.
TEST_F(MessagesTest, UnattendedDiagnosticsAskNothingAndErrorsAreTheWorksFailure) {
    int boxes = 0;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest&) {
        ++boxes;
        return IDYES;
    });
    {
        fw::UnattendedScope unattended;
        fw::FailureCollector failures;
        qprintf("Note %s", "x");
        EXPECT_FALSE(failures.Unanswered());
        qprintf("ERROR %s", "disk full");
        EXPECT_TRUE(failures.Unanswered());
        EXPECT_EQ(failures.First(), "ERROR disk full");
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(gnqprintfSuppress, 0);
    qprintf("ERROR %s", "seen");
    EXPECT_EQ(boxes, 1);

    fw::FailureCollector outer;
    {
        fw::FailureCollector inner;
        PrintMessage("Loaded.", true, false, true);
        PrintError("Write Data failed.");
        PrintError("A later failure.");
        EXPECT_EQ(inner.First(), "Write Data failed.");
        EXPECT_FALSE(inner.Unanswered()) << "a Results line asks nobody anything";
    }
    EXPECT_EQ(outer.First(), "Write Data failed.");
}

TEST_F(MessagesTest, ErrorObjectTexts) {
    char* out = nullptr;
    qsprinterrinfo(&out, nullptr); // no error object: left unchanged
    EXPECT_EQ(out, nullptr);

    com::SetThreadError("Disk full.", "");
    qsprinterrinfo(&out, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "<Unknown IErrorInfo source> Disk full.");
    qfreez(&out);

    com::SetThreadError("Bad row.", "Rowset", IErrorInfo::iid);
    qsprinterrinfo(&out, nullptr);
    EXPECT_STREQ(out, "IErrorInfo: Rowset Bad row.");
    qfreez(&out);

    constexpr IID unnamed{0xABCDEF01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
    com::SetThreadError("Lost.", "Engine", unnamed);
    EXPECT_EQ(sComErrorMsg(E_FAIL),
              "Unspecified error: {ABCDEF01-2345-6789-0102-030405060708}: Engine Lost.");
    EXPECT_EQ(sComErrorMsg(E_FAIL), "Unspecified error"); // the object was taken over
}

TEST_F(MessagesTest, SystemErrorTexts) {
    char* sys = nullptr;
    char* info = nullptr;
    errno = ENOENT;
    EXPECT_EQ(qsprintsyserr(&sys, &info, 0), ENOENT);
    EXPECT_STREQ(sys, "No such file or directory");
    EXPECT_EQ(info, nullptr);
    qfreez(&sys);
    qsprintsyserr(&sys, nullptr, E_OUTOFMEMORY);
    EXPECT_STRNE(sys, "");
    qfreez(&sys);

    gpqprintfcb = fakeCallback;
    errno = EACCES;
    EXPECT_EQ(qprintsyserr(0, 1), EACCES);
    EXPECT_TRUE(g_callbackTexts.empty());
    EXPECT_EQ(qprintsyserr(0, 0), EACCES);
    ASSERT_EQ(g_callbackTexts.size(), 1u);
    EXPECT_EQ(g_callbackTexts[0], "\nERROR (d): Permission denied ");
}

// The application services: the message service (status bar colour and ownership within an
// idle pass, the beep, boxes under interface calls, quiet mode), the record gate, and the
// automatic answers of DoMessageBox through the box hook, and which document is the active one.
#include "tests/app/app_harness.h"

#include "app/CqVanduHistoryBar.h"
#include "core/services/trackers.h"
#include "grid/CqVanduDoc.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/toolbox/history_ctrl.h"

#include <QPalette>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

class Services : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Init()); }
    CqVanduApp& app() { return *h.app; }
    QString status() { return h.Frame()->StatusMessage(); }
    int resultsCount() { return h.Frame()->GetHistoryBar()->ResultsPage()->GetLineCount(); }
    QString lastResult() {
        CqVanduHistoryCtrl* page = h.Frame()->GetHistoryBar()->ResultsPage();
        return page->GetLineText(page->GetLineCount() - 1);
    }
    AppHarness h;
};

} // namespace

TEST_F(Services, FirstErrorOfAPassBeepsOnceAndKeepsTheStatusBar) {
    app().ShowMessage("first error", true, false, true, true);
    EXPECT_EQ(status(), "first error");
    EXPECT_EQ(h.Frame()->StatusMessageColor(), ColorFromRef(RGB(128, 0, 0)));
    app().ShowMessage("second error", true, false, true, true);
    app().ShowMessage("plain text", true, false, true, false);
    EXPECT_EQ(h.beeps, 1);
    EXPECT_EQ(status(), "first error");
    EXPECT_EQ(lastResult(), "plain text"); // Results gets every text

    ++app().m_nIdlePass; // a new pass
    app().ShowMessage("plain again", true, false, false, false);
    EXPECT_EQ(status(), "plain again");
    EXPECT_EQ(h.Frame()->StatusMessageColor(), h.Frame()->palette().color(QPalette::ButtonText));
    app().ShowMessage("new error", true, false, false, true);
    EXPECT_EQ(h.beeps, 2);
}

// The status bar shows a message that is UTF-8 as the text it is, only its control characters
// escaped; bytes that are not UTF-8 show escaped one by one. Results gets the raw text.
TEST_F(Services, StatusTextIsBinarySafeWhileResultsGetsTheRawText) {
    const struct Case {
        const char* text;
        const char* status;
    } cases[] = {
        {"a\tb", "a[09]b"},
        {"Could not open /data/Z\xC3\xBCrich.qvg.", "Could not open /data/Z\xC3\xBCrich.qvg."},
        {"[1]\x7F costs 5 \xE2\x82\xAC", "[1][7F] costs 5 \xE2\x82\xAC"},
        {"Z\xFCrich", "Z[FC]rich"}, // Windows-1252 bytes, not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ++app().m_nIdlePass;
        app().ShowMessage(c.text, true, false, true, false);
        EXPECT_EQ(status().toStdString(), c.status);
        EXPECT_EQ(lastResult(), QString::fromStdString(c.text));
    }
}

TEST_F(Services, NoBoxDuringAnInterfaceCallButStatusAndResultsStill) {
    {
        CqInterfaceTracker call;
        app().ShowMessage("during a call", true, true, true, false);
    }
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(status(), "during a call");
    EXPECT_EQ(lastResult(), "during a call");
    app().ShowMessage("outside", false, true, false, false);
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0], "outside");
}

// While the class factory or the template server makes an object for an outside client, the
// client's object shows no box, records no line and shows no wait cursor.
TEST_F(Services, AnObjectMadeForAClientShowsNoBoxRecordsNothingAndShowsNoWaitCursor) {
    for (bool* creating : {&g_bFactoryCreating, &g_bTemplateServerCreating}) {
        h.boxes.clear();
        *creating = true;
        app().ShowMessage("while made", true, true, true, false);
        const bool recorded = app().RecordScriptLine("x = 1");
        app().DoWaitCursor(1);
        const bool waitCursor = app().m_bWaitCursorShown;
        *creating = false;
        EXPECT_TRUE(h.boxes.empty());
        EXPECT_EQ(lastResult(), "while made");
        EXPECT_FALSE(recorded);
        EXPECT_FALSE(waitCursor);
    }
    app().ShowMessage("afterwards", false, true, false, false);
    EXPECT_EQ(h.boxes, std::vector<std::string>{"afterwards"});
    EXPECT_TRUE(app().RecordScriptLine("x = 1"));
}

TEST_F(Services, MessageWithABoxDuringALoadReachesResultsOnce) {
    CqLoadingTracker loading;
    const int before = resultsCount();
    app().ShowMessage("both", false, true, true, false);
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(resultsCount(), before + 1);
    app().ShowMessage("box only", false, true, false, false);
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(resultsCount(), before + 2); // the swallowed box is kept there
    EXPECT_EQ(lastResult(), "box only");
}

TEST_F(Services, QuietModeShowsNothing) {
    const int before = resultsCount();
    CqVanduState quiet(CqVanduState::esQuiet);
    app().ShowMessage("silent", true, true, true, true);
    EXPECT_EQ(resultsCount(), before);
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(h.beeps, 0);
}

TEST_F(Services, RecordGateBlocksOnEachConditionAlone) {
    CqVanduState::m_fState = 0;
    EXPECT_TRUE(app().RecordScriptLine("Grid.Sort 1"));
    struct Case {
        const char* what;
        std::function<bool()> record;
    };
    const Case cases[] = {
        {"RecordScript off",
         [&] {
             app().m_bRecordScript = false;
             const bool r = app().RecordScriptLine("x");
             app().m_bRecordScript = true;
             return r;
         }},
        {"interface call",
         [&] {
             CqInterfaceTracker t;
             return app().RecordScriptLine("x");
         }},
        {"esInitInstance",
         [&] {
             CqVanduState s(CqVanduState::esInitInstance);
             return app().RecordScriptLine("x");
         }},
        {"esIdleJob",
         [&] {
             CqVanduState s(CqVanduState::esIdleJob);
             return app().RecordScriptLine("x");
         }},
        {"esUndoRedo",
         [&] {
             CqVanduState s(CqVanduState::esUndoRedo);
             return app().RecordScriptLine("x");
         }},
        {"esNoRecord",
         [&] {
             CqVanduState s(CqVanduState::esNoRecord);
             return app().RecordScriptLine("x");
         }},
        {"no main frame",
         [&] {
             h.CloseFrame();
             return app().RecordScriptLine("x");
         }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.record()) << c.what;
}

TEST_F(Services, MessageBoxAnswerTable) {
    struct Case {
        const char* what;
        unsigned type;
        unsigned promptId;
        int state;    // state bits set around the box
        bool loading; // a document load runs
        bool cancelNext;
        int answer;
        bool shown;
    };
    const Case cases[] = {
        {"plain OK", MB_OK, 0, 0, false, false, IDOK, true},
        {"one-shot cancel", MB_YESNO, 0, 0, false, true, IDCANCEL, false},
        {"save question under Save All", MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE,
         CqVanduState::esSaveAll, false, false, IDYES, false},
        {"other question under Save All", MB_YESNOCANCEL, 0, CqVanduState::esSaveAll, false, false,
         IDCANCEL, true},
        {"save question with an icon", MB_YESNOCANCEL | MB_ICONQUESTION, AFX_IDP_ASK_TO_SAVE,
         CqVanduState::esSaveAll, false, false, IDCANCEL, true},
        {"OK during a load", MB_OK, 0, 0, true, false, IDCANCEL, false},
        {"OK/Cancel during a load", MB_OKCANCEL, 0, 0, true, false, IDCANCEL, false},
        {"Yes/No/Cancel during a load", MB_YESNOCANCEL, 0, 0, true, false, IDCANCEL, false},
        {"Abort/Retry/Ignore during a load", MB_ABORTRETRYIGNORE, 0, 0, true, false, IDABORT,
         false},
        {"Yes/No during a load", MB_YESNO, 0, 0, true, false, IDNO, true},
        {"Retry/Cancel during a load", MB_RETRYCANCEL, 0, 0, true, false, IDCANCEL, true},
        {"system-modal OK during a load", MB_OK | MB_SYSTEMMODAL, 0, 0, true, false, IDOK, true},
    };
    // The hook answers with the box's last button, so that a shown box is told apart.
    h.answer = [](const fw::MessageBoxRequest& r) { return fw::MessageBoxButtons(r.type).back(); };
    for (const Case& c : cases) {
        h.boxes.clear();
        app().m_bCancelNextMessageBox = c.cancelNext;
        std::optional<CqVanduState> state;
        if (c.state) state.emplace(c.state);
        std::optional<CqLoadingTracker> loading;
        if (c.loading) loading.emplace();
        const int before = resultsCount();
        EXPECT_EQ(app().DoMessageBox(c.what, c.type, c.promptId), c.answer) << c.what;
        EXPECT_EQ(!h.boxes.empty(), c.shown) << c.what;
        // A box swallowed during a load leaves its text on the Results page.
        const bool copied = c.loading && !c.shown;
        EXPECT_EQ(resultsCount(), before + (copied ? 1 : 0)) << c.what;
        EXPECT_FALSE(app().m_bCancelNextMessageBox) << c.what;
    }
}

TEST_F(Services, WaitCursorBeginsOnceAndOnlyTheIdleLoopEndsIt) {
    app().DoWaitCursor(1);
    app().DoWaitCursor(1);
    EXPECT_TRUE(app().m_bWaitCursorShown);
    EXPECT_EQ(app().m_nWaitCursorCount, 1);
    app().DoWaitCursor(-1);
    EXPECT_EQ(app().m_nWaitCursorCount, 1);
    h.RunIdle();
    EXPECT_FALSE(app().m_bWaitCursorShown);
    EXPECT_EQ(app().m_nWaitCursorCount, 0);
}

TEST_F(Services, FindDocumentByPathOrName) {
    auto* t = new CMultiDocTemplate(
        300, "\nGrid\nGrid\n\n.qvg", [] { return new CDocument; }, [] { return nullptr; },
        [] { return nullptr; });
    app().AddDocTemplate(t);
    auto add = [t](const std::string& title, const std::string& path) {
        auto* d = t->CreateNewDocument();
        d->SetTitle(title);
        if (!path.empty()) d->SetPathName(path, false);
        return d;
    };
    CDocument* unsaved = add("Sales", ""); // named "Sales.qvg"
    CDocument* other = add("Other", "/data/other.qvg");
    CDocument* named = add("/data/Sales", "");
    struct Case {
        const char* name;
        int mode;
        CDocument* found;
    };
    const Case cases[] = {
        {"/DATA/OTHER.QVG", 0, other}, // a path, ignoring case
        {"/data/other.qvg", 2, other}, // a saved document is named by its path
        {"Other", 0, nullptr},         // and not by its title
        {"Sales", 0, unsaved},         // only the ".QVG" form matches
        {"SALES.qvg", 2, unsaved},     // an unsaved document's name has its extension
        {"sales.qvg", 1, nullptr},     // mode 1 compares paths only
        {"Sales", 2, nullptr},         // the ".QVG" form is tried in mode 0 only
        {"/data/Sales.qvg", 0, named}, {"/data/Sales", 0, named}, {"nothing", 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CqVanduApp::FindDocument(c.name, c.mode), c.found) << c.name << " " << c.mode;
    EXPECT_EQ(app().GetDocumentByIndex(1), other);
    EXPECT_EQ(app().GetDocumentByIndex(3), nullptr);
    for (CDocument* d : {unsaved, other, named}) {
        t->RemoveDocument(d);
        delete d;
    }
}

// The active document is one of the program's own: the window of a plain framework document
// gives no active document (nor to the agents), the window of a program document gives it.
TEST_F(Services, OnlyTheProgramsOwnDocumentsAreTheActiveDocument) {
    struct Case {
        const char* name;
        std::function<CDocument*()> make;
        bool active;
    } cases[] = {{"plain", [] { return new CDocument; }, false},
                 {"program", [] { return new CqVanduDoc; }, true}};
    unsigned id = 310;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string type = std::string("\n") + c.name + "\n" + c.name + "\n\n.t" + c.name;
        auto* t = new CMultiDocTemplate(
            id++, type, c.make, [] { return new CMDIChildWnd; }, [] { return new CView; });
        app().AddDocTemplate(t);
        CDocument* doc = t->OpenDocumentFile("");
        ASSERT_NE(doc, nullptr);
        app().ActivateDocument(doc, true);
        h.RunIdle();
        ASSERT_NE(app().GetActiveView(), nullptr);
        ASSERT_EQ(app().GetActiveView()->GetDocument(), doc);
        EXPECT_EQ(app().GetActiveDocument(), c.active ? doc : nullptr);
        EXPECT_EQ(HostGetActiveDocument(), c.active ? doc : nullptr);
        doc->OnCloseDocument();
    }
}

// The idle jobs: one job per call in priority order (count 0 of a series also gives the
// framework's own idle work its turn, so the tests count from 1 after the agents' pass), the held
// start-up command with the default command target, idle deletion in slices, the end of start-up,
// the one-shot box cancellation, and the pending jobs that closing a document takes away.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "app/CqVanduMDIChildFrame.h"

#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/values/QRbl.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"

#include <gtest/gtest.h>

namespace {

// A command target that records the commands it receives.
class RecordingTarget : public CCmdTarget {
public:
    explicit RecordingTarget(std::vector<unsigned> ids) {
        for (unsigned id : ids)
            MapCommand(id, [this, id] { received.push_back(id); });
    }
    std::vector<unsigned> received;
};

std::unique_ptr<QRbl> listOf(int n) {
    auto list = std::make_unique<QRbl>();
    for (int i = 0; i < n; ++i)
        list->append(QRb(RTSTR, "x"));
    return list;
}

class IdleJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Init()); }
    void TearDown() override { CqVanduAgent::GetManager()->SetDefaultCmdTarget(nullptr); }
    CqVanduApp& app() { return *h.app; }
    AppHarness h;
};

} // namespace

TEST_F(IdleJobs, OneJobPerCallInPriorityOrder) {
    CDocument runDoc;
    std::vector<std::string> ran;
    app().m_runScriptDocument = [&](CDocument* doc, const std::string& fn) {
        ran.push_back(doc == &runDoc ? "run:" + fn : "run:?");
    };
    app().m_pRunDocument = &runDoc;
    app().m_strRunFunction = "Main2";
    app().QueuePeerScript("/tmp/peer.qvb", nullptr);
    app().m_cmdInfo.m_bDeferred = true;
    app().m_strPackageStartFile = "/tmp/start.qvg";
    app().m_bRefreshWindowMenu = true;
    app().AddToIdleDeleteQueue(listOf(3));
    app().m_bFireTimer = true;

    // Each step names what the call must have done, seen from the fields it clears.
    struct Step {
        const char* job;
        std::function<bool()> done;
    };
    const Step steps[] = {
        {"agents", [&] { return app().m_bAgentsInitialized; }},
        {"run document", [&] { return ran.size() == 1 && ran[0] == "run:Main2"; }},
        {"queued script", [&] { return app().m_astrQueuedScripts.empty(); }},
        {"shell command", [&] { return !app().m_cmdInfo.m_bDeferred; }},
        {"package start file", [&] { return app().m_strPackageStartFile.empty(); }},
        {"window menu", [&] { return !app().m_bRefreshWindowMenu; }},
        {"end of start-up", [] { return !CqVanduState::IsSet(CqVanduState::esStartup); }},
        {"idle deletion", [&] { return app().IdleDeleteQueueSize() == 0; }},
        {"timer", [&] { return !app().m_bFireTimer; }},
    };
    long count = 0;
    for (const Step& step : steps) {
        EXPECT_TRUE(app().OnIdle(count++)) << step.job;
        EXPECT_TRUE(step.done()) << step.job;
    }
    // The framework's own work is done at count 0 only, which the agents' job took here.
    EXPECT_FALSE(app().OnIdle(count++));
    EXPECT_EQ(app().m_nIdlePass, 1);
    EXPECT_FALSE(app().IsBusy(true));
}

TEST_F(IdleJobs, StartupCommandIsHeldSecondDroppedAndSentWithTheMenuRefresh) {
    RecordingTarget target({ID_RECALC_GRID, ID_NEW_GRID});
    CqVanduAgent::GetManager()->SetDefaultCmdTarget(&target);
    ASSERT_TRUE(CqVanduState::IsSet(CqVanduState::esStartup));
    EXPECT_TRUE(h.Frame()->OnCommand(ID_RECALC_GRID));
    EXPECT_TRUE(h.Frame()->OnCommand(ID_NEW_GRID));
    EXPECT_TRUE(target.received.empty());
    EXPECT_EQ(app().m_nStartupCommand, unsigned(ID_RECALC_GRID));

    // Run every job before the held command, then the call that sends it also refreshes.
    app().m_bRefreshWindowMenu = true;
    long n = 0;
    while (target.received.empty() && n < 20)
        app().OnIdle(n++);
    ASSERT_EQ(target.received, std::vector<unsigned>{ID_RECALC_GRID});
    EXPECT_FALSE(app().m_bRefreshWindowMenu);
    EXPECT_EQ(app().m_nStartupCommand, 0u);
    h.RunIdle();
    EXPECT_EQ(target.received.size(), 1u);

    // After start-up commands go straight to the default target.
    EXPECT_TRUE(h.Frame()->OnCommand(ID_NEW_GRID));
    EXPECT_EQ(target.received.back(), unsigned(ID_NEW_GRID));
}

TEST_F(IdleJobs, DefaultTargetIsAskedOnlyAtTheOuterRoutingDepth) {
    h.RunIdle();
    // A target that routes back into the frame must not loop or see the command twice.
    struct Reentrant : CCmdTarget {
        CqVanduMainFrame* frame = nullptr;
        int asked = 0;
        bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override {
            ++asked;
            return frame->OnCmdMsg(id, code, extra, info);
        }
    } target;
    target.frame = h.Frame();
    CqVanduAgent::GetManager()->SetDefaultCmdTarget(&target);
    h.Frame()->OnCommand(ID_RECALC_GRID);
    EXPECT_EQ(target.asked, 1);
}

TEST_F(IdleJobs, LongListsAreFreedInSlicesWithOtherListsInBetween) {
    h.RunIdle();
    auto* big = listOf(2500).release();
    app().AddToIdleDeleteQueue(std::unique_ptr<CObject>(big));
    app().AddToIdleDeleteQueue(listOf(10));
    EXPECT_TRUE(app().OnIdle(1));
    EXPECT_EQ(big->count(), 2500 - 1024);
    EXPECT_EQ(app().IdleDeleteQueueSize(), 2u); // the small list, then the rest of the big one
    EXPECT_TRUE(app().OnIdle(2));
    EXPECT_EQ(app().IdleDeleteQueueSize(), 1u); // the small list went whole
    EXPECT_TRUE(app().OnIdle(3));
    EXPECT_EQ(big->count(), 452);
    EXPECT_TRUE(app().OnIdle(4));
    EXPECT_EQ(app().IdleDeleteQueueSize(), 0u);
    EXPECT_FALSE(app().OnIdle(5));
}

TEST_F(IdleJobs, HostIdleDeleteTakesTheListAndQueueIdleDeleteEmptiesTheCallers) {
    h.RunIdle();
    CqVanduAgent::GetManager()->IdleDelete(listOf(5));
    EXPECT_EQ(app().IdleDeleteQueueSize(), 1u);
    QRbl mine;
    mine.append(QRb(RTSTR, "a"));
    app().QueueIdleDelete(&mine);
    EXPECT_EQ(mine.count(), 0);
    EXPECT_EQ(app().IdleDeleteQueueSize(), 2u);
    h.RunIdle();
    EXPECT_EQ(app().IdleDeleteQueueSize(), 0u);
}

TEST_F(IdleJobs, OneShotBoxCancelIsDroppedOnlyByAPassThatFoundNothing) {
    h.RunIdle();
    app().m_bCancelNextMessageBox = true;
    app().m_bFireTimer = true;
    EXPECT_TRUE(app().OnIdle(1));
    EXPECT_TRUE(app().m_bCancelNextMessageBox);
    EXPECT_FALSE(app().OnIdle(2));
    EXPECT_FALSE(app().m_bCancelNextMessageBox);
}

TEST_F(IdleJobs, ClosingADocumentTakesOnlyItsOwnJobs) {
    CDocument closing, other;
    app().QueuePeerScript("/a/closing.qvb", &closing);
    app().QueuePeerScript("/a/other.qvb", &other);
    app().m_pRunDocument = &other;
    app().m_strRunFunction = "Proc";
    app().m_nStartupCommand = ID_NEW_GRID;
    app().ClearPendingJobs(&closing);
    ASSERT_EQ(app().m_astrQueuedScripts.size(), 1u);
    EXPECT_EQ(app().m_astrQueuedScripts[0].path, "/a/other.qvb");
    EXPECT_EQ(app().m_pRunDocument, &other);
    EXPECT_EQ(app().m_strRunFunction, "Proc");
    EXPECT_EQ(app().m_nStartupCommand, unsigned(ID_NEW_GRID));

    app().ClearPendingJobs(&other);
    EXPECT_TRUE(app().m_astrQueuedScripts.empty());
    EXPECT_EQ(app().m_pRunDocument, nullptr);
    EXPECT_TRUE(app().m_strRunFunction.empty());
}

TEST_F(IdleJobs, QueuedScriptShowsLoadingInTheStatusBarOnlyAndOpensHidden) {
    h.RunIdle();
    app().AddDocTemplate(new CqVanduDocTemplate(
        202, TestDocStrings("Basic", ".qvb"), [] { return new NoteDoc; },
        [] { return new CqVanduMDIChildFrame; }, [] { return new NoteView; }));
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/peer.qvb";
    { CArchive(path, CArchive::store).Close(); }
    const int lines = h.Frame()->GetHistoryBar()->ResultsPage()->GetLineCount();
    app().QueuePeerScript(path, nullptr);
    EXPECT_TRUE(app().OnIdle(1));
    EXPECT_EQ(h.Frame()->StatusMessage().toStdString(), "Loading " + path + ".");
    EXPECT_EQ(h.Frame()->GetHistoryBar()->ResultsPage()->GetLineCount(), lines);
    // The script opens hidden, to be run by the next pass, and the request is over.
    ASSERT_NE(app().m_pRunDocument, nullptr);
    EXPECT_EQ(app().m_pRunDocument->GetPathName(), path);
    EXPECT_TRUE(
        app().m_pRunDocument->GetFirstView()->GetParentFrame()->GetFrameWidget()->isHidden());
    EXPECT_FALSE(CqVanduApp::GetDocManager()->m_bOpenHidden);
}

TEST_F(IdleJobs, TheIdleDriverEndsStartUpAndPostsReady) {
    // The framework's driver, as the event loop runs it: passes until nothing is due.
    h.app->RunIdleUntilDone();
    EXPECT_FALSE(CqVanduState::IsSet(CqVanduState::esStartup));
    EXPECT_TRUE(app().m_bAgentsInitialized);
    QCoreApplication::sendPostedEvents(); // the posted idle prompt
    EXPECT_EQ(h.Frame()->StatusMessage(), "Ready");
    EXPECT_FALSE(app().IsBusy(true));
}

TEST_F(IdleJobs, ClosingADocumentDropsItsJobsItself) {
    auto* t = new CMultiDocTemplate(
        300, "\nGrid\nGrid\n\n.qvg", [] { return new CDocument; }, [] { return new CMDIChildWnd; },
        [] { return new CView; });
    app().AddDocTemplate(t);
    CDocument* doc = t->OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    app().QueuePeerScript("/a/peer.qvb", doc);
    app().m_pRunDocument = doc;
    doc->OnCloseDocument(); // the document is gone; nothing may point at it
    EXPECT_TRUE(app().m_astrQueuedScripts.empty());
    EXPECT_EQ(app().m_pRunDocument, nullptr);
}

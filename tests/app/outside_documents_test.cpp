// A document that a script of another program opened in the user's running program (through
// its automation channel, as kelvo-script does) is that script's: when the user closes it, the
// user's record gets no line for it. One the user opened and closed is recorded as ever.
#include "tests/app/app_harness.h"
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduDocManager.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgentManager.h"
#include "platform/com/dispatch_object.h"
#include "platform/desktop/automation_client.h"
#include "platform/fw/document.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

std::string g_recorded;

template <class F> bool WaitFor(F condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// App.Documents.Open file, called from another thread over the program's channel while this
// one serves it; "" or what went wrong.
std::string OpenFromOutside(const std::string& socket, const std::string& file) {
    std::atomic<bool> done = false;
    std::string failure;
    std::thread client([&] {
        auto c = std::make_shared<desktop::AutomationConnection>();
        std::string reason;
        com::ComPtr<IDispatch> app;
        if (!c->Connect(socket, &reason) || !(app = desktop::RemoteApplication(c, &reason))) {
            failure = "no connection: " + reason;
        } else {
            com::Variant documents;
            if (com::InvokeByName(app.get(), u"Documents", DISPATCH_PROPERTYGET, {}, &documents) !=
                    S_OK ||
                documents.vt != VT_DISPATCH) {
                failure = "no Documents";
            } else {
                const com::Variant path = com::Variant::fromUtf8(file);
                com::Variant opened;
                if (com::InvokeByName(documents.pdispVal, u"Open", DISPATCH_METHOD, {&path, 1},
                                      &opened) != S_OK)
                    failure = "Open failed";
            }
        }
        app = nullptr;
        done = true;
    });
    const bool finished = WaitFor([&] { return done.load(); });
    client.join();
    return finished ? failure : "timed out";
}

} // namespace

class OutsideDocuments : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        h.app->m_strShellChannelPath = path("channel");
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
    }
    // A grid file the user saved before: a new grid saved as `name`.
    std::string savedGrid(const std::string& name) {
        CDocument* grid = newDocument("Grid");
        EXPECT_NE(grid, nullptr);
        const std::string file = path(name);
        EXPECT_TRUE(grid && grid->OnSaveDocument(file));
        if (grid) grid->OnCloseDocument();
        return file;
    }
};

TEST_F(OutsideDocuments, TheUsersCloseOfADocumentAnotherProgramOpenedIsNotRecorded) {
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const auto record = manager.pfnCommand;
    manager.pfnCommand = [](const char* line) { g_recorded += std::string(line) + "\n"; };
    struct Case {
        const char* name;
        bool outside;
    };
    for (const Case& c : {Case{"mine.qvg", false}, Case{"theirs.qvg", true}}) {
        SCOPED_TRACE(c.name);
        const std::string file = savedGrid(c.name);
        if (c.outside)
            ASSERT_EQ(OpenFromOutside(path("channel"), file), "");
        else
            mgr->OpenDocumentFile(file); // as File > Open does
        h.RunIdle();
        CDocument* doc = h.app->GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetPathName(), file);
        g_recorded.clear();
        QAction* close = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_CLOSE_DOCUMENT);
        ASSERT_NE(close, nullptr);
        close->trigger();
        h.RunIdle();
        EXPECT_EQ(h.app->GetActiveDocument(), nullptr);
        EXPECT_EQ(g_recorded.find("App.Documents.Close") != std::string::npos, !c.outside)
            << g_recorded;
    }
    manager.pfnCommand = record;
}

// Opening through an agent: choosing an agent's file type in the Open dialog makes the new grid
// bind to that agent, with the file and its extension as the agent's texts.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/file_dialog.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A grid-like note that binds to the pending request's agent as grid documents do.
class AgentNote : public NoteDoc, public CqVanduAgentDocument {
public:
    bool AttachAgent() override {
        CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
        CqVanduAgent* a = mgr->GetPendingAgent();
        agent = a ? a->GetRuntimeClass()->m_lpszClassName : "";
        text1 = mgr->m_strAgentText1;
        text3 = mgr->m_strAgentText3;
        return !agent.empty();
    }
    std::string agent, text1, text3;
};

} // namespace

TEST(AgentOpen, TheAgentChosenInTheOpenDialogOpensTheFile) {
    RegisterDocumentType({201, TestDocStrings("Grid", ".qvg"), [] { return new AgentNote; },
                          [] { return new NoteView; }, "x-office-spreadsheet"});
    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    ASSERT_EQ(h.app->Agents().size(), 2u);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/sales.tdata";
    std::ofstream(path) << "x";

    // The dialog lists the grid, packages, each agent's entry after its name, then All Files.
    fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest& r) {
        EXPECT_EQ(r.filters.size(), 5u);
        EXPECT_EQ(r.filters[2].first, "Test - Test Data (*.tdata)");
        EXPECT_EQ(r.filters[4].first, "All Files (*.*)");
        return fw::FileDialogAnswer{true, dir.path().toStdString(), "sales.tdata", 4};
    });
    h.app->OnOpenFile();
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    ASSERT_EQ(mgr->GetOpenDocumentCount(), 1);
    auto* doc = dynamic_cast<AgentNote*>(mgr->GetDocuments().front());
    ASSERT_NE(doc, nullptr);
    // The second entry is the second agent in the list, whatever their common name.
    EXPECT_EQ(doc->agent, h.app->Agents()[1]->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(doc->text1, path);
    EXPECT_EQ(doc->text3, ".tdata"); // the whole extension, not three letters
    EXPECT_EQ(mgr->m_prbGrid, nullptr);
    UnregisterDocumentType(201);
}

TEST(AgentOpen, HostCallbacksHandOutTheGridDocumentsOwnLists) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduGridDoc grid;
    NoteDoc note;
    CqVanduAgent* agent = reinterpret_cast<CqVanduAgent*>(&note); // stays untouched for a note
    QRbl *link = nullptr, *columns = nullptr, *rows = nullptr;
    EXPECT_TRUE(HostGetDocumentData(&grid, &agent, &link, &columns, &rows));
    EXPECT_EQ(agent, grid.m_pAgent);
    EXPECT_EQ(link, &grid.m_rblLink);
    EXPECT_EQ(columns, &grid.m_rblColumns);
    EXPECT_EQ(rows, &grid.m_rblRows);
    agent = reinterpret_cast<CqVanduAgent*>(&note);
    EXPECT_FALSE(HostGetDocumentData(&note, &agent, &link, &columns, &rows));
    EXPECT_EQ(agent, reinterpret_cast<CqVanduAgent*>(&note));
    EXPECT_TRUE(link == nullptr && columns == nullptr && rows == nullptr);
    EXPECT_EQ(HostGetGridCtrl(&grid), nullptr); // no view, no control
    EXPECT_EQ(HostGetGridCtrl(&note), nullptr);
}

// The file dialogs in a profile of the test's own: the folder a dialog starts in (the caller's,
// the last one confirmed in a dialog of its kind, the documents folder), kept across starts;
// typed addresses handed back as typed; what a change of file type does in each dialog; Cancel.
// And the grids of the open grid documents in the find-all-grids order.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "app/agent_file_browser.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/shell/CqVanduFileDialog.h"
#include "core/shell/doc_list.h"
#include "platform/dbprov/data_links_dialog.h"
#include "platform/dbprov/data_links_model.h"
#include "platform/desktop/desktop_entry.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct Recorder {
    std::vector<fw::FileDialogRequest> requests;
    fw::FileDialogAnswer answer;
    fw::FileDialogHook hook() {
        return [this](const fw::FileDialogRequest& r) {
            requests.push_back(r);
            return answer;
        };
    }
};

} // namespace

TEST(FileDialogs, RememberTheirFoldersByKindAcrossStarts) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    QTemporaryDir work;
    const std::string documents = desktop::DocumentsFolder();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(documents)));
    const std::string a = work.path().toStdString() + "/a", b = work.path().toStdString() + "/b";
    QDir().mkpath(QString::fromStdString(a));
    QDir().mkpath(QString::fromStdString(b));

    Recorder rec;
    fw::ScopedFileDialogHook scoped(rec.hook());
    rec.answer = {true, a, "sales.qvg", 0};
    CqVanduFileDialog first(true);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(first.GetPathName(), a + "/sales.qvg");
    EXPECT_EQ(first.m_strFolder, a);
    EXPECT_EQ(rec.requests.back().folder, documents); // nothing remembered yet

    CqVanduFileDialog again(true);
    rec.answer = {true, b, "other.qvg", 0};
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(rec.requests.back().folder, a);
    // Save dialogs and the agents' dialogs keep folders of their own.
    CqVanduFileDialog save(false);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(rec.requests.back().folder, documents);
    CqVanduAgentFileDialog data(true);
    rec.answer = {false, {}, {}, 0};
    EXPECT_EQ(data.DoModal(), IDCANCEL);
    EXPECT_EQ(rec.requests.back().folder, documents);
    // A folder the caller names wins.
    CqVanduFileDialog named(true, nullptr, (a + "/x.qvg").c_str());
    named.DoModal();
    EXPECT_EQ(rec.requests.back().folder, a);
    EXPECT_EQ(rec.requests.back().name, "x.qvg");

    h.Exit();
    h.Restart({});
    ASSERT_TRUE(h.Init());
    CqVanduFileDialog afterRestart(true);
    afterRestart.DoModal();
    EXPECT_EQ(rec.requests.back().folder, b);
}

// A whole path typed into the name box while the dialog shows another folder: the next dialog
// starts in the folder of the file typed, not in the folder that was shown.
TEST(FileDialogs, APathTypedIntoTheNameBoxIsTheNextStartFolder) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    QTemporaryDir work;
    const std::string shown = work.path().toStdString() + "/shown";
    const std::string typed = work.path().toStdString() + "/typed";
    QDir().mkpath(QString::fromStdString(shown));
    QDir().mkpath(QString::fromStdString(typed));
    Recorder rec;
    fw::ScopedFileDialogHook scoped(rec.hook());
    rec.answer = {true, shown, typed + "/music.db", 0};
    CqVanduAgentFileDialog first(true);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(first.GetPathName(), typed + "/music.db");
    CqVanduAgentFileDialog next(true);
    next.DoModal();
    EXPECT_EQ(rec.requests.back().folder, typed);
}

// The data files chosen from the File page's browser and in the Data Links dialog start where
// Open Data last confirmed a file (else the documents folder), never in the program's current
// folder: both ask through the program's file dialog.
TEST(FileDialogs, DataFileChoicesStartInTheLastDataFolder) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    QTemporaryDir work;
    const std::string documents = desktop::DocumentsFolder();
    Recorder rec;
    fw::ScopedFileDialogHook scoped(rec.hook());
    // A dialog that is not the program's would wait for the user: it is closed at once.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(10);

    CqVanduAgentFileTreeCtrl browser(nullptr);
    rec.answer = {true, work.path().toStdString(), "shop.db", 0};
    EXPECT_EQ(browser.chooseFile("*.db", "SQLite (*.db)|*.db|All Files (*.*)|*.*||"),
              work.path().toStdString() + "/shop.db");
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].folder, documents) << "nothing chosen yet";
    browser.chooseFile("*.db", "SQLite (*.db)|*.db||");
    ASSERT_EQ(rec.requests.size(), 2u);
    EXPECT_EQ(rec.requests[1].folder, work.path().toStdString());

    dbprov::DataLinksModel model;
    dbprov::DataLinksDialog links(&model);
    for (int i = 0; i < int(model.providers().size()); ++i)
        if (model.providers()[i].progId == "Kelvo.SQLite.1") links.providerList()->setCurrentRow(i);
    for (QToolButton* browse : links.findChildren<QToolButton*>())
        if (browse->text() == "...") browse->click();
    ASSERT_EQ(rec.requests.size(), 3u);
    EXPECT_EQ(rec.requests[2].folder, work.path().toStdString());
    EXPECT_EQ(links.fileEdit()->text().toStdString(), work.path().toStdString() + "/shop.db");
}

TEST(FileDialogs, TypedAddressesTypeChangesAndCancel) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    QTemporaryDir work;
    const std::string folder = work.path().toStdString();
    Recorder rec;
    fw::ScopedFileDialogHook scoped(rec.hook());

    const char* filter = "Grid (*.qvg)|*.qvg|Text (*.qvt)|*.qvt||";
    CqVanduFileDialog open(true, nullptr, nullptr, OFN_HIDEREADONLY, filter);
    rec.answer = {true, folder, "https://example.org/data.csv", 2};
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "https://example.org/data.csv");
    EXPECT_TRUE(open.m_bTypeChanged);
    EXPECT_EQ(open.m_ofn.Flags & OFN_NOVALIDATE, 0u);
    EXPECT_EQ(rec.requests.back().filters.size(), 2u);

    CqVanduAgentFileDialog data(true, nullptr, nullptr, OFN_HIDEREADONLY, filter);
    const unsigned flagsBefore = data.m_ofn.Flags;
    ASSERT_EQ(data.DoModal(), IDOK);
    EXPECT_EQ(data.m_ofn.Flags, flagsBefore | OFN_NOVALIDATE);
    EXPECT_EQ(data.GetPathName(), "https://example.org/data.csv");

    // The same filter again is no change.
    CqVanduFileDialog same(true, nullptr, nullptr, OFN_HIDEREADONLY, filter);
    rec.answer = {true, folder, "plain.qvg", 1};
    ASSERT_EQ(same.DoModal(), IDOK);
    EXPECT_FALSE(same.m_bTypeChanged);
    EXPECT_EQ(same.GetPathName(), folder + "/plain.qvg");

    CqVanduFileDialog cancelled(true, nullptr, "keep.qvg", OFN_HIDEREADONLY, filter);
    rec.answer = {false, folder, "other.qvg", 2};
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "keep.qvg");
    EXPECT_TRUE(cancelled.m_strFolder.empty());
    EXPECT_FALSE(cancelled.m_bTypeChanged);
}

TEST(DocumentLists, NextGridFollowsTheVisibleGridDocuments) {
    ScopedDocumentTypes types({{201, "Grid", ".qvg", "x-office-spreadsheet"}});
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    std::vector<CDocument*> grids;
    for (int i = 0; i < 3; ++i) {
        mgr->m_strDocType = "Grid";
        mgr->m_bOpenHidden = i == 2;
        mgr->OnFileNew();
        grids.push_back(mgr->m_pLastDocument);
        mgr->ResetRequest();
    }
    // The grid control of a document stands in as the document's own address.
    auto& slot = CqVanduAgent::GetManager()->pfnGetGridCtrl;
    const auto saved = slot;
    slot = [](CDocument* doc) { return reinterpret_cast<CqVanduCug*>(doc); };
    auto cug = [&](int i) { return reinterpret_cast<CqVanduCug*>(grids[size_t(i)]); };
    EXPECT_EQ(VaAfxGetNextGrid(cug(0), false), cug(1));
    EXPECT_EQ(VaAfxGetNextGrid(cug(1), true), cug(0));
    EXPECT_EQ(VaAfxGetNextGrid(cug(1), false), nullptr);
    EXPECT_EQ(VaAfxGetNextGrid(nullptr, false), cug(0));
    EXPECT_EQ(VaAfxGetNextGrid(cug(2), true), nullptr); // hidden: not in the walk
    std::vector<CqVanduCug*> all;
    EXPECT_TRUE(VaAfxGetGridList(all, true));
    EXPECT_EQ(all.size(), 3u);
    slot = saved;
}

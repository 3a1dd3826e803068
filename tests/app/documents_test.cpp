// The document frame with test note types in place of the program's documents: templates chosen
// by extension and type with their confidences, the opening rules (packages, unclaimed files,
// quoted names), new documents by type, hidden and shown windows with their tabs and titles,
// Save All and Quick Exit through the box hook, the recent files, and saving through a
// temporary file with read-only files refused.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMDIChildFrame.h"
#include "app/app_ids.h"
#include "core/services/CqVanduState.h"
#include "core/shell/doc_list.h"
#include "platform/desktop/shell_request.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/recent_file_list.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    std::string file(const std::string& name, const std::string& text = "line\r\n") {
        const std::string path = dir.path().toStdString() + "/" + name;
        writeFile(path, text);
        return path;
    }
    std::string typeOf(CDocument* doc) const {
        return doc && doc->GetDocTemplate()
                   ? doc->GetDocTemplate()->GetDocString(CDocTemplate::docName)
                   : std::string();
    }
    QWidget* frameOf(CDocument* doc) const {
        return doc->GetFirstView()->GetParentFrame()->GetFrameWidget();
    }
    std::string results() const {
        std::string all;
        auto* page = h.Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            all += page->GetLineText(i).toStdString() + "\n";
        return all;
    }

    ScopedDocumentTypes types{[] {
        auto t = ProgramLikeTypes();
        t.push_back({205, "Multi", ".qvm;.qvmx", "text-x-generic"});
        t.push_back({206, "Second", ".qvg", "text-x-generic"});
        return t;
    }()};
    QTemporaryDir dir;
    AppHarness h;
    CqVanduDocManager* mgr = nullptr;
};

} // namespace

TEST_F(Documents, TemplatesAreChosenByExtensionAndTypeWithTheirConfidence) {
    ASSERT_EQ(mgr->GetTemplates().size(), 6u);
    struct Case {
        const char* path;
        const char* type;
        const char* chosen; // "" for none
        int confidence;
    };
    const Case cases[] = {
        {"/x/a.qvg", "", "Grid", 4},         // the first of two claimants wins the tie
        {"/x/A.QVB", "", "Basic", 4},        // extensions compare ignoring case
        {"/x/a.qvmx", "", "Multi", 4},       // any entry of an extension list
        {"/x/a.qvgx", "", "", 0},            // not a prefix match
        {"/x/a.txt", "", "", 0},             // nobody claims it
        {"/x/a.qvg", "Basic", "", 0},        // the request's type vetoes the others
        {"/x/a.qvg", "qvg", "Grid", 4},      // type by extension
        {"/x/a.qvg", "Second", "Second", 4}, // type by name
    };
    for (const Case& c : cases) {
        mgr->m_strDocType = c.type;
        int confidence = -1;
        CDocTemplate* t = mgr->FindTemplate(c.path, &confidence);
        EXPECT_EQ(t ? t->GetDocString(CDocTemplate::docName) : "", c.chosen) << c.path << c.type;
        EXPECT_EQ(confidence, c.confidence) << c.path << c.type;
    }
    mgr->ResetRequest();
    // An open document is found at once (5), before later templates are asked.
    const std::string path = file("open.qvb");
    CDocument* doc = mgr->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    int confidence = 0;
    EXPECT_EQ(mgr->FindTemplate(path, &confidence), doc->GetDocTemplate());
    EXPECT_EQ(confidence, CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(mgr->OpenDocumentFile(path), doc);
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 1);
    // Other names of the same file find the open document too: two windows on one file would
    // lose the edits of the one saved first.
    const std::string link = dir.path().toStdString() + "/link.qvb";
    const std::string hard = dir.path().toStdString() + "/hard.qvb";
    std::filesystem::create_symlink(path, link);
    std::filesystem::create_hard_link(path, hard);
    for (const std::string& other : {link, hard}) {
        EXPECT_EQ(mgr->OpenDocumentFile(other), doc) << other;
        mgr->m_strDocType = "qvb";
        EXPECT_EQ(mgr->OpenDocumentFile(other), doc) << other;
        mgr->ResetRequest();
    }
    // A different file whose name differs only in case is a document of its own.
    CDocument* upper = mgr->OpenDocumentFile(file("OPEN.qvb"));
    EXPECT_NE(upper, nullptr);
    EXPECT_NE(upper, doc);
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 2);
}

TEST_F(Documents, OpeningRules) {
    std::vector<std::string> packages;
    mgr->m_openPackageDialog = [&](const std::string& p) { packages.push_back(p); };
    const std::string package = file("bundle.QVP");
    EXPECT_EQ(mgr->OpenDocumentFile(package), nullptr);
    mgr->m_strDocType = "qvp";
    const std::string grid = file("any.qvg");
    EXPECT_EQ(mgr->OpenDocumentFile(grid), nullptr);
    mgr->ResetRequest();
    EXPECT_EQ(packages, (std::vector<std::string>{package, grid}));
    EXPECT_TRUE(h.boxes.empty());

    // A file no template and no agent takes is read as a grid document (by the last template
    // whose extension is .qvg).
    EXPECT_EQ(typeOf(mgr->OpenDocumentFile(file("data.xyz"))), "Second");
    // A name with blanks, quotes and non-ASCII letters, also inside the shell's quotes.
    const std::string odd = file("a \"q\" é (1)].qvb");
    CDocument* doc = mgr->OpenDocumentFile("\"" + odd + "\"");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), odd);
    EXPECT_EQ(typeOf(doc), "Basic");

    const std::string missing = dir.path().toStdString() + "/missing.qvb";
    EXPECT_EQ(mgr->OpenDocumentFile(missing), nullptr);
    EXPECT_EQ(mgr->m_pLastDocument, nullptr);
    EXPECT_NE(results().find("Could not open " + missing + "."), std::string::npos);
    // A name in any language reads on the status bar as it is written.
    const std::string zurich = dir.path().toStdString() + "/Z\xC3\xBCrich.qvg";
    ++h.app->m_nIdlePass; // the error above keeps the status bar for its pass
    EXPECT_EQ(mgr->OpenDocumentFile(zurich), nullptr);
    const std::string status = h.Frame()->StatusMessage().toStdString();
    EXPECT_NE(status.find("Could not open " + zurich), std::string::npos) << status;
}

TEST_F(Documents, NewDocumentsByType) {
    struct Case {
        const char* type;
        const char* created; // "" for none
    };
    CDocument* grid = nullptr;
    for (const Case& c : {Case{"vbs", "VBScript"}, Case{"VBScript", "VBScript"},
                          Case{"grid", "Grid"}, Case{"zz", ""}}) {
        mgr->m_strDocType = c.type;
        mgr->OnFileNew();
        EXPECT_EQ(typeOf(mgr->m_pLastDocument), c.created) << c.type;
        if (typeOf(mgr->m_pLastDocument) == "Grid") grid = mgr->m_pLastDocument;
        mgr->ResetRequest();
    }
    EXPECT_EQ(h.Frame()->StatusMessage().toStdString(), "ERROR: Unknown document type zz.");
    EXPECT_NE(results().find("ERROR: Unknown document type zz."), std::string::npos);
    EXPECT_TRUE(h.boxes.empty());
    // Untitled names count per type; a title naming an open document creates nothing.
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetTitle(), "Grid1");
    mgr->m_strDocType = "Grid";
    mgr->m_strDocTitle = "Grid1";
    mgr->OnFileNew();
    EXPECT_EQ(mgr->m_pLastDocument, nullptr);
    mgr->ResetRequest();
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 3);
    mgr->m_strDocType = "Grid";
    mgr->OnFileNew();
    EXPECT_EQ(mgr->m_pLastDocument->GetTitle(), "Grid2");
}

TEST_F(Documents, HiddenAndShownWindowsTabsAndTitles) {
    QTabBar* tabs = h.Frame()->TabClient().GetTabBar();
    ASSERT_NE(tabs, nullptr);
    // While the program starts (the command line's file), a normal window.
    CDocument* first = mgr->OpenDocumentFile(file("first.qvt"));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(frameOf(first)->isMaximized());
    h.RunIdle();
    CDocument* second = mgr->OpenDocumentFile(file("second.qvg"));
    EXPECT_TRUE(frameOf(second)->isMaximized());

    // Hidden: views initialised, no window, no tab, not a recent file, not in the visible list.
    const std::string hiddenPath = file("hidden.qvb");
    mgr->m_bOpenHidden = true;
    CDocument* hidden = mgr->OpenDocumentFile(hiddenPath);
    mgr->ResetRequest();
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(frameOf(hidden)->isHidden());
    EXPECT_EQ(static_cast<NoteView*>(hidden->GetFirstView())->initialUpdates, 1);
    EXPECT_EQ(static_cast<NoteView*>(hidden->GetFirstView())->edit->toPlainText(), "line\n");
    QCoreApplication::processEvents();
    h.Frame()->TabClient().UpdateTabs();
    EXPECT_EQ(tabs->count(), 2);
    for (int i = 0; i < h.app->m_pRecentFileList->GetCount(); ++i)
        EXPECT_NE((*h.app->m_pRecentFileList)[i], hiddenPath);
    std::vector<CDocument*> shown, all;
    VaAfxGetDocumentList(shown, nullptr, false);
    VaAfxGetDocumentList(all, nullptr, true);
    EXPECT_EQ(shown, (std::vector<CDocument*>{second, first}));
    EXPECT_EQ(all.size(), 3u);
    VaAfxGetDocumentList(shown, "grid", true);
    EXPECT_TRUE(shown.empty()); // type names compare case-sensitively
    // An untitled hidden document belongs to whoever asked for it.
    mgr->m_bOpenHidden = true;
    mgr->m_strDocType = "Text";
    mgr->OnFileNew();
    EXPECT_TRUE(mgr->m_pLastDocument->m_bEmbedded);
    mgr->ResetRequest();

    // Titles: modified mark and window number; '&' is shown as it is on its tab.
    EXPECT_EQ(CqVanduMDIChildFrame::FrameTitle("Grid1", true, 2), "Grid1*:2");
    second->SetModifiedFlag(true);
    EXPECT_EQ(frameOf(second)->windowTitle(), "second.qvg*");
    first->SetTitle("A&B");
    h.Frame()->TabClient().UpdateTabs();
    const int firstTab = tabs->tabText(0) == "A&&B" ? 0 : 1;
    EXPECT_EQ(tabs->tabText(firstTab), "A&&B");
    EXPECT_FALSE(tabs->tabIcon(firstTab).isNull());

    // Hiding the active window takes its tab away; the current tab follows the active window.
    h.Frame()->MDIActivate(dynamic_cast<CMDIChildWnd*>(second->GetFirstView()->GetParentFrame()));
    dynamic_cast<CMDIChildWnd*>(second->GetFirstView()->GetParentFrame())->ActivateFrame(SW_HIDE);
    QCoreApplication::processEvents();
    h.Frame()->TabClient().UpdateTabs();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "A&&B");
}

TEST_F(Documents, SaveAllSavesEveryModifiedDocumentWithoutAsking) {
    struct Case {
        bool nameGiven;  // the untitled document's file dialog is answered
        int savedBefore; // documents saved when the dialog is cancelled
    };
    for (const Case& c : {Case{true, 3}, Case{false, 1}}) {
        mgr->CloseAllDocuments(false);
        auto* a = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(file("a.qvt")));
        mgr->m_strDocType = "Text";
        mgr->OnFileNew();
        auto* untitled = dynamic_cast<NoteDoc*>(mgr->m_pLastDocument);
        mgr->ResetRequest();
        auto* b = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(file("b.qvt")));
        ASSERT_TRUE(a && untitled && b);
        for (NoteDoc* d : {a, untitled, b}) {
            d->lines = {"edited"};
            d->SetModifiedFlag(true);
        }
        const std::string named = dir.path().toStdString() + "/named.qvt";
        fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest&) {
            return fw::FileDialogAnswer{c.nameGiven, dir.path().toStdString(), "named.qvt", 0};
        });
        h.boxes.clear();
        h.app->OnSaveAll();
        EXPECT_TRUE(h.boxes.empty()) << c.nameGiven;
        EXPECT_EQ(a->saves + untitled->saves + b->saves, c.savedBefore) << c.nameGiven;
        EXPECT_EQ(readFile(a->GetPathName()), "edited\r\n");
        if (c.nameGiven) {
            EXPECT_EQ(untitled->GetPathName(), named);
            EXPECT_EQ(readFile(named), "edited\r\n");
            EXPECT_FALSE(b->IsModified());
        } else {
            EXPECT_TRUE(untitled->IsModified());
        }
    }
}

TEST_F(Documents, QuickExitAsksOnlyForHiddenModifiedDocuments) {
    struct Case {
        int answer;
        bool exits, hiddenSaved;
    };
    for (const Case& c :
         {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
        if (h.Frame() == nullptr || h.Frame()->IsDestroyed()) {
            h.Restart({});
            ASSERT_TRUE(h.Init());
            mgr = CqVanduApp::GetDocManager();
        }
        h.RunIdle();
        mgr->CloseAllDocuments(false);
        auto* shown = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(file("shown.qvt")));
        mgr->m_bOpenHidden = true;
        auto* hidden = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(file("hidden.qvb")));
        mgr->ResetRequest();
        ASSERT_TRUE(shown && hidden);
        shown->SetModifiedFlag(true);
        hidden->lines = {"script edit"};
        hidden->SetModifiedFlag(true);
        h.boxes.clear();
        h.answer = [&](const fw::MessageBoxRequest&) { return c.answer; };
        h.app->OnQuickExit();
        h.answer = nullptr;
        ASSERT_EQ(h.boxes.size(), 1u) << c.answer;
        EXPECT_NE(h.boxes[0].find("hidden.qvb"), std::string::npos);
        EXPECT_EQ(h.Frame() == nullptr || h.Frame()->IsDestroyed(), c.exits) << c.answer;
        EXPECT_EQ(readFile(dir.path().toStdString() + "/hidden.qvb") == "script edit\r\n",
                  c.hiddenSaved)
            << c.answer;
        if (!c.exits) {
            EXPECT_TRUE(shown->IsModified() && hidden->IsModified());
        }
    }
}

TEST_F(Documents, RecentFilesAreKeptAcrossStartsAndPrunedWhenGone) {
    h.RunIdle();
    std::vector<std::string> paths;
    for (const char* name : {"one.qvt", "two.qvt", "three.qvt", "q \"x\" é.qvt", "five.qvt"})
        paths.push_back(file(name));
    for (const std::string& p : paths)
        ASSERT_NE(mgr->OpenDocumentFile(p), nullptr);
    auto listed = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < h.app->m_pRecentFileList->GetCount(); ++i)
            out.push_back((*h.app->m_pRecentFileList)[i]);
        return out;
    };
    const std::vector<std::string> expected = {paths[4], paths[3], paths[2], paths[1]};
    EXPECT_EQ(listed(), expected);
    h.Exit();
    h.Restart({});
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    EXPECT_EQ(listed(), expected);
    // The odd name replays as it was written.
    h.app->OnRecentFile(ID_FILE_MRU_FIRST + 1);
    ASSERT_EQ(CqVanduApp::GetDocManager()->GetOpenDocumentCount(), 1);
    EXPECT_EQ(CqVanduApp::GetDocManager()->GetDocuments().front()->GetPathName(), paths[3]);
    // A file that is gone leaves the list when its entry is chosen.
    std::filesystem::remove(paths[2]);
    h.app->OnRecentFile(ID_FILE_MRU_FIRST + 2);
    EXPECT_EQ(listed(), (std::vector<std::string>{paths[3], paths[4], paths[1]}));
}

TEST_F(Documents, SavingWritesThroughATemporaryFileAndRefusesReadOnlyFiles) {
    const std::string path = file("kept.qvt", "old\r\n");
    auto* doc = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    doc->lines = {"new"};
    doc->SetModifiedFlag(true);
    doc->failNextSave = true;
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(readFile(path), "old\r\n");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(readFile(path), "new\r\n");

    // Save As onto a read-only file: refused with a message, the file stays as it was.
    const std::string locked = file("locked.qvt", "locked\r\n");
    ::chmod(locked.c_str(), 0444);
    fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest&) {
        return fw::FileDialogAnswer{true, dir.path().toStdString(), "locked.qvt", 0};
    });
    h.boxes.clear();
    EXPECT_FALSE(doc->DoSave({}));
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_NE(h.boxes[0].find("read-only"), std::string::npos);
    EXPECT_EQ(readFile(locked), "locked\r\n");
    EXPECT_EQ(doc->GetPathName(), path);

    // A document opened through a symbolic link saves into the file the link names; the link
    // stays a link.
    const std::string real = file("real.qvt", "real\r\n");
    const std::string link = dir.path().toStdString() + "/through.qvt";
    std::filesystem::create_symlink(real, link);
    auto* linked = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(link));
    ASSERT_NE(linked, nullptr);
    linked->lines = {"edited"};
    linked->SetModifiedFlag(true);
    EXPECT_TRUE(linked->DoFileSave());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real), "edited\r\n");
}

TEST_F(Documents, FileDialogTypeChoiceSetsTheRequest) {
    struct Case {
        bool open;
        unsigned index; // 1-based entry chosen
        const char* docType;
    };
    // Open: the six templates, then packages, then All Files.
    for (const Case& c : {Case{true, 7, "qvp"}, Case{true, 5, "qvm"}, Case{true, 8, ""}}) {
        fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest& r) {
            EXPECT_EQ(r.filters.size(), 8u);
            EXPECT_EQ(r.filters[6].first, "Kelvo Package Files (*.qvp)");
            EXPECT_EQ(r.filters[4].second, "*.qvm;*.qvmx");
            return fw::FileDialogAnswer{true, dir.path().toStdString(), "x.any", c.index};
        });
        std::string name;
        EXPECT_TRUE(mgr->DoPromptFileName(name, 0, c.open, nullptr));
        EXPECT_EQ(name, dir.path().toStdString() + "/x.any");
        EXPECT_EQ(mgr->m_strDocType, c.docType) << c.index;
        mgr->ResetRequest();
    }
    // Saving a Basic script may choose VBScript.
    CDocTemplate* basic = mgr->GetTemplates()[1];
    fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest& r) {
        EXPECT_EQ(r.filters.size(), 3u);
        EXPECT_EQ(r.filters[1].second, "*.vbs");
        return fw::FileDialogAnswer{true, dir.path().toStdString(), "s.vbs", 2};
    });
    std::string name;
    EXPECT_TRUE(mgr->DoPromptFileName(name, 0, false, basic));
    EXPECT_EQ(mgr->m_strDocType, "vbs");
}

TEST_F(Documents, ShellCommandsSetRunAndHiddenAndNeverLeakTheirFlags) {
    h.RunIdle();
    h.app->m_isScriptDocument = [this](const CDocument* d) {
        return typeOf(const_cast<CDocument*>(d)) == "Basic";
    };
    struct Case {
        const char* verb;
        const char* name;
        bool handled, hidden, run;
    };
    for (const Case& c :
         {Case{"runq", "q.qvb", true, true, true}, Case{"run", "r.qvb", true, false, true},
          Case{"open", "o.qvb", true, false, false}, Case{"RUN", "u.qvb", false, false, false}}) {
        const std::string path = file(c.name);
        h.app->m_pRunDocument = nullptr;
        EXPECT_EQ(h.app->OnDDECommand("[" + std::string(c.verb) + "(\"" + path + "\")]"), c.handled)
            << c.verb;
        CDocument* doc = CqVanduApp::FindDocument(path, 1);
        ASSERT_EQ(doc != nullptr, c.handled) << c.verb;
        if (doc) {
            EXPECT_EQ(frameOf(doc)->isHidden(), c.hidden) << c.verb;
        }
        EXPECT_EQ(h.app->m_pRunDocument != nullptr, c.run) << c.verb;
        // Not even a refused request leaves its flags for the next one.
        EXPECT_FALSE(mgr->m_bOpenHidden || mgr->m_bRunAfterOpen) << c.verb;
    }
    h.app->m_pRunDocument = nullptr;

    // A request from the shell is served before the script due to run and the scripts the idle
    // loop was to open.
    const std::string shell = file("from shell.qvt"), peer = file("peer.qvb");
    CDocument* script = CqVanduApp::FindDocument(dir.path().toStdString() + "/r.qvb", 1);
    int runs = 0;
    h.app->m_runScriptDocument = [&](CDocument* d, const std::string&) {
        EXPECT_NE(CqVanduApp::FindDocument(shell, 1), nullptr); // the shell's file came first
        runs += d == script;
    };
    h.app->m_pRunDocument = script;
    h.app->QueuePeerScript(peer, nullptr);
    h.app->QueueShellRequest({desktop::ShellVerb::Open, shell});
    EXPECT_TRUE(h.app->HasIdleJobs());
    EXPECT_TRUE(h.app->OnIdle(1));
    EXPECT_NE(CqVanduApp::FindDocument(shell, 1), nullptr);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(h.app->OnIdle(2));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(CqVanduApp::FindDocument(peer, 1), nullptr);
    EXPECT_TRUE(h.app->OnIdle(3));
    EXPECT_NE(CqVanduApp::FindDocument(peer, 1), nullptr);
}

TEST_F(Documents, NothingOpensWhileTheWorkspaceIsRestoredUnderADdeStart) {
    const std::string path = file("w.qvt");
    {
        CqVanduState restoring(CqVanduState::esRestoringWorkspace);
        mgr->m_strDocType = "Text";
        mgr->OnFileNew(); // never a new untitled document while restoring
        EXPECT_EQ(mgr->m_pLastDocument, nullptr);
        mgr->ResetRequest();
        h.app->m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileDDE;
        EXPECT_EQ(mgr->OpenDocumentFile(path), nullptr);
        h.app->m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
        EXPECT_NE(mgr->OpenDocumentFile(path), nullptr); // a plain restore reopens files
    }
}

TEST_F(Documents, FileMenuShowsTheRecentFilesAndRoutesSaveAndCloseToTheActiveDocument) {
    h.RunIdle();
    const std::string first = file("R&D plan.qvt"), second = file("second.qvt");
    auto* a = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(first));
    auto* b = dynamic_cast<NoteDoc*>(mgr->OpenDocumentFile(second));
    ASSERT_TRUE(a && b);
    h.RunIdle(); // the new windows' menu refresh keeps the program busy until then
    QMenu* fileMenu = nullptr;
    for (QAction* m : h.Frame()->menuBar()->actions())
        if (m->text() == "&File") fileMenu = m->menu();
    ASSERT_NE(fileMenu, nullptr);
    emit fileMenu->aboutToShow();
    std::vector<std::string> recent;
    for (QAction* item : fileMenu->actions()) {
        const unsigned id = item->data().toUInt();
        if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST_CMD && item->isVisible())
            recent.push_back(item->text().toStdString());
    }
    EXPECT_EQ(recent, (std::vector<std::string>{"&1 " + second, "&2 " + dir.path().toStdString() +
                                                                    "/R&&D plan.qvt"}));

    // Save and Close reach the active document (the second) through the frame's routing.
    b->lines = {"saved from the menu"};
    b->SetModifiedFlag(true);
    EXPECT_TRUE(h.Frame()->OnCommand(ID_FILE_SAVE_DOCUMENT));
    EXPECT_EQ(readFile(second), "saved from the menu\r\n");
    EXPECT_TRUE(h.Frame()->OnCommand(ID_FILE_CLOSE_DOCUMENT));
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 1);
    EXPECT_EQ(mgr->GetDocuments().front(), a);
}

TEST_F(Documents, UpdateRulesOfSaveAllAndOpen) {
    auto state = [&](unsigned id, void (CqVanduApp::*update)(CCmdUI*)) {
        CCmdUI ui(id);
        (h.app.get()->*update)(&ui);
        return ui.IsEnabled();
    };
    // Open waits while the program is busy (start-up jobs still due).
    EXPECT_FALSE(state(ID_FILE_OPEN_DOCUMENT, &CqVanduApp::OnUpdateOpen));
    h.RunIdle();
    EXPECT_TRUE(state(ID_FILE_OPEN_DOCUMENT, &CqVanduApp::OnUpdateOpen));
    // Save All needs a document the user sees.
    EXPECT_FALSE(state(ID_SAVE_ALL, &CqVanduApp::OnUpdateSaveAll));
    mgr->m_bOpenHidden = true;
    ASSERT_NE(mgr->OpenDocumentFile(file("hidden.qvt")), nullptr);
    mgr->ResetRequest();
    EXPECT_FALSE(state(ID_SAVE_ALL, &CqVanduApp::OnUpdateSaveAll));
    ASSERT_NE(mgr->OpenDocumentFile(file("shown.qvt")), nullptr);
    EXPECT_TRUE(state(ID_SAVE_ALL, &CqVanduApp::OnUpdateSaveAll));
}

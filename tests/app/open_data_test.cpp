// Open Data through the program with the real OLE DB plug-in loaded from the build's Agent
// folder: a SQLite file picked in the agents' file dialog opens as a new grid with the table's
// rows and records its replayable line; a file no agent claims is reported with the hint; the
// agent choice dialog's lines and answers.
#include "tests/app/app_harness.h"

#include "app/CqVanduAgentPickDlg.h"
#include "app/CqVanduDataBar.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/agent_file_browser.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace {

class PlainGridView : public CView {};

// The grid type as the program registers it, over a view without a window of its own.
class GridType {
public:
    GridType() {
        RegisterDocumentType({201,
                              "\nGrid\nGrid\nKelvo Grid Files (*.qvg)\n.qvg\nQuorvantis.Kelvo.Grid"
                              "\nQuorvantis Kelvo Grid",
                              [] { return new CqVanduGridDoc; }, [] { return new PlainGridView; },
                              "x-office-spreadsheet"});
    }
    ~GridType() { UnregisterDocumentType(201); }
};

class OpenData : public testing::Test {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h = std::make_unique<AppHarness>(std::vector<std::string>{}, BuiltAgentFolder());
        ASSERT_TRUE(h->Init());
        h->RunIdle();
        ASSERT_NE(h->app->FindAgent("OleDb", true), nullptr);
    }
    void TearDown() override {
        h->Exit();
        h.reset();
    }
    std::string results() const {
        std::string all;
        auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            all += page->GetLineText(i).toStdString() + "\n";
        return all;
    }
    // Runs Open Data with the file dialog answering the path.
    void openData(const std::string& path) {
        ChooseOpenData(path); // File > Open Data
    }

    GridType type;
    QTemporaryDir dir;
    std::unique_ptr<AppHarness> h;
};

} // namespace

TEST_F(OpenData, SqliteFileOpensAsAGridThroughTheAgent) {
    const std::string path = dir.path().toStdString() + "/shop.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);"
                 "INSERT INTO goods VALUES (1, 'tea'), (2, 'rice');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    openData(path);
    auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr) << results();
    EXPECT_EQ(grid->m_pAgent, h->app->FindAgent("OleDb", true));
    EXPECT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(grid->GridColFromLabel("name"), 1, true)),
              "rice");
    EXPECT_EQ(grid->GetTitle(), "goods");
    EXPECT_NE(results().find("Data Read"), std::string::npos);
}

// The shared Access files open as grids of their table through Open Data: the .accdb's one table
// (its saved queries, which mdbtools cannot read, are not offered) and the .mdb's.
TEST_F(OpenData, AccessFilesOpenAsGridsOfTheirTable) {
    const std::string access = std::string(KELVO_SHARED_DATA) + "/access/";
    if (!std::filesystem::is_directory(access))
        GTEST_SKIP() << "the shared Access files are not there: " << access;
    struct Case {
        const char* file;
        const char* title;
        int rows;
        const char* column;
        const char* lastCell;
    };
    const Case cases[] = {
        {"ASampleDatabase.accdb", "Asset Items", 65, "Serial No", "DR555677"},
        {"DateTestDatabase.mdb", "DateTest", 6, "ShortTextCol", "No new line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        openData(access + c.file);
        auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
        ASSERT_NE(grid, nullptr) << results();
        EXPECT_EQ(grid->GetTitle(), c.title);
        ASSERT_EQ(grid->GetRowCount(), c.rows) << results();
        EXPECT_EQ(static_cast<std::string>(
                      grid->GetCellValue(grid->GridColFromLabel(c.column), c.rows - 1, true)),
                  c.lastCell);
    }
}

// Ctrl+O with one of the agent's own file types chosen: the file opens through the agent, the
// type (the extension alone) telling it which kind of file it is, for a database and for a data
// link file.
TEST_F(OpenData, AnAgentsFileTypeChosenInTheOpenDialogOpensTheFile) {
    const std::string db = dir.path().toStdString() + "/shop.db";
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle,
                 "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);"
                 "INSERT INTO goods VALUES (1, 'tea'), (2, 'rice'), (3, 'salt');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    const std::string udl = dir.path().toStdString() + "/shop.udl";
    std::ofstream(udl) << "[oledb]\n; Everything after this line is an OLE DB initstring\n"
                       << "Provider=Kelvo.SQLite.1;Data Source=" << db << "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"OleDb - SQLite Database (*.db)", "shop.db"},
        {"OleDb - Data Link (*.udl)", "shop.udl"},
    };
    for (const auto& [type, file] : cases) {
        SCOPED_TRACE(type);
        h->boxes.clear();
        std::vector<std::string> offered;
        fw::ScopedFileDialogHook dialog([&](const fw::FileDialogRequest& r) {
            fw::FileDialogAnswer a{true, dir.path().toStdString(), file, 0};
            for (size_t i = 0; i < r.filters.size(); ++i) {
                offered.push_back(r.filters[i].first);
                if (r.filters[i].first == type) a.filterIndex = static_cast<unsigned>(i + 1);
            }
            return a;
        });
        CCommandTable::Instance().Action(ID_FILE_OPEN_DOCUMENT)->trigger(); // Ctrl+O
        ASSERT_FALSE(offered.empty());
        auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
        ASSERT_NE(grid, nullptr) << results() << (h->boxes.empty() ? "" : h->boxes[0]);
        EXPECT_TRUE(h->boxes.empty()) << h->boxes[0];
        EXPECT_EQ(grid->m_pAgent, h->app->FindAgent("OleDb", true));
        EXPECT_EQ(grid->GetRowCount(), 3);
        EXPECT_EQ(grid->GetTitle(), "goods");
        grid->OnCloseDocument();
    }
}

// An XML address typed into Open Data that names no file: its reason stands once on the Results
// page, and no grid is made.
TEST_F(OpenData, AMissingXmlAddressIsReportedOnce) {
    const std::string missing = dir.path().toStdString() + "/gone.xml";
    auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
    const int before = page->GetLineCount();
    openData(missing);
    EXPECT_EQ(h->app->GetActiveDocument(), nullptr);
    std::vector<std::string> lines;
    for (int i = before; i < page->GetLineCount(); ++i)
        lines.push_back(page->GetLineText(i).toStdString());
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1)
            << line << "\n"
            << ::testing::PrintToString(lines);
}

// The same files open from the Data bar's File page: the file chosen and Enter pressed.
TEST_F(OpenData, AccessFilesOpenFromTheFileBrowser) {
    const std::string access = std::string(KELVO_SHARED_DATA) + "/access/";
    if (!std::filesystem::is_directory(access))
        GTEST_SKIP() << "the shared Access files are not there: " << access;
    const std::string folder = dir.path().toStdString();
    for (const char* file : {"ASampleDatabase.accdb", "DateTestDatabase.mdb"})
        std::filesystem::copy_file(access + file, folder + "/" + file);
    auto* bar = h->Frame()->findChild<CqVanduDataBar*>();
    ASSERT_NE(bar, nullptr);
    CqVanduAgentFileTreeCtrl* browser = bar->FileBrowser();
    browser->desktopFolder = folder;
    ASSERT_TRUE(browser->Populate());
    browser->topLevelItem(0)->setExpanded(true);
    const std::pair<const char*, int> cases[] = {{"ASampleDatabase.accdb", 65},
                                                 {"DateTestDatabase.mdb", 6}};
    for (const auto& [file, rows] : cases) {
        SCOPED_TRACE(file);
        QTreeWidgetItem* item = browser->itemOfPath(folder + "/" + file);
        ASSERT_NE(item, nullptr);
        browser->setCurrentItem(item);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(browser, &enter);
        auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
        ASSERT_NE(grid, nullptr) << results();
        EXPECT_EQ(grid->GetRowCount(), rows) << results();
    }
}

// A desktop link to a data file opens the file it points to through the file's agent.
TEST_F(OpenData, ALinkToADataFileOpensItsTarget) {
    const std::string path = dir.path().toStdString() + "/linked.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    const std::string link = dir.path().toStdString() + "/shop link.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(link, {path, "the shop", ""}));

    openData(link);
    auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr) << results();
    EXPECT_EQ(grid->m_pAgent, h->app->FindAgent("OleDb", true));
    EXPECT_EQ(grid->GetTitle(), "goods");
    const std::string connect = static_cast<std::string>(grid->m_rblLink.getat(0).find(5));
    EXPECT_NE(connect.find(path), std::string::npos) << connect;
}

// A link to a link is followed to its end; a link to nothing or to a folder says so.
TEST_F(OpenData, LinksAreFollowedToTheirEndOrSayWhereTheyLead) {
    const std::string folder = dir.path().toStdString();
    const std::string db = folder + "/chained.db";
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle, "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(handle);
    const std::string first = folder + "/first.desktop";
    const std::string second = folder + "/second.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(second, {db, "the shop", ""}));
    ASSERT_TRUE(desktop::WriteDesktopShortcut(first, {second, "the link", ""}));
    openData(first);
    auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr) << results();
    EXPECT_EQ(grid->GetTitle(), "goods");

    const std::string nowhere = folder + "/nowhere.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(nowhere, {folder + "/gone.xyz", "gone", ""}));
    const std::string toFolder = folder + "/folder.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(toFolder, {folder, "a folder", ""}));
    const std::string loop = folder + "/loop.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(loop, {loop, "itself", ""}));
    const std::pair<std::string, std::string> cases[] = {
        {nowhere, "Could not open " + folder + "/gone.xyz: it does not exist."},
        {toFolder, "Could not open " + folder + ": it is a folder."},
        {loop, "Could not open " + loop + "."},
    };
    for (const auto& [link, said] : cases) {
        SCOPED_TRACE(link);
        openData(link);
        EXPECT_NE(results().find(said), std::string::npos) << results();
    }
}

TEST_F(OpenData, FilesNoAgentClaimsAreReported) {
    const std::string path = dir.path().toStdString() + "/notes.xyz";
    std::ofstream(path) << "x";
    openData(path);
    const std::string shown = results();
    EXPECT_NE(shown.find("Could not open " + path +
                         ".  Please select the File Type when opening a "
                         "\".xyz\" file."),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Desktop - Binary (*.bin)"), std::string::npos);

    const std::string grid = dir.path().toStdString() + "/g.qvg";
    std::ofstream(grid) << "x";
    openData(grid);
    EXPECT_NE(results().find("Please use 'Open' rather than 'Open Data' to open " + grid + "."),
              std::string::npos);
}

TEST_F(OpenData, AgentPickDialogLinesAndAnswers) {
    CqVanduAgent* oledb = h->app->FindAgent("OleDb", true);
    CqVanduAgentPickDlg all(nullptr);
    all.m_pAgent = oledb;
    all.OnInitDialog();
    ASSERT_EQ(all.list()->count(), 2);
    EXPECT_EQ(all.list()->item(0)->text(), "OleDb - Microsoft Data Access");
    EXPECT_EQ(all.list()->item(1)->text(), "<No Agent>");
    EXPECT_EQ(all.list()->currentRow(), 0);
    all.list()->setCurrentRow(1);
    ASSERT_TRUE(all.OnOK());
    EXPECT_EQ(all.m_pAgent, nullptr);

    CqVanduAgentPickDlg none(nullptr);
    none.OnInitDialog();
    EXPECT_EQ(none.list()->currentRow(), 1); // "<No Agent>" without a preselected agent
}

// A file the agent takes but cannot read as a database: the box leads with why, and the Results
// page has the cause once.
TEST_F(OpenData, AFileThatIsNoDatabaseIsRefusedWithItsCause) {
    const std::string path = dir.path().toStdString() + "/notes.db";
    std::ofstream(path) << "These are notes, not a database.\n";
    h->boxes.clear();
    openData(path);
    EXPECT_EQ(h->app->GetActiveDocument(), nullptr);
    ASSERT_EQ(h->boxes.size(), 1u) << results();
    EXPECT_NE(h->boxes[0].find("not a database"), std::string::npos) << h->boxes[0];
    EXPECT_EQ(h->boxes[0].rfind("Failed to create empty document.", 0), std::string::npos)
        << h->boxes[0];
    const std::string shown = results();
    const size_t first = shown.find("not a database");
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.find("not a database", first + 1), std::string::npos) << shown;
}

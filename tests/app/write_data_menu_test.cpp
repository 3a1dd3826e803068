// Write Data chosen from a linked grid's Data menu in the program (offscreen, the real OLE DB
// plug-in) with Delete Unmatched Rows on and a row deleted by its key: the program asks once
// before deleting, and No writes nothing; on an Access file's grid it is refused at once. After a
// Join that added another table's column (in short on the status bar), and for a grid of a view,
// Write Data says in plain words why it writes nothing; the joined grid's Columns dialog opens
// and records as any other. Values typed into a column added in Grid > Columns... are written
// with Ctrl+W, and counted as unwritten until then.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/oledb/odbc_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/CqVanduGridColumnListCtrl.h"
#include "core/columns/column_properties_model.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_table_ops.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/toolbox/history_ctrl.h"

#include <QDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

constexpr long kDeleteUnmatchedRows = 0x10000; // of the link's update flags
constexpr long kCreateTable = 0x20000;         // of them too
constexpr short kUpdateFlags = 94;             // the link's code for them

class WriteDataMenu : public testing::Test {
protected:
    void SetUp() override {
        h = StartedWithBuiltAgents();
        ASSERT_NE(h, nullptr);
        dbPath = dir.path().toStdString() + "/shop.db";
        Sql(dbPath, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                    "INSERT INTO items VALUES (1, 'bolt'), (2, 'nut'), (3, 'washer');");
    }
    void TearDown() override {
        h->Exit();
        h.reset();
    }
    void Sql(const std::string& file, const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // File > Open Data of a file with one table: its grid, active.
    CqVanduGridDoc* OpenData(const std::string& file) {
        ChooseOpenData(file); // File > Open Data
        return dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    }
    // File > Open Data of a file with several tables, `table` chosen among them.
    CqVanduGridDoc* OpenTable(const std::string& file, const QString& table) {
        QMetaObject::invokeMethod(
            qApp,
            [table] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                        if (auto* list = dialog->findChild<QListWidget*>()) {
                            const auto found = list->findItems(table, Qt::MatchStartsWith);
                            if (!found.isEmpty()) list->setCurrentItem(found.front());
                        }
                        for (QPushButton* button : dialog->findChildren<QPushButton*>())
                            if (button->text().remove('&') == "OK") button->click();
                    }
            },
            Qt::QueuedConnection);
        return OpenData(file);
    }
    QAction* DataItem(CqVanduGridDoc* grid, unsigned id) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame());
        if (!frame) return nullptr;
        return input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                               {"&Data"}, id);
    }
    // The lines that `act` put on the Results page.
    std::vector<std::string> ResultsLinesOf(const std::function<void()>& act) {
        auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
        const int before = page->GetLineCount();
        act();
        QCoreApplication::processEvents();
        std::vector<std::string> lines;
        for (int i = before; i < page->GetLineCount(); ++i)
            lines.push_back(page->GetLineText(i).toStdString());
        return lines;
    }
    // Data > Write Data, every box it shows answered OK; the lines it put on the Results page.
    std::vector<std::string> WriteData(CqVanduGridDoc* grid) {
        fw::ScopedMessageBoxHook ok([](const fw::MessageBoxRequest&) { return IDOK; });
        QAction* write = DataItem(grid, gridcmd::WriteData);
        EXPECT_NE(write, nullptr);
        return ResultsLinesOf([write] {
            if (write) write->trigger();
        });
    }
    // The first column of the first row a query of the table file gives ("" for none).
    std::string storedText(const char* query) const {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, query, -1, &st, nullptr);
        std::string text;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return text;
    }
    QString Status() const { return h->Frame()->StatusMessage(); }
    // A key as the user gives it to whatever holds the focus (the grid or its cell editor).
    static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        input::Press(focus, key, mods);
    }
    // The text typed into the grid's cell, ended with Enter.
    static void TypeInto(CqVanduCug* ctrl, int col, int row, const char* text) {
        ctrl->GotoCell(col, row);
        input::Focus(ctrl->GetGridArea());
        for (const char* c = text; *c; ++c) {
            const QChar ch = QChar::fromLatin1(*c);
            input::Press(QApplication::focusWidget(), ch.toUpper().unicode(), Qt::NoModifier,
                         QString(ch));
        }
        Key(Qt::Key_Return);
        if (ctrl->IsEditing()) Key(Qt::Key_Escape); // the next row's editor, left empty
    }
    int storedRows() const {
        const std::string n = storedText("SELECT count(*) FROM items");
        return n.empty() ? -1 : std::stoi(n);
    }
    std::string storedName(int id) const {
        return storedText(("SELECT name FROM items WHERE id = " + std::to_string(id)).c_str());
    }

    // A second table, prices, open beside the grid of items and joined into it by id with Add
    // Columns (Data > Join): the grid gets the column price.
    // Joins the column `column` of another table to the grid by id.
    // `before`: the definitions of columns the prices table has between its key and the price.
    void JoinPrices(CqVanduGridDoc* grid, const std::string& column = "price",
                    const std::string& before = "") {
        const std::string prices = dir.path().toStdString() + "/prices.db";
        const std::string statements = "CREATE TABLE prices (id INTEGER PRIMARY KEY, " + before +
                                       "\"" + column +
                                       "\" REAL);"
                                       "INSERT INTO prices (id, \"" +
                                       column + "\") VALUES (1, 0.5), (2, 0.25);";
        Sql(prices, statements.c_str());
        CqVanduGridDoc* source = OpenData(prices);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source, grid);
        JoinBy(grid, "id", column);
    }
    // Data > Join of the grid opened last into `grid` with Add Columns, paired by `key` (the
    // grid's column `gridKey`, by default of that name too).
    void JoinBy(CqVanduGridDoc* grid, const std::string& key, const std::string& column,
                std::string gridKey = {}) {
        if (gridKey.empty()) gridKey = key;
        h->app->ActivateDocument(grid, true);
        CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
        const auto kept = dialogs.join;
        dialogs.join = [key](CqVanduJoinDlgModel& m) {
            m.m_opt.nJoinType = CqVanduTableOptions::joinRelation;
            m.m_opt.bUpdate = false;
            m.m_opt.bOuter = false;
            m.m_opt.bAddColumns = true;
            m.m_opt.bEntireRow = m.m_opt.bEntireColumn = true;
            m.SetFrom(0);
            const auto& keys = m.KeyList();
            m.m_nKey = int(std::find(keys.begin(), keys.end(), key) - keys.begin());
            return m.Enabled(CqVanduJoinDlgModel::idOk);
        };
        grid->GetGridCtrl()->GotoCell(grid->GridColFromLabel(gridKey), 0);
        QAction* join = DataItem(grid, tablecmd::Join);
        ASSERT_NE(join, nullptr);
        join->trigger();
        dialogs.join = kept;
        ASSERT_GE(grid->GridColFromLabel(column), 0) << "the Join added the column";
    }

    RegisteredDocumentTypes type{kGridType};
    QTemporaryDir dir;
    std::string dbPath;
    std::unique_ptr<AppHarness> h;
};

} // namespace

TEST_F(WriteDataMenu, NoToTheDeleteQuestionWritesNothing) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    QRb flags = grid->m_rblLink.getat(0);
    flags.set(QRb(kUpdateFlags, kDeleteUnmatchedRows));
    grid->m_rblLink.setat(0, flags);
    // The user deletes the second row (Alt+Del) and changes the first.
    ASSERT_TRUE(grid->SendSetCell(QRb("BOLT"), grid->GridColFromLabel("name"), 0));
    grid->GetGridCtrl()->GotoCell(0, 1);
    input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(grid->GetRowCount(), 2);

    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook no([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDNO;
    });
    QAction* write = DataItem(grid, gridcmd::WriteData);
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled());
    write->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Write Data will delete 1 row (id 2) of items that are not in the grid (rows a "
              "filter removed count too). Delete them?");
    EXPECT_EQ(storedRows(), 3);
    EXPECT_EQ(storedName(1), "bolt");
}

// Several rows deleted in the grid: the question names the keys of the first three and counts
// the rest.
TEST_F(WriteDataMenu, TheDeleteQuestionNamesTheFirstKeysAndCountsTheRest) {
    Sql(dbPath, "INSERT INTO items VALUES (4, 'pin'), (5, 'rivet'), (6, 'stud');");
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    QRb flags = grid->m_rblLink.getat(0);
    flags.set(QRb(kUpdateFlags, kDeleteUnmatchedRows));
    grid->m_rblLink.setat(0, flags);
    for (int n = 0; n < 5; ++n) { // Alt+Del on the first row, five times: 6 is left
        grid->GetGridCtrl()->GotoCell(0, 0);
        input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    }
    ASSERT_EQ(grid->GetRowCount(), 1);
    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook no([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDNO;
    });
    DataItem(grid, gridcmd::WriteData)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, std::vector<std::string>{
                         "Write Data will delete 5 rows (id 1, id 2, id 3 and 2 more) of items "
                         "that are not in the grid (rows a filter removed count too). Delete "
                         "them?"});
    EXPECT_EQ(storedRows(), 6);
}

// A row deleted in the grid that the write keeps (Delete Unmatched Rows off, as a new link has
// it): the sentence that says so stands on the status bar once the write is over, not only among
// the Results lines.
TEST_F(WriteDataMenu, ARowTheWriteKeptIsNamedOnTheStatusBarAfterTheWrite) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    grid->GetGridCtrl()->GotoCell(0, 1);
    input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(grid->GetRowCount(), 2);
    const std::vector<std::string> said = WriteData(grid);
    const std::string kept =
        "1 row deleted in the grid was kept in the table (Delete Unmatched (Outer) Rows is off).";
    EXPECT_NE(std::find(said.begin(), said.end(), kept), said.end())
        << ::testing::PrintToString(said);
    EXPECT_EQ(Status().toStdString(), kept);
    EXPECT_EQ(storedRows(), 3);
}

// Each line of a write stands once on the Results page: the key the rows pair by among them.
TEST_F(WriteDataMenu, EachLineOfAWriteStandsOnceOnTheResultsPage) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    TypeInto(grid->GetGridCtrl(), 1, 0, "screw");
    const std::vector<std::string> said = WriteData(grid);
    EXPECT_EQ(storedText("SELECT name FROM items WHERE id = 1"), "screw");
    EXPECT_EQ(std::count(said.begin(), said.end(), "Key columns (PrimaryKey): id."), 1)
        << ::testing::PrintToString(said);
    for (size_t i = 1; i < said.size(); ++i)
        EXPECT_NE(said[i], said[i - 1]) << ::testing::PrintToString(said);
}

// A row the table refuses to delete (a trigger stands in its way) is named by its key: the grid
// shows the row no more, and its place in the table is not the one the grid gave it.
TEST_F(WriteDataMenu, ARowTheTableRefusesToDeleteIsNamedByItsKey) {
    Sql(dbPath, "UPDATE items SET id = id * 10;"
                "CREATE TRIGGER keep BEFORE DELETE ON items WHEN old.id = 30 "
                "BEGIN SELECT RAISE(ABORT, 'washers stay'); END;");
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    QRb flags = grid->m_rblLink.getat(0);
    flags.set(QRb(kUpdateFlags, kDeleteUnmatchedRows));
    grid->m_rblLink.setat(0, flags);
    // The first and the last rows go (Alt+Del on each): the grid has one row left.
    grid->GetGridCtrl()->GotoCell(0, 2);
    input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    grid->GetGridCtrl()->GotoCell(0, 0);
    input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(grid->GetRowCount(), 1);

    fw::ScopedMessageBoxHook yes([](const fw::MessageBoxRequest&) { return IDYES; });
    QAction* write = DataItem(grid, gridcmd::WriteData);
    ASSERT_NE(write, nullptr);
    const std::vector<std::string> said = ResultsLinesOf([write] { write->trigger(); });
    EXPECT_NE(
        std::find(said.begin(), said.end(), "Could not Delete (External) Row 3 (key: id 30)."),
        said.end())
        << ::testing::PrintToString(said);
    EXPECT_EQ(storedRows(), 3) << "the write is all or nothing";
}

// An Access file's grid takes no edits from keys, and says why; Write Data
// chosen from its Data menu is refused at once with the one sentence on the Results page, no
// question asked, and the file keeps its bytes.
TEST_F(WriteDataMenu, AnAccessGridIsRefusedAtOnceAndTheFileKeepsItsBytes) {
    const std::string shared = std::string(KELVO_SHARED_DATA) + "/access/DateTestDatabase.mdb";
    if (!std::filesystem::exists(shared)) GTEST_SKIP() << "the shared Access files are not there";
    const std::string path = dir.path().toStdString() + "/dates.mdb";
    std::filesystem::copy_file(shared, path);
    auto bytes = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    CqVanduGridDoc* grid = OpenData(path);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 6);
    // Said when the grid opens, before the user makes an edit the file cannot take.
    const std::string readOnly = "Access files are read-only here: the grid opens read-only, and "
                                 "its edits cannot be written back to the file.";
    EXPECT_EQ(Status().toStdString(), readOnly);
    const int column = grid->GridColFromLabel("ShortTextCol");
    const std::string shown = static_cast<std::string>(grid->GetCellValue(column, 0, true));
    // Typing into a cell, Del and Alt+Shift+Down (append a row) are refused with the reason; the
    // grid stays as read.
    const std::string refusal = "Access files are read-only here. The grid takes no edits.";
    h->RunIdle();
    TypeInto(grid->GetGridCtrl(), column, 0, "changed");
    EXPECT_FALSE(grid->GetGridCtrl()->IsEditing());
    EXPECT_EQ(Status().toStdString(), refusal);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(column, 0, true)), shown);
    EXPECT_EQ(grid->GetRowCount(), 6);
    EXPECT_FALSE(grid->IsModified());

    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook any([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDYES;
    });
    QAction* write = DataItem(grid, gridcmd::WriteData);
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled());
    const std::vector<std::string> lines = ResultsLinesOf([write] { write->trigger(); });
    EXPECT_TRUE(asked.empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Access files are read-only here.");
    EXPECT_EQ(bytes(), before);
}

// The Access grid's read-only notice is about that grid: a click on the tab of another grid
// leaves the status bar saying Ready, not the notice.
TEST_F(WriteDataMenu, TheAccessNoticeLeavesTheStatusBarForAnotherGrid) {
    const std::string shared = std::string(KELVO_SHARED_DATA) + "/access/DateTestDatabase.mdb";
    if (!std::filesystem::exists(shared)) GTEST_SKIP() << "the shared Access files are not there";
    const std::string path = dir.path().toStdString() + "/dates.mdb";
    std::filesystem::copy_file(shared, path);
    CqVanduGridDoc* other = OpenData(dbPath);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(OpenData(path), nullptr);
    ASSERT_EQ(Status().toStdString().rfind("Access files are read-only here", 0), 0u)
        << Status().toStdString();
    h->Frame()->TabClient().UpdateTabs();
    QTabBar* tabs = h->Frame()->TabClient().GetTabBar();
    ASSERT_NE(tabs, nullptr);
    int index = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).startsWith(QString::fromStdString(other->GetTitle()))) index = i;
    ASSERT_GE(index, 0);
    const QPoint at = tabs->tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &release);
    QCoreApplication::processEvents();
    h->RunIdle();
    ASSERT_EQ(h->app->GetActiveDocument(), other);
    EXPECT_EQ(Status().toStdString(), "Ready");
}

// A Join that brought another table's column into the grid: Write Data names the column, says
// where it came from and what to do, and writes nothing.
TEST_F(WriteDataMenu, AfterAJoinAddedAColumnItSaysWhichAndWritesNothing) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->SendSetCell(QRb("BOLT"), grid->GridColFromLabel("name"), 0));
    ASSERT_NO_FATAL_FAILURE(JoinPrices(grid));

    const std::vector<std::string> said = WriteData(grid);
    const std::string reason = "Nothing was written: the table has no column price; a Join added "
                               "it from another grid. Delete it in Grid > Columns... and Write "
                               "Data again, or copy the grid (Data > Copy...) to keep it. A "
                               "joined grid is written whole only as a new table: a new table "
                               "name with Create Table checked (Data > Data Link..., Update - "
                               "Advanced).";
    EXPECT_NE(std::find(said.begin(), said.end(), reason), said.end())
        << ::testing::PrintToString(said);
    for (const char* old : {"Duplicate ordinal", "Data Ordinals", "not prepared"})
        for (const std::string& line : said)
            EXPECT_EQ(line.find(old), std::string::npos) << line;
    EXPECT_EQ(storedName(1), "bolt");
}

// After a Join added price: the status bar says in short why Write Data wrote nothing, Results
// says it whole. Grid > Columns... opens the joined grid's columns without an error, and OK
// records only the column added there; the column deleted there as the refusal advises, Write
// Data writes the table's own columns.
TEST_F(WriteDataMenu, AJoinedGridsColumnsOpenAsTheyAreAndTheRefusalIsShortOnTheStatusBar) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->SendSetCell(QRb("BOLT"), grid->GridColFromLabel("name"), 0));
    JoinPrices(grid);
    const std::vector<std::string> said = WriteData(grid);
    EXPECT_EQ(h->Frame()->StatusMessage().toStdString(),
              "Nothing was written: a Join added column price (see Results).");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().rfind("Nothing was written: the table has no column price; a Join", 0),
              0u)
        << ::testing::PrintToString(said);

    // Columns as the dialog's OK gives them back: first with a new column, then without price.
    static std::string recorded;
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const auto record = manager.pfnCommand;
    manager.pfnCommand = [](const char* line) { recorded += std::string(line) + "\n"; };
    for (const bool addColumn : {true, false}) {
        SCOPED_TRACE(addColumn ? "a column added" : "price deleted");
        recorded.clear();
        std::vector<std::string> opened;
        QTimer::singleShot(0, [&] {
            auto* dialog =
                qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QRbl& columns = dialog->model().m_rblColumns;
            if (addColumn) {
                columns.append(QRb(colcode::Label, "note"));
            } else {
                for (int i = columns.count(); i-- > 0;)
                    if (static_cast<std::string>(columns.getat(i).find(colcode::Label)) == "price")
                        columns.delat(i);
            }
            dialog->accept();
        });
        const std::vector<std::string> lines = ResultsLinesOf([&] {
            QAction* item =
                input::MenuItem(dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame())
                                    ->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                                {"G&rid"}, gridcmd::Columns);
            ASSERT_NE(item, nullptr);
            item->trigger();
        });
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("rdinal"), std::string::npos) << line;
        EXPECT_NE(recorded.find(addColumn ? "Grid.Columns.Add" : "Grid.Columns.Remove 3"),
                  std::string::npos)
            << recorded;
        EXPECT_EQ(recorded.find(".Remove 90"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find("Grid.Columns.Assign"), std::string::npos) << recorded;
    }
    manager.pfnCommand = record;
    ASSERT_LT(grid->GridColFromLabel("price"), 0);
    WriteData(grid);
    EXPECT_EQ(storedName(1), "BOLT");
}

// A Join that matched a column of the other table by its name and added the ones around it
// leaves the grid's ordinals with a gap (the other table's fifth column, no fourth): Grid >
// Columns... opens without a word about ordinals, and OK records no removal of them.
TEST_F(WriteDataMenu, ColumnsOfAJoinThatLeftAGapInTheOrdinalsOpenAndCloseQuietly) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_NO_FATAL_FAILURE(JoinPrices(grid, "price", "a TEXT, b TEXT, name TEXT, "));
    static std::string recorded;
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const auto record = manager.pfnCommand;
    manager.pfnCommand = [](const char* line) { recorded += std::string(line) + "\n"; };
    recorded.clear();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->model().m_rblColumns.append(QRb(colcode::Label, "note"));
        dialog->accept();
    });
    const std::vector<std::string> lines = ResultsLinesOf([&] {
        QAction* item =
            input::MenuItem(dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame())
                                ->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                            {"G&rid"}, gridcmd::Columns);
        ASSERT_NE(item, nullptr);
        item->trigger();
    });
    manager.pfnCommand = record;
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("rdinal"), std::string::npos) << line;
    EXPECT_NE(recorded.find("Grid.Columns.Add"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find(".Remove 90"), std::string::npos) << recorded;
    // Write Data names what the Join brought and says what to do, not a word about ordinals.
    const std::vector<std::string> said = WriteData(grid);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().rfind("Nothing was written: the table has no columns ", 0), 0u)
        << ::testing::PrintToString(said);
    for (const std::string& line : said)
        EXPECT_EQ(line.find("rdinal"), std::string::npos) << line;
}

// A PostgreSQL grid of cities with the countries joined in by their code, which brings the
// countries' key: Write Data to the cities' table says that a joined grid is written whole only
// as a new table, and how; so written, the new table holds every column with the cities' key.
TEST_F(WriteDataMenu, AJoinedPostgresGridIsWrittenOnlyAsANewTableAndSaysHow) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    ASSERT_TRUE(direct);
    direct.exec("DROP TABLE IF EXISTS jnew; DROP TABLE IF EXISTS jcity;"
                "DROP TABLE IF EXISTS jcountry;"
                "CREATE TABLE jcountry (code char(3) PRIMARY KEY, name text, continent text);"
                "CREATE TABLE jcity (id serial PRIMARY KEY, name text, countrycode char(3) "
                "REFERENCES jcountry, population integer);"
                "INSERT INTO jcountry VALUES ('NLD', 'Netherlands', 'Europe'),"
                " ('JPN', 'Japan', 'Asia');"
                "INSERT INTO jcity (name, countrycode, population) VALUES ('Amsterdam', 'NLD', "
                "731200), ('Tokyo', 'JPN', 7980230);");
    const std::string udl = dir.path().toStdString() + "/world.udl";
    std::ofstream(udl) << "[oledb]\n; Everything after this line is an OLE DB initstring\n"
                       << pg.engineConnection() << "\n";
    CqVanduGridDoc* city = OpenTable(udl, "jcity");
    ASSERT_NE(city, nullptr);
    CqVanduGridDoc* country = OpenTable(udl, "jcountry");
    ASSERT_NE(country, nullptr);
    ASSERT_NE(city, country);
    ASSERT_NO_FATAL_FAILURE(JoinBy(city, "code", "continent", "countrycode"));

    const std::vector<std::string> said = WriteData(city);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("A joined grid is written whole only as a new table: a new table "
                               "name with Create Table checked"),
              std::string::npos)
        << said.back();
    for (const std::string& line : said)
        EXPECT_EQ(line.find("Primary Key"), std::string::npos) << line;

    // As the refusal says: a new table name, Create Table checked.
    QRb props = city->m_rblLink.getat(0);
    props.set(QRb(kUpdateFlags, kCreateTable));
    city->m_rblLink.setat(0, props);
    QRb table = city->m_rblLink.getat(1);
    table.set(QRb(1, std::string("jnew")));
    city->m_rblLink.setat(1, table);
    const std::vector<std::string> written = WriteData(city);
    for (const std::string& line : written)
        EXPECT_EQ(line.find("Primary Key"), std::string::npos) << line;
    EXPECT_EQ(
        direct.query("SELECT name, countrycode, code, continent FROM jnew ORDER BY id"),
        (enginetest::Rows{{"Amsterdam", "NLD", "NLD", "Europe"}, {"Tokyo", "JPN", "JPN", "Asia"}}))
        << ::testing::PrintToString(written);
    EXPECT_EQ(direct.query("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON "
                           "a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) WHERE "
                           "i.indrelid = 'jnew'::regclass AND i.indisprimary"),
              (enginetest::Rows{{"id"}}));
    EXPECT_EQ(direct.query("SELECT count(*) FROM jcity"), (enginetest::Rows{{"2"}}));
    direct.exec("DROP TABLE IF EXISTS jnew; DROP TABLE jcity; DROP TABLE jcountry;");
}

// The column a Join added is named on the status bar as it is spelt, in any language.
TEST_F(WriteDataMenu, TheRefusalAfterAJoinNamesAColumnOfAnyLanguageAsSpelt) {
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->SendSetCell(QRb("BOLT"), grid->GridColFromLabel("name"), 0));
    JoinPrices(grid, "Größe");
    WriteData(grid);
    EXPECT_EQ(h->Frame()->StatusMessage().toStdString(),
              "Nothing was written: a Join added column Größe (see Results).");
}

// A grid of a view: the first thing Write Data says is that a view cannot be changed.
TEST_F(WriteDataMenu, AGridOfAViewSaysFirstThatAViewCannotBeChanged) {
    const std::string viewDb = dir.path().toStdString() + "/view.db";
    Sql(viewDb, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                "INSERT INTO t VALUES (1, 'one'), (2, 'two');"
                "CREATE VIEW v AS SELECT name FROM t;");
    // The table and the view are offered: the view is chosen.
    fw::ScopedMessageBoxHook none([](const fw::MessageBoxRequest&) { return IDOK; });
    CqVanduGridDoc* grid = nullptr;
    {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                        if (auto* list = dialog->findChild<QListWidget*>()) {
                            const auto found = list->findItems("v", Qt::MatchStartsWith);
                            if (!found.isEmpty()) list->setCurrentItem(found.front());
                        }
                        for (QPushButton* button : dialog->findChildren<QPushButton*>())
                            if (button->text().remove('&') == "OK") button->click();
                    }
            },
            Qt::QueuedConnection);
        grid = OpenData(viewDb);
    }
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 2);
    ASSERT_TRUE(grid->SendSetCell(QRb("ONE"), 0, 0));
    const std::vector<std::string> said = WriteData(grid);
    ASSERT_FALSE(said.empty());
    const auto first = std::find_if(said.begin(), said.end(), [](const std::string& line) {
        return line.find("Nothing was written") != std::string::npos ||
               line.find("Key") != std::string::npos;
    });
    ASSERT_NE(first, said.end()) << ::testing::PrintToString(said);
    EXPECT_EQ(*first, "Nothing was written: v is a view, and a view cannot be changed. To keep "
                      "the grid's changes, save the grid, or write them to a table.")
        << ::testing::PrintToString(said);
}

// Grid > Columns... (Ctrl+L), + (a new data column), OK: the grid counts the column as unwritten
// (Reload asks first). Values typed into it are written with it by Ctrl+W, and a later edit in
// that column alone is written too.
TEST_F(WriteDataMenu, ValuesTypedIntoAColumnAddedInTheGridAreWritten) {
    h->Frame()->show();
    CqVanduGridDoc* grid = OpenData(dbPath);
    ASSERT_NE(grid, nullptr);
    CqVanduCug* ctrl = grid->GetGridCtrl();
    ASSERT_NE(ctrl, nullptr);
    // The dialog, once it shows: + then OK (looked for until it is there and gone).
    QTimer answer;
    answer.setInterval(20);
    bool pressedPlus = false;
    QObject::connect(&answer, &QTimer::timeout, [&pressedPlus] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            for (QAction* a : dialog->findChildren<QAction*>())
                if (!pressedPlus &&
                    a->objectName() == QString::number(CqVanduGridColumnListCtrl::kNewDataColumn)) {
                    pressedPlus = true;
                    a->trigger();
                    return;
                }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (pressedPlus && b->objectName() == QString::number(colctl::OK)) {
                    b->click();
                }
        }
    });
    answer.start();
    input::Focus(ctrl->GetGridArea());
    Key(Qt::Key_L, Qt::ControlModifier);
    answer.stop();
    const int added = grid->GridColFromLabel("NewData3");
    ASSERT_GE(added, 0) << "the dialog added the column";
    // The new column is a change to write: Reload first asks whether to write it (Cancel keeps
    // it).
    std::vector<std::string> asked;
    h->answer = [&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDCANCEL;
    };
    input::Focus(ctrl->GetGridArea());
    Key(Qt::Key_R, Qt::ControlModifier);
    h->answer = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("Reload replaces the changes"), 0u) << asked[0];
    ASSERT_EQ(grid->GridColFromLabel("NewData3"), added);

    TypeInto(ctrl, added, 0, "gui1");
    TypeInto(ctrl, added, 1, "gui2");
    ASSERT_EQ(static_cast<std::string>(grid->GetCellValue(added, 1, true)), "gui2");

    const auto writeWithCtrlW = [&] {
        return ResultsLinesOf([&] {
            input::Focus(ctrl->GetGridArea());
            Key(Qt::Key_W, Qt::ControlModifier);
        });
    };
    std::vector<std::string> said = writeWithCtrlW();
    EXPECT_EQ(storedText("SELECT group_concat(coalesce(NewData3, '-'), ',') FROM "
                         "(SELECT NewData3 FROM items ORDER BY id)"),
              "gui1,gui2,-")
        << ::testing::PrintToString(said);
    EXPECT_FALSE(grid->HasUnwrittenChanges());

    TypeInto(ctrl, added, 2, "gui3");
    said = writeWithCtrlW();
    EXPECT_EQ(storedText("SELECT NewData3 FROM items WHERE id = 3"), "gui3")
        << ::testing::PrintToString(said);
    EXPECT_EQ(storedName(3), "washer");
}

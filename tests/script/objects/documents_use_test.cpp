// Documents.Use with the real OLE DB plug-in loaded from the build's Agent folder: a data file
// opens as a new grid through the agent that claims it (a table of the file named or not), a
// file no agent claims is refused with the reason, the line Open Data records replays through it,
// and the grid's DataRead and DataWrite read and write the file.
#include "tests/script/objects/object_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/file_dialog.h"
#include "platform/toolbox/history_ctrl.h"
#include "tests/oledb/odbc_fixture.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace objtest {
namespace {

class DocumentsUse : public ObjectModel {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h.Restart({}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
        ObjectModel::SetUp();
        h.RunIdle();
        ASSERT_NE(h.app->FindAgent("OleDb", true), nullptr);
        path = dir.path().toStdString() + "/shop.db";
        Sql(path, "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);"
                  "INSERT INTO goods VALUES (1, 'tea'), (2, 'rice');");
    }
    void Sql(const std::string& file, const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string Scalar(const char* query) {
        sqlite3* db = nullptr;
        std::string value;
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }
    CqVanduGridDoc* ActiveGrid() const {
        return dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    }
    std::string Quoted(const std::string& text) const { return "\"" + text + "\""; }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(DocumentsUse, OpensTheFileThroughItsAgent) {
    std::string failure;
    EXPECT_EQ(
        Eval("Set d = App.Documents.Use(" + Quoted(path) + ")", "d.NumRows", nullptr, &failure)
            .convertedTo(VT_I4)
            .lVal,
        2)
        << failure;
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_pAgent, h.app->FindAgent("OleDb", true));
    EXPECT_EQ(grid->GetTitle(), "goods");

    // An empty table name leaves the choice to the agent (the only table); in a file of two
    // tables the one named.
    EXPECT_EQ(Text("App.Documents.Use(" + Quoted(path) + ", \"\").NumRows"), "2");
    const std::string office = dir.path().toStdString() + "/office.db";
    Sql(office, "CREATE TABLE desks (n INTEGER); CREATE TABLE staff (who TEXT);"
                "INSERT INTO staff VALUES ('ana'), ('bo'), ('cy');");
    EXPECT_EQ(Eval("Set d = App.Documents.Use(" + Quoted(office) + ", \"staff\")",
                   "d.NumRows & \"|\" & d.Cell(1, 3)", nullptr, &failure)
                  .toUtf8(),
              "3|cy")
        << failure;

    // A desktop link to the file opens the file.
    const std::string link = dir.path().toStdString() + "/shop.desktop";
    ASSERT_TRUE(desktop::WriteDesktopShortcut(link, {path, "", ""}));
    EXPECT_EQ(Text("App.Documents.Use(" + Quoted(link) + ").NumRows"), "2");

    // A file no agent claims is refused with the reason.
    const std::string notes = dir.path().toStdString() + "/notes.xyz";
    std::ofstream(notes) << "x";
    EXPECT_NE(Run("Set d = App.Documents.Use(" + Quoted(notes) + ")")
                  .find("no agent reads files of this kind."),
              std::string::npos);

    // A device, a folder and a file whose bytes cannot be read are refused with their reason,
    // as Open refuses them, and make no grid.
    const std::size_t before = mgr->GetDocuments().size();
    const std::string folder = dir.path().toStdString();
    const std::pair<std::string, std::string> refused[] = {
        {"/dev/zero", "/dev/zero is a device, not a file that can be opened."},
        {folder, folder + " is a folder, not a file that can be opened."},
        {"/", "/ is a folder, not a file that can be opened."},
        {"/proc/self/mem", "Could not open /proc/self/mem: Input/output error."},
    };
    for (const auto& [file, reason] : refused) {
        const std::string error = Run("Set d = App.Documents.Use(" + Quoted(file) + ")");
        EXPECT_NE(error.find(": " + reason), std::string::npos) << file << ": " << error;
    }
    EXPECT_EQ(mgr->GetDocuments().size(), before);
}

TEST_F(DocumentsUse, TheOpenDataLineReplaysAndTheGridReadsAndWritesTheFile) {
    {
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer a;
            a.ok = true;
            a.name = path;
            return a;
        });
        h.app->OnCmdMsg(ID_OPEN_DATA, 0, nullptr, nullptr);
    }
    CqVanduGridDoc* opened = ActiveGrid();
    ASSERT_NE(opened, nullptr);
    // The line a grid opened through an agent by Open Data records. (The grid holds it back
    // while the document manager makes the grid by type: see the closing note.)
    const std::string use = "App.Documents.Use " + sVbsLiteralStr(path, false);

    EXPECT_EQ(Run(use), "");
    CqVanduGridDoc* replayed = ActiveGrid();
    ASSERT_NE(replayed, nullptr);
    ASSERT_NE(replayed, opened);
    EXPECT_TRUE(replayed->m_rblRows == opened->m_rblRows);
    EXPECT_TRUE(replayed->m_rblColumns == opened->m_rblColumns);

    // True only when reading again changed the rows.
    EXPECT_EQ(Text("Grid.DataRead", replayed), "False");
    Sql(path, "INSERT INTO goods VALUES (3, 'salt');");
    EXPECT_EQ(Text("Grid.DataRead", replayed), "True");
    EXPECT_EQ(replayed->GetRowCount(), 3);
    EXPECT_EQ(Text("Grid.DataRead", replayed), "False");

    // DataWrite puts a changed cell back into the file.
    EXPECT_EQ(Run("Grid.Cell(\"name\", 3) = \"sea salt\" : Grid.DataWrite", replayed), "");
    EXPECT_EQ(Scalar("SELECT name FROM goods WHERE id = 3"), "sea salt");
}

// A PostgreSQL table through a data link file: its booleans reach the script as Booleans (a NULL
// as Null, with no text), and every text the server reads as a boolean goes back as that
// boolean; a NaN the script read goes back into a cell, so that copying the row holding it
// works; a number its `real` column cannot hold is refused at the put, and nothing of it is
// written.
TEST_F(DocumentsUse, PostgresBooleansNaNAndSingleRealsGoBackAsTheyAre) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "script_values_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table +
                " (id integer PRIMARY KEY, yes boolean, d double precision, s real)");
    direct.exec("INSERT INTO " + table +
                " VALUES (1, true, 'NaN', 1.5), (2, false, 2, 2.5), (3, NULL, 3, 3.5)");
    const std::string link = dir.path().toStdString() + "/pg.udl";
    std::string error;
    ASSERT_TRUE(
        dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
        << error;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(link, false) + ", " +
                  sVbsLiteralStr(table, false)),
              "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Text("VarType(Grid.Cell(\"yes\", 1)) & \"|\" & Grid.Cell(\"yes\", 1) & \"|\" & "
                   "Grid.Cell(\"yes\", 2) & \"|\" & TypeName(Grid.Cell(\"yes\", 3)) & \"|\" & "
                   "Len(Grid.CellText(\"yes\", 3))",
                   grid),
              "11|True|False|Null|0");
    const std::string refused = Run("Grid.Cell(\"s\", 2) = \"1e39\"", grid);
    EXPECT_NE(refused.find("is out of the range of column \"s\""), std::string::npos) << refused;
    EXPECT_EQ(Run("Grid.Cell(\"yes\", 1) = \"f\" : Grid.Cell(\"yes\", 2) = \"TRUE\" : "
                  "Grid.Cell(\"yes\", 3) = \"yes\" : Grid.Cell(\"d\", 2) = Grid.Cell(\"d\", 1) : "
                  "Grid.DataWrite",
                  grid),
              "");
    EXPECT_EQ(direct.query("SELECT id, yes::text, d::text, s::text FROM " + table + " ORDER BY id"),
              (enginetest::Rows{{"1", "false", "NaN", "1.5"},
                                {"2", "true", "NaN", "2.5"},
                                {"3", "true", "3", "3.5"}}));
    direct.exec("DROP TABLE IF EXISTS " + table);
}

// A write or read of the data that fails is a script error with the first message it reported,
// and the Results page keeps its lines; a file no agent can read is an error as well.
TEST_F(DocumentsUse, DataMembersThatFailRaiseTheirFirstMessage) {
    Sql(path, "CREATE TABLE short (id INTEGER PRIMARY KEY, name TEXT CHECK (length(name) < 5));"
              "INSERT INTO short VALUES (1, 'tea');");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"short\""), "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();

    const int before = results->GetLineCount();
    const std::string write = Run("Grid.Cell(\"name\", 1) = \"green tea\" : Grid.DataWrite", grid);
    ASSERT_NE(write, "");
    EXPECT_EQ(write.rfind(std::to_string(int(E_FAIL)) + ": ", 0), 0u) << write;
    const std::string text = write.substr(write.find(": ") + 2);
    EXPECT_FALSE(text.empty());
    bool onResults = false;
    for (int i = before; i < results->GetLineCount(); ++i)
        onResults = onResults || results->GetLineText(i).toStdString() == text;
    EXPECT_TRUE(onResults) << text;

    Sql(path, "DROP TABLE short;");
    const std::string read = Run("x = Grid.DataRead", grid);
    EXPECT_EQ(read.rfind(std::to_string(int(E_FAIL)) + ": ", 0), 0u) << read;

    const std::string broken = dir.path().toStdString() + "/broken.db";
    std::ofstream(broken) << "this is no database at all, just text in a file named .db";
    const std::string use = Run("Set d = App.Documents.Use(" + Quoted(broken) + ")");
    EXPECT_NE(use, "") << "a data file that cannot be read is an error, not Nothing";
}

// A refused write gives the script the source's reason, not the status of each refused cell
// that comes before it on Results; the statuses stay on Results, a long value in them cut short.
TEST_F(DocumentsUse, AFailedWriteRaisesTheReasonAndQuotesLongValuesShort) {
    Sql(path, "CREATE TABLE tskip (id INTEGER PRIMARY KEY, v TEXT CHECK (length(v) < 5000));"
              "CREATE TRIGGER kept BEFORE UPDATE ON tskip WHEN new.v = 'skip' "
              "BEGIN SELECT RAISE(IGNORE); END;"
              "INSERT INTO tskip VALUES (1, 'a'), (2, 'b');");
    const std::string longValue(9000, 'w');
    struct Case {
        const char* name;
        std::string value;
        const char* reason; // the start of the error text
    };
    const Case cases[] = {
        {"a trigger skips the row", "skip", "A trigger of \"tskip\" skipped the row with id 2"},
        {"a CHECK refuses the value", longValue, "CHECK constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"tskip\""), "");
        CqVanduGridDoc* grid = ActiveGrid();
        ASSERT_NE(grid, nullptr);
        CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
        const int before = results->GetLineCount();
        const std::string error = Run("Grid.Cell(\"v\", 2) = \"" + c.value + "\" : Grid.DataWrite", grid);
        const std::string text = error.substr(error.find(": ") + 2);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.rfind("Row ", 0), 0u) << text.substr(0, 200);
        bool status = false;
        for (int i = before; i < results->GetLineCount(); ++i) {
            const std::string line = results->GetLineText(i).toStdString();
            EXPECT_LT(line.size(), 400u) << line.substr(0, 200);
            status = status || line.rfind("Row 2: v: ", 0) == 0;
        }
        EXPECT_TRUE(status) << "the statuses stay on Results";
        EXPECT_EQ(Scalar("SELECT v FROM tskip WHERE id = 2"), "b");
        grid->OnCloseDocument();
    }
    // A value is quoted by its first 60 characters and "…".
    EXPECT_EQ(MessageValueText(longValue), std::string(60, 'w') + "\u2026");
    EXPECT_EQ(MessageValueText("short"), "short");
    EXPECT_EQ(MessageValueText(std::string(59, 'x') + "\u00e9\u00e9"),
              std::string(59, 'x') + "\u00e9\u2026");
}

// A table grid reloaded from a query that gives some of its rows: the rows pair by the grid's
// key when the query gives it, a query without the key is refused with its reason and leaves
// every row as it was, and a statement that gives no rows reads nothing and is no error.
TEST_F(DocumentsUse, AReloadFromAQueryPairsRowsByKeyOrIsRefused) {
    Sql(path, "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, price REAL);"
              "INSERT INTO products VALUES (1, 'green tea', 3), (2, 'coffee beans', 12),"
              "(3, 'black tea', 4), (4, 'honey', 8), (5, 'salt', 1);");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"products\""), "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 5);
    Sql(path, "UPDATE products SET price = price + 1 WHERE price > 5;");
    auto fromQuery = [&](const std::string& sql) {
        return Run("Set t = Grid.TableProperties : t(95) = 1 : t(3) = " + Quoted(sql) +
                       " : Set Grid.TableProperties = t",
                   grid);
    };
    auto prices = [&] {
        return Text("Grid.Cell(\"name\", 1) & \"=\" & Grid.Cell(\"price\", 1) & \";\" & "
                    "Grid.Cell(\"name\", 2) & \"=\" & Grid.Cell(\"price\", 2) & \";\" & "
                    "Grid.Cell(\"name\", 3) & \"=\" & Grid.Cell(\"price\", 3) & \";\" & "
                    "Grid.Cell(\"name\", 4) & \"=\" & Grid.Cell(\"price\", 4) & \";\" & "
                    "Grid.NumRows",
                    grid);
    };
    const std::string read = "green tea=3;coffee beans=12;black tea=4;honey=8;5";

    ASSERT_EQ(fromQuery("SELECT name, price FROM products WHERE price > 5"), "");
    const std::string refused = Run("x = Grid.DataRead(0)", grid);
    EXPECT_NE(refused.find("Could not Reload data: the query's rows cannot be matched to the "
                           "grid's rows, because the query gives no key column of the grid."),
              std::string::npos)
        << refused;
    EXPECT_EQ(prices(), read);
    // The key is there but at another place: the columns pair by place, and that is the reason.
    ASSERT_EQ(fromQuery("SELECT price, name, id FROM products WHERE price > 5"), "");
    const std::string misplaced = Run("x = Grid.DataRead(0)", grid);
    EXPECT_NE(misplaced.find("the query's columns pair with the grid's by their place, and the "
                             "query gives the key column \"id\" as its column 3 where the grid "
                             "reads it as column 1."),
              std::string::npos)
        << misplaced;
    EXPECT_EQ(prices(), read);

    ASSERT_EQ(fromQuery("SELECT id, price FROM products WHERE price > 5"), "");
    EXPECT_EQ(Text("Grid.DataRead(0)", grid), "True");
    EXPECT_EQ(prices(), "green tea=3;coffee beans=13;black tea=4;honey=9;5");

    ASSERT_EQ(fromQuery("UPDATE products SET name = name WHERE id = 0"), "");
    EXPECT_EQ(Text("Grid.DataRead(0)", grid), "False");
    EXPECT_EQ(prices(), "green tea=3;coffee beans=13;black tea=4;honey=9;5");
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    bool said = false;
    for (int i = 0; i < results->GetLineCount(); ++i)
        said = said || results->GetLineText(i).toStdString().find(
                           "Query did not produce a rowset.") != std::string::npos;
    EXPECT_TRUE(said);
}

// A column of the grid's own (added in the grid, not read) keeps its values with their rows when
// the query gives every row of the grid in another order: the rows pair by the grid's key, not
// by their places.
TEST_F(DocumentsUse, AReloadFromAQueryInAnotherOrderKeepsTheGridsOwnColumnWithItsRows) {
    Sql(path, "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, price REAL);"
              "INSERT INTO products VALUES (1, 'green tea', 3), (2, 'coffee beans', 12),"
              "(3, 'black tea', 4);");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"products\""), "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(Run("Set p = App.Utility.Properties : p(6) = \"note\" : Grid.Columns.Add p : "
                  "Grid.Cell(\"note\", 1) = \"green's\" : Grid.Cell(\"note\", 2) = \"coffee's\"",
                  grid),
              "");
    Sql(path, "UPDATE products SET price = 13 WHERE id = 2;");
    ASSERT_EQ(Run("Set t = Grid.TableProperties : t(95) = 1 : t(3) = \"SELECT id, name, price "
                  "FROM products ORDER BY price DESC\" : Set Grid.TableProperties = t",
                  grid),
              "");
    EXPECT_EQ(Text("Grid.DataRead(0)", grid), "True");
    std::string rows;
    for (int row = 1; row <= 3; ++row)
        rows += Text("Grid.Cell(\"name\", " + std::to_string(row) +
                         ") & \"/\" & Grid.Cell(\"note\", " + std::to_string(row) +
                         ") & \"/\" & Grid.Cell(\"price\", " + std::to_string(row) + ")",
                     grid) +
                ";";
    EXPECT_EQ(rows, "green tea/green's/3;coffee beans/coffee's/13;black tea//4;");
}

// An ordinal out of range set through Columns.Assign is reported and dropped from that column;
// the other columns keep theirs.
TEST_F(DocumentsUse, AnOrdinalOutOfRangeThroughColumnsAssignLeavesTheOthersTheirs) {
    Sql(path, "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, price REAL);"
              "INSERT INTO products VALUES (1, 'green tea', 3);");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"products\""), "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    const std::string ordinals =
        "Grid.Columns(\"id\")(90) & \";\" & Grid.Columns(\"name\")(90) & \";\" & "
        "Grid.Columns(\"price\")(90)";
    ASSERT_EQ(Text(ordinals, grid), "1;2;3");
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    const int before = results->GetLineCount();
    Run("Set c = Grid.Columns(\"price\") : c(90) = 9 : Grid.Columns.Assign \"price\", c", grid);
    std::string said;
    for (int i = before; i < results->GetLineCount(); ++i)
        said += results->GetLineText(i).toStdString() + "\n";
    EXPECT_NE(said.find("Ordinal value in column price out of range: 9."), std::string::npos)
        << said;
    EXPECT_EQ(Text(ordinals, grid), "1;2;");
}

// Cell tells a NULL (Null) from empty text, whatever the column's type, and a binary cell
// reads as its bytes; Null and bytes assigned come back the same way.
TEST_F(DocumentsUse, CellsGiveNullApartFromEmptyTextAndBinaryAsBytes) {
    Sql(path, "CREATE TABLE mixed (id INTEGER PRIMARY KEY, t TEXT, n INTEGER, b BLOB);"
              "INSERT INTO mixed VALUES (1, NULL, NULL, NULL), (2, '', 7, x'00FF41');");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"mixed\""), "");
    CqVanduGridDoc* grid = ActiveGrid();
    ASSERT_NE(grid, nullptr);
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"TypeName(Grid.Cell(\"t\", 1))", "Null"},
        {"TypeName(Grid.Cell(\"n\", 1))", "Null"},
        {"TypeName(Grid.Cell(\"b\", 1))", "Null"},
        {"TypeName(Grid.Cell(\"t\", 2)) & \"|\" & Len(Grid.Cell(\"t\", 2))", "String|0"},
        {"Grid.Cell(\"n\", 2)", "7"},
        {"TypeName(Grid.Cell(\"b\", 2)) & \"|\" & UBound(Grid.Cell(\"b\", 2))", "Byte()|2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.expression, grid), c.expected) << c.expression;
    std::string failure;
    EXPECT_EQ(Eval("v = Grid.Cell(\"b\", 2)", "v(0) & \"|\" & v(1) & \"|\" & v(2)", grid, &failure)
                  .toUtf8(),
              "0|255|65")
        << failure;

    ASSERT_EQ(Run("Grid.Cell(\"t\", 2) = Null : Grid.Cell(\"b\", 1) = Grid.Cell(\"b\", 2)", grid),
              "");
    EXPECT_EQ(Text("TypeName(Grid.Cell(\"t\", 2))", grid), "Null");
    EXPECT_EQ(Text("UBound(Grid.Cell(\"b\", 1))", grid), "2");
}

// The shared Access files open through Documents.Use as they open in Open Data: the one table of
// the .accdb without a choice (its saved queries are not offered: mdbtools cannot read them), the
// table of the .mdb named; numbers reach the script as numbers, NULL as Null, memo texts whole, and
// a DataWrite is refused. A boolean cell (a SQLite BOOLEAN column; PostgreSQL's boolean columns
// give the same cells) reaches the script as VBScript's True and False.
TEST_F(DocumentsUse, AccessFilesOpenWithTheirValues) {
    const std::string access = std::string(KELVO_SHARED_DATA) + "/access/";
    if (!std::filesystem::is_directory(access))
        GTEST_SKIP() << "the shared Access files are not there: " << access;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(access + "ASampleDatabase.accdb", false)),
              "");
    CqVanduGridDoc* assets = ActiveGrid();
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->GetTitle(), "Asset Items");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(access + "DateTestDatabase.mdb", false) +
                  ", \"DateTest\""),
              "");
    CqVanduGridDoc* dates = ActiveGrid();
    ASSERT_NE(dates, nullptr);
    struct Case {
        CqVanduGridDoc* grid;
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {assets, "Grid.NumRows", "65"},
        {assets, "Grid.Cell(\"Asset No\", 1)", "30050"},
        {assets, "TypeName(Grid.Cell(\"Warranty\", 1)) & \"|\" & Grid.Cell(\"Warranty\", 1)",
         "Long|12"},
        {assets, "Grid.Cell(\"Cost\", 1)", "1995.5000"},
        {assets, "Grid.Cell(\"Acquired\", 65)", "1999-10-27 00:00:00"},
        {assets, "TypeName(Grid.Cell(\"Comments\", 1))", "Null"},
        {dates, "Grid.NumRows", "6"},
        {dates, "TypeName(Grid.Cell(\"IDCol\", 6)) & \"|\" & Grid.Cell(\"IDCol\", 6)", "Long|6"},
        {dates, "Grid.Cell(\"LongTextCol\", 6) = \"New line\" & vbCrLf & \"in field\"", "True"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.expression, c.grid), c.expected) << c.expression;
    // A script's put is refused with the reason, and its DataWrite with the one sentence.
    const std::string put = Run("Grid.Cell(\"ShortTextCol\", 1) = \"x\"", dates);
    EXPECT_NE(put.find("Access files are read-only here. The grid takes no edits."),
              std::string::npos)
        << put;
    EXPECT_EQ(Text("Grid.Cell(\"ShortTextCol\", 1)", dates), "Hello");
    EXPECT_FALSE(dates->IsModified());
    const std::string write = Run("Grid.DataWrite", dates);
    EXPECT_NE(write.find("Access files are read-only here."), std::string::npos) << write;

    Sql(path, "CREATE TABLE flags (id INTEGER PRIMARY KEY, yes BOOLEAN);"
              "INSERT INTO flags VALUES (1, 1), (2, 0);");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"flags\""), "");
    CqVanduGridDoc* flags = ActiveGrid();
    ASSERT_NE(flags, nullptr);
    // A boolean cell reaches the script as a Boolean, VBScript's True or False.
    EXPECT_EQ(Text("TypeName(Grid.Cell(\"yes\", 1)) & \"|\" & Grid.Cell(\"yes\", 1) & \"|\" & "
                   "Grid.Cell(\"yes\", 2) & \"|\" & (Grid.Cell(\"yes\", 1) = True)",
                   flags),
              "Boolean|True|False|True");
}

} // namespace
} // namespace objtest

// Grid documents linked through the real OLE DB plug-in: a table opened into a grid, edited
// (a cell changed, a row appended, a row deleted) and written back, then read again from the
// database into a new grid and compared cell by cell; the same on PostgreSQL when the test
// cluster runs; a query grid; the four reloads; and the link kept in a grid file.
#include "tests/agent_oledb/agent_fixture.h"

#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_codes.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_fixture.h"

#include <unistd.h>

#include <algorithm>

using namespace agenttest;
using enginetest::SqliteFile;

namespace {

const char* const kItems =
    "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
    "INSERT INTO items VALUES (1, 'bolt', 10), (2, 'nut', 20), (3, 'washer', 30);";

CqVanduAgent* g_found = nullptr;
CqVanduAgent* findAgent(const std::string& name) {
    return name == "CqVanduAgentOleDb" || name == "OleDb" ? g_found : nullptr;
}

std::vector<std::string> lines;
void captureLine(const char* line) {
    lines.push_back(line ? line : "");
}

class GridLinkTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        g_found = agent;
        CqVanduGridDoc::SetAgentLookup(findAgent);
        CqVanduAgentManager::Instance().pfnCommand = captureLine;
        lines.clear();
    }
    void TearDown() override {
        CqVanduGridDoc::SetAgentLookup(nullptr);
        CqVanduAgentManager::Instance().pfnCommand = nullptr;
        AgentTest::TearDown();
    }

    // The table opened as a linked grid and saved as `file` in `folder`: the file's path.
    std::string savedGrid(const std::string& connect, const std::string& table,
                          const enginetest::TempFolder& folder, const std::string& file) {
        const std::string path = folder.file(file);
        EXPECT_TRUE(openGrid(connect, table)->OnSaveDocument(path));
        return path;
    }

    // A new grid of the agent over the connection and table (or query), read from the source.
    std::unique_ptr<CqVanduGridDoc> openGrid(const std::string& connect, const std::string& table,
                                             const std::string& query = {}) {
        auto doc = std::make_unique<CqVanduGridDoc>();
        doc->m_pAgent = agent;
        doc->m_rbGrid = QRb(gridcode::Agent, std::string("CqVanduAgentOleDb"));
        QRb tableProps(95, short(query.empty() ? 0 : 1));
        tableProps.append(QRb(query.empty() ? 1 : 3, query.empty() ? table : query));
        doc->m_rblLink.append(QRb(5, connect));
        doc->m_rblLink.append(tableProps);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }

    // The grid's cells as texts, row by row, in column order.
    static std::vector<std::vector<std::string>> cells(CqVanduGridDoc& doc) {
        std::vector<std::vector<std::string>> out;
        for (int r = 0; r < doc.GetRowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < doc.GetColCount(false); ++c)
                row.push_back(static_cast<std::string>(doc.GetCellValue(c, r, true)));
            out.push_back(row);
        }
        return out;
    }

    // Changes the grid: row 2 renamed, row 1 deleted, a row appended.
    static void edit(CqVanduGridDoc& doc) {
        const int name = doc.GridColFromLabel("name");
        const int id = doc.GridColFromLabel("id");
        const int qty = doc.GridColFromLabel("qty");
        ASSERT_TRUE(doc.SendSetCell(QRb("hex nut"), name, 1));
        ASSERT_TRUE(doc.SendMsg(1, QRb(0)));
        const int end = doc.GetRowCount();
        ASSERT_TRUE(doc.SendMsg(2, QRb(end)));
        ASSERT_TRUE(doc.SendSetCell(QRb("9"), id, end));
        ASSERT_TRUE(doc.SendSetCell(QRb("spring"), name, end));
        ASSERT_TRUE(doc.SendSetCell(QRb("90"), qty, end));
    }

    void roundTrip(const std::string& connect, const std::string& table) {
        auto doc = openGrid(connect, table);
        ASSERT_EQ(doc->GetRowCount(), 3);
        edit(*doc);
        QRb props = doc->m_rblLink.getat(0);
        props.set(QRb(94, long(0x10000))); // automatic key, delete the rows the grid lost
        doc->m_rblLink.setat(0, props);
        messages().clear();
        enginetest::Boxes yes(IDYES); // the delete of the row the grid lost is asked for
        ASSERT_TRUE(doc->WriteData());
        EXPECT_EQ(yes.count, 1);
        EXPECT_TRUE(said("Table Write"));
        EXPECT_EQ(lines.back(), "Grid.DataWrite");
        const auto written = cells(*doc);
        doc.reset();

        auto again = openGrid(connect, table);
        auto reread = cells(*again);
        // Rows come back in key order; the grid had them in its own order.
        std::sort(reread.begin(), reread.end());
        auto expected = written;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reread, expected);
        ASSERT_EQ(reread.size(), 3u);
    }
};

} // namespace

TEST_F(GridLinkTest, SqliteTableEditedWrittenBackAndReadAgain) {
    SqliteFile db("items.db", kItems);
    roundTrip("Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"", "items");
    EXPECT_EQ(db.query("SELECT id, name, qty FROM items ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"2", "hex nut", "20"}, {"3", "washer", "30"}, {"9", "spring", "90"}}));
}

TEST_F(GridLinkTest, PostgresTableEditedWrittenBackAndReadAgain) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "agent_items_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)");
    direct.exec("INSERT INTO " + table +
                " VALUES (1, 'bolt', 10), (2, 'nut', 20), (3, 'washer', 30)");
    roundTrip(pg.engineConnection(), table);
    const auto stored = direct.query("SELECT id, name, qty FROM " + table + " ORDER BY id");
    direct.exec("DROP TABLE IF EXISTS " + table);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0][1], "hex nut");
    EXPECT_EQ(stored[2][0], "9");
}

TEST_F(GridLinkTest, QueryGridReadsItsRows) {
    SqliteFile db("q.db", kItems);
    auto doc = openGrid("Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"", "",
                        "SELECT name, qty * 2 AS twice FROM items WHERE qty > 10 ORDER BY id");
    ASSERT_EQ(doc->GetRowCount(), 2);
    EXPECT_EQ(cells(*doc),
              (std::vector<std::vector<std::string>>{{"nut", "40"}, {"washer", "60"}}));
}

TEST_F(GridLinkTest, TheFourReloads) {
    SqliteFile db("r.db", kItems);
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"";
    auto doc = openGrid(connect, "items");
    const int qty = doc->GridColFromLabel("qty");

    // Unchanged data: said so, nothing recorded.
    messages().clear();
    lines.clear();
    EXPECT_TRUE(doc->OnReload(0));
    EXPECT_TRUE(said("Grid document unchanged."));
    EXPECT_TRUE(lines.empty());

    // The source changes; a local edit is overwritten by each reload kind that pairs rows.
    struct Case {
        unsigned flags;
        const char* line;
    };
    const Case cases[] = {{0, "Grid.DataRead"},
                          {0x100, "Grid.DataRead &h100 'Update"},
                          {0x10010, "Grid.DataRead &h10010 'Rows"},
                          {0x20000, "Grid.DataRead &h20000 'All"}};
    int stamp = 100;
    for (const Case& c : cases) {
        ++stamp;
        db.close();
        sqlite3* raw = nullptr;
        sqlite3_open(db.path().c_str(), &raw);
        sqlite3_exec(raw,
                     ("UPDATE items SET qty = " + std::to_string(stamp) + " WHERE id = 2").c_str(),
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        lines.clear();
        messages().clear();
        ASSERT_TRUE(doc->OnReload(c.flags)) << c.line;
        ASSERT_FALSE(lines.empty()) << c.line;
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(static_cast<std::string>(doc->GetCellValue(qty, 1, true)), std::to_string(stamp))
            << c.line;
        EXPECT_EQ(doc->GetRowCount(), 3) << c.line;
        if (c.flags != 0x20000) {
            EXPECT_TRUE(said("Reloaded 3 columns into 3 rows.")) << c.line;
        }
    }

    // A source that is gone fails every reload, Reload All too: nothing recorded, rows kept.
    const auto kept = cells(*doc);
    db.close();
    const std::string moved = db.path() + ".moved";
    ASSERT_EQ(std::rename(db.path().c_str(), moved.c_str()), 0);
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_FALSE(doc->OnReload(c.flags)) << c.line;
        EXPECT_TRUE(lines.empty()) << c.line;
        EXPECT_EQ(cells(*doc), kept) << c.line;
    }
    ASSERT_EQ(std::rename(moved.c_str(), db.path().c_str()), 0);

    // Reload Update without a key column: the hint, and the grid stays as it was.
    auto bare = openGrid(connect, "", "SELECT name, qty FROM items");
    const auto before = cells(*bare);
    messages().clear();
    EXPECT_FALSE(bare->ReadData(0x100, nullptr));
    EXPECT_TRUE(said("KEYCOLUMN"));
    EXPECT_EQ(cells(*bare), before);

    // No agent: refused with the message.
    CqVanduGridDoc plain;
    messages().clear();
    EXPECT_FALSE(plain.ReadData(0, nullptr));
    EXPECT_TRUE(said("An Agent is required to Load Data."));
}

TEST_F(GridLinkTest, TheLinkIsKeptInTheGridFile) {
    SqliteFile db("f.db", kItems);
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"";
    enginetest::TempFolder folder;
    const std::string path = savedGrid(connect, "items", folder, "items.qvg");

    CqVanduGridDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.m_pAgent, agent);
    EXPECT_EQ(static_cast<std::string>(reopened.m_rblLink.getat(0).find(5)), connect);
    EXPECT_EQ(static_cast<std::string>(reopened.m_rblLink.getat(1).find(1)), "items");
    // The reopened grid reads and writes its source.
    const int name = reopened.GridColFromLabel("name");
    ASSERT_TRUE(reopened.SendSetCell(QRb("anchor"), name, 0));
    ASSERT_TRUE(reopened.WriteData());
    EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 1")[0][0], "anchor");
    EXPECT_TRUE(reopened.ReadData(0, nullptr));
    EXPECT_EQ(static_cast<std::string>(reopened.GetCellValue(name, 0, true)), "anchor");
    EXPECT_EQ(reopened.GetRowCount(), 3);
}

// The grid file keeps the rows as they were read, so that a write from a grid opened the next
// day leaves the rows other users changed meanwhile as they are and names the rows both changed
// (and then writes nothing).
TEST_F(GridLinkTest, AGridOpenedFromItsFileKeepsOtherUsersChanges) {
    SqliteFile db("f.db", kItems);
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"";
    enginetest::TempFolder folder;
    const std::string path = savedGrid(connect, "items", folder, "items.qvg");
    db.exec("UPDATE items SET qty = 11 WHERE id = 1; UPDATE items SET qty = 22 WHERE id = 2;");

    CqVanduGridDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    const int name = reopened.GridColFromLabel("name");
    ASSERT_TRUE(reopened.SendSetCell(QRb("hex nut"), name, 1)); // changed on both sides
    ASSERT_TRUE(reopened.SendSetCell(QRb("flat washer"), name, 2));
    messages().clear();
    EXPECT_FALSE(reopened.WriteData());
    EXPECT_TRUE(said("Row 2 (id 2): changed in the table since it was read."));
    db.close();
    EXPECT_EQ(db.query("SELECT name, qty FROM items ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"bolt", "11"}, {"nut", "22"}, {"washer", "30"}}))
        << "a write with a conflict writes nothing";
}

TEST_F(GridLinkTest, RecordedNewGridHoldsNoPassword) {
    SqliteFile db("pw.db", kItems);
    auto doc = openGrid("Provider=Kelvo.SQLite.1;Password=s3cret;Data Source=\"" + db.path() + "\"",
                        "items");
    // The SQLite provider takes no password: the failure's message must not show it either.
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("App.Documents.New \"Grid\""), std::string::npos) << all;
    EXPECT_NE(all.find("Data Source"), std::string::npos) << all;
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
    EXPECT_TRUE(said("Could not create data source"));
    for (const Message& m : messages())
        EXPECT_EQ(m.text.find("s3cret"), std::string::npos) << m.text;
}

// The odd values real tables hold survive a grid: opened, kept in a grid file, reopened, one cell
// edited and written back, every other cell of the table keeps its bytes and its storage class
// (NULL against empty text, a NUL inside text, bytes that are not UTF-8, blobs, the extremes of
// integers and reals, a column without a type holding every class, names that need quoting).
TEST_F(GridLinkTest, OddValuesSurviveTheGridFileAndAWriteBack) {
    SqliteFile db("odd.db",
                  "CREATE TABLE \"odd table\" (id INTEGER PRIMARY KEY, \"first name\" TEXT, "
                  "\"a\"\"b\" TEXT, \"ünï\" NUMERIC, v, b BLOB, r REAL);"
                  "INSERT INTO \"odd table\" VALUES"
                  " (1, 'Ann', '', 1, 1, x'00ff10', 0.1),"
                  " (2, NULL, NULL, 1.5, 1.5, NULL, -0.0),"
                  " (3, 'a' || char(0) || 'b', 'x', 'abc', '1', x'', 1e300),"
                  " (4, cast(x'ff41' as text), 'tab' || char(9) || 'here', 9223372036854775807,"
                  "  x'41', NULL, 123456789.123456789),"
                  " (5, 'line1' || char(10) || 'line2', ' lead ', -9223372036854775808, '',"
                  "  x'00', 1e-300);");
    const std::string check =
        "SELECT id, quote(\"first name\"), typeof(\"first name\"), quote(\"a\"\"b\"), "
        "typeof(\"a\"\"b\"), quote(\"ünï\"), typeof(\"ünï\"), quote(v), typeof(v), quote(b), "
        "typeof(b), quote(r), typeof(r) FROM \"odd table\" ORDER BY id";
    auto before = db.query(check);
    ASSERT_EQ(before.size(), 5u);

    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"";
    auto doc = openGrid(connect, "odd table");
    ASSERT_EQ(doc->GetRowCount(), 5);
    enginetest::TempFolder folder;
    const std::string path = folder.file("odd.qvg");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc.reset();

    CqVanduGridDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    const int name = reopened.GridColFromLabel("first name");
    ASSERT_GE(name, 0);
    ASSERT_TRUE(reopened.SendSetCell(QRb("Anne"), name, 0));
    messages().clear();
    ASSERT_TRUE(reopened.WriteData());
    EXPECT_TRUE(said("1 of 5 rows had changes to write."));

    auto after = db.query(check);
    before[0][1] = "'Anne'";
    EXPECT_EQ(after, before);
}

// The same on PostgreSQL, with the types its tables hold: every untouched cell reads back as it
// was (NULL against empty text, quoted and mixed-case names, numerics beyond a double, bytea,
// timestamps, booleans, a text of many scripts).
TEST_F(GridLinkTest, OddPostgresValuesSurviveAWriteBack) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "\"Odd Items " + std::to_string(::getpid()) + "\"";
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table +
                " (id INTEGER PRIMARY KEY, \"First Name\" TEXT, \"a\"\"b\" VARCHAR(20), "
                "n NUMERIC(30,10), big BIGINT, r DOUBLE PRECISION, flag BOOLEAN, raw BYTEA, "
                "at TIMESTAMP, day DATE, tz TIMESTAMPTZ)");
    direct.exec("INSERT INTO " + table +
                " VALUES (1, 'Ann', '', 12345678901234567890.0123456789, 9223372036854775807,"
                " 0.1, true, '\\x00ff10', '2026-12-19 13:45:01.5', '2026-02-28',"
                " '1999-12-31 23:00:00-05'),"
                " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                " (3, 'Grüße, 東京 ✓', ' lead ', -0.0000000001, -9223372036854775808,"
                " 1e300, false, '\\x', '1999-12-31 23:59:59', '0001-01-01',"
                " '2026-06-01 12:00:00.25+05:45')");
    const std::string check =
        "SELECT id, quote_nullable(\"First Name\"), quote_nullable(\"a\"\"b\"), "
        "quote_nullable(n), quote_nullable(big), quote_nullable(r), "
        "quote_nullable(flag), quote_nullable(raw), quote_nullable(at), "
        "quote_nullable(day), extract(epoch FROM tz)::text FROM " +
        table + " ORDER BY id";
    auto before = direct.query(check);
    ASSERT_EQ(before.size(), 3u);

    const std::string bare = table.substr(1, table.size() - 2);
    auto doc = openGrid(pg.engineConnection(), bare);
    ASSERT_EQ(doc->GetRowCount(), 3);
    const int name = doc->GridColFromLabel("First Name");
    ASSERT_GE(name, 0);
    ASSERT_TRUE(doc->SendSetCell(QRb("Anne"), name, 0));
    messages().clear();
    ASSERT_TRUE(doc->WriteData());
    EXPECT_TRUE(said("1 of 3 rows had changes to write."));
    auto after = direct.query(check);
    direct.exec("DROP TABLE IF EXISTS " + table);
    before[0][1] = "'Anne'";
    EXPECT_EQ(after, before);
}

// A query grid whose columns all come from one table can still show, beside a row's key, cells of
// another row of it (the table joined with itself, through a common table expression, a union
// with another table). An edit of such a cell is refused with a message and no row of the table
// changes; a query that shows each row as it is writes as before.
TEST_F(GridLinkTest, QueryCellsOfAnotherRowAreNotWrittenToTheKeyedRow) {
    struct Case {
        const char* query;
        bool writes;
    };
    const Case cases[] = {
        {"SELECT a.id, b.name FROM items a JOIN items b ON b.id = a.id - 1 ORDER BY a.id", false},
        {"WITH x AS (SELECT id + 1 AS id, name FROM items) "
         "SELECT items.id, x.name FROM items JOIN x USING (id) ORDER BY items.id",
         false},
        {"SELECT id, name FROM items WHERE id = 3 UNION ALL SELECT id, name FROM other", false},
        {"SELECT id, name FROM items WHERE id IN (SELECT id FROM items WHERE id < 3) ORDER BY id",
         true},
    };
    for (const Case& c : cases) {
        SqliteFile db("self.db", std::string(kItems) +
                                     "CREATE TABLE other (id INTEGER PRIMARY KEY, name TEXT);"
                                     "INSERT INTO other VALUES (2, 'lent');");
        auto doc =
            openGrid("Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"", "", c.query);
        ASSERT_EQ(doc->GetRowCount(), 2) << c.query;
        // The second row's key is 3 or 2; its name is that of another row, or its own.
        ASSERT_TRUE(doc->SendSetCell(QRb("EDITED"), doc->GridColFromLabel("name"), 1));
        messages().clear();
        EXPECT_EQ(doc->WriteData(), c.writes) << c.query;
        const auto names = db.query("SELECT name FROM items ORDER BY id");
        if (c.writes) {
            EXPECT_EQ(names,
                      (std::vector<std::vector<std::string>>{{"bolt"}, {"EDITED"}, {"washer"}}))
                << c.query;
        } else {
            EXPECT_TRUE(said("The query showed other values than the row of its key holds in "
                             "\"items\"; the row is not written."))
                << c.query;
            EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"bolt"}, {"nut"}, {"washer"}}))
                << c.query;
        }
    }
}

// The same on PostgreSQL, whose driver names the base table of each column of a self-join.
TEST_F(GridLinkTest, PostgresSelfJoinCellIsNotWrittenToTheKeyedRow) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "agent_self_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name TEXT)");
    direct.exec("INSERT INTO " + table + " VALUES (1, 'bolt'), (2, 'nut'), (3, 'washer')");
    auto doc = openGrid(pg.engineConnection(), "",
                        "SELECT a.id, b.name FROM " + table + " a JOIN " + table +
                            " b ON b.id = a.id - 1 ORDER BY a.id");
    ASSERT_EQ(doc->GetRowCount(), 2);
    ASSERT_TRUE(doc->SendSetCell(QRb("EDITED"), doc->GridColFromLabel("name"), 1));
    messages().clear();
    EXPECT_FALSE(doc->WriteData());
    EXPECT_TRUE(said("the row is not written."));
    const auto stored = direct.query("SELECT name FROM " + table + " ORDER BY id");
    direct.exec("DROP TABLE IF EXISTS " + table);
    EXPECT_EQ(stored, (enginetest::Rows{{"bolt"}, {"nut"}, {"washer"}}));
}

// While another connection reads the file, SQLite cannot commit: the write-back fails and says
// so, records nothing and leaves the table as it was; the grid keeps its edits, and once the
// reader is done the same Write Data stores them.
TEST_F(GridLinkTest, AWriteBackThatCannotCommitFailsAndKeepsTheEdits) {
    SqliteFile db("busy.db", kItems);
    // No waiting for the reader: the commit is refused at once.
    auto doc = openGrid(
        "Provider=Kelvo.SQLite.1;Connect Timeout=0;Data Source=\"" + db.path() + "\"", "items");
    ASSERT_TRUE(doc->SendSetCell(QRb("hex nut"), doc->GridColFromLabel("name"), 1));

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(reader, "SELECT * FROM items", -1, &read, nullptr);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    messages().clear();
    lines.clear();
    EXPECT_FALSE(doc->WriteData());
    EXPECT_TRUE(said("Could not commit the written rows."));
    EXPECT_FALSE(said("Table Write"));
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Grid.DataWrite") == lines.end());
    sqlite3_finalize(read);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 2")[0][0], "nut");
    EXPECT_EQ(static_cast<std::string>(doc->GetCellValue(doc->GridColFromLabel("name"), 1, true)),
              "hex nut");

    EXPECT_TRUE(doc->WriteData());
    EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 2")[0][0], "hex nut");
}

// A constraint PostgreSQL checks only at the commit refuses the write-back with its own reason;
// the table keeps its rows.
TEST_F(GridLinkTest, PostgresRefusalAtCommitFailsTheWriteWithItsReason) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "agent_deferred_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name TEXT, CONSTRAINT " +
                table + "_name UNIQUE (name) DEFERRABLE INITIALLY DEFERRED)");
    direct.exec("INSERT INTO " + table + " VALUES (1, 'bolt'), (2, 'nut')");
    auto doc = openGrid(pg.engineConnection(), table);
    ASSERT_EQ(doc->GetRowCount(), 2);
    ASSERT_TRUE(doc->SendSetCell(QRb("bolt"), doc->GridColFromLabel("name"), 1));
    messages().clear();
    lines.clear();
    EXPECT_FALSE(doc->WriteData());
    EXPECT_TRUE(said("Could not commit the written rows."));
    EXPECT_TRUE(said("duplicate key value"));
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Grid.DataWrite") == lines.end());
    doc.reset();
    const auto stored = direct.query("SELECT name FROM " + table + " ORDER BY id");
    direct.exec("DROP TABLE IF EXISTS " + table);
    EXPECT_EQ(stored, (enginetest::Rows{{"bolt"}, {"nut"}}));
}

// A row appended to a PostgreSQL table keyed by a CHAR column is stored with its key padded; the
// grid takes the key as stored, so the next Write Data finds the row instead of appending it
// once more (which the key refused).
TEST_F(GridLinkTest, PostgresRowAppendedUnderACharKeyIsFoundByTheNextWrite) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "agent_char_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (code CHAR(3) PRIMARY KEY, name TEXT)");
    direct.exec("INSERT INTO " + table + " VALUES ('a', 'bolt')");
    auto doc = openGrid(pg.engineConnection(), table);
    ASSERT_EQ(doc->GetRowCount(), 1);
    const int end = doc->GetRowCount();
    ASSERT_TRUE(doc->SendMsg(2, QRb(end)));
    ASSERT_TRUE(doc->SendSetCell(QRb("b"), doc->GridColFromLabel("code"), end));
    ASSERT_TRUE(doc->SendSetCell(QRb("nut"), doc->GridColFromLabel("name"), end));
    ASSERT_TRUE(doc->WriteData());
    ASSERT_TRUE(doc->SendSetCell(QRb("hex nut"), doc->GridColFromLabel("name"), end));
    messages().clear();
    EXPECT_TRUE(doc->WriteData());
    EXPECT_TRUE(said("0 rows to append."));
    const auto stored = direct.query("SELECT code, name FROM " + table + " ORDER BY code");
    direct.exec("DROP TABLE IF EXISTS " + table);
    EXPECT_EQ(stored, (enginetest::Rows{{"a  ", "bolt"}, {"b  ", "hex nut"}}));
}

// A column added in the grid (one insert message, as Columns.Add sends it) and typed into: the
// write adds it to the PostgreSQL table with the values, and a later edit in it alone is written.
TEST_F(GridLinkTest, PostgresColumnAddedInTheGridIsWrittenWithItsValues) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "agent_added_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name TEXT)");
    direct.exec("INSERT INTO " + table + " VALUES (1, 'bolt'), (2, 'nut'), (3, 'washer')");
    auto doc = openGrid(pg.engineConnection(), table);
    ASSERT_EQ(doc->GetRowCount(), 3);
    QRb args(doc->m_rblColumns.count());
    for (int r = 0; r < doc->GetRowCount(); ++r)
        args.append(QRb::fromChain(adads_newrb(RTVOID)));
    QRb column(colcode::Name, std::string("note"));
    column.append(colcode::Label, std::string("note"));
    column.append(colcode::Type, short(DBTYPE_WSTR)); // a data column, of text
    args.append(column);
    ASSERT_TRUE(doc->SendMsg(gridedit::emInsertColumn, args));
    const int note = doc->GridColFromLabel("note");
    ASSERT_GE(note, 0);
    ASSERT_TRUE(doc->SendSetCell(QRb("p1"), note, 0));
    ASSERT_TRUE(doc->SendSetCell(QRb("p3"), note, 2));
    EXPECT_TRUE(doc->HasUnwrittenChanges());
    EXPECT_TRUE(doc->WriteData());
    ASSERT_TRUE(doc->SendSetCell(QRb("p2"), note, 1));
    EXPECT_TRUE(doc->WriteData());
    const auto stored = direct.query("SELECT id, note FROM " + table + " ORDER BY id");
    direct.exec("DROP TABLE IF EXISTS " + table);
    EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"1", "p1"}, {"2", "p2"}, {"3", "p3"}}));
}

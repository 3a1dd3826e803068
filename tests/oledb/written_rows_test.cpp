// The rows a write-back wrote, as the table stored them: a trigger that sets a column of every
// row written, the defaults of cells an appended row left blank, and a trigger that skips a row.
// The grid takes the stored rows, so that its next change of the same rows is written and is no
// conflict; on SQLite and on PostgreSQL (both the set-based write and the statement per row).
// PostgreSQL tests skip without the test cluster.
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

using Engine = CqVanduOleDbEngine;
using enginetest::cellText;
using enginetest::Rows;

namespace {

struct Grid {
    QRbl data;
    QRbl columns;
    CqOleDbReadSnapshot snapshot;
};

constexpr Engine::eUpdateFlag kByKey = Engine::eKeyPrimary;

Grid readGrid(IUnknown* ds, const std::string& table) {
    Grid g;
    EXPECT_TRUE(Engine::GetTable(&g.data, &g.columns, ds, table, nullptr, 0));
    EXPECT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    g.snapshot = Engine::TakeReadSnapshot(g.data, g.columns, kByKey, nullptr);
    return g;
}

bool write(IUnknown* ds, const std::string& table, Grid& g) {
    return Engine::UpdateTable(&g.data, g.columns, ds, table, kByKey, nullptr, nullptr, 0,
                               &g.snapshot);
}

int columnNamed(const QRbl& columns, const std::string& name) {
    for (int i = 0; i < columns.count(); ++i)
        if (static_cast<std::string>(columns.getat(i).find(colcode::Name)) == name) return i;
    return -1;
}

void setCell(QRbl& data, int r, int c, const QRb& v) {
    QRb line = data.getat(r);
    line.setat(v, c);
    data.setat(r, line);
}

// Whether some line the write gave holds the text.
bool anyLineHolds(const enginetest::Messages& messages, const std::string& text) {
    const std::vector<std::string>& lines = messages.all();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// A row of blank cells, as a row the user appended and typed nothing into.
QRb blankRow(int cells) {
    QRb r;
    for (int i = 0; i < cells; ++i)
        r.append(QRb::fromChain(adads_newrb(RTVOID)));
    return r;
}

class PostgresWritten : public enginetest::PostgresEngineTest {
protected:
    void TearDown() override {
        PostgresEngineTest::TearDown();
        if (m_direct && *m_direct)
            m_direct->exec("DROP TABLE IF EXISTS " + table + "; DROP TABLE IF EXISTS " + table +
                           "_log");
    }

    // Each test has a table of its own, as tests run side by side on one server.
    const std::string table = "written_" + std::to_string(::getpid());
};

} // namespace

// An AFTER UPDATE trigger counts the changes of each row's name: the grid shows the count the
// table holds, and a second change of the same rows is written, not refused as a conflict.
TEST(WrittenRows, SqliteRowsTakeWhatTheirTriggerSetAndTheNextChangeIsWritten) {
    enginetest::SqliteFile file(
        "kelvo-written-trigger.db",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, touched INTEGER NOT NULL DEFAULT 0);"
        "CREATE TRIGGER counted AFTER UPDATE OF name ON t BEGIN "
        "UPDATE t SET touched = touched + 1 WHERE id = new.id; END;"
        "INSERT INTO t(id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c');");
    Grid g = readGrid(file.ds(), "t");
    const int name = columnNamed(g.columns, "name");
    const int touched = columnNamed(g.columns, "touched");
    for (const char* round : {"1", "2"}) {
        SCOPED_TRACE(round);
        setCell(g.data, 0, name, QRb(std::string("a") + round));
        setCell(g.data, 2, name, QRb(std::string("c") + round));
        enginetest::Messages messages;
        ASSERT_TRUE(write(file.ds(), "t", g)) << ::testing::PrintToString(messages.all());
        EXPECT_EQ(cellText(g.data, 0, touched), round);
        EXPECT_EQ(cellText(g.data, 1, touched), "0");
        EXPECT_EQ(cellText(g.data, 2, touched), round);
    }
    EXPECT_EQ(file.query("SELECT id, name, touched FROM t ORDER BY id"),
              (Rows{{"1", "a2", "2"}, {"2", "b", "0"}, {"3", "c2", "2"}}));
}

// A cell of an appended row that the user never typed into takes the column's default, which
// the grid then shows; the next change of that row is no conflict.
TEST(WrittenRows, SqliteBlankCellsOfAnAppendedRowTakeTheirDefaults) {
    enginetest::SqliteFile file("kelvo-written-default.db",
                                "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, "
                                "rating TEXT DEFAULT 'G', note TEXT);"
                                "INSERT INTO t VALUES (1, 'a', 'PG', 'n');");
    Grid g = readGrid(file.ds(), "t");
    const int name = columnNamed(g.columns, "name");
    const int rating = columnNamed(g.columns, "rating");
    g.data.append(blankRow(g.columns.count()));
    setCell(g.data, 1, name, QRb("b"));
    ASSERT_TRUE(write(file.ds(), "t", g));
    EXPECT_EQ(file.query("SELECT id, name, rating, note FROM t ORDER BY id"),
              (Rows{{"1", "a", "PG", "n"}, {"2", "b", "G", "<null>"}}));
    EXPECT_EQ(cellText(g.data, 1, rating), "G");
    setCell(g.data, 1, name, QRb("bb"));
    ASSERT_TRUE(write(file.ds(), "t", g));
    EXPECT_EQ(file.query("SELECT name FROM t WHERE id = 2"), (Rows{{"bb"}}));
}

// A BEFORE trigger that skips the row (RAISE(IGNORE)) is named as such, with the row's key.
TEST(WrittenRows, SqliteTriggerThatSkipsARowIsNamedWithItsKey) {
    enginetest::SqliteFile file("kelvo-written-skip.db",
                                "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                "CREATE TRIGGER kept BEFORE UPDATE ON t WHEN new.name = 'skip' "
                                "BEGIN SELECT RAISE(IGNORE); END;"
                                "INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    Grid g = readGrid(file.ds(), "t");
    setCell(g.data, 1, columnNamed(g.columns, "name"), QRb("skip"));
    enginetest::Messages messages;
    EXPECT_FALSE(write(file.ds(), "t", g));
    EXPECT_TRUE(anyLineHolds(
        messages, "A trigger of \"t\" skipped the row with id 2: the table kept it as it was."))
        << ::testing::PrintToString(messages.all());
    for (const std::string& line : messages.all())
        EXPECT_EQ(line.find("deleted"), std::string::npos) << line;
    EXPECT_EQ(file.query("SELECT name FROM t ORDER BY id"), (Rows{{"a"}, {"b"}}));
}

// A BEFORE UPDATE trigger counts each row's changes (a statement trigger counts the UPDATE
// statements): the set-based write (texts) and the statement per row (a numeric column, which
// the set-based write leaves to it) both leave the grid with the count the table holds, and the
// second change of the same rows is written.
TEST_F(PostgresWritten, RowsTakeWhatTheirTriggerSetOnBothWritePaths) {
    struct Case {
        const char* path;
        const char* column;
        std::function<QRb(int round, int row)> value;
        const char* statements; // UPDATE statements per write
    };
    const Case cases[] = {
        {"set-based", "name",
         [](int round, int row) { return QRb("n" + std::to_string(round * 10 + row)); }, "1"},
        {"statement per row", "price",
         [](int round, int row) { return QRb(static_cast<double>(round * 10 + row)); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_direct->exec(
            "DROP TABLE IF EXISTS " + table + "; DROP TABLE IF EXISTS " + table +
            "_log; CREATE TABLE " + table +
            " (id integer PRIMARY KEY, name text, price numeric(8,2), touched integer NOT NULL "
            "DEFAULT 0); INSERT INTO " +
            table + " (id, name, price) VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);" +
            "CREATE TABLE " + table + "_log (op text);" + "CREATE OR REPLACE FUNCTION " + table +
            "_bump() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.touched := OLD.touched + 1; "
            "RETURN NEW; END $$;"
            "CREATE OR REPLACE FUNCTION " +
            table + "_count() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " + table +
            "_log VALUES (TG_OP); RETURN NULL; END $$;"
            "CREATE TRIGGER bumped BEFORE UPDATE ON " +
            table + " FOR EACH ROW EXECUTE FUNCTION " + table +
            "_bump(); CREATE TRIGGER counted AFTER UPDATE ON " + table +
            " FOR EACH STATEMENT EXECUTE FUNCTION " + table + "_count()");
        Grid g = readGrid(ds(), table);
        const int column = columnNamed(g.columns, c.column);
        const int touched = columnNamed(g.columns, "touched");
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            m_direct->exec("DELETE FROM " + table + "_log");
            setCell(g.data, 0, column, c.value(round, 0));
            setCell(g.data, 2, column, c.value(round, 2));
            enginetest::Messages messages;
            ASSERT_TRUE(write(ds(), table, g)) << ::testing::PrintToString(messages.all());
            EXPECT_EQ(m_direct->query("SELECT count(*) FROM " + table + "_log"),
                      (Rows{{c.statements}}));
            EXPECT_EQ(cellText(g.data, 0, touched), std::to_string(round));
            EXPECT_EQ(cellText(g.data, 1, touched), "0");
            EXPECT_EQ(cellText(g.data, 2, touched), std::to_string(round));
        }
        EXPECT_EQ(m_direct->query("SELECT id, touched FROM " + table + " ORDER BY id"),
                  (Rows{{"1", "2"}, {"2", "0"}, {"3", "2"}}));
        m_source->close();
    }
}

// The blank cells of an appended row take the columns' defaults (a time the server sets, a
// text), which the grid then shows.
TEST_F(PostgresWritten, BlankCellsOfAnAppendedRowTakeTheirDefaults) {
    m_direct->exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                   " (id integer PRIMARY KEY, name text, rating text DEFAULT 'G', "
                   "last_update timestamp DEFAULT now(), note text);"
                   "INSERT INTO " +
                   table + " VALUES (1, 'a', 'PG', '2001-02-03 04:05:06', 'n')");
    Grid g = readGrid(ds(), table);
    g.data.append(blankRow(g.columns.count()));
    setCell(g.data, 1, columnNamed(g.columns, "id"), QRb(2L));
    setCell(g.data, 1, columnNamed(g.columns, "name"), QRb("b"));
    ASSERT_TRUE(write(ds(), table, g));
    EXPECT_EQ(m_direct->query("SELECT rating, last_update IS NOT NULL, note IS NULL FROM " + table +
                              " WHERE id = 2"),
              (Rows{{"G", "1", "1"}}));
    EXPECT_EQ(cellText(g.data, 1, columnNamed(g.columns, "rating")), "G");
    EXPECT_NE(cellText(g.data, 1, columnNamed(g.columns, "last_update")), "<void>");
}

// A BEFORE trigger that returns NULL skips the row: named as such, with the row's key, whether
// the set-based write or the statement per row met it first.
TEST_F(PostgresWritten, TriggerThatSkipsARowIsNamedWithItsKey) {
    m_direct->exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                   " (id integer PRIMARY KEY, name text); INSERT INTO " + table +
                   " VALUES (1, 'a'), (2, 'b'); CREATE OR REPLACE FUNCTION " + table +
                   "_keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.name = 'skip' "
                   "THEN RETURN NULL; END IF; RETURN NEW; END $$; CREATE TRIGGER kept BEFORE "
                   "UPDATE ON " +
                   table + " FOR EACH ROW EXECUTE FUNCTION " + table + "_keep()");
    Grid g = readGrid(ds(), table);
    const int name = columnNamed(g.columns, "name");
    setCell(g.data, 0, name, QRb("A"));
    setCell(g.data, 1, name, QRb("skip"));
    enginetest::Messages messages;
    EXPECT_FALSE(write(ds(), table, g));
    EXPECT_TRUE(anyLineHolds(messages, "A trigger of \"" + table +
                                           "\" skipped the row with id 2: the table kept it "
                                           "as it was."))
        << ::testing::PrintToString(messages.all());
    for (const std::string& line : messages.all())
        EXPECT_EQ(line.find("deleted"), std::string::npos) << line;
    EXPECT_EQ(m_direct->query("SELECT name FROM " + table + " ORDER BY id"), (Rows{{"a"}, {"b"}}));
}

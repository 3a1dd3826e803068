// The engine through the ODBC provider: reading and writing back a PostgreSQL table with a
// mixed-case name (the same grids and database contents as on SQLite), a table in another
// schema, the listings of tables, indexes and types on PostgreSQL and on the SQLite ODBC driver,
// and command execution with its recorded statements. PostgreSQL tests skip without the test
// cluster.
#include "core/values/value_codes.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/odbc/odbc_enumerator.h"
#include "platform/dbprov/provider_registry.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_sql.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using Engine = CqVanduOleDbEngine;
using enginetest::cellText;
using enginetest::code;
using enginetest::codeText;
using enginetest::Rows;

namespace {

// The people table of the SQLite write tests, in PostgreSQL and with names in mixed case; each
// test has a table of its own, as tests run side by side on one server.
std::string peopleSql(const std::string& table) {
    const std::string q = "\"" + table + "\"";
    return "DROP TABLE IF EXISTS " + q + "; CREATE TABLE " + q +
           "(id serial PRIMARY KEY, \"Name\" text NOT NULL, city text, "
           "kind text NOT NULL DEFAULT 'dflt', CHECK(length(\"Name\") < 10));"
           "INSERT INTO " +
           q + "(\"Name\", city) VALUES('a', 'x'), ('b', 'y'), ('c', 'z');";
}

class Postgres : public enginetest::PostgresEngineTest {
protected:
    Rows people(const std::string& table) {
        return m_direct->query("SELECT id, \"Name\", city, kind FROM \"" + table +
                               "\" ORDER BY id");
    }
};

struct Grid {
    QRbl data;
    QRbl columns;
};

QRb empty() {
    return QRb::fromChain(adads_newrb(RTVOID));
}

QRb row(std::initializer_list<QRb> cells) {
    QRb r;
    for (const QRb& c : cells)
        r.append(c);
    return r;
}

QRb cellAtRow(const QRbl& data, int r, int c) {
    const QRb line = data.getatk(r);
    return QRb::fromChain(rbdup1(rbfindnth(line.getrb(), c)));
}

void setCell(QRbl& data, int r, int c, const QRb& v) {
    QRb line = data.getat(r);
    line.setat(v, c);
    data.setat(r, line);
}

} // namespace

TEST_F(Postgres, ReadsAMixedCaseTableWithItsKeyAndDefaults) {
    m_direct->exec(peopleSql("People_Read"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Read", nullptr, 0));
    ASSERT_EQ(g.columns.count(), 4);
    ASSERT_EQ(g.data.count(), 3);
    EXPECT_EQ(codeText(g.columns, 1, 1), "Name");
    EXPECT_EQ(code(g.columns, 0, 70), DBTYPE_I4);
    EXPECT_EQ(code(g.columns, 0, 292), 1) << "the key column";
    EXPECT_EQ(code(g.columns, 0, 290), 1) << "serial numbers its rows";
    EXPECT_EQ(codeText(g.columns, 3, 410).rfind("'dflt'", 0), 0u);
    EXPECT_EQ(cellText(g.data, 1, 1), "b");
    EXPECT_EQ(cellText(g.data, 2, 2), "z");
}

TEST_F(Postgres, WritesBackByKeyLikeTheSqliteProvider) {
    m_direct->exec(peopleSql("People_Write"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Write", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 1, 2, QRb("Y2"));
    g.data.append(row({empty(), QRb("d"), empty(), empty()}));
    enginetest::Messages messages;
    ASSERT_TRUE(
        Engine::UpdateTable(&g.data, g.columns, ds(), "People_Write", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.has("1 of 3 rows had changes to write."));
    EXPECT_EQ(people("People_Write"), (Rows{{"1", "a", "x", "dflt"},
                                            {"2", "b", "Y2", "dflt"},
                                            {"3", "c", "z", "dflt"},
                                            {"4", "d", "<null>", "dflt"}}));
    EXPECT_EQ(cellText(g.data, 3, 0), "4") << "the appended row receives its id";

    g.data.delat(0);
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "People_Write",
                                    Engine::eUpdateDeleteUnmatched, nullptr, nullptr, 0));
    EXPECT_EQ(people("People_Write").size(), 3u);
    EXPECT_EQ(people("People_Write").front()[0], "2");
}

// The checked changes of a write to a PostgreSQL table go as one statement of each kind (a
// statement trigger counts them), with the values as the statement-per-row write gives them;
// a change the table refuses makes the write go row by row, which names the row and its key.
TEST_F(Postgres, ChangesGoAsOneStatementOfEachKindAndARefusalNamesItsRow) {
    const std::string t = "\"Set_Write\"";
    m_direct->exec(
        "DROP TABLE IF EXISTS " + t + "; DROP TABLE IF EXISTS set_write_log; CREATE TABLE " + t +
        "(id integer PRIMARY KEY, n bigint, r float8, s text, c char(4), CHECK (n < 1000));"
        "INSERT INTO " +
        t +
        " SELECT i, i, i / 4.0, 'row ' || i, 'ab' FROM "
        "generate_series(1, 40) AS i; CREATE TABLE set_write_log (op text);"
        "CREATE OR REPLACE FUNCTION set_write_count() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN INSERT INTO set_write_log VALUES (TG_OP); RETURN NULL; END $$;"
        "CREATE TRIGGER counted AFTER INSERT OR UPDATE OR DELETE ON " +
        t + " FOR EACH STATEMENT EXECUTE FUNCTION set_write_count()");
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary | Engine::eUpdateDeleteUnmatched;
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "Set_Write", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
    for (int r = 0; r < 10; ++r)
        setCell(g.data, r, 1 + r % 3,
                r % 3 == 0   ? QRb(static_cast<long>(500 + r))
                : r % 3 == 1 ? QRb(std::nan(""))
                             : QRb("tab\there, back\\slash\nline"));
    setCell(g.data, 10, 2, empty());
    g.data.delat(39);
    g.data.delat(38);
    g.data.append(row(
        {QRb(41L), QRb(41L), QRb(-std::numeric_limits<double>::infinity()), QRb("new"), QRb("x")}));
    // Another user's row, which the grid never read, is not deleted with the grid's.
    m_direct->exec("INSERT INTO " + t + " VALUES (100, 100, 0, 'theirs', 'z')");
    m_direct->exec("DELETE FROM set_write_log");
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "Set_Write", flags, nullptr, nullptr,
                                    0, &snapshot));
    // One update per set of columns the rows changed (n, r and s here).
    EXPECT_EQ(m_direct->query("SELECT op, count(*) FROM set_write_log GROUP BY op ORDER BY op"),
              (Rows{{"DELETE", "1"}, {"INSERT", "1"}, {"UPDATE", "3"}}));
    EXPECT_EQ(m_direct->query("SELECT id, n, r, s, c FROM " + t +
                              " WHERE id IN (1, 2, 3, 11, 41) OR id > 37 ORDER BY id"),
              (Rows{{"1", "500", "0.25", "row 1", "ab  "},
                    {"2", "2", "NaN", "row 2", "ab  "},
                    {"3", "3", "0.75", "tab\there, back\\slash\nline", "ab  "},
                    {"11", "11", "<null>", "row 11", "ab  "},
                    {"38", "38", "9.5", "row 38", "ab  "},
                    {"41", "41", "-Infinity", "new", "x   "},
                    {"100", "100", "0", "theirs", "z   "}}));

    // A value the table refuses: the rows go one by one, and the message names the grid's row.
    m_direct->exec("DELETE FROM set_write_log");
    setCell(g.data, 4, 1, QRb(5000L));
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, ds(), "Set_Write", flags, nullptr, nullptr,
                                     0, &snapshot));
    EXPECT_TRUE(messages.hasPrefix("Row 5")) << ::testing::PrintToString(messages.all());
    EXPECT_TRUE(messages.has("Nothing was written: the table is as it was before the write."))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT n FROM " + t + " WHERE id = 5"), (Rows{{"5"}}));
    m_direct->exec("DROP TABLE " + t + "; DROP TABLE set_write_log");
}

// Rows deleted in the grid (the first, one between and the last read) are read again by their
// keys, which the grid's record of its read gives back: they go, the row appended in the grid
// comes, and a row another user added after the read stays. A deleted row that another user
// changed since the read is named, and nothing is written.
TEST_F(Postgres, RowsDeletedInTheGridAreReadByTheirKeysAndGo) {
    m_direct->exec("DROP TABLE IF EXISTS ordered_keys; CREATE TABLE ordered_keys (id integer "
                   "PRIMARY KEY, s text, d date); INSERT INTO ordered_keys SELECT i, 'row ' || i, "
                   "date '2000-01-01' + i FROM generate_series(1, 20) AS i");
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary | Engine::eUpdateDeleteUnmatched;
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "ordered_keys", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
    g.data.delat(19);
    g.data.delat(9);
    g.data.delat(0);
    g.data.append(row({QRb(21L), QRb("new"), empty()}));
    m_direct->exec("INSERT INTO ordered_keys VALUES (100, 'theirs')");
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "ordered_keys", flags, nullptr,
                                    nullptr, 0, &snapshot));
    EXPECT_EQ(m_direct->query("SELECT string_agg(id::text, ',' ORDER BY id) FROM ordered_keys"),
              (Rows{{"2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,21,100"}}));
    EXPECT_EQ(m_direct->query("SELECT s FROM ordered_keys WHERE id IN (21, 100) ORDER BY id"),
              (Rows{{"new"}, {"theirs"}}));

    g.data.delat(4); // id 6, which another user changes
    g.data.delat(0); // id 2
    m_direct->exec("UPDATE ordered_keys SET d = date '1999-12-31' WHERE id = 6");
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, ds(), "ordered_keys", flags, nullptr,
                                     nullptr, 0, &snapshot));
    EXPECT_TRUE(messages.has("The row of key 6, deleted in the grid, changed in the table since "
                             "it was read: it was kept."))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT count(*) FROM ordered_keys WHERE id IN (2, 6)"),
              (Rows{{"2"}}));
    m_direct->exec("DROP TABLE ordered_keys");
}

// The two keys whose digests once met: each read back by its own key, so that deleting one in
// the grid deletes it and the other stays.
TEST_F(Postgres, RowsOfKeysWithNeighbouringDigestsAreDeletedOneByOne) {
    m_direct->exec("DROP TABLE IF EXISTS digest_keys; CREATE TABLE digest_keys (id bigint "
                   "PRIMARY KEY, s text); INSERT INTO digest_keys VALUES "
                   "(-8586428528323995947, 'a'), (1, 'b'), (667070259889504796, 'c')");
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary | Engine::eUpdateDeleteUnmatched;
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "digest_keys", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
    for (const char* left : {"1,667070259889504796", "1"}) {
        SCOPED_TRACE(left);
        g.data.delat(std::string(left) == "1" ? 1 : 0);
        enginetest::Messages messages;
        EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "digest_keys", flags, nullptr,
                                        nullptr, 0, &snapshot))
            << ::testing::PrintToString(messages.all());
        EXPECT_EQ(m_direct->query("SELECT string_agg(id::text, ',' ORDER BY id) FROM digest_keys"),
                  (Rows{{left}}));
    }
    m_direct->exec("DROP TABLE digest_keys");
}

// Another connection changes the table between the grid's read and its write: a row both
// changed is named and nothing is written, so the other user's rows and the row added outside
// stay as they are.
TEST_F(Postgres, WriteBackKeepsOtherUsersChangesAndNamesConflicts) {
    m_direct->exec(peopleSql("People_Shared"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Shared", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, 0, nullptr);
    setCell(g.data, 0, 2, QRb("X1")); // the user's edits: rows 1 and 2
    setCell(g.data, 1, 2, QRb("Y1"));
    m_direct->exec("UPDATE \"People_Shared\" SET kind = 'other' WHERE id IN (2, 3);"
                   "INSERT INTO \"People_Shared\"(\"Name\", city) VALUES('e', 'w');");
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, ds(), "People_Shared",
                                     Engine::eUpdateDeleteUnmatched, nullptr, nullptr, 0,
                                     &snapshot));
    EXPECT_TRUE(messages.has("Row 2 (id 2): changed in the table since it was read."));
    EXPECT_TRUE(messages.hasPrefix("Nothing was written: 1 row changed in the table"));
    EXPECT_EQ(people("People_Shared"), (Rows{{"1", "a", "x", "dflt"},
                                             {"2", "b", "y", "other"},
                                             {"3", "c", "z", "other"},
                                             {"4", "e", "w", "dflt"}}));
}

// Rows whose UNIQUE key holds NULL (the primary key lets the driver write the table; the grid
// pairs its rows by the other key) are known by their cells: a row deleted in the grid is
// deleted, and rows given a key are written in place, not appended.
TEST_F(Postgres, RowsWithANullKeyAreDeletedOrGivenAKeyInPlace) {
    m_direct->exec("DROP TABLE IF EXISTS \"Tags_Null\"; CREATE TABLE \"Tags_Null\"(id integer "
                   "PRIMARY KEY, code text UNIQUE, label text); INSERT INTO \"Tags_Null\" "
                   "VALUES (1, NULL, 'first'), (2, NULL, 'second'), (3, NULL, 'twin'), "
                   "(4, NULL, 'twin'), (5, 'k', 'kept');");
    const Engine::eUpdateFlag flags = Engine::eKeyUniqueColumn | Engine::eUpdateDeleteUnmatched;
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "Tags_Null", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, "code");
    for (int r = g.data.count(); r-- > 0;) {
        const std::string id = cellText(g.data, r, 0);
        if (id == "2") setCell(g.data, r, 1, QRb("s"));
        if (id == "4") setCell(g.data, r, 1, QRb("t"));
        if (id == "1") g.data.delat(r);
    }
    enginetest::Messages messages;
    for (int write = 0; write < 2; ++write) {
        EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "Tags_Null", flags, "code",
                                        nullptr, 0, &snapshot))
            << ::testing::PrintToString(messages.all());
        EXPECT_EQ(m_direct->query("SELECT id, code, label FROM \"Tags_Null\" ORDER BY id"),
                  (Rows{{"2", "s", "second"},
                        {"3", "<null>", "twin"},
                        {"4", "t", "twin"},
                        {"5", "k", "kept"}}));
    }
}

TEST_F(Postgres, UnchangedGridDuplicateKeyAndNaturalOrder) {
    m_direct->exec(peopleSql("People_Order"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Order", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    const Rows before = people("People_Order");
    {
        enginetest::Messages messages;
        ASSERT_TRUE(
            Engine::UpdateTable(&g.data, g.columns, ds(), "People_Order", 0, nullptr, nullptr, 0));
        EXPECT_TRUE(messages.has("0 of 3 rows had changes to write."));
        EXPECT_TRUE(messages.has("0 rows to append."));
    }
    EXPECT_EQ(people("People_Order"), before);
    {
        Grid dup = g;
        dup.data.append(row({QRb(2), QRb("again"), empty(), empty()}));
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::UpdateTable(&dup.data, dup.columns, ds(), "People_Order", 0, nullptr,
                                         nullptr, 0));
        EXPECT_TRUE(messages.has("Duplicate Key at row 4."));
        EXPECT_EQ(people("People_Order"), before);
    }
    g.data.empty();
    for (const char* n : {"p", "q", "r", "s", "t"})
        g.data.append(row({empty(), QRb(n), QRb("c"), QRb("k")}));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "People_Order",
                                    Engine::eKeyNaturalOrder, nullptr, nullptr, 0));
    EXPECT_EQ(people("People_Order"), (Rows{{"1", "p", "c", "k"},
                                            {"2", "q", "c", "k"},
                                            {"3", "r", "c", "k"},
                                            {"4", "s", "c", "k"},
                                            {"5", "t", "c", "k"}}));
}

// PostgreSQL moves every row it updates to the end of its table: a second write by natural order
// would pair each grid row with another row. It is refused, with or without Overwrite Rows
// Changed, and blames no other user.
TEST_F(Postgres, NaturalOrderAfterTheTableMovedItsRowsWritesNothing) {
    m_direct->exec(peopleSql("People_Moved"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Moved", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    const Engine::eUpdateFlag flags = Engine::eKeyNaturalOrder;
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
    setCell(g.data, 0, 2, QRb("X1"));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "People_Moved", flags, nullptr,
                                    nullptr, 0, &snapshot));
    const Rows written = people("People_Moved");
    ASSERT_EQ(written[0], (std::vector<std::string>{"1", "a", "X1", "dflt"}));
    for (const Engine::eUpdateFlag overwrite : {0u, 0x800000u}) {
        SCOPED_TRACE(overwrite);
        Grid edited = g;
        setCell(edited.data, 0, 1, QRb("A1"));
        setCell(edited.data, 1, 2, QRb("Y1"));
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::UpdateTable(&edited.data, edited.columns, ds(), "People_Moved",
                                         flags | overwrite, nullptr, nullptr, 0, &snapshot));
        EXPECT_TRUE(messages.hasPrefix(
            "Nothing was written: the table holds its rows in another order than when the grid "
            "read them"))
            << ::testing::PrintToString(messages.all());
        EXPECT_FALSE(messages.hasPrefix("Row 2: changed in the table since it was read."));
        EXPECT_EQ(people("People_Moved"), written);
    }
}

// A refused Write Data leaves the table's columns as they were: a column another connection
// dropped after the read is not added back, and a column the grid adds goes in inside the write's
// transaction, so that a conflict takes it back with the rows.
TEST_F(Postgres, ARefusedWriteLeavesTheColumnsAsTheyWere) {
    const std::string table = "People_Columns";
    auto columnNames = [&] {
        return m_direct->query("SELECT column_name FROM information_schema.columns WHERE "
                               "table_name = '" +
                               table + "' ORDER BY ordinal_position");
    };
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary;
    for (const bool dropOutside : {true, false}) {
        SCOPED_TRACE(dropOutside ? "dropped outside" : "added in the grid");
        m_direct->exec(peopleSql(table));
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), table, nullptr, 0));
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
        CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
        setCell(g.data, 0, 2, QRb("X1"));
        if (dropOutside) {
            m_direct->exec("ALTER TABLE \"" + table + "\" DROP COLUMN kind");
        } else {
            QRb note = g.columns.getat(2);
            note.set(QRb(colcode::Name, std::string("note")));
            note.del(colcode::Ordinal);
            if (note.bfind(colcode::WriteName))
                note.set(QRb(colcode::WriteName, std::string("note")));
            g.columns.append(note);
            for (int r = 0; r < g.data.count(); ++r) {
                QRb line = g.data.getat(r);
                line.append(QRb("n"));
                g.data.setat(r, line);
            }
            m_direct->exec("UPDATE \"" + table + "\" SET city = 'w' WHERE id = 1");
        }
        const Rows columnsBefore = columnNames();
        const Rows rowsBefore = m_direct->query("SELECT * FROM \"" + table + "\" ORDER BY id");
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::UpdateTable(
            &g.data, g.columns, ds(), table, flags, nullptr, nullptr, 0, &snapshot, [&] {
                return Engine::TableSetColumns(ds(), table, g.columns, flags, nullptr, false);
            }));
        EXPECT_TRUE(messages.hasPrefix(
            dropOutside ? "The column \"kind\" the grid read was dropped"
                        : "Row 1 (id 1): changed in the table since it was read."))
            << ::testing::PrintToString(messages.all());
        EXPECT_EQ(columnNames(), columnsBefore);
        EXPECT_EQ(m_direct->query("SELECT * FROM \"" + table + "\" ORDER BY id"), rowsBefore);
    }
}

TEST_F(Postgres, TypedValuesReadAndWriteBackAsTheirTexts) {
    m_direct->exec("DROP TABLE IF EXISTS typed; CREATE TABLE typed(id integer PRIMARY KEY, "
                   "at timestamp, price numeric(10,2), ok boolean, n bigint, r float8, "
                   "note varchar(20));"
                   "INSERT INTO typed VALUES (1, '2024-01-02 03:04:05', 12.50, true, NULL, 0.25, "
                   "'Grüße')");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "typed", nullptr, 0));
    ASSERT_EQ(g.data.count(), 1);
    EXPECT_EQ(code(g.columns, 1, 70), DBTYPE_DBTIMESTAMP);
    EXPECT_EQ(code(g.columns, 2, 70), DBTYPE_NUMERIC);
    EXPECT_EQ(cellText(g.data, 0, 1), "2024-01-02 03:04:05");
    EXPECT_EQ(cellText(g.data, 0, 2), "12.50");
    EXPECT_EQ(enginetest::cellCode(g.data, 0, 4), RTVOID) << "NULL stays empty";
    EXPECT_EQ(cellText(g.data, 0, 6), "Grüße");
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 1, QRb("2025-06-07 08:09:10"));
    setCell(g.data, 0, 2, QRb("99.95"));
    setCell(g.data, 0, 4, QRb(9000000000LL));
    setCell(g.data, 0, 6, QRb("naïve"));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "typed", 0, nullptr, nullptr, 0));
    EXPECT_EQ(m_direct->query("SELECT at, price, ok, n, r, note FROM typed"),
              (Rows{{"2025-06-07 08:09:10", "99.95", "1", "9000000000", "0.25", "naïve"}}));
}

// Rows are read through bound buffers: NULLs in every kind of column, and texts longer than
// the buffer (read whole, multi-byte characters intact), by table and by query alike.
TEST_F(Postgres, NullsAndLongTextsReadWholeByTableAndQuery) {
    m_direct->exec(
        "DROP TABLE IF EXISTS bound_cells; CREATE TABLE bound_cells(id integer PRIMARY KEY, "
        "n bigint, r float8, t text, v varchar(300));"
        "INSERT INTO bound_cells VALUES (1, NULL, NULL, NULL, NULL), "
        "(2, -5, 0.5, repeat('\u00e9', 3000) || 'end', repeat('x', 200)), "
        "(3, 9000000000, -1.25, 'short', 'v')");
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "\u00e9";
    longText += "end";
    for (bool query : {false, true}) {
        Grid g;
        ASSERT_TRUE(query ? Engine::GetQuery(&g.data, &g.columns, ds(),
                                             "SELECT id, n, r, t, v FROM bound_cells ORDER BY id",
                                             nullptr, 0)
                          : Engine::GetTable(&g.data, &g.columns, ds(), "bound_cells", nullptr, 0));
        ASSERT_EQ(g.data.count(), 3) << query;
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(enginetest::cellCode(g.data, 0, c), RTVOID) << query << " column " << c;
        EXPECT_EQ(cellText(g.data, 1, 1), "-5") << query;
        EXPECT_EQ(cellText(g.data, 1, 2), "0.5") << query;
        EXPECT_EQ(cellText(g.data, 1, 3), longText) << query;
        EXPECT_EQ(cellText(g.data, 1, 4), std::string(200, 'x')) << query;
        EXPECT_EQ(cellText(g.data, 2, 1), "9000000000") << query;
        EXPECT_EQ(cellText(g.data, 2, 3), "short") << query;
    }
}

TEST_F(Postgres, QueriesAreWritableOnlyOverOneTableWithItsKey) {
    m_direct->exec(peopleSql("People_Query"));
    m_direct->exec("DROP TABLE IF EXISTS extra; CREATE TABLE extra(id integer PRIMARY KEY, "
                   "note text); INSERT INTO extra VALUES (1, 'n1')");
    const std::string single = "SELECT id, \"Name\", city FROM \"People_Query\"";
    Grid g;
    ASSERT_TRUE(Engine::GetQuery(&g.data, &g.columns, ds(), single, nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 2, QRb("Q1"));
    ASSERT_TRUE(Engine::UpdateQuery(&g.data, g.columns, ds(), single, 0, nullptr, 0));
    EXPECT_EQ(people("People_Query")[0][2], "Q1");

    for (const std::string& query :
         {std::string("SELECT \"Name\", city FROM \"People_Query\""),
          std::string("SELECT p.id, p.\"Name\", extra.note FROM \"People_Query\" p JOIN extra "
                      "ON extra.id = p.id")}) {
        Grid j;
        ASSERT_TRUE(Engine::GetQuery(&j.data, &j.columns, ds(), query, nullptr, 0));
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&j.columns, false));
        setCell(j.data, 0, j.columns.count() == 2 ? 0 : 1, QRb("J1"));
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::UpdateQuery(&j.data, j.columns, ds(), query, Engine::eKeyNaturalOrder,
                                         nullptr, 0))
            << query;
        EXPECT_TRUE(messages.hasPrefix(
            "These rows cannot be written back: the source offers them for reading only."))
            << query << ": " << (messages.all().empty() ? "" : messages.all().front());
    }
    EXPECT_EQ(people("People_Query")[0][1], "a");
}

// The server names the column of a NOT NULL failure: the failure line lists that column alone,
// not the other cell written with it.
TEST_F(Postgres, AnIntegrityFailureMarksTheColumnThatBrokeIt) {
    m_direct->exec(peopleSql("People_NotNull"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_NotNull", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 1, 1, QRb::fromChain(adads_newrb(RTVOID)));
    setCell(g.data, 1, 2, QRb("Q"));
    enginetest::Messages messages;
    EXPECT_FALSE(
        Engine::UpdateTable(&g.data, g.columns, ds(), "People_NotNull", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix("Row 2: Name: \"\" (ERROR: null value in column \"Name\""))
        << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(people("People_NotNull")[1][2], "y");
}

TEST_F(Postgres, RefusedRowWritesNothing) {
    m_direct->exec(peopleSql("People_Refused"));
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "People_Refused", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 2, QRb("X1"));
    setCell(g.data, 1, 1, QRb("waytoolongname"));
    const QRbl before = g.data;
    enginetest::Messages messages;
    EXPECT_FALSE(
        Engine::UpdateTable(&g.data, g.columns, ds(), "People_Refused", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix("Row 2: Name: \"waytoolongname\" ("));
    EXPECT_TRUE(g.data == before);
    const Rows after = people("People_Refused");
    EXPECT_TRUE(messages.hasPrefix("Nothing was written: "));
    EXPECT_EQ(after[0][2], "x") << "the row before the refusal is rolled back";
    EXPECT_EQ(after[1][1], "b");
}

// The fidelity rules of the SQLite round trips, on a typed database: empty text stays empty
// text and a cleared cell becomes NULL, a fraction into an integer column is refused with its
// status, a key given on append is inserted as given, an identity column and a generated column
// are read back, and long, non-ASCII and binary values arrive whole.
TEST_F(Postgres, ValuesRoundTripAsGiven) {
    m_direct->exec("DROP TABLE IF EXISTS fidelity;"
                   "CREATE TABLE fidelity(id integer PRIMARY KEY, s text, nn text NOT NULL, "
                   "n integer, g integer GENERATED ALWAYS AS (n * 2) STORED, "
                   "seq integer GENERATED BY DEFAULT AS IDENTITY, b bytea);"
                   "INSERT INTO fidelity(id, s, nn, n, b) VALUES(1, 'a', 'b', 3, '\\x00ff');");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "fidelity", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    const std::string text(3000, 'x');
    setCell(g.data, 0, 1, QRb(""));
    setCell(g.data, 0, 2, QRb(""));
    setCell(g.data, 0, 3, empty());
    g.data.append(row({QRb(100), QRb(text + "\xc3\xa9\xe2\x82\xac"), QRb("c"), QRb(4), empty(),
                       empty(), cellAtRow(g.data, 0, 6)}));
    enginetest::Messages messages;
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "fidelity", 0, nullptr, nullptr, 0))
        << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(m_direct->query("SELECT id, coalesce(s, '<null>') = '', nn, coalesce(n, -1), "
                              "coalesce(g, -1), encode(b, 'hex') FROM fidelity ORDER BY id"),
              (Rows{{"1", "1", "", "-1", "-1", "00ff"}, {"100", "0", "c", "4", "8", "00ff"}}));
    EXPECT_EQ(m_direct->query("SELECT s = repeat('x', 3000) || 'é€' FROM fidelity WHERE id = 100"),
              (Rows{{"1"}}));
    EXPECT_EQ(cellText(g.data, 1, 0), "100") << "the key the grid gave";
    EXPECT_EQ(cellText(g.data, 1, 4), "8") << "the generated value read back";
    EXPECT_NE(cellText(g.data, 1, 5), "") << "the identity read back";

    setCell(g.data, 1, 3, QRb(1.5));
    messages.clear();
    EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, ds(), "fidelity", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix("Row 2: n: \"1.5\" (the column cannot take this value)"))
        << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(m_direct->query("SELECT n FROM fidelity WHERE id = 100"), (Rows{{"4"}}));
}

// Values at the edges of the server's types: infinite dates and timestamps, dates before the
// common era, NaN and the infinities of double precision and real. Each reads as the server
// writes it (a timestamp with time zone in the session's zone, without the offset), a write-back
// without edits rewrites no row, an edit of another cell of its row keeps it, and the cell (and
// its text, as typed) written into other rows stores the same value.
TEST_F(Postgres, EdgeValuesReadAndSurviveWriteBacks) {
    struct Case {
        const char* type;
        const char* literal;
        const char* shown; // null: the server's own text of the value
    };
    const Case cases[] = {
        {"date", "infinity", "infinity"},
        {"date", "-infinity", "-infinity"},
        {"date", "0044-03-15 BC", "0044-03-15 BC"},
        {"timestamp", "infinity", "infinity"},
        {"timestamp", "-infinity", "-infinity"},
        {"timestamp", "0044-03-15 12:30:00.5 BC", "0044-03-15 12:30:00.5 BC"},
        {"timestamptz", "infinity", "infinity"},
        {"timestamptz", "-infinity", "-infinity"},
        {"timestamptz", "0044-03-15 12:30:00+00 BC", nullptr},
        {"double precision", "NaN", nullptr},
        {"double precision", "Infinity", "1.#INF"},
        {"double precision", "-Infinity", "-1.#INF"},
        {"real", "NaN", nullptr},
        {"real", "Infinity", "1.#INF"},
        {"real", "-Infinity", "-1.#INF"},
    };
    const std::string snapshot =
        "SELECT id, v::text, note, xmin::text FROM edge_values ORDER BY id";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.literal);
        m_direct->exec(std::string("DROP TABLE IF EXISTS edge_values; CREATE TABLE edge_values(id "
                                   "integer PRIMARY KEY, v ") +
                       c.type + ", note text); INSERT INTO edge_values VALUES (1, '" + c.literal +
                       "', 'a'), (2, NULL, 'b')");
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "edge_values", nullptr, 0));
        ASSERT_EQ(g.data.count(), 2);
        const QRb value = cellAtRow(g.data, 0, 1);
        if (c.shown) {
            EXPECT_EQ(cellText(g.data, 0, 1), c.shown);
        } else if (std::string(c.literal) == "NaN") {
            double d = 0;
            EXPECT_TRUE(rbtodouble(value.getrb(), &d) && std::isnan(d)) << rbstring(value.getrb());
        } else {
            // A timestamp with time zone shows as the server writes it, with its offset.
            const Rows server = m_direct->query("SELECT v::text FROM edge_values");
            EXPECT_EQ(cellText(g.data, 0, 1), server[0][0]);
        }
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));

        const Rows before = m_direct->query(snapshot);
        {
            enginetest::Messages messages;
            EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "edge_values", 0, nullptr,
                                            nullptr, 0))
                << ::testing::PrintToString(messages.all());
            EXPECT_TRUE(messages.has("0 of 2 rows had changes to write."))
                << ::testing::PrintToString(messages.all());
        }
        EXPECT_EQ(m_direct->query(snapshot), before) << "no row rewritten";

        setCell(g.data, 0, 2, QRb("a2"));
        {
            enginetest::Messages messages;
            EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "edge_values", 0, nullptr,
                                            nullptr, 0))
                << ::testing::PrintToString(messages.all());
            EXPECT_TRUE(messages.has("1 of 2 rows had changes to write."))
                << ::testing::PrintToString(messages.all());
        }
        const Rows edited = m_direct->query(snapshot);
        ASSERT_EQ(edited.size(), 2u);
        EXPECT_EQ(edited[0][1], before[0][1]) << "the value kept";
        EXPECT_EQ(edited[0][2], "a2");

        setCell(g.data, 1, 1, value);
        g.data.append(row({QRb(3), QRb(rbstring(value.getrb())), QRb("c")}));
        {
            enginetest::Messages messages;
            EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "edge_values", 0, nullptr,
                                            nullptr, 0))
                << ::testing::PrintToString(messages.all());
        }
        EXPECT_EQ(m_direct->query("SELECT count(DISTINCT v::text), count(v) FROM edge_values"),
                  (Rows{{"1", "3"}}))
            << ::testing::PrintToString(m_direct->query(snapshot));
    }
}

// A table's rows stream from the server beside the driver (a COPY on a connection of its own) and
// read as the same values the driver gives for the same rows: escaped characters, booleans, NULL
// beside empty and "\N" texts, the ends of the number types, NaN and the infinities. A read stopped
// early leaves the stream ready for the next table; a transaction keeps the read on the driver.
TEST_F(Postgres, TableRowsStreamAsTheDriverReadsThem) {
    m_direct->exec(
        "DROP TABLE IF EXISTS stream_cells; CREATE TABLE stream_cells(id integer PRIMARY KEY, "
        "a smallint, b bigint, r real, d float8, n numeric, c char(3), v varchar(12), t text, "
        "dt date, ts timestamp, tz timestamptz, yes boolean);"
        "INSERT INTO stream_cells VALUES "
        "(1, -32768, -9223372036854775808, 'NaN', '-Infinity', 'NaN', 'a', E'tab\\there', "
        "E'line\\nbreak\\\\back\\rret', '2024-02-29', '2024-02-29 23:59:59', "
        "'2024-02-29 23:59:59+00', true), "
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, E'\\\\N', '', NULL, NULL, NULL, NULL), "
        "(3, 32767, 9223372036854775807, 3.4e38, 1e-300, 12345678901234567890.123456789, "
        "'\u00e9\u20ac', 'Infinity', '\u00e9\u20ac\U0001F600', '1999-12-31', "
        "'1999-12-31 00:00:00', '1999-12-31 00:00:00+00', false)");
    Grid table, query;
    ASSERT_TRUE(Engine::GetTable(&table.data, &table.columns, ds(), "stream_cells", nullptr, 0));
    ASSERT_TRUE(Engine::GetQuery(&query.data, &query.columns, ds(),
                                 "SELECT * FROM stream_cells ORDER BY id", nullptr, 0));
    EXPECT_EQ(m_direct->query("SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                              "'COPY (SELECT %stream_cells%'"),
              (Rows{{"1"}}))
        << "the table's rows streamed";
    ASSERT_EQ(table.data.count(), 3);
    ASSERT_EQ(query.data.count(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 13; ++c) {
            EXPECT_EQ(enginetest::cellCode(table.data, r, c),
                      enginetest::cellCode(query.data, r, c))
                << "row " << r << " column " << c;
            // The table shows a timestamp with time zone with its offset, a query as the driver
            // gives it: the same time without the offset.
            const std::string queried = cellText(query.data, r, c);
            const std::string shown = cellText(table.data, r, c);
            EXPECT_EQ(c == 11 ? shown.substr(0, queried.size()) : shown, queried)
                << "row " << r << " column " << c;
        }
    EXPECT_EQ(cellText(table.data, 0, 11), "2024-02-29 23:59:59+00");
    EXPECT_EQ(cellText(table.data, 0, 7), "tab\there");
    EXPECT_EQ(cellText(table.data, 0, 8), "line\nbreak\\back\rret");
    EXPECT_EQ(cellText(table.data, 1, 7), "\\N");
    EXPECT_EQ(enginetest::cellCode(table.data, 1, 8), enginetest::cellCode(query.data, 2, 8))
        << "an empty text is no NULL";
    double nan = 0;
    EXPECT_TRUE(rbtodouble(cellAtRow(table.data, 0, 3).getrb(), &nan) && std::isnan(nan));

    Grid stopped;
    EXPECT_FALSE(Engine::GetTable(
        &stopped.data, &stopped.columns, ds(), "stream_cells", [](int) { return true; }, 0));
    Grid again;
    ASSERT_TRUE(Engine::GetTable(&again.data, &again.columns, ds(), "stream_cells", nullptr, 0));
    EXPECT_EQ(again.data.count(), 3);
    EXPECT_EQ(cellText(again.data, 2, 8), cellText(table.data, 2, 8));

    // Inside a transaction a command opened the rows are the driver's, which sees its own writes.
    ASSERT_TRUE(Engine::Execute(ds(), "BEGIN; INSERT INTO stream_cells(id) VALUES (4)", nullptr,
                                false, false));
    Grid inside;
    EXPECT_TRUE(Engine::GetTable(&inside.data, &inside.columns, ds(), "stream_cells", nullptr, 0));
    EXPECT_EQ(inside.data.count(), 4);
    EXPECT_TRUE(Engine::Execute(ds(), "ROLLBACK", nullptr, false, false));
}

TEST_F(Postgres, TableInAnotherSchemaIsListedAndOpened) {
    m_direct->exec("DROP SCHEMA IF EXISTS sales CASCADE; CREATE SCHEMA sales;"
                   "CREATE TABLE sales.orders(no integer PRIMARY KEY, item text);"
                   "INSERT INTO sales.orders VALUES (7, 'pen');");
    QRbl tables;
    ASSERT_TRUE(Engine::GetTables(&tables, ds()));
    bool listed = false;
    for (int i = 0; i < tables.count(); ++i)
        listed = listed || codeText(tables, i, 1) == "sales.orders";
    EXPECT_TRUE(listed);
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "sales.orders", nullptr, 0));
    ASSERT_EQ(g.data.count(), 1);
    EXPECT_EQ(cellText(g.data, 0, 1), "pen");
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 1, QRb("ink"));
    ASSERT_TRUE(
        Engine::UpdateTable(&g.data, g.columns, ds(), "sales.orders", 0, nullptr, nullptr, 0));
    EXPECT_EQ(m_direct->query("SELECT item FROM sales.orders"), (Rows{{"ink"}}));
}

TEST_F(Postgres, ListsIndexesAndTypes) {
    m_direct->exec(peopleSql("People_Lists"));
    m_direct->exec("CREATE INDEX people_by_place ON \"People_Lists\"(city, kind DESC)");
    QRbl indexes;
    ASSERT_TRUE(Engine::GetIndexes(&indexes, ds(), "People_Lists"));
    std::vector<int> place;
    for (int i = 0; i < indexes.count(); ++i) {
        if (codeText(indexes, i, 415) == "people_by_place") place.push_back(i);
        if (codeText(indexes, i, 415) == "People_Lists_pkey") {
            EXPECT_EQ(code(indexes, i, 451), 1) << "the key's index is named like the key";
            EXPECT_EQ(codeText(indexes, i, 431), "id");
        }
    }
    ASSERT_EQ(place.size(), 2u);
    EXPECT_EQ(code(indexes, place[0], 450), 1);
    EXPECT_EQ(code(indexes, place[1], 450), 2);
    EXPECT_EQ(code(indexes, place[1], 453), 2) << "descending";
    EXPECT_EQ(codeText(indexes, place[1], 430), "People_Lists");

    QRbl types;
    ASSERT_TRUE(Engine::GetDataTypes(&types, ds(), true));
    std::map<std::string, int> seen;
    for (int i = 0; i < types.count(); ++i) {
        const std::string name = codeText(types, i, 432);
        ++seen[name];
        if (name == "serial" || name == "bigserial") {
            EXPECT_NE(code(types, i, 91) & 0x40000000, 0) << name << " keeps its auto-increment";
        }
        EXPECT_EQ(code(types, i, 91) & 0x08000000, 0) << "masked";
    }
    EXPECT_EQ(seen["serial"], 1);
    EXPECT_EQ(seen["bigserial"], 1);
    for (const auto& [name, count] : seen)
        EXPECT_EQ(count, 1) << name << " is listed once";
}

TEST_F(Postgres, ExecutesAndRecordsWithoutThePassword) {
    m_direct->exec("DROP TABLE IF EXISTS runs; CREATE TABLE runs(n integer)");
    std::vector<std::string> recorded;
    static std::vector<std::string>* sink;
    sink = &recorded;
    CqVanduAgentManager::Instance().pfnCommand = [](const char* line) { sink->push_back(line); };
    Engine::ForgetRecordedSource();
    EXPECT_TRUE(Engine::Execute(ds(), "INSERT INTO runs VALUES (1)", nullptr, true, false));
    EXPECT_TRUE(Engine::Execute(ds(), "INSERT INTO runs VALUES (2); INSERT INTO runs VALUES (3)",
                                nullptr, true, false));
    // The provider takes no output stream: the command runs, the caller's text stays.
    std::string output = "kept";
    EXPECT_TRUE(Engine::Execute(ds(), "SELECT 1", &output, false, false));
    EXPECT_EQ(output, "kept");
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::Execute(ds(), "INSERT INTO nowhere VALUES (1)", nullptr, true, true));
    EXPECT_TRUE(enginetest::Messages::all().empty());
    CqVanduAgentManager::Instance().pfnCommand = nullptr;
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].rfind("sDs = \"Provider=Kelvo.ODBC.1;", 0), 0u) << recorded[0];
    EXPECT_EQ(recorded[0].find("PWD"), std::string::npos);
    EXPECT_EQ(recorded[2].rfind("App.Agent \"OleDb\", \"Execute\", sDs, ", 0), 0u);
    EXPECT_EQ(m_direct->query("SELECT count(*) FROM runs"), (Rows{{"3"}}));
}

TEST(SqliteOdbc, ListsTablesIndexesAndKeysWithoutGuessingTheOrder) {
    if (!enginetest::haveOdbcDriver(u"SQLite3")) GTEST_SKIP() << "no SQLite3 ODBC driver";
    enginetest::SqliteOdbcFile file("kelvo-odbc-list.db",
                                    "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT);"
                                    "CREATE INDEX t_ab ON t(a, b DESC);"
                                    "CREATE VIEW v AS SELECT a FROM t;");
    enginetest::EngineSource source(file.engineConnection());
    QRbl tables;
    ASSERT_TRUE(Engine::GetTables(&tables, source.ds()));
    ASSERT_EQ(tables.count(), 2);
    EXPECT_EQ(codeText(tables, 0, 1), "t");
    EXPECT_EQ(codeText(tables, 1, 2), "VIEW");

    QRbl indexes;
    ASSERT_TRUE(Engine::GetIndexes(&indexes, source.ds(), "t"));
    ASSERT_EQ(indexes.count(), 3);
    // The integer key has no index of its own in the driver's list; it is listed as the key.
    EXPECT_EQ(codeText(indexes, 0, 415), "PRIMARY");
    EXPECT_EQ(code(indexes, 0, 451), 1);
    EXPECT_EQ(codeText(indexes, 2, 415), "t_ab");
    EXPECT_EQ(code(indexes, 2, 450), 2);
    // The driver reports DESC as ASC: no collation is claimed.
    EXPECT_EQ(code(indexes, 2, 453), 0);

    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, source.ds(), "t", nullptr, 0));
    EXPECT_EQ(code(g.columns, 0, 292), 1);
}

TEST(Sources, RootListsProvidersAndTheOdbcEnumeratorWhichListsDrivers) {
    QRbl sources;
    ASSERT_TRUE(Engine::GetSources(&sources, nullptr, nullptr));
    std::map<std::string, long> types;
    for (int i = 0; i < sources.count(); ++i)
        types[codeText(sources, i, 2)] = code(sources, i, 70);
    EXPECT_EQ(types["Kelvo.SQLite.1"], 1);
    EXPECT_EQ(types["Kelvo.ODBC.1"], 1);
    EXPECT_EQ(types["odbc:"], 2);

    ASSERT_TRUE(Engine::GetSources(&sources, nullptr, "odbc:"));
    bool sqliteDriver = false;
    for (int i = 0; i < sources.count(); ++i) {
        EXPECT_NE(codeText(sources, i, 1), "Kelvo.Enumerator") << "the parent row is left out";
        sqliteDriver = sqliteDriver || codeText(sources, i, 2) == "odbc:driver=SQLite3";
    }
    EXPECT_EQ(sqliteDriver, enginetest::haveOdbcDriver(u"SQLite3"));

    enginetest::Messages messages;
    EXPECT_FALSE(Engine::GetSources(&sources, nullptr, "odbc:nonsense"));
    EXPECT_EQ(sources.count(), 0);
}

TEST(Sources, DriverParseNameMakesAnOdbcSourceOfThatDriver) {
    auto enumerator = dbprov::odbc::createSourcesEnumerator();
    auto parser = enumerator.as<dbprov::IParseDisplayName>();
    ASSERT_TRUE(parser);
    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(parser->ParseDisplayName(u"odbc:driver=SQLite3};UID=x", ds.put()), S_OK);
    com::Variant v;
    ASSERT_TRUE(Engine::GetProperty(&v, ds.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT,
                                    DBPROP_INIT_PROVIDERSTRING));
    EXPECT_EQ(v.toUtf8(), "Driver={SQLite3}};UID=x}") << "the name cannot add a key";
    ds = nullptr;
    ASSERT_EQ(parser->ParseDisplayName(u"Kelvo.SQLite.1", ds.put()), S_OK);
    EXPECT_EQ(parser->ParseDisplayName(u"odbc:port=1", ds.put()), MK_E_SYNTAX);
}

namespace {

Rows sqliteRows(const std::string& path, const std::string& sql) {
    return enginetest::sqliteQuery(path, sql);
}

} // namespace

TEST(SqliteOdbc, WritesBackThroughTheDriverWithGeneratedIds) {
    if (!enginetest::haveOdbcDriver(u"SQLite3")) GTEST_SKIP() << "no SQLite3 ODBC driver";
    enginetest::SqliteOdbcFile file(
        "kelvo-odbc-write.db",
        "CREATE TABLE p(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, city TEXT);"
        "INSERT INTO p(name, city) VALUES('a', 'x'), ('b', 'y');"
        "CREATE TABLE loose(a TEXT); INSERT INTO loose VALUES('q');");
    enginetest::EngineSource source(file.engineConnection());
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, source.ds(), "p", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 2, QRb("X2"));
    g.data.append(row({empty(), QRb("c"), QRb("w")}));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, source.ds(), "p", 0, nullptr, nullptr, 0));
    EXPECT_EQ(cellText(g.data, 2, 0), "3");
    source.close();
    EXPECT_EQ(sqliteRows(file.path(), "SELECT id, name, city FROM p ORDER BY id"),
              (Rows{{"1", "a", "X2"}, {"2", "b", "y"}, {"3", "c", "w"}}));

    // A table without a key offers no changes: the grid cannot be written back by key.
    Grid loose;
    ASSERT_TRUE(Engine::GetTable(&loose.data, &loose.columns, source.ds(), "loose", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&loose.columns, false));
    setCell(loose.data, 0, 0, QRb("r"));
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateTable(&loose.data, loose.columns, source.ds(), "loose", 0, nullptr,
                                     nullptr, 0));
    source.close();
    EXPECT_EQ(sqliteRows(file.path(), "SELECT a FROM loose"), (Rows{{"q"}}));
}

// NaN and the infinities are written only where the database reads their text back as the number
// (PostgreSQL); through the SQLite driver they would be kept as texts, so they are refused with
// their cell and the row stays as it was.
TEST(SqliteOdbc, NanAndInfinitiesAreRefusedNotStoredAsText) {
    if (!enginetest::haveOdbcDriver(u"SQLite3")) GTEST_SKIP() << "no SQLite3 ODBC driver";
    enginetest::SqliteOdbcFile file("kelvo-odbc-nonfinite.db",
                                    "CREATE TABLE m(id INTEGER PRIMARY KEY, r REAL);"
                                    "INSERT INTO m VALUES(1, 0.5);");
    for (double v :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        enginetest::EngineSource source(file.engineConnection());
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, source.ds(), "m", nullptr, 0));
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
        setCell(g.data, 0, 1, QRb(v));
        enginetest::Messages messages;
        EXPECT_FALSE(
            Engine::UpdateTable(&g.data, g.columns, source.ds(), "m", 0, nullptr, nullptr, 0));
        EXPECT_TRUE(messages.hasPrefix("Row 1: r: \"")) << ::testing::PrintToString(messages.all());
        source.close();
        EXPECT_EQ(sqliteRows(file.path(), "SELECT id, typeof(r), r FROM m"),
                  (Rows{{"1", "real", "0.5"}}));
    }
}

TEST(Sources, ParsedObjectsIncludeOdbcSources) {
    IUnknown* ds = nullptr;
    ASSERT_TRUE(Engine::GetParsedObject(&ds, "odbc:dsn=sales", nullptr));
    com::ComPtr<IUnknown> owned = com::ComPtr<IUnknown>::adopt(ds);
    com::Variant v;
    ASSERT_TRUE(Engine::GetProperty(&v, owned.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT,
                                    DBPROP_INIT_DATASOURCE));
    EXPECT_EQ(v.toUtf8(), "sales");
    IUnknown* provider = nullptr;
    ASSERT_TRUE(Engine::GetParsedObject(&provider, "Kelvo.SQLite.1", nullptr));
    provider->Release();
}

// A large write is one transaction without a savepoint per row (the driver's own included): on a
// server at its default lock settings 100,000 changed rows of a 1,000,000-row table are written
// whole.
TEST_F(Postgres, HundredThousandChangedRowsOfAMillionAreWrittenInOneTransaction) {
    m_direct->exec("DROP TABLE IF EXISTS big; CREATE TABLE big(id integer PRIMARY KEY, v integer);"
                   "INSERT INTO big SELECT g, 0 FROM generate_series(1, 1000000) g");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "big", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    ASSERT_EQ(g.data.count(), 1000000);
    int r = 0;
    for (rblist *head = g.data.getrbl(), *n = head; r < 100000; n = n->next, ++r) {
        resbuf* v = rbfindnth(n->rb, 1);
        v->restype = RTLONG;
        v->resval.rlong = 1;
    }
    enginetest::Messages messages;
    EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "big", 0, nullptr, nullptr, 0))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT count(*) FROM big WHERE v = 1"), (Rows{{"100000"}}));
    m_direct->exec("DROP TABLE big");
}

// The streamed cells equal the driver's (read inside a transaction) under the session settings
// that shape the server's texts, for the edge values of each streamed type.
TEST_F(Postgres, StreamedCellsMatchTheDriverUnderChangedSessionSettings) {
    m_direct->exec(
        "DROP SCHEMA IF EXISTS stream_other CASCADE; CREATE SCHEMA stream_other;"
        "CREATE TABLE stream_other.stream_edges(id integer); INSERT INTO stream_other.stream_edges "
        "VALUES (99);"
        "DROP TABLE IF EXISTS stream_edges; CREATE TABLE stream_edges(id integer PRIMARY KEY, "
        "r real, d float8, n numeric, c char(4), t text, dt date, ts timestamp, tz timestamptz, "
        "yes boolean);"
        "INSERT INTO stream_edges VALUES "
        "(1, '-0', '-0', repeat('9', 900)::numeric / 7, E'\\t\\\\', E'a\\tb\\nc\\\\d\\\\N', "
        "'infinity', 'infinity', 'infinity', true),"
        "(2, '1.4e-45', '5e-324', '-0.000000000000000000000000000001', '', '\\N', '-infinity', "
        "'-infinity', '-infinity', false),"
        "(3, 'Infinity', '-Infinity', 'NaN', NULL, '', '4713-01-01 BC', '0044-03-15 12:34:56.789 "
        "BC', "
        "'0100-01-01 00:00:00+00 BC', NULL),"
        "(4, 0.1, 0.1, 1e-100, 'ab', repeat('long', 50000), '2024-02-29', "
        "'2024-02-29 23:59:59.999999', '2024-06-01 12:00:00.5+00', true),"
        "(5, 3.4028235e38, 1.7976931348623157e308, 0, 'x', NULL, NULL, NULL, NULL, false)");
    const char* settings[] = {
        "SET DateStyle = 'SQL, DMY'; SET TimeZone = 'Asia/Kathmandu'",
        "SET extra_float_digits = 0",
        "SET search_path = stream_other, public",
    };
    for (const char* set : settings) {
        SCOPED_TRACE(set);
        ASSERT_TRUE(Engine::Execute(ds(), set, nullptr, false, false));
        Grid streamed, driven;
        ASSERT_TRUE(Engine::GetTable(&streamed.data, &streamed.columns, ds(), "public.stream_edges",
                                     nullptr, 0));
        ASSERT_TRUE(Engine::Execute(ds(), "BEGIN", nullptr, false, false));
        ASSERT_TRUE(Engine::GetTable(&driven.data, &driven.columns, ds(), "public.stream_edges",
                                     nullptr, 0));
        ASSERT_TRUE(Engine::Execute(ds(), "ROLLBACK", nullptr, false, false));
        ASSERT_EQ(streamed.data.count(), 5);
        ASSERT_EQ(driven.data.count(), 5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 10; ++c) {
                EXPECT_EQ(enginetest::cellCode(streamed.data, r, c),
                          enginetest::cellCode(driven.data, r, c))
                    << "row " << r << " column " << c;
                const std::string text = cellText(streamed.data, r, c);
                EXPECT_TRUE(text == cellText(driven.data, r, c))
                    << "row " << r << " column " << c << ": " << text.substr(0, 80) << " vs "
                    << cellText(driven.data, r, c).substr(0, 80);
                double a = 0, b = 0;
                if (rbtodouble(cellAtRow(streamed.data, r, c).getrb(), &a) &&
                    rbtodouble(cellAtRow(driven.data, r, c).getrb(), &b)) {
                    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "row " << r << " column " << c;
                }
            }
    }
}

// A grid's text that the server reads as a boolean ("f", "TRUE", " yes ", "off", "1") goes into
// a boolean column as that boolean, as a boolean cell does; a text that names none is refused
// with its column, and nothing is written.
TEST_F(Postgres, TextsThatNameBooleansAreWrittenAsBooleans) {
    m_direct->exec("DROP TABLE IF EXISTS text_flags; CREATE TABLE text_flags(id integer PRIMARY "
                   "KEY, yes boolean); INSERT INTO text_flags SELECT i, i % 2 = 0 FROM "
                   "generate_series(1, 6) AS i");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "text_flags", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    const char* texts[] = {"f", "TRUE", " yes ", "off", "1", "N"};
    for (int r = 0; r < 6; ++r)
        setCell(g.data, r, 1, QRb(texts[r]));
    {
        enginetest::Messages messages;
        EXPECT_TRUE(
            Engine::UpdateTable(&g.data, g.columns, ds(), "text_flags", 0, nullptr, nullptr, 0))
            << ::testing::PrintToString(messages.all());
    }
    EXPECT_EQ(m_direct->query("SELECT string_agg(yes::text, ',' ORDER BY id) FROM text_flags"),
              (Rows{{"false,true,true,false,true,false"}}));
    setCell(g.data, 0, 1, QRb("maybe"));
    enginetest::Messages messages;
    EXPECT_FALSE(
        Engine::UpdateTable(&g.data, g.columns, ds(), "text_flags", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix("Column 2: \"maybe\" cannot be written as BOOL."))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT yes::text FROM text_flags WHERE id = 1"), (Rows{{"false"}}));
    m_direct->exec("DROP TABLE text_flags");
}

// A number a `real` column cannot hold (past its range, or so near 0 that it would be 0) is
// refused at the write with its column, not stored as Infinity or 0, and nothing is written.
TEST_F(Postgres, ANumberARealColumnCannotHoldIsRefusedAtTheWrite) {
    m_direct->exec("DROP TABLE IF EXISTS single_reals; CREATE TABLE single_reals(id integer "
                   "PRIMARY KEY, s real); INSERT INTO single_reals VALUES (1, 1.5), (2, 2.5)");
    for (const double past : {1e39, -1e-50}) {
        SCOPED_TRACE(past);
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "single_reals", nullptr, 0));
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
        setCell(g.data, 0, 1, QRb(3.5));
        setCell(g.data, 1, 1, QRb(past));
        enginetest::Messages messages;
        EXPECT_FALSE(
            Engine::UpdateTable(&g.data, g.columns, ds(), "single_reals", 0, nullptr, nullptr, 0));
        EXPECT_TRUE(messages.hasPrefix("Column 2: ")) << ::testing::PrintToString(messages.all());
        EXPECT_EQ(m_direct->query("SELECT string_agg(s::text, ',' ORDER BY id) FROM single_reals"),
                  (Rows{{"1.5,2.5"}}));
    }
    m_direct->exec("DROP TABLE single_reals");
}

// A timestamp with time zone shows the time the database holds, with its offset, in the session's
// zone; a boolean is a boolean cell, as a SQLite BOOLEAN column gives. The same streamed, through
// the driver (inside a transaction) and in a query.
TEST_F(Postgres, ZonedTimestampsKeepTheirOffsetAndBooleansAreBooleans) {
    m_direct->exec("DROP TABLE IF EXISTS zoned; CREATE TABLE zoned(id integer PRIMARY KEY, "
                   "tz timestamptz, yes boolean);"
                   "INSERT INTO zoned VALUES (1, '1999-12-31 23:00:00-05', true), "
                   "(2, '2026-06-01 12:00:00.25+05:45', false), (3, NULL, NULL)");
    struct Case {
        const char* set;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"SET TimeZone = 'UTC'", "2000-01-01 04:00:00+00", "2026-06-01 06:15:00.25+00"},
        {"SET TimeZone = 'America/New_York'", "1999-12-31 23:00:00-05",
         "2026-06-01 02:15:00.25-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(Engine::Execute(ds(), c.set, nullptr, false, false));
        Grid streamed, driven, query;
        ASSERT_TRUE(Engine::GetTable(&streamed.data, &streamed.columns, ds(), "zoned", nullptr, 0));
        ASSERT_TRUE(Engine::Execute(ds(), "BEGIN", nullptr, false, false));
        ASSERT_TRUE(Engine::GetTable(&driven.data, &driven.columns, ds(), "zoned", nullptr, 0));
        ASSERT_TRUE(Engine::Execute(ds(), "ROLLBACK", nullptr, false, false));
        ASSERT_TRUE(Engine::GetQuery(&query.data, &query.columns, ds(),
                                     "SELECT yes FROM zoned ORDER BY id", nullptr, 0));
        for (const Grid* g : {&streamed, &driven}) {
            ASSERT_EQ(g->data.count(), 3);
            EXPECT_EQ(cellText(g->data, 0, 1), c.first);
            EXPECT_EQ(cellText(g->data, 1, 1), c.second);
            EXPECT_EQ(enginetest::cellCode(g->data, 2, 1), RTVOID);
            for (int r = 0; r < 2; ++r) {
                EXPECT_EQ(enginetest::cellCode(g->data, r, 2), RTBOOL) << "row " << r;
                EXPECT_EQ(enginetest::cellCode(query.data, r, 0), RTBOOL) << "row " << r;
            }
            EXPECT_EQ(cellText(g->data, 0, 2), cellText(query.data, 0, 0));
            EXPECT_NE(cellText(g->data, 0, 2), cellText(g->data, 1, 2));
        }
    }
    // Boolean cells swapped in the grid are written back as the booleans they are.
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, ds(), "zoned", nullptr, 0));
    const QRb yes = cellAtRow(g.data, 0, 2), no = cellAtRow(g.data, 1, 2);
    setCell(g.data, 0, 2, no);
    setCell(g.data, 1, 2, yes);
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    enginetest::Messages messages;
    EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, ds(), "zoned", 0, nullptr, nullptr, 0))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT yes::text FROM zoned ORDER BY id"),
              (Rows{{"false"}, {"true"}, {"<null>"}}));
}

// The stream reads with the session's role: a table the role may not read is refused as the
// driver refuses it, not read with the login's rights.
TEST_F(Postgres, StreamReadsWithTheSessionsRole) {
    m_direct->exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                   "'stream_no_reader') THEN CREATE ROLE stream_no_reader; END IF; END $$;"
                   "DROP TABLE IF EXISTS stream_secret; CREATE TABLE stream_secret(id integer "
                   "PRIMARY KEY); INSERT INTO stream_secret VALUES (1)");
    for (const char* become :
         {"SET ROLE stream_no_reader", "SET SESSION AUTHORIZATION stream_no_reader"}) {
        SCOPED_TRACE(become);
        ASSERT_TRUE(Engine::Execute(ds(), become, nullptr, false, false));
        Grid secret;
        EXPECT_FALSE(
            Engine::GetTable(&secret.data, &secret.columns, ds(), "stream_secret", nullptr, 0));
        EXPECT_EQ(secret.data.count(), 0);
        ASSERT_TRUE(Engine::Execute(ds(), "RESET SESSION AUTHORIZATION; RESET ROLE", nullptr, false,
                                    false));
        Grid read;
        EXPECT_TRUE(Engine::GetTable(&read.data, &read.columns, ds(), "stream_secret", nullptr, 0));
        EXPECT_EQ(read.data.count(), 1);
    }
}

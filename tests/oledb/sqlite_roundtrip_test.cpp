// Round trips through the engine on SQLite tables holding the values real databases hold: what is
// read is the value that is there, and what is written back is that value or the user's edit,
// never another. Each table of cases builds a file, reads the table into a grid, edits it, writes
// it back and reads the file directly (with quote(), which shows each value's storage class).
#include "oledb/CqVanduOleDbEngine.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/sqlite_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using Engine = CqVanduOleDbEngine;
using enginetest::cellText;
using Rows = std::vector<std::vector<std::string>>;

namespace {

struct Grid {
    QRbl data;
    QRbl columns;
};

QRb empty() {
    return QRb::fromChain(adads_newrb(RTVOID));
}

QRb binary(std::string_view bytes) {
    return QRb::fromChain(
        rbbuild(RTBINARY, static_cast<int>(bytes.size()), static_cast<const void*>(bytes.data())));
}

QRb row(std::initializer_list<QRb> cells) {
    QRb r;
    for (const QRb& c : cells)
        r.append(c);
    return r;
}

void setCell(Grid& g, int r, int c, const QRb& v) {
    QRb line = g.data.getat(r);
    line.setat(v, c);
    g.data.setat(r, line);
}

QRb cellAt(const Grid& g, int r, int c) {
    const QRb line = g.data.getatk(r);
    return QRb::fromChain(rbdup1(rbfindnth(line.getrb(), c)));
}

struct Case {
    const char* name;
    std::string setup; // creates table t and its rows
    std::function<void(Grid&)> edit;
    std::string check; // a query of the file after the write-back
    Rows expected;
    bool written = true; // whether the write-back reports success
    Engine::eUpdateFlag flags = 0;
};

// Reads t, applies the edit, writes back and compares the file with the expected rows.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    enginetest::SqliteFile file("kelvo-roundtrip.db", c.setup);
    Grid g;
    enginetest::Messages messages;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
    EXPECT_FALSE(messages.hasPrefix("Could not get field"));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    c.edit(g);
    EXPECT_EQ(Engine::UpdateTable(&g.data, g.columns, file.ds(), "t", c.flags, nullptr, nullptr, 0),
              c.written)
        << ::testing::PrintToString(enginetest::Messages::all());
    file.close();
    EXPECT_EQ(file.query(c.check), c.expected);
}

} // namespace

// Rows are addressed by a rowid no column shadows, or by the primary key; a table that offers
// neither is not written at all.
TEST(SqliteRoundTrip, RowsAreAddressedByARowidNoColumnShadows) {
    const Case cases[] = {
        {"a column named _rowid_ holding one value twice",
         "CREATE TABLE t(_rowid_ INTEGER, v TEXT); INSERT INTO t VALUES(5, 'a'), (5, 'b');",
         [](Grid& g) { setCell(g, 0, 1, QRb("A")); },
         "SELECT quote(_rowid_), v FROM t ORDER BY rowid",
         {{"5", "A"}, {"5", "b"}},
         true,
         Engine::eKeyNaturalOrder},
        {"_rowid_ and rowid shadowed, oid is the rowid",
         "CREATE TABLE t(_rowid_ INTEGER, rowid INTEGER, v TEXT);"
         "INSERT INTO t VALUES(1, 1, 'a'), (1, 1, 'b');",
         [](Grid& g) { setCell(g, 1, 2, QRb("B")); },
         "SELECT v FROM t ORDER BY oid",
         {{"a"}, {"B"}},
         true,
         Engine::eKeyNaturalOrder},
        {"all three names shadowed: the INTEGER PRIMARY KEY is the rowid",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, _rowid_ INT, rowid INT, oid INT, v TEXT);"
         "INSERT INTO t VALUES(1, 9, 9, 9, 'a'), (2, 9, 9, 9, 'b');",
         [](Grid& g) { setCell(g, 0, 4, QRb("A")); },
         "SELECT id, v FROM t ORDER BY id",
         {{"1", "A"}, {"2", "b"}}},
        {"WITHOUT ROWID with a NULL in a column named _rowid_",
         "CREATE TABLE t(k TEXT PRIMARY KEY, _rowid_ INT, v TEXT) WITHOUT ROWID;"
         "INSERT INTO t VALUES('a', NULL, 'x'), ('b', 1, 'y');",
         [](Grid& g) {
             setCell(g, 0, 2, QRb("x2"));
             setCell(g, 1, 2, QRb("y2"));
         },
         "SELECT k, quote(_rowid_), v FROM t ORDER BY k",
         {{"a", "NULL", "x2"}, {"b", "1", "y2"}}},
        {"every rowid name shadowed and no key: nothing is written",
         "CREATE TABLE t(_rowid_ INT, rowid INT, oid INT, v TEXT);"
         "INSERT INTO t VALUES(1, 1, 1, 'a'), (1, 1, 1, 'b');",
         [](Grid& g) { setCell(g, 0, 3, QRb("A")); },
         "SELECT v FROM t ORDER BY v",
         {{"a"}, {"b"}},
         false,
         Engine::eKeyNaturalOrder},
    };
    for (const Case& c : cases)
        run(c);
}

// A cleared cell is a NULL to write; an empty text stays an empty text, also where the column
// is NOT NULL; a fraction in an INTEGER column stays the fraction.
TEST(SqliteRoundTrip, NullsEmptyTextsAndFractionsAreWrittenAsGiven) {
    const std::string table =
        "CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, v VARCHAR(5), d DATE, n NUMERIC, u, "
        "nn TEXT NOT NULL, i INTEGER);"
        "INSERT INTO t VALUES(1, 'a', 'b', '2024-01-02', 12, 'x', 'y', 7);";
    const std::string all = "SELECT quote(s), quote(v), quote(d), quote(n), quote(u), quote(nn), "
                            "quote(i) FROM t ORDER BY id";
    const Case cases[] = {
        {"cleared cells",
         table,
         [](Grid& g) {
             for (int c = 1; c <= 5; ++c)
                 setCell(g, 0, c, empty());
             setCell(g, 0, 7, empty());
         },
         all,
         {{"NULL", "NULL", "NULL", "NULL", "NULL", "'y'", "NULL"}}},
        {"empty texts",
         table,
         [](Grid& g) {
             for (int c = 1; c <= 6; ++c)
                 setCell(g, 0, c, QRb(""));
         },
         all,
         {{"''", "''", "''", "''", "''", "''", "7"}}},
        {"empty texts appended",
         table,
         [](Grid& g) {
             g.data.append(
                 row({empty(), QRb(""), QRb(""), QRb(""), QRb(""), QRb(""), QRb(""), QRb(1.5)}));
         },
         all,
         {{"'a'", "'b'", "'2024-01-02'", "12", "'x'", "'y'", "7"},
          {"''", "''", "''", "''", "''", "''", "1.5"}}},
        {"fractions into INTEGER",
         table,
         [](Grid& g) { setCell(g, 0, 7, QRb(2.25)); },
         "SELECT quote(i) FROM t",
         {{"2.25"}}},
        {"a fraction refused by a STRICT table's INTEGER column",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER) STRICT; INSERT INTO t VALUES(1, 7);",
         [](Grid& g) { setCell(g, 0, 1, QRb(2.25)); },
         "SELECT quote(i) FROM t",
         {{"7"}},
         false},
    };
    for (const Case& c : cases)
        run(c);
}

// A declared BOOLEAN column holds whatever was stored: only 0 and 1 read as booleans, other
// values read as themselves and go back unchanged; a boolean true is written as 1.
TEST(SqliteRoundTrip, BooleanColumnsKeepTheirStoredValues) {
    const std::string table = "CREATE TABLE t(id INTEGER PRIMARY KEY, f BOOLEAN, w TEXT);"
                              "INSERT INTO t VALUES(1, 2, ''), (2, -7, ''), (3, 0.5, ''), "
                              "(4, 'yes', ''), (5, 1, ''), (6, 0, '');";
    const std::string check = "SELECT quote(f) FROM t ORDER BY id";
    const Rows stored = {{"2"}, {"-7"}, {"0.5"}, {"'yes'"}, {"1"}, {"0"}};
    {
        enginetest::SqliteFile file("kelvo-roundtrip-bool.db", table);
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
        const char* shown[] = {"2", "-7", "0.5", "yes"};
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(cellText(g.data, r, 1), shown[r]) << r;
    }
    const Case cases[] = {
        {"other cells of every row edited", table,
         [](Grid& g) {
             for (int r = 0; r < 6; ++r)
                 setCell(g, r, 2, QRb("edited"));
         },
         check, stored},
        {"values written",
         table,
         [](Grid& g) {
             setCell(g, 0, 1, QRb(5LL));
             setCell(g, 1, 1, QRb(0.25));
             g.data.append(row({empty(), QRb(true), QRb("")}));
             g.data.append(row({empty(), cellAt(g, 0, 1), QRb("")}));
         },
         check,
         {{"5"}, {"0.25"}, {"0.5"}, {"'yes'"}, {"1"}, {"0"}, {"1"}, {"5"}}},
    };
    for (const Case& c : cases)
        run(c);
}

// A key the user gives an appended row is inserted as given; only a missing one is generated.
// "INTEGER PRIMARY KEY DESC" on the column is no rowid alias: its key is an ordinary column.
TEST(SqliteRoundTrip, ExplicitKeysOnAppendAreInsertedAsGiven) {
    const Case cases[] = {
        {"INTEGER PRIMARY KEY",
         "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES(1, 'a');",
         [](Grid& g) {
             g.data.append(row({QRb(100), QRb("given")}));
             g.data.append(row({empty(), QRb("generated")}));
         },
         "SELECT id, v FROM t ORDER BY v",
         {{"1", "a"}, {"101", "generated"}, {"100", "given"}}},
        {"INTEGER PRIMARY KEY DESC",
         "CREATE TABLE t(id INTEGER PRIMARY KEY DESC, v TEXT); INSERT INTO t VALUES(3, 'a');",
         [](Grid& g) {
             g.data.append(row({QRb(7), QRb("b")}));
             setCell(g, 0, 1, QRb("A"));
         },
         "SELECT quote(id), v FROM t ORDER BY v",
         {{"3", "A"}, {"7", "b"}}},
    };
    for (const Case& c : cases)
        run(c);

    enginetest::SqliteFile file("kelvo-roundtrip-key.db",
                                "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    g.data.append(row({QRb(100), QRb("given")}));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "t", 0, nullptr, nullptr, 0));
    EXPECT_EQ(cellText(g.data, 0, 0), "100") << "the grid keeps the key it gave";

    enginetest::SqliteFile desc("kelvo-roundtrip-desc.db",
                                "CREATE TABLE t(id INTEGER PRIMARY KEY DESC, v TEXT);"
                                "INSERT INTO t VALUES(3, 'a');");
    Grid d;
    ASSERT_TRUE(Engine::GetTable(&d.data, &d.columns, desc.ds(), "t", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&d.columns, false));
    enginetest::Messages messages;
    ASSERT_TRUE(Engine::UpdateTable(&d.data, d.columns, desc.ds(), "t", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.has("Key columns (PrimaryKey): id."))
        << ::testing::PrintToString(enginetest::Messages::all());
}

// Columns without a strict type take each value in its own class: integers, reals, texts and
// blobs are stored as such, whatever the declared type.
TEST(SqliteRoundTrip, ValuesKeepTheirStorageClass) {
    const std::string table =
        "CREATE TABLE t(id INTEGER PRIMARY KEY, u, b BLOB, s TEXT, d DATE, n NUMERIC);";
    const std::string check =
        "SELECT quote(u), quote(b), quote(s), quote(d), quote(n) FROM t ORDER BY id";
    const Case cases[] = {
        {"integers",
         table,
         [](Grid& g) {
             g.data.append(row({empty(), QRb(5), QRb(5), QRb(5), QRb(5), QRb(5)}));
         },
         check,
         {{"5", "5", "'5'", "5", "5"}}},
        {"blobs",
         table,
         [](Grid& g) {
             const std::string_view both("\x00\xFF", 2), zero("\x00", 1);
             g.data.append(row(
                 {empty(), binary(both), binary(both), binary(both), binary(zero), binary("")}));
         },
         check,
         {{"X'00FF'", "X'00FF'", "X'00FF'", "X'00'", "X''"}}},
        {"texts",
         table,
         [](Grid& g) {
             g.data.append(row({empty(), QRb("5"), QRb("t"), QRb("t"), QRb("t"), QRb("t")}));
         },
         check,
         {{"'5'", "'t'", "'t'", "'t'", "'t'"}}},
    };
    for (const Case& c : cases)
        run(c);
}

// Values whose class differs from their column's type are read (not shown as empty), and a
// write-back without edits leaves the file byte for byte as it was.
TEST(SqliteRoundTrip, ValuesOfAnotherClassThanTheirColumnAreRead) {
    enginetest::SqliteFile file(
        "kelvo-roundtrip-class.db",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, b BLOB, f BOOLEAN, w TEXT);"
        "INSERT INTO t VALUES(1, 1.5, 'txt', 7, 'word', x'00ff'),"
        "(2, 'abc', x'01', 2.5, 9, 3), (3, 1e300, -0.0, '', NULL, 9223372036854775807);");
    Grid g;
    enginetest::Messages messages;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
    EXPECT_FALSE(messages.hasPrefix("Could not get field"));
    const Rows shown = {
        {"1.5", "txt", "7", "word"}, {"abc", "", "2.5", "9"}, {"1e+300", "", "", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!shown[r][c].empty()) {
                EXPECT_EQ(cellText(g.data, r, c + 1), shown[r][c]) << r << "," << c;
            }
    EXPECT_EQ(cellAt(g, 1, 2).type(), RTBINARY) << "the blob in the REAL column";
    EXPECT_EQ(cellAt(g, 0, 5).type(), RTBINARY) << "the blob in the TEXT column";
    EXPECT_EQ(cellAt(g, 2, 3).type(), RTWSTR) << "the empty text in the BLOB column";

    const std::string check =
        "SELECT quote(i), quote(r), quote(b), quote(f), quote(w) FROM t ORDER BY id";
    const Rows before = file.query(check);
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    std::string bytesBefore;
    {
        std::ifstream in(file.path(), std::ios::binary);
        bytesBefore.assign(std::istreambuf_iterator<char>(in), {});
    }
    {
        enginetest::StatementTrace trace;
        ASSERT_TRUE(
            Engine::UpdateTable(&g.data, g.columns, file.ds(), "t", 0, nullptr, nullptr, 0));
        EXPECT_TRUE(trace.starting("UPDATE").empty());
        EXPECT_TRUE(trace.starting("INSERT").empty());
    }
    file.close();
    std::ifstream in(file.path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytesBefore);

    // A copy of a read row appended as a new row stores the same values.
    Grid copy;
    ASSERT_TRUE(Engine::GetTable(&copy.data, &copy.columns, file.ds(), "t", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&copy.columns, false));
    QRb line = copy.data.getatk(2);
    line.setat(empty(), 0);
    copy.data.append(line);
    ASSERT_TRUE(
        Engine::UpdateTable(&copy.data, copy.columns, file.ds(), "t", 0, nullptr, nullptr, 0));
    file.close();
    Rows expected = before;
    expected.push_back(before[2]);
    EXPECT_EQ(file.query(check), expected);
}

// Texts keep every byte: a NUL inside (held in the cell in binary-safe form) and bytes that are
// not UTF-8; a cell the user did not change is not written.
TEST(SqliteRoundTrip, TextsKeepEveryByte) {
    const std::string table = "CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, w TEXT);"
                              "INSERT INTO t VALUES(1, 'a' || char(0) || 'b', 'x'),"
                              "(2, CAST(x'E9C3' AS TEXT), 'y'), (3, 'lit[00]eral [5B]', 'z');";
    const std::string check = "SELECT hex(s), typeof(s), w FROM t ORDER BY id";
    {
        enginetest::SqliteFile file("kelvo-roundtrip-bytes.db", table);
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
        EXPECT_EQ(cellText(g.data, 0, 1), "a[00]b");
        EXPECT_EQ(cellText(g.data, 1, 1), "\xE9\xC3") << "the bytes, not U+FFFD";
    }
    const Rows stored = {{"610062", "text", "X"},
                         {"E9C3", "text", "Y"},
                         {"6C69745B30305D6572616C205B35425D", "text", "Z"}};
    const Case cases[] = {
        {"other cells edited", table,
         [](Grid& g) {
             setCell(g, 0, 2, QRb("X"));
             setCell(g, 1, 2, QRb("Y"));
             setCell(g, 2, 2, QRb("Z"));
         },
         check, stored},
        {"read cells appended and one edited",
         table,
         [](Grid& g) {
             for (int r = 0; r < 3; ++r)
                 g.data.append(row({empty(), cellAt(g, r, 1), QRb("copy")}));
             setCell(g, 0, 1, QRb("c[00]d"));
         },
         check,
         {{"630064", "text", "x"},
          {"E9C3", "text", "y"},
          {"6C69745B30305D6572616C205B35425D", "text", "z"},
          {"610062", "text", "copy"},
          {"E9C3", "text", "copy"},
          {"6C69745B30305D6572616C205B35425D", "text", "copy"}}},
    };
    for (const Case& c : cases)
        run(c);
}

// Generated columns are left out of INSERT and UPDATE and read back after the insert.
TEST(SqliteRoundTrip, GeneratedColumnsAreReadBackNotWritten) {
    enginetest::SqliteFile file("kelvo-roundtrip-generated.db",
                                "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, "
                                "g INTEGER GENERATED ALWAYS AS (a * 2) STORED, "
                                "h GENERATED ALWAYS AS (a + 1) VIRTUAL);"
                                "INSERT INTO t(a) VALUES(1);");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "t", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g, 0, 1, QRb(5));
    g.data.append(row({empty(), QRb(3), empty(), empty()}));
    enginetest::Messages messages;
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "t", 0, nullptr, nullptr, 0))
        << ::testing::PrintToString(enginetest::Messages::all());
    file.close();
    EXPECT_EQ(file.query("SELECT id, a, g, h FROM t ORDER BY id"),
              (Rows{{"1", "5", "10", "6"}, {"2", "3", "6", "4"}}));
    EXPECT_EQ(cellText(g.data, 1, 2), "6");
    EXPECT_EQ(cellText(g.data, 1, 3), "4");
}

// Keys compare by kind and value: NULLs in a UNIQUE column, NULL against '', 1 against '1' in an
// untyped key and BOOLEAN keys 2 and 3 are all different keys, and such tables are written.
TEST(SqliteRoundTrip, KeysCompareByKindAndValue) {
    const Case cases[] = {
        // Rows whose key is NULL cannot be told apart: they are never paired, so their edits
        // are refused rather than written into whichever NULL row comes first.
        {"NULLs and an empty text in a UNIQUE column",
         "CREATE TABLE t(u TEXT UNIQUE, v TEXT);"
         "INSERT INTO t VALUES(NULL, 'a'), (NULL, 'b'), ('', 'c'), ('k', 'd');",
         [](Grid& g) {
             for (int r = 0; r < 4; ++r)
                 setCell(g, r, 1, QRb(std::string("new") + char('a' + r)));
         },
         "SELECT quote(u), v FROM t ORDER BY rowid",
         {{"NULL", "a"}, {"NULL", "b"}, {"''", "c"}, {"'k'", "d"}},
         false},
        {"1 and '1' in an untyped key",
         "CREATE TABLE t(k PRIMARY KEY, v TEXT); INSERT INTO t VALUES(1, 'int'), ('1', 'text');",
         [](Grid& g) {
             setCell(g, 0, 1, QRb("INT"));
             setCell(g, 1, 1, QRb("TEXT"));
         },
         "SELECT quote(k), v FROM t ORDER BY rowid",
         {{"1", "INT"}, {"'1'", "TEXT"}}},
        {"BOOLEAN keys 2 and 3",
         "CREATE TABLE t(k BOOLEAN PRIMARY KEY, v TEXT); INSERT INTO t VALUES(2, 'a'), (3, 'b');",
         [](Grid& g) { setCell(g, 1, 1, QRb("B")); },
         "SELECT quote(k), v FROM t ORDER BY rowid",
         {{"2", "a"}, {"3", "B"}}},
    };
    for (const Case& c : cases)
        run(c);
}

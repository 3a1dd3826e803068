// Write Data against a table that another connection changed between the grid's read and its
// write: only the rows the user changed are written, rows changed on both sides are named and
// left alone, rows added or removed outside stay as the other user left them, and keys that
// cannot tell rows apart are refused. Through the real plug-in, on SQLite files (and on the
// PostgreSQL test cluster where a case needs it).
#include "tests/agent_oledb/agent_fixture.h"

#include "core/values/value_codes.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/fw/message_box.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using namespace agenttest;
using enginetest::SqliteFile;
using Engine = CqVanduOleDbEngine;
using Rows = std::vector<std::vector<std::string>>;

namespace {

const char* const kItems = "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
                           "INSERT INTO items VALUES (1, 'bolt', 10), (2, 'nut', 20), "
                           "(3, 'washer', 30), (4, 'screw', 40);";

void setCell(QRbl* rows, int row, int column, const QRb& value) {
    QRb line = rows->getat(row);
    line.setat(value, column);
    rows->setat(row, line);
}

int rowWithName(const QRbl& rows, int column, const std::string& name) {
    for (int r = 0; r < rows.count(); ++r)
        if (cellText(rows, r, column) == name) return r;
    return -1;
}

struct Linked {
    QRbl link, columns, rows;
};

class OutsideChanges : public AgentTest {
protected:
    Linked read(const SqliteFile& db, long flags = Engine::eKeyPrimary) {
        Linked g;
        std::string table;
        EXPECT_TRUE(newLink(&g.link, db.path(), &table));
        QRb props = g.link.getat(0);
        props.set(QRb(94, flags));
        g.link.setat(0, props);
        EXPECT_TRUE(agent->DataLoad(nullptr, &g.link, &g.columns, &g.rows));
        return g;
    }
    // Read with a link that waits at most a second for a lock another connection holds.
    Linked readWaitingOneSecond(const SqliteFile& db) {
        Linked g = read(db);
        QRb props = g.link.getat(0);
        props.set(QRb(5, static_cast<std::string>(props.find(5)) + ";Connect Timeout=1"));
        g.link.setat(0, props);
        return g;
    }
    bool write(Linked& g) { return agent->DataWrite(nullptr, &g.link, &g.columns, &g.rows); }
};

struct Case {
    const char* name;
    long flags;
    std::function<void(Linked&, int name, int qty)> edit; // the user, in the grid
    const char* other;                                    // the other user, in the table
    bool completes;                                       // what Write Data reports
    Rows expected;                                        // the table afterwards
    const char* said = nullptr;                           // a message Write Data gave
};

} // namespace

TEST_F(OutsideChanges, OnlyTheUsersChangesAreWrittenAndConflictsAreNamed) {
    const long key = Engine::eKeyPrimary;
    const long deleting = key | Engine::eUpdateDeleteUnmatched;
    enginetest::Boxes yes(IDYES); // the deletes are asked for
    const Case cases[] = {
        {"a row changed outside and untouched here keeps the other user's values",
         key,
         [](Linked& g, int name, int) { setCell(&g.rows, 0, name, QRb("BOLT")); },
         "UPDATE items SET qty = 21 WHERE id = 2",
         true,
         {{"1", "BOLT", "10"}, {"2", "nut", "21"}, {"3", "washer", "30"}, {"4", "screw", "40"}}},
        {"another cell of a row changed outside is a conflict: nothing is written",
         key,
         [](Linked& g, int name, int) {
             setCell(&g.rows, 1, name, QRb("hex nut"));
             setCell(&g.rows, 2, name, QRb("WASHER"));
         },
         "UPDATE items SET qty = 21 WHERE id = 2",
         false,
         {{"1", "bolt", "10"}, {"2", "nut", "21"}, {"3", "washer", "30"}, {"4", "screw", "40"}},
         "Row 2 (id 2): changed in the table since it was read."},
        {"a row deleted outside and untouched here stays deleted",
         key,
         [](Linked& g, int name, int) { setCell(&g.rows, 0, name, QRb("BOLT")); },
         "DELETE FROM items WHERE id = 3",
         true,
         {{"1", "BOLT", "10"}, {"2", "nut", "20"}, {"4", "screw", "40"}}},
        {"a row deleted outside and edited here is a conflict",
         key,
         [](Linked& g, int, int qty) { setCell(&g.rows, 2, qty, QRb(33L)); },
         "DELETE FROM items WHERE id = 3",
         false,
         {{"1", "bolt", "10"}, {"2", "nut", "20"}, {"4", "screw", "40"}},
         "Row 3 (id 3): deleted from the table since it was read."},
        {"a row added outside is never deleted, a row deleted here is",
         deleting,
         [](Linked& g, int name, int) { g.rows.delat(rowWithName(g.rows, name, "nut")); },
         "INSERT INTO items VALUES (9, 'rivet', 90)",
         true,
         {{"1", "bolt", "10"}, {"3", "washer", "30"}, {"4", "screw", "40"}, {"9", "rivet", "90"}}},
        {"a row deleted here and changed outside is kept and named",
         deleting,
         [](Linked& g, int name, int) { g.rows.delat(rowWithName(g.rows, name, "nut")); },
         "UPDATE items SET qty = 21 WHERE id = 2",
         false,
         {{"1", "bolt", "10"}, {"2", "nut", "21"}, {"3", "washer", "30"}, {"4", "screw", "40"}},
         "The row of key 2, deleted in the grid, changed in the table since it was read: it was "
         "kept."},
        {"rows deleted here with Delete Unmatched Rows off are kept, and that is said",
         key,
         [](Linked& g, int, int) { g.rows.delat(0); },
         "",
         true,
         {{"1", "bolt", "10"}, {"2", "nut", "20"}, {"3", "washer", "30"}, {"4", "screw", "40"}},
         "1 row deleted in the grid was kept in the table (Delete Unmatched (Outer) Rows is off)."},
        {"Overwrite Rows Changed in the Table writes the cells the grid changed, and keeps the "
         "other user's change of another cell",
         key | Engine::eUpdateOverwriteChanged,
         [](Linked& g, int name, int) { setCell(&g.rows, 1, name, QRb("hex nut")); },
         "UPDATE items SET qty = 21 WHERE id = 2",
         true,
         {{"1", "bolt", "10"},
          {"2", "hex nut", "21"},
          {"3", "washer", "30"},
          {"4", "screw", "40"}}},
        {"Overwrite Rows Changed in the Table writes the grid's value of a cell both changed",
         key | Engine::eUpdateOverwriteChanged,
         [](Linked& g, int, int qty) { setCell(&g.rows, 1, qty, QRb(25L)); },
         "UPDATE items SET qty = 21 WHERE id = 2",
         true,
         {{"1", "bolt", "10"}, {"2", "nut", "25"}, {"3", "washer", "30"}, {"4", "screw", "40"}}},
        {"rows paired by their place: a row changed outside and untouched here is kept",
         Engine::eKeyNaturalOrder,
         [](Linked& g, int name, int) { setCell(&g.rows, 0, name, QRb("BOLT")); },
         "UPDATE items SET qty = 21 WHERE id = 2",
         true,
         {{"1", "BOLT", "10"}, {"2", "nut", "21"}, {"3", "washer", "30"}, {"4", "screw", "40"}}},
        {"rows paired by their place after another user added one: refused, and said so",
         Engine::eKeyNaturalOrder,
         [](Linked& g, int name, int) { setCell(&g.rows, 0, name, QRb("BOLT")); },
         "INSERT INTO items VALUES (9, 'rivet', 90)",
         false,
         {{"1", "bolt", "10"},
          {"2", "nut", "20"},
          {"3", "washer", "30"},
          {"4", "screw", "40"},
          {"9", "rivet", "90"}},
         "The table holds 5 rows and the grid 4: rows were deleted from the grid, or another "
         "user added rows to the table. A write by natural order would pair rows with the wrong "
         "ones. Reload the grid, or choose a key in the Data Link dialog."},
        {"both sides making the same change is no conflict",
         key,
         [](Linked& g, int, int qty) { setCell(&g.rows, 1, qty, QRb(25L)); },
         "UPDATE items SET qty = 25 WHERE id = 2",
         true,
         {{"1", "bolt", "10"}, {"2", "nut", "25"}, {"3", "washer", "30"}, {"4", "screw", "40"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        SqliteFile db("items.db", kItems);
        Linked g = read(db, c.flags);
        const int name = columnOf(g.columns, "name");
        const int qty = columnOf(g.columns, "qty");
        c.edit(g, name, qty);
        if (*c.other) db.exec(c.other);
        EXPECT_EQ(write(g), c.completes);
        if (c.said) {
            EXPECT_TRUE(said(c.said)) << c.said;
        }
        db.close();
        EXPECT_EQ(db.query("SELECT id, name, qty FROM items ORDER BY id"), c.expected);
    }
}

// A query grid over one table is written back by the same rules.
TEST_F(OutsideChanges, AQueryGridKeepsOtherUsersChangesAndNamesConflicts) {
    SqliteFile db("items.db", kItems);
    Linked g;
    std::string table;
    ASSERT_TRUE(newLink(&g.link, db.path(), &table));
    QRb props = g.link.getat(0);
    props.set(QRb(94, long(Engine::eKeyPrimary)));
    g.link.setat(0, props);
    QRb query(95, short(1));
    query.append(QRb(3, std::string("SELECT id, name, qty FROM items WHERE id < 4")));
    g.link.setat(1, query);
    ASSERT_TRUE(agent->DataLoad(nullptr, &g.link, &g.columns, &g.rows));
    ASSERT_EQ(g.rows.count(), 3);
    const int name = columnOf(g.columns, "name");
    setCell(&g.rows, 0, name, QRb("BOLT"));
    setCell(&g.rows, 1, name, QRb("hex nut"));
    db.exec("UPDATE items SET qty = 21 WHERE id = 2; UPDATE items SET qty = 31 WHERE id = 3;");
    EXPECT_FALSE(write(g));
    EXPECT_TRUE(said("Row 2 (id 2): changed in the table since it was read."));
    db.close();
    EXPECT_EQ(
        db.query("SELECT id, name, qty FROM items ORDER BY id"),
        (Rows{
            {"1", "bolt", "10"}, {"2", "nut", "21"}, {"3", "washer", "31"}, {"4", "screw", "40"}}));
}

// The few rows the user changed are read back by their keys; the statement that does so names
// the table and its key, whatever their names (names with the quote character take the read of
// the whole table).
TEST_F(OutsideChanges, TablesAndColumnsOfAnyNameKeepOtherUsersChanges) {
    auto quoted = [](std::string name) {
        for (size_t at = name.find('"'); at != std::string::npos; at = name.find('"', at + 2))
            name.insert(at, "\"");
        return "\"" + name + "\"";
    };
    const struct {
        const char *table, *key, *name;
    } cases[] = {{"json_each", "id", "name"},   {"JSON_EACH", "value", "key"},
                 {"order items", "id", "name"}, {"select", "from", "where"},
                 {"t\"q", "id", "name"},        {"items", "i\"d", "na me"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.key + " / " + c.name);
        messages().clear();
        const std::string table = quoted(c.table), key = quoted(c.key), name = quoted(c.name);
        SqliteFile db("named.db", "CREATE TABLE " + table + " (" + key + " INTEGER PRIMARY KEY, " +
                                      name + " TEXT, qty INTEGER);" + "INSERT INTO " + table +
                                      " VALUES (1, 'bolt', 10), (2, 'nut', 20), (3, 'washer', 30), "
                                      "(4, 'screw', 40), (5, 'pin', 50), (6, 'rivet', 60);");
        Linked g = read(db);
        ASSERT_EQ(g.rows.count(), 6);
        setCell(&g.rows, 0, columnOf(g.columns, c.name), QRb("BOLT"));
        setCell(&g.rows, 2, columnOf(g.columns, c.name), QRb("WASHER"));
        db.exec("UPDATE " + table + " SET qty = 21 WHERE " + key + " = 2; UPDATE " + table +
                " SET qty = 31 WHERE " + key + " = 3");
        EXPECT_FALSE(write(g));
        EXPECT_TRUE(
            said("Row 3 (" + std::string(c.key) + " 3): changed in the table since it was read."));
        db.close();
        EXPECT_EQ(db.query("SELECT " + name + ", qty FROM " + table + " ORDER BY " + key),
                  (Rows{{"bolt", "10"},
                        {"nut", "21"},
                        {"washer", "31"},
                        {"screw", "40"},
                        {"pin", "50"},
                        {"rivet", "60"}}));
    }
}

// Another program holds the database's write lock while Write Data runs: the write fails with the
// source's reason after the connection's timeout (a second here), says no completion, and loses
// nothing; once the lock is gone the same grid writes its change and keeps the other program's.
TEST_F(OutsideChanges, ALockedDatabaseFailsTheWriteAndLosesNothing) {
    SqliteFile db("items.db", kItems);
    Linked g = read(db);
    QRb props = g.link.getat(0);
    const std::string connect = static_cast<std::string>(props.find(5));
    props.set(QRb(5, connect + ";Connect Timeout=1"));
    g.link.setat(0, props);
    setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE items SET qty = 21 WHERE id = 2;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    messages().clear();
    EXPECT_FALSE(write(g));
    EXPECT_TRUE(said("database is locked"));
    EXPECT_FALSE(said("had changes to write"));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(write(g));
    db.close();
    EXPECT_EQ(db.query("SELECT name, qty FROM items WHERE id < 3 ORDER BY id"),
              (Rows{{"BOLT", "10"}, {"nut", "21"}}));
}

TEST_F(OutsideChanges, TheSecondWriteStartsFromWhatTheFirstWrote) {
    SqliteFile db("items.db", kItems);
    Linked g = read(db);
    const int name = columnOf(g.columns, "name");
    setCell(&g.rows, 0, name, QRb("BOLT"));
    ASSERT_TRUE(write(g));
    // Another user changes a row this grid wrote; this grid then changes another row.
    db.exec("UPDATE items SET name = 'Bolt' WHERE id = 1");
    setCell(&g.rows, 3, name, QRb("SCREW"));
    ASSERT_TRUE(write(g));
    db.close();
    EXPECT_EQ(db.query("SELECT name FROM items ORDER BY id"),
              (Rows{{"Bolt"}, {"nut"}, {"washer"}, {"SCREW"}}));
}

TEST_F(OutsideChanges, AGridWithoutARecordOfItsReadIsWrittenAsBeforeWithAWarning) {
    SqliteFile db("items.db", kItems);
    Linked g = read(db);
    ASSERT_EQ(g.link.count(), 3);
    g.link.delat(2); // a grid file from before
    db.exec("UPDATE items SET qty = 21 WHERE id = 2");
    ASSERT_TRUE(write(g));
    EXPECT_TRUE(said("Warning: the grid has no record of its rows as they were read"));
    db.close();
    EXPECT_EQ(db.query("SELECT qty FROM items WHERE id = 2"), (Rows{{"20"}}));
    // The write made the table's rows the grid's: from now on the grid knows them.
    EXPECT_EQ(g.link.count(), 3);
    db.exec("UPDATE items SET qty = 22 WHERE id = 2");
    messages().clear();
    ASSERT_TRUE(write(g));
    EXPECT_FALSE(said("Warning"));
    db.close();
    EXPECT_EQ(db.query("SELECT qty FROM items WHERE id = 2"), (Rows{{"22"}}));
}

// A UNIQUE key over a column that holds NULL in several rows: those rows cannot be paired by it.
TEST_F(OutsideChanges, RowsWhoseKeyIsNullAreNeverPairedWithAnotherRow) {
    const char* const kTags = "CREATE TABLE tags (code TEXT UNIQUE, label TEXT);"
                              "INSERT INTO tags VALUES (NULL, 'first'), (NULL, 'second'), "
                              "('k', 'kept');";
    const long byColumn = Engine::eKeyUniqueColumn;
    {
        SCOPED_TRACE("untouched rows with NULL keys are left alone while others are written");
        SqliteFile db("tags.db", kTags);
        Linked g = read(db, byColumn);
        const int label = columnOf(g.columns, "label");
        setCell(&g.rows, rowWithName(g.rows, label, "kept"), label, QRb("KEPT"));
        ASSERT_TRUE(write(g));
        db.close();
        EXPECT_EQ(db.query("SELECT quote(code), label FROM tags ORDER BY rowid"),
                  (Rows{{"NULL", "first"}, {"NULL", "second"}, {"'k'", "KEPT"}}));
    }
    {
        SCOPED_TRACE("an edited row with a NULL key is refused, and nothing is written");
        SqliteFile db("tags.db", kTags);
        Linked g = read(db, byColumn);
        const int label = columnOf(g.columns, "label");
        setCell(&g.rows, rowWithName(g.rows, label, "second"), label, QRb("SECOND"));
        setCell(&g.rows, rowWithName(g.rows, label, "kept"), label, QRb("KEPT"));
        EXPECT_FALSE(write(g));
        EXPECT_TRUE(said("has no value in its key (code): it cannot be told from other rows"));
        db.close();
        EXPECT_EQ(db.query("SELECT quote(code), label FROM tags ORDER BY rowid"),
                  (Rows{{"NULL", "first"}, {"NULL", "second"}, {"'k'", "kept"}}));
    }
    {
        SCOPED_TRACE("a new row with a NULL key is appended once");
        SqliteFile db("tags.db", kTags);
        Linked g = read(db, byColumn);
        QRb added = g.rows.getat(0);
        added.setat(QRb("third"), columnOf(g.columns, "label"));
        g.rows.append(added);
        ASSERT_TRUE(write(g));
        ASSERT_TRUE(write(g));
        db.close();
        EXPECT_EQ(db.query("SELECT count(*) FROM tags WHERE code IS NULL"), (Rows{{"3"}}));
    }
}

// A row whose key holds NULL is known by its cells: it is deleted, or given its key, where exactly
// one row of the table holds the cells the grid read; otherwise it is kept, named, and nothing is
// written. A second write finds nothing more to do.
TEST_F(OutsideChanges, ARowWithANullKeyIsDeletedOrGivenAKeyOnlyWhereOneTableRowHoldsIt) {
    const char* const kTags = "CREATE TABLE tags (code TEXT UNIQUE, label TEXT);"
                              "INSERT INTO tags VALUES (NULL, 'first'), (NULL, 'second'), "
                              "('k', 'kept');";
    const char* const kTwins = "CREATE TABLE tags (code TEXT UNIQUE, label TEXT);"
                               "INSERT INTO tags VALUES ('k', 'kept'), (NULL, 'twin'), "
                               "(NULL, 'twin');";
    const long byColumn = Engine::eKeyUniqueColumn;
    const long deleting = byColumn | Engine::eUpdateDeleteUnmatched;
    auto drop = [](const char* label) {
        return [label](Linked& g, int, int column) {
            g.rows.delat(rowWithName(g.rows, column, label));
        };
    };
    auto giveKey = [](const char* label, const char* key) {
        return [label, key](Linked& g, int code, int column) {
            setCell(&g.rows, rowWithName(g.rows, column, label), code, QRb(key));
        };
    };
    struct NullKeyCase {
        const char* name;
        const char* table;
        long flags;
        std::function<void(Linked&, int code, int label)> edit;
        const char* other;
        bool completes;
        Rows expected; // by rowid
        const char* said = nullptr;
    };
    const NullKeyCase cases[] = {
        {"the one row of its cells is deleted",
         kTags,
         deleting,
         drop("first"),
         "",
         true,
         {{"NULL", "second"}, {"'k'", "kept"}}},
        {"one of two like rows deleted is kept and named",
         kTwins,
         deleting,
         drop("twin"),
         "",
         false,
         {{"'k'", "kept"}, {"NULL", "twin"}, {"NULL", "twin"}},
         "Row 2 has no value in its key (code): it was kept in the table."},
        {"with Delete Unmatched Rows off it is kept, and that is said",
         kTwins,
         byColumn,
         drop("twin"),
         "",
         true,
         {{"'k'", "kept"}, {"NULL", "twin"}, {"NULL", "twin"}},
         "1 row deleted in the grid was kept in the table"},
        {"a key given to the row is written over it, not appended",
         kTags,
         deleting,
         giveKey("first", "f"),
         "",
         true,
         {{"'f'", "first"}, {"NULL", "second"}, {"'k'", "kept"}}},
        {"a key given to one of two like rows is refused",
         kTwins,
         byColumn,
         giveKey("twin", "t"),
         "",
         false,
         {{"'k'", "kept"}, {"NULL", "twin"}, {"NULL", "twin"}},
         "Row 2 has no value in its key (code): it was kept in the table."},
        {"a key given to a row changed outside is a conflict",
         kTags,
         byColumn,
         giveKey("first", "f"),
         "UPDATE tags SET label = 'FIRST' WHERE label = 'first'",
         false,
         {{"NULL", "FIRST"}, {"NULL", "second"}, {"'k'", "kept"}},
         "Row 1: deleted from the table since it was read."},
    };
    enginetest::Boxes yes(IDYES); // the deletes are asked for
    for (const NullKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        SqliteFile db("tags.db", c.table);
        Linked g = read(db, c.flags);
        c.edit(g, columnOf(g.columns, "code"), columnOf(g.columns, "label"));
        if (*c.other) db.exec(c.other);
        EXPECT_EQ(write(g), c.completes);
        if (c.said) {
            EXPECT_TRUE(said(c.said)) << c.said;
        }
        db.close();
        const char* const rows = "SELECT quote(code), label FROM tags ORDER BY rowid";
        EXPECT_EQ(db.query(rows), c.expected);
        if (!c.completes) continue;
        messages().clear();
        EXPECT_TRUE(write(g));
        db.close();
        EXPECT_EQ(db.query(rows), c.expected);
    }
}

// SQLite keeps any integer in a column declared BOOLEAN: only 0 and 1 are read as booleans.
TEST_F(OutsideChanges, IntegersInABooleanColumnAreReadAndKeptAsStored) {
    SqliteFile db("flags.db", "CREATE TABLE flags (f BOOLEAN UNIQUE, note TEXT);"
                              "INSERT INTO flags VALUES (0, 'a'), (1, 'b'), (2, 'c'), (5, 'd'), "
                              "(37, 'e'), (-1, 'f');");
    Linked g = read(db, Engine::eKeyUniqueColumn);
    const int f = columnOf(g.columns, "f");
    std::vector<std::string> read;
    for (int r = 0; r < g.rows.count(); ++r)
        read.push_back(cellText(g.rows, r, f));
    EXPECT_EQ(read[2], "2");
    EXPECT_EQ(read[3], "5");
    EXPECT_EQ(read[4], "37");
    EXPECT_EQ(read[5], "-1");
    ASSERT_TRUE(write(g)) << "a write-back without an edit";
    EXPECT_FALSE(said("Duplicate Key"));
    setCell(&g.rows, 4, columnOf(g.columns, "note"), QRb("E"));
    ASSERT_TRUE(write(g));
    db.close();
    EXPECT_EQ(db.query("SELECT quote(f), note FROM flags ORDER BY rowid"),
              (Rows{{"0", "a"}, {"1", "b"}, {"2", "c"}, {"5", "d"}, {"37", "E"}, {"-1", "f"}}));
}

// A failed Write Data changes nothing, the table's columns included. A column another user
// dropped after the read is not added back: the write is refused before anything is changed. A
// column the user added in the grid goes in with the rows, inside the write's one transaction,
// so that a conflict takes it back with them.
TEST_F(OutsideChanges, AFailedWriteLeavesTheTablesColumnsAsTheyWere) {
    const Rows itemColumns{{"id"}, {"name"}, {"qty"}};
    {
        SqliteFile db("items.db", kItems);
        Linked g = read(db);
        setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
        db.exec("ALTER TABLE items DROP COLUMN qty");
        messages().clear();
        EXPECT_FALSE(write(g));
        EXPECT_TRUE(said("The column \"qty\" the grid read was dropped from the table since it "
                         "was read."));
        EXPECT_FALSE(said("Adding"));
        db.close();
        EXPECT_EQ(db.query("SELECT name FROM pragma_table_info('items')"),
                  (Rows{{"id"}, {"name"}}));
        EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 1"), (Rows{{"bolt"}}));
    }
    {
        SqliteFile db("items.db", kItems);
        Linked g = read(db);
        // The user adds a column "note" and fills it in, and changes a row another user changes.
        QRb note = g.columns.getat(columnOf(g.columns, "name"));
        note.set(QRb(colcode::Name, std::string("note")));
        note.set(QRb(colcode::Label, std::string("note")));
        if (note.bfind(colcode::WriteName)) note.set(QRb(colcode::WriteName, std::string("note")));
        note.del(colcode::Ordinal);
        g.columns.append(note);
        for (int r = 0; r < g.rows.count(); ++r) {
            QRb line = g.rows.getat(r);
            line.append(QRb("checked"));
            g.rows.setat(r, line);
        }
        setCell(&g.rows, 1, columnOf(g.columns, "qty"), QRb(22L));
        db.exec("UPDATE items SET qty = 21 WHERE id = 2");
        messages().clear();
        EXPECT_FALSE(write(g));
        EXPECT_TRUE(said("Row 2 (id 2): changed in the table since it was read."));
        db.close();
        EXPECT_EQ(db.query("SELECT name FROM pragma_table_info('items')"), itemColumns);
        EXPECT_EQ(db.query("SELECT qty FROM items WHERE id = 2"), (Rows{{"21"}}));
        // Without the conflict the same grid adds the column and writes the rows it changed.
        setCell(&g.rows, 1, columnOf(g.columns, "qty"), QRb(21L));
        setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
        ASSERT_TRUE(write(g));
        db.close();
        EXPECT_EQ(db.query("SELECT name, note FROM items WHERE id = 1"),
                  (Rows{{"BOLT", "checked"}}));
    }
}

// A reader holds the file when the write commits: the rows are rolled back, and Results says so
// with the source's reason instead of calling them written.
TEST_F(OutsideChanges, ACommitHeldBackByAReaderWritesNothingAndSaysWhy) {
    SqliteFile db("items.db", kItems);
    Linked g = readWaitingOneSecond(db);
    setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT * FROM items", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW); // holds the file's shared lock
    messages().clear();
    EXPECT_FALSE(write(g));
    EXPECT_TRUE(std::any_of(messages().begin(), messages().end(), [](const Message& m) {
        return m.text.find("Nothing was written: ") != std::string::npos &&
               m.text.find("database is locked") != std::string::npos;
    }));
    EXPECT_FALSE(said("no transactions"));
    EXPECT_FALSE(said("stay written"));
    sqlite3_finalize(reading);
    sqlite3_close(other);
    db.close();
    EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 1"), (Rows{{"bolt"}}));
    // The grid still knows the row as read: the next write writes it.
    ASSERT_TRUE(write(g));
    db.close();
    EXPECT_EQ(db.query("SELECT name FROM items WHERE id = 1"), (Rows{{"BOLT"}}));
}

// Another program holds the file's exclusive lock: the one failure a caller is given (what a
// script's DataWrite raises) holds the source's reason.
TEST_F(OutsideChanges, AWriteIntoAFileLockedAtOpenGivesTheReasonToTheCaller) {
    SqliteFile db("items.db", kItems);
    Linked g = readWaitingOneSecond(db);
    setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string first;
    {
        fw::FailureCollector failures;
        EXPECT_FALSE(write(g));
        first = failures.First();
    }
    EXPECT_NE(first.find("Could not create data source"), std::string::npos) << first;
    EXPECT_NE(first.find("database is locked"), std::string::npos) << first;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// Columns whose names are not UTF-8 (a file made by a program of another code page), the key
// among them: Write Data finds the rows and writes the user's changes under the names' own bytes.
TEST_F(OutsideChanges, ColumnNamesThatAreNotUtf8AreWrittenUnderTheirOwnBytes) {
    // Enough rows that the write reads back only the rows of the changed keys.
    SqliteFile db("items.db",
                  "CREATE TABLE items (\"n\xBA\" INTEGER PRIMARY KEY, \"caf\xE9\" "
                  "TEXT, qty INTEGER); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                  "FROM n WHERE i < 20) INSERT INTO items SELECT i, 'a', i * 10 FROM n;");
    Linked g = read(db);
    ASSERT_EQ(g.columns.count(), 3);
    setCell(&g.rows, 1, 1, QRb("B"));
    setCell(&g.rows, 0, 2, QRb(11L));
    messages().clear();
    EXPECT_TRUE(write(g));
    EXPECT_FALSE(said("since it was read"));
    db.close();
    EXPECT_EQ(db.query("SELECT \"caf\xE9\", qty FROM items WHERE \"n\xBA\" < 4 ORDER BY "
                       "\"n\xBA\""),
              (Rows{{"a", "11"}, {"B", "20"}, {"a", "30"}}));
}

// A grid read from one table and pointed at another (TableProperties): its rows go to that table,
// paired by key with the rows it holds or appended, and the index SQLite made for the first
// table's UNIQUE constraint is not made again; also when the write makes the table.
TEST_F(OutsideChanges, AGridPointedAtAnotherTableWritesItsRowsThere) {
    struct Case {
        const char* name;
        long flags;
        const char* other; // the other table, made after the read
    };
    const Case cases[] = {
        {"an existing table holding a row of one of the keys, overwritten as the user chose",
         Engine::eKeyPrimary | Engine::eUpdateOverwriteChanged,
         "CREATE TABLE other (id INTEGER PRIMARY KEY, code TEXT, name TEXT);"
         "INSERT INTO other VALUES (2, 'old', 'old');"},
        {"a table the write makes", Engine::eKeyPrimary | Engine::eUpdateCreateTable, ""},
    };
    const Rows products = {{"1", "b1", "bolt"}, {"2", "n2", "nut"}, {"3", "w3", "washer"}};
    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook none([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDNO;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        SqliteFile db(
            "products.db",
            std::string("CREATE TABLE products (id INTEGER PRIMARY KEY, code TEXT UNIQUE, "
                        "name TEXT); INSERT INTO products VALUES (1, 'b1', 'bolt'), "
                        "(2, 'n2', 'nut'), (3, 'w3', 'washer');"));
        Linked g = read(db);
        if (*c.other) db.exec(c.other);
        QRb props = g.link.getat(0);
        props.set(QRb(94, c.flags));
        g.link.setat(0, props);
        QRb target = g.link.getat(1);
        target.set(QRb(1, std::string("other")));
        g.link.setat(1, target);
        EXPECT_TRUE(write(g));
        EXPECT_FALSE(said("sqlite_autoindex"));
        // The record of the read is the other table's now: a change is written there.
        props.set(QRb(94, long(Engine::eKeyPrimary)));
        g.link.setat(0, props);
        setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
        EXPECT_TRUE(write(g));
        db.close();
        EXPECT_EQ(db.query("SELECT id, code, name FROM other ORDER BY id"),
                  (Rows{{"1", "b1", "BOLT"}, {"2", "n2", "nut"}, {"3", "w3", "washer"}}));
        EXPECT_EQ(db.query("SELECT id, code, name FROM products ORDER BY id"), products);
        EXPECT_EQ(asked, std::vector<std::string>{});
        asked.clear();
    }
}

// The same on PostgreSQL, where index names are the schema's: a grid read from one table and
// pointed at another never makes the first table's key and unique indexes under their names
// (those belong to the first table), so a table the write makes gets its key and unique index
// under names of its own and the rows are written; also for a table of another schema and for
// names that need quotes.
TEST_F(OutsideChanges, AGridPointedAtAnotherPostgresTableWritesItsRowsThere) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string n = std::to_string(::getpid());
    const std::string products = "products_" + n, schema = "elsewhere_" + n;
    const std::string other = "other_" + n, parts = "Other Parts " + n;
    const std::string columns = " (id integer PRIMARY KEY, code text, name text)";
    struct Case {
        const char* name;
        long flags;
        std::string target; // as the grid names it
        std::string quoted; // as SQL names it
        std::string made;   // the target, made after the read
        Rows indexes;       // the target's afterwards: name, definition
    };
    const long key = Engine::eKeyPrimary, create = key | Engine::eUpdateCreateTable;
    // A unique index as pg_indexes lists it; the server quotes a name with a space.
    auto index = [](const std::string& name, const std::string& on, const char* column) {
        const std::string sql = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
        return std::vector<std::string>{name, "CREATE UNIQUE INDEX " + sql + " ON " + on +
                                                  " USING btree (" + column + ")"};
    };
    const Case cases[] = {
        {"an existing table holding a row of one of the keys, overwritten as the user chose",
         key | Engine::eUpdateOverwriteChanged,
         other,
         other,
         "CREATE TABLE " + other + columns + "; INSERT INTO " + other + " VALUES (2, 'o', 'o')",
         {index(other + "_pkey", "public." + other, "id")}},
        {"a table the write makes",
         create,
         other,
         other,
         "",
         {index(other + "_code_key", "public." + other, "code"),
          index(other + "_pkey", "public." + other, "id")}},
        {"a table the write makes, of a name that needs quotes",
         create,
         parts,
         "\"" + parts + "\"",
         "",
         {index(parts + "_code_key", "public.\"" + parts + "\"", "code"),
          index(parts + "_pkey", "public.\"" + parts + "\"", "id")}},
        {"an existing table of another schema",
         key,
         schema + ".other",
         schema + ".other",
         "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema + ".other" + columns,
         {index("other_pkey", schema + ".other", "id")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const std::string drop = "DROP TABLE IF EXISTS " + products + ", " + c.quoted +
                                 "; DROP SCHEMA IF EXISTS " + schema + " CASCADE";
        direct.exec(drop);
        direct.exec("CREATE TABLE " + products +
                    " (id integer PRIMARY KEY, code text UNIQUE, name text); INSERT INTO " +
                    products + " VALUES (1, 'b1', 'bolt'), (2, 'n2', 'nut'), (3, 'w3', 'washer')");
        Linked g;
        QRb props(5, pg.engineConnection());
        props.append(QRb(94, key));
        g.link.append(props);
        QRb table(95, short(0));
        table.append(QRb(1, products));
        g.link.append(table);
        ASSERT_TRUE(agent->DataLoad(nullptr, &g.link, &g.columns, &g.rows));
        if (!c.made.empty()) direct.exec(c.made);
        props.set(QRb(94, c.flags));
        g.link.setat(0, props);
        table.set(QRb(1, c.target));
        g.link.setat(1, table);
        EXPECT_TRUE(write(g));
        // The record of the read is the other table's now: a change is written there.
        props.set(QRb(94, key));
        g.link.setat(0, props);
        setCell(&g.rows, 0, columnOf(g.columns, "name"), QRb("BOLT"));
        EXPECT_TRUE(write(g));
        // The table the first write made is checked against the rows it was given.
        EXPECT_FALSE(said("made with another key"));
        EXPECT_FALSE(said("index \"" + products));
        EXPECT_FALSE(said("Could not"));
        EXPECT_EQ(direct.query("SELECT id, code, name FROM " + c.quoted + " ORDER BY id"),
                  (Rows{{"1", "b1", "BOLT"}, {"2", "n2", "nut"}, {"3", "w3", "washer"}}));
        EXPECT_EQ(direct.query("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname || "
                               "'.' || tablename IN ('public." +
                               c.target + "', '" + c.target + "') ORDER BY indexname"),
                  c.indexes);
        EXPECT_EQ(direct.query("SELECT id, code, name FROM " + products + " ORDER BY id"),
                  (Rows{{"1", "b1", "bolt"}, {"2", "n2", "nut"}, {"3", "w3", "washer"}}));
        EXPECT_EQ(direct.query("SELECT indexname FROM pg_indexes WHERE tablename = '" + products +
                               "' ORDER BY indexname"),
                  (Rows{{products + "_code_key"}, {products + "_pkey"}}));
        direct.exec(drop);
    }
}

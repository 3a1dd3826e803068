// Write Data (Grid.DataWrite) of a grid whose columns changed since its read, against a real
// SQLite file and the PostgreSQL test cluster, with another connection changing the table in
// between: a column the grid removed is still the table's, so a row another user changed is a
// conflict and a row the grid did not change is never written; a column removed and added again
// writes only the cells typed into it. The table is checked with SQL afterwards.
#include "tests/script/objects/object_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "core/services/script_text.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/toolbox/history_ctrl.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_sql.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>

namespace objtest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One source the cases run against: its table made afresh, changed by another connection, and
// read back with SQL.
struct Source {
    std::string name;
    std::string link;  // what Documents.Use opens
    std::string table; // as the grid and SQL name it
    std::function<void(const std::string&)> exec;
    std::function<Rows(const std::string&)> query;
};

class WriteRecord : public ObjectModel {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h.Restart({}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
        ObjectModel::SetUp();
        h.RunIdle();
        ASSERT_NE(h.app->FindAgent("OleDb", true), nullptr);
    }

    Source sqlite() {
        const std::string file = dir.path().toStdString() + "/record.db";
        auto exec = [file](const std::string& sql) { enginetest::sqliteExec(file, sql); };
        auto query = [file](const std::string& sql) { return enginetest::sqliteQuery(file, sql); };
        return {"SQLite", file, "cc", exec, query};
    }

    // Empty when no cluster runs.
    std::optional<Source> postgres() {
        if (!pg.available()) return std::nullopt;
        direct = std::make_unique<enginetest::DirectOdbc>(pg.directConnection());
        const std::string link = dir.path().toStdString() + "/pg.udl";
        std::string error;
        EXPECT_TRUE(
            dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
            << error;
        enginetest::DirectOdbc* sql = direct.get();
        return Source{"PostgreSQL", link, "cc_" + std::to_string(::getpid()),
                      [sql](const std::string& s) { sql->exec(s); },
                      [sql](const std::string& s) { return sql->query(s); }};
    }

    // Sources to run on: SQLite always, PostgreSQL where the cluster runs.
    std::vector<Source> sources() {
        std::vector<Source> out{sqlite()};
        if (std::optional<Source> server = postgres()) out.push_back(*server);
        return out;
    }

    // The table made afresh, a grid opened on it with the link flags, and the grid.
    CqVanduGridDoc* open(const Source& s, const std::string& create, long flags) {
        s.exec("DROP TABLE IF EXISTS " + s.table);
        s.exec(create);
        if (Run("App.Documents.Use " + sVbsLiteralStr(s.link, false) + ", " +
                sVbsLiteralStr(s.table, false)) != "")
            return nullptr;
        auto* grid = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
        if (grid && flags)
            Run("Set p = Grid.LinkProperties\np(94) = " + std::to_string(flags) +
                    "\nSet Grid.LinkProperties = p\n",
                grid);
        return grid;
    }

    enginetest::PostgresServer pg;
    std::unique_ptr<enginetest::DirectOdbc> direct;
    QTemporaryDir dir;
};

struct Case {
    const char* name;
    long flags;
    const char* edit;  // the user's script, before the other user's change
    const char* other; // the other user's SQL ("%" stands for the table)
    bool written;      // whether DataWrite goes through
    Rows expected;     // SELECT id, v, n afterwards
};

std::string withTable(std::string sql, const std::string& table) {
    for (size_t at = sql.find('%'); at != std::string::npos; at = sql.find('%', at + 1))
        sql.replace(at, 1, table);
    return sql;
}

} // namespace

TEST_F(WriteRecord, AColumnRemovedFromTheGridIsStillCheckedAndRowsLeftAloneAreNotWritten) {
    enginetest::Boxes yes(IDYES); // the deletes are asked for
    const long key = 1, deleting = 1 | 0x10000;
    const Case cases[] = {
        {"a row the grid changed and another user changed is refused",
         key,
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         false,
         {{"1", "a", "x"}, {"2", "OTHER", "y"}, {"3", "c", "z"}}},
        {"the other user's change of the removed column is a conflict too",
         key,
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET n = 'OTHER' WHERE id = 2",
         false,
         {{"1", "a", "x"}, {"2", "b", "OTHER"}, {"3", "c", "z"}}},
        {"a write with no edits writes nothing: other users' changes, deletes and inserts stay",
         deleting,
         "Grid.Columns.Remove \"n\"",
         "UPDATE % SET v = 'OTHER', n = 'N1' WHERE id = 1; DELETE FROM % WHERE id = 3; "
         "INSERT INTO % VALUES (9, 'new', 'q')",
         true,
         {{"1", "OTHER", "N1"}, {"2", "b", "y"}, {"9", "new", "q"}}},
        {"the row the grid changed is written, a row another user changed is kept",
         key,
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER', n = 'N3' WHERE id = 3",
         true,
         {{"1", "a", "x"}, {"2", "MINE", "y"}, {"3", "OTHER", "N3"}}},
        {"a row deleted in the grid that another user changed is kept",
         deleting,
         "Grid.Columns.Remove \"n\"\nGrid.Rows.Remove 3",
         "UPDATE % SET n = 'OTHER' WHERE id = 3",
         false,
         {{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "OTHER"}}},
        {"a row deleted in the grid and left alone outside is deleted",
         deleting,
         "Grid.Columns.Remove \"n\"\nGrid.Rows.Remove 3",
         "UPDATE % SET n = 'OTHER' WHERE id = 1",
         true,
         {{"1", "a", "OTHER"}, {"2", "b", "y"}}},
        {"an edit of the removed column before its removal is not written",
         key,
         "Grid.Cell(\"n\", 1) = \"GONE\"\nGrid.Columns.Remove \"n\"",
         "",
         true,
         {{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "z"}}},
        // A column removed from the middle leaves the others' ordinals out of range, and the
        // grid drops them all: the record still knows the columns by name.
        {"a middle column removed, a row left alone keeps another user's change",
         key,
         "Grid.Columns.Remove \"v\"",
         "UPDATE % SET n = 'OTHER' WHERE id = 2",
         true,
         {{"1", "a", "x"}, {"2", "b", "OTHER"}, {"3", "c", "z"}}},
        {"a middle column removed, a row another user deleted is not put back",
         key,
         "Grid.Columns.Remove \"v\"",
         "DELETE FROM % WHERE id = 1",
         true,
         {{"2", "b", "y"}, {"3", "c", "z"}}},
        {"a middle column removed and added again, typed into where another user changed it",
         key,
         "Grid.Columns.Remove \"v\"\nSet c = App.Utility.Properties\n"
         "c(1) = \"v\" : c(6) = \"v\" : c(70) = 130\nGrid.Columns.Add c\n"
         "Grid.Cell(\"v\", 1) = \"typed\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 1",
         false,
         {{"1", "OTHER", "x"}, {"2", "b", "y"}, {"3", "c", "z"}}},
        {"a row the grid changed as another user did, who changed the removed column too",
         key,
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 2) = \"SAME\"",
         "UPDATE % SET v = 'SAME', n = 'OTHER' WHERE id = 2",
         false,
         {{"1", "a", "x"}, {"2", "SAME", "OTHER"}, {"3", "c", "z"}}},
        {"a column removed and added again writes only the cells typed into it",
         key,
         "Grid.Columns.Remove \"n\"\nSet c = App.Utility.Properties\n"
         "c(1) = \"n\" : c(6) = \"n\" : c(70) = 130\nGrid.Columns.Add c\n"
         "Grid.Cell(\"n\", 1) = \"typed\"",
         "UPDATE % SET n = 'OTHER' WHERE id = 3",
         true,
         {{"1", "a", "typed"}, {"2", "b", "y"}, {"3", "c", "OTHER"}}},
        // The first write leaves the row recorded with the table's cell of the column set aside,
        // so the second write of that row is no conflict.
        {"a row written after a column was added again and another removed is written again "
         "unchanged",
         key,
         "Grid.Columns.Remove \"v\"\nSet c = App.Utility.Properties\n"
         "c(1) = \"v\" : c(6) = \"v\" : c(70) = 130\nGrid.Columns.Add c\n"
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 2) = \"one\"\nGrid.DataWrite",
         "",
         true,
         {{"1", "a", "x"}, {"2", "one", "y"}, {"3", "c", "z"}}},
    };
    for (const Source& s : sources()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            CqVanduGridDoc* grid =
                open(s,
                     "CREATE TABLE " + s.table +
                         " (id integer PRIMARY KEY, v text, n text); INSERT INTO " + s.table +
                         " VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z')",
                     c.flags);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run(c.edit, grid), "");
            if (*c.other) s.exec(withTable(c.other, s.table));
            const std::string outcome = Run("Grid.DataWrite", grid);
            EXPECT_EQ(outcome.empty(), c.written) << outcome;
            EXPECT_EQ(s.query("SELECT id, v, n FROM " + s.table + " ORDER BY id"), c.expected);
            grid->OnCloseDocument();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A column another program drops from the table after the grid read it ends the check of that
// column alone: a row another user changed in the columns the table still holds is a conflict, a
// row the grid changed and no one else did is written, a row the grid left alone is not written
// (Delete Unmatched keeps the rows others inserted), and a value typed into the dropped column is
// refused, never taken for written. The grid either removed the column from its view before the
// drop, or still shows it and writes through a query of the table.
TEST_F(WriteRecord, AColumnDroppedFromTheTableEndsTheCheckOfThatColumnOnly) {
    enginetest::Boxes yes(IDYES); // the deletes are asked for
    const long key = 1, deleting = 1 | 0x10000, overwrite = 1 | 0x800000;
    const char* const removed = "Grid.Columns.Remove \"n\"\n";
    const char* const query = "Set t = Grid.TableProperties : t(95) = 1 : t(3) = \"SELECT * FROM "
                              "%\" : Set Grid.TableProperties = t\nx = Grid.DataRead(0)\n";
    struct DroppedCase {
        const char* name;
        long flags;
        const char* view; // the grid's view of the table ("%" stands for the table)
        const char* edit;
        const char* other;           // another user's SQL once n is dropped
        const char* said;            // on Results; null: the write goes through
        Rows expected;               // SELECT id, v afterwards
        const char* again = nullptr; // an edit after the write, written in a second write
    };
    const DroppedCase cases[] = {
        {"a row the grid changed and another user changed is refused",
         key,
         removed,
         "Grid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         "Row 2 (id 2): changed in the table since it was read.",
         {{"1", "a"}, {"2", "OTHER"}, {"3", "c"}}},
        {"a row the grid changed and no one else did is written",
         key,
         removed,
         "Grid.Cell(\"v\", 3) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "MINE"}}},
        {"a write with no edits writes nothing: changes, deletes and inserts stay",
         deleting,
         removed,
         "",
         "UPDATE % SET v = 'OTHER' WHERE id = 2; DELETE FROM % WHERE id = 1; "
         "INSERT INTO % VALUES (9, 'new')",
         nullptr,
         {{"2", "OTHER"}, {"3", "c"}, {"9", "new"}}},
        // Typed into before its removal, the row's other cells are known by their marks only.
        {"a row typed into the column before its removal is checked by its other cells",
         key,
         "Grid.Cell(\"n\", 3) = \"GONE\" : Grid.Cell(\"n\", 2) = \"GONE\"\n",
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 3) = \"MINE\" : "
         "Grid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         "Row 2 (id 2): changed in the table since it was read.",
         {{"1", "a"}, {"2", "OTHER"}, {"3", "c"}}},
        {"a row typed into the column before its removal and left alone outside is written",
         key,
         "Grid.Cell(\"n\", 3) = \"GONE\"\n",
         "Grid.Columns.Remove \"n\"\nGrid.Cell(\"v\", 3) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "MINE"}}},
        {"a row deleted in the grid that another user changed is kept",
         deleting,
         removed,
         "Grid.Rows.Remove 2",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         "The row of key 2, deleted in the grid, changed in the table since it was read: it was "
         "kept.",
         {{"1", "a"}, {"2", "OTHER"}, {"3", "c"}}},
        {"a row deleted in the grid and left alone outside is deleted",
         deleting,
         removed,
         "Grid.Rows.Remove 2",
         "UPDATE % SET v = 'OTHER' WHERE id = 1",
         nullptr,
         {{"1", "OTHER"}, {"3", "c"}}},
        {"overwriting, the grid's cell is written over another user's",
         overwrite,
         removed,
         "Grid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "MINE"}, {"3", "c"}}},
        {"shown, overwriting, the grid's cell is written over another user's",
         overwrite,
         query,
         "Grid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "MINE"}, {"3", "c"}}},
        {"shown, a row the grid changed and another user changed is refused",
         key,
         query,
         "Grid.Cell(\"v\", 2) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         "Row 2 (id 2): changed in the table since it was read.",
         {{"1", "a"}, {"2", "OTHER"}, {"3", "c"}}},
        {"shown, a row the grid changed and no one else did is written",
         key,
         query,
         "Grid.Cell(\"v\", 3) = \"MINE\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "MINE"}}},
        // The first write records the row as written, so the second is no false conflict.
        {"a row written after the drop is written again",
         key,
         removed,
         "Grid.Cell(\"v\", 3) = \"one\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "MINE"}},
         "Grid.Cell(\"v\", 3) = \"MINE\""},
        {"shown, a row written after the drop is written again",
         key,
         query,
         "Grid.Cell(\"v\", 3) = \"one\"",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "MINE"}},
         "Grid.Cell(\"v\", 3) = \"MINE\""},
        {"shown, a write with no edits writes nothing",
         key,
         query,
         "",
         "UPDATE % SET v = 'OTHER' WHERE id = 2",
         nullptr,
         {{"1", "a"}, {"2", "OTHER"}, {"3", "c"}}},
        {"shown, a value typed into the dropped column is refused",
         key,
         query,
         "Grid.Cell(\"v\", 1) = \"MINE\" : Grid.Cell(\"n\", 3) = \"GONE\"",
         "",
         "Row 3 (id 3): n: the column was dropped from the table since the grid read it, so the "
         "value typed into it cannot be written.",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
    };
    for (const Source& s : sources()) {
        for (const DroppedCase& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            CqVanduGridDoc* grid =
                open(s,
                     "CREATE TABLE " + s.table +
                         " (id integer PRIMARY KEY, v text, n text); INSERT INTO " + s.table +
                         " VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z')",
                     c.flags);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run(withTable(c.view, s.table) + c.edit, grid), "");
            s.exec("ALTER TABLE " + s.table + " DROP COLUMN n");
            if (*c.other) s.exec(withTable(c.other, s.table));
            CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
            const int before = results->GetLineCount();
            const std::string outcome = Run("Grid.DataWrite", grid);
            std::string lines;
            for (int i = before; i < results->GetLineCount(); ++i)
                lines += results->GetLineText(i).toStdString() + "\n";
            EXPECT_EQ(outcome.empty(), c.said == nullptr) << outcome << "\n" << lines;
            if (c.said) {
                EXPECT_NE(lines.find(c.said), std::string::npos) << lines;
            }
            EXPECT_EQ(lines.find("overwritten"), std::string::npos) << lines;
            if (c.again) {
                EXPECT_EQ(Run(std::string(c.again) + "\nGrid.DataWrite", grid), "");
            }
            EXPECT_EQ(s.query("SELECT id, v FROM " + s.table + " ORDER BY id"), c.expected);
            grid->OnCloseDocument();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A table without a key is written by natural order: the grid's first rows update the table's
// rows in their order and the rest are appended; Append Everything appends every row. On
// PostgreSQL too, where the rows are known by the server's row identity. A row another user
// changed since the read is not written over.
TEST_F(WriteRecord, ATableWithoutAKeyIsWrittenByNaturalOrderOrAppended) {
    struct KeylessCase {
        const char* name;
        long flags;
        const char* edit;
        const char* other;
        bool written;
        Rows expected; // SELECT a, b ORDER BY a, b
    };
    const char* const grow = "Grid.Cell(\"b\", 2) = 20\nGrid.NumRows = 5\n"
                             "Grid.Cell(\"a\", 4) = \"s\" : Grid.Cell(\"b\", 4) = 4\n"
                             "Grid.Cell(\"a\", 5) = \"t\" : Grid.Cell(\"b\", 5) = 5";
    const KeylessCase cases[] = {
        {"natural order updates the rows in order and appends the rest",
         0x10,
         grow,
         "",
         true,
         {{"p", "1"}, {"q", "20"}, {"r", "3"}, {"s", "4"}, {"t", "5"}}},
        {"Append Everything appends every row of the grid",
         0x410,
         "Grid.Cell(\"b\", 2) = 20",
         "",
         true,
         {{"p", "1"}, {"p", "1"}, {"q", "2"}, {"q", "20"}, {"r", "3"}, {"r", "3"}}},
        {"a row another user changed since the read is not written over",
         0x10,
         "Grid.Cell(\"b\", 2) = 20",
         "UPDATE % SET b = 99 WHERE a = 'q'",
         false,
         {{"p", "1"}, {"q", "99"}, {"r", "3"}}},
    };
    for (const Source& s : sources()) {
        for (const KeylessCase& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            CqVanduGridDoc* grid =
                open(s,
                     "CREATE TABLE " + s.table + " (a text, b integer); INSERT INTO " + s.table +
                         " VALUES ('p', 1), ('q', 2), ('r', 3)",
                     c.flags);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run(c.edit, grid), "");
            if (*c.other) s.exec(withTable(c.other, s.table));
            const std::string outcome = Run("Grid.DataWrite", grid);
            EXPECT_EQ(outcome.empty(), c.written) << outcome;
            EXPECT_EQ(s.query("SELECT a, b FROM " + s.table + " ORDER BY a, b"), c.expected);
            grid->OnCloseDocument();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// After a write with Overwrite Rows Changed in the Table the grid's rows written show what the
// table holds, also the other user's cell the write kept, so that the next edit of such a row is
// no conflict; for a table keyed by a generated identity as well.
TEST_F(WriteRecord, RowsOverwrittenShowWhatTheTableHoldsAndTheNextEditIsNoConflict) {
    const long overwrite = 1 | 0x800000;
    for (const Source& s : sources()) {
        const std::string identity = s.name == "SQLite"
                                         ? "integer PRIMARY KEY AUTOINCREMENT"
                                         : "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        for (const std::string& key : {std::string("integer PRIMARY KEY"), identity}) {
            SCOPED_TRACE(s.name + ": id " + key);
            CqVanduGridDoc* grid = open(s,
                                        "CREATE TABLE " + s.table + " (id " + key +
                                            ", name text, qty integer); INSERT INTO " + s.table +
                                            " (id, name, qty) VALUES (1, 'bolt', 10), "
                                            "(2, 'nut', 20)",
                                        overwrite);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run("Grid.Cell(\"name\", 2) = \"hex nut\"", grid), "");
            s.exec("UPDATE " + s.table + " SET qty = 21 WHERE id = 2");
            ASSERT_EQ(Run("Grid.DataWrite", grid), "");
            EXPECT_EQ(Text("Grid.Cell(\"qty\", 2)", grid), "21");
            // The next edit, without the overwrite option, meets the row as the grid shows it.
            ASSERT_EQ(Run("Set p = Grid.LinkProperties\np(94) = 1\nSet Grid.LinkProperties = p\n"
                          "Grid.Cell(\"name\", 2) = \"wing nut\"\nGrid.DataWrite",
                          grid),
                      "");
            EXPECT_EQ(s.query("SELECT id, name, qty FROM " + s.table + " ORDER BY id"),
                      (Rows{{"1", "bolt", "10"}, {"2", "wing nut", "21"}}));
            grid->OnCloseDocument();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A record of the read belongs to the table it was read from: a grid pointed at another table
// and back checks its own table's rows by its own record, and a table the grid read nothing of
// has its rows that differ from the grid's refused as conflicts, not overwritten; its rows the
// grid never held are not named as rows deleted in the grid.
TEST_F(WriteRecord, AGridPointedAtAnotherTableAndBackKeepsEachTablesRecord) {
    const char* const point = "Set t = Grid.TableProperties\nt(1) = \"%\"\n"
                              "Set Grid.TableProperties = t\n";
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.name);
        const std::string other = s.table + "_b", third = s.table + "_c", fourth = s.table + "_d";
        s.exec("DROP TABLE IF EXISTS " + other + "; DROP TABLE IF EXISTS " + third);
        s.exec("CREATE TABLE " + other + " (id integer PRIMARY KEY, v text, n text)");
        s.exec("CREATE TABLE " + third + " (id integer PRIMARY KEY, v text, n text); INSERT INTO " +
               third + " VALUES (2, 'theirs', 't'), (9, 'nine', 'n')");
        CqVanduGridDoc* grid = open(s,
                                    "CREATE TABLE " + s.table +
                                        " (id integer PRIMARY KEY, v text, n text); INSERT INTO " +
                                        s.table + " VALUES (1, 'a', 'x'), (2, 'b', 'y')",
                                    1);
        ASSERT_NE(grid, nullptr);
        // Written to the other table (all appended), then pointed back.
        ASSERT_EQ(Run(withTable(point, other) + "Grid.DataWrite", grid), "");
        EXPECT_EQ(s.query("SELECT id, v, n FROM " + other + " ORDER BY id"),
                  (Rows{{"1", "a", "x"}, {"2", "b", "y"}}));
        ASSERT_EQ(Run(withTable(point, s.table) + "Grid.Cell(\"v\", 2) = \"MINE\"", grid), "");
        s.exec("UPDATE " + s.table + " SET v = 'OTHER' WHERE id = 2");
        const std::string back = Run("Grid.DataWrite", grid);
        EXPECT_NE(back.find("changed in the table since it was read"), std::string::npos) << back;
        EXPECT_EQ(s.query("SELECT id, v, n FROM " + s.table + " ORDER BY id"),
                  (Rows{{"1", "a", "x"}, {"2", "OTHER", "y"}}));
        // A table the grid read nothing of: its row of key 2 is not overwritten.
        const std::string third_ = Run(withTable(point, third) + "Grid.DataWrite", grid);
        EXPECT_NE(third_.find("Row 2 (id 2): the table holds a row of its key that the grid did "
                              "not read."),
                  std::string::npos)
            << third_;
        EXPECT_EQ(s.query("SELECT id, v, n FROM " + third + " ORDER BY id"),
                  (Rows{{"2", "theirs", "t"}, {"9", "nine", "n"}}));
        // A table holding only a row the grid never held: the grid's rows are appended, and that
        // row is not named as one deleted in the grid.
        s.exec("DROP TABLE IF EXISTS " + fourth);
        s.exec("CREATE TABLE " + fourth +
               " (id integer PRIMARY KEY, v text, n text); INSERT INTO " + fourth +
               " VALUES (9, 'nine', 'n')");
        CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
        const int before = results->GetLineCount();
        EXPECT_EQ(Run(withTable(point, fourth) + "Grid.DataWrite", grid), "");
        for (int i = before; i < results->GetLineCount(); ++i)
            EXPECT_EQ(results->GetLineText(i).toStdString().find("deleted in the grid"),
                      std::string::npos)
                << results->GetLineText(i).toStdString();
        EXPECT_EQ(s.query("SELECT id, v, n FROM " + fourth + " ORDER BY id"),
                  (Rows{{"1", "a", "x"}, {"2", "MINE", "y"}, {"9", "nine", "n"}}));
        grid->OnCloseDocument();
        s.exec("DROP TABLE IF EXISTS " + s.table + "; DROP TABLE IF EXISTS " + other +
               "; DROP TABLE IF EXISTS " + third + "; DROP TABLE IF EXISTS " + fourth);
    }
}

// Overwrite Rows Changed in the Table writes only the cells the grid changed, also where both
// users changed one cell: to the same value (the other user's change of another cell stays) or
// to another (the grid's value is written).
TEST_F(WriteRecord, OverwriteWritesOnlyTheCellsTheGridChanged) {
    struct OverwriteCase {
        const char* name;
        const char* edit;
        const char* other;
        Rows expected;
    };
    const OverwriteCase cases[] = {
        {"both set one cell alike, the other user changed another",
         "Grid.Cell(\"qty\", 2) = 25",
         "UPDATE % SET qty = 25, name = 'hex nut' WHERE id = 2",
         {{"1", "bolt", "10"}, {"2", "hex nut", "25"}}},
        {"both changed one cell, the other user changed another",
         "Grid.Cell(\"qty\", 2) = 26",
         "UPDATE % SET qty = 25, name = 'hex nut' WHERE id = 2",
         {{"1", "bolt", "10"}, {"2", "hex nut", "26"}}},
        {"the grid changed two cells, the other user one of them alike",
         "Grid.Cell(\"qty\", 2) = 25 : Grid.Cell(\"name\", 2) = \"wing nut\"",
         "UPDATE % SET qty = 25 WHERE id = 2",
         {{"1", "bolt", "10"}, {"2", "wing nut", "25"}}},
    };
    for (const Source& s : sources()) {
        for (const OverwriteCase& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            CqVanduGridDoc* grid = open(s,
                                        "CREATE TABLE " + s.table +
                                            " (id integer PRIMARY KEY, name text, qty integer); "
                                            "INSERT INTO " +
                                            s.table + " VALUES (1, 'bolt', 10), (2, 'nut', 20)",
                                        1 | 0x800000);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run(c.edit, grid), "");
            s.exec(withTable(c.other, s.table));
            EXPECT_EQ(Run("Grid.DataWrite", grid), "");
            EXPECT_EQ(s.query("SELECT id, name, qty FROM " + s.table + " ORDER BY id"), c.expected);
            grid->OnCloseDocument();
        }
        // A row of which more than a dozen cells differ: the grid's one cell is written, the
        // other user's thirteen stay.
        std::string columns, values, others;
        Rows expected{{"1"}};
        for (int i = 1; i <= 14; ++i) {
            const std::string c = "c" + std::to_string(i);
            columns += ", " + c + " integer";
            values += ", 0";
            if (i > 1) others += std::string(others.empty() ? "" : ", ") + c + " = " + c + " + 7";
            expected[0].push_back(i == 1 ? "5" : "7");
        }
        CqVanduGridDoc* wide =
            open(s,
                 "CREATE TABLE " + s.table + " (id integer PRIMARY KEY" + columns +
                     "); INSERT INTO " + s.table + " VALUES (1" + values + ")",
                 1 | 0x800000);
        ASSERT_NE(wide, nullptr);
        ASSERT_EQ(Run("Grid.Cell(\"c1\", 1) = 5", wide), "");
        s.exec("UPDATE " + s.table + " SET " + others + " WHERE id = 1");
        EXPECT_EQ(Run("Grid.DataWrite", wide), "");
        EXPECT_EQ(s.query("SELECT * FROM " + s.table), expected);
        wide->OnCloseDocument();
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A row another user deleted after the read: one the grid left alone stays deleted, whatever
// the options; one the grid changed, also only by a value in a column added in the grid, is a
// conflict that names it, unless Overwrite Rows Changed in the Table puts the grid's row back.
TEST_F(WriteRecord, ARowDeletedOutsideIsWrittenOnlyWhereTheGridChangedIt) {
    enginetest::Boxes yes(IDYES); // the deletes are asked for
    const long key = 1, overwrite = 1 | 0x800000, both = 1 | 0x800000 | 0x10000;
    const char* addExtra = "Set c = App.Utility.Properties\n"
                           "c(1) = \"extra\" : c(6) = \"extra\" : c(70) = 130\n"
                           "Grid.Columns.Add c\n";
    struct DeletedCase {
        const char* name;
        long flags;
        std::string edit;
        const char* said; // null: the write goes through
        Rows expected;    // SELECT id, v, n afterwards
    };
    const DeletedCase cases[] = {
        {"left alone, overwriting",
         overwrite,
         "Grid.Cell(\"v\", 1) = \"MINE\"",
         nullptr,
         {{"1", "MINE", "x"}, {"2", "b", "y"}}},
        {"left alone, overwriting and deleting",
         both,
         "",
         nullptr,
         {{"1", "a", "x"}, {"2", "b", "y"}}},
        {"a value in an added column",
         key,
         std::string(addExtra) + "Grid.Cell(\"extra\", 3) = \"e\"",
         "Row 3 (id 3): deleted from the table since it was read.",
         {{"1", "a", "x"}, {"2", "b", "y"}}},
        {"a value in an added column, overwriting",
         overwrite,
         std::string(addExtra) + "Grid.Cell(\"extra\", 3) = \"e\"",
         nullptr,
         {{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "z"}}},
    };
    for (const Source& s : sources()) {
        for (const DeletedCase& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            CqVanduGridDoc* grid =
                open(s,
                     "CREATE TABLE " + s.table +
                         " (id integer PRIMARY KEY, v text, n text); INSERT INTO " + s.table +
                         " VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z')",
                     c.flags);
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(Run(c.edit, grid), "");
            s.exec("DELETE FROM " + s.table + " WHERE id = 3");
            CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
            const int before = results->GetLineCount();
            const std::string outcome = Run("Grid.DataWrite", grid);
            std::string lines;
            for (int i = before; i < results->GetLineCount(); ++i)
                lines += results->GetLineText(i).toStdString() + "\n";
            EXPECT_EQ(outcome.empty(), c.said == nullptr) << outcome << lines;
            if (c.said) {
                EXPECT_NE(lines.find(c.said), std::string::npos) << lines;
            }
            EXPECT_EQ(s.query("SELECT id, v, n FROM " + s.table + " ORDER BY id"), c.expected);
            grid->OnCloseDocument();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A refused write names what is at fault: the one foreign key broken (not every key around the
// table), the key of a row a trigger skipped (not its rowid), and the grid's row, with its key,
// of a row deleted after the read (not its place among the rows the write read).
TEST_F(WriteRecord, ARefusedWriteNamesTheKeyAndTheGridRowAtFault) {
    enginetest::Boxes yes(IDYES); // the delete is asked for
    struct MessageCase {
        const char* name;
        bool onServer;      // PostgreSQL, else SQLite
        const char* schema; // the table is "%"
        long flags;
        const char* edit;
        const char* said;
        const char* notSaid;
    };
    const MessageCase cases[] = {
        {"a foreign key", false,
         "CREATE TABLE % (id INTEGER PRIMARY KEY, v TEXT);"
         "CREATE TABLE child (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES %(id));"
         "CREATE TABLE other (id INTEGER PRIMARY KEY, qid INTEGER REFERENCES %(id));"
         "INSERT INTO % VALUES (1, 'a'), (2, 'b'); INSERT INTO child VALUES (10, 1);"
         "INSERT INTO other VALUES (20, 2);",
         1 | 0x10000, "Grid.Rows.Remove 1",
         "FOREIGN KEY constraint failed (\"child\".pid refers to \"cc\".id)", "other"},
        {"a trigger that skips a row", false,
         "CREATE TABLE % (id INTEGER PRIMARY KEY, v TEXT);"
         "CREATE TRIGGER tskip BEFORE UPDATE ON % WHEN new.v = 'skip' BEGIN SELECT RAISE(IGNORE); "
         "END; INSERT INTO % VALUES (1, 'a'), (2, 'b'), (3, 'c');",
         1, "Grid.Cell(\"v\", 2) = \"skip\"",
         "A trigger of \"cc\" skipped the row with id 2: the table kept it as it was.", "_rowid_"},
        {"a row deleted after the read", true,
         "CREATE TABLE % (id integer PRIMARY KEY, v numeric); INSERT INTO % SELECT i, i FROM "
         "generate_series(1, 10) AS i; CREATE OR REPLACE FUNCTION %_gone() RETURNS trigger "
         "LANGUAGE plpgsql AS $$ BEGIN DELETE FROM % WHERE id = 6; RETURN NULL; END $$; CREATE "
         "TRIGGER gone AFTER UPDATE ON % FOR EACH ROW WHEN (NEW.id = 1) EXECUTE FUNCTION %_gone()",
         1, "Grid.Cell(\"v\", 1) = 100 : Grid.Cell(\"v\", 6) = 600",
         "Could not update row 6 of the grid (id 6): it was deleted from the table",
         "of the table:"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Source> server;
        if (c.onServer && !(server = postgres())) continue;
        const Source s = c.onServer ? *server : sqlite();
        s.exec("DROP TABLE IF EXISTS child; DROP TABLE IF EXISTS other");
        CqVanduGridDoc* grid = open(s, withTable(c.schema, s.table), c.flags);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(Run(c.edit, grid), "");
        CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
        const int before = results->GetLineCount();
        EXPECT_NE(Run("Grid.DataWrite", grid), "");
        std::string lines;
        for (int i = before; i < results->GetLineCount(); ++i)
            lines += results->GetLineText(i).toStdString() + "\n";
        EXPECT_NE(lines.find(c.said), std::string::npos) << lines;
        EXPECT_EQ(lines.find(c.notSaid), std::string::npos) << lines;
        grid->OnCloseDocument();
        s.exec("DROP TABLE IF EXISTS child; DROP TABLE IF EXISTS other; DROP TABLE IF EXISTS " +
               s.table);
        if (c.onServer) s.exec("DROP FUNCTION IF EXISTS " + s.table + "_gone()");
    }
}

} // namespace objtest

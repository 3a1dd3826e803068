// Write Data as a script drives it, with the link's options the property test draws, where that
// test found a fault: each case a real SQLite file and, where it runs, the PostgreSQL test
// cluster, the table checked with SQL afterwards.
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/write_back_model.h"

#include "platform/dbprov/data_link_file.h"

#include "tests/oledb/sqlite_sql.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using Rows = enginetest::Rows;

// One source a case runs on: what Documents.Use opens, the table's name, and SQL on a
// connection of its own.
struct Source {
    std::string name;
    std::string document;
    std::string table;
    std::function<void(const std::string&)> exec;
    std::function<Rows(const std::string&)> query;
};

class WriteOptions : public ::testing::Test {
protected:
    Source sqlite() {
        const std::string file = m_dir.path().toStdString() + "/options.db";
        auto exec = [file](const std::string& sql) { enginetest::sqliteExec(file, sql); };
        auto query = [file](const std::string& sql) { return enginetest::sqliteQuery(file, sql); };
        return {"SQLite", file, "opt", exec, query};
    }

    // SQLite always, PostgreSQL where the cluster runs.
    std::vector<Source> sources() {
        std::vector<Source> out{sqlite()};
        if (!m_pg.available()) return out;
        m_direct = std::make_unique<enginetest::DirectOdbc>(m_pg.directConnection());
        const std::string link = m_dir.path().toStdString() + "/pg.udl";
        std::string error;
        EXPECT_TRUE(
            dbprov::writeDataLinkFile(link, m_pg.engineConnection(), dbprov::kCreateAlways, &error))
            << error;
        enginetest::DirectOdbc* sql = m_direct.get();
        out.push_back({"PostgreSQL", link, "opt_" + std::to_string(::getpid()),
                       [sql](const std::string& s) { sql->exec(s); },
                       [sql](const std::string& s) { return sql->query(s); }});
        return out;
    }

    // The grid opened on the table, its link given the flags; empty when that ran.
    std::string open(const Source& s, long flags) {
        return m_program.run("Set g = App.Documents.Use(" + wbmodel::vbsText(s.document) + ", " +
                             wbmodel::vbsText(s.table) + ")\nSet p = g.LinkProperties : p(94) = " +
                             std::to_string(flags) + " : Set g.LinkProperties = p");
    }
    std::string run(const std::string& text) {
        return m_program.run("Set g = App.ActiveDocument\n" + text);
    }

    wbmodel::Program m_program;
    enginetest::PostgresServer m_pg;
    std::unique_ptr<enginetest::DirectOdbc> m_direct;
    QTemporaryDir m_dir;
};

// Natural order pairs rows by place, so rows another user added or deleted since the read move
// the rows the grid pairs with: a row added would take the values of a row the grid appended,
// also with Overwrite Rows Changed in the Table, and a row deleted would come back over the row
// before it when the grid deleted that one. The write may refuse, or write what the grid and
// the other user did; it never puts one over the other and reports success.
TEST_F(WriteOptions, NaturalOrderKeepsRowsAnotherUserAddedOrDeleted) {
    ASSERT_TRUE(m_program.started());
    constexpr long kNaturalOrder = 0x10, kOverwriteChanged = 0x800000;
    const struct {
        const char* name;
        long flags;
        const char* edit;
        const char* other;     // "%" stands for the table
        Rows refused, written; // SELECT a, b ORDER BY a, b
    } cases[] = {
        {"a row added, the grid appending one, with Overwrite Rows Changed",
         kNaturalOrder | kOverwriteChanged,
         "g.NumRows = 4 : g.Cell(\"a\", 4) = \"s\" : g.Cell(\"b\", 4) = 4",
         "INSERT INTO % VALUES ('x', 9)",
         {{"p", "1"}, {"q", "2"}, {"r", "3"}, {"x", "9"}},
         {{"p", "1"}, {"q", "2"}, {"r", "3"}, {"s", "4"}, {"x", "9"}}},
        {"a row deleted, the grid deleting the one before it",
         kNaturalOrder,
         "g.Rows.Remove 1",
         "DELETE FROM % WHERE a = 'q'",
         {{"p", "1"}, {"r", "3"}},
         {{"r", "3"}}},
    };
    for (const Source& s : sources()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(s.name + ": " + c.name);
            s.exec("DROP TABLE IF EXISTS " + s.table);
            s.exec("CREATE TABLE " + s.table + " (a text, b integer)");
            s.exec("INSERT INTO " + s.table + " VALUES ('p', 1), ('q', 2), ('r', 3)");
            ASSERT_EQ(open(s, c.flags), "");
            ASSERT_EQ(run(c.edit), "");
            std::string other = c.other;
            other.replace(other.find('%'), 1, s.table);
            s.exec(other);
            const bool written = run("g.DataWrite").empty();
            EXPECT_EQ(s.query("SELECT a, b FROM " + s.table + " ORDER BY a, b"),
                      written ? c.written : c.refused)
                << (written ? "reported as written" : "refused");
            m_program.closeAll();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// Both sides set a cell alike, the grid also filled a column it added: the table holds the
// grid's row in every column it read, so the write is no conflict and writes the added cell.
// A date put from a script and the same date written by SQL are one value. Where the other
// session's value is neither the grid's nor the one read, the row is a conflict, named by its
// own place and key, and nothing is written.
class AlikeWithAnAddedColumn : public WriteOptions {
protected:
    void writeBoth(bool onPostgres);
};

TEST_F(AlikeWithAnAddedColumn, OnSqlite) {
    writeBoth(false);
}

TEST_F(AlikeWithAnAddedColumn, OnPostgres) {
    if (!m_pg.available()) GTEST_SKIP() << m_pg.reason();
    writeBoth(true);
}

void AlikeWithAnAddedColumn::writeBoth(bool onPostgres) {
    ASSERT_TRUE(m_program.started());
    const struct {
        const char* type;
        const char* put;
        const char* alike;
        const char* other;
    } cells[] = {{"text", "\"same\"", "'same'", "'other'"},
                 {"date", "DateSerial(1999, 12, 31)", "'1999-12-31'", "'2000-01-01'"},
                 {"boolean", "True", "true", "false"}};
    const std::vector<Source> all = sources();
    for (const Source& s : all) {
        if ((s.name == "PostgreSQL") != onPostgres) continue;
        for (const auto& cell : cells) {
            for (const bool alike : {true, false}) {
                SCOPED_TRACE(s.name + ": " + cell.type + (alike ? ", alike" : ", other value"));
                s.exec("DROP TABLE IF EXISTS " + s.table);
                s.exec("CREATE TABLE " + s.table + " (id integer PRIMARY KEY, v " + cell.type +
                       ", w text)");
                s.exec("INSERT INTO " + s.table + " (id, w) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
                ASSERT_EQ(open(s, 1), "");
                ASSERT_EQ(run("Set c = App.Utility.Properties : c(1) = \"n\" : c(6) = \"n\" : "
                              "c(70) = 130 : g.Columns.Add c\n"
                              "g.Cell(\"v\", 2) = " +
                              std::string(cell.put) + " : g.Cell(\"n\", 2) = \"added\""),
                          "");
                s.exec("UPDATE " + s.table + " SET v = " + (alike ? cell.alike : cell.other) +
                       " WHERE id = 2");
                const std::string outcome = run("g.DataWrite");
                if (alike) {
                    EXPECT_EQ(outcome, "");
                    EXPECT_EQ(
                        s.query("SELECT id, w, n FROM " + s.table + " ORDER BY id"),
                        (Rows{{"1", "a", "<null>"}, {"2", "b", "added"}, {"3", "c", "<null>"}}));
                } else {
                    EXPECT_EQ(
                        outcome.rfind("Row 2 (id 2): changed in the table since it was read.", 0),
                        0u)
                        << outcome;
                    EXPECT_EQ(s.query("SELECT id, w FROM " + s.table + " ORDER BY id"),
                              (Rows{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
                }
                m_program.closeAll();
            }
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// A column removed and added again under its name holds no values until the grid puts some: a
// write of a grid that changed nothing else writes nothing, and is no conflict with another
// session's change of a row the grid left alone.
// (Removing a column drops every column's ordinal: a read text column holding whole numbers
// such as '12' must not then be taken for a new one and be made a column of numbers.)
TEST_F(WriteOptions, AColumnAddedAgainUnderItsNameChangesNoRowByItself) {
    ASSERT_TRUE(m_program.started());
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.name);
        s.exec("DROP TABLE IF EXISTS " + s.table);
        s.exec("CREATE TABLE " + s.table + " (id integer PRIMARY KEY, c0 text, c1 text, c2 real)");
        s.exec("INSERT INTO " + s.table +
               " VALUES (1, 'a', '12', 3), (4, 'b', NULL, 0.1), (7, 'b', '12', 1e15), (10, NULL, "
               "NULL, 5)");
        ASSERT_EQ(open(s, 1), "");
        ASSERT_EQ(run("g.Columns.Remove \"c0\"\nSet c = App.Utility.Properties : c(1) = \"c0\" : "
                      "c(6) = \"c0\" : c(70) = 130 : g.Columns.Add c"),
                  "");
        s.exec("UPDATE " + s.table + " SET c1 = NULL WHERE id = 7");
        EXPECT_EQ(run("g.DataWrite"), "");
        EXPECT_EQ(s.query("SELECT id, c0, c1 FROM " + s.table + " ORDER BY id"),
                  (Rows{{"1", "a", "12"},
                        {"4", "b", "<null>"},
                        {"7", "b", "<null>"},
                        {"10", "<null>", "<null>"}}));
        m_program.closeAll();
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
}

// PostgreSQL writes a row another session updates anew at the end of the table, so that by
// natural order a grid that deleted that row holds the next row at its place. That place holds
// the grid's row in the columns it shows, but not in a column it removed: the table's rows are
// in another order than read, and the write is refused rather than pair the grid's appended row
// with the row the other session updated (whose cells it would overwrite).
TEST_F(WriteOptions, NaturalOrderSeesRowsMovedBehindAColumnTheGridRemoved) {
    ASSERT_TRUE(m_program.started());
    if (!m_pg.available()) GTEST_SKIP() << m_pg.reason();
    constexpr long kNaturalOrder = 0x10, kOverwriteChanged = 0x800000;
    const std::vector<Source> all = sources();
    const Source& s = all.back();
    s.exec("DROP TABLE IF EXISTS " + s.table);
    s.exec("CREATE TABLE " + s.table + " (id bigint, c0 text, c1 text, c2 bigint)");
    s.exec("INSERT INTO " + s.table +
           " VALUES (1, 'a', 'x', 1), (2, 'b', 'y', 2), (3, 'c', 'z', 3)");
    ASSERT_EQ(open(s, kNaturalOrder | kOverwriteChanged), "");
    ASSERT_EQ(run("g.Columns.Remove \"c1\" : g.Rows.Remove 2\n"
                  "g.NumRows = g.NumRows + 1 : g.Cell(\"id\", g.NumRows) = 2 : "
                  "g.Cell(\"c2\", g.NumRows) = 42"),
              "");
    s.exec("UPDATE " + s.table + " SET c0 = 'other' WHERE id = 2");
    const std::string outcome = run("g.DataWrite");
    EXPECT_NE(outcome.find("another order"), std::string::npos) << outcome;
    EXPECT_EQ(s.query("SELECT id, c0, c1, c2 FROM " + s.table + " ORDER BY id"),
              (Rows{{"1", "a", "x", "1"}, {"2", "other", "y", "2"}, {"3", "c", "z", "3"}}));
    m_program.closeAll();
    s.exec("DROP TABLE IF EXISTS " + s.table);
}

// A change another session holds on a row the grid changed, committed while the write waits
// for it: with Overwrite Rows Changed the grid's cell is written and the other session's kept;
// without, the row is a conflict. The row was never deleted, and no message says so.
class HeldChange : public WriteOptions {
protected:
    void writeWhileHeld(const std::string& key) {
        ASSERT_TRUE(m_program.started());
        if (!m_pg.available()) GTEST_SKIP() << m_pg.reason();
        const std::vector<Source> all = sources();
        const Source& s = all.back();
        m_program.setLockWaitSeconds(5);
        enginetest::DirectOdbc holder(m_pg.directConnection());
        constexpr long kAutomatic = 0, kUnique = 2, kOverwrite = 0x800000;
        const long keyKind = key == "PRIMARY KEY" ? kAutomatic : kUnique;
        for (const bool overwrite : {true, false}) {
            SCOPED_TRACE(overwrite ? "overwrite" : "no overwrite");
            s.exec("DROP TABLE IF EXISTS " + s.table);
            s.exec("CREATE TABLE " + s.table + " (id bigint " + key + ", a text, b text)");
            s.exec("INSERT INTO " + s.table + " VALUES (1, 'x', 'y'), (2, 'p', 'q')");
            ASSERT_EQ(open(s, keyKind | (overwrite ? kOverwrite : 0)), "");
            ASSERT_EQ(run("g.Cell(\"a\", 1) = \"new\""), "");
            holder.exec("BEGIN");
            holder.exec("UPDATE " + s.table + " SET b = 'other' WHERE id = 1");
            std::thread ender([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                holder.exec("COMMIT");
            });
            const std::string outcome = run("g.DataWrite");
            ender.join();
            EXPECT_EQ(outcome.empty(), overwrite) << outcome;
            EXPECT_EQ(outcome.find("deleted"), std::string::npos) << outcome;
            EXPECT_EQ(s.query("SELECT id, a, b FROM " + s.table + " ORDER BY id"),
                      (Rows{{"1", overwrite ? "new" : "x", "other"}, {"2", "p", "q"}}));
            m_program.closeAll();
        }
        s.exec("DROP TABLE IF EXISTS " + s.table);
    }
};

TEST_F(HeldChange, ByThePrimaryKey) {
    writeWhileHeld("PRIMARY KEY");
}

TEST_F(HeldChange, ByAUniqueColumnTheUserChose) {
    writeWhileHeld("NOT NULL UNIQUE");
}

// The table's rows are known by their ctid where the unique column may hold NULL, and the row the
// other session updated has another ctid once it commits: the write finds it by its key.
TEST_F(HeldChange, ByAUniqueColumnThatMayHoldNull) {
    writeWhileHeld("UNIQUE");
}

// A row the other session deleted while the write waited is still said to be deleted, however
// the table knows its rows.
TEST_F(HeldChange, DeleteCommittedWhileTheWriteWaitsIsSaid) {
    ASSERT_TRUE(m_program.started());
    if (!m_pg.available()) GTEST_SKIP() << m_pg.reason();
    const std::vector<Source> all = sources();
    const Source& s = all.back();
    m_program.setLockWaitSeconds(5);
    enginetest::DirectOdbc holder(m_pg.directConnection());
    constexpr long kAutomatic = 0, kUnique = 2, kOverwrite = 0x800000;
    for (const std::string key : {"PRIMARY KEY", "UNIQUE"}) {
        SCOPED_TRACE(key);
        s.exec("DROP TABLE IF EXISTS " + s.table);
        s.exec("CREATE TABLE " + s.table + " (id bigint " + key + ", a text, b text)");
        s.exec("INSERT INTO " + s.table + " VALUES (1, 'x', 'y'), (2, 'p', 'q')");
        ASSERT_EQ(open(s, (key == "UNIQUE" ? kUnique : kAutomatic) | kOverwrite), "");
        ASSERT_EQ(run("g.Cell(\"a\", 1) = \"new\""), "");
        holder.exec("BEGIN");
        holder.exec("DELETE FROM " + s.table + " WHERE id = 1");
        std::thread ender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.exec("COMMIT");
        });
        const std::string outcome = run("g.DataWrite");
        ender.join();
        EXPECT_NE(outcome.find("deleted from the table by another user"), std::string::npos)
            << outcome;
        EXPECT_EQ(s.query("SELECT id, a, b FROM " + s.table + " ORDER BY id"),
                  (Rows{{"2", "p", "q"}}));
        m_program.closeAll();
    }
    s.exec("DROP TABLE IF EXISTS " + s.table);
}

} // namespace

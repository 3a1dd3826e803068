// Write Data driven from outside: kelvo-script runs scripts against the real program (offscreen,
// with the OLE DB plug-in from the build's Agent folder) that open a SQLite table, filter its
// grid, turn Delete Unmatched Rows on and write. A write that meets a row another connection
// changed fails the script and leaves the table as it was; a write no one watches takes the
// deletes it would have asked about. A column the script adds is written with its values.
#include "tests/script/objects/script_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class WriteDataScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        env = UserEnvironment(home.path().toStdString(), KELVO_PROGRAM_PATH);
        db = home.path().toStdString() + "/shop.db";
        Sql("CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT, kind TEXT);"
            "INSERT INTO goods VALUES (1, 'tea', 'drink'), (2, 'rice', 'food'), "
            "(3, 'coffee', 'drink'), (4, 'salt', 'food'), (5, 'flour', 'food');");
    }
    void TearDown() override { Script("App.Quit True\n", {"--no-start"}); }

    using Outcome = ScriptOutcome;
    Outcome Script(const std::string& text, QStringList options = {}) {
        const std::string path =
            home.path().toStdString() + "/script" + std::to_string(++scripts) + ".vbs";
        return RunKelvoScript(env, path, text, options, {}, 60000);
    }
    // Opens the table in a grid the program keeps, filters it on its kind and turns Delete
    // Unmatched Rows on.
    Outcome OpenFiltered(const std::string& kind) {
        return Script("Set g = App.Documents.Use(\"" + db +
                      "\")\n"
                      "g.Filter \"kind\", \"" +
                      kind +
                      "\"\n"
                      "Set p = g.LinkProperties\n"
                      "p(94) = CLng(\"0\" & p(94)) Or &H10000\n"
                      "Set g.LinkProperties = p\n"
                      "WScript.Echo g.NumRows\n");
    }

    void Sql(const std::string& statements) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    Rows Goods() {
        Rows rows;
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle, "SELECT id || ' ' || name FROM goods ORDER BY id", -1, &st,
                           nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(handle);
        return rows;
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    std::string db;
    int scripts = 0;
};

// The filter leaves the drinks; another connection changes a food row the write would delete:
// the script's DataWrite raises an error and not one row is deleted.
TEST_F(WriteDataScript, AConflictFailsTheScriptAndLeavesTheTableAsItWas) {
    Outcome o = OpenFiltered("drink");
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.out, "2\n") << o.err;
    Sql("UPDATE goods SET name = 'sea salt' WHERE id = 4;");
    o = Script("App.Documents(0).DataWrite\nWScript.Echo \"written\"\n", {"--no-start"});
    EXPECT_EQ(o.code, 1) << o.out << o.err;
    EXPECT_EQ(o.out, "") << o.err;
    EXPECT_NE(o.err.find("The row of key 4, deleted in the grid, changed in the table since it "
                         "was read: it was kept."),
              std::string::npos)
        << o.err;
    EXPECT_EQ(Goods(), (Rows{"1 tea", "2 rice", "3 coffee", "4 sea salt", "5 flour"}));
}

// A filter that matched nothing leaves an empty grid: the write no one watches deletes every row
// the grid no longer holds, and the script goes on.
TEST_F(WriteDataScript, AFilterThatMatchedNothingThenDataWriteDeletesTheRowsUnasked) {
    Outcome o = OpenFiltered("nothing of this kind");
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.out, "0\n") << o.err;
    o = Script("App.Documents(0).DataWrite\nWScript.Echo \"written\"\n", {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "written\n") << o.err;
    EXPECT_EQ(Goods(), Rows{});
}

// A column the script adds (Columns.Add) and fills with puts is written with DataWrite, cells
// and all; a later put into that column alone is written too.
TEST_F(WriteDataScript, ValuesPutIntoAColumnTheScriptAddedAreWritten) {
    Outcome o = Script("Set g = App.Documents.Use(\"" + db +
                       "\")\n"
                       "Set c = App.Utility.Properties\n"
                       "c(1) = \"note\" : c(6) = \"note\" : c(70) = 130\n"
                       "g.Columns.Add c\n"
                       "g.Cell(\"note\", 1) = \"s1\"\n"
                       "g.Cell(\"note\", 3) = \"s3\"\n"
                       "g.DataWrite\n"
                       "g.Cell(\"note\", 2) = \"s2\"\n"
                       "g.DataWrite\n"
                       "WScript.Echo \"written\"\n");
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "written\n") << o.err;
    Rows notes;
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, "SELECT id || ' ' || coalesce(note, '-') FROM goods ORDER BY id", -1,
                       &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        notes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(handle);
    EXPECT_EQ(notes, (Rows{"1 s1", "2 s2", "3 s3", "4 -", "5 -"}));
}

} // namespace

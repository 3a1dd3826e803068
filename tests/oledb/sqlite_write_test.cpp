// Write-back into real SQLite files through the provider, checking the file afterwards and the
// statements the provider ran: nothing for an unchanged grid, one UPDATE of one column for one
// changed cell, appends with their generated ids and defaults, duplicate keys, deletes of
// unmatched rows, natural order, and failures that keep every row whole and the grid intact.
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/sqlite_fixture.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include "core/services/CqVanduAgentManager.h"
#include "platform/fw/win_app.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <limits>
#include <memory>
#include <thread>

using Engine = CqVanduOleDbEngine;
using enginetest::cellText;
using Rows = std::vector<std::vector<std::string>>;

namespace {

const char* kPeople =
    "CREATE TABLE p(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, city TEXT, "
    "kind TEXT NOT NULL DEFAULT 'dflt', CHECK(length(name) < 10));"
    "INSERT INTO p(name, city) VALUES('a', 'x'), ('b', 'y'), ('c', 'z');";

struct Grid {
    QRbl data;
    QRbl columns;
};

Grid readGrid(enginetest::SqliteFile& file) {
    Grid g;
    EXPECT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "p", nullptr, 0));
    EXPECT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    return g;
}

bool write(enginetest::SqliteFile& file, Grid& g, Engine::eUpdateFlag flags = 0) {
    return Engine::UpdateTable(&g.data, g.columns, file.ds(), "p", flags, nullptr, nullptr, 0);
}

QRb empty() {
    return QRb::fromChain(adads_newrb(RTVOID));
}

QRb row(std::initializer_list<QRb> cells) {
    QRb r;
    for (const QRb& c : cells)
        r.append(c);
    return r;
}

void setCell(QRbl& data, int r, int c, const QRb& v) {
    QRb line = data.getat(r);
    line.setat(v, c);
    data.setat(r, line);
}

Rows people(enginetest::SqliteFile& file) {
    return file.query("SELECT id, name, city, kind FROM p ORDER BY id");
}

} // namespace

TEST(SqliteWrite, UnchangedGridWritesNothing) {
    enginetest::SqliteFile file("kelvo-write-same.db", kPeople);
    enginetest::StatementTrace trace;
    Grid g = readGrid(file);
    enginetest::Messages messages;
    ASSERT_TRUE(write(file, g));
    EXPECT_TRUE(trace.starting("UPDATE").empty());
    EXPECT_TRUE(trace.starting("INSERT").empty());
    EXPECT_TRUE(trace.starting("DELETE").empty());
    EXPECT_TRUE(messages.has("Updating 3 rows."));
    EXPECT_TRUE(messages.has("0 of 3 rows had changes to write."));
    EXPECT_TRUE(messages.has("0 rows to append."));
}

TEST(SqliteWrite, OneChangedCellIsOneUpdateOfThatColumn) {
    enginetest::SqliteFile file("kelvo-write-one.db", kPeople);
    enginetest::StatementTrace trace;
    Grid g = readGrid(file);
    setCell(g.data, 1, 2, QRb("Y2"));
    enginetest::Messages messages;
    ASSERT_TRUE(write(file, g));
    const auto updates = trace.starting("UPDATE");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("city"), std::string::npos) << updates[0];
    EXPECT_EQ(updates[0].find("name"), std::string::npos) << updates[0];
    EXPECT_TRUE(messages.has("1 of 3 rows had changes to write."));
    EXPECT_EQ(people(file),
              (Rows{{"1", "a", "x", "dflt"}, {"2", "b", "Y2", "dflt"}, {"3", "c", "z", "dflt"}}));
}

TEST(SqliteWrite, NewRowIsAppendedAndReceivesItsId) {
    enginetest::SqliteFile file("kelvo-write-append.db", kPeople);
    Grid g = readGrid(file);
    g.data.append(row({empty(), QRb("d"), empty(), empty()}));
    ASSERT_TRUE(write(file, g));
    EXPECT_EQ(people(file).back(), (std::vector<std::string>{"4", "d", "<null>", "dflt"}))
        << "NULL where the column allows it, the default where it does not";
    EXPECT_EQ(cellText(g.data, 3, 0), "4");
}

TEST(SqliteWrite, DuplicateLocalKeyWritesNothing) {
    enginetest::SqliteFile file("kelvo-write-dup.db", kPeople);
    enginetest::StatementTrace trace;
    Grid g = readGrid(file);
    setCell(g.data, 0, 1, QRb("A"));
    g.data.append(row({QRb(2), QRb("again"), empty(), empty()}));
    enginetest::Messages messages;
    EXPECT_FALSE(write(file, g));
    EXPECT_TRUE(messages.has("Duplicate Key at row 4."));
    EXPECT_TRUE(trace.starting("UPDATE").empty());
    EXPECT_TRUE(trace.starting("INSERT").empty());
}

TEST(SqliteWrite, DeleteUnmatchedDeletesExactlyTheMissingRows) {
    enginetest::SqliteFile file("kelvo-write-delete.db", kPeople);
    Grid g = readGrid(file);
    g.data.delat(1);
    ASSERT_TRUE(write(file, g, Engine::eUpdateDeleteUnmatched));
    EXPECT_EQ(people(file), (Rows{{"1", "a", "x", "dflt"}, {"3", "c", "z", "dflt"}}));
}

TEST(SqliteWrite, NaturalOrderUpdatesThreeAndAppendsTwo) {
    enginetest::SqliteFile file("kelvo-write-natural.db", kPeople);
    Grid g = readGrid(file);
    g.data.empty();
    for (const char* n : {"p", "q", "r", "s", "t"})
        g.data.append(row({empty(), QRb(n), QRb("c"), QRb("k")}));
    ASSERT_TRUE(write(file, g, Engine::eKeyNaturalOrder));
    EXPECT_EQ(people(file), (Rows{{"1", "p", "c", "k"},
                                  {"2", "q", "c", "k"},
                                  {"3", "r", "c", "k"},
                                  {"4", "s", "c", "k"},
                                  {"5", "t", "c", "k"}}));
}

TEST(SqliteWrite, ConstraintFailureNamesRowColumnValueAndStatus) {
    enginetest::SqliteFile file("kelvo-write-check.db", kPeople);
    Grid g = readGrid(file);
    setCell(g.data, 0, 2, QRb("X1"));
    setCell(g.data, 1, 1, QRb("waytoolongname"));
    setCell(g.data, 2, 2, QRb("Z3"));
    const QRbl before = g.data;
    enginetest::Messages messages;
    EXPECT_FALSE(write(file, g));
    EXPECT_TRUE(messages.hasPrefix("Row 2: name: \"waytoolongname\" ("));
    EXPECT_TRUE(g.data == before) << "the grid's rows are intact";
    EXPECT_TRUE(messages.hasPrefix("Nothing was written: "));
    const Rows after = people(file);
    EXPECT_EQ(after[0][2], "x") << "the row before the failure is rolled back";
    EXPECT_EQ(after[1][1], "b");
    EXPECT_EQ(after[2][2], "z");
}

// A row that breaks a NOT NULL constraint names the column that broke it alone, not the other
// cells written with it.
TEST(SqliteWrite, AnIntegrityFailureMarksTheColumnThatBrokeIt) {
    enginetest::SqliteFile file("kelvo-write-notnull.db", kPeople);
    Grid g = readGrid(file);
    setCell(g.data, 1, 1, empty());
    setCell(g.data, 1, 2, QRb("Q"));
    enginetest::Messages messages;
    EXPECT_FALSE(write(file, g));
    EXPECT_TRUE(messages.has("Row 2: name: \"\" (NOT NULL constraint failed: p.name.)"))
        << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(people(file)[1], (std::vector<std::string>{"2", "b", "y", "dflt"}));
}

// A number column receives numbers only: a text that is none fails its row with the cell's
// status, never reaching the file as 0; an empty text goes in as NULL.
TEST(SqliteWrite, TextThatIsNoNumberFailsItsCellInsteadOfWritingZero) {
    enginetest::SqliteFile file("kelvo-write-number.db",
                                "CREATE TABLE n(id INTEGER PRIMARY KEY, qty INTEGER, price REAL);"
                                "INSERT INTO n VALUES(1, 5, 1.5), (2, 6, 2.5);");
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "n", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 2, QRb(""));
    setCell(g.data, 1, 1, QRb("six"));
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "n", 0, nullptr, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix("Row 2: qty: \"six\" ("));
    EXPECT_EQ(file.query("SELECT id, qty, price FROM n ORDER BY id"),
              (Rows{{"1", "5", "1.5"}, {"2", "6", "2.5"}}))
        << "the whole write is rolled back";
}

// A failure in the middle of the update phase leaves every row as it was, never half written,
// and the grid as it was.
TEST(SqliteWrite, InterruptedUpdateLeavesWholeRows) {
    enginetest::SqliteFile file("kelvo-write-fault.db",
                                std::string(kPeople) +
                                    "CREATE TRIGGER stop BEFORE UPDATE ON p WHEN old.id = 2 "
                                    "BEGIN SELECT RAISE(ABORT, 'row two is locked'); END;");
    Grid g = readGrid(file);
    for (int r = 0; r < 3; ++r) {
        setCell(g.data, r, 1, QRb("new"));
        setCell(g.data, r, 2, QRb("new"));
    }
    const QRbl before = g.data;
    EXPECT_FALSE(write(file, g));
    EXPECT_TRUE(g.data == before);
    for (const auto& r : people(file))
        EXPECT_TRUE((r[1] == "new") == (r[2] == "new")) << r[0] << " is half written";
    EXPECT_EQ(people(file)[0][1], "a");
    EXPECT_EQ(people(file)[1][1], "b");
}

TEST(SqliteWrite, TextKeysCompareWithCaseOnSqlite) {
    enginetest::SqliteFile file("kelvo-write-case.db",
                                "CREATE TABLE k(code TEXT PRIMARY KEY, v TEXT);"
                                "INSERT INTO k VALUES('a', 'lower');");
    Engine::compareClear();
    Grid g;
    ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), "k", nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    g.data.append(row({QRb("A"), QRb("upper")}));
    ASSERT_TRUE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "k", 0, nullptr, nullptr, 0));
    EXPECT_FALSE(Engine::m_bcompareCaseSensitive)
        << "the source's case rule must not carry over to the next write-back";
    Engine::compareClear();
    EXPECT_EQ(file.query("SELECT code, v FROM k ORDER BY code"),
              (Rows{{"A", "upper"}, {"a", "lower"}}));
}

TEST(SqliteWrite, QueriesAreWritableOnlyOverOneTable) {
    enginetest::SqliteFile file("kelvo-write-query.db",
                                std::string(kPeople) +
                                    "CREATE TABLE extra(id INTEGER PRIMARY KEY, note TEXT);"
                                    "INSERT INTO extra VALUES(1, 'n1');");
    const std::string single = "SELECT id, name, city FROM p";
    Grid g;
    ASSERT_TRUE(Engine::GetQuery(&g.data, &g.columns, file.ds(), single, nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    setCell(g.data, 0, 2, QRb("Q1"));
    ASSERT_TRUE(Engine::UpdateQuery(&g.data, g.columns, file.ds(), single, 0, nullptr, 0));
    EXPECT_EQ(people(file)[0][2], "Q1");

    const std::string joined =
        "SELECT p.id, p.name, extra.note FROM p JOIN extra ON extra.id = p.id";
    Grid j;
    ASSERT_TRUE(Engine::GetQuery(&j.data, &j.columns, file.ds(), joined, nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&j.columns, false));
    setCell(j.data, 0, 1, QRb("J1"));
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateQuery(&j.data, j.columns, file.ds(), joined,
                                     Engine::eKeyNaturalOrder, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix(
        "These rows cannot be written back: the source offers them for reading only."));
    // The refusal is not followed by the text of a clear error.
    EXPECT_FALSE(messages.has("The operation completed successfully."));
    EXPECT_EQ(people(file)[0][1], "a");

    // A query that leaves out the table's key says so in plain words.
    const std::string keyless = "SELECT name, city FROM p";
    Grid k;
    ASSERT_TRUE(Engine::GetQuery(&k.data, &k.columns, file.ds(), keyless, nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&k.columns, false));
    setCell(k.data, 0, 1, QRb("K1"));
    EXPECT_FALSE(Engine::UpdateQuery(&k.data, k.columns, file.ds(), keyless, 0, nullptr, 0));
    EXPECT_TRUE(messages.hasPrefix(
        "This query's rows cannot be written back: it shows no key of its table"));
    EXPECT_EQ(people(file)[0][2], "Q1");
}

namespace {

const char* kFivePeople = "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, city TEXT, kind TEXT);"
                          "INSERT INTO p VALUES(1, 'a', 'x', 'k'), (2, 'b', 'y', 'k'), "
                          "(3, 'c', 'z', 'k'), (4, 'd', 'w', 'k'), (5, 'e', 'v', 'k');";

// Runs a statement on a connection of its own when the engine announces a message that starts
// with `prefix`: another user changing the table between the write-back's read and its writes.
class OtherUserOnMessage {
public:
    OtherUserOnMessage(std::string path, std::string prefix, std::string sql) {
        s_path = std::move(path);
        s_prefix = std::move(prefix);
        s_sql = std::move(sql);
        s_ran = false;
        s_messages.clear();
        CqVanduAgentManager::Instance().pfnResults = &onResults;
    }
    ~OtherUserOnMessage() { CqVanduAgentManager::Instance().pfnResults = nullptr; }
    OtherUserOnMessage(const OtherUserOnMessage&) = delete;
    OtherUserOnMessage& operator=(const OtherUserOnMessage&) = delete;
    static bool ran() { return s_ran; }
    // The write-back holds the table from its read to its commit: the other user must wait.
    static bool keptOut() { return s_ran && s_rc == SQLITE_BUSY; }
    static const std::vector<std::string>& messages() { return s_messages; }

private:
    static void onResults(const char* text, bool, bool, bool, bool) {
        const std::string message = text ? text : "";
        s_messages.push_back(message);
        if (s_ran || message.rfind(s_prefix, 0) != 0) return;
        s_ran = true;
        sqlite3* db = nullptr;
        sqlite3_open(s_path.c_str(), &db);
        s_rc = sqlite3_exec(db, s_sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    static inline std::string s_path, s_prefix, s_sql;
    static inline bool s_ran = false;
    static inline int s_rc = SQLITE_OK;
    static inline std::vector<std::string> s_messages;
};

} // namespace

// Another connection tries to delete a row after the write-back read the table and before it
// writes: the write-back's transaction keeps it out until the commit, so each edit and each delete
// reaches the row it was paired with, never its neighbour.
TEST(SqliteWrite, RowDeletedByAnotherUserMovesNoEditOntoItsNeighbour) {
    enginetest::SqliteFile file("kelvo-write-other-delete.db", kFivePeople);
    Grid g = readGrid(file);
    setCell(g.data, 2, 2, QRb("Z3")); // id 3
    OtherUserOnMessage other(file.path(), "Updating", "DELETE FROM p WHERE id = 2");
    ASSERT_TRUE(write(file, g));
    EXPECT_TRUE(other.keptOut());
    EXPECT_EQ(people(file), (Rows{{"1", "a", "x", "k"},
                                  {"2", "b", "y", "k"},
                                  {"3", "c", "Z3", "k"},
                                  {"4", "d", "w", "k"},
                                  {"5", "e", "v", "k"}}));
}

TEST(SqliteWrite, RowDeletedByAnotherUserMovesNoDeleteOntoItsNeighbour) {
    enginetest::SqliteFile file("kelvo-write-other-delete2.db", kFivePeople);
    Grid g = readGrid(file);
    g.data.delat(3); // id 4 goes
    OtherUserOnMessage other(file.path(), "Updating", "DELETE FROM p WHERE id = 2");
    ASSERT_TRUE(write(file, g, Engine::eUpdateDeleteUnmatched));
    EXPECT_TRUE(other.keptOut());
    EXPECT_EQ(people(file), (Rows{{"1", "a", "x", "k"},
                                  {"2", "b", "y", "k"},
                                  {"3", "c", "z", "k"},
                                  {"5", "e", "v", "k"}}));
}

// An edit of the row the other user would delete is written to that row, and no other.
TEST(SqliteWrite, EditOfRowDeletedByAnotherUserTouchesNoOtherRow) {
    enginetest::SqliteFile file("kelvo-write-other-delete3.db", kFivePeople);
    Grid g = readGrid(file);
    setCell(g.data, 1, 2, QRb("Y2")); // id 2
    OtherUserOnMessage other(file.path(), "Updating", "DELETE FROM p WHERE id = 2");
    EXPECT_TRUE(write(file, g));
    EXPECT_TRUE(other.keptOut());
    EXPECT_EQ(people(file), (Rows{{"1", "a", "x", "k"},
                                  {"2", "b", "Y2", "k"},
                                  {"3", "c", "z", "k"},
                                  {"4", "d", "w", "k"},
                                  {"5", "e", "v", "k"}}));
}

// SQLite keeps the infinities as reals but turns a NaN into NULL: a NaN cell is refused, and the
// row keeps its value.
TEST(SqliteWrite, NanIsRefusedAndTheInfinitiesAreStored) {
    enginetest::SqliteFile file("kelvo-nan.db", "CREATE TABLE p(id INTEGER PRIMARY KEY, r REAL);"
                                                "INSERT INTO p VALUES(1, 1.5), (2, 2.5);");
    Grid g = readGrid(file);
    setCell(g.data, 0, 1, QRb(std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(write(file, g));
    setCell(g.data, 1, 1, QRb(std::numeric_limits<double>::quiet_NaN()));
    enginetest::Messages messages;
    EXPECT_FALSE(write(file, g));
    EXPECT_TRUE(messages.hasPrefix("Row 2")) << ::testing::PrintToString(messages.all());
    file.close();
    EXPECT_EQ(file.query("SELECT id, quote(r) FROM p ORDER BY id"),
              (Rows{{"1", "Inf"}, {"2", "2.5"}}));
}

// A write that fails part way (a refused row, Esc) or meets a conflict writes nothing, and the
// grid's record of its read stays true: the next write meets no conflict of its own making.
TEST(SqliteWrite, FailedWriteWritesNothingAndLeavesNoFalseConflict) {
    EnsureQApp();
    enum class Stop { RefusedRow, Esc, Conflict };
    for (const Stop stop : {Stop::RefusedRow, Stop::Esc, Stop::Conflict}) {
        SCOPED_TRACE(static_cast<int>(stop));
        enginetest::SqliteFile file("kelvo-write-all-or-nothing.db",
                                    "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, city TEXT, "
                                    "kind TEXT NOT NULL);"
                                    "INSERT INTO p VALUES(1, 'a', 'x', 'k'), (2, 'b', 'y', 'k'), "
                                    "(3, 'c', 'z', 'k'), (4, 'd', 'w', 'k'), (5, 'e', 'v', 'k');");
        Grid g = readGrid(file);
        CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, 0, nullptr);
        const Rows before = people(file);
        setCell(g.data, 0, 2, QRb("X1"));
        g.data.delat(4); // id 5 goes
        QWidget window;
        const int sample = Engine::nUserbrkSample;
        if (stop == Stop::RefusedRow) setCell(g.data, 1, 3, empty()); // kind is NOT NULL here
        if (stop == Stop::Esc) {
            Engine::nUserbrkSample = 1;
            QCoreApplication::postEvent(
                &window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        if (stop == Stop::Conflict) file.exec("UPDATE p SET city = 'other' WHERE id = 2");
        setCell(g.data, 1, 2, QRb("Y1"));
        {
            enginetest::Messages messages;
            EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "p",
                                             Engine::eUpdateDeleteUnmatched, nullptr, nullptr, 0,
                                             &snapshot));
            EXPECT_TRUE(messages.hasPrefix("Nothing was written: "))
                << ::testing::PrintToString(messages.all());
        }
        Engine::nUserbrkSample = sample;
        QCoreApplication::processEvents(); // the Esc reaches its window
        Rows expected = before;
        if (stop == Stop::Conflict) expected[1][2] = "other";
        EXPECT_EQ(people(file), expected);

        // The user mends the grid and edits the first row again.
        if (stop == Stop::RefusedRow) setCell(g.data, 1, 3, QRb("k"));
        if (stop == Stop::Conflict) setCell(g.data, 1, 2, QRb("y"));
        setCell(g.data, 0, 2, QRb("X2"));
        enginetest::Messages messages;
        EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "p",
                                        Engine::eUpdateDeleteUnmatched, nullptr, nullptr, 0,
                                        &snapshot))
            << ::testing::PrintToString(messages.all());
        expected[0][2] = "X2";
        if (stop != Stop::Conflict) expected[1][2] = "Y1";
        expected.pop_back();
        EXPECT_EQ(people(file), expected);
    }
}

// Each integer key has a digest of its own in the grid's record of its read, also the two keys
// whose digests once met: deleting one of them in the grid deletes it, and the other stays.
TEST(SqliteWrite, RowsOfKeysWithNeighbouringDigestsAreDeletedOneByOne) {
    enginetest::SqliteFile file("kelvo-write-digest-keys.db",
                                "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT);"
                                "INSERT INTO p VALUES(-8586428528323995947, 'a'), (1, 'b'), "
                                "(667070259889504796, 'c');");
    Grid g = readGrid(file);
    const Engine::eUpdateFlag flags = Engine::eUpdateDeleteUnmatched;
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
    for (const char* left : {"1,667070259889504796", "1"}) {
        SCOPED_TRACE(left);
        g.data.delat(std::string(left) == "1" ? 1 : 0);
        enginetest::Messages messages;
        EXPECT_TRUE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "p", flags, nullptr, nullptr,
                                        0, &snapshot))
            << ::testing::PrintToString(messages.all());
        EXPECT_EQ(file.query("SELECT group_concat(id) FROM (SELECT id FROM p ORDER BY id)"),
                  (Rows{{left}}));
    }
}

// The foreign keys the schema declares hold for a write-back: deleting a parent row that
// children refer to is refused with the reason (at once, or at the commit where the key is
// deferred) and nothing is written; a child appended with a parent that is not there is refused;
// a key declared to cascade deletes the children with their parent.
TEST(SqliteWrite, DeclaredForeignKeysHoldForTheWrite) {
    struct Case {
        const char* what;
        const char* reference;
        const char* table;
        bool appendOrphan; // else the first row (id 1) is deleted in the grid
        bool written;
        const char* children; // the children left, by id
        const char* reason;   // a part of the message that refuses the write
    };
    const Case cases[] = {
        {"refused delete", "REFERENCES parent(id)", "parent", false, false, "10,11,20",
         "FOREIGN KEY constraint failed (\"child\".pid refers to \"parent\".id)"},
        {"deferred key", "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED", "parent", false,
         false, "10,11,20",
         "FOREIGN KEY constraint failed (a row of \"child\" refers to a row \"parent\" does not "
         "hold)"},
        {"cascade", "REFERENCES parent(id) ON DELETE CASCADE", "parent", false, true, "20", ""},
        {"orphan appended", "REFERENCES parent", "child", true, false, "10,11,20",
         "FOREIGN KEY constraint failed (\"child\".pid refers to \"parent\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::SqliteFile file(
            "kelvo-write-foreign-keys.db",
            std::string("CREATE TABLE parent(id INTEGER PRIMARY KEY, name TEXT);"
                        "CREATE TABLE child(id INTEGER PRIMARY KEY, pid INTEGER ") +
                c.reference +
                ");"
                "INSERT INTO parent VALUES(1, 'a'), (2, 'b');"
                "INSERT INTO child VALUES(10, 1), (11, 1), (20, 2);");
        Grid g;
        ASSERT_TRUE(Engine::GetTable(&g.data, &g.columns, file.ds(), c.table, nullptr, 0));
        ASSERT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
        if (c.appendOrphan)
            g.data.append(row({QRb(30L), QRb(3L)}));
        else
            g.data.delat(0);
        enginetest::Messages messages;
        EXPECT_EQ(Engine::UpdateTable(&g.data, g.columns, file.ds(), c.table,
                                      Engine::eUpdateDeleteUnmatched, nullptr, nullptr, 0),
                  c.written)
            << ::testing::PrintToString(messages.all());
        const std::vector<std::string>& said = messages.all();
        EXPECT_EQ(std::any_of(said.begin(), said.end(),
                              [&](const std::string& m) {
                                  return *c.reason && m.find(c.reason) != std::string::npos;
                              }),
                  !c.written)
            << ::testing::PrintToString(said);
        EXPECT_EQ(file.query("SELECT group_concat(id) FROM (SELECT id FROM child ORDER BY id)"),
                  (Rows{{c.children}}));
        EXPECT_EQ(file.query("SELECT count(*) FROM parent"), (Rows{{c.written ? "1" : "2"}}));
    }
}

// Rows paired by their place after another user deleted one would move every later row onto its
// neighbour: the write is refused with or without Overwrite Rows Changed.
TEST(SqliteWrite, NaturalOrderAfterAnotherUsersDeleteIsRefusedEvenWithOverwrite) {
    for (const Engine::eUpdateFlag overwrite : {0u, 0x800000u}) {
        SCOPED_TRACE(overwrite);
        enginetest::SqliteFile file("kelvo-write-natural.db", kFivePeople);
        Grid g = readGrid(file);
        const Engine::eUpdateFlag flags = Engine::eKeyNaturalOrder | overwrite;
        CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
        setCell(g.data, 3, 2, QRb("W4")); // id 4
        file.exec("DELETE FROM p WHERE id = 2");
        const Rows before = people(file);
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::UpdateTable(&g.data, g.columns, file.ds(), "p", flags, nullptr,
                                         nullptr, 0, &snapshot));
        EXPECT_TRUE(messages.hasPrefix("Nothing was written: "));
        EXPECT_EQ(people(file), before);
    }
}

// The question before deleting rows a query grid no longer holds names the query's table.
TEST(SqliteWrite, TheDeleteQuestionOfAQueryGridNamesItsTable) {
    EnsureQApp();
    enginetest::SqliteFile file(
        "kelvo-write-query-question.db",
        "CREATE TABLE \"Big \"\"Q\"\" t\"(id INTEGER PRIMARY KEY, v TEXT);"
        "INSERT INTO \"Big \"\"Q\"\" t\" VALUES(1, 'a'), (2, 'b'), (3, 'c');");
    const std::string query = "SELECT * FROM \"Big \"\"Q\"\" t\" WHERE id < 3";
    QRbl data, columns;
    ASSERT_TRUE(Engine::GetQuery(&data, &columns, file.ds(), query, nullptr, 0));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&columns, false));
    data.delat(0);
    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook no([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDNO;
    });
    const bool ask = Engine::m_bAskBeforeDeleting;
    Engine::m_bAskBeforeDeleting = true;
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::UpdateQuery(&data, columns, file.ds(), query,
                                     Engine::eUpdateDeleteUnmatched, nullptr, 0));
    Engine::m_bAskBeforeDeleting = ask;
    EXPECT_EQ(asked, std::vector<std::string>{
                         "Write Data will delete 1 row (id 1) of Big \"Q\" t that are "
                         "not in the grid (rows a filter removed count too). "
                         "Delete them?"});
    EXPECT_EQ(file.query("SELECT count(*) FROM \"Big \"\"Q\"\" t\""), (Rows{{"3"}}));
}

// Another process holds the file: its write lock (another writer), or a read the commit must
// wait for. The write waits for it at most LockWaitSeconds, or until Esc, then ends with the
// lock as its first error and writes nothing.
TEST(SqliteWrite, AnotherProcessesLockEndsTheWriteAtTheLimitOrAtEsc) {
    EnsureQApp();
    QWidget window;
    window.show();
    CWinApp app("KelvoSqliteLockTest");
    struct Case {
        const char* hold;
        bool escape;
        const char* said;
    };
    const char* const limit =
        "The write waited 2 s for a lock another session holds. Nothing was written.";
    const char* const cancelled = "Nothing was written: the write was cancelled.";
    const Case cases[] = {
        {"BEGIN IMMEDIATE; UPDATE p SET city = 'held' WHERE id = 3", false, limit},
        {"BEGIN; SELECT count(*) FROM p", false, limit},
        {"BEGIN IMMEDIATE; UPDATE p SET city = 'held' WHERE id = 3", true, cancelled},
        {"BEGIN; SELECT count(*) FROM p", true, cancelled},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hold) + (k.escape ? ", Esc" : ", limit"));
        app.WriteProfileInt("Settings", "LockWaitSeconds", k.escape ? 60 : 2);
        enginetest::SqliteFile file("kelvo-write-locked.db", kPeople);
        Grid g = readGrid(file);
        setCell(g.data, 1, 2, QRb("Y2"));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(file.path().c_str(), &db);
            sqlite3_stmt* st = nullptr;
            const std::string sql = k.hold;
            const std::size_t split = sql.find("; ");
            sqlite3_exec(db, sql.substr(0, split).c_str(), nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(db, sql.substr(split + 2).c_str(), -1, &st, nullptr);
            sqlite3_step(st); // a read keeps its lock while its statement is open
            (void)!write(ready[1], "x", 1);
            sleep(20);
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        static std::vector<std::string> errors;
        errors.clear();
        CqVanduAgentManager::Instance().pfnResults = [](const char* text, bool, bool, bool,
                                                        bool error) {
            if (error) errors.push_back(text ? text : "");
        };
        // Esc comes while the write waits (events may be posted from any thread). The event is
        // made here: a key event made first on another thread leaves Qt's keyboard device there.
        auto esc = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        std::thread escape([&] {
            if (!k.escape) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            QCoreApplication::postEvent(&window, esc.release());
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(write(file, g));
        escape.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        QCoreApplication::processEvents(); // the Esc the write saw reaches the window
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), k.said) << ::testing::PrintToString(errors);
        if (!k.escape) {
            EXPECT_GT(seconds, 1.5);
        }
        EXPECT_LT(seconds, 4.0);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_EQ(people(file)[1][2], "y");
        file.close();
    }
}

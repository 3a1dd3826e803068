// Write-back into a PostgreSQL table while other sessions hold, change or write the same rows: a
// change another session commits while the write waits for its row is a conflict, two grids
// writing one row leave one winner, a write waiting for a lock answers Esc and stops at the
// limit of the settings, Overwrite Rows Changed in the Table keeps the other session's cells and
// writes the grid's even where the table held them alike, and the set-based update sets only the
// columns each row changed. Each case runs on a table keyed by an integer (written by set-based
// statements) and by a text (a statement per row). Skips without the PostgreSQL test cluster.
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/fw/win_app.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/qt_app.h"

#include "core/services/CqVanduAgentManager.h"
#include "platform/com/dispatch_object.h"
#include "platform/desktop/automation_client.h"
#include "platform/desktop/automation_session.h"
#include "platform/desktop/shell_channel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Engine = CqVanduOleDbEngine;
using enginetest::Rows;

namespace {

// Another session of the test cluster, straight through libpq.
class OtherSession {
public:
    OtherSession() {
        const std::string info = std::string("host='") + std::getenv("KELVO_TEST_PG_HOST") +
                                 "' port=" + std::getenv("KELVO_TEST_PG_PORT") + " user='" +
                                 std::getenv("KELVO_TEST_PG_USER") + "' dbname='" +
                                 std::getenv("KELVO_TEST_PG_DB") + "'";
        m_connection = PQconnectdb(info.c_str());
        if (PQstatus(m_connection) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(m_connection);
        PQsetNoticeProcessor(
            m_connection, [](void*, const char*) {}, nullptr);
    }
    ~OtherSession() { PQfinish(m_connection); }
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;

    void exec(const std::string& sql) {
        PGresult* r = PQexec(m_connection, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(m_connection);
        PQclear(r);
    }
    // Sends statements that the server runs while the test goes on.
    void send(const std::string& sql) {
        if (!PQsendQuery(m_connection, sql.c_str())) ADD_FAILURE() << PQerrorMessage(m_connection);
    }
    // Waits for what was sent; whether all of it succeeded.
    bool finish() {
        bool ok = true;
        while (PGresult* r = PQgetResult(m_connection)) {
            const ExecStatusType s = PQresultStatus(r);
            ok = ok && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
            PQclear(r);
        }
        return ok;
    }

private:
    PGconn* m_connection = nullptr;
};

struct Grid {
    QRbl data, columns;
    CqOleDbReadSnapshot snapshot;
};

// The cases' table: 20 rows (id, v, n), keyed by an integer or by a text.
std::string tableSql(const std::string& table, const char* keyType) {
    return "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (id " + keyType +
           " PRIMARY KEY, v text, n integer); INSERT INTO " + table +
           " SELECT i, 'v' || i, i FROM generate_series(1, 20) AS i";
}

constexpr const char* kKeyTypes[] = {"integer", "text"};

class PgWriteLock : public testing::Test {
protected:
    void SetUp() override {
        if (!m_server.available()) GTEST_SKIP() << m_server.reason();
        m_direct = std::make_unique<enginetest::DirectOdbc>(m_server.directConnection());
        ASSERT_TRUE(*m_direct);
    }
    Grid read(enginetest::EngineSource& source, const std::string& table, long flags) {
        Grid g;
        EXPECT_TRUE(Engine::GetTable(&g.data, &g.columns, source.ds(), table, nullptr, 0));
        EXPECT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
        g.snapshot = Engine::TakeReadSnapshot(g.data, g.columns, flags, nullptr);
        return g;
    }
    bool write(enginetest::EngineSource& source, Grid& g, const std::string& table, long flags) {
        return Engine::UpdateTable(&g.data, g.columns, source.ds(), table,
                                   static_cast<Engine::eUpdateFlag>(flags), nullptr, nullptr, 0,
                                   &g.snapshot);
    }
    static void setCell(QRbl& data, int r, int c, const QRb& v) {
        QRb line = data.getat(r);
        line.setat(v, c);
        data.setat(r, line);
    }
    Rows rows(const std::string& table) {
        return m_direct->query("SELECT id, v, n FROM " + table + " WHERE id::int IN (3, 10) " +
                               "ORDER BY id::int");
    }

    enginetest::PostgresServer m_server;
    std::unique_ptr<enginetest::DirectOdbc> m_direct;
};

} // namespace

// Another session changes a row the grid changed (or deleted) and commits while the write
// waits for that row: the write names the conflict and writes nothing, and the other session's
// value stays. A change to the grid's own values is no conflict, as it is when committed before
// the write.
TEST_F(PgWriteLock, AChangeCommittedWhileTheWriteWaitsIsAConflictUnlessItIsTheGrids) {
    struct Case {
        bool deleting;
        const char* other; // the value the other session sets in v of id 10
        const char* said;  // null: the write goes through
        Rows expected;
    };
    const Case cases[] = {
        {false,
         "B",
         "Row 10 (id 10): changed in the table since it was read.",
         {{"3", "v3", "3"}, {"10", "B", "10"}}},
        {true,
         "B",
         "The row of key 10, deleted in the grid, changed in the table since it was read: "
         "it was kept.",
         {{"3", "v3", "3"}, {"10", "B", "10"}}},
        {false, "grid 10", nullptr, {{"3", "grid 3", "3"}, {"10", "grid 10", "10"}}},
    };
    for (const char* keyType : kKeyTypes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(keyType) + (c.deleting ? ", delete, " : ", update, ") +
                         c.other);
            const std::string t = "lock_conflict";
            m_direct->exec(tableSql(t, keyType));
            const long flags =
                Engine::eKeyPrimary | (c.deleting ? long(Engine::eUpdateDeleteUnmatched) : 0L);
            enginetest::EngineSource source(m_server.engineConnection());
            Grid g = read(source, t, flags);
            setCell(g.data, 2, 1, QRb("grid 3"));
            if (c.deleting)
                g.data.delat(9);
            else
                setCell(g.data, 9, 1, QRb("grid 10"));
            OtherSession other;
            other.exec("BEGIN; UPDATE " + t + " SET v = '" + c.other + "' WHERE id = '10'");
            other.send("SELECT pg_sleep(1); COMMIT");
            enginetest::Messages messages;
            EXPECT_EQ(write(source, g, t, flags), c.said == nullptr)
                << ::testing::PrintToString(messages.all());
            if (c.said) {
                EXPECT_TRUE(messages.has(c.said)) << ::testing::PrintToString(messages.all());
            }
            EXPECT_TRUE(other.finish());
            EXPECT_EQ(rows(t), c.expected);
            source.close();
        }
    }
    m_direct->exec("DROP TABLE lock_conflict");
}

// Two grids change one row and write at once (both wait for a third session that holds the
// row): one write wins, the other names the conflict, and the table holds the winner's value.
// The second grid writes from a process of its own.
TEST_F(PgWriteLock, TwoWritersOfOneRowLeaveOneWinner) {
    for (const char* keyType : kKeyTypes) {
        SCOPED_TRACE(keyType);
        const std::string t = "two_writers";
        m_direct->exec(tableSql(t, keyType));
        OtherSession holder;
        holder.exec("BEGIN; SELECT v FROM " + t + " WHERE id = '10' FOR UPDATE");
        const long flags = Engine::eKeyPrimary;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        const bool parent = child != 0;
        {
            enginetest::EngineSource source(m_server.engineConnection());
            Grid g = read(source, t, flags);
            setCell(g.data, 9, 1, QRb(parent ? "first" : "second"));
            if (parent) holder.send("SELECT pg_sleep(1); COMMIT");
            const bool wrote = write(source, g, t, flags);
            if (!parent) _exit(wrote ? 0 : 1);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            const bool childWrote = WEXITSTATUS(status) == 0;
            EXPECT_NE(wrote, childWrote);
            EXPECT_TRUE(holder.finish());
            EXPECT_EQ(m_direct->query("SELECT v FROM " + t + " WHERE id = '10'"),
                      (Rows{{wrote ? "first" : "second"}}));
            source.close();
        }
    }
    m_direct->exec("DROP TABLE two_writers");
}

// A write that waits for a lock another session holds ends at Esc, or at the limit of the
// settings, with the reason; the table is as it was and the other session still holds its lock
// (it commits its own change afterwards).
TEST_F(PgWriteLock, AWriteWaitingForALockAnswersEscAndStopsAtTheLimit) {
    EnsureQApp();
    QWidget window;
    window.show();
    CWinApp app("KelvoLockTest");
    app.WriteProfileInt("Settings", "LockWaitSeconds", 1);
    struct Case {
        bool escape;
        const char* said;
    };
    const Case cases[] = {
        {true, "Nothing was written: the write was cancelled."},
        {false, "The write waited 1 s for a lock another session holds. Nothing was written."},
    };
    for (const char* keyType : kKeyTypes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(keyType) + (c.escape ? ", Esc" : ", limit"));
            if (c.escape)
                app.WriteProfileInt("Settings", "LockWaitSeconds", 60);
            else
                app.WriteProfileInt("Settings", "LockWaitSeconds", 1);
            const std::string t = "lock_wait";
            m_direct->exec(tableSql(t, keyType));
            enginetest::EngineSource source(m_server.engineConnection());
            Grid g = read(source, t, Engine::eKeyPrimary);
            setCell(g.data, 9, 1, QRb("grid 10"));
            OtherSession other;
            // A write that never stops would get the row once the session is ended for idling.
            other.exec("SET idle_in_transaction_session_timeout = '8s'; BEGIN; UPDATE " + t +
                       " SET n = 0 WHERE id = '10'");
            if (c.escape)
                QCoreApplication::postEvent(
                    &window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            enginetest::Messages messages;
            EXPECT_FALSE(write(source, g, t, Engine::eKeyPrimary));
            EXPECT_TRUE(messages.has(c.said)) << ::testing::PrintToString(messages.all());
            QCoreApplication::processEvents(); // the Esc the write saw reaches the window
            other.exec("COMMIT");
            EXPECT_EQ(rows(t), (Rows{{"3", "v3", "3"}, {"10", "v10", "0"}}));
            source.close();
        }
    }
    m_direct->exec("DROP TABLE lock_wait");
}

namespace {

// The errors and the status bar texts the write gave, in order.
struct Said {
    static Said*& current() {
        static Said* said = nullptr;
        return said;
    }
    Said() {
        current() = this;
        CqVanduAgentManager::Instance().pfnResults = [](const char* text, bool status, bool, bool,
                                                        bool error) {
            if (error) current()->errors.push_back(text ? text : "");
            if (status) current()->status.push_back(text ? text : "");
        };
    }
    ~Said() {
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        current() = nullptr;
    }
    Said(const Said&) = delete;
    Said& operator=(const Said&) = delete;
    std::vector<std::string> errors, status;
};

// A window that counts its paints; each paint asks for the next one.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        update();
    }
};

} // namespace

// One lock another session holds (a row's, or the whole table's) stops the write once, at the
// limit: about LockWaitSeconds in all, on the set-based path (integer key) as on the statement
// per row (text key). The lock is the first error and the last status text, no conflict is
// claimed, and meanwhile the window repaints and says that the write waits.
TEST_F(PgWriteLock, OneHeldLockEndsTheWriteAtTheLimitWithTheLockAsTheReason) {
    EnsureQApp();
    PaintCounter window;
    window.resize(50, 50);
    window.show();
    CWinApp app("KelvoLockTest");
    app.WriteProfileInt("Settings", "LockWaitSeconds", 2);
    const std::string lockLine =
        "The write waited 2 s for a lock another session holds. Nothing was written.";
    const char* locks[] = {"UPDATE lock_once SET n = 0 WHERE id = '10'",
                           "LOCK TABLE lock_once IN ACCESS EXCLUSIVE MODE"};
    for (const char* keyType : kKeyTypes) {
        for (const char* lock : locks) {
            SCOPED_TRACE(std::string(keyType) + ", " + lock);
            const std::string t = "lock_once";
            m_direct->exec(tableSql(t, keyType));
            enginetest::EngineSource source(m_server.engineConnection());
            Grid g = read(source, t, Engine::eKeyPrimary);
            setCell(g.data, 9, 1, QRb("grid 10"));
            OtherSession other;
            other.exec(std::string("SET idle_in_transaction_session_timeout = '20s'; BEGIN; ") +
                       lock);
            QCoreApplication::processEvents();
            const int paintsBefore = window.paints;
            bool wrote = true;
            double seconds = 0;
            {
                Said said;
                const auto start = std::chrono::steady_clock::now();
                wrote = write(source, g, t, Engine::eKeyPrimary);
                seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ASSERT_FALSE(said.errors.empty());
                EXPECT_EQ(said.errors.front(), lockLine) << ::testing::PrintToString(said.errors);
                ASSERT_FALSE(said.status.empty());
                EXPECT_EQ(said.status.back(), lockLine) << ::testing::PrintToString(said.status);
                EXPECT_NE(std::find(said.status.begin(), said.status.end(),
                                    "Waiting for the server (Esc cancels the write)."),
                          said.status.end());
                for (const std::string& e : said.errors)
                    EXPECT_EQ(e.find("since it was read"), std::string::npos) << e;
            }
            EXPECT_FALSE(wrote);
            // Twice the limit would be 4 s; the margin is for a busy machine.
            EXPECT_LT(seconds, 3.5);
            EXPECT_GE(window.paints - paintsBefore, 2) << "no repaint while the write waited";
            other.exec("COMMIT");
            EXPECT_EQ(m_direct->query("SELECT v FROM " + t + " WHERE id = '10'"), (Rows{{"v10"}}));
            source.close();
        }
    }
    m_direct->exec("DROP TABLE lock_once");
}

namespace {

// What an automation client of the program calls while a write waits.
class Counter final : public com::DispatchObject<Counter> {
public:
    static const com::DispatchTable<Counter>& dispatchTable() {
        static const com::DispatchTable<Counter> table = [] {
            com::DispatchTable<Counter> t;
            t.property("Count", 1, VT_I4,
                       [](Counter&, com::Args&, com::Variant& r) { r = com::Variant(7); });
            return t;
        }();
        return table;
    }
};

} // namespace

// Another automation client calls while a write waits for a lock: its call is answered once the
// write ends at the limit, not after a second wait.
TEST_F(PgWriteLock, AnotherClientsCallIsAnsweredWithinTheLimit) {
    EnsureQApp();
    CWinApp app("KelvoLockTest");
    app.WriteProfileInt("Settings", "LockWaitSeconds", 2);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/kelvo";
    ASSERT_TRUE(desktop::PrepareShellChannelFolder(folder));
    const std::string path = folder + "/shell";
    com::ComPtr<Counter> root = com::make<Counter>();
    desktop::ShellChannelServer server([](const desktop::ShellRequest&) {});
    server.SetLogger([](const std::string&) {});
    server.SetAutomationHandler([&](QLocalSocket* socket, const std::string& head) {
        new desktop::AutomationSession(
            socket, head, [&] { return com::ComPtr<IDispatch>(root.get()); }, [](auto&) {},
            &server);
    });
    ASSERT_TRUE(server.Listen(path));

    const std::string t = "lock_client";
    m_direct->exec(tableSql(t, "integer"));
    enginetest::EngineSource source(m_server.engineConnection());
    Grid g = read(source, t, Engine::eKeyPrimary);
    setCell(g.data, 9, 1, QRb("grid 10"));
    OtherSession other;
    other.exec("SET idle_in_transaction_session_timeout = '20s'; BEGIN; UPDATE " + t +
               " SET n = 0 WHERE id = 10");

    std::atomic<int> stage = 0; // 1: connected, 2: called
    double answeredIn = 0;
    std::thread client([&] {
        auto connection = std::make_shared<desktop::AutomationConnection>();
        std::string reason;
        com::ComPtr<IDispatch> counter;
        if (connection->Connect(path, &reason))
            counter = desktop::RemoteApplication(connection, &reason);
        stage = 1;
        if (!counter) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the write waits now
        com::Variant result;
        const auto start = std::chrono::steady_clock::now();
        com::InvokeByName(counter.get(), u"Count", DISPATCH_PROPERTYGET, {}, &result);
        answeredIn =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        counter = nullptr;
        stage = 2;
    });
    while (stage < 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(write(source, g, t, Engine::eKeyPrimary));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stage < 2 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    ASSERT_EQ(stage, 2);
    // The write ends 2 s after it began; a second wait would take the answer past 3.5 s.
    EXPECT_LT(answeredIn, 3.0);
    other.exec("COMMIT");
    source.close();
    m_direct->exec("DROP TABLE " + t);
}

// With Overwrite Rows Changed in the Table, a row both the grid and another session changed
// gets the grid's cells only: the other session's change of another cell stays.
TEST_F(PgWriteLock, OverwriteKeepsTheOtherSessionsChangeOfAnotherCell) {
    for (const char* keyType : kKeyTypes) {
        SCOPED_TRACE(keyType);
        const std::string t = "overwrite_cells";
        m_direct->exec(tableSql(t, keyType));
        const long flags = Engine::eKeyPrimary | Engine::eUpdateOverwriteChanged;
        enginetest::EngineSource source(m_server.engineConnection());
        Grid g = read(source, t, flags);
        setCell(g.data, 9, 1, QRb("grid 10"));
        setCell(g.data, 2, 2, QRb(33L));
        m_direct->exec("UPDATE " + t + " SET n = 100 WHERE id = '10'; UPDATE " + t +
                       " SET v = 'theirs' WHERE id = '3'");
        EXPECT_TRUE(write(source, g, t, flags));
        EXPECT_EQ(rows(t), (Rows{{"3", "theirs", "33"}, {"10", "grid 10", "100"}}));
        source.close();
    }
    m_direct->exec("DROP TABLE overwrite_cells");
}

// With Overwrite Rows Changed in the Table, a cell the grid changed that another session set
// alike after the read is written all the same: a third value that session commits while the
// write waits for the row does not stay in place of the grid's.
TEST_F(PgWriteLock, OverwriteWritesTheGridsCellThatTheTableHeldAlikeUntilTheRowWasLocked) {
    for (const char* keyType : kKeyTypes) {
        SCOPED_TRACE(keyType);
        const std::string t = "overwrite_alike";
        m_direct->exec(tableSql(t, keyType));
        const long flags = Engine::eKeyPrimary | Engine::eUpdateOverwriteChanged;
        enginetest::EngineSource source(m_server.engineConnection());
        Grid g = read(source, t, flags);
        setCell(g.data, 9, 1, QRb("grid 10"));
        setCell(g.data, 9, 2, QRb(99L));
        m_direct->exec("UPDATE " + t + " SET v = 'grid 10' WHERE id = '10'");
        OtherSession other;
        other.exec("BEGIN; UPDATE " + t + " SET v = 'third' WHERE id = '10'");
        other.send("SELECT pg_sleep(1); COMMIT");
        enginetest::Messages messages;
        EXPECT_TRUE(write(source, g, t, flags)) << ::testing::PrintToString(messages.all());
        EXPECT_TRUE(other.finish());
        EXPECT_EQ(rows(t), (Rows{{"3", "v3", "3"}, {"10", "grid 10", "99"}}));
        source.close();
    }
    m_direct->exec("DROP TABLE overwrite_alike");
}

// With Overwrite Rows Changed in the Table, a row whose changed cell another session set alike
// (and another cell otherwise) is the grid's once written: the grid's cell put back as read is a
// change the next write makes, not a row left as read.
TEST_F(PgWriteLock, OverwriteOfACellSetAlikeIsRecordedSoThatPuttingItBackIsWritten) {
    for (const char* keyType : kKeyTypes) {
        SCOPED_TRACE(keyType);
        const std::string t = "overwrite_back";
        m_direct->exec(tableSql(t, keyType));
        const long flags = Engine::eKeyPrimary | Engine::eUpdateOverwriteChanged;
        enginetest::EngineSource source(m_server.engineConnection());
        Grid g = read(source, t, flags);
        setCell(g.data, 9, 1, QRb("grid 10"));
        m_direct->exec("UPDATE " + t + " SET v = 'grid 10', n = 100 WHERE id = '10'");
        enginetest::Messages messages;
        EXPECT_TRUE(write(source, g, t, flags)) << ::testing::PrintToString(messages.all());
        setCell(g.data, 9, 1, QRb("v10"));
        EXPECT_TRUE(write(source, g, t, flags)) << ::testing::PrintToString(messages.all());
        EXPECT_EQ(rows(t), (Rows{{"3", "v3", "3"}, {"10", "v10", "100"}}));
        source.close();
    }
    m_direct->exec("DROP TABLE overwrite_back");
}

// Rows that change different columns are updated by statements that name only those columns:
// an UPDATE OF trigger fires for the rows whose price changed, and for no other. Row i changes
// the columns of the bits of i (15 sets of columns, more than a few).
TEST_F(PgWriteLock, EachRowsUpdateNamesOnlyItsChangedColumns) {
    m_direct->exec(
        "DROP TABLE IF EXISTS priced; DROP TABLE IF EXISTS price_log;"
        "CREATE TABLE priced (id integer PRIMARY KEY, name text, price integer, qty integer, "
        "note text);"
        "INSERT INTO priced SELECT i, 'item ' || i, i * 10, i, 'n' FROM generate_series(1, 20) "
        "AS i;"
        "CREATE TABLE price_log (id integer);"
        "CREATE OR REPLACE FUNCTION log_price() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN INSERT INTO price_log VALUES (NEW.id); RETURN NULL; END $$;"
        "CREATE TRIGGER audit AFTER UPDATE OF price ON priced FOR EACH ROW EXECUTE FUNCTION "
        "log_price()");
    enginetest::EngineSource source(m_server.engineConnection());
    Grid g = read(source, "priced", Engine::eKeyPrimary);
    Rows expected, logged;
    for (int id = 1; id <= 15; ++id) {
        const int r = id - 1;
        std::vector<std::string> stored = {std::to_string(id), "item " + std::to_string(id),
                                           std::to_string(id * 10), std::to_string(id), "n"};
        if (id & 1) setCell(g.data, r, 1, QRb(stored[1] = "renamed " + std::to_string(id)));
        if (id & 2) {
            setCell(g.data, r, 2, QRb(static_cast<long>(id * 10 + 5)));
            stored[2] = std::to_string(id * 10 + 5);
            logged.push_back({std::to_string(id)});
        }
        if (id & 4) setCell(g.data, r, 3, QRb(static_cast<long>(id + 100)));
        if (id & 4) stored[3] = std::to_string(id + 100);
        if (id & 8) setCell(g.data, r, 4, QRb(stored[4] = "note " + std::to_string(id)));
        expected.push_back(stored);
    }
    expected.push_back({"16", "item 16", "160", "16", "n"});
    EXPECT_TRUE(write(source, g, "priced", Engine::eKeyPrimary));
    EXPECT_EQ(m_direct->query("SELECT id FROM price_log ORDER BY id"), logged);
    EXPECT_EQ(
        m_direct->query("SELECT id, name, price, qty, note FROM priced WHERE id <= 16 ORDER BY id"),
        expected);
    source.close();
    m_direct->exec("DROP TABLE priced; DROP TABLE price_log");
}

// Writing back changes to a 1,000,000-row PostgreSQL table by primary key through the engine's
// write-back with its conflict check (the grid read through the ODBC provider and its record of
// the read taken as the agent takes it), against a baseline in the same run that does the same
// job with bare libpq: COPY the changes into a temporary table and one statement joined to it, in
// one transaction. Two figures, each the engine's time over the baseline's (goal at most 3.0):
// 100,000 changed rows, one cell each (numbers and texts alternately), and 10,000 deleted with
// 10,000 appended rows. The engine's time is the write-back alone (the grid is read before the
// clock starts). Each time is the best of three interleaved rounds on fresh copies of the table.
// Needs the PostgreSQL test cluster (KELVO_TEST_PG_*, as scripts/pg-test-cluster.sh exports
// them). Pass a smaller row count as the first argument for a quick run.
#include "bench/pg_bench_server.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"

#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Engine = CqVanduOleDbEngine;

constexpr int kRounds = 3;
constexpr long kChanged = 100000;
constexpr long kDeleted = 10000;
constexpr long kAppended = 10000;

using pgbench::Server;

bool exec(PGconn* c, const std::string& sql) {
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    PQclear(r);
    return ok;
}

std::string single(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                          ? PQgetvalue(r, 0, 0)
                          : std::string("?");
    PQclear(r);
    return out;
}

bool copyIn(PGconn* c, const std::string& copy, const std::string& data) {
    PGresult* r = PQexec(c, copy.c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started) return false;
    if (PQputCopyData(c, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(c, nullptr) != 1)
        return false;
    bool ok = true;
    while (PGresult* res = PQgetResult(c)) {
        ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }
    return ok;
}

// A fresh copy of the table: id, a number, a real and a short text.
bool makeTable(PGconn* c, const std::string& name, long rows) {
    return exec(c, "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name +
                       " AS SELECT i AS id, (i * 7 % 1000)::int AS n, i / 3.0::float8 AS x, "
                       "(ARRAY['alpha','bravo','charlie','delta'])[i % 4 + 1] AS s FROM "
                       "generate_series(1::bigint, " +
                       std::to_string(rows) + ") AS i; ALTER TABLE " + name +
                       " ADD PRIMARY KEY (id)") &&
           exec(c, "VACUUM ANALYZE " + name);
}

// The changed rows: every tenth row, its number or its text by turns.
bool changedRow(long i, long rows) {
    return i % (rows / kChanged > 0 ? rows / kChanged : 1) == 0;
}

double baselineUpdate(PGconn* c, const std::string& table, long rows) {
    std::string data;
    long turn = 0;
    for (long i = 1; i <= rows; ++i) {
        if (!changedRow(i, rows)) continue;
        data +=
            std::to_string(i) + (turn++ % 2 ? "\t\\N\tchanged " + std::to_string(i) + "\n"
                                            : "\t" + std::to_string(5000 + i % 1000) + "\t\\N\n");
    }
    const auto start = Clock::now();
    const bool ok =
        exec(c, "BEGIN") &&
        exec(c, "CREATE TEMPORARY TABLE ch (id bigint, n int, s text) ON COMMIT DROP") &&
        copyIn(c, "COPY ch FROM STDIN", data) &&
        exec(c, "UPDATE " + table +
                    " AS t SET n = coalesce(ch.n, t.n), s = coalesce(ch.s, t.s) FROM "
                    "ch WHERE t.id = ch.id") &&
        exec(c, "COMMIT");
    return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

double baselineDeleteAppend(PGconn* c, const std::string& table, long rows) {
    std::string gone, added;
    for (long i = 0; i < kDeleted; ++i)
        gone += std::to_string(1 + i * (rows / kDeleted)) + "\n";
    for (long i = 1; i <= kAppended; ++i)
        added += std::to_string(rows + i) + "\t" + std::to_string(i % 1000) + "\t" +
                 std::to_string(i * 0.5) + "\tnew\n";
    const auto start = Clock::now();
    const bool ok =
        exec(c, "BEGIN") && exec(c, "CREATE TEMPORARY TABLE gone (id bigint) ON COMMIT DROP") &&
        copyIn(c, "COPY gone FROM STDIN", gone) &&
        exec(c, "DELETE FROM " + table + " AS t USING gone WHERE t.id = gone.id") &&
        exec(c,
             "CREATE TEMPORARY TABLE added (id bigint, n int, x float8, s text) ON COMMIT DROP") &&
        copyIn(c, "COPY added FROM STDIN", added) &&
        exec(c, "INSERT INTO " + table + " SELECT * FROM added") && exec(c, "COMMIT");
    return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

// The grid's rows as a list walks them (a list finds a row by its number only by walking to it).
std::vector<rblist*> nodesOf(const QRbl& data) {
    std::vector<rblist*> out;
    for (rblist* n = data.getrbl(); n; n = n->next == data.getrbl() ? nullptr : n->next)
        out.push_back(n);
    return out;
}

void setCell(rblist* row, int c, const QRb& v) {
    rbcopyval(rbfindnth(row->rb, c), v.getrb(), true);
}

// The engine's write-back of the same changes, on a grid read (untimed) as the agent reads it.
double engineWrite(const Server& s, const std::string& table, long rows, bool deleteAppend) {
    IUnknown* ds = nullptr;
    HRESULT hr = 0;
    if (!Engine::InitDataSource(&ds, s.engine().c_str(), nullptr, Engine::eShowDlgNever, &hr))
        return -1;
    QRbl data, columns;
    if (!Engine::GetTable(&data, &columns, ds, table, nullptr, 0) || data.count() != rows) {
        ds->Release();
        return -1;
    }
    Engine::PrepareColumnForWrite(&columns, false);
    Engine::eUpdateFlag flags = Engine::eKeyPrimary;
    if (deleteAppend) flags |= Engine::eUpdateDeleteUnmatched;
    CqOleDbReadSnapshot snapshot = Engine::TakeReadSnapshot(data, columns, flags, nullptr);
    const std::vector<rblist*> nodes = nodesOf(data);
    if (deleteAppend) {
        for (long i = kDeleted - 1; i >= 0; --i) {
            data.setpos(nodes[static_cast<size_t>(i * (rows / kDeleted))]);
            data.del();
        }
        for (long i = 1; i <= kAppended; ++i) {
            QRb row;
            row.append(QRb(static_cast<std::int64_t>(rows + i)));
            row.append(QRb(static_cast<long>(i % 1000)));
            row.append(QRb(i * 0.5));
            row.append(QRb("new"));
            data.append(row);
        }
    } else {
        long turn = 0;
        for (long i = 1; i <= rows; ++i) {
            if (!changedRow(i, rows)) continue;
            rblist* row = nodes[static_cast<size_t>(i - 1)];
            if (turn++ % 2)
                setCell(row, 3, QRb("changed " + std::to_string(i)));
            else
                setCell(row, 1, QRb(static_cast<int>(5000 + i % 1000)));
        }
    }
    const auto start = Clock::now();
    const bool ok =
        Engine::UpdateTable(&data, columns, ds, table, flags, nullptr, nullptr, 0, &snapshot);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ds->Release();
    return ok ? seconds : -1;
}

struct Best {
    double base = 1e30, engine = 1e30;
};

} // namespace

int main(int argc, char** argv) {
    dbprov::setNoUi(true);
    const std::optional<Server> found = pgbench::ServerFromEnvironment();
    if (!found) return 2;
    const Server& server = *found;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (rows < kChanged) return 1;
    PGconn* c = PQconnectdb(server.libpq().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "no connection: %s", PQerrorMessage(c));
        return 1;
    }
    Best update, change;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool deleteAppend : {false, true}) {
            Best& best = deleteAppend ? change : update;
            if (!makeTable(c, "bench_write_base", rows) ||
                !makeTable(c, "bench_write_engine", rows))
                return 1;
            const double base = deleteAppend ? baselineDeleteAppend(c, "bench_write_base", rows)
                                             : baselineUpdate(c, "bench_write_base", rows);
            const double mine = engineWrite(server, "bench_write_engine", rows, deleteAppend);
            if (base < 0 || mine < 0) {
                std::fprintf(stderr, "a write failed (baseline %.2f, engine %.2f)\n", base, mine);
                return 1;
            }
            // Both tables must hold the same rows afterwards.
            const std::string sum = "SELECT count(*) || ' ' || sum(n) || ' ' || "
                                    "sum(length(s)) FROM ";
            const std::string a = single(c, sum + "bench_write_base");
            const std::string b = single(c, sum + "bench_write_engine");
            if (a != b) {
                std::fprintf(stderr, "the tables differ: %s against %s\n", a.c_str(), b.c_str());
                return 1;
            }
            best.base = std::min(best.base, base);
            best.engine = std::min(best.engine, mine);
        }
    }
    exec(c, "DROP TABLE bench_write_base; DROP TABLE bench_write_engine");
    PQfinish(c);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("# %ld rows: update baseline %.2f s, engine %.2f s; delete and append baseline "
                "%.2f s, engine %.2f s; peak memory %ld MB\n",
                rows, update.base, update.engine, change.base, change.engine,
                usage.ru_maxrss / 1024);
    std::printf("RATIO write_back_pg_update_vs_copy %.3f goal 3.0\n", update.engine / update.base);
    std::printf("RATIO write_back_pg_delete_append_vs_copy %.3f goal 3.0\n",
                change.engine / change.base);
    return 0;
}

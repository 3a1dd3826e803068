// Reading a 1,000,000-row, 6-column PostgreSQL table (integers, reals, short texts) into the data
// list through the ODBC provider and the engine (whose first pass streams the rows over libpq),
// against a baseline in the same run: the server's own "COPY ... TO STDOUT" of the same table
// through psql, read whole into memory. Prints the time ratio; the goal is at most 2.0. Needs the
// PostgreSQL test cluster (KELVO_TEST_PG_*, as scripts/pg-test-cluster.sh exports them). Pass a
// smaller row count as the first argument for a quick run.
#include "bench/pg_bench_server.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/prompt_service.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

using pgbench::Server;

bool makeTable(const Server& s, long rows) {
    std::vector<dbprov::odbc::Diagnostic> why;
    auto c = dbprov::odbc::Connection::connect(com::Utf8ToUtf16(s.direct()), &why);
    if (!c) {
        std::fprintf(stderr, "no connection: %s\n", why.empty() ? "" : why.front().message.c_str());
        return false;
    }
    const std::string sql =
        "DROP TABLE IF EXISTS bench_read; "
        "CREATE TABLE bench_read AS SELECT i AS a, (i * 7 % 1000) AS b, i / 3.0::float8 AS c, "
        "(i % 97) * 1.25::float8 AS d, (ARRAY['alpha','bravo','charlie','delta','echo',"
        "'foxtrot'])[i % 6 + 1] AS e, (ARRAY['alpha','bravo','charlie','delta','echo',"
        "'foxtrot'])[(i / 6) % 6 + 1] AS f FROM generate_series(0::bigint, " +
        std::to_string(rows - 1) + ") AS i; ALTER TABLE bench_read ADD PRIMARY KEY (a)";
    auto stmt = c->newStatement();
    return dbprov::odbc::succeeded(stmt->execDirect(com::Utf8ToUtf16(sql)));
}

double baseline(const Server& s, long* lines) {
    const auto start = Clock::now();
    const std::string command = "psql -X -q -h '" + s.host + "' -p " + s.port + " -U '" + s.user +
                                "' -d '" + s.db + "' -c 'COPY bench_read TO STDOUT'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string all;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        all.append(buffer, n);
    if (pclose(pipe) != 0) return -1;
    *lines = 0;
    for (char ch : all)
        *lines += ch == '\n';
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double engine(const Server& s, long* count) {
    const auto start = Clock::now();
    IUnknown* ds = nullptr;
    HRESULT hr = 0;
    if (!CqVanduOleDbEngine::InitDataSource(&ds, s.engine().c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgNever, &hr))
        return -1;
    QRbl data, header;
    const bool ok = CqVanduOleDbEngine::GetTable(&data, &header, ds, "bench_read", nullptr, 0);
    ds->Release();
    *count = ok ? data.count() : -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    dbprov::setNoUi(true);
    const std::optional<Server> found = pgbench::ServerFromEnvironment();
    if (!found) return 2;
    const Server& server = *found;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (rows < 1 || !makeTable(server, rows)) return 1;
    long baseRows = 0;
    long engineRows = 0;
    const double base = baseline(server, &baseRows);
    const double mine = engine(server, &engineRows);
    if (base < 0 || mine < 0 || engineRows != baseRows) {
        std::fprintf(stderr, "the engine read %ld of %ld rows\n", engineRows, baseRows);
        return 1;
    }
    std::printf("# %ld rows: copy %.2f s, engine %.2f s\n", rows, base, mine);
    std::printf("RATIO read_table_pg_vs_copy %.3f goal 2.0\n", mine / base);
    return 0;
}

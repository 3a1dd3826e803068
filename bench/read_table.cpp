// Reading a 1,000,000-row, 6-column SQLite table (integers, reals, short texts) into the data
// list through the provider and the engine, against a baseline in the same run that steps the
// same SELECT with the bare sqlite3 API into a vector of values. Prints the time ratio; the goal
// is at most 2.0. Pass a smaller row count as the first argument for a quick run.
#include "bench/sqlite_bench_table.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using Value = std::variant<std::monostate, long long, double, std::string>;

double baseline(const std::string& path, long* count) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr);
    std::vector<std::vector<Value>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(6);
        for (int i = 0; i < 6; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<long long>(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(st, i));
                break;
            case SQLITE_TEXT:
                row.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                static_cast<size_t>(sqlite3_column_bytes(st, i))));
                break;
            default:
                row.emplace_back();
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    *count = static_cast<long>(rows.size());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double engine(const std::string& path, long* count) {
    const auto start = Clock::now();
    IUnknown* ds = nullptr;
    HRESULT hr = 0;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    if (!CqVanduOleDbEngine::InitDataSource(&ds, connect.c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgNever, &hr))
        return -1;
    QRbl data, header;
    const bool ok = CqVanduOleDbEngine::GetTable(&data, &header, ds, "t", nullptr, 0);
    ds->Release();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *count = ok ? data.count() : -1; // a walk over the list: checking, not reading
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    dbprov::setNoUi(true);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path =
        (std::filesystem::temp_directory_path() / "kelvo-bench-read.db").string();
    benchdata::makeTable(path, rows);
    long baseRows = 0;
    long engineRows = 0;
    const double base = baseline(path, &baseRows);
    const double mine = engine(path, &engineRows);
    std::filesystem::remove(path);
    if (mine < 0 || engineRows != baseRows) {
        std::fprintf(stderr, "the engine read %ld of %ld rows\n", engineRows, baseRows);
        return 1;
    }
    std::printf("RATIO read_table_vs_sqlite3 %.3f goal 2.0\n", mine / base);
    return 0;
}

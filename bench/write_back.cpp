// Writing back 100,000 changed rows (one cell each) of a 1,000,000-row table by primary key
// through the engine, against a baseline in the same run that does the same job with the bare
// sqlite3 API: it holds the grid's rows in plain memory, reads the table once to find the rows
// that differ (the grid does not know which rows were edited, so the engine must find them too),
// and runs the same 100,000 UPDATE statements, prepared once, in one transaction. Prints the time
// ratio; the goal is at most 1.5. The engine's figure is the write-back alone (the grid is read
// before the clock starts, and the lists handed to idle deletion are freed after it stops, as the
// host frees them when idle). Pass smaller row counts as arguments for a quick run. The same
// write-back goes once more through the OLE DB agent plug-in (DataWrite on a grid's link and lists,
// opening its source and checking the table first) against the engine's UpdateTable on a source
// opened in the same timed span: the second figure, goal at most 1.1. Each time is the best of four
// interleaved rounds, each on fresh copies of the table.
#include "bench/write_back_table.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The grid as a program on the bare API would hold it: one plain row per table row, in key order.
struct PlainRow {
    std::int64_t id;
    std::int64_t n;
    double x;
    std::string s;
};

// The rows as they were read, with every stride-th row (from the first) given n = -id.
std::vector<PlainRow> plainGrid(long rows, long stride) {
    std::vector<PlainRow> grid;
    grid.reserve(static_cast<size_t>(rows));
    for (long i = 1; i <= rows; ++i)
        grid.push_back(
            {i, (i - 1) % stride == 0 ? -i : i % 1000, static_cast<double>(i) * 0.5, "text"});
    return grid;
}

// The grid row of a key: the one after the last found when the table comes in key order.
const PlainRow* partnerOf(const std::vector<PlainRow>& grid, std::int64_t id, size_t* next) {
    if (*next < grid.size() && grid[*next].id == id) return &grid[(*next)++];
    auto it = std::lower_bound(grid.begin(), grid.end(), id,
                               [](const PlainRow& r, std::int64_t key) { return r.id < key; });
    if (it == grid.end() || it->id != id) return nullptr;
    *next = static_cast<size_t>(it - grid.begin()) + 1;
    return &*it;
}

// Reads the table once, pairs each row with its grid row by key and collects the rows whose
// cells differ; then updates them.
double baseline(const std::string& path, long rows, long stride) {
    const std::vector<PlainRow> grid = plainGrid(rows, stride);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, n, x, s FROM t", -1, &st, nullptr);
    std::vector<const PlainRow*> changed;
    size_t next = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const PlainRow* mine = partnerOf(grid, sqlite3_column_int64(st, 0), &next);
        if (!mine) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        const std::string_view theirs(text ? text : "",
                                      static_cast<size_t>(sqlite3_column_bytes(st, 3)));
        if (mine->n != sqlite3_column_int64(st, 1) || mine->x != sqlite3_column_double(st, 2) ||
            mine->s != theirs)
            changed.push_back(mine);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t SET n = ? WHERE id = ?", -1, &st, nullptr);
    for (const PlainRow* row : changed) {
        sqlite3_bind_int64(st, 1, row->n);
        sqlite3_bind_int64(st, 2, row->id);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

// The lists the write-back hands to the host's idle deletion; the host frees them once it is idle
// again, after the write-back has returned, and so does the benchmark, after the clock stops.
std::vector<std::unique_ptr<QRbl>>& idleLists() {
    static std::vector<std::unique_ptr<QRbl>> lists;
    return lists;
}
void keepUntilIdle(QRbl* list) {
    idleLists().emplace_back(list);
}

// The process's memory before the engine's last write-back (the grid and its record held) and
// its peak during it.
struct Memory {
    long before = -1, peak = -1;
} g_memory;

double engine(const std::string& path, long stride, bool timeOpen) {
    IUnknown* ds = nullptr;
    HRESULT hr = 0;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    QRbl data, columns;
    {
        IUnknown* reader = nullptr;
        if (!CqVanduOleDbEngine::InitDataSource(&reader, connect.c_str(), nullptr,
                                                CqVanduOleDbEngine::eShowDlgNever, &hr))
            return -1;
        const bool read = CqVanduOleDbEngine::GetTable(&data, &columns, reader, "t", nullptr, 0) &&
                          CqVanduOleDbEngine::PrepareColumnForWrite(&columns, false);
        reader->Release();
        if (!read) return -1;
    }
    // The rows as read, as a grid keeps them with its link.
    CqOleDbReadSnapshot snapshot = CqVanduOleDbEngine::TakeReadSnapshot(
        data, columns, CqVanduOleDbEngine::eKeyPrimary, nullptr);
    benchdata::changeKeyedRows(data, stride);
    auto start = Clock::now();
    if (!CqVanduOleDbEngine::InitDataSource(&ds, connect.c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgNever, &hr))
        return -1;
    if (!timeOpen) start = Clock::now();
    const long residentBefore = benchdata::memoryFigure("VmRSS:", true);
    const bool ok = CqVanduOleDbEngine::UpdateTable(
        &data, columns, ds, "t", CqVanduOleDbEngine::eKeyPrimary, nullptr, nullptr, 0, &snapshot);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_memory = {residentBefore, benchdata::memoryFigure("VmHWM:", false)};
    idleLists().clear();
    ds->Release();
    return ok ? seconds : -1;
}

// The same write through the agent: its link names the file and the table, its lists are read
// through DataLoad before the clock starts.
double agentPath(CqVanduAgent* agent, const std::string& path, long stride) {
    QRbl link;
    link.append(QRb(5, "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\""));
    QRb table(95, short(0));
    table.append(QRb(1, std::string("t")));
    table.append(QRb(6, std::string()));
    link.append(table);
    QRbl data, columns;
    if (!agent->DataLoad(nullptr, &link, &columns, &data)) return -1;
    QRb props = link.getat(0);
    props.set(QRb(94, long(CqVanduOleDbEngine::eKeyPrimary)));
    link.setat(0, props);
    benchdata::changeKeyedRows(data, stride);
    const auto start = Clock::now();
    const bool ok = agent->DataWrite(nullptr, &link, &columns, &data);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    idleLists().clear();
    return ok ? seconds : -1;
}

// Results and status lines go nowhere: the benchmark measures the write, not the printing.
void quiet(const char*, bool, bool, bool, bool) {}

// A file of this run in the temporary folder: runs side by side do not share files.
std::string benchFile(const char* role) {
    const std::string name = "kelvo-bench-write-" + std::to_string(getpid()) + "-" + role + ".db";
    return (std::filesystem::temp_directory_path() / name).string();
}

// The times of one round, each on a fresh copy of the table; -1 for a failure.
struct Round {
    double base = -1;
    double engine = -1;
    double engineWithOpen = -1;
    double agent = -1;
};

// One round: the four writes, each on its own copy of the pristine table, each checked to have
// changed exactly the rows the baseline changed. False (with a message) when one did not.
bool runRound(const std::string& pristine, long rows, long stride, CqVanduAgent* agent,
              bool agentFirst, Round* out) {
    const std::string basePath = benchFile("base");
    const std::string enginePath = benchFile("engine");
    const std::string engineOpenPath = benchFile("engine-open");
    const std::string agentFile = benchFile("agent");
    for (const std::string& copy : {basePath, enginePath, engineOpenPath, agentFile})
        std::filesystem::copy_file(pristine, copy,
                                   std::filesystem::copy_options::overwrite_existing);
    out->base = baseline(basePath, rows, stride);
    out->engine = engine(enginePath, stride, false);
    // The agent and the engine with its open take turns at going first: the write that runs
    // second finds the memory the first one let go.
    if (agentFirst) out->agent = agent ? agentPath(agent, agentFile, stride) : -1;
    out->engineWithOpen = engine(engineOpenPath, stride, true);
    if (!agentFirst) out->agent = agent ? agentPath(agent, agentFile, stride) : -1;
    const long expected = benchdata::changedKeyedRows(basePath);
    const struct {
        const char* who;
        const std::string& path;
        double seconds;
    } writes[] = {{"engine", enginePath, out->engine},
                  {"engine (with its open)", engineOpenPath, out->engineWithOpen},
                  {"agent", agentFile, out->agent}};
    bool ok = true;
    for (const auto& w : writes) {
        const long changed = benchdata::changedKeyedRows(w.path);
        if (w.seconds < 0 || changed != expected) {
            std::fprintf(stderr, "the %s changed %ld of %ld rows\n", w.who, changed, expected);
            ok = false;
        }
    }
    for (const std::string& path : {basePath, enginePath, engineOpenPath, agentFile})
        std::filesystem::remove(path);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    dbprov::setNoUi(true);
    CqVanduAgentManager::Instance().pfnResults = &quiet;
    CqVanduAgentManager::Instance().pfnIdleDelete = &keepUntilIdle;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long changed = argc > 2 ? std::atol(argv[2]) : 100000;
    const long stride = rows / changed;
    const std::string pristine = benchFile("pristine");
    benchdata::makeKeyedTable(pristine, rows);
    fw::PluginModule module(KELVO_AGENT_OLEDB);
    const CRuntimeClass* cls =
        module.Load() ? CRuntimeClass::FromName("CqVanduAgentOleDb") : nullptr;
    std::unique_ptr<CObject> object(cls ? cls->CreateObject() : nullptr);
    auto* agent = dynamic_cast<CqVanduAgent*>(object.get());
    if (!agent) std::fprintf(stderr, "the agent plug-in could not be loaded\n");
    // The machine is shared: each side's best of a few interleaved rounds is its figure, so
    // that a busy moment on one side does not decide the ratio.
    constexpr int kRounds = 4;
    Round best;
    auto keepBest = [](double* best, double t) {
        if (*best < 0 || t < *best) *best = t;
    };
    bool ok = agent != nullptr;
    for (int r = 0; r < kRounds && ok; ++r) {
        Round round;
        ok = runRound(pristine, rows, stride, agent, r % 2 == 1, &round);
        keepBest(&best.base, round.base);
        keepBest(&best.engine, round.engine);
        keepBest(&best.engineWithOpen, round.engineWithOpen);
        keepBest(&best.agent, round.agent);
    }
    std::filesystem::remove(pristine);
    if (!ok) return 1;
    std::printf("# %ld rows, %ld changed: %ld MB held before the engine's write-back (the grid "
                "and its record), %ld MB at its peak\n",
                rows, changed, g_memory.before, g_memory.peak);
    std::printf("RATIO write_back_vs_sqlite3 %.3f goal 1.5\n", best.engine / best.base);
    std::printf("RATIO write_back_agent_vs_engine %.3f goal 1.1\n",
                best.agent / best.engineWithOpen);
    return 0;
}

// The peak memory of a write-back that changes every row: a 1,000,000-row SQLite table is read
// into a grid through the engine (with the record of the read that a grid keeps with its link),
// one cell of every row is changed, and the engine writes the grid back by primary key. The
// figure is the memory the write takes beyond what the process held before it, against the
// memory the grid (its rows and its record) holds: goal at most 0.5, a write needing at most
// half as much again as the grid itself. Pass a smaller row count as the first argument for a
// quick run.
//
// How it is measured: the resident size (VmRSS of /proc/self/status) before the read and after
// it, each after malloc_trim, so that memory the heap keeps free is not counted as held; then
// the peak resident size is reset to the current one (5 written to /proc/self/clear_refs) and
// read back (VmHWM) once the write-back has returned. The lists the write-back hands to the
// host's idle deletion are held until the peak is read, as the host frees them only once idle.
#include "bench/write_back_table.h"
#include "core/services/CqVanduAgentManager.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::unique_ptr<QRbl>>& idleLists() {
    static std::vector<std::unique_ptr<QRbl>> lists;
    return lists;
}
void keepUntilIdle(QRbl* list) {
    idleLists().emplace_back(list);
}

// Results and status lines go nowhere: the benchmark measures the write, not the printing.
void quiet(const char*, bool, bool, bool, bool) {}

// The resident size in kB once the heap has given back what it holds free.
long residentNow() {
    malloc_trim(0);
    return benchdata::memoryKb("VmRSS:", false);
}

struct Figures { // in kB
    long start = -1;  // before the read
    long before = -1; // with the grid and its record held, before the write
    long peak = -1;   // the peak during the write
};

bool measure(const std::string& path, Figures* out) {
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    HRESULT hr = 0;
    out->start = residentNow();
    QRbl data, columns;
    {
        IUnknown* reader = nullptr;
        if (!CqVanduOleDbEngine::InitDataSource(&reader, connect.c_str(), nullptr,
                                                CqVanduOleDbEngine::eShowDlgNever, &hr))
            return false;
        const bool read = CqVanduOleDbEngine::GetTable(&data, &columns, reader, "t", nullptr, 0) &&
                          CqVanduOleDbEngine::PrepareColumnForWrite(&columns, false);
        reader->Release();
        if (!read) return false;
    }
    CqOleDbReadSnapshot snapshot = CqVanduOleDbEngine::TakeReadSnapshot(
        data, columns, CqVanduOleDbEngine::eKeyPrimary, nullptr);
    benchdata::changeKeyedRows(data, 1);
    IUnknown* ds = nullptr;
    if (!CqVanduOleDbEngine::InitDataSource(&ds, connect.c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgNever, &hr))
        return false;
    out->before = residentNow();
    benchdata::memoryKb("VmHWM:", true);
    const bool ok = CqVanduOleDbEngine::UpdateTable(
        &data, columns, ds, "t", CqVanduOleDbEngine::eKeyPrimary, nullptr, nullptr, 0, &snapshot);
    out->peak = benchdata::memoryKb("VmHWM:", false);
    idleLists().clear();
    ds->Release();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    dbprov::setNoUi(true);
    CqVanduAgentManager::Instance().pfnResults = &quiet;
    CqVanduAgentManager::Instance().pfnIdleDelete = &keepUntilIdle;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kelvo-bench-write-memory-" + std::to_string(getpid()) + ".db"))
                                 .string();
    benchdata::makeKeyedTable(path, rows);
    Figures f;
    const bool ok = measure(path, &f);
    const long changed = ok ? benchdata::changedKeyedRows(path) : -1;
    std::filesystem::remove(path);
    if (!ok || changed != rows) {
        std::fprintf(stderr, "the write-back changed %ld of %ld rows\n", changed, rows);
        return 1;
    }
    const long grid = f.before - f.start;
    std::printf("# %ld rows, all changed: %ld MB before the read, %ld MB with the grid and its "
                "record (%ld MB), %ld MB at the write-back's peak (%ld MB more)\n",
                rows, f.start / 1024, f.before / 1024, grid / 1024, f.peak / 1024,
                (f.peak - f.before) / 1024);
    std::printf("RATIO write_back_sqlite_peak_vs_grid %.3f goal 0.5\n",
                grid > 0 ? static_cast<double>(f.peak - f.before) / static_cast<double>(grid)
                         : 0.0);
    return 0;
}

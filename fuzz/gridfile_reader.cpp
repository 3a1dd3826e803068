// Fuzz target: the grid file reader. Any bytes either load or are refused with the archive's
// exception; what loads and passes the audit writes back to bytes that read to the same lists
// and write again to the same bytes.
#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "grid/grid_file.h"
#include "platform/fw/archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Quiet(const char*, bool, bool, bool, bool) {}

std::string Write(const GridFileLists& lists) {
    CArchive ar = CArchive::memoryStore();
    WriteGridFile(ar, "QVG", lists);
    ar.Close();
    return ar.memoryData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        // The reader reports what it refuses: to the Results slot and, for a bad value text, to
        // the diagnostic channel, whose box without a window would be a line on standard error.
        CqVanduAgentManager::Instance().pfnResults = Quiet;
        gpqprintfcb = [](const char*) {};
        SetGridFileCancelPoll([] { return false; });
        return true;
    }();
    (void)ready;
    GridFileLists lists;
    try {
        CArchive ar = CArchive::memoryLoad(std::string(reinterpret_cast<const char*>(data), size));
        ReadGridFile(ar, "QVG", &lists);
    } catch (const CArchiveException&) {
        return 0;
    }
    if (!AuditGridLists(lists.grid, lists.columns, lists.rows)) return 0;
    // A switched agent or a stored password makes the writer leave things out on purpose.
    if (rbfindcode(lists.grid.getrb(), 4)) return 0;
    const std::string once = Write(lists);
    GridFileLists back;
    CArchive ar = CArchive::memoryLoad(once);
    ReadGridFile(ar, "QVG", &back);
    if (!(back.grid == lists.grid) || !(back.columns == lists.columns) ||
        !(back.rows == lists.rows))
        std::abort();
    if (Write(back) != once) std::abort();
    return 0;
}

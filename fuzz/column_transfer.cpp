// Fuzzes the column transfer text reader (the column list's clipboard and drop text) with
// outside text: whatever column it makes of the text must be written and read back equal.
#include "core/columns/column_list_model.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The value text reader reports a bad escape to the diagnostic channel and a load error to
    // the Results slot; without a window either would be a line on standard error per input.
    static const bool quiet = [] {
        gpqprintfcb = [](const char*) {};
        CqVanduAgentManager::Instance().pfnResults = [](const char*, bool, bool, bool, bool) {};
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QRb column = coltransfer::ColumnFromText(text);
    if (column.isempty()) return 0;
    const QRb back = coltransfer::ColumnFromText(coltransfer::ColumnToText(column));
    if (!(back == column)) std::abort();
    return 0;
}

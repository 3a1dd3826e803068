// Fuzzes the column transfer text reader (the column list's clipboard and drop text) with
// outside text: what it accepts must be a column that is written and read back equal.
#include "core/columns/column_list_model.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<QRb> column = coltransfer::ColumnFromText(text);
    if (!column) return 0;
    const std::optional<QRb> back = coltransfer::ColumnFromText(coltransfer::ColumnToText(*column));
    if (!back || !(*back == *column)) std::abort();
    return 0;
}

// Fuzz target: text pasted into a grid from the clipboard, read into rows of cells. Whatever the
// text, reading never fails unsafely, and the cells read, put back in their clipboard form,
// read as the same cells again.
#include "platform/gridkit/clipboard_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto rows = UGClipboardRows(text);
    std::string again;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) again += '\t';
            again += UGClipboardCell(row[i]);
        }
        again += "\r\n";
    }
    if (UGClipboardRows(again) != rows) std::abort();
    return 0;
}

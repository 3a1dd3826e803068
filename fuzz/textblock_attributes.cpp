// Fuzzes the text block's clipboard attribute reader and inserting text with what it read:
// the first two bytes split the input into a block and the text it is to format.
#include "script/textblock/CWylTextAttributes.h"
#include "script/textblock/CWylTextBlock.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, (data[0] | (data[1] << 8)));
    const std::uint8_t* block = data + 2;
    const std::string_view text(reinterpret_cast<const char*>(block + split), size - 2 - split);

    static CWylFormatRegistry registry(std::make_shared<CWylCellMetrics>());
    CWylTextAttributes attributes;
    attributes.ReadBlock(block, split);
    CWylTextBlock model(registry);
    model.InsertText(0, "[]");
    model.InsertWithAttributes(1, text, attributes);
    if (!model.CheckInvariants()) __builtin_trap();
    CWylTextAttributes back;
    model.GetAttributes(back, 0, -1);
    std::vector<std::uint8_t> written = back.WriteBlock();
    CWylTextAttributes again;
    if (again.ReadBlock(written.data(), written.size()) != 0) __builtin_trap();
    return 0;
}

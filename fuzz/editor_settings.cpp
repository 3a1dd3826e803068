// Fuzz target: the editor's readers of the colour and font values of its profile section.
// The input is split at its first newline into a colour value and a font value.
#include "script/editor/editor_colours.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view colour = input.substr(0, newline);
    const std::string_view font =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    JxColourEntry entry;
    if (JxParseColourValue(colour, entry)) {
        JxColourEntry again;
        // What is written reads back as the same entry.
        if (!JxParseColourValue(JxFormatColourValue(entry), again) || !(again == entry))
            __builtin_trap();
    }
    std::string face;
    int height = 0;
    if (JxParseFontValue(font, face, height) && face.empty()) __builtin_trap();
    return 0;
}

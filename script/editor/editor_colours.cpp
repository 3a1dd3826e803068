// The text forms of the editor's colour entries and font in the profile. Plain C++; used by
// the editor's settings and by the fuzz target of these readers.
#include "script/editor/editor_colours.h"

#include <cstdio>
#include <cstdlib>

namespace {

// strtoul with base 0 on a piece of text: "0x" hexadecimal, a leading 0 octal, else decimal.
unsigned long ToNumber(std::string_view text) {
    const std::string copy(text);
    return std::strtoul(copy.c_str(), nullptr, 0);
}

} // namespace

std::string JxFormatColourValue(const JxColourEntry& entry) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%08x,%d,%d", unsigned(entry.color), entry.bold ? 1 : 0,
                  entry.italic ? 1 : 0);
    return text;
}

bool JxParseColourValue(std::string_view value, JxColourEntry& entry) {
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return false;
    const std::string_view rest = value.substr(comma + 1);
    const std::size_t second = rest.find(',');
    const std::string_view bold = second == std::string_view::npos ? rest : rest.substr(0, second);
    const std::string_view italic =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    entry.color = COLORREF(ToNumber(value.substr(0, comma)));
    entry.bold = ToNumber(bold) != 0;
    entry.italic = ToNumber(italic) != 0;
    return true;
}

bool JxParseFontValue(std::string_view value, std::string& face, int& height) {
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos || comma == 0) return false;
    face = std::string(value.substr(0, comma));
    // The height is a LOGFONT height: negative values arrive through strtoul's wrap-around.
    height = int(long(ToNumber(value.substr(comma + 1))));
    return true;
}

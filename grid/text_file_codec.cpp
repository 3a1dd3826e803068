// Reading and writing the bytes of plain text files: UTF-8 or Windows-1252, CR LF or LF.
#include "grid/text_file_codec.h"
#include "platform/com/bstr.h"

#include <array>
#include <cstdint>

namespace {

// Windows-1252 characters 0x80 to 0x9F (0 where the code page defines none: those bytes map
// to the C1 control of the same value, as the system's converter does).
constexpr std::array<char32_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

char32_t From1252(unsigned char b) {
    return b >= 0x80 && b <= 0x9F ? kHigh1252[b - 0x80] : char32_t(b);
}

// The byte for a character, or -1 when Windows-1252 has none.
int To1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (std::size_t i = 0; i < kHigh1252.size(); ++i)
        if (kHigh1252[i] == c) return int(0x80 + i);
    return -1;
}

// Decodes one UTF-8 sequence at pos (valid input only) and moves pos past it.
char32_t NextUtf8(std::string_view s, std::size_t& pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int i = 1; i <= extra; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    pos += std::size_t(extra) + 1;
    return c;
}

} // namespace

std::string DecodeTextFile(std::string_view bytes, TextFileForm& form) {
    form = {};
    form.encoding =
        com::IsValidUtf8(bytes) ? TextFileEncoding::Utf8 : TextFileEncoding::Windows1252;
    const std::size_t lf = bytes.find('\n');
    form.crlf = lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r';

    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (form.crlf && b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (form.encoding == TextFileEncoding::Utf8)
            text += b;
        else
            AppendUtf8(text, From1252(static_cast<unsigned char>(b)));
    }
    return text;
}

std::string EncodeTextFile(std::string_view text, TextFileForm& form) {
    std::string lines;
    lines.reserve(text.size());
    for (char c : text) {
        if (c == '\n' && form.crlf) lines += '\r';
        lines += c;
    }
    if (form.encoding == TextFileEncoding::Utf8) return lines;

    std::string bytes;
    bytes.reserve(lines.size());
    std::size_t pos = 0;
    const bool valid = com::IsValidUtf8(lines);
    while (pos < lines.size()) {
        const int b = valid ? To1252(NextUtf8(lines, pos)) : -1;
        if (b < 0) {
            form.encoding = TextFileEncoding::Utf8;
            return lines;
        }
        bytes += char(b);
    }
    return bytes;
}

// Reading and writing the bytes of plain text files: UTF-8 or Windows-1252, CR LF or LF.
#include "grid/text_file_codec.h"
#include "platform/com/bstr.h"

#include <cstdint>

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
        text += b;
    }
    if (form.encoding == TextFileEncoding::Utf8) return text;
    return com::Cp1252ToUtf8(text);
}

std::string EncodeTextFile(std::string_view text, TextFileForm& form) {
    std::string lines;
    lines.reserve(text.size());
    for (char c : text) {
        if (c == '\n' && form.crlf) lines += '\r';
        lines += c;
    }
    if (form.encoding == TextFileEncoding::Utf8) return lines;

    // Text the code page cannot hold is saved as UTF-8 rather than lose characters.
    std::string bytes;
    if (com::Utf8ToCp1252(lines, bytes)) return bytes;
    form.encoding = TextFileEncoding::Utf8;
    return lines;
}

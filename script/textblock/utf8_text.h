// UTF-8 helpers of the text block: character boundaries, decoding one character, and the
// cleaning every text gets before it is stored (malformed bytes become U+FFFD, every line end
// becomes CR LF).
#pragma once

#include <string>
#include <string_view>

namespace textblock {

inline bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Decodes the character at i (which must be a character start); n receives its byte length.
char32_t DecodeAt(std::string_view text, std::size_t i, int* n = nullptr);
void AppendUtf8(std::string& out, char32_t cp);
// Valid UTF-8 with CR LF line ends; nothing else changes.
std::string CleanText(std::string_view text);
// True when CleanText would return the text unchanged.
bool IsClean(std::string_view text);

} // namespace textblock

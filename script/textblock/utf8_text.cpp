// UTF-8 decoding and the cleaning of text on its way into the text block.
#include "script/textblock/utf8_text.h"

namespace textblock {

namespace {

// The length of the well-formed character at i, or 0 when the bytes there are malformed
// (overlong forms, surrogates and values past U+10FFFF included).
int validLength(std::string_view s, std::size_t i, char32_t* out) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        if (out) *out = b;
        return 1;
    }
    int n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t cp = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (out) *out = cp;
    return n;
}

} // namespace

char32_t DecodeAt(std::string_view text, std::size_t i, int* n) {
    char32_t cp = 0xFFFD;
    int len = i < text.size() ? validLength(text, i, &cp) : 0;
    if (len == 0) {
        cp = 0xFFFD;
        len = 1;
    }
    if (n) *n = len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool IsClean(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\r') {
            if (i + 1 >= s.size() || s[i + 1] != '\n') return false;
            i += 2;
        } else if (c == '\n') {
            return false;
        } else {
            int n = validLength(s, i, nullptr);
            if (n == 0) return false;
            i += n;
        }
    }
    return true;
}

std::string CleanText(std::string_view s) {
    if (IsClean(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\r') {
            out += "\r\n";
            i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\n') {
            out += "\r\n";
            ++i;
        } else {
            int n = validLength(s, i, nullptr);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
        }
    }
    return out;
}

} // namespace textblock

// Encoding table, code-unit access in both byte orders, and the UTF-8, UTF-16 and Windows-1252
// conversions. Units are written byte by byte, so nothing here depends on the host's byte order
// except UniCharConv, whose result is defined in terms of memory order.
#include "core/text/uni_encoding.h"

#include "core/text/binary_text.h"
#include "platform/com/bstr.h"

#include <bit>

namespace {

const unsigned char sigUtf8[] = {0xEF, 0xBB, 0xBF, 0x01};
const unsigned char sigUtf16LE[] = {0xFF, 0xFE, 0x01};
const unsigned char sigUtf16BE[] = {0xFE, 0xFF, 0x01};
const unsigned char sigUtf32LE[] = {0xFF, 0xFE, 0x00, 0x00, 0x01};
const unsigned char sigUtf32BE[] = {0x00, 0x00, 0xFE, 0xFF, 0x01};
const unsigned char sigNone[] = {0x01};

bool bigEndian(int e) {
    return e == eUniUtf16BE || e == eUniUtf32BE;
}

int widthOf(int e) {
    return UniInfo(e).width;
}

void putUtf8(std::string* out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at s[pos] and its code point; 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8At(std::string_view s, std::size_t pos, char32_t* cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(pos);
    std::size_t n;
    char32_t value, min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, value = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, value = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, value = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return n;
}

// Code points of UTF-8 text, invalid bytes read as Windows-1252.
template <class F> void forEachCodePoint(std::string_view text, F&& f) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        std::size_t n = utf8At(text, pos, &cp);
        if (n == 0) {
            cp = com::Cp1252ToChar(static_cast<unsigned char>(text[pos]));
            n = 1;
        }
        f(cp);
        pos += n;
    }
}

} // namespace

const INFOUNI rUnicodeInfo[6] = {
    {eUniUtf8, "UTF-8", "[EF][BB][BF]", sigUtf8, 1},
    {eUniUtf16LE, "UTF-16/UCS-2, little endian", "[FF][FE]", sigUtf16LE, 2},
    {eUniUtf16BE, "UTF-16/UCS-2, big endian", "[FE][FF]", sigUtf16BE, 2},
    {eUniUtf32LE, "UTF-32/UCS-4, little endian", "[FF][FE][00][00]", sigUtf32LE, 4},
    {eUniUtf32BE, "UTF-32/UCS-4, big endian", "[00][00][FE][FF]", sigUtf32BE, 4},
    {eUniAnsi, "ANSI", "", sigNone, 1},
};

const INFOUNI& UniInfo(int e) {
    for (const INFOUNI& row : rUnicodeInfo)
        if (row.encoding == e) return row;
    return rUnicodeInfo[5];
}

eUni UniFindSig(std::string_view data, int* sigLen, eUni def) {
    eUni found = def;
    int length = 0;
    for (const INFOUNI& row : rUnicodeInfo) {
        int n = 0;
        while (row.sigBytes[n] != 0x01)
            ++n;
        if (n == 0 || static_cast<std::size_t>(n) > data.size()) continue;
        if (data.compare(0, n, std::string_view(reinterpret_cast<const char*>(row.sigBytes), n)) ==
            0) {
            found = row.encoding;
            length = n;
        }
    }
    if (sigLen) *sigLen = length;
    return found;
}

std::uint32_t UniBufToChar(const unsigned char* b, int e) {
    switch (e) {
    case -1:
    case eUniAnsi:
    case eUniUtf8:
        return b[0];
    case eUniUtf16LE:
        return b[0] | (b[1] << 8);
    case eUniUtf16BE:
        return (b[0] << 8) | b[1];
    case eUniUtf32LE:
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    case eUniUtf32BE:
        return (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    default:
        return 0;
    }
}

std::uint32_t UniCharConv(std::uint32_t unit, int e) {
    if (!bigEndian(e)) return unit; // memory order is little endian on every host we build for
    static_assert(std::endian::native == std::endian::little);
    if (e == eUniUtf16BE) return ((unit & 0xFF) << 8) | ((unit >> 8) & 0xFF);
    return ((unit & 0xFF) << 24) | ((unit & 0xFF00) << 8) | ((unit >> 8) & 0xFF00) | (unit >> 24);
}

void UniPutUnit(std::string* out, std::uint32_t unit, int e) {
    int w = widthOf(e);
    for (int i = 0; i < w; ++i) {
        int shift = bigEndian(e) ? (w - 1 - i) * 8 : i * 8;
        out->push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

std::string UniToAnsi(const unsigned char* bytes, std::size_t len, int e, bool binsafe,
                      bool* clean) {
    std::string out;
    out.reserve(1024);
    bool isClean = true;
    const std::size_t w = static_cast<std::size_t>(widthOf(e));
    const bool byteUnits = w == 1;
    std::size_t pos = 0;
    for (; bytes && pos + w <= len; pos += w) {
        std::uint32_t unit = UniBufToChar(bytes + pos, e);
        if (binsafe) {
            if ((unit & 0xFF) == 0 || unit > 255) isClean = false;
            sbinappend(&out, unit, static_cast<int>(w), false);
            continue;
        }
        if (unit == 0) isClean = false;
        if (byteUnits) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        char32_t cp = unit;
        // A UTF-16 surrogate pair is one character.
        if (e == eUniUtf16LE || e == eUniUtf16BE) {
            if (unit >= 0xD800 && unit <= 0xDBFF && pos + 2 * w <= len) {
                std::uint32_t low = UniBufToChar(bytes + pos + w, e);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    pos += w;
                }
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) isClean = false;
        putUtf8(&out, cp);
    }
    if (bytes && pos < len) {
        isClean = false;
        std::uint32_t rest = 0;
        for (std::size_t i = len; i-- > pos;)
            rest = (rest << 8) | bytes[i];
        sbinappend(&out, rest, static_cast<int>(len - pos), true);
    }
    if (clean) *clean = isClean;
    return out;
}

std::string UniToAnsi(std::string_view bytes, int e, bool binsafe) {
    return UniToAnsi(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), e,
                     binsafe);
}

std::string UniToUni(std::string_view bytes, int from, int to) {
    if (from == to) return std::string(bytes);
    const std::size_t w = static_cast<std::size_t>(widthOf(from));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    std::size_t pos = 0;
    for (; pos + w <= bytes.size(); pos += w)
        UniPutUnit(&out, UniBufToChar(b + pos, from), to);
    out.append(bytes.substr(pos)); // an incomplete last unit is kept, not dropped
    return out;
}

std::string AnsiToUni(std::string_view text, int e, bool binsafe) {
    if (binsafe) {
        bool error = false;
        return sbintoa(text, e, &error);
    }
    if (widthOf(e) == 1) return std::string(text);
    std::string out;
    forEachCodePoint(text, [&](char32_t cp) {
        if ((e == eUniUtf16LE || e == eUniUtf16BE) && cp >= 0x10000) {
            cp -= 0x10000;
            UniPutUnit(&out, 0xD800 + (cp >> 10), e);
            UniPutUnit(&out, 0xDC00 + (cp & 0x3FF), e);
        } else {
            UniPutUnit(&out, cp, e);
        }
    });
    return out;
}

bool UniIsUtf8(std::string_view bytes) {
    char32_t cp;
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t n = utf8At(bytes, pos, &cp);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

std::string UniCp1252ToUtf8(std::string_view bytes) {
    return com::Cp1252ToUtf8(bytes);
}

std::string UniStoredToUtf8(std::string_view bytes) {
    return UniIsUtf8(bytes) ? std::string(bytes) : UniCp1252ToUtf8(bytes);
}

std::u16string UniUtf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    });
    return out;
}

std::string UniUtf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        putUtf8(&out, cp); // a lone surrogate becomes U+FFFD
    }
    return out;
}

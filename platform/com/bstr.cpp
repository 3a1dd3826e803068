// BSTR allocation and UTF-8 <-> UTF-16 conversion; see bstr.h.
// Layout of one allocation: a 32-bit byte count, the characters, then two zero bytes (three when
// the byte count is odd, so that the terminator stays a whole char16_t).
#include "platform/com/bstr.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kMaxBytes = 0x7FFFFFF0u;

std::uint32_t* header(BSTR b) {
    return reinterpret_cast<std::uint32_t*>(b) - 1;
}

// Room for the count, the bytes and a whole terminator; the characters start zeroed.
BSTR allocBytes(const void* source, std::uint32_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    std::size_t total = sizeof(std::uint32_t) + std::size_t(bytes) + 3;
    void* block = ::operator new(total, std::nothrow);
    if (!block) return nullptr;
    auto* count = static_cast<std::uint32_t*>(block);
    *count = bytes;
    char* chars = reinterpret_cast<char*>(count + 1);
    if (source)
        std::memcpy(chars, source, bytes);
    else
        std::memset(chars, 0, bytes);
    std::memset(chars + bytes, 0, 3);
    return reinterpret_cast<BSTR>(chars);
}

} // namespace

BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, std::uint32_t(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t len) {
    if (len > kMaxBytes / 2) return nullptr;
    return allocBytes(text, len * 2);
}

BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t len) {
    return allocBytes(bytes, len);
}

int SysReAllocString(BSTR* bstr, const char16_t* text) {
    if (!bstr) return 0;
    return SysReAllocStringLen(bstr, text,
                               text ? std::uint32_t(std::char_traits<char16_t>::length(text)) : 0);
}

int SysReAllocStringLen(BSTR* bstr, const char16_t* text, std::uint32_t len) {
    if (!bstr) return 0;
    BSTR fresh = SysAllocStringLen(text, len);
    if (!fresh) return 0;
    SysFreeString(*bstr);
    *bstr = fresh;
    return 1;
}

void SysFreeString(BSTR bstr) {
    if (bstr) ::operator delete(header(bstr));
}

std::uint32_t SysStringLen(BSTR bstr) {
    return bstr ? *header(bstr) / 2 : 0;
}
std::uint32_t SysStringByteLen(BSTR bstr) {
    return bstr ? *header(bstr) : 0;
}

namespace com {
namespace {

// The characters of bytes 0x80-0x9F; every other byte stands for the code point of its number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char16_t Cp1252ToChar(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

int CharToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        out.push_back(Cp1252ToChar(static_cast<unsigned char>(b)));
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    return Utf16ToUtf8(Cp1252ToUtf16(bytes));
}

bool Utf8ToCp1252(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (!IsValidUtf8(text)) return false;
    for (const char16_t c : Utf8ToUtf16(text)) {
        const int b = CharToCp1252(c);
        if (b < 0) return false;
        bytes += char(b);
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) continue;
        int extra = 0;
        // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < extra; ++i, ++p) {
            if (p >= end || *p < (i == 0 ? low : 0x80) || *p > (i == 0 ? high : 0xBF)) return false;
        }
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char lead = *p;
        if (lead < 0x80) {
            out.push_back(char16_t(lead));
            ++p;
            continue;
        }
        int extra = lead >= 0xF0 && lead <= 0xF4  ? 3
                    : lead >= 0xE0                ? 2
                    : lead >= 0xC2 && lead < 0xE0 ? 1
                                                  : -1;
        if (lead >= 0xF5) extra = -1;
        char32_t cp = extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        int taken = 1;
        bool ok = extra > 0;
        for (int i = 0; ok && i < extra; ++i) {
            if (p + taken >= end || (p[taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (p[taken] & 0x3F);
            ++taken;
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            p += taken;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        p += taken;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    // Plain ASCII, the common case, narrows in one pass; the first other character goes on below.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    std::string out(ascii, '\0');
    for (std::size_t i = 0; i < ascii; ++i)
        out[i] = char(text[i]);
    if (ascii == text.size()) return out;
    out.reserve(text.size() + (text.size() - ascii) * 2);
    for (std::size_t i = ascii; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | cp >> 6));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | cp >> 12));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | cp >> 18));
            out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

BSTR BstrFromUtf8(std::string_view text) {
    return BstrFrom(Utf8ToUtf16(text));
}

BSTR BstrFrom(std::u16string_view text) {
    if (text.size() > kMaxBytes / 2) return nullptr;
    return SysAllocStringLen(text.data(), std::uint32_t(text.size()));
}

BSTR BstrConcat(std::u16string_view a, std::u16string_view b) {
    if (a.size() + b.size() > kMaxBytes / 2) return nullptr;
    std::uint32_t bytes = std::uint32_t((a.size() + b.size()) * 2);
    void* block = ::operator new(sizeof(std::uint32_t) + std::size_t(bytes) + 3, std::nothrow);
    if (!block) return nullptr;
    auto* count = static_cast<std::uint32_t*>(block);
    *count = bytes;
    char* chars = reinterpret_cast<char*>(count + 1);
    if (!a.empty()) std::memcpy(chars, a.data(), a.size() * 2);
    if (!b.empty()) std::memcpy(chars + a.size() * 2, b.data(), b.size() * 2);
    std::memset(chars + bytes, 0, 3);
    return reinterpret_cast<BSTR>(chars);
}

std::string BstrToUtf8(BSTR b) {
    return Utf16ToUtf8(BstrView(b));
}

} // namespace com

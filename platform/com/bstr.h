// BSTR: a UTF-16 string of char16_t with its byte length stored in front of the first character
// and a terminator after the last, so it may hold embedded zeros. A null BSTR is the empty
// string. Also the UTF-8 <-> UTF-16 conversions used at every wide-text boundary, the one
// Windows-1252 table every reader and writer of narrow text from the original platform uses, and
// com::Bstr, the owning wrapper that the C++ code uses instead of calling SysFreeString by hand.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using OLECHAR = char16_t;
using BSTR = char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;

// Null text gives a null BSTR. Returns null when memory runs out or the length is too large.
KV_EXPORT BSTR SysAllocString(const char16_t* text);
// len characters from text (which may hold zeros); a null text gives len zero characters.
KV_EXPORT BSTR SysAllocStringLen(const char16_t* text, std::uint32_t len);
// A BSTR holding exactly `bytes` bytes (an odd count is allowed); null source gives zeros.
KV_EXPORT BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t len);
// Replace *bstr with a copy of text; returns 1 on success, 0 (leaving *bstr) when out of memory.
KV_EXPORT int SysReAllocString(BSTR* bstr, const char16_t* text);
KV_EXPORT int SysReAllocStringLen(BSTR* bstr, const char16_t* text, std::uint32_t len);
KV_EXPORT void SysFreeString(BSTR bstr);
KV_EXPORT std::uint32_t SysStringLen(BSTR bstr);
KV_EXPORT std::uint32_t SysStringByteLen(BSTR bstr);

namespace com {

// Invalid input never fails: a broken UTF-8 sequence or a lone surrogate becomes U+FFFD.
KV_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
KV_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
// Readers of outside bytes use it to choose between UTF-8 and the Windows-1252 fallback.
KV_EXPORT bool IsValidUtf8(std::string_view text);

// Windows-1252, the code page narrow text was written in on the original platform. The five
// bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the same
// number both ways, as the platform's own conversion maps them, so every byte round-trips.
KV_EXPORT char16_t Cp1252ToChar(unsigned char byte);
// The byte that stands for a character, or -1 when the code page has none.
KV_EXPORT int CharToCp1252(char32_t c);
// Every byte read as Windows-1252, whatever it is.
KV_EXPORT std::u16string Cp1252ToUtf16(std::string_view bytes);
KV_EXPORT std::string Cp1252ToUtf8(std::string_view bytes);
// The Windows-1252 bytes of UTF-8 text; false when the text is not valid UTF-8 or holds a
// character the code page has no byte for (bytes is then incomplete).
KV_EXPORT bool Utf8ToCp1252(std::string_view text, std::string& bytes);

// The characters of a BSTR (null gives an empty view).
inline std::u16string_view BstrView(BSTR b) {
    return {b ? b : u"", SysStringLen(b)};
}
// A new BSTR from UTF-8 text or UTF-16 characters; the caller frees it.
KV_EXPORT BSTR BstrFromUtf8(std::string_view text);
KV_EXPORT BSTR BstrFrom(std::u16string_view text);
// A new BSTR holding a followed by b (null when too long or out of memory), written once.
KV_EXPORT BSTR BstrConcat(std::u16string_view a, std::u16string_view b);
KV_EXPORT std::string BstrToUtf8(BSTR b);

// Owning BSTR. put() frees the held string and hands out the address for an out parameter.
class KV_EXPORT Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::u16string_view text) : b_(BstrFrom(text)) {}
    explicit Bstr(const char16_t* text) : b_(SysAllocString(text)) {}
    static Bstr fromUtf8(std::string_view text) { return adopt(BstrFromUtf8(text)); }
    static Bstr adopt(BSTR b) noexcept {
        Bstr result;
        result.b_ = b;
        return result;
    }
    Bstr(const Bstr& other) : b_(BstrFrom(other.view())) {}
    Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    Bstr& operator=(const Bstr& other) {
        if (this != &other) Bstr(other).swap(*this);
        return *this;
    }
    Bstr& operator=(Bstr&& other) noexcept {
        Bstr(std::move(other)).swap(*this);
        return *this;
    }
    ~Bstr() { SysFreeString(b_); }

    BSTR get() const noexcept { return b_; }
    BSTR* put() noexcept {
        reset();
        return &b_;
    }
    [[nodiscard]] BSTR detach() noexcept { return std::exchange(b_, nullptr); }
    void attach(BSTR b) noexcept {
        reset();
        b_ = b;
    }
    void reset() noexcept { SysFreeString(std::exchange(b_, nullptr)); }
    void swap(Bstr& other) noexcept { std::swap(b_, other.b_); }
    // A new BSTR with the same text, for handing out through an out parameter.
    BSTR copy() const { return BstrFrom(view()); }

    std::uint32_t length() const noexcept { return SysStringLen(b_); }
    bool empty() const noexcept { return length() == 0; }
    std::u16string_view view() const noexcept { return BstrView(b_); }
    std::string utf8() const { return Utf16ToUtf8(view()); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }
    friend bool operator==(const Bstr& a, std::u16string_view b) { return a.view() == b; }

private:
    BSTR b_ = nullptr;
};

} // namespace com

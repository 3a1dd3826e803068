// Binary-safe text writer and decoder. The decoder works in size_t and checks every repeat
// count against the room left under the cap, so no input can make it allocate more than the
// cap or overflow a length.
#include "core/text/binary_text.h"

#include "core/values/memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>

std::uint32_t qsbin_asciihigh = 126;

namespace {

const char hexDigits[] = "0123456789ABCDEF";

void appendHex(std::string* out, std::uint32_t value, int digits) {
    out->push_back('[');
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out->push_back(hexDigits[(value >> shift) & 0xF]);
    out->push_back(']');
}

bool plain(std::uint32_t unit) {
    return unit >= 32 && unit <= qsbin_asciihigh && unit != '[' && unit != ']';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One escape "[digits]" or "[digitsXcount]" starting at text[pos] == '['. On success pos is past
// the closing bracket.
struct Escape {
    std::uint32_t unit = 0;
    std::size_t count = 1;
    int digits = 0;
};

bool readEscape(std::string_view text, std::size_t& pos, Escape& esc) {
    constexpr std::size_t examined = 31;
    std::size_t open = pos;
    // Only a short window is searched, so a text full of "[" stays linear.
    std::size_t found = text.substr(open + 1, examined + 1).find(']');
    if (found == std::string_view::npos) return false;
    std::size_t close = open + 1 + found;
    std::string_view body = text.substr(open + 1, close - open - 1);

    std::size_t x = body.find_first_of("Xx");
    std::string_view hex = body.substr(0, x);
    if (hex.size() > 8) return false;
    esc.unit = 0;
    for (char c : hex) {
        int v = hexValue(c);
        if (v < 0) return false;
        esc.unit = (esc.unit << 4) | static_cast<std::uint32_t>(v);
    }
    esc.digits = static_cast<int>(hex.size());
    esc.count = 1;
    if (x != std::string_view::npos) {
        std::string_view count = body.substr(x + 1);
        if (count.empty() || count.size() > 8) return false;
        auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), esc.count);
        if (ec != std::errc() || end != count.data() + count.size()) return false;
    }
    pos = close + 1;
    return true;
}

} // namespace

void sbinappend(std::string* out, std::uint32_t unit, int width, bool alwaysEscape) {
    if (!alwaysEscape && plain(unit)) {
        out->push_back(static_cast<char>(unit));
        return;
    }
    if (width == 1 && unit <= 0xFF)
        appendHex(out, unit, 2);
    else if (width == 2 && unit <= 0xFFFF)
        appendHex(out, unit, 4);
    else
        appendHex(out, unit, 8);
}

std::string atosbin(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        sbinappend(&out, c, 1, false);
    return out;
}

char* atosbinh(const char* bytes, long n) {
    if (!bytes) return nullptr;
    if (n < 0) n = static_cast<long>(std::strlen(bytes));
    if (n >= 1073741823) return nullptr;
    std::string text = atosbin(std::string_view(bytes, static_cast<std::size_t>(n)));
    return static_cast<char*>(qmemdup(text.c_str(), text.size() + 1));
}

std::string sbintoa(std::string_view text, int e, bool* error, int* widest, std::size_t cap) {
    const std::size_t width = static_cast<std::size_t>(UniInfo(e).width);
    std::string out;
    int wide = 0;
    auto fail = [&] {
        if (error) *error = true;
        return std::string();
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '[') {
            if (out.size() + width > cap) return fail();
            UniPutUnit(&out, static_cast<unsigned char>(text[pos]), e);
            ++pos;
            continue;
        }
        Escape esc;
        if (!readEscape(text, pos, esc)) return fail();
        if (esc.count > (cap - out.size()) / width) return fail();
        wide = std::max(wide, (esc.digits + 1) / 2);
        std::string one;
        UniPutUnit(&one, esc.unit, e);
        if (width == 1)
            out.append(esc.count, one[0]);
        else
            for (std::size_t i = 0; i < esc.count; ++i)
                out.append(one);
    }
    if (error) *error = false;
    if (widest) *widest = wide;
    return out;
}

char* sbintoah(const char* text, std::size_t* len, int e, int* widest, std::size_t cap) {
    bool error = false;
    std::string units = sbintoa(text ? text : "", e, &error, widest, cap);
    if (error) return nullptr;
    char* buffer = static_cast<char*>(qmallocz(units.size() + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, units.data(), units.size());
    if (len) *len = units.size();
    return buffer;
}

// Locale-free number text for the value cells and their text form: the real-text algorithm
// (shortest text that reads back to the same value, in the digits the stored files use) and the
// strict readers that tell a number from other text. Private to core/values/; never uses the C
// locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace rbnum {

// Room for any real text this module writes.
inline constexpr std::size_t kRealTextMax = 64;

// Writes the real text of v (precision -1: the round-trip form; 0 or more: fixed digits) into
// buf and returns its length. isFloat computes the text for single precision.
std::size_t formatReal(char* buf, double v, int precision, bool isFloat);

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// "1.#INF" / "-1.#INF" in any letter case at the start of s: sets v to the infinity.
bool infinityPrefix(std::string_view s, double& v);

// The longest leading real of s after blanks ("+" allowed); returns the characters used, 0
// when s does not begin with a real. A value beyond a double gives what the C conversion gives
// (+-infinity or 0) and sets *overflow.
std::size_t scanRealPrefix(std::string_view s, double& v, bool* overflow = nullptr);

// s is one real and nothing else (surrounding white space allowed; the infinity spellings may be
// followed by more characters); false for other text and for values beyond a double.
bool parseReal(std::string_view s, double& v);

// s is one decimal integer (sign allowed, surrounding white space allowed) that fits T.
template <class T> bool parseInt(std::string_view s, T& v) {
    s = trimSpace(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    T out{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    v = out;
    return true;
}

// d truncated toward zero when the result fits T; false for NaN and values out of range.
template <class T> bool truncateReal(double d, T& v) {
    constexpr double mn = double(std::numeric_limits<T>::min());
    bool fits = sizeof(T) >= 8 ? (d >= mn && d < -mn) : (d > mn - 1.0 && d < -mn);
    if (!fits) return false;
    v = static_cast<T>(d);
    return true;
}

// A number text as an integer of T: an integer, or a real truncated toward zero that fits.
template <class T> bool parseIntOrReal(std::string_view s, T& v) {
    if (parseInt(s, v)) return true;
    double d;
    if (!parseReal(s, d)) return false;
    return truncateReal(d, v);
}

// A code line's token: a decimal number within 16 bits; 0 only when spelled with a leading 0.
bool parseCode(std::string_view tok, short& code);

} // namespace rbnum

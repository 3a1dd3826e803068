// The real-text algorithm and the locale-free real readers of the value cells (see
// value_numbers.h). Reals are written with std::to_chars in the digits stored files have always
// held and read with std::from_chars, so a decimal-comma locale never changes a file.
#include "core/values/value_numbers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace rbnum {

namespace {

// Reads text back the way every reader does (atofinf, then narrowed for a float) and tells
// whether it gives exactly the value.
bool readsBack(const char* text, std::size_t len, double v, bool isFloat) {
    double r = 0;
    auto [end, ec] = std::from_chars(text, text + len, r);
    if (ec != std::errc() || end != text + len) return false;
    return isFloat ? float(r) == float(v) : r == v;
}

// %.*g with `digits` significant digits; in positional form the text always has a decimal point.
std::size_t generalForm(char* buf, double v, int digits, bool pointAlways) {
    auto res = std::to_chars(buf, buf + kRealTextMax, v, std::chars_format::general, digits);
    std::size_t len = std::size_t(res.ptr - buf);
    if (pointAlways && !std::memchr(buf, 'e', len) && !std::memchr(buf, '.', len) &&
        !std::memchr(buf, 'n', len))
        buf[len++] = '.';
    return len;
}

// The digits (no trailing zeros) and decimal exponent of the shortest text that reads back.
// The nearest text of that many digits is the same one, so every general form with at least
// that many digits can be laid out from these without another conversion.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

ShortestDigits shortestOf(double v, bool isFloat) {
    char tmp[kRealTextMax];
    auto res = isFloat
                   ? std::to_chars(tmp, tmp + sizeof tmp, float(v), std::chars_format::scientific)
                   : std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific);
    ShortestDigits s;
    const char* p = tmp;
    if (*p == '-') {
        s.negative = true;
        ++p;
    }
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') s.digits[s.count++] = *p;
    if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, s.exponent);
    while (s.count > 1 && s.digits[s.count - 1] == '0')
        --s.count;
    return s;
}

// "%.*g" with `precision` significant digits of the shortest digits (count <= precision),
// trailing zeros cut; in positional form a decimal point when pointAlways.
std::size_t layOutGeneral(char* buf, const ShortestDigits& s, int precision, bool pointAlways) {
    char* out = buf;
    if (s.negative) *out++ = '-';
    const int x = s.exponent;
    if (x < -4 || x >= precision) {
        *out++ = s.digits[0];
        if (s.count > 1) {
            *out++ = '.';
            for (int i = 1; i < s.count; ++i)
                *out++ = s.digits[i];
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        const int ax = x < 0 ? -x : x;
        if (ax < 10) *out++ = '0';
        out = std::to_chars(out, buf + kRealTextMax, ax).ptr;
        return std::size_t(out - buf);
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -x - 1; ++i)
            *out++ = '0';
        for (int i = 0; i < s.count; ++i)
            *out++ = s.digits[i];
        return std::size_t(out - buf);
    }
    for (int i = 0; i <= x; ++i)
        *out++ = i < s.count ? s.digits[i] : '0';
    if (s.count > x + 1) {
        *out++ = '.';
        for (int i = x + 1; i < s.count; ++i)
            *out++ = s.digits[i];
    } else if (pointAlways) {
        *out++ = '.';
    }
    return std::size_t(out - buf);
}

// Subnormal values have too few bits for the shortest digits to stand for the longer forms, so
// each candidate text is converted and read back in turn.
std::size_t subnormalForm(char* buf, double v, bool isFloat) {
    const std::size_t longMantissa = isFloat ? 6 : 15;
    std::size_t len = generalForm(buf, v, isFloat ? 9 : 17, true);
    char candidate[kRealTextMax];
    std::size_t n = generalForm(candidate, v, 6, false);
    if (readsBack(candidate, n, v, isFloat)) {
        std::memcpy(buf, candidate, n);
        return n;
    }
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', len));
    if ((e ? std::size_t(e - buf) : len) > longMantissa) {
        for (int digits = 1; digits <= (isFloat ? 8 : 16); ++digits) {
            n = generalForm(candidate, v, digits, true);
            if (readsBack(candidate, n, v, isFloat)) {
                std::memcpy(buf, candidate, n);
                len = n;
                break;
            }
        }
    }
    if (buf[len - 1] == '.') buf[len++] = '0';
    return len;
}

// The general form with the fewest digits, from the shortest count up to `most`, that reads
// back; 0 when none does. At the shortest count that is the shortest digits laid out: the
// nearest text of that many digits reads back, unless the value is a power of two, whose gap
// to the next lower value is half the gap above it, so that the nearest text may fall outside
// while a farther one reads back. Those are converted and tested.
std::size_t fewestDigitsForm(char* buf, double v, const ShortestDigits& s, int most, bool isFloat) {
    int exponent = 0;
    if (std::fabs(std::frexp(v, &exponent)) != 0.5) return layOutGeneral(buf, s, s.count, true);
    for (int digits = s.count; digits <= most; ++digits) {
        std::size_t n = generalForm(buf, v, digits, true);
        if (readsBack(buf, n, v, isFloat)) return n;
    }
    return 0;
}

std::size_t roundTripForm(char* buf, double v, bool isFloat) {
    if (std::isinf(v)) {
        const char* text = v < 0 ? "-1.#INF" : "1.#INF";
        std::size_t len = std::strlen(text);
        std::memcpy(buf, text, len);
        return len;
    }
    if (std::isnan(v)) return generalForm(buf, v, 6, false);
    // Some floats need nine significant digits to read back; eight would change them on every
    // save, so a float is first written with nine and the search may stop at eight, which gives
    // the eight-digit text wherever that one reads back.
    const int fullDigits = isFloat ? 9 : 17;
    const std::size_t longMantissa = isFloat ? 6 : 15;
    const int searchDigits = isFloat ? 8 : 16;
    const double magnitude = std::fabs(v);
    if (magnitude != 0 && magnitude < (isFloat ? double(std::numeric_limits<float>::min())
                                               : std::numeric_limits<double>::min()))
        return subnormalForm(buf, v, isFloat);
    const ShortestDigits s = shortestOf(v, isFloat);

    // The "%g" text reads back exactly when six digits are enough.
    if (s.count <= 6) return layOutGeneral(buf, s, 6, false);

    // The full-digit text holds at least the shortest digits and a point, so when those alone
    // pass the mantissa limit the search is certain and the full text need not be made.
    std::size_t len = 0;
    bool search = true;
    if (std::size_t(s.count) + 1 <= longMantissa) {
        len = generalForm(buf, v, fullDigits, true);
        const char* e = static_cast<const char*>(std::memchr(buf, 'e', len));
        search = (e ? std::size_t(e - buf) : len) > longMantissa;
    }
    if (search) {
        len = fewestDigitsForm(buf, v, s, searchDigits, isFloat);
        if (len == 0) len = generalForm(buf, v, fullDigits, true); // none is shorter: it stays
    }
    if (buf[len - 1] == '.') buf[len++] = '0';
    return len;
}

std::size_t fixedForm(char* buf, double v, int precision) {
    if (std::isinf(v)) return roundTripForm(buf, v, false);
    precision = std::min(precision, 17);
    if (std::fabs(v) < 1e20) {
        auto res = std::to_chars(buf, buf + kRealTextMax, v, std::chars_format::fixed, precision);
        std::size_t len = std::size_t(res.ptr - buf);
        if (precision >= 2) {
            while (len > 2 && buf[len - 1] == '0' && buf[len - 2] != '.')
                --len;
        }
        return len;
    }
    auto res = std::to_chars(buf, buf + kRealTextMax, v, std::chars_format::scientific, precision);
    std::size_t len = std::size_t(res.ptr - buf);
    for (std::size_t i = 0; i < len; ++i)
        if (buf[i] == 'e') buf[i] = 'E';
    return len;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Overflowing texts: the C conversion's answer (infinity or zero) under the C locale object,
// which never depends on the process locale.
double overflowValue(std::string_view s) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string copy(s);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

} // namespace

std::size_t formatReal(char* buf, double v, int precision, bool isFloat) {
    if (isFloat) v = double(float(v));
    return precision < 0 ? roundTripForm(buf, v, isFloat) : fixedForm(buf, v, precision);
}

bool infinityPrefix(std::string_view s, double& v) {
    if (startsWithNoCase(s, "1.#inf")) {
        v = std::numeric_limits<double>::infinity();
        return true;
    }
    if (startsWithNoCase(s, "-1.#inf")) {
        v = -std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

std::size_t scanRealPrefix(std::string_view s, double& v, bool* overflow) {
    if (overflow) *overflow = false;
    std::size_t start = 0;
    while (start < s.size() && isSpace(s[start]))
        ++start;
    std::size_t p = start;
    if (p < s.size() && s[p] == '+') {
        ++p;
        if (p < s.size() && s[p] == '-') return 0;
    }
    const char* first = s.data() + p;
    const char* last = s.data() + s.size();
    double out = 0;
    auto [end, ec] = std::from_chars(first, last, out);
    if (end == first) return 0;
    if (ec == std::errc::result_out_of_range) {
        out = overflowValue(std::string_view(first, std::size_t(end - first)));
        if (overflow) *overflow = true;
    }
    v = out;
    return std::size_t(end - s.data());
}

bool parseReal(std::string_view s, double& v) {
    s = trimSpace(s);
    if (infinityPrefix(s, v)) return true;
    // The text the automation conversions give a NaN, so that a script puts back what it read.
    for (const char* nan : {"1.#qnan", "-1.#qnan", "1.#ind", "-1.#ind"})
        if (s.size() == std::strlen(nan) && startsWithNoCase(s, nan)) {
            v = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
    bool overflow = false;
    double out;
    std::size_t used = scanRealPrefix(s, out, &overflow);
    if (used == 0 || used != s.size() || overflow) return false;
    v = out;
    return true;
}

bool parseCode(std::string_view tok, short& code) {
    int value;
    if (!parseInt(tok, value) || value < -32768 || value > 32767) return false;
    if (value == 0) {
        std::size_t i = 0;
        while (i < tok.size() && isSpace(tok[i]))
            ++i;
        if (i == tok.size() || tok[i] != '0') return false;
    }
    code = short(value);
    return true;
}

} // namespace rbnum

// Currency text of grid cells, formatted and read by the separators of a locale record.
#include "grid/cell_currency.h"

#include <cctype>
#include <limits>

namespace {

std::string DecimalPoint(const lconv& l) {
    if (l.mon_decimal_point && *l.mon_decimal_point) return l.mon_decimal_point;
    if (l.decimal_point && *l.decimal_point) return l.decimal_point;
    return ".";
}

std::string GroupSeparator(const lconv& l) {
    if (l.mon_thousands_sep && *l.mon_thousands_sep) return l.mon_thousands_sep;
    if (l.thousands_sep && *l.thousands_sep) return l.thousands_sep;
    return {};
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool StripAffix(std::string_view* s, std::string_view affix) {
    if (affix.empty()) return false;
    if (s->substr(0, affix.size()) == affix) {
        s->remove_prefix(affix.size());
        return true;
    }
    if (s->size() >= affix.size() && s->substr(s->size() - affix.size()) == affix) {
        s->remove_suffix(affix.size());
        return true;
    }
    return false;
}

} // namespace

std::string CurrencyCellText(std::int64_t scaled, const lconv& locale) {
    // Two decimals, rounded half away from zero on the exact fixed-point value.
    const bool negative = scaled < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
    const unsigned long long cents = (magnitude + 50) / 100;
    std::string fraction = std::to_string(cents % 100);
    if (fraction.size() < 2) fraction.insert(0, 1, '0');
    std::string text = locale.currency_symbol ? locale.currency_symbol : "";
    if (negative) text += '-';
    text += std::to_string(cents / 100) + DecimalPoint(locale) + fraction;
    return text;
}

bool CurrencyFromCellText(std::string_view text, const lconv& locale, std::int64_t* scaled) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (StripAffix(&s, locale.currency_symbol ? locale.currency_symbol : "")) s = Trim(s);
    if (!negative && !s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::string point = DecimalPoint(locale);
    const std::string group = GroupSeparator(locale);
    unsigned long long units = 0; // ten-thousandths
    int decimals = -1;            // digits after the point; -1 before it
    int roundDigit = -1;
    bool anyDigit = false;
    constexpr unsigned long long kMax = std::numeric_limits<std::int64_t>::max();
    while (!s.empty()) {
        if (decimals < 0 && s.substr(0, point.size()) == point) {
            decimals = 0;
            s.remove_prefix(point.size());
            continue;
        }
        if (decimals < 0 && anyDigit && !group.empty() && s.substr(0, group.size()) == group) {
            s.remove_prefix(group.size());
            continue;
        }
        const char c = s.front();
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        anyDigit = true;
        s.remove_prefix(1);
        if (decimals >= 4) {
            if (roundDigit < 0) roundDigit = digit;
            continue;
        }
        if (units > (kMax - digit) / 10) return false;
        units = units * 10 + digit;
        if (decimals >= 0) ++decimals;
    }
    if (!anyDigit) return false;
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        if (units > kMax / 10) return false;
        units *= 10;
    }
    if (roundDigit >= 5) {
        if (units == kMax) return false;
        ++units;
    }
    *scaled = negative ? -static_cast<std::int64_t>(units) : static_cast<std::int64_t>(units);
    return true;
}

// Dates as VBScript writes and reads them, with fixed en-US conventions whatever the process
// locale: "12/25/2006 3:04:05 PM" out; month/day/year, year-month-day, month names and times
// with AM/PM in. Also the clock and the linear-time helpers the date built-ins share.
#include "platform/com/date.h"
#include "platform/vbscript/lib_internal.h"

#include <cmath>
#include <ctime>
#include <vector>

namespace vbs {
namespace lib {
namespace {

void AppendNumber(std::u16string& out, int value, int minDigits) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (int(digits.size()) < minDigits) out.append(std::size_t(minDigits) - digits.size(), u'0');
    out += digits;
}

// A lower-case word matches a name when it is the whole name or at least its first three
// letters.
int FindName(std::u16string_view word, std::span<const std::u16string_view> names) {
    if (word.size() < 3) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (word.size() <= names[i].size() && ToLower(names[i].substr(0, word.size())) == word)
            return int(i);
    return -1;
}

int DaysInMonth(int year, int month) {
    return int(com::DaySerial(year, month + 1, 1) - com::DaySerial(year, month, 1));
}

// Two-digit years fall in 1930..2029.
int FullYear(int year, int digits) {
    if (digits > 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

struct DateNumber {
    int value;
    int digits;
};

struct ParsedText {
    std::vector<DateNumber> numbers; // date numbers in their order
    int month = 0;                   // from a month name, 1-12
    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;
    char meridiem = 0; // 'a', 'p' or 0
};

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool ReadNumber(std::u16string_view text, std::size_t& i, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (digits < 9) value = value * 10 + (text[i] - u'0');
        ++digits;
        ++i;
    }
    return digits > 0;
}

// h:mm[:ss[.fff]] after the hour was read; the fraction of a second is dropped.
bool ReadTimeRest(std::u16string_view text, std::size_t& i, ParsedText& p) {
    int digits = 0;
    ++i; // ':'
    if (!ReadNumber(text, i, p.minute, digits)) return false;
    if (i < text.size() && text[i] == u':') {
        ++i;
        if (!ReadNumber(text, i, p.second, digits)) return false;
        if (i < text.size() && text[i] == u'.') {
            ++i;
            int fraction = 0;
            ReadNumber(text, i, fraction, digits);
        }
    }
    p.haveTime = true;
    return true;
}

bool ReadWord(std::u16string_view word, ParsedText& p) {
    if (word == u"am" || word == u"pm" || word == u"a" || word == u"p") {
        if (p.meridiem) return false;
        if (!p.haveTime) {
            // "3 PM": the number before is an hour.
            if (p.numbers.empty()) return false;
            p.hour = p.numbers.back().value;
            p.numbers.pop_back();
            p.haveTime = true;
        }
        p.meridiem = char(word[0]);
        return true;
    }
    int month = FindName(word, kMonthNames);
    if (month >= 0) {
        if (p.month) return false;
        p.month = month + 1;
        return true;
    }
    return FindName(word, kWeekdayNames) >= 0;
}

bool Tokenize(std::u16string_view text, ParsedText& p) {
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (IsDigit(c)) {
            int value = 0, digits = 0;
            ReadNumber(text, i, value, digits);
            if (i < text.size() && text[i] == u':') {
                if (p.haveTime) return false;
                p.hour = value;
                if (!ReadTimeRest(text, i, p)) return false;
            } else {
                if (p.numbers.size() == 3) return false;
                p.numbers.push_back({value, digits});
            }
        } else if (IsLetter(c)) {
            std::u16string word;
            while (i < text.size() && IsLetter(text[i]))
                word.push_back(LowerChar(text[i++]));
            if (!ReadWord(word, p)) return false;
        } else if (c == u'/' || c == u'-' || c == u',' || c == u'.' || c == u' ' || c == u'\t') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Year, month and day from the date numbers and the month name.
bool AssignDate(const ParsedText& p, int defaultYear, int& year, int& month, int& day) {
    const auto& n = p.numbers;
    auto yearOf = [](const DateNumber& d) { return FullYear(d.value, d.digits); };
    if (p.month) {
        month = p.month;
        if (n.size() == 1) {
            bool isYear = n[0].digits > 2 || n[0].value > 31;
            year = isYear ? yearOf(n[0]) : defaultYear;
            day = isYear ? 1 : n[0].value;
        } else if (n.size() == 2) {
            bool yearFirst = n[0].digits > 2 || n[0].value > 31;
            year = yearOf(n[yearFirst ? 0 : 1]);
            day = n[yearFirst ? 1 : 0].value;
        } else {
            return false;
        }
        return true;
    }
    if (n.size() == 3) {
        if (n[0].digits > 2 || n[0].value > 31) {
            year = yearOf(n[0]), month = n[1].value, day = n[2].value;
        } else {
            month = n[0].value, day = n[1].value, year = yearOf(n[2]);
        }
    } else if (n.size() == 2) {
        if (n[1].digits > 2 || n[1].value > 31) { // month/year
            month = n[0].value, day = 1, year = yearOf(n[1]);
        } else {
            month = n[0].value, day = n[1].value, year = defaultYear;
        }
    } else {
        return false;
    }
    // A day that cannot be a month and a month that can be a day: day/month order.
    if (month > 12 && day <= 12) std::swap(month, day);
    return true;
}

bool AssignTime(ParsedText& p) {
    if (p.meridiem) {
        if (p.hour > 12) return false;
        if (p.hour == 12) p.hour = 0;
        if (p.meridiem == 'p') p.hour += 12;
    }
    return p.hour <= 23 && p.minute <= 59 && p.second <= 59;
}

int SystemYear() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_year + 1900;
}

} // namespace

double DateToLinear(DATE date) {
    if (date >= 0) return date;
    double day = std::trunc(date);
    return day + (day - date);
}

DATE LinearToDate(double days) {
    double day = std::floor(days);
    double fraction = days - day;
    return day >= 0 ? day + fraction : day - fraction;
}

bool DateInRange(DATE date) {
    return date > com::kMinDate - 1.0 && date < com::kMaxDate + 1.0 / 86400.0;
}

std::u16string ShortDateText(const com::DateParts& p) {
    std::u16string out;
    AppendNumber(out, p.month, 1);
    out += u'/';
    AppendNumber(out, p.day, 1);
    out += u'/';
    AppendNumber(out, p.year, 4);
    return out;
}

std::u16string LongTimeText(const com::DateParts& p) {
    std::u16string out;
    AppendNumber(out, p.hour % 12 == 0 ? 12 : p.hour % 12, 1);
    out += u':';
    AppendNumber(out, p.minute, 2);
    out += u':';
    AppendNumber(out, p.second, 2);
    out += p.hour < 12 ? u" AM" : u" PM";
    return out;
}

std::u16string ShortTimeText(const com::DateParts& p) {
    std::u16string out;
    AppendNumber(out, p.hour, 2);
    out += u':';
    AppendNumber(out, p.minute, 2);
    return out;
}

} // namespace lib

std::u16string DateToText(DATE date) {
    using namespace lib;
    // Rounded to the second on the linear time line, so 23:59:59.7 shows as the next day.
    double seconds = std::nearbyint(DateToLinear(date) * 86400.0);
    double day = std::floor(seconds / 86400.0);
    int secondOfDay = int(seconds - day * 86400.0);
    auto parts = com::DateToParts(day);
    if (!parts) return {};
    parts->hour = secondOfDay / 3600;
    parts->minute = secondOfDay / 60 % 60;
    parts->second = secondOfDay % 60;
    // The zero day shows as a time alone, midnight of another day as a date alone.
    if (day == 0) return LongTimeText(*parts);
    if (secondOfDay == 0) return ShortDateText(*parts);
    return ShortDateText(*parts) + u" " + LongTimeText(*parts);
}

std::optional<DATE> TextToDate(std::u16string_view text, int year) {
    using namespace lib;
    ParsedText p;
    if (!Tokenize(text, p)) return std::nullopt;
    if (p.numbers.empty() && !p.month && !p.haveTime) return std::nullopt;
    if (p.numbers.size() == 1 && !p.month) return std::nullopt;
    if (p.haveTime && !AssignTime(p)) return std::nullopt;
    com::DateParts parts;
    if (!p.numbers.empty() || p.month) {
        if (!AssignDate(p, year ? year : SystemYear(), parts.year, parts.month, parts.day))
            return std::nullopt;
        if (parts.month < 1 || parts.month > 12 || parts.day < 1 ||
            parts.day > DaysInMonth(parts.year, parts.month))
            return std::nullopt;
    }
    parts.hour = p.hour;
    parts.minute = p.minute;
    parts.second = p.second;
    return com::DateFromParts(parts);
}

namespace lib {

BuiltinStatus ToDate(BuiltinContext& context, const VARIANT& v, DATE& out) {
    if (v.vt == VT_DATE) {
        out = v.date;
        return kOk;
    }
    if (v.vt == VT_BSTR) {
        if (auto date = TextToDate(com::BstrView(v.bstrVal), CurrentYear(context))) {
            out = *date;
            return kOk;
        }
        // Not a date: a number as text is taken as a count of days.
    }
    Variant d;
    BuiltinStatus status = Coerce(v, VT_DATE, d);
    if (status == kOk) out = d.VARIANT::date;
    return status;
}

DATE CurrentDate(BuiltinContext& context) {
    if (context.now) return context.now();
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    double days = double(com::DaySerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                     double(now.tv_nsec / 1000000) / 1000.0;
    return LinearToDate(days + seconds / 86400.0);
}

int CurrentYear(BuiltinContext& context) {
    auto parts = com::DateToParts(CurrentDate(context));
    return parts ? parts->year : 2000;
}

} // namespace lib
} // namespace vbs

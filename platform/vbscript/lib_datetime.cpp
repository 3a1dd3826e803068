// Date and time built-ins: the clock (Date, Time, Now, Timer), calendar arithmetic (DateAdd,
// DateDiff, DatePart, DateSerial, TimeSerial), the parts of a date (Year .. Second, Weekday),
// names (MonthName, WeekdayName) and FormatDateTime. Arithmetic runs on linear time in whole
// seconds, because a DATE before 1899-12-30 counts its time of day forward from its day.
#include "platform/com/date.h"
#include "platform/vbscript/lib_internal.h"

#include <cmath>

namespace vbs::lib {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// A date split into its linear day, its second of the day and its calendar parts.
struct Moment {
    std::int64_t day = 0;
    std::int64_t second = 0; // of the day
    com::DateParts parts;
    std::int64_t totalSeconds() const { return day * kSecondsPerDay + second; }
};

bool SplitMoment(DATE date, Moment& m) {
    if (!DateInRange(date)) return false;
    double seconds = std::nearbyint(DateToLinear(date) * double(kSecondsPerDay));
    m.day = std::int64_t(std::floor(seconds / double(kSecondsPerDay)));
    m.second = std::int64_t(seconds) - m.day * kSecondsPerDay;
    auto parts = com::DateToParts(double(m.day));
    if (!parts) return false;
    m.parts = *parts;
    m.parts.hour = int(m.second / 3600);
    m.parts.minute = int(m.second / 60 % 60);
    m.parts.second = int(m.second % 60);
    m.parts.millisecond = 0;
    return true;
}

BuiltinStatus MomentArg(BuiltinContext& context, const VARIANT& v, Moment& m) {
    DATE date = 0;
    BuiltinStatus status = ToDate(context, v, date);
    if (status != kOk) return status;
    return SplitMoment(date, m) ? kOk : kInvalidCall;
}

// A DATE from linear seconds; 5 outside the years 100 to 9999.
BuiltinStatus DateFromSeconds(double seconds, Variant& result) {
    DATE date = LinearToDate(seconds / double(kSecondsPerDay));
    Moment check;
    if (!SplitMoment(date, check)) return kInvalidCall;
    result = Variant::date(date);
    return kOk;
}

// One part of a date argument as an Integer; Null passes through.
template <class Fn>
BuiltinStatus DatePiece(BuiltinContext& context, Args args, Variant& result, Fn piece) {
    if (args[0].isNull()) {
        result = Variant::null();
        return kOk;
    }
    Moment m;
    BuiltinStatus status = MomentArg(context, args[0], m);
    if (status == kOk) result = std::int16_t(piece(m));
    return status;
}

// First day of the week (1 = Sunday .. 7; 0 = the system's, Sunday); 5 for other values.
BuiltinStatus FirstDayOfWeek(Args args, std::size_t i, int& day) {
    std::int32_t d = kSunday;
    BuiltinStatus status = OptionalLong(args, i, kSunday, d);
    if (status != kOk) return status;
    if (d < 0 || d > 7) return kInvalidCall;
    day = d == kUseSystem ? kSunday : int(d);
    return kOk;
}

BuiltinStatus FirstWeekOfYear(Args args, std::size_t i, int& rule) {
    std::int32_t r = kFirstJan1;
    BuiltinStatus status = OptionalLong(args, i, kFirstJan1, r);
    if (status != kOk) return status;
    if (r < 0 || r > 3) return kInvalidCall;
    rule = r == kUseSystem ? kFirstJan1 : int(r);
    return kOk;
}

// 1 = Sunday .. 7 = Saturday of a linear day.
int WeekdayOf(std::int64_t day) {
    return com::DateWeekday(double(day));
}

// The first day of the week holding `day`.
std::int64_t WeekStart(std::int64_t day, int firstDay) {
    return day - (WeekdayOf(day) - firstDay + 7) % 7;
}

// The week of the year under the first-week rule; a day before the year's first week belongs
// to the last week of the year before.
int WeekOfYear(std::int64_t day, int year, int firstDay, int rule) {
    auto firstWeekStart = [&](int y) {
        std::int64_t jan1 = com::DaySerial(y, 1, 1);
        std::int64_t start = WeekStart(jan1, firstDay);
        if (rule == kFirstFourDays && jan1 - start >= 4) start += 7;
        if (rule == kFirstFullWeek && jan1 != start) start += 7;
        return start;
    };
    std::int64_t start = firstWeekStart(year);
    if (day < start) start = firstWeekStart(year - 1);
    return int((WeekStart(day, firstDay) - start) / 7 + 1);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

BuiltinStatus IntervalArg(const Variant& v, Interval& out) {
    std::u16string text;
    BuiltinStatus status = ToText(v, text);
    if (status != kOk) return status;
    static constexpr std::pair<std::u16string_view, Interval> kIntervals[] = {
        {u"yyyy", Interval::Year},   {u"q", Interval::Quarter}, {u"m", Interval::Month},
        {u"y", Interval::DayOfYear}, {u"d", Interval::Day},     {u"w", Interval::Weekday},
        {u"ww", Interval::Week},     {u"h", Interval::Hour},    {u"n", Interval::Minute},
        {u"s", Interval::Second}};
    std::u16string lower = ToLower(text);
    for (const auto& [name, interval] : kIntervals)
        if (lower == name) {
            out = interval;
            return kOk;
        }
    return kInvalidCall;
}

std::int64_t MonthIndex(const Moment& m) {
    return std::int64_t(m.parts.year) * 12 + (m.parts.month - 1);
}

BuiltinStatus AddMonths(const Moment& m, std::int64_t months, Variant& result) {
    std::int64_t index = MonthIndex(m) + months;
    if (index < 100 * 12 || index > 9999 * 12 + 11) return kInvalidCall;
    int year = int(index / 12), month = int(index % 12) + 1;
    // The day is kept, or the last day of a shorter month: Jan 31 + 1 month is Feb 28/29.
    int lastDay = int(com::DaySerial(year, month + 1, 1) - com::DaySerial(year, month, 1));
    std::int64_t day = com::DaySerial(year, month, std::min(m.parts.day, lastDay));
    return DateFromSeconds(double(day * kSecondsPerDay + m.second), result);
}

// Two-digit years of DateSerial fall in 1930..2029, as in date text.
std::int64_t SerialYear(std::int32_t year) {
    if (year >= 0 && year < 30) return 2000 + year;
    if (year >= 30 && year < 100) return 1900 + year;
    return year;
}

// An Integer argument of DateSerial and TimeSerial (6 beyond the Integer range).
BuiltinStatus IntegerArg(const Variant& v, std::int32_t& out) {
    Variant i;
    BuiltinStatus status = Coerce(v, VT_I2, i);
    if (status == kOk) out = i.iVal;
    return status;
}

// "Sunday, December 25, 2005": the day and year as the short date writes them.
std::u16string LongDate(const Moment& m) {
    std::u16string date = ShortDateText(m.parts);
    std::size_t first = date.find(u'/'), last = date.rfind(u'/');
    return std::u16string(kWeekdayNames[WeekdayOf(m.day) - 1]) + u", " +
           std::u16string(kMonthNames[m.parts.month - 1]) + u" " +
           date.substr(first + 1, last - first - 1) + u", " + date.substr(last + 1);
}

BuiltinStatus NameArg(Args args, int count, std::int32_t& index, bool& abbreviate) {
    BuiltinStatus status = ToLong(args[0], index);
    if (status == kOk && Given(args, 1)) status = ToBool(args[1], abbreviate);
    if (status != kOk) return status;
    return index < 1 || index > count ? kInvalidCall : kOk;
}

std::u16string Abbreviated(std::u16string_view name, bool abbreviate) {
    return std::u16string(abbreviate ? name.substr(0, 3) : name);
}

} // namespace

BuiltinStatus Date(BuiltinContext& context, Args, Variant& result) {
    Moment m;
    if (!SplitMoment(CurrentDate(context), m)) return kInvalidCall;
    return DateFromSeconds(double(m.day * kSecondsPerDay), result);
}

BuiltinStatus Time(BuiltinContext& context, Args, Variant& result) {
    Moment m;
    if (!SplitMoment(CurrentDate(context), m)) return kInvalidCall;
    result = Variant::date(double(m.second) / double(kSecondsPerDay));
    return kOk;
}

BuiltinStatus Now(BuiltinContext& context, Args, Variant& result) {
    Moment m;
    if (!SplitMoment(CurrentDate(context), m)) return kInvalidCall;
    return DateFromSeconds(double(m.totalSeconds()), result);
}

// Seconds since midnight, with their fraction.
BuiltinStatus Timer(BuiltinContext& context, Args, Variant& result) {
    double linear = DateToLinear(CurrentDate(context));
    result = float((linear - std::floor(linear)) * double(kSecondsPerDay));
    return kOk;
}

BuiltinStatus DateAdd(BuiltinContext& context, Args args, Variant& result) {
    Interval interval;
    double number = 0;
    BuiltinStatus status = IntervalArg(args[0], interval);
    if (status == kOk) status = ToDouble(args[1], number);
    if (status != kOk) return status;
    if (args[2].isNull()) {
        result = Variant::null();
        return kOk;
    }
    Moment m;
    status = MomentArg(context, args[2], m);
    if (status != kOk) return status;
    double n = std::trunc(number);
    if (std::fabs(n) > 1e7) return kInvalidCall;
    std::int64_t whole = std::int64_t(n);
    switch (interval) {
    case Interval::Year:
        return AddMonths(m, whole * 12, result);
    case Interval::Quarter:
        return AddMonths(m, whole * 3, result);
    case Interval::Month:
        return AddMonths(m, whole, result);
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
        return DateFromSeconds(double(m.totalSeconds() + whole * kSecondsPerDay), result);
    case Interval::Week:
        return DateFromSeconds(double(m.totalSeconds() + whole * 7 * kSecondsPerDay), result);
    case Interval::Hour:
        return DateFromSeconds(double(m.totalSeconds()) + n * 3600.0, result);
    case Interval::Minute:
        return DateFromSeconds(double(m.totalSeconds()) + n * 60.0, result);
    case Interval::Second:
        return DateFromSeconds(double(m.totalSeconds()) + n, result);
    }
    return kInvalidCall;
}

// DateDiff counts the interval boundaries crossed from date1 to date2.
BuiltinStatus DateDiff(BuiltinContext& context, Args args, Variant& result) {
    Interval interval;
    int firstDay = kSunday, rule = kFirstJan1;
    BuiltinStatus status = IntervalArg(args[0], interval);
    if (status == kOk) status = FirstDayOfWeek(args, 3, firstDay);
    if (status == kOk) status = FirstWeekOfYear(args, 4, rule);
    if (status != kOk) return status;
    if (args[1].isNull() || args[2].isNull()) {
        result = Variant::null();
        return kOk;
    }
    Moment a, b;
    status = MomentArg(context, args[1], a);
    if (status == kOk) status = MomentArg(context, args[2], b);
    if (status != kOk) return status;
    auto floorDiv = [](std::int64_t x, std::int64_t d) {
        return x >= 0 ? x / d : -((-x + d - 1) / d);
    };
    std::int64_t diff = 0;
    switch (interval) {
    case Interval::Year:
        diff = b.parts.year - a.parts.year;
        break;
    case Interval::Quarter:
        diff = (b.parts.year * 4 + (b.parts.month - 1) / 3) -
               (a.parts.year * 4 + (a.parts.month - 1) / 3);
        break;
    case Interval::Month:
        diff = MonthIndex(b) - MonthIndex(a);
        break;
    case Interval::DayOfYear:
    case Interval::Day:
        diff = b.day - a.day;
        break;
    case Interval::Weekday:
        diff = (b.day - a.day) / 7;
        break;
    case Interval::Week:
        diff = (WeekStart(b.day, firstDay) - WeekStart(a.day, firstDay)) / 7;
        break;
    case Interval::Hour:
        diff = floorDiv(b.totalSeconds(), 3600) - floorDiv(a.totalSeconds(), 3600);
        break;
    case Interval::Minute:
        diff = floorDiv(b.totalSeconds(), 60) - floorDiv(a.totalSeconds(), 60);
        break;
    case Interval::Second:
        diff = b.totalSeconds() - a.totalSeconds();
        break;
    }
    if (diff < INT32_MIN || diff > INT32_MAX) return kOverflow;
    result = std::int32_t(diff);
    return kOk;
}

BuiltinStatus DatePart(BuiltinContext& context, Args args, Variant& result) {
    Interval interval;
    int firstDay = kSunday, rule = kFirstJan1;
    BuiltinStatus status = IntervalArg(args[0], interval);
    if (status == kOk) status = FirstDayOfWeek(args, 2, firstDay);
    if (status == kOk) status = FirstWeekOfYear(args, 3, rule);
    if (status != kOk) return status;
    return DatePiece(context, args.subspan(1), result, [&](const Moment& m) {
        const com::DateParts& p = m.parts;
        switch (interval) {
        case Interval::Year:
            return p.year;
        case Interval::Quarter:
            return (p.month - 1) / 3 + 1;
        case Interval::Month:
            return p.month;
        case Interval::DayOfYear:
            return int(m.day - com::DaySerial(p.year, 1, 1) + 1);
        case Interval::Day:
            return p.day;
        case Interval::Weekday:
            return (WeekdayOf(m.day) - firstDay + 7) % 7 + 1;
        case Interval::Week:
            return WeekOfYear(m.day, p.year, firstDay, rule);
        case Interval::Hour:
            return p.hour;
        case Interval::Minute:
            return p.minute;
        case Interval::Second:
            return p.second;
        }
        return 0;
    });
}

// DateSerial(year, month, day): months and days out of their range roll over into the
// neighbouring months and years (month 0 is December of the year before).
BuiltinStatus DateSerial(BuiltinContext&, Args args, Variant& result) {
    std::int32_t year = 0, month = 0, day = 0;
    BuiltinStatus status = IntegerArg(args[0], year);
    if (status == kOk) status = IntegerArg(args[1], month);
    if (status == kOk) status = IntegerArg(args[2], day);
    if (status != kOk) return status;
    std::int64_t serial = com::DaySerial(SerialYear(year), month, day);
    return DateFromSeconds(double(serial * kSecondsPerDay), result);
}

BuiltinStatus TimeSerial(BuiltinContext&, Args args, Variant& result) {
    std::int32_t hour = 0, minute = 0, second = 0;
    BuiltinStatus status = IntegerArg(args[0], hour);
    if (status == kOk) status = IntegerArg(args[1], minute);
    if (status == kOk) status = IntegerArg(args[2], second);
    if (status != kOk) return status;
    return DateFromSeconds(double(hour) * 3600.0 + minute * 60.0 + second, result);
}

BuiltinStatus DateValue(BuiltinContext& context, Args args, Variant& result) {
    if (args[0].isNull()) {
        result = Variant::null();
        return kOk;
    }
    Moment m;
    BuiltinStatus status = MomentArg(context, args[0], m);
    if (status != kOk) return status;
    return DateFromSeconds(double(m.day * kSecondsPerDay), result);
}

BuiltinStatus TimeValue(BuiltinContext& context, Args args, Variant& result) {
    if (args[0].isNull()) {
        result = Variant::null();
        return kOk;
    }
    Moment m;
    BuiltinStatus status = MomentArg(context, args[0], m);
    if (status != kOk) return status;
    result = Variant::date(double(m.second) / double(kSecondsPerDay));
    return kOk;
}

BuiltinStatus Year(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.year; });
}
BuiltinStatus Month(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.month; });
}
BuiltinStatus Day(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.day; });
}
BuiltinStatus Hour(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.hour; });
}
BuiltinStatus Minute(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.minute; });
}
BuiltinStatus Second(BuiltinContext& context, Args args, Variant& result) {
    return DatePiece(context, args, result, [](const Moment& m) { return m.parts.second; });
}

BuiltinStatus Weekday(BuiltinContext& context, Args args, Variant& result) {
    int firstDay = kSunday;
    BuiltinStatus status = FirstDayOfWeek(args, 1, firstDay);
    if (status != kOk) return status;
    return DatePiece(context, args, result,
                     [&](const Moment& m) { return (WeekdayOf(m.day) - firstDay + 7) % 7 + 1; });
}

BuiltinStatus MonthName(BuiltinContext&, Args args, Variant& result) {
    // A Null argument is 94 even when the other one is no number.
    if (args[0].isNull() || (Given(args, 1) && args[1].isNull())) return kInvalidNull;
    std::int32_t month = 0;
    bool abbreviate = false;
    BuiltinStatus status = NameArg(args, 12, month, abbreviate);
    if (status == kOk) result = Abbreviated(kMonthNames[month - 1], abbreviate);
    return status;
}

// WeekdayName(weekday[, abbreviate[, firstdayofweek]]): weekday counts from firstdayofweek.
BuiltinStatus WeekdayName(BuiltinContext&, Args args, Variant& result) {
    std::int32_t weekday = 0;
    bool abbreviate = false;
    int firstDay = kSunday;
    BuiltinStatus status = NameArg(args, 7, weekday, abbreviate);
    if (status == kOk) status = FirstDayOfWeek(args, 2, firstDay);
    if (status == kOk)
        result = Abbreviated(kWeekdayNames[(weekday - 1 + firstDay - 1) % 7], abbreviate);
    return status;
}

// FormatDateTime(date[, format]): 0 general, 1 long date, 2 short date, 3 long time, 4 short
// time (24-hour).
BuiltinStatus FormatDateTime(BuiltinContext& context, Args args, Variant& result) {
    if (args[0].isNull()) return kTypeMismatch; // no date, unlike the date parts' 94
    std::int32_t format = 0;
    BuiltinStatus status = OptionalLong(args, 1, 0, format);
    if (status != kOk) return status;
    if (format < 0 || format > 4) return kInvalidCall;
    DATE date = 0;
    status = ToDate(context, args[0], date);
    if (status != kOk) return status;
    Moment m;
    if (!SplitMoment(date, m)) return kInvalidCall;
    switch (format) {
    case 1:
        result = LongDate(m);
        break;
    case 2:
        result = ShortDateText(m.parts);
        break;
    case 3:
        result = LongTimeText(m.parts);
        break;
    case 4:
        result = ShortTimeText(m.parts);
        break;
    default:
        result = DateToText(date);
    }
    return kOk;
}

} // namespace vbs::lib

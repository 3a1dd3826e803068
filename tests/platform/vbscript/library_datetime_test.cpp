// Date and time built-ins against a pinned clock (12/25/2005 3:03:03 PM, a Sunday): calendar
// arithmetic that rolls over months and years, dates before 1899-12-30, week rules, names,
// FormatDateTime, and the errors for bad intervals and out-of-range results.
#include "library_testing.h"

#include <gtest/gtest.h>

namespace vbs::testing {
namespace {

TEST(LibraryDateTime, TheClock) {
    const std::vector<Case> cases = {
        {u"Date", {}, "Date:12/25/2005"},
        {u"Time", {}, "Date:3:03:03 PM"},
        {u"Now", {}, "Date:12/25/2005 3:03:03 PM"},
        {u"Timer", {}, "Single:54183"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected) << com::Utf16ToUtf8(c.name);

    BuiltinContext system; // no pinned clock: the system's local time, which is some date
    EXPECT_EQ(Call(system, u"IsDate", {Variant::date(0)}), "Boolean:True");
    Variant now;
    Call(system, u"Now", {}, &now);
    EXPECT_EQ(now.type(), VT_DATE);
    EXPECT_GT(now.VARIANT::date, 40000.0);
}

TEST(LibraryDateTime, ArithmeticAndParts) {
    const Variant jan31 = S(u"1/31/2005");
    const std::vector<Case> cases = {
        {u"DateAdd", {S(u"m"), I(1), jan31}, "Date:2/28/2005"},
        {u"DateAdd", {S(u"m"), I(1), S(u"1/31/2004")}, "Date:2/29/2004"},
        {u"DateAdd", {S(u"yyyy"), I(-1), S(u"2/29/2004")}, "Date:2/28/2003"},
        {u"DateAdd", {S(u"q"), I(1), S(u"11/30/2005")}, "Date:2/28/2006"},
        {u"DateAdd", {S(u"d"), I(1), S(u"12/31/2005 10:00")}, "Date:1/1/2006 10:00:00 AM"},
        {u"DateAdd", {S(u"ww"), I(2), S(u"12/25/2005")}, "Date:1/8/2006"},
        {u"DateAdd", {S(u"h"), I(-1), Variant::date(0)}, "Date:12/29/1899 11:00:00 PM"},
        {u"DateAdd", {S(u"N"), I(90), S(u"1/1/2005")}, "Date:1/1/2005 1:30:00 AM"},
        {u"DateAdd", {S(u"s"), L(86400), S(u"1/1/2005")}, "Date:1/2/2005"},
        {u"DateAdd", {S(u"d"), I(1), Null()}, "Null"},
        {u"DateAdd", {S(u"x"), I(1), jan31}, "error 5"},
        {u"DateAdd", {S(u"yyyy"), I(9000), jan31}, "error 5"},
        {u"DateAdd", {S(u"d"), Null(), jan31}, "error 94"},
        {u"DateDiff", {S(u"yyyy"), S(u"12/31/2005"), S(u"1/1/2006")}, "Long:1"},
        {u"DateDiff", {S(u"q"), S(u"3/31/2005"), S(u"4/1/2005")}, "Long:1"},
        {u"DateDiff", {S(u"m"), jan31, S(u"2/1/2005")}, "Long:1"},
        {u"DateDiff", {S(u"d"), S(u"1/1/2005 23:00"), S(u"1/2/2005 01:00")}, "Long:1"},
        {u"DateDiff", {S(u"d"), S(u"1/2/2005"), S(u"1/1/2005")}, "Long:-1"},
        {u"DateDiff", {S(u"h"), S(u"1/1/2005 23:59"), S(u"1/2/2005 0:01")}, "Long:1"},
        {u"DateDiff", {S(u"n"), Variant::date(-1.75), Variant::date(0)}, "Long:360"},
        {u"DateDiff", {S(u"s"), S(u"1/1/2005"), S(u"1/1/2005 0:01:05")}, "Long:65"},
        {u"DateDiff", {S(u"w"), S(u"12/31/2005"), S(u"1/1/2006")}, "Long:0"},
        {u"DateDiff", {S(u"ww"), S(u"12/31/2005"), S(u"1/1/2006")}, "Long:1"},
        {u"DateDiff", {S(u"ww"), S(u"12/31/2005"), S(u"1/1/2006"), I(7)}, "Long:0"},
        {u"DateDiff", {S(u"d"), Null(), jan31}, "Null"},
        {u"DateDiff", {S(u"d"), jan31, jan31, I(8)}, "error 5"},
        {u"DatePart", {S(u"yyyy"), jan31}, "Integer:2005"},
        {u"DatePart", {S(u"q"), S(u"8/15/2005")}, "Integer:3"},
        {u"DatePart", {S(u"y"), S(u"12/31/2004")}, "Integer:366"},
        {u"DatePart", {S(u"w"), S(u"12/25/2005")}, "Integer:1"},
        {u"DatePart", {S(u"w"), S(u"12/25/2005"), I(2)}, "Integer:7"},
        {u"DatePart", {S(u"ww"), S(u"1/1/2005")}, "Integer:1"},
        {u"DatePart", {S(u"ww"), S(u"1/2/2005")}, "Integer:2"},
        {u"DatePart", {S(u"ww"), S(u"12/31/2005")}, "Integer:53"},
        {u"DatePart", {S(u"ww"), S(u"1/3/2005"), I(2), I(2)}, "Integer:1"},
        {u"DatePart", {S(u"ww"), S(u"1/1/2005"), I(2), I(2)}, "Integer:53"},
        {u"DatePart", {S(u"ww"), S(u"1/8/2005"), I(1), I(3)}, "Integer:1"},
        {u"DatePart", {S(u"h"), S(u"3:04:05 PM")}, "Integer:15"},
        {u"DatePart", {S(u"n"), S(u"3:04:05 PM")}, "Integer:4"},
        {u"DatePart", {S(u"s"), S(u"3:04:05 PM")}, "Integer:5"},
        {u"DatePart", {S(u"d"), Null()}, "Null"},
        {u"DatePart", {S(u"ww"), jan31, I(1), I(4)}, "error 5"},
        // DateSerial rolls months and days over; two-digit years are 1930-2029.
        {u"DateSerial", {I(2005), I(14), I(1)}, "Date:2/1/2006"},
        {u"DateSerial", {I(2005), I(1), I(0)}, "Date:12/31/2004"},
        {u"DateSerial", {I(2005), I(3), I(-1)}, "Date:2/27/2005"},
        {u"DateSerial", {I(2005), I(0), I(1)}, "Date:12/1/2004"},
        {u"DateSerial", {I(5), I(1), I(1)}, "Date:1/1/2005"},
        {u"DateSerial", {I(99), I(1), I(1)}, "Date:1/1/1999"},
        {u"DateSerial", {I(1899), I(12), I(29)}, "Date:12/29/1899"},
        {u"DateSerial", {I(10000), I(1), I(1)}, "error 5"},
        {u"DateSerial", {L(40000), I(1), I(1)}, "error 6"},
        {u"DateSerial", {Null(), I(1), I(1)}, "error 94"},
        {u"TimeSerial", {I(25), I(0), I(0)}, "Date:12/31/1899 1:00:00 AM"},
        {u"TimeSerial", {I(0), I(-1), I(0)}, "Date:12/29/1899 11:59:00 PM"},
        {u"TimeSerial", {I(12), I(30), I(90)}, "Date:12:31:30 PM"},
        {u"DateValue", {S(u"12/25/2005 3:00 PM")}, "Date:12/25/2005"},
        {u"DateValue", {S(u"nonsense")}, "error 13"},
        {u"TimeValue", {S(u"12/25/2005 3:00 PM")}, "Date:3:00:00 PM"},
        {u"TimeValue", {Variant::date(-1.25)}, "Date:6:00:00 AM"},
        {u"Year", {S(u"12/25/2005")}, "Integer:2005"},
        {u"Month", {Variant::date(-1.25)}, "Integer:12"},
        {u"Day", {Variant::date(-1.25)}, "Integer:29"},
        {u"Hour", {Variant::date(-1.25)}, "Integer:6"},
        {u"Minute", {D(0.5 + 1.0 / 1440)}, "Integer:1"},
        {u"Second", {D(59.6 / 86400)}, "Integer:0"}, // rounds to the next minute
        {u"Year", {Null()}, "Null"},
        {u"Day", {S(u"x")}, "error 13"},
        {u"Weekday", {S(u"12/25/2005")}, "Integer:1"},
        {u"Weekday", {S(u"12/25/2005"), I(2)}, "Integer:7"},
        {u"Weekday", {S(u"12/25/2005"), I(0)}, "Integer:1"},
        {u"Weekday", {Variant::date(-1)}, "Integer:6"},
        {u"Weekday", {S(u"12/25/2005"), I(8)}, "error 5"},
        {u"MonthName", {I(2)}, "String:February"},
        {u"MonthName", {I(9), B(true)}, "String:Sep"},
        {u"MonthName", {I(13)}, "error 5"},
        {u"WeekdayName", {I(1)}, "String:Sunday"},
        {u"WeekdayName", {I(1), B(true), I(2)}, "String:Mon"},
        {u"WeekdayName", {I(7), B(false), I(2)}, "String:Sunday"},
        {u"WeekdayName", {I(0)}, "error 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected)
            << com::Utf16ToUtf8(c.name) << " case expecting " << c.expected;
}

TEST(LibraryDateTime, FormatDateTime) {
    const Variant when = Variant::date(38711.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0);
    const std::vector<Case> cases = {
        {u"FormatDateTime", {when}, "String:12/25/2005 2:05:09 PM"},
        {u"FormatDateTime", {when, I(1)}, "String:Sunday, December 25, 2005"},
        {u"FormatDateTime", {when, I(2)}, "String:12/25/2005"},
        {u"FormatDateTime", {when, I(3)}, "String:2:05:09 PM"},
        {u"FormatDateTime", {when, I(4)}, "String:14:05"},
        {u"FormatDateTime", {Variant::date(0.0), I(3)}, "String:12:00:00 AM"},
        {u"FormatDateTime", {S(u"1/2/0100"), I(2)}, "String:1/2/0100"},
        {u"FormatDateTime", {when, I(5)}, "error 5"},
        {u"FormatDateTime", {S(u"x")}, "error 13"},
        {u"FormatDateTime", {Null()}, "error 13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected) << "expecting " << c.expected;
}

} // namespace
} // namespace vbs::testing

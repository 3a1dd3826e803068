// Shared helpers of the built-in library (lib_*.cpp): argument access, the VBScript coercions
// of arguments to numbers, text and dates with their run-time error numbers, and the function
// declarations the registry (lib_registry.cpp) lists. Private to platform/vbscript.
#pragma once

#include "platform/com/date.h"
#include "platform/com/safearray.h"
#include "platform/vbscript/library.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vbs::lib {

using com::Variant;
using Args = std::span<com::Variant>;

// Run-time error numbers the library raises.
inline constexpr BuiltinStatus kOk = 0;
inline constexpr BuiltinStatus kInvalidCall = 5;
inline constexpr BuiltinStatus kOverflow = 6;
inline constexpr BuiltinStatus kOutOfMemory = 7;
inline constexpr BuiltinStatus kOutOfStringSpace = 14;
inline constexpr BuiltinStatus kSubscriptRange = 9;
inline constexpr BuiltinStatus kTypeMismatch = 13;
inline constexpr BuiltinStatus kObjectNotSet = 91;
inline constexpr BuiltinStatus kInvalidNull = 94;
inline constexpr BuiltinStatus kNoSuchMember = 438;

// Compare modes of InStr, StrComp, Replace, Split and Filter.
inline constexpr int kBinaryCompare = 0;
inline constexpr int kTextCompare = 1;

// Day-of-week and week-of-year settings of the date functions.
inline constexpr int kUseSystem = 0;
inline constexpr int kSunday = 1;
inline constexpr int kFirstJan1 = 1;
inline constexpr int kFirstFourDays = 2;
inline constexpr int kFirstFullWeek = 3;

// The VBScript error number of a failed coercion HRESULT.
BuiltinStatus StatusOf(HRESULT hr);

// True when argument i was passed (not left out, not past the end).
bool Given(Args args, std::size_t i);

// Coercions with VBScript's rules; Null gives 94, other values that do not convert 13, values
// out of range 6. Each leaves `out` unchanged on failure.
BuiltinStatus ToDouble(const VARIANT& v, double& out);
// Rounded half to even into the Long range.
BuiltinStatus ToLong(const VARIANT& v, std::int32_t& out);
// An optional Long argument: `fallback` when it was left out.
BuiltinStatus OptionalLong(Args args, std::size_t i, std::int32_t fallback, std::int32_t& out);
BuiltinStatus ToBool(const VARIANT& v, bool& out);
BuiltinStatus ToText(const VARIANT& v, std::u16string& out);
// A date from a date, a number or date text.
BuiltinStatus ToDate(BuiltinContext& context, const VARIANT& v, DATE& out);
// Argument i as a compare mode (0 or 1; left out: 0). 5 for another value.
BuiltinStatus CompareMode(Args args, std::size_t i, int& mode);

// The default member of an object (what `x = obj` reads): 91 for Nothing, 438 for an object
// without one.
BuiltinStatus DefaultValue(const VARIANT& v, Variant& out);

// Number text as the conversions read it, en-US: "1,234.5", "$12", "(5)" and "5-" become
// "1234.5", "12", "-5" and "-5"; other text comes back trimmed, for ScanNumber to judge.
std::u16string PlainNumberText(std::u16string_view text);

// `v` converted to `vt` into `out` with the rules above (Null: 94).
BuiltinStatus Coerce(const VARIANT& v, VARTYPE vt, Variant& out);

// A script name against a built-in's name, ignoring ASCII case.
bool NameEquals(std::u16string_view name, std::string_view builtin);

// Case mapping of UTF-16 code units (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
char16_t LowerChar(char16_t c);
char16_t UpperChar(char16_t c);
std::u16string ToLower(std::u16string_view s);
std::u16string ToUpper(std::u16string_view s);
// -1, 0 or 1; text compare ignores case.
int CompareText(std::u16string_view a, std::u16string_view b, int mode);
// Position of `what` in `text` at or after `from` (0-based), or npos.
std::size_t FindText(std::u16string_view text, std::u16string_view what, std::size_t from,
                     int mode);

// English month and day names (en-US, whatever the process locale).
inline constexpr std::u16string_view kMonthNames[12] = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
inline constexpr std::u16string_view kWeekdayNames[7] = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// Date and time text, en-US: "12/25/2005", "3:04:05 PM", "15:04".
std::u16string ShortDateText(const com::DateParts& parts);
std::u16string LongTimeText(const com::DateParts& parts);
std::u16string ShortTimeText(const com::DateParts& parts);

// The clock: context.now, or the local time of the system.
DATE CurrentDate(BuiltinContext& context);
int CurrentYear(BuiltinContext& context);

// Linear time in days (negative dates count their time forward from the start of the day, so
// the DATE value itself is not linear) and back.
double DateToLinear(DATE date);
DATE LinearToDate(double days);
bool DateInRange(DATE date);

// The elements of a one-dimensional array, in order: 13 for a value that is no array, 5 for
// more dimensions.
BuiltinStatus ArrayItems(const VARIANT& v, std::vector<Variant>& items);
// A new one-dimensional VARIANT array of the values, lower bound 0.
BuiltinStatus MakeArray(std::span<const Variant> values, Variant& result);

// Number text as FormatNumber writes it, fixed en-US conventions.
struct NumberLayout {
    int digitsAfterPoint = 2;
    bool leadingDigit = true;
    bool parensForNegative = false;
    bool groupDigits = true;
};
std::u16string FormatFixed(double value, const NumberLayout& layout);

#define VBS_BUILTIN(name)                                                                          \
    BuiltinStatus name(BuiltinContext& context, Args args, com::Variant& result)

// Conversion.
VBS_BUILTIN(CBool);
VBS_BUILTIN(CByte);
VBS_BUILTIN(CCur);
VBS_BUILTIN(CDate);
VBS_BUILTIN(CDbl);
VBS_BUILTIN(CInt);
VBS_BUILTIN(CLng);
VBS_BUILTIN(CSng);
VBS_BUILTIN(CStr);
VBS_BUILTIN(Hex);
VBS_BUILTIN(Oct);
VBS_BUILTIN(Fix);
VBS_BUILTIN(Int);
VBS_BUILTIN(Round);
// Strings.
VBS_BUILTIN(Asc);
VBS_BUILTIN(AscW);
VBS_BUILTIN(Chr);
VBS_BUILTIN(ChrW);
VBS_BUILTIN(InStr);
VBS_BUILTIN(InStrRev);
VBS_BUILTIN(LCase);
VBS_BUILTIN(UCase);
VBS_BUILTIN(Left);
VBS_BUILTIN(Right);
VBS_BUILTIN(Mid);
VBS_BUILTIN(Len);
VBS_BUILTIN(LTrim);
VBS_BUILTIN(RTrim);
VBS_BUILTIN(Trim);
VBS_BUILTIN(Replace);
VBS_BUILTIN(Space);
VBS_BUILTIN(String);
VBS_BUILTIN(StrComp);
VBS_BUILTIN(StrReverse);
VBS_BUILTIN(Split);
VBS_BUILTIN(Join);
VBS_BUILTIN(Filter);
VBS_BUILTIN(Escape);
VBS_BUILTIN(Unescape);
// Math.
VBS_BUILTIN(Abs);
VBS_BUILTIN(Atn);
VBS_BUILTIN(Cos);
VBS_BUILTIN(Exp);
VBS_BUILTIN(Log);
VBS_BUILTIN(Rnd);
VBS_BUILTIN(Sgn);
VBS_BUILTIN(Sin);
VBS_BUILTIN(Sqr);
VBS_BUILTIN(Tan);
VBS_BUILTIN(RGB);
// Date and time.
VBS_BUILTIN(Date);
VBS_BUILTIN(Time);
VBS_BUILTIN(Now);
VBS_BUILTIN(Timer);
VBS_BUILTIN(DateAdd);
VBS_BUILTIN(DateDiff);
VBS_BUILTIN(DatePart);
VBS_BUILTIN(DateSerial);
VBS_BUILTIN(DateValue);
VBS_BUILTIN(TimeSerial);
VBS_BUILTIN(TimeValue);
VBS_BUILTIN(Day);
VBS_BUILTIN(Month);
VBS_BUILTIN(MonthName);
VBS_BUILTIN(Weekday);
VBS_BUILTIN(WeekdayName);
VBS_BUILTIN(Year);
VBS_BUILTIN(Hour);
VBS_BUILTIN(Minute);
VBS_BUILTIN(Second);
VBS_BUILTIN(FormatDateTime);
// Formatting.
VBS_BUILTIN(FormatNumber);
VBS_BUILTIN(FormatCurrency);
VBS_BUILTIN(FormatPercent);
// Arrays.
VBS_BUILTIN(Array);
VBS_BUILTIN(LBound);
VBS_BUILTIN(UBound);
VBS_BUILTIN(IsArray);
// Type information and host boxes.
VBS_BUILTIN(IsDate);
VBS_BUILTIN(IsEmpty);
VBS_BUILTIN(IsNull);
VBS_BUILTIN(IsNumeric);
VBS_BUILTIN(IsObject);
VBS_BUILTIN(TypeName);
VBS_BUILTIN(VarType);
VBS_BUILTIN(ScriptEngine);
VBS_BUILTIN(ScriptEngineMajorVersion);
VBS_BUILTIN(ScriptEngineMinorVersion);
VBS_BUILTIN(ScriptEngineBuildVersion);
VBS_BUILTIN(MsgBox);
VBS_BUILTIN(InputBox);

#undef VBS_BUILTIN

} // namespace vbs::lib

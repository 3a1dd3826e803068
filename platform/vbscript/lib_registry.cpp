// The table of built-in functions the compiler resolves calls against: each name with its
// argument counts and the function in lib_*.cpp that runs it. Names compare ignoring case,
// as every VBScript name does.
#include "platform/vbscript/lib_internal.h"

#include <array>

namespace vbs {
namespace {

constexpr BuiltinSpec kBuiltins[] = {
    // Conversion (those to numbers and dates refuse to be statements).
    {"CBool", 1, 1, lib::CBool},
    {"CByte", 1, 1, lib::CByte, false, false, true},
    {"CCur", 1, 1, lib::CCur, false, false, true},
    {"CDate", 1, 1, lib::CDate, false, false, true},
    {"CDbl", 1, 1, lib::CDbl, false, false, true},
    {"CInt", 1, 1, lib::CInt, false, false, true},
    {"CLng", 1, 1, lib::CLng, false, false, true},
    {"CSng", 1, 1, lib::CSng, false, false, true},
    {"CStr", 1, 1, lib::CStr},
    {"Hex", 1, 1, lib::Hex},
    {"Oct", 1, 1, lib::Oct},
    {"Fix", 1, 1, lib::Fix},
    {"Int", 1, 1, lib::Int},
    {"Round", 1, 2, lib::Round},
    // Strings.
    {"Asc", 1, 1, lib::Asc},
    {"AscW", 1, 1, lib::AscW},
    {"Chr", 1, 1, lib::Chr},
    {"ChrW", 1, 1, lib::ChrW},
    {"InStr", 2, 4, lib::InStr},
    {"InStrRev", 2, 4, lib::InStrRev},
    {"LCase", 1, 1, lib::LCase},
    {"UCase", 1, 1, lib::UCase},
    {"Left", 2, 2, lib::Left},
    {"Right", 2, 2, lib::Right},
    {"Mid", 2, 3, lib::Mid, false, true},
    {"Len", 1, 1, lib::Len},
    {"LTrim", 1, 1, lib::LTrim},
    {"RTrim", 1, 1, lib::RTrim},
    {"Trim", 1, 1, lib::Trim},
    {"Replace", 3, 6, lib::Replace},
    {"Space", 1, 1, lib::Space},
    {"String", 2, 2, lib::String},
    {"StrComp", 2, 3, lib::StrComp},
    {"StrReverse", 1, 1, lib::StrReverse},
    {"Split", 1, 4, lib::Split},
    {"Join", 1, 2, lib::Join},
    {"Filter", 2, 4, lib::Filter},
    {"Escape", 1, 1, lib::Escape},
    {"Unescape", 1, 1, lib::Unescape},
    // Math.
    {"Abs", 1, 1, lib::Abs},
    {"Atn", 1, 1, lib::Atn},
    {"Cos", 1, 1, lib::Cos},
    {"Exp", 1, 1, lib::Exp},
    {"Log", 1, 1, lib::Log},
    {"Rnd", 0, 1, lib::Rnd},
    {"Sgn", 1, 1, lib::Sgn},
    {"Sin", 1, 1, lib::Sin},
    {"Sqr", 1, 1, lib::Sqr},
    {"Tan", 1, 1, lib::Tan},
    {"RGB", 3, 3, lib::RGB},
    // Date and time.
    {"Date", 0, 0, lib::Date},
    {"Time", 0, 0, lib::Time},
    {"Now", 0, 0, lib::Now},
    {"Timer", 0, 0, lib::Timer},
    {"DateAdd", 3, 3, lib::DateAdd},
    {"DateDiff", 3, 5, lib::DateDiff},
    {"DatePart", 2, 4, lib::DatePart},
    {"DateSerial", 3, 3, lib::DateSerial},
    {"DateValue", 1, 1, lib::DateValue},
    {"TimeSerial", 3, 3, lib::TimeSerial},
    {"TimeValue", 1, 1, lib::TimeValue},
    {"Day", 1, 1, lib::Day},
    {"Month", 1, 1, lib::Month},
    {"MonthName", 1, 2, lib::MonthName},
    {"Weekday", 1, 2, lib::Weekday},
    {"WeekdayName", 1, 3, lib::WeekdayName},
    {"Year", 1, 1, lib::Year},
    {"Hour", 1, 1, lib::Hour},
    {"Minute", 1, 1, lib::Minute},
    {"Second", 1, 1, lib::Second},
    {"FormatDateTime", 1, 2, lib::FormatDateTime},
    // Formatting.
    {"FormatNumber", 1, 5, lib::FormatNumber},
    {"FormatCurrency", 1, 5, lib::FormatCurrency},
    {"FormatPercent", 1, 5, lib::FormatPercent},
    // Arrays.
    {"Array", 0, kAnyArgCount, lib::Array},
    {"LBound", 1, 2, lib::LBound, true},
    {"UBound", 1, 2, lib::UBound, true},
    {"IsArray", 1, 1, lib::IsArray},
    // Type information and the host's boxes.
    {"IsDate", 1, 1, lib::IsDate},
    {"IsEmpty", 1, 1, lib::IsEmpty},
    {"IsNull", 1, 1, lib::IsNull},
    {"IsNumeric", 1, 1, lib::IsNumeric},
    {"IsObject", 1, 1, lib::IsObject},
    {"TypeName", 1, 1, lib::TypeName},
    {"VarType", 1, 1, lib::VarType},
    {"ScriptEngine", 0, 0, lib::ScriptEngine},
    {"ScriptEngineMajorVersion", 0, 0, lib::ScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, lib::ScriptEngineMinorVersion},
    {"ScriptEngineBuildVersion", 0, 0, lib::ScriptEngineBuildVersion},
    {"MsgBox", 1, 5, lib::MsgBox},
    {"InputBox", 1, 7, lib::InputBox},
};

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

} // namespace

bool lib::NameEquals(std::u16string_view name, std::string_view builtin) {
    if (name.size() != builtin.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (FoldAscii(name[i]) != FoldAscii(char16_t(builtin[i]))) return false;
    return true;
}

const BuiltinSpec* FindBuiltin(std::u16string_view name) {
    for (const BuiltinSpec& spec : kBuiltins)
        if (lib::NameEquals(name, spec.name)) return &spec;
    return nullptr;
}

std::span<const BuiltinSpec> AllBuiltins() {
    return kBuiltins;
}

} // namespace vbs

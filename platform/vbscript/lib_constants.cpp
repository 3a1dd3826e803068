// The vb... constants the language predefines: characters, compare modes, colours, MsgBox
// styles and answers, days and weeks, date formats, tristates, VarType codes and
// vbObjectError. The compiler folds them in by name through FindBuiltinConstant. Whole
// numbers that fit are Integers, as in the language; the others (colours, large flags, the
// help-button flag) Longs.
#include "platform/vbscript/lib_internal.h"

namespace vbs {
namespace {

struct NumberConstant {
    std::string_view name;
    std::int32_t value;
};

constexpr NumberConstant kNumbers[] = {
    {"vbBinaryCompare", 0},
    {"vbTextCompare", 1},
    {"vbDatabaseCompare", 2},
    // Colours (Long, 0x00BBGGRR).
    {"vbBlack", 0x000000},
    {"vbRed", 0x0000FF},
    {"vbGreen", 0x00FF00},
    {"vbYellow", 0x00FFFF},
    {"vbBlue", 0xFF0000},
    {"vbMagenta", 0xFF00FF},
    {"vbCyan", 0xFFFF00},
    {"vbWhite", 0xFFFFFF},
    // MsgBox buttons, icons, defaults and modality.
    {"vbOKOnly", 0},
    {"vbOKCancel", 1},
    {"vbAbortRetryIgnore", 2},
    {"vbYesNoCancel", 3},
    {"vbYesNo", 4},
    {"vbRetryCancel", 5},
    {"vbCritical", 16},
    {"vbQuestion", 32},
    {"vbExclamation", 48},
    {"vbInformation", 64},
    {"vbDefaultButton1", 0},
    {"vbDefaultButton2", 256},
    {"vbDefaultButton3", 512},
    {"vbDefaultButton4", 768},
    {"vbApplicationModal", 0},
    {"vbSystemModal", 4096},
    {"vbMsgBoxHelpButton", 16384},
    {"vbMsgBoxSetForeground", 65536},
    {"vbMsgBoxRight", 524288},
    {"vbMsgBoxRtlReading", 1048576},
    // MsgBox answers.
    {"vbOK", 1},
    {"vbCancel", 2},
    {"vbAbort", 3},
    {"vbRetry", 4},
    {"vbIgnore", 5},
    {"vbYes", 6},
    {"vbNo", 7},
    // Days of the week and the first week of the year.
    {"vbUseSystemDayOfWeek", 0},
    {"vbSunday", 1},
    {"vbMonday", 2},
    {"vbTuesday", 3},
    {"vbWednesday", 4},
    {"vbThursday", 5},
    {"vbFriday", 6},
    {"vbSaturday", 7},
    {"vbUseSystem", 0},
    {"vbFirstJan1", 1},
    {"vbFirstFourDays", 2},
    {"vbFirstFullWeek", 3},
    // FormatDateTime formats.
    {"vbGeneralDate", 0},
    {"vbLongDate", 1},
    {"vbShortDate", 2},
    {"vbLongTime", 3},
    {"vbShortTime", 4},
    // Tristates of the Format functions.
    {"vbUseDefault", -2},
    {"vbTrue", -1},
    {"vbFalse", 0},
    // VarType codes.
    {"vbEmpty", 0},
    {"vbNull", 1},
    {"vbInteger", 2},
    {"vbLong", 3},
    {"vbSingle", 4},
    {"vbDouble", 5},
    {"vbCurrency", 6},
    {"vbDate", 7},
    {"vbString", 8},
    {"vbObject", 9},
    {"vbError", 10},
    {"vbBoolean", 11},
    {"vbVariant", 12},
    {"vbDataObject", 13},
    {"vbDecimal", 14},
    {"vbByte", 17},
    {"vbArray", 8192},
    // Error numbers of an object's own errors start here.
    {"vbObjectError", -2147221504},
};

// Constants the language types as Long although their value would fit an Integer.
bool IsLongConstant(std::string_view name) {
    return name == "vbBlack" || name == "vbRed" || name == "vbGreen" || name == "vbYellow" ||
           name == "vbBlue" || name == "vbMagenta" || name == "vbCyan" || name == "vbWhite" ||
           name == "vbMsgBoxHelpButton";
}

struct TextConstant {
    std::string_view name;
    std::u16string_view text;
};

constexpr TextConstant kTexts[] = {
    {"vbCr", u"\r"},  {"vbLf", u"\n"},       {"vbCrLf", u"\r\n"},      {"vbNewLine", u"\r\n"},
    {"vbTab", u"\t"}, {"vbFormFeed", u"\f"}, {"vbVerticalTab", u"\v"}, {"vbNullChar", {u"\0", 1}},
};

} // namespace

bool FindBuiltinConstant(std::u16string_view name, com::Variant& value) {
    for (const NumberConstant& c : kNumbers) {
        if (!lib::NameEquals(name, c.name)) continue;
        if (!IsLongConstant(c.name) && c.value >= INT16_MIN && c.value <= INT16_MAX)
            value = std::int16_t(c.value);
        else
            value = c.value;
        return true;
    }
    for (const TextConstant& c : kTexts) {
        if (!lib::NameEquals(name, c.name)) continue;
        value = c.text;
        return true;
    }
    if (lib::NameEquals(name, "vbNullString")) {
        // A string without characters (a null BSTR), which reads as "".
        value.clear();
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        return true;
    }
    return false;
}

} // namespace vbs

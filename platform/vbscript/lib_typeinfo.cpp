// Type-information built-ins (IsDate, IsEmpty, IsNull, IsNumeric, IsObject, TypeName, VarType)
// and MsgBox/InputBox, which ask the host through BuiltinContext and answer without a UI when
// the host gives none.
#include "platform/com/number_text.h"
#include "platform/vbscript/lib_internal.h"

namespace vbs::lib {
namespace {

std::u16string_view ScalarTypeName(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
        return u"Empty";
    case VT_NULL:
        return u"Null";
    case VT_I2:
        return u"Integer";
    case VT_I4:
    case VT_INT:
        return u"Long";
    case VT_R4:
        return u"Single";
    case VT_R8:
        return u"Double";
    case VT_CY:
        return u"Currency";
    case VT_DATE:
        return u"Date";
    case VT_BSTR:
        return u"String";
    case VT_DISPATCH:
        return u"Object";
    case VT_ERROR:
        return u"Error";
    case VT_BOOL:
        return u"Boolean";
    case VT_VARIANT:
        return u"Variant";
    case VT_UNKNOWN:
        return u"Unknown";
    case VT_DECIMAL:
        return u"Decimal";
    case VT_I1:
        return u"SByte";
    case VT_UI1:
        return u"Byte";
    case VT_UI2:
        return u"UShort";
    case VT_UI4:
    case VT_UINT:
        return u"ULong";
    case VT_I8:
        return u"LongLong";
    case VT_UI8:
        return u"ULongLong";
    default:
        return u"Unknown";
    }
}

bool IsNumericValue(const Variant& v) {
    switch (v.vt) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
        return true;
    case VT_BSTR: {
        com::ScannedNumber number;
        return SUCCEEDED(com::ScanNumber(PlainNumberText(v.bstrView()), &number));
    }
    default:
        return false;
    }
}

} // namespace

BuiltinStatus IsDate(BuiltinContext& context, Args args, Variant& result) {
    const Variant& v = args[0];
    bool isDate = v.vt == VT_DATE;
    if (v.vt == VT_BSTR) isDate = TextToDate(v.bstrView(), CurrentYear(context)).has_value();
    result = isDate;
    return kOk;
}

BuiltinStatus IsEmpty(BuiltinContext&, Args args, Variant& result) {
    result = args[0].isEmpty();
    return kOk;
}

BuiltinStatus IsNull(BuiltinContext&, Args args, Variant& result) {
    result = args[0].isNull();
    return kOk;
}

BuiltinStatus IsNumeric(BuiltinContext&, Args args, Variant& result) {
    // An object is judged by its default property; one without is no number.
    Variant value;
    if (args[0].isObject()) {
        result = DefaultValue(args[0], value) == kOk && IsNumericValue(value);
        return kOk;
    }
    result = IsNumericValue(args[0]);
    return kOk;
}

BuiltinStatus IsObject(BuiltinContext&, Args args, Variant& result) {
    result = args[0].isObject();
    return kOk;
}

BuiltinStatus TypeName(BuiltinContext& context, Args args, Variant& result) {
    const Variant& v = args[0];
    if (v.isArray()) {
        result = std::u16string(ScalarTypeName(VARTYPE(v.vt & VT_TYPEMASK))) + u"()";
        return kOk;
    }
    if (v.vt == VT_DISPATCH) {
        if (!v.pdispVal) {
            result = u"Nothing";
            return kOk;
        }
        std::u16string name;
        if (context.typeNameOf) name = context.typeNameOf(v.pdispVal);
        result = name.empty() ? std::u16string(u"Object") : name;
        return kOk;
    }
    if (v.vt == VT_UNKNOWN && !v.punkVal) {
        result = u"Nothing";
        return kOk;
    }
    result = ScalarTypeName(v.vt);
    return kOk;
}

// An object with a default member reports the subtype of that member's value.
BuiltinStatus VarType(BuiltinContext&, Args args, Variant& result) {
    const Variant& v = args[0];
    Variant value;
    if (v.isObject() && DefaultValue(v, value) == kOk)
        result = std::int16_t(value.vt);
    else
        result = std::int16_t(v.vt & ~VT_BYREF);
    return kOk;
}

BuiltinStatus MsgBox(BuiltinContext& context, Args args, Variant& result) {
    std::u16string prompt, title;
    std::int32_t buttons = 0;
    BuiltinStatus status = ToText(args[0], prompt);
    if (status == kOk) status = OptionalLong(args, 1, 0, buttons);
    if (status == kOk && Given(args, 2)) status = ToText(args[2], title);
    if (status != kOk) return status;
    std::int32_t answer = context.msgBox ? context.msgBox(prompt, buttons, title) : 1;
    result = std::int16_t(answer);
    return kOk;
}

// The engine's name and version: the language level this interpreter follows.
BuiltinStatus ScriptEngine(BuiltinContext&, Args, Variant& result) {
    result = u"VBScript";
    return kOk;
}
BuiltinStatus ScriptEngineMajorVersion(BuiltinContext&, Args, Variant& result) {
    result = std::int32_t(5);
    return kOk;
}
BuiltinStatus ScriptEngineMinorVersion(BuiltinContext&, Args, Variant& result) {
    result = std::int32_t(8);
    return kOk;
}
BuiltinStatus ScriptEngineBuildVersion(BuiltinContext&, Args, Variant& result) {
    result = std::int32_t(16384);
    return kOk;
}

BuiltinStatus InputBox(BuiltinContext& context, Args args, Variant& result) {
    std::u16string prompt, title, defaultText, answer;
    BuiltinStatus status = ToText(args[0], prompt);
    if (status == kOk && Given(args, 1)) status = ToText(args[1], title);
    if (status == kOk && Given(args, 2)) status = ToText(args[2], defaultText);
    for (std::size_t i = 3; status == kOk && i < args.size() && i < 5; ++i) {
        std::int32_t position = 0; // xpos, ypos: checked, the host places its box itself
        if (Given(args, i)) status = ToLong(args[i], position);
    }
    if (status != kOk) return status;
    if (context.inputBox && context.inputBox(prompt, title, defaultText, answer)) result = answer;
    return kOk;
}

} // namespace vbs::lib

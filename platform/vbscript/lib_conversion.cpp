// Conversion built-ins (CBool .. CStr, Hex, Oct, Fix, Int, Round) and the coercion helpers the
// other lib_*.cpp files share. VBScript's rules sit over VariantChangeType: Null is error 94 for
// the conversions, booleans and dates read as text the way the language shows them, and an
// object converts through its default value.
#include "platform/com/decimal.h"
#include "platform/com/dispatch.h"
#include "platform/com/number_text.h"
#include "platform/vbscript/lexer.h"
#include "platform/vbscript/lib_internal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vbs::lib {
namespace {

bool IsObjectType(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// A Null argument passes through as the result; true when it did.
bool PassNull(Args args, Variant& result) {
    if (!args[0].isNull()) return false;
    result = Variant::null();
    return true;
}

BuiltinStatus ConvertTo(Args args, VARTYPE vt, Variant& result) {
    return Coerce(args[0], vt, result);
}

// Round half to even at `places` digits after the point, on the significant digits the
// value shows (15 for a Double, 7 for a Single): Round(2.675, 2) is 2.68 as the text "2.675"
// suggests, not 2.67 as its binary value would give.
double RoundDecimal(double value, int places, int significant = 15) {
    if (!std::isfinite(value) || value == 0) return value;
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    (void)ec;
    std::string_view text(buf, std::size_t(end - buf));
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exp10 = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exp10);
    // digits d0 d1 ... stand for d0.d1... x 10^exp10; keep those down to 10^-places.
    long keep = long(exp10) + 1 + places;
    if (keep >= long(digits.size())) return value;
    if (keep < 0) return negative ? -0.0 : 0.0;
    std::string kept = digits.substr(0, std::size_t(keep));
    std::string_view rest = std::string_view(digits).substr(std::size_t(keep));
    bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
    bool up = rest[0] > '5' || (rest[0] == '5' && !half) ||
              (half && !kept.empty() && (kept.back() - '0') % 2 == 1);
    std::int64_t whole = 0;
    for (char c : kept)
        whole = whole * 10 + (c - '0');
    if (up) ++whole;
    std::string out = std::to_string(whole) + "e" + std::to_string(-places);
    double rounded = 0;
    std::from_chars(out.data(), out.data() + out.size(), rounded);
    return negative ? -rounded : rounded;
}

// Fix and Int keep an integer, real, currency or date subtype; other values become Double.
BuiltinStatus TruncateNumber(const Variant& v, bool floorNegative, Variant& result) {
    auto cut = [floorNegative](double d) { return floorNegative ? std::floor(d) : std::trunc(d); };
    switch (v.vt) {
    case VT_EMPTY:
        result = std::int16_t(0);
        return kOk;
    case VT_BOOL:
        result = std::int16_t(v.boolVal ? -1 : 0);
        return kOk;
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
        result = v;
        return kOk;
    case VT_R4:
        result = float(cut(v.fltVal));
        return kOk;
    case VT_R8:
        result = cut(v.dblVal);
        return kOk;
    case VT_DATE:
        result = Variant::date(cut(v.VARIANT::date));
        return kOk;
    case VT_CY: {
        std::int64_t q = v.cyVal.int64 / kCyScale, r = v.cyVal.int64 % kCyScale;
        if (floorNegative && r < 0) --q;
        result = Variant::currency(q * kCyScale);
        return kOk;
    }
    default: {
        double d = 0;
        BuiltinStatus status = ToDouble(v, d);
        if (status != kOk) return status;
        result = cut(d);
        return kOk;
    }
    }
}

std::u16string Digits(std::uint64_t value, int base) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, base);
    (void)ec;
    std::u16string out;
    for (char* p = buf; p < end; ++p)
        out.push_back(char16_t(*p >= 'a' ? *p - 32 : *p));
    return out;
}

// Hex and Oct: the two's-complement pattern of an Integer (16 bits), a Long (32 bits) or a
// 64-bit integer; other values are rounded to a Long first.
BuiltinStatus RadixText(Args args, int base, Variant& result) {
    if (PassNull(args, result)) return kOk;
    const Variant& v = args[0];
    std::uint64_t pattern = 0;
    switch (v.vt) {
    case VT_I2:
        pattern = std::uint16_t(v.iVal);
        break;
    case VT_BOOL:
        pattern = std::uint16_t(v.boolVal);
        break;
    case VT_UI1:
        pattern = v.bVal;
        break;
    case VT_I8:
        pattern = std::uint64_t(v.llVal);
        break;
    default: {
        std::int32_t l = 0;
        BuiltinStatus status = ToLong(v, l);
        if (status != kOk) return status;
        pattern = std::uint32_t(l);
    }
    }
    result = Digits(pattern, base);
    return kOk;
}

} // namespace

BuiltinStatus DefaultValue(const VARIANT& v, Variant& out) {
    if (!v.punkVal) return kObjectNotSet;
    com::ComPtr<IDispatch> disp;
    if (v.vt == VT_DISPATCH)
        disp = v.pdispVal;
    else if (FAILED(v.punkVal->QueryInterface(IDispatch::iid, disp.put_void())))
        return kNoSuchMember;
    DISPPARAMS none;
    Variant value;
    // Locale 0, as every call the interpreter makes: the program's objects answer in it.
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr);
    if (FAILED(hr)) return hr == DISP_E_MEMBERNOTFOUND ? kNoSuchMember : StatusOf(hr);
    if (value.isObject()) return kNoSuchMember;
    out = std::move(value);
    return kOk;
}

std::u16string PlainNumberText(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.find(u'&') != std::u16string_view::npos) return std::u16string(text);
    std::u16string sign;
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') {
        sign = u"-";
        text = text.substr(1, text.size() - 2);
    } else if (!text.empty() && (text.back() == u'-' || text.back() == u'+')) {
        sign.assign(1, text.back());
        text.remove_suffix(1);
    }
    std::u16string out = sign;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        out += text.front();
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == u'$') text.remove_prefix(1);
    bool wholePart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool digitBefore = !out.empty() && out.back() >= u'0' && out.back() <= u'9';
        bool digitAfter = i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9';
        if (c == u',' && wholePart && digitBefore && digitAfter) continue;
        if (c == u'.' || c == u'e' || c == u'E' || c == u'd' || c == u'D') wholePart = false;
        out += c;
    }
    return out;
}

BuiltinStatus StatusOf(HRESULT hr) {
    if (SUCCEEDED(hr)) return kOk;
    if (hr == DISP_E_OVERFLOW) return kOverflow;
    if (hr == DISP_E_TYPEMISMATCH) return kTypeMismatch;
    if (hr == E_OUTOFMEMORY) return kOutOfMemory;
    if (hr == DISP_E_BADINDEX) return kSubscriptRange;
    return kInvalidCall;
}

bool Given(Args args, std::size_t i) {
    return i < args.size() && !args[i].isMissing();
}

BuiltinStatus Coerce(const VARIANT& v, VARTYPE vt, Variant& out) {
    if (v.vt == VT_NULL) return kInvalidNull;
    if (IsObjectType(v.vt)) {
        Variant value;
        BuiltinStatus status = DefaultValue(v, value);
        if (status != kOk) return status;
        return Coerce(value, vt, out);
    }
    if (v.vt == VT_ERROR || (v.vt & VT_ARRAY)) return kTypeMismatch;
    if (vt == VT_BSTR) {
        std::u16string text;
        BuiltinStatus status = ToText(v, text);
        if (status == kOk) out = text;
        return status;
    }
    if (vt == VT_DATE && v.vt == VT_BSTR) {
        auto date = TextToDate(com::BstrView(v.bstrVal), 0);
        if (!date) {
            // A number as text is that many days: CDate("1") is 1899-12-31.
            double days = 0;
            if (ToDouble(v, days) != kOk) return kTypeMismatch;
            if (!DateInRange(days)) return kOverflow;
            date = days;
        }
        out = Variant::date(*date);
        return kOk;
    }
    if (vt == VT_BOOL && v.vt == VT_BSTR) {
        // The texts Format gives Booleans in a #...# pair read back as them.
        std::u16string lower = LowerName(com::BstrView(v.bstrVal));
        if (lower == u"#true#" || lower == u"#false#") {
            out = lower == u"#true#";
            return kOk;
        }
    }
    if (vt == VT_UI1 && v.vt == VT_BOOL) {
        // True is all bits set: 255 as a Byte.
        out = static_cast<std::uint8_t>(v.boolVal ? 255 : 0);
        return kOk;
    }
    Variant converted;
    HRESULT hr;
    if (v.vt == VT_BSTR) {
        Variant plain(PlainNumberText(com::BstrView(v.bstrVal)));
        hr = VariantChangeType(&converted, &plain, VARIANT_NOVALUEPROP, vt);
    } else {
        hr = VariantChangeType(&converted, &v, VARIANT_NOVALUEPROP, vt);
    }
    if (FAILED(hr)) return StatusOf(hr);
    out = std::move(converted);
    return kOk;
}

BuiltinStatus ToDouble(const VARIANT& v, double& out) {
    if (v.vt == VT_R8) {
        out = v.dblVal;
        return kOk;
    }
    Variant d;
    BuiltinStatus status = Coerce(v, VT_R8, d);
    if (status == kOk) out = d.dblVal;
    return status;
}

BuiltinStatus ToLong(const VARIANT& v, std::int32_t& out) {
    if (v.vt == VT_I4) {
        out = v.lVal;
        return kOk;
    }
    if (v.vt == VT_I2) {
        out = v.iVal;
        return kOk;
    }
    Variant l;
    BuiltinStatus status = Coerce(v, VT_I4, l);
    if (status == kOk) out = l.lVal;
    return status;
}

BuiltinStatus OptionalLong(Args args, std::size_t i, std::int32_t fallback, std::int32_t& out) {
    if (!Given(args, i)) {
        out = fallback;
        return kOk;
    }
    return ToLong(args[i], out);
}

BuiltinStatus ToBool(const VARIANT& v, bool& out) {
    Variant b;
    BuiltinStatus status = Coerce(v, VT_BOOL, b);
    if (status == kOk) out = b.boolVal != VARIANT_FALSE;
    return status;
}

BuiltinStatus ToText(const VARIANT& v, std::u16string& out) {
    switch (v.vt) {
    case VT_BSTR:
        out.assign(com::BstrView(v.bstrVal));
        return kOk;
    case VT_EMPTY:
        out.clear();
        return kOk;
    case VT_NULL:
        return kInvalidNull;
    case VT_BOOL:
        out = v.boolVal ? u"True" : u"False";
        return kOk;
    case VT_DATE:
        if (!DateInRange(v.date)) return kOverflow;
        out = DateToText(v.date);
        return kOk;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        Variant value;
        BuiltinStatus status = DefaultValue(v, value);
        if (status != kOk) return status;
        return ToText(value, out);
    }
    default:
        break;
    }
    if (v.vt == VT_ERROR || (v.vt & VT_ARRAY)) return kTypeMismatch;
    Variant text;
    HRESULT hr = VariantChangeType(&text, &v, VARIANT_NOVALUEPROP, VT_BSTR);
    if (FAILED(hr)) return StatusOf(hr);
    out.assign(text.bstrView());
    return kOk;
}

BuiltinStatus CompareMode(Args args, std::size_t i, int& mode) {
    std::int32_t m = 0;
    BuiltinStatus status = OptionalLong(args, i, kBinaryCompare, m);
    if (status != kOk) return status;
    if (m != kBinaryCompare && m != kTextCompare) return kInvalidCall;
    mode = m;
    return kOk;
}

BuiltinStatus CBool(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_BOOL, result);
}
BuiltinStatus CByte(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_UI1, result);
}
BuiltinStatus CCur(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_CY, result);
}
BuiltinStatus CDbl(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_R8, result);
}
BuiltinStatus CInt(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_I2, result);
}
BuiltinStatus CLng(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_I4, result);
}
BuiltinStatus CSng(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_R4, result);
}
BuiltinStatus CStr(BuiltinContext&, Args args, Variant& result) {
    return ConvertTo(args, VT_BSTR, result);
}

BuiltinStatus CDate(BuiltinContext& context, Args args, Variant& result) {
    DATE date = 0;
    BuiltinStatus status = ToDate(context, args[0], date);
    if (status == kOk) result = Variant::date(date);
    return status;
}

BuiltinStatus Hex(BuiltinContext&, Args args, Variant& result) {
    return RadixText(args, 16, result);
}
BuiltinStatus Oct(BuiltinContext&, Args args, Variant& result) {
    return RadixText(args, 8, result);
}

BuiltinStatus Fix(BuiltinContext&, Args args, Variant& result) {
    if (PassNull(args, result)) return kOk;
    return TruncateNumber(args[0], false, result);
}
BuiltinStatus Int(BuiltinContext&, Args args, Variant& result) {
    if (PassNull(args, result)) return kOk;
    return TruncateNumber(args[0], true, result);
}

BuiltinStatus Round(BuiltinContext&, Args args, Variant& result) {
    std::int32_t places = 0;
    BuiltinStatus status = OptionalLong(args, 1, 0, places);
    if (status != kOk) return status;
    if (places < 0) return kInvalidCall;
    if (PassNull(args, result)) return kOk;
    const Variant& v = args[0];
    switch (v.vt) {
    case VT_EMPTY:
        result = std::int16_t(0);
        return kOk;
    case VT_BOOL: // stays a Boolean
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
        result = v;
        return kOk;
    case VT_R4:
        result = float(RoundDecimal(v.fltVal, places, 7));
        return kOk;
    case VT_CY: {
        if (places >= 4) {
            result = v;
            return kOk;
        }
        std::int64_t unit = 1;
        for (int i = places; i < 4; ++i)
            unit *= 10;
        std::int64_t q = v.cyVal.int64 / unit, r = v.cyVal.int64 % unit;
        std::int64_t twice = 2 * (r < 0 ? -r : r);
        if (twice > unit || (twice == unit && (q & 1))) q += v.cyVal.int64 < 0 ? -1 : 1;
        result = Variant::currency(q * unit);
        return kOk;
    }
    case VT_DATE:
        result = Variant::date(RoundDecimal(v.VARIANT::date, places));
        return kOk;
    default: {
        double d = 0;
        status = ToDouble(v, d);
        if (status != kOk) return status;
        result = RoundDecimal(d, places);
        return kOk;
    }
    }
}

} // namespace vbs::lib

vbs::BuiltinStatus vbs::VariantToText(const VARIANT& value, std::u16string& text) {
    return lib::ToText(value, text);
}

// Value operations of the interpreter (see value.h). Arithmetic ranks the numeric subtypes
// Byte < Integer < Long < 64-bit < Single < Currency < Double; Integer arithmetic that
// overflows moves up to Long, Long to Double, as the language does.
#include "platform/vbscript/value.h"

#include "platform/com/date.h"
#include "platform/com/number_text.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/lexer.h"

#include <cmath>
#include <limits>

namespace vbs {
namespace {

// Resolves references and objects to a plain value held in `holder` when needed.
const VARIANT& Plain(const VARIANT& in, com::Variant& holder) {
    const VARIANT& v = Deref(in);
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        if (!v.pdispVal) RaiseError(kErrObjectNotSet);
        holder = ObjectDefaultValue(v.vt == VT_DISPATCH ? v.pdispVal : nullptr);
        return Deref(holder);
    }
    return v;
}

std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string IntText(std::int64_t n) {
    return Ascii(std::to_string(n));
}

double RoundHalfEven(double d) {
    return std::nearbyint(d); // the default rounding mode is to nearest, ties to even
}

bool ParseNumber(std::u16string_view text, double& out) {
    com::ScannedNumber scanned;
    if (FAILED(com::ScanNumber(text, &scanned))) return false;
    HRESULT hr = com::ScannedToDouble(scanned, &out);
    if (hr == DISP_E_OVERFLOW) RaiseError(kErrOverflow);
    return SUCCEEDED(hr);
}

// Ranks of numeric subtypes for the arithmetic result type.
enum Rank : int {
    kByte = 1,
    kInteger = 2,
    kLong = 3,
    kInt64 = 4,
    kSingle = 5,
    kCurrency = 6,
    kDouble = 7,
    kDate = 8
};

int RankOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_UI1:
        return kByte;
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2:
    case VT_I1:
        return kInteger;
    case VT_I4:
    case VT_UI2:
    case VT_INT:
        return kLong;
    case VT_I8:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8:
        return kInt64;
    case VT_R4:
        return kSingle;
    case VT_CY:
        return kCurrency;
    case VT_R8:
    case VT_BSTR:
    case VT_DECIMAL:
        return kDouble;
    case VT_DATE:
        return kDate;
    case VT_NULL:
        return 0;
    default:
        RaiseError(kErrTypeMismatch);
    }
}

std::int64_t AsInt64(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return 0;
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    case VT_UI1:
        return v.bVal;
    case VT_I1:
        return v.cVal;
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
    case VT_INT:
        return v.lVal;
    case VT_UI4:
    case VT_UINT:
        return v.ulVal;
    case VT_I8:
        return v.llVal;
    case VT_UI8:
        return static_cast<std::int64_t>(v.ullVal);
    default:
        return static_cast<std::int64_t>(ToDouble(v));
    }
}

// An integer result in the smallest type at or above `rank` that holds it (Double past Long
// for the 16/32-bit ranks).
com::Variant IntegerResult(std::int64_t n, int rank) {
    if (rank <= kByte && n >= 0 && n <= 255) return com::Variant(static_cast<std::uint8_t>(n));
    if (rank <= kInteger && n >= -32768 && n <= 32767)
        return com::Variant(static_cast<std::int16_t>(n));
    if (rank <= kLong && n >= INT32_MIN && n <= INT32_MAX)
        return com::Variant(static_cast<std::int32_t>(n));
    if (rank == kInt64) return com::Variant(static_cast<long long>(n));
    return com::Variant(static_cast<double>(n));
}

CY ToCurrency(const VARIANT& v) {
    if (v.vt == VT_CY) return v.cyVal;
    double d = ToDouble(v) * 10000.0;
    if (!(std::fabs(d) < 9.2233720368547758e18)) RaiseError(kErrOverflow);
    return CY{static_cast<std::int64_t>(RoundHalfEven(d))};
}

com::Variant CheckedDouble(double d) {
    if (std::isinf(d)) RaiseError(kErrOverflow);
    return com::Variant(d);
}

com::Variant SingleOrDouble(double d, int rank) {
    if (rank == kSingle) {
        if (std::fabs(d) > std::numeric_limits<float>::max() && !std::isinf(d))
            return CheckedDouble(d);
        return com::Variant(static_cast<float>(d));
    }
    return CheckedDouble(d);
}

com::Variant DateResult(double d) {
    if (d < com::kMinDate || d > com::kMaxDate + 1 || std::isnan(d)) RaiseError(kErrOverflow);
    return com::Variant::date(d);
}

// +, -, *: the result type of two plain numeric operands.
com::Variant Arithmetic(Op op, const VARIANT& a, const VARIANT& b) {
    int ra = RankOf(a), rb = RankOf(b);
    if (ra == 0 || rb == 0) return com::Variant::null();
    int rank = std::max(ra, rb);
    if ((a.vt == VT_BSTR || b.vt == VT_BSTR)) rank = std::max(rank, int(kDouble));
    if (rank == kDate) {
        if (op == Op::Mul) return CheckedDouble(ToDouble(a) * ToDouble(b));
        if (op == Op::Sub && a.vt == VT_DATE && b.vt == VT_DATE)
            return com::Variant(ToDouble(a) - ToDouble(b));
        return DateResult(op == Op::Add ? ToDouble(a) + ToDouble(b) : ToDouble(a) - ToDouble(b));
    }
    if (rank <= kInt64) {
        std::int64_t x = AsInt64(a), y = AsInt64(b), r;
        bool overflow;
        switch (op) {
        case Op::Add:
            overflow = __builtin_add_overflow(x, y, &r);
            break;
        case Op::Sub:
            overflow = __builtin_sub_overflow(x, y, &r);
            break;
        default:
            overflow = __builtin_mul_overflow(x, y, &r);
            break;
        }
        if (overflow) {
            double dx = double(x), dy = double(y);
            return CheckedDouble(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
        }
        return IntegerResult(r, rank);
    }
    // Single with Long or 64-bit integers needs a Double to keep the digits.
    if (rank == kSingle && ((ra >= kLong && ra <= kInt64) || (rb >= kLong && rb <= kInt64)))
        rank = kDouble;
    if (rank == kCurrency) {
        CY x = ToCurrency(a), y = ToCurrency(b);
        std::int64_t r;
        bool overflow;
        if (op == Op::Add) {
            overflow = __builtin_add_overflow(x.int64, y.int64, &r);
        } else if (op == Op::Sub) {
            overflow = __builtin_sub_overflow(x.int64, y.int64, &r);
        } else {
            __int128 p = static_cast<__int128>(x.int64) * y.int64;
            __int128 q = p / 10000, rem = p % 10000;
            // round half to even
            if (rem * 2 > 10000 || (rem * 2 == 10000 && (q & 1))) ++q;
            if (rem * 2 < -10000 || (rem * 2 == -10000 && (q & 1))) --q;
            overflow = q > INT64_MAX || q < INT64_MIN;
            r = static_cast<std::int64_t>(q);
        }
        if (overflow) RaiseError(kErrOverflow);
        return com::Variant::currency(r);
    }
    double x = ToDouble(a), y = ToDouble(b);
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    return SingleOrDouble(r, rank);
}

com::Variant Divide(const VARIANT& a, const VARIANT& b) {
    int ra = RankOf(a), rb = RankOf(b);
    if (ra == 0 || rb == 0) return com::Variant::null();
    double x = ToDouble(a), y = ToDouble(b);
    if (y == 0) RaiseError(x == 0 ? kErrOverflow : kErrDivisionByZero);
    bool single = (ra == kSingle || rb == kSingle) && ra <= kSingle && rb <= kSingle &&
                  ra != kLong && rb != kLong && ra != kInt64 && rb != kInt64;
    return SingleOrDouble(x / y, single ? kSingle : kDouble);
}

// The integer an operand of \, Mod and the bitwise operators becomes, and its rank.
std::int64_t IntegerOperand(const VARIANT& v, int& rank) {
    switch (v.vt) {
    case VT_UI1:
        rank = std::max(rank, int(kByte));
        return v.bVal;
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2:
    case VT_I1:
        rank = std::max(rank, int(kInteger));
        return AsInt64(v);
    case VT_I8:
    case VT_UI8:
    case VT_UI4:
        rank = std::max(rank, int(kInt64));
        return AsInt64(v);
    default:
        rank = std::max(rank, int(kLong));
        return ToLong(v);
    }
}

com::Variant IntegerDivide(Op op, const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_NULL || b.vt == VT_NULL) return com::Variant::null();
    int rank = 0;
    std::int64_t x = IntegerOperand(a, rank), y = IntegerOperand(b, rank);
    if (y == 0) RaiseError(kErrDivisionByZero);
    if (x == INT64_MIN && y == -1) RaiseError(kErrOverflow);
    std::int64_t r = op == Op::IntDiv ? x / y : x % y;
    // Byte \ Byte stays a Byte; Boolean and Empty operands count as Integer.
    return IntegerResult(r, rank);
}

com::Variant Power(const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_NULL || b.vt == VT_NULL) return com::Variant::null();
    double x = ToDouble(a), y = ToDouble(b);
    if (x == 0 && y < 0) RaiseError(kErrDivisionByZero);
    double r = std::pow(x, y);
    if (std::isnan(r)) RaiseError(kErrInvalidCall);
    return CheckedDouble(r);
}

com::Variant Concat(const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_NULL && b.vt == VT_NULL) return com::Variant::null();
    std::u16string s = a.vt == VT_NULL ? std::u16string() : ToText(a);
    if (b.vt != VT_NULL) s += ToText(b);
    return com::Variant(s);
}

bool IsNumericType(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
    case VT_I1:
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
    case VT_DATE:
    case VT_BOOL:
    case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

int Sign(double d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int CompareNumbers(const VARIANT& a, const VARIANT& b) {
    if (a.vt != VT_R8 && a.vt != VT_R4 && a.vt != VT_DATE && a.vt != VT_CY && a.vt != VT_DECIMAL &&
        b.vt != VT_R8 && b.vt != VT_R4 && b.vt != VT_DATE && b.vt != VT_CY && b.vt != VT_DECIMAL) {
        std::int64_t x = AsInt64(a), y = AsInt64(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.vt == VT_R4 && b.vt == VT_R8) || (a.vt == VT_R8 && b.vt == VT_R4)) {
        // A Single meets a Double at the Single's precision: CSng(0.1) = 0.1.
        float x = static_cast<float>(ToDouble(a)), y = static_cast<float>(ToDouble(b));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return Sign(ToDouble(a) - ToDouble(b));
}

int CompareText(std::u16string_view a, std::u16string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int ComparePlain(const VARIANT& a, const VARIANT& b, bool leftConstant, bool rightConstant) {
    if (a.vt == VT_NULL || b.vt == VT_NULL) return 2;
    bool as = a.vt == VT_BSTR, bs = b.vt == VT_BSTR;
    if (as && bs) return CompareText(com::BstrView(a.bstrVal), com::BstrView(b.bstrVal));
    if (a.vt == VT_EMPTY && b.vt == VT_EMPTY) return 0;
    if (as || bs) {
        const VARIANT& text = as ? a : b;
        const VARIANT& other = as ? b : a;
        int flip = as ? 1 : -1;
        if (other.vt == VT_EMPTY) return flip * CompareText(com::BstrView(text.bstrVal), u"");
        if (!IsNumericType(other.vt)) RaiseError(kErrTypeMismatch);
        bool textConstant = as ? leftConstant : rightConstant;
        bool otherConstant = as ? rightConstant : leftConstant;
        if (otherConstant) {
            // A numeric literal against text: the text compares as a number when it is one.
            double d;
            if (ParseNumber(com::BstrView(text.bstrVal), d))
                return flip * Sign(d - ToDouble(other));
            return flip;
        }
        if (textConstant) {
            // Text literal against a number: the number compares as its text.
            return flip * CompareText(com::BstrView(text.bstrVal), ToText(other));
        }
        // A number is less than any text.
        return flip;
    }
    if (!IsNumericType(a.vt) && a.vt != VT_EMPTY) RaiseError(kErrTypeMismatch);
    if (!IsNumericType(b.vt) && b.vt != VT_EMPTY) RaiseError(kErrTypeMismatch);
    return CompareNumbers(a, b);
}

com::Variant BoolResult(bool b) {
    return com::Variant(b);
}

// Logical and bitwise operators. Booleans give Booleans; Null is three-valued.
com::Variant Logical(Op op, const VARIANT& a, const VARIANT& b) {
    bool an = a.vt == VT_NULL, bn = b.vt == VT_NULL;
    if (an || bn) {
        if (an && bn) return com::Variant::null();
        const VARIANT& other = an ? b : a;
        switch (op) {
        case Op::And:
            if (!ToBool(other))
                return other.vt == VT_BOOL ? BoolResult(false) : IntegerResult(0, kInteger);
            return com::Variant::null();
        case Op::Or:
            if (other.vt == VT_BOOL && other.boolVal) return BoolResult(true);
            return com::Variant::null();
        case Op::Imp:
            if (an) {
                if (other.vt == VT_BOOL && other.boolVal) return BoolResult(true);
                return com::Variant::null();
            }
            if (!ToBool(other)) return BoolResult(true);
            return com::Variant::null();
        default:
            return com::Variant::null();
        }
    }
    auto boolish = [](const VARIANT& v) {
        return v.vt == VT_BOOL || (v.vt == VT_BSTR && [&] {
                   std::u16string lower = LowerName(com::BstrView(v.bstrVal));
                   return lower == u"true" || lower == u"false";
               }());
    };
    if (boolish(a) && boolish(b)) {
        bool x = ToBool(a), y = ToBool(b), r = false;
        switch (op) {
        case Op::And:
            r = x && y;
            break;
        case Op::Or:
            r = x || y;
            break;
        case Op::Xor:
            r = x != y;
            break;
        case Op::Eqv:
            r = x == y;
            break;
        case Op::Imp:
            r = !x || y;
            break;
        default:
            break;
        }
        return BoolResult(r);
    }
    int rank = 0;
    std::int64_t x = a.vt == VT_BOOL ? (a.boolVal ? -1 : 0) : IntegerOperand(a, rank);
    std::int64_t y = b.vt == VT_BOOL ? (b.boolVal ? -1 : 0) : IntegerOperand(b, rank);
    if (a.vt == VT_BOOL || b.vt == VT_BOOL) rank = std::max(rank, int(kInteger));
    std::int64_t r = 0;
    switch (op) {
    case Op::And:
        r = x & y;
        break;
    case Op::Or:
        r = x | y;
        break;
    case Op::Xor:
        r = x ^ y;
        break;
    case Op::Eqv:
        r = ~(x ^ y);
        break;
    case Op::Imp:
        r = ~x | y;
        break;
    default:
        break;
    }
    if (rank == kByte) return com::Variant(static_cast<std::uint8_t>(r));
    if (rank == kInteger) return com::Variant(static_cast<std::int16_t>(r));
    if (rank == kInt64) return com::Variant(static_cast<long long>(r));
    return com::Variant(static_cast<std::int32_t>(r));
}

} // namespace

std::u16string DateText(DATE d) {
    auto parts = com::DateToParts(d);
    if (!parts) RaiseError(kErrOverflow);
    auto two = [](int n) {
        std::u16string s = IntText(n);
        return n < 10 ? u"0" + s : s;
    };
    std::u16string date =
        IntText(parts->month) + u"/" + IntText(parts->day) + u"/" + IntText(parts->year);
    int hour12 = parts->hour % 12 == 0 ? 12 : parts->hour % 12;
    std::u16string time = IntText(hour12) + u":" + two(parts->minute) + u":" + two(parts->second) +
                          (parts->hour < 12 ? u" AM" : u" PM");
    bool hasTime = parts->hour || parts->minute || parts->second;
    bool zeroDay = parts->year == 1899 && parts->month == 12 && parts->day == 30;
    if (zeroDay) return time;
    if (!hasTime) return date;
    return date + u" " + time;
}

std::u16string ToText(const VARIANT& in) {
    com::Variant holder;
    const VARIANT& v = Plain(in, holder);
    switch (v.vt) {
    case VT_BSTR:
        return std::u16string(com::BstrView(v.bstrVal));
    case VT_EMPTY:
        return {};
    case VT_NULL:
        RaiseError(kErrInvalidNull);
    case VT_BOOL:
        return v.boolVal ? u"True" : u"False";
    case VT_R4:
        return Ascii(com::FormatReal(v.fltVal, 7));
    case VT_R8:
        return Ascii(com::FormatReal(v.dblVal, 15));
    case VT_CY:
        return Ascii(com::FormatCurrency(v.cyVal));
    case VT_DATE:
        return DateText(v.date);
    case VT_DECIMAL: {
        com::Variant d = com::Variant(v).convertedTo(VT_R8);
        return Ascii(com::FormatReal(d.dblVal, 15));
    }
    case VT_UI8:
        return Ascii(std::to_string(v.ullVal));
    case VT_ERROR:
        if (v.scode == DISP_E_PARAMNOTFOUND) RaiseError(kErrTypeMismatch);
        return u"Error " + IntText(ErrorNumberOfHresult(v.scode));
    default:
        if (IsNumericType(v.vt)) return IntText(AsInt64(v));
        RaiseError(kErrTypeMismatch);
    }
}

double ToDouble(const VARIANT& in) {
    com::Variant holder;
    const VARIANT& v = Plain(in, holder);
    switch (v.vt) {
    case VT_R8:
        return v.dblVal;
    case VT_R4:
        return v.fltVal;
    case VT_DATE:
        return v.date;
    case VT_CY:
        return static_cast<double>(v.cyVal.int64) / 10000.0;
    case VT_EMPTY:
        return 0;
    case VT_NULL:
        RaiseError(kErrInvalidNull);
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    case VT_UI8:
        return static_cast<double>(v.ullVal);
    case VT_BSTR: {
        double d;
        if (!ParseNumber(com::BstrView(v.bstrVal), d)) RaiseError(kErrTypeMismatch);
        return d;
    }
    case VT_DECIMAL:
        return com::Variant(v).convertedTo(VT_R8).dblVal;
    default:
        if (IsNumericType(v.vt)) return static_cast<double>(AsInt64(v));
        RaiseError(kErrTypeMismatch);
    }
}

std::int64_t ToInt64(const VARIANT& in) {
    const VARIANT& v = Deref(in);
    switch (v.vt) {
    case VT_I2:
        return v.iVal;
    case VT_I4:
        return v.lVal;
    case VT_I8:
        return v.llVal;
    case VT_UI1:
        return v.bVal;
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    case VT_EMPTY:
        return 0;
    default:
        break;
    }
    double d = RoundHalfEven(ToDouble(v));
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) RaiseError(kErrOverflow);
    return static_cast<std::int64_t>(d);
}

std::int32_t ToLong(const VARIANT& in) {
    const VARIANT& v = Deref(in);
    if (v.vt == VT_I4) return v.lVal;
    if (v.vt == VT_I2) return v.iVal;
    std::int64_t n = ToInt64(v);
    if (n < INT32_MIN || n > INT32_MAX) RaiseError(kErrOverflow);
    return static_cast<std::int32_t>(n);
}

std::int16_t ToInteger(const VARIANT& in) {
    std::int64_t n = ToInt64(in);
    if (n < -32768 || n > 32767) RaiseError(kErrOverflow);
    return static_cast<std::int16_t>(n);
}

bool ToBool(const VARIANT& in) {
    com::Variant holder;
    const VARIANT& v = Plain(in, holder);
    switch (v.vt) {
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_EMPTY:
        return false;
    case VT_NULL:
        RaiseError(kErrInvalidNull);
    case VT_BSTR: {
        std::u16string lower = LowerName(com::BstrView(v.bstrVal));
        if (lower == u"true" || lower == u"#true#") return true;
        if (lower == u"false" || lower == u"#false#") return false;
        double d;
        if (!ParseNumber(com::BstrView(v.bstrVal), d)) RaiseError(kErrTypeMismatch);
        return d != 0;
    }
    case VT_I2:
        return v.iVal != 0;
    case VT_I4:
        return v.lVal != 0;
    default:
        return ToDouble(v) != 0;
    }
}

bool IsTrue(const VARIANT& in) {
    const VARIANT& v = Deref(in);
    if (v.vt == VT_BOOL) return v.boolVal != 0;
    if (v.vt == VT_NULL) return false;
    return ToBool(v);
}

com::Variant BinaryOp(Op op, const VARIANT& ain, const VARIANT& bin, bool leftConstant,
                      bool rightConstant) {
    com::Variant ha, hb;
    const VARIANT& a = Plain(ain, ha);
    const VARIANT& b = Plain(bin, hb);
    if ((a.vt & VT_ARRAY) || (b.vt & VT_ARRAY)) RaiseError(kErrTypeMismatch);
    switch (op) {
    case Op::Add:
        if (a.vt == VT_BSTR && b.vt == VT_BSTR) return Concat(a, b);
        if (a.vt == VT_BSTR && b.vt == VT_EMPTY) return com::Variant(a);
        if (b.vt == VT_BSTR && a.vt == VT_EMPTY) return com::Variant(b);
        return Arithmetic(op, a, b);
    case Op::Sub:
    case Op::Mul:
        return Arithmetic(op, a, b);
    case Op::Div:
        return Divide(a, b);
    case Op::IntDiv:
    case Op::Mod:
        return IntegerDivide(op, a, b);
    case Op::Pow:
        return Power(a, b);
    case Op::Concat:
        return Concat(a, b);
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
        int c = ComparePlain(a, b, leftConstant, rightConstant);
        if (c == 2) return com::Variant::null();
        bool r = op == Op::Eq   ? c == 0
                 : op == Op::Ne ? c != 0
                 : op == Op::Lt ? c < 0
                 : op == Op::Gt ? c > 0
                 : op == Op::Le ? c <= 0
                                : c >= 0;
        return com::Variant(r);
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Eqv:
    case Op::Imp:
        return Logical(op, a, b);
    default:
        RaiseError(kErrTypeMismatch);
    }
}

com::Variant UnaryOp(Op op, const VARIANT& ain) {
    com::Variant holder;
    const VARIANT& a = Plain(ain, holder);
    if (a.vt == VT_NULL) return com::Variant::null();
    if (a.vt & VT_ARRAY) RaiseError(kErrTypeMismatch);
    if (op == Op::Not) {
        switch (a.vt) {
        case VT_BOOL:
            return com::Variant(!a.boolVal);
        case VT_UI1:
            return com::Variant(static_cast<std::uint8_t>(~a.bVal));
        case VT_EMPTY:
        case VT_I2:
            return com::Variant(static_cast<std::int16_t>(~AsInt64(a)));
        case VT_I8:
            return com::Variant(static_cast<long long>(~a.llVal));
        case VT_BSTR: {
            std::u16string lower = LowerName(com::BstrView(a.bstrVal));
            if (lower == u"true" || lower == u"false" || lower == u"#true#" || lower == u"#false#")
                return com::Variant(!ToBool(a));
            return com::Variant(static_cast<std::int32_t>(~ToLong(a)));
        }
        default:
            return com::Variant(static_cast<std::int32_t>(~ToLong(a)));
        }
    }
    // Negation.
    switch (a.vt) {
    case VT_EMPTY:
        return com::Variant(static_cast<std::int16_t>(0));
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return IntegerResult(-AsInt64(a), a.vt == VT_I4 ? kLong : kInteger);
    case VT_I8:
        if (a.llVal == INT64_MIN) return com::Variant(-static_cast<double>(a.llVal));
        return com::Variant(static_cast<long long>(-a.llVal));
    case VT_R4:
        return com::Variant(-a.fltVal);
    case VT_CY:
        if (a.cyVal.int64 == INT64_MIN) RaiseError(kErrOverflow);
        return com::Variant::currency(-a.cyVal.int64);
    case VT_DATE:
        return DateResult(-a.date);
    default:
        return CheckedDouble(-ToDouble(a));
    }
}

bool SameObjects(const VARIANT& ain, const VARIANT& bin) {
    const VARIANT& a = Deref(ain);
    const VARIANT& b = Deref(bin);
    auto isObj = [](const VARIANT& v) { return v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN; };
    if (!isObj(a) || !isObj(b)) RaiseError(kErrObjectRequired);
    if (!a.punkVal || !b.punkVal) return a.punkVal == b.punkVal;
    return com::SameObject(a.punkVal, b.punkVal);
}

int CompareValues(const VARIANT& ain, const VARIANT& bin, bool leftConstant, bool rightConstant) {
    com::Variant ha, hb;
    return ComparePlain(Plain(ain, ha), Plain(bin, hb), leftConstant, rightConstant);
}

} // namespace vbs

// The conversion matrix: DbValue into bound types and back. Integers and reals convert among each
// other when the value fits (a fraction never goes silently into an integer); text converts to
// numbers only when the whole text is one number; dates come from ISO text.
#include "platform/dbprov/data_convert.h"

#include "platform/com/bstr.h"
#include "platform/com/date.h"
#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace dbprov {

namespace {

enum class Family { Integer, Real, Bool, Currency, Date, Text, Bytes, Guid, Variant, None };

Family familyOf(DBTYPE t) {
    switch (t) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
    case DBTYPE_ERROR:
    case DBTYPE_HCHAPTER: // a chapter handle is a number
        return Family::Integer;
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_DECIMAL:
    case DBTYPE_NUMERIC:
    case DBTYPE_VARNUMERIC:
        return Family::Real;
    case DBTYPE_BOOL:
        return Family::Bool;
    case DBTYPE_CY:
        return Family::Currency;
    case DBTYPE_DATE:
    case DBTYPE_DBDATE:
    case DBTYPE_DBTIME:
    case DBTYPE_DBTIMESTAMP:
    case DBTYPE_FILETIME:
        return Family::Date;
    case DBTYPE_STR:
    case DBTYPE_WSTR:
    case DBTYPE_BSTR:
        return Family::Text;
    case DBTYPE_BYTES:
        return Family::Bytes;
    case DBTYPE_GUID:
        return Family::Guid;
    case DBTYPE_VARIANT:
        return Family::Variant;
    default:
        return Family::None;
    }
}

bool isNumeric(Family f) {
    return f == Family::Integer || f == Family::Real || f == Family::Bool || f == Family::Currency;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool parseInteger(std::string_view s, std::int64_t* out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parseReal(std::string_view s, double* out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, std::chars_format::general);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(*out);
}

// The value as a number: integers stay exact; text must be one number.
struct Number {
    bool isInteger = false;
    std::int64_t i = 0;
    double r = 0;
};

DBSTATUS numberOf(const DbValue& v, Number* n) {
    switch (v.kind) {
    case DbValue::Kind::Integer:
        n->isInteger = true;
        n->i = v.integer;
        n->r = double(v.integer);
        return DBSTATUS_S_OK;
    case DbValue::Kind::Real:
        n->r = v.real;
        return DBSTATUS_S_OK;
    case DbValue::Kind::Text:
        if (parseInteger(v.bytes, &n->i)) {
            n->isInteger = true;
            n->r = double(n->i);
            return DBSTATUS_S_OK;
        }
        return parseReal(v.bytes, &n->r) ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

template <class T> DBSTATUS storeInteger(const Number& n, void* dst) {
    std::int64_t i = n.i;
    if (!n.isInteger) {
        if (std::trunc(n.r) != n.r) return DBSTATUS_E_CANTCONVERTVALUE;
        if (n.r < -9.2233720368547758e18 || n.r >= 9.2233720368547758e18)
            return DBSTATUS_E_DATAOVERFLOW;
        i = static_cast<std::int64_t>(n.r);
    }
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (i < 0) return DBSTATUS_E_SIGNMISMATCH;
    } else if constexpr (std::is_unsigned_v<T>) {
        if (i < 0) return DBSTATUS_E_SIGNMISMATCH;
        if (std::uint64_t(i) > std::numeric_limits<T>::max()) return DBSTATUS_E_DATAOVERFLOW;
    } else {
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
            return DBSTATUS_E_DATAOVERFLOW;
    }
    T value = static_cast<T>(i);
    std::memcpy(dst, &value, sizeof value);
    return DBSTATUS_S_OK;
}

// Only the integers 0 and 1 are booleans: any other value (2, 0.5, 'yes') read as one would
// come back as another value.
DBSTATUS toBool(const DbValue& v, void* dst) {
    if (v.kind != DbValue::Kind::Integer || (v.integer != 0 && v.integer != 1))
        return DBSTATUS_E_CANTCONVERTVALUE;
    const bool b = v.integer != 0;
    VARIANT_BOOL vb = b ? VARIANT_TRUE : VARIANT_FALSE;
    std::memcpy(dst, &vb, sizeof vb);
    return DBSTATUS_S_OK;
}

bool readDigits(std::string_view s, std::size_t at, std::size_t n, int* out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    *out = v;
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// hh:mm:ss[.fraction] at s; fraction in billionths.
bool parseClock(std::string_view s, int* h, int* m, int* sec, std::uint32_t* fraction) {
    if (!readDigits(s, 0, 2, h) || s.size() < 8 || s[2] != ':' || !readDigits(s, 3, 2, m) ||
        s[5] != ':' || !readDigits(s, 6, 2, sec))
        return false;
    *fraction = 0;
    std::size_t at = 8;
    if (at < s.size()) {
        if (s[at] != '.' || at + 1 == s.size()) return false;
        std::uint32_t scale = 100000000;
        for (++at; at < s.size(); ++at) {
            if (s[at] < '0' || s[at] > '9') return false;
            *fraction += std::uint32_t(s[at] - '0') * scale;
            scale /= 10;
        }
    }
    return *h < 24 && *m < 60 && *sec < 60;
}

bool parseDay(std::string_view s, int* y, int* mo, int* d) {
    if (s.size() < 10 || !readDigits(s, 0, 4, y) || s[4] != '-' || !readDigits(s, 5, 2, mo) ||
        s[7] != '-' || !readDigits(s, 8, 2, d))
        return false;
    return *mo >= 1 && *mo <= 12 && *d >= 1 && *d <= daysInMonth(*y, *mo);
}

void put2(std::string& out, int v) {
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
}

DBSTATUS toDateType(const DbValue& v, DBTYPE bound, void* dst) {
    if (v.kind != DbValue::Kind::Text) return DBSTATUS_E_CANTCONVERTVALUE;
    std::string_view text = trimmed(v.bytes);
    switch (bound) {
    case DBTYPE_DBTIMESTAMP: {
        auto ts = parseTimestamp(text);
        if (!ts) return DBSTATUS_E_CANTCONVERTVALUE;
        std::memcpy(dst, &*ts, sizeof *ts);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBDATE: {
        auto d = parseDbDate(text);
        if (!d) return DBSTATUS_E_CANTCONVERTVALUE;
        std::memcpy(dst, &*d, sizeof *d);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBTIME: {
        auto t = parseDbTime(text);
        if (!t) return DBSTATUS_E_CANTCONVERTVALUE;
        std::memcpy(dst, &*t, sizeof *t);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DATE: {
        auto ts = parseTimestamp(text);
        if (!ts) return DBSTATUS_E_CANTCONVERTVALUE;
        com::DateParts parts{ts->year,
                             ts->month,
                             ts->day,
                             ts->hour,
                             ts->minute,
                             ts->second,
                             int(ts->fraction / 1000000)};
        auto date = com::DateFromParts(parts);
        if (!date) return DBSTATUS_E_DATAOVERFLOW;
        std::memcpy(dst, &*date, sizeof(DATE));
        return DBSTATUS_S_OK;
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

// Copies text into a terminated buffer of cbMaxLen bytes, cutting at a character boundary.
DBSTATUS toNarrowText(const std::string& text, void* dst, DBLENGTH cbMaxLen, DBLENGTH* length) {
    *length = text.size();
    if (cbMaxLen == 0) return text.empty() ? DBSTATUS_S_OK : DBSTATUS_S_TRUNCATED;
    std::size_t n = std::min<std::size_t>(text.size(), cbMaxLen - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(dst, text.data(), n);
    static_cast<char*>(dst)[n] = 0;
    return n < text.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

DBSTATUS toWideText(const std::string& text, void* dst, DBLENGTH cbMaxLen, DBLENGTH* length) {
    if (isAscii(text)) { // the common case, widened in place without a temporary
        *length = text.size() * sizeof(char16_t);
        std::size_t room = cbMaxLen / sizeof(char16_t);
        if (room == 0) return text.empty() ? DBSTATUS_S_OK : DBSTATUS_S_TRUNCATED;
        std::size_t n = std::min<std::size_t>(text.size(), room - 1);
        auto* out = static_cast<char16_t*>(dst);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(text[i]);
        out[n] = 0;
        return n < text.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
    }
    // Bytes that are not UTF-8 have no wide form: they would come back as other characters.
    if (!com::IsValidUtf8(text)) return DBSTATUS_E_CANTCONVERTVALUE;
    std::u16string wide = com::Utf8ToUtf16(text);
    *length = wide.size() * sizeof(char16_t);
    std::size_t room = cbMaxLen / sizeof(char16_t);
    if (room == 0) return wide.empty() ? DBSTATUS_S_OK : DBSTATUS_S_TRUNCATED;
    std::size_t n = std::min<std::size_t>(wide.size(), room - 1);
    if (n < wide.size() && n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
    auto* out = static_cast<char16_t*>(dst);
    std::memcpy(out, wide.data(), n * sizeof(char16_t));
    out[n] = 0;
    return n < wide.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
}

DBSTATUS toVariant(const DbValue& v, void* dst) {
    com::Variant value;
    switch (v.kind) {
    case DbValue::Kind::Integer:
        value = com::Variant(static_cast<long long>(v.integer));
        break;
    case DbValue::Kind::Real:
        value = com::Variant(v.real);
        break;
    case DbValue::Kind::Text:
        value = com::Variant::fromUtf8(v.bytes);
        break;
    case DbValue::Kind::Blob: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, std::uint32_t(v.bytes.size()));
        if (!array) return DBSTATUS_E_CANTCONVERTVALUE;
        void* data = nullptr;
        if (!v.bytes.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::memcpy(data, v.bytes.data(), v.bytes.size());
            SafeArrayUnaccessData(array);
        }
        auto* out = static_cast<VARIANT*>(dst);
        VariantInit(out);
        out->vt = VARTYPE(VT_ARRAY | VT_UI1);
        out->parray = array;
        return DBSTATUS_S_OK;
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
    auto* out = static_cast<VARIANT*>(dst);
    VariantInit(out);
    VARIANT raw = value;
    std::memcpy(out, &raw, sizeof raw);
    std::memset(static_cast<VARIANT*>(&value), 0, sizeof(VARIANT)); // ownership moved to dst
    return DBSTATUS_S_OK;
}

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

std::optional<bool> parseBooleanText(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // The text begins `word` and is at least `least` characters long ("o" could be on or off).
    auto cutFrom = [&](std::string_view word, std::size_t least) {
        if (text.size() < least || text.size() > word.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((text[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (text == "1" || cutFrom("true", 1) || cutFrom("yes", 1) || cutFrom("on", 2)) return true;
    if (text == "0" || cutFrom("false", 1) || cutFrom("no", 1) || cutFrom("off", 2)) return false;
    return std::nullopt;
}

bool isFixedLengthType(DBTYPE type) {
    return fixedSizeOf(type) != 0;
}

DBLENGTH fixedSizeOf(DBTYPE type) {
    switch (type) {
    case DBTYPE_I1:
    case DBTYPE_UI1:
        return 1;
    case DBTYPE_I2:
    case DBTYPE_UI2:
    case DBTYPE_BOOL:
        return 2;
    case DBTYPE_I4:
    case DBTYPE_UI4:
    case DBTYPE_R4:
    case DBTYPE_ERROR:
        return 4;
    case DBTYPE_I8:
    case DBTYPE_UI8:
    case DBTYPE_R8:
    case DBTYPE_CY:
    case DBTYPE_DATE:
    case DBTYPE_FILETIME:
        return 8;
    case DBTYPE_HCHAPTER:
        return sizeof(HCHAPTER);
    case DBTYPE_BSTR:
        return sizeof(BSTR);
    case DBTYPE_DBDATE:
        return sizeof(DBDATE);
    case DBTYPE_DBTIME:
        return sizeof(DBTIME);
    case DBTYPE_DBTIMESTAMP:
        return sizeof(DBTIMESTAMP);
    case DBTYPE_GUID:
        return sizeof(GUID);
    case DBTYPE_VARIANT:
        return sizeof(VARIANT);
    case DBTYPE_DECIMAL:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

bool isConversionSupported(DBTYPE column, DBTYPE bound) {
    if (bound & (DBTYPE_BYREF | DBTYPE_ARRAY | DBTYPE_VECTOR | DBTYPE_RESERVED)) return false;
    const Family from = familyOf(column), to = familyOf(bound);
    if (to == Family::None || from == Family::None) return false;
    // Decimal structures are not filled by this layer; they are read as text.
    if (bound == DBTYPE_DECIMAL || bound == DBTYPE_NUMERIC || bound == DBTYPE_VARNUMERIC ||
        bound == DBTYPE_FILETIME)
        return false;
    if (to == Family::Text || to == Family::Variant || from == Family::Text ||
        from == Family::Variant)
        return true;
    if (isNumeric(from) && isNumeric(to)) return true;
    if (from == Family::Date && to == Family::Date) return true;
    if (from == to) return true;
    return false;
}

std::string textOf(const DbValue& v) {
    switch (v.kind) {
    case DbValue::Kind::Integer: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.integer);
        return std::string(buf, r.ptr);
    }
    case DbValue::Kind::Real: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v.real);
        return std::string(buf, r.ptr);
    }
    case DbValue::Kind::Text:
        return v.bytes;
    case DbValue::Kind::Blob:
        return hexOf(v.bytes);
    default:
        return {};
    }
}

DBSTATUS convertToBinding(const DbValue& v, DBTYPE bound, void* dst, DBLENGTH cbMaxLen,
                          DBLENGTH* length) {
    DBLENGTH ignored = 0;
    if (!length) length = &ignored;
    *length = 0;
    if (v.isNull()) return DBSTATUS_S_ISNULL;
    const DBLENGTH fixed = fixedSizeOf(bound);
    if (fixed) *length = fixed;
    Number n;
    switch (bound) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
    case DBTYPE_ERROR:
    case DBTYPE_HCHAPTER: {
        if (DBSTATUS s = numberOf(v, &n)) return s;
        switch (bound) {
        case DBTYPE_I1:
            return storeInteger<std::int8_t>(n, dst);
        case DBTYPE_I2:
            return storeInteger<std::int16_t>(n, dst);
        case DBTYPE_I4:
        case DBTYPE_ERROR:
            return storeInteger<std::int32_t>(n, dst);
        case DBTYPE_I8:
            return storeInteger<std::int64_t>(n, dst);
        case DBTYPE_UI1:
            return storeInteger<std::uint8_t>(n, dst);
        case DBTYPE_UI2:
            return storeInteger<std::uint16_t>(n, dst);
        case DBTYPE_UI4:
            return storeInteger<std::uint32_t>(n, dst);
        default:
            return storeInteger<std::uint64_t>(n, dst);
        }
    }
    case DBTYPE_R8: {
        if (DBSTATUS s = numberOf(v, &n)) return s;
        std::memcpy(dst, &n.r, sizeof n.r);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_R4: {
        if (DBSTATUS s = numberOf(v, &n)) return s;
        if (std::fabs(n.r) > std::numeric_limits<float>::max()) return DBSTATUS_E_DATAOVERFLOW;
        float f = static_cast<float>(n.r);
        std::memcpy(dst, &f, sizeof f);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_CY: {
        if (DBSTATUS s = numberOf(v, &n)) return s;
        double scaled = n.isInteger ? double(n.i) * kCyScale : std::round(n.r * kCyScale);
        if (std::fabs(scaled) >= 9.2233720368547758e18) return DBSTATUS_E_DATAOVERFLOW;
        CY cy{n.isInteger ? n.i * kCyScale : static_cast<std::int64_t>(scaled)};
        std::memcpy(dst, &cy, sizeof cy);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BOOL:
        return toBool(v, dst);
    case DBTYPE_DATE:
    case DBTYPE_DBDATE:
    case DBTYPE_DBTIME:
    case DBTYPE_DBTIMESTAMP:
        return toDateType(v, bound, dst);
    case DBTYPE_GUID: {
        if (v.kind != DbValue::Kind::Text) return DBSTATUS_E_CANTCONVERTVALUE;
        auto g = com::GuidFromString(trimmed(v.bytes));
        if (!g) return DBSTATUS_E_CANTCONVERTVALUE;
        std::memcpy(dst, &*g, sizeof(GUID));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_STR:
        if (v.kind == DbValue::Kind::Text) return toNarrowText(v.bytes, dst, cbMaxLen, length);
        return toNarrowText(textOf(v), dst, cbMaxLen, length);
    case DBTYPE_WSTR:
        if (v.kind == DbValue::Kind::Text) return toWideText(v.bytes, dst, cbMaxLen, length);
        return toWideText(textOf(v), dst, cbMaxLen, length);
    case DBTYPE_BSTR: {
        BSTR b = com::BstrFromUtf8(textOf(v));
        std::memcpy(dst, &b, sizeof b);
        *length = sizeof(BSTR);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BYTES: {
        if (v.kind != DbValue::Kind::Blob && v.kind != DbValue::Kind::Text)
            return DBSTATUS_E_CANTCONVERTVALUE;
        *length = v.bytes.size();
        std::size_t n2 = std::min<std::size_t>(v.bytes.size(), cbMaxLen);
        std::memcpy(dst, v.bytes.data(), n2);
        return n2 < v.bytes.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
    }
    case DBTYPE_VARIANT:
        return toVariant(v, dst);
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

DBSTATUS convertFromBinding(DBTYPE bound, const void* src, const DBLENGTH* length,
                            DBLENGTH cbMaxLen, DbValue* out) {
    auto read = [&](auto sample) {
        decltype(sample) v;
        std::memcpy(&v, src, sizeof v);
        return v;
    };
    switch (bound) {
    case DBTYPE_I1:
        *out = DbValue::fromInteger(read(std::int8_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_I2:
        *out = DbValue::fromInteger(read(std::int16_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_I4:
    case DBTYPE_ERROR:
        *out = DbValue::fromInteger(read(std::int32_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_I8:
        *out = DbValue::fromInteger(read(std::int64_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_UI1:
        *out = DbValue::fromInteger(read(std::uint8_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_UI2:
        *out = DbValue::fromInteger(read(std::uint16_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_UI4:
        *out = DbValue::fromInteger(read(std::uint32_t{}));
        return DBSTATUS_S_OK;
    case DBTYPE_UI8: {
        std::uint64_t u = read(std::uint64_t{});
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return DBSTATUS_E_DATAOVERFLOW;
        *out = DbValue::fromInteger(std::int64_t(u));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_R4:
        *out = DbValue::fromReal(read(float{}));
        return DBSTATUS_S_OK;
    // NaN and the infinities too, as for R4: the row source knows whether its database keeps them.
    case DBTYPE_R8:
        *out = DbValue::fromReal(read(double{}));
        return DBSTATUS_S_OK;
    case DBTYPE_CY: {
        CY cy = read(CY{});
        if (cy.int64 % kCyScale == 0)
            *out = DbValue::fromInteger(cy.int64 / kCyScale);
        else
            *out = DbValue::fromReal(double(cy.int64) / kCyScale);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BOOL:
        *out = DbValue::fromInteger(read(VARIANT_BOOL{}) != 0 ? 1 : 0);
        return DBSTATUS_S_OK;
    case DBTYPE_DBTIMESTAMP:
        *out = DbValue::fromText(formatTimestamp(read(DBTIMESTAMP{})));
        return DBSTATUS_S_OK;
    case DBTYPE_DBDATE: {
        DBDATE d = read(DBDATE{});
        DBTIMESTAMP ts{d.year, d.month, d.day, 0, 0, 0, 0};
        *out = DbValue::fromText(formatTimestamp(ts).substr(0, 10));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBTIME: {
        DBTIME t = read(DBTIME{});
        if (t.hour > 23 || t.minute > 59 || t.second > 59) return DBSTATUS_E_CANTCONVERTVALUE;
        std::string s;
        put2(s, t.hour);
        s += ':';
        put2(s, t.minute);
        s += ':';
        put2(s, t.second);
        *out = DbValue::fromText(s);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DATE: {
        auto parts = com::DateToParts(read(DATE{}));
        if (!parts) return DBSTATUS_E_CANTCONVERTVALUE;
        DBTIMESTAMP ts{std::int16_t(parts->year),
                       std::uint16_t(parts->month),
                       std::uint16_t(parts->day),
                       std::uint16_t(parts->hour),
                       std::uint16_t(parts->minute),
                       std::uint16_t(parts->second),
                       std::uint32_t(parts->millisecond) * 1000000u};
        *out = DbValue::fromText(formatTimestamp(ts));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_GUID:
        *out = DbValue::fromText(com::GuidToString(read(GUID{})));
        return DBSTATUS_S_OK;
    case DBTYPE_STR: {
        const char* p = static_cast<const char*>(src);
        std::size_t n = length ? std::min<std::size_t>(*length, cbMaxLen) : strnlen(p, cbMaxLen);
        *out = DbValue::fromText(std::string_view(p, n));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_WSTR: {
        const char16_t* p = static_cast<const char16_t*>(src);
        std::size_t room = cbMaxLen / sizeof(char16_t);
        std::size_t n = 0;
        if (length) {
            n = std::min<std::size_t>(*length / sizeof(char16_t), room);
        } else {
            while (n < room && p[n])
                ++n;
        }
        *out = DbValue::fromText(com::Utf16ToUtf8(std::u16string_view(p, n)));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BSTR: {
        BSTR b = read(BSTR{});
        *out = DbValue::fromText(com::BstrToUtf8(b));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BYTES: {
        std::size_t n = length ? std::min<std::size_t>(*length, cbMaxLen) : cbMaxLen;
        *out = DbValue::fromBlob(std::string_view(static_cast<const char*>(src), n));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_VARIANT: {
        const VARIANT* v = static_cast<const VARIANT*>(src);
        if (v->vt == VT_EMPTY || v->vt == VT_NULL) {
            *out = DbValue::null();
            return DBSTATUS_S_OK;
        }
        if (v->vt == (VT_ARRAY | VT_UI1) && v->parray) {
            std::int32_t lower = 0, upper = -1;
            SafeArrayGetLBound(v->parray, 1, &lower);
            SafeArrayGetUBound(v->parray, 1, &upper);
            void* data = nullptr;
            if (FAILED(SafeArrayAccessData(v->parray, &data))) return DBSTATUS_E_CANTCONVERTVALUE;
            *out = DbValue::fromBlob(
                std::string_view(static_cast<const char*>(data), std::size_t(upper - lower + 1)));
            SafeArrayUnaccessData(v->parray);
            return DBSTATUS_S_OK;
        }
        com::Variant copy(*v);
        if (v->vt == VT_BSTR) {
            *out = DbValue::fromText(com::BstrToUtf8(v->bstrVal));
            return DBSTATUS_S_OK;
        }
        if (v->vt == VT_R4 || v->vt == VT_R8) {
            if (FAILED(VariantChangeType(&copy, &copy, 0, VT_R8)))
                return DBSTATUS_E_CANTCONVERTVALUE;
            *out = DbValue::fromReal(copy.dblVal);
            return DBSTATUS_S_OK;
        }
        if (v->vt == VT_DATE) return convertFromBinding(DBTYPE_DATE, &v->date, nullptr, 8, out);
        if (SUCCEEDED(VariantChangeType(&copy, &copy, 0, VT_I8))) {
            *out = DbValue::fromInteger(copy.llVal);
            return DBSTATUS_S_OK;
        }
        if (SUCCEEDED(VariantChangeType(&copy, &copy, 0, VT_BSTR))) {
            *out = DbValue::fromText(com::BstrToUtf8(copy.bstrVal));
            return DBSTATUS_S_OK;
        }
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

std::string formatTimestamp(const DBTIMESTAMP& ts) {
    std::string out;
    char year[8];
    auto r = std::to_chars(year, year + sizeof year, int(ts.year));
    std::string y(year, r.ptr);
    while (y.size() < 4)
        y.insert(y.begin(), '0');
    out += y;
    out += '-';
    put2(out, ts.month);
    out += '-';
    put2(out, ts.day);
    out += ' ';
    put2(out, ts.hour);
    out += ':';
    put2(out, ts.minute);
    out += ':';
    put2(out, ts.second);
    if (ts.fraction) {
        std::string digits = std::to_string(1000000000u + ts.fraction % 1000000000u).substr(1);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.';
        out += digits;
    }
    return out;
}

std::optional<DBTIMESTAMP> parseTimestamp(std::string_view text) {
    text = trimmed(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::uint32_t fraction = 0;
    if (!parseDay(text, &y, &mo, &d)) return std::nullopt;
    if (text.size() > 10) {
        if (text[10] != ' ' && text[10] != 'T') return std::nullopt;
        std::string_view clock = text.substr(11);
        if (clock.size() == 5) { // hh:mm
            if (!readDigits(clock, 0, 2, &h) || clock[2] != ':' || !readDigits(clock, 3, 2, &mi) ||
                h > 23 || mi > 59)
                return std::nullopt;
        } else if (!parseClock(clock, &h, &mi, &s, &fraction)) {
            return std::nullopt;
        }
    }
    return DBTIMESTAMP{std::int16_t(y),   std::uint16_t(mo), std::uint16_t(d), std::uint16_t(h),
                       std::uint16_t(mi), std::uint16_t(s),  fraction};
}

std::optional<DBDATE> parseDbDate(std::string_view text) {
    auto ts = parseTimestamp(text);
    if (!ts || ts->hour || ts->minute || ts->second || ts->fraction) return std::nullopt;
    return DBDATE{ts->year, ts->month, ts->day};
}

std::optional<DBTIME> parseDbTime(std::string_view text) {
    text = trimmed(text);
    int h = 0, m = 0, s = 0;
    std::uint32_t fraction = 0;
    if (!parseClock(text, &h, &m, &s, &fraction)) return std::nullopt;
    return DBTIME{std::uint16_t(h), std::uint16_t(m), std::uint16_t(s)};
}

} // namespace dbprov

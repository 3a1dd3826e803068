// Conversions of cells: to integers and reals (rbtoint, rbtoint64, rbtodouble), to their text
// (rbstrconv, rbstring), in place to another type code (rbchangetype), and the locale-free
// number readers atofinf and rbscanpoint. A text converts to a number only when it is one, and
// 64-bit integers convert to reals; a value that does not fit an integer class is refused.
#include "core/values/memory.h"
#include "core/values/resbuf.h"
#include "core/values/value_numbers.h"
#include "core/values/value_text.h"

#include <cmath>
#include <cstring>

namespace {

std::string_view textOf(const resbuf* rb) {
    return rb->resval.rstring ? std::string_view(rb->resval.rstring) : std::string_view();
}

bool isTNil(const resbuf* rb, int& v) {
    if (rb->restype == 5021) return v = 1, true;
    if (rb->restype == 5019) return v = 0, true;
    return false;
}

} // namespace

bool rbtoint(const resbuf* rb, std::int32_t* out, bool allowReals, bool allowTNil, bool allowText) {
    if (!rb) return false;
    std::int32_t v;
    const auto& x = rb->resval;
    switch (rbclass(rb->restype)) {
    case 5010:
        v = x.rlong;
        break;
    case 5003:
        v = x.rint;
        break;
    case 5006: // a 64-bit value that does not fit is refused rather than cut to its low half
        if (x.rlong64 < INT32_MIN || x.rlong64 > INT32_MAX) return false;
        v = std::int32_t(x.rlong64);
        break;
    case 5001:
        if (!allowReals || !rbnum::truncateReal(x.rreal, v)) return false;
        break;
    case 5093:
        if (!allowReals || !rbnum::truncateReal(double(x.rfloat), v)) return false;
        break;
    case 5005:
        if (!allowText || !rbnum::parseIntOrReal(textOf(rb), v)) return false;
        break;
    default: {
        int tn;
        if (!allowTNil || !isTNil(rb, tn)) return false;
        v = tn;
        break;
    }
    }
    if (out) *out = v;
    return true;
}

bool rbtoint64(const resbuf* rb, std::int64_t* out, bool allowReals, bool allowTNil,
               bool allowText) {
    if (!rb) return false;
    std::int64_t v;
    const auto& x = rb->resval;
    switch (rbclass(rb->restype)) {
    case 5006:
        v = x.rlong64;
        break;
    case 5001:
        if (!rbnum::truncateReal(x.rreal, v)) return false;
        break;
    case 5093:
        if (!rbnum::truncateReal(double(x.rfloat), v)) return false;
        break;
    case 5005:
        if (!rbnum::parseIntOrReal(textOf(rb), v)) return false;
        break;
    default: {
        std::int32_t i;
        if (!rbtoint(rb, &i, allowReals, allowTNil, allowText)) return false;
        v = i;
        break;
    }
    }
    if (out) *out = v;
    return true;
}

bool rbtodouble(const resbuf* rb, double* out, bool allowIntegers, bool allowTNil, bool allowText) {
    if (!rb) return false;
    double v;
    const auto& x = rb->resval;
    switch (rbclass(rb->restype)) {
    case 5001:
        v = x.rreal;
        break;
    case 5093:
        v = x.rfloat;
        break;
    case 5010:
        if (!allowIntegers) return false;
        v = x.rlong;
        break;
    case 5003:
        if (!allowIntegers) return false;
        v = x.rint;
        break;
    case 5006:
        if (!allowIntegers) return false;
        v = double(x.rlong64);
        break;
    case 5005:
        if (!allowText || !rbnum::parseReal(textOf(rb), v)) return false;
        break;
    default: {
        int tn;
        if (!allowTNil || !isTNil(rb, tn)) return false;
        v = tn;
        break;
    }
    }
    if (out) *out = v;
    return true;
}

bool rbstrconv(char** out, const resbuf* rb) {
    if (!out) return false;
    if (!rb) {
        *out = qstrdup("");
        return true;
    }
    if (rbclass(rb->restype) == 5005) {
        *out = qstrdup(rb->resval.rstring ? rb->resval.rstring : "");
        return true;
    }
    std::string text;
    rbformatone(text, rb, 3, -1, nullptr, false, true);
    *out = qstrdup(text.c_str());
    return true;
}

std::string rbstring(const resbuf* rb) {
    if (!rb) return {};
    if (rbclass(rb->restype) == 5005) return std::string(textOf(rb));
    std::string text;
    rbformatone(text, rb, 3, -1, nullptr, false, true);
    return text;
}

namespace {

// Reads the value's text as one value of the new code; on success the cell takes it.
bool changeByText(resbuf* rb, short code) {
    std::string line = std::to_string(code) + "\n" + rbstring(rb) + "\n";
    std::size_t used = 0;
    resbuf* parsed = rbscanone(line, "\n", false, &used);
    if (!parsed) return false;
    rbmoveval(rb, parsed, true);
    rbfreeall(parsed);
    return true;
}

void setRawBinary(resbuf* rb, short code) {
    std::size_t n = rbdatasize(rb);
    std::uint8_t* bytes = n ? static_cast<std::uint8_t*>(qmemdup(rbdatabuf(rb), n)) : nullptr;
    rbfreeval(rb, false);
    rb->restype = code;
    if (bytes)
        rb->resval.rbinary = {n > 32767 ? std::int16_t(-1) : std::int16_t(n), bytes,
                              std::uint32_t(n)};
}

} // namespace

bool rbchangetype(resbuf* rb, short code) {
    if (!rb) return false;
    if (rb->restype == code) return true;
    short from = rbclass(rb->restype);
    short to = rbclass(code);
    if (from == to) {
        rb->restype = code;
        return true;
    }
    // A text that is not a number stays as it is: the caller reports the failed conversion.
    bool fromText = from == 5005;
    auto& v = rb->resval;
    switch (to) {
    case 5006: {
        std::int64_t i = 0;
        if (!rbtoint64(rb, &i, true, true, true) && fromText) return false;
        rbfreeval(rb, false);
        v.rlong64 = i;
        break;
    }
    case 5000:
        rbfreeval(rb, false);
        break;
    case 5001:
    case 5093: {
        double d = 0;
        if (!rbtodouble(rb, &d, true, true, true) && fromText) return false;
        rbfreeval(rb, false);
        if (to == 5001)
            v.rreal = d;
        else
            v.rfloat = float(d);
        break;
    }
    case 5003:
    case 5010: {
        std::int32_t i = 0;
        if (!rbtoint(rb, &i, true, true, true) && fromText) return false;
        rbfreeval(rb, false);
        if (to == 5003)
            v.rint = std::int16_t(i);
        else
            v.rlong = i;
        break;
    }
    case 5005: {
        char* text = nullptr;
        rbstrconv(&text, rb);
        rbfreeval(rb, false);
        v.rstring = text;
        break;
    }
    case 5094:
        rbfreeval(rb, true);
        return false;
    case 5091:
        if (fromText) return changeByText(rb, code);
        setRawBinary(rb, code);
        return true;
    default:
        return changeByText(rb, code);
    }
    rb->restype = code;
    return true;
}

double atofinf(const char* text) {
    if (!text) return 0;
    std::string_view s(text);
    double v = 0;
    std::size_t i = 0;
    while (i < s.size() && rbnum::isSpace(s[i]))
        ++i;
    if (rbnum::infinityPrefix(s.substr(i), v)) return v;
    if (rbnum::scanRealPrefix(s, v) == 0) return 0;
    return v;
}

void rbscanpoint(const char* text, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!text) return;
    std::string_view s(text);
    auto isSep = [](char c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        while (pos < s.size() && isSep(s[pos]))
            ++pos;
        if (pos >= s.size()) break;
        std::size_t end = pos;
        while (end < s.size() && !isSep(s[end]))
            ++end;
        std::string part(s.substr(pos, end - pos));
        out[field] = atofinf(part.c_str());
        pos = end;
    }
}

// Math built-ins (Abs .. Tan) and the Rnd/Randomize generator: a 24-bit linear congruential
// generator whose state lives in BuiltinContext, so a script's sequence is reproducible after
// Randomize with a given number, exactly as scripts written for the language expect.
#include "platform/vbscript/lib_internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vbs::lib {
namespace {

constexpr std::uint32_t kRndMask = 0xFFFFFF;
constexpr std::uint32_t kRndMultiplier = 0x43FD43FD;
constexpr std::uint32_t kRndIncrement = 0xC39EC3;

// A function of one real argument: 94 for Null, 5 where `valid` rejects the argument, 6 when
// the result is no finite number.
template <class Fn, class Valid>
BuiltinStatus RealFunction(Args args, Variant& result, Fn fn, Valid valid) {
    double x = 0;
    BuiltinStatus status = ToDouble(args[0], x);
    if (status != kOk) return status;
    if (!valid(x)) return kInvalidCall;
    double y = fn(x);
    if (!std::isfinite(y)) return kOverflow;
    result = y;
    return kOk;
}

template <class Fn> BuiltinStatus RealFunction(Args args, Variant& result, Fn fn) {
    return RealFunction(args, result, fn, [](double) { return true; });
}

void AdvanceRnd(BuiltinContext& context) {
    context.rndSeed = (context.rndSeed * kRndMultiplier + kRndIncrement) & kRndMask;
}

} // namespace

BuiltinStatus Abs(BuiltinContext&, Args args, Variant& result) {
    const Variant& v = args[0];
    switch (v.vt) {
    case VT_NULL:
        result = Variant::null();
        return kOk;
    case VT_EMPTY:
        result = std::int16_t(0);
        return kOk;
    case VT_BOOL:
        result = std::int16_t(v.boolVal ? 1 : 0);
        return kOk;
    case VT_UI1:
        result = v;
        return kOk;
    case VT_I2:
        // The negative end of a range has no positive twin: widen, as the operators do.
        if (v.iVal == INT16_MIN)
            result = std::int32_t(32768);
        else
            result = std::int16_t(std::abs(v.iVal));
        return kOk;
    case VT_I4:
        if (v.lVal == INT32_MIN)
            result = 2147483648.0;
        else
            result = std::int32_t(std::abs(v.lVal));
        return kOk;
    case VT_I8:
        if (v.llVal == INT64_MIN)
            result = 9223372036854775808.0;
        else
            result = static_cast<long long>(std::llabs(v.llVal));
        return kOk;
    case VT_R4:
        result = std::fabs(v.fltVal);
        return kOk;
    case VT_CY:
        if (v.cyVal.int64 == INT64_MIN) return kOverflow;
        result = Variant::currency(v.cyVal.int64 < 0 ? -v.cyVal.int64 : v.cyVal.int64);
        return kOk;
    default: {
        double d = 0;
        BuiltinStatus status = ToDouble(v, d);
        if (status != kOk) return status;
        result = std::fabs(d);
        return kOk;
    }
    }
}

BuiltinStatus Atn(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(args, result, [](double x) { return std::atan(x); });
}
BuiltinStatus Cos(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(args, result, [](double x) { return std::cos(x); });
}
BuiltinStatus Sin(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(args, result, [](double x) { return std::sin(x); });
}
BuiltinStatus Tan(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(args, result, [](double x) { return std::tan(x); });
}
BuiltinStatus Exp(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(args, result, [](double x) { return std::exp(x); });
}
BuiltinStatus Log(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(
        args, result, [](double x) { return std::log(x); }, [](double x) { return x > 0; });
}
BuiltinStatus Sqr(BuiltinContext&, Args args, Variant& result) {
    return RealFunction(
        args, result, [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; });
}

BuiltinStatus Sgn(BuiltinContext&, Args args, Variant& result) {
    double x = 0;
    BuiltinStatus status = ToDouble(args[0], x);
    if (status != kOk) return status;
    result = std::int16_t(x > 0 ? 1 : x < 0 ? -1 : 0);
    return kOk;
}

// Rnd(number): a negative number reseeds from its Single bit pattern (the same number gives
// the same value every time), zero gives the value of the state as it is (the last value, or
// what Randomize made of it), anything else (or nothing) the next value of the sequence.
BuiltinStatus Rnd(BuiltinContext& context, Args args, Variant& result) {
    float number = 1;
    if (Given(args, 0)) {
        double d = 0;
        BuiltinStatus status = ToDouble(args[0], d);
        if (status != kOk) return status;
        number = float(d);
    }
    if (number != 0) {
        if (number < 0) {
            std::uint32_t bits = std::bit_cast<std::uint32_t>(number);
            context.rndSeed = (bits + (bits >> 24)) & kRndMask;
        }
        AdvanceRnd(context);
    }
    context.lastRnd = float(double(context.rndSeed) / double(kRndMask + 1));
    result = context.lastRnd;
    return kOk;
}

// RGB(red, green, blue): the colour as a Long 0x00BBGGRR; parts above 255 count as 255.
BuiltinStatus RGB(BuiltinContext&, Args args, Variant& result) {
    std::int32_t colour = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        std::int32_t part = 0;
        BuiltinStatus status = ToLong(args[i], part);
        if (status != kOk) return status;
        if (part < 0) return kInvalidCall;
        colour |= std::min(part, 255) << (8 * i);
    }
    result = colour;
    return kOk;
}

} // namespace vbs::lib

namespace vbs {

// Randomize number: the middle two bytes of the state become the two high words of the
// number's Double pattern, xor-ed; the low byte stays.
BuiltinStatus Randomize(BuiltinContext& context, const VARIANT* seed) {
    using namespace lib;
    double number = 0;
    if (!seed || (seed->vt == VT_ERROR && seed->scode == DISP_E_PARAMNOTFOUND)) {
        DATE now = CurrentDate(context);
        number = float((DateToLinear(now) - std::floor(DateToLinear(now))) * 86400.0);
    } else {
        BuiltinStatus status = ToDouble(*seed, number);
        if (status != kOk) return status;
    }
    std::uint32_t high = std::uint32_t(std::bit_cast<std::uint64_t>(number) >> 32);
    std::uint32_t mixed = ((high & 0xFFFF) ^ (high >> 16)) << 8;
    context.rndSeed = (context.rndSeed & 0xFF) | (mixed & 0xFFFF00);
    return kOk;
}

} // namespace vbs

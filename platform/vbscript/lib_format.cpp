// FormatNumber, FormatCurrency and FormatPercent with their tristate arguments, in fixed
// en-US conventions: "." before the fraction, "," between groups of three digits, "$" before
// the amount, negative amounts in parentheses by default only for currency.
#include "platform/vbscript/lib_internal.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vbs::lib {
namespace {

// Tristate arguments: True is -1, but any value other than False and UseDefault counts as True.
constexpr std::int32_t kTristateFalse = 0;
constexpr std::int32_t kTristateDefault = -2;

// The decimal digits of a value at `places` places after the point, rounded half away from
// zero on the 15 significant digits the value shows; `integer` and `fraction` are the digits
// either side of the point.
void FixedDigits(double value, int places, std::string& integer, std::string& fraction) {
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    (void)ec;
    std::string_view text(buf, std::size_t(end - buf));
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exp10 = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exp10);
    if (value == 0) exp10 = 0, digits = "0";
    // Place the digits so that digits[0] stands for 10^exp10, padded to the wanted precision.
    long intDigits = exp10 + 1;
    std::string all = intDigits > 0 ? digits : std::string(std::size_t(-intDigits), '0') + digits;
    long pointAt = std::max(intDigits, 0L);
    long keep = pointAt + places;
    if (long(all.size()) < keep + 1) all.append(std::size_t(keep + 1 - long(all.size())), '0');
    bool up = all[std::size_t(keep)] >= '5';
    all.resize(std::size_t(keep));
    for (long i = keep - 1; up && i >= 0; --i) {
        if (all[std::size_t(i)] == '9') {
            all[std::size_t(i)] = '0';
        } else {
            ++all[std::size_t(i)];
            up = false;
        }
    }
    if (up) {
        all.insert(all.begin(), '1');
        ++pointAt;
    }
    integer = all.substr(0, std::size_t(pointAt));
    fraction = all.substr(std::size_t(pointAt));
    std::size_t nonZero = integer.find_first_not_of('0');
    integer = nonZero == std::string::npos ? std::string() : integer.substr(nonZero);
}

std::string Grouped(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The number and its layout from FormatNumber's arguments; parens default as given.
BuiltinStatus ReadLayout(Args args, bool parensByDefault, double& value, NumberLayout& layout) {
    if (args[0].isNull()) return kTypeMismatch; // Null is no number to format
    BuiltinStatus status = ToDouble(args[0], value);
    if (status != kOk) return status;
    if (!std::isfinite(value)) return kOverflow;
    std::int32_t digits = -1;
    status = OptionalLong(args, 1, -1, digits);
    if (status != kOk) return status;
    if (digits < -1 || digits > 255) return kInvalidCall;
    layout.digitsAfterPoint = digits == -1 ? 2 : digits;
    bool* flags[] = {&layout.leadingDigit, &layout.parensForNegative, &layout.groupDigits};
    bool defaults[] = {true, parensByDefault, true};
    for (std::size_t i = 0; i < 3; ++i) {
        std::int32_t tristate = kTristateDefault;
        status = OptionalLong(args, i + 2, kTristateDefault, tristate);
        if (status != kOk) return status;
        *flags[i] = tristate == kTristateDefault ? defaults[i] : tristate != kTristateFalse;
    }
    return kOk;
}

// Wraps formatted digits with the sign form and the symbols around them.
std::u16string Signed(bool negative, const NumberLayout& layout, std::u16string body) {
    if (!negative) return body;
    return layout.parensForNegative ? u"(" + body + u")" : u"-" + body;
}

std::u16string Unsigned(double value, const NumberLayout& layout, bool& negative) {
    std::string integer, fraction;
    FixedDigits(value, layout.digitsAfterPoint, integer, fraction);
    negative = value < 0 && (integer.find_first_not_of('0') != std::string::npos ||
                             fraction.find_first_not_of('0') != std::string::npos);
    std::string text = layout.groupDigits ? Grouped(integer) : integer;
    if (text.empty() && (layout.leadingDigit || fraction.empty())) text = "0";
    if (!fraction.empty()) text += "." + fraction;
    return std::u16string(text.begin(), text.end());
}

} // namespace

std::u16string FormatFixed(double value, const NumberLayout& layout) {
    bool negative = false;
    std::u16string body = Unsigned(value, layout, negative);
    return Signed(negative, layout, body);
}

BuiltinStatus FormatNumber(BuiltinContext&, Args args, Variant& result) {
    double value = 0;
    NumberLayout layout;
    BuiltinStatus status = ReadLayout(args, false, value, layout);
    if (status == kOk) result = FormatFixed(value, layout);
    return status;
}

BuiltinStatus FormatCurrency(BuiltinContext&, Args args, Variant& result) {
    double value = 0;
    NumberLayout layout;
    BuiltinStatus status = ReadLayout(args, true, value, layout);
    if (status != kOk) return status;
    bool negative = false;
    std::u16string body = u"$" + Unsigned(value, layout, negative);
    result = Signed(negative, layout, body);
    return kOk;
}

BuiltinStatus FormatPercent(BuiltinContext&, Args args, Variant& result) {
    double value = 0;
    NumberLayout layout;
    BuiltinStatus status = ReadLayout(args, false, value, layout);
    if (status != kOk) return status;
    bool negative = false;
    std::u16string body = Unsigned(value * 100.0, layout, negative) + u"%";
    result = Signed(negative, layout, body);
    return kOk;
}

} // namespace vbs::lib

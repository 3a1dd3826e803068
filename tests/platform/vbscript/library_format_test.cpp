// FormatNumber, FormatCurrency and FormatPercent: defaults of the tristates, rounding that
// carries into new digits, negative forms, and argument errors.
#include "library_testing.h"

#include <gtest/gtest.h>

#include <limits>

namespace vbs::testing {
namespace {

TEST(LibraryFormat, CasesFromTheReference) {
    const Variant def = Missing();
    const std::vector<Case> cases = {
        {u"FormatNumber", {D(1234.5)}, "String:1,234.50"},
        {u"FormatNumber", {D(1234.5), I(0)}, "String:1,235"},
        {u"FormatNumber", {D(0.125), I(2)}, "String:0.13"},
        {u"FormatNumber", {D(999.995), I(2)}, "String:1,000.00"},
        {u"FormatNumber", {D(-0.5), I(1), I(0)}, "String:-.5"},
        {u"FormatNumber", {D(0.5), I(0), I(0)}, "String:1"},
        {u"FormatNumber", {D(0.25), I(1), I(0)}, "String:.3"},
        {u"FormatNumber", {D(-1234.567), I(2), I(-1), I(-1)}, "String:(1,234.57)"},
        {u"FormatNumber", {D(1234567), I(0), def, def, I(0)}, "String:1234567"},
        {u"FormatNumber", {D(1e15)}, "String:1,000,000,000,000,000.00"},
        {u"FormatNumber", {D(-0.001), I(2)}, "String:0.00"},
        {u"FormatNumber", {D(1.5), I(5)}, "String:1.50000"},
        {u"FormatNumber", {S(u"12.345")}, "String:12.35"},
        {u"FormatNumber", {Empty()}, "String:0.00"},
        {u"FormatNumber", {S(u"abc")}, "error 13"},
        {u"FormatNumber", {Null()}, "error 13"},
        {u"FormatNumber", {D(1), I(-2)}, "error 5"},
        {u"FormatNumber", {D(std::numeric_limits<double>::infinity())}, "error 6"},
        {u"FormatCurrency", {D(1000)}, "String:$1,000.00"},
        {u"FormatCurrency", {D(-5.5)}, "String:($5.50)"},
        {u"FormatCurrency", {D(-5.5), I(2), def, I(0)}, "String:-$5.50"},
        {u"FormatCurrency", {D(0.5), I(0)}, "String:$1"},
        {u"FormatPercent", {D(0.256)}, "String:25.60%"},
        {u"FormatPercent", {D(-0.5), I(0)}, "String:-50%"},
        {u"FormatPercent", {D(-0.5), I(0), def, I(-1)}, "String:(50%)"},
        {u"FormatPercent", {D(12.5), I(0)}, "String:1,250%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected)
            << com::Utf16ToUtf8(c.name) << " case expecting " << c.expected;
}

} // namespace
} // namespace vbs::testing

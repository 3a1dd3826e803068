// Operators and coercions of the interpreter: each expression's result subtype and text, and
// the run-time errors of operators, evaluated through the public Engine.
#include "platform/vbscript/value.h"
#include "platform/vbscript/vbscript.h"

#include <gtest/gtest.h>

namespace {

struct ExprCase {
    const char16_t* expression;
    VARTYPE type;
    const char16_t* text; // ToText of the result; "Null" for Null
};

std::u16string Shown(const com::Variant& v) {
    if (v.isNull()) return u"Null";
    return vbs::ToText(v);
}

class ExpressionTest : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ExpressionTest, GivesSubtypeAndValue) {
    const ExprCase& c = GetParam();
    vbs::Engine engine;
    com::Variant result;
    vbs::ScriptError error;
    ASSERT_TRUE(engine.evaluate(c.expression, result, &error))
        << com::Utf16ToUtf8(c.expression) << ": " << com::Utf16ToUtf8(error.description);
    EXPECT_EQ(com::VarTypeName(result.vt), com::VarTypeName(c.type))
        << com::Utf16ToUtf8(c.expression);
    EXPECT_EQ(com::Utf16ToUtf8(Shown(result)), com::Utf16ToUtf8(c.text))
        << com::Utf16ToUtf8(c.expression);
}

const ExprCase kArithmetic[] = {
    {u"1 + 2", VT_I2, u"3"},
    {u"32767 + 1", VT_I4, u"32768"},
    {u"-32768 - 1", VT_I4, u"-32769"},
    {u"2147483647 + 1", VT_R8, u"2147483648"},
    {u"200 * 200", VT_I4, u"40000"},
    {u"65536 * 65536", VT_R8, u"4294967296"},
    {u"CByte(200) + CByte(100)", VT_I2, u"300"},
    {u"CByte(2) * CByte(3)", VT_UI1, u"6"},
    {u"True + True", VT_I2, u"-2"},
    {u"Empty + Empty", VT_I2, u"0"},
    {u"Empty + \"x\"", VT_BSTR, u"x"},
    {u"\"1\" + 2", VT_R8, u"3"},
    {u"\"a\" + \"b\"", VT_BSTR, u"ab"},
    {u"Null + 1", VT_NULL, u"Null"},
    {u"10 / 4", VT_R8, u"2.5"},
    {u"1 / 3", VT_R8, u"0.333333333333333"},
    {u"0.1 + 0.2", VT_R8, u"0.3"},
    {u"7 \\ 2", VT_I2, u"3"},
    {u"CByte(7) \\ CByte(2)", VT_UI1, u"3"},
    {u"CByte(7) Mod CByte(4)", VT_UI1, u"3"},
    {u"7.5 \\ 2", VT_I4, u"4"},
    {u"-7 Mod 3", VT_I2, u"-1"},
    {u"6.5 Mod 4", VT_I4, u"2"},
    {u"2 ^ 10", VT_R8, u"1024"},
    {u"-2 ^ 2", VT_R8, u"4"},
    {u"-3 ^ 2 - 2 ^ -1", VT_R8, u"8.5"},
    {u"2 ^ -1", VT_R8, u"0.5"},
    {u"-(-32768)", VT_I4, u"32768"},
    {u"-True", VT_I2, u"1"},
    {u"CCur(1.5) + 1", VT_CY, u"2.5"},
    {u"CCur(1.5) * CCur(3)", VT_CY, u"4.5"},
    {u"CSng(1.5) + 1", VT_R4, u"2.5"},
    {u"CSng(1.5) + CLng(1)", VT_R8, u"2.5"},
    {u"1.5E3", VT_R8, u"1500"},
    {u"1E+20 * 10", VT_R8, u"1E+21"},
    {u"#1/2/2003# + 1", VT_DATE, u"1/3/2003"},
    {u"#1/2/2003# - #1/1/2003#", VT_R8, u"1"},
    {u"#1/2/2003 13:30#", VT_DATE, u"1/2/2003 1:30:00 PM"},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, ExpressionTest, ::testing::ValuesIn(kArithmetic));

const ExprCase kLiterals[] = {
    {u"&HFFFF", VT_I2, u"-1"},
    {u"&HFFFF&", VT_I4, u"65535"},
    {u"&H10000", VT_I4, u"65536"},
    {u"&HFFFFFFFF", VT_I2, u"-1"},
    {u"&O17", VT_I2, u"15"},
    {u"32768", VT_I4, u"32768"},
    {u"2147483648", VT_R8, u"2147483648"},
    {u"\"say \"\"hi\"\"\"", VT_BSTR, u"say \"hi\""},
    {u".5", VT_R8, u"0.5"},
    {u"[x y]", VT_EMPTY, u""},
    {u"#January 5, 2003 5:30 PM#", VT_DATE, u"1/5/2003 5:30:00 PM"},
};
INSTANTIATE_TEST_SUITE_P(Literals, ExpressionTest, ::testing::ValuesIn(kLiterals));

const ExprCase kTextAndComparison[] = {
    {u"\"1\" & 2", VT_BSTR, u"12"},
    {u"Null & \"a\"", VT_BSTR, u"a"},
    {u"Null & Null", VT_NULL, u"Null"},
    {u"1.5 & \"\"", VT_BSTR, u"1.5"},
    {u"True & \"\"", VT_BSTR, u"True"},
    {u"1 = 1", VT_BOOL, u"True"},
    {u"\"abc\" < \"abd\"", VT_BOOL, u"True"},
    {u"\"a\" < \"B\"", VT_BOOL, u"False"},
    {u"\"10\" > 9", VT_BOOL, u"True"},
    {u"1 = \"1\"", VT_BOOL, u"True"},
    {u"Null = Null", VT_NULL, u"Null"},
    {u"Empty = 0", VT_BOOL, u"True"},
    {u"Empty = \"\"", VT_BOOL, u"True"},
    {u"True = -1", VT_BOOL, u"True"},
    {u"Nothing Is Nothing", VT_BOOL, u"True"},
    {u"#1/1/2000# < #1/2/2000#", VT_BOOL, u"True"},
};
INSTANTIATE_TEST_SUITE_P(TextAndComparison, ExpressionTest,
                         ::testing::ValuesIn(kTextAndComparison));

const ExprCase kLogical[] = {
    {u"Not 0", VT_I2, u"-1"},
    {u"Not True", VT_BOOL, u"False"},
    {u"Not Null", VT_NULL, u"Null"},
    {u"True And Null", VT_NULL, u"Null"},
    {u"False And Null", VT_BOOL, u"False"},
    {u"True Or Null", VT_BOOL, u"True"},
    {u"Null Or False", VT_NULL, u"Null"},
    {u"Null Xor True", VT_NULL, u"Null"},
    {u"False Imp Null", VT_BOOL, u"True"},
    {u"Null Imp True", VT_BOOL, u"True"},
    {u"5 And 3", VT_I2, u"1"},
    {u"5 Or 3", VT_I2, u"7"},
    {u"5 Xor 3", VT_I2, u"6"},
    {u"5 Eqv 3", VT_I2, u"-7"},
    {u"5 Imp 3", VT_I2, u"-5"},
    {u"&HFFFF& And 255", VT_I4, u"255"},
    {u"True And 1", VT_I2, u"1"},
    {u"1 < 2 And 2 < 3", VT_BOOL, u"True"},
    {u"Not 1 = 2", VT_BOOL, u"True"},
};
INSTANTIATE_TEST_SUITE_P(Logical, ExpressionTest, ::testing::ValuesIn(kLogical));

struct ErrorCase {
    const char16_t* expression;
    std::int32_t number;
};

class ExpressionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrorTest, RaisesItsNumber) {
    vbs::Engine engine;
    com::Variant result;
    vbs::ScriptError error;
    ASSERT_FALSE(engine.evaluate(GetParam().expression, result, &error));
    EXPECT_EQ(error.number, GetParam().number) << com::Utf16ToUtf8(GetParam().expression);
    EXPECT_FALSE(error.compile);
}

const ErrorCase kErrors[] = {
    {u"1 / 0", 11},
    {u"0 / 0", 6},
    {u"1 \\ 0", 11},
    {u"5 Mod 0", 11},
    {u"\"a\" + 1", 13},
    {u"-\"abc\"", 13},
    {u"1 Is Nothing", 424},
    {u"CLng(2147483647) * 2 \\ 1", 6},
    {u"0 ^ -1", 11},
    {u"(-8) ^ 0.5", 5},
    {u"CCur(922337203685477) * 10000", 6},
};
INSTANTIATE_TEST_SUITE_P(Errors, ExpressionErrorTest, ::testing::ValuesIn(kErrors));

TEST(ExpressionLocale, NumberTextIgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    vbs::Engine engine;
    com::Variant result;
    ASSERT_TRUE(engine.evaluate(u"1.5 + 1 & \"|\" & CDbl(\"2.25\") & \"|\" & #3/4/2001#", result));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(com::Utf16ToUtf8(result.bstrView()), "2.5|2.25|3/4/2001");
}

TEST(ExpressionHost, SixtyFourBitIntegersKeepTheirArithmetic) {
    vbs::Engine engine;
    ASSERT_TRUE(engine.execute(u"Function AddOne(v)\n AddOne = v + 1\nEnd Function\n"
                               u"Function Twice(v)\n Twice = v * 2\nEnd Function"));
    com::Variant big(static_cast<long long>(1) << 40);
    com::Variant result;
    ASSERT_TRUE(engine.call(u"AddOne", std::span(&big, 1), result));
    EXPECT_EQ(result.vt, VT_I8);
    EXPECT_EQ(result.llVal, (1LL << 40) + 1);
    com::Variant huge(static_cast<long long>(INT64_MAX));
    ASSERT_TRUE(engine.call(u"Twice", std::span(&huge, 1), result));
    EXPECT_EQ(result.vt, VT_R8); // past the 64-bit range: a Double, as Long does
}

} // namespace

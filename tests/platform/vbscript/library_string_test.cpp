// String built-ins: positions and lengths at the edges, compare modes, Null passing through
// or raising 94 as each function does, and invalid counts raising 5.
#include "library_testing.h"

#include "platform/com/safearray.h"

#include <gtest/gtest.h>

namespace vbs::testing {
namespace {

// The elements of a one-dimensional array result joined with "|", or the outcome text.
std::string Elements(std::u16string_view name, std::vector<Variant> args) {
    Variant result;
    std::string shown = Call(name, std::move(args), &result);
    if (!result.isArray()) return shown;
    std::int32_t lower = 0, upper = 0;
    SafeArrayGetLBound(result.parray, 1, &lower);
    SafeArrayGetUBound(result.parray, 1, &upper);
    std::string out = std::to_string(lower) + ".." + std::to_string(upper) + ":";
    com::SafeArrayData<VARIANT> data(result.parray);
    for (std::int32_t i = 0; i <= upper - lower; ++i) {
        std::u16string text;
        VariantToText(data[std::size_t(i)], text);
        out += (i ? "|" : "") + com::Utf16ToUtf8(text);
    }
    return out;
}

TEST(LibraryString, CasesFromTheReference) {
    const std::vector<Case> cases = {
        {u"Asc", {S(u"Apple")}, "Integer:65"},
        {u"Asc", {S(u"\u20AC")}, "Integer:128"},
        {u"Asc", {S(u"\u0081")}, "Integer:129"}, // the same byte Chr(129) gives
        {u"Asc", {S(u"\u4E2D")}, "Integer:63"},  // no byte for it: "?"
        {u"Asc", {S(u"")}, "error 5"},
        {u"Asc", {Null()}, "error 94"},
        {u"AscW", {S(u"\uFFFF")}, "Integer:-1"},
        {u"Chr", {I(65)}, "String:A"},
        {u"Chr", {I(128)}, "String:\u20AC"},
        {u"Chr", {I(129)}, "String:\u0081"},
        {u"Chr", {I(256)}, "error 5"},
        {u"Chr", {I(-1)}, "error 5"},
        {u"ChrW", {L(0x263A)}, "String:\u263A"},
        {u"ChrW", {L(-1)}, "String:\uFFFF"},
        {u"ChrW", {L(65536)}, "error 5"},
        // InStr: an optional start before the strings, compare after them.
        {u"InStr", {S(u"abcabc"), S(u"c")}, "Long:3"},
        {u"InStr", {I(4), S(u"abcabc"), S(u"c")}, "Long:6"},
        {u"InStr", {I(1), S(u"ABC"), S(u"b"), I(1)}, "Long:2"},
        {u"InStr", {I(1), S(u"ABC"), S(u"b"), I(0)}, "Long:0"},
        {u"InStr", {S(u"abc"), S(u"")}, "Long:1"},
        {u"InStr", {I(9), S(u"abc"), S(u"a")}, "Long:0"},
        {u"InStr", {S(u""), S(u"a")}, "Long:0"},
        {u"InStr", {Null(), S(u"a")}, "Null"},
        {u"InStr", {I(0), S(u"abc"), S(u"a")}, "error 5"},
        {u"InStr", {Null(), S(u"abc"), S(u"a")}, "error 94"},
        {u"InStr", {I(1), S(u"abc"), S(u"a"), I(2)}, "error 5"},
        {u"InStrRev", {S(u"abcabc"), S(u"b")}, "Long:5"},
        {u"InStrRev", {S(u"abcabc"), S(u"b"), I(4)}, "Long:2"},
        {u"InStrRev", {S(u"abcabc"), S(u"bc"), I(5)}, "Long:2"},
        {u"InStrRev", {S(u"ABC"), S(u"a"), L(-1), I(1)}, "Long:1"},
        {u"InStrRev", {S(u"abc"), S(u""), I(2)}, "Long:2"},
        {u"InStrRev", {S(u"abc"), S(u"a"), I(9)}, "Long:0"},
        {u"InStrRev", {S(u"abc"), S(u"a"), I(0)}, "error 5"},
        {u"LCase", {S(u"ÀBÇ Ÿ")}, "String:àbç ÿ"},
        {u"UCase", {S(u"straße ÿ ж")}, "String:STRAßE Ÿ Ж"},
        {u"UCase", {Null()}, "Null"},
        {u"LCase", {I(12)}, "String:12"},
        {u"Left", {S(u"hello"), I(2)}, "String:he"},
        {u"Left", {S(u"hello"), I(9)}, "String:hello"},
        {u"Left", {S(u"hello"), I(-1)}, "error 5"},
        {u"Left", {Null(), I(2)}, "Null"},
        {u"Left", {S(u"hello"), Null()}, "error 94"},
        {u"Right", {S(u"hello"), I(3)}, "String:llo"},
        {u"Mid", {S(u"hello"), I(2), I(3)}, "String:ell"},
        {u"Mid", {S(u"hello"), I(4)}, "String:lo"},
        {u"Mid", {S(u"hello"), I(9)}, "String:"},
        {u"Mid", {S(u"hello"), I(0)}, "error 5"},
        {u"Mid", {S(u"hello"), I(1), I(-1)}, "error 5"},
        {u"Len", {S(u"hello")}, "Long:5"},
        {u"Len", {D(1.5)}, "Long:3"},
        {u"Len", {Empty()}, "Long:0"},
        {u"Len", {Null()}, "Null"},
        {u"LTrim", {S(u"  a b  ")}, "String:a b  "},
        {u"RTrim", {S(u"  a b  ")}, "String:  a b"},
        {u"Trim", {S(u" \ta ")}, "String:\ta"},
        {u"Trim", {S(u"   ")}, "String:"},
        // Replace returns the text from start on.
        {u"Replace", {S(u"abcabc"), S(u"b"), S(u"X")}, "String:aXcaXc"},
        {u"Replace", {S(u"abcabc"), S(u"b"), S(u"X"), I(3)}, "String:caXc"},
        {u"Replace", {S(u"abcabc"), S(u"b"), S(u"X"), I(1), I(1)}, "String:aXcabc"},
        {u"Replace", {S(u"aBcAbC"), S(u"b"), S(u""), I(1), L(-1), I(1)}, "String:acAC"},
        {u"Replace", {S(u"abc"), S(u""), S(u"X")}, "String:abc"},
        {u"Replace", {S(u"abc"), S(u"b"), S(u"X"), I(9)}, "String:"},
        {u"Replace", {S(u"abc"), S(u"b"), S(u"X"), I(1), I(0)}, "String:abc"},
        {u"Replace", {S(u"aaa"), S(u"aa"), S(u"a")}, "String:aa"},
        {u"Replace", {Null(), S(u"a"), S(u"b")}, "error 94"},
        {u"Replace", {S(u"abc"), S(u"a"), S(u"b"), I(0)}, "error 5"},
        {u"Replace", {S(u"abc"), S(u"a"), S(u"b"), I(1), I(-2)}, "error 5"},
        {u"Space", {I(3)}, "String:   "},
        {u"Space", {I(0)}, "String:"},
        {u"Space", {I(-1)}, "error 5"},
        // Longer than a text can hold: an error, not an empty text.
        {u"Space", {L(1100000000)}, "error 14"},
        {u"String", {L(1100000000), S(u"a")}, "error 14"},
        {u"String", {I(3), S(u"xyz")}, "String:xxx"},
        {u"String", {I(2), I(65)}, "String:AA"},
        {u"String", {I(2), I(321)}, "String:AA"},
        {u"String", {I(2), Null()}, "Null"},
        {u"String", {I(2), S(u"")}, "error 5"},
        {u"String", {I(-1), S(u"a")}, "error 5"},
        {u"StrComp", {S(u"a"), S(u"B")}, "Integer:1"},
        {u"StrComp", {S(u"a"), S(u"B"), I(1)}, "Integer:-1"},
        {u"StrComp", {S(u"abc"), S(u"ABC"), I(1)}, "Integer:0"},
        {u"StrComp", {S(u"ab"), S(u"abc")}, "Integer:-1"},
        {u"StrComp", {Null(), S(u"a")}, "Null"},
        {u"StrReverse", {S(u"abc")}, "String:cba"},
        {u"StrReverse", {Null()}, "error 94"},
        {u"Escape", {S(u"a b+c/é\u263A%")}, "String:a%20b+c/%E9%u263A%25"},
        {u"Unescape", {S(u"a%20b%u263A%zz%4")}, "String:a b\u263A%zz%4"},
        {u"Escape", {Null()}, "Null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected)
            << com::Utf16ToUtf8(c.name) << " case expecting " << c.expected;
}

TEST(LibraryString, SplitJoinAndFilter) {
    EXPECT_EQ(Elements(u"Split", {S(u"a b  c")}), "0..3:a|b||c");
    EXPECT_EQ(Elements(u"Split", {S(u"a,b,c"), S(u","), I(2)}), "0..1:a|b,c");
    EXPECT_EQ(Elements(u"Split", {S(u"aXbxc"), S(u"x"), L(-1), I(1)}), "0..2:a|b|c");
    EXPECT_EQ(Elements(u"Split", {S(u"abc"), S(u"")}), "0..0:abc");
    EXPECT_EQ(Elements(u"Split", {S(u"")}), "0..-1:");
    EXPECT_EQ(Elements(u"Split", {S(u"a b"), S(u" "), I(0)}), "0..-1:");
    EXPECT_EQ(Elements(u"Split", {Null()}), "error 94");
    EXPECT_EQ(Elements(u"Split", {S(u"a"), S(u" "), I(-2)}), "error 5");

    Variant parts;
    Call(u"Split", {S(u"x-y-z"), S(u"-")}, &parts);
    EXPECT_EQ(Call(u"Join", {parts}), "String:x y z");
    EXPECT_EQ(Call(u"Join", {parts, S(u"")}), "String:xyz");
    Variant none;
    Call(u"Array", {}, &none);
    EXPECT_EQ(Call(u"Join", {none, S(u",")}), "String:");
    EXPECT_EQ(Call(u"Join", {S(u"abc")}), "error 13");
    EXPECT_EQ(Call(u"Join", {Variant::null()}), "error 94");

    Variant words;
    Call(u"Array", {S(u"Apple"), S(u"banana"), S(u"grape"), I(7)}, &words);
    EXPECT_EQ(Elements(u"Filter", {words, S(u"ap")}), "0..0:grape");
    EXPECT_EQ(Elements(u"Filter", {words, S(u"ap"), B(false)}), "0..2:Apple|banana|7");
    EXPECT_EQ(Elements(u"Filter", {words, S(u"AP"), B(true), I(1)}), "0..1:Apple|grape");
    EXPECT_EQ(Elements(u"Filter", {words, S(u"zz")}), "0..-1:");
    EXPECT_EQ(Elements(u"Filter", {S(u"abc"), S(u"a")}), "error 13");
}

} // namespace
} // namespace vbs::testing

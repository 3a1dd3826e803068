// BSTR allocation with embedded zeros and odd byte lengths, and UTF-8 <-> UTF-16 conversion of
// valid and broken input.
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

namespace {

TEST(Bstr, LengthPrefixHoldsEmbeddedZerosAndNullIsEmpty) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    const char16_t text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[3], 0); // terminated
    EXPECT_EQ(SysReAllocString(&b, u"longer text"), 1);
    EXPECT_EQ(com::BstrView(b), u"longer text");
    SysFreeString(b);

    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);

    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr); // refused, not attempted
}

TEST(Bstr, ConcatJoinsTwoViewsIntoOneTerminatedString) {
    BSTR joined = com::BstrConcat(u"ab", std::u16string_view(u"c\0d", 3));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(com::BstrView(joined), std::u16string_view(u"abc\0d", 5));
    EXPECT_EQ(joined[5], 0);
    SysFreeString(joined);
    BSTR empty = com::BstrConcat(u"", u"");
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Bstr, WrapperOwnsCopiesAndMoves) {
    com::Bstr a(u"hello");
    com::Bstr b = a;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a, b);
    com::Bstr c = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(c.utf8(), "hello");
    *c.put() = SysAllocString(u"x");
    EXPECT_EQ(c, u"x");
    EXPECT_EQ(com::Bstr::fromUtf8("Grüße €").view(), u"Grüße €");
}

TEST(Utf, ConversionsRoundTripAndReplaceBrokenInput) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    std::u16string wide = com::Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(com::Utf16ToUtf8(wide), text);

    struct Row {
        std::string in;
        std::u16string out;
    } rows[] = {
        {"\xC3", u"\uFFFD"},             // truncated sequence
        {"\x80x", u"\uFFFDx"},           // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},   // overlong lead
        {"\xE0\x80\xAF", u"\uFFFD"},     // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},     // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"}, // past U+10FFFF
        {"\xE2\x82x", u"\uFFFDx"},       // cut short by an ASCII byte
    };
    for (const Row& r : rows)
        EXPECT_EQ(com::Utf8ToUtf16(r.in), r.out);
    EXPECT_EQ(com::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(com::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

// Every byte reads as one character and writes back as the same byte, the five bytes the code
// page leaves undefined included (they stand for the C1 controls of their number).
TEST(Cp1252, EveryByteRoundTripsThroughItsCharacter) {
    for (int b = 0; b < 256; ++b) {
        const char16_t c = com::Cp1252ToChar(static_cast<unsigned char>(b));
        EXPECT_EQ(com::CharToCp1252(c), b) << b;
    }
    EXPECT_EQ(com::Cp1252ToChar(0x80), u'\u20AC');
    EXPECT_EQ(com::Cp1252ToChar(0x9F), u'\u0178');
    EXPECT_EQ(com::Cp1252ToUtf16("\x81\x8D\x8F\x90\x9D"), u"\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(com::Cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(Cp1252, EncodingRefusesCharactersWithoutAByteAndBrokenText) {
    std::string bytes;
    EXPECT_TRUE(com::Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xC2\x81", bytes));
    EXPECT_EQ(bytes, "caf\xE9 \x80 \x81");
    EXPECT_FALSE(com::Utf8ToCp1252("\xE4\xB8\xAD", bytes)) << "no byte for it";
    EXPECT_FALSE(com::Utf8ToCp1252("\xF0\x9F\x98\x80", bytes)) << "outside the BMP";
    EXPECT_FALSE(com::Utf8ToCp1252("\xE9", bytes)) << "not UTF-8";
    EXPECT_EQ(com::CharToCp1252(0x2122), 0x99);
    EXPECT_EQ(com::CharToCp1252(0x0100), -1);
}

} // namespace

// Format runs of a range, their clipboard block (layout, round trip, the checked reader) and
// inserting text with them.
#include "script/textblock/CWylTextAttributes.h"

#include "text_fakes.h"

#include <gtest/gtest.h>

namespace {

class AttributesTest : public ::testing::Test, public TextFixture {};

std::uint32_t wordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

TEST_F(AttributesTest, BlockOfABoldAndAPlainCharacter) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab");
    m.SetCharFormat(boldFormat(), 0, 1);
    CWylTextAttributes a;
    ASSERT_TRUE(m.GetAttributes(a, 0, 2));
    EXPECT_EQ(a.charFormats.size(), 2u);
    EXPECT_EQ(a.charRunFormats, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(a.charRunLengths, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(a.paraFormats.size(), 1u);
    EXPECT_EQ(a.paraRunLengths, (std::vector<std::int32_t>{2}));

    EXPECT_EQ(a.WriteBlock(nullptr, 0), 324u);
    std::vector<std::uint8_t> small(323, 0xAB);
    EXPECT_EQ(a.WriteBlock(small.data(), small.size()), 324u);
    EXPECT_EQ(small, std::vector<std::uint8_t>(323, 0xAB)); // nothing written
    const std::vector<std::uint8_t> block = a.WriteBlock();
    ASSERT_EQ(block.size(), 324u);
    EXPECT_EQ(wordAt(block, 0), 2u);
    EXPECT_EQ(std::memcmp(block.data() + 4, &m.CharFormatOf(0)->cf, 60), 0);
    EXPECT_EQ(wordAt(block, 124), 2u); // run format indices
    EXPECT_EQ(wordAt(block, 128), 0u);
    EXPECT_EQ(wordAt(block, 132), 1u);
    EXPECT_EQ(wordAt(block, 136), 2u); // run lengths
    EXPECT_EQ(wordAt(block, 140), 1u);
    EXPECT_EQ(wordAt(block, 148), 1u); // paragraph formats
    EXPECT_EQ(wordAt(block, 152), 156u);
    EXPECT_EQ(wordAt(block, 156), 63u);
    EXPECT_EQ(wordAt(block, 308), 1u);
    EXPECT_EQ(wordAt(block, 316), 1u);
    EXPECT_EQ(wordAt(block, 320), 2u);

    CWylTextAttributes back;
    ASSERT_EQ(back.ReadBlock(block.data(), block.size()), 0);
    EXPECT_EQ(back.WriteBlock(), block);

    CWylTextBlock target(registry);
    target.InsertText(0, "[]");
    EXPECT_EQ(target.InsertWithAttributes(1, "ab", back), 2);
    EXPECT_EQ(target.Text(), "[ab]");
    EXPECT_TRUE(target.CharFormatOf(1)->cf.dwEffects & CFE_BOLD);
    EXPECT_FALSE(target.CharFormatOf(2)->cf.dwEffects & CFE_BOLD);
    EXPECT_TRUE(target.CheckInvariants());
}

TEST_F(AttributesTest, RunsOverParagraphsAndNonAsciiText) {
    CWylTextBlock m(registry);
    m.SetFlags(~0u, 0);
    m.InsertText(0, "é1\r\nx2\r\ny3");
    PARAFORMAT centre;
    centre.dwMask = PFM_ALIGNMENT;
    centre.wAlignment = PFA_CENTER;
    m.SetParaFormat(centre, 6, 8);
    m.SetCharFormat(colourFormat(0xFF), 0, 2);
    CWylTextAttributes a;
    ASSERT_TRUE(m.GetAttributes(a, 1, 9)); // starts inside é: taken from its start
    EXPECT_EQ(a.charRunLengths, (std::vector<std::int32_t>{2, 7}));
    EXPECT_EQ(a.paraRunLengths, (std::vector<std::int32_t>{5, 4}));
    EXPECT_EQ(a.paraFormats[1].wAlignment, PFA_CENTER);
}

TEST_F(AttributesTest, MalformedBlocksAreRefused) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab");
    m.SetCharFormat(boldFormat(), 0, 1);
    CWylTextAttributes a;
    m.GetAttributes(a, 0, 2);
    const std::vector<std::uint8_t> good = a.WriteBlock();
    auto withWord = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = std::uint8_t(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int result;
        std::size_t charFormats, paraFormats;
    };
    const Case cases[] = {
        {"whole block", good, 0, 2, 1},
        {"fewer than 4 bytes", {2, 0, 0}, -1, 0, 0},
        {"first count past the end", withWord(0, 6), -1, 0, 0},
        {"huge count", withWord(0, 0xFFFFFFFF), -1, 0, 0},
        {"paragraph formats past the end", withWord(148, 2), -1, 2, 0},
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), -1, 2, 1},
        {"trailing bytes",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         0, 2, 1},
    };
    for (const Case& c : cases) {
        CWylTextAttributes r;
        r.charFormats.resize(5); // cleared first, whatever the block holds
        EXPECT_EQ(r.ReadBlock(c.data.data(), c.data.size()), c.result) << c.what;
        EXPECT_EQ(r.charFormats.size(), c.charFormats) << c.what;
        EXPECT_EQ(r.paraFormats.size(), c.paraFormats) << c.what;
    }
}

// Runs that do not fit the text never format it: the text goes in as it is.
TEST_F(AttributesTest, RunsThatDoNotFitInsertPlainText) {
    CWylTextBlock source(registry);
    source.InsertText(0, "é\r\nb");
    source.SetCharFormat(boldFormat(), 0, 2);
    CWylTextAttributes good;
    source.GetAttributes(good, 0, 5);
    ASSERT_TRUE(good.Validate(5));
    struct Case {
        const char* what;
        void (*spoil)(CWylTextAttributes&);
    };
    const Case cases[] = {
        {"index past the formats", [](CWylTextAttributes& a) { a.charRunFormats[0] = 7; }},
        {"negative length", [](CWylTextAttributes& a) { a.charRunLengths[0] = -1; }},
        {"runs longer than the text", [](CWylTextAttributes& a) { a.charRunLengths[1] += 1; }},
        {"run inside a character",
         [](CWylTextAttributes& a) {
             a.charRunLengths = {1, 4};
         }},
        {"face name without end",
         [](CWylTextAttributes& a) { std::memset(a.charFormats[0].szFaceName, 'F', 32); }},
        {"formats without runs",
         [](CWylTextAttributes& a) {
             a.charRunFormats.clear();
             a.charRunLengths.clear();
         }},
    };
    for (const Case& c : cases) {
        CWylTextAttributes spoilt = good;
        c.spoil(spoilt);
        CWylTextBlock target(registry);
        EXPECT_EQ(target.InsertWithAttributes(0, "é\r\nb", spoilt), 5) << c.what;
        EXPECT_EQ(target.Text(), "é\r\nb") << c.what;
        EXPECT_FALSE(target.CharFormatOf(0)->cf.dwEffects & CFE_BOLD) << c.what;
        EXPECT_TRUE(target.CheckInvariants()) << c.what;
    }
}

} // namespace

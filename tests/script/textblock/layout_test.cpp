// The text-block layout model: stored text and line ends, single-format cells and tabs,
// proportional layout with kerning, word wrap and alignment, formats and their counts, and
// the invariants after random edits of ASCII and non-ASCII text.
#include "text_fakes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class LayoutTest : public ::testing::Test, public TextFixture {
protected:
    std::vector<int> lineStarts(const CWylTextLayout& m) {
        std::vector<int> starts;
        for (int l = 0; l < m.LineCount(); ++l)
            starts.push_back(m.LineIndex(l));
        return starts;
    }
};

TEST_F(LayoutTest, LineEndsAreStoredAsCrLf) {
    struct Case {
        const char* in;
        const char* stored;
        int paragraphs;
    };
    const Case cases[] = {
        {"a\rb\nc", "a\r\nb\r\nc", 3},   {"\n\r", "\r\n\r\n", 3},       {"\r\n", "\r\n", 2},
        {"x\r\n\r\ny", "x\r\n\r\ny", 3}, {"\xFFz", "\xEF\xBF\xBDz", 1}, {"é€", "é€", 1},
    };
    for (const Case& c : cases) {
        CWylTextBlock m(registry);
        PARAFORMAT indent;
        indent.dwMask = PFM_STARTINDENT;
        indent.dxStartIndent = 5;
        m.SetFlags(~0u, 0); // proportional: paragraph formats count
        m.SetParaFormat(indent, 0, 0);
        m.InsertText(0, c.in);
        EXPECT_EQ(m.Text(), c.stored) << c.in;
        EXPECT_EQ(m.ParagraphCount(), c.paragraphs) << c.in;
        for (int l = 0; l < m.LineCount(); ++l)
            EXPECT_EQ(m.ParaFormatOfLine(l)->firstIndent, 5) << c.in; // inherited
        std::string why;
        EXPECT_TRUE(m.CheckInvariants(&why)) << why;
    }
}

TEST_F(LayoutTest, EmptyModel) {
    CWylTextBlock m(registry);
    EXPECT_EQ(m.LineCount(), 1);
    EXPECT_EQ(m.LineHeight(0), m.InsertionFormat().Height());
    EXPECT_EQ(m.PointFromChar(0).x, m.LineStartX(0));
    EXPECT_EQ(m.Flags(), tbfFixed);
    EXPECT_EQ(m.InsertionFormat().cf.FaceName(), "Courier New");
    EXPECT_EQ(m.InsertionFormat().cf.yHeight, 180);
    EXPECT_EQ(m.InsertionFormat().cf.dwMask, 0xF800000Fu);
}

TEST_F(LayoutTest, FixedCellsAndTabs) {
    CWylTextBlock m(registry);
    const int w = m.CellWidth();
    ASSERT_EQ(w, 8);
    m.InsertText(0, "\tx\ta\tabcd\tée\t");
    // tab at 0 -> 4w; x at 4w; tab at 5w -> 3w; a at 8w; tab at 9w -> 3w; abcd at 12w..15w;
    // tab at 16w -> 4w; é (two bytes) one cell at 20w; e at 21w; tab at 22w -> 2w.
    const std::vector<std::pair<int, int>> expected = {{0, 4},  {4, 1},  {5, 3},  {8, 1},  {9, 3},
                                                       {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 4},
                                                       {20, 1}, {20, 0}, {21, 1}, {22, 2}};
    ASSERT_EQ(m.Length(), int(expected.size()));
    for (int i = 0; i < m.Length(); ++i) {
        EXPECT_EQ(m.CharX(i), i == 11 ? 20 * w : expected[i].first * w) << i;
    }
    // A tab at x = w is 3w wide, at x = 4w it is 4w wide.
    CWylTextBlock n(registry);
    n.InsertText(0, "a\t\t");
    EXPECT_EQ(n.CharWidth(1), 3 * w);
    EXPECT_EQ(n.CharWidth(2), 4 * w);
    PARAFORMAT tabs;
    tabs.dwMask = PFM_TABSTOPS;
    tabs.cTabCount = 1;
    tabs.rgxTabs[0] = 1440 * 16 / 96; // 16 px: two cells
    EXPECT_TRUE(n.SetParaFormat(tabs, 0, 0));
    EXPECT_EQ(n.TabSize(), 2);
    EXPECT_EQ(n.CharWidth(1), w);
}

TEST_F(LayoutTest, ProportionalWidthsAndKerning) {
    CWylTextBlock m(registry);
    m.SetFlags(~0u, 0);
    m.InsertText(0, "AViW");
    EXPECT_EQ(m.CharX(1), 6); // A kerned against V
    EXPECT_EQ(m.CharWidth(0), 6);
    EXPECT_EQ(m.CharX(2), 14);
    EXPECT_EQ(m.CharX(3), 18);
    EXPECT_EQ(m.LineEndX(0), 30);
    EXPECT_EQ(m.ContentWidth(), 30);
    // A format change between A and V stops the kerning.
    m.SetCharFormat(colourFormat(0xFF), 1, 2);
    m.SetCharFormat(boldFormat(), 1, 2);
    EXPECT_EQ(m.CharX(1), 8);
    EXPECT_EQ(m.LineHeight(0), 20); // the bold V raises the line
}

TEST_F(LayoutTest, WordWrap) {
    struct Case {
        const char* text;
        int width;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"aaaa bbbb cccc", 80, {0, 10}},  // break behind the blank
        {"aaaa-bbbbbb", 80, {0, 5}},      // behind a hyphen
        {"aa/bbbbbbbbbb", 80, {0, 3}},    // behind a slash
        {"abcdefghijklmno", 80, {0, 10}}, // no break: cut at the overflowing character
        {"abc de", 20, {0, 2, 4}},        // first word wider than the line
        {"ab", 4, {0, 1}},                // a line keeps its first character
        {"aaaaaaaaaa bb", 80, {0, 11}},   // an overflowing blank stays on its line
        {"ab cd\r\nef gh", 24, {0, 3, 7, 10}},
        {"é é é", 24, {0, 6}}, // two-byte characters, one cell each
    };
    for (const Case& c : cases) {
        CWylTextBlock m(registry);
        m.SetFlags(~0u, tbfWordWrap);
        m.SetWidth(c.width);
        m.InsertText(0, c.text);
        EXPECT_EQ(lineStarts(m), c.starts) << c.text;
        std::string why;
        EXPECT_TRUE(m.CheckInvariants(&why)) << why;
    }
    CWylTextBlock m(registry);
    m.SetFlags(~0u, tbfWordWrap);
    m.SetWidth(80);
    m.InsertText(0, "aaaaaaaaaa bb");
    EXPECT_EQ(m.LineEndX(0), 80); // the trailing blank does not count
    m.SetWidth(200);
    EXPECT_EQ(lineStarts(m), (std::vector<int>{0}));
    m.SetFlags(tbfWordWrap, 0);
    EXPECT_EQ(m.LineCount(), 1);
}

TEST_F(LayoutTest, AlignmentMovesWrappedLines) {
    struct Case {
        std::uint16_t alignment;
        int width;
        int x; // of the first character
    };
    const Case cases[] = {
        {PFA_LEFT, 81, 0},
        {PFA_CENTER, 81, 28}, // (81 - 24) / 2 rounded down
        {PFA_RIGHT, 81, 57},
        {PFA_CENTER, 5, -2}, // a line wider than the limit: toward -inf
    };
    for (const Case& c : cases) {
        CWylTextBlock m(registry);
        m.SetFlags(~0u, tbfWordWrap);
        m.SetWidth(c.width);
        m.InsertText(0, c.width > 8 ? "abc" : "a");
        PARAFORMAT pf;
        pf.dwMask = PFM_ALIGNMENT;
        pf.wAlignment = c.alignment;
        m.SetParaFormat(pf, 0, 0);
        EXPECT_EQ(m.CharX(0), c.x) << c.alignment << " " << c.width;
    }
    CWylTextBlock m(registry);
    m.SetFlags(~0u, tbfWordWrap);
    m.SetWidth(81);
    m.InsertText(0, "abc");
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = PFA_CENTER;
    m.SetParaFormat(pf, 0, 0);
    EXPECT_EQ(m.PointFromChar(3).x, 40);
    pf.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_RIGHTINDENT;
    pf.dxStartIndent = 4;
    pf.dxOffset = 6;
    pf.dxRightIndent = 7;
    m.SetParaFormat(pf, 0, 3);
    const PARAFORMAT back = m.ParaFormatOfLine(0)->ToParaFormat();
    EXPECT_EQ(back.dwMask, 63u);
    EXPECT_EQ(back.dxStartIndent, 4);
    EXPECT_EQ(back.dxOffset, 6);
    EXPECT_EQ(back.dxRightIndent, 7);
    EXPECT_EQ(back.wAlignment, PFA_CENTER);
    EXPECT_EQ(m.ParaFormatOfLine(0)->leftIndent, 10);
}

TEST_F(LayoutTest, FormatChangesAndRelayout) {
    CWylTextBlock m(registry);
    m.InsertText(0, "abc\r\ndef");
    m.ClearChanges();
    EXPECT_TRUE(m.SetCharFormat(boldFormat(), 1, 2));
    EXPECT_EQ(m.Changes() & tbcLayout, 0u) << "bold keeps the cell in single-format mode";
    EXPECT_EQ(m.Changes() & tbcCharFormat, tbcCharFormat);
    EXPECT_EQ(m.LineHeight(0), 16);
    CHARFORMATA size;
    size.dwMask = CFM_SIZE;
    size.yHeight = 400;
    m.ClearChanges();
    EXPECT_TRUE(m.SetCharFormat(size, 0, 1));
    EXPECT_EQ(m.Changes() & tbcLayout, tbcLayout);
    EXPECT_FALSE(m.SetCharFormat(size, 2, 2));
    EXPECT_FALSE(m.SetCharFormat(CHARFORMATA{}, 0, 3));
    // Equal formats are one object: the count follows the characters.
    m.SetCharFormat(boldFormat(false), 0, -1);
    m.SetCharFormat(size, 0, -1);
    EXPECT_EQ(m.CharFormatOf(0), m.CharFormatOf(7));
    EXPECT_EQ(m.CharFormatOf(0)->refs, m.Length());
    EXPECT_TRUE(m.CheckInvariants());
}

TEST_F(LayoutTest, FormatAtFollowsTheCharacterBefore) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab\r\ncd");
    m.SetCharFormat(boldFormat(), 1, 2);
    m.SetCharFormat(colourFormat(0xFF), 4, 5);
    EXPECT_EQ(&m.FormatAt(0), m.CharFormatOf(0));
    EXPECT_EQ(&m.FormatAt(2), m.CharFormatOf(1)); // behind the bold b
    EXPECT_EQ(&m.FormatAt(4), m.CharFormatOf(4)); // a line start takes its own character's
    EXPECT_EQ(&m.FormatAt(6), &m.InsertionFormat());
}

TEST_F(LayoutTest, RangeTextAndReplace) {
    CWylTextBlock m(registry);
    m.InsertText(0, "xabcx\r\nyz");
    char buffer[4];
    EXPECT_FALSE(m.GetRangeText(buffer, 3, 1, 4)); // exactly the length: no room for the NUL
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(m.GetRangeText(buffer, 4, 1, 4));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(m.GetRangeText(buffer, 4, 2, 2));

    m.SetCharFormat(boldFormat(), 1, 4);
    const CWylCharFormat* bold = m.CharFormatOf(1);
    EXPECT_EQ(m.ReplaceRange(1, 4, "xyz"), 3);
    EXPECT_EQ(m.Text(), "xxyzx\r\nyz");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(m.CharFormatOf(i), bold);
    // Across a line end the range is deleted and inserted, never overwritten in place.
    EXPECT_EQ(m.ReplaceRange(4, 8, "QQQQ"), 4);
    EXPECT_EQ(m.Text(), "xxyzQQQQz");
    EXPECT_EQ(m.ParagraphCount(), 1);
    EXPECT_TRUE(m.CheckInvariants());
}

TEST_F(LayoutTest, PositionsStayOnCharacterBoundaries) {
    CWylTextBlock m(registry);
    m.InsertText(0, "é\r\n€");
    EXPECT_EQ(m.Length(), 7);
    m.InsertText(1, "x"); // inside é: goes in front of it
    EXPECT_EQ(m.Text(), "xé\r\n€");
    EXPECT_EQ(m.DeleteRange(2, 3), 2); // a byte of é removes all of é
    EXPECT_EQ(m.Text(), "x\r\n€");
    EXPECT_EQ(m.DeleteRange(2, 3), 2); // half a CR LF removes both
    EXPECT_EQ(m.Text(), "x€");
    EXPECT_EQ(m.LineLength(0), 4);
    EXPECT_EQ(m.SnapLeft(3), 1);
    EXPECT_EQ(m.SnapRight(3), 4);
    EXPECT_EQ(m.RangeText(2, 3), "€");
    EXPECT_TRUE(m.CheckInvariants());
}

TEST_F(LayoutTest, FaceNamesAreCutToTheirField) {
    CWylTextBlock m(registry);
    CHARFORMATA face;
    face.dwMask = CFM_FACE;
    face.SetFaceName(std::string(40, 'F'));
    EXPECT_EQ(face.FaceName().size(), 31u);
    m.SetDefaultCharFormat(face);
    EXPECT_EQ(m.InsertionFormat().cf.FaceName(), std::string(31, 'F'));
}

TEST_F(LayoutTest, RandomEditsKeepTheInvariants) {
    const char* pieces[] = {"a", "bc ", "\r\n", "\n", "é", "€x", "\t", "word-wrap/", "\r"};
    for (unsigned flags : {tbfFixed, 0u, unsigned(tbfWordWrap)}) {
        std::mt19937 random(42 + flags);
        {
            CWylTextBlock m(registry);
            m.SetFlags(~0u, flags);
            m.SetWidth(60);
            for (int step = 0; step < 400; ++step) {
                const int len = m.Length();
                const int a = len ? int(random() % (len + 1)) : 0;
                const int b = len ? int(random() % (len + 1)) : 0;
                switch (random() % 6) {
                case 0:
                case 1:
                    m.InsertText(a, pieces[random() % std::size(pieces)]);
                    break;
                case 2:
                    m.DeleteRange(std::min(a, b), std::max(a, b));
                    break;
                case 3:
                    m.SetCharFormat(random() % 2 ? boldFormat() : colourFormat(random() % 4),
                                    std::min(a, b), std::max(a, b));
                    break;
                case 4:
                    m.ReplaceRange(std::min(a, b), std::max(a, b), pieces[random() % 9]);
                    break;
                case 5:
                    m.Freeze(true);
                    m.InsertText(a, "q\r\nr");
                    m.DeleteRange(0, 2);
                    m.Freeze(false);
                    break;
                }
                std::string why;
                ASSERT_TRUE(m.CheckInvariants(&why)) << why << " at step " << step;
                const int last = m.LineCount() - 1;
                ASSERT_GE(m.LineIndex(last), m.LineIndex(0));
            }
        }
        EXPECT_EQ(registry.CharFormatCount(), 0u);
        EXPECT_EQ(registry.ParaFormatCount(), 0u);
    }
}

} // namespace

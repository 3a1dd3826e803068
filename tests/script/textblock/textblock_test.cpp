// The text-block model's selection, stepping, hit testing, search and painting.
#include "text_fakes.h"

#include <gtest/gtest.h>

namespace {

class TextBlockTest : public ::testing::Test, public TextFixture {};

TEST_F(TextBlockTest, SelectionAndCaret) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab\r\ncd");
    m.ClearChanges();
    m.SetSel(0, -1);
    EXPECT_EQ(m.Anchor(), 0);
    EXPECT_EQ(m.Caret(), 6);
    EXPECT_TRUE(m.HasSelection());
    EXPECT_EQ(m.Changes() & tbcSelection, tbcSelection);
    EXPECT_EQ(m.CaretX(), 16);
    EXPECT_EQ(m.CaretY(), 16);
    m.SetSel(5, 1);
    int s, e;
    EXPECT_TRUE(m.GetSel(s, e));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 5);
    EXPECT_TRUE(m.GetSel(s, e, false));
    EXPECT_EQ(s, 5);
    EXPECT_TRUE(m.DeleteSelection());
    EXPECT_EQ(m.Text(), "ad");
    EXPECT_EQ(m.Caret(), 1);
    EXPECT_FALSE(m.DeleteSelection());
}

TEST_F(TextBlockTest, Stepping) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab, cd\r\né_x  y");
    // 0 a 1 b 2 , 3 ' ' 4 c 5 d 6 CR 7 LF 8 é(2) 10 _ 11 x 12 ' ' 13 ' ' 14 y 15
    struct Case {
        int pos, prev, next, wordLeft, wordRight;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 4},    {2, 1, 3, 0, 4},      {6, 5, 8, 4, 10},  {8, 6, 10, 4, 10},
        {10, 8, 11, 4, 14}, {15, 14, 15, 14, 15}, {9, 8, 10, 4, 10}, // inside é: moved to its start
                                                                     // first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.PrevChar(c.pos), c.prev) << c.pos;
        EXPECT_EQ(m.NextChar(m.SnapLeft(c.pos)), c.next) << c.pos;
        EXPECT_EQ(m.WordLeft(c.pos), c.wordLeft) << c.pos;
        EXPECT_EQ(m.WordRight(m.SnapLeft(c.pos)), c.wordRight) << c.pos;
    }
}

TEST_F(TextBlockTest, WordAndParagraphSelection) {
    CWylTextBlock m(registry);
    m.InsertText(0, "one two_2\r\nthree");
    m.SelectWord(5, false);
    EXPECT_EQ(m.Anchor(), 4);
    EXPECT_EQ(m.Caret(), 9);
    m.SelectParagraph(2, false);
    EXPECT_EQ(m.Anchor(), 0);
    EXPECT_EQ(m.Caret(), 11); // the CR LF belongs to it
    m.SetSel(13, 12);         // caret before the anchor: extending goes to the start
    m.SelectWord(1, true);
    EXPECT_EQ(m.Anchor(), 13);
    EXPECT_EQ(m.Caret(), 0);
    m.SetSel(1, 2);
    m.SelectParagraph(12, true);
    EXPECT_EQ(m.Anchor(), 1);
    EXPECT_EQ(m.Caret(), 16);
}

TEST_F(TextBlockTest, HitTesting) {
    CWylTextBlock m(registry);
    m.InsertText(0, "abc\r\nde\r\n");
    struct Case {
        int x, y, pos;
    };
    const Case cases[] = {
        {-5, 0, 0}, {3, 0, 0},   {4, 0, 0}, // exactly halfway: the left position
        {5, 0, 1},  {100, 0, 3}, {9, 20, 6}, {100, 20, 7}, {0, 40, 9}, {0, 999, 9}, {5, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.CharFromPoint(c.x, c.y), c.pos) << c.x << "," << c.y;
    EXPECT_EQ(m.CharFromX(0, -1), 0);
    EXPECT_EQ(m.CharFromX(0, 99), m.Length());
}

TEST_F(TextBlockTest, FindText) {
    CWylTextBlock m(registry);
    m.InsertText(0, "abc Abc xabc abc_ é abc");
    struct Case {
        const char* what;
        int from, to;
        unsigned flags;
        int found;
    };
    const Case cases[] = {
        {"abc", 0, -1, 0, 0},
        {"ABC", 1, -1, 0, 4},
        {"Abc", 0, -1, FR_MATCHCASE, 4},
        {"abc", 1, -1, FR_MATCHCASE, 9},
        {"abc", 1, -1, FR_WHOLEWORD, 4},
        {"abc", 5, -1, FR_WHOLEWORD, 21},  // xabc and abc_ are inside words
        {"a b", 0, -1, FR_WHOLEWORD, -1},  // not a word: nothing
        {"abc", 4, 7, 0, 4},               // the match fills the range
        {"abc", 9, 12, FR_WHOLEWORD, -1},  // "x" before the range makes it part of a word
        {"abc", 13, 16, FR_WHOLEWORD, -1}, // "_" behind the range does too
        {"abc", 0, 2, 0, -1},              // cannot fit
        {"é", 0, -1, 0, 18},
        {"", 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        FINDTEXTEXA ft;
        ft.chrg = {c.from, c.to};
        ft.lpstrText = c.what;
        EXPECT_EQ(m.FindText(c.flags, ft), c.found) << c.what << " " << c.from << ".." << c.to;
        if (c.found >= 0) {
            EXPECT_EQ(ft.chrgText.cpMin, c.found);
            EXPECT_EQ(ft.chrgText.cpMax, c.found + int(std::string_view(c.what).size()));
        }
    }
}

TEST_F(TextBlockTest, PaintingRunsAndSelection) {
    CWylTextBlock m(registry);
    m.InsertText(0, "ab\tc \r\nxy");
    m.SetCharFormat(colourFormat(0x00FF00), 1, 2);
    RecordingPainter painter;
    m.SetSel(1, 8);
    m.Draw(painter, RECT{0, 0, 400, 100}, 0);
    ASSERT_EQ(painter.runs.size(), 4u);
    EXPECT_EQ(painter.runs[0].text, "a");
    EXPECT_EQ(painter.runs[0].colour, 0x000001u); // automatic colour
    EXPECT_EQ(painter.runs[1].text, "b");
    EXPECT_EQ(painter.runs[1].colour, 0x00FF00u);
    EXPECT_EQ(painter.runs[2].text, " c"); // the tab drawn as a blank, the trailing blank not
    EXPECT_EQ(painter.runs[2].xs, (std::vector<int>{16, 32}));
    EXPECT_EQ(painter.runs[2].y, 13);
    EXPECT_EQ(painter.runs[3].text, "xy");
    EXPECT_EQ(painter.runs[3].y, 29);
    // First line from the selection start to one cell behind its end, second line to "y".
    ASSERT_EQ(painter.inverted.size(), 2u);
    EXPECT_EQ(painter.inverted[0], (RECT{8, 0, 56, 16}));
    EXPECT_EQ(painter.inverted[1], (RECT{0, 16, 8, 32}));

    RecordingPainter clipped;
    m.SetSel(0, 0);
    m.Draw(clipped, RECT{10, 16, 400, 32}, 0);
    ASSERT_EQ(clipped.runs.size(), 1u);
    EXPECT_EQ(clipped.runs[0].xs, (std::vector<int>{-10, -2}));
    EXPECT_EQ(clipped.runs[0].y, 13);
    EXPECT_TRUE(clipped.inverted.empty());
}

TEST_F(TextBlockTest, TurnedPainting) {
    EXPECT_EQ(CWylTextBlock::RotatePoint({10, 0}, 1.0, 0.0), (POINT{0, -9}));
    EXPECT_EQ(CWylTextBlock::RotatePoint({3, 4}, 0.0, 1.0), (POINT{3, 4}));
    CWylTextBlock m(registry);
    m.InsertText(0, "ab");
    RecordingPainter painter;
    m.DrawRuns(painter, RECT{0, 0, 100, 100}, -270); // the same as 90
    ASSERT_EQ(painter.runs.size(), 1u);
    EXPECT_EQ(painter.runs[0].angle, 90);
    EXPECT_EQ(painter.runs[0].xs, (std::vector<int>{13, 21}));
    EXPECT_EQ(painter.runs[0].y, 0);
}

} // namespace

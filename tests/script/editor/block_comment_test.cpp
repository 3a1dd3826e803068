// Block comments in the editor with a small language whose comments run from "/*" to "*/":
// pairing across lines, the reach of a comment, nesting, and records that follow edits.
#include "editor_fakes.h"

#include "script/editor/CJxGenericFormater.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kGreen = 0x008000;
constexpr COLORREF kNavy = 0x800000;

struct BlockFixture : EditorFixture<> {
    CJxGenericFormater c;
    BlockFixture() {
        c.SetBlockComment("/*", "*/");
        c.SetLineComment("//");
        c.AddWord("if", jxcKeyword);
        editor.SetFormatter(&c);
    }
    // 'C' for comment colour, 'K' keyword, '.' anything else, one letter per byte.
    std::string Colours() const {
        std::string out;
        for (int i = 0; i < editor.GetTextLength(); ++i) {
            const COLORREF col = ColourAt(i);
            out += col == kGreen ? 'C' : col == kNavy ? 'K' : '.';
        }
        return out;
    }
    std::vector<int> Pairings() const {
        std::vector<int> out;
        for (const CJxBlockComment& r : editor.BlockComments())
            out.push_back(r.pairing);
        return out;
    }
};

TEST(BlockCommentTest, VBScriptNeverKeepsRecords) {
    EditorFixture<> f;
    f.Type("a = 1 /* x */\rb = 2");
    f.editor.SetText("/* */");
    EXPECT_TRUE(f.editor.BlockComments().empty());
}

TEST(BlockCommentTest, ACommentAcrossLinesIsColouredWholeWhileTyped) {
    BlockFixture f;
    f.Type("if /* a\rif\rb */ if");
    // "if /* a\r\nif\r\nb */ if"
    EXPECT_EQ(f.Colours(), "KK.CCCCCCCCCCCCCC.KK");
    EXPECT_EQ(f.Pairings(), (std::vector<int>{1, 1}));

    BlockFixture set; // the same when the text is set as a whole
    set.editor.SetText("if /* a\r\nif\r\nb */ if");
    EXPECT_EQ(set.Colours(), "KK.CCCCCCCCCCCCCC.KK");

    // Deleting the closing marker gives the lines behind the opening their colours back.
    f.editor.SetSel(15, 17);
    f.Key(VK_DELETE);
    EXPECT_EQ(f.editor.GetText(), "if /* a\r\nif\r\nb  if");
    EXPECT_EQ(f.Pairings(), (std::vector<int>{0}));
    EXPECT_EQ(f.Colours(), "KK.......KK.....KK");
}

TEST(BlockCommentTest, ClosingTooFarBehindLeavesBothUnpaired) {
    for (const auto& [gap, paired] : {std::pair{1000, true}, std::pair{1030, false}}) {
        BlockFixture f;
        // gap characters between the opening and the closing marker's position.
        std::string text = "/*" + std::string(std::size_t(gap - 4), 'x') + "\r\nif*/ if";
        f.editor.SetText(text);
        const std::string colours = f.Colours();
        const int close = int(text.find("*/"));
        if (paired) {
            EXPECT_EQ(f.Pairings(), (std::vector<int>{1, 1})) << gap;
            EXPECT_EQ(colours.substr(0, std::size_t(close + 2)),
                      std::string(std::size_t(close + 2), 'C'));
        } else {
            EXPECT_EQ(f.Pairings(), (std::vector<int>{0, 0})) << gap;
            EXPECT_EQ(colours.substr(0, 4), "....") << gap; // the stray "/*" starts nothing
            EXPECT_EQ(colours.substr(std::size_t(close - 2), 4), "KK..") << gap;
        }
        EXPECT_EQ(colours.substr(colours.size() - 2), "KK") << gap;
    }
}

TEST(BlockCommentTest, NestedOpeningsAndEditsInFront) {
    BlockFixture f;
    f.editor.SetText("/* a /* b */ if */");
    EXPECT_EQ(f.Pairings(), (std::vector<int>{1, 2, 2, 0}));
    EXPECT_EQ(f.Colours(), "CCCCCCCCCCCC.KK...");

    std::vector<int> before;
    for (const CJxBlockComment& r : f.editor.BlockComments())
        before.push_back(r.position);
    f.editor.SetSel(0, 0);
    f.Type("if ");
    ASSERT_EQ(f.editor.BlockComments().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(f.editor.BlockComments()[i].position, before[i] + 3) << i;
    EXPECT_EQ(f.Colours().substr(0, 5), "KK.CC");

    // Typing inside a delimiter removes its record; the rescan of the line finds what remains.
    BlockFixture g;
    g.editor.SetText("a /* b */ c");
    g.editor.SetSel(3, 3);
    g.Type("x");
    EXPECT_EQ(g.editor.GetText(), "a /x* b */ c");
    ASSERT_EQ(g.editor.BlockComments().size(), 1u);
    EXPECT_FALSE(g.editor.BlockComments()[0].isOpening);
    EXPECT_EQ(g.Colours(), "............");
    g.Key(VK_BACK);
    EXPECT_EQ(g.Pairings(), (std::vector<int>{1, 1}));
    EXPECT_EQ(g.Colours(), "..CCCCCCC..");
}

} // namespace

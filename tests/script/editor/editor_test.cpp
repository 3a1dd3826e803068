// The language-aware editor without a display: colouring while typing, keyword case, the
// status position, undo steps, auto-indent, the line commands, the keys, and the settings
// section of the profile.
#include "editor_fakes.h"

#include "platform/fw/command_ids.h"
#include "platform/fw/profile.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kNavy = 0x800000;
constexpr COLORREF kGreen = 0x008000;

using Fixture = EditorFixture<>;

TEST(EditorColouringTest, KeywordCaseWaitsUntilTheCaretLeavesTheWord) {
    Fixture f;
    f.Type("dim");
    EXPECT_EQ(f.editor.GetText(), "dim");
    EXPECT_EQ(f.ColourAt(1), kNavy); // coloured at once
    f.Type(" x");
    EXPECT_EQ(f.editor.GetText(), "Dim x");
    EXPECT_EQ(f.ColourAt(4), 0x000000u);

    // Moving the caret out of a word corrects it too.
    Fixture g;
    g.Type("x = 1\r");
    g.Type("dim");
    g.Key(VK_UP);
    EXPECT_EQ(g.editor.GetText(), "x = 1\r\nDim");
}

TEST(EditorColouringTest, PastedTextKeepsItsCaseUntilItsLineIsEdited) {
    Fixture f;
    f.host.clipText = "dim a";
    f.editor.SendCommand(ID_EDIT_PASTE);
    EXPECT_EQ(f.editor.GetText(), "dim a");
    EXPECT_EQ(f.ColourAt(0), kNavy);
    f.Type("b");
    EXPECT_EQ(f.editor.GetText(), "Dim ab");

    Fixture plain; // the plain-text paste (WM_PASTE) keeps the case as well
    plain.host.clipText = "dim a";
    plain.editor.PasteText();
    EXPECT_EQ(plain.editor.GetText(), "dim a");

    Fixture set; // a text set as a whole is never corrected
    set.editor.SetText("dim a\r\n' dim");
    EXPECT_EQ(set.editor.GetText(), "dim a\r\n' dim");
    EXPECT_EQ(set.ColourAt(0), kNavy);
    EXPECT_EQ(set.ColourAt(9), kGreen);
}

TEST(EditorColouringTest, BigRangesSkipCaseCorrectionAndOptionsOffGiveDefaultColours) {
    for (const auto& [length, corrected] : {std::pair{1536, true}, std::pair{1537, false}}) {
        Fixture f;
        std::string text = "dim" + std::string(std::size_t(length - 3), ' ');
        f.editor.SetText(text);
        f.editor.SetSel(length, length);
        f.editor.ColorizeRange(0, length, false);
        EXPECT_EQ(f.editor.GetText().substr(0, 3), corrected ? "Dim" : "dim") << length;
        EXPECT_EQ(f.ColourAt(0), kNavy) << length;
    }
    Fixture off;
    off.editor.syntaxColoring = false;
    off.editor.colors[jxcatDefault] = {0x112233, true, false};
    off.editor.SetText("dim x ' note");
    for (int pos : {0, 4, 8}) {
        EXPECT_EQ(off.ColourAt(pos), 0x112233u) << pos;
        EXPECT_TRUE(off.BoldAt(pos)) << pos;
    }
    Fixture none; // without a formatter: category 0 and no correction
    none.editor.SetFormatter(nullptr);
    none.Type("dim x");
    EXPECT_EQ(none.editor.GetText(), "dim x");
    EXPECT_EQ(none.ColourAt(0), 0u);
    EXPECT_EQ(none.editor.GetLineCommentPrefix(), "?");
}

TEST(EditorStatusTest, ColumnCountsTabsToTheNextStopAndFollowsAnExtendedSelection) {
    Fixture f;
    std::vector<std::pair<unsigned, std::string>> shown;
    CJxEditCtrl::SetStatusPaneHook([&](unsigned pane, const std::string& text) {
        shown.push_back({pane, text});
    });
    f.editor.SetText("\tab\r\nx\tc");
    struct Case {
        int anchor, caret, line, column;
    } cases[] = {
        {1, 1, 1, 5},                             // behind a leading TAB, tab size 4
        {3, 3, 1, 7}, {7, 7, 2, 5},               // "x" then TAB reaches the stop at 4, not 1 + 4
        {8, 8, 2, 6}, {0, 0, 1, 1}, {0, 3, 1, 7}, // extended to the right: its right end
        {3, 3, 1, 7}, {3, 0, 1, 1},               // extended to the left: its left end
    };
    for (const Case& c : cases) {
        f.editor.SetSel(c.anchor, c.caret);
        EXPECT_EQ(f.editor.PaneLine(), c.line) << c.anchor << ".." << c.caret;
        EXPECT_EQ(f.editor.PaneColumn(), c.column) << c.anchor << ".." << c.caret;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().first, ID_JX_STATUS_PANE);
    EXPECT_EQ(shown.back().second, "Ln 1, Col 1");
    f.host.focus = false;
    f.editor.OnKillFocus();
    EXPECT_EQ(shown.back().second, "");
    CJxEditCtrl::SetStatusPaneHook({});
}

// Records what the editor tells its subclasses about each change.
class RecordingEditor : public CJxEditCtrl {
public:
    using CJxEditCtrl::CJxEditCtrl;
    std::vector<std::string> changes;
    std::vector<int> caretLines;

protected:
    void OnTextChanged(bool deleted, int start, int end) override {
        changes.push_back(std::string(deleted ? "-" : "+") + std::to_string(start) + ".." +
                          std::to_string(end));
        CJxEditCtrl::OnTextChanged(deleted, start, end);
    }
    void NotifyParent(int line, int) override { caretLines.push_back(line); }
};

TEST(EditorChangeTest, EditsReachTheSubclassWithTheirRanges) {
    EditorFixture<RecordingEditor> f;
    f.editor.SetText("ab\r\ncd\r\nef");
    f.editor.SetSel(4, 4);
    f.Key(VK_BACK); // at the start of a line: the CR LF, two characters
    f.editor.SetSel(4, 4);
    f.Key(VK_DELETE); // at the end of a line: two as well
    EXPECT_EQ(f.editor.GetText(), "abcdef");
    f.Type("x");
    f.editor.SetSel(0, 3);
    f.editor.ReplaceSel("Q"); // three replaced by one: two removed
    const std::vector<std::string> expected = {"-2..4", "-4..6", "+4..5", "-0..2"};
    EXPECT_EQ(f.editor.changes, expected);
    EXPECT_TRUE(f.editor.GetModify());

    EditorFixture<RecordingEditor> lines; // the caret's line is reported once per line
    lines.editor.SetText("a\r\nb\r\nc");
    for (int pos : {1, 0, 3, 4, 6})
        lines.editor.SetSel(pos, pos);
    EXPECT_EQ(lines.editor.caretLines, (std::vector<int>{0, 1, 2}));
}

TEST(EditorUndoTest, WordsAreUndoStepsAndLineCommandsOneGroup) {
    Fixture f;
    f.Type("abc");
    EXPECT_EQ(f.editor.UndoManager().Count(), 1);
    f.Type(" de");
    EXPECT_EQ(f.editor.UndoManager().Count(), 2);
    f.Key(VK_BACK);
    f.Key(VK_BACK); // consecutive Backspaces are one step
    EXPECT_EQ(f.editor.UndoManager().Count(), 3);
    f.Key('Z', true);
    EXPECT_EQ(f.editor.GetText(), "abc de");
    f.Key(VK_BACK, false, false, true); // Alt+Backspace undoes too
    EXPECT_EQ(f.editor.GetText(), "abc");
    f.Key('Y', true);
    EXPECT_EQ(f.editor.GetText(), "abc de");
    f.Key(VK_BACK, false, true, true); // Alt+Shift+Backspace redoes
    EXPECT_EQ(f.editor.GetText(), "abc ");

    Fixture lines;
    lines.editor.SetText("a\r\nb\r\nc");
    lines.editor.ResetUndo();
    lines.editor.SetSel(0, 7);
    lines.editor.Comment();
    EXPECT_EQ(lines.editor.GetText(), "'a\r\n'b\r\n'c");
    EXPECT_TRUE(lines.editor.Undo());
    EXPECT_EQ(lines.editor.GetText(), "a\r\nb\r\nc");
    EXPECT_FALSE(lines.editor.CanUndo());
}

TEST(EditorLineCommandTest, IndentOutdentCommentUncomment) {
    enum Op { indent, outdent, comment, uncomment };
    struct Case {
        Op op;
        std::string text;
        int start, end;
        std::string expected;
        int selStart, selEnd;
    } cases[] = {
        // A selection that ends at the start of a line leaves that line alone.
        {comment, "a\r\n  b\r\nc", 0, 7, "'a\r\n'  b\r\nc", 0, 8},
        {comment, "'a\r\n  'b", 0, 5, "'a\r\n  'b", 0, 8}, // never twice
        {uncomment, "'a\r\n  'b\r\nc", 0, 11, "a\r\n  b\r\nc", 0, 9},
        {indent, "a\r\n\r\nb", 0, 6, "\ta\r\n\t\r\n\tb", 0, 9}, // empty lines too
        {outdent, "\ta\r\n    b\r\n   \tc\r\n  d", 0, 22, "a\r\nb\r\nc\r\nd", 0, 10},
        {outdent, "x\r\n      y", 1, 8, "x\r\n  y", 0, 6},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.editor.SetText(c.text);
        f.editor.SetSel(c.start, c.end);
        switch (c.op) {
        case indent:
            f.editor.Indent();
            break;
        case outdent:
            f.editor.Outdent();
            break;
        case comment:
            f.editor.Comment();
            break;
        case uncomment:
            f.editor.Uncomment();
            break;
        }
        EXPECT_EQ(f.editor.GetText(), c.expected) << c.text;
        int s, e;
        f.editor.GetSel(s, e);
        EXPECT_EQ(s, c.selStart) << c.text;
        EXPECT_EQ(e, c.selEnd) << c.text;
    }
    Fixture coloured; // comment recolours its lines
    coloured.editor.SetText("dim a");
    coloured.editor.SetSel(0, 5);
    coloured.editor.Comment();
    EXPECT_EQ(coloured.ColourAt(1), kGreen);

    Fixture tabs; // TAB and Shift+TAB over a selection indent and outdent
    tabs.editor.SetText("a\r\nb");
    tabs.editor.SetSel(0, 4);
    tabs.Key(VK_TAB);
    tabs.editor.OnChar(U'\t');
    EXPECT_EQ(tabs.editor.GetText(), "\ta\r\n\tb");
    tabs.Key(VK_TAB, false, true);
    tabs.editor.OnChar(U'\t');
    EXPECT_EQ(tabs.editor.GetText(), "a\r\nb");
    tabs.editor.SetSel(1, 1);
    tabs.Key(VK_TAB);
    tabs.editor.OnChar(U'\t');
    EXPECT_EQ(tabs.editor.GetText(), "a\t\r\nb");
}

TEST(EditorLineCommandTest, LineCommandsEnableWithASelection) {
    Fixture f;
    f.editor.SetText("a");
    for (unsigned id : {ID_JX_INDENT, ID_JX_OUTDENT, ID_JX_COMMENT, ID_JX_UNCOMMENT}) {
        CCmdUI ui(id);
        f.editor.SetSel(0, 0);
        f.editor.RouteUpdate(ui);
        EXPECT_FALSE(ui.IsEnabled()) << id;
        f.editor.SetSel(0, 1);
        CCmdUI on(id);
        f.editor.RouteUpdate(on);
        EXPECT_TRUE(on.IsEnabled()) << id;
    }
    f.editor.SendCommand(ID_JX_COMMENT);
    EXPECT_EQ(f.editor.GetText(), "'a");
}

TEST(EditorTypingTest, AutoIndentCopiesTheBlanksInFrontOfTheCaret) {
    struct Case {
        std::string text;
        int caret;
        bool autoIndent;
        std::string expected;
    } cases[] = {
        {"\t  x", 4, true, "\t  x\r\n\t  "},
        {"\t  x", 1, true, "\t\r\n\t  x"}, // inside the indentation: only what is before
        {"\t  x", 4, false, "\t  x\r\n"},
        {"a\r\n  b\r\n    c", 14, true, "a\r\n  b\r\n    c\r\n    "},
        {"a\r\n  b\r\n    c", 8, true, "a\r\n  b\r\n\r\n    c"}, // at a line start: none before
        {"a\r\n  b\r\n    c", 9, true, "a\r\n  b\r\n \r\n    c"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.editor.autoIndent = c.autoIndent;
        f.editor.SetText(c.text);
        f.editor.SetSel(c.caret, c.caret);
        f.Type("\r");
        EXPECT_EQ(f.editor.GetText(), c.expected) << c.text << " @" << c.caret;
    }
}

TEST(EditorTypingTest, CtrlBackspaceAndDeleteTakeOneCharacterAndRightClickMovesTheCaret) {
    Fixture f;
    f.editor.SetText("abc def");
    f.editor.SetSel(7, 7);
    f.Key(VK_BACK, true);
    EXPECT_EQ(f.editor.GetText(), "abc de");
    f.editor.SetSel(0, 0);
    f.Key(VK_DELETE, true);
    EXPECT_EQ(f.editor.GetText(), "bc de");

    f.editor.SetSel(0, 0);
    f.editor.OnRButtonDown({8 * 3 + 1, 4});
    int s, e;
    f.editor.GetSel(s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(f.host.lastMenu, IDR_JX_DEFAULT_CONTEXT);
    f.editor.SetSel(0, 2);
    f.editor.OnRButtonDown({8 * 4, 4});
    f.editor.GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 2);
    EXPECT_EQ(f.host.menus, 2);
}

TEST(EditorTypingTest, RefusedEditsChangeNothingAndBeep) {
    class Refusing : public CJxEditCtrl {
    public:
        using CJxEditCtrl::CJxEditCtrl;

    protected:
        bool RefuseEdit(const ENPROTECTED&) override { return true; }
    };
    EditorFixture<Refusing> f;
    int beeps = 0;
    CJxEditCtrl::SetBeepHook([&] { ++beeps; });
    f.Type("ab");
    f.editor.beepOnRefusal = false;
    f.Type("c");
    CJxEditCtrl::SetBeepHook({});
    EXPECT_EQ(f.editor.GetText(), "");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(f.editor.UndoManager().Count(), 0);
}

// ---- settings ----

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        profile = std::make_unique<CProfile>("KelvoTest", "EditorSettings");
        profile->DeleteSection("ScriptEditor");
    }
    void TearDown() override {
        profile->DeleteSection("ScriptEditor");
        profile->DeleteSection("Other");
    }
    std::unique_ptr<CProfile> profile;
};

TEST_F(SettingsTest, SavedDefaultsUseTheValueNamesAndReadBack) {
    Fixture f;
    f.editor.ResetSettings();
    ASSERT_TRUE(f.editor.SaveSettings({}, profile.get()));
    const std::string s = "ScriptEditor";
    EXPECT_EQ(profile->GetString(s, "ScriptEditor"), "1");
    EXPECT_EQ(profile->GetString(s, "Font"), "Courier New,-13");
    EXPECT_EQ(profile->GetInt(s, "TabSize", 0), 4);
    EXPECT_EQ(profile->GetInt(s, "Autoindent", 0), 1);
    EXPECT_EQ(profile->GetInt(s, "KeywordCase", 0), 1);
    EXPECT_EQ(profile->GetInt(s, "SyntaxColoring", 0), 1);
    EXPECT_EQ(profile->GetString(s, "Color6"), "0x00000000,1,0");
    EXPECT_EQ(profile->GetString(s, "Color1"), "0x00800000,0,0");
    EXPECT_EQ(profile->GetString(s, "Color10"), "0x00800000,0,0");

    Fixture changed;
    changed.editor.autoIndent = false;
    changed.editor.syntaxColoring = false;
    changed.editor.colors[3] = {0x123456, true, true};
    changed.editor.SetTabSize(8);
    changed.editor.SetFont("Lucida Console", -16);
    ASSERT_TRUE(changed.editor.SaveSettings("Other", profile.get()));
    Fixture read;
    ASSERT_TRUE(read.editor.LoadSettings("Other", profile.get()));
    EXPECT_FALSE(read.editor.autoIndent);
    EXPECT_FALSE(read.editor.syntaxColoring);
    EXPECT_TRUE(read.editor.keywordCase);
    EXPECT_EQ(read.editor.colors, changed.editor.colors);
    EXPECT_EQ(read.editor.TabSize(), 8);
    EXPECT_EQ(read.editor.FontFace(), "Lucida Console");
    EXPECT_EQ(read.editor.FontHeight(), -16);
    EXPECT_EQ(read.editor.EditorCharFormat().FaceName(), "Lucida Console");
    EXPECT_EQ(read.editor.EditorCharFormat().yHeight, 16 * 1440 / 96);
}

TEST_F(SettingsTest, ValuesAreReadOneByOneAndAnUnmarkedSectionIsIgnored) {
    const std::string s = "ScriptEditor";
    profile->WriteString(s, "TabSize", "9");
    profile->WriteString(s, "Color6", "0x000000ff,1");
    {
        Fixture f;
        EXPECT_FALSE(f.editor.LoadSettings({}, profile.get())); // not marked
        EXPECT_EQ(f.editor.TabSize(), 4);
        profile->WriteString(s, "ScriptEditor", "yes");
        EXPECT_FALSE(f.editor.LoadSettings({}, profile.get()));
    }
    profile->WriteString(s, "ScriptEditor", "1");
    struct Case {
        std::string color6;
        JxColourEntry expected;
    } colours[] = {
        {"0x000000ff,1", {0x0000FF, true, false}},
        {"255", JxDefaultColours()[6]}, // no comma: unchanged
        {"010,0,1", {8, false, true}},  // octal
        {"16711680,0x1,0", {0xFF0000, true, false}},
    };
    for (const Case& c : colours) {
        profile->WriteString(s, "Color6", c.color6);
        Fixture f;
        ASSERT_TRUE(f.editor.LoadSettings({}, profile.get()));
        EXPECT_EQ(f.editor.colors[6], c.expected) << c.color6;
    }
    struct FontCase {
        std::string font;
        std::string tabs;
        std::string face;
        int height;
        int tabSize;
    } fonts[] = {
        {"Lucida Console,-16", "9", "Lucida Console", -16, 9},
        {",-16", "6", "Courier New", -13, 6}, // starts with the comma: font kept
        {"Lucida Console", "6", "Courier New", -13, 6},
        {"Lucida Console,-16", "25", "Lucida Console", -16, 0}, // refused with the font used
        {"Courier New,-13", "25", "Courier New", -13, 0},
    };
    for (const FontCase& c : fonts) {
        profile->WriteString(s, "Font", c.font);
        profile->WriteString(s, "TabSize", c.tabs);
        Fixture f;
        ASSERT_TRUE(f.editor.LoadSettings({}, profile.get()));
        EXPECT_EQ(f.editor.FontFace(), c.face) << c.font;
        EXPECT_EQ(f.editor.FontHeight(), c.height) << c.font;
        EXPECT_EQ(f.editor.TabSize(), c.tabSize) << c.font << " " << c.tabs;
    }
    profile->WriteString(s, "TabSize", "25"); // without a usable font: the size is kept
    profile->WriteString(s, "Font", "none");
    Fixture f;
    ASSERT_TRUE(f.editor.LoadSettings({}, profile.get()));
    EXPECT_EQ(f.editor.TabSize(), 4);
}

TEST(EditorFontTest, LongFaceNamesAreCutAndTabStopsFollowTheFont) {
    Fixture f;
    const std::string longFace(40, 'F');
    f.editor.SetFont(longFace.c_str(), -20);
    EXPECT_EQ(f.editor.FontFace(), std::string(31, 'F'));
    EXPECT_EQ(f.editor.EditorCharFormat().FaceName(), std::string(31, 'F'));
    // 4 cells of 8 px at 96 pixels per inch.
    EXPECT_EQ(f.editor.TabTwips(), 4 * 8 * 1440 / 96);
    const PARAFORMAT& pf = f.editor.EditorParaFormat();
    EXPECT_EQ(pf.cTabCount, 32);
    EXPECT_EQ(pf.rgxTabs[0], f.editor.TabTwips());
    EXPECT_EQ(pf.rgxTabs[31], 32 * f.editor.TabTwips());
    f.editor.SetTabSize(21);
    EXPECT_EQ(f.editor.TabSize(), 4);
    f.editor.SetTabSize(2);
    EXPECT_EQ(f.editor.TabTwips(), 2 * 8 * 1440 / 96);
}

} // namespace

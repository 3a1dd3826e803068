// The editor's marks, editable range and completion aids without a display: marks that follow
// edits, the range's refusals and clamping, and the member list and tip as typing drives them.
#include "editor_fakes.h"

#include "script/editor/CJxEditCtrlEx.h"

#include <gtest/gtest.h>

namespace {

// Breakpoint changes as the debugger would hear them.
class MarkEditor : public CJxEditCtrlEx {
public:
    using CJxEditCtrlEx::CJxEditCtrlEx;
    std::vector<std::pair<int, bool>> told;

protected:
    void OnBreakpointChanged(int line, bool set) override { told.push_back({line, set}); }
};

using ExFixture = EditorFixture<MarkEditor>;

std::string Lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? "\r\n" : "") + std::string("line") + std::to_string(i);
    return text;
}

TEST(LineMarkTest, TogglingSettingAndClearing) {
    ExFixture f;
    f.editor.SetText(Lines(5));
    f.editor.SetSel(8, 8); // line 1
    f.editor.SendCommand(ID_JX_TOGGLE_BREAKPOINT);
    EXPECT_EQ(f.editor.FindMark(1), jxmBreakpoint);
    f.editor.SendCommand(ID_JX_TOGGLE_BREAKPOINT); // twice: no record left
    EXPECT_TRUE(f.editor.Marks().empty());
    EXPECT_EQ(f.editor.told, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));

    f.editor.ToggleMark(9, jxmBookmark, 2); // beyond the last line
    f.editor.ToggleMark(2, jxmBookmark, 0); // clear without a record
    EXPECT_TRUE(f.editor.Marks().empty());
    f.editor.SetBookmark(2, true);
    f.editor.ToggleBreakpoint(2);
    EXPECT_EQ(f.editor.FindMark(2), jxmBookmark | jxmBreakpoint);
    EXPECT_EQ(f.editor.Marks().size(), 1u);
    f.editor.ClearBookmarks();
    EXPECT_EQ(f.editor.FindMark(2), jxmBreakpoint);
    f.editor.EnableBreakpoints(false);
    f.editor.ToggleBreakpoint(3);
    f.editor.ClearBreakpoints();
    EXPECT_EQ(f.editor.FindMark(2), jxmBreakpoint);
    CCmdUI ui(ID_JX_TOGGLE_BREAKPOINT);
    f.editor.RouteUpdate(ui);
    EXPECT_FALSE(ui.IsEnabled());
    f.editor.EnableBreakpoints(true);
    f.editor.ClearBreakpoints();
    EXPECT_TRUE(f.editor.Marks().empty());
}

TEST(LineMarkTest, MarksMoveWithEdits) {
    struct Case {
        const char* what;
        int selStart, selEnd;
        std::string typed; // "\b" for Backspace, "" for Delete of the selection
        std::vector<CJxLineMark> expected;
    };
    // line n starts at 7 * n ("lineN\r\n" is 7 bytes) for n <= 10.
    const std::vector<int> marked = {4, 5, 6, 10};
    const Case cases[] = {
        {"line break typed at the end of line 2",
         19,
         19,
         "\r",
         {{5, 30, 1}, {6, 37, 1}, {7, 44, 1}, {11, 72, 1}}},
        {"line 2's line break deleted",
         19,
         21,
         "",
         {{3, 26, 1}, {4, 33, 1}, {5, 40, 1}, {9, 68, 1}}},
        {"lines 4 to 6 deleted", 28, 49, "", {{4, 28, 1}, {7, 49, 1}}},
        {"text typed inside line 4",
         30,
         30,
         "abc",
         {{4, 28, 1}, {5, 38, 1}, {6, 45, 1}, {10, 73, 1}}},
    };
    for (const Case& c : cases) {
        ExFixture f;
        f.editor.SetText(Lines(12));
        for (int line : marked)
            f.editor.ToggleBreakpoint(line);
        f.editor.told.clear();
        f.editor.SetSel(c.selStart, c.selEnd);
        if (c.typed.empty())
            f.Key(VK_DELETE);
        else
            f.Type(c.typed);
        std::vector<CJxLineMark> marks = f.editor.Marks();
        std::sort(marks.begin(), marks.end(),
                  [](const CJxLineMark& a, const CJxLineMark& b) { return a.line < b.line; });
        EXPECT_EQ(marks, c.expected) << c.what;
    }
    // Deleting a line with a breakpoint tells the owner, as toggling it off does.
    ExFixture d;
    d.editor.SetText(Lines(12));
    d.editor.ToggleBreakpoint(5);
    d.editor.told.clear();
    d.editor.SetSel(28, 49);
    d.Key(VK_DELETE);
    EXPECT_EQ(d.editor.told, (std::vector<std::pair<int, bool>>{{5, false}}));

    // Joining two marked lines leaves one record with both flags.
    ExFixture j;
    j.editor.SetText(Lines(4));
    j.editor.ToggleBreakpoint(1);
    j.editor.ToggleBookmark(2);
    j.editor.SetSel(14, 14);
    j.Key(VK_BACK);
    ASSERT_EQ(j.editor.Marks().size(), 1u);
    EXPECT_EQ(j.editor.Marks()[0], (CJxLineMark{1, 7, jxmBreakpoint | jxmBookmark}));
}

TEST(LineMarkTest, BookmarkNavigationWraps) {
    ExFixture f;
    f.editor.SetText(Lines(6));
    f.editor.SetBookmark(1, true);
    f.editor.SetBookmark(4, true);
    auto caretLine = [&] { return f.editor.LineFromChar(-1); };
    f.editor.SetSel(0, 0);
    for (int expected : {1, 4, 1}) {
        f.editor.SendCommand(ID_JX_NEXT_BOOKMARK);
        EXPECT_EQ(caretLine(), expected);
    }
    f.editor.SendCommand(ID_JX_PREV_BOOKMARK);
    EXPECT_EQ(caretLine(), 4);
    f.editor.ClearBookmarks();
    f.editor.SetBookmark(4, true);
    f.editor.GoToBookmark(true); // the only bookmark, on the caret's line: stays
    EXPECT_EQ(caretLine(), 4);
    f.editor.ClearBookmarks();
    f.editor.SetSel(7, 7);
    f.editor.GoToBookmark(false);
    EXPECT_EQ(caretLine(), 1);
}

TEST(LineMarkTest, GutterRowsAndClicks) {
    ExFixture f;
    f.editor.SetText(Lines(30));
    f.editor.ToggleBreakpoint(2);
    f.editor.SetBookmark(3, true);
    const auto rows = f.editor.GutterRows(16 * 5);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], (std::pair<int, std::uint8_t>{2, jxmBreakpoint}));
    EXPECT_EQ(rows[3], (std::pair<int, std::uint8_t>{3, jxmBookmark}));
    f.editor.OnGutterClick(16 * 4 + 3, false);
    f.editor.OnGutterClick(16 * 4 + 3, true);
    EXPECT_EQ(f.editor.FindMark(4), jxmBreakpoint | jxmBookmark);
}

TEST(EditableRangeTest, EditsOutsideTheRangeAreRefused) {
    const std::string text = "prompt> a\r\nbody text\r\n"; // 22 bytes
    struct Case {
        const char* what;
        int head, tail;
        int selStart, selEnd;
        std::string typed; // "" Delete, "\b" Backspace
        std::string expected;
        bool beeps;
    } cases[] = {
        {"typing in the head", 10, 0, 3, 3, "x", text, true},
        {"typing in the range", 10, 0, 12, 12, "x", "prompt> a\r\nbxody text\r\n", false},
        {"typing behind the final line break", 10, 0, 22, 22, "x", text, true},
        {"a selection into the head is clamped", 11, 0, 5, 13, "Z", "prompt> a\r\nZdy text\r\n",
         false},
        {"Backspace at the range's start", 11, 0, 11, 11, "\b", text, true},
        {"Delete in the range", 11, 0, 11, 11, "", "prompt> a\r\nody text\r\n", false},
        {"typing in the tail", 0, 11, 15, 15, "x", text, true},
        {"typing before the tail", 0, 11, 5, 5, "x", "prompxt> a\r\nbody text\r\n", false},
        {"no range", 0, 0, 3, 3, "x", "proxmpt> a\r\nbody text\r\n", false},
    };
    for (const Case& c : cases) {
        ExFixture f;
        f.editor.SetText(text);
        f.editor.SetEditableRange(c.head, c.tail);
        f.editor.SetSel(c.selStart, c.selEnd);
        const int beeps = f.editor.RefusalBeeps();
        if (c.typed.empty())
            f.Key(VK_DELETE);
        else if (c.typed == "\b")
            f.Key(VK_BACK);
        else
            f.Type(c.typed);
        EXPECT_EQ(f.editor.GetText(), c.expected) << c.what;
        EXPECT_EQ(f.editor.RefusalBeeps() > beeps, c.beeps) << c.what;
    }
}

// The names a script host would offer: App with three members, and two named items.
class FakeMembers : public IJxMemberSource {
public:
    void GetListEntries(const CJxExpression& e, std::vector<CJxListEntry>& out, int kind) override {
        asked.push_back(e.object + "|" + std::to_string(kind));
        if (kind != kJxListAtCaret) return;
        if (e.object == "App") {
            out = {{"Count", 1}, {"Caption", 1}, {"Close", 2}, {"Zeta", 0xC001}};
        } else if (e.object.empty()) {
            out = {{"App", 0x4000}, {"Grid", 0x4000}};
        }
    }
    std::string GetQuickInfo(const CJxExpression& e) override {
        if (e.object == "App" && e.member == "Count") return "Count As Long";
        return {};
    }
    std::vector<std::string> asked;
};

struct ListFixture : EditorFixture<CJxEditCtrlEx> {
    FakeMembers members;
    ListFixture() { editor.SetMemberSource(&members); }
    std::string Selected() const {
        const int i = editor.ListSelection();
        return i < 0 ? "" : editor.ListItems()[std::size_t(i)].name;
    }
};

TEST(MemberListTest, OpensOnDotFiltersAndCommits) {
    struct Case {
        std::string typed;
        std::string expected;
    } cases[] = {
        {"App.Co\r", "App.Count"},   // Enter commits and inserts no line break
        {"App.Co\t", "App.Count\t"}, // Tab commits, then goes in
        {"App.cap(", "App.Caption("}, {"App.Cl ", "App.Close "},
        {"App.x\r", "App.x"}, // nothing matches: Enter only closes the list
    };
    for (const Case& c : cases) {
        ListFixture f;
        f.Type(c.typed);
        EXPECT_EQ(f.editor.GetText(), c.expected) << c.typed;
        EXPECT_FALSE(f.editor.IsListVisible()) << c.typed;
    }
    ListFixture f;
    f.Type("x = App.");
    ASSERT_TRUE(f.editor.IsListVisible());
    EXPECT_EQ(f.editor.GetText(), "x = App.");
    EXPECT_EQ(f.editor.ListAnchor(), 8);
    EXPECT_EQ(f.editor.ListSelection(), -1); // nothing selected yet
    // Sorted by group, then by name without case; both colour bits last.
    std::vector<std::string> names;
    for (const CJxListItem& item : f.editor.ListItems())
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Caption", "Close", "Count", "Zeta"}));
    f.Type("c");
    EXPECT_EQ(f.Selected(), "Caption");
    f.Type("ou");
    EXPECT_EQ(f.Selected(), "Count");
    EXPECT_TRUE(f.editor.IsTipVisible());
    EXPECT_EQ(f.editor.TipText(), "Count As Long");
    f.Key(VK_BACK);
    f.Key(VK_BACK);
    EXPECT_EQ(f.Selected(), "Caption");
    f.Key(VK_DOWN);
    EXPECT_EQ(f.Selected(), "Close");
    f.Key(VK_UP);
    f.Key(VK_UP);
    EXPECT_EQ(f.Selected(), "Caption");
    f.editor.OnChar(0x1B); // Esc
    EXPECT_FALSE(f.editor.IsListVisible());
    EXPECT_EQ(f.editor.ListAnchor(), -1);
    EXPECT_EQ(f.editor.GetText(), "x = App.c");
}

TEST(MemberListTest, DotWithNothingBeforeItAndLeavingTheWord) {
    ListFixture f;
    f.Type("x = .");
    ASSERT_TRUE(f.editor.IsListVisible());
    EXPECT_EQ(f.editor.GetText(), "x = "); // the dot opened the list and was not inserted
    EXPECT_EQ(f.editor.ListItems().size(), 2u);
    f.Type("Gr");
    EXPECT_EQ(f.Selected(), "Grid");
    f.Key(VK_LEFT);
    EXPECT_TRUE(f.editor.IsListVisible());
    f.Key(VK_LEFT);
    f.Key(VK_LEFT); // left of the word's start
    EXPECT_FALSE(f.editor.IsListVisible());

    ListFixture none; // an empty entry list shows nothing
    none.Type("y.");
    EXPECT_FALSE(none.editor.IsListVisible());
    EXPECT_EQ(none.editor.GetText(), "y.");
}

TEST(MemberListTest, FunctionsQuickInfoAndParameterInfo) {
    EditorFixture<CJxEditCtrlEx> f; // no member source: the formatter's built-ins
    f.editor.SendCommand(ID_JX_LIST_FUNCTIONS);
    ASSERT_TRUE(f.editor.IsListVisible());
    EXPECT_EQ(f.editor.ListItems().size(), 90u);
    EXPECT_EQ(f.editor.VisibleRows(), 10);
    EXPECT_EQ(f.editor.ListHeight(), 16 * 10 + 2);
    // The list below the line, the tip above it.
    EXPECT_EQ(f.editor.ListOrigin().y, 0 + 16 + 1);
    EXPECT_TRUE(f.editor.TipAbove());
    EXPECT_EQ(f.editor.TipAnchor().y, -1);
    int msgBox = -1;
    for (std::size_t i = 0; i < f.editor.ListItems().size(); ++i)
        if (f.editor.ListItems()[i].name == "MsgBox") msgBox = int(i);
    ASSERT_GE(msgBox, 0);
    f.editor.SelectListItem(msgBox);
    EXPECT_TRUE(f.editor.IsTipVisible());
    EXPECT_EQ(f.editor.TipText(), f.vbscript.GetQuickInfo("MsgBox"));
    f.Type("\r");
    EXPECT_EQ(f.editor.GetText(), "MsgBox");

    // Typing "(" shows the parameter information below the word; the next character hides it.
    EditorFixture<CJxEditCtrlEx> p;
    p.editor.SetText("\r\n  x = ");
    p.editor.SetSel(8, 8);
    p.Type("Left(");
    EXPECT_TRUE(p.editor.IsTipVisible());
    EXPECT_EQ(p.editor.TipText(), p.vbscript.GetQuickInfo("Left"));
    EXPECT_EQ(p.editor.TipAnchor().x, 8 * 6);
    EXPECT_EQ(p.editor.TipAnchor().y, 16 + 16 + 1);
    EXPECT_FALSE(p.editor.TipAbove());
    p.Type("s");
    EXPECT_FALSE(p.editor.IsTipVisible());

    // The Quick Info command looks left for the function whose arguments hold the caret.
    p.Type(", 2");
    p.editor.SendCommand(ID_JX_QUICK_INFO);
    EXPECT_TRUE(p.editor.IsTipVisible());
    EXPECT_EQ(p.editor.TipText(), p.vbscript.GetQuickInfo("Left"));
    EXPECT_TRUE(p.editor.ParamInfoShown());
}

} // namespace

// The text-block control without a display: keys, typing, mouse selection, scrolling, the
// caret, the clipboard commands, and the rich-edit layer's veto, notifications, line access and
// page printing.
#include "script/textblock/control/CWylRichEditCtrl.h"

#include "../text_fakes.h"
#include "platform/fw/archive.h"
#include "platform/fw/command_ids.h"
#include "script/textblock/CWylTextAttributes.h"

#include <gtest/gtest.h>

namespace {

class FakeHost : public ITextBlockHost {
public:
    int width = 200, height = 96;
    std::int64_t clock = 1000;
    bool focus = false, capture = false;
    int caretHeight = 0;
    POINT caretAt;
    int invalidations = 0;
    ScrollBarState bars[2];
    std::optional<std::string> clipText;
    std::optional<std::vector<std::uint8_t>> clipBlock;

    bool HasWindow() const override { return true; }
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    void Invalidate() override { ++invalidations; }
    bool HasFocus() const override { return focus; }
    void TakeFocus() override { focus = true; }
    void SetCapture(bool on) override { capture = on; }
    bool HasCapture() const override { return capture; }
    void ShowCaret(int h, POINT at) override {
        caretHeight = h;
        caretAt = at;
    }
    void HideCaret() override { caretHeight = 0; }
    void SetScrollBar(bool vertical, const ScrollBarState& s) override { bars[vertical] = s; }
    int ScrollBarThickness(bool) const override { return 10; }
    std::int64_t ClockMs() const override { return clock; }
    int DoubleClickTime() const override { return 500; }
    int DoubleClickWidth() const override { return 4; }
    int DoubleClickHeight() const override { return 4; }
    void ShowContextMenu(int, POINT) override {}
    bool PutClipboard(const std::string& text, const std::vector<std::uint8_t>* block) override {
        clipText = text;
        clipBlock.reset();
        if (block) clipBlock = *block;
        return true;
    }
    bool ClipboardHasText() const override { return clipText.has_value(); }
    bool TakeClipboard(std::optional<std::string>& text,
                       std::optional<std::vector<std::uint8_t>>& block) override {
        text = clipText;
        block = clipBlock;
        return true;
    }
};

class Parent : public ITextBlockParent {
public:
    int refuse = 0;
    std::vector<ENPROTECTED> asked;
    std::vector<std::string> events;
    int OnProtected(const ENPROTECTED& info) override {
        asked.push_back(info);
        return refuse;
    }
    void OnSelChange(const SELCHANGE& info) override {
        events.push_back("sel " + std::to_string(info.chrg.cpMin) + ".." +
                         std::to_string(info.chrg.cpMax) + " " + std::to_string(info.seltyp));
    }
    void OnChange(unsigned id) override { events.push_back("change " + std::to_string(id)); }
};

// Records the commands keys turn into.
class Control : public CWylRichEditCtrl {
public:
    using CWylRichEditCtrl::CWylRichEditCtrl;
    std::vector<unsigned> commands;
    void SendCommand(unsigned id) override {
        commands.push_back(id);
        CWylRichEditCtrl::SendCommand(id);
    }
};

class ControlTest : public ::testing::Test, public TextFixture {
protected:
    FakeHost host;
    Parent parent;
    Control ctrl{registry};
    void SetUp() override {
        ctrl.AttachHost(&host);
        ctrl.SetParent(&parent, 7);
        host.focus = true;
    }
    void type(std::string_view s) {
        for (char c : s)
            ctrl.OnChar(char32_t(static_cast<unsigned char>(c)));
    }
};

TEST_F(ControlTest, KeysThatBecomeCommands) {
    struct Case {
        unsigned vk;
        bool ctrl, shift, alt;
        int command; // 0: none
    };
    const Case cases[] = {
        {'X', true, false, false, ID_EDIT_CUT},
        {VK_DELETE, false, true, false, ID_EDIT_CUT},
        {'C', true, false, false, ID_EDIT_COPY},
        {VK_INSERT, true, false, false, ID_EDIT_COPY},
        {'V', true, false, false, ID_EDIT_PASTE},
        {VK_INSERT, false, true, false, ID_EDIT_PASTE},
        {'Z', true, false, false, ID_EDIT_UNDO},
        {VK_BACK, false, false, true, ID_EDIT_UNDO},
        {'Y', true, false, false, ID_EDIT_REDO},
        {'X', true, true, false, 0},
        {'C', true, false, true, 0},
        {'Q', true, false, false, 0},
    };
    ctrl.SetWindowText("abc");
    for (const Case& c : cases) {
        ctrl.commands.clear();
        ctrl.OnKeyDown(c.vk, c.ctrl, c.shift, c.alt);
        if (c.command)
            EXPECT_EQ(ctrl.commands, std::vector<unsigned>{unsigned(c.command)}) << c.vk;
        else
            EXPECT_TRUE(ctrl.commands.empty()) << c.vk;
    }
    EXPECT_EQ(ctrl.GetText(), "abc");
}

TEST_F(ControlTest, Typing) {
    type("ab\rc\td");
    ctrl.OnChar(0x01);
    ctrl.OnChar(0x7F);
    ctrl.OnChar(U'é');
    EXPECT_EQ(ctrl.GetText(), "ab\r\nc\tdé");
    EXPECT_EQ(ctrl.Model().Caret(), ctrl.GetTextLength());
    ctrl.SetSel(0, 0);
    type("\r");
    EXPECT_EQ(ctrl.Model().Caret(), 2);
    EXPECT_EQ(ctrl.Model().LineFromChar(2), 1);
    EXPECT_TRUE(ctrl.IsModified());
}

TEST_F(ControlTest, Navigation) {
    ctrl.SetWindowText("one two\r\nthree\r\nfé");
    struct Case {
        int from;
        unsigned vk;
        bool ctrl, shift;
        int anchor, caret;
    };
    const Case cases[] = {
        {0, VK_RIGHT, false, false, 1, 1},   {7, VK_RIGHT, false, false, 9, 9},
        {9, VK_LEFT, false, false, 7, 7},    {0, VK_RIGHT, true, false, 4, 4},
        {9, VK_LEFT, true, false, 4, 4},     {2, VK_DOWN, false, false, 11, 11},
        {11, VK_UP, false, false, 2, 2},     {2, VK_UP, false, false, 0, 0},
        {16, VK_DOWN, false, false, 19, 19}, {5, VK_HOME, false, false, 0, 0},
        {5, VK_END, false, false, 7, 7},     {17, VK_END, false, false, 19, 19},
        {5, VK_END, true, false, 19, 19},    {12, VK_HOME, true, false, 0, 0},
        {19, VK_LEFT, false, false, 17, 17}, {1, VK_RIGHT, false, true, 1, 2},
        {0, VK_NEXT, false, false, 19, 19},  {19, VK_PRIOR, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        ctrl.SetSel(c.from, c.from);
        EXPECT_TRUE(ctrl.OnKeyDown(c.vk, c.ctrl, c.shift, false));
        EXPECT_EQ(ctrl.Model().Anchor(), c.anchor) << c.from << " key " << c.vk;
        EXPECT_EQ(ctrl.Model().Caret(), c.caret) << c.from << " key " << c.vk;
    }
    EXPECT_FALSE(ctrl.OnKeyDown(0x70, false, false, false)); // F1 moves nothing
}

TEST_F(ControlTest, DeleteAndBackspace) {
    ctrl.SetWindowText("ab\r\né");
    ctrl.SetSel(2, 2);
    ctrl.OnKeyDown(VK_DELETE, false, false, false);
    EXPECT_EQ(ctrl.GetText(), "abé"); // the CR LF as one
    ctrl.SetSel(4, 4);
    ctrl.OnKeyDown(VK_BACK, false, false, false);
    EXPECT_EQ(ctrl.GetText(), "ab");
    ctrl.SetSel(0, 1);
    ctrl.OnKeyDown(VK_BACK, false, true, false);
    EXPECT_EQ(ctrl.GetText(), "b");
    EXPECT_EQ(ctrl.Model().Anchor(), 0);
    EXPECT_EQ(ctrl.Model().Caret(), 0);
}

TEST_F(ControlTest, MouseSelection) {
    ctrl.SetWindowText("alpha beta\r\ngamma");
    ctrl.OnLButtonDown({22, 4}, false);
    EXPECT_EQ(ctrl.Model().Caret(), 3);
    EXPECT_TRUE(host.capture);
    ctrl.OnMouseMove({22, 4}); // exactly the press point: not a drag
    EXPECT_FALSE(ctrl.Model().HasSelection());
    ctrl.OnMouseMove({60, 20});
    EXPECT_EQ(ctrl.Model().Anchor(), 3);
    EXPECT_EQ(ctrl.Model().Caret(), 17); // behind "gamma"
    ctrl.OnLButtonUp();
    EXPECT_FALSE(host.capture);
    ctrl.OnLButtonDown({4, 4}, true); // Shift extends from the anchor
    EXPECT_EQ(ctrl.Model().Anchor(), 3);
    EXPECT_EQ(ctrl.Model().Caret(), 0);
    ctrl.OnLButtonUp();

    ctrl.OnLButtonDblClk({52, 4}, false);
    EXPECT_EQ(ctrl.Model().Anchor(), 6);
    EXPECT_EQ(ctrl.Model().Caret(), 10);
    host.clock += 200;
    ctrl.OnLButtonDown({54, 5}, false); // the third click: the paragraph with its CR LF
    EXPECT_EQ(ctrl.Model().Anchor(), 0);
    EXPECT_EQ(ctrl.Model().Caret(), 12);
    ctrl.OnLButtonDblClk({52, 4}, false);
    host.clock += 600; // too late for a triple click
    ctrl.OnLButtonDown({52, 4}, false);
    EXPECT_FALSE(ctrl.Model().HasSelection());
}

TEST_F(ControlTest, CaretOnlyWithoutSelection) {
    ctrl.SetWindowText("abc");
    ctrl.SetSel(1, 1);
    EXPECT_EQ(host.caretHeight, 16);
    EXPECT_EQ(host.caretAt, (POINT{8, 0}));
    ctrl.SetSel(0, 2);
    EXPECT_EQ(host.caretHeight, 0);
    EXPECT_EQ(ctrl.CaretHeight(), -1);
    ctrl.SetSel(2, 2);
    EXPECT_EQ(host.caretHeight, 16);
    ctrl.OnKillFocus();
    EXPECT_EQ(ctrl.CaretHeight(), -1);
}

TEST_F(ControlTest, ScrollingInSingleFormatMode) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    ctrl.SetWindowText(text); // 21 lines of 16 px
    const ScrollBarState& v = ctrl.ScrollBar(true);
    EXPECT_EQ(v.max, 21 * 16 + 16); // one line more than the text needs
    ctrl.ScrollTo(0, 37);
    EXPECT_EQ(ctrl.GetScrollPos().y, 32); // never between lines
    ctrl.OnScroll(true, SB_BOTTOM);
    EXPECT_EQ(ctrl.GetScrollPos().y % 16, 0);
    EXPECT_EQ(ctrl.GetScrollPos().y, (v.max - v.page + 1) / 16 * 16);
    ctrl.OnScroll(true, SB_TOP);
    ctrl.OnScroll(true, SB_LINEDOWN);
    EXPECT_EQ(ctrl.GetScrollPos().y, 16);
    // The caret is kept in view.
    ctrl.SetSel(-1, -1);
    EXPECT_GE(ctrl.GetScrollPos().y, 20 * 16 + 16 - host.height);
}

TEST_F(ControlTest, TextIntoABuffer) {
    ctrl.SetWindowText("abc");
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(ctrl.GetTextBuffer(buffer, 3), 0); // as long as the text: no room for the NUL
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ctrl.GetTextBuffer(buffer, 4), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(ControlTest, RefusedEditsChangeNothing) {
    struct Case {
        const char* what;
        void (*edit)(Control&);
    };
    const Case cases[] = {
        {"typing", [](Control& c) { c.OnChar(U'x'); }},
        {"Delete", [](Control& c) { c.OnKeyDown(VK_DELETE, false, false, false); }},
        {"Backspace", [](Control& c) { c.OnKeyDown(VK_BACK, false, false, false); }},
        {"Cut", [](Control& c) { c.RouteCommand(ID_EDIT_CUT); }},
        {"Paste", [](Control& c) { c.RouteCommand(ID_EDIT_PASTE); }},
        {"Delete command", [](Control& c) { c.RouteCommand(ID_EDIT_CLEAR); }},
        {"ReplaceSel", [](Control& c) { c.ReplaceSel("zz"); }},
        {"format", [](Control& c) { c.SetSelectionCharFormat(boldFormat()); }},
    };
    host.clipText = "pasted";
    ctrl.SetWindowText("hello world");
    ctrl.SetEventMask(ENM_PROTECTED);
    parent.refuse = 1;
    for (const Case& c : cases) {
        ctrl.SetSel(2, 5);
        c.edit(ctrl);
        EXPECT_EQ(ctrl.GetText(), "hello world") << c.what;
        EXPECT_FALSE(ctrl.Model().CharFormatOf(3)->cf.dwEffects & CFE_BOLD) << c.what;
    }
    // An empty selection is widened by the character the key would remove.
    parent.asked.clear();
    ctrl.SetSel(5, 5);
    ctrl.OnKeyDown(VK_BACK, false, false, false);
    ctrl.OnKeyDown(VK_DELETE, false, false, false);
    ASSERT_EQ(parent.asked.size(), 2u);
    EXPECT_EQ(parent.asked[0].chrg.cpMin, 4);
    EXPECT_EQ(parent.asked[0].chrg.cpMax, 5);
    EXPECT_EQ(parent.asked[1].chrg.cpMin, 5);
    EXPECT_EQ(parent.asked[1].chrg.cpMax, 6);
    EXPECT_EQ(parent.asked[0].nmhdr.code, EN_PROTECTED);
    EXPECT_EQ(parent.asked[0].msg, WM_KEYDOWN);
    parent.refuse = 0;
    ctrl.ReplaceSel("!");
    EXPECT_EQ(ctrl.GetText(), "hello! world");
}

TEST_F(ControlTest, NotificationsOnceAtTheOutermostBracket) {
    ctrl.SetEventMask(ENM_CHANGE | ENM_SELCHANGE);
    ctrl.BeginUpdate();
    ctrl.ReplaceSel("abc");
    ctrl.SetSel(1, 2);
    EXPECT_TRUE(parent.events.empty());
    ctrl.EndUpdate();
    EXPECT_EQ(parent.events, (std::vector<std::string>{"sel 1..2 1", "change 7"}));
    parent.events.clear();
    ctrl.SetSel(0, 0);
    EXPECT_EQ(parent.events, (std::vector<std::string>{"sel 0..0 0"}));
    ctrl.SetEventMask(0);
    ctrl.ReplaceSel("x");
    EXPECT_EQ(parent.events.size(), 1u);
}

TEST_F(ControlTest, LinesAsTheEditorsReadThem) {
    ctrl.SetWindowText("ab\r\ncdef");
    struct Case {
        int line, size, result;
        const char* copied;
    };
    const Case cases[] = {
        {0, 0, 0, ""},       {0, 1, 0, "a"},        {0, 3, 2, "ab\r"}, {0, 4, 3, "ab\r\n"},
        {0, 9, 4, "ab\r\n"}, {1, 9, 6, "cdef\r\n"}, {2, 9, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[16] = {};
        EXPECT_EQ(ctrl.GetLine(c.line, buffer, c.size), c.result) << c.line << "/" << c.size;
        EXPECT_EQ(std::string(buffer), c.copied) << c.line << "/" << c.size;
    }
    ctrl.SetSel(5, 5);
    EXPECT_EQ(ctrl.LineIndex(), 4);
    EXPECT_EQ(ctrl.LineFromChar(), 1);
    EXPECT_EQ(ctrl.LineLength(), 4);
    EXPECT_EQ(ctrl.GetLineCount(), 2);
    EXPECT_EQ(ctrl.LineIndex(5), -1);
    EXPECT_EQ(ctrl.PosFromChar(5), (POINT{8, 16}));
    ctrl.SetSel(1, 5);
    EXPECT_EQ(ctrl.GetSelText(), "b\r\nc");
}

TEST_F(ControlTest, PrintingPages) {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "l" + std::to_string(i) + "\r\n";
    ctrl.SetWindowText(text);
    RecordingPainter printer;
    FORMATRANGE fr;
    fr.hdc = &printer;
    fr.rc = {0, 0, 1440 * 2, 1440 * 2}; // 192 x 192 px: the whole text (11 lines, 176 px)
    fr.chrg = {0, -1};
    EXPECT_EQ(ctrl.FormatRange(&fr), ctrl.GetTextLength());
    EXPECT_EQ(ctrl.FormatRange(nullptr), 0);
    fr.rc = {0, 0, 1440 * 2, 1440 / 2}; // 48 px: lines 0 and 1 fit; line 2 ends at the bottom
    EXPECT_EQ(ctrl.FormatRange(&fr), 8);
    fr.rc = {0, 0, 1440, 60}; // smaller than a line: a page still takes one
    fr.chrg = {8, -1};
    EXPECT_EQ(ctrl.FormatRange(&fr), 12);
}

TEST_F(ControlTest, ClipboardCommands) {
    ctrl.SetWindowText("plain bold");
    ctrl.SetCharFormat(boldFormat(), 6, 10);
    ctrl.SetSel(4, 10);
    CCmdUI copyUi(ID_EDIT_COPY);
    ctrl.RouteUpdate(copyUi);
    EXPECT_TRUE(copyUi.IsEnabled());
    EXPECT_TRUE(ctrl.RouteCommand(ID_EDIT_COPY));
    EXPECT_EQ(host.clipText, "n bold");
    ASSERT_TRUE(host.clipBlock.has_value());
    CWylTextAttributes a;
    EXPECT_EQ(a.ReadBlock(host.clipBlock->data(), host.clipBlock->size()), 0);
    EXPECT_EQ(a.charRunLengths, (std::vector<std::int32_t>{2, 4}));

    ctrl.SetSel(0, 0);
    ctrl.RouteCommand(ID_EDIT_PASTE);
    EXPECT_EQ(ctrl.GetText(), "n boldplain bold");
    EXPECT_TRUE(ctrl.Model().CharFormatOf(2)->cf.dwEffects & CFE_BOLD);
    EXPECT_EQ(ctrl.Model().Caret(), 6);

    // Text from another program, and text beside a broken block, paste as plain text.
    for (bool broken : {false, true}) {
        host.clipText = "x\ny";
        host.clipBlock.reset();
        if (broken) host.clipBlock = std::vector<std::uint8_t>{1, 0, 0, 0, 9};
        ctrl.SetSel(0, 0);
        ctrl.RouteCommand(ID_EDIT_PASTE);
        EXPECT_EQ(ctrl.GetText().substr(0, 4), "x\r\ny");
        EXPECT_FALSE(ctrl.Model().CharFormatOf(0)->cf.dwEffects & CFE_BOLD);
        ctrl.Model().DeleteRange(0, 4);
    }

    ctrl.SetSel(0, 2);
    ctrl.RouteCommand(ID_EDIT_CUT);
    EXPECT_EQ(host.clipText, "n ");
    EXPECT_EQ(ctrl.GetText(), "boldplain bold");
    ctrl.RouteCommand(ID_EDIT_SELECT_ALL);
    ctrl.RouteCommand(ID_EDIT_CLEAR);
    EXPECT_EQ(ctrl.GetText(), "");
    CCmdUI cutUi(ID_EDIT_CUT);
    ctrl.RouteUpdate(cutUi);
    EXPECT_FALSE(cutUi.IsEnabled());
}

TEST_F(ControlTest, SetTextAndStoredFiles) {
    ctrl.SetWindowText("a\nb");
    EXPECT_EQ(ctrl.GetText(), "a\r\nb");
    EXPECT_EQ(ctrl.GetScrollPos(), (POINT{0, 0}));
    EXPECT_EQ(ctrl.Model().Caret(), 0);
    CArchive out = CArchive::memoryStore();
    ctrl.Serialize(out);
    out.Flush();
    EXPECT_EQ(out.memoryData(), "a\r\nb");
    EXPECT_FALSE(ctrl.IsModified());
    CArchive in = CArchive::memoryLoad("x\ny\rz");
    ctrl.Serialize(in);
    EXPECT_EQ(ctrl.GetText(), "x\r\ny\r\nz");
    EXPECT_FALSE(ctrl.IsModified());
}

} // namespace

// The editor's undo history: steps, the limit, groups (also groups longer than the limit),
// redo after a new edit, failing actions, command enabling and the tooltip texts.
#include "script/editor/CJxUndoManager.h"

#include "platform/fw/command_ids.h"

#include <gtest/gtest.h>

namespace {

// An editor as the snapshots see it: a text and a selection; each edit records a snapshot
// first, as the editor does.
class FakeEditor : public IUndoTextTarget {
public:
    std::string text;
    int anchor = 0, caret = 0;
    CJxUndoManager undo;

    void GetUndoSel(int& s, int& e) const override {
        s = std::min(anchor, caret);
        e = std::max(anchor, caret);
    }
    std::string GetUndoText() const override { return text; }
    void SetUndoText(std::string_view t) override { text = t; }
    void SetUndoSel(int a, int c) override {
        anchor = a;
        caret = c;
    }
    void ScrollCaretIntoView() override {}

    void Type(const std::string& s) {
        undo.Add(std::make_unique<CJxTextUndoAction>(*this));
        text += s;
        anchor = caret = int(text.size());
    }
};

class NamedAction : public CJxUndoAction {
public:
    NamedAction(std::string name, bool undoes = true) : name_(std::move(name)), undoes_(undoes) {}
    bool Do() override { return true; }
    bool Undo() override { return undoes_; }
    void GetName(std::string& name) override { name = name_; }

private:
    std::string name_;
    bool undoes_;
};

class RefusedAction : public CJxUndoAction {
public:
    bool Do() override { return false; }
    bool Undo() override { return true; }
};

TEST(UndoManagerTest, StepsUndoAndRedo) {
    // Each row: what happens, then the text and whether Undo and Redo are available.
    struct Step {
        const char* op; // "t<text>" type, "u" undo, "r" redo
        const char* text;
        bool canUndo, canRedo;
    };
    const Step steps[] = {
        {"ta", "a", true, false}, {"tb", "ab", true, false}, {"u", "a", true, true},
        {"r", "ab", true, false}, {"u", "a", true, true},    {"tc", "ac", true, false},
        {"r", "ac", true, false}, // the new edit dropped the undone step
        {"u", "a", true, true},   {"u", "", false, true},    {"u", "", false, true},
        {"tz", "z", true, false}, // everything undone: the history starts again
        {"u", "", false, true},
    };
    FakeEditor e;
    for (const Step& s : steps) {
        if (s.op[0] == 't')
            e.Type(s.op + 1);
        else if (s.op[0] == 'u')
            e.undo.Undo();
        else
            e.undo.Redo();
        std::string name;
        EXPECT_EQ(e.text, s.text) << s.op;
        EXPECT_EQ(e.undo.GetUndoName(name), s.canUndo) << s.op;
        EXPECT_EQ(e.undo.GetRedoName(name), s.canRedo) << s.op;
    }
    EXPECT_EQ(e.undo.Count(), 1);
}

TEST(UndoManagerTest, LimitDropsTheOldestStep) {
    FakeEditor e;
    for (int i = 0; i < 41; ++i)
        e.Type(std::string(1, char('a' + i % 26)));
    EXPECT_EQ(e.undo.Count(), CJxUndoManager::kEditorLimit);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(e.undo.Undo());
    EXPECT_EQ(e.text, "a"); // as it was after the first step
    EXPECT_FALSE(e.undo.Undo());
    // Undoing all but the oldest, then a new edit, keeps the oldest undoable.
    for (int i = 0; i < 40; ++i)
        e.undo.Redo();
    for (int i = 0; i < 39; ++i)
        e.undo.Undo();
    e.Type("!");
    EXPECT_EQ(e.undo.Count(), 2);
    e.undo.Undo();
    e.undo.Undo();
    EXPECT_EQ(e.text, "a");
}

TEST(UndoManagerTest, GroupsAreOneStep) {
    FakeEditor e;
    e.Type("x");
    e.undo.BeginGroup();
    e.Type("1");
    e.Type("2");
    e.Type("3");
    e.undo.EndGroup();
    e.undo.BeginGroup();
    e.Type("4");
    e.undo.EndGroup();
    EXPECT_TRUE(e.undo.Undo());
    EXPECT_EQ(e.text, "x123");
    EXPECT_TRUE(e.undo.Undo());
    EXPECT_EQ(e.text, "x");
    EXPECT_TRUE(e.undo.Redo());
    EXPECT_EQ(e.text, "x123");
    EXPECT_TRUE(e.undo.Undo(false)); // ungrouped: one action
    EXPECT_EQ(e.text, "x12");
}

TEST(UndoManagerTest, GroupLongerThanTheLimitStaysOneStepAndKeepsTheHistory) {
    FakeEditor e;
    for (const char* s : {"a", "b", "c"})
        e.Type(s);
    e.undo.BeginGroup();
    for (int i = 0; i < 100; ++i)
        e.Type(".");
    e.undo.EndGroup();
    EXPECT_LE(e.undo.Count(), CJxUndoManager::kEditorLimit);
    EXPECT_TRUE(e.undo.Undo());
    EXPECT_EQ(e.text, "abc");
    EXPECT_TRUE(e.undo.Redo());
    EXPECT_EQ(e.text, "abc" + std::string(100, '.'));
    EXPECT_TRUE(e.undo.Undo());
    for (const char* before : {"ab", "a", ""}) {
        EXPECT_TRUE(e.undo.Undo());
        EXPECT_EQ(e.text, before);
    }
}

TEST(UndoManagerTest, FailuresAndRefusals) {
    CJxUndoManager m;
    EXPECT_FALSE(m.Add(std::make_unique<RefusedAction>()));
    EXPECT_EQ(m.Count(), 0);
    EXPECT_TRUE(m.Add(std::make_unique<NamedAction>("Typing"), false)); // done, not recorded
    EXPECT_EQ(m.Count(), 0);
    m.Add(std::make_unique<NamedAction>("First"));
    m.BeginGroup();
    m.Add(std::make_unique<NamedAction>("Stuck", false));
    m.Add(std::make_unique<NamedAction>("Fine"));
    m.EndGroup();
    EXPECT_FALSE(m.Undo()); // "Fine" undone, "Stuck" refuses
    EXPECT_EQ(m.CurrentIndex(), 1);
    std::string name;
    EXPECT_TRUE(m.GetUndoName(name));
    EXPECT_EQ(name, "Stuck");
}

TEST(UndoManagerTest, CommandsAndTooltips) {
    CJxUndoManager m;
    CCmdUI undoUi(ID_EDIT_UNDO), redoUi(ID_EDIT_REDO);
    m.RouteUpdate(undoUi);
    EXPECT_FALSE(undoUi.IsEnabled());
    EXPECT_EQ(m.TooltipText(ID_EDIT_UNDO), "Undo");
    FakeEditor e;
    e.Type("a");
    EXPECT_EQ(e.undo.TooltipText(ID_EDIT_UNDO), "Undo"); // text snapshots have no name

    m.SetPrefixes("Undo\tCtrl+Z", "Redo\tCtrl+Y");
    m.Add(std::make_unique<NamedAction>("Replace All"));
    m.Add(std::make_unique<NamedAction>(std::string(100, 'n')));
    EXPECT_TRUE(m.RouteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(m.TooltipText(ID_EDIT_UNDO), "Undo Replace All");
    EXPECT_EQ(m.TooltipText(ID_EDIT_REDO).size(), CJxUndoManager::kTooltipLength);
    EXPECT_EQ(m.TooltipText(ID_EDIT_REDO).substr(0, 6), "Redo n");
    EXPECT_EQ(m.TooltipText(ID_EDIT_COPY), "");
    CCmdUI undoUi2(ID_EDIT_UNDO), redoUi2(ID_EDIT_REDO);
    m.RouteUpdate(undoUi2);
    m.RouteUpdate(redoUi2);
    EXPECT_TRUE(undoUi2.IsEnabled());
    EXPECT_TRUE(redoUi2.IsEnabled());
    m.Clear();
    EXPECT_EQ(m.TooltipText(ID_EDIT_UNDO), "Undo\tCtrl+Z");
}

} // namespace

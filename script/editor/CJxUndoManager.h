// The editor's undo history: CJxUndoAction and the whole-text snapshot CJxTextUndoAction, and
// CJxUndoManager, which keeps at most `limit` actions with a current position, undoes and
// redoes them singly or by group, and answers the Undo and Redo commands (enabling, tooltip
// text). The editor records a snapshot before each edit that starts an undo step and brackets
// compound commands in BeginGroup/EndGroup. UI thread only.
#pragma once

#include "platform/fw/cmd_target.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CJxUndoAction : public CObject {
public:
    int group = 0; // 0: not grouped

    ~CJxUndoAction() override = default;
    // Called when the action is added; false refuses it.
    virtual bool Do() = 0;
    // False stops an undo at this action.
    virtual bool Undo() = 0;
    virtual bool Redo() { return Do(); }
    virtual bool CanUndo() { return true; }
    virtual void GetName(std::string& name) { name.clear(); }
    // True when undoing this action restores everything as it was before it, whatever came
    // after it: later actions of its group are then redundant.
    virtual bool IsSnapshot() const { return false; }
};

// What a text snapshot needs of its editor.
class IUndoTextTarget {
public:
    virtual ~IUndoTextTarget() = default;
    virtual void GetUndoSel(int& start, int& end) const = 0;
    virtual std::string GetUndoText() const = 0;
    // Replaces the whole text without edit notifications and without a new undo step.
    virtual void SetUndoText(std::string_view text) = 0;
    virtual void SetUndoSel(int anchor, int caret) = 0;
    virtual void ScrollCaretIntoView() = 0;
};

class CJxTextUndoAction : public CJxUndoAction {
public:
    explicit CJxTextUndoAction(IUndoTextTarget& editor);
    bool Do() override { return true; } // the edit itself follows in the editor
    bool Undo() override;
    bool Redo() override;
    bool IsSnapshot() const override { return true; }

    const std::string& OldText() const { return oldText_; }

private:
    IUndoTextTarget& editor_;
    int selStart_ = 0;
    int selEnd_ = 0;
    std::string oldText_;
    std::string newText_;
    int undoSelStart_ = 0;
    int undoSelEnd_ = 0;
};

class CJxUndoManager : public CCmdTarget {
public:
    static constexpr int kEditorLimit = 40;
    static constexpr std::size_t kTooltipLength = 80;

    explicit CJxUndoManager(int limit = kEditorLimit);
    ~CJxUndoManager() override;

    // Records the action when its Do() succeeds and record is true; otherwise it is dropped.
    bool Add(std::unique_ptr<CJxUndoAction> action, bool record = true);
    bool Undo(bool grouped = true);
    bool Redo(bool grouped = true);
    void BeginGroup();
    void EndGroup() { grouping_ = false; }
    bool GetUndoName(std::string& name) const;
    bool GetRedoName(std::string& name) const;
    virtual void Clear();
    // "Undo" or "Redo" and the action's name, for the button of id (empty for other ids).
    std::string TooltipText(unsigned id) const;

    int Count() const { return int(actions_.size()); }
    int CurrentIndex() const { return current_; } // -1: every action undone
    int Limit() const { return limit_; }
    void SetPrefixes(std::string undo, std::string redo);

private:
    void Append(std::unique_ptr<CJxUndoAction> action);

    int limit_;
    std::vector<std::unique_ptr<CJxUndoAction>> actions_; // oldest first
    int current_ = -1;
    std::string undoPrefix_ = "Undo";
    std::string redoPrefix_ = "Redo";
    int groupCounter_ = 0;
    bool grouping_ = false;
};

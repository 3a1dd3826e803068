// The editor's undo history and its text snapshots.
#include "script/editor/CJxUndoManager.h"

#include "platform/fw/command_ids.h"

#include <algorithm>

CJxTextUndoAction::CJxTextUndoAction(IUndoTextTarget& editor)
    : editor_(editor), oldText_(editor.GetUndoText()) {
    editor.GetUndoSel(selStart_, selEnd_);
}

bool CJxTextUndoAction::Undo() {
    editor_.GetUndoSel(undoSelStart_, undoSelEnd_);
    newText_ = editor_.GetUndoText();
    editor_.SetUndoText(oldText_);
    editor_.SetUndoSel(selEnd_, selEnd_);
    editor_.ScrollCaretIntoView();
    editor_.SetUndoSel(selStart_, selEnd_);
    return true;
}

bool CJxTextUndoAction::Redo() {
    editor_.SetUndoText(newText_);
    editor_.SetUndoSel(undoSelStart_, undoSelStart_);
    editor_.ScrollCaretIntoView();
    editor_.SetUndoSel(undoSelStart_, undoSelEnd_);
    return true;
}

CJxUndoManager::CJxUndoManager(int limit) : limit_(std::max(1, limit)) {
    MapCommand(ID_EDIT_UNDO, [this] { Undo(true); });
    MapCommand(ID_EDIT_REDO, [this] { Redo(true); });
    MapUpdate(ID_EDIT_UNDO, [this](CCmdUI* ui) {
        std::string name;
        ui->Enable(GetUndoName(name));
    });
    MapUpdate(ID_EDIT_REDO, [this](CCmdUI* ui) {
        std::string name;
        ui->Enable(GetRedoName(name));
    });
}

CJxUndoManager::~CJxUndoManager() = default;

void CJxUndoManager::SetPrefixes(std::string undo, std::string redo) {
    undoPrefix_ = std::move(undo);
    redoPrefix_ = std::move(redo);
}

bool CJxUndoManager::Add(std::unique_ptr<CJxUndoAction> action, bool record) {
    if (!action) return false;
    const bool ok = action->Do();
    if (ok && record) Append(std::move(action));
    return ok;
}

void CJxUndoManager::Append(std::unique_ptr<CJxUndoAction> action) {
    action->group = grouping_ ? groupCounter_ : 0;
    // The undone actions go first, so that the limit never costs a step that stays undoable.
    if (current_ < 0)
        Clear();
    else
        actions_.erase(actions_.begin() + current_ + 1, actions_.end());
    if (int(actions_.size()) >= limit_) {
        // A snapshot that opens a group restores the text before the whole group: the group's
        // later actions add nothing to that, so a long group is kept within the limit by not
        // keeping them, rather than by pushing the older history out.
        const int g = action->group;
        auto first = std::find_if(actions_.begin(), actions_.end(),
                                  [g](const auto& a) { return g != 0 && a->group == g; });
        if (first != actions_.end() && (*first)->IsSnapshot())
            return; // the action is dropped, the group stays one undoable step
        actions_.erase(actions_.begin());
    }
    actions_.push_back(std::move(action));
    current_ = int(actions_.size()) - 1;
}

bool CJxUndoManager::Undo(bool grouped) {
    if (current_ < 0) return false;
    const int g = actions_[current_]->group;
    bool result = false;
    for (bool first = true; current_ >= 0; first = false) {
        CJxUndoAction& action = *actions_[current_];
        if (!first && !(g != 0 && grouped && action.group == g)) break;
        if (!action.CanUndo() || !action.Undo()) return false;
        --current_;
        result = true;
    }
    return result;
}

bool CJxUndoManager::Redo(bool grouped) {
    int next = current_ + 1;
    if (next >= int(actions_.size())) return false;
    const int g = actions_[next]->group;
    bool result = false;
    for (bool first = true; next < int(actions_.size()); first = false, ++next) {
        CJxUndoAction& action = *actions_[next];
        if (!first && !(g != 0 && grouped && action.group == g)) break;
        if (!action.Redo()) return false;
        current_ = next;
        result = true;
    }
    return result;
}

void CJxUndoManager::BeginGroup() {
    ++groupCounter_;
    grouping_ = true;
}

bool CJxUndoManager::GetUndoName(std::string& name) const {
    if (current_ < 0 || !actions_[current_]->CanUndo()) return false;
    actions_[current_]->GetName(name);
    return true;
}

bool CJxUndoManager::GetRedoName(std::string& name) const {
    const int next = current_ + 1;
    if (next >= int(actions_.size())) return false;
    actions_[next]->GetName(name);
    return true;
}

void CJxUndoManager::Clear() {
    actions_.clear();
    current_ = -1;
}

std::string CJxUndoManager::TooltipText(unsigned id) const {
    if (id != ID_EDIT_UNDO && id != ID_EDIT_REDO) return {};
    std::string name;
    if (id == ID_EDIT_UNDO)
        GetUndoName(name);
    else
        GetRedoName(name);
    std::string text = id == ID_EDIT_UNDO ? undoPrefix_ : redoPrefix_;
    if (!name.empty()) {
        text = text.substr(0, text.find('\t'));
        text += ' ';
        text += name;
    }
    if (text.size() > kTooltipLength) {
        std::size_t cut = kTooltipLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never half a character
        text.resize(cut);
    }
    return text;
}

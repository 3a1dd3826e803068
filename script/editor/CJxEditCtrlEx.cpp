// The editor with marks, an editable range and completion aids: the marks follow the text, the
// range refuses edits outside it (typing, pastes and cuts narrowed to it first), and the member
// list and tip follow typing and the caret.
#include "script/editor/CJxEditCtrlEx.h"

#include "platform/fw/command_ids.h"

#include <algorithm>
#include <cctype>

// Extends the base editor with line marks, a restricted editing range, a completion list and an
// info tip, and leaves painting to the popup host, which is told of each state change. Text
// changes and undo re-anchor the marks through the stored start of their line, then merge marks
// that met on one line. Typed characters pass through OnChar, which narrows the selection, commits
// or opens the list, lets the base editor insert, and then matches the list again. The list
// functions share items_, listAnchor_ and selected_, and depend on HideLists emptying them before
// FillList appends new names.
KV_IMPLEMENT_DYNAMIC(CJxEditCtrlEx, CJxEditCtrl)

namespace {

constexpr char32_t kEscape = kJxEscape;
constexpr int kItemHeight = 16;

// Bytes from 0x80 up are never word characters, so a word ends at the first non-ASCII byte
// whatever the locale says. The cast keeps isalnum from being given a negative value, which is
// undefined.
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '_');
}

// The characters that commit a shown list before they are typed.
bool CommitsList(char32_t c) {
    static constexpr std::u32string_view set = U"\r\t ().,;+-*/<>=!?'";
    return set.find(c) != std::u32string_view::npos;
}

// Gives -1, 0 or 1, compared byte by byte through tolower. When one string is the start of the
// other, the shorter comes first, so "For" sorts before "Format".
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(const std::string& name, const std::string& prefix) {
    return name.size() >= prefix.size() &&
           CompareNoCase(name.substr(0, prefix.size()), prefix) == 0;
}

} // namespace

CJxEditCtrlEx::CJxEditCtrlEx(CWylFormatRegistry& registry) : CJxEditCtrl(registry) {
    RegisterExCommands();
}

CJxEditCtrlEx::~CJxEditCtrlEx() = default;

void CJxEditCtrlEx::SetFont(const char* faceName, int height) {
    CJxEditCtrl::SetFont(faceName, height);
    RepaintGutter();
}

void CJxEditCtrlEx::ResetContent() {
    SetText("");
    if (IsBreakpointsEnabled()) ClearBreakpoints();
    if (IsBookmarksEnabled()) ClearBookmarks();
}

void CJxEditCtrlEx::RepaintGutter() {
    if (popupHost_) popupHost_->GutterChanged();
}

// ---- line marks ----

std::uint8_t CJxEditCtrlEx::FindMark(int line) const {
    // A linear search that stops at the first match, which is why each line may have only one
    // entry: flags in a second entry for the same line would go unseen.
    for (const CJxLineMark& m : marks_)
        if (m.line == line) return m.flags;
    return 0;
}

void CJxEditCtrlEx::ToggleMark(int line, std::uint8_t flags, int mode) {
    if (line == -1) line = LineFromChar(-1);
    // Lines outside the text are ignored, so callers such as a gutter click below the last line
    // need no check of their own.
    if (line < 0 || line >= GetLineCount()) return;
    auto it = std::find_if(marks_.begin(), marks_.end(),
                           [line](const CJxLineMark& m) { return m.line == line; });
    const std::uint8_t before = it == marks_.end() ? 0 : it->flags;
    std::uint8_t after = before;
    if (mode == 0)
        after = std::uint8_t(before & ~flags);
    else if (mode == 1)
        after = std::uint8_t(before | flags);
    else
        after = std::uint8_t(before ^ flags);
    // An entry is added only when some bit is set and erased when its last bit goes. For example,
    // toggling 1 on flags 3 leaves 2 and keeps the entry, while toggling 2 next removes it.
    if (it == marks_.end()) {
        if (mode == 0 || after == 0) return;
        marks_.push_back({line, LineIndex(line), after});
    } else if (after == 0) {
        marks_.erase(it);
    } else {
        it->flags = after;
    }
    // The owner is told only when the breakpoint bit really changed, so setting one that is
    // already set stays silent. marks_ is already up to date at this point.
    if ((before ^ after) & jxmBreakpoint) OnBreakpointChanged(line, (after & jxmBreakpoint) != 0);
    RepaintGutter();
}

void CJxEditCtrlEx::ClearMarks(std::uint8_t flags) {
    for (CJxLineMark& m : marks_) {
        // An override of OnBreakpointChanged must not add or remove marks here, because that would
        // invalidate the loop over marks_. The bit is still set while it is called.
        if (m.flags & flags & jxmBreakpoint) OnBreakpointChanged(m.line, false);
        m.flags = std::uint8_t(m.flags & ~flags);
    }
    std::erase_if(marks_, [](const CJxLineMark& m) { return m.flags == 0; });
    RepaintGutter();
}

// Replaces the marks without calling OnBreakpointChanged. The lineStart values are taken as given,
// and later edits move marks by lineStart and not by line, so they must fit the current text.
void CJxEditCtrlEx::SetMarks(const std::vector<CJxLineMark>& marks) {
    marks_ = marks;
    RepaintGutter();
}

// A set bit in disabledFeatures_ means off, so the initial 0 enables everything. Disabling only
// blocks the toggle, set and clear calls for that kind; marks already present stay in marks_.
void CJxEditCtrlEx::EnableFeature(std::uint8_t mask, bool enable) {
    disabledFeatures_ =
        enable ? std::uint8_t(disabledFeatures_ & ~mask) : std::uint8_t(disabledFeatures_ | mask);
}

void CJxEditCtrlEx::ToggleBreakpoint(int line) {
    if (IsBreakpointsEnabled()) ToggleMark(line, jxmBreakpoint, 2);
}

void CJxEditCtrlEx::ClearBreakpoints() {
    if (IsBreakpointsEnabled()) ClearMarks(jxmBreakpoint);
}

void CJxEditCtrlEx::ToggleBookmark(int line) {
    if (IsBookmarksEnabled()) ToggleMark(line, jxmBookmark, 2);
}

void CJxEditCtrlEx::SetBookmark(int line, bool set) {
    if (IsBookmarksEnabled()) ToggleMark(line, jxmBookmark, set ? 1 : 0);
}

void CJxEditCtrlEx::ClearBookmarks() {
    if (IsBookmarksEnabled()) ClearMarks(jxmBookmark);
}

void CJxEditCtrlEx::GoToBookmark(bool forward) {
    const int count = GetLineCount();
    const int caretLine = LineFromChar(-1);
    const int step = forward ? 1 : -1;
    // Starts one step from the caret and ends before coming round to it, so a bookmark on the
    // caret's own line is never a target. With no other bookmark the caret stays put.
    for (int i = 1; i < count; ++i) {
        const int line = ((caretLine + step * i) % count + count) % count;
        if (FindMark(line) & jxmBookmark) {
            const int pos = LineIndex(line);
            SetSel(pos, pos);
            ScrollCaret();
            return;
        }
    }
}

void CJxEditCtrlEx::ShowGutter(bool show) {
    gutterVisible_ = show;
    RepaintGutter();
}

std::vector<std::pair<int, std::uint8_t>> CJxEditCtrlEx::GutterRows(int height) const {
    std::vector<std::pair<int, std::uint8_t>> rows;
    // At least 1, as a line height of 0 would keep y from advancing towards height in the loop
    // below.
    const int lineHeight = std::max(1, GetLineHeight());
    int line = GetFirstVisibleLine();
    // Unmarked lines get a row too, with flags 0, so a row's index tells its place. With a line
    // height of 16 and a height of 40, y takes 1, 17 and 33, which gives three rows.
    for (int y = (lineHeight - 13) / 2; y < height && line < GetLineCount(); y += lineHeight)
        rows.push_back({line++, 0});
    for (auto& [l, flags] : rows)
        flags = FindMark(l);
    return rows;
}

void CJxEditCtrlEx::OnGutterClick(int y, bool right) {
    const int line = GetFirstVisibleLine() + y / std::max(1, GetLineHeight());
    if (right)
        ToggleBookmark(line);
    else
        ToggleBreakpoint(line);
}

void CJxEditCtrlEx::OnTextChanged(bool deleted, int start, int end) {
    // Start and end bound the inserted or the removed text, so their difference is how far later
    // lines move. Programmatic changes leave the marks alone; undo and redo are handled in
    // SetUndoText.
    if (!programmaticChange && start != end) {
        const int delta = end - start;
        bool moved = false;
        for (auto it = marks_.begin(); it != marks_.end();) {
            int p = it->lineStart;
            if (!deleted) {
                // Text inserted right at a line's start pushes the mark along with the old text.
                // With a mark at 20 and 5 characters inserted there, p is 25: if they end in a
                // line break the mark moves down a line, otherwise LineIndex below brings it back
                // to 20.
                if (p >= start) p += delta;
            } else if (start < p - 1 && p < end) {
                // The line start lies inside the removed text, as for a mark at 20 when 5..30 is
                // deleted; -1 flags the mark for removal below.
                p = -1;
            } else if (p > start) {
                // Deleting 5..10 moves a mark from 20 to 15. Deleting just 19..20, the character
                // before the line start, moves it to 19, and the mark ends up on the line it was
                // joined to.
                p -= delta;
            }
            if (p < 0) {
                // The line went with the text: its breakpoint goes too, and the owner hears it.
                if (it->flags & jxmBreakpoint) OnBreakpointChanged(it->line, false);
                it = marks_.erase(it);
                moved = true;
                continue;
            }
            const int line = LineFromChar(std::min(p, GetTextLength()));
            if (line != it->line) moved = true;
            it->line = line;
            // Snaps the position back to a real line start, since the next edit is compared with
            // lineStart and a position in mid-line would shift wrongly.
            it->lineStart = LineIndex(line);
            ++it;
        }
        if (moved) MergeMarksOfOneLine();
        if (delta > 1 || moved) RepaintGutter();
    }
    CJxEditCtrl::OnTextChanged(deleted, start, end);
}

// Folds later entries into the first one for their line, so a breakpoint (1) and a bookmark (2)
// that met become one entry with flags 3. This keeps the single entry per line that FindMark and
// ToggleMark depend on.
void CJxEditCtrlEx::MergeMarksOfOneLine() {
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        for (std::size_t j = i + 1; j < marks_.size();) {
            if (marks_[j].line == marks_[i].line) {
                marks_[i].flags |= marks_[j].flags;
                // The next entry slides into index j, so j does not advance after an erase.
                marks_.erase(marks_.begin() + std::ptrdiff_t(j));
            } else {
                ++j;
            }
        }
    }
}

void CJxEditCtrlEx::SetUndoText(std::string_view text) {
    // Must be read before the base call replaces the text, as it is the only record of where the
    // marks' lines used to be.
    const std::string before = GetUndoText();
    // The part that differs: what lies between the common head and the common tail.
    const std::size_t shorter = std::min(before.size(), text.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == text[head])
        ++head;
    std::size_t tail = 0;
    // The tail may not reach into the head, or repeated characters would be counted twice. From
    // "aaa" to "aa" the head is 2 and the tail 0, so the removed part is 2..3 and not a reversed
    // range.
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const int start = int(head);
    const int oldEnd = int(before.size() - tail);
    const int shift = int(text.size()) - int(before.size());
    CJxEditCtrl::SetUndoText(text);
    // No marks, or two equal texts: nothing to move.
    if (marks_.empty() || (oldEnd == start && shift == 0)) return;
    bool changed = false;
    for (auto it = marks_.begin(); it != marks_.end();) {
        int p = it->lineStart;
        if (oldEnd > start && start < p - 1 && p < oldEnd) {
            // The line is gone with the text the undo took away.
            if (it->flags & jxmBreakpoint) OnBreakpointChanged(it->line, false);
            it = marks_.erase(it);
            changed = true;
            continue;
        }
        // A mark exactly at start moves only for a pure insertion, matching OnTextChanged. The
        // lower bound of start keeps a mark from sliding into the unchanged head.
        if (p > start || (p == start && oldEnd == start)) p = std::max(start, p + shift);
        const int line = LineFromChar(std::min(p, GetTextLength()));
        if (line != it->line) changed = true;
        it->line = line;
        it->lineStart = LineIndex(line);
        ++it;
    }
    if (!changed) return;
    MergeMarksOfOneLine();
    RepaintGutter();
}

// ---- editable range ----

std::pair<int, int> CJxEditCtrlEx::GetScopeRange(int, int) const {
    // With a head of 10, a tail of 5 and 100 characters the range is 10..95. The end follows the
    // text length, so it moves with each edit inside the range.
    if (headLength_ > 0 || tailLength_ > 0) return {headLength_, GetTextLength() - tailLength_};
    return {-1, 0};
}

// Returns true to refuse. A negative bound means there is no restriction; otherwise an edit must
// lie inside the range and stop two positions short of its end, or match one of the narrow
// exceptions below.
bool CJxEditCtrlEx::RefuseEdit(const ENPROTECTED& info) {
    const int cpMin = std::min(info.chrg.cpMin, info.chrg.cpMax);
    const int cpMax = std::max(info.chrg.cpMin, info.chrg.cpMax);
    const auto [start, end] = GetScopeRange(cpMin, cpMax);
    if (start < 0 || end < 0) return false;
    if (end == 0) return true;
    // For a range of 10..95, edits that end at 93 or earlier pass here; the last two positions are
    // open only to the exceptions.
    if (cpMin >= start && cpMax <= end - 2) return false;
    // Cut, Delete and Backspace may use their exceptions only while the range holds more than
    // those last two positions.
    const bool roomy = end - start > 2;
    const int lineStart = LineIndex(LineFromChar(cpMin));
    // Enter with nothing selected is also let through exactly at the end of the range or two
    // positions before its start: at 95 or 8 for 10..95.
    if (info.msg == WM_CHAR && info.wParam == '\r' && cpMin == cpMax &&
        (cpMin == end || cpMin == start - 2))
        return false;
    // Cut and Delete may reach to the very end of the range if they begin before the last two
    // positions or at the start of a line.
    if ((info.msg == WM_CUT || (info.msg == WM_KEYDOWN && info.wParam == VK_DELETE)) &&
        cpMax <= end && cpMin >= start && (cpMin < end - 2 || cpMin == lineStart) && roomy)
        return false;
    // Backspace may begin one position before the range, but only if that is one character into
    // its line or the line at cpMax is empty.
    if (info.msg == WM_KEYDOWN && info.wParam == VK_BACK && cpMax <= end && cpMin >= start - 1 &&
        (cpMin == lineStart + 1 || LineLength(cpMax) == 0) && roomy)
        return false;
    return true;
}

// Trims the selection to the limits RefuseEdit accepts: with a range of 10..95, a selection of
// 0..50 becomes 10..50. A selection wholly outside is left as it is, for RefuseEdit to judge. The
// argument is not used here.
void CJxEditCtrlEx::ClampSelectionToEditable(int) {
    int selStart, selEnd;
    if (!GetSel(selStart, selEnd)) return;
    const auto [start, end] = GetScopeRange(selStart, selEnd);
    if (start < 0 || end < 0) return;
    const int e = end - 2;
    if (start < e && start < selEnd && e >= selStart)
        SetSel(std::max(selStart, start), std::min(selEnd, e));
}

// ---- member lists and quick info ----

bool CJxEditCtrlEx::GetExpressionAtCaret(CJxExpression& expression, bool insertDot, int position,
                                         int& lineStart) {
    // Position -1 stands for the start of the selection. An explicit position is first moved left
    // past non-word characters, so that the word before it is parsed.
    const bool explicitPosition = position != -1;
    if (!explicitPosition) {
        int end;
        GetSel(position, end);
    }
    lineStart = LineIndex(LineFromChar(position));
    std::string line = GetRangeText(lineStart, lineStart + LineLength(lineStart));
    int column = std::clamp(position - lineStart, 0, int(line.size()));
    if (explicitPosition)
        while (column > 0 && !IsWordChar(line[std::size_t(column - 1)]))
            --column;
    // The dot goes only into this copy of the line, so the parser sees the text as it will be once
    // the dot is typed. With the caret in column 5 parsing is done at column 6, and a member start
    // of 6 lies behind the coming dot.
    if (insertDot) {
        line = line.substr(0, std::size_t(column)) + '.' + line.substr(std::size_t(column));
        ++column;
    }
    const bool found = GetExpressionAt(line, column, expression);
    // An empty member starts where the caret is.
    if (expression.memberStart < 0) expression.memberStart = column;
    return found;
}

bool CJxEditCtrlEx::GetExpressionAt(const std::string& line, int position,
                                    CJxExpression& expression) {
    expression = CJxExpression{};
    return formatter_ && formatter_->ParseExpression(line, position, expression);
}

// Appends to items_ without clearing it; callers run HideLists first, or names from the previous
// list would stay in.
void CJxEditCtrlEx::FillList(const CJxExpression& expression, int kind) {
    std::vector<CJxListEntry> entries;
    GetListEntries(expression, entries, kind);
    for (const CJxListEntry& e : entries)
        items_.push_back({e.name, e.kind});
    SortItems();
}

void CJxEditCtrlEx::GetListEntries(const CJxExpression& expression,
                                   std::vector<CJxListEntry>& entries, int kind) {
    if (source_) source_->GetListEntries(expression, entries, kind);
    // The formatter's words are a fallback for the function list only, used when the member source
    // is absent or gave nothing.
    if (entries.empty() && kind == kJxListFunctions && formatter_) {
        std::vector<std::string> names;
        formatter_->GetWordList(names);
        for (std::string& name : names)
            entries.push_back({std::move(name), std::uint16_t(kJxListFunctions)});
    }
}

std::string CJxEditCtrlEx::GetQuickInfo(const CJxExpression& expression) {
    if (source_) {
        std::string text = source_->GetQuickInfo(expression);
        if (!text.empty()) return text;
    }
    // The formatter is asked by name alone, so it is skipped when the member belongs to an object;
    // its answer would be for a function of the same name.
    if (expression.object.empty() && formatter_) return formatter_->GetQuickInfo(expression.member);
    return {};
}

void CJxEditCtrlEx::SortItems() {
    std::stable_sort(
        items_.begin(), items_.end(), [this](const CJxListItem& a, const CJxListItem& b) {
            // Groups are ordered by the colour bits: kinds with none first, then 0x4000, then
            // 0x8000, each sorted by name without regard to case.
            if (sortByGroup_ && (a.kind & kJxItemColourBits) != (b.kind & kJxItemColourBits))
                return (a.kind & kJxItemColourBits) < (b.kind & kJxItemColourBits);
            return CompareNoCase(a.name, b.name) < 0;
        });
}

// Needs items_ filled beforehand and returns false when it is empty, so a visible list has at
// least one item. The key handling in OnKeyDown needs that for its clamp.
bool CJxEditCtrlEx::ShowList(int anchor, const std::string& prefix) {
    if (items_.empty()) return false;
    listAnchor_ = anchor;
    // Comes before the tip is updated, because it also decides where the tip goes.
    PlaceList();
    listVisible_ = true;
    selected_ = FindItemByPrefix(prefix);
    if (!prefix.empty()) UpdateQuickInfoForSelection();
    if (popupHost_) popupHost_->ListChanged();
    return true;
}

void CJxEditCtrlEx::PlaceList() {
    const POINT client = PosFromChar(listAnchor_);
    const int itemHeight = popupHost_ ? popupHost_->ListItemHeight() : kItemHeight;
    // Ten or more items at 16 pixels give 10 * 16 + 2 = 162.
    listHeight_ = itemHeight * VisibleRows() + 2;
    const POINT screen = popupHost_ ? popupHost_->ClientToScreen(client) : client;
    const int screenHeight = popupHost_ ? popupHost_->ScreenHeight() : 1 << 20;
    const int lineHeight = GetLineHeight();
    // The list goes below the anchor's line if it fits, with the tip above; otherwise the two
    // change sides, so neither covers the line being typed.
    if (screen.y + lineHeight + 1 + listHeight_ < screenHeight) {
        listOrigin_ = {screen.x, screen.y + lineHeight + 1};
        tipAnchor_ = {screen.x, screen.y - 1};
        tipAbove_ = true;
    } else {
        listOrigin_ = {screen.x, screen.y - listHeight_ - 1};
        tipAnchor_ = {screen.x, screen.y + lineHeight + 1};
        tipAbove_ = false;
    }
}

void CJxEditCtrlEx::HideLists() {
    if (listVisible_) {
        listVisible_ = false;
        items_.clear();
        selected_ = -1;
        if (popupHost_) popupHost_->ListChanged();
    }
    // Also clears names that were filled in but never shown, so the next FillList starts empty.
    items_.clear();
    HideTip();
    listAnchor_ = -1;
}

int CJxEditCtrlEx::FindItemByPrefix(const std::string& prefix) const {
    if (prefix.empty()) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (StartsWithNoCase(items_[i].name, prefix)) return int(i);
    return -1;
}

std::string CJxEditCtrlEx::GetWordAtListAnchor() const {
    if (listAnchor_ < 0) return {};
    const int lineStart = LineIndex(LineFromChar(listAnchor_));
    const std::string rest = GetRangeText(listAnchor_, lineStart + LineLength(lineStart));
    std::size_t n = 0;
    while (n < rest.size() && IsWordChar(rest[n]))
        ++n;
    return rest.substr(0, n);
}

// Equal length plus a prefix match means equal but for case, so "msgbox" counts as a full
// "MsgBox". The caret must also stand at the end of the word with nothing selected.
bool CJxEditCtrlEx::ListChoiceTypedInFull() const {
    if (!listVisible_ || selected_ < 0 || selected_ >= int(items_.size())) return false;
    const std::string word = GetWordAtListAnchor();
    const std::string& name = items_[std::size_t(selected_)].name;
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    return word.size() == name.size() && StartsWithNoCase(name, word) && selStart == selEnd &&
           selEnd == listAnchor_ + int(word.size());
}

void CJxEditCtrlEx::CommitList() {
    if (selected_ >= 0 && selected_ < int(items_.size())) {
        // Name and anchor are copied because changing the selection or text can reach OnSelChange,
        // which may call HideLists and so empty items_ and reset listAnchor_.
        const std::string name = items_[std::size_t(selected_)].name;
        const int anchor = listAnchor_;
        const int length = int(GetWordAtListAnchor().size());
        SetSel(anchor, anchor + length);
        ReplaceSel(name);
    }
    HideLists();
}

void CJxEditCtrlEx::SelectListItem(int index) {
    if (!listVisible_ || index < -1 || index >= int(items_.size())) return;
    selected_ = index;
    UpdateQuickInfoForSelection();
    if (popupHost_) popupHost_->ListChanged();
}

void CJxEditCtrlEx::UpdateQuickInfoForSelection() {
    if (selected_ < 0 || selected_ >= int(items_.size())) return;
    CJxExpression expression;
    int lineStart;
    GetExpressionAtCaret(expression, false, -1, lineStart);
    // The text at the caret may hold only the first letters, so the chosen item's full name takes
    // their place; the object before it is kept from the parse.
    expression.member = items_[std::size_t(selected_)].name;
    const std::string text = GetQuickInfo(expression);
    if (text.empty())
        HideTip();
    else
        SetTip(text);
}

void CJxEditCtrlEx::SetTip(const std::string& text) {
    tipText_ = text;
    tipVisible_ = true;
    if (popupHost_) popupHost_->TipChanged();
}

void CJxEditCtrlEx::HideTip() {
    if (!tipVisible_) return;
    tipVisible_ = false;
    if (popupHost_) popupHost_->TipChanged();
}

void CJxEditCtrlEx::ShowQuickInfo(bool typed) {
    CJxExpression expression;
    int lineStart;
    GetExpressionAtCaret(expression, false, -1, lineStart);
    std::string text = GetQuickInfo(expression);
    int wordStart = expression.objectStart >= 0 && !expression.object.empty()
                        ? expression.objectStart
                        : expression.memberStart;
    // After typing, only the expression at the caret counts; the loop is for the explicit command.
    if (!typed) {
        // The command looks further left: the function whose arguments the caret is in.
        while (text.empty() && wordStart > 0) {
            // Passing the word's start makes the parse step back over separators: in "Foo(a" the
            // start of a is column 4, the parenthesis is skipped, and column 3, the end of Foo, is
            // parsed.
            GetExpressionAtCaret(expression, false, lineStart + wordStart, lineStart);
            const int found = expression.objectStart >= 0 && !expression.object.empty()
                                  ? expression.objectStart
                                  : expression.memberStart;
            // Each round must land further left, otherwise the loop would never end.
            if (found >= wordStart || (expression.member.empty() && expression.object.empty()))
                break;
            wordStart = found;
            text = GetQuickInfo(expression);
        }
    }
    if (text.empty()) {
        HideTip();
        return;
    }
    const POINT client = PosFromChar(lineStart + std::max(0, wordStart));
    const POINT screen = popupHost_ ? popupHost_->ClientToScreen(client) : client;
    tipAnchor_ = {screen.x, screen.y + GetLineHeight() + 1};
    tipAbove_ = false;
    SetTip(text);
}

// The result tells OnChar whether to swallow the dot. If an expression is found it is false and
// the dot is typed in front of the list's anchor; if not, a list that opens at the selection's
// start takes the dot's place.
bool CJxEditCtrlEx::ShowListForDot(bool insertDot, int kind) {
    HideLists();
    CJxExpression expression;
    int lineStart;
    const bool found = GetExpressionAtCaret(expression, insertDot, -1, lineStart);
    FillList(expression, kind);
    if (found) {
        ShowList(lineStart + expression.memberStart, expression.member);
        return false;
    }
    int start, end;
    GetSel(start, end);
    return ShowList(start, {});
}

bool CJxEditCtrlEx::ListAtCaret(int kind) {
    HideLists();
    CJxExpression expression;
    int lineStart;
    GetExpressionAtCaret(expression, false, -1, lineStart);
    // Clearing both names asks for entries that depend on no object or typed letters. memberStart
    // is kept as the anchor, so a commit still replaces the word at the caret.
    expression.object.clear();
    expression.member.clear();
    FillList(expression, kind);
    return ShowList(lineStart + expression.memberStart, {});
}

bool CJxEditCtrlEx::ListMembers(int kind) {
    HideLists();
    CJxExpression expression;
    int lineStart;
    // Without an expression to list members of, the function list is offered instead.
    if (!GetExpressionAtCaret(expression, false, -1, lineStart)) kind = kJxListFunctions;
    FillList(expression, kind);
    return ShowList(lineStart + expression.memberStart, expression.member);
}

COLORREF CJxEditCtrlEx::GetItemColor(int index) const {
    return index >= 0 && index < 3 ? itemColors_[index] : 0;
}

// The places are stored in screen coordinates, so they are shifted here and not worked out again
// from the text.
void CJxEditCtrlEx::OnOwnerMoved(int dx, int dy) {
    listOrigin_ = {listOrigin_.x + dx, listOrigin_.y + dy};
    tipAnchor_ = {tipAnchor_.x + dx, tipAnchor_.y + dy};
    if (popupHost_) {
        if (listVisible_) popupHost_->ListChanged();
        if (tipVisible_) popupHost_->TipChanged();
    }
}

void CJxEditCtrlEx::ReselectByWord() {
    if (!listVisible_) return;
    selected_ = FindItemByPrefix(GetWordAtListAnchor());
    UpdateQuickInfoForSelection();
    if (popupHost_) popupHost_->ListChanged();
}

void CJxEditCtrlEx::OnChar(char32_t code) {
    // A line feed (Ctrl+Enter) that no editor above gave a meaning breaks the line as Enter.
    if (code == U'\n') code = U'\r';
    // Must come before the selection is read and the character goes in, so that typing over a
    // selection reaching into the fixed text replaces just its editable part.
    ClampSelectionToEditable(1);
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    // Read before CommitList, which resets the anchor to -1. It keeps a second dot, typed straight
    // after the one that opened the list, from opening another.
    const bool atAnchor = selStart == listAnchor_;
    bool swallowed = false;
    if (listVisible_ && CommitsList(code)) {
        // Return completes a word the list still has letters for; a word typed in full needs
        // nothing, so the list closes and Return breaks the line as it would without it.
        swallowed = code == U'\r' && !ListChoiceTypedInFull();
        // Runs before the character is inserted, so a space or bracket lands after the completed
        // word. Return is the one key that may be swallowed here; Tab and punctuation are still
        // passed on.
        CommitList();
    }
    if (code == U'.' && !atAnchor && ShowListForDot(true, kJxListAtCaret)) swallowed = true;
    if (code == kEscape) HideLists();
    // Asked for before the character goes in, while the caret is still at the end of the
    // function's name.
    if (code == U' ' || code == U'(') ShowQuickInfo(true);
    if (!swallowed) CJxEditCtrl::OnChar(code);
    // A list opened by a dot was placed before the dot went in; its anchor is now behind it.
    if (listVisible_ && code == U'.' && !swallowed) {
        PlaceList();
        if (popupHost_) popupHost_->ListChanged();
    }
    // Set after the insertion, since OnSelChange closes the tip when this flag is set and then
    // clears it; the next caret move is the one that should close it.
    paramInfoShown_ = code == U' ' || code == U'(';
    if (listVisible_ && (code == U'.' || (code < 0x80 && std::isalnum(int(code)))))
        ReselectByWord();
}

bool CJxEditCtrlEx::OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) {
    if (vk == VK_DELETE) ClampSelectionToEditable(3);
    if (vk == VK_BACK) ClampSelectionToEditable(4);
    // While the list is open these keys move its selection and are used up here, so the caret
    // stays in the word. With Ctrl or Alt they go to the editor.
    if (listVisible_ && !ctrl && !alt &&
        (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT)) {
        const int last = int(items_.size()) - 1;
        // Paging keeps one row in view: with 10 rows a page is 9, so Page Down from item 0 selects
        // item 9. The clamp below stops at either end instead of wrapping.
        const int page = std::max(1, VisibleRows() - 1);
        int index = selected_;
        if (vk == VK_UP) index = index < 0 ? 0 : index - 1;
        if (vk == VK_DOWN) index = index + 1;
        if (vk == VK_PRIOR) index = index < 0 ? 0 : index - page;
        if (vk == VK_NEXT) index = index < 0 ? page : index + page;
        SelectListItem(std::clamp(index, 0, last));
        return true;
    }
    const bool used = CJxEditCtrl::OnKeyDown(vk, ctrl, shift, alt);
    // Matched after the base has removed the character, so the shorter word is the one looked up.
    if (listVisible_ && (vk == VK_DELETE || vk == VK_BACK)) ReselectByWord();
    return used;
}

void CJxEditCtrlEx::OnSelChange(const SELCHANGE& info) {
    CJxEditCtrl::OnSelChange(info);
    if (colouring_) return;
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    // The list stays while the selection lies within the word at its anchor, both ends included:
    // with anchor 20 and the word "Val", positions 20 to 23 keep it open.
    if (!scanning_ && listVisible_ &&
        (selStart < listAnchor_ || selEnd > listAnchor_ + int(GetWordAtListAnchor().size())))
        HideLists();
    if (paramInfoShown_ && tipVisible_) HideTip();
    paramInfoShown_ = false;
}

void CJxEditCtrlEx::OnKillFocus() {
    CJxEditCtrl::OnKillFocus();
    HideLists();
}

void CJxEditCtrlEx::RegisterExCommands() {
    // A paste or cut over a selection that reaches into the fixed text takes only the editable
    // part of it, as typing and Delete do, instead of being refused as a whole.
    MapCommand(ID_EDIT_CUT, [this] {
        ClampSelectionToEditable(5);
        Cut();
    });
    MapCommand(ID_EDIT_PASTE, [this] {
        ClampSelectionToEditable(1);
        Paste();
    });
    MapCommand(ID_JX_TOGGLE_BREAKPOINT, [this] { ToggleBreakpoint(-1); });
    MapCommand(ID_JX_CLEAR_BREAKPOINTS, [this] { ClearBreakpoints(); });
    MapCommand(ID_JX_TOGGLE_BOOKMARK, [this] { ToggleBookmark(-1); });
    MapCommand(ID_JX_PREV_BOOKMARK, [this] { GoToBookmark(false); });
    MapCommand(ID_JX_NEXT_BOOKMARK, [this] { GoToBookmark(true); });
    MapCommand(ID_JX_CLEAR_BOOKMARKS, [this] { ClearBookmarks(); });
    for (unsigned id : {ID_JX_TOGGLE_BREAKPOINT, ID_JX_CLEAR_BREAKPOINTS})
        MapUpdate(id, [this](CCmdUI* ui) { ui->Enable(IsBreakpointsEnabled()); });
    for (unsigned id :
         {ID_JX_TOGGLE_BOOKMARK, ID_JX_PREV_BOOKMARK, ID_JX_NEXT_BOOKMARK, ID_JX_CLEAR_BOOKMARKS})
        MapUpdate(id, [this](CCmdUI* ui) { ui->Enable(IsBookmarksEnabled()); });
    MapCommand(ID_JX_QUICK_INFO, [this] {
        ShowQuickInfo(false);
        // Set after the tip is shown, so the next caret move closes it, as it does for a tip
        // brought up by typing.
        paramInfoShown_ = true;
    });
    MapCommand(ID_JX_LIST_OBJECTS, [this] { ListAtCaret(kJxListAtCaret); });
    MapCommand(ID_JX_LIST_MEMBERS, [this] { ListMembers(kJxListAtCaret); });
    MapCommand(ID_JX_LIST_FUNCTIONS, [this] { ListAtCaret(kJxListFunctions); });
}

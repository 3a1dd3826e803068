// CJxEditCtrlEx: the language-aware editor with completion aids and line marks. It keeps
// breakpoints, bookmarks and the current-statement mark on their lines while the text changes,
// restricts editing to the range between a protected head and tail, and runs the member list
// and the quick-info tip: opening on ".", filtering as the user types, committing with Tab,
// Enter or punctuation, closing with Esc or when the caret leaves the word. The names come from
// an IJxMemberSource (the script host fills one; without it only the formatter's built-in
// functions are listed). The windows (gutter, list, tip) are drawn by CJxEditWidget through
// IJxPopupHost; this class holds their state. UI thread only.
#pragma once

#include "script/editor/CJxEditCtrl.h"

#include <cstdint>
#include <string>
#include <vector>

struct CJxLineMark {
    int line = 0;
    int lineStart = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const CJxLineMark&, const CJxLineMark&) = default;
};

enum JxMarkFlag : std::uint8_t {
    jxmBreakpoint = 1,
    jxmBookmark = 2,
    jxmCurrent = 4,
};

// Item kinds: the low bits are the image index; the two high bits choose the name's colour.
inline constexpr std::uint32_t kJxItemColourA = 0x4000;
inline constexpr std::uint32_t kJxItemColourB = 0x8000;
inline constexpr std::uint32_t kJxItemColourBits = kJxItemColourA | kJxItemColourB;
// The images of the item kinds the completion sources give.
inline constexpr std::uint32_t kJxImageWord = 0; // a shorthand word of the command window
inline constexpr std::uint32_t kJxImageObject = 1;
inline constexpr std::uint32_t kJxImageProperty = 2;
inline constexpr std::uint32_t kJxImageMethod = 3;
inline constexpr std::uint32_t kJxImageOperator = 8;
inline constexpr std::uint32_t kJxImageConstant = 0x100;

struct CJxListItem {
    std::string name;
    std::uint32_t kind = 0;
};

struct CJxListEntry {
    std::string name;
    std::uint16_t kind = 0;
};

// The Esc character as typing delivers it.
inline constexpr char32_t kJxEscape = 0x1B;

// List kinds.
inline constexpr int kJxListAtCaret = 0;
inline constexpr int kJxListFunctions = 3;

// The names an editor may offer: named items, their members and their type information.
class IJxMemberSource {
public:
    virtual ~IJxMemberSource() = default;
    // Entries for the expression (object and member around the caret) and list kind.
    virtual void GetListEntries(const CJxExpression& expression, std::vector<CJxListEntry>& out,
                                int kind) = 0;
    // The signature or description of expression's member; "" when unknown.
    virtual std::string GetQuickInfo(const CJxExpression& expression) = 0;
};

// What the completion windows need of the screen; the editor window implements it.
class IJxPopupHost {
public:
    virtual ~IJxPopupHost() = default;
    virtual POINT ClientToScreen(POINT client) const = 0;
    // The lowest screen row the list and the tip may reach (the screen's, or the dialog's).
    virtual int ScreenHeight() const = 0;
    virtual int ListItemHeight() const = 0;
    // The list's state changed (shown, hidden, items, selection, place).
    virtual void ListChanged() = 0;
    virtual void TipChanged() = 0;
    virtual void GutterChanged() = 0;
};

// Command ids of the marks and the completion aids.
inline constexpr unsigned ID_JX_TOGGLE_BREAKPOINT = 60706;
inline constexpr unsigned ID_JX_CLEAR_BREAKPOINTS = 60707;
inline constexpr unsigned ID_JX_TOGGLE_BOOKMARK = 60708;
inline constexpr unsigned ID_JX_PREV_BOOKMARK = 60709;
inline constexpr unsigned ID_JX_NEXT_BOOKMARK = 60710;
inline constexpr unsigned ID_JX_CLEAR_BOOKMARKS = 60711;
inline constexpr unsigned ID_JX_QUICK_INFO = 60716;
inline constexpr unsigned ID_JX_LIST_OBJECTS = 60717;
inline constexpr unsigned ID_JX_LIST_MEMBERS = 60718;
inline constexpr unsigned ID_JX_LIST_FUNCTIONS = 60719;

class CJxEditCtrlEx : public CJxEditCtrl {
    KV_DECLARE_DYNAMIC(CJxEditCtrlEx)
public:
    static constexpr int kListWidth = 150;
    static constexpr int kListRows = 10;
    static constexpr int kGutterWidth = 21;

    explicit CJxEditCtrlEx(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());
    ~CJxEditCtrlEx() override;

    void SetMemberSource(IJxMemberSource* source) { source_ = source; }
    void SetPopupHost(IJxPopupHost* host) { popupHost_ = host; }
    void SetFont(const char* faceName, int height) override;
    // Empties the text and forgets breakpoints and bookmarks.
    void ResetContent();

    // ---- line marks ----
    virtual std::uint8_t FindMark(int line) const;
    // mode 0 clears the bits, 1 sets them, 2 toggles them; line -1: the caret's line.
    virtual void ToggleMark(int line, std::uint8_t flags, int mode);
    virtual void ClearMarks(std::uint8_t flags);
    void GetMarks(std::vector<CJxLineMark>& out) const { out = marks_; }
    void SetMarks(const std::vector<CJxLineMark>& marks);
    const std::vector<CJxLineMark>& Marks() const { return marks_; }
    void EnableFeature(std::uint8_t mask, bool enable);
    void EnableBreakpoints(bool enable) { EnableFeature(1, enable); }
    bool IsBreakpointsEnabled() const { return (disabledFeatures_ & 1) == 0; }
    bool IsBookmarksEnabled() const { return (disabledFeatures_ & 2) == 0; }
    void ToggleBreakpoint(int line);
    void ClearBreakpoints();
    void ToggleBookmark(int line);
    void SetBookmark(int line, bool set);
    void ClearBookmarks();
    void GoToBookmark(bool forward);
    void MarkLine(int line) override { SetBookmark(line, true); }
    void ShowGutter(bool show);
    bool IsGutterVisible() const { return gutterVisible_; }
    // The gutter's marks from the first visible line on: {line, flags} while inside height.
    std::vector<std::pair<int, std::uint8_t>> GutterRows(int height) const;
    // A click in the gutter at y: left toggles the breakpoint, right the bookmark.
    void OnGutterClick(int y, bool right);

    // ---- editable range ----
    void SetEditableRange(int headLength, int tailLength) {
        headLength_ = headLength;
        tailLength_ = tailLength;
    }
    // {first, last} of the range an edit of start..end may change; {-1, 0}: no restriction.
    virtual std::pair<int, int> GetScopeRange(int start, int end) const;
    virtual void ClampSelectionToEditable(int kind);

    // ---- member lists and quick info ----
    bool GetExpressionAtCaret(CJxExpression& expression, bool insertDot, int position,
                              int& lineStart);
    virtual bool GetExpressionAt(const std::string& line, int position, CJxExpression& expression);
    virtual void FillList(const CJxExpression& expression, int kind);
    virtual void GetListEntries(const CJxExpression& expression, std::vector<CJxListEntry>& entries,
                                int kind);
    virtual std::string GetQuickInfo(const CJxExpression& expression);
    bool ShowList(int anchor, const std::string& prefix);
    void HideLists();
    int FindItemByPrefix(const std::string& prefix) const;
    std::string GetWordAtListAnchor() const;
    // The word before the caret is the chosen list item in full: nothing is left to complete.
    bool ListChoiceTypedInFull() const;
    void CommitList();
    void UpdateQuickInfoForSelection();
    void ShowQuickInfo(bool typed);
    bool ShowListForDot(bool insertDot, int kind);
    bool ListAtCaret(int kind);
    bool ListMembers(int kind);
    // Selects a list item (as a click does) and updates the tip.
    void SelectListItem(int index);

    bool IsListVisible() const { return listVisible_; }
    const std::vector<CJxListItem>& ListItems() const { return items_; }
    int ListSelection() const { return selected_; }
    int ListAnchor() const { return listAnchor_; }
    // The list's window: its top-left corner on the screen and its size.
    POINT ListOrigin() const { return listOrigin_; }
    int ListHeight() const { return listHeight_; }
    int VisibleRows() const { return std::min(int(items_.size()), kListRows); }
    bool IsTipVisible() const { return tipVisible_; }
    const std::string& TipText() const { return tipText_; }
    POINT TipAnchor() const { return tipAnchor_; }
    bool TipAbove() const { return tipAbove_; }
    bool ParamInfoShown() const { return paramInfoShown_; }
    COLORREF GetItemColor(int index) const;
    bool GetSortByGroup() const { return sortByGroup_; }
    void SetSortByGroup(bool byGroup) { sortByGroup_ = byGroup; }
    // Moves the popups with the editor's window.
    void OnOwnerMoved(int dx, int dy);

    void OnChar(char32_t code) override;
    bool OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) override;
    void OnKillFocus() override;

protected:
    // A breakpoint came or went on a line (toggled, cleared, or deleted with its text).
    virtual void OnBreakpointChanged(int line, bool set) {
        (void)line;
        (void)set;
    }
    void OnTextChanged(bool deleted, int start, int end) override;
    // An undo or redo puts back a whole text; the marks follow the lines it moved.
    void SetUndoText(std::string_view text) override;
    bool RefuseEdit(const ENPROTECTED& info) override;
    void OnSelChange(const SELCHANGE& info) override;
    // Asks the window to paint the gutter again (the marks or their lines changed).
    void RepaintGutter();

private:
    // The list's and the tip's places for the anchor's line.
    void PlaceList();
    void SortItems();
    void SetTip(const std::string& text);
    void HideTip();
    void RegisterExCommands();
    void ReselectByWord();
    // Marks that came onto one line share it.
    void MergeMarksOfOneLine();

    IJxMemberSource* source_ = nullptr;
    IJxPopupHost* popupHost_ = nullptr;
    std::vector<CJxLineMark> marks_;
    std::uint8_t disabledFeatures_ = 0;
    bool gutterVisible_ = true;
    int headLength_ = 0;
    int tailLength_ = 0;

    std::vector<CJxListItem> items_;
    int selected_ = -1;
    bool listVisible_ = false;
    int listAnchor_ = -1;
    POINT listOrigin_{0, 0};
    int listHeight_ = 0;
    COLORREF itemColors_[3] = {0xFF0000, 0x008000, 0x0000FF};
    bool sortByGroup_ = true;
    bool tipVisible_ = false;
    std::string tipText_;
    POINT tipAnchor_{0, 0};
    bool tipAbove_ = false;
    bool paramInfoShown_ = false;
};

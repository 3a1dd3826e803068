// CWylTextBlockCtrlBase: the program's own edit control: one text-block model with a caret,
// keyboard and mouse editing, scrolling and painting, over a host window (ITextBlockHost).
// Every change runs inside an update bracket; the outermost EndUpdate updates scroll bars and
// caret and repaints once. Layers above override CanEdit, EndUpdate and OnAfterPaint.
// CWylTextBlockCtrl adds the clipboard commands. UI thread only.
#pragma once

#include "platform/fw/cmd_target.h"
#include "script/textblock/CWylTextBlock.h"
#include "script/textblock/control/text_block_host.h"

#include <string>
#include <string_view>

class CArchive;

class CWylTextBlockCtrlBase : public CCmdTarget {
    KV_DECLARE_DYNCREATE(CWylTextBlockCtrlBase)
public:
    explicit CWylTextBlockCtrlBase(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());
    ~CWylTextBlockCtrlBase() override;

    // The window the control shows in; null: none.
    void AttachHost(ITextBlockHost* host, int resourceId = 0);
    ITextBlockHost& Host() const { return *host_; }
    CWylTextBlock& Model() { return model_; }
    const CWylTextBlock& Model() const { return model_; }

    virtual POINT GetScrollPos() const { return scroll_; }
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual void ScrollTo(int x, int y);
    virtual bool CanEdit(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual void OnAfterPaint(ITextPainter& painter);

    int GetTextLength() const { return model_.Length(); }
    std::string GetText() const { return std::string(model_.Text()); }
    std::string GetRangeText(int start, int end) const { return model_.RangeText(start, end); }
    bool GetSel(int& start, int& end) const { return model_.GetSel(start, end); }
    void SetSel(int anchor, int caret);
    bool SetDefaultCharFormat(const CHARFORMATA& cf);
    bool SetCharFormat(const CHARFORMATA& cf, int start, int end);
    bool SetSelParaFormat(const PARAFORMAT& pf);
    void SetModelFlags(unsigned flags);
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    POINT ClientToDoc(POINT p) const { return {p.x + scroll_.x, p.y + scroll_.y}; }
    RECT ClientToDoc(RECT r) const {
        return {r.left + scroll_.x, r.top + scroll_.y, r.right + scroll_.x, r.bottom + scroll_.y};
    }
    POINT DocToClient(POINT p) const { return {p.x - scroll_.x, p.y - scroll_.y}; }
    void UpdateScrollBars();
    void EnsureCaretVisible();
    void UpdateCaret();
    const ScrollBarState& ScrollBar(bool vertical) const { return vertical ? vbar_ : hbar_; }
    int CaretHeight() const { return caretHeight_; }

    // Input, as the window receives it.
    virtual void OnChar(char32_t code);
    // Returns true when the key was used (moved, edited or turned into a command).
    virtual bool OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt);
    virtual void OnLButtonDown(POINT at, bool shift);
    void OnMouseMove(POINT at);
    void OnLButtonUp();
    void OnLButtonDblClk(POINT at, bool shift);
    virtual void OnRButtonDown(POINT at);
    void OnSize(int width);
    void OnScroll(bool vertical, int request, int trackPos = 0);
    virtual void OnSetFocus() { UpdateCaret(); }
    virtual void OnKillFocus();
    void OnSetRedraw(bool redraw);
    // Paints the client rectangle (the caller filled the background).
    void Paint(ITextPainter& painter, const RECT& client);

    // The whole text in a caller's buffer with its NUL: the length, or 0 and "" when the
    // buffer cannot hold it (a buffer exactly as long as the text cannot).
    int GetTextBuffer(char* buffer, int size) const;
    // Replaces the whole text, scrolls to the top and puts the caret at 0.
    bool SetWindowText(std::string_view text);
    // Storing writes the text as it is; loading reads the whole file as the text.
    void Serialize(CArchive& ar) override;

    // Turns a key into a command sent to the control itself (Cut, Copy, Paste, Undo, Redo).
    virtual void SendCommand(unsigned id) { RouteCommand(id); }

protected:
    // Moves the caret for a navigation key; false for keys that do not move it.
    bool MoveForKey(unsigned vk, bool ctrl, int& pos) const;

    CWylTextBlock model_;
    CWylNoWindowHost noWindow_;
    ITextBlockHost* host_ = &noWindow_;
    int updateCounter_ = 0;
    bool modified_ = false;
    POINT press_{-1, -1};
    POINT scroll_{0, 0};
    int extentWidth_ = 0;
    int extentHeight_ = 0;
    int caretHeight_ = -1;
    std::int64_t dblClickTime_ = 0;
    POINT dblClickPoint_{0, 0};
    int resourceId_ = 0;
    ScrollBarState hbar_;
    ScrollBarState vbar_;
};

// Adds the clipboard commands: Cut, Copy, Paste, Delete and Select All, with their enabling.
class CWylTextBlockCtrl : public CWylTextBlockCtrlBase {
    KV_DECLARE_DYNCREATE(CWylTextBlockCtrl)
public:
    explicit CWylTextBlockCtrl(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());

    void Copy();
    void Cut();
    void Paste();
    void Clear();
    void SelectAll() { SetSel(0, -1); }
};

// CWylRichEditCtrl: the text-block control with the interface of a rich edit control, which the
// editors above it speak: the rich-edit operations and messages of the same meaning, the
// notifications EN_SELCHANGE, EN_PROTECTED and EN_CHANGE under an event mask (sent to an
// ITextBlockParent), and page printing in twips. Runs in single-format mode with scroll bars.
#pragma once

#include "script/textblock/control/CWylTextBlockCtrlBase.h"

struct NMHDR {
    const void* hwndFrom = nullptr;
    unsigned idFrom = 0;
    unsigned code = 0;
};

struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    unsigned seltyp = SEL_EMPTY;
};

struct ENPROTECTED {
    NMHDR nmhdr;
    unsigned msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    CHARRANGE chrg;
};

// One page to print: rc and rcPage in twips, the characters to print, the painter of the
// printer and its pixels per inch.
struct FORMATRANGE {
    ITextPainter* hdc = nullptr;
    int dpiX = 96;
    int dpiY = 96;
    RECT rc;
    RECT rcPage;
    CHARRANGE chrg;
};

// The control's parent, as the notifications reach it.
class ITextBlockParent {
public:
    virtual ~ITextBlockParent() = default;
    // Non-zero refuses the edit.
    virtual int OnProtected(const ENPROTECTED& info) = 0;
    virtual void OnSelChange(const SELCHANGE& info) = 0;
    virtual void OnChange(unsigned id) = 0;
};

class CWylRichEditCtrl : public CWylTextBlockCtrl {
    KV_DECLARE_DYNCREATE(CWylRichEditCtrl)
public:
    explicit CWylRichEditCtrl(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());

    void SetParent(ITextBlockParent* parent, unsigned id) {
        parent_ = parent;
        id_ = id;
    }
    unsigned GetEventMask() const { return eventMask_; }
    unsigned SetEventMask(unsigned mask) {
        const unsigned old = eventMask_;
        eventMask_ = mask;
        return old;
    }

    void EndUpdate() override;
    bool CanEdit(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

    int LineIndex(int line = -1) const;
    int LineFromChar(int pos = -1) const;
    int LineLength(int pos = -1) const;
    int GetLineCount() const { return model_.LineCount(); }
    // The line and "\r\n", without a NUL: at most min(line length + 2, size) bytes are copied;
    // the result is that count, at most size - 1 (0 for size < 1).
    int GetLine(int line, char* buffer, int size) const;
    int GetFirstVisibleLine() const;
    POINT PosFromChar(int pos) const;
    std::string GetSelText() const;
    void ReplaceSel(std::string_view text, bool canUndo = false);
    bool SetSelectionCharFormat(const CHARFORMATA& cf);
    // EM_SETCHARFORMAT: SCF_DEFAULT the default format, SCF_SELECTION the selection, SCF_ALL
    // every character and the default format.
    bool SetCharFormatMessage(unsigned flags, const CHARFORMATA& cf);
    bool ScrollCaret();
    int FindTextEx(unsigned flags, FINDTEXTEXA& findtext) const {
        return model_.FindText(flags, findtext);
    }
    bool GetModify() const { return IsModified(); }
    void SetModify(bool modified) { SetModified(modified); }
    // Prints one page and returns the first character of the next one (0 without a range).
    int FormatRange(const FORMATRANGE* range);

private:
    void Notify(unsigned changes);

    ITextBlockParent* parent_ = nullptr;
    unsigned id_ = 0;
    unsigned eventMask_ = 0;
};

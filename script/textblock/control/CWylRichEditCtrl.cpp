// The rich-edit face of the text-block control: notifications, the edit veto, line access,
// selection replacement, character formats and page printing.
#include "script/textblock/control/CWylRichEditCtrl.h"

#include <algorithm>
#include <cstring>

KV_IMPLEMENT_DYNCREATE(CWylRichEditCtrl, CWylTextBlockCtrl)

CWylRichEditCtrl::CWylRichEditCtrl(CWylFormatRegistry& registry) : CWylTextBlockCtrl(registry) {
    model_.SetFlags(~0u, tbfFixed | tbfScrollBars);
}

void CWylRichEditCtrl::EndUpdate() {
    const unsigned changes = model_.Changes();
    const bool outermost = updateCounter_ == 1;
    CWylTextBlockCtrl::EndUpdate();
    if (outermost && updateCounter_ == 0 && host_->HasWindow()) Notify(changes);
}

void CWylRichEditCtrl::Notify(unsigned changes) {
    if (!parent_) return;
    if ((changes & tbcSelection) && (eventMask_ & ENM_SELCHANGE)) {
        SELCHANGE info;
        info.nmhdr = {this, id_, EN_SELCHANGE};
        info.chrg = {model_.Anchor(), model_.Caret()};
        info.seltyp = model_.HasSelection() ? SEL_TEXT : SEL_EMPTY;
        parent_->OnSelChange(info);
    }
    if ((changes & tbcText) && (eventMask_ & ENM_CHANGE)) parent_->OnChange(id_);
}

bool CWylRichEditCtrl::CanEdit(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!host_->HasWindow() || !(eventMask_ & ENM_PROTECTED) || !parent_) return true;
    ENPROTECTED info;
    info.nmhdr = {this, id_, EN_PROTECTED};
    info.msg = message;
    info.wParam = wParam;
    info.lParam = lParam;
    int start, end;
    model_.GetSel(start, end);
    if (start == end && message == WM_KEYDOWN) {
        if (wParam == VK_BACK)
            start = std::max(0, model_.PrevChar(start));
        else if (wParam == VK_DELETE)
            end = std::min(model_.Length(), model_.NextChar(end));
    }
    info.chrg = {start, end};
    return parent_->OnProtected(info) == 0;
}

int CWylRichEditCtrl::LineIndex(int line) const {
    if (line == -1) line = model_.LineFromChar(model_.Caret());
    if (line < 0 || line >= model_.LineCount()) return -1;
    return model_.LineIndex(line);
}

int CWylRichEditCtrl::LineFromChar(int pos) const {
    if (pos == -1) {
        int start, end;
        pos = model_.GetSel(start, end) ? start : model_.Caret();
    }
    return model_.LineFromChar(pos);
}

int CWylRichEditCtrl::LineLength(int pos) const {
    return model_.LineLength(pos == -1 ? model_.Caret() : pos);
}

int CWylRichEditCtrl::GetLine(int line, char* buffer, int size) const {
    if (size < 1 || buffer == nullptr || line < 0 || line >= model_.LineCount()) return 0;
    const int first = model_.LineIndex(line);
    const std::string text = model_.RangeText(first, first + model_.LineLength(first)) + "\r\n";
    const int n = std::min(int(text.size()), size);
    std::memcpy(buffer, text.data(), std::size_t(n));
    return std::min(n, size - 1);
}

int CWylRichEditCtrl::GetFirstVisibleLine() const {
    return model_.LineFromChar(model_.CharFromPoint(scroll_.x, scroll_.y));
}

POINT CWylRichEditCtrl::PosFromChar(int pos) const {
    return DocToClient(model_.PointFromChar(pos));
}

std::string CWylRichEditCtrl::GetSelText() const {
    int start, end;
    return model_.GetSel(start, end) ? model_.RangeText(start, end) : std::string();
}

void CWylRichEditCtrl::ReplaceSel(std::string_view text, bool canUndo) {
    if (!CanEdit(EM_REPLACESEL, canUndo, reinterpret_cast<std::intptr_t>(text.data()))) return;
    BeginUpdate();
    int start, end;
    model_.GetSel(start, end);
    const int n = model_.ReplaceRange(start, end, text);
    model_.SetSel(start + n, start + n);
    EndUpdate();
}

bool CWylRichEditCtrl::SetSelectionCharFormat(const CHARFORMATA& cf) {
    if (!CanEdit(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<std::intptr_t>(&cf)))
        return false;
    BeginUpdate();
    const bool done = model_.SetSelCharFormat(cf);
    EndUpdate();
    return done;
}

bool CWylRichEditCtrl::SetCharFormatMessage(unsigned flags, const CHARFORMATA& cf) {
    if (flags == SCF_DEFAULT) return SetDefaultCharFormat(cf);
    if (flags & SCF_SELECTION) return SetSelectionCharFormat(cf);
    if (flags & SCF_ALL) {
        BeginUpdate();
        if (model_.Length() > 0) model_.SetCharFormat(cf, 0, -1);
        model_.SetDefaultCharFormat(cf);
        EndUpdate();
        return true;
    }
    return false;
}

bool CWylRichEditCtrl::ScrollCaret() {
    EnsureCaretVisible();
    UpdateCaret();
    return true;
}

int CWylRichEditCtrl::FormatRange(const FORMATRANGE* range) {
    if (range == nullptr) return 0;
    const CWylFormatRegistry& registry = model_.Registry();
    const RECT page{registry.TwipsToPixels(range->rc.left), registry.TwipsToPixels(range->rc.top),
                    registry.TwipsToPixels(range->rc.right),
                    registry.TwipsToPixels(range->rc.bottom)};
    const int firstLine = model_.LineFromChar(range->chrg.cpMin);
    RECT clip{0, model_.LineTop(firstLine), page.Width(),
              model_.LineTop(firstLine) + page.Height()};
    int lastLine =
        range->chrg.cpMax == -1 ? model_.LineCount() : model_.LineFromChar(range->chrg.cpMax);
    for (int line = firstLine; line < model_.LineCount(); ++line) {
        if (model_.LineTop(line + 1) >= clip.bottom) {
            lastLine = std::min(lastLine, line);
            break;
        }
    }
    // A page always takes at least one line, so that printing page after page ends even when
    // the page is smaller than a line.
    lastLine = std::max(lastLine, std::min(firstLine + 1, model_.LineCount()));
    clip.bottom = model_.LineTop(lastLine) - 1;
    if (range->hdc) {
        const int ppi = registry.PixelsPerInch();
        const double sx =
            range->dpiX != ppi || range->dpiY != ppi ? double(range->dpiX) / ppi : 1.0;
        const double sy =
            range->dpiX != ppi || range->dpiY != ppi ? double(range->dpiY) / ppi : 1.0;
        range->hdc->SetMapping({page.left, page.top}, sx, sy);
        model_.Draw(*range->hdc, clip, 0);
    }
    return model_.LineIndex(lastLine);
}

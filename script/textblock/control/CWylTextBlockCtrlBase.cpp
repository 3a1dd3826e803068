// The text-block control: update bracket, caret, scrolling, typing, keys, mouse and the
// clipboard commands.
#include "script/textblock/control/CWylTextBlockCtrlBase.h"

#include "platform/fw/archive.h"
#include "platform/fw/command_ids.h"
#include "script/textblock/CWylTextAttributes.h"
#include "script/textblock/utf8_text.h"

#include <algorithm>
#include <cstring>

KV_IMPLEMENT_DYNCREATE(CWylTextBlockCtrlBase, CCmdTarget)
KV_IMPLEMENT_DYNCREATE(CWylTextBlockCtrl, CWylTextBlockCtrlBase)

namespace {

// Keeps an update bracket open for the scope.
class UpdateScope {
public:
    explicit UpdateScope(CWylTextBlockCtrlBase& ctrl) : ctrl_(ctrl) { ctrl_.BeginUpdate(); }
    ~UpdateScope() { ctrl_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    CWylTextBlockCtrlBase& ctrl_;
};

} // namespace

CWylTextBlockCtrlBase::CWylTextBlockCtrlBase(CWylFormatRegistry& registry) : model_(registry) {}

CWylTextBlockCtrlBase::~CWylTextBlockCtrlBase() = default;

void CWylTextBlockCtrlBase::AttachHost(ITextBlockHost* host, int resourceId) {
    host_ = host ? host : &noWindow_;
    resourceId_ = resourceId;
    if (host) {
        UpdateScope scope(*this);
        model_.SetWidth(std::max(1, host->ClientWidth()));
        model_.AddChanges(tbcSize);
        ScrollTo(0, 0);
    }
}

void CWylTextBlockCtrlBase::BeginUpdate() {
    if (updateCounter_ == 0) {
        model_.ClearChanges();
        model_.Freeze(true);
    }
    ++updateCounter_;
}

void CWylTextBlockCtrlBase::EndUpdate() {
    if (--updateCounter_ > 0) return;
    updateCounter_ = 0;
    model_.Freeze(false);
    const unsigned changes = model_.Changes();
    const bool fixed = (model_.Flags() & tbfFixed) != 0;
    if (fixed ? (changes & tbcText) != 0
              : (changes & (tbcText | tbcLayout | tbcCharFormat | tbcExtent)) != 0)
        modified_ = true;
    if (host_->HasWindow()) {
        if (changes & (tbcExtent | tbcSize)) {
            ++updateCounter_;
            UpdateScrollBars();
            --updateCounter_;
        }
        if (changes & (tbcLayout | tbcSelection))
            model_.SetSel(model_.Anchor(), model_.Caret()); // the caret point after layout
        if (changes & (tbcLayout | tbcSelection | tbcSize)) {
            EnsureCaretVisible();
            UpdateCaret();
        }
        if (changes != 0 && changes != tbcText) host_->Invalidate();
    }
    model_.ClearChanges();
}

bool CWylTextBlockCtrlBase::CanEdit(unsigned, std::uintptr_t, std::intptr_t) {
    return true;
}

void CWylTextBlockCtrlBase::OnAfterPaint(ITextPainter&) {}

void CWylTextBlockCtrlBase::SetSel(int anchor, int caret) {
    UpdateScope scope(*this);
    model_.SetSel(anchor, caret);
}

bool CWylTextBlockCtrlBase::SetDefaultCharFormat(const CHARFORMATA& cf) {
    UpdateScope scope(*this);
    return model_.SetDefaultCharFormat(cf);
}

bool CWylTextBlockCtrlBase::SetCharFormat(const CHARFORMATA& cf, int start, int end) {
    UpdateScope scope(*this);
    return model_.SetCharFormat(cf, start, end);
}

bool CWylTextBlockCtrlBase::SetSelParaFormat(const PARAFORMAT& pf) {
    UpdateScope scope(*this);
    return model_.SetSelParaFormat(pf);
}

void CWylTextBlockCtrlBase::SetModelFlags(unsigned flags) {
    UpdateScope scope(*this);
    model_.SetFlags(0x3F, flags & 0x3F);
}

void CWylTextBlockCtrlBase::ScrollTo(int x, int y) {
    const bool bars = (model_.Flags() & tbfScrollBars) != 0;
    const int maxX =
        bars ? hbar_.max - hbar_.page - hbar_.min + 1 : extentWidth_ - host_->ClientWidth() + 1;
    const int maxY =
        bars ? vbar_.max - vbar_.page - vbar_.min + 1 : extentHeight_ - host_->ClientHeight() + 1;
    x = std::clamp(x, 0, std::max(0, maxX));
    y = std::clamp(y, 0, std::max(0, maxY));
    if (model_.Flags() & tbfFixed) {
        const int line = std::max(1, model_.DefaultLineHeight());
        y -= y % line; // the view always starts at a line
    }
    if (bars) {
        hbar_.pos = x;
        vbar_.pos = y;
        host_->SetScrollBar(false, hbar_);
        host_->SetScrollBar(true, vbar_);
    }
    if (x != scroll_.x || y != scroll_.y) {
        scroll_ = {x, y};
        UpdateCaret();
        host_->Invalidate();
    }
}

void CWylTextBlockCtrlBase::UpdateScrollBars() {
    const bool fixed = (model_.Flags() & tbfFixed) != 0;
    extentWidth_ = model_.ContentWidth();
    extentHeight_ = model_.ContentHeight() + (fixed ? model_.DefaultLineHeight() : 0);
    if (!(model_.Flags() & tbfScrollBars)) return;
    const int vThick = host_->ScrollBarThickness(true);
    const int hThick = host_->ScrollBarThickness(false);
    // The client size as if no bar were shown.
    const int width = host_->ClientWidth() + (vbar_.Shown() ? vThick : 0);
    const int height = host_->ClientHeight() + (hbar_.Shown() ? hThick : 0);
    hbar_.min = vbar_.min = 0;
    hbar_.max = extentWidth_;
    hbar_.page = width - (extentHeight_ > height ? vThick : 0);
    vbar_.max = extentHeight_;
    vbar_.page = height - (extentWidth_ > width ? hThick : 0);
    const int x = std::max(0, std::min(scroll_.x, hbar_.max - hbar_.page + 1));
    const int y = std::max(0, std::min(scroll_.y, vbar_.max - vbar_.page + 1));
    host_->SetScrollBar(false, hbar_);
    host_->SetScrollBar(true, vbar_);
    if (x != scroll_.x || y != scroll_.y) ScrollTo(x, y);
}

void CWylTextBlockCtrlBase::EnsureCaretVisible() {
    const int h = model_.FormatAt(model_.Caret()).Height();
    const POINT pt = DocToClient({model_.CaretX(), model_.CaretY()});
    const int right = host_->ClientWidth() - 1;
    const int bottom = host_->ClientHeight() - h;
    int dx = 0, dy = 0;
    if (pt.x < 0)
        dx = pt.x - 40;
    else if (pt.x > right)
        dx = pt.x - right + 40;
    if (pt.y < 0)
        dy = pt.y;
    else if (pt.y > bottom)
        dy = pt.y - bottom + h;
    if (dx != 0 || dy != 0) ScrollTo(scroll_.x + dx, scroll_.y + dy);
}

void CWylTextBlockCtrlBase::UpdateCaret() {
    if (!host_->HasFocus()) return;
    if (model_.HasSelection()) {
        if (caretHeight_ != -1) host_->HideCaret();
        caretHeight_ = -1;
        return;
    }
    caretHeight_ = model_.DefaultLineHeight();
    host_->ShowCaret(caretHeight_, DocToClient({model_.CaretX(), model_.CaretY()}));
}

void CWylTextBlockCtrlBase::OnKillFocus() {
    host_->HideCaret();
    caretHeight_ = -1;
}

void CWylTextBlockCtrlBase::OnChar(char32_t code) {
    if ((code < 0x20 && code != U'\r' && code != U'\t') || code == 0x7F) return;
    if (!CanEdit(WM_CHAR, code, 0)) return;
    UpdateScope scope(*this);
    model_.DeleteSelection();
    std::string text;
    if (code == U'\r')
        text = "\r\n";
    else
        textblock::AppendUtf8(text, code);
    const int at = model_.Caret();
    const int n = model_.InsertText(at, text);
    model_.SetSel(at + n, at + n);
}

bool CWylTextBlockCtrlBase::MoveForKey(unsigned vk, bool ctrl, int& pos) const {
    const CWylTextBlock& m = model_;
    const int line = m.LineFromChar(pos);
    switch (vk) {
    case VK_LEFT:
        pos = ctrl ? m.WordLeft(pos) : m.PrevChar(pos);
        return true;
    case VK_RIGHT:
        pos = ctrl ? m.WordRight(pos) : m.NextChar(pos);
        return true;
    case VK_UP:
        pos = line == 0 ? 0 : m.CharFromX(m.CaretX(), line - 1);
        return true;
    case VK_DOWN:
        pos = line >= m.LineCount() - 1 ? m.Length() : m.CharFromX(m.CaretX(), line + 1);
        return true;
    case VK_PRIOR:
    case VK_NEXT: {
        const int page = host_->ClientHeight();
        pos = m.CharFromPoint(m.CaretX(), m.CaretY() + (vk == VK_PRIOR ? -page : page));
        return true;
    }
    case VK_HOME:
        pos = ctrl ? 0 : m.LineIndex(line);
        return true;
    case VK_END:
        pos = (ctrl || line >= m.LineCount() - 1) ? m.Length() : m.PrevChar(m.LineIndex(line + 1));
        return true;
    default:
        return false;
    }
}

bool CWylTextBlockCtrlBase::OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) {
    struct Shortcut {
        unsigned vk;
        bool ctrl, shift, alt;
        unsigned command;
    };
    static constexpr Shortcut kShortcuts[] = {
        {'X', true, false, false, ID_EDIT_CUT},   {VK_DELETE, false, true, false, ID_EDIT_CUT},
        {'C', true, false, false, ID_EDIT_COPY},  {VK_INSERT, true, false, false, ID_EDIT_COPY},
        {'V', true, false, false, ID_EDIT_PASTE}, {VK_INSERT, false, true, false, ID_EDIT_PASTE},
        {'Z', true, false, false, ID_EDIT_UNDO},  {VK_BACK, false, false, true, ID_EDIT_UNDO},
        {'Y', true, false, false, ID_EDIT_REDO},
    };
    for (const Shortcut& s : kShortcuts) {
        if (s.vk == vk && s.ctrl == ctrl && s.shift == shift && s.alt == alt) {
            SendCommand(s.command);
            return true;
        }
    }
    const int p = model_.Caret();
    if (vk == VK_DELETE || vk == VK_BACK) {
        if (!CanEdit(WM_KEYDOWN, vk, 0)) return true;
        UpdateScope scope(*this);
        if (!model_.DeleteSelection()) {
            const int from = vk == VK_BACK ? model_.PrevChar(p) : p;
            const int to = vk == VK_BACK ? p : model_.NextChar(p);
            model_.DeleteRange(from, to);
            model_.SetSel(from, from);
        }
        return true;
    }
    int pos = p;
    if (!MoveForKey(vk, ctrl, pos)) return false;
    {
        UpdateScope scope(*this);
        model_.SetSel(shift ? model_.Anchor() : pos, pos);
    }
    // A move key brings the caret into view also where it stays (Ctrl+End at the end of a text
    // the user scrolled away from).
    if (host_->HasWindow()) EnsureCaretVisible();
    return true;
}

void CWylTextBlockCtrlBase::OnLButtonDown(POINT at, bool shift) {
    const std::int64_t now = host_->ClockMs();
    if (dblClickTime_ != 0 && now - dblClickTime_ < host_->DoubleClickTime() &&
        std::abs(at.x - dblClickPoint_.x) < host_->DoubleClickWidth() &&
        std::abs(at.y - dblClickPoint_.y) < host_->DoubleClickHeight()) {
        // The third click of a triple click selects the paragraph.
        dblClickTime_ = 0;
        UpdateScope scope(*this);
        const POINT doc = ClientToDoc(at);
        model_.SelectParagraph(model_.CharFromPoint(doc.x, doc.y), shift);
        EnsureCaretVisible();
        host_->Invalidate();
        return;
    }
    press_ = at;
    {
        UpdateScope scope(*this);
        const POINT doc = ClientToDoc(at);
        const int pos = model_.CharFromPoint(doc.x, doc.y);
        model_.SetSel(shift ? model_.Anchor() : pos, pos);
    }
    host_->TakeFocus();
    host_->SetCapture(true);
}

void CWylTextBlockCtrlBase::OnMouseMove(POINT at) {
    if (!host_->HasCapture()) return;
    if (at == press_) {
        press_ = {-1, -1}; // a click does not drag
        return;
    }
    const POINT doc = ClientToDoc(at);
    const int pos = model_.CharFromPoint(doc.x, doc.y);
    if (pos != model_.Caret()) {
        UpdateScope scope(*this);
        model_.SetSel(model_.Anchor(), pos);
    }
}

void CWylTextBlockCtrlBase::OnLButtonUp() {
    if (host_->HasCapture()) host_->SetCapture(false);
}

void CWylTextBlockCtrlBase::OnLButtonDblClk(POINT at, bool shift) {
    dblClickTime_ = std::max<std::int64_t>(1, host_->ClockMs());
    dblClickPoint_ = at;
    UpdateScope scope(*this);
    const POINT doc = ClientToDoc(at);
    model_.SelectWord(model_.CharFromPoint(doc.x, doc.y), shift);
}

void CWylTextBlockCtrlBase::OnRButtonDown(POINT at) {
    if (resourceId_ != 0) host_->ShowContextMenu(resourceId_, at);
}

void CWylTextBlockCtrlBase::OnSize(int width) {
    UpdateScope scope(*this);
    model_.SetWidth(std::max(1, width));
    model_.AddChanges(tbcSize);
}

void CWylTextBlockCtrlBase::OnScroll(bool vertical, int request, int trackPos) {
    const ScrollBarState& bar = vertical ? vbar_ : hbar_;
    const int now = vertical ? scroll_.y : scroll_.x;
    const bool fixed = (model_.Flags() & tbfFixed) != 0;
    const int line = vertical && fixed ? model_.DefaultLineHeight() : 10;
    int to = now;
    switch (request) {
    case SB_LINEUP:
        to = now - line;
        break;
    case SB_LINEDOWN:
        to = now + line;
        break;
    case SB_PAGEUP:
        to = now - bar.page;
        break;
    case SB_PAGEDOWN:
        to = now + bar.page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        to = trackPos;
        break;
    case SB_TOP:
        to = bar.min;
        break;
    case SB_BOTTOM:
        to = bar.max;
        break;
    default:
        return;
    }
    to = std::clamp(to, bar.min, std::max(bar.min, bar.max));
    if (to != now) ScrollTo(vertical ? scroll_.x : to, vertical ? to : scroll_.y);
}

void CWylTextBlockCtrlBase::OnSetRedraw(bool redraw) {
    if (!redraw) return;
    UpdateScrollBars();
    EnsureCaretVisible();
    UpdateCaret();
    host_->Invalidate();
}

void CWylTextBlockCtrlBase::Paint(ITextPainter& painter, const RECT& client) {
    model_.Draw(painter, ClientToDoc(client), 0);
    OnAfterPaint(painter);
}

int CWylTextBlockCtrlBase::GetTextBuffer(char* buffer, int size) const {
    const int length = model_.Length();
    if (buffer == nullptr || size <= 0) return 0;
    if (length >= size) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, model_.Text().data(), std::size_t(length));
    buffer[length] = '\0';
    return length;
}

bool CWylTextBlockCtrlBase::SetWindowText(std::string_view text) {
    UpdateScope scope(*this);
    model_.ReplaceRange(0, -1, text);
    ScrollTo(0, 0);
    model_.SetSel(0, 0);
    return true;
}

void CWylTextBlockCtrlBase::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(model_.Text());
    } else {
        std::string text;
        char chunk[4096];
        for (std::size_t n; (n = ar.Read(chunk, sizeof chunk)) > 0;)
            text.append(chunk, n);
        SetWindowText(text);
    }
    modified_ = false;
}

CWylTextBlockCtrl::CWylTextBlockCtrl(CWylFormatRegistry& registry)
    : CWylTextBlockCtrlBase(registry) {
    auto enableWithSelection = [this](CCmdUI* ui) { ui->Enable(model_.HasSelection()); };
    MapCommand(ID_EDIT_CUT, [this] { Cut(); });
    MapUpdate(ID_EDIT_CUT, enableWithSelection);
    MapCommand(ID_EDIT_COPY, [this] { Copy(); });
    MapUpdate(ID_EDIT_COPY, enableWithSelection);
    MapCommand(ID_EDIT_PASTE, [this] { Paste(); });
    MapUpdate(ID_EDIT_PASTE, [this](CCmdUI* ui) { ui->Enable(host_->ClipboardHasText()); });
    MapCommand(ID_EDIT_CLEAR, [this] { Clear(); });
    MapUpdate(ID_EDIT_CLEAR, enableWithSelection);
    MapCommand(ID_EDIT_SELECT_ALL, [this] { SelectAll(); });
    MapUpdate(ID_EDIT_SELECT_ALL, [](CCmdUI* ui) { ui->Enable(true); });
}

void CWylTextBlockCtrl::Copy() {
    int start, end;
    if (!model_.GetSel(start, end)) return;
    CWylTextAttributes attributes;
    std::vector<std::uint8_t> block;
    const bool haveBlock = model_.GetAttributes(attributes, start, end);
    if (haveBlock) block = attributes.WriteBlock();
    host_->PutClipboard(model_.RangeText(start, end), haveBlock ? &block : nullptr);
}

void CWylTextBlockCtrl::Cut() {
    if (!model_.HasSelection() || !CanEdit(WM_CUT, 0, 0)) return;
    Copy();
    UpdateScope scope(*this);
    model_.DeleteSelection();
}

void CWylTextBlockCtrl::Clear() {
    if (!model_.HasSelection() || !CanEdit(WM_CLEAR, 0, 0)) return;
    UpdateScope scope(*this);
    model_.DeleteSelection();
}

void CWylTextBlockCtrl::Paste() {
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> block;
    if (!host_->TakeClipboard(text, block)) return;
    CWylTextAttributes attributes;
    // A broken block formats nothing: the text is pasted as it is.
    if (block && attributes.ReadBlock(block->data(), block->size()) != 0) attributes.Clear();
    if (!text || text->empty() || !CanEdit(WM_PASTE, 0, 0)) return;
    UpdateScope scope(*this);
    model_.DeleteSelection();
    const int at = model_.Caret();
    const int n = attributes.charFormats.empty()
                      ? model_.InsertText(at, *text)
                      : model_.InsertWithAttributes(at, *text, attributes);
    if (n > 0) model_.SetSel(at + n, at + n);
}

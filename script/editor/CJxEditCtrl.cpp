// The language-aware editor: set-up, following each announced edit to its change notification,
// colouring with keyword case correction, the caret's status position, font and tab stops,
// undo recording, the keys and line commands. Settings are in editor_settings.cpp, block
// comments in block_comments.cpp.
#include "script/editor/CJxEditCtrl.h"

#include "platform/fw/command_ids.h"
#include "script/editor/editor_find.h"
#include "script/editor/editor_keys.h"
#include "script/textblock/utf8_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

KV_IMPLEMENT_DYNAMIC(CJxEditCtrl, CWylRichEditCtrl)

namespace {

constexpr unsigned WM_COPY = 0x0301;
constexpr std::uint32_t CFE_PROTECTED_BIT = 0x0010;
constexpr std::uint32_t CFM_LINK_BIT = 0x00000020;
constexpr int kBigRange = 1536;
constexpr std::uint16_t kCaseClasses = 0x1f09;
constexpr int kTabStops = 32;

std::function<void(unsigned, const std::string&)>& StatusHook() {
    static std::function<void(unsigned, const std::string&)> hook;
    return hook;
}

std::function<void()>& BeepHook() {
    static std::function<void()> hook;
    return hook;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Keeps a control's update bracket open for the scope.
class Bracket {
public:
    explicit Bracket(CWylTextBlockCtrlBase& ctrl) : ctrl_(ctrl) { ctrl_.BeginUpdate(); }
    ~Bracket() { ctrl_.EndUpdate(); }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

private:
    CWylTextBlockCtrlBase& ctrl_;
};

} // namespace

const JxColourTable& JxDefaultColours() {
    static const JxColourTable table{{
        {0x000000, false, false},
        {0x800000, false, false},
        {0x008000, false, false},
        {0x800080, false, false},
        {0x800080, false, false},
        {0x000000, false, false},
        {0x000000, true, false},
        {0x800000, false, false},
        {0x800000, false, false},
        {0x808000, false, false},
        {0x800000, false, false},
    }};
    return table;
}

const char* JxColourCategoryName(int category) {
    static const char* const names[kJxColourCategoryCount] = {
        "Default",   "Keywords",  "Comments",     "Strings", "Numbers",       "Operators",
        "Constants", "Functions", "Preprocessor", "Formula", "User Defined 2"};
    return category >= 0 && category < kJxColourCategoryCount ? names[category] : "";
}

int JxCategoryOfClass(std::uint16_t cls) {
    static constexpr std::pair<std::uint16_t, int> order[] = {
        {jxcKeyword, jxcatKeywords},   {jxcComment, jxcatComments},
        {jxcOperator, jxcatOperators}, {jxcNumber, jxcatNumbers},
        {jxcString, jxcatStrings},     {jxcConstant, jxcatConstants},
        {jxcFunction, jxcatFunctions}, {jxcPreprocessor, jxcatPreprocessor},
        {jxcFormula, jxcatFormula},    {jxcUser, jxcatUser},
    };
    for (const auto& [bit, category] : order)
        if (cls & bit) return category;
    return jxcatDefault;
}

void CJxEditCtrl::Reflector::OnSelChange(const SELCHANGE& info) {
    editor_.OnSelChange(info);
    if (editor_.owner_) editor_.owner_->OnSelChange(info);
}

void CJxEditCtrl::Reflector::OnChange(unsigned id) {
    editor_.OnChange();
    if (editor_.owner_) editor_.owner_->OnChange(id);
}

CJxEditCtrl::CJxEditCtrl(CWylFormatRegistry& registry)
    : CWylRichEditCtrl(registry), colors(JxDefaultColours()), margins(DefaultMargins()) {
    SetParent(&reflector_, 0);
    RegisterCommands();
}

CJxEditCtrl::~CJxEditCtrl() = default;

void CJxEditCtrl::SetStatusPaneHook(std::function<void(unsigned, const std::string&)> hook) {
    StatusHook() = std::move(hook);
}

void CJxEditCtrl::SetBeepHook(std::function<void()> hook) {
    BeepHook() = std::move(hook);
}

void CJxEditCtrl::MessageBeep() {
    ++beeps_;
    if (BeepHook()) BeepHook()();
}

void CJxEditCtrl::SetCommandResource(int id) {
    JxRegisterEditorAccelerators();
    commandResourceId_ = id;
    resourceId_ = id;
    accelerators_ = AfxLoadAccelerators(unsigned(id));
}

unsigned CJxEditCtrl::AcceleratorCommand(QKeyCombination key) {
    const unsigned id = AfxTranslateAccelerator(accelerators_, key);
    return id != 0 && HasCommandHandler(id) ? id : 0;
}

bool CJxEditCtrl::TranslateAccelerator(QKeyCombination key) {
    const unsigned id = AcceleratorCommand(key);
    if (id == 0) return false;
    CCmdUI ui(id);
    ui.DoUpdate(this, true);
    if (ui.IsEnabled()) SendCommand(id);
    return true;
}

void CJxEditCtrl::OnContextMenuKey() {
    if (commandResourceId_ == 0) return;
    OnPrepareContextMenu(commandResourceId_);
    host_->ShowContextMenu(commandResourceId_, POINT{5, 5});
}

bool CJxEditCtrl::Init(bool loadSettings) {
    SetEventMask(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED);
    if (!loadSettings || !LoadSettings()) ResetSettings();
    if (commandResourceId_ == 0) SetCommandResource(IDR_JX_DEFAULT_CONTEXT);
    return true;
}

// ---- whole text, colouring ----

void CJxEditCtrl::SetText(std::string_view text) {
    const bool savedCase = keywordCase;
    {
        Bracket bracket(*this);
        const bool wasColouring = colouring_;
        colouring_ = true;
        model_.DeleteRange(0, model_.Length());
        blockComments_.clear();
        if (!text.empty()) model_.InsertText(0, text);
        model_.SetSel(0, 0);
        colouring_ = wasColouring;
        // The delimiters of the new text, paired before the colouring uses them.
        UpdateBlockComments(false, 0, model_.Length());
        PairBlockComments(false);
        keywordCase = false;
        ColorizeRange(0, model_.Length(), false);
        keywordCase = savedCase;
    }
    pendingKind_ = jxeNone;
    changePending_ = false;
}

void CJxEditCtrl::ReformatAll() {
    int start, end;
    GetSel(start, end);
    const int anchor = model_.Anchor(), caret = model_.Caret();
    SetText(GetText());
    (void)start;
    (void)end;
    SetSel(anchor, caret);
}

void CJxEditCtrl::SetUndoText(std::string_view text) {
    const bool wasProgrammatic = programmaticChange;
    programmaticChange = true;
    SetText(text);
    programmaticChange = wasProgrammatic;
}

void CJxEditCtrl::ColorizeLines(int start, int end, bool noCaseCorrection) {
    const int first = LineIndex(LineFromChar(start));
    const int lastStart = LineIndex(LineFromChar(end));
    ColorizeRange(std::max(0, first), lastStart + LineLength(lastStart), noCaseCorrection);
}

void CJxEditCtrl::ApplyCategory(int start, int end, int category) {
    const JxColourEntry& entry = colors[std::size_t(category)];
    CHARFORMATA cf;
    cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC;
    cf.dwEffects = (entry.bold ? CFE_BOLD : 0) | (entry.italic ? CFE_ITALIC : 0);
    cf.crTextColor = entry.color;
    SetCharFormat(cf, start, end);
}

bool CJxEditCtrl::GetTextClasses(const std::string& text, std::vector<std::uint16_t>& classes) {
    if (!formatter_) return false;
    formatter_->ColorizeUtf8(text, classes);
    return classes.size() == text.size();
}

void CJxEditCtrl::ColorizeRange(int start, int end, bool noCaseCorrection) {
    end = std::min(end, model_.Length());
    if (start >= end || suspendColouring_) return;
    caseWordStart_ = caseWordEnd_ = 0;
    const bool big = end - start > kBigRange;
    const bool wasColouring = colouring_;
    colouring_ = true;
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    Bracket bracket(*this);
    auto finish = [&] { colouring_ = wasColouring; };
    if (!syntaxColoring || KeyQueued()) {
        ApplyCategory(start, end, jxcatDefault);
        return finish();
    }
    if (big) ApplyCategory(start, end, jxcatDefault);
    std::string text = model_.RangeText(start, end);
    // Stray delimiters are hidden from the formatter so that they start nothing.
    for (const CJxBlockComment& r : blockComments_) {
        if (r.pairing == 0 && r.position >= start && r.position + r.length <= end)
            std::fill_n(text.begin() + (r.position - start), r.length, ' ');
    }
    std::vector<std::uint16_t> classes;
    if (!GetTextClasses(text, classes)) {
        ApplyCategory(start, end, jxcatDefault);
        return finish();
    }
    int opened = -1;
    for (const CJxBlockComment& r : blockComments_) {
        if (r.pairing == 0) {
            opened = -1;
        } else if (r.isOpening) {
            if (opened < 0) opened = r.position;
        } else {
            const int from = std::max(opened < 0 ? start : opened, start);
            const int to = std::min(r.position + r.length, end);
            for (int i = from; i < to; ++i)
                classes[std::size_t(i - start)] = jxcComment;
            opened = -1;
        }
    }
    const bool correct = keywordCase && !noCaseCorrection && !big;
    const int length = end - start;
    for (int i = 0; i < length;) {
        const std::uint16_t cls = classes[std::size_t(i)];
        int j = i + 1;
        while (j < length && classes[std::size_t(j)] == cls)
            ++j;
        if (!(cls == 0 && big)) ApplyCategory(start + i, start + j, JxCategoryOfClass(cls));
        if (correct && (cls & kCaseClasses))
            CorrectWord(start + i, start + j, cls, true, selStart, selEnd);
        i = j;
    }
    finish();
}

void CJxEditCtrl::CorrectWord(int start, int end, std::uint16_t cls, bool caretWatch, int selStart,
                              int selEnd) {
    std::string word = model_.RangeText(start, end);
    const std::string before = word;
    if (!formatter_->CorrectCase(word, cls) || word == before) return;
    if (caretWatch && selStart == selEnd && selStart >= start && selStart <= end) {
        // Not while the caret is in the word: the user may still be typing it.
        caseWordStart_ = start;
        caseWordEnd_ = end;
        return;
    }
    if (word.size() != before.size()) return; // case only, never a length change
    Bracket bracket(*this);
    const int anchor = model_.Anchor(), caret = model_.Caret();
    model_.ReplaceRange(start, end, word);
    ApplyCategory(start, end, JxCategoryOfClass(cls));
    model_.SetSel(anchor, caret);
}

void CJxEditCtrl::LockRedraw(bool countOnly) {
    ++redrawLocks_;
    if (!countOnly && !redrawOff_) {
        OnSetRedraw(false);
        redrawOff_ = true;
    }
}

void CJxEditCtrl::UnlockRedraw() {
    if (redrawLocks_ == 0) return;
    if (--redrawLocks_ == 0 && redrawOff_) {
        OnSetRedraw(true);
        host_->Invalidate();
        redrawOff_ = false;
    }
}

int CJxEditCtrl::GetLineHeight() const {
    auto font = model_.Registry().Measure(charFormat_, true);
    return font ? font->height : model_.DefaultLineHeight();
}

// ---- font and tab stops ----

void CJxEditCtrl::SetFont(const char* faceName, int height) {
    const bool wasColouring = colouring_;
    colouring_ = true;
    std::string face = faceName ? faceName : "Courier New";
    // The face field holds 31 characters and its end.
    if (face.size() > LF_FACESIZE - 1) face.resize(LF_FACESIZE - 1);
    while (!face.empty() && textblock::IsContinuationByte(face.back()))
        face.pop_back();
    fontFace_ = face;
    fontHeight_ = height == 0 ? -13 : height;
    const JxColourEntry& plain = colors[jxcatDefault];
    charFormat_ = CHARFORMATA{};
    charFormat_.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_BOLD | CFM_ITALIC |
                         CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK_BIT;
    charFormat_.dwEffects =
        (plain.bold ? CFE_BOLD : 0) | (plain.italic ? CFE_ITALIC : 0) | CFE_PROTECTED_BIT;
    charFormat_.crTextColor = plain.color;
    const int ppi = std::max(1, model_.Registry().PixelsPerInch());
    charFormat_.yHeight = std::abs(fontHeight_) * 1440 / ppi;
    charFormat_.yOffset = 0;
    charFormat_.bCharSet = 1; // DEFAULT_CHARSET
    charFormat_.SetFaceName(fontFace_);
    SetDefaultCharFormat(charFormat_);
    CHARFORMATA all = charFormat_;
    all.dwMask &= ~(CFM_COLOR | CFM_BOLD);
    SetCharFormatMessage(SCF_ALL, all);
    colouring_ = wasColouring;
    const int size = tabSize_;
    tabSize_ = 0;
    SetTabSize(size);
}

void CJxEditCtrl::SetTabSize(int size) {
    if (size < 0 || size > 20 || size == tabSize_) return;
    const bool wasColouring = colouring_;
    colouring_ = true;
    tabSize_ = size;
    auto font = model_.Registry().Measure(charFormat_, true);
    const int average = font ? std::max(1, font->Advance(U'x')) : 8;
    const int ppi = std::max(1, model_.Registry().PixelsPerInch());
    tabTwips_ = size * average * 1440 / ppi;
    paraFormat_ = PARAFORMAT{};
    paraFormat_.dwMask = 0x3F;
    paraFormat_.wAlignment = 1; // left
    paraFormat_.cTabCount = kTabStops;
    for (int i = 0; i < kTabStops; ++i)
        paraFormat_.rgxTabs[i] = tabTwips_ * (i + 1);
    const int anchor = model_.Anchor(), caret = model_.Caret();
    {
        Bracket bracket(*this);
        model_.SetSel(0, -1);
        SetSelParaFormat(paraFormat_);
        model_.SetSel(anchor, caret);
    }
    colouring_ = wasColouring;
}

// ---- announce and follow ----

bool CJxEditCtrl::RefuseEdit(const ENPROTECTED&) {
    return false;
}

void CJxEditCtrl::NotifyParent(int, int) {}

void CJxEditCtrl::OnTextChanged(bool, int, int) {
    if (!programmaticChange) SetModify(true);
}

void CJxEditCtrl::BeginUndoAction(int, int, int) {
    undo_.Add(std::make_unique<CJxTextUndoAction>(*this));
}

void CJxEditCtrl::ResetUndo() {
    undo_.Clear();
    lastKind_ = jxeNone;
    lastStart_ = lastEnd_ = -1;
}

int CJxEditCtrl::OnProtected(const ENPROTECTED& info) {
    if (colouring_) return 0;
    if (info.msg == EM_SETCHARFORMAT || info.msg == WM_COPY) return 0;
    if (!programmaticChange && RefuseEdit(info)) {
        if (beepOnRefusal) MessageBeep();
        return 1;
    }
    int kind = jxeNone;
    switch (info.msg) {
    case EM_REPLACESEL:
        kind = jxeReplaced;
        break;
    case WM_KEYDOWN:
        kind = info.wParam == VK_BACK || info.wParam == VK_DELETE ? jxeDeleted : jxeNone;
        break;
    case WM_CHAR:
        kind = jxeTyped;
        if (info.wParam == ' ' || info.wParam == '\r' || info.wParam == '\t') lastKind_ = jxeNone;
        break;
    case WM_CUT:
    case WM_CLEAR:
        kind = info.msg == WM_CUT ? jxeCut : jxeDeleted;
        break;
    case WM_PASTE:
        kind = pendingKind_ == jxeCut ? jxeMoved : jxePaste;
        break;
    default:
        break;
    }
    const int start = std::min(info.chrg.cpMin, info.chrg.cpMax);
    const int end = std::max(info.chrg.cpMin, info.chrg.cpMax);
    if (kind != jxeMoved) {
        pendingStart_ = start;
        pendingEnd_ = end;
        lengthBefore_ = model_.Length();
    }
    pendingKind_ = kind;
    if (!noUndoGrouping && !programmaticChange && kind != jxeNone) {
        const bool continuesTyping = kind == jxeTyped && lastKind_ == jxeTyped &&
                                     lastStart_ == lastEnd_ && start == end &&
                                     start == model_.NextChar(lastStart_);
        const bool oneChar = start < end && end == model_.NextChar(start);
        const bool continuesDeleting = kind == jxeDeleted && lastKind_ == jxeDeleted && oneChar &&
                                       lastOneChar_ && (start == lastStart_ || end == lastStart_);
        lastOneChar_ = oneChar;
        lastKind_ = kind;
        lastStart_ = start;
        lastEnd_ = end;
        if (!continuesTyping && !continuesDeleting) BeginUndoAction(start, end, kind);
    }
    changePending_ = true;
    return 0;
}

void CJxEditCtrl::OnChange() {
    if (colouring_) return;
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    const int length = model_.Length();
    int kind = pendingKind_;
    const int ps = pendingStart_, pe = pendingEnd_;
    if (kind == jxeMoved && selStart == selEnd) kind = jxePaste;
    switch (kind) {
    case jxeDeleted:
    case jxeCut:
        UpdateBlockComments(true, ps, pe);
        PairBlockComments(true);
        ColorizeLines(selStart, selEnd, false);
        OnTextChanged(true, ps, pe);
        break;
    case jxeCopiedByMouse:
        UpdateBlockComments(false, selStart, selEnd);
        PairBlockComments(true);
        ColorizeLines(selStart, selEnd, false);
        OnTextChanged(false, selStart, selEnd);
        break;
    case jxeTyped:
    case jxeReplaced:
    case jxePaste:
    case jxeMoved: {
        const bool pasted = kind == jxePaste || kind == jxeMoved;
        if (length == lengthBefore_ && ps == pe && selStart == model_.NextChar(ps)) {
            PairBlockComments(true);
            ColorizeLines(ps, selEnd, pasted);
            OnTextChanged(false, ps, ps);
            break;
        }
        UpdateBlockComments(true, ps, pe);
        UpdateBlockComments(false, ps, selEnd);
        PairBlockComments(true);
        ColorizeLines(ps, selEnd, pasted);
        if (pe > selEnd)
            OnTextChanged(true, ps, pe - selEnd + ps);
        else
            OnTextChanged(false, ps, ps - pe + selEnd);
        break;
    }
    default:
        break;
    }
    pendingKind_ = jxeNone;
    changePending_ = false;
}

int CJxEditCtrl::StatusColumn(int pos) const {
    const int lineStart = model_.LineIndex(model_.LineFromChar(pos));
    const std::string text = model_.RangeText(lineStart, pos);
    int column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (textblock::IsContinuationByte(text[i])) continue;
        if (text[i] == '\t' && tabSize_ > 0)
            column = (column / tabSize_ + 1) * tabSize_;
        else
            ++column;
    }
    return column;
}

void CJxEditCtrl::OnSelChange(const SELCHANGE&) {
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    if (colouring_) {
        lastSelStart_ = selStart;
        lastSelEnd_ = selEnd;
        return;
    }
    if (caseWordStart_ != caseWordEnd_ &&
        !(selStart == selEnd && selStart >= caseWordStart_ && selStart <= caseWordEnd_)) {
        const int from = caseWordStart_, to = caseWordEnd_;
        caseWordStart_ = caseWordEnd_ = 0;
        ColorizeLines(from, to, false);
    }
    if (!programmaticChange && !noUndoGrouping && selStart == selEnd) {
        const int line = model_.LineFromChar(selStart);
        if (line != caretLine_) {
            caretLine_ = line;
            NotifyParent(line, selStart);
        }
    }
    if (TakePanePosition(selStart, selEnd)) UpdateStatusPosition();
    lastSelStart_ = selStart;
    lastSelEnd_ = selEnd;
}

bool CJxEditCtrl::TakePanePosition(int selStart, int selEnd) {
    const int shown = selStart != selEnd && selStart == lastSelStart_ ? selEnd : selStart;
    const int column = StatusColumn(shown) + 1;
    const int line = model_.LineFromChar(shown) + 1;
    if (column == paneColumn_ && line == paneLine_) return false;
    paneColumn_ = column;
    paneLine_ = line;
    return true;
}

std::string CJxEditCtrl::StatusText() const {
    if (!host_->HasFocus()) return {};
    return "Ln " + std::to_string(paneLine_) + ", Col " + std::to_string(paneColumn_);
}

void CJxEditCtrl::UpdateStatusPosition() {
    if (StatusHook()) StatusHook()(ID_JX_STATUS_PANE, StatusText());
}

void CJxEditCtrl::OnSetFocus() {
    CWylRichEditCtrl::OnSetFocus();
    // The caret may have been placed while the text was set (no selection change was followed
    // then): the pane shows where it stands now.
    int selStart = 0, selEnd = 0;
    GetSel(selStart, selEnd);
    TakePanePosition(selStart, selEnd);
    UpdateStatusPosition();
}

void CJxEditCtrl::OnKillFocus() {
    CWylRichEditCtrl::OnKillFocus();
    pendingKind_ = jxeNone;
    pendingStart_ = pendingEnd_ = 0;
    UpdateStatusPosition();
}

// ---- commands and keys ----

void CJxEditCtrl::RegisterCommands() {
    auto withSelection = [this](CCmdUI* ui) { ui->Enable(model_.HasSelection()); };
    MapCommand(ID_JX_INDENT, [this] { Indent(); });
    MapUpdate(ID_JX_INDENT, withSelection);
    MapCommand(ID_JX_OUTDENT, [this] { Outdent(); });
    MapUpdate(ID_JX_OUTDENT, withSelection);
    MapCommand(ID_JX_COMMENT, [this] { Comment(); });
    MapUpdate(ID_JX_COMMENT, withSelection);
    MapCommand(ID_JX_UNCOMMENT, [this] { Uncomment(); });
    MapUpdate(ID_JX_UNCOMMENT, withSelection);
    MapCommand(ID_JX_OPTIONS, [this] {
        if (OptionsDialog()) SaveSettings();
    });
    MapUpdate(ID_JX_OPTIONS, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(0);
    });
    MapUpdate(ID_EDIT_PASTE, [this](CCmdUI* ui) { ui->Enable(host_->ClipboardHasText()); });
    auto withText = [this](CCmdUI* ui) { ui->Enable(model_.Length() > 0); };
    MapCommand(ID_JX_FIND, [this] { Find(); });
    MapUpdate(ID_JX_FIND, withText);
    MapCommand(ID_JX_REPLACE_CMD, [this] { Replace(); });
    MapUpdate(ID_JX_REPLACE_CMD, withText);
    MapCommand(ID_JX_REPEAT, [this] { RepeatFind(); });
    MapUpdate(ID_JX_REPEAT, [this](CCmdUI* ui) {
        ui->Enable(model_.Length() > 0 && !CJxFindReplaceInfo::Shared().findText.empty());
    });
    MapCommand(ID_JX_PAGE_SETUP, [this] { PageSetup(); });
    MapUpdate(ID_JX_PAGE_SETUP, [](CCmdUI* ui) { ui->Enable(true); });
}

bool CJxEditCtrl::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (undo_.OnCmdMsg(id, code, extra, info)) return true;
    return CWylRichEditCtrl::OnCmdMsg(id, code, extra, info);
}

std::string CJxEditCtrl::GetLineCommentPrefix() const {
    return formatter_ ? formatter_->GetLineComment() : std::string("?");
}

bool CJxEditCtrl::PreTranslateKey(unsigned vk, bool ctrl, bool shift, bool alt) {
    if (alt && vk == VK_BACK) {
        SendCommand(shift ? ID_EDIT_REDO : ID_EDIT_UNDO);
        return true;
    }
    if (ctrl && !alt && !shift) {
        switch (vk) {
        case 'V':
            SendCommand(ID_EDIT_PASTE);
            return true;
        case 'X':
            SendCommand(ID_EDIT_CUT);
            return true;
        case 'Y':
            SendCommand(ID_EDIT_REDO);
            return true;
        case 'Z':
            SendCommand(ID_EDIT_UNDO);
            return true;
        default:
            break;
        }
    }
    return false;
}

bool CJxEditCtrl::OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) {
    tabShift_ = shift;
    tabCtrl_ = ctrl;
    if (PreTranslateKey(vk, ctrl, shift, alt)) return true;
    if (ctrl && !alt && (vk == VK_BACK || vk == VK_DELETE)) {
        int start, end;
        if (!GetSel(start, end)) {
            const int p = model_.Caret();
            if (vk == VK_BACK)
                SetSel(model_.PrevChar(p), p);
            else
                SetSel(p, model_.NextChar(p));
        }
        ReplaceSel("");
        return true;
    }
    return CWylRichEditCtrl::OnKeyDown(vk, ctrl, shift, alt);
}

void CJxEditCtrl::OnChar(char32_t code) {
    if (code == U'\t' && !tabCtrl_) {
        int start, end;
        if (GetSel(start, end)) {
            if (tabShift_)
                Outdent();
            else
                Indent();
        } else {
            ReplaceSel("\t");
        }
        return;
    }
    if (code == U'\r' && autoIndent) {
        const int caret = model_.Caret();
        int line = model_.LineFromChar(caret);
        const int lineStart = model_.LineIndex(line);
        if (caret == lineStart && line >= 2) --line;
        const int copied = model_.LineIndex(line);
        const std::string text = model_.RangeText(copied, copied + model_.LineLength(copied));
        const int before = caret - lineStart;
        CWylRichEditCtrl::OnChar(code);
        std::size_t n = 0;
        while (n < text.size() && int(n) < before && IsBlank(text[n]))
            ++n;
        if (n > 0) ReplaceSel(text.substr(0, n));
        return;
    }
    CWylRichEditCtrl::OnChar(code);
}

void CJxEditCtrl::PasteText() {
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> block;
    if (!host_->TakeClipboard(text, block) || !text) return;
    LockRedraw();
    const bool savedCase = keywordCase;
    keywordCase = false;
    ReplaceSel(*text);
    keywordCase = savedCase;
    UnlockRedraw();
}

void CJxEditCtrl::OnRButtonDown(POINT at) {
    if (!model_.HasSelection()) {
        OnLButtonDown(at, false);
        OnLButtonUp();
    }
    OpenContextMenu(at);
}

void CJxEditCtrl::FocusForContextClick(POINT at) {
    if (host_->HasFocus()) return;
    if (model_.HasSelection()) {
        host_->TakeFocus();
        return;
    }
    OnLButtonDown(at, false);
    OnLButtonUp();
}

void CJxEditCtrl::OpenContextMenu(POINT at) {
    if (commandResourceId_ == 0) return;
    OnPrepareContextMenu(commandResourceId_);
    host_->ShowContextMenu(commandResourceId_, at);
}

void CJxEditCtrl::ChangeLines(bool comment, bool add) {
    int start, end;
    GetSel(start, end);
    if (start >= end) return;
    const int first = model_.LineFromChar(start);
    int last = model_.LineFromChar(end);
    if (end == model_.LineIndex(last) && last > first) --last;
    undo_.BeginGroup();
    LockRedraw();
    suspendColouring_ = true;
    const std::string marker = comment && add ? GetLineCommentPrefix()
                               : add          ? std::string("\t")
                                              : std::string();
    const std::string prefix = GetLineCommentPrefix();
    bool changed = false;
    auto replace = [&](int from, int to, const std::string& text) {
        SetSel(from, to);
        ReplaceSel(text);
        changed = true;
    };
    for (int line = first; line <= last; ++line) {
        const int lineStart = model_.LineIndex(line);
        std::string text = model_.RangeText(lineStart, lineStart + model_.LineLength(lineStart));
        if (text.size() > 2047) text.resize(2047);
        std::size_t indent = 0;
        while (indent < text.size() && IsBlank(text[indent]))
            ++indent;
        const bool marked = !prefix.empty() && text.compare(indent, prefix.size(), prefix) == 0;
        if (comment && add) {
            if (!marked) replace(lineStart, lineStart, marker);
        } else if (comment) {
            if (marked)
                replace(lineStart + int(indent), lineStart + int(indent + prefix.size()), "");
        } else if (add) {
            replace(lineStart, lineStart, marker);
        } else if (!text.empty() && text[0] == '\t') {
            replace(lineStart, lineStart + 1, "");
        } else {
            std::size_t spaces = 0;
            while (spaces < text.size() && text[spaces] == ' ' && int(spaces) < tabSize_)
                ++spaces;
            if (spaces > 0 && int(spaces) < tabSize_ && spaces < text.size() &&
                text[spaces] == '\t')
                ++spaces;
            if (spaces > 0) replace(lineStart, lineStart + int(spaces), "");
        }
    }
    suspendColouring_ = false;
    const int from = model_.LineIndex(first);
    const int lastStart = model_.LineIndex(last);
    const int to = lastStart + model_.LineLength(lastStart);
    if (comment && changed) ColorizeRange(from, to, false);
    SetSel(from, to);
    UnlockRedraw();
    undo_.EndGroup();
}

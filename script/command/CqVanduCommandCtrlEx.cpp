// The command window: prompt and history, recorded lines, running and recalling lines, and the
// shorthand words.
#include "script/command/CqVanduCommandCtrlEx.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "platform/fw/save_file.h"
#include "script/host/command_engine.h"
#include "script/textblock/control/text_block_host.h"

#include <algorithm>

namespace {

bool SameWord(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && SameWord(text.substr(text.size() - end.size()), end);
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::function<bool(std::string& path)> CqVanduCommandCtrlEx::s_chooseFile = [](std::string& path) {
    return ChooseDocumentFile(nullptr, path);
};

class CqVanduCommandCtrlEx::Quiet {
public:
    explicit Quiet(CqVanduCommandCtrlEx& c) : c_(c), was_(c.programmaticChange) {
        ++c_.m_nQuiet;
        c_.programmaticChange = true;
    }
    ~Quiet() {
        c_.programmaticChange = was_;
        --c_.m_nQuiet;
    }

private:
    CqVanduCommandCtrlEx& c_;
    bool was_;
};

CqVanduCommandCtrlEx::CqVanduCommandCtrlEx() {
    m_runner = [](const std::string& line, int* errorColumn) {
        CqVanduApp* app = theApp();
        return app && app->RunCommandLine(line, errorColumn);
    };
    ResetPrompt();
    MapWindowCommands();
    // The command window is made with the History bar and stays in it: it takes the place of
    // the default command target while it has the focus (OnSetFocus), not from its making, or
    // menu and toolbar commands would reach it while a grid has the focus.
    CqVanduAgentManager::Instance().ReleaseDefaultCmdTarget(this);
}

void CqVanduCommandCtrlEx::MapWindowCommands() {
    MapCommand(ID_EDIT_CLEAR, [this] { ClearWindow(); });
    MapUpdate(ID_EDIT_CLEAR, [](CCmdUI* ui) { ui->Enable(true); }); // the whole window, always
    MapCommand(ID_HELP, [this] { ShowHelp(); });
    MapCommand(ID_EDIT_PASTE, [this] {
        if (const std::optional<std::string> text = fw::GetClipboardText()) PasteLines(*text);
    });
    MapCommand(ID_QV_SAVE_COMMANDS, [this] { SaveHistoryAs(); });
    MapUpdate(ID_QV_SAVE_COMMANDS, [this](CCmdUI* ui) { ui->Enable(m_nPrompt > 0); });
}

std::string CqVanduCommandCtrlEx::HistoryScript() const {
    std::string script;
    for (int line = 0; line < m_nPrompt; ++line)
        script += LineText(line) + "\n";
    return script;
}

void CqVanduCommandCtrlEx::SaveHistoryAs() {
    CFileDialog dialog(false, "vbs", "Commands.vbs", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "VBScript Script Files (*.vbs)|*.vbs|All files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    std::string why;
    if (!fw::SaveFileBytes(path, HistoryScript(), &why))
        PrintError(("Could not save the commands as " + path + ": " + why + ".").c_str());
}

unsigned CqVanduCommandCtrlEx::HelpContext() const {
    return m_nPrompt != 0 ? kCommandHelpContext : kMainWindowHelpContext;
}

void CqVanduCommandCtrlEx::ShowHelp() {
    CqVanduApp* app = theApp();
    if (CqVanduMainFrame* frame = app ? app->GetMainFrame() : nullptr)
        frame->WinHelp(HelpContext());
}

void CqVanduCommandCtrlEx::OnSetFocus() {
    CqVanduScriptEditCtrlEx::OnSetFocus();
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(this);
}

void CqVanduCommandCtrlEx::OnKillFocus() {
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(nullptr);
    CqVanduScriptEditCtrlEx::OnKillFocus();
}

CqVanduCommandCtrlEx::~CqVanduCommandCtrlEx() = default;

bool CqVanduCommandCtrlEx::Init(bool loadSettings) {
    const bool done = CqVanduScriptEditCtrlEx::Init(loadSettings);
    EnableBreakpoints(false);
    return done;
}

void CqVanduCommandCtrlEx::ResetPrompt() {
    m_nPrompt = 0;
    m_lineTags.clear();
    m_bCtrlEnter = false;
    m_nPendingStart = m_nPendingEnd = -1;
    SetEditableRange(0, 0);
}

void CqVanduCommandCtrlEx::SetPrompt(int line) {
    if (line == -1) line = m_nPrompt;
    if (line != 0) SetEditableRange(LineIndex(line), -2);
}

std::string CqVanduCommandCtrlEx::LineText(int line) const {
    const int start = LineIndex(line);
    if (start < 0) return {};
    return GetRangeText(start, start + LineLength(start));
}

std::string CqVanduCommandCtrlEx::PromptText() const {
    return LineText(m_nPrompt);
}

void CqVanduCommandCtrlEx::MoveCaretToEnd() {
    const int end = GetTextLength();
    SetSel(end, end);
}

void CqVanduCommandCtrlEx::InsertAt(const std::string& text, int position) {
    Quiet quiet(*this);
    const bool savedCase = keywordCase;
    keywordCase = false;
    SetSel(position, position);
    ReplaceSel(text);
    if (!text.empty()) ColorizeRange(position, position + int(text.size()), true);
    keywordCase = savedCase;
}

void CqVanduCommandCtrlEx::ReplaceLine(const std::string& text, int line) {
    Quiet quiet(*this);
    const int start = LineIndex(line);
    if (start < 0) return;
    SetSel(start, start + LineLength(start));
    ReplaceSel({});
    InsertAt(text, start);
}

std::uint64_t CqVanduCommandCtrlEx::TypedLineTag(std::uint64_t before) {
    // A line that made exactly one undoable step goes with it; one that made several, or none,
    // stays whatever is undone.
    const std::uint64_t after = CqVanduCmdPipe::LastTag();
    return after == before + 1 ? after : 0;
}

void CqVanduCommandCtrlEx::AdvancePrompt(std::uint64_t tag) {
    m_lineTags.resize(std::size_t(m_nPrompt));
    m_lineTags.push_back(tag);
    ++m_nPrompt;
}

void CqVanduCommandCtrlEx::EchoLine(const std::string& text, std::uint64_t tag) {
    Quiet quiet(*this);
    const std::string waiting = TakeWaitingLines();
    // The statement being typed moves below the recorded one instead of being lost.
    const std::string typed = PromptText();
    ReplaceLine(text, m_nPrompt);
    InsertAt("\r\n", GetTextLength());
    AdvancePrompt(tag);
    SetPrompt(m_nPrompt);
    if (!typed.empty()) InsertAt(typed, GetTextLength());
    MoveCaretToEnd();
    PutBackWaitingLines(waiting);
}

bool CqVanduCommandCtrlEx::TakeBackLines(std::uint64_t tag) {
    if (tag == 0) return false;
    Quiet quiet(*this);
    std::vector<std::string> taken;
    int first = 0;
    int start = 0, end = 0;
    GetSel(start, end);
    const int promptBefore = LineIndex(m_nPrompt);
    for (int line = std::min(m_nPrompt, int(m_lineTags.size())) - 1; line >= 0; --line) {
        if (m_lineTags[std::size_t(line)] != tag) continue;
        taken.insert(taken.begin(), LineText(line));
        first = line;
        const int from = LineIndex(line);
        SetSel(from, LineIndex(line + 1));
        ReplaceSel({});
        m_lineTags.erase(m_lineTags.begin() + line);
        --m_nPrompt;
    }
    if (taken.empty()) {
        SetSel(start, end);
        return false;
    }
    // The caret keeps its place on the prompt line, which moved up.
    const int shift = promptBefore - LineIndex(m_nPrompt);
    SetSel(std::max(0, start - shift), std::max(0, end - shift));
    SetPrompt(m_nPrompt);
    if (m_nPrompt == 0) SetEditableRange(0, 0);
    m_takenBack[tag] = TakenLines{std::move(taken), first, m_nPrompt};
    return true;
}

bool CqVanduCommandCtrlEx::KeepLines(std::uint64_t tag) {
    if (tag == 0) return false;
    std::vector<std::string> kept;
    for (int line = 0; line < std::min(m_nPrompt, int(m_lineTags.size())); ++line) {
        if (m_lineTags[std::size_t(line)] != tag) continue;
        kept.push_back(LineText(line));
        m_lineTags[std::size_t(line)] = 0;
    }
    if (kept.empty()) return false;
    m_keptBack[tag] = std::move(kept);
    return true;
}

bool CqVanduCommandCtrlEx::PutBackLines(std::uint64_t tag) {
    if (auto kept = m_keptBack.find(tag); kept != m_keptBack.end()) {
        const std::vector<std::string> lines = std::move(kept->second);
        m_keptBack.erase(kept);
        for (const std::string& line : lines)
            EchoLine(line, tag);
        return true;
    }
    auto it = m_takenBack.find(tag);
    if (it == m_takenBack.end()) return false;
    const TakenLines taken = std::move(it->second);
    m_takenBack.erase(it);
    // Nothing recorded since the undo: the statements go back where they stood, so that a write
    // recorded after them still follows them. After a later statement they come last, as the
    // step now is.
    if (taken.linesLeft == m_nPrompt && taken.at < m_nPrompt) {
        InsertLinesAt(taken.at, taken.lines, tag);
        return true;
    }
    for (const std::string& line : taken.lines)
        EchoLine(line, tag);
    return true;
}

void CqVanduCommandCtrlEx::InsertLinesAt(int line, const std::vector<std::string>& lines,
                                         std::uint64_t tag) {
    Quiet quiet(*this);
    int start = 0, end = 0;
    GetSel(start, end);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    InsertAt(text, LineIndex(line));
    m_lineTags.insert(m_lineTags.begin() + line, lines.size(), tag);
    m_nPrompt += int(lines.size());
    SetPrompt(m_nPrompt);
    // The caret keeps its place on the prompt line, which moved down.
    SetSel(start + int(text.size()), end + int(text.size()));
}

std::string CqVanduCommandCtrlEx::TakeWaitingLines() {
    if (!m_bWaiting) return {};
    const int promptStart = LineIndex(m_nPrompt);
    const int lineEnd = promptStart + LineLength(promptStart);
    std::string lines = GetText().substr(std::size_t(lineEnd));
    SetSel(lineEnd, GetTextLength());
    ReplaceSel({});
    return lines;
}

void CqVanduCommandCtrlEx::PutBackWaitingLines(const std::string& lines) {
    if (lines.empty()) return;
    int start = 0, end = 0;
    GetSel(start, end);
    const int promptStart = LineIndex(m_nPrompt);
    InsertAt(lines, promptStart + LineLength(promptStart));
    SetSel(start, end);
}

void CqVanduCommandCtrlEx::ClearWindow() {
    Quiet quiet(*this);
    ResetContent();
    ResetUndo();
    ResetPrompt();
    m_strStash.clear();
    m_bWaiting = false;
    if (CqVanduApp* app = theApp())
        if (CqVanduCommandEngine* engine = app->GetCommandEngine()) engine->Stop();
}

bool CqVanduCommandCtrlEx::ExpandShorthand(std::string& text, bool* cancelled) {
    const std::size_t lead = text.find_first_not_of(" \t");
    if (lead == std::string::npos) return false;
    std::size_t wordEnd = lead;
    while (wordEnd < text.size() && !IsBlankChar(text[wordEnd]))
        ++wordEnd;
    const std::string word = text.substr(lead, wordEnd - lead);
    const CqVanduShorthand* s = FindShorthand(word);
    if (!s) return false;

    std::string rest = text.substr(wordEnd);
    std::string argument, tail;
    if (!rest.empty()) {
        if (s->flags & kShorthandFirstWordOnly) {
            const std::string after = rest.substr(1);
            const std::size_t end = after.find_first_of(" \t");
            argument = after.substr(0, end);
            tail = end == std::string::npos ? std::string() : after.substr(end);
        } else {
            argument = rest.substr(1);
        }
    }
    if ((s->flags & kShorthandFileArgument) && !argument.empty()) {
        if (argument == "?") {
            std::string path;
            if (s_chooseFile && s_chooseFile(path)) {
                argument = path;
            } else if (cancelled) {
                *cancelled = true;
            }
        }
        if (argument.front() != '"') {
            // The document type is added unless the name already carries it.
            const char* ext = SameWord(word, "open") ? ".qvg" : SameWord(word, "run") ? ".qvb" : "";
            if (*ext && !EndsWithNoCase(argument, ext)) argument += ext;
            argument = sVbsLiteralStr(argument, true);
        }
        rest = " " + argument + tail;
    }
    std::string script = s->script;
    if (s->flags & kShorthandHasArgument) {
        const std::size_t at = script.find("%s");
        if (at != std::string::npos) script.replace(at, 2, argument);
        text = script;
    } else {
        text = script + rest;
    }
    return true;
}

// ---- Typing, recall and running --------------------------------------------------------------

void CqVanduCommandCtrlEx::OnChar(char32_t code) {
    if (code == U'\t') {
        // Tab types nothing here: it moves between the pages around the window.
        if (m_pageCycler) m_pageCycler(TabWithShift() ? -1 : 1);
        return;
    }
    if (code == U'\n') {
        // Ctrl+Enter: typed as Enter, remembered for the recall rule. On the prompt line it is
        // an Enter in every way: the whole line runs, and an empty last line runs nothing.
        m_bCtrlEnter = true;
        OnChar(U'\r');
        m_bCtrlEnter = false;
        return;
    }
    if (code == U'\r' && IsListVisible() && !ListChoiceTypedInFull()) {
        // Return in a completion list takes the list's choice, nothing more: the line is run
        // by the next Return. A word typed in full leaves the list nothing to add: the list
        // closes and the line runs.
        CqVanduScriptEditCtrlEx::OnChar(code);
        return;
    }
    if (code == U'\r') {
        int start = 0, end = 0;
        GetSel(start, end);
        const int caretLine = LineFromChar(end);
        if (caretLine >= m_nPrompt && m_bWaiting) {
            // The corrected line and the lines that waited behind it run now; they all have
            // their line breaks already.
            m_bWaiting = false;
            if (m_nPrompt < GetLineCount() - 1) {
                RunPendingLines();
                return;
            }
        }
        if (caretLine >= m_nPrompt) {
            // On the prompt line the whole line runs: the line break goes to the end.
            if (LineIndex(caretLine) == GetTextLength()) {
                MessageBeep();
                return;
            }
            MoveCaretToEnd();
        }
    }
    CqVanduScriptEditCtrlEx::OnChar(code);
}

bool CqVanduCommandCtrlEx::OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) {
    m_nPendingStart = m_nPendingEnd = -1;
    const bool used = CqVanduScriptEditCtrlEx::OnKeyDown(vk, ctrl, shift, alt);
    if (m_nPendingStart >= 0) {
        SetSel(m_nPendingStart, m_nPendingEnd);
        m_nPendingStart = m_nPendingEnd = -1;
        CqVanduScriptEditCtrlEx::OnKeyDown(vk, ctrl, shift, alt);
    }
    return used;
}

void CqVanduCommandCtrlEx::OnLButtonDown(POINT at, bool shift) {
    if (!m_bContextClick && !Host().HasFocus()) {
        Host().TakeFocus();
        return;
    }
    CqVanduScriptEditCtrlEx::OnLButtonDown(at, shift);
}

void CqVanduCommandCtrlEx::OnRButtonDown(POINT at) {
    m_bContextClick = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_bContextClick};
    CqVanduScriptEditCtrlEx::OnRButtonDown(at);
}

bool CqVanduCommandCtrlEx::RefuseEdit(const ENPROTECTED& info) {
    if (m_nQuiet) return false;
    const int cpMin = std::min(info.chrg.cpMin, info.chrg.cpMax);
    const int promptStart = m_nPrompt > 0 ? LineIndex(m_nPrompt) : 0;
    bool refused = CqVanduScriptEditCtrlEx::RefuseEdit(info);
    if (info.msg == WM_CHAR && info.wParam == '\r' && cpMin == promptStart - 2 &&
        info.chrg.cpMax == promptStart - 2)
        refused = true;
    if (!refused) return false;

    int start = 0, end = 0;
    GetSel(start, end);
    const int caretLine = LineFromChar(start);
    const int lineStart = LineIndex(caretLine);
    const bool backspaceAtStart =
        info.msg == WM_KEYDOWN && info.wParam == VK_BACK && start == lineStart;
    if (caretLine < m_nPrompt && cpMin >= lineStart && !backspaceAtStart) {
        const int column = start - lineStart;
        const bool enter = info.msg == WM_CHAR && info.wParam == '\r';
        RecallLine(caretLine, enter && m_bCtrlEnter, column);
        if (enter) return true;
        if (info.msg == WM_KEYDOWN) {
            GetSel(m_nPendingStart, m_nPendingEnd);
            return true;
        }
        return false; // the character goes into the recalled copy
    }
    return true;
}

void CqVanduCommandCtrlEx::RecallLine(int line, bool runNow, int column) {
    Quiet quiet(*this);
    const std::string waiting = TakeWaitingLines();
    struct PutBack {
        CqVanduCommandCtrlEx& ctrl;
        const std::string& lines;
        ~PutBack() { ctrl.PutBackWaitingLines(lines); }
    } putBack{*this, waiting};
    const std::string history = LineText(line);
    const std::string typed = PromptText();
    if (!typed.empty() && m_strStash.empty()) m_strStash = typed; // restored after the recall
    const int promptStart = m_nPrompt > 0 ? LineIndex(m_nPrompt) : 0;
    SetSel(promptStart, GetTextLength());
    ReplaceSel({});
    InsertAt(history, promptStart);
    if (!runNow) {
        const int at = promptStart + std::min(column, int(history.size()));
        SetSel(at, at);
        return;
    }
    InsertAt("\r\n", GetTextLength());
    const std::uint64_t before = CqVanduCmdPipe::LastTag();
    m_runner(history, nullptr);
    AdvancePrompt(TypedLineTag(before));
    ResetUndo();
    SetPrompt(m_nPrompt);
    RestoreStash();
    MoveCaretToEnd();
}

void CqVanduCommandCtrlEx::RestoreStash() {
    if (m_strStash.empty()) return;
    const std::string typed = std::exchange(m_strStash, {});
    InsertAt(typed, GetTextLength());
}

void CqVanduCommandCtrlEx::OnTextChanged(bool deleted, int start, int end) {
    CqVanduScriptEditCtrlEx::OnTextChanged(deleted, start, end);
    if (programmaticChange || m_nQuiet || m_bRunning || m_bWaiting) return;
    if (m_nPrompt < GetLineCount() - 1) RunPendingLines();
}

// Every complete line from the prompt on runs in turn; a line that fails stays at the prompt
// with the caret on the error, and the lines after it wait below it as they were (when there
// are none, it loses its line break, as a typed line does).
void CqVanduCommandCtrlEx::RunPendingLines() {
    m_bRunning = true;
    while (m_nPrompt < GetLineCount() - 1) {
        if (!RunLine(PromptText(), true)) break;
    }
    m_bRunning = false;
}

bool CqVanduCommandCtrlEx::RunLine(std::string line, bool expand) {
    Quiet quiet(*this);
    bool cancelled = false;
    if (expand && ExpandShorthand(line, &cancelled)) {
        // A file dialog cancelled runs nothing: the line stays as typed, the caret behind it.
        if (cancelled) {
            KeepAtPrompt(int(PromptText().size()));
            return false;
        }
        ReplaceLine(line, m_nPrompt);
    }
    int errorColumn = 0;
    const std::uint64_t before = CqVanduCmdPipe::LastTag();
    const bool ran = m_runner(line, &errorColumn);
    if (ran) {
        AdvancePrompt(TypedLineTag(before));
        ResetUndo();
        SetPrompt(m_nPrompt);
        if (m_nPrompt == GetLineCount() - 1 && PromptText().empty()) RestoreStash();
        MoveCaretToEnd();
        return true;
    }
    KeepAtPrompt(errorColumn);
    return false;
}

void CqVanduCommandCtrlEx::KeepAtPrompt(int column) {
    // The line stays to be corrected. With lines behind it, its line break stays, so that they
    // keep their own lines; otherwise it goes again.
    const int promptStart = LineIndex(m_nPrompt);
    const int lineEnd = promptStart + LineLength(promptStart);
    if (lineEnd + 2 < GetTextLength()) {
        m_bWaiting = true;
    } else {
        SetSel(lineEnd, std::min(lineEnd + 2, GetTextLength()));
        ReplaceSel({});
    }
    const int at = promptStart + std::clamp(column, 0, LineLength(promptStart));
    SetSel(at, at);
    SetPrompt(m_nPrompt);
}

std::string CqVanduCommandCtrlEx::WithoutComment(const std::string& line) {
    std::vector<std::uint16_t> classes;
    m_formatter.ColorizeUtf8(line, classes);
    for (std::size_t i = 0; i < classes.size() && i < line.size(); ++i)
        if (classes[i] & jxcComment) {
            std::size_t end = i;
            while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
                --end;
            return line.substr(0, end);
        }
    return line;
}

std::string CqVanduCommandCtrlEx::JoinPastedLines(const std::string& text) {
    const bool endsWithBreak = !text.empty() && (text.back() == '\r' || text.back() == '\n');
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            if (text[i] != '\r') line += text[i];
        joined += WithoutComment(line);
        if (end == text.size()) break;
        joined += ": ";
        start = end + 1;
    }
    while (joined.size() >= 2 && joined.compare(joined.size() - 2, 2, ": ") == 0)
        joined.resize(joined.size() - 2);
    if (endsWithBreak && !joined.empty()) joined += "\r\n";
    return joined;
}

void CqVanduCommandCtrlEx::PasteLines(const std::string& text) {
    const std::string line = JoinPastedLines(text);
    if (line.empty()) return;
    int start = 0, end = 0;
    GetSel(start, end);
    const int promptStart = m_nPrompt > 0 ? LineIndex(m_nPrompt) : 0;
    if (start < promptStart) MoveCaretToEnd();
    {
        Quiet quiet(*this);
        if (!InsertText(line)) return;
    }
    // Behind a failed line a paste waits with the rest for Enter.
    if (!m_bWaiting) RunPendingLines();
}

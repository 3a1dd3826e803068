// The command window: the editor on the Command page of the History bar. Recorded statements
// arrive one per line above a prompt line where the user types; Enter runs the prompt line
// through the application's command engine (shorthand words such as "open" or "run" expanded
// first), Enter on a history line recalls it to the prompt and Ctrl+Enter runs it at once.
// Lines above the prompt are protected. A statement half typed at the prompt survives a
// recorded line or a recall; pasted lines run as one statement line. UI thread only.
#pragma once

#include "script/command/CqVanduScriptEditCtrlEx.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The help contexts of the window: the command help of menu 370 once something was run or
// recorded, else the main window's.
inline constexpr unsigned kCommandHelpContext = 0x10000 + 370;
inline constexpr unsigned kMainWindowHelpContext = 0x20000 + 128;

class CqVanduCommandCtrlEx : public CqVanduScriptEditCtrlEx {
public:
    // Runs one line; false with the error's column when it failed.
    using LineRunner = std::function<bool(const std::string& line, int* errorColumn)>;

    CqVanduCommandCtrlEx();
    ~CqVanduCommandCtrlEx() override;

    bool Init(bool loadSettings) override;
    // Default: the application's RunCommandLine.
    void SetLineRunner(LineRunner runner) { m_runner = std::move(runner); }

    void ResetPrompt();
    void SetPrompt(int line);
    int PromptLine() const { return m_nPrompt; }
    std::string PromptText() const;
    // A recorded statement: it goes above the prompt; what was typed there stays. A tag other
    // than 0 names the undoable step the statement replays (CqVanduCmdPipe::RecordTag).
    void EchoLine(const std::string& text, std::uint64_t tag = 0);
    // Undoing the step of a tag takes its statements back out of the window (kept for a redo),
    // so the window holds what a replay should do; redoing it puts them back where they stood
    // when nothing was recorded since (a write after them stays after them), else below the
    // others.
    // False when the window held none of them (or had none kept).
    bool TakeBackLines(std::uint64_t tag);
    bool PutBackLines(std::uint64_t tag);
    // Undoing a step whose statements must stay (what they did was written to a table) leaves
    // them where they stand, belonging to no step any more; redoing the step records them once
    // more below the others. False when the window held none of them.
    bool KeepLines(std::uint64_t tag);
    // The lines of one tag put in above the history line of that index.
    void InsertLinesAt(int line, const std::vector<std::string>& lines, std::uint64_t tag);
    void ReplaceLine(const std::string& text, int line);
    void InsertAt(const std::string& text, int position);
    // Clear: no text, no history, the prompt at the top, the command engine initialized.
    void ClearWindow();
    // The help context of the Help command.
    unsigned HelpContext() const;
    // The lines above the prompt, the statements that ran or were recorded, one a line: a
    // script that a script host runs as it stands. Save As... of the context menu writes it.
    std::string HistoryScript() const;
    // Tab and Shift+Tab move to the next or previous page of the window's tab container.
    void SetPageCycler(std::function<void(int step)> cycler) { m_pageCycler = std::move(cycler); }

    // Rewrites a shorthand line ("open sales" -> App.Documents.Open "sales.qvg"); false when
    // its first word is none. cancelled is set when a file dialog ("?") was cancelled.
    static bool ExpandShorthand(std::string& text, bool* cancelled = nullptr);

    void OnChar(char32_t code) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    bool OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) override;
    // The click that gives the window the focus leaves the caret where typing goes; a click in
    // the focused window places it (on a history line, to recall that line).
    void OnLButtonDown(POINT at, bool shift) override;
    void OnRButtonDown(POINT at) override;
    // A paste: its lines joined into one statement line (a comment ends at its own line),
    // inserted at the caret and, when the text ended with a line break, run at once.
    void PasteLines(const std::string& text);

    // How a file dialog for a "?" argument is answered (tests); default: the open dialog.
    static std::function<bool(std::string& path)> s_chooseFile;

protected:
    void OnTextChanged(bool deleted, int start, int end) override;
    bool RefuseEdit(const ENPROTECTED& info) override;

private:
    class Quiet; // switches the window's own reactions off around its own changes
    void RunPendingLines();
    std::string JoinPastedLines(const std::string& text);
    // The line up to its comment, without the blanks before it.
    std::string WithoutComment(const std::string& line);
    bool RunLine(std::string line, bool expand);
    // A line that did not run stays at the prompt with the caret at the column.
    void KeepAtPrompt(int column);
    void RecallLine(int line, bool runNow, int column);
    void RestoreStash();
    // The lines that wait behind a failed prompt line (its line break and all after it), taken
    // out around a change of the prompt line and put back behind it.
    std::string TakeWaitingLines();
    void PutBackWaitingLines(const std::string& lines);
    std::string LineText(int line) const;
    // The prompt moves one line down: the line above it is history, of the tag given.
    void AdvancePrompt(std::uint64_t tag);
    // The tag of a line run at the prompt: that of the one undoable step it made since the
    // pipes' last tag was `before`, else 0.
    static std::uint64_t TypedLineTag(std::uint64_t before);
    void MoveCaretToEnd();
    void MapWindowCommands();
    void SaveHistoryAs();
    void ShowHelp();

    LineRunner m_runner;
    std::function<void(int step)> m_pageCycler;
    int m_nPrompt = 0;
    // The tag of each history line above the prompt (0: typed or not of an undoable step), and
    // the statements of undone steps, waiting for a redo.
    std::vector<std::uint64_t> m_lineTags;
    // The statements of an undone step, where they stood and how many history lines stayed.
    struct TakenLines {
        std::vector<std::string> lines;
        int at = 0;
        int linesLeft = 0;
    };
    std::map<std::uint64_t, TakenLines> m_takenBack;
    // The statements of steps undone whose lines stayed (KeepLines), for their redo.
    std::map<std::uint64_t, std::vector<std::string>> m_keptBack;
    bool m_bCtrlEnter = false;
    bool m_bContextClick = false; // a right click places the caret as its own rule says
    int m_nPendingStart = -1, m_nPendingEnd = -1;
    int m_nQuiet = 0;
    bool m_bRunning = false;
    std::string m_strStash; // a half-typed statement put aside by a recall
    // A pasted line failed with more lines behind it: they wait, as they were, below the prompt
    // line until Enter runs it and them.
    bool m_bWaiting = false;
};

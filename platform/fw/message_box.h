// The message-box service: box styles (buttons, icon, default button, modality), answers, and
// the one function every part of the system shows a box through. AfxMessageBox hands a box to
// the application's handler (its DoMessageBox rules: automatic answers during loads and the like),
// which shows it with ShowMessageBox; ShowMessageBox asks the box hook first (tests answer boxes
// there) and otherwise shows a QMessageBox. Without a GUI application the box text goes to stderr
// and the box answers by itself; so does unattended work, without any text: a question that says
// which of its answers keeps the user's data (MB_KEEPBUTTONn) gives that one, any other box its
// default. UI thread only.
#pragma once

#include "platform/export.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Box styles. The low four bits choose the buttons, the next four the icon, then the default
// button and the modality. System- and task-modal boxes are application-modal here.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,

    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,

    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,

    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_MODEMASK = 0x3000,

    // A question one of whose answers destroys or replaces what the user has (overwrites a file,
    // drops changes) names the button that keeps it, counted as for MB_DEFBUTTONn. When no one
    // can answer (unattended work, no widgets) that button answers, whatever the default.
    MB_KEEPBUTTON1 = 0x10000,
    MB_KEEPBUTTON2 = 0x20000,
    MB_KEEPBUTTON3 = 0x30000,
    MB_KEEPMASK = 0x30000,
};

// Answers.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

namespace fw {

struct MessageBoxRequest {
    std::string text;
    std::string caption; // empty: the application's display name
    unsigned type = MB_OK;
    unsigned helpId = 0;
};

// The answers a box of this style can give, in button order.
KV_EXPORT std::vector<int> MessageBoxButtons(unsigned type);
// The answer of the box's default button (MB_DEFBUTTONn, first button when out of range).
KV_EXPORT int MessageBoxDefaultAnswer(unsigned type);
// The answer a box gives when no one can answer it: its keeping button (MB_KEEPBUTTONn) when it
// names one the box has, else its default button.
KV_EXPORT int MessageBoxUnansweredAnswer(unsigned type);
// The answer that Esc or closing the window gives: Cancel where the box has it, OK for an OK
// box, Abort for Abort/Retry/Ignore, No for Yes/No (which has no way out but an answer).
KV_EXPORT int MessageBoxEscapeAnswer(unsigned type);

// The box hook: when set, it answers every box that ShowMessageBox would show. An answer the
// box cannot give is replaced by the box's escape answer. Returns the previous hook.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
KV_EXPORT MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Installs a hook for one scope and puts the previous one back at its end (tests).
class KV_EXPORT ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook);
    ~ScopedMessageBoxHook();
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxHook m_previous;
};

// The application's handler for AfxMessageBox (its DoMessageBox). Returns the previous handler.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
KV_EXPORT MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows the box now: the hook's answer, or a modal QMessageBox.
KV_EXPORT int ShowMessageBox(const MessageBoxRequest& request);

// ---- Unattended work and what went wrong in it ----------------------------------------------

// Work that no one watches: a call from an outside program, a script run hidden. While a scope
// is open a box is not shown (nor the hook asked): it takes its unanswered answer at once (the
// one that keeps the user's data, or its default), and a box that reports a failure is noted as
// left unanswered, since no one saw it. A script the user runs in a window opens none and keeps
// its boxes. Scopes nest.
class KV_EXPORT UnattendedScope {
public:
    UnattendedScope();
    ~UnattendedScope();
    UnattendedScope(const UnattendedScope&) = delete;
    UnattendedScope& operator=(const UnattendedScope&) = delete;
};
KV_EXPORT bool IsUnattended();

// A failure report (an error box, an error line of the message service) for every open collector.
KV_EXPORT void NoteFailure(std::string_view text);
// A failure that needed the user and was answered without them (a box or dialog of unattended
// work).
KV_EXPORT void NoteUnanswered(std::string_view text);

// Collects, while it is open, what went wrong, for a caller that reports it (an automation
// member raising a script error with the text): the first failure noted, and whether something
// that needed the user was answered without them. Collectors nest and each keeps its own.
class KV_EXPORT FailureCollector {
public:
    FailureCollector();
    ~FailureCollector();
    FailureCollector(const FailureCollector&) = delete;
    FailureCollector& operator=(const FailureCollector&) = delete;

    // The text of the first failure, empty when none was noted; a detail (see FailureDetailScope)
    // only when no failure but details were noted.
    const std::string& First() const { return m_first.empty() ? m_firstDetail : m_first; }
    bool Unanswered() const { return m_unanswered; }

private:
    friend void NoteFailure(std::string_view text);
    friend void NoteUnanswered(std::string_view text);
    std::string m_first;
    std::string m_firstDetail;
    bool m_unanswered = false;
};

// While one is open, the failures noted are details of a failure whose reason is reported on
// its own (the status of each refused cell, before the source's text of why): a collector gives
// the reason as the first failure, and a detail only when no reason came. Scopes nest.
class KV_EXPORT FailureDetailScope {
public:
    FailureDetailScope();
    ~FailureDetailScope();
    FailureDetailScope(const FailureDetailScope&) = delete;
    FailureDetailScope& operator=(const FailureDetailScope&) = delete;
};

// Collects, while it is open, the lines the message service puts on the Results page, for an
// outside caller that reads them with its call's answer (the page keeps them too). Collectors
// nest and each keeps its own.
class KV_EXPORT ResultsLineCollector {
public:
    ResultsLineCollector();
    ~ResultsLineCollector();
    ResultsLineCollector(const ResultsLineCollector&) = delete;
    ResultsLineCollector& operator=(const ResultsLineCollector&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    friend void NoteResultsLine(std::string_view text);
    std::vector<std::string> m_lines;
};
// A line the message service put on the Results page, for every open line collector.
KV_EXPORT void NoteResultsLine(std::string_view text);

// Whether a box of this style reports a failure (an OK box that is not for information, a
// retry box), rather than asking a question or informing.
KV_EXPORT bool IsFailureBox(unsigned type);

} // namespace fw

// The class library's message box: through the application's handler when one is set, else
// straight to fw::ShowMessageBox. Returns one of the ID answers.
KV_EXPORT int AfxMessageBox(std::string_view text, unsigned type = MB_OK, unsigned helpId = 0);

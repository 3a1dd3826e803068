// How the grid's formula commands ask the user to edit a formula function or an expression:
// the request (fixed header and footer lines, the body, the procedure's line marks, the
// optional "Set as Column Default." box) shown in the script edit dialog (script/command).
// Tests answer it through SetScriptEditAsk. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// A line mark of the edited text: its line (0 the first), where that line starts, and the
// editor's mark flags (breakpoint, bookmark).
struct CqVanduScriptEditMark {
    int line = 0;
    int lineStart = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const CqVanduScriptEditMark&, const CqVanduScriptEditMark&) = default;
};

struct CqVanduScriptEditRequest {
    std::string header; // empty: no fixed first line (an expression)
    std::string body;
    std::string footer;
    bool showColumnDefault = false;
    bool columnDefault = false;
    // What OK does with the box clear and checked, shown under the box.
    std::string columnDefaultOffNote;
    std::string columnDefaultOnNote;
    // A procedure's line marks (breakpoints, bookmarks) by line of the text the dialog shows
    // (the header is line 0): shown in the editor, and after OK the marks it then has.
    std::optional<std::vector<CqVanduScriptEditMark>> marks;
};

// Shows the dialog (or the installed answer); true on OK with request's body and box updated.
using ScriptEditAsk = std::function<bool(CqVanduScriptEditRequest& request, QWidget* parent)>;
bool AskScriptEdit(CqVanduScriptEditRequest& request, QWidget* parent);
// Replaces the dialog; an empty function restores it. Returns the previous one.
ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask);

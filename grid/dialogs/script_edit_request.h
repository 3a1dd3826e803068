// How the grid's formula commands ask the user to edit a formula function or an expression:
// the request (fixed header and footer lines, the body, the optional "Set as Column Default."
// box) shown in the script edit dialog (script/command). Tests answer it through
// SetScriptEditAsk. UI thread only.
#pragma once

#include <functional>
#include <string>

class QWidget;

struct CqVanduScriptEditRequest {
    std::string header; // empty: no fixed first line (an expression)
    std::string body;
    std::string footer;
    bool showColumnDefault = false;
    bool columnDefault = false;
    // What OK does with the box clear and checked, shown under the box.
    std::string columnDefaultOffNote;
    std::string columnDefaultOnNote;
};

// Shows the dialog (or the installed answer); true on OK with request's body and box updated.
using ScriptEditAsk = std::function<bool(CqVanduScriptEditRequest& request, QWidget* parent)>;
bool AskScriptEdit(CqVanduScriptEditRequest& request, QWidget* parent);
// Replaces the dialog; an empty function restores it. Returns the previous one.
ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask);

// What the grid formulas share between the document, its commands, the cell display and the
// Formula dialog: the formula states, the command ids of the Formula and Script menus, the
// names of formula functions made from column labels, and the two switches that decide
// whether expression cells are evaluated. Grid module only.
#pragma once

#include <QColor>

#include <string>

class CqVanduCug;
class CqVanduGridDoc;
class CqVanduScriptEditorDoc;

// The formula state of a grid (grid property 75, absent for 0).
enum : int {
    kFormulasActive = 0,
    kFormulasOff = 1,
    kFormulasStopped = 2,
    kFormulaScriptError = 3,
};

namespace formulacmd {
enum : unsigned {
    Global = 41037,
    Column = 41038,
    Cell = 41040,
    Expression = 41039,
    Type = 41033,
    Enable = 41034,
    Refresh = 41010,
    Activate = 41050,
    EditPeerScript = 41054,
    EditCurrent = 41032,
};
} // namespace formulacmd

// The function of Global formulas.
inline constexpr const char* kGlobalFormulaFunction = "Formula";
// The body a new formula function returns.
inline constexpr const char* kFormulaDefaultValue = "\"Value\"";

// A column label as part of a function name: only the letters, digits and underscores are
// kept, so "Unit Price" gives "UnitPrice" and the name is always a script identifier.
std::string FormulaLabelPart(const std::string& label);
// True for a name a script function can have: a letter, then letters, digits and underscores
// (letters past ASCII included), and no keyword of the language.
bool IsFormulaIdentifier(const std::string& name);
// "Column formula <name> is not a valid function name." as an error.
void ReportInvalidColumnFormula(const std::string& name);

// Expressions are evaluated only while the FormulaExpression setting is on for the session,
// and only for grids of a trusted folder (or grids without a file).
bool FormulaExpressionsOn();
bool GridFolderTrusted(const std::string& gridPath);

// A colour of the peer script editor's colour table, or the fallback without an editor.
QColor PeerEditorColour(CqVanduScriptEditorDoc* script, int category, const QColor& fallback);

// Gives a copy of the grid a peer script of its own with the functions of the grid's peer script
// (the copy's formulas then compute as the grid's do once they start); nothing when the grid has
// no peer script open. The copy's script is not marked changed: it is saved with the copy.
void CopyFormulaScript(CqVanduGridDoc& from, CqVanduGridDoc& to);

// The grid view's link: when the control scrolls, the formulas that come into view are
// computed at once (outside the paint that follows), so they show with their results.
void PrepareFormulasWhenScrolled(CqVanduCug& ctrl, CqVanduGridDoc& doc);

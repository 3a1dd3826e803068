// The grid document's own automation members (IKelvoGridDoc): rows, columns, cells and the
// property lists, each change carried out through the document's edit messages so that it can
// be undone and marks the grid modified; the table operations (Sort, Group, Filter, Join, Copy)
// and the data link's read and write, with their arguments mapped. Scripts reach them on the
// document object and through the Grid proxy.
#include "app/CqVanduApp.h"
#include "app/automation_args.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/messages.h"
#include "core/services/trackers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_cells.h"
#include "grid/grid_codes.h"
#include "grid/grid_limits.h"
#include "grid/grid_lists.h"
#include "grid/grid_table_ops.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbTypeInfo.h"
#include "platform/fw/message_box.h"
#include "script/automation/CJxCmdTarget.h"
#include "script/objects/CqXGrid.h"
#include "script/objects/CqXProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using com::Args;
using com::DispatchError;
using com::Variant;

namespace {

// Grid member errors.
constexpr std::uint16_t kAutomationErrInvalidColumn = 392;
constexpr std::uint16_t kAutomationErrInsideEdit = 65184;

[[noreturn]] void Raise(std::uint16_t code, std::string description = {}) {
    throw DispatchError::withCode(code, std::move(description));
}

[[noreturn]] void NotProperties() {
    Raise(kAutomationErrBadArgument,
          "The value is not a Properties object (App.Utility.Properties makes one).");
}

[[noreturn]] void InvalidColumn() {
    Raise(kAutomationErrInvalidColumn, "Invalid Column ID");
}

// A data member that failed raises the first failure it reported (the Results page keeps the
// lines), or its own text when it reported none.
[[noreturn]] void RaiseDataFailure(const fw::FailureCollector& failures, const char* fallback) {
    throw DispatchError(E_FAIL, failures.First().empty() ? fallback : failures.First());
}

bool BoolArg(Args& a, std::size_t i, bool def) {
    return VariantToBool(&a[i], def);
}

// The members that change the grid need a control that is not editing (a grid without a view
// is changed directly).
bool ControlIdle(CqVanduGridDoc& doc) {
    CqVanduCug* ctrl = doc.GetGridCtrl();
    return !ctrl || !ctrl->IsEditing();
}

struct ChangeScope {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
};

Variant Nothing() {
    return Variant(static_cast<IDispatch*>(nullptr));
}

bool FormulaColumn(CqVanduGridDoc& doc, int gridColumn) {
    const int at = doc.ListPosFromGridCol(gridColumn);
    if (at < 0 || at >= doc.m_rblColumns.count()) return false;
    return gridlists::CodeInt(doc.m_rblColumns.getat(at).getrb(), colcode::FormulaType, 0) != 0;
}

// How a column argument names the column in a message.
std::string ColumnArgText(const VARIANT& vCol) {
    std::string text;
    VariantToString(text, &vCol, "");
    return vCol.vt == VT_BSTR ? "\"" + text + "\"" : text;
}

Variant CellGet(CqVanduGridDoc& doc, const VARIANT& vCol, std::int32_t row) {
    const int column = doc.AutomationColumn(vCol);
    if (column <= 0)
        Raise(kAutomationErrBadIndex, "The grid has no column " + ColumnArgText(vCol) + ".");
    if (row <= 0) Raise(kAutomationErrBadIndex, "The grid has no row " + std::to_string(row) + ".");
    QRb value = doc.GetCellValue(column - 1, row - 1, false);
    if (value.isempty() && !doc.GetCell(column - 1, row - 1)) return Variant();
    // A NULL reads as Null, apart from empty text, whatever the column's type; in a formula
    // column the formula gives the cell its value.
    if (value.isvoid() && !FormulaColumn(doc, column - 1)) return Variant::null();
    const short code = value.isempty() ? 0 : value.type();
    // A formula marker or an empty cell reads as what the cell shows.
    if (value.isempty() || value.isvoid() || (code >= 1 && code < 5000))
        value = doc.GetCellValue(column - 1, row - 1, true);
    // A boolean (a check box cell, a database's boolean) is the script's True or False.
    if (code == RTBOOL) return Variant(static_cast<bool>(value));
    return value.toVariant();
}

// Typed text goes in as typing into the grid does: parsed by the column's type. The control
// parses by the type of the value a cell holds, so an empty cell (which would stay empty
// whatever was typed) and a grid without a control are parsed here.
void SetCellText(CqVanduGridDoc& doc, int column, int row, const std::string& text) {
    short code = 0;
    const CUGCell* shown = doc.GetCell(column, row, &code);
    if (!shown) return;
    CqVanduCug* ctrl = doc.GetGridCtrl();
    if (ctrl && code != RTVOID) {
        ctrl->QuickSetText(column, row, text);
        return;
    }
    const CUGCell reference = *shown;
    CUGCell typed;
    typed.SetText(text);
    QRb value;
    if (doc.ParseCellText(&value, &typed, 0, &reference))
        doc.SetCellValue(value, column, row, true, true);
}

// A put that would change nothing, or not what it says, is the caller's error with the reason:
// a column or row the grid does not have, or a text the column's type cannot take as it is.
void CheckCellPut(CqVanduGridDoc& doc, const VARIANT& vCol, int column, std::int32_t row) {
    if (column <= 0 || column > doc.GetColCount(false))
        Raise(kAutomationErrInvalidColumn,
              "Invalid Column ID: the grid has no column " + ColumnArgText(vCol) + ".");
    if (row <= 0 || row > doc.GetRowCount() || !doc.GetCell(column - 1, row - 1))
        Raise(kAutomationErrBadIndex, "The grid has no row " + std::to_string(row) + " (it has " +
                                          RowsText(doc.GetRowCount()) + ").");
}

void CheckCellText(CqVanduGridDoc& doc, const VARIANT& vCol, int column, int row,
                   const std::string& text) {
    // A cell's text ends at its first NUL: the rest would be lost without a word.
    if (text.find('\0') != std::string::npos)
        Raise(kAutomationErrBadArgument,
              "The text for column " + ColumnArgText(vCol) +
                  " contains a NUL character, which a cell's text cannot hold (a byte array "
                  "can).");
    const CUGCell* shown = doc.GetCell(column, row);
    if (!shown) return;
    const int oleDbType = static_cast<int>(shown->GetParam());
    short code = CellValueCodeOfType(oleDbType);
    if (code == 0) code = RTSTR;
    // Refused with the reason: a text that is no value of the column's kind, a number with a
    // fraction for whole numbers, one past a single real's range.
    QRb parsed;
    if (const std::string refusal =
            CellTextRefusal(&parsed, text, code, oleDbType, ColumnArgText(vCol));
        !refusal.empty())
        Raise(kAutomationErrBadArgument, refusal);
}

// A number from a script keeps its type and every bit: it goes into the cell as the number it
// is, converted to the column's type by value, never through its text.
bool IsNumberVariant(const VARIANT& v) {
    switch (v.vt) {
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_R4:
    case VT_R8:
        return true;
    default:
        return false;
    }
}

// A value put as it is: refused, with the reason the put reported, when the column cannot hold
// it; the cell keeps what it had.
void PutCellValue(CqVanduGridDoc& doc, const QRb& value, int column, int row) {
    fw::FailureCollector failures;
    if (!doc.SetCellValue(value, column, row, true, true))
        RaiseDataFailure(failures, "Could not set value.");
}

void CellSet(CqVanduGridDoc& doc, const VARIANT& vCol, std::int32_t row, const VARIANT& value) {
    ChangeScope scope;
    if (CqVanduCmdPipe* pipe = doc.GetCmdPipe(); pipe && pipe->mode() != CqVanduCmdPipe::cmIdle)
        Raise(kAutomationErrInsideEdit);
    const int column = doc.AutomationColumn(vCol);
    CheckCellPut(doc, vCol, column, row);
    if (const std::string reason = doc.ReadOnlyReason(); !reason.empty())
        Raise(kAutomationErrBadArgument, reason + " The grid takes no edits.");
    if (const std::string refusal = doc.ComputedColumnRefusal(doc.ListPosFromGridCol(column - 1));
        !refusal.empty())
        Raise(kAutomationErrBadArgument, refusal);
    if (CqXProperties* p = CqXPropertiesOf(value)) {
        // A Properties object's value goes in as it is, through the set-cell message.
        if (!doc.GetCell(column - 1, row - 1)) Raise(kAutomationErrBadIndex);
        PutCellValue(doc, p->m_rb, column - 1, row - 1);
        return;
    }
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if ((v->vt & VT_ARRAY) != 0 || IsNumberVariant(*v)) {
        PutCellValue(doc, QRb(*v), column - 1, row - 1);
        return;
    }
    if (v->vt == VT_BOOL) {
        PutCellValue(doc, QRb(v->boolVal != VARIANT_FALSE), column - 1, row - 1);
        return;
    }
    if (v->vt == VT_NULL) {
        // Null stores a NULL, which reads back as Null and is written back as one.
        doc.SetCellValue(QRb::fromChain(adads_newrb(RTVOID)), column - 1, row - 1, true, true);
        return;
    }
    if (v->vt == VT_EMPTY || (v->vt == VT_DISPATCH && !v->pdispVal)) {
        doc.SetCellValue(QRb(), column - 1, row - 1, true, true);
        return;
    }
    std::string text;
    VariantToString(text, v, "");
    CheckCellText(doc, vCol, column - 1, row - 1, text);
    SetCellText(doc, column - 1, row - 1, text);
}

// A size the grid cannot take is refused before anything changes.
void CheckSize(std::int64_t rows, std::int64_t columns, const char* member) {
    if (rows < 0 || columns < 0)
        Raise(kAutomationErrBadArgument, std::string(member) + " cannot be negative.");
    std::string message;
    if (!GridDimensionsAllowed(rows, columns, &message)) Raise(kAutomationErrBadArgument, message);
}

void Resize(CqVanduGridDoc& doc, std::int32_t rows, std::int32_t columns) {
    ChangeScope scope;
    if (!ControlIdle(doc)) return;
    QRb args(rows);
    args.append(QRb(columns));
    doc.SendMsg(gridedit::emResize, args);
}

// Link list element 0 (link) or 1 (table).
QRb LinkElement(const CqVanduGridDoc& doc, int element) {
    return element < doc.m_rblLink.count() ? doc.m_rblLink.getat(element) : QRb();
}

void SetLinkElement(CqVanduGridDoc& doc, int element, IDispatch* object) {
    ChangeScope scope;
    if (!object) return;
    CqXProperties* p = CqXPropertiesOf(object);
    if (!p) NotProperties();
    while (doc.m_rblLink.count() <= element)
        doc.m_rblLink.append(QRb());
    doc.m_rblLink.setat(element, p->m_rb);
    doc.RefreshGrid(true, true, true, true);
}

// ---- Table operations --------------------------------------------------------------------

// The column-list position of a grid column argument; raises 392 when it names none.
int KeyColumn(CqVanduGridDoc& doc, const VARIANT& vCol) {
    const int column = doc.AutomationColumn(vCol);
    const int key = column > 0 ? doc.ListPosFromGridCol(column - 1) : -1;
    if (key < 0) InvalidColumn();
    return key;
}

// The one-point current-cell list the operations get: the key column, first row.
std::vector<QPoint> CurrentCellList(int key) {
    return {QPoint(std::max(key, 0), 0)};
}

void Sort(CqVanduGridDoc& doc, Args& a) {
    ChangeScope scope;
    const int key = KeyColumn(doc, a[0]);
    doc.SortRows(key, CurrentCellList(key), true, true, BoolArg(a, 1, false), BoolArg(a, 2, false),
                 BoolArg(a, 3, true));
}

void Group(CqVanduGridDoc& doc, Args& a) {
    ChangeScope scope;
    const int key = KeyColumn(doc, a[0]);
    doc.CollateRows(key, CurrentCellList(key), true, true, BoolArg(a, 1, false),
                    BoolArg(a, 2, false), false, true);
}

void Filter(CqVanduGridDoc& doc, Args& a) {
    ChangeScope scope;
    const int key = KeyColumn(doc, a[0]);
    std::string text;
    VariantToString(text, &a[1], "");
    doc.FilterRows(key, text, CurrentCellList(key), true, true, BoolArg(a, 2, false),
                   !BoolArg(a, 3, true), BoolArg(a, 4, false), false, true);
}

const VARIANT* Deref(const VARIANT& value) {
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    return v;
}

// Join's key column of this grid: 0 for none (missing, empty, a label that matches nothing, or
// -1, the number recorded statements write for no key), else the 1-based grid column; a number
// that names no column raises 392.
int JoinColumn(CqVanduGridDoc& doc, const VARIANT& vCol) {
    const VARIANT* v = Deref(vCol);
    if (VariantIsMissing(v) || v->vt == VT_EMPTY) return 0;
    const bool label = v->vt == VT_BSTR && VariantToLong(v, 0) == 0;
    const int column = doc.AutomationColumn(vCol);
    if (label) return column > 0 ? column : 0;
    if (column == -1) return 0;
    if (column <= 0 || column > doc.GetColCount(false)) InvalidColumn();
    return column;
}

// The open grid a name argument names: by path or Name, as Documents.Close finds it, so a grid
// of a file joins by the Name its recorded Join gives.
CqVanduGridDoc* OpenGrid(const std::string& name) {
    if (name.empty()) return nullptr;
    const Variant text = Variant::fromUtf8(name);
    return dynamic_cast<CqVanduGridDoc*>(CqVanduApp::GetDocumentFromVariant(&text));
}

void Join(CqVanduGridDoc& doc, Args& a) {
    ChangeScope scope;
    const int column = JoinColumn(doc, a[5]);
    CqVanduGridDoc* source = OpenGrid(a.utf8(0));
    const bool unionRows = BoolArg(a, 1, true);
    const bool inner = BoolArg(a, 2, false);
    const bool outer = BoolArg(a, 3, false);
    if (!source)
        Raise(kAutomationErrBadArgument, "No open grid is named \"" + a.utf8(0) + "\" to join.");
    if (source == &doc) Raise(kAutomationErrBadArgument, "A grid cannot be joined with itself.");
    // A join that is not a union either copies matching rows (bInner) or adds the rows that
    // match none (bOuter), not both at once; adding columns alone is the one other join.
    if (!unionRows && inner && outer)
        Raise(kAutomationErrBadArgument,
              "A join that is not a union copies matching rows (bInner) or adds the rows that "
              "match none (bOuter): give only one of them as True.");
    if (!unionRows && !inner && !outer && !BoolArg(a, 4, false))
        Raise(kAutomationErrBadArgument,
              "A join that is not a union copies matching rows (bInner), adds the rows that match "
              "none (bOuter) or adds columns (bAddCol): give one of them as True.");
    int key = -1;
    int sourceKey = -1;
    if (column > 0) {
        const int sourceColumn = source->AutomationColumn(a[6]);
        if (sourceColumn <= 0 || sourceColumn > source->GetColCount(false)) InvalidColumn();
        if (!unionRows) {
            key = doc.ListPosFromGridCol(column - 1);
            sourceKey = source->ListPosFromGridCol(sourceColumn - 1);
        }
    }
    fw::FailureCollector failures;
    if (!doc.JoinGrids(key, CurrentCellList(key), source, sourceKey, true, true,
                       BoolArg(a, 7, false), BoolArg(a, 8, true), unionRows, inner, outer,
                       BoolArg(a, 4, false)))
        RaiseDataFailure(failures, ("Could not join " + doc.GetDocName() + " with " +
                                    source->GetDocName() + "; the grid is as it was.")
                                       .c_str());
}

void Copy(CqVanduGridDoc& doc, Args& a) {
    ChangeScope scope;
    std::vector<std::string> labels;
    for (std::size_t i = 1; i <= 6 && i < a.size(); ++i) {
        std::string label;
        VariantToString(label, &a[i], "");
        if (!label.empty()) labels.push_back(std::move(label));
    }
    if (doc.CopyGrid(a.utf8(0), labels)) return;
    for (const std::string& label : labels)
        if (doc.AutomationColumn(Variant::fromUtf8(label)) <= 0)
            Raise(kAutomationErrInvalidColumn,
                  "Invalid Column ID: the grid has no column \"" + label + "\" to copy.");
    Raise(kAutomationErrBadArgument, "Could not copy the grid to \"" + a.utf8(0) + "\".");
}

} // namespace

int CqVanduGridDoc::AutomationColumn(const VARIANT& value) {
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if (VariantIsMissing(v) || v->vt == VT_EMPTY) return 0;
    const std::int32_t n = VariantToLong(v, 0);
    if (n != 0) return n;
    if (v->vt != VT_BSTR) return 0;
    const std::string label = com::BstrToUtf8(v->bstrVal);
    if (label.empty()) return 0;
    const int g = GridColFromLabel(label);
    return g < 0 ? -1 : g + 1;
}

const com::DispatchTableBase* CqVanduGridDoc::OwnDispatchTable() const {
    return &GridDispatchTable();
}

const com::DispatchTable<CqVanduGridDoc>& CqVanduGridDoc::GridDispatchTable() {
    static const com::DispatchTable<CqVanduGridDoc> table = [] {
        using G = CqVanduGridDoc;
        com::DispatchTable<G> t;
        t.property(
            "NumRows", 1, VT_I4,
            [](G& g, Args&, Variant& r) { r = Variant(std::int32_t(g.GetRowCount())); },
            [](G& g, Args& a) {
                CheckSize(a.value().lVal, g.GetColCount(true), "NumRows");
                Resize(g, a.value().lVal, -1);
            });
        t.property(
            "NumCols", 2, VT_I4,
            [](G& g, Args&, Variant& r) { r = Variant(std::int32_t(g.GetColCount(false))); },
            [](G& g, Args& a) {
                CheckSize(g.GetRowCount(), a.value().lVal, "NumCols");
                Resize(g, -1, a.value().lVal);
            });
        t.method("DataRead", 3, {com::Optional("nType")}, VT_BOOL, [](G& g, Args& a, Variant& r) {
            ChangeScope scope;
            const unsigned flags =
                a.missing(0) ? 0u : static_cast<unsigned>(a[0].convertedTo(VT_I4).lVal);
            // True only when the rows were read again and changed; a read that failed is an
            // error with the first message it reported.
            bool changed = false;
            fw::FailureCollector failures;
            // A grid without a link has nothing to read.
            if (!ControlIdle(g) || !g.m_pAgent) {
                r = Variant(false);
                return;
            }
            // A query that gives no rows (an UPDATE) has no data to read: it is no reload, and
            // no error either; its message stays on the Results page.
            if (!g.ReadData(flags, &changed) &&
                failures.First() != CqVanduOleDbEngine::kNoRowsetMessage)
                RaiseDataFailure(failures, "Could not Reload data.");
            r = Variant(changed);
        });
        t.method("DataWrite", 4, {}, VT_EMPTY, [](G& g, Args&, Variant&) {
            ChangeScope scope;
            fw::FailureCollector failures;
            if (!ControlIdle(g)) return;
            // A grid without a link (a copy, a new grid) has nowhere to write: the window offers
            // no Write Data for it, and a script that asks is told why nothing was written.
            if (!g.m_pAgent)
                throw DispatchError(E_FAIL, "Write Data failed: the grid " + g.GetDocName() +
                                                " has no data link to write its rows to.");
            if (!g.WriteData()) RaiseDataFailure(failures, "Write Data failed.");
        });
        t.indexedProperty(
            "Cell", 5, {{"vCol", VT_VARIANT}, {"nRow", VT_I4}}, VT_VARIANT,
            [](G& g, Args& a, Variant& r) { r = CellGet(g, a[0], a.i4(1)); },
            [](G& g, Args& a) { CellSet(g, a[0], a.i4(1), a.value()); });
        t.method("CellText", 6, {{"vCol", VT_VARIANT}, {"nRow", VT_I4}}, VT_BSTR,
                 [](G& g, Args& a, Variant& r) {
                     const int column = g.AutomationColumn(a[0]);
                     if (column <= 0) {
                         r = Variant::fromUtf8("");
                         return;
                     }
                     const QRb text = g.GetCellValue(column - 1, a.i4(1) - 1, true);
                     // Read as the grid shows it: UTF-8, or else Windows-1252.
                     r = QRb(static_cast<std::string>(text)).toVariant();
                 });
        t.method("CellProperties", 7, {{"vCol", VT_VARIANT}, {"nRow", VT_I4}}, VT_DISPATCH,
                 [](G& g, Args& a, Variant& r) {
                     const int column = g.AutomationColumn(a[0]);
                     if (column <= 0) {
                         r = Nothing();
                         return;
                     }
                     r = CqXProperties::NewVariant(g.GetCellValue(column - 1, a.i4(1) - 1, false));
                 });
        t.property("Columns", 8, VT_DISPATCH,
                   [](G& g, Args&, Variant& r) { r = CqXColumns::NewVariant(&g); });
        t.property("Rows", 9, VT_DISPATCH,
                   [](G& g, Args&, Variant& r) { r = CqXRows::NewVariant(&g); });
        t.method("Refresh", 10, {}, VT_EMPTY,
                 [](G& g, Args&, Variant&) { g.InvalidateGrid(false); });
        // Putting the grid properties replaces them through the grid-properties message.
        t.property(
            "Properties", 11, VT_DISPATCH,
            [](G& g, Args&, Variant& r) { r = CqXProperties::NewVariant(g.m_rbGrid); },
            [](G& g, Args& a) {
                ChangeScope scope;
                IDispatch* object = a.value().vt == VT_DISPATCH ? a.value().pdispVal : nullptr;
                if (!object) return;
                CqXProperties* p = CqXPropertiesOf(object);
                if (!p) NotProperties();
                if (ControlIdle(g)) g.SendMsg(gridedit::emGridProperties, p->m_rb);
            });
        t.property(
            "CurrentRow", 12, VT_I4,
            [](G& g, Args&, Variant& r) {
                CqVanduCug* ctrl = g.GetGridCtrl();
                const long row = ctrl ? ctrl->GetCurrentRow() : -1;
                r = Variant(std::int32_t(row >= 0 ? row + 1 : -1));
            },
            [](G& g, Args& a) {
                const std::int32_t row = a.value().lVal;
                if (row <= 0 || row > g.GetRowCount())
                    Raise(kAutomationErrBadIndex, "CurrentRow: the grid has no row " +
                                                      std::to_string(row) + " (it has " +
                                                      std::to_string(g.GetRowCount()) + " rows).");
                // Without a current cell the row is entered in the first column.
                if (CqVanduCug* ctrl = g.GetGridCtrl())
                    ctrl->GotoCell(std::max(0, ctrl->GetCurrentCol()), row - 1);
            });
        t.property(
            "CurrentCol", 13, VT_I4,
            [](G& g, Args&, Variant& r) {
                CqVanduCug* ctrl = g.GetGridCtrl();
                const int column = ctrl ? ctrl->GetCurrentCol() : -1;
                r = Variant(std::int32_t(column >= 0 ? column + 1 : -1));
            },
            [](G& g, Args& a) {
                const std::int32_t column = a.value().lVal;
                if (column <= 0 || column > g.GetColCount(false))
                    Raise(kAutomationErrInvalidColumn,
                          "CurrentCol: the grid has no column " + std::to_string(column) +
                              " (it has " + std::to_string(g.GetColCount(false)) + " columns).");
                if (CqVanduCug* ctrl = g.GetGridCtrl())
                    ctrl->GotoCell(column - 1, std::max<long>(0, ctrl->GetCurrentRow()));
            });
        t.method("Sort", 14,
                 {com::Optional("vCol"), com::Optional("bReverse"), com::Optional("bCaseSensitive"),
                  com::Optional("bBlankLast")},
                 VT_EMPTY, [](G& g, Args& a, Variant&) { Sort(g, a); });
        t.method("Group", 15,
                 {com::Optional("vCol"), com::Optional("bCaseSensitive"),
                  com::Optional("bCheckClipboard")},
                 VT_EMPTY, [](G& g, Args& a, Variant&) { Group(g, a); });
        t.method("Join", 16,
                 {{"sGridJoin", VT_BSTR},
                  com::Optional("bUnion"),
                  com::Optional("bInner"),
                  com::Optional("bOuter"),
                  com::Optional("bAddCol"),
                  com::Optional("vCol"),
                  com::Optional("vColKey"),
                  com::Optional("bCaseSensitive"),
                  com::Optional("bIgnoreBlanks")},
                 VT_EMPTY, [](G& g, Args& a, Variant&) { Join(g, a); });
        t.property(
            "LinkProperties", 17, VT_DISPATCH,
            [](G& g, Args&, Variant& r) { r = CqXProperties::NewVariant(LinkElement(g, 0)); },
            [](G& g, Args& a) {
                SetLinkElement(g, 0, a.value().vt == VT_DISPATCH ? a.value().pdispVal : nullptr);
            });
        t.property(
            "TableProperties", 18, VT_DISPATCH,
            [](G& g, Args&, Variant& r) { r = CqXProperties::NewVariant(LinkElement(g, 1)); },
            [](G& g, Args& a) {
                SetLinkElement(g, 1, a.value().vt == VT_DISPATCH ? a.value().pdispVal : nullptr);
            });
        t.method("Copy", 19,
                 {{"sGridNew", VT_BSTR},
                  com::Optional("vCol1"),
                  com::Optional("vCol2"),
                  com::Optional("vCol3"),
                  com::Optional("vCol4"),
                  com::Optional("vCol5"),
                  com::Optional("vCol6")},
                 VT_EMPTY, [](G& g, Args& a, Variant&) { Copy(g, a); });
        t.method("Filter", 20,
                 {{"vCol", VT_VARIANT},
                  {"sFilter", VT_BSTR},
                  com::Optional("bCaseSensitives"),
                  com::Optional("bMatchEntireCell"),
                  com::Optional("bCheckClipboard")},
                 VT_EMPTY, [](G& g, Args& a, Variant&) { Filter(g, a); });
        return t;
    }();
    return table;
}

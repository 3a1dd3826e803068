// The grid's formula commands and their enabling: Global, Column and Cell formula functions,
// expressions, the Formula dialog (Type...), formulas on and off (Enable), Refresh, the running
// peer script on and off (Activate), Edit Peer Script, and editing the current cell's formula
// by its kind. Every cell change goes through the undoable cell edit, several cells as one
// step. Mapped by the document's constructor (through MapGridCommands).
#include "app/CqVanduApp.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/CqVanduFormulaDlg.h"
#include "grid/dialogs/script_edit_request.h"
#include "grid/grid_codes.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "grid/grid_lists.h"
#include "grid/peer_script_trust.h"
#include "platform/fw/cmd_target.h"

#include <functional>
#include <vector>

namespace {

QRb FormulaMark(Vandu::eFormulaType kind) {
    return QRb(colcode::Formula, gVanduFormulaInfoReservedType(kind));
}

bool IsReservedMark(const std::string& text) {
    return text == CqVanduFormulaInfo::skReservedGlobal ||
           text == CqVanduFormulaInfo::skReservedColumn ||
           text == CqVanduFormulaInfo::skReservedCell;
}

} // namespace

// ---- Helpers -------------------------------------------------------------------------------

namespace {

// The selected cells (at least the current one) get the values valueOf gives, through the
// undoable cell edit; more than one cell, or a column change with them, is one undo step.
// Only the first cells of many are recorded.
struct FormulaCellEdit {
    CqVanduGridDoc& doc;

    std::vector<QPoint> Cells() const {
        std::vector<QPoint> points;
        doc.GetSelectedCells(&points, nullptr, false);
        int col = 0;
        long row = 0;
        if (points.empty() && doc.GetCurrentCell(&col, &row))
            points.emplace_back(col, static_cast<int>(row));
        return points;
    }

    bool Apply(const std::function<QRb(int col, int row)>& valueOf,
               const std::function<bool()>& before = nullptr) const {
        const std::vector<QPoint> cells = Cells();
        if (cells.empty()) return false;
        auto work = [&] {
            bool changed = before ? before() : false;
            CqVanduApp* app = theApp();
            const bool recording = app ? app->m_bRecordScript : true;
            int done = 0;
            for (const QPoint& p : cells) {
                if (app && ++done > app->m_nRecordLimit) app->m_bRecordScript = false;
                changed =
                    doc.SetCellValue(valueOf(p.x(), p.y()), p.x(), p.y(), true, false) || changed;
            }
            if (app) app->m_bRecordScript = recording;
            return changed;
        };
        const bool changed = (cells.size() > 1 || before) ? doc.RunAsOneStep(work) : work();
        doc.InvalidateGrid(false);
        return changed;
    }
};

// The text an expression starts from: the cell's expression, its shown text, or "Value".
std::string ExpressionStart(CqVanduGridDoc& doc, int col, int row, bool resetReserved) {
    const QRb stored = doc.GetCellValue(col, row, false);
    std::string text;
    if (stored.type(0) == colcode::Formula)
        text = static_cast<std::string>(stored);
    else if (const QRb shown = doc.GetCellValue(col, row, true); !shown.isempty())
        text = static_cast<std::string>(shown);
    if (text.empty() || IsReservedMark(text) || resetReserved) return kFormulaDefaultValue;
    return text;
}

} // namespace

// ---- The commands --------------------------------------------------------------------------

void CqVanduGridDoc::OnFormulaGlobal() {
    if (!HasCurrentCell() || !GetFormulaDocument(true)) return;
    if (!EditFormulaFunction(kGlobalFormulaFunction, kFormulaDefaultValue, true, nullptr)) return;
    FormulaCellEdit{*this}.Apply([](int, int) { return FormulaMark(Vandu::ftGlobal); });
    if (m_nFormulaState != kFormulasOff) Recalculate(false);
}

void CqVanduGridDoc::OnFormulaColumn() {
    int col = 0;
    long row = 0;
    if (!GetCurrentCell(&col, &row) || !GetFormulaDocument(true)) return;
    const int listPos = ListPosFromGridCol(col);
    const QRb column = m_rblColumns.getat(listPos);
    // The column's one function: its stored name, else one made from the label (stored too,
    // so every cell of the column calls the function that was written here).
    std::string name = gridlists::CodeText(column.getrb(), colcode::Formula);
    if (name.empty())
        name = "FormulaCol" + FormulaLabelPart(gridlists::CodeText(column.getrb(), colcode::Label));
    // A stored name the script cannot take would stop the whole script from parsing.
    if (!IsFormulaIdentifier(name)) {
        ReportInvalidColumnFormula(name);
        return;
    }
    bool columnDefault =
        gridlists::CodeInt(column.getrb(), colcode::FormulaType, 0) == Vandu::ftColumn;
    if (!EditFormulaFunction(name, kFormulaDefaultValue, true, &columnDefault)) return;
    QRb changed = column;
    changed.set(QRb(name), colcode::Formula);
    if (columnDefault) changed.set(QRb(static_cast<int>(Vandu::ftColumn)), colcode::FormulaType);
    // Inside the one step the column list changes directly (an edit message there would
    // give the step its own undo).
    std::function<bool()> setColumn;
    if (!(changed == column))
        setColumn = [this, listPos, changed] {
            QRbl columns = m_rblColumns;
            columns.setat(listPos, changed);
            return ApplyColumnChanges(columns);
        };
    FormulaCellEdit{*this}.Apply([](int, int) { return FormulaMark(Vandu::ftColumn); }, setColumn);
    if (m_nFormulaState != kFormulasOff) Recalculate(false);
}

void CqVanduGridDoc::OnFormulaCell() {
    int col = 0;
    long row = 0;
    if (!GetCurrentCell(&col, &row) || !GetFormulaDocument(true)) return;
    const std::string label =
        gridlists::CodeText(m_rblColumns.getat(ListPosFromGridCol(col)).getrb(), colcode::Label);
    const std::string name = "FormulaCell" + FormulaLabelPart(label) + std::to_string(row + 1);
    if (!EditFormulaFunction(name, kFormulaDefaultValue, true, nullptr)) return;
    FormulaCellEdit{*this}.Apply([](int, int) { return FormulaMark(Vandu::ftCell); });
    if (m_nFormulaState != kFormulasOff) Recalculate(false);
}

void CqVanduGridDoc::OnFormulaExpression() {
    int col = 0;
    long row = 0;
    if (!GetCurrentCell(&col, &row) || !GetFormulaDocument(true)) return;
    CqVanduScriptEditRequest edit;
    edit.body = ExpressionStart(*this, col, static_cast<int>(row), false);
    if (AskScriptEdit(edit, GetGridCtrl())) {
        // Expressions of a grid from a folder the user has not trusted stay unevaluated.
        GridExpressionsTrusted(GetPathName());
        CqVanduApp* app = theApp();
        if (app && !app->m_bFormulaExpression) {
            app->m_bFormulaExpression = true; // until the program ends, not stored
            PrintMessage("Expressions Enabled.", true, false, true);
        }
        const QRb expression(colcode::Formula, edit.body);
        FormulaCellEdit{*this}.Apply([&expression](int, int) { return expression; });
        SetModifiedFlag(true);
    }
    if (m_nFormulaState != kFormulasOff) Recalculate(false);
}

void CqVanduGridDoc::OnFormulaType() {
    int col = 0;
    long row = 0;
    int kind = 0;
    if (!GetCurrentCell(&col, &row, &kind)) return;
    const QRb stored = GetCellValue(col, static_cast<int>(row), false);
    const QRb column = m_rblColumns.getat(ListPosFromGridCol(col));
    CqVanduFormulaTypeModel model;
    model.choice = CqVanduFormulaTypeModel::InitialChoice(stored.type(0) == RTVOID,
                                                          stored.type(0) == colcode::Formula, kind);
    model.columnFormulaType =
        static_cast<int>(gridlists::CodeInt(column.getrb(), colcode::FormulaType, 0));
    const int answer = AskFormulaType(model, GetGridCtrl());
    if (answer == kFormulaDlgCancel) return;
    const int choice = model.choice;
    FormulaCellEdit{*this}.Apply([this, choice](int c, int r) -> QRb {
        switch (choice) {
        case kFormulaChoiceColumnDefault:
            return QRb::fromChain(adads_newrb(RTVOID));
        case Vandu::ftNone: {
            const QRb shown = GetCellValue(c, r, true);
            return shown.isempty() ? QRb(std::string()) : shown;
        }
        case Vandu::ftEval: {
            GetCell(c, r);
            const int previous = GetFormulaType(nullptr, false);
            return QRb(colcode::Formula,
                       ExpressionStart(*this, c, r, previous >= 1 && previous <= 3));
        }
        default:
            return FormulaMark(static_cast<Vandu::eFormulaType>(choice));
        }
    });
    if (m_nFormulaState != kFormulasOff) Recalculate(false);
    if (answer == kFormulaDlgEdit) EditCurrentFormula();
}

void CqVanduGridDoc::OnFormulaEnable() {
    if (!GetFormulaDocument(true)) return;
    if (m_nFormulaState == kFormulasActive)
        SetFormulaState(kFormulasOff);
    else
        Recalculate(false);
    RefreshGrid(true, true, false, true);
}

void CqVanduGridDoc::OnFormulaActivate() {
    if (IsFormulaActive()) {
        SetFormulaState(kFormulasOff);
        StopFormulaScript();
    } else {
        Recalculate(true);
    }
    InvalidateGrid(false);
}

void CqVanduGridDoc::EditCurrentFormula() {
    int kind = 0;
    if (!GetCurrentCell(nullptr, nullptr, &kind)) return;
    switch (kind) {
    case Vandu::ftGlobal:
        OnFormulaGlobal();
        break;
    case Vandu::ftColumn:
        OnFormulaColumn();
        break;
    case Vandu::ftCell:
        OnFormulaCell();
        break;
    case Vandu::ftEval:
        OnFormulaExpression();
        break;
    default:
        break;
    }
}

// ---- Enabling ------------------------------------------------------------------------------

void CqVanduGridDoc::MapFormulaCommands() {
    using namespace formulacmd;
    // An item for a kind is enabled on cells without a formula or with that kind; without a
    // current cell it is enabled, or (Column) keeps the state it had.
    auto forKind = [this](int wanted, bool keepWithoutCell) {
        return [this, wanted, keepWithoutCell](CCmdUI* ui) {
            int kind = 0;
            if (!GetCurrentCell(nullptr, nullptr, &kind)) {
                if (!keepWithoutCell) ui->Enable(true);
                return;
            }
            ui->Enable(kind == 0 || kind == wanted);
        };
    };
    auto controlNotEditing = [this](CCmdUI* ui) { ui->Enable(GetGridCtrl() && !IsGridEditing()); };
    MapCommand(Global, [this] { OnFormulaGlobal(); });
    MapUpdate(Global, forKind(Vandu::ftGlobal, false));
    MapCommand(Column, [this] { OnFormulaColumn(); });
    MapUpdate(Column, forKind(Vandu::ftColumn, true));
    MapCommand(Cell, [this] { OnFormulaCell(); });
    MapUpdate(Cell, forKind(Vandu::ftCell, false));
    MapCommand(Expression, [this] { OnFormulaExpression(); });
    MapUpdate(Expression, forKind(Vandu::ftEval, false));
    MapCommand(Type, [this] { OnFormulaType(); });
    MapUpdate(Type, controlNotEditing);
    MapCommand(Enable, [this] { OnFormulaEnable(); });
    MapUpdate(Enable, [this](CCmdUI* ui) {
        ui->SetCheck(GetFormulaDocument(false) && m_nFormulaState == kFormulasActive ? 1 : 0);
    });
    MapCommand(Refresh, [this] { Recalculate(false); });
    MapUpdate(Refresh, [](CCmdUI* ui) { ui->Enable(true); });
    MapCommand(Activate, [this] { OnFormulaActivate(); });
    MapUpdate(Activate, [this](CCmdUI* ui) { ui->SetCheck(IsFormulaActive() ? 1 : 0); });
    MapCommand(EditPeerScript, [this] { OnEditPeerScript(); });
    MapUpdate(EditPeerScript, controlNotEditing);
    auto withFormula = [this](CCmdUI* ui) {
        int kind = 0;
        ui->Enable(GetCurrentCell(nullptr, nullptr, &kind) && kind != 0);
    };
    for (unsigned id : {unsigned(EditCurrent), unsigned(gridcmd::CellNoEdit)}) {
        MapCommand(id, [this] { EditCurrentFormula(); });
        MapUpdate(id, withFormula);
    }
}

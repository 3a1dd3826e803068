// The grid control's data source over a grid document: cells as the document formats them,
// typed text parsed by the column's type (a check box as a boolean) and stored through edit
// message 0, clearing without an edit for a cell that is empty already, the document's text
// search, and the in-place editing rule for formula cells.
#include "grid/CqVanduGridDataSource.h"

#include "core/services/messages.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_cells.h"
#include "grid/grid_codes.h"
#include "platform/gridkit/ug_defs.h"

namespace {

// Formula types of a cell (see the formula marks) and the formula states that allow typing.
constexpr int kFormulaExpression = 4;
constexpr int kFormulasOff = 1;
constexpr int kFormulasStopped = 2;

} // namespace

long CqVanduGridDataSource::GetNumRows() {
    return m_pDoc->GetRowCount();
}

int CqVanduGridDataSource::GetNumCols() {
    return m_pDoc->GetColCount(false);
}

int CqVanduGridDataSource::GetCell(int col, long row, CUGCell* cell) {
    const CUGCell* shown = m_pDoc->GetCell(col, static_cast<int>(row));
    if (!shown) return UG_ERROR;
    // The kit's defaults stay where the document's cell sets nothing.
    const QColor text = cell->GetTextColor(), back = cell->GetBackColor();
    const QFont font = cell->GetFont();
    const bool hadFont = cell->HasFont();
    const short sides = cell->GetBorder();
    const QPen pen = cell->GetBorderColor();
    *cell = *shown;
    if (!shown->GetTextColor().isValid()) cell->SetTextColor(text);
    if (!shown->GetBackColor().isValid()) cell->SetBackColor(back);
    if (!shown->HasFont() && hadFont) cell->SetFont(font);
    if (shown->GetBorder() == 0) {
        cell->SetBorder(sides);
        cell->SetBorderColor(pen);
    }
    return UG_SUCCESS;
}

int CqVanduGridDataSource::SetCell(int col, long row, CUGCell* cell) {
    short code = 0;
    const CUGCell* prepared = m_pDoc->GetCell(col, static_cast<int>(row), &code);
    if (!prepared) return UG_SUCCESS;
    const CUGCell reference = *prepared;
    const int formulaType = m_pDoc->GetFormulaType(nullptr, false);
    QRb value;
    if (formulaType != 0) {
        if (m_pDoc->GetFormulaState() != kFormulasOff || formulaType != kFormulaExpression)
            return UG_ERROR;
        if (!cell->GetText().empty()) value = QRb(colcode::Formula, cell->GetText());
    }
    // A check box (toggled, or given text) always holds a boolean, also in a cell that is empty
    // or holds a value of another kind.
    if (cell->GetCellType() == gridedit::ctCheckBox) code = RTBOOL;
    // An empty cell has no value kind of its own: what is typed there is read by the column's type.
    if (code == RTVOID) code = 0;
    if (value.isempty() && !m_pDoc->ParseCellText(&value, cell, code, &reference)) return UG_ERROR;
    const QRb current = m_pDoc->GetCellValue(col, static_cast<int>(row), false);
    if (value == current) return UG_SUCCESS;
    return m_pDoc->SendSetCell(value, col, static_cast<int>(row)) ? UG_SUCCESS : UG_ERROR;
}

int CqVanduGridDataSource::DeleteCell(int col, long row) {
    const QRb current = m_pDoc->GetCellValue(col, static_cast<int>(row), false);
    const resbuf* rb = current.getrb();
    if (!rb || rb->restype == RTVOID) return UG_SUCCESS;
    const QRb empty = QRb::fromChain(adads_newrb(RTVOID));
    return m_pDoc->SendSetCell(empty, col, static_cast<int>(row)) ? UG_SUCCESS : UG_ERROR;
}

int CqVanduGridDataSource::FindFirst(const std::string& text, int* col, long* row, long flags) {
    *col = -1;
    *row = -1;
    return m_pDoc->FindText(text, col, row, flags) ? UG_SUCCESS : UG_NA;
}

int CqVanduGridDataSource::FindNext(const std::string& text, int* col, long* row, long flags) {
    return m_pDoc->FindText(text, col, row, flags) ? UG_SUCCESS : UG_NA;
}

int CqVanduGridDataSource::OnEditStart(int col, long row, QWidget**) {
    if (col < 0 || row < 0) return 0;
    if (!m_pDoc->GetCell(col, static_cast<int>(row))) return 0;
    // No editor opens on a grid whose source cannot be written: the text typed would be lost.
    if (const std::string reason = m_pDoc->ReadOnlyReason(); !reason.empty()) {
        PrintError((reason + " The grid takes no edits.").c_str());
        return 0;
    }
    if (const std::string refusal = m_pDoc->ComputedColumnRefusal(m_pDoc->ListPosFromGridCol(col));
        !refusal.empty()) {
        PrintError(refusal.c_str());
        return 0;
    }
    if (m_pDoc->GetFormulaType(nullptr, false) == 0) return 1;
    const int state = m_pDoc->GetFormulaState();
    return state == kFormulasOff || state == kFormulasStopped ? 1 : 0;
}

int CqVanduGridDataSource::OnEditFinish(int col, long row, QWidget*, const std::string& text,
                                        bool cancelled) {
    if (cancelled || col < 0 || row < 0) return 1;
    short code = 0;
    const CUGCell* shown = m_pDoc->GetCell(col, static_cast<int>(row), &code);
    if (!shown || shown->GetCellType() == gridedit::ctCheckBox) return 1;
    if (m_pDoc->GetFormulaType(nullptr, false) != 0) return 1; // a formula cell's own rules
    const CUGCell reference = *shown;
    // Read as SetCell reads it: by the kind of value the cell holds, an empty one by its column.
    const int oleDbType = static_cast<int>(reference.GetParam());
    if (code == RTVOID) code = 0;
    if (code == 0) code = CellValueCodeOfType(oleDbType);
    if (code == 0) code = RTSTR;
    const CUGCell* heading = m_pDoc->GetCell(col, -1);
    const std::string column = "\"" + (heading ? heading->GetText() : std::string()) + "\"";
    // A refused text stays in the editor, with the reason the column refuses it.
    QRb parsed;
    const std::string refusal = CellTextRefusal(&parsed, text, code, oleDbType, column);
    if (refusal.empty()) return 1;
    PrintError(refusal.c_str());
    return 0;
}

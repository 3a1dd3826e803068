// The grid document's editing commands and their enabling rules: moving the current cell, the
// clipboard, selections, moving, inserting and deleting rows and columns, appending and
// truncating, undo and redo, fitting the columns, the cell editor, the memo editor, go-to, the
// grid properties and the sizes the control reports. Every change goes through an edit message.
// Mapped by the document's constructor; the grid window's menus, keys and toolbar send them.
#include "grid/grid_commands.h"

#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduGridEdit.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/script_text.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/CqVanduGotoDlg.h"
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"
#include "grid/dialogs/CqVanduMemoEditDlg.h"
#include "grid/grid_codes.h"
#include "grid/grid_lists.h"
#include "platform/fw/cmd_target.h"
#include "platform/gridkit/CUGMultiSelect.h"
#include "platform/gridkit/clipboard_text.h"
#include "platform/gridkit/ug_defs.h"

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>

#include <algorithm>

using namespace gridedit;

namespace {

constexpr int kWaitCursorRows = 100;
constexpr int kBestFitRows = 1000;
// Texts from this length on are too long for one recorded cell line; a memo records them in
// pieces of at most kMemoPiece bytes.
constexpr std::size_t kOversizedText = 65536;
constexpr std::size_t kMemoPiece = 1000;

class WaitCursor {
public:
    explicit WaitCursor(bool show) : m_shown(show) {
        if (m_shown) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (m_shown) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};

QRb Longs(std::initializer_list<int> values) {
    QRb out;
    for (int v : values)
        out.append(QRb(v));
    return out;
}

} // namespace

// ---- State the enabling rules ask -------------------------------------------------------

bool CqVanduGridDoc::IsGridEditing() const {
    return m_pGridCtrl && m_pGridCtrl->IsEditing();
}

bool CqVanduGridDoc::CommitCellEdit() {
    return !m_pGridCtrl || m_pGridCtrl->CommitEdit();
}

bool CqVanduGridDoc::HasCurrentCell() {
    return GetCurrentCell(nullptr, nullptr);
}

// ---- Going to a cell --------------------------------------------------------------------

void CqVanduGridDoc::GotoCell(int col, long row, bool nearestSelected, bool keepSelection) {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    if (nearestSelected) {
        std::vector<QPoint> points;
        GetSelectedCells(&points, nullptr, false);
        if (!points.empty()) {
            QPoint target = points.front();
            for (const QPoint& p : points)
                if (p.x() <= col && p.y() <= row) target = p;
            col = target.x();
            row = target.y();
        }
    }
    if (col < 0 || row < 0) return;
    if (keepSelection) {
        ctrl->SetCurrentCellDirect(col, row);
        return;
    }
    CqVanduState structure(CqVanduState::esGridStructureCmd);
    ctrl->GotoCell(col, row);
}

void CqVanduGridDoc::ClearCurrentCell() {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    CqVanduState structure(CqVanduState::esGridStructureCmd);
    ctrl->ClearSelections();
    ctrl->HideCurrentCell();
    ctrl->RedrawAll();
}

void CqVanduGridDoc::GotoFromDialog(int col, long row, Qt::KeyboardModifiers modifiers) {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    if (col < 0) {
        ClearCurrentCell();
        return;
    }
    // A cell beyond the grid is no place to go, nor to select up to.
    if (col >= ctrl->GetNumberCols() || row >= ctrl->GetNumberRows()) return;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    if (!shift && !control) {
        GotoCell(col, row, false, false);
        return;
    }
    // As a Shift-click or Ctrl-click of the control would.
    CUGMultiSelect* select = ctrl->GetMultiSelect();
    if (select && ctrl->GetMultiSelectMode() != UG_MULTISELECT_OFF) {
        if (select->IsSelectionEmpty() && HasCurrentCell())
            select->StartBlock(ctrl->GetCurrentCol(), ctrl->GetCurrentRow());
        select->OnLClick(col, row, control, shift);
    }
    ctrl->SetCurrentCellDirect(col, row);
}

// ---- The commands -----------------------------------------------------------------------

void CqVanduGridDoc::MapGridCommands() {
    using namespace gridcmd;
    auto always = [](CCmdUI* ui) { ui->Enable(true); };
    auto notEditing = [this](CCmdUI* ui) { ui->Enable(!IsGridEditing()); };
    auto currentNotEditing = [this](CCmdUI* ui) {
        ui->Enable(!IsGridEditing() && HasCurrentCell());
    };
    auto map = [this](unsigned id, std::function<void(CqVanduCug&)> action,
                      std::function<void(CCmdUI*)> update) {
        MapCommand(id, [this, action] {
            if (CqVanduCug* ctrl = GetGridCtrl()) action(*ctrl);
        });
        MapUpdate(id, std::move(update));
    };

    map(
        GoTop, [](CqVanduCug& g) { g.GotoCell(std::max(0, g.GetCurrentCol()), 0); }, always);
    map(
        GoBottom,
        [](CqVanduCug& g) { g.GotoCell(std::max(0, g.GetCurrentCol()), g.GetNumberRows() - 1); },
        always);
    map(
        GoLeftmost, [](CqVanduCug& g) { g.GotoCell(0, std::max<long>(0, g.GetCurrentRow())); },
        always);
    map(
        GoRightmost,
        [](CqVanduCug& g) {
            g.GotoCell(g.GetNumberCols() - 1, std::max<long>(0, g.GetCurrentRow()));
        },
        always);
    map(
        GoFirstCell, [](CqVanduCug& g) { g.GotoCell(0, 0); }, always);
    map(
        GoLastCell, [](CqVanduCug& g) { g.GotoCell(g.GetNumberCols() - 1, g.GetNumberRows() - 1); },
        always);

    map(
        ClearCells, [](CqVanduCug& g) { g.DeleteSelection(); }, always);
    map(
        Copy,
        [](CqVanduCug& g) {
            if (g.IsEditing() && g.GetEditCtrl())
                g.GetEditCtrl()->copy();
            else
                g.CopySelected(0);
        },
        always);
    map(
        Cut,
        [](CqVanduCug& g) {
            if (g.IsEditing() && g.GetEditCtrl()) {
                g.GetEditCtrl()->cut();
                return;
            }
            // The cleared cells are recorded, so that the recorded lines clear them too.
            if (g.CopySelected(0) == UG_SUCCESS) g.DeleteSelection();
        },
        always);
    map(
        Paste, [this](CqVanduCug& g) { OnPaste(g); }, always);

    map(
        SelectAll,
        [this](CqVanduCug& g) {
            if (!HasCurrentCell()) GotoCell(0, 0, false, false);
            g.ClearSelections();
            g.SelectRange(0, 0, g.GetNumberCols() - 1, g.GetNumberRows() - 1);
            g.RedrawAll();
        },
        always);
    map(
        SelectColumn,
        [](CqVanduCug& g) {
            g.ClearSelections();
            g.SelectRange(g.GetCurrentCol(), 0, g.GetCurrentCol(), g.GetNumberRows() - 1);
            g.RedrawAll();
        },
        currentNotEditing);
    map(
        SelectRow,
        [](CqVanduCug& g) {
            g.ClearSelections();
            g.SelectRange(0, g.GetCurrentRow(), g.GetNumberCols() - 1, g.GetCurrentRow());
            g.RedrawAll();
        },
        currentNotEditing);
    map(
        InvertColumn, [this](CqVanduCug& g) { OnInvertColumn(g); }, currentNotEditing);

    map(
        MoveUp, [this](CqVanduCug& g) { MoveCurrent(g, 0, -1); },
        [this](CCmdUI* ui) {
            ui->Enable(!IsGridEditing() && m_pGridCtrl && m_pGridCtrl->GetCurrentRow() > 0);
        });
    map(
        MoveDown, [this](CqVanduCug& g) { MoveCurrent(g, 0, 1); },
        [this](CCmdUI* ui) {
            ui->Enable(!IsGridEditing() && m_pGridCtrl && m_pGridCtrl->GetCurrentRow() >= 0 &&
                       m_pGridCtrl->GetCurrentRow() < GetRowCount() - 1);
        });
    map(
        MoveLeft, [this](CqVanduCug& g) { MoveCurrent(g, -1, 0); },
        [this](CCmdUI* ui) {
            ui->Enable(!IsGridEditing() && m_pGridCtrl && m_pGridCtrl->GetCurrentCol() > 0);
        });
    map(
        MoveRight, [this](CqVanduCug& g) { MoveCurrent(g, 1, 0); },
        [this](CCmdUI* ui) {
            ui->Enable(!IsGridEditing() && m_pGridCtrl && m_pGridCtrl->GetCurrentCol() >= 0 &&
                       m_pGridCtrl->GetCurrentCol() < GetColCount(false) - 1);
        });

    map(
        InsertRow,
        [this](CqVanduCug& g) {
            const int row = static_cast<int>(g.GetCurrentRow());
            SendMsg(emInsertRow, Longs({row}));
            GotoCell(std::max(0, g.GetCurrentCol()), row, false, false);
        },
        currentNotEditing);
    map(
        DeleteRows, [this](CqVanduCug& g) { OnDeleteRows(g); }, currentNotEditing);
    map(
        AppendRow,
        [this](CqVanduCug& g) {
            SendMsg(emResize, Longs({GetRowCount() + 1, -1}));
            GotoCell(std::max(0, g.GetCurrentCol()), GetRowCount() - 1, false, false);
        },
        notEditing);
    map(
        TruncateRow,
        [this](CqVanduCug& g) {
            if (GetRowCount() <= 0) return;
            const int col = std::max(0, g.GetCurrentCol()); // before the last row goes with it
            SendMsg(emResize, Longs({GetRowCount() - 1, -1}));
            GotoCell(col, GetRowCount() - 1, false, false);
        },
        notEditing);
    map(
        InsertColumn,
        [this](CqVanduCug& g) {
            SendMsg(emInsertColumn, Longs({ListPosFromGridCol(std::max(0, g.GetCurrentCol()))}));
        },
        notEditing);
    map(
        DeleteColumn,
        [this](CqVanduCug& g) {
            if (g.GetCurrentCol() < 0 || GetColCount(false) <= 0) return;
            SendMsg(emDeleteColumn, Longs({ListPosFromGridCol(g.GetCurrentCol())}));
        },
        notEditing);
    map(
        AppendColumn,
        [this](CqVanduCug& g) {
            SendMsg(emResize, Longs({-1, GetColCount(false) + 1}));
            GotoCell(GetColCount(false) - 1, std::max<long>(0, g.GetCurrentRow()), false, false);
        },
        notEditing);
    map(
        RemoveColumn,
        [this](CqVanduCug& g) {
            if (GetColCount(false) <= 0) return;
            const long row = std::max<long>(0, g.GetCurrentRow());
            SendMsg(emResize, Longs({-1, GetColCount(false) - 1}));
            GotoCell(GetColCount(false) - 1, row, false, false);
        },
        notEditing);

    // An open cell editor with typing of its own undoes that typing; one that holds nothing of
    // its own (Enter moved it on to the next cell) leaves Undo and Redo to the grid's steps, and
    // closes before one of them runs.
    auto editorHasUndo = [](CqVanduCug& g) {
        return g.IsEditing() && g.GetEditCtrl() && g.GetEditCtrl()->document()->isUndoAvailable();
    };
    map(
        gridcmd::Undo,
        [this, editorHasUndo](CqVanduCug& g) {
            if (editorHasUndo(g)) {
                g.GetEditCtrl()->undo();
                return;
            }
            if (g.IsEditing()) g.EditCancel();
            this->Undo();
        },
        [this, editorHasUndo](CCmdUI* ui) {
            ui->Enable((IsGridEditing() && editorHasUndo(*m_pGridCtrl)) ||
                       (GetCmdPipe() && GetCmdPipe()->undoavail()));
        });
    map(
        gridcmd::Redo,
        [this](CqVanduCug& g) {
            if (g.IsEditing()) g.EditCancel();
            this->Redo();
        },
        [this, editorHasUndo](CCmdUI* ui) {
            const bool typing = IsGridEditing() && editorHasUndo(*m_pGridCtrl);
            ui->Enable(!typing && GetCmdPipe() && GetCmdPipe()->redoavail());
        });
    map(
        UndoEnabled,
        [this](CqVanduCug&) {
            if (GetCmdPipe()->isenabled())
                m_rbGrid.set(QRb(0), gridcode::Undo);
            else
                m_rbGrid.del(gridcode::Undo);
            SetModifiedFlag(true);
            ApplyGridProperties();
        },
        [this](CCmdUI* ui) {
            ui->SetCheck(GetCmdPipe() && GetCmdPipe()->isenabled() ? 1 : 0);
            ui->Enable(!IsGridEditing());
        });
    map(
        AutoResize,
        [this](CqVanduCug& g) {
            if (GetColCount(false) <= 0) return;
            const QRbl before = m_rblColumns;
            g.BestFit(0, GetColCount(false) - 1, kBestFitRows, 3);
            StoreColumnWidths();
            // The widths are recorded as the columns they changed, so a replay gets them too.
            if (RecordingAllowed())
                LogPropertyList(m_rblColumns, before, colcode::Index, Vandu::apdColumn);
            RefreshGrid(false, true, false, true);
        },
        notEditing);

    map(
        Edit,
        [](CqVanduCug& g) {
            if (g.StartEdit() == UG_SUCCESS && g.GetEditCtrl())
                g.GetEditCtrl()->SetArrowsMoveCaret(true);
        },
        currentNotEditing);
    map(
        EditFront, [](CqVanduCug& g) { StartEditAt(g, false); }, currentNotEditing);
    map(
        EditBack, [](CqVanduCug& g) { StartEditAt(g, true); }, currentNotEditing);
    map(
        EditMemo, [this](CqVanduCug&) { EditMemoOfCurrentCell(); }, currentNotEditing);
    map(
        CellButton, [this](CqVanduCug&) { EditMemoOfCurrentCell(); }, always);
    map(
        GoToCell, [this](CqVanduCug&) { OnGotoDialog(); }, currentNotEditing);
    map(
        Columns,
        [this](CqVanduCug& g) {
            // Column formulas named in the dialog get their functions in the peer script.
            if (EditColumns(&g)) CreateColumnFormulaFunctions();
        },
        notEditing);
    MapCommand(GridProperties, [this] { OnGridProperties(); });
    MapUpdate(GridProperties, always);
    map(
        GridSized, [this](CqVanduCug& g) { OnGridSized(g); }, always);
    // The Formula and Script menus' commands (grid_formula_commands.cpp).
    MapFormulaCommands();

    MapDataLinkCommands();
}

// The reloads, Write Data and Data Link: the document's data link does the work; the commands
// need an agent and no open cell editor.
void CqVanduGridDoc::MapDataLinkCommands() {
    using namespace gridcmd;
    auto linked = [this](CCmdUI* ui) { ui->Enable(m_pAgent != nullptr && !IsGridEditing()); };
    const std::pair<unsigned, unsigned> reloads[] = {
        {Reload, 0}, {ReloadUpdate, 0x100}, {ReloadRows, 0x10010}, {ReloadAll, 0x20000}};
    for (const auto& [id, flags] : reloads) {
        MapCommand(id, [this, flags = flags] {
            if (m_pAgent && !IsGridEditing()) ReloadAsked(flags);
        });
        MapUpdate(id, linked);
    }
    MapCommand(gridcmd::WriteData, [this] {
        if (m_pAgent && !IsGridEditing()) this->WriteData();
    });
    MapUpdate(gridcmd::WriteData, linked);
    MapCommand(DataLink, [this] {
        if (m_pAgent && !IsGridEditing() && GetGridCtrl()) OnDataLink();
    });
    MapUpdate(DataLink, linked);
}

// The Edit commands open the editor to work in its text: the arrows move the caret.
void CqVanduGridDoc::StartEditAt(CqVanduCug& grid, bool atEnd) {
    if (grid.StartEdit() != UG_SUCCESS || !grid.GetEditCtrl()) return;
    QTextCursor cursor = grid.GetEditCtrl()->textCursor();
    cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    grid.GetEditCtrl()->setTextCursor(cursor);
    grid.GetEditCtrl()->SetArrowsMoveCaret(true);
}

void CqVanduGridDoc::MoveCurrent(CqVanduCug& grid, int dx, int dy) {
    const int col = grid.GetCurrentCol();
    const long row = grid.GetCurrentRow();
    if (dy != 0) {
        const long to = row + dy;
        if (row < 0 || to < 0 || to >= GetRowCount()) return;
        if (!SendMsg(emExchangeRows, Longs({static_cast<int>(row), static_cast<int>(to)}))) return;
        GotoCell(std::max(0, col), to, false, false);
    } else {
        const int to = col + dx;
        if (col < 0 || to < 0 || to >= GetColCount(false)) return;
        if (!SendMsg(emExchangeColumns, Longs({col, to}))) return;
        GotoCell(to, std::max<long>(0, row), false, false);
    }
}

// Each selected row once, the highest first, so the row numbers still to delete stay valid
// whatever order the selection's blocks were drawn in.
void CqVanduGridDoc::OnDeleteRows(CqVanduCug& grid) {
    std::vector<int> rows;
    GetSelectedRows(&rows);
    if (rows.empty() && HasCurrentCell()) rows.push_back(static_cast<int>(grid.GetCurrentRow()));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    WaitCursor wait(rows.size() > kWaitCursorRows);
    grid.EnableUpdate(false);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        SendMsg(emDeleteRow, Longs({*it}));
    grid.EnableUpdate(true);
    grid.ClearSelections();
    grid.AdjustComponentSizes();
    grid.RedrawAll();
}

void CqVanduGridDoc::OnInvertColumn(CqVanduCug& grid) {
    const int col = grid.GetCurrentCol();
    const long row = grid.GetCurrentRow();
    std::vector<int> selected;
    GetSelectedRows(&selected);
    std::sort(selected.begin(), selected.end());
    grid.EnableUpdate(false);
    grid.ClearSelections();
    grid.HideCurrentCell();
    CUGMultiSelect* select = grid.GetMultiSelect();
    for (int r = 0; r < GetRowCount(); ++r)
        if (!std::binary_search(selected.begin(), selected.end(), r) && select)
            select->AddCell(col, r);
    GotoCell(col, row, true, true);
    grid.EnableUpdate(true);
    grid.RedrawAll();
}

void CqVanduGridDoc::OnPaste(CqVanduCug& grid) {
    if (grid.IsEditing() && grid.GetEditCtrl()) {
        grid.GetEditCtrl()->paste();
        return;
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || grid.GetCurrentCol() < 0 || grid.GetCurrentRow() < 0) return;
    const std::string text = clipboard->text().toStdString();
    // Every pasted cell records its line: the clipboard is not part of a recorded script.
    const int col0 = grid.GetCurrentCol();
    const long row0 = grid.GetCurrentRow();
    const std::vector<std::vector<std::string>> cells = UGClipboardRows(text);
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            const int col = col0 + static_cast<int>(c);
            const long row = row0 + static_cast<long>(r);
            if (col >= GetColCount(false) || row >= GetRowCount()) continue;
            grid.QuickSetText(col, row, cells[r][c]);
        }
    grid.RedrawAll();
}

void CqVanduGridDoc::OnGridSized(CqVanduCug& grid) {
    const auto* block = static_cast<const CqVanduSizeCmd*>(
        CqVanduState::IsSet(CqVanduState::esVoidCmd) ? CqVanduState::m_pVoidCmd : nullptr);
    if (!block) return;
    if (block->nKind == 0) {
        const int col = block->pData ? *static_cast<const int*>(block->pData) : -1;
        const int pos = ListPosFromGridCol(col);
        if (pos < 0) return;
        QRb column = m_rblColumns.getatk(pos);
        column.set(QRb(static_cast<short>(grid.GetColWidth(col))), colcode::Width);
        SendMsg(emSetColumn, column);
    } else {
        QRb properties = m_rbGrid;
        properties.set(QRb(static_cast<short>(grid.GetRowHeight(0))), gridcode::RowHeight);
        SendMsg(emGridProperties, properties);
    }
}

// ---- The memo editor, go-to and the grid properties -------------------------------------

bool CqVanduGridDoc::EditMemoOfCurrentCell() {
    int col = -1;
    long row = -1;
    if (!GetCurrentCell(&col, &row)) return false;
    short code = 0;
    const CUGCell* shown = GetCell(col, static_cast<int>(row), &code);
    if (!shown) return false;
    const CUGCell reference = *shown;
    const std::string original = reference.GetText();
    QWidget* parent = QApplication::focusWidget();
    std::string entered = original;
    for (;;) {
        CqVanduMemoEditDlg dialog(parent);
        dialog.m_bBinary = code == RTBINARY;
        dialog.m_sText = entered;
        if (dialog.DoModal() != QDialog::Accepted) return false;
        entered = dialog.m_sText;
        if (entered == original) return false;
        CUGCell typed = reference;
        typed.SetText(entered);
        QRb value;
        if (!ParseCellText(&value, &typed, code, &reference)) continue; // asked again
        // Every length goes through the edit messages, so a memo is undoable and marks the
        // document modified. A text too long for one recorded line is recorded in pieces.
        const std::string text = rbstring(value.getrb());
        const short valueCode = value.getrb() ? value.getrb()->restype : short(RTVOID);
        if (text.size() < kOversizedText || valueCode == RTBINARY)
            return SetCellValue(value, col, static_cast<int>(row), true, true);
        bool ok = false;
        CqVanduCmdPipe* pipe = GetCmdPipe();
        const int steps = pipe ? pipe->undocount() : 0;
        {
            CqVanduState unrecorded(CqVanduState::esNoRecord);
            ok = SetCellValue(value, col, static_cast<int>(row), true, true);
        }
        // The lines belong to the cell's undo step, when it made one.
        const CqVanduCmdPipe::TagScope tagged(pipe && pipe->undocount() > steps ? pipe->undotag()
                                                                                : 0);
        if (ok) RecordLongText(col, row, text);
        return ok;
    }
}

// "sMemo = ...", "sMemo = sMemo & ..." and the cell set from it: each line within the length a
// recorded line may have, pieces cut between characters.
void CqVanduGridDoc::RecordLongText(int col, long row, const std::string& text) const {
    if (!RecordingAllowed()) return;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + kMemoPiece);
        while (end < text.size() && end > at + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        const std::string literal = sVbsLiteralStr(text.substr(at, end - at), true);
        Record(first ? "sMemo = " + literal : "sMemo = sMemo & " + literal);
        first = false;
        at = end;
    }
    Record("Grid.Cell(" + std::to_string(col + 1) + ", " + std::to_string(row + 1) + ") = sMemo");
}

bool CqVanduGridDoc::OnGotoDialog() {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return false;
    CqVanduGotoDlg dialog(QApplication::focusWidget());
    if (ctrl->GetCurrentRow() > 0 || ctrl->GetCurrentCol() > 0) {
        dialog.m_nRow = static_cast<unsigned>(ctrl->GetCurrentRow() + 1);
        dialog.m_nColumn = static_cast<unsigned>(ctrl->GetCurrentCol() + 1);
    }
    if (dialog.DoModal() != QDialog::Accepted) return false;
    GotoFromDialog(static_cast<int>(dialog.m_nColumn) - 1, static_cast<long>(dialog.m_nRow) - 1,
                   QApplication::keyboardModifiers());
    return true;
}

bool CqVanduGridDoc::OnGridProperties() {
    NormaliseDimensions(false);
    CqVanduGridDocPropertiesDlg dialog(QApplication::focusWidget());
    dialog.m_rbProperties = m_rbGrid;
    if (dialog.DoModal() != QDialog::Accepted) return false;
    return ApplyGridPropertiesFromDialog(dialog.m_rbProperties);
}

bool CqVanduGridDoc::ApplyGridPropertiesFromDialog(const QRb& properties) {
    if (properties == m_rbGrid) return false;
    WaitCursor wait(QCoreApplication::instance() != nullptr);
    const resbuf* p = properties.getrb();
    const int columns = static_cast<int>(gridlists::CodeInt(p, gridcode::NumCols, 26));
    const int rows = static_cast<int>(gridlists::CodeInt(p, gridcode::NumRows, 100));
    // The size as one resize (code 90 counts hidden columns too, the resize the visible ones),
    // then the other properties as one change of the grid properties. A resize that shrinks
    // the grid or changes its columns clears the history, as it does everywhere.
    const int hidden = GetColCount(true) - GetColCount(false);
    const bool newRows = rows != GetRowCount();
    const bool newColumns = columns != GetColCount(true);
    if (newRows || newColumns)
        if (!SendMsg(emResize,
                     Longs({newRows ? rows : -1, newColumns ? std::max(0, columns - hidden) : -1})))
            return false;
    QRb next = properties;
    next.set(QRb(GetColCount(true)), gridcode::NumCols);
    next.set(QRb(GetRowCount()), gridcode::NumRows);
    if (!(next == m_rbGrid)) SendMsg(emGridProperties, next);
    // The messages marked the document modified; the save point decides after an undo.
    RefreshGrid(true, true, false, false);
    return true;
}

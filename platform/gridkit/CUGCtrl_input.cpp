// The control's input: keys and mouse in the grid area, moves of the current cell, selection,
// selected text and clipboard copy, and in-place editing through the editor.
#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMultiSelect.h"
#include "platform/gridkit/cell_text.h"
#include "platform/gridkit/clipboard_text.h"

#include "platform/fw/clipboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

namespace {
// The modifiers of the input event being handled (nested events keep the outer ones).
int g_eventDepth = 0;
Qt::KeyboardModifiers g_eventModifiers;

struct EventModifiers {
    explicit EventModifiers(Qt::KeyboardModifiers mods) : saved(g_eventModifiers) {
        g_eventModifiers = mods;
        ++g_eventDepth;
    }
    ~EventModifiers() {
        --g_eventDepth;
        g_eventModifiers = saved;
    }
    Qt::KeyboardModifiers saved;
};
} // namespace

Qt::KeyboardModifiers CUGCtrl::GetKeyModifiers() {
    return g_eventDepth > 0 ? g_eventModifiers : QGuiApplication::keyboardModifiers();
}

// ---- current cell ----

int CUGCtrl::MoveCurrentCellTo(int col, long row) {
    if (m_GI.m_numberCols <= 0 || m_GI.m_numberRows <= 0) return UG_ERROR;
    col = std::clamp(col, 0, m_GI.m_numberCols - 1);
    row = std::clamp<long>(row, 0, m_GI.m_numberRows - 1);
    const int oldCol = m_GI.m_currentCol;
    const long oldRow = m_GI.m_currentRow;
    if (col == oldCol && row == oldRow) return UG_SUCCESS;
    if (!GetDefDataSource()->OnCanMove(oldCol, oldRow, col, row) ||
        !OnCanMove(oldCol, oldRow, col, row))
        return UG_ERROR;
    if (m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF) m_multiSelect->OnKeyMove(col, row);
    LeaveCurrentCell();
    m_GI.m_currentCol = m_GI.m_dragCol = col;
    m_GI.m_currentRow = m_GI.m_dragRow = row;
    AdjustTopRow();
    AdjustLeftCol();
    OnCellChange(oldCol, col, oldRow, row);
    RedrawAll();
    return UG_SUCCESS;
}

// Tells the cell type of the current cell that the cell loses the focus.
void CUGCtrl::LeaveCurrentCell() {
    if (m_GI.m_currentCol < 0 || m_GI.m_currentRow < 0) return;
    CUGCell cell;
    if (GetCell(m_GI.m_currentCol, m_GI.m_currentRow, &cell) != UG_SUCCESS) return;
    GetCellType(cell.GetCellType())->OnKillFocus(m_GI.m_currentCol, m_GI.m_currentRow, &cell);
}

int CUGCtrl::GotoCell(int col, long row) {
    if (col < 0 || row < 0 || col >= m_GI.m_numberCols || row >= m_GI.m_numberRows) return UG_ERROR;
    return MoveCurrentCellTo(col, row);
}

void CUGCtrl::SetCurrentCellDirect(int col, long row) {
    m_GI.m_currentCol = m_GI.m_dragCol = col;
    m_GI.m_currentRow = m_GI.m_dragRow = row;
    RedrawAll();
}

void CUGCtrl::HideCurrentCell() {
    m_GI.m_currentCol = m_GI.m_dragCol = -1;
    m_GI.m_currentRow = m_GI.m_dragRow = -1;
}

int CUGCtrl::MoveCurrentRow(long delta) {
    const int col = std::max(0, m_GI.m_currentCol);
    return MoveCurrentCellTo(col, std::max<long>(0, m_GI.m_currentRow) + delta);
}

int CUGCtrl::MoveCurrentCol(int delta) {
    const long row = std::max<long>(0, m_GI.m_currentRow);
    return MoveCurrentCellTo(std::max(0, m_GI.m_currentCol) + delta, row);
}

int CUGCtrl::PageDown() {
    const int page = VisibleRows();
    SetTopRow(m_GI.m_topRow + page);
    return MoveCurrentRow(page);
}

int CUGCtrl::PageUp() {
    const int page = VisibleRows();
    SetTopRow(m_GI.m_topRow - page);
    return MoveCurrentRow(-page);
}

// ---- keys ----

int CUGCtrl::NavigationKey(int key, Qt::KeyboardModifiers mods) {
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // Shift+move extends the selection from the end of its block (where a mouse drag left it),
    // as the current cell then follows the block's end.
    const bool fromBlockEnd = shift && m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF &&
                              m_GI.m_dragCol >= 0 && m_GI.m_dragRow >= 0 &&
                              (key == VK_UP || key == VK_DOWN || key == VK_LEFT ||
                               key == VK_RIGHT || key == VK_HOME || key == VK_END);
    const int col = fromBlockEnd ? m_GI.m_dragCol : std::max(0, m_GI.m_currentCol);
    const long row = fromBlockEnd ? m_GI.m_dragRow : std::max<long>(0, m_GI.m_currentRow);
    switch (key) {
    case VK_UP:
        MoveCurrentCellTo(col, row - 1);
        return 1;
    case VK_DOWN:
        MoveCurrentCellTo(col, row + 1);
        return 1;
    case VK_LEFT:
        MoveCurrentCellTo(col - 1, row);
        return 1;
    case VK_RIGHT:
        MoveCurrentCellTo(col + 1, row);
        return 1;
    case VK_TAB: {
        // Shift+Tab and Shift+Enter go back without extending the selection.
        EventModifiers plain(mods & ~Qt::ShiftModifier);
        MoveCurrentCol(shift ? -1 : 1);
        return 1;
    }
    case VK_RETURN: {
        EventModifiers plain(mods & ~Qt::ShiftModifier);
        MoveCurrentRow(shift ? -1 : 1);
        return 1;
    }
    case VK_PRIOR:
        PageUp();
        return 1;
    case VK_NEXT:
        PageDown();
        return 1;
    case VK_HOME:
        MoveCurrentCellTo(0, ctrl ? 0 : row);
        return 1;
    case VK_END:
        MoveCurrentCellTo(m_GI.m_numberCols - 1, ctrl ? m_GI.m_numberRows - 1 : row);
        return 1;
    case VK_BACK:
        // Backspace starts editing the cell with its text cleared (Esc brings it back).
        if (StartEdit(0) == UG_SUCCESS) m_editCtrl->clear();
        return 1;
    case VK_F2:
        // F2 edits the cell's text with the caret at its end, the arrows moving the caret.
        if (StartEdit(0) == UG_SUCCESS) {
            m_editCtrl->moveCursor(QTextCursor::End);
            m_editCtrl->SetArrowsMoveCaret(true);
        }
        return 1;
    default:
        return 0;
    }
}

void CUGCtrl::HandleGridKey(QKeyEvent* event) {
    EventModifiers scope(event->modifiers());
    int key = UGVirtualKey(event->key());
    const int col = m_GI.m_currentCol;
    const long row = m_GI.m_currentRow;
    bool processed = false;
    CUGCellType* type = nullptr;
    if (col >= 0 && row >= 0) {
        CUGCell cell;
        GetCell(col, row, &cell);
        type = GetCellType(cell.GetCellType());
    }
    if (key != 0) {
        if (type && type->OnKeyDown(col, row, &key)) processed = true;
        OnKeyDown(&key, processed);
        if (key == 0) processed = true;
        if (!processed) processed = NavigationKey(key, event->modifiers()) != 0;
    }
    if (processed) return;
    // Characters: printable text, and Space whatever the modifiers make of its text.
    int ch = 0;
    if (event->key() == Qt::Key_Space)
        ch = ' ';
    else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        ch = int(event->text().toUcs4().value(0));
    if (ch == 0) return;
    bool charProcessed = type && type->OnCharDown(col, row, &ch);
    OnCharDown(&ch, charProcessed);
}

// ---- mouse ----

void CUGCtrl::HandleGridMouse(QMouseEvent* event) {
    EventModifiers scope(event->modifiers());
    const QPoint p = event->position().toPoint();
    int col = -1;
    long row = -1;
    const bool inCell = GetCellFromPoint(p.x(), p.y(), &col, &row) == UG_SUCCESS;
    QRect rect;
    if (inCell) GetCellRect(col, row, &rect);
    CUGCellType* type = nullptr;
    if (inCell) {
        CUGCell cell;
        GetCell(col, row, &cell);
        type = GetCellType(cell.GetCellType());
    }
    int& pressCol = m_pressCol;
    long& pressRow = m_pressRow;
    bool& dragSelecting = m_dragSelecting;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) {
            if (!m_CUGGrid->hasFocus()) m_CUGGrid->setFocus(Qt::MouseFocusReason);
            pressCol = col;
            pressRow = row;
            // A plain press makes the cell current first, so that a cell button acts on (and
            // its command reaches the program for) the cell it belongs to.
            const bool plainPress = inCell && !shift && !ctrl;
            if (plainPress && !ClickCell(col, row, false, false)) return;
            if (type && type->OnLClicked(col, row, 1, rect, p)) return;
            OnLClicked(col, row, 1, rect, p, false);
            if (!inCell) return;
            if (!plainPress && !ClickCell(col, row, ctrl, shift)) return;
            dragSelecting = true;
            RedrawAll();
        } else if (event->button() == Qt::RightButton) {
            DoRightClick(col, row, rect, p);
        }
        return;
    case QEvent::MouseMove: {
        const bool left = event->buttons() & Qt::LeftButton;
        if (type) type->OnMouseMove(col, row, p, left);
        if (left && dragSelecting && inCell && (col != m_GI.m_dragCol || row != m_GI.m_dragRow) &&
            m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF) {
            SetDragCell(col, row);
            m_multiSelect->OnMouseMove(col, row);
            RedrawAll();
        }
        return;
    }
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton) {
            dragSelecting = false;
            if (pressCol >= 0 && pressRow >= 0) {
                CUGCell cell;
                GetCell(pressCol, pressRow, &cell);
                QRect pressRect;
                GetCellRect(pressCol, pressRow, &pressRect);
                if (GetCellType(cell.GetCellType())
                        ->OnLClicked(pressCol, pressRow, 0, pressRect, p))
                    return;
            }
            OnLClicked(col, row, 0, rect, p, false);
        } else if (event->button() == Qt::RightButton) {
            OnRClicked(col, row, 0, rect, p, false);
        }
        return;
    case QEvent::MouseButtonDblClick:
        if (event->button() != Qt::LeftButton || !inCell) return;
        if (type && type->OnDClicked(col, row, rect, p)) return;
        OnDClicked(col, row, rect, p, false);
        return;
    default:
        return;
    }
}

// A left press on a cell: selects as the modifiers ask and moves the current cell there (Shift
// only moves the block's end); false when the source or the control refuses the move.
bool CUGCtrl::ClickCell(int col, long row, bool ctrl, bool shift) {
    if (!GetDefDataSource()->OnCanMove(m_GI.m_currentCol, m_GI.m_currentRow, col, row) ||
        !OnCanMove(m_GI.m_currentCol, m_GI.m_currentRow, col, row))
        return false;
    if (m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF)
        m_multiSelect->OnLClick(col, row, ctrl, shift);
    if (shift && m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF) {
        SetDragCell(col, row);
    } else {
        const int oldCol = m_GI.m_currentCol;
        const long oldRow = m_GI.m_currentRow;
        if (col != oldCol || row != oldRow) LeaveCurrentCell();
        m_GI.m_currentCol = m_GI.m_dragCol = col;
        m_GI.m_currentRow = m_GI.m_dragRow = row;
        if (col != oldCol || row != oldRow) OnCellChange(oldCol, col, oldRow, row);
    }
    RedrawAll();
    return true;
}

void CUGCtrl::DoRightClick(int col, long row, const QRect& rect, const QPoint& point) {
    OnRClicked(col, row, 1, rect, point, false);
    if (m_menu && !m_menu->isEmpty() && !m_GI.m_popupMenuActive &&
        StartMenu(col, row, point, UG_GRID))
        ShowKitMenu(col, row, m_CUGGrid->mapToGlobal(point), UG_GRID);
}

void CUGCtrl::ShowKitMenu(int col, long row, const QPoint& screenPoint, int section) {
    m_GI.m_popupMenuActive = true;
    QAction* chosen = m_menu->exec(screenPoint);
    m_GI.m_popupMenuActive = false;
    if (chosen) OnMenuCommand(col, row, section, chosen->data().toInt());
}

// ---- selection ----

int CUGCtrl::SelectRange(int startCol, long startRow, int endCol, long endRow) {
    if (std::max(startCol, endCol) >= m_GI.m_numberCols ||
        std::max(startRow, endRow) >= m_GI.m_numberRows)
        return UG_ERROR;
    if (m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF) {
        m_multiSelect->ClearAll();
        m_multiSelect->StartBlock(startCol, startRow);
        m_multiSelect->EndBlock(endCol, endRow);
    }
    SetDragCell(endCol, endRow);
    RedrawRange(startCol, startRow, endCol, endRow);
    return UG_SUCCESS;
}

void CUGCtrl::ClearSelections() {
    m_multiSelect->ClearAll();
    RedrawAll();
}

bool CUGCtrl::IsSelected(int col, long row) const {
    if (m_GI.m_multiSelectFlag == UG_MULTISELECT_OFF || m_multiSelect->IsSelectionEmpty())
        return col == m_GI.m_currentCol && row == m_GI.m_currentRow;
    return m_multiSelect->IsSelected(col, row);
}

int CUGCtrl::EnumFirstSelected(int* col, long* row) {
    if (m_GI.m_multiSelectFlag == UG_MULTISELECT_OFF || m_multiSelect->IsSelectionEmpty()) {
        m_enumStarted = false;
        if (m_GI.m_currentCol < 0 || m_GI.m_currentRow < 0) return UG_ERROR;
        *col = m_GI.m_currentCol;
        *row = m_GI.m_currentRow;
        return UG_SUCCESS;
    }
    m_enumStarted = true;
    return m_multiSelect->EnumFirstSelected(col, row);
}

int CUGCtrl::EnumNextSelected(int* col, long* row) {
    if (!m_enumStarted) return UG_ERROR;
    return m_multiSelect->EnumNextSelected(col, row);
}

namespace {
// A cell as the clipboard carries it: the characters it shows (a text that is not UTF-8 is
// shown as Windows-1252), quoted where it holds tabs or line ends.
std::string ClipboardCellOf(const std::string& text) {
    return UGClipboardCell(UGDisplayText(text).toStdString());
}
} // namespace

int CUGCtrl::CreateSelectedString(std::string& out, int option) {
    out.clear();
    int col = 0;
    long row = 0;
    if (EnumFirstSelected(&col, &row) != UG_SUCCESS) return UG_ERROR;
    int left = col, right = col;
    long top = row, bottom = row;
    if (m_GI.m_multiSelectFlag != UG_MULTISELECT_OFF)
        m_multiSelect->GetTotalRange(&left, &top, &right, &bottom);
    auto appendLine = [&](long r, const std::vector<std::string>& cells) {
        (void)r;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += '\t';
            out += cells[i];
        }
        out += "\r\n";
    };
    if (option & 1) {
        std::vector<std::string> heads;
        for (int c = left; c <= right; ++c)
            heads.push_back(ClipboardCellOf(QuickGetText(c, -1)));
        appendLine(-1, heads);
    }
    std::vector<std::string> line(right - left + 1);
    long lineRow = row;
    bool any = false;
    do {
        if (row != lineRow) {
            appendLine(lineRow, line);
            std::fill(line.begin(), line.end(), std::string());
            lineRow = row;
        }
        line[col - left] = ClipboardCellOf(QuickGetText(col, row));
        any = true;
    } while (EnumNextSelected(&col, &row) == UG_SUCCESS);
    if (any) appendLine(lineRow, line);
    return UG_SUCCESS;
}

int CUGCtrl::CopyToClipBoard(const std::string& text) {
    return fw::SetClipboardText(text) ? UG_SUCCESS : UG_ERROR;
}

// ---- editing ----

int CUGCtrl::StartEdit(int key) {
    return StartEdit(m_GI.m_currentCol, m_GI.m_currentRow, key);
}

int CUGCtrl::StartEdit(int col, long row, int key) {
    if (m_editInProgress || !m_editCtrl) return UG_ERROR;
    if (col < 0 || row < 0 || col >= m_GI.m_numberCols || row >= m_GI.m_numberRows) return UG_ERROR;
    if (col != m_GI.m_currentCol || row != m_GI.m_currentRow) {
        if (MoveCurrentCellTo(col, row) != UG_SUCCESS) return UG_ERROR;
    }
    CUGCell cell;
    GetCell(col, row, &cell);
    if (cell.GetReadOnly() || !GetCellType(cell.GetCellType())->CanTextEdit()) return UG_ERROR;
    QWidget* editor = m_editCtrl;
    if (!GetDefDataSource()->OnEditStart(col, row, &editor) || !OnEditStart(col, row, &editor))
        return UG_ERROR;
    m_editInProgress = true;
    m_editCol = col;
    m_editRow = row;
    m_editCtrl->setFont(cell.HasFont() ? cell.GetFont() : m_defFont);
    if (key)
        m_editCtrl->SetCellText(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1).toStdString());
    else
        m_editCtrl->SetCellText(cell.GetText());
    // Started by a character the caret follows it; otherwise the whole text is selected, so that
    // typing replaces it and the arrows, Home and End move the caret.
    m_editCtrl->moveCursor(QTextCursor::End);
    if (!key) m_editCtrl->selectAll();
    // Until the user asks to work in the text (F2, a click into it) the arrows move the cell.
    m_editCtrl->SetArrowsMoveCaret(false);
    PlaceEditor(col, row);
    m_editCtrl->show();
    m_editCtrl->setFocus(Qt::OtherFocusReason);
    RedrawCell(col, row);
    return UG_SUCCESS;
}

void CUGCtrl::PlaceEditor(int col, long row) {
    QRect rect;
    if (GetCellRect(col, row, &rect) != UG_SUCCESS) {
        m_editCtrl->move(-10000, -10000);
        return;
    }
    CUGCell cell;
    GetCell(col, row, &cell);
    GetCellType(cell.GetCellType())->GetEditArea(&rect);
    m_editCtrl->setGeometry(rect.adjusted(0, 0, -1, -1));
}

int CUGCtrl::EditCancel() {
    if (!m_editInProgress) return UG_ERROR;
    m_editInProgress = false;
    if (m_editCtrl) m_editCtrl->hide();
    m_CUGGrid->setFocus(Qt::OtherFocusReason);
    RedrawCell(m_editCol, m_editRow);
    return UG_SUCCESS;
}

bool CUGCtrl::GridAreaHadFocus() const {
    return m_editEndedByKey || m_CUGGrid->hasFocus() || (m_editCtrl && m_editCtrl->hasFocus());
}

// The kit's own end of an edit: both the source and the control must accept; the text is stored
// unless cancelled; a continue request moves on within the grid's bounds.
int CUGCtrl::EditCtrlFinished(const std::string& text, bool cancelled, bool continueFlag,
                              int continueCol, long continueRow) {
    const int col = m_editCol;
    const long row = m_editRow;
    if (!m_editInProgress) cancelled = true;
    if (!GetDefDataSource()->OnEditFinish(col, row, m_editCtrl, text, cancelled) ||
        !OnEditFinish(col, row, m_editCtrl, text, cancelled))
        return m_editInProgress ? 0 : 1;
    const bool hadFocus = GridAreaHadFocus();
    m_editInProgress = false;
    m_editCtrl->hide();
    if (!cancelled) QuickSetText(col, row, text);
    if (hadFocus) m_CUGGrid->setFocus(Qt::OtherFocusReason);
    if (continueFlag && hadFocus) {
        int newCol = std::clamp(continueCol, 0, std::max(0, m_GI.m_numberCols - 1));
        long newRow = std::clamp<long>(continueRow, 0, std::max<long>(0, m_GI.m_numberRows - 1));
        if (GetDefDataSource()->OnEditContinue(col, row, &newCol, &newRow) &&
            OnEditContinue(col, row, &newCol, &newRow))
            StartEdit(newCol, newRow, 0);
    }
    RedrawCell(col, row);
    return 1;
}

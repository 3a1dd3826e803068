// The grid control: setup, cell buttons, sizing commands, menus, keys, editing bookkeeping,
// switching data sources, selection copy and deletion. Find and replace are in
// CqVanduCugFind.cpp, column fitting in CqVanduCugFit.cpp.
#include "core/gridctl/CqVanduCug.h"

#include "core/gridctl/CqVanduCellType.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/gridctl/CqVanduGrid.h"
#include "core/gridctl/CqVanduGridEdit.h"
#include "core/gridctl/CqVanduMultiSelect.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/values/QRbl.h"
#include "platform/fw/document.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <QFontMetrics>

#include <algorithm>

KV_IMPLEMENT_DYNCREATE(CqVanduCug, CObject)

std::string CqVanduCug::m_sFindPrevious;
std::string CqVanduCug::m_sReplacePrevious;
long CqVanduCug::m_flagsFindPrevious = 3;
int CqVanduCug::m_nReplacements = 0;

CqVanduCug::CqVanduCug(QWidget* parent) : CUGCtrl(parent) {
    SetNewGridClass(new CqVanduGrid);
    SetNewMultiSelectClass(new CqVanduMultiSelect);
    m_flagsFindPrevious = 3;
}

CqVanduCug::~CqVanduCug() {
    if (m_CUGGrid) m_CUGGrid->ClearCtrl();
    if (m_pEdit) {
        m_pEdit->SetCtrl(nullptr);
        if (m_editCtrl == m_pEdit.get()) m_editCtrl = nullptr;
    }
    m_pCellTypeDateTime.reset();
    m_pCellTypeEllipsis.reset();
    m_pCellTypePlain.reset();
    m_pEdit.reset();
    m_pDataSource.reset();
}

CDocument* CqVanduCug::GetDocument() const {
    if (auto* view = qobject_cast<CView*>(parentWidget())) return view->GetDocument();
    return m_pView ? m_pView->GetDocument() : nullptr;
}

int CqVanduCug::AttachDataSource(std::unique_ptr<CUGDataSource> source) {
    m_pDataSource = std::move(source);
    const int index = AddDataSource(m_pDataSource.get());
    SetDefDataSource(index);
    SetGridUsingDataSource(index);
    return index;
}

bool CqVanduCug::RouteToDocument(unsigned id) {
    CDocument* doc = GetDocument();
    return doc && doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

void CqVanduCug::OnSetup() {
    m_pCellTypePlain = std::make_unique<CqVanduCellType>();
    m_nCellTypePlain = AddCellType(m_pCellTypePlain.get());
    m_pCellTypeDateTime = std::make_unique<CqVanduDateTimeCellType>();
    m_nCellTypeDateTime = AddCellType(m_pCellTypeDateTime.get());
    m_pCellTypeEllipsis = std::make_unique<CqVanduEllipsisCellType>();
    m_nCellTypeEllipsis = AddCellType(m_pCellTypeEllipsis.get());

    EnableJoins(false);
    EnableCellOverLap(false);
    SetMultiSelectMode(UG_MULTISELECT_CELL);
    SetVScrollMode(1);
    SetHScrollMode(1);
    SetUniformRowHeight(true);
    SetDoubleBufferMode(true);

    m_pEdit = std::make_unique<CqVanduGridEdit>();
    m_pEdit->SetCtrlId(IDC_GRID_EDIT);
    SetNewEditClass(m_pEdit.get());
}

// The ellipsis button: the corner cell opens the grid's properties (no data link) or its data
// link; any other cell asks the document to act on the current cell's button. A date cell's
// calendar writes the date in the form of the column's type, which the program knows.
int CqVanduCug::OnCellTypeNotify(long id, int col, long row, long msg, long param) {
    if (id == m_nCellTypeDateTime && msg == UGCT_DATETIMECUSTOMIZE) {
        const auto& columnType = CqVanduCugHost::Instance().columnOleDbType;
        auto* notify = reinterpret_cast<CqVanduDateTimeNotify*>(param);
        if (columnType && notify)
            if (const int type = columnType(this, col)) notify->nDataType = type;
        return 1;
    }
    if (id != m_nCellTypeEllipsis || msg != UGCT_ELLIPSISBUTTONCLICK) return 1;
    unsigned command = ID_CELL_BUTTON_CMD;
    if (col == -1 && row == -1) {
        CqVanduAgent* agent = nullptr;
        QRbl* link = nullptr;
        QRbl* columns = nullptr;
        QRbl* rows = nullptr;
        CqVanduAgentManager::Instance().GetDocumentData(GetDocument(), &agent, &link, &columns,
                                                        &rows);
        command = (link == nullptr || link->isempty()) ? ID_GRID_PROPERTIES_CMD : ID_DATA_LINK_CMD;
    }
    if (CqVanduCugHost::Instance().postCommand) CqVanduCugHost::Instance().postCommand(command);
    return 1;
}

void CqVanduCug::OnCB_LClicked(int updn, const QRect& rect, const QPoint& point, bool) {
    if (m_CUGCnrBtn->m_isSizing) return;
    if (updn == 0 && QWidget::mouseGrabber() != m_CUGCnrBtn) return;
    CUGCell cell;
    GetCell(-1, -1, &cell);
    if (!GetCellType(cell.GetCellType())->OnLClicked(-1, -1, updn, rect, point)) return;
    m_CUGCnrBtn->repaint();
    if (updn)
        m_CUGCnrBtn->grabMouse();
    else
        m_CUGCnrBtn->releaseMouse();
}

void CqVanduCug::OnColSized(int col, int* width) {
    CUGCtrl::OnColSized(col, width);
    CqVanduSizeCmd block{0, &col};
    CqVanduState guard(CqVanduState::esVoidCmd);
    CqVanduState::m_pVoidCmd = &block;
    RouteToDocument(ID_GRID_SIZE_CMD);
}

void CqVanduCug::OnRowSized(long row, int* height) {
    CUGCtrl::OnRowSized(row, height);
    CqVanduSizeCmd block{1, &row};
    CqVanduState guard(CqVanduState::esVoidCmd);
    CqVanduState::m_pVoidCmd = &block;
    RouteToDocument(ID_GRID_SIZE_CMD);
}

void CqVanduCug::OnRClicked(int col, long row, int updn, const QRect& rect, const QPoint& point,
                            bool processed) {
    CUGCtrl::OnRClicked(col, row, updn, rect, point, processed);
    if (updn != 0 || m_GI.m_popupMenuActive) return;
    OnContextMenu(m_CUGGrid->mapToGlobal(point));
}

// The menu key and clicks outside the grid area open the menu at the current cell.
void CqVanduCug::OnContextMenu(QWidget*, const QPoint&) {
    QRect rect;
    if (GetCellRect(GetCurrentCol(), GetCurrentRow(), &rect) != UG_SUCCESS) rect = QRect();
    OnContextMenu(m_CUGGrid->mapToGlobal(rect.center()));
}

void CqVanduCug::OnContextMenu(const QPoint& screenPoint) {
    if (CqVanduState::IsSet(CqVanduState::esStartup)) return;
    if (CqVanduCugHost::Instance().popupMenu)
        CqVanduCugHost::Instance().popupMenu(IDR_GRID_CONTEXT_MENU, screenPoint, this);
    update();
    m_CUGGrid->update();
}

void CqVanduCug::OnDClicked(int col, long row, const QRect&, const QPoint&, bool) {
    if (StartEdit(col, row, 0) == UG_ERROR)
        RouteToDocument(ID_CELL_NOEDIT_CMD);
    else
        m_pEdit->SetArrowsMoveCaret(true); // opened to work in the text
}

void CqVanduCug::OnTH_LClicked(int col, long, int updn, const QRect&, const QPoint&, bool) {
    if (!updn || col < 0 || col >= GetNumberCols() || GetNumberRows() <= 0) return;
    if (!CommitEdit()) return; // the text in the editor was refused: the cell stays
    // The column becomes current in the row that was (the first without one), and selected
    // whole, so that the commands of the current column take the column clicked.
    const long row = std::max<long>(0, GetCurrentRow());
    {
        const CqVanduState structure(CqVanduState::esGridStructureCmd);
        if (GotoCell(col, row) != UG_SUCCESS) return;
    }
    ClearSelections();
    SelectRange(col, 0, col, GetNumberRows() - 1);
    if (QWidget* area = GetGridArea()) area->setFocus(Qt::MouseFocusReason);
    RedrawAll();
}

void CqVanduCug::OnKeyDown(int* vcKey, bool processed) {
    if (processed) return;
    const Qt::KeyboardModifiers mods = GetKeyModifiers();
    const int key = *vcKey;
    if (key == VK_DELETE && !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        DeleteSelection();
        *vcKey = 0;
        return;
    }
    const bool movesKey =
        key == VK_CANCEL || key == VK_CONTROL || (key >= VK_PRIOR && key <= VK_DOWN);
    if (!movesKey || (mods & Qt::ShiftModifier)) return;
    // Continue from the current cell: the end of a mouse-drawn block no longer counts.
    const int dragCol = GetDragCol(), curCol = GetCurrentCol();
    const long dragRow = GetDragRow(), curRow = GetCurrentRow();
    if (!GetDefDataSource()->OnCanMove(dragCol, dragRow, curCol, curRow)) return;
    SetDragCell(curCol, curRow);
    if (dragCol != curCol) AdjustLeftCol();
    if (dragRow != curRow) AdjustTopRow();
}

void CqVanduCug::OnCharDown(int* vcKey, bool processed) {
    if (processed) return;
    const Qt::KeyboardModifiers mods = GetKeyModifiers();
    if (*vcKey == ' ' && (mods & (Qt::ShiftModifier | Qt::ControlModifier))) {
        if (StartEdit(0) == UG_SUCCESS) {
            m_pEdit->moveCursor((mods & Qt::ShiftModifier) ? QTextCursor::Start : QTextCursor::End);
            m_pEdit->SetArrowsMoveCaret(true);
        }
        return;
    }
    StartEdit(*vcKey);
}

int CqVanduCug::OnEditStart(int col, long row, QWidget**) {
    m_sEditStart = QuickGetText(col, row);
    m_bEditUnchanged = false;
    return 1;
}

int CqVanduCug::OnEditFinish(int, long, QWidget*, const std::string& text, bool cancelled) {
    EditCancel();
    m_bEditUnchanged = cancelled || text == m_sEditStart;
    return 1;
}

bool CqVanduCug::CommitEdit() {
    if (!IsEditing()) return true;
    if (CUGEdit* editor = GetEditCtrl()) editor->Finish(false, false, 0, 0);
    return !IsEditing() && !m_bEditRefused;
}

void CqVanduCug::OnDrawFocusRect(QPainter* painter, QRect* rect) {
    if (m_bFocusRect) CUGCtrl::OnDrawFocusRect(painter, rect);
}

// Ends an edit: an unchanged or cancelled text is never written back (no undo step, no recorded
// line); a request to continue wraps at the grid's edges.
int CqVanduCug::EditCtrlFinished(const std::string& text, bool cancelled, bool continueFlag,
                                 int continueCol, long continueRow) {
    const int col = m_editCol;
    const long row = m_editRow;
    const bool inProgress = m_editInProgress;
    if (!inProgress) cancelled = true;
    const bool hadFocus = GridAreaHadFocus();
    if (!GetDefDataSource()->OnEditFinish(col, row, m_editCtrl, text, cancelled) ||
        !OnEditFinish(col, row, m_editCtrl, text, cancelled))
        return m_editInProgress ? 0 : 1;
    if (m_bEditUnchanged) cancelled = true;
    const bool editorWider = m_editCtrl && m_editCtrl->width() > GetColWidth(col);
    if (m_editCtrl) m_editCtrl->hide();
    m_bEditRefused = !cancelled && QuickSetText(col, row, text) != UG_SUCCESS;

    if (m_GI.m_enableCellOverLap == 1 && !cancelled && !editorWider && col < GetNumberCols() - 1 &&
        QuickGetText(col + 1, row).empty()) {
        const QFontMetrics fm(m_editCtrl ? m_editCtrl->font() : GetDefFont());
        if (fm.horizontalAdvance(QString::fromStdString(text)) > GetColWidth(col)) RedrawAll();
    }

    m_editInProgress = false;
    if (continueFlag && hadFocus && GetNumberCols() > 0 && GetNumberRows() > 0) {
        int newCol = continueCol;
        long newRow = continueRow;
        bool ends = false;
        if (newCol < 0) {
            newCol = GetNumberCols() - 1;
            ends = true;
        } else if (newCol >= GetNumberCols()) {
            newCol = 0;
        }
        if (newRow < 0) {
            newRow = GetNumberRows() - 1;
        } else if (newRow >= GetNumberRows()) {
            newRow = 0;
            ends = true;
        }
        if (GetDefDataSource()->OnEditContinue(col, row, &newCol, &newRow) &&
            OnEditContinue(col, row, &newCol, &newRow)) {
            if (ends)
                GotoCell(newCol, newRow);
            else
                StartEdit(newCol, newRow, 0);
        }
    }
    if (hadFocus && !m_editInProgress) m_CUGGrid->setFocus(Qt::OtherFocusReason);
    RedrawCell(col, row);
    return 1;
}

void CqVanduCug::OnPostSetCell(int, long) {}

int CqVanduCug::StartMenu(int, long, const QPoint&, int) {
    return 0;
}

int CqVanduCug::SetGridUsingDataSource(int index) {
    CUGDataSource* source = GetDataSource(index);
    if (!source) return UG_ERROR;
    const int cols = source->GetNumCols();
    if (cols <= GetCurrentCol()) HideCurrentCell();
    if (cols > 0) {
        const bool wasOn = GetEnableUpdate();
        EnableUpdate(false);
        const int result = CUGCtrl::SetGridUsingDataSource(index);
        if (wasOn) EnableUpdate(true);
        return result;
    }
    SetDefDataSource(index);
    SetNumberCols(0, false);
    const long rows = source->GetNumRows();
    if (rows >= 0) SetNumberRows(rows, false);
    AdjustComponentSizes();
    return 0;
}

void CqVanduCug::FitRowHeading() {
    // Row numbers only grow in width with the row, so the last row's heading is the widest.
    if (GetSH_NumberCols() < 1 || GetNumberRows() <= 0) return;
    CUGCell heading;
    if (GetCell(-1, GetNumberRows() - 1, &heading) != UG_SUCCESS) return;
    CUGCellType* type = GetCellType(heading.GetCellType());
    if (!type) return;
    QSize size;
    type->GetBestSize(&size, &heading);
    const int needed = size.width() + 2; // the margin Auto Resize gives a column
    if (needed > GetColWidth(-1)) SetColWidth(-1, needed);
}

int CqVanduCug::SelectRange(int startCol, long startRow, int endCol, long endRow) {
    if (std::max(startCol, endCol) >= GetNumberCols() ||
        std::max(startRow, endRow) >= GetNumberRows())
        return 1;
    return CUGCtrl::SelectRange(startCol, startRow, endCol, endRow);
}

int CqVanduCug::CopySelected(int option) {
    std::string text;
    int result = CreateSelectedString(text, option);
    if (result == UG_SUCCESS) result = CopyToClipBoard(text);
    return result;
}

// Deletes every selected cell. Each cell that changes records its own line, so that the
// recorded script clears the same cells when it is run again.
void CqVanduCug::DeleteSelection() {
    int col = 0;
    long row = 0;
    for (int r = EnumFirstSelected(&col, &row); r == UG_SUCCESS; r = EnumNextSelected(&col, &row))
        DeleteCell(col, row);
    RedrawAll();
}

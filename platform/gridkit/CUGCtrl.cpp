// The control's components, data sources, cells, sizes, layout, scrolling and painting. Keys,
// mouse, selection and editing are in CUGCtrl_input.cpp, printing in CUGCtrl_print.cpp.
// Painting asks the data source only for the cells inside the visible area, so its cost does
// not depend on the number of rows.
#include "platform/gridkit/CUGCtrl.h"

#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGCheckBoxType.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

// These are static, so all controls of the program share one find dialog and its state. The
// QPointer becomes null by itself when the dialog is destroyed.
QPointer<CUGFindReplaceDialog> CUGCtrl::m_findReplaceDialog;
bool CUGCtrl::m_findDialogRunning = false;
bool CUGCtrl::m_findDialogStarted = false;
bool CUGCtrl::m_findInAllCols = false;

// Source number 0 is the built-in memory source, and the cell types are added in the order of
// their fixed numbers. The grid area and the headings must exist before anything calls
// AdjustComponentSizes or RedrawAll, which use them without a test.
CUGCtrl::CUGCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), m_multiSelect(std::make_unique<CUGMultiSelect>()),
      m_memSource(std::make_unique<CUGMem>()), m_normalCellType(std::make_unique<CUGCellType>()),
      m_checkBoxCellType(std::make_unique<CUGCheckBoxType>()) {
    m_dataSources.push_back(m_memSource.get());
    m_memSource->m_ctrl = this;
    // The kit's own numbers: 0 plain, 1 not offered (drawn plain), 2 check box.
    AddCellType(m_normalCellType.get());
    // The empty entry keeps number 1 occupied, so that the check box gets number 2; GetCellType
    // turns the null into type 0.
    m_cellTypes.push_back(nullptr);
    AddCellType(m_checkBoxCellType.get());
    m_multiSelect->SetCtrl(this);
    m_defFont = font();
    m_GI.m_sideHdgWidths.assign(1, m_GI.m_sideHdgWidth);
    SetNewGridClass(new CUGGrid);
    m_CUGTopHdg = new CUGTopHdg(this);
    m_CUGSideHdg = new CUGSideHdg(this);
    m_CUGCnrBtn = new CUGCnrBtn(this);
    setFrameStyle(QFrame::NoFrame);
}

CUGCtrl::~CUGCtrl() {
    // The grid area is a child widget, deleted by the base class after this class's members are
    // gone, so it must let go of the control now.
    if (m_CUGGrid) m_CUGGrid->ClearCtrl();
    if (m_editCtrl) m_editCtrl->SetCtrl(nullptr); // it must not report to a control going away
}

// Runs once, at the first show or at an earlier explicit call. The flag is set before OnSetup, so
// a call from within OnSetup returns at once. A default editor is made only if OnSetup installed
// none.
void CUGCtrl::CreateGrid() {
    if (m_created) return;
    m_created = true;
    OnSetup();
    if (!m_editCtrl) {
        m_ownEdit = std::make_unique<CUGEdit>();
        SetNewEditClass(m_ownEdit.get());
    }
    AdjustComponentSizes();
}

// The control owns the grid area from here on, as its viewport. The previous one is detached first
// because setViewport deletes it.
void CUGCtrl::SetNewGridClass(CUGGrid* grid) {
    if (!grid) return;
    if (m_CUGGrid) m_CUGGrid->ClearCtrl();
    grid->SetCtrl(this);
    setViewport(grid); // the scroll area takes the window and deletes the previous one
    m_CUGGrid = grid;
    // The grid area takes the keyboard focus itself (the scroll area would make itself the
    // viewport's focus proxy).
    grid->setFocusProxy(nullptr);
    setFocusProxy(grid);
    if (m_editCtrl) m_editCtrl->setParent(grid);
}

// Takes ownership and deletes the previous object. The new one receives the current mode, but no
// selection is carried over.
void CUGCtrl::SetNewMultiSelectClass(CUGMultiSelect* multiSelect) {
    if (!multiSelect) return;
    multiSelect->SetMode(m_GI.m_multiSelectFlag);
    multiSelect->SetCtrl(this);
    m_multiSelect.reset(multiSelect);
}

// The editor becomes a child of the grid area, so it is placed in the same coordinates that
// GetCellRect gives for data cells. It stays hidden until an edit starts.
void CUGCtrl::SetNewEditClass(CUGEdit* edit) {
    if (!edit) return;
    if (m_editCtrl && m_editCtrl != edit) m_editCtrl->hide();
    m_editCtrl = edit;
    edit->SetCtrl(this);
    edit->setParent(m_CUGGrid);
    edit->hide();
}

// ---- data sources and cell types ----

int CUGCtrl::AddDataSource(CUGDataSource* source) {
    // The list holds plain pointers, so the caller keeps the source alive as long as the control
    // uses it. The first source added gets number 1, after the built-in one.
    if (!source) return -1;
    source->m_ctrl = this;
    m_dataSources.push_back(source);
    return int(m_dataSources.size()) - 1;
}

CUGDataSource* CUGCtrl::GetDataSource(int index) const {
    return index >= 0 && index < int(m_dataSources.size()) ? m_dataSources[index] : nullptr;
}

int CUGCtrl::SetDefDataSource(int index) {
    if (!GetDataSource(index)) return UG_ERROR;
    m_defDataSource = index;
    return UG_SUCCESS;
}

// Unlike SetDefDataSource, this also takes over the source's column and row counts. Both are set
// without redraw, so layout and repaint happen once, when the two counts agree with the source.
int CUGCtrl::SetGridUsingDataSource(int index) {
    CUGDataSource* source = GetDataSource(index);
    if (!source) return UG_ERROR;
    m_defDataSource = index;
    SetNumberCols(source->GetNumCols(), false);
    SetNumberRows(source->GetNumRows(), false);
    AdjustComponentSizes();
    RedrawAll();
    return UG_SUCCESS;
}

// The number is the position in the list, so entries must not be removed or reordered. The type is
// not owned and holds a single m_ctrl, so one object cannot serve two controls.
int CUGCtrl::AddCellType(CUGCellType* type) {
    if (!type) return -1;
    type->m_ctrl = this;
    type->m_nID = int(m_cellTypes.size());
    m_cellTypes.push_back(type);
    return type->m_nID;
}

// Never returns null: a number out of range or the empty entry 1 gives the plain type, which the
// constructor put at 0. DrawCellAt relies on this.
CUGCellType* CUGCtrl::GetCellType(int index) const {
    CUGCellType* type =
        index >= 0 && index < int(m_cellTypes.size()) ? m_cellTypes[index] : nullptr;
    return type ? type : m_cellTypes[0];
}

// ---- cells ----

int CUGCtrl::GetCell(int col, long row, CUGCell* cell) {
    // The cell is built in layers: first a default (heading, column or grid), then what the data
    // source sets, and last the changes of OnGetCell.
    const bool heading = col < 0 || row < 0;
    if (heading)
        *cell = m_headingDefault;
    else if (col < int(m_colDefaults.size()) && m_colDefaults[col].first)
        *cell = m_colDefaults[col].second;
    else
        *cell = m_gridDefault;
    // The defaults are already in the cell at this point, so a caller that ignores the error still
    // holds a usable one. With 2 side heading columns, column -2 is valid and -3 is not.
    if (col >= m_GI.m_numberCols || row >= m_GI.m_numberRows || col < -m_GI.m_numberSideHdgCols ||
        row < -m_GI.m_numberTopHdgRows)
        return UG_ERROR;
    const int result = GetDefDataSource()->GetCell(col, row, cell);
    // Called whatever the source answered, so the application can supply a cell the source does
    // not know; the source's result is still the one returned.
    OnGetCell(col, row, cell);
    return result;
}

// Negative numbers pass through to the data source, so heading cells can be set this way, while
// DeleteCell refuses them.
int CUGCtrl::SetCell(int col, long row, CUGCell* cell) {
    if (col >= m_GI.m_numberCols || row >= m_GI.m_numberRows) return UG_ERROR;
    const int result = GetDefDataSource()->SetCell(col, row, cell);
    RedrawCell(col, row);
    return result;
}

int CUGCtrl::DeleteCell(int col, long row) {
    if (col < 0 || row < 0 || col >= m_GI.m_numberCols || row >= m_GI.m_numberRows) return UG_ERROR;
    const int result = GetDefDataSource()->DeleteCell(col, row);
    RedrawCell(col, row);
    return result;
}

std::string CUGCtrl::QuickGetText(int col, long row) {
    CUGCell cell;
    GetCell(col, row, &cell);
    return cell.GetText();
}

// Reading first keeps the cell's other properties. What goes back is the merged cell, so defaults
// and changes made by OnGetCell reach the data source too.
int CUGCtrl::QuickSetText(int col, long row, const std::string& text) {
    CUGCell cell;
    GetCell(col, row, &cell);
    cell.SetText(text);
    return SetCell(col, row, &cell);
}

void CUGCtrl::SetColDefault(int col, const CUGCell& cell) {
    if (col < 0) return;
    // Setting column 5 first makes six entries; 0 to 4 keep a false flag, so GetCell goes on using
    // the grid default for them.
    if (col >= int(m_colDefaults.size())) m_colDefaults.resize(col + 1);
    m_colDefaults[col] = {true, cell};
}

// ---- dimensions ----

int CUGCtrl::SetNumberCols(int cols, bool redraw) {
    if (cols < 0) return UG_ERROR;
    m_GI.m_numberCols = cols;
    m_GI.m_colWidths.resize(cols, m_GI.m_defColWidth);
    if (m_GI.m_currentCol >= cols) HideCurrentCell();
    // The first visible column must stay a valid index even when the scroll bars are not updated
    // here: with 3 columns left, 5 becomes 2, and with none it becomes 0.
    if (m_GI.m_leftCol >= std::max(cols, 1)) m_GI.m_leftCol = std::max(0, cols - 1);
    if (redraw) {
        AdjustComponentSizes();
        RedrawAll();
    }
    return UG_SUCCESS;
}

// The top row is not corrected here but by UpdateScrollBars, so after a call with redraw false the
// layout must follow before the grid is painted.
int CUGCtrl::SetNumberRows(long rows, bool redraw) {
    if (rows < 0) return UG_ERROR;
    m_GI.m_numberRows = rows;
    if (m_GI.m_currentRow >= rows) HideCurrentCell();
    if (redraw) {
        AdjustComponentSizes();
        RedrawAll();
    }
    return UG_SUCCESS;
}

int CUGCtrl::SetTH_NumberRows(int rows) {
    if (rows < 0) return UG_ERROR;
    m_GI.m_numberTopHdgRows = rows;
    AdjustComponentSizes();
    return UG_SUCCESS;
}

// The total in m_sideHdgWidth is the sum of the single widths and must be recomputed with them.
// Going from one column of 50 to three gives 50, 40 and 40, so 130.
int CUGCtrl::SetSH_NumberCols(int cols) {
    if (cols < 0) return UG_ERROR;
    m_GI.m_numberSideHdgCols = cols;
    m_GI.m_sideHdgWidths.resize(cols, 40);
    m_GI.m_sideHdgWidth = 0;
    for (int w : m_GI.m_sideHdgWidths)
        m_GI.m_sideHdgWidth += w;
    AdjustComponentSizes();
    return UG_SUCCESS;
}

int CUGCtrl::SetTH_Height(int height) {
    if (height < 0) return UG_ERROR;
    m_GI.m_topHdgHeight = height;
    AdjustComponentSizes();
    return UG_SUCCESS;
}

int CUGCtrl::SetSH_Width(int width) {
    if (width < 0) return UG_ERROR;
    // The difference goes to column -1, the one next to the data, which is the first entry. With
    // widths 50 and 40, asking for 120 makes them 80 and 40.
    if (!m_GI.m_sideHdgWidths.empty()) {
        const int others = m_GI.m_sideHdgWidth - m_GI.m_sideHdgWidths.front();
        m_GI.m_sideHdgWidths.front() = std::max(0, width - others);
    }
    m_GI.m_sideHdgWidth = width;
    AdjustComponentSizes();
    return UG_SUCCESS;
}

// Heading columns count outward from the data: -1 is entry 0, -2 is entry 1. Their width moves the
// grid area, so the whole layout is redone; a data column changes just the scroll range.
int CUGCtrl::SetColWidth(int col, int width) {
    if (width < 0) return UG_ERROR;
    if (col < 0) {
        const int index = -col - 1;
        if (index >= int(m_GI.m_sideHdgWidths.size())) return UG_ERROR;
        m_GI.m_sideHdgWidths[index] = width;
        m_GI.m_sideHdgWidth = 0;
        for (int w : m_GI.m_sideHdgWidths)
            m_GI.m_sideHdgWidth += w;
        AdjustComponentSizes();
        return UG_SUCCESS;
    }
    if (col >= m_GI.m_numberCols) return UG_ERROR;
    m_GI.m_colWidths[col] = width;
    UpdateScrollBars();
    RedrawAll();
    return UG_SUCCESS;
}

int CUGCtrl::GetColWidth(int col) const {
    if (col < 0) {
        const int index = -col - 1;
        return index < int(m_GI.m_sideHdgWidths.size()) ? m_GI.m_sideHdgWidths[index] : 0;
    }
    return col < m_GI.m_numberCols ? m_GI.m_colWidths[col] : m_GI.m_defColWidth;
}

// Existing columns keep their widths; the value applies to columns that SetNumberCols adds later.
int CUGCtrl::SetDefColWidth(int width) {
    if (width < 0) return UG_ERROR;
    m_GI.m_defColWidth = width;
    return UG_SUCCESS;
}

// All data rows share this height. Zero is refused because the painting loops advance by it and
// GetCellRect multiplies by it.
int CUGCtrl::SetDefRowHeight(int height) {
    if (height < 1) return UG_ERROR;
    m_GI.m_defRowHeight = height;
    UpdateScrollBars();
    RedrawAll();
    return UG_SUCCESS;
}

int CUGCtrl::SetLockRowNumber(int rows) {
    if (rows < 0) return UG_ERROR;
    m_GI.m_numLockRows = rows;
    // The scrolling part starts below the locked rows, so the top row may not be less than their
    // number; otherwise locked rows would be painted a second time.
    if (m_GI.m_topRow < rows) m_GI.m_topRow = rows;
    UpdateScrollBars();
    RedrawAll();
    return UG_SUCCESS;
}

void CUGCtrl::SetDefFont(const QFont& font) {
    m_defFont = font;
    RedrawAll();
}

// The mode is also kept in m_GI, from where SetNewMultiSelectClass gives it to a replacement.
// Changing the mode drops the present selection.
void CUGCtrl::SetMultiSelectMode(int mode) {
    m_GI.m_multiSelectFlag = mode;
    m_multiSelect->SetMode(mode);
    m_multiSelect->ClearAll();
}

// In mode 1 the grid follows the scroll bar's thumb while it is dragged; in other modes it moves
// when the thumb is released.
void CUGCtrl::SetVScrollMode(int mode) {
    m_GI.m_vScrollMode = mode;
    verticalScrollBar()->setTracking(mode == 1);
}

void CUGCtrl::SetHScrollMode(int mode) {
    m_GI.m_hScrollMode = mode;
    horizontalScrollBar()->setTracking(mode == 1);
}

void CUGCtrl::EnableExcelBorders(bool on) {
    m_GI.m_excelBorders = on;
    RedrawAll();
}

// ---- layout and scrolling ----

void CUGCtrl::AdjustComponentSizes() {
    const int sideW = m_GI.m_numberSideHdgCols > 0 ? m_GI.m_sideHdgWidth : 0;
    const int topH = m_GI.m_numberTopHdgRows > 0 ? m_GI.m_topHdgHeight : 0;
    // Changing the margins resizes the viewport at once. The flag makes viewportEvent ignore that
    // resize, since the headings and scroll bars are brought up to date just below.
    m_placing = true;
    setViewportMargins(sideW, topH, 0, 0);
    m_placing = false;
    PlaceHeadings();
    UpdateScrollBars();
    if (m_editInProgress) PlaceEditor(m_editCol, m_editRow);
    RedrawAll();
}

// The headings lie in the margins around the viewport. With a side width of 50 and a top height of
// 20 the viewport starts at (50, 20), so the corner lands at (0, 0) and each heading lines up with
// the grid area.
void CUGCtrl::PlaceHeadings() {
    const int sideW = m_GI.m_numberSideHdgCols > 0 ? m_GI.m_sideHdgWidth : 0;
    const int topH = m_GI.m_numberTopHdgRows > 0 ? m_GI.m_topHdgHeight : 0;
    const QRect vp = viewport()->geometry();
    m_CUGCnrBtn->setGeometry(vp.left() - sideW, vp.top() - topH, sideW, topH);
    m_CUGTopHdg->setGeometry(vp.left(), vp.top() - topH, vp.width(), topH);
    m_CUGSideHdg->setGeometry(vp.left() - sideW, vp.top(), sideW, vp.height());
    m_CUGCnrBtn->setVisible(sideW > 0 && topH > 0);
    m_CUGTopHdg->setVisible(topH > 0);
    m_CUGSideHdg->setVisible(sideW > 0);
}

// Counts whole rows below the locked ones, at least 1. A height of 205 with rows of 20 and 2
// locked leaves 165, so 8 rows; GetBottomRow rounds up instead.
int CUGCtrl::VisibleRows() const {
    const int h = std::max(1, m_GI.m_defRowHeight);
    const int free = m_CUGGrid->height() - m_GI.m_numLockRows * h;
    return std::max(1, free / h);
}

void CUGCtrl::UpdateScrollBars() {
    // Setting ranges and values calls scrollContentsBy; the flag makes it return, so that
    // half-updated positions are not taken over.
    m_syncingScroll = true;
    // The bar's value is the top row itself. With 100 rows and 8 visible the largest is 92, so
    // rows 92 to 99 fill the last page.
    const long maxTop = std::max<long>(m_GI.m_numLockRows, m_GI.m_numberRows - VisibleRows());
    m_GI.m_topRow = std::clamp<long>(m_GI.m_topRow, m_GI.m_numLockRows, maxTop);
    QScrollBar* v = verticalScrollBar();
    // Row numbers are long but the scroll bar takes int, hence the cap.
    v->setRange(m_GI.m_numLockRows, int(std::min<long>(maxTop, INT32_MAX)));
    v->setPageStep(VisibleRows());
    v->setSingleStep(1);
    v->setValue(int(m_GI.m_topRow));

    // Walks back from the last column while columns still fit whole. Five columns of 100 in a
    // width of 250: columns 4 and 3 fit, 2 does not, so the leftmost position is 3.
    int maxLeft = m_GI.m_numberCols - 1, used = 0;
    while (maxLeft >= 0 && used + m_GI.m_colWidths[maxLeft] <= m_CUGGrid->width())
        used += m_GI.m_colWidths[maxLeft--];
    maxLeft = std::max(0, maxLeft + 1);
    // A last column wider than the grid area stops the walk at once and leaves maxLeft one past
    // the end; the last column must still be reachable.
    if (maxLeft >= m_GI.m_numberCols) maxLeft = std::max(0, m_GI.m_numberCols - 1);
    m_GI.m_leftCol = std::clamp(m_GI.m_leftCol, 0, maxLeft);
    QScrollBar* hbar = horizontalScrollBar();
    hbar->setRange(0, maxLeft);
    // GetRightCol counts from m_leftCol, so this has to come after the clamp.
    hbar->setPageStep(std::max(1, GetRightCol() - m_GI.m_leftCol));
    hbar->setValue(m_GI.m_leftCol);
    m_syncingScroll = false;
}

// The distances are ignored, as the bars already hold the new row and column. Nothing is shifted
// on screen; the new cells are painted afresh and an open editor moves with its cell.
void CUGCtrl::scrollContentsBy(int, int) {
    if (m_syncingScroll) return;
    const long top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    if (top == m_GI.m_topRow && left == m_GI.m_leftCol) return;
    m_GI.m_topRow = top;
    m_GI.m_leftCol = left;
    if (m_editInProgress) PlaceEditor(m_editCol, m_editRow);
    RedrawAll();
}

// Any row may be passed, because UpdateScrollBars clamps it: with 92 as the largest top row, 500
// ends at 92. The editor is placed after that, from the final position.
int CUGCtrl::SetTopRow(long row) {
    m_GI.m_topRow = row;
    UpdateScrollBars();
    if (m_editInProgress) PlaceEditor(m_editCol, m_editRow);
    RedrawAll();
    return UG_SUCCESS;
}

int CUGCtrl::SetLeftCol(int col) {
    m_GI.m_leftCol = col;
    UpdateScrollBars();
    if (m_editInProgress) PlaceEditor(m_editCol, m_editRow);
    RedrawAll();
    return UG_SUCCESS;
}

void CUGCtrl::AdjustTopRow() {
    const long row = m_GI.m_currentRow;
    // Locked rows are in view at any scroll position. This also covers having no current row,
    // which is -1.
    if (row < m_GI.m_numLockRows) return;
    if (row < m_GI.m_topRow)
        SetTopRow(row);
    else if (row > m_GI.m_topRow + VisibleRows() - 1)
        SetTopRow(row - VisibleRows() + 1);
}

// Scrolls no further than needed. With columns of 100, a width of 250 and column 0 at the left,
// going to column 3 moves the left to 2. A column wider than the grid area ends up at the left
// edge itself.
void CUGCtrl::AdjustLeftCol() {
    const int col = m_GI.m_currentCol;
    if (col < 0) return;
    if (col < m_GI.m_leftCol) {
        SetLeftCol(col);
        return;
    }
    int left = m_GI.m_leftCol;
    auto rightEdge = [&](int from) {
        int x = 0;
        for (int c = from; c <= col; ++c)
            x += m_GI.m_colWidths[c];
        return x;
    };
    while (left < col && rightEdge(left) > m_CUGGrid->width())
        ++left;
    if (left != m_GI.m_leftCol) SetLeftCol(left);
}

// Includes a row that is only partly visible: 165 free pixels at 20 a row make 9, so from top row
// 10 the bottom is 18. With no rows the result is -1.
long CUGCtrl::GetBottomRow() const {
    const int h = std::max(1, m_GI.m_defRowHeight);
    const int free = m_CUGGrid->height() - m_GI.m_numLockRows * h;
    const long last = m_GI.m_topRow + std::max(1, (free + h - 1) / h) - 1;
    return std::min(last, m_GI.m_numberRows - 1);
}

// The column that reaches or crosses the right edge counts as visible: columns of 100 in a width
// of 250 give column 2 from column 0. With no columns the result is -1.
int CUGCtrl::GetRightCol() const {
    int x = 0, col = m_GI.m_leftCol;
    while (col < m_GI.m_numberCols) {
        x += m_GI.m_colWidths[col];
        if (x >= m_CUGGrid->width()) break;
        ++col;
    }
    return std::min(col, m_GI.m_numberCols - 1);
}

// The outermost heading column has the lowest number and starts at 0. If -2 is 40 wide, -1 starts
// at 40.
int CUGCtrl::SideHdgColLeft(int col) const {
    int x = 0;
    for (int c = -m_GI.m_numberSideHdgCols; c < col; ++c)
        x += GetColWidth(c);
    return x;
}

// The rectangle is relative to the widget that paints the cell: the grid area, a heading or the
// corner. Cells scrolled off at the left or top give an error and leave rect untouched, while
// those past the right or bottom edge still get a rectangle.
int CUGCtrl::GetCellRect(int col, long row, QRect* rect) const {
    const int h = m_GI.m_defRowHeight;
    int x = 0, w = 0, y = 0, height = h;
    if (col < 0) {
        if (col < -m_GI.m_numberSideHdgCols) return UG_ERROR;
        x = SideHdgColLeft(col);
        w = GetColWidth(col);
    } else {
        if (col >= m_GI.m_numberCols || col < m_GI.m_leftCol) return UG_ERROR;
        for (int c = m_GI.m_leftCol; c < col; ++c)
            x += m_GI.m_colWidths[c];
        w = m_GI.m_colWidths[col];
    }
    if (row < 0) {
        if (row < -m_GI.m_numberTopHdgRows) return UG_ERROR;
        height = m_GI.m_topHdgHeight / std::max(1, m_GI.m_numberTopHdgRows);
        y = (m_GI.m_numberTopHdgRows + int(row)) * height;
    } else if (row < m_GI.m_numLockRows) {
        y = int(row) * h;
    } else {
        if (row >= m_GI.m_numberRows || row < m_GI.m_topRow) return UG_ERROR;
        // Locked rows take the first places on screen. With 2 locked and top row 10, row 12 is at
        // place 4, so y is 80 for rows of 20.
        const long offset = m_GI.m_numLockRows + (row - m_GI.m_topRow);
        // Rows this far below the view count as not shown, which keeps y well inside the range of
        // int.
        if (offset * h > 1000000) return UG_ERROR;
        y = int(offset) * h;
    }
    *rect = QRect(x, y, w, height);
    return UG_SUCCESS;
}

// The reverse of GetCellRect for data cells: with rows of 20, 2 locked and top row 10, y 85 is
// place 4 and so row 12. Columns of width 0 are passed over. On an error col and row are not
// written.
int CUGCtrl::GetCellFromPoint(int x, int y, int* col, long* row) const {
    const int h = std::max(1, m_GI.m_defRowHeight);
    if (x < 0 || y < 0) return UG_ERROR;
    const long index = y / h;
    const long r = index < m_GI.m_numLockRows ? index : m_GI.m_topRow + index - m_GI.m_numLockRows;
    int c = m_GI.m_leftCol, left = 0;
    while (c < m_GI.m_numberCols && left + m_GI.m_colWidths[c] <= x)
        left += m_GI.m_colWidths[c++];
    if (c >= m_GI.m_numberCols || r >= m_GI.m_numberRows) return UG_ERROR;
    *col = c;
    *row = r;
    return UG_SUCCESS;
}

void CUGCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    AdjustComponentSizes();
}

void CUGCtrl::showEvent(QShowEvent* event) {
    // Setup comes before the base class handles the show, so the first painting already has the
    // application's sizes and sources.
    CreateGrid();
    QAbstractScrollArea::showEvent(event);
}

bool CUGCtrl::viewportEvent(QEvent* event) {
    // The grid area handles its own painting, input and focus; only the wheel scrolls here.
    if (event->type() == QEvent::Wheel) return QAbstractScrollArea::viewportEvent(event);
    // The grid area changes size without the control when a scroll bar comes or goes.
    if (event->type() == QEvent::Resize && !m_placing && m_CUGGrid) {
        PlaceHeadings();
        UpdateScrollBars();
    }
    // False lets the event go on to the grid area's own handlers.
    return false;
}

void CUGCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting keeps the event from going on to the parent widget.
    event->accept();
    OnContextMenu(this, event->globalPos());
}

void CUGCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    m_CUGGrid->setFocus();
}

// ---- redraw ----

void CUGCtrl::EnableUpdate(bool on) {
    m_GI.m_enableUpdate = on;
    if (on) {
        m_GI.m_updatePending = false;
        RedrawAll();
    }
}

// The updates are only scheduled, so several calls in a row end in one painting. While updates are
// off the request is just noted.
void CUGCtrl::RedrawAll() {
    if (!m_GI.m_enableUpdate) {
        m_GI.m_updatePending = true;
        return;
    }
    m_CUGGrid->update();
    m_CUGTopHdg->update();
    m_CUGSideHdg->update();
    m_CUGCnrBtn->update();
}

void CUGCtrl::RedrawCell(int col, long row) {
    if (!m_GI.m_enableUpdate) {
        m_GI.m_updatePending = true;
        return;
    }
    QRect rect;
    // A cell scrolled out of view has no rectangle and needs no repaint.
    if (GetCellRect(col, row, &rect) != UG_SUCCESS) return;
    if (col < 0 && row < 0)
        m_CUGCnrBtn->update(rect);
    else if (row < 0)
        m_CUGTopHdg->update(rect);
    else if (col < 0)
        m_CUGSideHdg->update(rect);
    else
        m_CUGGrid->update(rect.adjusted(-2, -2, 2, 2));
}

void CUGCtrl::RedrawRange(int startCol, long startRow, int endCol, long endRow) {
    if (!m_GI.m_enableUpdate) {
        m_GI.m_updatePending = true;
        return;
    }
    // The corners may come in any order. Limiting the rows to those in view keeps a huge selection
    // cheap: with rows 10 to 18 showing, a range from 12 to 1000000 redraws 12 to 18.
    const long top = std::max(std::min(startRow, endRow), m_GI.m_topRow);
    const long bottom = std::min(std::max(startRow, endRow), GetBottomRow());
    // Locked rows lie above the top row and would be lost by the limit, so a range touching them
    // repaints the whole grid area, as does a very tall one.
    if (std::min(startRow, endRow) < m_GI.m_numLockRows || bottom - top > 200) {
        m_CUGGrid->update();
        return;
    }
    for (long r = top; r <= bottom; ++r)
        for (int c = std::min(startCol, endCol); c <= std::max(startCol, endCol); ++c)
            RedrawCell(c, r);
}

void CUGCtrl::RedrawCol(int) {
    RedrawAll();
}
void CUGCtrl::RedrawRow(long) {
    RedrawAll();
}

// ---- painting ----

void CUGCtrl::DrawCellAt(QPainter* painter, int col, long row, const QRect& rect, bool heading) {
    CUGCell cell;
    GetCell(col, row, &cell);
    CUGCellType* type = GetCellType(cell.GetCellType());
    const bool current = !heading && col == m_GI.m_currentCol && row == m_GI.m_currentRow;
    const bool selected = !heading && IsSelected(col, row);
    type->OnDraw(painter, rect, col, row, &cell, selected ? 1 : 0, current ? 1 : 0);
}

// The area must be the whole grid area and not just the part to refresh: cells are laid out from
// (0, 0) and only its width and height limit the loops. Locked rows come first, then the rows from
// the top row on.
void CUGCtrl::PaintCells(QPainter* painter, const QRect& area) {
    painter->fillRect(area, QColor(0xff, 0xff, 0xff));
    const int h = m_GI.m_defRowHeight;
    const int width = area.width(), height = area.height();
    auto paintRow = [&](long row, int y) {
        int x = 0;
        for (int col = m_GI.m_leftCol; col < m_GI.m_numberCols && x < width; ++col) {
            const int w = m_GI.m_colWidths[col];
            if (w > 0) DrawCellAt(painter, col, row, QRect(x, y, w, h), false);
            x += w;
        }
    };
    int y = 0;
    for (long row = 0; row < m_GI.m_numLockRows && row < m_GI.m_numberRows && y < height; ++row) {
        paintRow(row, y);
        y += h;
    }
    for (long row = m_GI.m_topRow; row < m_GI.m_numberRows && y < height; ++row) {
        paintRow(row, y);
        y += h;
    }
    // The current cell is framed with and without the focus (a find dialog in front still shows
    // the cell it found); the frame is strong only while the grid area has the focus. Without a
    // current cell (column and row -1) nothing is framed.
    QRect focus;
    if (!m_editInProgress && m_GI.m_currentCol >= 0 && m_GI.m_currentRow >= 0 &&
        GetCellRect(m_GI.m_currentCol, m_GI.m_currentRow, &focus) == UG_SUCCESS)
        OnDrawFocusRect(painter, &focus);
}

void CUGCtrl::PaintHeadingCell(QPainter* painter, int col, long row, const QRect& rect) {
    DrawCellAt(painter, col, row, rect, true);
}

void CUGCtrl::PaintTopHeading(QPainter* painter, const QRect& area) {
    painter->fillRect(area, QColor(0xf0, 0xf0, 0xf0));
    const int rows = m_GI.m_numberTopHdgRows;
    if (rows <= 0) return;
    // This division must match the one in GetCellRect, or single heading cells would be refreshed
    // in the wrong place. A height of 45 for 2 rows gives 22 each and leaves one pixel of
    // background.
    const int h = m_GI.m_topHdgHeight / rows;
    for (int r = -rows; r < 0; ++r) {
        int x = 0;
        const int y = (rows + r) * h;
        for (int col = m_GI.m_leftCol; col < m_GI.m_numberCols && x < area.width(); ++col) {
            const int w = m_GI.m_colWidths[col];
            if (w > 0) PaintHeadingCell(painter, col, r, QRect(x, y, w, h));
            x += w;
        }
    }
}

// Goes through the rows in the same order and with the same height as PaintCells, which keeps each
// heading beside its row.
void CUGCtrl::PaintSideHeading(QPainter* painter, const QRect& area) {
    painter->fillRect(area, QColor(0xf0, 0xf0, 0xf0));
    const int h = m_GI.m_defRowHeight;
    auto paintRow = [&](long row, int y) {
        for (int c = -m_GI.m_numberSideHdgCols; c < 0; ++c)
            PaintHeadingCell(painter, c, row, QRect(SideHdgColLeft(c), y, GetColWidth(c), h));
    };
    int y = 0;
    for (long row = 0; row < m_GI.m_numLockRows && row < m_GI.m_numberRows; ++row, y += h)
        paintRow(row, y);
    for (long row = m_GI.m_topRow; row < m_GI.m_numberRows && y < area.height(); ++row, y += h)
        paintRow(row, y);
}

// The corner is one cell, (-1, -1), drawn over the whole area however many heading rows and
// columns there are.
void CUGCtrl::PaintCorner(QPainter* painter, const QRect& area) {
    painter->fillRect(area, QColor(0xf0, 0xf0, 0xf0));
    if (m_GI.m_numberSideHdgCols > 0 && m_GI.m_numberTopHdgRows > 0)
        PaintHeadingCell(painter, -1, -1, area);
}

void CUGCtrl::OnDrawFocusRect(QPainter* painter, QRect* rect) {
    const bool focused = m_CUGGrid->m_hasFocus || m_CUGGrid->hasFocus();
    painter->setBrush(Qt::NoBrush);
    if (focused) {
        // The 2-pixel pen reaches one pixel to each side of its line, so the inset of 1 keeps the
        // frame within the cell.
        painter->setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
        painter->drawRect(rect->adjusted(1, 1, -1, -1));
    } else {
        // A rectangle drawn with a 1-pixel pen is one pixel larger than its size, so taking off 2
        // leaves the cell's last pixel row and column free.
        painter->setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        painter->drawRect(rect->adjusted(0, 0, -2, -2));
    }
}

int CUGCtrl::OnCellTypeNotify(long, int, long, long, long) {
    return 1;
}
void CUGCtrl::OnCB_LClicked(int, const QRect&, const QPoint&, bool) {}
void CUGCtrl::OnContextMenu(QWidget*, const QPoint&) {}

// The menu is made with the first item. The id is stored as the action's data, so a chosen action
// can be traced back to it.
void CUGCtrl::AddMenuItem(int id, const std::string& text) {
    if (!m_menu) m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QString::fromStdString(text))->setData(id);
}

void CUGCtrl::EmptyMenu() {
    if (m_menu) m_menu->clear();
}

// The search is the default data source's own work, so the meaning of the flags and the order of
// the cells depend on that source.
int CUGCtrl::FindFirst(const std::string& text, int* col, long* row, long flags) {
    return GetDefDataSource()->FindFirst(text, col, row, flags);
}

int CUGCtrl::FindNext(const std::string& text, int* col, long* row, long flags) {
    return GetDefDataSource()->FindNext(text, col, row, flags);
}

// ---- sizes set by the user dragging a heading edge ----

void CUGCtrl::ApplyColWidthFromUser(int col, int width) {
    SetColWidth(col, width);
    int asked = width;
    OnColSized(col, &asked);
    if (asked != width) SetColWidth(col, asked);
}

// Dragging one row's edge changes the height of all rows, as there is no height per row.
// OnRowSized can correct the value in the same way as for columns.
void CUGCtrl::ApplyRowHeightFromUser(long row, int height) {
    SetDefRowHeight(height);
    int asked = height;
    OnRowSized(row, &asked);
    if (asked != height) SetDefRowHeight(asked);
}

// The change goes to heading column -1, as SetSH_Width does it; no handler is asked here.
void CUGCtrl::ApplySideWidthFromUser(int width) {
    SetSH_Width(width);
}

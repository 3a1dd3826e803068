// The grid document's model: construction, the per-column caches and the cell cursor, the two
// column numberings, cell and row access, the formula state, selections, refresh, grid
// properties applied to the control, and the dimensions of new and loaded grids.
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/text/str_helpers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_codes.h"
#include "grid/grid_file.h"
#include "grid/grid_limits.h"
#include "grid/grid_lists.h"
#include "oledb/qOleDbTypeInfo.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGDataSource.h"
#include "script/docs/peer_link.h"

#include "app/CqVanduApp.h"

#include <algorithm>
#include <malloc.h>

using namespace gridedit;

KV_IMPLEMENT_DYNCREATE(CqVanduGridDoc, CqVanduDoc)

CqVanduGridDoc::CqVanduGridDoc() {
    init(&m_pCmdPipe);
    MapGridCommands();
    MapTableCommands();
    MapFindCommands();
}

namespace {

// Freed rows stay with the allocator until it is asked to give its free pages back; a closed
// grid of a million rows would otherwise keep the process at its size.
void ReturnFreedMemory() {
    malloc_trim(0);
}

} // namespace

CqVanduGridDoc::~CqVanduGridDoc() {
    // The pipe lives in this object: leave it before the member goes.
    init(nullptr);
    // The rows and the undo history go now, and their memory back to the system with them.
    m_rblRows = QRbl();
    m_pCmdPipe.reset();
    ReturnFreedMemory();
}

CView* CqVanduGridDoc::GetGridView() {
    if (!m_pGridView) m_pGridView = GetFirstView();
    return m_pGridView;
}

// ---- Caches and cursor ------------------------------------------------------------------

void CqVanduGridDoc::RebuildCache(bool force, int knownRows) {
    if (!m_bGridReady) return;
    CqVanduCellCache& c = m_cache;
    const bool wasValid = c.bColumnsValid && c.bCellValid;
    if (!c.bColumnsValid) {
        // Counting walks every row: a count the caller has just made is taken as it is.
        c.nRows = knownRows >= 0 ? knownRows : m_rblRows.count();
        c.nColumns = m_rblColumns.count();
        const auto n = static_cast<size_t>(c.nColumns);
        c.abHidden.assign(n, 0);
        c.asLabel.assign(n, {});
        c.awValueCode.assign(n, 0);
        c.anOleDbType.assign(n, 0);
        c.anFormulaType.assign(n, 0);
        c.asFormula.assign(n, {});
        c.anListPos.clear();
        int i = 0;
        gridlists::ForEachChain(m_rblColumns, [&](const resbuf* column) {
            c.abHidden[i] = gridlists::CodeInt(column, colcode::Hidden, 0) != 0;
            c.asLabel[i] = gridlists::CodeText(column, colcode::Label);
            c.anFormulaType[i] =
                static_cast<int>(gridlists::CodeInt(column, colcode::FormulaType, 0));
            c.asFormula[i] = gridlists::CodeText(column, colcode::Formula);
            c.anOleDbType[i] = static_cast<int>(gridlists::CodeInt(column, colcode::Type, 0));
            c.awValueCode[i] =
                c.anOleDbType[i] != 0
                    ? static_cast<short>(qOleDbTypeGetInfo(c.anOleDbType[i], false)->code())
                    : 0;
            if (!c.abHidden[i]) c.anListPos.push_back(i);
            ++i;
        });
        c.nVisibleColumns = static_cast<int>(c.anListPos.size());
        c.bColumnsValid = true;
    }
    if (force || !wasValid) {
        c.bCellValid = false;
        c.nRow = c.nColumn = -2;
        c.pRowValues = c.pValue = nullptr;
    }
}

void CqVanduGridDoc::InvalidateCell() {
    CqVanduCellCache& c = m_cache;
    ForgetFormulaResults(); // a list is about to change
    c.bCellValid = false;
    c.nRow = c.nColumn = -2;
    c.nDataColumn = -1;
    c.pRowValues = c.pValue = nullptr;
    m_pRowNode = nullptr;
    m_nRowCursor = -1;
}

rblist* CqVanduGridDoc::RowNode(int row) {
    rblist* head = m_rblRows.getrbl();
    const int count = m_cache.nRows;
    if (!head || row < 0 || row >= count) return nullptr;
    // Step from whichever known node is nearest: the last one, the head or the tail.
    int from = 0;
    rblist* node = head;
    if (count - 1 - row < row) {
        from = count - 1;
        node = head->prev;
    }
    if (m_pRowNode && m_nRowCursor >= 0 && std::abs(m_nRowCursor - row) < std::abs(from - row)) {
        from = m_nRowCursor;
        node = m_pRowNode;
    }
    for (; from < row; ++from)
        node = node->next;
    for (; from > row; --from)
        node = node->prev;
    m_pRowNode = node;
    m_nRowCursor = row;
    return node;
}

bool CqVanduGridDoc::PositionCursor(int column, int row) {
    CqVanduCellCache& c = m_cache;
    if (!m_bGridReady || c.bBusy || column < -2 || row < -2) return false;
    RebuildCache(false);
    if (c.bCellValid && c.nColumn == column && c.nRow == row) return true;
    struct Busy {
        bool& b;
        explicit Busy(bool& f) : b(f) { b = true; }
        ~Busy() { b = false; }
    } busy(c.bBusy);

    const int previousColumn = c.nColumn;
    const int previousRow = c.nRow;
    const int previousListPos = c.nDataColumn;
    resbuf* previousValue = c.pValue;
    c.bCellValid = false;
    c.pRowValues = c.pValue = nullptr;
    c.nDataColumn = -1;
    if (column >= 0 && row >= 0) {
        if (row >= c.nRows || column >= c.nVisibleColumns) {
            c.nRow = c.nColumn = -2;
            return false;
        }
        rblist* node = RowNode(row);
        c.pRowValues = node->rb;
        const int listPos = c.anListPos[static_cast<size_t>(column)];
        if (previousRow == row && previousColumn + 1 == column && previousValue &&
            previousListPos >= 0 && previousListPos < listPos) {
            // The next column of the same row: a few steps from the last value.
            resbuf* v = previousValue;
            for (int k = previousListPos; v && k < listPos; ++k)
                v = v->rbnext;
            c.pValue = v;
        } else {
            c.pValue = rbfindnth(node->rb, listPos);
        }
        c.nDataColumn = listPos;
    } else if (column >= 0 && column < c.nVisibleColumns) {
        c.nDataColumn = c.anListPos[static_cast<size_t>(column)];
    }
    c.nRow = row;
    c.nColumn = column;
    c.bCellValid = LoadCell();
    return c.bCellValid;
}

int CqVanduGridDoc::ValueCodeOfColumn(int listPos) {
    RebuildCache(false);
    if (listPos < 0 || listPos >= m_cache.nColumns) return 0;
    return m_cache.awValueCode[static_cast<size_t>(listPos)];
}

// ---- Numbering and access ----------------------------------------------------------------

int CqVanduGridDoc::GetRowCount() {
    RebuildCache(false);
    return m_cache.nRows;
}

int CqVanduGridDoc::GetColCount(bool all) {
    RebuildCache(false);
    return all ? m_cache.nColumns : m_cache.nVisibleColumns;
}

int CqVanduGridDoc::ListPosFromGridCol(int n) {
    RebuildCache(false);
    if (n < 0 || n >= m_cache.nVisibleColumns) return -1;
    return m_cache.anListPos[static_cast<size_t>(n)];
}

int CqVanduGridDoc::GridColFromListPos(int n) {
    RebuildCache(false);
    if (n < 0 || n >= m_cache.nColumns) return -1;
    int visible = 0;
    for (int i = 0; i <= n; ++i)
        if (!m_cache.abHidden[static_cast<size_t>(i)]) ++visible;
    return visible - 1;
}

int CqVanduGridDoc::ListPosFromLabel(const std::string& label) const {
    if (!m_rblColumns.propfind(QRb(colcode::Label, label), colcode::Label)) return -1;
    return m_rblColumns.getindex();
}

int CqVanduGridDoc::GridColFromLabel(const std::string& label) {
    RebuildCache(false);
    for (int g = 0; g < m_cache.nVisibleColumns; ++g)
        if (strieq(m_cache.asLabel[static_cast<size_t>(m_cache.anListPos[g])].c_str(),
                   label.c_str()))
            return g;
    return -1;
}

QRb CqVanduGridDoc::GetCellValue(int column, int row, bool text) {
    CqVanduCellCache& c = m_cache;
    // Asked from inside a positioning (a formula reading another cell while this one is
    // formatted): the cursor and the cell being made are put back afterwards.
    struct Saved {
        int nRow, nColumn, nDataColumn;
        resbuf *pRowValues, *pValue;
        bool bCellValid;
        CUGCell cell;
        rblist* node;
        int rowCursor;
    };
    std::unique_ptr<Saved> saved;
    if (c.bBusy) {
        saved.reset(new Saved{c.nRow, c.nColumn, c.nDataColumn, c.pRowValues, c.pValue,
                              c.bCellValid, *c.pCell, m_pRowNode, m_nRowCursor});
        c.bBusy = false;
    }
    QRb result;
    short code = RTNONE;
    if (CUGCell* cell = GetCell(column, row, &code)) {
        if (text)
            result = QRb(cell->GetText());
        else if (c.pValue)
            result = QRb::fromChain(rbdup1(c.pValue));
    }
    if (saved) {
        c.nRow = saved->nRow;
        c.nColumn = saved->nColumn;
        c.nDataColumn = saved->nDataColumn;
        c.pRowValues = saved->pRowValues;
        c.pValue = saved->pValue;
        c.bCellValid = saved->bCellValid;
        *c.pCell = saved->cell;
        m_pRowNode = saved->node;
        m_nRowCursor = saved->rowCursor;
        c.bBusy = true;
    }
    return result;
}

QRb CqVanduGridDoc::GetRow(int row) const {
    if (row < 0 || row >= m_rblRows.count()) return QRb();
    return m_rblRows.getat(row);
}

bool CqVanduGridDoc::SetRow(int row, const QRb& values) {
    if (row < 0 || row >= m_rblRows.count()) return false;
    InvalidateCell();
    m_rblRows.setat(row, values);
    return true;
}

CUGCell* CqVanduGridDoc::GetCell(int column, int row, short* code) {
    if (!PositionCursor(column, row)) {
        if (code) *code = RTNONE;
        return nullptr;
    }
    if (code) *code = m_cache.pValue ? m_cache.pValue->restype : short(RTNONE);
    return m_cache.pCell.get();
}

bool CqVanduGridDoc::GetCurrentCell(int* column, long* row, int* formulaType) {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return false;
    const int c = ctrl->GetCurrentCol();
    const long r = ctrl->GetCurrentRow();
    if (c < 0 || r < 0) return false;
    if (column) *column = c;
    if (row) *row = r;
    if (formulaType) {
        *formulaType = 0;
        if (PositionCursor(c, static_cast<int>(r))) *formulaType = GetFormulaType(nullptr, false);
    }
    return true;
}

void CqVanduGridDoc::SetFormulaState(int state) {
    m_nFormulaState = state;
    if (state == 0)
        m_rbGrid.del(gridcode::FormulaState);
    else
        m_rbGrid.set(QRb(state), gridcode::FormulaState);
}

// ---- Selections --------------------------------------------------------------------------

int CqVanduGridDoc::GetSelectedCells(std::vector<QPoint>* points, QRect* bounds, bool listPos) {
    CqVanduCug* ctrl = GetGridCtrl();
    if (points) points->clear();
    if (!ctrl) return 0;
    int count = 0;
    int col = 0;
    long row = 0;
    QRect box;
    for (int ok = ctrl->EnumFirstSelected(&col, &row); ok == 0;
         ok = ctrl->EnumNextSelected(&col, &row)) {
        const int x = listPos ? ListPosFromGridCol(col) : col;
        if (points) points->emplace_back(x, static_cast<int>(row));
        box = box.united(QRect(x, static_cast<int>(row), 1, 1));
        ++count;
    }
    if (bounds) *bounds = box;
    return count;
}

int CqVanduGridDoc::GetSelectedRows(std::vector<int>* rows) {
    std::vector<QPoint> points;
    const int count = GetSelectedCells(&points, nullptr, false);
    if (rows) {
        rows->clear();
        for (const QPoint& p : points)
            if (rows->empty() || rows->back() != p.y()) rows->push_back(p.y());
    }
    return count;
}

int CqVanduGridDoc::GetSelectedColumns(std::vector<int>* columns, bool listPos) {
    std::vector<QPoint> points;
    GetSelectedCells(&points, nullptr, listPos);
    std::vector<int> distinct;
    for (const QPoint& p : points)
        distinct.push_back(p.x());
    std::sort(distinct.begin(), distinct.end(), std::greater<>());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (columns) *columns = distinct;
    return static_cast<int>(distinct.size());
}

bool CqVanduGridDoc::SetSelectedCells(const QRb& value, bool undoable, bool redraw) {
    std::vector<QPoint> points;
    if (GetSelectedCells(&points, nullptr, false) == 0) return false;
    CqVanduApp* app = theApp();
    const bool recordSwitch = app ? app->m_bRecordScript : true;
    const int limit = app ? app->m_nRecordLimit : 1;
    bool ok = true;
    int done = 0;
    for (const QPoint& p : points) {
        // Only the first cells of a change of many are recorded.
        if (app && ++done > limit) app->m_bRecordScript = false;
        ok = SetCellValue(value, p.x(), p.y(), undoable, false) && ok;
    }
    if (app) app->m_bRecordScript = recordSwitch;
    if (redraw) InvalidateGrid(false);
    return ok;
}

namespace {

// The height the kit gives the column headings, kept where the rows are lower.
constexpr int kHeadingHeight = 22;

// The position of the control's default data source among its sources.
int DefaultSourceIndex(const CqVanduCug& ctrl) {
    for (int i = 0; ctrl.GetDataSource(i); ++i)
        if (ctrl.GetDataSource(i) == ctrl.GetDefDataSource()) return i;
    return 0;
}

// Whether the document's window is hidden (as a peer script opened only for its formulas is).
bool IsOpenHidden(CDocument* doc) {
    CView* view = doc->GetFirstView();
    if (!view || view->isHidden()) return true;
    CFrameWndBase* frame = view->GetParentFrame();
    return frame && frame->GetFrameWidget()->isHidden();
}

} // namespace

// ---- Refresh -----------------------------------------------------------------------------

void CqVanduGridDoc::RefreshGrid(bool redraw, bool structure, bool resetUndo, bool modified) {
    if (structure) m_cache.bColumnsValid = false;
    InvalidateCell();
    if (structure) {
        const int rows = m_rblRows.count();
        m_rbGrid.set(QRb(m_rblColumns.count()), gridcode::NumCols);
        m_rbGrid.set(QRb(rows), gridcode::NumRows);
        int i = 0;
        gridlists::ForEachElement(m_rblColumns,
                                  [&i](QRb& column) { column.set(QRb(i++), colcode::Index); });
        // The control reads the counts right away; the rows are not walked a second time.
        RebuildCache(false, rows);
        if (CqVanduCug* ctrl = GetGridCtrl()) {
            const bool update = ctrl->GetEnableUpdate();
            ctrl->EnableUpdate(false);
            ctrl->EditCancel();
            ctrl->ClearSelections();
            ctrl->SetGridUsingDataSource(DefaultSourceIndex(*ctrl));
            ApplyGridProperties();
            ApplyColumnsToGrid();
            ctrl->FitRowHeading(); // in the grid's font, now applied
            ctrl->AdjustComponentSizes();
            ctrl->EnableUpdate(update);
        } else {
            ApplyGridProperties();
        }
    }
    if (resetUndo && m_pCmdPipe) {
        m_pCmdPipe->reset();
        // With the history gone, only the state at hand can still equal the file.
        m_nSavePoint = IsModified() || modified ? kNoSavePoint : 0;
    }
    if (redraw)
        if (CqVanduCug* ctrl = GetGridCtrl()) ctrl->RedrawAll();
    if (modified) SetModifiedFlag(true);
}

void CqVanduGridDoc::InvalidateGrid(bool all) {
    m_cache.bCellValid = false;
    ForgetFormulaResults();
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    if (all)
        ctrl->RedrawAll();
    else if (ctrl->viewport())
        ctrl->viewport()->update();
}

void CqVanduGridDoc::AttachDataSource(std::unique_ptr<CUGDataSource> adapter) {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl || !adapter) return;
    ctrl->AttachDataSource(std::move(adapter));
    bool anyWidth = false;
    gridlists::ForEachChain(m_rblColumns, [&anyWidth](const resbuf* column) {
        anyWidth = anyWidth || rbfindcode(column, colcode::Width);
    });
    if (CqVanduState::IsSet(CqVanduState::esNewDocByType) && !anyWidth && GetColCount(false) > 0) {
        // The heading and at most the first 1000 rows decide the widths, measured in the font
        // of the grid's properties, which the grid paints with.
        ApplyGridProperties();
        ctrl->SetGridUsingDataSource(DefaultSourceIndex(*ctrl));
        ctrl->BestFit(0, GetColCount(false) - 1, 1000, 1);
        StoreColumnWidths();
    }
    RefreshGrid(true, true, true, false);
    ctrl->AdjustComponentSizes();
}

// ---- Grid properties ---------------------------------------------------------------------

void CqVanduGridDoc::ApplyGridProperties() {
    CqVanduCug* ctrl = GetGridCtrl();
    if (m_rbGrid == m_rbAppliedGrid && (!ctrl || m_font.family() == ctrl->GetDefFont().family()))
        return;
    if (CqLoadingTracker::m_nLoadingCalls <= 0 &&
        !CqVanduState::IsSet(CqVanduState::esNewDocByType) && RecordingAllowed())
        LogProperty(m_rbGrid, m_rbAppliedGrid, "Set propGrid = Grid.Properties", "propGrid",
                    "Set Grid.Properties = propGrid", Vandu::apdGrid, true,
                    QRb(gridcode::NumCols, 0, gridcode::NumRows, 0));
    m_rbAppliedGrid = m_rbGrid;

    const resbuf* g = m_rbGrid.getrb();
    const std::string face = gridlists::CodeText(g, gridcode::Font);
    m_font = QFont(QString::fromStdString(face.empty() ? "Arial" : face));
    m_font.setPixelSize(static_cast<int>(gridlists::CodeInt(g, gridcode::FontHeight, 16)));
    m_font.setWeight(static_cast<QFont::Weight>(
        std::clamp<long>(gridlists::CodeInt(g, gridcode::FontWeight, 500), 100, 900)));
    m_font.setItalic(gridlists::CodeInt(g, gridcode::FontItalic, 0) != 0);
    const long borderColor = gridlists::CodeInt(g, gridcode::BorderColor, 0);
    m_pen = borderColor == -1
                ? QPen(Qt::NoPen)
                : QPen(gridlists::ColorOf(static_cast<std::uint32_t>(borderColor)), 1);
    if (ctrl) {
        ctrl->SetDefFont(m_font);
        const int rowHeight = static_cast<int>(gridlists::CodeInt(g, gridcode::RowHeight, 20));
        ctrl->SetDefRowHeight(rowHeight);
        // The column headings show the labels in the grid's font: a row sized for a larger font
        // makes the heading as high, or the labels are cut.
        ctrl->SetTH_Height(std::max(kHeadingHeight, rowHeight));
        if (m_rbGrid.bfind(gridcode::Width))
            ctrl->SetDefColWidth(static_cast<int>(gridlists::CodeInt(g, gridcode::Width, 0)));
        // Code 291 switches the spreadsheet-style borders of the control.
        ctrl->EnableExcelBorders(gridlists::CodeInt(g, gridcode::Watermark, 1) != 0);
        ctrl->m_bFocusRect = gridlists::CodeInt(g, gridcode::Focus, 1) != 0;
        ctrl->m_bDisplayText = gridlists::CodeInt(g, gridcode::DisplayText, 0) != 0;
        CUGCell cell = ctrl->GetGridDefault();
        if (m_rbGrid.bfind(gridcode::TextColor))
            cell.SetTextColor(gridlists::ColorOf(gridlists::CodeInt(g, gridcode::TextColor, 0)));
        if (m_rbGrid.bfind(gridcode::Background))
            cell.SetBackColor(gridlists::ColorOf(gridlists::CodeInt(g, gridcode::Background, 0)));
        cell.SetBorder(static_cast<short>(gridlists::CodeInt(g, gridcode::BorderStyle, 0)));
        cell.SetBorderColor(m_pen);
        cell.SetFont(m_font);
        ctrl->SetGridDefault(cell);
    }

    // Formulas that were stopped stay stopped; a grid opened while scripts are not to start
    // by themselves shows its formulas by name.
    int state = static_cast<int>(gridlists::CodeInt(g, gridcode::FormulaState, 0));
    const CqVanduApp* app = theApp();
    const bool autoRun = app ? app->m_bAutoRunGridScript : true;
    if (state == 0 && (m_nFormulaState == 2 || (!autoRun && CqLoadingTracker::m_nLoadingCalls > 0)))
        state = 2;
    m_nFormulaState = state;

    const bool undo = gridlists::CodeInt(g, gridcode::Undo, 1) != 0;
    if (m_pCmdPipe && m_pCmdPipe->isenabled() != undo) {
        m_pCmdPipe->enable(undo);
        if (!undo) m_nSavePoint = IsModified() ? kNoSavePoint : 0;
    }
}

void CqVanduGridDoc::StoreColumnWidths() {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    RebuildCache(false);
    for (int g = 0; g < m_cache.nVisibleColumns; ++g) {
        const int width = ctrl->GetColWidth(g);
        const int listPos = m_cache.anListPos[static_cast<size_t>(g)];
        QRb column = m_rblColumns.getat(listPos);
        if (width == ctrl->GetDefColWidth() && !column.bfind(colcode::Width)) continue;
        column.set(QRb(width), colcode::Width);
        m_rblColumns.setat(listPos, column);
    }
}

void CqVanduGridDoc::ApplyColumnsToGrid() {
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl) return;
    RebuildCache(false);
    for (int g = 0; g < m_cache.nVisibleColumns; ++g) {
        const QRb column = m_rblColumns.getat(m_cache.anListPos[static_cast<size_t>(g)]);
        const resbuf* rb = column.getrb();
        ctrl->SetColWidth(
            g, static_cast<int>(gridlists::CodeInt(rb, colcode::Width, ctrl->GetDefColWidth())));
        // A column's own colours on top of the grid's colours, font and borders.
        CUGCell cell = ctrl->GetGridDefault();
        if (column.bfind(colcode::TextColor))
            cell.SetTextColor(gridlists::ColorOf(gridlists::CodeInt(rb, colcode::TextColor, 0)));
        if (column.bfind(colcode::Color))
            cell.SetBackColor(gridlists::ColorOf(gridlists::CodeInt(rb, colcode::Color, 0)));
        ctrl->SetColDefault(g, cell);
    }
}

// ---- Dimensions --------------------------------------------------------------------------

bool CqVanduGridDoc::NormaliseDimensions(bool force) {
    GridRowShape shape;
    return NormaliseDimensions(force, &shape);
}

bool CqVanduGridDoc::NormaliseDimensions(bool force, GridRowShape* shape, bool shapeTaken) {
    const resbuf* g = m_rbGrid.getrb();
    long columns = gridlists::CodeInt(g, gridcode::NumCols, 26);
    long rows = gridlists::CodeInt(g, gridcode::NumRows, 100);
    // One walk finds the row count and the longest row; the caller may audit with it.
    if (!shapeTaken) *shape = ShapeOfRows(m_rblRows);
    if (!m_rblColumns.isempty() || !m_rblRows.isempty() || force) {
        columns = m_rblColumns.count();
        rows = shape->count;
    }
    if (shape->count > 0) columns = shape->longest;
    // Sizes from a file, a dialog or a script are checked before any row is made.
    std::string message;
    if (!GridDimensionsAllowed(rows, columns, &message)) {
        PrintError(message.c_str());
        return false;
    }
    m_rbGrid.set(QRb(static_cast<int>(columns)), gridcode::NumCols);
    m_rbGrid.set(QRb(static_cast<int>(rows)), gridcode::NumRows);
    InvalidateCell();
    m_cache.bColumnsValid = false;
    if (m_rblRows.isempty()) {
        for (long r = 0; r < rows; ++r)
            m_rblRows.append(QRb::fromChain(gridlists::BlankRow(static_cast<int>(columns))));
        *shape = GridRowShape{rows, columns, columns};
    }
    if (m_rblColumns.isempty()) {
        for (long i = 0; i < columns; ++i)
            m_rblColumns.append(QRb(colcode::Index, static_cast<int>(i), colcode::Label,
                                    gridlists::DefaultColumnLabel(static_cast<int>(i))));
        return true;
    }
    return m_rblColumns.count() == columns;
}

void CqVanduGridDoc::DeleteContents() {
    InvalidateCell();
    m_cache.bColumnsValid = false;
    auto discarded = std::make_unique<QRbl>(std::move(m_rblRows));
    m_rblRows = QRbl();
    // A closing grid gives its memory back as it closes: a few quick opens and closes of a
    // large table must not pile up rows waiting for idle time. Otherwise (a reload) the rows
    // go at idle time, so that the new ones come in at once.
    if (m_bClosing)
        discarded.reset();
    else
        CqVanduAgentManager::Instance().IdleDelete(std::move(discarded));
    m_rblColumns.empty();
    m_rblLink.empty();
    CqVanduDoc::DeleteContents();
    if (m_bClosing) ReturnFreedMemory();
}

namespace {
// A script opened hidden only for this grid's formulas, which goes when the grid closes: not
// while an outside caller is at work (it may be using the script).
bool HiddenScriptGoesWithGrid(CDocument* script) {
    return script && CqInterfaceTracker::m_nInterfaceCalls <= 0 && !g_bFactoryCreating &&
           !g_bTemplateServerCreating && IsOpenHidden(script);
}
} // namespace

bool CqVanduGridDoc::SaveModified() {
    // The text in an open cell editor is a change too; a text the cell refuses keeps the grid
    // open.
    if (!CommitCellEdit() || !CloseWriteAsked() || !CqVanduDoc::SaveModified()) return false;
    // The grid is about to close (or every document is): changes the grid's formula dialogs
    // made in its hidden script are asked about now, by the script's name, not left behind in a
    // script nobody sees.
    CDocument* script = m_pFormulaDoc;
    if (!HiddenScriptGoesWithGrid(script) || !script->IsModified()) return true;
    if (!script->SaveModified()) return false;
    script->SetModifiedFlag(false); // saved, or dropped by the user's No
    return true;
}

void CqVanduGridDoc::OnCloseDocument() {
    m_bClosing = true;
    if (m_pGridCtrl) m_pGridCtrl->EnableUpdate(false);
    m_pGridCtrl = nullptr;
    m_pGridView = nullptr;
    // The peer script forgets this grid, so that it never reaches a closed document.
    CDocument* script = m_pFormulaDoc;
    ForgetPeerGridOf(script);
    m_pFormulaDoc = nullptr;
    // A script opened hidden only for this grid's formulas goes with it, engine and all, unless
    // it holds unsaved changes (a grid closed by a script, not by its window, asks nothing).
    if (HiddenScriptGoesWithGrid(script) && !script->IsModified()) script->OnCloseDocument();
    CqVanduDoc::OnCloseDocument();
}

void CqVanduGridDoc::SetModifiedFlag(bool modified) {
    if (!modified) OnSavePoint();
    CqVanduDoc::SetModifiedFlag(modified);
}

void CqVanduGridDoc::OnSavePoint() {
    m_nSavePoint = m_pCmdPipe && m_pCmdPipe->isenabled() ? m_pCmdPipe->statetag() : 0;
}

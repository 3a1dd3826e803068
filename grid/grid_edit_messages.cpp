// The ten edit messages of the grid document: set a cell, delete, insert and exchange rows,
// delete, insert and exchange columns, set a column's properties, resize, replace the grid
// properties. Each handler changes the lists, registers its inverse with the command pipe (or
// saves the old state as the command's bag), refreshes the grid and records the statement
// that replays the change. The modified flag follows the save point: the document is
// unmodified exactly when the history stands where it stood when the file was saved.
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/values/value_text.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_cells.h"
#include "grid/grid_codes.h"
#include "grid/grid_limits.h"
#include "grid/grid_lists.h"
#include "grid/grid_table_ops.h"

#include "app/CqVanduApp.h"

#include <initializer_list>

using namespace gridedit;

namespace {

// A chain of long (5010) values; QRb(a, b) would read a as a type code.
QRb Longs(std::initializer_list<long> values) {
    QRb out;
    for (long v : values)
        out.append(QRb(static_cast<int>(v)));
    return out;
}

int LongAt(const QRb& args, int index, int def) {
    const QRb v = args.nth(index);
    return v.isempty() ? def : static_cast<int>(v);
}

// The values of a chain from index on.
QRb Tail(const QRb& args, int from) {
    QRb out;
    for (int i = from; i < args.length(); ++i)
        out.append(args.nth(i));
    return out;
}

QRb Blank() {
    return QRb::fromChain(adads_newrb(RTVOID));
}

std::string Decimal(long n) {
    return std::to_string(n);
}

// The statements that build a Properties object holding the values of a chain.
std::string PropertiesFromChain(const char* variable, const QRb& values) {
    return std::string("Set ") + variable + "=App.Utility.Properties: " + variable +
           ".String(vbLf) = " + sVbsLiteralStr(sprintrb(values.getrb(), 3, -1, "\n"), true);
}

bool BlankValues(const QRb& values) {
    for (const resbuf* rb = values.getrb(); rb; rb = rb->rbnext)
        if (rb->restype != RTVOID) return false;
    return true;
}

bool gInPostSetCell = false;

// The column list with `wanted` visible columns: new columns are appended, or the last visible
// columns are removed. The count is of visible columns, so hidden columns are neither counted
// nor removed: one column more or less is always one the user sees.
QRbl ResizedColumns(const QRbl& columns, int visible, int wanted) {
    QRbl list = columns;
    for (int label = visible; label < wanted; ++label)
        list.append(QRb(colcode::Label, gridlists::DefaultColumnLabel(label)));
    for (int pos = list.count() - 1, shown = visible; shown > wanted && pos >= 0; --pos) {
        if (gridlists::CodeInt(list.getat(pos).getrb(), colcode::Hidden, 0) != 0) continue;
        list.delat(pos);
        --shown;
    }
    return list;
}

} // namespace

bool CqVanduGridDoc::RecordingAllowed() const {
    return !m_bCreatedForOle && CqLoadingTracker::m_nLoadingCalls <= 0 &&
           !CqVanduState::IsSet(CqVanduState::esNewDocByType);
}

void CqVanduGridDoc::Record(const std::string& line) const {
    if (m_pUndoLines) { // the undo of a written step: recorded once the undo is done
        m_pUndoLines->push_back(line);
        return;
    }
    if (RecordingAllowed()) CqVanduAgentManager::Instance().Command(line.c_str());
}

std::string CqVanduGridDoc::ReadOnlyReason() const {
    if (!m_pAgent || m_rblLink.count() == 0) return {};
    const QRb reason = m_pAgent->Automation("READONLY", m_rblLink.getat(0), QRb());
    return reason.isempty() ? std::string() : static_cast<std::string>(reason);
}

std::string CqVanduGridDoc::ComputedColumnRefusal(int listPos) const {
    constexpr long kWritable = 0x4 | 0x8; // DBCOLUMNFLAGS_WRITE, DBCOLUMNFLAGS_WRITEUNKNOWN
    // Only a table's columns: a query's may be expressions, which are no table's to compute.
    if (m_rblLink.count() < 2 || gridlists::CodeInt(m_rblLink.getat(1).getrb(), 95, 0) != 0)
        return {};
    if (listPos < 0 || listPos >= m_rblColumns.count()) return {};
    // A column the grid added has no flags of the source: it is the user's.
    const QRb column = m_rblColumns.getat(listPos);
    if (!column.bfind(colcode::Flags) ||
        (gridlists::CodeInt(column.getrb(), colcode::Flags, 0) & kWritable))
        return {};
    bool othersWritable = false;
    for (int i = 0; i < m_rblColumns.count() && !othersWritable; ++i)
        othersWritable =
            (gridlists::CodeInt(m_rblColumns.getat(i).getrb(), colcode::Flags, 0) & kWritable) != 0;
    if (!othersWritable) return {};
    const QRb name = column.find(colcode::Name);
    return "Could not set value: the table computes column \"" +
           (name.isempty() ? std::string() : static_cast<std::string>(name)) + "\".";
}

bool CqVanduGridDoc::OnEditMessage(int, int op, const QRb& args, bool restore) {
    const bool forward = !cmdIsRedo() && !restore;
    const bool normal = forward && !cmdIsUndo();
    // A grid of a source that cannot be written takes no edit of its data: it would show what
    // the source will never hold.
    if (normal && (op == emSetCell || op == emDeleteRow || op == emInsertRow || op == emResize))
        if (const std::string reason = ReadOnlyReason(); !reason.empty()) {
            PrintError((reason + " The grid takes no edits.").c_str());
            return false;
        }
    bool ok = false;
    switch (op) {
    case emSetCell:
        ok = MsgSetCell(args, restore);
        break;
    case emDeleteRow:
        ok = MsgDeleteRow(args);
        break;
    case emInsertRow:
        ok = MsgInsertRow(args);
        break;
    case emExchangeRows:
        ok = MsgExchangeRows(args);
        break;
    case emDeleteColumn:
        ok = MsgDeleteColumn(args);
        break;
    case emInsertColumn:
        ok = MsgInsertColumn(args);
        break;
    case emExchangeColumns:
        ok = MsgExchangeColumns(args);
        break;
    case emSetColumn:
        ok = MsgSetColumn(args);
        break;
    case emResize:
        ok = MsgResize(args, restore);
        break;
    case emGridProperties:
        ok = MsgGridProperties(args);
        break;
    case emTableState:
        ok = MsgTableState(args);
        break;
    default:
        return false;
    }
    if (ok) AfterMessage(normal);
    // Widths, labels and grid settings are the grid's own; cells and rows are the source's.
    if (ok && op != emSetColumn && op != emGridProperties) m_bUnwritten = true;
    return ok;
}

void CqVanduGridDoc::AfterMessage(bool normal) {
    ForgetFormulaResults(); // formulas may read the cell that changed
    CqVanduCmdPipe* pipe = m_pCmdPipe.get();
    if (normal) {
        // A new edit drops whatever could be redone; a saved state among it is gone, and so
        // its tag is never the state's again.
        if (!pipe || !pipe->isenabled()) m_nSavePoint = kNoSavePoint;
        SetModifiedFlag(true);
        return;
    }
    SetModifiedFlag(!pipe || pipe->statetag() != m_nSavePoint);
}

// An undone step's recorded statements leave the command window, and a redone step's come back,
// so that the recorded script replays what the user kept. A step written to the table since its
// statements were recorded keeps them (the table holds what they did): its undo records what
// takes it back instead, and its redo records the statements once more.
bool CqVanduGridDoc::StepWrittenSinceRecorded(std::uint64_t tag) const {
    const auto placed = m_linesPlacedAtWrite.find(tag);
    return placed != m_linesPlacedAtWrite.end() ? placed->second < m_nWrites : tag <= m_nWrittenTag;
}

void CqVanduGridDoc::NoteWritten() {
    m_nWrittenTag = CqVanduCmdPipe::LastTag();
    ++m_nWrites;
}

bool CqVanduGridDoc::Undo() {
    if (!m_pCmdPipe) return false;
    const std::uint64_t tag = m_pCmdPipe->undotag();
    const int before = m_pCmdPipe->undocount();
    if (tag == 0 || !StepWrittenSinceRecorded(tag)) {
        const bool more = m_pCmdPipe->undo();
        if (m_pCmdPipe && m_pCmdPipe->undocount() < before)
            if (CqVanduApp* app = theApp()) app->TakeBackRecordedLines(tag);
        return more;
    }
    const QRbl rowsBefore = m_rblRows;
    const QRbl columnsBefore = m_rblColumns;
    std::vector<std::string> inverse;
    bool more = false;
    {
        struct Collecting {
            std::vector<std::string>*& lines;
            ~Collecting() { lines = nullptr; }
        } collecting{m_pUndoLines};
        m_pUndoLines = &inverse;
        more = m_pCmdPipe->undo();
    }
    if (!m_pCmdPipe || m_pCmdPipe->undocount() >= before) return more;
    CqVanduApp* app = theApp();
    if (!app || !app->KeepRecordedLines(tag)) {
        if (app) app->TakeBackRecordedLines(tag);
        return more;
    }
    m_linesPlacedAtWrite.erase(tag);
    // What the undo did, for a replay: the inverse edits' statements, or, where the step has no
    // statement of its own for going back, the columns and the rows as they are now.
    if (!inverse.empty()) {
        for (const std::string& line : inverse)
            Record(line);
    } else if (RecordingAllowed()) {
        if (!(m_rblColumns == columnsBefore))
            LogPropertyList(m_rblColumns, columnsBefore, colcode::Index, Vandu::apdColumn);
        CqVanduGridDocTableOps::RecordChangedRows(*this, rowsBefore, m_rblColumns);
    }
    return more;
}

bool CqVanduGridDoc::Redo() {
    if (!m_pCmdPipe) return false;
    const std::uint64_t tag = m_pCmdPipe->redotag();
    const int before = m_pCmdPipe->undocount();
    const bool more = m_pCmdPipe->redo();
    if (m_pCmdPipe && m_pCmdPipe->undocount() > before)
        if (CqVanduApp* app = theApp(); app && tag != 0) {
            app->PutBackRecordedLines(tag);
            m_linesPlacedAtWrite[tag] = m_nWrites;
        }
    return more;
}

// ---- Cells -------------------------------------------------------------------------------

bool CqVanduGridDoc::ConvertForColumn(QRb* value, int listPos) {
    if (value->isempty()) *value = Blank();
    const short code = value->type(0);
    if (code == RTVOID || (code >= 1 && code < RTNONE)) return true; // empty, or a property
    RebuildCache(false);
    const short columnCode = m_cache.awValueCode[static_cast<size_t>(listPos)];
    const int oleDbType = m_cache.anOleDbType[static_cast<size_t>(listPos)];
    if (!columnCode || columnCode == code) return true;
    if (rbclass(code) == RTSTR) {
        if (rbclass(columnCode) == RTSTR) return true;
        const std::string text = static_cast<std::string>(*value);
        // Clearing the text of a typed cell empties it.
        if (text.empty()) {
            *value = Blank();
            return true;
        }
        return CellValueFromText(value, text, columnCode, oleDbType);
    }
    if (oleDbType == dbCurrency && columnCode == RTINT64A) {
        std::int64_t scaled = 0;
        if (!CellCurrencyOf(value->getrb(), &scaled)) {
            PrintError("Could not set value.");
            return false;
        }
        resbuf* rb = adads_newrb(RTINT64A);
        rb->resval.rlong64 = scaled;
        *value = QRb::fromChain(rb);
        return true;
    }
    // A value of another kind goes in only where it converts without loss: never binary data
    // into numbers, nor a fraction into whole numbers.
    const std::string column = "\"" + m_cache.asLabel[static_cast<size_t>(listPos)] + "\"";
    if (const std::string refusal = CellValueRefusal(value->getrb(), columnCode, oleDbType, column);
        !refusal.empty()) {
        PrintError(("Could not set value. " + refusal).c_str());
        return false;
    }
    // A boolean column holds booleans, whatever kind of small number came.
    if (rbclass(code) == rbclass(columnCode) && columnCode != RTBOOL) return true;
    if (const std::string refusal = SingleRealRefusal(rbstring(value->getrb()), columnCode, column);
        !refusal.empty()) {
        PrintError(refusal.c_str());
        return false;
    }
    QRb converted = value->nth(0);
    if (!rbchangetype(converted.getrb(), columnCode)) {
        PrintError("Could not set value.");
        return false;
    }
    *value = std::move(converted);
    return true;
}

bool CqVanduGridDoc::MsgSetCell(const QRb& args, bool restore) {
    const int column = LongAt(args, 1, -1);
    const int row = LongAt(args, 2, -1);
    if (column < 0 || row < 0 || !PositionCursor(column, row) || !m_cache.pValue) return false;
    const int listPos = m_cache.nDataColumn;
    QRb stored;
    if (!restore) {
        // A value for a column the table computes would be dropped by the write.
        if (!cmdIsUndo() && !cmdIsRedo())
            if (const std::string refusal = ComputedColumnRefusal(listPos); !refusal.empty()) {
                PrintError(refusal.c_str());
                return false;
            }
        stored = args.nth(0);
        // A value the column cannot hold is refused; the cell keeps what it had.
        if (!ConvertForColumn(&stored, listPos)) return false;
        cmdSetCbag(QRb::fromChain(rbdup1(m_cache.pValue)));
    } else {
        stored = cmdGetCbag();
        if (stored.isempty()) stored = Blank();
    }
    rbcopyval(m_cache.pValue, stored.getrb(), true);
    m_cache.bCellValid = false;
    const bool forward = !cmdIsRedo() && !restore;
    const bool normal = forward && !cmdIsUndo();
    if (forward || (restore && m_pUndoLines)) {
        PositionCursor(column, row);
        const short type = stored.type(0);
        const std::string text = type >= RTNONE || type <= 0 ? m_cache.pCell->GetText()
                                                             : static_cast<std::string>(stored);
        Record(VanduHelperVbsSetCell(column, row, type, text));
    }
    CqVanduCug* ctrl = GetGridCtrl();
    if (!normal) {
        if (ctrl) {
            ctrl->EditCancel();
            ctrl->GotoCell(column, row);
        }
    } else if (m_pFormulaDoc || CqAutomationTracker::m_nAutomationCalls > 0) {
        InvalidateGrid(false);
    }
    // The cell is painted with its new value now: moving to a cell that is current already
    // (an undo or redo of the current cell) repaints nothing by itself.
    if (ctrl) ctrl->RedrawCell(column, row);
    return true;
}

bool CqVanduGridDoc::SendSetCell(const QRb& value, int column, int row) {
    QRb args = value.isempty() ? Blank() : value.nth(0);
    args.append(Longs({column, row}));
    const bool ok = SendMsg(emSetCell, args);
    if (ok && !gInPostSetCell)
        if (CqVanduCug* ctrl = GetGridCtrl()) {
            gInPostSetCell = true;
            ctrl->OnPostSetCell(column, row);
            gInPostSetCell = false;
        }
    return ok;
}

bool CqVanduGridDoc::SetCellValue(const QRb& value, int column, int row, bool undoable,
                                  bool redraw) {
    bool ok = false;
    if (undoable) {
        ok = SendSetCell(value, column, row);
    } else if (PositionCursor(column, row) && m_cache.pValue) {
        const QRb v = value.isempty() ? Blank() : value.nth(0);
        rbcopyval(m_cache.pValue, v.getrb(), true);
        m_cache.bCellValid = false;
        PositionCursor(column, row);
        ok = true;
    }
    if (redraw) InvalidateGrid(false);
    return ok;
}

// ---- Rows --------------------------------------------------------------------------------

bool CqVanduGridDoc::MsgDeleteRow(const QRb& args) {
    const int row = LongAt(args, 0, -1);
    if (row < 0 || row >= m_rblRows.count()) return false;
    InvalidateCell();
    QRb removed;
    m_rblRows.delat(row, &removed);
    RefreshGrid(true, true, false, true);
    cmdSetUndoCmd(emInsertRow, Longs({row}) + removed);
    if (!cmdIsRedo()) Record("Grid.Rows.Remove " + Decimal(row + 1));
    return true;
}

bool CqVanduGridDoc::MsgInsertRow(const QRb& args) {
    const int row = LongAt(args, 0, -1);
    const int count = m_rblRows.count();
    std::string message;
    if (row < 0 || !GridDimensionsAllowed(count + 1LL, m_rblColumns.count(), &message)) {
        if (!message.empty()) PrintError(message.c_str());
        return false;
    }
    QRb values = Tail(args, 1);
    for (int n = values.length(); n < m_rblColumns.count(); ++n)
        values.append(Blank());
    const int at = std::min(row, count);
    InvalidateCell();
    m_rblRows.insertat(values, at, true);
    RefreshGrid(true, true, false, true);
    cmdSetUndoCmd(emDeleteRow, Longs({at}));
    if (!cmdIsRedo()) {
        // Rows.Add puts a row before an existing one; a row after the last comes from NumRows.
        const bool blank = BlankValues(values);
        if (!blank) Record(PropertiesFromChain("propRow", values));
        if (at < count) {
            Record("Grid.Rows.Add " + std::string(blank ? "App.Utility.Properties" : "propRow") +
                   ", " + Decimal(at + 1));
        } else {
            Record("Grid.NumRows = " + Decimal(count + 1));
            if (!blank) Record("Grid.Rows.Assign " + Decimal(count + 1) + ", propRow");
        }
    }
    return true;
}

bool CqVanduGridDoc::MsgExchangeRows(const QRb& args) {
    const int a = LongAt(args, 0, -1);
    const int b = LongAt(args, 1, -1);
    const int count = m_rblRows.count();
    if (a < 0 || b < 0 || a >= count || b >= count) return false;
    InvalidateCell();
    const QRb rowA = m_rblRows.getat(a);
    const QRb rowB = m_rblRows.getat(b);
    m_rblRows.setat(a, rowB);
    m_rblRows.setat(b, rowA);
    InvalidateGrid(false);
    cmdSetUndoCmd(emExchangeRows, Longs({b, a}));
    if (!cmdIsRedo()) Record("Grid.Rows.Exchange " + Decimal(a + 1) + ", " + Decimal(b + 1));
    return true;
}

// ---- Columns -----------------------------------------------------------------------------

bool CqVanduGridDoc::MsgDeleteColumn(const QRb& args) {
    const int pos = LongAt(args, 0, -1);
    if (pos < 0 || pos >= m_rblColumns.count()) return false;
    QRbl columns = m_rblColumns;
    QRb properties;
    columns.delat(pos, &properties);
    QRb cells;
    gridlists::ForEachChain(m_rblRows, [&](const resbuf* row) {
        const resbuf* cell = rbfindnth(row, pos);
        cells.append(cell ? QRb::fromChain(rbdup1(cell)) : Blank());
    });
    if (!ApplyColumnChanges(columns)) return false;
    cmdSetUndoCmd(emInsertColumn, Longs({pos}) + cells + properties);
    return true;
}

bool CqVanduGridDoc::MsgInsertColumn(const QRb& args) {
    const int pos = LongAt(args, 0, -1);
    const int rows = m_rblRows.count();
    if (pos < 0) return false;
    std::string message;
    if (!GridDimensionsAllowed(rows, m_rblColumns.count() + 1LL, &message)) {
        PrintError(message.c_str());
        return false;
    }
    const QRb payload = Tail(args, 1);
    QRb cells = payload;
    QRb properties;
    if (!payload.isempty() && payload.length() > rows) {
        cells = QRb();
        for (int i = 0; i < rows; ++i)
            cells.append(payload.nth(i));
        properties = Tail(payload, rows);
        while (properties.del(colcode::Index)) {
        }
    }
    QRbl columns = m_rblColumns;
    const int at = std::min(pos, columns.count());
    // A column given no properties gets the defaults, a label among them.
    columns.insertat(properties, at, true);
    if (!ApplyColumnChanges(columns)) return false;
    if (!cells.isempty()) {
        InvalidateCell();
        int r = 0;
        gridlists::ForEachElement(m_rblRows, [&](QRb& row) {
            if (r < cells.length()) row.setat(cells.nth(r), at);
            ++r;
        });
    }
    cmdSetUndoCmd(emDeleteColumn, Longs({at}));
    return true;
}

bool CqVanduGridDoc::MsgExchangeColumns(const QRb& args) {
    const int a = ListPosFromGridCol(LongAt(args, 0, -1));
    const int b = ListPosFromGridCol(LongAt(args, 1, -1));
    if (a < 0 || b < 0) return false;
    QRbl columns = m_rblColumns;
    const QRb columnA = columns.getat(a);
    const QRb columnB = columns.getat(b);
    columns.setat(a, columnB);
    columns.setat(b, columnA);
    if (!ApplyColumnChanges(columns)) return false;
    cmdSetUndoCmd(emExchangeColumns, Longs({LongAt(args, 1, -1), LongAt(args, 0, -1)}));
    return true;
}

bool CqVanduGridDoc::MsgSetColumn(const QRb& args) {
    const QRb index = args.find(colcode::Index);
    QRbl columns = m_rblColumns;
    if (index.isempty() || !columns.propfind(index, colcode::Index)) return false;
    const QRb previous = columns.get();
    columns.set(args);
    if (!ApplyColumnChanges(columns)) return false;
    cmdSetUndoCmd(emSetColumn, previous);
    return true;
}

// ---- Size and grid properties ------------------------------------------------------------

bool CqVanduGridDoc::MsgResize(const QRb& args, bool restore) {
    const int rowCount = GetRowCount();
    const int visible = GetColCount(false);
    int rows = LongAt(args, 0, -1);
    int columns = LongAt(args, 1, -1);
    bool resetUndo = false;
    if (!restore) {
        resetUndo = (rows != -1 && rows < rowCount) || columns != -1;
    } else {
        const QRb bag = cmdGetCbag();
        rows = LongAt(bag, 0, rowCount);
        columns = LongAt(bag, 1, visible);
    }
    const long listColumns = m_rblColumns.count();
    const long newColumns =
        columns == -1 || columns == visible ? listColumns : std::max<long>(columns, 0);
    std::string message;
    if (!GridDimensionsAllowed(rows == -1 ? rowCount : rows, std::max(newColumns, listColumns),
                               &message)) {
        PrintError(message.c_str());
        return false;
    }
    if (!restore) cmdSetCbag(Longs({rowCount, visible}));

    if (rows != -1 && rows != rowCount) {
        InvalidateCell();
        while (m_rblRows.count() > rows)
            m_rblRows.delat(m_rblRows.count() - 1);
        const int width = m_rblColumns.count();
        while (m_rblRows.count() < rows)
            m_rblRows.append(QRb::fromChain(gridlists::BlankRow(width)));
        if ((!restore || m_pUndoLines) && !cmdIsRedo()) Record("Grid.NumRows = " + Decimal(rows));
    }
    if (columns != -1 && columns != visible) {
        if (!ApplyColumnChanges(ResizedColumns(m_rblColumns, visible, columns))) return false;
    }
    RefreshGrid(true, true, resetUndo, true);
    return true;
}

bool CqVanduGridDoc::MsgGridProperties(const QRb& args) {
    const QRb previous = m_rbGrid;
    m_rbGrid = args;
    RefreshGrid(true, true, false, true);
    cmdSetUndoCmd(emGridProperties, previous);
    return true;
}

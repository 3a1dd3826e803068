// Column-list changes of the grid document: a complete new column list is recorded as the
// Grid.Columns statements that make it, completed with the column defaults, and applied to the
// rows, whose values follow their columns by the index code (96) each new column carries. The
// mapping is checked before any row changes, so a list that cannot be applied changes nothing.
// The data ordinals of columns a Join brought from another table (an ordinal an earlier column
// holds already) are kept out of the completion's check of the list's ordinals.
#include "core/services/CqVanduAgent.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/tables/column_defaults.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_codes.h"
#include "grid/grid_limits.h"
#include "grid/grid_lists.h"
#include "grid/joined_columns.h"

#include <vector>

using namespace gridedit;

namespace {

// The index (code 96) of every column, -1 for a new column (absent or -1).
std::vector<long> SourcePositions(const QRbl& columns) {
    std::vector<long> out;
    gridlists::ForEachChain(columns, [&out](const resbuf* column) {
        out.push_back(rbfindcode(column, colcode::Index)
                          ? gridlists::CodeInt(column, colcode::Index, -1)
                          : -1);
    });
    return out;
}

// Where two columns carry the same index, the later ones become new columns.
void DropRepeatedIndexes(QRbl& columns) {
    std::vector<long> seen;
    gridlists::ForEachElement(columns, [&seen](QRb& column) {
        if (!column.bfind(colcode::Index)) return;
        const long index = gridlists::CodeInt(column.getrb(), colcode::Index, -1);
        if (index == -1) return;
        if (std::find(seen.begin(), seen.end(), index) != seen.end()) {
            column.del(colcode::Parent);
            column.del(colcode::Index);
        } else {
            seen.push_back(index);
        }
    });
}

// The row rebuilt with one value per new column: the value from its source position, or an
// empty cell for a new column. Values no column names any more are freed.
resbuf* RebuildRow(resbuf* row, const std::vector<long>& sources, long oldCount) {
    std::vector<resbuf*> cells;
    for (resbuf* rb = row; rb;) {
        resbuf* next = rb->rbnext;
        rb->rbnext = nullptr;
        cells.push_back(rb);
        rb = next;
    }
    // A row shorter than the column list reads as ending in empty cells.
    while (static_cast<long>(cells.size()) < oldCount)
        cells.push_back(adads_newrb(RTVOID));
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (long source : sources) {
        resbuf* cell = nullptr;
        if (source >= 0) {
            cell = cells[static_cast<size_t>(source)];
            cells[static_cast<size_t>(source)] = nullptr;
        } else {
            cell = adads_newrb(RTVOID);
        }
        *tail = cell;
        tail = &cell->rbnext;
    }
    for (resbuf* left : cells)
        if (left) rbfreeall(left);
    return head;
}

} // namespace

bool CqVanduGridDoc::ColumnListFits(const QRbl& columns, bool report) const {
    const long oldCount = m_rblColumns.count();
    const std::vector<long> sources = SourcePositions(columns);
    std::string message;
    if (!GridDimensionsAllowed(m_rblRows.count(), static_cast<std::int64_t>(sources.size()),
                               &message)) {
        if (report) PrintError(message.c_str());
        return false;
    }
    // Every named position must exist, and each may be named once.
    std::vector<bool> named(static_cast<size_t>(oldCount), false);
    for (long s : sources) {
        if (s < -1 || s >= oldCount) return false;
        if (s >= 0) {
            if (named[static_cast<size_t>(s)]) return false;
            named[static_cast<size_t>(s)] = true;
        }
    }
    return true;
}

bool CqVanduGridDoc::ApplyColumnList(const QRbl& columns) {
    if (!ColumnListFits(columns, true)) return false;
    const long oldCount = m_rblColumns.count();
    const std::vector<long> sources = SourcePositions(columns);
    SetAsideColumnsOfTheRead(columns);
    InvalidateCell();
    m_cache.bColumnsValid = false;
    m_rblColumns = columns;
    gridlists::ForEachElement(m_rblRows, [&](QRb& row) {
        row.attachdirect(RebuildRow(row.detach(), sources, oldCount));
    });
    int i = 0;
    gridlists::ForEachElement(m_rblColumns,
                              [&i](QRb& column) { column.set(QRb(i++), colcode::Index); });
    m_rbGrid.set(QRb(m_rblColumns.count()), gridcode::NumCols);
    SetModifiedFlag(true);
    return true;
}

namespace {

// An ordinal beyond the list's range is reported and dropped from its own column alone: left in,
// the check of the list's ordinals would drop every column's ordinal.
void DropOrdinalsOutOfRange(QRbl& columns) {
    const long count = columns.count();
    gridlists::ForEachElement(columns, [count](QRb& column) {
        if (!column.bfind(colcode::Ordinal)) return;
        const long ordinal = gridlists::CodeInt(column.getrb(), colcode::Ordinal, 0);
        if (ordinal >= -2 && ordinal <= count) return;
        PrintError(("Ordinal value in column " +
                    gridlists::CodeText(column.getrb(), colcode::Label) +
                    " out of range: " + std::to_string(ordinal) + ".")
                       .c_str());
        column.del(colcode::Ordinal);
    });
}

// The list to record for one that applies as applied: without the data ordinals the column
// defaults dropped (all of them, when the list's ordinals were broken), so that the recorded
// line replays to what the grid did.
QRbl WithAppliedOrdinals(const QRbl& edited, const QRbl& applied) {
    QRbl recorded = edited;
    if (recorded.count() != applied.count()) return recorded;
    for (int i = 0; i < recorded.count(); ++i) {
        QRb column = recorded.getat(i);
        if (!column.bfind(colcode::Ordinal) || applied.getat(i).bfind(colcode::Ordinal)) continue;
        column.del(colcode::Ordinal);
        recorded.setat(i, column);
    }
    return recorded;
}

} // namespace

bool CqVanduGridDoc::ApplyColumnChanges(const QRbl& newColumns) {
    const QRbl previous = m_rblColumns;
    QRbl columns = newColumns;
    // The ordinals of columns a Join brought name places in another table: they are kept, and
    // the completion keeps the list's own ordinals (broken ones it drops, all of them).
    const std::map<int, QRb> joined = SetAsideJoinedOrdinals(columns);
    DropOrdinalsOutOfRange(columns);
    SetColumnDefaults(&columns);
    PutBackJoinedOrdinals(columns, joined, false);
    DropRepeatedIndexes(columns);
    // A list that cannot be applied is neither recorded nor applied.
    if (!ColumnListFits(columns, true)) return false;
    if (RecordingAllowed())
        LogPropertyList(WithAppliedOrdinals(newColumns, columns), previous, colcode::Index,
                        Vandu::apdColumn);
    if (!ApplyColumnList(columns)) return false;
    if (m_pAgent) {
        m_bGridReady = false;
        m_pAgent->OnModifyColumns(this, m_rblColumns, previous);
        m_bGridReady = true;
    }
    RefreshGrid(true, true, false, true);
    return true;
}

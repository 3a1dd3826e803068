// The statement-per-row write: the rowset-level writers that update, delete and append rows one
// statement at a time through CqOleDbRowset (IRowsetChange), the progress and Esc they answer, and
// the per-row error lines they print. updateRows falls back on it whenever the set-based write
// (set_based_write.h) does not take the changes.
#pragma once

#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

namespace writeback {

template <class Run> bool withBinder(IUnknown* pRowset, bool emptyOk, Run run) {
    if (!pRowset) return false;
    CqOleDbColumnInfo columns(pRowset, nullptr, nullptr);
    if (columns.count() < 0) return false;
    if (columns.count() == 0) return emptyOk;
    CqOleDbRowset binder(columns);
    if (!binder.CreateAccessor(pRowset)) return false;
    return run(binder);
}

// Rows the user deleted that the write kept, Delete Unmatched Rows being off: said on the
// Results page and kept for the end of the write, where the caller shows it again.
void reportKeptRows(int deletedInGrid);

class LocalRowNumbers;

// Writes the changes a statement per row: the updates, the deletes, then the appends, each row
// checked by rowCheck (when given) as it is locked. The values the source generated for the
// appended rows go into the grid's rows at once without a transaction; with one,
// *takeGenerated takes them once it is committed.
bool writeRowByRow(const WriteRun& run, WriteChanges& changes,
                   CqVanduOleDbEngine::WriteCheck& check, const LocalRowNumbers& position,
                   const RowCheck& rowCheck, std::function<void()>* takeGenerated);

} // namespace writeback

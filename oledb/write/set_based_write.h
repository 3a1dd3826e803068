// ---- The set-based write of a PostgreSQL table ------------------------------------------------
// Where the session reaches a PostgreSQL server through libpq (odbc_bulk_write.h), the checked
// changes go to the table as a few statements instead of one per row. Only changes whose values
// reach the table as the statement-per-row write would give them are made this way; any other,
// and any failure, leaves the table untouched and the rows go one by one, which names the row
// at fault as before.
// writeSetBased is called by updateRows once the rows are checked; lockRowsToWrite locks and
// checks them again in the set-based write's transaction.
#pragma once

#include "oledb/CqOleDbChangedRows.h"
#include "oledb/write/read_check.h"

#include <functional>
#include <vector>

namespace writeback {

enum class SetWrite { NotMade, Written, Failed };

struct SetWriteJob {
    IUnknown* session;
    const char* table;
    const QRbl& externalColumns;
    const std::vector<int>& externalKeys;
    std::vector<int> extToLocal;
    const CqOleDbChangedRows& update;
    const std::vector<bool>& marks;
    const QRbl& append;
    const WriteCheck& check;
    Engine::eUpdateFlag flags;
    // Whether a table row (by its place in the read) still holds what the check saw; records
    // the conflict when not. Null: the rows are written whatever they hold.
    std::function<bool(size_t, const resbuf*)> stillAsRead;
};

// The map from the table's columns to the grid's.
std::vector<int> extToLocalOf(const QRbl& externalColumns, const QRbl& columns);
SetWrite writeSetBased(const SetWriteJob& job);
// The Results lines of a set-based write: those of the write row by row.
void reportSetWrite(const SetWriteJob& job, size_t untouched,
                    const std::vector<const resbuf*>& updatePartners, int marked,
                    const WriteCheck& check);

} // namespace writeback

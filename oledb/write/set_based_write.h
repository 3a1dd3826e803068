// ---- The set-based write of a PostgreSQL table ------------------------------------------------
// Where the session reaches a PostgreSQL server through libpq (odbc_bulk_write.h), the checked
// changes go to the table as a few statements instead of one per row. Only changes whose values
// reach the table as the statement-per-row write would give them are made this way; any other,
// and any failure, leaves the table untouched and the rows go one by one, which names the row
// at fault as before.
// updateRows asks writeSetBased once the rows are paired and checked; the rows it changes are
// locked and checked again in its own transaction.
#pragma once

#include "oledb/write/read_check.h"
#include "oledb/write/write_changes.h"

namespace writeback {

enum class SetWrite { NotMade, Written, Failed };

// Whether the write may go as set-based statements, so that the pairing keeps the table's keys
// of the rows it changes: a PostgreSQL table, before its write's transaction began.
bool maySetBased(const WriteRun& run);
// Writes the changes as a few statements, in a transaction of their own. Written: committed, and
// the Results lines said; Failed: nothing was written, and the reason given; NotMade: nothing
// was done, and the changes go a statement per row.
SetWrite writeSetBased(const WriteRun& run, WriteChanges& changes, const WriteCheck& check,
                       const RowCheck& stillAsRead);

} // namespace writeback

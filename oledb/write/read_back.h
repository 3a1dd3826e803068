// Reading back the rows a write wrote: after the commit the grid's rows updated and appended take
// the cells the table now holds for them, where the table may store other values than it was
// given (triggers of its own, generated columns). Called by updateRows after the commit.
#pragma once

#include "oledb/CqOleDbChangedRows.h"
#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

#include <string>
#include <vector>

namespace writeback {

// After a write the grid's rows written (updated or appended) take the cells the table now holds
// for them: values its triggers set, defaults, generated keys, values as the table stores them.
// The grid then shows what is stored, and its record of the read, made from these rows, matches
// the table, so that the next change of such a row is no false conflict. The rows are read by
// their keys where the key is one integer column of SQLite or PostgreSQL, else with the whole
// table. A read that fails leaves the grid's rows as they were written.
void readBackWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::vector<resbuf*>& rows);
// Whether the table may store other values than a write gives it: it has triggers of its own,
// or columns the source fills in itself (generated ones). Where that cannot be told it may.
// The triggers are listed whole and matched here, so that no name goes into the statement.
bool tableMayChangeRowsWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                               const QRbl& externalColumns);
// The grid's rows a write updated and appended.
std::vector<resbuf*> rowsWritten(const CqOleDbChangedRows& updated,
                                 const std::vector<const resbuf*>& updatePartners,
                                 const std::vector<const resbuf*>& appendPartners);

// Once committed, the rows written are read back as the table holds them, where it may hold
// other values than were written.
void readBackStored(const WriteRun& run, const WriteChanges& changes);

} // namespace writeback

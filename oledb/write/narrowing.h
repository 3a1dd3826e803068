// The narrowing of a write-back to the grid's rows the user changed: where the record of the read
// tells which rows those are and the key is one integer column, only the table's rows of their
// keys are read and paired (a SQLite rowid through a JSON array or a list, a PostgreSQL key over
// libpq). updateRows asks for the narrowed rowset before it reads the whole table.
#pragma once

#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

#include "platform/com/unknown.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rows a write-back is narrowed to when the snapshot tells which rows the user changed: only
// those rows are paired with the table's rows of their keys, which are all that is read.
struct CqVanduOleDbEngine::WriteScope {
    std::vector<rblist*> rows;          // the grid's rows that may need writing
    std::vector<size_t> gridRows;       // the grid's number of each
    std::vector<std::uint64_t> digests; // the digest of each, when the narrowing made it
    std::vector<int> digestCells;       // the local cells those digests are of
    std::vector<std::int64_t> keys;     // their integer keys, for the rows to read
    size_t deletedInGrid = 0;           // rows read that the grid no longer holds
    size_t untouched = 0;               // rows the grid holds as they were read
};

namespace writeback {

// The rows of the grid that the snapshot does not hold as they are: changed, new, or with a NULL
// key. With `readDeleted`, the rows read that the grid no longer holds join the keys to read (a
// write that deletes them must see them as the table holds them now); their keys come back from
// the snapshot's key digests. False when the write-back cannot be narrowed (a key that is no
// integer, a key two rows hold, too many rows).
bool narrowToChangedRows(CqVanduOleDbEngine::WriteScope* scope, const QRbl& list,
                         const CqVanduOleDbEngine::WriteCheck& check,
                         const std::vector<int>& localKeys, bool readDeleted = false);
// The write-back narrowed to the grid's rows that the snapshot does not hold as read (see
// narrowToChangedRows), or nothing where it cannot be narrowed.
std::optional<CqVanduOleDbEngine::WriteScope>
narrowedScope(const QRbl& data, const QRbl& columns, const QRbl& externalColumns,
              const std::vector<int>& localKeys, CqOleDbReadSnapshot* snapshot, bool readDeleted);
// The statements that read the rows of the narrowed keys, the cheaper first: SQLite walks a
// JSON array of the keys and finds each key's row (parsing a list of 100,000 numbers and sorting
// them costs more than the reading); a source without the JSON functions takes the list. None
// for a name that cannot be quoted. The keys are integers written by us, so no value can change
// what the statements do.
std::vector<std::string> selectsOfKeys(IUnknown* pDs, const std::string& table,
                                       const std::string& keyColumn,
                                       std::vector<std::int64_t> keys);
// Whether the rowset takes changes and new rows.
bool rowsetWritable(IUnknown* pRowset);

// The rowset of the table's rows a narrowed write-back reads, with the grid's rows it pairs.
struct NarrowedRead {
    com::ComPtr<IUnknown> rowset;
    CqVanduOleDbEngine::WriteScope scope;
};
// The narrowed read of a write whose record of the read tells which rows the user changed, on a
// table keyed by one integer column of SQLite (its rowid) or PostgreSQL; nothing where the write
// reads the whole table.
std::optional<NarrowedRead> narrowedRead(const WriteRun& run);

} // namespace writeback

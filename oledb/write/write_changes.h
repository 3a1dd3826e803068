// What one write-back is: the table it writes and how (WriteRun), and the changes it makes
// (WriteChanges: the rows to update with only their changed cells, the rows to delete, the rows
// to append, and the keys the table holds for them). The pairing and the check make the changes;
// both writers, the set-based one (set_based_write) and the statement-per-row one (row_write),
// take them as they are, so that what a write changes is decided once.
#pragma once

#include "oledb/CqOleDbChangedRows.h"
#include "oledb/write/write_common.h"

#include "platform/dbprov/data_value.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace writeback {

// The write being run: its rowset, source and session, the grid's rows and columns, the table
// (null for a query's rows), and, once the columns are matched, the table's columns and the key
// on either side.
struct WriteRun {
    IUnknown* rowset;
    IUnknown* ds;
    IUnknown* session;
    QRbl* data;
    const QRbl& columns;
    const char* table;
    Engine::eUpdateFlag flags;
    const char* keyName;
    bool atStart;
    CqOleDbReadSnapshot* snapshot;
    const Engine::WriteScope* scope;       // of a narrowed write-back
    Engine::WriteTransaction* transaction; // null for a write through a rowset alone
    QRbl externalColumns;
    std::vector<int> localKeys;
    std::vector<int> externalKeys;

    // Appending everything pairs nothing.
    bool pairsNothing() const { return flags & Engine::eUpdateAppendAll; }
    // The reason nothing was written has been given: the transaction says no more.
    void told() const;
};

// Of a table row by its place in the read: whether it still holds what the check saw (the
// conflict recorded when not). Asked of each row as it is locked, before it is written.
using RowCheck = std::function<bool(size_t, const resbuf*)>;

// The keys of the table's rows to update or delete, as the table holds them, for a write by
// set-based statements: per external row, 1 + the row's place in cells (0: none kept).
struct KeptKeys {
    bool wanted = false;  // a set-based write may take the changes
    bool complete = true; // false once a key cell was of a kind the statements do not take
    std::vector<std::uint32_t> at;
    std::vector<dbprov::DbValue> cells;
    void keep(size_t e, const resbuf* external, const std::vector<int>& keys);
    // The key cells kept for an external row, or null.
    const dbprov::DbValue* of(size_t e, size_t keyCount) const;
};

// The changes of one write, by the table's rows as they were read (their positions).
struct WriteChanges {
    CqOleDbChangedRows update; // the rows to update, each with the cells that differ only
    std::vector<const resbuf*> updatePartners; // per table row: the grid row paired with it
    QRbl append;                               // the rows to append, in the table's columns
    std::vector<const resbuf*> appendPartners; // the grid row of each
    std::vector<bool> marks;                   // per table row: to delete
    int marked = 0;                            // how many are marked
    std::vector<std::uint64_t> bookmarks;      // per table row, where the source gives them
    KeptKeys keys;

    // The table's rows by bookmark, where the source gave one for every row read.
    const std::vector<std::uint64_t>* byBookmark() const;
    // The rows the write compared with the table's: those paired, and those a narrowed write
    // left unread as they were read.
    int rowsCompared(const WriteRun& run) const;
};

} // namespace writeback

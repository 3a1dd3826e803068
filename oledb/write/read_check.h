// The check of a write against the grid's record of its read (CqOleDbReadSnapshot): which rows
// the user changed, which changed in the table since (conflicts, named and not written), which
// unpaired table rows may be deleted, which unpaired grid rows are new, and the rows read with a
// NULL in their key. alignForUpdate fills a WriteCheck as it pairs the rows; updateRows then
// refuses the write on any conflict before the first row is written.
#pragma once

#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/write/narrowing.h"
#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

#include "platform/dbprov/data_value.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The rows as the grid read them against the rows as the table holds them now. A row the user
// did not change is not written; a changed row is written only while the table still holds it as
// it was read. Built by alignForUpdate once the columns are matched.
struct CqVanduOleDbEngine::WriteCheck {
    CqOleDbReadSnapshot* snapshot = nullptr; // null: the grid has no record of its read
    bool overwrite = false;                  // rows changed in the table are written all the same
    bool usable = false;
    // The snapshot's columns on either side: the table's all of them, the grid's those it shows
    // (shownExternalCells: the table's cells of those). A column removed from the grid is set
    // aside (asideColumns): the table's rows are checked by every column, the grid's by the
    // columns it shows. shownUnknown: the record does not tell the grid's rows as read over the
    // columns it shows (a column went before the record could set it aside), so that each row
    // counts as changed by the grid.
    // A column another program dropped from the table since the read ends the check of that
    // column alone: its externalCells entry (and shownExternalCells entry, where the grid shows
    // it) is -1, and the grid's cell of it stands in for the table's cell as read (see
    // tableAsRead); a value typed into it cannot be written (droppedTyped).
    std::vector<int> localCells, externalCells, shownExternalCells;
    std::vector<char> recordShown; // per record column: whether the grid shows it
    bool asideColumns = false;
    bool shownUnknown = false;
    bool droppedColumns = false;              // some record column is gone from the table
    bool droppedShown = false;                // some of them the grid still shows
    std::vector<std::string> droppedTyped;    // a line per row with a value typed into one
    std::vector<std::string> aside;           // the record's columns set aside that the grid lacks
    std::vector<std::string> conflicts;       // a line per row not written
    std::vector<char> deletable;              // per external row: may go when unclaimed
    std::vector<std::uint64_t> externalKeyOf; // per deletable external row: its key digest
    // The key cells of the first rows that may go, by external row: the question that asks
    // leave to delete names them.
    static constexpr size_t kDeletableKeysKept = 8;
    std::vector<std::pair<size_t, std::vector<std::string>>> deletableKeys;
    void noteDeletable(size_t e, const resbuf* external, const std::vector<int>& keys);
    struct Written {
        std::uint64_t key;
        std::uint64_t digest; // of the local row, as the table now holds it
        const resbuf* row;    // the local row
    };
    std::vector<Written> written; // the rows updated (or found updated already)
    // Where columns are set aside, per written row: its digest over every column as the table
    // now holds it (the cells set aside are the table's); empty otherwise. Apart from written,
    // so that a write without columns set aside holds no room for them.
    std::vector<std::uint64_t> writtenFull;
    // The same rows' cell marks as the table holds them once written (the table's cells of the
    // columns set aside among them), recordWidth() a row; empty where no column is aside.
    std::vector<CqOleDbReadSnapshot::CellMark> writtenMarks;
    size_t recordWidth() const { return externalCells.size() + addedCells.size(); }
    void noteWritten(std::uint64_t key, std::uint64_t digest, const resbuf* local,
                     const resbuf* external) {
        written.push_back({key, digest, local});
        if (!asideColumns) return;
        writtenFull.push_back(recordDigest(local, external));
        const CqOleDbReadSnapshot::CellMark* marks = recordMarks(local, external);
        writtenMarks.insert(writtenMarks.end(), marks, marks + recordWidth());
    }
    // The marks written row i is recorded by.
    const CqOleDbReadSnapshot::CellMark* recordedMarksOf(size_t i, const resbuf* local) const {
        if ((i + 1) * recordWidth() <= writtenMarks.size())
            return writtenMarks.data() + i * recordWidth();
        return recordMarks(local, nullptr);
    }
    // The digest a written row is recorded by: over every column where columns are set aside.
    std::uint64_t recordedDigestOf(size_t i, std::uint64_t shown) const {
        return i < writtenFull.size() && writtenFull[i] != kNoDigest ? writtenFull[i] : shown;
    }
    int deletedInGrid = 0;   // rows read and removed in the grid that the table still holds
    int externalKeyless = 0; // table rows with a NULL in their key
    bool anyPaired = false;  // for the warning of a grid without a snapshot
    const CqVanduOleDbEngine::WriteScope* scope = nullptr; // of a narrowed write-back
    // The digests the narrowing made, when they are of this check's cells.
    const std::vector<std::uint64_t>* madeDigests = nullptr;

    // Matches the snapshot's columns and key to this write-back's; false (with a warning) when
    // the snapshot was taken with other columns or another key.
    bool prepare(const QRbl& columns, const QRbl& externalColumns,
                 const std::vector<int>& extToLocal, const std::vector<int>& localKeys,
                 bool quiet = false);

    // The grid's columns that the table has and the read had not: added in the grid (and to the
    // table by this write). The record of the read knows nothing of them, so each of their cells
    // that holds a value is a change to write (the table's cells are NULL there).
    std::vector<int> addedCells; // local
    std::vector<std::string> addedNames;
    void findAddedColumns(const QRbl& externalColumns, const std::vector<int>& extToLocal);
    // Columns set aside and added to the grid again under their names: like added columns, only
    // their cells that hold a value are changes. recordLocal: per externalCells entry, the grid's
    // cell of the column, -1 for none.
    std::vector<int> addedAgainCells;
    std::vector<int> recordLocal;
    static bool isEmptyCell(const resbuf* cell) {
        return !cell || cell->restype == RTVOID || cell->restype == RTNIL;
    }
    bool hasAddedValues(const resbuf* row) const {
        for (const std::vector<int>* cells : {&addedCells, &addedAgainCells})
            for (int l : *cells)
                if (!isEmptyCell(rbfindnth(row, l))) return true;
        return false;
    }
    // The digest of a written row over every column of the record and the added ones, as the
    // table holds it once written: the grid's cells, and the table's where the grid has none
    // (external null: a row appended, NULL there).
    std::uint64_t recordDigest(const resbuf* local, const resbuf* external) const;
    // Whether the grid's row holds a value in a column new to the table.
    bool newValues(const resbuf* local) const;
    // Whether record column i (of externalCells) is one the grid shows.
    bool isShown(size_t i) const;
    // Whether each value in a column added again under a removed column's name is the table's.
    bool addedAgainHeld(const resbuf* local, const resbuf* external) const;
    // Whether the table's cells of the columns set aside (those the grid put no value into
    // again) are as read in the row of this key, by the marks the record keeps of its cells; a
    // row without them is taken for changed.
    bool asideAsRead(const resbuf* local, const resbuf* external, std::uint64_t key) const;
    // Whether the table holds the grid's row (mine: its digest over the columns the grid shows)
    // in every column of the record, those set aside included: then only values in columns new
    // to the table are left to write, which no one else can have changed.
    bool holdsRecordCells(const resbuf* local, const resbuf* external, std::uint64_t mine,
                          const std::optional<std::uint64_t>& key) const;
    std::uint64_t asideRecord(const resbuf* local, const resbuf* external) const {
        return asideColumns ? recordDigest(local, external) : kNoDigest;
    }
    // The digest of the row read with the key over the columns the grid shows (kNoDigest: none).
    std::uint64_t readShownOf(const std::optional<std::uint64_t>& key) const {
        if (!key || shownUnknown) return kNoDigest;
        return asideColumns ? snapshot->VisibleRowOf(*key)
                            : snapshot->RowOf(*key).value_or(kNoDigest);
    }
    // The same, given the row's whole digest as read (looked up once where no column is aside).
    std::uint64_t readShownOf(const std::optional<std::uint64_t>& key, std::uint64_t read) const {
        if (!key || shownUnknown) return kNoDigest;
        return asideColumns ? snapshot->VisibleRowOf(*key) : read;
    }
    // The cells a row is recorded by once written: the read's, then the added ones (the record
    // takes the added columns then).
    std::vector<int> recordCells() const {
        std::vector<int> cells = localCells;
        cells.insert(cells.end(), addedCells.begin(), addedCells.end());
        return cells;
    }

    std::optional<std::uint64_t> keyOf(const resbuf* row, const std::vector<int>& keys,
                                       size_t position) const {
        if (snapshot->ByPosition()) return CqOleDbReadSnapshot::PositionDigest(position);
        return CqOleDbReadSnapshot::KeyDigest(row, keys);
    }
    std::uint64_t localDigest(const resbuf* row) const {
        return CqOleDbReadSnapshot::RowDigest(row, localCells);
    }
    // The digest of a local row, made once: a narrowed write-back made most of them already.
    static constexpr std::uint64_t kNoDigest = 0; // no row digests to 0
    std::uint64_t localDigest(const resbuf* row, size_t localRow) const {
        const std::uint64_t made = madeDigests ? (*madeDigests)[localRow] : kNoDigest;
        return made != kNoDigest ? made : localDigest(row);
    }
    std::uint64_t externalDigest(const resbuf* row) const {
        return CqOleDbReadSnapshot::RowDigest(row, externalCells);
    }
    std::uint64_t shownExternalDigest(const resbuf* row) const {
        return CqOleDbReadSnapshot::RowDigest(row, shownExternalCells);
    }
    // The table's row over every column of the record (tableDigest) and over those the grid
    // shows (tableShownDigest), the grid's cells (local, may be null) standing in for the
    // columns dropped from the table: as the digests of the read give the row.
    std::uint64_t tableDigest(const resbuf* external, const resbuf* local) const;
    std::uint64_t tableShownDigest(const resbuf* external, const resbuf* local) const;
    // Whether the table holds the row of this key (read: its digest as read) as it was read, in
    // every column it still has. Exact where the digests tell it; where a dropped column leaves
    // only the cells' marks to tell it, by those; a row not known is taken for changed.
    bool tableAsRead(const resbuf* external, const resbuf* local,
                     const std::optional<std::uint64_t>& key, std::uint64_t read) const;
    // Whether the table's cells are as read by the marks the record keeps (the columns set
    // aside alone, or every one), the columns dropped from the table left out.
    bool marksAsRead(const resbuf* external, std::uint64_t key, bool asideOnly) const;
    // Whether the grid's row holds a value typed into a column dropped from the table, by the
    // marks of its cells as read: the names of those columns, nothing where the record keeps no
    // marks to tell it.
    std::optional<std::vector<std::string>>
    typedIntoDropped(const resbuf* local, const std::optional<std::uint64_t>& key) const;
    // Of a row that both the grid and the table changed since the read: per snapshot column,
    // whether the grid changed its cell; nothing where that cannot be told. A cell in which the
    // two rows differ holds the value read on one side, the side that left it alone, or on
    // neither (both changed it): the row as read is the one mix of the two rows whose digest is
    // the digest read.
    // Where no mix is (both changed one cell), the marks the record keeps of the cells as read
    // tell them.
    std::optional<std::vector<char>>
    cellsTheGridChanged(const resbuf* local, const resbuf* external, std::uint64_t read,
                        const std::optional<std::uint64_t>& key) const;
    std::vector<size_t> localColumnOf; // per localCells entry: its column in the record
    // The cells of a row as the table holds it once written (see recordDigest), and their marks.
    std::vector<const resbuf*> recordCellsOf(const resbuf* local, const resbuf* external) const;
    const CqOleDbReadSnapshot::CellMark* recordMarks(const resbuf* local,
                                                     const resbuf* external) const;
    mutable std::vector<CqOleDbReadSnapshot::CellMark> marksMade; // recordMarks' room
    // A paired row to write: its key digest (none for a row paired by place without one), its
    // digest as the grid holds it, and, where both sides changed it and it is overwritten, per
    // snapshot column whether the grid changed the cell (only those are written).
    struct PairedRow {
        std::optional<std::uint64_t> key;
        std::uint64_t digest;
        std::optional<std::vector<char>> gridChanged;
    };
    // Whether the grid's row paired with the table's row e is written: not when the user left it
    // as read, when the table holds it already (recorded as written), or when the table changed
    // it since the read (a conflict, named) or holds it at another place (reordered).
    std::optional<PairedRow> judgePaired(size_t e, const resbuf* external, const resbuf* local,
                                         size_t partner, const std::vector<int>& externalKeys,
                                         const std::vector<int>& localKeys, const QRbl& columns,
                                         bool byKey);
    // The grid's number of a local row (the rows may be some of the grid's only).
    int shown(size_t localRow) const {
        return static_cast<int>(scope ? scope->gridRows[localRow] : localRow) + 1;
    }
    // Named by its place in the grid and, when it has one, by its key: deletes move the
    // places.
    void conflict(size_t localRow, const char* what, const std::string& key = {}) {
        const std::string place = writeback::printed("Row %d", shown(localRow));
        conflicts.push_back(place + (key.empty() ? "" : " (" + key + ")") + ": " + what);
    }
    std::vector<std::string> keptChanged; // rows deleted in the grid and changed in the table

    // The keys of the table's rows to update or delete, kept for a set-based write (null: none).
    writeback::KeptKeys* keptKeys = nullptr;
    void keepKey(size_t e, const resbuf* external, const std::vector<int>& keys) {
        if (keptKeys) keptKeys->keep(e, external, keys);
    }

    // Rows read with a NULL in their key, known by their cells alone.
    bool deleteUnmatched = false;
    struct KeylessRow {
        size_t external;      // the table row's place in this read
        const resbuf* row;    // as the table holds it
        std::uint64_t digest; // of its cells
    };
    std::vector<KeylessRow> keylessInTable;
    std::vector<std::string> keptKeyless; // the rows kept for want of a key: nothing is written
    std::vector<std::pair<size_t, std::uint64_t>> keylessGone; // (table row, digest) to delete
    std::vector<std::uint64_t> keylessKeyed; // rows read without a key that now have one
    int keylessLeft = 0; // rows read without a key that no grid row was paired with

    // Rows paired by their place: whether the table holds at this place a row that was read at
    // another (the source moved its rows, as PostgreSQL does with every row it updates), so
    // that each place pairs a grid row with another row of the table.
    bool reordered = false;
    bool readAtAnotherPlace(std::uint64_t row, size_t place);

private:
    std::unordered_multimap<std::uint64_t, size_t> readRows; // digest as read: its place
};

namespace writeback {

using WriteCheck = CqVanduOleDbEngine::WriteCheck;

// Which unclaimed external rows may be deleted: only rows the grid read (a row added to the
// table since is never deleted) that the table still holds as they were read, and never a row
// whose key holds NULL. Without a snapshot every unclaimed row with a key may go, as before.
void judgeUnclaimed(WriteCheck* all, WriteCheck* check,
                    const std::vector<std::pair<size_t, QRb>>& unmatched,
                    const std::vector<size_t>& partners, const std::vector<int>& externalKeys,
                    bool byKey);
// Settles the unpaired local rows that must not be appended (claimed, and counted in *settled):
// rows read that the table no longer holds stay deleted when the user left them as read, and are
// named as conflicts when the user changed them (a value in an added column too), or appended
// again under the overwrite option. A row with a NULL in its key is appended only
// when no row read with such a key is unaccounted for (without a snapshot: when the table holds
// no such row); otherwise the write is refused, for it cannot say which row of the table the
// grid's row is.
bool settleUnpaired(std::vector<char>* claimed, size_t* settled, WriteCheck* all, WriteCheck* check,
                    const std::vector<rblist*>& localRows, const QRbl& columns,
                    const std::vector<int>& localKeys, bool byKey);
// The rows read with a NULL in their key, which only their cells tell apart. A grid row that
// holds one as read is that row. A grid row that now has a key and otherwise holds one's cells
// as read is that row given a key: it is written over the table's row of those cells. A row
// read that the grid no longer holds goes with the other unmatched rows. Both happen only where
// the read and the table each hold exactly one row of those cells; otherwise the table's row is
// kept, named (keptKeyless), and nothing is written, so that the grid and the table never differ
// without a word. `keyRow` writes a grid row over a table row, its key too.
void pairKeylessRows(WriteCheck* check, const std::vector<rblist*>& localRows,
                     std::vector<char>* claimed, size_t* settled, std::vector<size_t>* partners,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::function<void(size_t, const resbuf*, size_t)>& keyRow);
// The rows that changed in the table since the grid read them, found before the first write:
// each is named, and nothing is written.
bool reportConflicts(const std::vector<std::string>& conflicts, bool overwriting = false);

class LocalRowNumbers;

// Starts the check of a write: against the record of the read, with the write's options; the
// pairing keeps the table's keys of the rows it changes in `keys`.
void startCheck(WriteCheck* check, const WriteRun& run, KeptKeys* keys);
// After the pairing: false, said why, where the write must not go ahead (a conflict, a row the
// grid holds that cannot be told from the table's, rows paired by a place the table changed).
bool writeMayGoAhead(WriteCheck& check, const WriteRun& run, const WriteChanges& changes);
// With Delete Unmatched Rows: marks the table's unpaired rows that may go and, where someone
// watches, asks leave to delete them; false when the user keeps them.
bool markRowsToDelete(WriteChanges& changes, const WriteCheck& check, const WriteRun& run);
// The check of each row as it is locked before it is written, on PostgreSQL; none elsewhere.
RowCheck lockedRowCheck(WriteCheck& check, const WriteRun& run, const WriteChanges& changes,
                        const LocalRowNumbers& position);
// Once committed: the record of the read follows what the table now holds.
void recordWritten(const WriteCheck& check, const WriteRun& run, const WriteChanges& changes,
                   const LocalRowNumbers& position);

} // namespace writeback

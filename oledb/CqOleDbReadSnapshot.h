// CqOleDbReadSnapshot: what a linked grid read from its table, kept small so that a write-back can
// tell the rows the user changed from the rows someone else changed since. Per row it keeps a
// digest of the row's key and a digest of its cells as read; rows whose key holds NULL are kept
// by their cell digest alone. The grid keeps it with its link (and so in its file), the write-back
// reads it and brings it up to date with what it wrote.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KV_EXPORT CqOleDbReadSnapshot {
public:
    // The digest of a row's cells at `columns` (indexes into the row; -1 for a cell the row does
    // not have): by class and value, NULL apart from empty text, every NaN alike.
    static std::uint64_t RowDigest(const resbuf* row, const std::vector<int>& columns);
    // The digest the row would have with NULL in its cells at `asNull` (a row read with a NULL key
    // and given a key since).
    static std::uint64_t RowDigest(const resbuf* row, const std::vector<int>& columns,
                                   const std::vector<int>& asNull);
    // The digest of a row made of these cells in order (null: a cell the row does not have), as
    // RowDigest gives it for a row of them.
    static std::uint64_t CellsDigest(const std::vector<const resbuf*>& cells);
    // The digest of a row's key cells, or nothing when one of them is NULL; whole reals count as
    // integers there, as the pairing takes them.
    static std::optional<std::uint64_t> KeyDigest(const resbuf* row, const std::vector<int>& keys);
    // The key digest of the row at `position` for rows paired by their place.
    static std::uint64_t PositionDigest(size_t position);
    // The integer whose digest as a one-column key this is: the digest of one integer is a
    // bijection of it, so a snapshot of a table keyed by one integer column gives back its keys
    // without keeping them. Any digest is some integer's: only the caller knows the key was one.
    static std::optional<std::int64_t> IntegerKeyOf(std::uint64_t keyDigest);

    // The snapshot of `rows` as read: their cells at the data columns of `columns` (those with an
    // ordinal of 1 or more) and their keys at `keys` (empty: the rows are paired by position).
    static CqOleDbReadSnapshot Take(const QRbl& rows, const QRbl& columns,
                                    const std::vector<int>& keys);

    // The snapshot as the one cell it is kept in, and back; nothing for a cell that holds none.
    // The cell is as large as the table has rows: it is read where it is, not copied.
    QRb ToCell() const;
    static std::optional<CqOleDbReadSnapshot> FromCell(const resbuf* cell);
    static std::optional<CqOleDbReadSnapshot> FromCell(const QRb& cell) {
        return FromCell(cell.getrb());
    }

    // The table a record cell names without reading the rest: nothing for a cell that holds no
    // record, an empty name for a record that names none.
    static std::optional<std::string> TableOfCell(const resbuf* cell);

    // The table the rows were read from; nothing for a record kept before it named its table
    // (it is taken for the table written to).
    const std::optional<std::string>& Table() const { return m_table; }
    void SetTable(std::string table) { m_table = std::move(table); }
    // Whether the rows were read from `table`, as far as the record tells.
    bool IsOf(const std::string& table) const { return !m_table || *m_table == table; }

    // The names of the columns digested, and of the key columns (none: paired by position).
    const std::vector<std::string>& ColumnNames() const { return m_columns; }
    // Adds columns that every row the record holds has NULL in (columns just added to the
    // table): the digests go on as if the rows had been read with them.
    void AddColumns(const std::vector<std::string>& names);
    const std::vector<std::string>& KeyNames() const { return m_keys; }
    bool ByPosition() const { return m_keys.empty(); }

    // The cell digest of the row read with this key, or nothing when no such row was read.
    std::optional<std::uint64_t> RowOf(std::uint64_t key) const;
    // The place of the row read with this key (while it is not forgotten), the cell digest kept
    // at a place, how many places there are and how many hold a row.
    std::optional<size_t> Find(std::uint64_t key);
    std::uint64_t RowAt(size_t place) const { return m_rows[place].row; }
    std::uint64_t KeyAt(size_t place) const { return m_rows[place].key; }
    bool HoldsRowAt(size_t place) const { return m_rows[place].row != kForgotten; }
    size_t Places() const { return m_rows.size(); }
    size_t LiveRows() const;
    // Records a row as the table now holds it, or forgets one that is gone. `visible`: its digest
    // over the columns the grid still shows (VisibleColumnNames), where columns are set aside.
    void SetRow(std::uint64_t key, std::uint64_t row, std::uint64_t visible = kUnknownRow,
                const std::uint16_t* marks = nullptr);
    void EraseRow(std::uint64_t key);
    // The cell digests of the rows read with a NULL in their key.
    const std::vector<std::uint64_t>& KeylessRows() const { return m_keyless; }
    void AddKeylessRow(std::uint64_t row);
    // Forgets one row read with a NULL in its key: deleted, or given a key.
    void RemoveKeylessRow(std::uint64_t row);

    // Columns removed from the grid while the table still holds them are set aside: the record
    // keeps its digests of every column (the table's rows are checked against all of them) and
    // adds, per row, a digest of the row as read over the columns the grid still shows, made
    // while the grid still held the removed cells. A row the grid had changed by then has none
    // (kUnknownRow): it counts as changed by the grid.
    static constexpr std::uint64_t kUnknownRow = 0; // no row digests to 0

    // Per row and column a short mark of the cell as read, which tells the cells another user
    // changed from the grid's where the row's digest cannot (both changed one cell): two cells
    // that differ have the same mark once in 65536 times.
    using CellMark = std::uint16_t;
    static CellMark MarkOf(const resbuf* cell);
    // The marks of the row read with this key, one per column (ColumnNames), or null.
    const CellMark* CellMarksOf(std::uint64_t key) const;
    // (SetRow takes a row's marks, one per column, with its digests.)
    // Sets aside the record's columns that `kept` (the grid's data columns from now on) lacks,
    // from the grid's rows and columns as they are before the removal.
    void SetAsideColumns(const QRbl& rows, const QRbl& columns,
                         const std::vector<std::string>& kept);
    const std::vector<std::string>& AsideColumnNames() const { return m_aside; }
    // The record's columns the grid shows: all of them unless some are set aside.
    std::vector<std::string> VisibleColumnNames() const;
    // The digest over the columns the grid shows of the row read with this key, or kUnknownRow;
    // the row's whole digest when no column is set aside.
    std::uint64_t VisibleRowOf(std::uint64_t key) const;
    std::uint64_t VisibleRowAt(size_t place) const {
        return m_aside.empty() ? m_rows[place].row : m_visible[place];
    }

private:
    struct Entry {
        std::uint64_t key;
        std::uint64_t row;
    };
    Entry* find(std::uint64_t key);
    // The row of the key among rows whose integer keys ascend: null when none holds it, nothing
    // when the rows are not so kept.
    std::optional<Entry*> findAmongAscendingKeys(std::uint64_t key);
    void indexRow(size_t at);
    bool hasMarks() const {
        return !m_columns.empty() && !m_rows.empty() &&
               m_marks.size() == m_rows.size() * m_columns.size();
    }
    static constexpr std::uint64_t kForgotten = 0; // no row digest is 0

    std::optional<std::string> m_table;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_keys;
    std::vector<Entry> m_rows; // in the order read, then as recorded
    // Positions (plus one, 0 for none) of m_rows by key, built when first needed (find).
    std::vector<std::uint32_t> m_index;
    size_t m_indexed = 0; // how many rows the index holds
    // How many rows from the first hold integer keys that ascend, once counted: a table keyed by
    // one integer column is read in key order as a rule, and its rows need no index.
    std::optional<size_t> m_ascending;
    size_t m_next = 0; // the row tried first by the next lookup
    std::vector<std::uint64_t> m_keyless;
    std::vector<std::string> m_aside;     // columns the grid no longer shows
    std::vector<std::uint64_t> m_visible; // per m_rows entry, while m_aside is not empty
    std::vector<CellMark> m_marks;        // per m_rows entry and column, or none
};

// CqOleDbChangedRows: the rows a write-back updates, each held as the cells that change only,
// with their columns beside them. A changed row of a wide table with one cell to write costs
// one cell, not one per column (a write-back of a million changed rows keeps all of them until
// the writes are done). The cells of all rows are one chain, which the list owns; each row
// knows where its run of cells starts in it. UI thread only.
#pragma once

#include "core/values/QRbl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CqOleDbChangedRows {
public:
    struct Row {
        std::size_t position; // of the rowset row it goes to, in the walk, from 0
        const resbuf* cells;  // its first cell; its cells follow one another in column order
        std::uint32_t first;  // its first column in columns()
        std::uint32_t count;  // its number of cells
    };

    CqOleDbChangedRows() = default;
    ~CqOleDbChangedRows();
    CqOleDbChangedRows(const CqOleDbChangedRows&) = delete;
    CqOleDbChangedRows& operator=(const CqOleDbChangedRows&) = delete;

    // Adds the row of `count` cells (taken over: the chain's owner from now on) for the columns
    // given, in ascending order, to go to the rowset row at `position`.
    void add(std::size_t position, resbuf* cells, const int* columns, std::uint32_t count);
    // Room for `rows` rows of a cell or so each.
    void reserve(std::size_t rows) {
        m_rows.reserve(rows);
        m_columns.reserve(rows);
    }
    // Orders the rows by position: rows [0, sorted) are in order already, and so are rows
    // [sorted, merged); the rest are not.
    void orderByPosition(std::size_t sorted, std::size_t merged);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const std::vector<Row>& rows() const { return m_rows; }
    const int* columnsOf(const Row& row) const { return m_columns.data() + row.first; }
    // The cell of row k for a column, or null when the row leaves the column as it is.
    const resbuf* cellAt(std::size_t k, int column) const;
    // The rows as whole rows of `columnCount` cells, an empty cell (RTVOID) for each column
    // left as it is: for writers that take whole rows.
    QRbl wholeRows(int columnCount) const;
    // Hands the cells to the host's idle deletion (a million cells take a while to free).
    void idleDelete();

private:
    std::vector<Row> m_rows;
    std::vector<int> m_columns;
    resbuf* m_head = nullptr; // the cells of all rows, in the order they were added
    resbuf* m_tail = nullptr;
};

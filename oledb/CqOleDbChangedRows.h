// CqOleDbChangedRows: the rows a write-back updates, each held as the cells that change only,
// with their columns beside them. A changed row of a wide table with one cell to write costs
// one cell's entry, not one per column (a write-back of a million changed rows keeps all of
// them until the writes are done). The cells are the grid's own, held by address: the grid's
// rows stay as they are while the list is used. UI thread only.
#pragma once

#include "core/values/QRbl.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CqOleDbChangedRows {
public:
    struct Row {
        std::size_t position; // of the rowset row it goes to, in the walk, from 0
        std::uint32_t first;  // its first cell in columnsOf / cellsOf
        std::uint32_t count;  // its number of cells
    };

    // Adds the row of `count` (column, cell) pairs, in ascending column order, to go to the
    // rowset row at `position`. An empty cell (RTVOID: cleared by the user) writes NULL.
    void add(std::size_t position, const std::pair<int, const resbuf*>* cells, std::size_t count);
    // Room for `rows` rows of a cell or so each.
    void reserve(std::size_t rows);
    // Orders the rows by position: rows [0, sorted) are in order already, and so are rows
    // [sorted, merged); the rest are not.
    void orderByPosition(std::size_t sorted, std::size_t merged);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const std::vector<Row>& rows() const { return m_rows; }
    const int* columnsOf(const Row& row) const { return m_columns.data() + row.first; }
    const resbuf* const* cellsOf(const Row& row) const { return m_cells.data() + row.first; }
    // The cell of row k for a column, or null when the row leaves the column as it is.
    const resbuf* cellAt(std::size_t k, int column) const;
    // The cell that writes NULL (CqOleDbRowset::kWriteNull).
    static const resbuf* nullToWrite();

private:
    std::vector<Row> m_rows;
    std::vector<int> m_columns;
    std::vector<const resbuf*> m_cells;
};

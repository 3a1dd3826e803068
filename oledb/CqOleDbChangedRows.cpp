#include "oledb/CqOleDbChangedRows.h"

#include "oledb/CqOleDbRowset.h"

#include <algorithm>

const resbuf* CqOleDbChangedRows::nullToWrite() {
    static const resbuf cell{nullptr, CqOleDbRowset::kWriteNull, {}};
    return &cell;
}

void CqOleDbChangedRows::add(std::size_t position, const std::pair<int, const resbuf*>* cells,
                             std::size_t count) {
    m_rows.push_back(
        {position, static_cast<std::uint32_t>(m_cells.size()), static_cast<std::uint32_t>(count)});
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [column, cell] = cells[i];
        m_columns.push_back(column);
        m_cells.push_back(cell->restype == RTVOID ? nullToWrite() : cell);
    }
}

void CqOleDbChangedRows::reserve(std::size_t rows) {
    m_rows.reserve(rows);
    m_columns.reserve(rows);
    m_cells.reserve(rows);
}

void CqOleDbChangedRows::orderByPosition(std::size_t sorted, std::size_t merged) {
    auto byPosition = [](const Row& a, const Row& b) { return a.position < b.position; };
    const auto at = [&](std::size_t n) { return m_rows.begin() + static_cast<std::ptrdiff_t>(n); };
    std::sort(at(merged), m_rows.end(), byPosition);
    std::inplace_merge(m_rows.begin(), at(sorted), at(merged), byPosition);
    std::inplace_merge(m_rows.begin(), at(merged), m_rows.end(), byPosition);
}

const resbuf* CqOleDbChangedRows::cellAt(std::size_t k, int column) const {
    if (k >= m_rows.size()) return nullptr;
    const Row& row = m_rows[k];
    const int* columns = columnsOf(row);
    for (std::uint32_t i = 0; i < row.count; ++i)
        if (columns[i] == column) return cellsOf(row)[i];
    return nullptr;
}

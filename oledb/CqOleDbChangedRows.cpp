#include "oledb/CqOleDbChangedRows.h"

#include "core/tables/CqVanduRblUtil.h"
#include "oledb/CqOleDbRowset.h"

#include <algorithm>

CqOleDbChangedRows::~CqOleDbChangedRows() {
    rbfreeall(m_head);
}

void CqOleDbChangedRows::add(std::size_t position, resbuf* cells, const int* columns,
                             std::uint32_t count) {
    if (!cells) return;
    m_rows.push_back({position, cells, static_cast<std::uint32_t>(m_columns.size()), count});
    m_columns.insert(m_columns.end(), columns, columns + count);
    if (m_tail)
        m_tail->rbnext = cells;
    else
        m_head = cells;
    m_tail = cells;
    while (m_tail->rbnext)
        m_tail = m_tail->rbnext;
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
    const resbuf* cell = row.cells;
    for (std::uint32_t i = 0; i < row.count && cell; ++i, cell = cell->rbnext)
        if (columns[i] == column) return cell;
    return nullptr;
}

QRbl CqOleDbChangedRows::wholeRows(int columnCount) const {
    QRbl out;
    for (const Row& row : m_rows) {
        resbuf* head = nullptr;
        resbuf** link = &head;
        const int* columns = columnsOf(row);
        const resbuf* cell = row.cells;
        std::uint32_t i = 0;
        for (int c = 0; c < columnCount; ++c) {
            resbuf* out = adads_newrb(RTVOID);
            if (i < row.count && columns[i] == c) {
                if (cell->restype == CqOleDbRowset::kWriteNull)
                    out->restype = CqOleDbRowset::kWriteNull;
                else
                    rbcopyval(out, cell, true);
                cell = cell->rbnext;
                ++i;
            }
            *link = out;
            link = &out->rbnext;
        }
        QRb whole(&head);
        out.append(&whole);
    }
    return out;
}

void CqOleDbChangedRows::idleDelete() {
    QRbl list;
    QRb cells(&m_head);
    list.append(&cells);
    m_head = m_tail = nullptr;
    CqVanduRblUtil::IdleDelete(list);
}

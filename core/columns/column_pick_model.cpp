// The column pick dialog's logic (see column_pick_model.h).
#include "core/columns/column_pick_model.h"

#include "core/values/resbuf.h"

#include <algorithm>

namespace {
std::string LabelOf(const QRb& column) {
    const resbuf* rb = rbfindcode(column.getrb(), colcode::Label);
    return rb ? rbstring(rb) : std::string();
}
} // namespace

CqVanduColumnPickModel::CqVanduColumnPickModel(const QRbl& columns) : m_rblColumns(columns) {
    for (int i = 0; i < m_rblColumns.count(); ++i)
        m_asLabels.push_back(LabelOf(m_rblColumns.getat(i)));
    m_asColumns = m_asLabels;
}

bool CqVanduColumnPickModel::SetChosen(const std::vector<int>& items) {
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    m_asColumns.clear();
    for (int i : sorted)
        if (i >= 0 && i < static_cast<int>(m_asLabels.size()))
            m_asColumns.push_back(m_asLabels[static_cast<std::size_t>(i)]);
    return !m_asColumns.empty();
}

bool CqVanduColumnPickModel::OnOK() {
    if (m_asColumns.empty()) return false;
    for (int i = m_rblColumns.count() - 1; i >= 0; --i) {
        const std::string label = LabelOf(m_rblColumns.getat(i));
        if (std::find(m_asColumns.begin(), m_asColumns.end(), label) == m_asColumns.end())
            m_rblColumns.delat(i);
    }
    return true;
}

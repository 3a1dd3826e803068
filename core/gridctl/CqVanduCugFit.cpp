// Column fitting of the grid control: widths from the cells' best sizes, over visible columns
// of the document's column list (binary columns are not measured and get the default width),
// limited to the grid area.
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGGrid.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int kCodeType = colcode::Type;
constexpr int kCodeHidden = colcode::Hidden;
constexpr int kTypeBytes = 128;
} // namespace

int CqVanduCug::BestFit(int firstCol, int lastCol, int rowCount, int flags) {
    if (firstCol < -GetSH_NumberCols()) return 1;
    if (lastCol >= GetNumberCols()) return 2;
    if (firstCol > lastCol) return 3;
    const int span = lastCol - firstCol + 1;

    // Grid columns whose values are binary are not measured.
    std::vector<bool> measured(span, true);
    CqVanduAgent* agent = nullptr;
    QRbl* link = nullptr;
    QRbl* columns = nullptr;
    QRbl* rows = nullptr;
    if (CqVanduAgentManager::Instance().GetDocumentData(GetDocument(), &agent, &link, &columns,
                                                        &rows) &&
        columns) {
        int gridCol = 0;
        for (int i = 0; i < columns->count(); ++i) {
            const QRb column = columns->getat(i);
            if (column.bfind(kCodeHidden) && static_cast<int>(column.find(kCodeHidden)) != 0)
                continue;
            if (gridCol >= firstCol && gridCol <= lastCol &&
                static_cast<int>(column.find(kCodeType)) == kTypeBytes)
                measured[gridCol - firstCol] = false;
            ++gridCol;
        }
    }

    std::vector<int> widths(span, GetDefColWidth() - 2);
    long examined = 0;
    auto measureRow = [&](long row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            if (!measured[col - firstCol]) continue;
            CUGCell cell;
            GetCellIndirect(col, row, &cell);
            if (cell.GetPropertyFlags() & UGCELL_NOBESTFIT) continue;
            QSize size;
            GetCellType(cell.GetCellType())->GetBestSize(&size, &cell);
            widths[col - firstCol] = std::max(widths[col - firstCol], size.width());
        }
    };
    const bool limited = rowCount > 0;
    long row = (flags & 1) ? -GetTH_NumberRows() : 0;
    while (row < GetNumberRows() && (!limited || examined < rowCount)) {
        if (row >= GetLockRowNumber() && row < GetTopRow()) row = GetTopRow();
        if (row >= GetNumberRows()) break;
        measureRow(row++);
        ++examined;
    }

    const int areaWidth = m_CUGGrid->width();
    int limit = areaWidth <= 0 ? 300 : areaWidth - GetSH_Width();
    if (span > 1 && std::any_of(widths.begin(), widths.end(), [&](int w) { return w > limit; }))
        limit /= 2;
    int sideWidth = 0;
    bool sideTouched = false;
    for (int col = firstCol; col <= lastCol; ++col) {
        const int w = widths[col - firstCol]; // an unmeasured column keeps the starting width
        const int width = w > limit ? limit : w + 2;
        if (col < 0) {
            m_GI.m_sideHdgWidths[-col - 1] = width;
            sideTouched = true;
        } else {
            m_GI.m_colWidths[col] = width;
        }
    }
    if (sideTouched) {
        for (int c = -GetSH_NumberCols(); c < 0; ++c)
            sideWidth += GetColWidth(c);
        m_GI.m_sideHdgWidth = sideWidth;
    }
    AdjustComponentSizes();
    return 0;
}

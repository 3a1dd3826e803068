// Column defaults of a column list (see column_defaults.h).
#include "grid/column_defaults.h"

#include "core/tables/CqVanduRblUtil.h"
#include "grid/grid_codes.h"
#include "grid/grid_lists.h"

using namespace gridcode;

bool SetColumnDefaults(QRbl* columns) {
    std::vector<unsigned> order;
    const bool ordinalsOk = CqVanduRblUtil::ColumnDataOrdinals(&order, *columns);
    int n = 0;
    gridlists::ForEachElement(*columns, [&](QRb& column) {
        ++n;
        if (!column.bfind(colLabel)) {
            const std::string name = gridlists::CodeText(column.getrb(), colName);
            column.set(QRb(name.empty() ? "Col" + std::to_string(n) : name), colLabel);
        }
        long ordinal = 0;
        if (CqVanduRblUtil::ColumnDataInfo(&ordinal, nullptr, nullptr, column, 0)) {
            if (!ordinalsOk) column.del(colOrdinal);
            if (gridlists::CodeInt(column.getrb(), colFlags, 0) & 1) column.set(QRb(0), colOrdinal);
        }
    });
    return true;
}

// Column defaults of a column list (see column_defaults.h).
#include "core/tables/column_defaults.h"

#include "core/tables/CqVanduRblUtil.h"
#include "core/tables/rbl_rows.h"

using namespace rblrows;

bool SetColumnDefaults(QRbl* columns) {
    std::vector<unsigned> order;
    const bool ordinalsOk = CqVanduRblUtil::ColumnDataOrdinals(&order, *columns);
    int n = 0;
    for (rblist* node : nodes(*columns)) {
        ++n;
        QRb column(&node->rb);
        if (!column.bfind(codeLabel)) {
            const std::string name = codeText(column.getrb(), codeName);
            column.set(QRb(name.empty() ? "Col" + std::to_string(n) : name), codeLabel);
        }
        long ordinal = 0;
        if (CqVanduRblUtil::ColumnDataInfo(&ordinal, nullptr, nullptr, column, 0)) {
            if (!ordinalsOk) column.del(codeOrdinal);
            if (codeInt(column.getrb(), codeFlags, 0) & 1) column.set(QRb(0), codeOrdinal);
        }
        node->rb = column.detach();
    }
    return true;
}

// The data ordinals of columns a Join brought into a grid from another table, kept out of the
// checks that complete a column list (see joined_columns.h).
#include "grid/joined_columns.h"

#include "core/services/CqVanduState.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/values/resbuf.h"
#include "grid/grid_lists.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kNoOrdinal = -1;

bool OrdinalsValidQuietly(const QRbl& columns) {
    const CqVanduState quiet(CqVanduState::esQuiet);
    std::vector<unsigned> order;
    return CqVanduRblUtil::ColumnDataOrdinals(&order, columns);
}

} // namespace

std::map<int, QRb> SetAsideJoinedOrdinals(QRbl& columns) {
    std::map<int, QRb> aside;
    if (OrdinalsValidQuietly(columns)) return aside;
    std::vector<long> taken;
    std::map<int, long> kept; // by position: the ordinals not taken already
    int position = 0;
    gridlists::ForEachChain(columns, [&](const resbuf* column) {
        const long ordinal = gridlists::CodeInt(column, colcode::Ordinal, -1);
        if (gridlists::CodeInt(column, colcode::Type, 0) != 0 && ordinal >= 1) {
            if (std::find(taken.begin(), taken.end(), ordinal) != taken.end()) {
                aside[position] = QRb::fromChain(rbdup1(rbfindcode(column, colcode::Ordinal)));
            } else {
                taken.push_back(ordinal);
                kept[position] = ordinal;
            }
        }
        ++position;
    });
    // A Join that matched one of the other table's columns by name and added the ones after it
    // leaves a gap below their ordinals: once ordinals repeat (a Join's mark), those past the
    // grid's own run 1..n are the other table's too. Without a repeat a gap is the list's own.
    long run = 0;
    while (std::find(taken.begin(), taken.end(), run + 1) != taken.end())
        ++run;
    for (const auto& [at, ordinal] : kept)
        if (!aside.empty() && ordinal > run)
            aside[at] =
                QRb::fromChain(rbdup1(rbfindcode(columns.getat(at).getrb(), colcode::Ordinal)));
    // In place, so that the columns keep the order of their properties: -1 is no ordinal.
    QRbl reduced = columns;
    for (const auto& [at, ordinal] : aside) {
        QRb column = reduced.getat(at);
        column.set(QRb(kNoOrdinal), colcode::Ordinal);
        reduced.setat(at, column);
    }
    // Ordinals broken in some other way are the list's own fault: they are left to be reported.
    if (aside.empty() || !OrdinalsValidQuietly(reduced)) return {};
    columns = std::move(reduced);
    return aside;
}

void PutBackJoinedOrdinals(QRbl& columns, const std::map<int, QRb>& aside, bool byIndex) {
    int position = 0;
    gridlists::ForEachElement(columns, [&](QRb& column) {
        const int from =
            byIndex ? static_cast<int>(gridlists::CodeInt(column.getrb(), colcode::Index, -1))
                    : position;
        ++position;
        const auto it = aside.find(from);
        resbuf* ordinal = rbfindcode(column.getrb(), colcode::Ordinal);
        if (it == aside.end() || !ordinal ||
            gridlists::CodeInt(column.getrb(), colcode::Ordinal, 0) != kNoOrdinal)
            return;
        rbcopyval(ordinal, it->second.getrb(), true);
    });
}

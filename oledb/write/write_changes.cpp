// The description of one write and of its changes (see write_changes.h).
#include "oledb/write/write_changes.h"

#include "oledb/write/narrowing.h"
#include "oledb/write/write_transaction.h"

#include <algorithm>

namespace writeback {

void WriteRun::told() const {
    if (transaction) transaction->told();
}

// Appends one cell per key column in key order. A key cell that is missing, or neither text nor a
// non-boolean integer, clears complete, and from then on nothing more is kept and of() gives null
// for every row.
void KeptKeys::keep(size_t e, const resbuf* external, const std::vector<int>& keys) {
    if (!wanted || !complete || keys.empty()) return;
    if (at.size() <= e) at.resize(std::max(e + 1, at.size() * 2), 0);
    // Taken before the row's cells are pushed: with two keys and six cells kept, 6 / 2 + 1 = 4,
    // and of() finds the row at (4 - 1) * 2 = 6. This holds only while every call passes the same
    // number of keys.
    at[e] = static_cast<std::uint32_t>(cells.size() / keys.size() + 1);
    for (int k : keys) {
        const resbuf* cell = k < 0 ? nullptr : rbfindnth(external, k);
        const short cls = cell ? rbclass(cell->restype) : static_cast<short>(RTNIL);
        if (cell && cell->restype != RTBOOL && isIntegerCell(cell))
            cells.push_back(dbprov::DbValue::fromInteger(integerOf(cell)));
        else if (cls == RTSTR)
            cells.push_back(dbprov::DbValue::fromText(rbstring(cell)));
        else
            complete = false;
    }
}

const dbprov::DbValue* KeptKeys::of(size_t e, size_t keyCount) const {
    // The pointer returned leads into cells, so a later keep() may invalidate it.
    if (!complete || e >= at.size() || at[e] == 0) return nullptr;
    return &cells[(at[e] - 1) * keyCount];
}

const std::vector<std::uint64_t>* WriteChanges::byBookmark() const {
    return !bookmarks.empty() && bookmarks.size() == updatePartners.size() ? &bookmarks : nullptr;
}

int WriteChanges::rowsCompared(const WriteRun& run) const {
    return static_cast<int>(std::count_if(updatePartners.begin(), updatePartners.end(),
                                          [](const resbuf* p) { return p != nullptr; })) +
           (run.scope ? static_cast<int>(run.scope->untouched) : 0);
}

} // namespace writeback

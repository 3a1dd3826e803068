// The data-type services the column dialogs were handed (see column_types.h).
#include "core/columns/column_types.h"

#include <utility>

namespace {

// Constructed on first use, so that an installer running while the library loads finds it.
CqVanduColumnTypes& Installed() {
    static CqVanduColumnTypes types;
    return types;
}

} // namespace

CqVanduColumnTypes SetColumnTypes(const CqVanduColumnTypes& types) {
    return std::exchange(Installed(), types);
}

const CqVanduColumnTypes& ColumnTypes() {
    return Installed();
}

// Grid size limits: a fixed ceiling, lowered on a small machine to what a quarter of its memory
// holds at the cost of one empty cell with its share of the row.
#include "grid/grid_limits.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr std::int64_t kCeilingCells = 50'000'000;
constexpr std::int64_t kBytesPerCell = 48; // a value cell and its heap overhead

} // namespace

std::int64_t GridMaxCells() {
    static const std::int64_t cells = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return kCeilingCells;
        const std::int64_t quarter = static_cast<std::int64_t>(pages) * pageSize / 4;
        return std::clamp<std::int64_t>(quarter / kBytesPerCell, 1'000'000, kCeilingCells);
    }();
    return cells;
}

bool GridDimensionsAllowed(std::int64_t rows, std::int64_t columns, std::string* message) {
    std::string text;
    if (rows < 0 || columns < 0)
        text = "Grid size of " + std::to_string(rows) + " rows and " + std::to_string(columns) +
               " columns is not valid.";
    else if (columns > kGridMaxColumns)
        text = "Grid size of " + std::to_string(columns) + " columns exceeds the limit of " +
               std::to_string(kGridMaxColumns) + " columns.";
    else if (columns > 0 && rows > GridMaxCells() / columns)
        text = "Grid size of " + std::to_string(rows) + " rows and " + std::to_string(columns) +
               " columns exceeds the limit of " + std::to_string(GridMaxCells()) + " cells.";
    if (text.empty()) return true;
    if (message) *message = text;
    return false;
}

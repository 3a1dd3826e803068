// The active grid's current cell as statement text (Insert Current Cell).
#include "script/command/current_cell.h"

#include "app/CqVanduApp.h"
#include "core/gridctl/CqVanduCug.h"

std::string CurrentGridCellText() {
    const CqVanduCug* grid = HostGetGridCtrl(nullptr);
    if (!grid) return "Grid.Cell(, )";
    return "Grid.Cell(" + std::to_string(grid->GetCurrentCol() + 1) + ", " +
           std::to_string(grid->GetCurrentRow() + 1) + ")";
}

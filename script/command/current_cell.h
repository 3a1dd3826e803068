// The statement text of the active grid's current cell, for the script edit control's Insert
// Current Cell. Kept apart from the editor's headers: the grid kit names its keys differently.
#pragma once

#include <string>

// "Grid.Cell(c, r)" of the active grid's current cell, 1-based; "Grid.Cell(, )" without a grid.
std::string CurrentGridCellText();

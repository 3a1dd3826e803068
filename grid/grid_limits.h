// The largest grid a document takes. Row and column counts come from files, dialogs and
// scripts; each is checked here before any row is made, so a wrong count gives a message
// instead of an allocation the machine cannot hold. Used by the grid document.
#pragma once

#include <cstdint>
#include <string>

// The most columns and the most cells (rows times columns) of one grid.
inline constexpr std::int64_t kGridMaxColumns = 16384;
std::int64_t GridMaxCells();

// True when a grid of that size may be made; otherwise false with the message to show.
bool GridDimensionsAllowed(std::int64_t rows, std::int64_t columns, std::string* message);

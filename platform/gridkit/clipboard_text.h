// The text form of grid cells on the clipboard: cells by tab, rows by line end. A cell whose
// text holds a tab, a line end or begins with a double quotation mark goes in double quotation
// marks, its own marks doubled, so that a block pasted back gives the same cells. The grid
// kit's copy, the grid document's paste and the table operations' cut use these.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>
#include <vector>

// One cell's text as it goes on the clipboard.
KV_EXPORT std::string UGClipboardCell(std::string_view text);

// The cells of clipboard text, row by row. A quoted cell is read back only when its closing
// mark ends the cell; otherwise the cell is taken as it stands (text from elsewhere).
KV_EXPORT std::vector<std::vector<std::string>> UGClipboardRows(std::string_view text);

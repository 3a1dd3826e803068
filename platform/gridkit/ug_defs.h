// Constants of the grid kit: result codes, key codes in the numbering the grid control's
// handlers use, find flags, multi-select modes, alignment, cell bits and print options. Shared by
// every gridkit file and by the grid control in core/gridctl/ that builds on the kit.
#pragma once

#include "platform/export.h"

#include <Qt>

enum : int {
    UG_SUCCESS = 0,
    UG_ERROR = 1,
    UG_NA = -1,
};

// Key codes handed to the key notifications (the numbering the control's handlers test).
enum : int {
    VK_CANCEL = 3, // Ctrl+Break
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 112,
    VK_F2 = 113,
};

// The key code of a Qt key, 0 for keys without one.
KV_EXPORT int UGVirtualKey(int qtKey);

// Find flags of the data source's FindFirst and FindNext.
inline constexpr long UG_FIND_PARTIAL = 1;
inline constexpr long UG_FIND_CASEINSENSITIVE = 2;
inline constexpr long UG_FIND_UP = 4;
inline constexpr long UG_FIND_ALLCOLUMNS = 8;

// Multi-selection modes.
enum : int {
    UG_MULTISELECT_OFF = 0,
    UG_MULTISELECT_CELL = 1,
    UG_MULTISELECT_ROW = 2,
};

// Cell text alignment bits.
enum : short {
    UG_ALIGNLEFT = 1,
    UG_ALIGNRIGHT = 2,
    UG_ALIGNCENTER = 4,
    UG_ALIGNTOP = 8,
    UG_ALIGNBOTTOM = 16,
    UG_ALIGNVCENTER = 32,
};

// The kit's own cell-type numbers. 0 is the plain type and 2 the check box; 1 is not offered
// here and draws as plain text. AddCellType numbers the application's types from
// UGCT_FIRSTADDED on, in the order they are added.
enum : int {
    UGCT_NORMAL = 0,
    UGCT_CHECKBOX = 2,
    UGCT_FIRSTADDED = 3,
};

// Extended cell-type bits. A check box shows a tick with UGCT_CHECKBOXCHECKMARK, else a cross;
// a button cell type with UGCT_BUTTONONFOCUS shows its button only on the current cell.
inline constexpr long UGCT_CHECKBOXCHECKMARK = 0x4;
inline constexpr long UGCT_BUTTONONFOCUS = 0x200;
// Cell property bit: the cell is left out when column widths are fitted to their contents.
inline constexpr long UGCELL_NOBESTFIT = 0x20000;

// Cell border bits (which sides get the cell's border pen).
enum : short {
    UG_BDR_LEFT = 1,
    UG_BDR_TOP = 2,
    UG_BDR_RIGHT = 4,
    UG_BDR_BOTTOM = 8,
};

// Print options (PrintSetOption); margins in millimetres.
enum : int {
    UG_PRINT_TOPHEADING = 1,
    UG_PRINT_SIDEHEADING = 2,
    UG_PRINT_LEFTMARGIN = 3,
    UG_PRINT_TOPMARGIN = 4,
    UG_PRINT_RIGHTMARGIN = 5,
    UG_PRINT_BOTTOMMARGIN = 6,
    UG_PRINT_FRAME = 7,
};

// Heading sections of focus and menu notifications.
enum : int {
    UG_GRID = 1,
    UG_TOPHEADING = 2,
    UG_SIDEHEADING = 3,
    UG_CORNERBUTTON = 4,
};

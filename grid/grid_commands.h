// The command ids of the grid document's editing commands (menu, toolbar, accelerators of a
// grid window). The document maps them in grid_commands.cpp; the view, the menus and the tests
// use these names.
#pragma once

namespace gridcmd {
enum : unsigned {
    GoTop = 40992,
    GoBottom = 40993,
    GoRightmost = 40994,
    GoLeftmost = 40995,
    GoFirstCell = 40996,
    GoLastCell = 40997,
    ClearCells = 57632,
    Copy = 57634,
    Cut = 57635,
    Paste = 57637,
    SelectAll = 57642,
    SelectColumn = 41043,
    SelectRow = 41070,
    InvertColumn = 41051,
    MoveUp = 41048,
    MoveDown = 41047,
    MoveLeft = 41065,
    MoveRight = 41064,
    InsertRow = 41063,
    DeleteRows = 41062,
    AppendRow = 41045,
    TruncateRow = 41036,
    InsertColumn = 41061,
    DeleteColumn = 41060,
    AppendColumn = 41059,
    RemoveColumn = 41035,
    Undo = 57643,
    Redo = 57644,
    UndoEnabled = 41026,
    AutoResize = 41030,
    Edit = 41076,
    EditFront = 41077,
    EditBack = 41078,
    EditMemo = 41080,
    CellButton = 41079,
    GoToCell = 40968,
    GridProperties = 40969,
    Columns = 40971,
    GridSized = 41044,
    CellNoEdit = 43008,

    // The data link: "&Reload\tCtrl+R", "Reload Up&date\tCtrl+Shift+D", "Reload Ro&ws",
    // "Reload &All\tCtrl+Shift+R", "&Write Data\tCtrl+W", "&Data Link...\tCtrl+D". Enabled
    // when the grid has an agent and no cell is being edited (grid_data_link.cpp does the work).
    Reload = 243,
    ReloadUpdate = 247,
    ReloadRows = 244,
    ReloadAll = 245,
    WriteData = 40982,
    DataLink = 241,
};
} // namespace gridcmd

// Find, replace and select over the shown texts (grid_find.cpp).
namespace findcmd {
enum : unsigned {
    Find = 57636,
    FindAllColumns = 40998,
    FindAllGrids = 40999,
    Replace = 57641,
    ReplaceAllColumns = 41012,
    ReplaceAllGrids = 41000,
    RepeatFind = 28204,
    RepeatFindUp = 41008,
    SelectCurrentColumn = 41042,
    SelectAllColumns = 41084,
};
} // namespace findcmd

// The table operations of the Data menu (grid_table_commands.cpp).
namespace tablecmd {
enum : unsigned {
    Copy = 41071,
    Sort = 41072,
    Group = 41073,
    Join = 41074,
    Filter = 41081,
};
} // namespace tablecmd

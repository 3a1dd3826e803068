// The grid window's menu bar: the tables of its menus. The menu texts show the keys the grid
// window has for them; the keys themselves are the grid view's.
#include "grid/grid_menu.h"

#include "grid/grid_commands.h"
#include "grid/grid_formula.h"

#include "platform/fw/string_table.h"

#include <QMenuBar>

namespace {

// The status-bar prompts of the grid window's items ("prompt\ntip"), for the ids the program's
// string table does not already describe.
const StringResource kGridPrompts[] = {
    {gridcmd::ClearCells, "Delete the contents of the selected cells\nDelete"},
    {gridcmd::SelectAll, "Select the whole grid\nSelect All"},
    {gridcmd::SelectColumn, "Select the current column\nSelect Column"},
    {gridcmd::SelectRow, "Select the current row\nSelect Row"},
    {gridcmd::InvertColumn, "Invert the selection in the current column\nInvert Column"},
    {gridcmd::GoTop, "Go to the first row\nTop"},
    {gridcmd::GoBottom, "Go to the last row\nBottom"},
    {gridcmd::GoLeftmost, "Go to the first column\nLeft"},
    {gridcmd::GoRightmost, "Go to the last column\nRight"},
    {gridcmd::GoToCell, "Go to a cell by its column and row\nGo To Cell"},
    {gridcmd::MoveUp, "Move the selected rows up\nMove Up"},
    {gridcmd::MoveDown, "Move the selected rows down\nMove Down"},
    {gridcmd::MoveLeft, "Move the current column to the left\nMove Left"},
    {gridcmd::MoveRight, "Move the current column to the right\nMove Right"},
    {gridcmd::InsertRow, "Insert a row above the current row\nInsert Row"},
    {gridcmd::DeleteRows, "Delete the selected rows\nDelete Rows"},
    {gridcmd::AppendRow, "Append a row at the end of the grid\nAppend Row"},
    {gridcmd::TruncateRow, "Remove the last row of the grid\nTruncate Row"},
    {gridcmd::InsertColumn, "Insert a column before the current column\nInsert Column"},
    {gridcmd::DeleteColumn, "Delete the current column\nDelete Column"},
    {gridcmd::AppendColumn, "Append a column at the right of the grid\nAppend Column"},
    {gridcmd::RemoveColumn, "Remove the last column of the grid\nRemove Column"},
    {gridcmd::AutoResize, "Fit the column widths to their contents\nAuto Resize"},
    {gridcmd::Edit, "Edit the current cell\nEdit"},
    {gridcmd::EditFront, "Edit the current cell with the caret at its start\nEdit Front"},
    {gridcmd::EditBack, "Edit the current cell with the caret at its end\nEdit Back"},
    {gridcmd::EditMemo, "Edit the current cell in the memo editor\nEdit Memo"},
    {gridcmd::GridProperties, "Show the properties of the grid\nProperties"},
    {gridcmd::Columns, "Show the columns of the grid\nColumns"},
    {gridcmd::Reload, "Read the grid again from its data source\nReload"},
    {gridcmd::ReloadUpdate, "Read the changes of the data source into the grid\nReload Update"},
    {gridcmd::ReloadRows, "Read the selected rows again from the data source\nReload Rows"},
    {gridcmd::ReloadAll, "Read all rows again from the data source\nReload All"},
    {gridcmd::DataLink, "Show the link of the grid to its data source\nData Link"},
    {findcmd::FindAllColumns, "Find text in all columns\nFind All Columns"},
    {findcmd::FindAllGrids, "Find text in all open grids\nFind All Grids"},
    {findcmd::ReplaceAllColumns, "Replace text in all columns\nReplace All Columns"},
    {findcmd::ReplaceAllGrids, "Replace text in all open grids\nReplace All Grids"},
    {findcmd::RepeatFindUp, "Repeat the last find upwards\nRepeat Find Up"},
    {findcmd::SelectCurrentColumn, "Select the cells of the current column that match\nFind"},
    {findcmd::SelectAllColumns, "Select the cells of all columns that match\nFind"},
    {formulacmd::Global, "Edit the global formula\nGlobal Formula"},
    {formulacmd::Column, "Edit the formula of the current column\nColumn Formula"},
    {formulacmd::Cell, "Edit the formula of the current cell\nCell Formula"},
    {formulacmd::Expression, "Edit a formula expression\nExpression"},
    {formulacmd::Type, "Set the formula type\nFormula Type"},
    {formulacmd::Enable, "Switch the grid's formulas on or off\nEnable Formulas"},
    {formulacmd::Refresh, "Recalc Grid and update formulas\nRecalc Grid"},
    {formulacmd::Activate, "Run the peer script of the grid\nActivate"},
    {formulacmd::EditPeerScript, "Toggle selection of Program and Grid documents\nToggle Program"},
};

void registerGridPrompts() {
    for (const StringResource& prompt : kGridPrompts) {
        bool found = false;
        AfxLoadString(prompt.id, &found);
        if (!found) AfxRegisterStrings(&prompt, 1);
    }
}

} // namespace

const std::vector<GridMenu>& GridMenus() {
    using namespace gridcmd;
    static const bool prompts = (registerGridPrompts(), true);
    (void)prompts;
    static const std::vector<GridMenu> menus = {
        {"&Edit",
         {{Undo, "&Undo\tCtrl+Z"},
          {Redo, "Redo\tCtrl+Y"},
          {0, nullptr},
          {Cut, "Cu&t\tCtrl+X"},
          {Copy, "&Copy\tCtrl+C"},
          {Paste, "&Paste\tCtrl+V"},
          {ClearCells, "&Delete\tDel"},
          {0, nullptr},
          {Edit, "&Edit\tShift-Enter"},
          {EditFront, "Edit &Front\tShift-Space"},
          {EditBack, "Edit &Back\tCtrl-Space"},
          {EditMemo, "Edit &Memo...\tCtrl-M"},
          {0, nullptr},
          {findcmd::Find, "&Find...\tCtrl+Shift+F"},
          {findcmd::FindAllColumns, "Find &all Cols\tCtrl+F"},
          {findcmd::FindAllGrids, "Find all &Grids\tCtrl+Alt+F"},
          {findcmd::Replace, "R&eplace\tCtrl+H"},
          {findcmd::ReplaceAllColumns, "Repla&ce all Cols\tCtrl+Shift+H"},
          {findcmd::ReplaceAllGrids, "Replace a&ll Grids\tCtrl+Alt+H"},
          {findcmd::RepeatFind, "&Repeat Find\tF3"},
          {findcmd::RepeatFindUp, "&Repeat Find Up\tShift+F3"},
          {0, nullptr},
          {UndoEnabled, "Undo Ena&bled"}},
         {}},
        {"&Select",
         {{SelectAll, "&All\tCtrl+A"},
          {SelectColumn, "&Column\tCtrl+Shift+A"},
          {SelectRow, "&Row"},
          {InvertColumn, "In&vert (Column)"},
          {0, nullptr}},
         {{"&Find",
           {{findcmd::SelectCurrentColumn, "Current Column..."},
            {findcmd::SelectAllColumns, "All Columns..."}},
           {}}}},
        {"&Go To",
         {{GoTop, "&Top\tCtrl+Up"},
          {GoBottom, "&Bottom\tCtrl+Down"},
          {GoLeftmost, "&Left\tHome"},
          {GoRightmost, "&Right\tEnd"},
          {0, nullptr},
          {GoToCell, "&Cell...\tCtrl+G"}},
         {}},
        {"G&rid",
         {{Columns, "&Columns...\tCtrl+L"},
          {GridProperties, "Properties...\tAlt+Enter"},
          {AutoResize, "Auto Resi&ze"},
          {0, nullptr}},
         {{"&Rows",
           {{MoveUp, "Move Up\tAlt+Up"},
            {MoveDown, "Move Down\tAlt+Down"},
            {0, nullptr},
            {InsertRow, "Insert\tAlt+Insert"},
            {DeleteRows, "Delete\tAlt+Del"},
            {AppendRow, "&Append\tAlt+Shift+Dn"},
            {TruncateRow, "&Truncate\tAlt+Shift+Up"}},
           {}},
          {"C&olumns",
           {{MoveLeft, "Move Left\tAlt+Left"},
            {MoveRight, "Move Right\tAlt+Right"},
            {0, nullptr},
            {InsertColumn, "Insert\tCtrl+Shift+Insert"},
            {DeleteColumn, "Delete\tCtrl+Shift+Del"},
            {AppendColumn, "Append\tAlt+Shift+Right"},
            {RemoveColumn, "Remove\tAlt+Shift+Left"}},
           {}}}},
        {"&Data",
         {{Reload, "&Reload\tCtrl+R"},
          {ReloadUpdate, "Reload Up&date\tCtrl+Shift+D"},
          {ReloadRows, "Reload Ro&ws"},
          {ReloadAll, "Reload &All\tCtrl+Shift+R"},
          {WriteData, "&Write Data\tCtrl+W"},
          {DataLink, "&Data Link...\tCtrl+D"},
          {0, nullptr},
          {tablecmd::Copy, "&Copy...\tCtrl+Shift+C"},
          {tablecmd::Sort, "&Sort..."},
          {tablecmd::Group, "&Group..."},
          {tablecmd::Filter, "Fi&lter...\tCtrl+Shift+L"},
          {tablecmd::Join, "&Join..."}},
         {}},
        {"F&ormula",
         {{formulacmd::Global, "&Global..."},
          {formulacmd::Column, "Co&lumn..."},
          {formulacmd::Cell, "&Cell..."},
          {formulacmd::Expression, "&Expression..."},
          {0, nullptr},
          {formulacmd::Type, "&Type..."},
          {formulacmd::Enable, "&Enable"},
          {formulacmd::Refresh, "Re&fresh\tF5"}},
         {}},
        {"S&cript",
         {{formulacmd::Activate, "&Activate"},
          {formulacmd::EditPeerScript, "&Edit Peer Script\tF11"}},
         {}},
    };
    return menus;
}

std::unique_ptr<QMenuBar> MakeGridMenuBar(CMDIChildWnd* frame) {
    std::unique_ptr<QMenuBar> bar = MakeFrameMenuBar(frame, GridMenus());
    bar->setObjectName(QStringLiteral("GridMenuBar"));
    return bar;
}

void InstallGridMenu(CMDIChildWnd* frame) {
    InstallFrameMenu(frame, GridMenus(), "GridMenuBar");
}

// The program's string table and command texts: messages of the shell, the status-bar prompt and
// tool tip of every command the menus and toolbars show ("prompt\ntip"), and the menu texts with
// their accelerators. RegisterAppResources runs once, before the main frame is created.
#include "app/app_ids.h"
#include "app/toolbar_icons.h"

#include "platform/toolbox/cool_toolbar.h"

#include <QGuiApplication>
#include <QIcon>
#include <utility>

#include "platform/fw/command_table.h"
#include "platform/fw/string_table.h"

namespace {

const StringResource kStrings[] = {
    {IDR_MAINFRAME, "Kelvo"},
    {IDP_OLE_INIT_FAILED,
     "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_READY_AWAITING_DDE, "Ready (Awaiting DDE Request)"},
    {IDS_APP_TITLE, "Kelvo"},
    {IDS_IDLE_MESSAGE, "Ready"},
    {ID_VIEW_TOOLBAR_CMD, "Standard Toolbar\nStandard"},
    {41216, "Window Toolbar"},
    {41217, "Script Run Toolbar"},
    {41218, "Grid Property Toolbar"},
    {41219, "Script Toolbar"},
    {41220, "Grid Toolbar"},
    {ID_INDICATOR_RECORD, "     "},
    {ID_INDICATOR_CAPS_LOCK, "CAP"},
    {ID_INDICATOR_NUM_LOCK, "NUM"},
    {ID_INDICATOR_SCROLL_LOCK, "SCRL"},
    {ID_FILE_NEW_DOCUMENT, "Create a new document\nNew Document"},
    {ID_FILE_OPEN_DOCUMENT, "Open an existing document\nOpen"},
    {ID_FILE_SAVE_DOCUMENT, "Save the active document\nSave"},
    {ID_FILE_CLOSE_DOCUMENT, "Close the active document\nClose"},
    {ID_FILE_SAVE_AS_DOCUMENT, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FIRST, "Open this document"},
    {ID_FILE_MRU_FIRST + 1, "Open this document"},
    {ID_FILE_MRU_FIRST + 2, "Open this document"},
    {ID_FILE_MRU_FIRST + 3, "Open this document"},
    {ID_SAVE_ALL, "Save all modified documents\nSave All"},
    {ID_EDIT_CUT_CMD, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_COPY_CMD, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_PASTE_CMD, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_UNDO_CMD, "Undo the last action\nUndo"},
    {ID_EDIT_REDO_CMD, "Redo the previously undone action\nRedo"},
    {ID_UNDO_TOGGLE, "Switch undo recording on or off\nUndo Toggle"},
    {ID_FIND_IN_FILES, "Search for text in files\nFind in Files"},
    {ID_EDIT_FIND_CMD, "Find the specified text\nFind"},
    {ID_EDIT_REPLACE_CMD, "Replace specific text with different text\nReplace"},
    {ID_REPEAT_FIND, "Repeat the last find\nRepeat Find"},
    {ID_FILE_PRINT_CMD, "Print the active document\nPrint"},
    {ID_FILE_PRINT_PREVIEW_CMD, "Display full pages\nPrint Preview"},
    {ID_VIEW_DATA, "Show or hide the Data bar\nData Window"},
    {ID_VIEW_HISTORY, "Show or hide the History bar\nHistory Window"},
    {ID_HELP_CMD, "Display help\nHelp"},
    {ID_WINDOW_CASCADE_CMD, "Arrange windows so they overlap\nCascade"},
    {ID_WINDOW_TILE_CMD, "Arrange windows as non-overlapping tiles\nTile"},
    {ID_WINDOW_ARRANGE_CMD, "Arrange icons at the bottom of the window\nArrange Icons"},
    {ID_RUN_FUNCTION, "Run the procedure at the caret\nRun Function"},
    {ID_SCRIPT_RUN, "Run the script\nRun"},
    {ID_SCRIPT_PAUSE, "Pause the running script\nPause"},
    {ID_SCRIPT_STOP, "Stop the running script\nStop"},
    {ID_RUN_HIDDEN, "Run the script with its window hidden\nRun Hidden"},
    {ID_SHOW_HIDDEN, "Show the hidden documents\nShow Hidden"},
    {ID_TOGGLE_BREAKPOINT, "Set or remove a breakpoint\nToggle Breakpoint"},
    {ID_CLEAR_BREAKPOINTS, "Remove all breakpoints\nClear Breakpoints"},
    {ID_BREAK_NEXT, "Break at the next statement\nBreak Next"},
    {ID_OPEN_DEBUGGER, "Open the script debugger\nOpen Debugger"},
    {ID_SCRIPT_OPTIONS, "Change the script editor options\nOptions"},
    {ID_OBJECTS, "List the objects\nObjects"},
    {ID_MEMBERS, "List the members\nMembers"},
    {ID_QUICK_INFO, "Show quick information\nQuick Info"},
    {ID_INDENT, "Indent the selected lines\nIndent"},
    {ID_OUTDENT, "Outdent the selected lines\nOutdent"},
    {ID_COMMENT, "Comment the selected lines\nComment"},
    {ID_UNCOMMENT, "Uncomment the selected lines\nUncomment"},
    {ID_TOGGLE_BOOKMARK, "Set or remove a bookmark\nToggle Bookmark"},
    {ID_CLEAR_BOOKMARKS, "Remove all bookmarks\nClear Bookmarks"},
    {ID_NEXT_BOOKMARK, "Go to the next bookmark\nNext Bookmark"},
    {ID_PREVIOUS_BOOKMARK, "Go to the previous bookmark\nPrevious Bookmark"},
    {ID_NEW_GRID, "Create a new grid\nNew Grid"},
    {ID_OPEN_DATA, "Open data through an agent\nOpen Data"},
    {ID_OPEN_DATA_PROPERTIES,
     "Open data through an agent with its properties\nOpen Data with Properties"},
    {ID_WRITE_DATA, "Write the grid back to its data source\nWrite Data"},
    {ID_GRID_COPY, "Copy the grid\nCopy Grid"},
    {ID_GRID_SORT, "Sort the grid\nSort"},
    {ID_GRID_GROUP, "Group the grid\nGroup"},
    {ID_GRID_JOIN, "Join grids\nJoin"},
    {ID_GRID_FILTER, "Filter the grid\nFilter"},
    {ID_CUSTOMIZE, "Customize toolbars, commands and keys\nCustomize"},
    {ID_CLOSE_ALL, "Close all documents\nClose All"},
    {ID_CLOSE_INACTIVE, "Close all documents but the active one\nClose Inactive"},
    {ID_HIDE_WINDOW, "Hide the active script window\nHide Window"},
    {ID_ACTIVATE_AUTOMATICALLY,
     "Run the peer script of a grid when it is opened\nActivate Automatically"},
    {ID_RECORD_GRID, "Record grid modifications as script lines\nRecord"},
    {ID_QUICK_EXIT, "Quit without saving\nQuick Exit"},
    {ID_APP_EXIT_CMD, "Quit the application\nExit"},
    {ID_APP_ABOUT_CMD, "Display program information\nAbout"},
    {ID_EDIT_DELETE, "Delete the lines of this page\nDelete"},
};

const CommandText kCommands[] = {
    {ID_FILE_NEW_DOCUMENT, "&New Document...\tCtrl+Shift+N"},
    {ID_NEW_GRID, "&New Grid...\tCtrl+N"},
    {ID_OPEN_DATA, "&Open Data...\tCtrl+U"},
    {ID_OPEN_DATA_PROPERTIES, "&Open Data with Properties...\tCtrl+Shift+U"},
    {ID_FILE_OPEN_DOCUMENT, "&Open...\tCtrl+O"},
    {ID_FILE_SAVE_DOCUMENT, "&Save\tCtrl+S"},
    {ID_FILE_CLOSE_DOCUMENT, "&Close"},
    {ID_FILE_SAVE_AS_DOCUMENT, "Save &As..."},
    {ID_FILE_MRU_FIRST, "Recent File"},
    {ID_FILE_MRU_FIRST + 1, "Recent File 2"},
    {ID_FILE_MRU_FIRST + 2, "Recent File 3"},
    {ID_FILE_MRU_FIRST + 3, "Recent File 4"},
    {ID_SAVE_ALL, "Save A&ll\tCtrl+Shift+S"},
    {ID_QUICK_EXIT, "Quick E&xit"},
    {ID_APP_EXIT_CMD, "E&xit"},
    {ID_RESTORE, "Restore"},
    {ID_CREATE_PACKAGE, "Create &Package...\tShift+F12"},
    {ID_OPEN_PACKAGE, "Open Pac&kage...\tF12"},
    {ID_FILE_PRINT_SETUP_CMD, "P&rint Setup..."},
    {ID_FILE_PRINT_CMD, "&Print...\tCtrl+P"},
    {ID_FILE_PRINT_PREVIEW_CMD, "Print Pre&view"},
    {ID_EDIT_CUT_CMD, "Cu&t\tCtrl+X"},
    {ID_EDIT_COPY_CMD, "&Copy\tCtrl+C"},
    {ID_EDIT_PASTE_CMD, "&Paste\tCtrl+V"},
    {ID_EDIT_UNDO_CMD, "&Undo\tCtrl+Z"},
    {ID_EDIT_REDO_CMD, "&Redo\tCtrl+Y"},
    {ID_EDIT_DELETE, "&Delete"},
    {ID_EDIT_FIND_CMD, "&Find...\tCtrl+F"},
    {ID_EDIT_REPLACE_CMD, "R&eplace...\tCtrl+H"},
    {ID_VIEW_HISTORY, "&History"},
    {ID_VIEW_DATA, "&Data"},
    {ID_CUSTOMIZE, "&Customize..."},
    {ID_CLOSE_ALL, "C&lose All"},
    {ID_CLOSE_INACTIVE, "Close Inacti&ve"},
    {ID_SHOW_HIDDEN, "Show Hi&dden"},
    {ID_HIDE_WINDOW, "&Hide Window"},
    {ID_ACTIVATE_AUTOMATICALLY, "Activate Automatically"},
    {ID_RECORD_GRID, "Record Grid Modifications"},
    {ID_HELP_CMD, "H&elp\tF1"},
    {ID_CONTEXT_HELP_CMD, "Context Help\tShift+F1"},
    {ID_APP_ABOUT_CMD, "&About..."},
    {ID_RECALC_GRID, "Recalc Grid and update formulas\tF5"},
    {ID_WINDOW_CASCADE_CMD, "&Cascade"},
    {ID_WINDOW_TILE_CMD, "&Tile"},
    {ID_WINDOW_ARRANGE_CMD, "&Arrange Icons"},
};

} // namespace

void RegisterAppResources() {
    static bool done = false;
    if (done) return;
    done = true;
    AfxRegisterStrings(kStrings, std::size(kStrings));
    CCommandTable::Instance().Register(kCommands, std::size(kCommands));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) RegisterToolbarIcons();
}

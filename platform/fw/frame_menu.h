// The menu bar and the keys of a document window (an MDI child frame): menus given as tables of
// command ids and texts, and the window's accelerator table. An item or key is routed by its id
// as every menu command is (the window's view and document first, then the main window and the
// program); before a menu shows, each item is enabled, checked or renamed by the update handlers
// on that route, and an id nothing handles shows disabled. A highlighted item shows its prompt in
// the status bar, as the main menu's items do.
#pragma once

#include "platform/export.h"
#include "platform/fw/accelerator_table.h"

#include <memory>
#include <vector>

class CMDIChildWnd;
class QMenuBar;

struct FrameMenuItem {
    unsigned id;      // 0: a separator
    const char* text; // "&Run\tCtrl+F5": the text after the tab shows as the item's key
};

struct FrameMenu {
    const char* title;
    std::vector<FrameMenuItem> items;
    std::vector<FrameMenu> submenus; // shown after the items, in order
};

// Builds the menu bar of the frame from the menus; its items route through the frame.
KV_EXPORT std::unique_ptr<QMenuBar> MakeFrameMenuBar(CMDIChildWnd* frame,
                                                     const std::vector<FrameMenu>& menus);
// Puts the menu bar, named objectName, at the top of the frame (once).
KV_EXPORT void InstallFrameMenu(CMDIChildWnd* frame, const std::vector<FrameMenu>& menus,
                                const char* objectName);
// Gives the frame the keys of the table: each sends its command through the frame when the
// command's update enables it. Keys of a widget inside the frame that claims them come first.
// A key the user gives in Customize to one of the table's commands, or to an item of a menu bar
// already installed in the frame, works in the frame as well.
KV_EXPORT void InstallFrameKeys(CMDIChildWnd* frame, const AcceleratorTable* table);

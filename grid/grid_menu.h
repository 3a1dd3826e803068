// The grid window's menu bar: the grid document's menus (Edit, Select, Go To, Grid, Data,
// Formula, Script) with the command ids and texts of the grid commands. An item is routed by its
// id as every menu command is (the active grid window's view and document first, then the main
// window and the program), and before a menu shows, each item is enabled, checked or disabled by
// the update handlers on that route; an id nothing handles shows disabled. Installed by the MDI
// child frame of a grid view.
#pragma once

#include <memory>
#include <vector>

class CMDIChildWnd;
class QMenuBar;

struct GridMenuItem {
    unsigned id; // 0: a separator
    const char* text;
};

struct GridMenu {
    const char* title;
    std::vector<GridMenuItem> items;
    std::vector<GridMenu> submenus; // shown after the items, in order
};

// The menus of the grid window, in menu bar order.
const std::vector<GridMenu>& GridMenus();

// Builds the menu bar of the frame's grid window; its items route through the frame.
std::unique_ptr<QMenuBar> MakeGridMenuBar(CMDIChildWnd* frame);

// Puts the grid window's menu bar at the top of the frame.
void InstallGridMenu(CMDIChildWnd* frame);

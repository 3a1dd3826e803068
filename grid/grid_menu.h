// The grid window's menu bar: the grid document's menus (Edit, Select, Go To, Grid, Data,
// Formula, Script) with the command ids and texts of the grid commands. An item is routed by its
// id as every menu command is (the active grid window's view and document first, then the main
// window and the program), and before a menu shows, each item is enabled, checked or disabled by
// the update handlers on that route; an id nothing handles shows disabled. Installed by the MDI
// child frame of a grid view.
#pragma once

#include "platform/fw/frame_menu.h"

#include <memory>
#include <vector>

class CMDIChildWnd;
class QMenuBar;

using GridMenuItem = FrameMenuItem;
using GridMenu = FrameMenu;

// The menus of the grid window, in menu bar order.
const std::vector<GridMenu>& GridMenus();

// Builds the menu bar of the frame's grid window; its items route through the frame.
std::unique_ptr<QMenuBar> MakeGridMenuBar(CMDIChildWnd* frame);

// Puts the grid window's menu bar at the top of the frame.
void InstallGridMenu(CMDIChildWnd* frame);

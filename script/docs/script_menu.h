// The script windows' menus and keys: the Edit menu (the editor's Find and Replace) and the
// Script menu of the Basic (template 202) and VBScript (template 203) windows with the
// debugger's submenu, and their accelerator tables. The VBScript menu repeats the Basic items;
// those its document does not handle show disabled.
#pragma once

#include "platform/fw/frame_menu.h"

#include <vector>

class CMDIChildWnd;

inline constexpr unsigned IDR_SCRIPT_BASIC_MENU = 202;
inline constexpr unsigned IDR_SCRIPT_VBS_MENU = 203;

// The menus of the template's window (202 or 203).
const std::vector<FrameMenu>& ScriptMenus(unsigned templateId);
// Registers the accelerator tables 202 and 203 (once).
void RegisterScriptAccelerators();
// Gives the frame of a script view the template's menu bar and keys.
void InstallScriptWindow(CMDIChildWnd* frame, unsigned templateId);

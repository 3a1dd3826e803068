// The images of the toolbar buttons: the desktop theme's icon for each command, or a drawing of
// the program's own where the theme has none.
#pragma once

#include <QIcon>

// The button image of a command: the theme's (when useTheme) or else the program's drawing; a
// null icon for a command that has neither.
QIcon ToolbarIconFor(unsigned id, bool useTheme = true);
// Gives every command that has an image its image in the command table.
void RegisterToolbarIcons();

// The macros module: procedures of Basic scripts kept as up to sixteen named macros in the
// profile, each a command of the Macro submenu, created, run and organised through the Macros
// and New Macro dialogs. The main frame owns one CqVanduMacroCommands, routes the macro commands
// to it after its documents, and loads and saves its list with the frame's state.
#pragma once

#include "script/macros/CqScriptMacrosDlg.h"
#include "script/macros/CqVanduMacroCommands.h"
#include "script/macros/CqVanduMacroList.h"
#include "script/macros/macro_dialog_models.h"

// The accelerator table of the script edit controls (the script views' editor, Script Edit and
// the command window): resource 370, the id of their context menu as well.
#pragma once

inline constexpr unsigned IDR_JX_SCRIPT_EDIT_KEYS = 370;

// Registers the table once; the editor calls it before it loads a table.
void JxRegisterEditorAccelerators();

// The texts of the script host (engine host, module model, program engine) in the program's
// string table, by their resource ids.
#pragma once

enum : unsigned {
    IDS_SCRIPT_RUN_TIME_ERROR = 28248,
    IDS_SCRIPT_SYNTAX_ERROR = 28249,
    IDS_SCRIPT_TYPELIB_FAILED = 28315,
    IDS_SCRIPT_GENERAL = 28316,
    IDS_SCRIPT_DECLARATIONS = 28317,
    IDS_SCRIPT_UNTITLED = 28326,
    IDS_SCRIPT_ERROR_POSITION = 28327,
    IDS_SCRIPT_ERROR_SOURCE = 28328,
    IDS_SCRIPT_ERROR_DESCRIPTION = 28329,
};

// Adds the texts to the string table (once; every later call does nothing).
void RegisterScriptHostStrings();

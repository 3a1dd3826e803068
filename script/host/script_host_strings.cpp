// The script host's string table entries.
#include "script/host/script_host_strings.h"

#include "platform/fw/string_table.h"

#include <iterator>
#include <mutex>

void RegisterScriptHostStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const StringResource table[] = {
            {IDS_SCRIPT_RUN_TIME_ERROR, "Run-Time Error"},
            {IDS_SCRIPT_SYNTAX_ERROR, "Syntax Error"},
            {IDS_SCRIPT_TYPELIB_FAILED, "Can not add type library for object %s."},
            {IDS_SCRIPT_GENERAL, "(General)"},
            {IDS_SCRIPT_DECLARATIONS, "(Declarations)"},
            {IDS_SCRIPT_UNTITLED, "Untitled"},
            {IDS_SCRIPT_ERROR_POSITION, "Line %d, Column %d\n"},
            {IDS_SCRIPT_ERROR_SOURCE, "\nSource line: "},
            {IDS_SCRIPT_ERROR_DESCRIPTION, "\nDescription: "},
        };
        AfxRegisterStrings(table, std::size(table));
    });
}

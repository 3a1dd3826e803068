// Desktop shortcuts and user folders. A shortcut is a freedesktop .desktop file: Type=Link with
// URL= names a file, Type=Application with Exec= a program and its arguments (Exec quoting and
// the %-escapes of the Desktop Entry format). Comment= is the description. The documents folder
// is the XDG documents folder. Called by the shared library's shortcut helpers.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

namespace desktop {

struct DesktopShortcut {
    std::string target;      // the file or program
    std::string description; // Comment=
    std::string arguments;   // the program's arguments as one command-line text
};

// Reads a .desktop shortcut; false when the file is not one (no [Desktop Entry] group, another
// Type, no target).
KV_EXPORT bool ReadDesktopShortcut(const std::string& path, DesktopShortcut& out);
// Writes a shortcut (Application with arguments or when the target is executable, else Link)
// through a temporary file; false when it could not be saved.
KV_EXPORT bool WriteDesktopShortcut(const std::string& path, const DesktopShortcut& shortcut);

// Exec= field quoting: each argument quoted where it needs it, '%' doubled.
KV_EXPORT std::string QuoteExecArgument(const std::string& argument);
// Splits an Exec= value into arguments (quotes and backslash escapes removed, %% to %, field
// codes such as %f dropped); false for a malformed value (an unclosed quote).
KV_EXPORT bool SplitExec(const std::string& exec, std::vector<std::string>& out);

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), made when it does not
// exist yet; the home folder when it cannot be made.
KV_EXPORT std::string DocumentsFolder();

} // namespace desktop

// Splitting a command line into an argument vector: blanks (and the other characters of
// stringuws) separate arguments, double quotes group, a backslash before a double quote gives
// the quote and two backslashes give one. Every other byte, UTF-8 included, is kept as it is.
// The application and the script host's Arguments object call it.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>
#include <vector>

// The arguments of a command line, without the program name.
KV_EXPORT std::vector<std::string> qpu_splitargs(std::string_view cmdline);

// C-shaped form: *argv gets the application name followed by the arguments and a null entry,
// each text and the array on the library heap; *argc counts the name and the arguments. Returns
// the number of arguments after the name. Free with qpu_freeargv.
KV_EXPORT int qpu_getargv(int* argc, char*** argv, const char* cmdline);
KV_EXPORT void qpu_freeargv(int argc, char*** argv);

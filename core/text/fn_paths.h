// Path helpers: split a path into folder, base name and extension, put parts together, and find
// the running program. Names from either platform parse: both '/' and '\' separate, and every
// path these helpers write uses '/'. Used by the agent manager, documents, packages and dialogs.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

// Mask bits of fngetpbe: folder with its trailing separator, base name, extension with its dot.
enum : int { fnFolder = 1, fnBase = 2, fnExt = 4 };

// The parts of a path. folder keeps its trailing separator; ext is the text after the last dot
// of the last path element, without the dot.
struct FnParts {
    std::string folder;
    std::string base;
    std::string ext;
};

KV_EXPORT bool fnisseparator(char c);

// Full path of the running program file.
KV_EXPORT std::string qfnGetAppPath();

// Appends '/' unless the path is null, empty or already ends with a separator or a colon
// (a drive name such as "C:" stays as it is).
KV_EXPORT void fnslashadd(std::string* path);

// Turns every '\' into the native '/', in place.
KV_EXPORT void fnbackslash(std::string* path);

KV_EXPORT FnParts fnsplit(std::string_view path);

// The parts chosen by mask, in the order folder, base, "." and extension.
KV_EXPORT std::string fngetpbe(std::string_view path, int mask);

// Gives the path the folder, base name and extension that are passed (null or empty: not given)
// where it lacks them, or replaces its own with them when force is set. Only the last extension
// counts as the extension, so "sales.2024.qvb" with the extension "qvg" becomes "sales.2024.qvg".
KV_EXPORT void fnsetpbe(std::string* path, const char* folder, const char* base, const char* ext,
                        bool force);

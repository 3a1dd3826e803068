// File listing: the names of the files (or folders) of one or more folders that match a wildcard
// pattern, as a linked list on the library heap. The application lists its agent files with it.
#pragma once

#include "platform/export.h"

#include <memory>

// One listed name; the text and the node live on the library heap (uReleaseFileNames frees them).
struct UGETFILENAMES {
    char* name;
    UGETFILENAMES* next;
};

// Attribute bits of uGetFileNames: an entry with the read-only, hidden or system attribute is
// listed only when the mask has that bit; with the directory bit only folders are listed.
// Here a hidden entry is one whose name begins with '.', a read-only one lacks the owner's
// write permission, and a system entry is anything that is neither a file nor a folder.
enum : unsigned {
    uAttrReadOnly = 1,
    uAttrHidden = 2,
    uAttrSystem = 4,
    uAttrDirectory = 16,
};

// Flags of uGetFileNames: 1 lists the names alone rather than full paths; 2 asks for short
// names, which this platform does not have, so the long name is always given.
enum : unsigned { uNameOnly = 1, uShortName = 2 };

// folders: a ";"-separated list (null or empty: the current folder); pattern: "*" and "?"
// wildcards compared ignoring case, with a folder part of its own (null: every entry). Folders
// that do not exist are skipped; the names of one folder come in name order, folder by folder.
// Null when nothing matched.
KV_EXPORT UGETFILENAMES* uGetFileNames(const char* folders, const char* pattern,
                                       unsigned attributes, unsigned flags);
KV_EXPORT void uReleaseFileNames(UGETFILENAMES* list);

// True when name matches the wildcard pattern ('*', '?'), ASCII letters compared ignoring case.
// "*.*" matches every name, dotted or not.
KV_EXPORT bool uWildcardMatch(const char* pattern, const char* name);

struct UFileNamesDeleter {
    void operator()(UGETFILENAMES* list) const { uReleaseFileNames(list); }
};
using UFileNameList = std::unique_ptr<UGETFILENAMES, UFileNamesDeleter>;

// The string table: texts of the program's resources by numeric id (messages, status prompts,
// tool tips, captions). A command's string holds its status-bar prompt and, after a line feed,
// its tool tip. The program registers its table at start; the framework's own defaults (the idle
// prompt "Ready" and the like) are present from the start.
#pragma once

#include "platform/export.h"

#include <string>

struct StringResource {
    unsigned id;
    const char* text;
};

// Adds or replaces entries; the texts must live as long as the program (string literals).
KV_EXPORT void AfxRegisterStrings(const StringResource* table, size_t count);
// The text of the id, or "" when there is none; found tells whether it exists.
KV_EXPORT std::string AfxLoadString(unsigned id, bool* found = nullptr);
// Field n (0-based) of a line-feed separated resource text ("prompt\ntip" or template strings).
KV_EXPORT std::string AfxExtractSubString(const std::string& text, int n, char sep = '\n');

// Framework string ids.
enum : unsigned {
    AFX_IDS_APP_TITLE = 0xE000,
    AFX_IDS_IDLEMESSAGE = 0xE001,
    AFX_IDS_HELPMODEMESSAGE = 0xE002,
    // The prompt of an object that could not be created (an automation error of that number).
    AFX_IDP_FAILED_TO_CREATE = 0xF18F,
};

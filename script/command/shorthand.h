// The shorthand words of the command window ("open", "run", "cols", ...): the sixteen words, the
// statement each stands for, and how its argument fills it. Every script edit control lists the
// words (List Commands) and shows a word's statement as its quick info; the command window
// expands them before a line runs.
#pragma once

#include "script/editor/CJxEditCtrlEx.h"

#include <string>
#include <vector>

// The list kind of List Commands.
inline constexpr int kListCommands = 7;

struct CqVanduShorthand {
    const char* name;
    const char* script;
    unsigned flags;
};
// The flags of a shorthand word.
inline constexpr unsigned kShorthandHasArgument = 0x1;    // "%s" in the script takes it
inline constexpr unsigned kShorthandFileArgument = 0x10;  // the argument is a file name
inline constexpr unsigned kShorthandFirstWordOnly = 0x20; // only the next word is the argument

// The word, compared ignoring case; null when it is none.
const CqVanduShorthand* FindShorthand(const std::string& word);
// The words as completion entries (type 0).
void GetShorthandNames(std::vector<CJxListEntry>& entries);
// The statement a word stands for, empty when it is none.
std::string ShorthandTemplate(const std::string& word);

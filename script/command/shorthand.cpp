// The shorthand words and their statements.
#include "script/command/shorthand.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<CqVanduShorthand, 16> kShorthands{{
    {"?", "App.StatusBar =", 0},
    {"Close", "App.ActiveDocument.Close", 0},
    {"Copy", "App.Utility.Clipboard = %s", 0x1},
    {"Cols", "For nCol=1 to Grid.NumCols: %s: Next", 0x1},
    {"Cd", "App.DefaultFilePath =", 0x10},
    {"Docs", "For Each doc In App.Documents: %s: Next", 0x1},
    {"Open", "App.Documents.Open", 0x10},
    {"Paste", "%s = App.Utility.Clipboard", 0x1},
    {"New", "App.Documents.New", 0x10},
    {"Rows", "For nRow=1 to Grid.NumRows: %s: Next", 0x1},
    {"Run", "App.Documents.Open %s, \"Basic\", True, True", 0x11},
    {"Select", "App.Documents(%s).Activate", 0x11},
    {"Save", "App.ActiveDocument.Save", 0},
    {"SaveAs", "App.ActiveDocument.SaveAs", 0x10},
    {"Use", "App.Documents.Use", 0x30},
    {"Quit", "App.Quit", 0},
}};

bool SameWord(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

const CqVanduShorthand* FindShorthand(const std::string& word) {
    for (const CqVanduShorthand& s : kShorthands)
        if (SameWord(word, s.name)) return &s;
    return nullptr;
}

void GetShorthandNames(std::vector<CJxListEntry>& entries) {
    for (const CqVanduShorthand& s : kShorthands)
        entries.push_back({s.name, 0});
}

std::string ShorthandTemplate(const std::string& word) {
    const CqVanduShorthand* s = FindShorthand(word);
    return s ? s->script : std::string();
}

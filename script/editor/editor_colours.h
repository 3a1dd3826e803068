// The editor's colour categories and their entries, and the text forms the "ScriptEditor"
// profile section stores them and the font in. Plain C++: the editor's settings and the fuzz
// target use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = std::uint32_t; // 0x00BBGGRR

// Colour categories of the editor, in the order of the options dialog.
enum JxColourCategory : int {
    jxcatDefault = 0,
    jxcatKeywords = 1,
    jxcatComments = 2,
    jxcatStrings = 3,
    jxcatNumbers = 4,
    jxcatOperators = 5,
    jxcatConstants = 6,
    jxcatFunctions = 7,
    jxcatPreprocessor = 8,
    jxcatFormula = 9,
    jxcatUser = 10,
};
inline constexpr int kJxColourCategoryCount = 11;

struct JxColourEntry {
    COLORREF color = 0;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const JxColourEntry&, const JxColourEntry&) = default;
};
using JxColourTable = std::array<JxColourEntry, kJxColourCategoryCount>;

// The built-in colour table and the category names shown by the options dialog.
const JxColourTable& JxDefaultColours();
const char* JxColourCategoryName(int category);
// The category a formatter class is painted in: the first of its bits in the editor's order.
int JxCategoryOfClass(std::uint16_t cls);

// "0x%08x,%d,%d". Reading: the colour before the first comma (strtoul, base 0), then bold and
// italic; false (entry unchanged) without a comma.
std::string JxFormatColourValue(const JxColourEntry& entry);
bool JxParseColourValue(std::string_view text, JxColourEntry& entry);
// "face,height"; false (nothing taken) without a comma after the first character.
bool JxParseFontValue(std::string_view text, std::string& face, int& height);

// CWylTextAttributes: the character and paragraph format runs of a range of text, and their
// clipboard block "TextBlock Attributes": six counted little-endian sections (character
// formats, character run format indices, character run lengths, paragraph formats, paragraph
// run format indices, paragraph run lengths). The block comes from outside the program: its
// reader checks every count against the data and Validate checks the runs against the text
// they are to format before anything is inserted.
#pragma once

#include "script/textblock/richedit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char* kTextBlockAttributesFormat = "TextBlock Attributes";
// The clipboard type the block travels under between Qt programs.
inline constexpr const char* kTextBlockAttributesMime = "application/x-kelvo-textblock-attributes";

class CWylTextAttributes {
public:
    std::vector<std::int32_t> charRunLengths;
    std::vector<std::int32_t> charRunFormats;
    std::vector<CHARFORMATA> charFormats;
    std::vector<std::int32_t> paraRunLengths;
    std::vector<std::int32_t> paraRunFormats;
    std::vector<PARAFORMAT> paraFormats;

    void Clear();
    std::size_t BlockSize() const;
    // Writes the block when buffer holds at least BlockSize() bytes; returns the size needed.
    std::size_t WriteBlock(std::uint8_t* buffer, std::size_t size) const;
    std::vector<std::uint8_t> WriteBlock() const;
    // 0 on success, -1 for a malformed block; the list is cleared first either way.
    int ReadBlock(const std::uint8_t* data, std::size_t size);
    // True when the runs can format a text of textLength bytes: every index names a format,
    // no length is negative, each run list covers the text exactly, and every face name ends
    // inside its field.
    bool Validate(std::size_t textLength) const;
};

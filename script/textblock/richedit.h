// The rich-edit records and codes the text-block model and its controls speak: character and
// paragraph formats with their fixed byte layouts (60 and 156 bytes: the clipboard block stores
// them as they lie in memory), search and print ranges, notification records, and the mask,
// effect, flag and notification values. Every record is zero-filled when made, so that two
// formats compare equal byte for byte when they mean the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

using COLORREF = std::uint32_t; // 0x00BBGGRR

inline constexpr int LF_FACESIZE = 32;

struct CHARFORMATA {
    std::uint32_t cbSize = sizeof(CHARFORMATA);
    std::uint32_t dwMask = 0;
    std::uint32_t dwEffects = 0;
    std::int32_t yHeight = 0; // twips
    std::int32_t yOffset = 0;
    COLORREF crTextColor = 0;
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
    char szFaceName[LF_FACESIZE] = {};
    std::uint8_t padding[2] = {}; // the record's alignment tail, kept zero

    // Face names longer than the field are cut so that the name always ends inside it.
    void SetFaceName(std::string_view face) {
        std::memset(szFaceName, 0, sizeof szFaceName);
        std::memcpy(szFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    }
    std::string_view FaceName() const { return {szFaceName, strnlen(szFaceName, LF_FACESIZE)}; }
    bool SameBytes(const CHARFORMATA& other) const {
        return std::memcmp(this, &other, sizeof(CHARFORMATA)) == 0;
    }
};
static_assert(sizeof(CHARFORMATA) == 60);

inline constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT {
    std::uint32_t cbSize = sizeof(PARAFORMAT);
    std::uint32_t dwMask = 0;
    std::uint16_t wNumbering = 0;
    std::uint16_t wReserved = 0;
    std::int32_t dxStartIndent = 0;
    std::int32_t dxRightIndent = 0;
    std::int32_t dxOffset = 0;
    std::uint16_t wAlignment = 0;
    std::int16_t cTabCount = 0;
    std::int32_t rgxTabs[MAX_TAB_STOPS] = {};
};
static_assert(sizeof(PARAFORMAT) == 156);

// Character format mask bits.
inline constexpr std::uint32_t CFM_BOLD = 0x00000001;
inline constexpr std::uint32_t CFM_ITALIC = 0x00000002;
inline constexpr std::uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr std::uint32_t CFM_STRIKEOUT = 0x00000008;
inline constexpr std::uint32_t CFM_PROTECTED = 0x00000010;
inline constexpr std::uint32_t CFM_SIZE = 0x80000000;
inline constexpr std::uint32_t CFM_COLOR = 0x40000000;
inline constexpr std::uint32_t CFM_FACE = 0x20000000;
inline constexpr std::uint32_t CFM_OFFSET = 0x10000000;
inline constexpr std::uint32_t CFM_CHARSET = 0x08000000;
// The bits whose change alters a character's metrics.
inline constexpr std::uint32_t kMetricMask =
    CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET | CFM_BOLD | CFM_ITALIC;
static_assert(kMetricMask == 0xB8000003);
// Character effect bits.
inline constexpr std::uint32_t CFE_BOLD = 0x0001;
inline constexpr std::uint32_t CFE_ITALIC = 0x0002;
inline constexpr std::uint32_t CFE_UNDERLINE = 0x0004;
inline constexpr std::uint32_t CFE_STRIKEOUT = 0x0008;
inline constexpr std::uint32_t CFE_AUTOCOLOR = 0x40000000;

// Paragraph format mask bits and alignments.
inline constexpr std::uint32_t PFM_STARTINDENT = 0x00000001;
inline constexpr std::uint32_t PFM_RIGHTINDENT = 0x00000002;
inline constexpr std::uint32_t PFM_OFFSET = 0x00000004;
inline constexpr std::uint32_t PFM_ALIGNMENT = 0x00000008;
inline constexpr std::uint32_t PFM_TABSTOPS = 0x00000010;
inline constexpr std::uint32_t PFM_NUMBERING = 0x00000020;
inline constexpr std::uint32_t PFM_OFFSETINDENT = 0x80000000;
inline constexpr std::uint16_t PFA_LEFT = 1;
inline constexpr std::uint16_t PFA_RIGHT = 2;
inline constexpr std::uint16_t PFA_CENTER = 3;

struct CHARRANGE {
    std::int32_t cpMin = 0;
    std::int32_t cpMax = 0;
};

// A search: the range to search, the text (UTF-8), and the match found.
struct FINDTEXTEXA {
    CHARRANGE chrg;
    const char* lpstrText = nullptr;
    CHARRANGE chrgText;
};
inline constexpr std::uint32_t FR_WHOLEWORD = 0x2;
inline constexpr std::uint32_t FR_MATCHCASE = 0x4;

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

// Event mask bits and notification codes of the rich-edit interface.
inline constexpr std::uint32_t ENM_CHANGE = 0x1;
inline constexpr std::uint32_t ENM_SELCHANGE = 0x80000;
inline constexpr std::uint32_t ENM_PROTECTED = 0x200000;
inline constexpr unsigned EN_CHANGE = 0x300;
inline constexpr unsigned EN_SELCHANGE = 0x702;
inline constexpr unsigned EN_PROTECTED = 0x704;
inline constexpr unsigned SEL_EMPTY = 0;
inline constexpr unsigned SEL_TEXT = 1;

// EM_SETCHARFORMAT flags.
inline constexpr unsigned SCF_DEFAULT = 0x0;
inline constexpr unsigned SCF_SELECTION = 0x1;
inline constexpr unsigned SCF_ALL = 0x4;

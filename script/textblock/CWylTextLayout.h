// CWylTextLayout: the text of one text-block control with its character and paragraph formats,
// laid out into lines (cells and tab stops in single-format mode; proportional widths with
// kerning, word wrap and alignment otherwise), and the line geometry the control asks for.
// Positions are byte offsets into UTF-8 text; every position the model takes is moved to a
// character boundary, and CR LF counts as two bytes but is never split. The text never holds a
// lone CR or LF. CWylTextBlock adds the selection, search and painting. UI thread only.
#pragma once

#include "script/textblock/CWylFormatRegistry.h"

#include <string>
#include <string_view>
#include <vector>

class CWylTextAttributes;

// Layout flags.
inline constexpr unsigned tbfFixed = 1;
inline constexpr unsigned tbfWordWrap = 2;
inline constexpr unsigned tbfScrollBars = 4;
// Change flags, collected until the control reads and clears them.
inline constexpr unsigned tbcText = 1;
inline constexpr unsigned tbcLayout = 2;
inline constexpr unsigned tbcCharFormat = 4;
inline constexpr unsigned tbcSelection = 8;
inline constexpr unsigned tbcExtent = 16;
inline constexpr unsigned tbcSize = 32; // set by the control only

class CWylTextLayout {
public:
    static constexpr int kGrowthStep = 2048;

    explicit CWylTextLayout(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());
    virtual ~CWylTextLayout();
    CWylTextLayout(const CWylTextLayout&) = delete;
    CWylTextLayout& operator=(const CWylTextLayout&) = delete;

    // Copies the range and a NUL when 1 <= its length < size; else stores "" and fails (a
    // buffer exactly as long as the text fails too: it has no room for the NUL).
    virtual bool GetRangeText(char* buffer, int size, int start, int end) const;
    // Fills attributes with the format runs of the range; false when the range is reversed.
    virtual bool GetAttributes(CWylTextAttributes& attributes, int start, int end) const;
    virtual void Reset();
    virtual void InvalidateAll();
    virtual void Update();

    std::string_view Text() const { return text_; }
    std::string RangeText(int start, int end) const;
    int Length() const { return int(text_.size()); }
    int BufferCapacity() const { return capacity_; }
    unsigned Flags() const { return flags_; }
    unsigned Changes() const { return changes_; }
    void ClearChanges(unsigned mask = ~0u) { changes_ &= ~mask; }
    void AddChanges(unsigned mask) { changes_ |= mask; }
    int ContentWidth() const { return contentWidth_; }
    int ContentHeight() const { return contentHeight_; }
    int Width() const { return width_; }
    int TabSize() const { return tabSize_; }
    int CellWidth() const { return cellWidth_; }
    const CWylCharFormat& InsertionFormat() const { return insertion_; }
    CWylFormatRegistry& Registry() const { return registry_; }

    // Clamps both ends to 0..length (end -1: the length) and returns end - start.
    int ClampRange(int& start, int& end) const;
    void Freeze(bool freeze);
    void SetWidth(int width);
    void SetFlags(unsigned mask, unsigned value);

    int InsertText(int pos, std::string_view text);
    int InsertText(int pos, const char* text, int length);
    int DeleteRange(int start, int end);
    int ReplaceRange(int start, int end, std::string_view text);
    bool SetCharFormat(const CHARFORMATA& cf, int start, int end);
    bool SetParaFormat(const PARAFORMAT& pf, int start, int end);
    bool SetDefaultCharFormat(const CHARFORMATA& cf);
    int InsertWithAttributes(int pos, std::string_view text, const CWylTextAttributes& attributes);

    // The format that text typed at pos receives.
    const CWylCharFormat& FormatAt(int pos) const;
    const CWylCharFormat* CharFormatOf(int pos) const; // the character's own format
    const CWylParaFormat* ParaFormatOfLine(int line) const;

    int LineCount() const { return int(lines_.size()) - 1; }
    int LineFromChar(int pos) const;
    int LineIndex(int line) const;
    int LineLength(int pos) const;
    int LineStartX(int line) const;
    int LineEndX(int line) const;
    int LineTop(int line) const;
    int LineHeight(int line) const;
    int LineAscent(int line) const;
    int ParagraphOfLine(int line) const;
    int ParagraphCount() const { return int(paras_.size()) - 1; }
    int ParagraphIndex(int para) const; // first character
    POINT PointFromChar(int pos) const;
    int CharX(int pos) const;
    int CharWidth(int pos) const;

    // Character boundaries: a position moved left (or right) to the start of the character
    // that holds it; CR LF is one unit.
    int SnapLeft(int pos) const;
    int SnapRight(int pos) const;
    // The code point at a character start, and the byte length of that character.
    char32_t CodePointAt(int pos, int* length = nullptr) const;

    // Self-check for tests: records parallel to the text, counts of every format equal to its
    // holders, lines and paragraphs ordered and ending in their sentinels.
    bool CheckInvariants(std::string* why = nullptr) const;

protected:
    struct CharRec {
        int x = 0;
        int width = 0;
        CWylCharFormat* format = nullptr;
    };
    struct LineRec {
        int first = 0;
        int para = 0;
        int height = 0;
        int ascent = 0;
    };
    struct ParaRec {
        int first = 0;
        CWylParaFormat* format = nullptr;
        std::vector<CharRec> chars; // one per byte of the paragraph, its CR LF included
    };

    const CharRec& Rec(int pos) const;
    CharRec& Rec(int pos);
    int ParaOfPos(int pos) const;
    bool IsFixed() const { return (flags_ & tbfFixed) != 0; }
    bool IsWrapping() const { return (flags_ & tbfWordWrap) != 0 && !IsFixed(); }
    void LayoutParagraph(int para);
    void ComputeExtents();
    void Wait(int para) { waiting_.push_back(para); }
    void DeleteAllText();
    CWylCharFormat* InternInsertionFormat();
    void RemeasureInsertionFormat();
    static CHARFORMATA DefaultCharFormat(bool fixed);

    CWylFormatRegistry& registry_;
    int contentWidth_ = 1;
    int contentHeight_ = 1;
    std::string text_;
    int capacity_ = kGrowthStep;
    int width_ = 1440;
    unsigned flags_ = tbfFixed;
    unsigned changes_ = 0;
    std::vector<LineRec> lines_;
    std::vector<ParaRec> paras_;
    std::vector<int> waiting_;
    CWylCharFormat insertion_;
    int freeze_ = 0;
    int tabSize_ = 4;
    int cellWidth_ = 1;
};

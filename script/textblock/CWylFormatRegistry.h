// Character and paragraph formats of the text-block model and the registry that interns them.
// A format is shared by every character (or paragraph) that uses it and counted; equal formats
// are one object, found newest first. The registry measures through one ITextMetrics: the
// process-wide instance uses the metrics installed by the control layer, and tests make their
// own registry over fake metrics. UI thread only.
#pragma once

#include "script/textblock/richedit.h"
#include "script/textblock/text_device.h"

#include <memory>
#include <unordered_map>
#include <vector>

// The measured font of a format with its caches; formats whose metrics agree share one.
struct CWylFontData {
    std::unique_ptr<ITextFont> font;
    TextFontSpec spec;
    int height = 0;
    int ascent = 0;
    std::unordered_map<char32_t, int> widths;
    std::unordered_map<std::uint64_t, int> kerning;

    int Advance(char32_t c);
    int Kerning(char32_t first, char32_t second);
};

class CWylCharFormat {
public:
    CHARFORMATA cf;
    std::shared_ptr<CWylFontData> font;
    int refs = 0;

    int Height() const { return font ? font->height : 0; }
    int Ascent() const { return font ? font->ascent : 0; }
    int Advance(char32_t c) const { return font ? font->Advance(c) : 0; }
    int Kerning(char32_t a, char32_t b) const { return font ? font->Kerning(a, b) : 0; }
    // Merges a change: the mask is ORed in and each masked field copied.
    void Merge(const CHARFORMATA& change);
};

struct CWylParaFormat {
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int alignment = 0; // 0 left, 1 centre, 2 right
    int refs = 0;

    bool SameAs(const CWylParaFormat& o) const {
        return leftIndent == o.leftIndent && rightIndent == o.rightIndent &&
               firstIndent == o.firstIndent && alignment == o.alignment;
    }
    void Merge(const PARAFORMAT& change);
    PARAFORMAT ToParaFormat() const;
};

class CWylFormatRegistry {
public:
    explicit CWylFormatRegistry(std::shared_ptr<ITextMetrics> metrics);
    ~CWylFormatRegistry();
    CWylFormatRegistry(const CWylFormatRegistry&) = delete;
    CWylFormatRegistry& operator=(const CWylFormatRegistry&) = delete;

    // The process-wide registry; its metrics are the ones installed last with
    // InstallMetrics (a fixed 8x16 cell grid until the control layer installs its own).
    static CWylFormatRegistry& Instance();
    static void InstallMetrics(std::shared_ptr<ITextMetrics> metrics);

    int PixelsPerInch() const { return metrics_->PixelsPerInch(); }
    int TwipsToPixels(int twips) const;

    // The listed format with these 60 bytes (newest first), else a new one that takes the
    // given font data, or is measured when font is null. The count is not changed.
    CWylCharFormat* InternChar(const CHARFORMATA& cf, std::shared_ptr<CWylFontData> font);
    // Measures cf; in single-format mode bold and italic do not change the cell.
    std::shared_ptr<CWylFontData> Measure(const CHARFORMATA& cf, bool fixedCells);
    CWylParaFormat* InternPara(const CWylParaFormat& format);
    void AddRef(CWylCharFormat* f, int n = 1) { f->refs += n; }
    void Release(CWylCharFormat* f, int n = 1);
    void AddRef(CWylParaFormat* f, int n = 1) { f->refs += n; }
    void Release(CWylParaFormat* f, int n = 1);

    std::size_t CharFormatCount() const { return charFormats_.size(); }
    std::size_t ParaFormatCount() const { return paraFormats_.size(); }
    static TextFontSpec FontSpecOf(const CHARFORMATA& cf, int pixelsPerInch);

private:
    std::shared_ptr<ITextMetrics> metrics_;
    std::vector<std::unique_ptr<CWylCharFormat>> charFormats_;
    std::vector<std::unique_ptr<CWylParaFormat>> paraFormats_;
};

// Fixed-cell metrics: every character `cell` pixels wide, fonts `height` high; the headless
// default and what the tests measure with.
class CWylCellMetrics : public ITextMetrics {
public:
    CWylCellMetrics(int cell = 8, int height = 16, int ascent = 13, int pixelsPerInch = 96)
        : cell_(cell), height_(height), ascent_(ascent), ppi_(pixelsPerInch) {}
    std::unique_ptr<ITextFont> Open(const TextFontSpec& spec) override;
    int PixelsPerInch() const override { return ppi_; }

private:
    int cell_, height_, ascent_, ppi_;
};

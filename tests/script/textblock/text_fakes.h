// Fakes the text-block tests measure and paint with: fixed cells or per-character widths with
// one kerning pair, and a painter that records what it was asked to draw.
#pragma once

#include "script/textblock/CWylTextBlock.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Every character 8 px wide except "i" (4) and "W" (12); "AV" kerns by -2. Bold fonts are
// 20 px high (ascent 16), others 16 (ascent 13).
class FakeFont : public ITextFont {
public:
    explicit FakeFont(bool bold) : bold_(bold) {}
    int Height() const override { return bold_ ? 20 : 16; }
    int Ascent() const override { return bold_ ? 16 : 13; }
    int Advance(char32_t c) override { return c == U'i' ? 4 : c == U'W' ? 12 : 8; }
    int Kerning(char32_t a, char32_t b) override { return a == U'A' && b == U'V' ? -2 : 0; }

private:
    bool bold_;
};

class FakeMetrics : public ITextMetrics {
public:
    std::unique_ptr<ITextFont> Open(const TextFontSpec& spec) override {
        return std::make_unique<FakeFont>(spec.bold);
    }
    int PixelsPerInch() const override { return 96; }
};

struct DrawnRun {
    std::string text;
    std::vector<int> xs;
    int y;
    COLORREF colour;
    int angle;
};

class RecordingPainter : public ITextPainter {
public:
    std::vector<DrawnRun> runs;
    std::vector<RECT> inverted;
    void DrawRun(const TextFontSpec&, COLORREF colour, std::string_view utf8,
                 const std::vector<int>& xs, int y, int angle) override {
        runs.push_back({std::string(utf8), xs, y, colour, angle});
    }
    void InvertRect(const RECT& rect) override { inverted.push_back(rect); }
    COLORREF WindowTextColour() const override { return 0x000001; }
};

// A registry of its own per test, so formats never leak between tests.
struct TextFixture {
    CWylFormatRegistry registry{std::make_shared<FakeMetrics>()};
};

inline CHARFORMATA boldFormat(bool on = true) {
    CHARFORMATA cf;
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = on ? CFE_BOLD : 0;
    return cf;
}

inline CHARFORMATA colourFormat(COLORREF colour) {
    CHARFORMATA cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour;
    return cf;
}

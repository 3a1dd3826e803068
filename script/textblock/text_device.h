// The two small interfaces the text-block model measures and paints through, so that it runs
// without a display: ITextMetrics opens a measured font for a format, ITextPainter draws runs
// of characters at given x positions and inverts rectangles. The control supplies Qt versions
// (QFontMetricsF, QPainter); tests supply fixed-size fakes.
#pragma once

#include "script/textblock/richedit.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A font as a format asks for it: what the measuring and the painting both need.
struct TextFontSpec {
    std::string face;
    int pixelHeight = 0; // the character height in pixels (negative LOGFONT height)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t pitchAndFamily = 0;
    std::uint8_t charSet = 0;
    friend bool operator==(const TextFontSpec&, const TextFontSpec&) = default;
};

// One opened font. Characters are Unicode code points.
class ITextFont {
public:
    virtual ~ITextFont() = default;
    virtual int Height() const = 0;
    virtual int Ascent() const = 0;
    virtual int Advance(char32_t c) = 0;
    virtual int Kerning(char32_t first, char32_t second) = 0;
};

class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    virtual std::unique_ptr<ITextFont> Open(const TextFontSpec& spec) = 0;
    // Logical pixels per inch of the screen: every twips conversion, heights included.
    virtual int PixelsPerInch() const = 0;
};

class ITextPainter {
public:
    virtual ~ITextPainter() = default;
    // Draws utf8 with its baseline at y; xs holds the left edge of each character (code point)
    // in painter coordinates. A non-zero angle (degrees, counter-clockwise) turns the run
    // about (xs[0], y).
    virtual void DrawRun(const TextFontSpec& font, COLORREF colour, std::string_view utf8,
                         const std::vector<int>& xs, int y, int angle) = 0;
    virtual void InvertRect(const RECT& rect) = 0;
    // The colour of text that asks for the automatic colour.
    virtual COLORREF WindowTextColour() const = 0;
    // Output from here on is moved by origin and scaled (printing at another resolution).
    virtual void SetMapping(POINT origin, double scaleX, double scaleY) {
        (void)origin;
        (void)scaleX;
        (void)scaleY;
    }
};

// The Qt side of the text block's measuring and painting: QtTextMetrics opens QFontMetricsF
// fonts for formats (the face names map through fontconfig), QtTextPainter draws runs and
// inverts rectangles on a QPainter. The widget installs QtTextMetrics for the process-wide
// format registry.
#pragma once

#include "script/textblock/text_device.h"

#include <QFont>
#include <QTransform>

class QPainter;

QFont TextFontToQFont(const TextFontSpec& spec);

class QtTextMetrics : public ITextMetrics {
public:
    std::unique_ptr<ITextFont> Open(const TextFontSpec& spec) override;
    int PixelsPerInch() const override;
};

class QtTextPainter : public ITextPainter {
public:
    explicit QtTextPainter(QPainter& painter, COLORREF windowText = 0);
    void DrawRun(const TextFontSpec& font, COLORREF colour, std::string_view utf8,
                 const std::vector<int>& xs, int y, int angle) override;
    void InvertRect(const RECT& rect) override;
    COLORREF WindowTextColour() const override { return windowText_; }
    void SetMapping(POINT origin, double scaleX, double scaleY) override;

private:
    QPainter& painter_;
    // The painter's transform when the device was made: mappings start from it (a printer's
    // painter is moved to the paper's edge first).
    QTransform base_;
    COLORREF windowText_;
    TextFontSpec lastFont_;
    bool haveFont_ = false;
};

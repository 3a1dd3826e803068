// Measuring with QFontMetricsF and painting with QPainter for the text block.
#include "script/textblock/control/qt_text_device.h"

#include "script/textblock/utf8_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

QString codePointText(char32_t c) {
    char32_t one[1] = {c};
    return QString::fromUcs4(one, 1);
}

class QtTextFont : public ITextFont {
public:
    explicit QtTextFont(const QFont& font) : metrics_(font) {}
    int Height() const override { return int(std::lround(metrics_.height())); }
    int Ascent() const override { return int(std::lround(metrics_.ascent())); }
    int Advance(char32_t c) override {
        return int(std::lround(metrics_.horizontalAdvance(codePointText(c))));
    }
    // Qt has no kerning-pair table: the pair's width less its two characters' widths.
    int Kerning(char32_t a, char32_t b) override {
        const QString pair = codePointText(a) + codePointText(b);
        return int(std::lround(metrics_.horizontalAdvance(pair) -
                               metrics_.horizontalAdvance(codePointText(a)) -
                               metrics_.horizontalAdvance(codePointText(b))));
    }

private:
    QFontMetricsF metrics_;
};

QColor toQColor(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

QFont TextFontToQFont(const TextFontSpec& spec) {
    QFont font(QString::fromStdString(spec.face));
    font.setPixelSize(std::max(1, spec.pixelHeight > 0 ? spec.pixelHeight : 13));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    if ((spec.pitchAndFamily & 0x3) == 1) { // fixed pitch
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    } else if ((spec.pitchAndFamily & 0xF0) == 0x10) { // roman
        font.setStyleHint(QFont::Serif);
    }
    font.setKerning(false); // the model places every character itself
    return font;
}

std::unique_ptr<ITextFont> QtTextMetrics::Open(const TextFontSpec& spec) {
    return std::make_unique<QtTextFont>(TextFontToQFont(spec));
}

int QtTextMetrics::PixelsPerInch() const {
    if (QGuiApplication::instance() != nullptr)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::max(1, int(std::lround(screen->logicalDotsPerInchX())));
    return 96;
}

QtTextPainter::QtTextPainter(QPainter& painter, COLORREF windowText)
    : painter_(painter), base_(painter.transform()), windowText_(windowText) {}

void QtTextPainter::DrawRun(const TextFontSpec& font, COLORREF colour, std::string_view utf8,
                            const std::vector<int>& xs, int y, int angle) {
    if (!haveFont_ || !(font == lastFont_)) {
        painter_.setFont(TextFontToQFont(font));
        lastFont_ = font;
        haveFont_ = true;
    }
    painter_.setPen(toQColor(colour));
    if (angle != 0) {
        painter_.save();
        painter_.translate(xs.empty() ? 0 : xs.front(), y);
        painter_.rotate(-angle);
    }
    const int originX = angle != 0 && !xs.empty() ? xs.front() : 0;
    const int baseline = angle != 0 ? 0 : y;
    std::size_t i = 0;
    for (int k = 0; i < utf8.size() && k < int(xs.size()); ++k) {
        int n = 1;
        const char32_t c = textblock::DecodeAt(utf8, i, &n);
        if (c != U' ') painter_.drawText(QPointF(xs[k] - originX, baseline), codePointText(c));
        i += std::size_t(n);
    }
    if (angle != 0) painter_.restore();
}

void QtTextPainter::InvertRect(const RECT& rect) {
    painter_.save();
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), Qt::white);
    painter_.restore();
}

void QtTextPainter::SetMapping(POINT origin, double scaleX, double scaleY) {
    painter_.setTransform(base_);
    painter_.scale(scaleX, scaleY);
    painter_.translate(origin.x, origin.y);
}

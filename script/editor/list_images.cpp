// The completion list's item images: the theme's code icons, else drawn glyphs.
#include "script/editor/list_images.h"

#include "script/editor/CJxEditCtrlEx.h"

#include "platform/toolbox/cool_toolbar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace {

constexpr int kImageSize = 16;

QPixmap Canvas() {
    QPixmap pm(kImageSize, kImageSize);
    pm.fill(Qt::transparent);
    return pm;
}

// An object: a cube seen from above, its three faces shaded.
void DrawObject(QPainter& p) {
    const QColor base(0xD0, 0x8A, 0x20);
    p.setPen(QPen(base.darker(170), 1));
    const QPointF top[] = {{8, 1.5}, {14.5, 4.5}, {8, 7.5}, {1.5, 4.5}};
    const QPointF left[] = {{1.5, 4.5}, {8, 7.5}, {8, 14.5}, {1.5, 11.5}};
    const QPointF right[] = {{8, 7.5}, {14.5, 4.5}, {14.5, 11.5}, {8, 14.5}};
    p.setBrush(base.lighter(140));
    p.drawPolygon(top, 4);
    p.setBrush(base);
    p.drawPolygon(left, 4);
    p.setBrush(base.darker(125));
    p.drawPolygon(right, 4);
}

// A property: a card with a value line and a handle to set it by.
void DrawProperty(QPainter& p) {
    const QColor base(0x3A, 0x70, 0xC8);
    p.setPen(QPen(base.darker(160), 1));
    p.setBrush(QColor(0xF4, 0xF7, 0xFC));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawRect(QRectF(3.5, 6, 6, 1.5));
    p.drawRect(QRectF(3.5, 9, 4, 1.5));
    p.drawEllipse(QRectF(10, 6.5, 3, 3));
}

// A method or function: a violet brick, lit from the upper left.
void DrawMethod(QPainter& p) {
    const QColor base(0x8A, 0x3C, 0xC0);
    const QPointF brick[] = {{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}};
    QLinearGradient shade(QPointF(2, 2), QPointF(14, 14));
    shade.setColorAt(0, base.lighter(160));
    shade.setColorAt(1, base.darker(120));
    p.setPen(QPen(base.darker(170), 1));
    p.setBrush(shade);
    p.drawPolygon(brick, 4);
}

// A constant: a teal plate with the equals sign of a fixed value.
void DrawConstant(QPainter& p) {
    const QColor base(0x1E, 0x90, 0x80);
    p.setPen(QPen(base.darker(160), 1));
    p.setBrush(base);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 5.5, 8, 1.6));
    p.drawRect(QRectF(4, 8.9, 8, 1.6));
}

// An operator: a plus over a minus, in slate.
void DrawOperator(QPainter& p) {
    const QColor ink(0x4A, 0x55, 0x68);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(QRectF(3, 4, 10, 2));
    p.drawRect(QRectF(7, 0.5, 2, 9));
    p.drawRect(QRectF(3, 12, 10, 2));
}

// A shorthand word of the command window: a prompt arrow before a word's line.
void DrawWord(QPainter& p) {
    const QColor ink(0x2E, 0x8B, 0x3A);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(2.5, 4);
    arrow.lineTo(6.5, 8);
    arrow.lineTo(2.5, 12);
    p.drawPath(arrow);
    p.drawLine(QPointF(8.5, 12), QPointF(13.5, 12));
}

struct ImageKind {
    std::uint32_t image;
    const char* themeName;
    void (*draw)(QPainter&);
};

// The theme names are those of the desktop themes that have code icons.
constexpr ImageKind kImages[] = {
    {kJxImageObject, "code-class", DrawObject},
    {kJxImageProperty, "code-variable", DrawProperty},
    {kJxImageMethod, "code-function", DrawMethod},
    {kJxImageConstant, "code-constant", DrawConstant},
    {kJxImageOperator, "code-operator", DrawOperator},
    {kJxImageWord, "code-block", DrawWord},
};

const ImageKind& KindOf(std::uint32_t image) {
    for (const ImageKind& k : kImages)
        if (k.image == image) return k;
    return kImages[std::size(kImages) - 1];
}

QIcon MakeImage(const ImageKind& kind) {
    QIcon icon = ThemeIcon(QString::fromLatin1(kind.themeName));
    if (!icon.isNull()) return icon;
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    kind.draw(p);
    p.end();
    return QIcon(pm);
}

} // namespace

QIcon JxListItemImage(std::uint32_t kind) {
    static std::map<std::uint32_t, QIcon> made;
    const ImageKind& image = KindOf(kind & ~kJxItemColourBits);
    auto it = made.find(image.image);
    if (it == made.end()) it = made.emplace(image.image, MakeImage(image)).first;
    return it->second;
}

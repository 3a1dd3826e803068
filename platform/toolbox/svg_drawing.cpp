#include "platform/toolbox/svg_drawing.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

QIcon SvgDrawing(const char* svg) {
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QByteArray bytes(svg);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

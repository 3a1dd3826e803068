// The program icon as SVG text and as a Qt icon.
#include "app/program_icon.h"

#include <QPixmap>

std::string KelvoProgramIconSvg(bool flash) {
    // A grid under the program's letter; the flash variant swaps the colours.
    const std::string back = flash ? "#f2c14e" : "#1f4e79";
    const std::string lines = flash ? "#8a6d1f" : "#9cc3e6";
    const std::string letter = flash ? "#1f4e79" : "#fff";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
           "viewBox=\"0 0 48 48\">\n"
           "  <rect x=\"4\" y=\"4\" width=\"40\" height=\"40\" rx=\"6\" fill=\"" +
           back +
           "\"/>\n"
           "  <path d=\"M10 14h28M10 22h28M10 30h28M10 38h28M18 10v30M28 10v30\" stroke=\"" +
           lines +
           "\" stroke-width=\"1.5\"/>\n"
           "  <text x=\"24\" y=\"31\" font-family=\"sans-serif\" font-size=\"20\" "
           "font-weight=\"bold\" text-anchor=\"middle\" fill=\"" +
           letter + "\">K</text>\n</svg>\n";
}

QIcon KelvoProgramIcon(bool flash) {
    QIcon icon;
    const std::string svg = KelvoProgramIconSvg(flash);
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pm;
        if (pm.loadFromData(reinterpret_cast<const uchar*>(svg.data()), uint(svg.size()), "SVG"))
            icon.addPixmap(pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

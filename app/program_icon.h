// The program's icon, drawn as SVG: the one registered in the desktop's icon theme, shown by the
// About box and, with its flash variant, by the tray icon.
#pragma once

#include <QIcon>
#include <string>

// The SVG text of the program icon; flash gives the variant the tray icon alternates with.
std::string KelvoProgramIconSvg(bool flash);
QIcon KelvoProgramIcon(bool flash);

// The images of the completion list's items: a 16 by 16 picture per item kind (object,
// property, method or function, constant, operator, shorthand word), from the desktop's icon
// theme where it has the kind's icon, else drawn here.
#pragma once

#include <QIcon>
#include <cstdint>

// The image of an item kind; the colour bits are ignored. Kinds without an image of their own
// share the word's.
QIcon JxListItemImage(std::uint32_t kind);

// An icon drawn from SVG text, for the few buttons whose picture the desktop's icon theme lacks.
#pragma once

#include "platform/export.h"

#include <QIcon>

// The drawing at the sizes a toolbar asks for (16, 24 and 32 pixels), through the image
// reader's SVG format; an empty icon where the format is not at hand.
KV_EXPORT QIcon SvgDrawing(const char* svg);

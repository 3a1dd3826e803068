// Completing a column list: every column gets a label (its name, else "Col%d" with its 1-based
// position), data ordinals that break the ordinal rules are dropped and bookmark columns get
// ordinal 0. The grid document calls it on every column list it takes over; the column
// properties dialog completes its list with it too. Always true.
#pragma once

#include "platform/export.h"

class QRbl;

KV_EXPORT bool SetColumnDefaults(QRbl* columns);

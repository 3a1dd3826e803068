// Completing a column list: every column gets a label (its name, else "Col%d" with its 1-based
// position), data ordinals that break the ordinal rules are dropped and bookmark columns get
// ordinal 0. Called on every column list a grid takes over.
#pragma once

class QRbl;

bool SetColumnDefaults(QRbl* columns);

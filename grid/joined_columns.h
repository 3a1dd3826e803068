// The columns a Join brought into a grid from another table keep the data ordinals they had
// there: an ordinal an earlier column of the list holds already. They name places in that other
// table (Write Data refuses the grid for them and says so), so the completion of a column list,
// which drops every ordinal of a list whose ordinals are broken, and the Columns dialog, which
// reports them, check the list without them. Used by the grid's column changes and the Columns
// command. Grid module only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"

#include <map>

// Sets the ordinals of the joined columns to -1 (no ordinal) when they alone break the list's
// ordinals; the ordinals taken, by position. Empty (and the list as it was) otherwise.
std::map<int, QRb> SetAsideJoinedOrdinals(QRbl& columns);
// Gives the columns still without an ordinal theirs back: by position, or by the position their
// index (code 96) names.
void PutBackJoinedOrdinals(QRbl& columns, const std::map<int, QRb>& aside, bool byIndex);

// Reading back the rows a write wrote: after the commit the grid's rows updated and appended take
// the cells the table now holds for them, where the table may store other values than it was
// given (triggers of its own, generated columns). Called by updateRows after the commit.
#pragma once

#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

namespace writeback {

// Once committed, the rows written are read back as the table holds them, where it may hold
// other values than were written.
void readBackStored(const WriteRun& run, const WriteChanges& changes);

} // namespace writeback

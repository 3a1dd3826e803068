// Names of the numbers the grid document uses besides the value codes (core/values/
// value_codes.h): the edit message numbers, the OLE DB types its display rules name and the
// grid kit's cell types and styles it sets. Grid module only.
#pragma once

#include "core/values/value_codes.h"

namespace gridedit {

// The ten edit messages.
enum : int {
    emSetCell = 0,
    emDeleteRow = 1,
    emInsertRow = 2,
    emExchangeRows = 3,
    emDeleteColumn = 4,
    emInsertColumn = 5,
    emExchangeColumns = 6,
    emSetColumn = 7,
    emResize = 8,
    emGridProperties = 9,
    // Not recorded as a statement: swaps a state that a table operation kept, so that the
    // operation is undone and redone as one step.
    emTableState = 10,
};

// OLE DB types the display rules name.
enum : int {
    dbCurrency = 6,
    dbDate = 7,
    dbStr = 0x81,
    dbWStr = 0x82,
    dbDbDate = 0x85,
    dbDbTimeStamp = 0x87,
};

// Grid kit cell types and styles the cells get.
enum : int {
    ctNormal = 0,
    ctCheckBox = 2,
    ctCheckBoxStyle = 4,
    alignCentred = 0x24,
};

} // namespace gridedit

// Names of the codes the grid document reads and writes: column definition codes, grid
// property codes, the edit message numbers and the grid kit's cell-type numbers it sets. Kept
// in one place so that no grid file compares against a bare number. Grid module only.
#pragma once

namespace gridcode {

// Column definition (one property list per column).
enum : short {
    colName = 1,
    colLabel = 6,
    colFormula = 7,
    colOleDbType = 70,
    colWidth = 76,
    colFormulaType = 77,
    colOrdinal = 90,
    colFlags = 91,
    colParent = 92,
    colIndex = 96,
    colTextColor = 97,
    colBackColor = 98,
    colHidden = 296,
};

// Grid properties (one list per grid).
enum : short {
    gridAgent = 3,
    gridNewAgent = 4,
    gridFontFace = 8,
    gridRowHeight = 72,
    gridFocus = 73,
    gridBorderStyle = 74,
    gridFormulaState = 75,
    gridColumnWidth = 76,
    gridFontHeight = 78,
    gridFontWeight = 79,
    gridColumns = 90,
    gridRows = 91,
    gridBorderColor = 95,
    gridTextColor = 97,
    gridBackColor = 98,
    gridExcelBorders = 291,
    gridDisplayText = 292,
    gridUndo = 295,
    gridFontItalic = 298,
};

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

} // namespace gridcode

// The code tables every grid carries: the column definition (one property list per column) and
// the grid properties (one list per grid) with their display names and recording flags, and the
// formula types with their names and reserved formula texts. Used by the recorder, the grid
// documents, the column dialogs, the table operations and the OLE DB engine.
#pragma once

#include "core/services/prop_desc.h"
#include "platform/export.h"

namespace Vandu {

// Column definition codes, in table order; ends with a key-0 row.
KV_EXPORT extern const CqVanduPropDesc apdColumn[];
// Grid property codes, in table order; ends with a key-0 row.
KV_EXPORT extern const CqVanduPropDesc apdGrid[];

enum eFormulaType : int {
    ftUnknown = -1,
    ftNone = 0,
    ftGlobal = 1,
    ftColumn = 2,
    ftCell = 3,
    ftEval = 4,
};

} // namespace Vandu

struct KV_EXPORT CqVanduFormulaInfo {
    const char* name;
    Vandu::eFormulaType type;

    // A formula that is exactly one of these texts stands for the formula of that kind.
    static constexpr const char* skReservedGlobal = "'$Global";
    static constexpr const char* skReservedColumn = "'$Column";
    static constexpr const char* skReservedCell = "'$Cell";
};

// The six formula types: <Unknown>, <none>, Global, Column, Cell, Eval.
KV_EXPORT extern const CqVanduFormulaInfo grFormulaInfo[6];

// The type whose name equals the name (case-sensitive); ftUnknown when none.
KV_EXPORT Vandu::eFormulaType gVanduFormulaInfoType(const char* name);
// The name of the type; null when none.
KV_EXPORT const char* gVanduFormulaInfoType(Vandu::eFormulaType type);
// ftGlobal, ftColumn or ftCell for their reserved texts (case-sensitive); ftEval for any other.
KV_EXPORT Vandu::eFormulaType gVanduFormulaInfoReservedType(const char* text);
// The reserved text of ftGlobal, ftColumn or ftCell; null for the other types.
KV_EXPORT const char* gVanduFormulaInfoReservedType(Vandu::eFormulaType type);

// What the column dialogs need to know of data types: the short names of the type table, which
// types have a fixed size or a precision and scale, the defaults of a new data column, and the
// pickers for a data type and for column flags. The data access engine, a layer above, owns the
// type table and the pickers and hands them in when the library loads
// (oledb/dialogs/column_types_install.cpp), so that this folder never calls up into it.
#pragma once

#include "core/values/QRb.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/export.h"

struct CqVanduColumnTypes {
    // The short name of a type; "<None>" for an unknown type, or null when strict.
    const char* (*nameOf)(DBTYPE type, bool strict) = nullptr;
    // The type whose short name equals the text, ignoring case; 0 when none does.
    DBTYPE (*typeOfName)(const char* name) = nullptr;
    // Whether the size of a type is the whole value's (no size to give).
    bool (*fixedSize)(DBTYPE type) = nullptr;
    bool (*hasPrecisionScale)(DBTYPE type) = nullptr;
    // Completes a new column definition in place (type, ordinal, flags and size of its type).
    bool (*setColumnDefaults)(QRb* column, bool dropPrecision) = nullptr;
    // The modal pickers, starting from the value given; true when the user took a new one.
    bool (*pickType)(DBTYPE* type) = nullptr;
    bool (*pickFlags)(DBCOLUMNFLAGS* flags) = nullptr;
};

// Installs what the engine hands in; returns what was installed before.
KV_EXPORT CqVanduColumnTypes SetColumnTypes(const CqVanduColumnTypes& types);
KV_EXPORT const CqVanduColumnTypes& ColumnTypes();

// The characters the longest value of an integer type takes as text, its sign included; 0 for
// other types. A text column made from an integer column needs at least that size to keep its
// values.
constexpr long long IntegerTextLength(DBTYPE type) {
    switch (type) {
    case DBTYPE_UI1:
        return 3;
    case DBTYPE_I1:
        return 4;
    case DBTYPE_UI2:
        return 5;
    case DBTYPE_I2:
        return 6;
    case DBTYPE_UI4:
        return 10;
    case DBTYPE_I4:
        return 11;
    case DBTYPE_UI8:
    case DBTYPE_I8:
        return 20;
    default:
        return 0;
    }
}

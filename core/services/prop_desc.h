// Property descriptors: one row of a table that names the group codes of a property list and
// says how the script recorder writes each one. A table is an array of rows ended by a row with
// key 0. The column and grid tables are in core/code_tables.h; agents publish their own tables
// for link properties. Used by the recorder, the dialogs and the automation Properties object.
#pragma once

#include "platform/export.h"

struct KV_EXPORT CqVanduPropDesc {
    enum eFlag : int {
        pfPlain = 0, // recorded as a script literal of its type
        pfNoLog = 1, // never recorded
        pfColor = 2, // a colour, recorded as RGB(r,g,b)
        pfHex = 3,   // recorded as &h...
        pfIndex = 4, // an index property of a column
    };

    int key;          // the group code
    const char* name; // the display name
    eFlag flag;

    // The name of the first row with the key, or with anyBit the first row whose key shares a bit
    // with it; "" when none; null for a null table.
    static const char* Desc(const CqVanduPropDesc* table, int key, bool anyBit = false);
    // The key of the first row whose name equals the name ignoring (ASCII) case; 0 when none.
    static int Key(const CqVanduPropDesc* table, const char* name);
    // The flag of the first row with the key; pfPlain when none.
    static eFlag Flag(const CqVanduPropDesc* table, int key);
};

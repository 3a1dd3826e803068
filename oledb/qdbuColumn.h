// Helpers on one column definition of a column list (a property list keyed by the column codes:
// 70 OLE DB type, 90 ordinal, 91 flags, 93 size, 280/281 precision and scale, 290-292 the
// auto-increment, unique and key flags): the defaults of a new column and the extended flags.
#pragma once

#include "core/values/QRb.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/export.h"

// Completes a column definition in place: type (WSTR when none), ordinal (-1 when none), the
// bookmark bit from ordinal 0, the ISLONG and ISFIXEDLENGTH bits of its type, and size 50 for
// text without a size. With dropPrecision, precision and scale are removed from a type that has
// none. False, and nothing changed, for a type outside the type table.
KV_EXPORT bool qdbuSetColumnDefaults(QRb* column, bool dropPrecision);
KV_EXPORT bool qdbuColumnDefaultsValid(QRb* column);
// The column's flags (code 91) with the unique, auto-increment and key bits from 291, 290, 292.
KV_EXPORT DBCOLUMNFLAGS qdbuColumnFlagsEx(const QRb& column);

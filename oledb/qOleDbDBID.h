// Column identifiers (DBID): their parts, equality, text, and the value form a column list keeps
// them in (code 5 the name, 95 the property id, 105 the GUID in braces). A DBID made here owns its
// name as a BSTR, freed by qOleDbFreeDBID.
#pragma once

#include "core/values/QRb.h"
#include "platform/dbprov/dbstructs.h"
#include "platform/export.h"

#include <string>

// Three-way GUID order: first field, then the two 16-bit fields (unsigned), then the last eight
// bytes as one signed little-endian 64-bit number.
KV_EXPORT int qOleDbGuidCmp(const GUID& a, const GUID& b);
// Points at the parts the identifier's kind holds; the others are null.
KV_EXPORT void qOleDbDBIDGetParts(const DBID& id, const GUID*& pGuid, const ULONG*& pPropId,
                                  WCHAR* const*& ppName);
// 0 exactly when both identify the same column.
KV_EXPORT int qOleDbDBIDCmp(const DBID& a, const DBID& b);
// "name,propid,{guid}" with the parts present.
KV_EXPORT std::string qOleDbDBIDStr(const DBID& id);
KV_EXPORT QRb qOleDbDBIDToRb(const DBID& id);
// Builds an identifier from the value form (code 1, the column name, when none of 5, 95, 105).
KV_EXPORT void qOleDbRbToDBID(DBID* out, const QRb& values);
KV_EXPORT void qOleDbFreeDBID(DBID* id);

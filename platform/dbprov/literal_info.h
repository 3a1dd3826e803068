// IDBInfo::GetLiteralInfo for providers whose only restricted literal is the identifier quote:
// the answer shape (one info entry per literal asked, all pointing into one task-memory buffer)
// is the same for every such provider; only the quote character differs.
#pragma once

#include "platform/dbprov/dbinterfaces.h"

namespace dbprov {

// Answers for the literals asked (or the quote prefix and suffix when none are named); the quote
// literals are supported unless `quote` is u'\0' (a driver that quotes nothing). The suffix is
// `suffix`, the prefix's own character when that is u'\0'.
HRESULT quoteLiteralInfo(char16_t quote, char16_t suffix, ULONG cLiterals,
                         const DBLITERAL rgLiterals[], ULONG* pcLiteralInfo,
                         DBLITERALINFO** prgLiteralInfo, WCHAR** ppCharBuffer);

} // namespace dbprov

// Reading rowsets into row lists: a whole table or query rowset into a data list and a header
// list (with chapter columns flattened into the same two lists), the rows of one rowset or chapter
// with given column information, and the child rows of a chapter column. The engine's GetTable
// and GetQuery, the listings, the column information's schema reads and the write-back call them.
#pragma once

#include "core/values/QRbl.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <vector>

class CqOleDbColumnInfo;

// Receives the number of rows read (or written) so far; true stops the operation.
using qOleDbUserbrkFn = bool (*)(int);

// Header codes of the chapter flattening: the child rowset of a chapter column not yet expanded,
// and, on a descriptor that came from a chapter, the index of its chapter column.
inline constexpr short kCodeChildRowset = colcode::ChapterRowset;
inline constexpr short kCodeChapterParent = colcode::Parent;
// The value code that links a child row (and a flattened extra row) to its chapter.
inline constexpr short kCodeChapterHandle = 91;

// Reads an open rowset: the header (when pHeader is null a temporary list), then the rows (when
// pData is given), expanding up to nChapterLevels levels of chapters (-1: all). pSession and
// table serve the key and index details of the header and may be null.
KV_EXPORT bool qOleDbGetTable(QRbl* pData, QRbl* pHeader, IUnknown* pRowset, IUnknown* pSession,
                              const char* table, qOleDbUserbrkFn pfnUserbrk, int nChapterLevels,
                              bool bAtStart);
// The rows of one rowset, or of one chapter of it.
KV_EXPORT bool qOleDbGetTableCi(QRbl* pRows, const CqOleDbColumnInfo& columns, IUnknown* pRowset,
                                qOleDbUserbrkFn pfnUserbrk, HCHAPTER hChapter, bool bAtStart);
// The same, handing each row to `take` in place of keeping it in a list.
// With pBookmarks, the bookmark of each row read (see CqOleDbRowset::ReadRowsEach).
bool qOleDbGetTableEach(const CqOleDbColumnInfo& columns, IUnknown* pRowset,
                        qOleDbUserbrkFn pfnUserbrk, HCHAPTER hChapter, bool bAtStart,
                        const std::function<void(QRb&)>& take,
                        std::vector<std::uint64_t>* pBookmarks = nullptr);
// The child rows of chapter column col for every row of pData; each child row ends with a
// code-91 value holding its chapter handle.
KV_EXPORT bool qOleDbGetChapter(QRbl* pChildData, QRbl* pChildHeader, QRbl* pData, QRbl* pHeader,
                                int col, qOleDbUserbrkFn pfnUserbrk);
// Stores the child rowset of every chapter column in its descriptor (code 500).
void qOleDbAttachChapterRowsets(IUnknown* rowset, QRbl* header);
// Inserts the child columns after their chapter columns in header and data; returns the number
// of descriptors inserted.
int qOleDbMergeChapter(QRbl* pData, QRbl* pHeader, QRbl* pChildData, QRbl* pChildHeader);

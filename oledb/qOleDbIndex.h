// Index entries inside column descriptors: each descriptor carries one entry per index the column
// takes part in (the n-th occurrence of 415 name, 413 expression, 450 position, 451 primary,
// 452 unique, 453 collation). Readers, editors, the validation the agent and the table commands
// run, and the OLE DB form of one named index (for IIndexDefinition). Lists passed by constant
// reference are never changed. UI thread only.
#pragma once

#include "core/values/QRbl.h"
#include "platform/dbprov/dbstructs.h"
#include "platform/export.h"

#include <string>
#include <vector>

// The entry with 0-based number n of one descriptor; false when the descriptor is no data
// column or the entry lacks a position or a non-empty name.
KV_EXPORT bool qOleDbIndexItem(std::string* name, unsigned long* position, bool* primary,
                               bool* unique, short* collation, std::string* expression, int n,
                               const QRb& column);
// The first entry of the named index (exact name) in one descriptor, with its number.
KV_EXPORT bool qOleDbIndexName(int* n, unsigned long* position, bool* primary, bool* unique,
                               short* collation, std::string* expression, const std::string& name,
                               const QRb& column);
// The distinct index names of a list (a name differing from an earlier one only in case is not
// listed again); true when there is one.
KV_EXPORT bool qOleDbIndexNames(std::vector<std::string>* names, const QRbl& columns);
// The list positions of the named index's columns in index order and its properties (those of
// position 1); true when the index exists with positions 1..n without gap or repetition.
KV_EXPORT bool qOleDbIndexInfo(std::vector<unsigned>* columns, bool* primary, bool* unique,
                               std::string* expression, const std::string& name, const QRbl& list);
// The OLE DB form of a named index; the caller passes cleared structures and frees them with
// qOleDbFreeIndex.
KV_EXPORT bool qOleDbRblToIndex(DBID* indexId, unsigned long* count, DBINDEXCOLUMNDESC** columns,
                                DBPROPSET* properties, const char* name, const QRbl& list);
KV_EXPORT void qOleDbFreeIndex(DBID* indexId, unsigned long* count, DBINDEXCOLUMNDESC** columns,
                               DBPROPSET* properties);
// Appends one entry: 415, 413, 450, 451, 452, 453.
KV_EXPORT void qOleDbAddIndex(QRb* column, const std::string& name, int position,
                              unsigned short collation, bool primary, bool unique,
                              const std::string& expression);
// Replaces the named index of a list by one over the named columns (the position of a column is
// its place in names, from 1). The two arrays are parallel: false, and nothing changed, when
// their lengths differ.
KV_EXPORT bool qOleDbAddIndex(QRbl* list, const std::string& name,
                              const std::vector<std::string>& names,
                              const std::vector<unsigned short>& collations, bool primary,
                              bool unique, const std::string& expression);
KV_EXPORT void qOleDbDeleteIndex(QRb* column, const std::string& name);
KV_EXPORT bool qOleDbDeleteIndex(QRbl* list, const std::string& name);
// Gives every entry of the index from in the list the name to, keeping its values.
KV_EXPORT void qOleDbRenameIndex(QRbl* list, const std::string& from, const std::string& to);
// Completes every entry of every descriptor to all six values (void values retyped: empty texts
// and zeros).
KV_EXPORT bool qOleDbNormalizeIndex(QRbl* list);
// Checks the indexes of a list: each well formed, at most one primary key, every entry complete.
// With rules on and a MySQL source a primary key must be named PRIMARY: given a fixed list, the
// renamed list goes there and the result is false. Messages go to *message when given.
KV_EXPORT bool qOleDbIndexValidate(const QRbl& list, std::string* message, bool rules, QRbl* fixed);

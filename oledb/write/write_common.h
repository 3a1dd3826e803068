// The small pieces every step of a write-back shares: the column codes it reads, the cells of a
// row, the kind of source written to, and the names of rows and keys in its messages. Used by
// the files of oledb/write and by CqVanduOleDbEngine_write.cpp only.
#pragma once

#include "oledb/CqOleDbRowset.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbError.h"

#include "core/services/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writeback {

using Engine = CqVanduOleDbEngine;

// The column properties the write reads (colcode), and the flags of a column it may write.
constexpr short kName = colcode::Name;
constexpr short kOrdinal = colcode::Ordinal;
constexpr short kFlags = colcode::Flags;
constexpr short kAutoIncrement = colcode::AutoIncrement;
constexpr short kBaseTable = colcode::BaseTable;
constexpr long kWritableFlags = DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_WRITEUNKNOWN;
constexpr short kWriteNull = CqOleDbRowset::kWriteNull;

// The nodes of a list, in list order.
std::vector<rblist*> nodesOf(const QRbl& list);
// A column's property, or def where the column has none.
long codeValue(const QRb& d, short code, long def);
// A message with one or two numbers filled in.
std::string printed(const char* fmt, int a, int b = 0);
// The names of the key columns, joined by "+".
std::string keyNames(const QRbl& columns, const std::vector<int>& keys);
// The source's DBMS name in lower case, or nothing when it names none.
std::optional<std::string> dbmsName(IUnknown* pDs);
// Whether the source's own comparison of text keys is case-sensitive (SQLite and PostgreSQL
// compare with case by default, so "a" and "A" are two keys there). The source written to
// decides, not the quirk flags of the source opened last.
bool sourceComparesWithCase(IUnknown* pDs);
bool isSqliteSource(IUnknown* pDs);
bool isPostgresSource(IUnknown* pDs);
bool isIntegerCell(const resbuf* cell);
// A boolean cell holds true as -1; the source stores it as 1, and so it compares.
std::int64_t integerOf(const resbuf* cell);
bool isIntegerColumn(DBTYPE type);
// The cells of a chain by position (null past its end).
void cellsOf(const resbuf* chain, size_t count, std::vector<const resbuf*>* out);
// A row's key cells as text ("3", "1, x"), NULL for an empty cell.
std::string keyText(const resbuf* row, const std::vector<int>& keys);
// A row's key with its columns' names ("id 3", "a 1, b x"); empty without key columns.
std::string keyLabel(const resbuf* row, const std::vector<int>& keys, const QRbl& columns);

} // namespace writeback

// Column definitions for creating tables and adding columns: a column descriptor turned into an
// OLE DB column description (for ITableDefinition) or into an SQL column clause with the
// provider's native type chosen from its type lists (for providers without it), the comparison
// of two definitions, and the identifier and type-name rules that keep outside text from
// changing what a DDL statement does. Called by the table-definition commands. UI thread only.
#pragma once

#include "core/values/QRb.h"
#include "platform/dbprov/dbstructs.h"
#include "platform/export.h"

#include <cstdint>
#include <string>
#include <vector>

// Fills a cleared description (always true); *typeName, when given, receives the type name used.
// The default of an auto-increment column is left out: it names the source's own sequence.
KV_EXPORT bool qOleDbRbToColumndesc(DBCOLUMNDESC* desc, const QRb& column, std::string* typeName);
KV_EXPORT void qOleDbFreeColumndesc(DBCOLUMNDESC* desc);

// "name type": the name quoted with `quote` (the caller has refused names holding it), the
// type the provider type chosen for the column, else its Type Name, else "varchar(size)"
// ("varchar" for size 0). *typeText receives the type part when a provider type was chosen.
KV_EXPORT std::string qOleDbRbToColumnSql(const QRb& column, const std::vector<DBTYPE>* types,
                                          const std::vector<std::string>* typeNames,
                                          const std::vector<std::string>* localNames,
                                          const std::vector<DBCOLUMNFLAGS>* typeFlags,
                                          const std::vector<std::uint32_t>* sizes,
                                          const std::vector<std::string>* createParams,
                                          std::string* typeText, const std::string& quote = "\"");
// The provider type that fits the column best (score 51 at least, the first of equal scores),
// -1 when none.
KV_EXPORT int qOleDbMatchProviderType(const QRb& column, const std::vector<DBTYPE>* types,
                                      const std::vector<std::string>* typeNames,
                                      const std::vector<std::string>* localNames,
                                      const std::vector<DBCOLUMNFLAGS>* typeFlags,
                                      const std::vector<std::uint32_t>* sizes,
                                      const std::vector<std::string>* createParams);
// True when both definitions describe the same provider column (type name, size, id, type,
// precision, scale and column properties with their values).
KV_EXPORT bool qOleDbColumndescEqual(const QRb& first, const QRb& second);

// The provider's identifier quote (IDBInfo's quote prefix), "\"" when it names none.
KV_EXPORT std::string qOleDbQuoteChar(IUnknown* dataSource);
// The name quoted; false with the message "The name ... holds the quote character ..." shown
// when the name contains the quote (or is empty) and so cannot be quoted.
KV_EXPORT bool qOleDbQuoteName(std::string* out, const std::string& name, const std::string& quote,
                               const char* what);
// A type name may go into DDL when the provider lists it or when it holds only letters, digits,
// blanks, "_", "(", ")" and ",".
KV_EXPORT bool qOleDbTypeNameAcceptable(const std::string& typeName,
                                        const std::vector<std::string>* providerTypeNames);

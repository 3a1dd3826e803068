// The ODBC provider's catalog readers: tables, columns, primary keys, indexes and data types of a
// connection, each read whole through the catalog functions into plain values, with the driver
// profile's distrust applied (mdbtools' stub calls are never made, the SQLite driver's collation
// is not believed, the primary-key index carries the key's name). The schema rowsets, the table
// rowsets and the write-back read them. UI thread only.
#pragma once

#include "platform/dbprov/dbtypes.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/odbc/odbc_profile.h"
#include "platform/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbprov::odbc {

// Text is UTF-8 throughout.
struct CatalogTable {
    std::string catalog;
    std::string schema;
    std::string name;
    std::string type; // "TABLE", "VIEW", "SYSTEM TABLE", ...
};

struct CatalogColumn {
    std::string name;
    std::int16_t sqlType = 0;
    std::string typeName;
    std::int64_t size = 0;
    std::optional<std::int16_t> digits;
    bool nullable = true;
    std::optional<std::string> defaultValue;
    int ordinal = 0;
    bool generated = false; // computed by the server: never written
    bool identity = false;  // numbered by the server when left out
    // A PostgreSQL numeric declared without precision: the driver reports its own default
    // (28, 6) for it, the same as for a column declared numeric(28,6).
    bool unboundedNumeric = false;
};

struct CatalogPrimaryKey {
    std::string name;                 // the constraint's name ("PRIMARY" when the driver has none)
    std::vector<std::string> columns; // in key order
};

struct CatalogIndexColumn {
    std::string column;
    int ordinal = 0;
    std::optional<bool> descending; // unknown when the driver cannot be believed
};
struct CatalogIndex {
    std::string name;
    bool unique = false;
    bool primaryKey = false;
    std::vector<CatalogIndexColumn> columns;
};

struct CatalogType {
    std::string name;
    DBTYPE type = DBTYPE_WSTR;
    std::int16_t sqlType = 0;
    std::int64_t size = 0;
    std::optional<std::string> literalPrefix, literalSuffix, createParams, localName;
    bool nullable = true;
    bool caseSensitive = false;
    std::int64_t searchable = 0;
    bool isUnsigned = false;
    bool fixedPrecisionScale = false;
    bool autoUnique = false;
    std::optional<std::int16_t> minimumScale, maximumScale;
    bool isLong = false;
    bool isFixedLength = false;
    bool bestMatch = false;
};

inline constexpr const char* kPrimaryKeyName = "PRIMARY";

// The DBTYPE a column of an ODBC SQL type is handed out as.
KV_EXPORT DBTYPE dbTypeOfSqlType(std::int16_t sqlType, bool isUnsigned);
// Whether values of the SQL type are long (read in pieces, ISLONG).
KV_EXPORT bool isLongSqlType(std::int16_t sqlType);

// Every catalog call reports a driver failure through *why and returns false. The tables come
// with the views unless the profile says the driver cannot read them; a driver whose library
// writes its reasons to the standard error stream fails with what it wrote there.
KV_EXPORT bool readTables(Connection& connection, const DriverProfile& profile,
                          std::vector<CatalogTable>* out, std::vector<Diagnostic>* why);
// Marks the columns the server computes or numbers itself (PostgreSQL's generated and identity
// columns) and PostgreSQL's numeric columns without precision, which the driver's column list
// does not tell; other drivers leave them as they are.
KV_EXPORT void markServerColumns(Connection& connection, const DriverProfile& profile,
                                 const CatalogTable& table, std::vector<CatalogColumn>* columns);
// The names of a PostgreSQL table's numeric columns declared without precision; none for other
// drivers, or when the server cannot say.
KV_EXPORT std::vector<std::string> unboundedNumericColumns(Connection& connection,
                                                           const DriverProfile& profile,
                                                           const CatalogTable& table);
KV_EXPORT bool readColumns(Connection& connection, const CatalogTable& table,
                           std::vector<CatalogColumn>* out, std::vector<Diagnostic>* why);
// A table without a primary key gives an empty key.
KV_EXPORT bool readPrimaryKey(Connection& connection, const DriverProfile& profile,
                              const CatalogTable& table, CatalogPrimaryKey* out,
                              std::vector<Diagnostic>* why);
// The indexes with their columns in order; the index that is the primary key is marked and named
// like the key, and a key without an index of its own (an integer primary key of SQLite) gets one.
KV_EXPORT bool readIndexes(Connection& connection, const DriverProfile& profile,
                           const CatalogTable& table, const CatalogPrimaryKey& key,
                           std::vector<CatalogIndex>* out, std::vector<Diagnostic>* why);
// One entry per type name (the drivers list some twice, under two SQL types), the first of each
// DBTYPE marked best match, and PostgreSQL's serial and bigserial added as auto-unique types.
KV_EXPORT bool readTypes(Connection& connection, const DriverProfile& profile,
                         std::vector<CatalogType>* out, std::vector<Diagnostic>* why);

// The schema a name without one means ("public" for PostgreSQL); empty when the driver has no
// schemas or does not say.
KV_EXPORT std::string defaultSchema(Connection& connection, const DriverProfile& profile);
// The table a consumer's name means: the exact name, else the name ignoring case, else
// "schema.table"; among several, the one in the default schema. False when none.
KV_EXPORT bool resolveTable(Connection& connection, const DriverProfile& profile,
                            const std::string& name, CatalogTable* out,
                            std::vector<Diagnostic>* why);
// The name a listing hands out for a table: bare in the default schema, else "schema.table", so
// that every listed name opens the table it lists.
KV_EXPORT std::string listedName(const CatalogTable& table, const std::string& defaultSchemaName);

// "name" quoted with the driver's quote ("name", [name]), the closing quote doubled inside; bare
// when the driver quotes nothing.
KV_EXPORT std::string quoteName(const DriverProfile& profile, const std::string& name);
// The table's name for SQL: schema-qualified when it has a schema.
KV_EXPORT std::string qualifiedName(const DriverProfile& profile, const CatalogTable& table);

} // namespace dbprov::odbc

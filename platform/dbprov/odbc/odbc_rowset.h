// The ODBC provider's rowsets on the shared rowset framework: a table's rowset keyed by its
// primary key (or a unique index over columns that cannot be null) and writable by generated SQL
// unless the driver is read-only or the table has no such key; a query's rowset, writable the same
// way when it reads one table with its key, else read-only. Also
// the poster that turns driver diagnostics into error records. Internal to the provider.
#pragma once

#include "platform/dbprov/odbc/odbc_catalog.h"
#include "platform/dbprov/odbc/odbc_provider.h"
#include "platform/dbprov/rowset_base.h"
#include "platform/export.h"

#include <memory>
#include <string>
#include <vector>

namespace dbprov::odbc {

// Posts each diagnostic as an error record of this provider (the first decides the code, by its
// SQLSTATE, else `fallback`); without diagnostics one record with fallbackText. Returns the code.
HRESULT postDiagnostics(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                        const std::string& fallbackText, HRESULT fallback = E_FAIL);

// What a table rowset needs to know of its table.
struct TableShape {
    CatalogTable table;
    std::string tableSql;    // the quoted, schema-qualified name
    std::string displayName; // the name as the consumer gave it, quoted, for messages
    std::vector<ColumnDesc> columns;
    std::vector<std::string> origins;    // the base column names, in column order
    std::vector<std::size_t> keyColumns; // into columns; empty without a usable key
    // A PostgreSQL table without a key: its rows are known by the server's row identity (ctid),
    // read beside the columns and changed with every write of the row.
    bool byRowIdentity = false;
    // Such a table's unique index whose columns may hold NULL: a row whose cells there are not
    // NULL is found again by them where another session's write gave it a new identity. The key
    // of a row known by its identity carries these cells behind the identity.
    std::vector<std::size_t> refindColumns;
    bool writable = false;
    // Dates and timestamps are read as the server's text (PostgreSQL tables): see columnSql.
    bool datesAsServerText = false;
    // The database's names of the column types (tables only; empty for a query's shape).
    std::vector<std::string> typeNames;
};

// Reads the catalog of the table a consumer's name means; DB_E_NOTABLE (posted) when none.
KV_EXPORT HRESULT describeTable(Connection& connection, const DriverProfile& profile,
                                const std::string& requested, TableShape* out);
// The same for a table already found; `requested` names it in the columns and messages.
KV_EXPORT HRESULT describeTable(Connection& connection, const DriverProfile& profile,
                                const CatalogTable& table, const std::string& requested,
                                TableShape* out);
com::ComPtr<RowsetBase> makeTableRowset(TableShape shape, const std::shared_ptr<Link>& link,
                                        IUnknown* creator);
// The rowset of an executed statement that returned columns: writable like a table's when every
// column comes straight from one base table whose key is among them, else read-only.
HRESULT makeQueryRowset(std::unique_ptr<Statement> stmt, const std::shared_ptr<Link>& link,
                        IUnknown* creator, com::ComPtr<RowsetBase>* out);

} // namespace dbprov::odbc

// Table and index definition for the ODBC provider (the session's ITableDefinition and
// IIndexDefinition) in the driver's dialect: PostgreSQL's types, identity columns, ALTER TABLE
// ADD/DROP COLUMN, ADD PRIMARY KEY and DROP CONSTRAINT, CREATE [UNIQUE] INDEX; other drivers get
// the standard forms with types from the driver's type list. Each change runs in one transaction
// (PostgreSQL's DDL is transactional), so a failure leaves the table as it was. Internal to the
// ODBC provider; the only header it needs of ODBC is odbc_api.h.
#pragma once

#include "platform/dbprov/odbc/odbc_provider.h"
#include "platform/export.h"

#include <optional>
#include <string>

namespace dbprov::odbc {

// The declared type of a column description in the driver's dialect; nullopt when the type
// name is not plain or the DBTYPE has no type there.
std::optional<std::string> declaredTypeFor(Connection& connection, const DriverProfile& profile,
                                           const DBCOLUMNDESC& desc);

// Whether a table, column or index name can go into this driver's definition statements: any
// name when the driver quotes names (an inner quote is doubled), only a plain one (a letter or
// underscore, then letters, digits and underscores) when it quotes nothing.
KV_EXPORT bool nameUsableInDefinitions(const DriverProfile& profile, const std::string& name);

// Whether a session's local transaction is open on the connection: the statements run on it
// then belong to that transaction, which commits or rolls them back as one.
bool insideSessionTransaction(const Connection& connection);

} // namespace dbprov::odbc

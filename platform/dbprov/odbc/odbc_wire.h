// Reading a PostgreSQL table's rows beside the ODBC connection: the provider opens a libpq
// connection to the same database as the same user and streams the first pass of a table's rows
// through it (see pg_wire.h), while the catalog, commands, writes, transactions and every read of a
// row by its key stay on the ODBC connection. The stream is used only where its texts turn into
// the very values the driver gives; any other table, a refused login or an open transaction keeps
// the read on the driver. Internal to the provider.
#pragma once

#include "platform/dbprov/odbc/odbc_provider.h"
#include "platform/dbprov/odbc/odbc_rowset.h"

#include <string>

namespace dbprov::odbc {

// Keeps what the stream needs of a PostgreSQL login that the ODBC connection string holds (its
// password and SSL mode); the rest is asked of the server when the stream is first opened.
void rememberWireLogin(Link& link, std::u16string_view connectionString);

// Whether every column of the table reads over the stream as it reads through the driver.
bool readsOverWire(const TableShape& shape);

// The stream connection, opened on first use with the ODBC session's settings that shape the
// server's texts (time zone, date style, float digits, search path) and its rights (role); null
// when the rows are to be read through the driver.
std::shared_ptr<postgres::WireConnection> wireFor(Link& link);

} // namespace dbprov::odbc

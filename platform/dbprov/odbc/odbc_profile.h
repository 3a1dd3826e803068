// Driver profiles of the ODBC provider: what a driver does differently from the standard, found by
// trying each driver on this system. The provider asks the profile before it trusts a catalog
// call, chooses how to learn an inserted row's generated key, and whether it may write at all.
// Also builds the connection string handed to SQLDriverConnect from the initialisation values.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

namespace dbprov::odbc {

enum class DriverKind { Generic, PostgreSql, SqliteOdbc, MdbTools };

// How the provider reads back the generated values of a row it inserted.
enum class InsertReadBack {
    Returning,       // INSERT ... RETURNING the row's columns (PostgreSQL)
    LastInsertRowid, // SELECT last_insert_rowid() on the same connection (SQLite driver)
    None,            // the row is read back by its key values, when they were all given
};

struct DriverProfile {
    DriverKind kind = DriverKind::Generic;
    const char* name = "generic";
    // The identifier quote; u'\0' when the driver quotes nothing. An opening bracket closes with
    // the closing one (mdbtools' SQL takes names in [brackets]).
    char16_t quote = u'"';
    // Unquoted names fold to lower case (PostgreSQL): names from the catalog are always quoted.
    bool foldsUnquotedToLower = false;
    // SQLStatistics, SQLPrimaryKeys and SQLSetPos answer success and do nothing: never trust them.
    bool catalogStubs = false;
    // The driver can only read (mdbtools); rowsets offer no changes.
    bool readOnly = false;
    // Every cell is read as text and turned into its column's type here: the driver converts
    // only to text correctly (mdbtools answers an integer or a double asked of a Long Integer with
    // an error, and fills the text's bytes into one asked of a date or a number), or its values
    // need not match their column's type (SQLite).
    bool cellsAsText = false;
    // The driver lists views it cannot read (mdbtools: an Access file's saved queries, which
    // "are not a table in this database"); they are left out of the listings.
    bool viewsUnreadable = false;
    // The driver's library writes why a file cannot be read to the standard error stream, while
    // its calls succeed (mdbtools): the provider reads the stream around connecting and reading.
    bool reportsOnStderr = false;
    // The catalog's nullability is not to be trusted: mdbtools calls every column NOT NULL.
    bool nullabilityUnknown = false;
    // SQLStatistics reports a descending index column as ascending (SQLite driver).
    bool descendingReportedAscending = false;
    // The SQLite driver creates a missing database file unless told not to.
    bool needsNoCreate = false;
    InsertReadBack insertReadBack = InsertReadBack::None;
};

// The quote that closes a name opened with `quote`.
constexpr char16_t closingQuote(char16_t quote) {
    return quote == u'[' ? u']' : quote;
}

// The profile of a driver, by the driver's file name (SQL_DRIVER_NAME) or its description in the
// driver manager's list, and the server's product name (SQL_DBMS_NAME). Compared ignoring case.
KV_EXPORT DriverProfile profileFor(std::u16string_view driverName, std::u16string_view dbmsName);

// The values the data source was initialised with. The password is never kept beyond the call.
struct LoginValues {
    std::u16string dataSource; // a DSN name
    std::u16string location;   // a server
    std::u16string catalog;    // a database
    std::u16string userId;
    std::u16string password;
    std::u16string providerString; // a raw ODBC connection string ("Driver={...};Port=...")
    std::u16string dsnDriver;      // the driver of the DSN, when known (from the source list)
};

// The string for SQLDriverConnect: the provider string first, then DSN, SERVER, DATABASE, UID
// and PWD from the other values unless the provider string names them already, each value quoted
// so that it cannot add keys; NoCreat=1 for the SQLite driver, so a mistyped file name is an
// error instead of a new empty database.
KV_EXPORT std::u16string buildConnectionString(const LoginValues& values);

// Whether an ODBC connection string names a key (ignoring case), and the value it gives.
KV_EXPORT bool findOdbcKey(std::u16string_view connection, std::u16string_view key,
                           std::u16string* value = nullptr);

} // namespace dbprov::odbc

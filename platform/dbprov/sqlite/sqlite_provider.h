// The SQLite provider's objects: the data source (IDBInitialize, IDBProperties,
// IDBCreateSession once initialised, IDBInfo, IPersist), its sessions (IOpenRowset,
// IDBSchemaRowset, IDBCreateCommand) and commands (ICommandText, ICommandProperties). A session
// shares the data source's connection; the data source cannot be uninitialised while a session is
// open. Internal to platform/dbprov; others reach the provider through the registry.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/provider_base.h"
#include "platform/dbprov/rowset_base.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbprov::sqlite {

inline constexpr const char* kProgId = "Kelvo.SQLite.1";
inline constexpr const char* kVersionIndependentProgId = "Kelvo.SQLite";
inline constexpr CLSID kClsid = providerClsid(0x5351, 0x01);
inline constexpr CLSID kVersionIndependentClsid = providerClsid(0x5351, 0x02);

// A prepared statement, finalized when it goes.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One open database file, shared by the data source, its sessions and their rowsets. Writes
// through rowsets run inside one transaction the connection opens on the first write and commits
// when the phase of writes ends.
class Connection {
public:
    explicit Connection(sqlite3* db) : m_db(db) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* db() const { return m_db; }
    bool readOnly() const;
    // How long a statement waits for another connection's lock on the file, as the data source
    // set it, and whether its connection string asked for it (Connect Timeout): a write
    // without one waits as the write's own limit says while it runs, and gives this back.
    void setBusyTimeout(int ms, bool asked);
    int busyTimeoutMs() const { return m_busyMs; }
    bool busyTimeoutAsked() const { return m_busyAsked; }

    // Prepares one statement; on failure posts the error (for the interface given) and returns
    // an empty statement with *hr set.
    Statement prepare(const std::string& sql, REFIID iid, HRESULT* hr) const;
    // Opens the write transaction unless one is open.
    HRESULT beginWrites();
    // Commits the transaction beginWrites opened, if any.
    HRESULT commitWrites();
    // True once when a failed statement made SQLite roll back the transaction beginWrites opened
    // (a full disk, an I/O error): the writes before it are gone, which the caller must report.
    bool takeLostTransaction();

private:
    sqlite3* m_db;
    bool m_ownTransaction = false;
    int m_busyMs = 0;
    bool m_busyAsked = false;
};

// "name" with inner quotes doubled: identifiers that come from data or users go into SQL so.
std::string quoteIdentifier(std::string_view name);

// The column type of a declared SQLite type, by affinity: INT -> I8, CHAR/CLOB/TEXT -> WSTR,
// BLOB -> BYTES, REAL/FLOA/DOUB -> R8, BOOL -> BOOL, DATE/TIME -> DBDATE/DBTIME/DBTIMESTAMP,
// NUMERIC/DECIMAL -> NUMERIC; an undeclared or unknown type -> WSTR.
struct DeclaredType {
    DBTYPE type = DBTYPE_WSTR;
    DBLENGTH size = 0;
    BYTE precision = 255;
    BYTE scale = 255;
    bool isLong = false;
};
KV_EXPORT DeclaredType mapDeclaredType(std::string_view declared);

// A base table as the catalog describes it.
struct TableColumn {
    std::string name;
    std::string declared;
    bool notNull = false;
    std::optional<std::string> defaultValue;
    int pkPosition = 0; // 1.. within the primary key, 0 outside it
    bool generated = false;
};
struct IndexColumn {
    std::string column; // empty for an expression
    bool descending = false;
};
struct TableIndex {
    std::string name;
    bool unique = false;
    bool primaryKey = false;
    std::vector<IndexColumn> columns;
};
struct TableInfo {
    std::string name; // as the catalog spells it
    bool isView = false;
    bool hasRowid = true;
    int rowidAlias = -1;   // the INTEGER PRIMARY KEY column, -1 when none
    std::string rowidName; // how queries name the rowid here; empty when columns shadow it
    std::vector<TableColumn> columns;
    std::vector<TableIndex> indexes; // with the primary key (named kPrimaryKeyName) first
};
inline constexpr const char* kPrimaryKeyName = "PRIMARY";
// Reads a table or view (name compared ignoring case); S_FALSE when there is none.
HRESULT readTableInfo(sqlite3* db, const std::string& name, TableInfo* out);
// The names of the tables and views, with their type ("TABLE", "VIEW", "SYSTEM TABLE").
std::vector<std::pair<std::string, std::string>> listTables(sqlite3* db);

// The rowset of a table, or of a query statement (already prepared).
HRESULT openTableRowset(const std::shared_ptr<Connection>& connection, IUnknown* creator,
                        const std::string& table, com::ComPtr<RowsetBase>* out);
HRESULT openQueryRowset(const std::shared_ptr<Connection>& connection, IUnknown* creator,
                        Statement statement, com::ComPtr<RowsetBase>* out);

// Diagnostics and tests: every statement a connection opened afterwards runs is reported (with its
// bound values expanded). An empty function stops the reports for connections opened later.
using StatementTrace = std::function<void(std::string_view sql)>;
KV_EXPORT void setStatementTrace(StatementTrace trace);
void traceConnection(sqlite3* db);

// Posts an error record from the provider; returns hr.
HRESULT postSqliteError(HRESULT hr, REFIID iid, const std::string& description, long native = 0);

class DataSource;

class Session final : public SqlSessionBase<DataSource> {
public:
    Session(com::ComPtr<DataSource> dataSource, std::shared_ptr<Connection> connection);

    HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions,
                      const VARIANT rgRestrictions[], REFIID riid, ULONG cPropertySets,
                      DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
    // The local transaction (sqlite_table_definition.cpp).
    HRESULT StartTransaction(DWORD, ULONG, void*, ULONG*) override;
    HRESULT Commit(bool, DWORD, DWORD) override;
    HRESULT Abort(void*, bool, bool) override;

    const std::shared_ptr<Connection>& connection() const { return m_connection; }

private:
    HRESULT openTable(const std::string& name, com::ComPtr<RowsetBase>* out,
                      std::string* unchangeable) override;
    std::span<const OfferedSchema> offeredSchemas() const override; // (sqlite_schema.cpp)
    com::ComPtr<IUnknown> newCommand() override;
    std::unique_ptr<SqlTableDefiner> definer() override; // (sqlite_table_definition.cpp)

    bool m_ownsBegin = false; // the outer transaction is this session's BEGIN IMMEDIATE
    std::shared_ptr<Connection> m_connection;
};

// A command: the text runs through SQLite as typed (sqlite_command.cpp).
class Command final : public CommandBase {
public:
    Command(com::ComPtr<Session> session, std::shared_ptr<Connection> connection);

private:
    HRESULT run(const std::u16string& text, REFIID riid, DBROWCOUNT* affected,
                IUnknown** out) override;
    HRESULT runAll(const std::string& sql, DBROWCOUNT* affected);
    HRESULT openRowset(const std::string& sql, REFIID riid, IUnknown** out);

    std::shared_ptr<Connection> m_connection;
};

class DataSource final : public SqlDataSourceBase {
public:
    explicit DataSource(const CLSID& reportAs);

    // Creating and removing the database file (sqlite_admin.cpp).
    HRESULT CreateDataSource(ULONG cPropertySets, DBPROPSET rgPropertySets[], IUnknown* pUnkOuter,
                             REFIID riid, IUnknown** ppDBSession) override;

private:
    bool initialized() const override { return m_connection != nullptr; }
    HRESULT open() override;
    void close() override { m_connection.reset(); }
    com::ComPtr<IUnknown> newSession() override;
    // Identifiers are quoted with the double quote; the rest SQLite does not restrict.
    char16_t identifierQuote() const override { return u'"'; }
    HRESULT destroy() override;

    HRESULT open(const std::string& path, bool readOnly);

    std::shared_ptr<Connection> m_connection;
};

} // namespace dbprov::sqlite

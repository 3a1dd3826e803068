// The ODBC provider's objects: the data source (IDBInitialize, IDBProperties, IDBCreateSession
// once initialised, IDBInfo, IPersist) over one ODBC connection, its sessions (IOpenRowset,
// IDBSchemaRowset, IDBCreateCommand) and commands. The driver
// profile, read at Initialize, tells the rest of the provider what the driver can be trusted
// with. Internal to platform/dbprov; others reach the provider through the registry.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/odbc/odbc_profile.h"
#include "platform/dbprov/postgres/pg_wire.h"
#include "platform/dbprov/provider_base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbprov::odbc {

inline constexpr const char* kProgId = "Kelvo.ODBC.1";
inline constexpr const char* kVersionIndependentProgId = "Kelvo.ODBC";
inline constexpr CLSID kClsid = providerClsid(0x5351, 0x11);
inline constexpr CLSID kVersionIndependentClsid = providerClsid(0x5351, 0x12);

// One live connection with what was learnt about its driver; shared by the data source and its
// sessions.
struct Link {
    std::unique_ptr<Connection> connection;
    DriverProfile profile;
    // PostgreSQL only: the libpq connection a table's rows stream through (odbc_wire.h).
    postgres::WireLogin wireLogin;
    std::shared_ptr<postgres::WireConnection> wire; // shared with the rowset streaming on it
    bool wireRefused = false; // the stream could not be opened: rows read through the driver
    // While a write runs (WriteLockWait, odbc_bulk_write.h): how long a statement waits for a
    // lock another session holds (the server's lock_timeout), the user's wish to stop a waiting
    // statement, and how the write's waits ended.
    struct LockWait {
        int seconds = 0; // 0: no write is running
        std::function<bool()> stop;
        bool timedOut = false;       // a statement waited the whole limit
        bool cancelled = false;      // a waiting statement was stopped
        std::function<void()> ended; // told once, when the first wait ends so
        bool over() const { return timedOut || cancelled; }
    } lockWait;
};

// Notes a failure of a write's statement whose SQLSTATE says it waited too long for a lock or
// was stopped while it waited.
void noteLockWaitFailure(Link& link, const std::string& sqlState);
// Runs a prepared statement; while a write runs, on a thread of its own, so that the user's stop
// is asked while the statement waits (and cancels it on the server).
Ret executeWaiting(Link& link, Statement& statement);

class DataSource;

// A session shares the data source's connection; the catalog, schema rowsets, table definition
// and transactions read the driver profile.
class Session final : public SqlSessionBase<DataSource> {
public:
    Session(com::ComPtr<DataSource> dataSource, std::shared_ptr<Link> link);

    HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions,
                      const VARIANT rgRestrictions[], REFIID riid, ULONG cPropertySets,
                      DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
    // The local transaction (odbc_table_definition.cpp).
    HRESULT StartTransaction(DWORD, ULONG, void*, ULONG*) override;
    HRESULT Commit(bool, DWORD, DWORD) override;
    HRESULT Abort(void*, bool, bool) override;

    const std::shared_ptr<Link>& link() const { return m_link; }

private:
    // A table by name: the exact name, the name ignoring case, or "schema.table".
    HRESULT openTable(const std::string& name, com::ComPtr<RowsetBase>* out,
                      std::string* unchangeable) override;
    std::span<const OfferedSchema> offeredSchemas() const override; // (odbc_schema.cpp)
    com::ComPtr<IUnknown> newCommand() override;
    std::unique_ptr<SqlTableDefiner> definer() override; // (odbc_table_definition.cpp)

    std::shared_ptr<Link> m_link;
};

// A command: the text runs as typed through SQLExecDirect (running it is the job). Asked for no
// rowset, every result of the text is passed over; asked for one, a text that returns columns
// gives a rowset of its rows (writable when it reads one table with its key). Output streams
// are not offered.
class Command final : public CommandBase {
public:
    Command(com::ComPtr<Session> session, std::shared_ptr<Link> link);

private:
    HRESULT run(const std::u16string& text, REFIID riid, DBROWCOUNT* affected,
                IUnknown** out) override;

    std::shared_ptr<Link> m_link;
};

class DataSource final : public SqlDataSourceBase {
public:
    explicit DataSource(const CLSID& reportAs);

    // Creating and dropping a PostgreSQL database (odbc_admin.cpp); offered for PostgreSQL only.
    HRESULT CreateDataSource(ULONG cPropertySets, DBPROPSET rgPropertySets[], IUnknown* pUnkOuter,
                             REFIID riid, IUnknown** ppDBSession) override;
    bool offersAdmin() const;

    const std::shared_ptr<Link>& link() const { return m_link; }
    // Posts each driver diagnostic as an error record (the first decides the code); returns it.
    HRESULT failWith(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                     const std::string& fallbackText) const;

private:
    bool initialized() const override { return m_link != nullptr; }
    HRESULT open() override;
    void close() override { m_link.reset(); }
    com::ComPtr<IUnknown> newSession() override;
    bool offers(REFIID riid) const override;
    char16_t identifierQuote() const override { return m_link->profile.quote; }
    char16_t identifierQuoteSuffix() const override { return closingQuote(m_link->profile.quote); }
    HRESULT destroy() override;

    LoginValues loginValues() const;
    void publishSourceInfo();
    // Runs one statement on the server's maintenance database with this source's login.
    HRESULT runOnServer(const std::u16string& sql, const std::string& failureText);

    std::shared_ptr<Link> m_link;
};

} // namespace dbprov::odbc

namespace dbprov {
class ProviderRegistry;
// Registers the provider (and its version-independent alias) in the registry.
void registerOdbcProvider(ProviderRegistry& registry);
} // namespace dbprov

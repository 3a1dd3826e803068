// The ODBC provider's objects: the data source (IDBInitialize, IDBProperties, IDBCreateSession
// once initialised, IDBInfo, IPersist) over one ODBC connection, its sessions (IOpenRowset,
// IDBSchemaRowset, IDBCreateCommand) and commands. The driver
// profile, read at Initialize, tells the rest of the provider what the driver can be trusted
// with. Internal to platform/dbprov; others reach the provider through the registry.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/odbc/odbc_profile.h"
#include "platform/dbprov/property_store.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbprov::odbc {

inline constexpr const char* kProgId = "Kelvo.ODBC.1";
inline constexpr const char* kVersionIndependentProgId = "Kelvo.ODBC";
inline constexpr CLSID kClsid{
    0x4b564442, 0x5351, 0x4c31, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11}};
inline constexpr CLSID kVersionIndependentClsid{
    0x4b564442, 0x5351, 0x4c31, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12}};

// One live connection with what was learnt about its driver; shared by the data source and its
// sessions.
struct Link {
    std::unique_ptr<Connection> connection;
    DriverProfile profile;
};

class DataSource;

class Session final
    : public com::ComObject<IGetDataSource, ISessionProperties, IOpenRowset, IDBSchemaRowset,
                            IDBCreateCommand, ITableDefinition, IIndexDefinition,
                            ITransactionLocal> {
public:
    Session(com::ComPtr<DataSource> dataSource, std::shared_ptr<Link> link);
    ~Session() override;

    HRESULT GetDataSource(REFIID riid, IUnknown** ppDataSource) override;
    HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                          ULONG* pcPropertySets, DBPROPSET** prgPropertySets) override;
    HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) override;

    // A table by name: the exact name, the name ignoring case, or "schema.table".
    HRESULT OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID* pIndexID, REFIID riid,
                       ULONG cPropertySets, DBPROPSET rgPropertySets[],
                       IUnknown** ppRowset) override;
    HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions,
                      const VARIANT rgRestrictions[], REFIID riid, ULONG cPropertySets,
                      DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
    HRESULT GetSchemas(ULONG* pcSchemas, GUID** prgSchemas, ULONG** prgRestrictionSupport) override;
    HRESULT CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) override;
    // Table and index definition (odbc_table_definition.cpp).
    HRESULT CreateTable(IUnknown*, DBID*, DBORDINAL, const DBCOLUMNDESC[], REFIID, ULONG,
                        DBPROPSET[], DBID**, IUnknown**) override;
    HRESULT DropTable(DBID*) override;
    HRESULT AddColumn(DBID*, DBCOLUMNDESC*, DBID**) override;
    HRESULT DropColumn(DBID*, DBID*) override;
    HRESULT CreateIndex(DBID*, DBID*, DBORDINAL, const DBINDEXCOLUMNDESC[], ULONG, DBPROPSET[],
                        DBID**) override;
    HRESULT DropIndex(DBID*, DBID*) override;
    HRESULT StartTransaction(DWORD, ULONG, void*, ULONG*) override;
    HRESULT Commit(bool, DWORD, DWORD) override;
    HRESULT Abort(void*, bool, bool) override;

    const std::shared_ptr<Link>& link() const { return m_link; }

private:
    com::ComPtr<DataSource> m_dataSource;
    std::shared_ptr<Link> m_link;
    PropertyStore m_properties;
};

// A command: the text runs as typed through SQLExecDirect (running it is the job). Asked for no
// rowset, every result of the text is passed over; asked for one, a text that returns columns
// gives a rowset of its rows (writable when it reads one table with its key). Output streams
// are not offered.
class Command final : public com::ComObject<ICommandText, ICommandProperties> {
public:
    Command(com::ComPtr<Session> session, std::shared_ptr<Link> link);

    HRESULT Cancel() override;
    HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                    IUnknown** ppRowset) override;
    HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) override;
    HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) override;
    HRESULT SetCommandText(REFGUID rguidDialect, const OLECHAR* pwszCommand) override;
    HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                          ULONG* pcPropertySets, DBPROPSET** prgPropertySets) override;
    HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) override;

private:
    com::ComPtr<Session> m_session;
    std::shared_ptr<Link> m_link;
    std::optional<std::u16string> m_text;
    GUID m_dialect{};
    PropertyStore m_properties;
    struct AskedProperty {
        DBPROPID id;
        DBPROPOPTIONS options;
        com::Variant value;
    };
    std::vector<AskedProperty> m_asked; // the rowset properties set, passed on to the rowset
};

class DataSource final : public com::ComObject<IDBInitialize, IDBProperties, IDBCreateSession,
                                               IDBInfo, IPersist, IDBDataSourceAdmin> {
public:
    explicit DataSource(const CLSID& reportAs);
    ~DataSource() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    HRESULT Initialize() override;
    HRESULT Uninitialize() override;

    HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                          ULONG* pcPropertySets, DBPROPSET** prgPropertySets) override;
    HRESULT GetPropertyInfo(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                            ULONG* pcPropertyInfoSets, DBPROPINFOSET** prgPropertyInfoSets,
                            WCHAR** ppDescBuffer) override;
    HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) override;

    HRESULT CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) override;

    HRESULT GetKeywords(WCHAR** ppwszKeywords) override;
    HRESULT GetLiteralInfo(ULONG cLiterals, const DBLITERAL rgLiterals[], ULONG* pcLiteralInfo,
                           DBLITERALINFO** prgLiteralInfo, WCHAR** ppCharBuffer) override;

    HRESULT GetClassID(CLSID* pClassID) override;

    // Creating and dropping a PostgreSQL database (odbc_admin.cpp); offered for PostgreSQL only.
    HRESULT CreateDataSource(ULONG cPropertySets, DBPROPSET rgPropertySets[], IUnknown* pUnkOuter,
                             REFIID riid, IUnknown** ppDBSession) override;
    HRESULT DestroyDataSource() override;
    bool offersAdmin() const;

    void sessionOpened() { ++m_openSessions; }
    void sessionClosed() { --m_openSessions; }
    const std::shared_ptr<Link>& link() const { return m_link; }
    // Posts each driver diagnostic as an error record (the first decides the code); returns it.
    HRESULT failWith(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                     const std::string& fallbackText) const;

private:
    void defineProperties();
    HRESULT fail(HRESULT hr, REFIID iid, const std::string& description) const;
    LoginValues loginValues() const;
    void publishSourceInfo();
    // Runs one statement on the server's maintenance database with this source's login.
    HRESULT runOnServer(const std::u16string& sql, const std::string& failureText);

    CLSID m_reportAs;
    PropertyStore m_properties;
    std::shared_ptr<Link> m_link;
    int m_openSessions = 0;
};

} // namespace dbprov::odbc

namespace dbprov {
class ProviderRegistry;
// Registers the provider (and its version-independent alias) in the registry.
void registerOdbcProvider(ProviderRegistry& registry);
} // namespace dbprov

// The ODBC provider's data source: initialisation connects through the driver manager without
// any driver dialog, learns the driver's profile and publishes the data-source information read
// with SQLGetInfo. Missing values are asked for through the prompt service, which answers
// "cancelled" in tests and during automation. The password lives only in the DBINIT set and in
// the connection string of the one SQLDriverConnect call.
#include "platform/dbprov/odbc/odbc_provider.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/literal_info.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <cstring>

namespace dbprov {

void registerOdbcProvider(ProviderRegistry& registry) {
    registry.add({odbc::kProgId, odbc::kClsid, "Kelvo ODBC Provider",
                  "ODBC data sources and drivers (PostgreSQL, SQLite, Access files read-only)",
                  [](const CLSID& reportAs) {
                      auto ds = com::make<odbc::DataSource>(reportAs);
                      return com::ComPtr<IUnknown>(ds->identity());
                  },
                  ""});
    registry.addAlias(odbc::kVersionIndependentProgId, odbc::kVersionIndependentClsid,
                      odbc::kProgId);
}

namespace odbc {

namespace {

std::u16string wideText(const PropertyStore& store, DBPROPID id) {
    return com::Utf8ToUtf16(store.text(DBPROPSET_DBINIT, id));
}

std::int32_t identifierCase(std::uint16_t odbcCase) {
    switch (odbcCase) {
    case 1:
        return DBPROPVAL_IC_UPPER; // SQL_IC_UPPER
    case 2:
        return DBPROPVAL_IC_LOWER; // SQL_IC_LOWER
    case 3:
        return DBPROPVAL_IC_SENSITIVE; // SQL_IC_SENSITIVE
    default:
        return DBPROPVAL_IC_MIXED; // SQL_IC_MIXED
    }
}

// The driver of a DSN, from the driver manager's list; empty when the name is no DSN.
std::u16string driverOfDsn(std::u16string_view dsn) {
    if (dsn.empty()) return {};
    for (const DataSourceEntry& entry : listDataSources())
        if (entry.name == dsn) return entry.driver;
    return {};
}

} // namespace

DataSource::DataSource(const CLSID& reportAs) : m_reportAs(reportAs) {
    defineProperties();
}

DataSource::~DataSource() = default;

void DataSource::defineProperties() {
    const DBPROPFLAGS initRw = DBPROPFLAGS_DBINIT | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE;
    auto init = [&](DBPROPID id, VARTYPE vt, const char* description, com::Variant initial = {}) {
        m_properties.define({DBPROPSET_DBINIT, id, vt, initRw, description, std::move(initial)});
    };
    init(DBPROP_INIT_DATASOURCE, VT_BSTR, "Data Source");
    init(DBPROP_INIT_LOCATION, VT_BSTR, "Location");
    init(DBPROP_INIT_CATALOG, VT_BSTR, "Initial Catalog");
    init(DBPROP_AUTH_USERID, VT_BSTR, "User ID");
    init(DBPROP_AUTH_PASSWORD, VT_BSTR, "Password");
    init(DBPROP_INIT_PROVIDERSTRING, VT_BSTR, "Extended Properties");
    init(DBPROP_INIT_MODE, VT_I4, "Mode", com::Variant(std::int32_t{DB_MODE_READWRITE}));
    init(DBPROP_INIT_PROMPT, VT_I2, "Prompt", com::Variant(std::int16_t{DBPROMPT_NOPROMPT}));
    init(DBPROP_INIT_HWND, VT_I8, "Window Handle");
    init(DBPROP_INIT_TIMEOUT, VT_I4, "Connect Timeout");
    init(DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, VT_BOOL, "Persist Security Info",
         com::Variant(false));

    const DBPROPFLAGS info = DBPROPFLAGS_DATASOURCEINFO | DBPROPFLAGS_READ;
    auto text = [](const char* s) { return com::Variant::fromUtf8(s); };
    auto sourceInfo = [&](DBPROPID id, VARTYPE vt, const char* description,
                          com::Variant initial = {}) {
        m_properties.define(
            {DBPROPSET_DATASOURCEINFO, id, vt, info, description, std::move(initial)});
    };
    sourceInfo(DBPROP_DBMSNAME, VT_BSTR, "DBMS Name");
    sourceInfo(DBPROP_DBMSVER, VT_BSTR, "DBMS Version");
    sourceInfo(DBPROP_DATASOURCENAME, VT_BSTR, "Data Source Name");
    sourceInfo(DBPROP_SERVERNAME, VT_BSTR, "Server Name");
    sourceInfo(DBPROP_USERNAME, VT_BSTR, "User Name");
    sourceInfo(DBPROP_DATASOURCEREADONLY, VT_BOOL, "Read-Only Data Source", com::Variant(false));
    sourceInfo(DBPROP_PROVIDERFRIENDLYNAME, VT_BSTR, "Provider Friendly Name",
               text("Kelvo ODBC Provider"));
    sourceInfo(DBPROP_PROVIDERNAME, VT_BSTR, "Provider Name", text("libVanduPlatform.so"));
    sourceInfo(DBPROP_PROVIDERVER, VT_BSTR, "Provider Version", text("01.00.0000"));
    sourceInfo(DBPROP_PROVIDEROLEDBVER, VT_BSTR, "OLE DB Version", text("02.80"));
    sourceInfo(DBPROP_IDENTIFIERCASE, VT_I4, "Identifier Case Sensitivity",
               com::Variant(std::int32_t{DBPROPVAL_IC_MIXED}));
    sourceInfo(DBPROP_QUOTEDIDENTIFIERCASE, VT_I4, "Quoted Identifier Sensitivity",
               com::Variant(std::int32_t{DBPROPVAL_IC_SENSITIVE}));
    m_properties.define({DBPROPSET_DATASOURCE,
                         DBPROP_CURRENTCATALOG,
                         VT_BSTR,
                         DBPROPFLAGS_DATASOURCE | DBPROPFLAGS_READ,
                         "Current Catalog",
                         {}});
    m_properties.setAvailable(DBPROPSET_DATASOURCEINFO, false);
    m_properties.setAvailable(DBPROPSET_DATASOURCE, false);
}

HRESULT DataSource::QueryInterface(REFIID riid, void** ppv) {
    // Consumers test for initialisation by asking for session creation.
    if ((riid == IDBCreateSession::iid && !m_link) ||
        (riid == IDBDataSourceAdmin::iid && !offersAdmin())) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

HRESULT DataSource::fail(HRESULT hr, REFIID iid, const std::string& description) const {
    return postError({hr, m_reportAs, iid, description, kProgId, "", 0});
}

HRESULT DataSource::failWith(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                             const std::string& fallbackText) const {
    if (diagnostics.empty()) return fail(E_FAIL, iid, fallbackText);
    const HRESULT hr = hresultFromSqlState(diagnostics.front().sqlState, E_FAIL);
    for (const Diagnostic& d : diagnostics)
        postError({hresultFromSqlState(d.sqlState, hr), m_reportAs, iid, d.message, kProgId,
                   d.sqlState, d.native});
    return hr;
}

LoginValues DataSource::loginValues() const {
    LoginValues v;
    v.dataSource = wideText(m_properties, DBPROP_INIT_DATASOURCE);
    v.location = wideText(m_properties, DBPROP_INIT_LOCATION);
    v.catalog = wideText(m_properties, DBPROP_INIT_CATALOG);
    v.userId = wideText(m_properties, DBPROP_AUTH_USERID);
    v.password = wideText(m_properties, DBPROP_AUTH_PASSWORD);
    v.providerString = wideText(m_properties, DBPROP_INIT_PROVIDERSTRING);
    v.dsnDriver = driverOfDsn(v.dataSource);
    return v;
}

HRESULT DataSource::Initialize() {
    clearErrors();
    if (m_link) return DB_E_ALREADYINITIALIZED;
    const com::Variant* promptValue = m_properties.value(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT);
    const std::int16_t prompt =
        promptValue ? promptValue->convertedTo(VT_I2).iVal : std::int16_t{DBPROMPT_NOPROMPT};
    LoginValues login = loginValues();
    const bool nothingNamed = login.dataSource.empty() && login.providerString.empty();
    // Prompt asks every time; Complete and CompleteRequired only when nothing names a source.
    if (prompt == DBPROMPT_PROMPT || (nothingNamed && prompt != DBPROMPT_NOPROMPT)) {
        HRESULT hr = promptCompleteProperties(
            identity(), {DBPROP_INIT_DATASOURCE, DBPROP_AUTH_USERID, DBPROP_AUTH_PASSWORD},
            nullptr);
        if (FAILED(hr)) return hr;
        login = loginValues();
    }
    if (login.dataSource.empty() && login.providerString.empty())
        return fail(E_FAIL, IDBInitialize::iid,
                    "No ODBC data source or connection string was given.");

    std::u16string connectionString = buildConnectionString(login);
    std::vector<Diagnostic> diagnostics;
    auto connection = Connection::connect(connectionString, &diagnostics);
    std::fill(connectionString.begin(), connectionString.end(), u'\0');
    std::fill(login.password.begin(), login.password.end(), u'\0');
    if (!connection)
        return failWith(diagnostics, IDBInitialize::iid, "Could not connect to the ODBC source.");

    auto link = std::make_shared<Link>();
    link->profile =
        profileFor(connection->infoText(Info::DriverName), connection->infoText(Info::DbmsName));
    const std::u16string quote = connection->infoText(Info::IdentifierQuoteChar);
    if (link->profile.kind != DriverKind::MdbTools)
        link->profile.quote = (quote.empty() || quote == u" ") ? u'\0' : quote.front();
    link->connection = std::move(connection);
    m_link = std::move(link);
    publishSourceInfo();
    return S_OK;
}

void DataSource::publishSourceInfo() {
    Connection& c = *m_link->connection;
    auto put = [&](const GUID& set, DBPROPID id, const std::u16string& text) {
        m_properties.assign(set, id, com::Variant(text));
    };
    put(DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME, c.infoText(Info::DbmsName));
    put(DBPROPSET_DATASOURCEINFO, DBPROP_DBMSVER, c.infoText(Info::DbmsVer));
    put(DBPROPSET_DATASOURCEINFO, DBPROP_SERVERNAME, c.infoText(Info::ServerName));
    put(DBPROPSET_DATASOURCEINFO, DBPROP_USERNAME, c.infoText(Info::UserName));
    put(DBPROPSET_DATASOURCE, DBPROP_CURRENTCATALOG, c.infoText(Info::DatabaseName));
    std::u16string name = wideText(m_properties, DBPROP_INIT_DATASOURCE);
    if (name.empty()) name = c.infoText(Info::DatabaseName);
    put(DBPROPSET_DATASOURCEINFO, DBPROP_DATASOURCENAME, name);
    const bool readOnly = m_link->profile.readOnly || c.infoText(Info::DataSourceReadOnly) == u"Y";
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_DATASOURCEREADONLY,
                        com::Variant(readOnly));
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_IDENTIFIERCASE,
                        com::Variant(identifierCase(c.infoNumber16(Info::IdentifierCase))));
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_QUOTEDIDENTIFIERCASE,
                        com::Variant(identifierCase(c.infoNumber16(Info::QuotedIdentifierCase))));
    m_properties.setAvailable(DBPROPSET_DATASOURCEINFO, true);
    m_properties.setAvailable(DBPROPSET_DATASOURCE, true);
    m_properties.setFrozen(DBPROPSET_DBINIT, true);
}

HRESULT DataSource::Uninitialize() {
    if (!m_link) return S_OK;
    if (m_openSessions > 0) return DB_E_OBJECTOPEN;
    m_link.reset();
    m_properties.setAvailable(DBPROPSET_DATASOURCEINFO, false);
    m_properties.setAvailable(DBPROPSET_DATASOURCE, false);
    m_properties.setFrozen(DBPROPSET_DBINIT, false);
    return S_OK;
}

HRESULT DataSource::GetProperties(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPSET** out) {
    return m_properties.getProperties(c, sets, pc, out);
}

HRESULT DataSource::GetPropertyInfo(ULONG c, const DBPROPIDSET sets[], ULONG* pc,
                                    DBPROPINFOSET** out, WCHAR** descriptions) {
    return m_properties.getPropertyInfo(c, sets, pc, out, descriptions);
}

HRESULT DataSource::SetProperties(ULONG c, DBPROPSET sets[]) {
    return m_properties.setProperties(c, sets);
}

HRESULT DataSource::CreateSession(IUnknown* outer, REFIID riid, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    if (!m_link) return E_UNEXPECTED;
    auto session = com::make<Session>(com::ComPtr<DataSource>(this), m_link);
    return session->QueryInterface(riid, reinterpret_cast<void**>(out));
}

HRESULT DataSource::GetKeywords(WCHAR** keywords) {
    if (!keywords) return E_INVALIDARG;
    *keywords = nullptr;
    return S_OK;
}

HRESULT DataSource::GetLiteralInfo(ULONG cLiterals, const DBLITERAL rgLiterals[], ULONG* pcInfo,
                                   DBLITERALINFO** prgInfo, WCHAR** ppBuffer) {
    if (!pcInfo || !prgInfo || !ppBuffer || (cLiterals && !rgLiterals)) return E_INVALIDARG;
    *pcInfo = 0;
    *prgInfo = nullptr;
    *ppBuffer = nullptr;
    if (!m_link) return E_UNEXPECTED;
    // Only the identifier quote differs between drivers; one that quotes nothing reports the
    // quote literals as unsupported.
    return quoteLiteralInfo(m_link->profile.quote, cLiterals, rgLiterals, pcInfo, prgInfo,
                            ppBuffer);
}

HRESULT DataSource::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_reportAs;
    return S_OK;
}

} // namespace odbc
} // namespace dbprov

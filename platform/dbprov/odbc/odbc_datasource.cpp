// The ODBC provider's data source: initialisation connects through the driver manager without
// any driver dialog, learns the driver's profile and publishes the data-source information read
// with SQLGetInfo. Missing values are asked for through the prompt service, which answers
// "cancelled" in tests and during automation. The password lives only in the DBINIT set and in
// the connection string of the one SQLDriverConnect call.
#include "platform/dbprov/odbc/access_file.h"
#include "platform/dbprov/odbc/odbc_provider.h"
#include "platform/dbprov/odbc/odbc_wire.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <cstring>

namespace dbprov {

void registerOdbcProvider(ProviderRegistry& registry) {
    registerProvider<odbc::DataSource>(
        registry, {odbc::kProgId, odbc::kClsid, "Kelvo ODBC Provider",
                   "ODBC data sources and drivers (PostgreSQL, SQLite, Access files read-only)",
                   odbc::kVersionIndependentProgId, odbc::kVersionIndependentClsid});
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

// The Access file a connection string names for the mdbtools driver (DBQ); `driven` tells whether
// the driver is mdbtools at all (also for a DSN of it, whose file the driver finds).
struct AccessTarget {
    bool driven = false;
    std::string file;
};

AccessTarget accessTarget(std::u16string_view connection, const LoginValues& login) {
    AccessTarget target;
    std::u16string driver = login.dsnDriver, file;
    findOdbcKey(connection, u"DRIVER", &driver);
    target.driven = profileFor(driver, u"").kind == DriverKind::MdbTools;
    if (target.driven && findOdbcKey(connection, u"DBQ", &file))
        target.file = com::Utf16ToUtf8(file);
    return target;
}

} // namespace

DataSource::DataSource(const CLSID& reportAs) : SqlDataSourceBase(reportAs, kProgId) {
    defineDataSourceProperties(
        m_properties,
        {DBPROP_INIT_DATASOURCE, DBPROP_INIT_LOCATION, DBPROP_INIT_CATALOG, DBPROP_AUTH_USERID,
         DBPROP_AUTH_PASSWORD, DBPROP_INIT_PROVIDERSTRING, DBPROP_INIT_MODE, DBPROP_INIT_PROMPT,
         DBPROP_INIT_HWND, DBPROP_INIT_TIMEOUT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO},
        {DBPROP_DBMSNAME, DBPROP_DBMSVER, DBPROP_DATASOURCENAME, DBPROP_SERVERNAME, DBPROP_USERNAME,
         DBPROP_DATASOURCEREADONLY, DBPROP_PROVIDERFRIENDLYNAME, DBPROP_PROVIDERNAME,
         DBPROP_PROVIDERVER, DBPROP_PROVIDEROLEDBVER, DBPROP_IDENTIFIERCASE,
         DBPROP_QUOTEDIDENTIFIERCASE},
        {{DBPROP_PROVIDERFRIENDLYNAME, com::Variant::fromUtf8("Kelvo ODBC Provider")},
         {DBPROP_QUOTEDIDENTIFIERCASE, com::Variant(std::int32_t{DBPROPVAL_IC_SENSITIVE})}},
        true);
}

bool DataSource::offers(REFIID riid) const {
    return SqlDataSourceBase::offers(riid) && (riid != IDBDataSourceAdmin::iid || offersAdmin());
}

HRESULT DataSource::failWith(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                             const std::string& fallbackText) const {
    if (diagnostics.empty()) return fail(E_FAIL, iid, fallbackText);
    const HRESULT hr = hresultFromSqlState(diagnostics.front().sqlState, E_FAIL);
    for (const Diagnostic& d : diagnostics)
        postError({hresultFromSqlState(d.sqlState, hr), signature().clsid, iid, d.message, kProgId,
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

HRESULT DataSource::open() {
    const std::int16_t prompt = promptMode();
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
    // The mdbtools driver gives no reason when it cannot read a file: the file is checked first,
    // and what its library writes to the standard error stream while it opens it is the reason.
    const AccessTarget access = accessTarget(connectionString, login);
    std::optional<std::string> accessProblem =
        access.file.empty() ? std::nullopt : accessFileProblem(access.file);
    if (accessProblem) {
        std::fill(connectionString.begin(), connectionString.end(), u'\0');
        std::fill(login.password.begin(), login.password.end(), u'\0');
        return fail(E_FAIL, IDBInitialize::iid, *accessProblem);
    }
    std::vector<Diagnostic> diagnostics;
    std::optional<StderrCapture> libraryMessages;
    std::optional<Utf8Characters> utf8;
    if (access.driven) {
        libraryMessages.emplace();
        utf8.emplace();
    }
    auto connection = Connection::connect(connectionString, &diagnostics);
    utf8.reset();
    const std::string libraryReason = libraryMessages ? libraryMessages->firstLine() : "";
    libraryMessages.reset();
    if (!libraryReason.empty()) {
        connection.reset();
        const std::string file =
            access.file.empty() ? "The Access database" : "The Access file \"" + access.file + "\"";
        diagnostics = {{"HY000", 0, file + " cannot be read: " + libraryReason + "."}};
    }
    auto link = std::make_shared<Link>();
    if (connection) {
        link->profile = profileFor(connection->infoText(Info::DriverName),
                                   connection->infoText(Info::DbmsName));
        if (link->profile.kind == DriverKind::PostgreSql) {
            rememberWireLogin(*link, connectionString);
            link->wireLogin.host = com::Utf16ToUtf8(connection->infoText(Info::ServerName));
        }
    }
    std::fill(connectionString.begin(), connectionString.end(), u'\0');
    std::fill(login.password.begin(), login.password.end(), u'\0');
    if (!connection)
        return failWith(diagnostics, IDBInitialize::iid, "Could not connect to the ODBC source.");

    // mdbtools' quote is its profile's; the driver answers the question with an unterminated
    // text, which the driver manager reads past.
    if (link->profile.kind != DriverKind::MdbTools) {
        const std::u16string quote = connection->infoText(Info::IdentifierQuoteChar);
        link->profile.quote = (quote.empty() || quote == u" ") ? u'\0' : quote.front();
    }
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
    opened();
}

com::ComPtr<IUnknown> DataSource::newSession() {
    return com::ComPtr<IUnknown>(
        com::make<Session>(com::ComPtr<DataSource>(this), m_link)->identity());
}

} // namespace odbc
} // namespace dbprov

// The ODBC provider's IDBDataSourceAdmin, offered for PostgreSQL: the database the source names
// (Initial Catalog) is created with CREATE DATABASE, its name quoted, on a connection of the same
// login to the server's maintenance database, and the source is then opened on it; dropping asks
// first, then closes the source and runs DROP DATABASE the same way.
#include "platform/dbprov/odbc/odbc_provider.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/prompt_service.h"

namespace dbprov::odbc {

namespace {

// The server's own database, which every cluster has, to connect to while another is made.
constexpr char16_t kMaintenanceDatabase[] = u"postgres";

std::u16string catalogOf(const PropertyStore& store) {
    return com::Utf8ToUtf16(store.text(DBPROPSET_DBINIT, DBPROP_INIT_CATALOG));
}

// "name" with inner quotes doubled.
std::u16string quotedName(const std::u16string& name) {
    std::u16string out = u"\"";
    for (char16_t c : name) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

} // namespace

bool DataSource::offersAdmin() const {
    if (m_link) return m_link->profile.kind == DriverKind::PostgreSql;
    const LoginValues login = loginValues();
    std::u16string driver;
    if (!findOdbcKey(login.providerString, u"DRIVER", &driver)) driver = login.dsnDriver;
    return profileFor(driver, u"").kind == DriverKind::PostgreSql;
}

HRESULT DataSource::runOnServer(const std::u16string& sql, const std::string& failureText) {
    LoginValues login = loginValues();
    login.catalog = kMaintenanceDatabase;
    std::u16string connectionString = buildConnectionString(login);
    std::vector<Diagnostic> diagnostics;
    auto connection = Connection::connect(connectionString, &diagnostics);
    std::fill(connectionString.begin(), connectionString.end(), u'\0');
    std::fill(login.password.begin(), login.password.end(), u'\0');
    if (!connection)
        return failWith(diagnostics, IDBDataSourceAdmin::iid, "Could not connect to the server.");
    if (profileFor(connection->infoText(Info::DriverName), connection->infoText(Info::DbmsName))
            .kind != DriverKind::PostgreSql)
        return fail(DB_E_NOTSUPPORTED, IDBDataSourceAdmin::iid,
                    "Databases can be created and removed on PostgreSQL servers only.");
    auto statement = connection->newStatement();
    if (!succeeded(statement->execDirect(sql)))
        return failWith(statement->diagnostics(), IDBDataSourceAdmin::iid, failureText);
    return S_OK;
}

HRESULT DataSource::CreateDataSource(ULONG cSets, DBPROPSET sets[], IUnknown* outer, REFIID riid,
                                     IUnknown** ppSession) {
    if (ppSession) *ppSession = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    clearErrors();
    if (m_link) return DB_E_ALREADYINITIALIZED;
    if (cSets) {
        HRESULT hr = m_properties.setProperties(cSets, sets);
        if (FAILED(hr)) return hr;
    }
    const IID& iid = IDBDataSourceAdmin::iid;
    const LoginValues login = loginValues();
    if (findOdbcKey(login.providerString, u"DATABASE"))
        return fail(E_FAIL, iid,
                    "The database to create is named by Initial Catalog, not by DATABASE in the "
                    "ODBC connection string.");
    const com::Variant* promptValue = m_properties.value(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT);
    const com::Variant keep = promptValue ? *promptValue : com::Variant();
    const std::int16_t prompt =
        promptValue ? promptValue->convertedTo(VT_I2).iVal : std::int16_t{DBPROMPT_NOPROMPT};
    if (login.catalog.empty() && prompt != DBPROMPT_NOPROMPT) {
        HRESULT hr = promptCompleteProperties(identity(), {DBPROP_INIT_CATALOG}, nullptr);
        if (FAILED(hr)) return hr;
    }
    const std::u16string name = catalogOf(m_properties);
    if (name.empty()) return fail(E_FAIL, iid, "No database name was given (Initial Catalog).");
    HRESULT hr =
        runOnServer(u"CREATE DATABASE " + quotedName(name), "Could not create the database.");
    if (FAILED(hr)) return hr;
    // Open the new database without asking again: the caller's prompt was for the creation.
    m_properties.assign(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT,
                        com::Variant(std::int16_t{DBPROMPT_NOPROMPT}));
    hr = Initialize();
    m_properties.setFrozen(DBPROPSET_DBINIT, false);
    m_properties.assign(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT, keep);
    if (m_link) m_properties.setFrozen(DBPROPSET_DBINIT, true);
    if (FAILED(hr)) return hr;
    return sessionAfterCreate(riid, ppSession);
}

HRESULT DataSource::destroy() {
    const IID& iid = IDBDataSourceAdmin::iid;
    const std::u16string name = catalogOf(m_properties);
    if (name.empty()) return fail(E_FAIL, iid, "No database is named (Initial Catalog).");
    if (name == kMaintenanceDatabase)
        return fail(E_FAIL, iid, "The server's own database cannot be removed.");
    const std::string shown = com::Utf16ToUtf8(name);
    HRESULT hr =
        promptConfirm("Remove the database \"" + shown + "\" and everything in it?", nullptr);
    if (FAILED(hr)) return fail(hr, iid, "The database \"" + shown + "\" was kept.");
    Uninitialize(); // the server drops no database that has connections
    return runOnServer(u"DROP DATABASE " + quotedName(name), "Could not remove the database.");
}

} // namespace dbprov::odbc

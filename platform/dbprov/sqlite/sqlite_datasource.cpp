// The SQLite provider's data source: initialisation opens an existing database file (never
// creating one), checks that it is a database, and publishes the data-source information; the
// registry entry for the provider is made here too.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>

namespace dbprov {

void registerBuiltinProviders(ProviderRegistry& registry) {
    registerProvider<sqlite::DataSource>(
        registry, {sqlite::kProgId, sqlite::kClsid, "Kelvo SQLite Provider",
                   "SQLite database files (read and write)", sqlite::kVersionIndependentProgId,
                   sqlite::kVersionIndependentClsid});
}

namespace sqlite {

Connection::~Connection() {
    commitWrites(); // a commit that failed earlier gets its last chance before the file closes
    sqlite3_close_v2(m_db);
}

namespace {

constexpr std::int32_t kDefaultBusySeconds = 5;

} // namespace

DataSource::DataSource(const CLSID& reportAs) : SqlDataSourceBase(reportAs, kProgId) {
    defineDataSourceProperties(
        m_properties,
        {DBPROP_INIT_DATASOURCE, DBPROP_INIT_MODE, DBPROP_INIT_PROMPT, DBPROP_INIT_HWND,
         DBPROP_INIT_TIMEOUT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO},
        {DBPROP_DBMSNAME, DBPROP_DBMSVER, DBPROP_DATASOURCENAME, DBPROP_SERVERNAME,
         DBPROP_DATASOURCEREADONLY, DBPROP_PROVIDERFRIENDLYNAME, DBPROP_PROVIDERNAME,
         DBPROP_PROVIDERVER, DBPROP_PROVIDEROLEDBVER, DBPROP_IDENTIFIERCASE,
         DBPROP_QUOTEDIDENTIFIERCASE},
        {{DBPROP_DBMSNAME, com::Variant::fromUtf8("SQLite")},
         {DBPROP_DBMSVER, com::Variant::fromUtf8(sqlite3_libversion())},
         {DBPROP_PROVIDERFRIENDLYNAME, com::Variant::fromUtf8("Kelvo SQLite Provider")},
         {DBPROP_QUOTEDIDENTIFIERCASE, com::Variant(std::int32_t{DBPROPVAL_IC_MIXED})}},
        true);
}

HRESULT DataSource::open() {
    std::string path = m_properties.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    const std::int16_t prompt = promptMode();
    // Prompt asks every time; Complete and CompleteRequired only for what is missing.
    if (prompt == DBPROMPT_PROMPT || (path.empty() && prompt != DBPROMPT_NOPROMPT)) {
        HRESULT hr = promptCompleteProperties(identity(), {DBPROP_INIT_DATASOURCE}, nullptr);
        if (FAILED(hr)) return hr;
        path = m_properties.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    }
    if (path.empty())
        return fail(E_FAIL, IDBInitialize::iid, "No database file was given (Data Source).");
    const com::Variant* modeValue = m_properties.value(DBPROPSET_DBINIT, DBPROP_INIT_MODE);
    const std::int32_t mode = modeValue ? modeValue->convertedTo(VT_I4).lVal : DB_MODE_READWRITE;
    return open(path, (mode & DB_MODE_READWRITE) == DB_MODE_READ);
}

HRESULT DataSource::open(const std::string& path, bool readOnly) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return fail(E_FAIL, IDBInitialize::iid,
                    "The database file \"" + path + "\" does not exist.", SQLITE_CANTOPEN);
    if (std::filesystem::is_directory(status))
        return fail(E_FAIL, IDBInitialize::iid,
                    "\"" + path + "\" is a folder, not a database file.", SQLITE_CANTOPEN);
    // A device reads as an empty database, and a pipe holds the read until someone writes.
    if (!std::filesystem::is_regular_file(status))
        return fail(E_FAIL, IDBInitialize::iid,
                    "\"" + path + "\" is a device or a pipe, not a database file.",
                    SQLITE_CANTOPEN);

    sqlite3* raw = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_EXRESCODE |
                      SQLITE_OPEN_NOMUTEX; // one thread uses a connection: the UI thread
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    auto connection = std::make_shared<Connection>(raw);
    if (rc != SQLITE_OK)
        return fail(hresultFromSqlite(rc, sqlite3_errmsg(raw)), IDBInitialize::iid,
                    "Could not open \"" + path + "\": " + sqlite3_errmsg(raw) + ".", rc);
    sqlite3_extended_result_codes(raw, 1);
    const com::Variant* timeout = m_properties.value(DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT);
    std::int32_t seconds =
        timeout && !timeout->isEmpty() ? timeout->convertedTo(VT_I4).lVal : kDefaultBusySeconds;
    connection->setBusyTimeout(seconds > 0 ? seconds * 1000 : 0, timeout && !timeout->isEmpty());
    // The foreign keys a schema declares hold for every write: a delete of a row others refer
    // to is refused or cascades as declared, never leaves them pointing at nothing.
    if (!readOnly) sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    traceConnection(raw);
    // Opening is lazy; reading the schema proves that the file is a database.
    rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(hresultFromSqlite(rc, sqlite3_errmsg(raw)), IDBInitialize::iid,
                    "Could not open \"" + path + "\": " + sqlite3_errmsg(raw) + ".", rc);

    m_connection = std::move(connection);
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_DATASOURCENAME,
                        com::Variant::fromUtf8(path));
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_SERVERNAME, com::Variant::fromUtf8(path));
    m_properties.assign(DBPROPSET_DATASOURCEINFO, DBPROP_DATASOURCEREADONLY,
                        com::Variant(readOnly || sqlite3_db_readonly(raw, "main") == 1));
    opened();
    return S_OK;
}

com::ComPtr<IUnknown> DataSource::newSession() {
    return com::ComPtr<IUnknown>(
        com::make<Session>(com::ComPtr<DataSource>(this), m_connection)->identity());
}

} // namespace sqlite
} // namespace dbprov

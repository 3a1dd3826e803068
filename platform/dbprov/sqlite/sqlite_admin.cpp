// The SQLite provider's IDBDataSourceAdmin: a new database file is made under a temporary name
// beside the target and moved into place whole, never over an existing file unless the user
// agreed; removing a database asks first, then deletes the file and its journals.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/prompt_service.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dbprov::sqlite {

namespace {

// The files SQLite keeps beside a database; a journal left from an old database must never meet
// a new one of the same name.
void removeCompanions(const std::string& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
}

// An empty database in a new file at temp (which exists, empty): writing the header makes it one.
int initialiseFile(const std::string& temp, std::string* why) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) *why = sqlite3_errmsg(db);
    const int closed = sqlite3_close(db);
    return rc != SQLITE_OK ? rc : closed;
}

// Whether the file is a SQLite database (or empty, which SQLite takes for a new one): removing
// is for databases, not for a document a mistyped Data Source happens to name.
bool holdsDatabase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    if (in.gcount() == 0) return in.eof();
    return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

} // namespace

HRESULT DataSource::CreateDataSource(ULONG cSets, DBPROPSET sets[], IUnknown* outer, REFIID riid,
                                     IUnknown** ppSession) {
    if (ppSession) *ppSession = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    clearErrors();
    if (m_connection) return DB_E_ALREADYINITIALIZED;
    if (cSets) {
        HRESULT hr = m_properties.setProperties(cSets, sets);
        if (FAILED(hr)) return hr;
    }
    std::string path = m_properties.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    const com::Variant* promptValue = m_properties.value(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT);
    const std::int16_t prompt =
        promptValue ? promptValue->convertedTo(VT_I2).iVal : std::int16_t{DBPROMPT_NOPROMPT};
    // A source that names its file is created there; only an unnamed one asks for a name.
    if (path.empty() && prompt != DBPROMPT_NOPROMPT) {
        HRESULT hr = promptCompleteProperties(identity(), {DBPROP_INIT_DATASOURCE}, nullptr);
        if (FAILED(hr)) return hr;
        path = m_properties.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    }
    const IID& iid = IDBDataSourceAdmin::iid;
    if (path.empty()) return fail(E_FAIL, iid, "No database file was given (Data Source).");

    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool replace = std::filesystem::exists(status);
    if (std::filesystem::is_directory(status))
        return fail(DB_E_DUPLICATEDATASOURCE, iid, "\"" + path + "\" is a folder.");
    if (replace &&
        FAILED(promptConfirm("The file \"" + path +
                                 "\" exists already. Replace it with a new, empty database?",
                             nullptr)))
        return fail(DB_E_DUPLICATEDATASOURCE, iid,
                    "The file \"" + path + "\" exists already; it was left as it was.");

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(E_FAIL, iid,
                    "Could not create \"" + path + "\": " + std::strerror(errno) + ".");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    std::string why;
    if (int rc = initialiseFile(temp, &why); rc != SQLITE_OK) {
        ::unlink(temp.c_str());
        removeCompanions(temp);
        return fail(hresultFromSqlite(rc, why.c_str()), iid,
                    "Could not create \"" + path + "\": " + why + ".", rc);
    }
    // A new file is linked in (failing if one appeared meanwhile); an agreed replacement is
    // renamed over the old file, whose journals go first.
    int moved;
    if (replace) {
        removeCompanions(path);
        moved = ::rename(temp.c_str(), path.c_str());
    } else {
        moved = ::link(temp.c_str(), path.c_str());
        if (moved == 0) ::unlink(temp.c_str());
    }
    if (moved != 0) {
        const std::string text = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail(E_FAIL, iid, "Could not create \"" + path + "\": " + text + ".");
    }
    HRESULT hr = open(path, false);
    if (FAILED(hr)) return hr;
    return sessionAfterCreate(riid, ppSession);
}

HRESULT DataSource::destroy() {
    const IID& iid = IDBDataSourceAdmin::iid;
    const std::string path = m_properties.text(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    if (path.empty()) return fail(E_FAIL, iid, "No database file is named (Data Source).");
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::is_regular_file(status))
        return fail(E_FAIL, iid, "The database file \"" + path + "\" does not exist.");
    if (!holdsDatabase(path))
        return fail(E_FAIL, iid,
                    "\"" + path + "\" is not a SQLite database; it was left as it was.");
    HRESULT hr =
        promptConfirm("Remove the database \"" + path + "\" and everything in it?", nullptr);
    if (FAILED(hr)) return fail(hr, iid, "The database \"" + path + "\" was kept.");
    Uninitialize();
    if (::unlink(path.c_str()) != 0)
        return fail(E_FAIL, iid,
                    "Could not remove \"" + path + "\": " + std::strerror(errno) + ".");
    removeCompanions(path);
    return S_OK;
}

} // namespace dbprov::sqlite

// DataLinksModel: what the Data Links dialog edits, without the widgets: the provider chosen from
// the registry and the connection fields of its page (a SQLite file; an ODBC data source name,
// or a driver with server, database and further attributes; a plain data source for others),
// user, password and whether the password may be kept. It reads the fields from a data source
// being edited, writes them back, builds a new data source or its connection string, and tests a
// connection. The dialog and the tests drive it; UI thread only.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <string>
#include <vector>

namespace dbprov {

class KV_EXPORT DataLinksModel {
public:
    enum class Page { Sqlite, Odbc, Xml, Generic };
    struct Provider {
        std::string progId;
        std::string name;
        Page page;
    };

    // Lists the registered providers and the ODBC data sources and drivers.
    DataLinksModel();

    const std::vector<Provider>& providers() const { return m_providers; }
    // The chosen provider (an index into providers()), -1 before one is chosen.
    int provider() const { return m_provider; }
    void setProvider(int index);
    bool selectProvider(const std::string& progId);
    Page page() const;
    // Editing a source in place keeps its provider.
    bool providerFixed() const { return m_providerFixed; }

    const std::vector<std::string>& odbcSources() const { return m_dsns; }
    const std::vector<std::string>& odbcDrivers() const { return m_drivers; }

    // The fields, as UTF-8 text.
    std::string file;       // SQLite: the database file
    bool readOnly = false;  // SQLite: opened for reading only
    bool useDsn = true;     // ODBC: a data source name, else a driver with its server
    std::string dsn;        // ODBC
    std::string driver;     // ODBC
    std::string server;     // ODBC with a driver
    std::string database;   // ODBC
    std::string attributes; // ODBC: further driver attributes ("Port=5433;SSLmode=require")
    std::string dataSource; // other providers
    std::string user;
    std::string password;
    bool persistPassword = false; // Persist Security Info

    // Takes the provider and the fields from a data source (edit mode); false without
    // IDBProperties.
    bool load(IUnknown* dataSource, bool fixProvider);
    // The connection string of the fields; for display the passwords are masked.
    std::string connectionString(bool forDisplay = false) const;
    // Writes the fields into an uninitialised data source.
    HRESULT apply(IUnknown* dataSource) const;
    // A new, uninitialised data source of the fields.
    HRESULT create(com::ComPtr<IUnknown>* out) const;
    // Opens a new source of the fields (without prompting) and closes it again. The message
    // says what happened, with the provider's reasons on failure.
    bool testConnection(std::string* message) const;
    // Empty when OK may close the dialog, else what is missing.
    std::string missing() const;

private:
    std::vector<Provider> m_providers;
    std::vector<std::string> m_dsns;
    std::vector<std::string> m_drivers;
    int m_provider = -1;
    bool m_providerFixed = false;
};

} // namespace dbprov

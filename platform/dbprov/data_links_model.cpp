// The Data Links dialog's model: fields to connection strings and DBINIT properties and back,
// per provider page, and the connection test.
#include "platform/dbprov/data_links_model.h"

#include "platform/com/error_info.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/odbc/odbc_profile.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

namespace dbprov {

namespace {

DataLinksModel::Page pageOf(const std::string& progId) {
    if (progId.rfind("Kelvo.SQLite", 0) == 0) return DataLinksModel::Page::Sqlite;
    if (progId.rfind("Kelvo.ODBC", 0) == 0) return DataLinksModel::Page::Odbc;
    if (progId.rfind("Kelvo.XML", 0) == 0) return DataLinksModel::Page::Xml;
    return DataLinksModel::Page::Generic;
}

// Splits "DRIVER={x};Port=1" into the driver and the other attributes (braces may hold ";").
void splitDriver(const std::string& text, std::string* driver, std::string* rest) {
    const std::u16string wide = com::Utf8ToUtf16(text);
    std::u16string value;
    if (!odbc::findOdbcKey(wide, u"DRIVER", &value)) {
        *rest = text;
        return;
    }
    *driver = com::Utf16ToUtf8(value);
    // The attributes after the driver's: the driver comes first when the dialog wrote it.
    std::size_t i = 0;
    int depth = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}') depth = depth > 0 ? depth - 1 : 0;
        if (text[i] == ';' && depth == 0) break;
    }
    const std::string first = text.substr(0, i);
    const bool driverFirst = first.find('=') != std::string::npos &&
                             equalsIgnoringAsciiCase(first.substr(0, first.find('=')), "DRIVER");
    *rest = driverFirst ? (i < text.size() ? text.substr(i + 1) : std::string()) : text;
}

std::string errorText() {
    com::ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    std::string out;
    if (auto records = info.as<IErrorRecords>()) {
        ULONG count = 0;
        records->GetRecordCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            com::ComPtr<IErrorInfo> record;
            BSTR text = nullptr;
            if (SUCCEEDED(records->GetErrorInfo(i, 0, record.put())) && record &&
                SUCCEEDED(record->GetDescription(&text)) && text) {
                if (!out.empty()) out += "\n";
                out += com::BstrToUtf8(text);
            }
            SysFreeString(text);
        }
    }
    if (out.empty()) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text)) && text) out = com::BstrToUtf8(text);
        SysFreeString(text);
    }
    return out;
}

} // namespace

DataLinksModel::DataLinksModel() {
    for (const ProviderInfo* p : ProviderRegistry::instance().providers(false))
        m_providers.push_back({p->progId, p->friendlyName, pageOf(p->progId)});
    for (const odbc::DataSourceEntry& d : odbc::listDataSources())
        m_dsns.push_back(com::Utf16ToUtf8(d.name));
    for (const odbc::DriverEntry& d : odbc::listDrivers())
        m_drivers.push_back(com::Utf16ToUtf8(d.description));
}

void DataLinksModel::setProvider(int index) {
    if (m_providerFixed) return;
    m_provider = index >= 0 && index < static_cast<int>(m_providers.size()) ? index : -1;
}

bool DataLinksModel::selectProvider(const std::string& progId) {
    const ProviderInfo* info = ProviderRegistry::instance().find(progId);
    const std::string target = info && !info->aliasOf.empty() ? info->aliasOf : progId;
    for (std::size_t i = 0; i < m_providers.size(); ++i)
        if (equalsIgnoringAsciiCase(m_providers[i].progId, target)) {
            m_provider = static_cast<int>(i);
            return true;
        }
    return false;
}

DataLinksModel::Page DataLinksModel::page() const {
    return m_provider < 0 ? Page::Generic : m_providers[m_provider].page;
}

bool DataLinksModel::load(IUnknown* ds, bool fixProvider) {
    com::ComPtr<IUnknown> object(ds);
    auto props = object.as<IDBProperties>();
    if (!props) return false;
    if (auto persist = object.as<IPersist>()) {
        CLSID clsid{};
        if (SUCCEEDED(persist->GetClassID(&clsid)))
            selectProvider(ProviderRegistry::instance().progIdOf(clsid));
    }
    DBPROPIDSET request{nullptr, 0, DBPROPSET_DBINIT};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    if (FAILED(props->GetProperties(1, &request, &count, &sets))) return false;
    auto text = [&](DBPROPID id) {
        for (ULONG s = 0; s < count; ++s)
            for (ULONG i = 0; i < sets[s].cProperties; ++i) {
                const DBPROP& p = sets[s].rgProperties[i];
                if (p.dwPropertyID == id && p.dwStatus == DBPROPSTATUS_OK &&
                    p.vValue.vt != VT_EMPTY)
                    return com::Variant(p.vValue).toUtf8();
            }
        return std::string();
    };
    const std::string source = text(DBPROP_INIT_DATASOURCE);
    user = text(DBPROP_AUTH_USERID);
    password = text(DBPROP_AUTH_PASSWORD);
    persistPassword = text(DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO) == "True";
    switch (page()) {
    case Page::Sqlite: {
        file = source;
        const std::string mode = text(DBPROP_INIT_MODE);
        readOnly = mode == std::to_string(DB_MODE_READ);
        break;
    }
    case Page::Odbc:
        dsn = source;
        useDsn = !source.empty();
        server = text(DBPROP_INIT_LOCATION);
        database = text(DBPROP_INIT_CATALOG);
        splitDriver(text(DBPROP_INIT_PROVIDERSTRING), &driver, &attributes);
        if (!driver.empty()) useDsn = false;
        break;
    default:
        dataSource = source;
        break;
    }
    freePropertySets(count, sets);
    m_providerFixed = fixProvider && m_provider >= 0;
    return true;
}

std::string DataLinksModel::connectionString(bool forDisplay) const {
    ConnectionString cs;
    if (m_provider < 0) return {};
    cs.set("Provider", m_providers[m_provider].progId);
    auto put = [&](const char* key, const std::string& value) {
        if (!value.empty()) cs.set(key, value);
    };
    switch (page()) {
    case Page::Sqlite:
        put("Data Source", file);
        if (readOnly) cs.set("Mode", "Read");
        break;
    case Page::Odbc:
        if (useDsn) {
            put("Data Source", dsn);
            put("Extended Properties", attributes);
        } else {
            std::string extended;
            if (!driver.empty()) {
                extended = "Driver={";
                for (char c : driver)
                    extended += c == '}' ? std::string("}}") : std::string(1, c);
                extended += "}";
            }
            if (!attributes.empty()) extended += (extended.empty() ? "" : ";") + attributes;
            put("Extended Properties", extended);
            put("Location", server);
        }
        put("Initial Catalog", database);
        break;
    case Page::Xml:
        put("Data Source", dataSource);
        break;
    case Page::Generic:
        put("Data Source", dataSource);
        break;
    }
    put("User ID", user);
    put("Password", password);
    if (persistPassword) cs.set("Persist Security Info", "True");
    const std::string text = cs.format();
    return forDisplay ? connectStringForDisplay(text) : text;
}

HRESULT DataLinksModel::create(com::ComPtr<IUnknown>* out) const {
    if (m_provider < 0) return E_INVALIDARG;
    const std::u16string text = com::Utf8ToUtf16(connectionString());
    return createDataInitialize()->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, text.c_str(),
                                                 IUnknown::iid, out->put());
}

HRESULT DataLinksModel::apply(IUnknown* ds) const {
    // A source of the same provider made from the fields gives the values to copy, so that the
    // keys are read exactly as a connection string would be.
    com::ComPtr<IUnknown> fresh;
    HRESULT hr = create(&fresh);
    if (FAILED(hr)) return hr;
    auto from = fresh.as<IDBProperties>();
    auto to = com::ComPtr<IUnknown>(ds).as<IDBProperties>();
    if (!from || !to) return E_NOINTERFACE;
    // The properties the pages edit; the mode only where a page shows it.
    std::vector<DBPROPID> ids = {DBPROP_INIT_DATASOURCE,
                                 DBPROP_INIT_LOCATION,
                                 DBPROP_INIT_CATALOG,
                                 DBPROP_INIT_PROVIDERSTRING,
                                 DBPROP_AUTH_USERID,
                                 DBPROP_AUTH_PASSWORD,
                                 DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO};
    if (page() == Page::Sqlite) ids.push_back(DBPROP_INIT_MODE);
    DBPROPIDSET request{ids.data(), static_cast<ULONG>(ids.size()), DBPROPSET_DBINIT};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    hr = from->GetProperties(1, &request, &count, &sets);
    if (FAILED(hr)) return hr;
    for (ULONG s = 0; s < count; ++s)
        for (ULONG i = 0; i < sets[s].cProperties; ++i) {
            DBPROP& p = sets[s].rgProperties[i];
            // Cleared fields clear the property; ones the provider lacks are passed over.
            p.dwOptions = DBPROPOPTIONS_OPTIONAL;
        }
    hr = to->SetProperties(count, sets);
    freePropertySets(count, sets);
    return FAILED(hr) ? hr : S_OK;
}

bool DataLinksModel::testConnection(std::string* message) const {
    ScopedNoUi quiet; // a test never asks: it reports
    clearErrors();
    com::ComPtr<IUnknown> ds;
    HRESULT hr = create(&ds);
    com::ComPtr<IDBInitialize> init = ds ? ds.as<IDBInitialize>() : com::ComPtr<IDBInitialize>();
    if (SUCCEEDED(hr) && init) hr = init->Initialize();
    if (SUCCEEDED(hr) && init) {
        init->Uninitialize();
        *message = "Test connection succeeded.";
        return true;
    }
    std::string why = errorText();
    *message = "Test connection failed" + (why.empty() ? std::string(".") : ":\n" + why);
    return false;
}

std::string DataLinksModel::missing() const {
    if (m_provider < 0) return "Choose a provider.";
    switch (page()) {
    case Page::Sqlite:
        return file.empty() ? "Name the database file." : "";
    case Page::Odbc:
        if (useDsn) return dsn.empty() ? "Choose an ODBC data source." : "";
        return driver.empty() ? "Choose an ODBC driver." : "";
    default:
        return "";
    }
}

} // namespace dbprov

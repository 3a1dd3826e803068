// Data source helpers over the data initialisation service and the prompt service. Every
// interface obtained is released on every path (smart pointers); the only object handed out is
// the data source given to the caller, with one reference.
#include "oledb/qOleDbDataSource.h"

#include "core/services/messages.h"
#include "core/text/str_helpers.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbProp.h"
#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <cstdint>

bool qOleDbProvider::m_bpexAccess = false;
bool qOleDbProvider::m_bpexExcel = false;
bool qOleDbProvider::m_bpexVfp = false;
bool qOleDbProvider::m_bpexSql = false;
bool qOleDbProvider::m_bpexOdbc = false;
bool qOleDbProvider::m_bpexMySql = false;
bool qOleDbProvider::m_bpexOsp = false;
bool qOleDbProvider::m_bpexNamedColumns = true;
bool qOleDbProvider::m_bpexSqlite = false;

namespace {

HRESULT initialize(IUnknown* ds) {
    auto init = com::ComPtr<IUnknown>(ds).as<IDBInitialize>();
    return init ? init->Initialize() : E_NOINTERFACE;
}

void uninitialize(IUnknown* ds) {
    if (auto init = com::ComPtr<IUnknown>(ds).as<IDBInitialize>()) init->Uninitialize();
}

bool setPromptComplete(IUnknown* ds, QWidget* parent) {
    auto props = com::ComPtr<IUnknown>(ds).as<IDBProperties>();
    return props && qOleDbSetPromptCompleteProperties(props.get(), parent);
}

std::string readText(IUnknown* ds, const GUID& set, DBPROPID id) {
    com::Variant v;
    return qOleDbGetProp(ds, eqOleDbPropDataSource, set, id, &v) ? v.toUtf8() : std::string();
}

// This system's own ODBC provider, by its ProgID or its version-independent one.
bool isOwnOdbcProvider(const std::string& progId) {
    return progId == "Kelvo.ODBC.1" || progId == "Kelvo.ODBC";
}

} // namespace

bool qOleDbGetDataSource(IUnknown** ppDs, const char* connect) {
    if (!ppDs) return false;
    *ppDs = nullptr;
    auto service = dbprov::createDataInitialize();
    std::u16string wide = connect ? com::Utf8ToUtf16(connect) : std::u16string();
    HRESULT hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER,
                                        connect ? wide.c_str() : nullptr, IUnknown::iid, ppDs);
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        PrintError(hr, "IDataInitialize::GetDataSource failed.");
        return false;
    }
    return true;
}

bool qOleDbPromptDataSource(IUnknown** ppDs, QWidget* parent, HRESULT* phr) {
    if (!ppDs) return false;
    if (phr) *phr = 0;
    auto links = dbprov::createDataLinks();
    const DBPROMPTOPTIONS options =
        *ppDs ? DBPROMPTOPTIONS_PROPERTYSHEET | DBPROMPTOPTIONS_DISABLE_PROVIDER_SELECTION
              : DBPROMPTOPTIONS_PROPERTYSHEET;
    HRESULT hr =
        links->PromptDataSource(nullptr, parent, options, 0, nullptr, nullptr, IUnknown::iid, ppDs);
    if (phr) *phr = hr;
    return SUCCEEDED(hr);
}

bool qOleDbGetConnectString(std::string* pOut, IUnknown* pDs) {
    if (!pOut || !com::ComPtr<IUnknown>(pDs).as<IDBInitialize>()) return false;
    auto service = dbprov::createDataInitialize();
    WCHAR* text = nullptr;
    // Asked with the password; the service still leaves it out unless Persist Security Info.
    if (SUCCEEDED(service->GetInitializationString(pDs, true, &text)) && text)
        *pOut = com::Utf16ToUtf8(text);
    CoTaskMemFree(text);
    return true;
}

std::string qOleDbGetClassId(IUnknown* pObj) {
    auto persist = com::ComPtr<IUnknown>(pObj).as<IPersist>();
    CLSID clsid{};
    if (!persist || FAILED(persist->GetClassID(&clsid))) return "<unknown>";
    std::string progId = dbprov::ProviderRegistry::instance().progIdOf(clsid);
    return progId.empty() ? com::GuidToString(clsid) : progId;
}

bool qOleDbSetPromptCompleteProperties(IDBProperties* pProps, QWidget* parent) {
    if (!pProps) return false;
    DBPROP props[2] = {};
    props[0].dwPropertyID = DBPROP_INIT_PROMPT;
    props[0].colid = makeNullDbid();
    props[0].vValue.vt = VT_I2;
    props[0].vValue.iVal = DBPROMPT_COMPLETE;
    props[1].dwPropertyID = DBPROP_INIT_HWND;
    props[1].colid = makeNullDbid();
    props[1].vValue.vt = VT_I8;
    props[1].vValue.llVal = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(parent));
    DBPROPSET set{props, 2, DBPROPSET_DBINIT};
    HRESULT hr = pProps->SetProperties(1, &set);
    return hr == S_OK;
}

bool qOleDbOpenDataSource(IUnknown** ppDs, std::string* pConnect, bool bInitialize, QWidget* parent,
                          HRESULT* phr, bool bPrompt) {
    bool result = false;
    if (phr) *phr = 0;
    std::string working = pConnect ? *pConnect : std::string();
    auto finish = [&](bool r) {
        if (pConnect) *pConnect = working;
        return r;
    };

    // An existing object.
    if (ppDs && *ppDs) {
        IUnknown* ds = *ppDs;
        if (bPrompt) setPromptComplete(ds, parent);
        HRESULT hr = initialize(ds);
        if (phr) *phr = hr;
        if (SUCCEEDED(hr) || hr == DB_E_ALREADYINITIALIZED) {
            if (!bInitialize) uninitialize(ds);
            qOleDbGetConnectString(&working, ds);
            result = true;
        }
        return finish(result);
    }

    if (working.find('=') == std::string::npos) {
        if (working.empty()) {
            // The Data Links prompt makes the object; its string is opened below.
            com::ComPtr<IUnknown> made;
            HRESULT hr = 0;
            if (!qOleDbPromptDataSource(made.put(), parent, &hr)) {
                if (phr) *phr = hr;
                qOleDbSetError(hr, nullptr);
                return finish(false);
            }
            if (!qOleDbGetConnectString(&working, made.get())) return finish(false);
        } else {
            // A provider named by ProgID or "{CLSID}": initialise once, hand back its full string.
            const dbprov::ProviderInfo* info = dbprov::ProviderRegistry::instance().find(working);
            if (!info) {
                qOleDbSetError(CO_E_CLASSSTRING, nullptr);
                return finish(false);
            }
            auto service = dbprov::createDataInitialize();
            com::ComPtr<IUnknown> ds;
            HRESULT hr = service->CreateDBInstance(info->clsid, nullptr, CLSCTX_INPROC_SERVER,
                                                   nullptr, IUnknown::iid, ds.put());
            if (FAILED(hr)) {
                qOleDbSetError(hr, nullptr);
                return finish(false);
            }
            if (bPrompt) setPromptComplete(ds.get(), nullptr);
            hr = initialize(ds.get());
            if (phr) *phr = hr;
            if (FAILED(hr)) return finish(false);
            if (!bInitialize) uninitialize(ds.get());
            qOleDbGetConnectString(&working, ds.get());
            return finish(true);
        }
    }

    // A connection string.
    com::ComPtr<IUnknown> ds;
    if (!qOleDbGetDataSource(ds.put(), working.c_str())) return finish(false);
    // Prompting only when the caller allows it: a caller that asked for none (automation,
    // headless runs) must never get a provider's dialog.
    if (bPrompt) setPromptComplete(ds.get(), nullptr);
    if (bInitialize) {
        HRESULT hr = initialize(ds.get());
        if (phr) *phr = hr;
        if (FAILED(hr)) {
            qOleDbSetError(hr, nullptr);
            return finish(false);
        }
    }
    if (ppDs) *ppDs = ds.detach();
    return finish(true);
}

void qOleDbProvider::ClearExceptions() {
    m_bpexAccess = m_bpexExcel = m_bpexVfp = m_bpexSql = m_bpexOdbc = m_bpexMySql = m_bpexOsp =
        false;
    m_bpexSqlite = false;
    m_bpexNamedColumns = true;
}

void qOleDbProvider::SetExceptions(IUnknown* pDs) {
    ClearExceptions();
    const std::string progId = qOleDbGetClassId(pDs);
    const std::string providerString = readText(pDs, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING);
    const std::string dbms = readText(pDs, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME);
    auto has = [&](const char* what) { return stristr(providerString.c_str(), what) != nullptr; };
    if (progId == "Microsoft.Jet.OLEDB.4.0") {
        m_bpexAccess = true;
        if (has("Excel 8.0")) m_bpexExcel = true;
    } else if (progId == "VFPOLEDB.1") {
        m_bpexVfp = true;
    } else if (progId == "SQLOLEDB.1") {
        m_bpexSql = true;
    } else if (progId == "MSDASQL.1" || isOwnOdbcProvider(progId)) {
        // This system's own ODBC provider is its ODBC bridge: the bridge's rules are its rules.
        m_bpexOdbc = true;
    } else if (progId == "MSDAOSP.1") {
        m_bpexOsp = true;
    }
    m_bpexSqlite =
        dbprov::ProviderRegistry::instance().find(progId) && (progId.rfind("Kelvo.SQLite", 0) == 0);
    if (m_bpexExcel && has("HDR=NO")) m_bpexNamedColumns = false;
    if (m_bpexOdbc) {
        if (strieq(dbms.c_str(), "MYSQL") || has("DRIVER={MySQL ODBC 3.51 Driver}"))
            m_bpexMySql = true;
        if (has("DRIVER={Microsoft Excel Driver ")) m_bpexExcel = true;
    }
}

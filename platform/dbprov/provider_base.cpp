// The parts of the provider framework that are the same for every provider: error signing, the
// standard data source properties, IDBInfo of SQL sources, and the command object.
#include "platform/dbprov/provider_base.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/literal_info.h"
#include "platform/dbprov/task_memory.h"

#include <algorithm>
#include <cassert>

namespace dbprov {

// ---- Data source properties -------------------------------------------------------------------

namespace {

struct StandardProperty {
    DBPROPID id;
    VARTYPE vt;
    const char* description;
    com::Variant initial;
};

// The DBINIT properties a provider may offer, with their common starting values.
const std::vector<StandardProperty>& initProperties() {
    static const std::vector<StandardProperty> table{
        {DBPROP_INIT_DATASOURCE, VT_BSTR, "Data Source", {}},
        {DBPROP_INIT_LOCATION, VT_BSTR, "Location", {}},
        {DBPROP_INIT_CATALOG, VT_BSTR, "Initial Catalog", {}},
        {DBPROP_AUTH_USERID, VT_BSTR, "User ID", {}},
        {DBPROP_AUTH_PASSWORD, VT_BSTR, "Password", {}},
        {DBPROP_INIT_PROVIDERSTRING, VT_BSTR, "Extended Properties", {}},
        {DBPROP_INIT_MODE, VT_I4, "Mode", com::Variant(std::int32_t{DB_MODE_READWRITE})},
        {DBPROP_INIT_PROMPT, VT_I2, "Prompt", com::Variant(std::int16_t{DBPROMPT_NOPROMPT})},
        {DBPROP_INIT_HWND, VT_I8, "Window Handle", {}},
        {DBPROP_INIT_TIMEOUT, VT_I4, "Connect Timeout", {}},
        {DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, VT_BOOL, "Persist Security Info",
         com::Variant(false)},
    };
    return table;
}

// The DATASOURCEINFO properties a provider may offer, with their common starting values.
const std::vector<StandardProperty>& sourceInfoProperties() {
    auto text = [](const char* s) { return com::Variant::fromUtf8(s); };
    static const std::vector<StandardProperty> table{
        {DBPROP_DBMSNAME, VT_BSTR, "DBMS Name", {}},
        {DBPROP_DBMSVER, VT_BSTR, "DBMS Version", {}},
        {DBPROP_DATASOURCENAME, VT_BSTR, "Data Source Name", {}},
        {DBPROP_SERVERNAME, VT_BSTR, "Server Name", {}},
        {DBPROP_USERNAME, VT_BSTR, "User Name", {}},
        {DBPROP_DATASOURCEREADONLY, VT_BOOL, "Read-Only Data Source", com::Variant(false)},
        {DBPROP_PROVIDERFRIENDLYNAME, VT_BSTR, "Provider Friendly Name", {}},
        {DBPROP_PROVIDERNAME, VT_BSTR, "Provider Name", text("libVanduPlatform.so")},
        {DBPROP_PROVIDERVER, VT_BSTR, "Provider Version", text("01.00.0000")},
        {DBPROP_PROVIDEROLEDBVER, VT_BSTR, "OLE DB Version", text("02.80")},
        {DBPROP_IDENTIFIERCASE, VT_I4, "Identifier Case Sensitivity",
         com::Variant(std::int32_t{DBPROPVAL_IC_MIXED})},
        {DBPROP_QUOTEDIDENTIFIERCASE, VT_I4, "Quoted Identifier Sensitivity", {}},
    };
    return table;
}

void defineOffered(PropertyStore& store, const GUID& set, DBPROPFLAGS flags,
                   const std::vector<StandardProperty>& table, std::initializer_list<DBPROPID> ids,
                   std::initializer_list<OwnInitialValue> ownValues) {
    for (const DBPROPID id : ids) {
        const auto standard = std::find_if(table.begin(), table.end(),
                                           [&](const StandardProperty& s) { return s.id == id; });
        assert(standard != table.end() && "a data source offers a property the table lacks");
        if (standard == table.end()) continue;
        const auto own = std::find_if(ownValues.begin(), ownValues.end(),
                                      [&](const OwnInitialValue& v) { return v.id == id; });
        store.define({set, id, standard->vt, flags, standard->description,
                      own != ownValues.end() ? own->value : standard->initial});
    }
}

} // namespace

void defineDataSourceProperties(PropertyStore& store, std::initializer_list<DBPROPID> init,
                                std::initializer_list<DBPROPID> sourceInfo,
                                std::initializer_list<OwnInitialValue> ownValues,
                                bool currentCatalog) {
    defineOffered(store, DBPROPSET_DBINIT,
                  DBPROPFLAGS_DBINIT | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE, initProperties(), init,
                  ownValues);
    defineOffered(store, DBPROPSET_DATASOURCEINFO, DBPROPFLAGS_DATASOURCEINFO | DBPROPFLAGS_READ,
                  sourceInfoProperties(), sourceInfo, ownValues);
    if (currentCatalog)
        store.define({DBPROPSET_DATASOURCE,
                      DBPROP_CURRENTCATALOG,
                      VT_BSTR,
                      DBPROPFLAGS_DATASOURCE | DBPROPFLAGS_READ,
                      "Current Catalog",
                      {}});
    store.setAvailable(DBPROPSET_DATASOURCEINFO, false);
    store.setAvailable(DBPROPSET_DATASOURCE, false);
}

void showDataSourceInfo(PropertyStore& store, bool initialised) {
    store.setAvailable(DBPROPSET_DATASOURCEINFO, initialised);
    store.setAvailable(DBPROPSET_DATASOURCE, initialised);
    store.setFrozen(DBPROPSET_DBINIT, initialised);
}

std::int16_t promptModeOf(const PropertyStore& store) {
    const com::Variant* value = store.value(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT);
    return value ? value->convertedTo(VT_I2).iVal : std::int16_t{DBPROMPT_NOPROMPT};
}

// ---- SQL data sources ---------------------------------------------------------------------------

HRESULT SqlDataSourceBase::GetKeywords(WCHAR** keywords) {
    if (!keywords) return E_INVALIDARG;
    *keywords = nullptr;
    return S_OK;
}

HRESULT SqlDataSourceBase::GetLiteralInfo(ULONG cLiterals, const DBLITERAL rgLiterals[],
                                          ULONG* pcInfo, DBLITERALINFO** prgInfo,
                                          WCHAR** ppBuffer) {
    if (!pcInfo || !prgInfo || !ppBuffer || (cLiterals && !rgLiterals)) return E_INVALIDARG;
    *pcInfo = 0;
    *prgInfo = nullptr;
    *ppBuffer = nullptr;
    if (!initialized()) return E_UNEXPECTED;
    return quoteLiteralInfo(identifierQuote(), identifierQuoteSuffix(), cLiterals, rgLiterals,
                            pcInfo, prgInfo, ppBuffer);
}

HRESULT SqlDataSourceBase::DestroyDataSource() {
    clearErrors();
    if (m_openSessions > 0)
        return fail(DB_E_OBJECTOPEN, IDBDataSourceAdmin::iid,
                    "The database is still used by an open session.");
    return destroy();
}

HRESULT SqlDataSourceBase::sessionAfterCreate(REFIID riid, IUnknown** ppSession) {
    if (ppSession && riid != IID_NULL) return CreateSession(nullptr, riid, ppSession);
    return S_OK;
}

std::optional<std::string> tableNameOfDbid(const DBID* id) {
    if (!id || (id->eKind != DBKIND_NAME && id->eKind != DBKIND_GUID_NAME &&
                id->eKind != DBKIND_PGUID_NAME))
        return std::nullopt;
    if (!id->uName.pwszName || !*id->uName.pwszName) return std::nullopt;
    return com::Utf16ToUtf8(id->uName.pwszName);
}

DBID* taskNameDbid(const std::string& name) {
    auto* id = static_cast<DBID*>(CoTaskMemAlloc(sizeof(DBID)));
    *id = DBID{};
    id->eKind = DBKIND_NAME;
    id->uName.pwszName = taskStrDupUtf8(name);
    return id;
}

// ---- Command ------------------------------------------------------------------------------------

CommandBase::CommandBase(com::ComPtr<IUnknown> session) : m_session(std::move(session)) {
    defineRowsetProperties(m_properties, true);
}

HRESULT CommandBase::Cancel() {
    return S_OK; // statements run to completion inside Execute
}

HRESULT CommandBase::Execute(IUnknown* outer, REFIID riid, DBPARAMS*, DBROWCOUNT* affected,
                             IUnknown** out) {
    if (out) *out = nullptr;
    if (affected) *affected = -1;
    if (outer) return DB_E_NOAGGREGATION;
    clearErrors();
    if (!m_text) return DB_E_NOCOMMAND;
    if (riid != IID_NULL && !out) return E_INVALIDARG;
    return run(*m_text, riid, affected, out);
}

HRESULT CommandBase::GetDBSession(REFIID riid, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return m_session->QueryInterface(riid, reinterpret_cast<void**>(out));
}

HRESULT CommandBase::GetCommandText(GUID* dialect, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    if (!m_text) return DB_E_NOCOMMAND;
    if (dialect) *dialect = m_dialect;
    *text = taskStrDupUtf8(com::Utf16ToUtf8(*m_text));
    return S_OK;
}

HRESULT CommandBase::SetCommandText(REFGUID dialect, const OLECHAR* text) {
    if (dialect != DBGUID_DEFAULT && dialect != DBGUID_SQL) return DB_E_DIALECTNOTSUPPORTED;
    m_dialect = dialect;
    if (!text || !*text)
        m_text.reset();
    else
        m_text = std::u16string(text);
    return S_OK;
}

HRESULT CommandBase::GetProperties(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPSET** out) {
    return m_properties.getProperties(c, sets, pc, out);
}

HRESULT CommandBase::SetProperties(ULONG c, DBPROPSET sets[]) {
    const HRESULT hr = m_properties.setProperties(c, sets);
    if (hr == E_INVALIDARG) return hr; // the sets cannot be read
    // The store knows only rowset properties: whatever it took is one to pass on.
    for (ULONG s = 0; s < c; ++s) {
        for (ULONG p = 0; p < sets[s].cProperties; ++p) {
            const DBPROP& prop = sets[s].rgProperties[p];
            if (prop.dwStatus != DBPROPSTATUS_OK) continue;
            std::erase_if(m_asked,
                          [&](const AskedProperty& a) { return a.id == prop.dwPropertyID; });
            m_asked.push_back({prop.dwPropertyID, prop.dwOptions, com::Variant(prop.vValue)});
        }
    }
    return hr;
}

HRESULT CommandBase::handOut(RowsetBase& rowset, REFIID riid, IUnknown** out) const {
    std::vector<DBPROP> props;
    for (const AskedProperty& a : m_asked) {
        DBPROP p{};
        p.dwPropertyID = a.id;
        p.dwOptions = a.options;
        p.colid = makeNullDbid();
        VariantCopy(&p.vValue, &a.value);
        props.push_back(p);
    }
    DBPROPSET set{props.data(), ULONG(props.size()), DBPROPSET_ROWSET};
    const HRESULT applied = props.empty() ? S_OK : rowset.applyProperties(1, &set);
    for (DBPROP& p : props)
        VariantClear(&p.vValue);
    const HRESULT hr = rowset.QueryInterface(riid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) return hr;
    return applied == S_OK ? S_OK : DB_S_ERRORSOCCURRED;
}

} // namespace dbprov

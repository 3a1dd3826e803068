// The engine's data-source and session operations: initialisation under the prompting policy,
// the Data Links dialog, display names, sessions (with the optional shared session) and single
// properties. No prompt is shown while an automation call runs: an outside client waiting on the
// call must never be blocked by a modal dialog, so the policy "open first" becomes "never" then.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/messages.h"
#include "core/services/trackers.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/odbc/odbc_enumerator.h"
#include "platform/dbprov/provider_registry.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

IUnknown* CqVanduOleDbEngine::m_pSessionSingle = nullptr;
IUnknown* CqVanduOleDbEngine::m_pDsSingle = nullptr;

namespace {

// Gives the keyboard focus back to the widget that had it, if it still exists.
class FocusKeeper {
public:
    FocusKeeper()
        : m_focus(qobject_cast<QApplication*>(QCoreApplication::instance())
                      ? QApplication::focusWidget()
                      : nullptr) {}
    ~FocusKeeper() {
        if (m_focus) m_focus->setFocus();
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> m_focus;
};

std::string propertyText(IUnknown* ds, const GUID& set, DBPROPID id) {
    com::Variant v;
    if (!qOleDbGetProp(ds, eqOleDbPropDataSource, set, id, &v)) return {};
    return v.toUtf8();
}

} // namespace

bool CqVanduOleDbEngine::InitDataSource(IUnknown** ppDs, QWidget* parent, int show, HRESULT* phr) {
    if (phr) *phr = 0;
    qOleDbProvider::ClearExceptions();
    if (show == eShowDlgOnFailure && CqAutomationTracker::m_nAutomationCalls > 0)
        show = eShowDlgNever;
    bool result = false;
    if (show != eShowDlgFirst) {
        FocusKeeper focus;
        HRESULT hr = 0;
        result = qOleDbOpenDataSource(ppDs, nullptr, true, parent, &hr, show == eShowDlgOnFailure);
        if (phr) *phr = hr;
        if (!result && hr == DB_E_CANCELED) return false;
        if (!result && show == eShowDlgNever) return false;
    }
    if (!result) {
        HRESULT hr = 0;
        {
            FocusKeeper focus;
            bool ok = qOleDbPromptDataSource(ppDs, parent, &hr);
            if (phr) *phr = hr;
            if (!ok) return false;
        }
        result = qOleDbOpenDataSource(ppDs, nullptr, true, parent, nullptr, true);
    }
    if (ppDs && *ppDs) qOleDbProvider::SetExceptions(*ppDs);
    return result;
}

bool CqVanduOleDbEngine::InitDataSource(IUnknown** ppDs, const char* connect, QWidget* parent,
                                        int show, HRESULT* phr) {
    if (phr) *phr = DB_E_BADINITSTRING;
    if (!ppDs) return false;
    // Whatever the pointer held is the caller's; on failure it holds no object of ours.
    *ppDs = nullptr;
    com::ComPtr<IUnknown> ds;
    if (!qOleDbGetDataSource(ds.put(), connect) || !ds) return false;
    *ppDs = ds.detach();
    if (InitDataSource(ppDs, parent, show, phr)) return true;
    if (*ppDs) (*ppDs)->Release();
    *ppDs = nullptr;
    return false;
}

IUnknown* CqVanduOleDbEngine::GetDataSource(const char* connect) {
    IUnknown* ds = nullptr;
    return qOleDbGetDataSource(&ds, connect) ? ds : nullptr;
}

bool CqVanduOleDbEngine::GetDataSourcePrompt(IUnknown** ppDs) {
    FocusKeeper focus;
    QWidget* main = qobject_cast<QApplication*>(QCoreApplication::instance())
                        ? QApplication::activeWindow()
                        : nullptr;
    return qOleDbPromptDataSource(ppDs, main, nullptr);
}

bool CqVanduOleDbEngine::DlgPropertiesDataSource(IUnknown* pDs, QWidget* parent, bool initialized) {
    if (initialized) {
        PrintMessage("DataSource is already initialized.", false, true, true);
        return false;
    }
    if (!pDs) return false;
    IUnknown* edited = pDs; // edited in place: the dialog hands back the same object
    return qOleDbPromptDataSource(&edited, parent, nullptr);
}

bool CqVanduOleDbEngine::IsInitialized(IUnknown* pDs) {
    return pDs && bool(com::ComPtr<IUnknown>(pDs).as<IDBCreateSession>());
}

bool CqVanduOleDbEngine::UninitDataSource(IUnknown* pDs) {
    auto init = com::ComPtr<IUnknown>(pDs).as<IDBInitialize>();
    return init && SUCCEEDED(init->Uninitialize());
}

bool CqVanduOleDbEngine::GetParsedObject(IUnknown** ppObj, const char* displayName,
                                         IUnknown* parser) {
    if (!displayName || !*displayName || !ppObj || *ppObj) return false;
    com::ComPtr<dbprov::IParseDisplayName> parse =
        parser ? com::ComPtr<IUnknown>(parser).as<dbprov::IParseDisplayName>()
               : dbprov::odbc::createSourcesEnumerator().as<dbprov::IParseDisplayName>();
    if (!parse) {
        qOleDbSetError(E_NOINTERFACE, nullptr);
        return false;
    }
    const std::u16string name = com::Utf8ToUtf16(displayName);
    HRESULT hr = parse->ParseDisplayName(name.c_str(), ppObj);
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        return false;
    }
    return true;
}

std::string CqVanduOleDbEngine::GetConnectString(IUnknown* pDs) {
    std::string text;
    qOleDbGetConnectString(&text, pDs);
    return text;
}

std::string CqVanduOleDbEngine::GetDisplayName(IUnknown* pDs) {
    std::string name = propertyText(pDs, DBPROPSET_DATASOURCE, DBPROP_CURRENTCATALOG);
    if (!name.empty() && name != "null") return name;
    struct Source {
        const GUID* set;
        DBPROPID id;
    };
    const Source chain[] = {{&DBPROPSET_DATASOURCEINFO, DBPROP_SERVERNAME},
                            {&DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE},
                            {&DBPROPSET_DBINIT, DBPROP_INIT_CATALOG},
                            {&DBPROPSET_DBINIT, DBPROP_INIT_LOCATION},
                            {&DBPROPSET_DATASOURCEINFO, DBPROP_PROVIDERFRIENDLYNAME}};
    for (const Source& s : chain) {
        name = propertyText(pDs, *s.set, s.id);
        if (!name.empty()) return name;
    }
    return qOleDbGetClassId(pDs);
}

bool CqVanduOleDbEngine::CreateSession(IUnknown* pDs, IUnknown** ppSession) {
    if (!ppSession) return false;
    *ppSession = nullptr;
    if (m_pSessionSingle) {
        m_pSessionSingle->AddRef();
        *ppSession = m_pSessionSingle;
        return true;
    }
    auto create = com::ComPtr<IUnknown>(pDs).as<IDBCreateSession>();
    HRESULT hr = create ? create->CreateSession(nullptr, IUnknown::iid, ppSession) : E_NOINTERFACE;
    if (FAILED(hr)) {
        PrintError(hr, "Could not create Session from Data Source");
        return false;
    }
    return true;
}

bool CqVanduOleDbEngine::GetProperty(com::Variant* value, IUnknown* object, QOLEDBPROPTYPE kind,
                                     const GUID& set, DBPROPID id) {
    return qOleDbGetProp(object, kind, set, id, value, nullptr);
}

bool CqVanduOleDbEngine::SetProperty(IUnknown* object, const com::Variant& value,
                                     QOLEDBPROPTYPE kind, const GUID& set, DBPROPID id) {
    return qOleDbSetProp(object, kind, set, id, value, nullptr);
}

// CJxCmdTarget: dispatch from the class's table (names by table for locale 0, by the type
// library otherwise), class information from the program's type library, the one event
// connection point and event firing, and command routing to the two hooks.
#include "script/automation/CJxCmdTarget.h"

#include "script/automation/kelvo_typelib.h"

KV_IMPLEMENT_DYNAMIC(CJxCmdTarget, CCmdTarget)

namespace {

const com::DispatchTableBase& emptyTable() {
    static const com::DispatchTable<CJxCmdTarget> table;
    return table;
}

bool isMissingHandler(HRESULT hr) {
    return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND;
}

} // namespace

CJxCmdTarget::CJxCmdTarget()
    : m_xEventConnPt(static_cast<IConnectionPointContainer*>(this), GUID_NULL) {
    m_xEventConnPt.setAdviseHook([this](bool advise) { OnAdvise(advise); });
}

CJxCmdTarget::~CJxCmdTarget() {
    m_xEventConnPt.unadviseAll();
}

HRESULT CJxCmdTarget::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return E_NOTIMPL;
}

void CJxCmdTarget::OnAdvise(bool) {}

bool CJxCmdTarget::OnCommand(unsigned) {
    return false;
}

bool CJxCmdTarget::OnUpdateCommand(unsigned, CCmdUI*) {
    return false;
}

const CJxEventMap* CJxCmdTarget::GetEventMap() const {
    static const CJxEventMap empty;
    return &empty;
}

bool CJxCmdTarget::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (!info) {
        if (code == CN_COMMAND && OnCommand(id)) return true;
        if (code == CN_UPDATE_COMMAND_UI && OnUpdateCommand(id, static_cast<CCmdUI*>(extra)))
            return true;
    }
    return CCmdTarget::OnCmdMsg(id, code, extra, info);
}

bool CJxCmdTarget::GetDispatchIID(IID* iid) const {
    if (!m_piidDispatch) return false;
    if (iid) *iid = *m_piidDispatch;
    return true;
}

IDispatch* CJxCmdTarget::GetIDispatch(bool addRef) {
    IDispatch* dispatch = this;
    if (addRef) dispatch->AddRef();
    return dispatch;
}

void CJxCmdTarget::SetAutomationIIDs(const IID* dispatch, const IID* events) {
    m_piidDispatch = dispatch;
    m_piidEvents = events;
    m_xEventConnPt.setEventIid(events ? *events : GUID_NULL);
    m_typeLib = RegisterKelvoTypeLib();
}

const com::DispatchTableBase& CJxCmdTarget::GetDispatchTable() const {
    return emptyTable();
}

void* CJxCmdTarget::ImplementationFor(const std::type_info& type) {
    return type == typeid(CJxCmdTarget) ? this : nullptr;
}

void* CJxCmdTarget::queryExtra(REFIID riid) {
    if (m_piidDispatch && riid == *m_piidDispatch && riid != GUID_NULL)
        return static_cast<IDispatch*>(this);
    return nullptr;
}

void CJxCmdTarget::Disconnect() {
    m_bDisconnected = true;
    m_xEventConnPt.unadviseAll();
}

// ---- IDispatch --------------------------------------------------------------------------

com::ComPtr<ITypeInfo> CJxCmdTarget::DispatchTypeInfo() {
    if (!m_typeLib || !m_piidDispatch) return {};
    com::ComPtr<ITypeInfo> info;
    if (FAILED(m_typeLib->GetTypeInfoOfGuid(*m_piidDispatch, info.put()))) return {};
    return info;
}

HRESULT CJxCmdTarget::GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = DispatchTypeInfo() ? 1 : 0;
    return S_OK;
}

HRESULT CJxCmdTarget::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    com::ComPtr<ITypeInfo> ti = DispatchTypeInfo();
    if (!ti) return E_NOTIMPL;
    *info = ti.detach();
    return S_OK;
}

HRESULT CJxCmdTarget::GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID lcid,
                                    DISPID* ids) {
    if (m_bDisconnected) return RPC_E_DISCONNECTED;
    // The program's own engines pass locale 0 and use the table's names; other callers bind
    // by the names the library declares.
    if (lcid != 0)
        if (com::ComPtr<ITypeInfo> ti = DispatchTypeInfo())
            return ti->GetIDsOfNames(names, count, ids);
    return GetDispatchTable().idsOfNames(names, count, ids);
}

HRESULT CJxCmdTarget::Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
    if (m_bDisconnected) return RPC_E_DISCONNECTED;
    // A member that drops the last outside reference still finishes on a live object.
    com::ComPtr<IDispatch> keep(static_cast<IDispatch*>(this));
    return GetDispatchTable().invoke(DispatchSelf(), id, flags, params, result, excepInfo, argErr);
}

void* CJxCmdTarget::implementation(const std::type_info& type) {
    return m_bDisconnected ? nullptr : ImplementationFor(type);
}

// ---- Class information --------------------------------------------------------------------

HRESULT CJxCmdTarget::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    CLSID clsid = GUID_NULL;
    GetClassID(&clsid); // an object without a coclass fails in the lookup below
    com::ComPtr<ITypeLib> lib = m_typeLib ? m_typeLib : RegisterKelvoTypeLib();
    if (!lib) return TYPE_E_LIBNOTREGISTERED;
    return lib->GetTypeInfoOfGuid(clsid, info);
}

HRESULT CJxCmdTarget::GetGUID(std::uint32_t kind, GUID* guid) {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    if (m_piidEvents) *guid = *m_piidEvents;
    return S_OK;
}

// ---- Connection points --------------------------------------------------------------------

HRESULT CJxCmdTarget::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = com::MakeConnectionPointEnumerator({&m_xEventConnPt}).detach();
    return S_OK;
}

HRESULT CJxCmdTarget::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!m_piidEvents || iid != *m_piidEvents) return CONNECT_E_NOCONNECTION;
    m_xEventConnPt.AddRef();
    *point = &m_xEventConnPt;
    return S_OK;
}

HRESULT CJxCmdTarget::FireEventV(DISPID dispid, std::span<const com::Variant> args,
                                 const CJxEventMap* map, EXCEPINFO* excepInfo) {
    if (map) {
        int depth = 0;
        for (const CJxEventMap* m = GetEventMap(); m; m = m->base, ++depth)
            if (m == map) {
                dispid = DISPID((std::uint32_t(depth) << 16) | (std::uint32_t(dispid) & 0xFFFF));
                break;
            }
    }
    // The sinks connected when the firing starts, each held while it is called.
    std::vector<com::ComPtr<IDispatch>> sinks;
    com::ComPtr<IEnumConnections> connections;
    if (FAILED(m_xEventConnPt.EnumConnections(connections.put())) || !connections) return S_OK;
    CONNECTDATA data{};
    std::uint32_t fetched = 0;
    while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
        com::ComPtr<IUnknown> unknown = com::ComPtr<IUnknown>::adopt(data.pUnk);
        if (unknown) sinks.push_back(unknown.as<IDispatch>());
    }
    com::ComPtr<IDispatch> keep(static_cast<IDispatch*>(this));
    for (const com::ComPtr<IDispatch>& sink : sinks) {
        if (!sink) continue;
        EXCEPINFO info{};
        HRESULT hr = com::InvokeById(sink.get(), dispid, DISPATCH_METHOD, args, nullptr, &info);
        if (SUCCEEDED(hr) || isMissingHandler(hr) || !m_bThrowEventErrors) {
            com::ClearExcepInfo(info);
            continue;
        }
        if (excepInfo)
            *excepInfo = info;
        else
            com::ClearExcepInfo(info);
        return hr;
    }
    return S_OK;
}

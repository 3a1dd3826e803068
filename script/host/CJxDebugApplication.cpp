// CJxDebugApplication: creation of the debug manager through the class registry, and the thin
// forwards to the debug application.
#include "script/host/CJxDebugApplication.h"

#include "platform/com/class_registry.h"

KV_IMPLEMENT_DYNCREATE(CJxDebugApplication, CObject)

CJxDebugApplication::~CJxDebugApplication() {
    Close();
}

HRESULT CJxDebugApplication::Init(const char* name) {
    Close();
    HRESULT hr = CoCreateInstance(CLSID_ProcessDebugManager, nullptr, CLSCTX_ALL,
                                  IProcessDebugManager::iid, m_pdm.put_void());
    if (SUCCEEDED(hr)) hr = m_pdm->GetDefaultApplication(m_app.put());
    if (SUCCEEDED(hr) && !m_app) hr = E_FAIL;
    if (FAILED(hr)) {
        Close();
        return hr;
    }
    if (!name) return S_OK;
    return m_app->SetName(com::Utf8ToUtf16(name).c_str());
}

void CJxDebugApplication::Close() {
    m_app = nullptr;
    m_pdm = nullptr;
}

HRESULT CJxDebugApplication::DebugOutput(const std::string& text) {
    if (!m_app) return E_UNEXPECTED;
    return m_app->DebugOutput(com::Utf8ToUtf16(text).c_str());
}

HRESULT CJxDebugApplication::CauseBreak() {
    return m_app ? m_app->CauseBreak() : E_UNEXPECTED;
}

HRESULT CJxDebugApplication::StartDebugSession() {
    return m_app ? m_app->StartDebugSession() : E_UNEXPECTED;
}

HRESULT CJxDebugApplication::CreateDebugDocumentHelper(IDebugDocumentHelper** helper) {
    if (helper) *helper = nullptr;
    if (!m_pdm) return E_UNEXPECTED;
    if (!helper) return E_POINTER;
    return m_pdm->CreateDebugDocumentHelper(nullptr, helper);
}

HRESULT CJxDebugApplication::GetRootNode(IDebugApplicationNode** node) {
    if (node) *node = nullptr;
    if (!m_app) return E_UNEXPECTED;
    if (!node) return E_POINTER;
    return m_app->GetRootNode(node);
}

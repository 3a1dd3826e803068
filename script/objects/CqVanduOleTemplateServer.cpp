#include "script/objects/CqVanduOleTemplateServer.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "grid/CqVanduDoc.h"
#include "platform/com/class_registry.h"
#include "platform/fw/app_lock.h"
#include "platform/fw/doc_template.h"
#include "script/automation/kelvo_typelib_ids.h"

void CqVanduOleTemplateServer::Register() {
    com::ClassRegistration reg;
    reg.clsid = CLSID_GridDoc;
    reg.progId = kGridProgId;
    reg.description = "Kelvo Grid Document";
    reg.libid = LIBID_Kelvo;
    reg.create = &CqVanduOleTemplateServer::CreateInstance;
    com::RegisterClassObject(std::move(reg));
}

void CqVanduOleTemplateServer::Revoke() {
    com::RevokeClassObject(CLSID_GridDoc);
}

CDocTemplate* CqVanduOleTemplateServer::ConnectedTemplate() {
    CqVanduDocManager* manager = CqVanduApp::GetDocManager();
    if (!manager) return nullptr;
    for (CDocTemplate* tmpl : manager->GetTemplates())
        if (tmpl->GetDocString(CDocTemplate::regFileTypeId) == kGridProgId) return tmpl;
    return nullptr;
}

CDocument* CqVanduOleTemplateServer::OpenNewDocument() {
    CDocTemplate* tmpl = ConnectedTemplate();
    CqVanduDocManager* manager = CqVanduApp::GetDocManager();
    if (!tmpl || !manager) return nullptr;
    manager->m_bOpenHidden = true;
    g_bTemplateServerCreating = true;
    // Opening a document is no sign that a user took over the program.
    const bool userCtrl = AfxOleGetUserCtrl();
    CDocument* doc = tmpl->OpenDocumentFile(std::string(), false);
    AfxOleSetUserCtrl(userCtrl);
    // A document made for a client has nothing on disk: closing it asks before it is lost.
    if (doc) doc->SetModifiedFlag(true);
    g_bTemplateServerCreating = false;
    manager->ResetRequest();
    return doc;
}

HRESULT CqVanduOleTemplateServer::CreateInstance(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* doc = dynamic_cast<CqVanduDoc*>(OpenNewDocument());
    if (!doc) return CO_E_SERVER_EXEC_FAILURE;
    IDispatch* dispatch = doc->GetIDispatch(false);
    return dispatch ? dispatch->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

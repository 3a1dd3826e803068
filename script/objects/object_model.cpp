// The one Application object and what the application shell and the script host take from the
// object model: the named-item sources, the Properties reader and the Application class of the
// class registry (every client that creates it gets the running object).
#include "script/objects/object_model.h"

#include "app/automation_args.h"
#include "grid/CqVanduDoc.h"
#include "platform/com/class_registry.h"
#include "platform/desktop/automation_session.h"
#include "platform/desktop/shell_channel.h"
#include "platform/fw/app_lock.h"
#include "script/automation/kelvo_typelib_ids.h"
#include "script/host/command_engine.h"
#include "script/objects/CqVanduOleTemplateServer.h"
#include "script/objects/CqXApp.h"
#include "script/objects/CqXGrid.h"
#include "script/objects/CqXProperties.h"
#include "script/objects/CqXUtility.h"

#include <cstdio>
#include <optional>

namespace {

CqXApp* g_pXApp = nullptr;

HRESULT CreateForClient(REFIID riid, void** ppv) {
    // Every client gets the one running Application object.
    g_bFactoryCreating = true;
    CqXApp* app = GetXApp(true);
    g_bFactoryCreating = false;
    if (!app) return E_UNEXPECTED;
    const HRESULT hr = app->GetIDispatch(false)->QueryInterface(riid, ppv);
    app->GetIDispatch(false)->Release(); // QueryInterface added the client's reference
    return hr;
}

// The root of an outside connection, as the class factory hands it out: with the client's
// reference and the application lock, both given back when the connection lets go of it.
com::ComPtr<IDispatch> ApplicationForClient() {
    g_bFactoryCreating = true;
    CqXApp* app = GetXApp(true);
    g_bFactoryCreating = false;
    return app ? com::ComPtr<IDispatch>::adopt(app->GetIDispatch(false)) : nullptr;
}

// A new object of one of the classes outside clients may create: the Application (the running
// one), grid documents and the Grid proxy that follows the active grid document (the command
// window's Grid, which a script run from outside gets by that name). Other registered classes
// stay the program's own.
com::ComPtr<IDispatch> ObjectOfClassForClient(const std::string& classId, HRESULT* hr) {
    const std::optional<GUID> clsid = com::GuidFromString(classId);
    if (clsid && *clsid == CLSID_Application) return ApplicationForClient();
    if (clsid && *clsid == CLSID_Grid && NamedItemSources().grid)
        return NamedItemSources().grid(nullptr);
    com::ComPtr<IDispatch> made;
    *hr = clsid && *clsid == CLSID_GridDoc
              ? CqVanduOleTemplateServer::CreateInstance(IID_IDispatch, made.put_void())
              : REGDB_E_CLASSNOTREG;
    return made;
}

void InstallSources() {
    ScriptNamedItemSources& sources = NamedItemSources();
    sources.application = [] { return GetXAppDispatch(); };
    sources.grid = [](CDocument* doc) {
        com::ComPtr<CqXGrid> grid = com::make<CqXGrid>();
        grid->m_pDoc = doc;
        return com::ComPtr<IDispatch>(grid->GetIDispatch(false));
    };
    sources.host = [] {
        com::ComPtr<CqXHost> host = com::make<CqXHost>();
        return com::ComPtr<IDispatch>(host->GetIDispatch(false));
    };
    SetPropertiesReader([](IDispatch* object, QRb& out) {
        CqXProperties* p = CqXPropertiesOf(object);
        if (!p) return false;
        out = p->m_rb;
        return true;
    });
    com::ClassRegistration reg;
    reg.clsid = CLSID_Application;
    reg.progId = "Quorvantis.Kelvo.Application.1";
    reg.versionIndependentProgId = "Quorvantis.Kelvo.Application";
    reg.description = "Kelvo Application";
    reg.libid = LIBID_Kelvo;
    reg.create = CreateForClient;
    com::RegisterClassObject(std::move(reg));
    CqVanduOleTemplateServer::Register();
}

void UninstallSources() {
    com::RevokeClassObject(CLSID_Application);
    CqVanduOleTemplateServer::Revoke();
    NamedItemSources() = {};
    SetPropertiesReader(nullptr);
}

} // namespace

void CreateXApp() {
    if (g_pXApp) return;
    g_pXApp = new CqXApp; // no reference and no lock: the application holds it
    InstallSources();
}

void ReleaseXApp() {
    if (!g_pXApp) return;
    UninstallSources();
    CqXApp* app = g_pXApp;
    g_pXApp = nullptr;
    if (app->refCount() == 0) {
        delete app;
        return;
    }
    // A client still holds it: it answers as disconnected from now on.
    app->Disconnect();
    app->GetIDispatch(false)->Release();
}

CqXApp* GetXApp(bool addRef) {
    if (!g_pXApp) return nullptr;
    if (addRef) {
        g_pXApp->GetIDispatch(false)->AddRef();
        if (!g_pXApp->m_bAppLocked) {
            AfxOleLockApp();
            g_pXApp->m_bAppLocked = true;
        }
    }
    return g_pXApp;
}

IDispatch* GetXAppDispatch() {
    return g_pXApp ? g_pXApp->GetIDispatch(false) : nullptr;
}

void FireXAppTimer() {
    if (g_pXApp && g_pXApp->m_nTimerInterval != 0) g_pXApp->FireTimer();
}

void FireXAppExit() {
    if (g_pXApp) g_pXApp->FireExit();
}

int XAppTimerInterval() {
    return g_pXApp ? g_pXApp->m_nTimerInterval : 0;
}

void ServeAutomationOn(desktop::ShellChannelServer& channel) {
    desktop::ShellChannelServer* owner = &channel;
    channel.SetAutomationHandler([owner](QLocalSocket* socket, const std::string& head) {
        // The session lives as long as its connection (it deletes itself when it closes).
        auto* session = new desktop::AutomationSession(
            socket, head, [] { return ApplicationForClient(); },
            [](const std::string& line) { std::fprintf(stderr, "kelvo: %s\n", line.c_str()); },
            owner);
        session->SetClassSource(ObjectOfClassForClient);
    });
}

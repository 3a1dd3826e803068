// The Utility and Host objects.
#include "script/objects/CqXUtility.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "app/automation_args.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/text/binary_text.h"
#include "core/text/uni_encoding.h"
#include "platform/com/class_registry.h"
#include "platform/com/running_objects.h"
#include "platform/fw/posted_call.h"
#include "platform/fw/string_table.h"
#include "script/automation/kelvo_typelib_ids.h"
#include "script/objects/CqXApp.h"
#include "script/objects/CqXProperties.h"
#include "script/objects/object_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <optional>

KV_IMPLEMENT_DYNAMIC(CqXUtility, CJxCmdTarget)
KV_IMPLEMENT_DYNAMIC(CqXHost, CJxCmdTarget)

using com::Args;
using com::DispatchError;
using com::Variant;

namespace {

Variant Text(const std::string& s) {
    return Variant::fromUtf8(s);
}

Variant Nothing() {
    return Variant(static_cast<IDispatch*>(nullptr));
}

const VARIANT& Arg(Args& a, std::size_t i) {
    static const Variant missing = Variant::missing();
    return i < a.size() ? static_cast<const VARIANT&>(a[i]) : missing;
}

std::string ClipboardText() {
    if (!QGuiApplication::instance()) return {};
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text().toStdString() : std::string();
}

} // namespace

// ---- Utility -------------------------------------------------------------------------------

CqXUtility::CqXUtility() {
    SetAutomationIIDs(&IID_IKelvoUtilities, &GUID_NULL);
}

HRESULT CqXUtility::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Utility;
    return S_OK;
}

const com::DispatchTable<CqXUtility>& CqXUtility::dispatchTable() {
    static const com::DispatchTable<CqXUtility> table = [] {
        using U = CqXUtility;
        com::DispatchTable<U> t;
        t.property("Properties", 1, VT_DISPATCH,
                   [](U&, Args&, Variant& r) { r = CqXProperties::NewVariant(QRb()); });
        t.method("Sbin", 2, {{"sText", VT_BSTR}}, VT_BSTR,
                 [](U&, Args& a, Variant& r) { r = Text(atosbin(a.utf8(0))); });
        t.method("SbinConv", 3, {{"sText", VT_BSTR}}, VT_BSTR, [](U&, Args& a, Variant& r) {
            bool error = false;
            const std::string decoded = sbintoa(a.utf8(0), eUniAnsi, &error);
            if (error) throw DispatchError::withCode(kAutomationErrBadSbinText);
            r = Text(decoded);
        });
        t.property(
            "Clipboard", 4, VT_BSTR, [](U&, Args&, Variant& r) { r = Text(ClipboardText()); },
            [](U&, Args& a) {
                VanduHelperSetClipboard(com::BstrToUtf8(a.value().bstrVal).c_str());
            });
        return t;
    }();
    return table;
}

// ---- Host ----------------------------------------------------------------------------------

CqXHost::CqXHost() {
    SetAutomationIIDs(&IID_IHost, &GUID_NULL);
}

HRESULT CqXHost::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Host;
    return S_OK;
}

void CqXHost::Echo(const VARIANT& value) {
    std::string text;
    VariantToString(text, &value, "");
    if (CqVanduApp* app = theApp()) app->ShowMessage(text, true, m_bInteractive, true, false);
}

void CqXHost::Quit(const VARIANT& exitCode) {
    CqVanduApp* app = theApp();
    if (!app) return;
    app->m_nExitCode = VariantToLong(&exitCode, app->m_nExitCode);
    if (CqVanduMainFrame* f = app->GetMainFrame())
        fw::PostCall(f, [f] { f->OnCommand(ID_APP_EXIT_CMD); });
}

namespace {

// WScript.GetObject: with an empty path the running object of the class, else the object
// running under that display name; Nothing when none.
Variant GetRunningObject(const std::string& path, const std::string& progId) {
    com::ComPtr<IDispatch> found;
    HRESULT hr = E_FAIL;
    if (path.empty()) {
        if (progId.empty()) return Nothing();
        hr = com::BindToObject(std::nullopt, progId, IID_IDispatch, found.put_void());
    } else {
        com::ComPtr<IUnknown> object;
        hr = com::FindRunningObject(path, object.put());
        if (SUCCEEDED(hr) && object) {
            hr = object->QueryInterface(IID_IDispatch, found.put_void());
            if (FAILED(hr))
                PrintError(("BindToObject() failed: " + com::HResultMessage(hr)).c_str());
        }
    }
    return SUCCEEDED(hr) && found ? Variant(found.get()) : Nothing();
}

} // namespace

const com::DispatchTable<CqXHost>& CqXHost::dispatchTable() {
    static const com::DispatchTable<CqXHost> table = [] {
        using H = CqXHost;
        com::DispatchTable<H> t;
        t.property("Application", 1, VT_DISPATCH,
                   [](H&, Args&, Variant& r) { r = Variant(GetXAppDispatch()); });
        t.property("Arguments", 2, VT_DISPATCH, [](H&, Args&, Variant& r) {
            QRb list;
            if (CqVanduApp* app = theApp())
                for (const std::string& arg : app->StartArguments())
                    list.append(QRb(arg));
            r = CqXProperties::NewVariant(list);
        });
        t.property("FullName", 3, VT_BSTR,
                   [](H&, Args&, Variant& r) { r = Text(CqXApp::ProgramName()); });
        t.property("Path", 4, VT_BSTR,
                   [](H&, Args&, Variant& r) { r = Text(CqXApp::ProgramFolder()); });
        t.property("ScriptName", 5, VT_BSTR, [](H& h, Args&, Variant& r) {
            const std::string& full = h.m_strScriptFullName;
            r = Text(full.substr(full.find_last_of('/') + 1));
        });
        t.property("ScriptFullName", 6, VT_BSTR,
                   [](H& h, Args&, Variant& r) { r = Text(h.m_strScriptFullName); });
        t.property("Version", 7, VT_BSTR,
                   [](H&, Args&, Variant& r) { r = Text(CqXApp::Version()); });
        t.property("BuildVersion", 8, VT_BSTR, [](H&, Args&, Variant& r) { r = Text("3"); });
        t.property(
            "Interactive", 9, VT_BOOL,
            [](H& h, Args&, Variant& r) { r = Variant(h.m_bInteractive); },
            [](H& h, Args& a) { h.m_bInteractive = a.value().boolVal != VARIANT_FALSE; });
        t.property("Timeout", 10, VT_I4,
                   [](H&, Args&, Variant& r) { r = Variant(std::int32_t(0)); });
        t.method(
            "CreateObject", 11, {{"sProgID", VT_BSTR}, com::Optional("sPrefix")}, VT_DISPATCH,
            [](H&, Args& a, Variant& r) {
                com::ComPtr<IDispatch> made;
                if (FAILED(com::CreateObjectByName(a.utf8(0), IID_IDispatch, made.put_void())) ||
                    !made)
                    throw DispatchError::withCode(kAutomationErrCreateObject,
                                                  AfxLoadString(AFX_IDP_FAILED_TO_CREATE));
                r = Variant(made.get());
            });
        t.method("DisconnectObject", 12, {{"Object", VT_VARIANT}}, VT_EMPTY,
                 [](H&, Args&, Variant&) {});
        t.method("ConnectObject", 13, {{"Object", VT_VARIANT}, {"sPrefix", VT_BSTR}}, VT_EMPTY,
                 [](H&, Args&, Variant&) {});
        t.method("Echo", 14, {com::Optional("vValue")}, VT_EMPTY,
                 [](H& h, Args& a, Variant&) { h.Echo(Arg(a, 0)); });
        t.method("GetObject", 15,
                 {{"sPathname", VT_BSTR}, com::Optional("sProgID"), com::Optional("sPrefix")},
                 VT_DISPATCH, [](H&, Args& a, Variant& r) {
                     std::string progId;
                     VariantToString(progId, &Arg(a, 1), "");
                     r = GetRunningObject(a.utf8(0), progId);
                 });
        t.method("Quit", 16, {com::Optional("sExitCode")}, VT_EMPTY,
                 [](H& h, Args& a, Variant&) { h.Quit(Arg(a, 0)); });
        t.method("Sleep", 17, {{"milliseconds", VT_I4}}, VT_EMPTY,
                 [](H&, Args& a, Variant&) { CqXApp::Sleep(a.i4(0)); });
        t.property("Name", DISPID_VALUE, VT_BSTR, [](H&, Args&, Variant& r) { r = Text("Kelvo"); });
        return t;
    }();
    return table;
}

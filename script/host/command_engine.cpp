// The command engine's line protocol and the named-item set-up of the program's engines.
#include "script/host/command_engine.h"

#include "script/automation/kelvo_typelib.h"

#include "core/services/messages.h"

#include "platform/com/class_registry.h"
#include "platform/fw/message_box.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

constexpr std::uint32_t kVisible = vbs::SCRIPTITEM_ISVISIBLE;
constexpr std::uint32_t kVisibleSource = vbs::SCRIPTITEM_ISVISIBLE | vbs::SCRIPTITEM_ISSOURCE;

// The comment every command engine runs first, so that it is started with its items.
constexpr const char* kCommandScriptHeader = "'Kelvo Command Script";

} // namespace

ScriptNamedItemSources& NamedItemSources() {
    static ScriptNamedItemSources sources;
    return sources;
}

void AddScriptNamedItems(CJxEngine& engine, unsigned kinds, CDocument* doc) {
    ScriptNamedItemSources& sources = NamedItemSources();
    if ((kinds & kNamedItemApp) && sources.application)
        if (IDispatch* app = sources.application())
            engine.AddNamedUnknown("App", app, kVisibleSource, false, false);
    if ((kinds & kNamedItemGrid) && sources.grid)
        if (com::ComPtr<IDispatch> grid = sources.grid(doc))
            engine.AddNamedUnknown("Grid", grid.get(), kVisibleSource, false, true);
    if ((kinds & kNamedItemWScript) && sources.host)
        if (com::ComPtr<IDispatch> host = sources.host())
            engine.AddNamedUnknown("WScript", host.get(), kVisible, false, true);
    if (kinds & kNamedItemFso) {
        com::ComPtr<IDispatch> fso;
        if (SUCCEEDED(com::CreateObjectByName("Scripting.FileSystemObject", IID_IDispatch,
                                              fso.put_void())))
            engine.AddNamedUnknown("Fso", fso.get(), kVisible, false, true);
    }
    RegisterKelvoTypeLib();
    engine.AddTypeLib(LIBID_Kelvo, kKelvoTypeLibMajor, kKelvoTypeLibMinor, 0);
}

CqVanduCommandEngine::CqVanduCommandEngine() = default;

CqVanduCommandEngine::~CqVanduCommandEngine() {
    Close();
}

bool CqVanduCommandEngine::RunCommandLine(const std::string& line, int* errorColumn) {
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (errorColumn) *errorColumn = 0;
    auto giveFocusBack = [&] {
        if (focus) focus->setFocus();
    };
    if (!m_engine.IsCreated()) {
        HRESULT hr = m_engine.Create(nullptr, nullptr, nullptr, true);
        if (FAILED(hr)) {
            qprintf("\nERROR: Could not create script engine (%d).", int(hr));
            return false;
        }
        AddScriptNamedItems(
            m_engine, kNamedItemApp | kNamedItemGrid | kNamedItemWScript | kNamedItemFso, nullptr);
    }
    if (m_engine.GetState() == SCRIPTSTATE_INITIALIZED) {
        m_engine.ParseText(kCommandScriptHeader, nullptr, nullptr, true);
        m_engine.Start(false);
        m_engine.SetScriptState(SCRIPTSTATE_DISCONNECTED);
    }
    if (line.empty()) return true;
    bool ok = true;
    if (FAILED(m_engine.ParseText(line, nullptr, nullptr, false))) {
        AfxMessageBox("Command: " + line + "\nError: " + m_engine.m_strLastErrorDescription,
                      MB_OK | MB_ICONEXCLAMATION);
        if (errorColumn) *errorColumn = m_engine.m_nLastErrorColumn;
        ok = false;
    }
    giveFocusBack();
    return ok;
}

bool CqVanduCommandEngine::Close() {
    if (m_engine.IsCreated()) {
        m_engine.RemoveAllNamedItems();
        m_engine.Close();
    }
    return true;
}

void CqVanduCommandEngine::Stop() {
    if (m_engine.IsCreated()) m_engine.SetScriptState(SCRIPTSTATE_INITIALIZED);
}

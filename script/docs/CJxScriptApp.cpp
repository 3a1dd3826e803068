// The script application base: the debugger link and its two commands.
#include "script/docs/CJxScriptApp.h"

#include "platform/fw/cmd_target.h"
#include "script/docs/CJxScriptDoc.h"

KV_IMPLEMENT_DYNAMIC(CJxScriptApp, COXSkinnedApp)

CJxScriptApp::CJxScriptApp(const char* appName) : COXSkinnedApp(appName) {
    MapCommand(ID_JX_DEBUG_BREAK, [this] { OnBreakNext(); });
    MapCommand(ID_JX_DEBUG_OPEN, [this] { OnOpenDebugger(); });
    MapUpdate(ID_JX_DEBUG_BREAK, [this](CCmdUI* ui) { OnUpdateDebugger(ui); });
    MapUpdate(ID_JX_DEBUG_OPEN, [this](CCmdUI* ui) { OnUpdateDebugger(ui); });
}

CJxScriptApp::~CJxScriptApp() {
    m_debugApp.Close();
}

bool CJxScriptApp::InitInstance() {
    if (!COXSkinnedApp::InitInstance()) return false;
    InitDebugger(m_pszAppName.c_str());
    return true;
}

bool CJxScriptApp::InitDebugger(const char* name) {
    return SUCCEEDED(m_debugApp.Init(name)) && IsDebuggerReady();
}

void CJxScriptApp::OnBreakNext() {
    if (IsDebuggerReady()) m_debugApp.CauseBreak();
}

void CJxScriptApp::OnOpenDebugger() {
    if (IsDebuggerReady()) m_debugApp.StartDebugSession();
}

void CJxScriptApp::OnUpdateDebugger(CCmdUI* ui) {
    ui->Enable(IsDebuggerReady());
}

CJxDebugApplication* ScriptAppDebugLink() {
    auto* app = dynamic_cast<CJxScriptApp*>(AfxGetApp());
    return app ? &app->m_debugApp : nullptr;
}

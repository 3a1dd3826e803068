// CJxScriptApp: the base of the program's application object that owns the one link to a
// script debugger and answers the two debugger commands, Break At Next Statement and Open
// Debugger. The commands are enabled only while the link is ready; no script debugger exists on
// this platform, so the link never becomes ready and both stay disabled. CqVanduApp derives from
// it and starts the link in its own start-up; script documents hand the link to their engines.
#pragma once

#include "platform/toolbox/skinned_app.h"
#include "script/host/CJxDebugApplication.h"

class CCmdUI;

class CJxScriptApp : public COXSkinnedApp {
    KV_DECLARE_DYNAMIC(CJxScriptApp)
public:
    explicit CJxScriptApp(const char* appName = nullptr);
    ~CJxScriptApp() override;

    // The framework's start-up, then the debugger link.
    bool InitInstance() override;
    // Starts the debugger link under the application's name; false when there is no debugger.
    bool InitDebugger(const char* name);
    bool IsDebuggerReady() const { return m_debugApp.IsAvailable(); }

    void OnBreakNext();
    void OnOpenDebugger();

    CJxDebugApplication m_debugApp;

private:
    void OnUpdateDebugger(CCmdUI* ui);
};

// The application's debugger link, when the application is a script application.
CJxDebugApplication* ScriptAppDebugLink();

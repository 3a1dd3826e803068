// CJxDebugApplication: the program's link to a script debugger. Init creates the process debug
// manager and takes its default debug application; the engine host asks it for debug document
// helpers and the application's root node, the script application forwards Break At Next
// Statement and Open Debugger to it. Without a debugger (always, on this platform) Init fails,
// every operation answers E_UNEXPECTED, and the engine host disables Debug.
#pragma once

#include "script/host/debug_interfaces.h"

#include "platform/fw/runtime_class.h"

#include <string>

class CJxDebugApplication : public CObject {
    KV_DECLARE_DYNCREATE(CJxDebugApplication)

public:
    CJxDebugApplication() = default;
    ~CJxDebugApplication() override;
    CJxDebugApplication(const CJxDebugApplication&) = delete;
    CJxDebugApplication& operator=(const CJxDebugApplication&) = delete;

    // Creates the debug manager and names the application (null: no name). A failing SetName
    // is returned but leaves the link available.
    HRESULT Init(const char* name);
    void Close();
    // True when both the debug manager and the debug application are there.
    bool IsAvailable() const { return m_pdm && m_app; }

    HRESULT DebugOutput(const std::string& text);
    HRESULT CauseBreak();
    HRESULT StartDebugSession();
    HRESULT CreateDebugDocumentHelper(IDebugDocumentHelper** helper);
    HRESULT GetRootNode(IDebugApplicationNode** node);

    IProcessDebugManager* GetProcessDebugManager() const { return m_pdm.get(); }
    IDebugApplication* GetDebugApplication() const { return m_app.get(); }

private:
    com::ComPtr<IProcessDebugManager> m_pdm;
    com::ComPtr<IDebugApplication> m_app;
};

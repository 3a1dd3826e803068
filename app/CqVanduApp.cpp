// The application object's life: construction, start-up (InitInstance), the settings of the
// "Settings" section, the shell command with its deferral to idle time, and shut-down
// (ExitInstance). The jobs deferred to idle time are in idle_jobs.cpp, agent loading in
// agent_loading.cpp, the services in app_services.cpp.
#include "app/CqVanduApp.h"

#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "core/text/binary_text.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/message_box.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/string_table.h"

#include <QApplication>
#include <cstdlib>

namespace {

const char kSettings[] = "Settings";

} // namespace

CqVanduApp* theApp() {
    return dynamic_cast<CqVanduApp*>(AfxGetApp());
}

CqVanduApp::CqVanduApp() : COXSkinnedApp("Kelvo") {
    // Start-up lasts until the idle loop has done the deferred start-up jobs.
    CqVanduState::BeginStartup();
    m_onFatalError = [] { std::abort(); };
    m_beep = [] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    };
}

CqVanduApp::~CqVanduApp() {
    DeleteAgents();
    m_lstIdleDelete.clear();
}

bool CqVanduApp::InitInstance() {
    CqVanduState guard(CqVanduState::esInitInstance);
    RegisterAppResources();
    if (!m_pDocManager) m_pDocManager = new CDocManager;
    if (!COXSkinnedApp::InitInstance()) return false;
    // There is no OLE layer to initialise on this platform; the step always succeeds.
    SetRegistryKey("Quorvantis");
    SetProfileName("Kelvo\\1.0");
    LoadSettings(4);
    // Document templates join here as their document classes are built (grid, Basic, VBScript
    // and text documents with resource ids 201 to 204).
    ParseCommandLine(m_cmdInfo);
    // An automation client or an embedding container, not the user, controls such a start.
    if (m_cmdInfo.m_bRunAutomated || m_cmdInfo.m_bRunEmbedded) m_bUserCtrl = false;
    if (m_cmdInfo.m_bHide) m_nCmdShow = SW_HIDE;
    LoadAgents();

    auto* frame = new CqVanduMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) return false;
    frame->setAcceptDrops(true);
    // Shell registration at start (re-registering file types) comes with the desktop module.

    if (!ProcessShellCommand(m_cmdInfo)) return false;

    frame->LoadState();
    if (m_cmdInfo.m_bHide) m_nCmdShow = SW_HIDE;
    if (m_bUserCtrl) {
        ShowWindowCmd(frame, m_nCmdShow);
        frame->update();
    }
    if (frame->isVisible())
        frame->CompleteShow();
    else
        frame->InitTrayIcon();
    return true;
}

int CqVanduApp::ExitInstance() {
    DeleteAgents();
    if (m_bWaitCursorShown) {
        while (m_nWaitCursorCount > 0)
            CWinApp::DoWaitCursor(-1);
        m_bWaitCursorShown = false;
    }
    const bool unregistering = m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister;
    if (!unregistering) SaveSettings();
    // The base saves the recent-file list and flushes the profile; after /unregister nothing of
    // the settings may come back, so the base is skipped then.
    const int base = unregistering ? m_nRunResult : COXSkinnedApp::ExitInstance();
    if (m_nExitCode == 0) m_nExitCode = base;
    return m_nExitCode;
}

void CqVanduApp::LoadSettings(int recentFiles) {
    LoadStdProfileSettings(unsigned(recentFiles));
    m_bAutoRunGridScript = GetProfileInt(kSettings, "AutoRunGridScript", 0) != 0;
    m_bRecordScript = GetProfileInt(kSettings, "RecordScript", 1) != 0;
    m_bBinaryControlOnly = GetProfileInt(kSettings, "BinaryControlOnly", 0) != 0;
    m_bFormulaExpression = GetProfileInt(kSettings, "FormulaExpression", 0) != 0;
    if (m_bBinaryControlOnly) qsbin_asciihigh = 0xFF;
}

void CqVanduApp::SaveSettings() {
    WriteProfileInt(kSettings, "AutoRunGridScript", m_bAutoRunGridScript ? 1 : 0);
    WriteProfileInt(kSettings, "RecordScript", m_bRecordScript ? 1 : 0);
    WriteProfileInt(kSettings, "BinaryControlOnly", m_bBinaryControlOnly ? 1 : 0);
    // FormulaExpression is switched on for one run only and never written back.
}

bool CqVanduApp::ProcessShellCommand(CCommandLineInfo& info) {
    auto& cmd = static_cast<CqVanduCommandLineInfo&>(info);
    const bool inIdleJob = CqVanduState::IsSet(CqVanduState::esIdleJob);
    switch (cmd.m_nAppCommand) {
    case CqVanduCommandLineInfo::acNone:
        if (cmd.m_nShellCommand == CCommandLineInfo::AppUnregister && cmd.m_bQuiet)
            cmd.m_bRunEmbedded = true;
        if ((cmd.m_nShellCommand == CCommandLineInfo::FileNew ||
             cmd.m_nShellCommand == CCommandLineInfo::FileOpen) &&
            !inIdleJob) {
            cmd.m_bDeferred = true;
            return true;
        }
        cmd.m_bDeferred = false;
        return COXSkinnedApp::ProcessShellCommand(cmd);
    case CqVanduCommandLineInfo::acUsage:
        AfxMessageBox("Use: DocFileName AgentFileName /? /unregister /register /nod /run /runq "
                      "/hide \n\nShell switches: /dde /p /pt /embedding /automation");
        return false;
    case CqVanduCommandLineInfo::acRegister:
        m_bRegistrationOk = Register();
        if (!cmd.m_bQuiet) {
            if (m_bRegistrationOk)
                AfxMessageBox("Registration successful for " + AfxLoadString(IDS_APP_TITLE) + ".");
            else
                AfxMessageBox("Failed to register " + AfxLoadString(IDS_APP_TITLE) + ".",
                              MB_ICONEXCLAMATION);
        }
        return false;
    case CqVanduCommandLineInfo::acRun:
    case CqVanduCommandLineInfo::acRunHidden:
        if (!inIdleJob) {
            cmd.m_bDeferred = true;
            return true;
        }
        cmd.m_bDeferred = false;
        return COXSkinnedApp::ProcessShellCommand(cmd);
    default:
        return true;
    }
}

bool CqVanduApp::Register() {
    return false;
}

bool CqVanduApp::OnDDECommand(const std::string& command) {
    m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    return COXSkinnedApp::OnDDECommand(command);
}

// The application object's life: construction, start-up (InitInstance), the settings of the
// "Settings" section, the shell command with its deferral to idle time, and shut-down
// (ExitInstance). The jobs deferred to idle time are in idle_jobs.cpp, agent loading in
// agent_loading.cpp, the services in app_services.cpp.
#include "app/CqVanduApp.h"
#include "script/docs/CJxScriptErrorDlg.h"
#include "script/docs/script_doc_registration.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduMDIChildFrame.h"
#include "app/CqVanduMainFrame.h"
#include "app/CqVanduPackageDlg.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/services/CqVanduState.h"
#include "core/text/binary_text.h"
#include "platform/dbprov/data_links_dialog.h"
#include "platform/desktop/shell_channel.h"
#include "platform/fw/app_lock.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/message_box.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/string_table.h"
#include "script/host/command_engine.h"
#include "script/objects/object_model.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

const char kSettings[] = "Settings";

} // namespace

CqVanduApp* theApp() {
    return dynamic_cast<CqVanduApp*>(AfxGetApp());
}

CqVanduApp::CqVanduApp() : CJxScriptApp("Kelvo") {
    // Start-up lasts until the idle loop has done the deferred start-up jobs.
    CqVanduState::BeginStartup();
    m_onFatalError = [] { std::abort(); };
    m_beep = [] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    };
    MapFileCommands();
}

CqVanduApp::~CqVanduApp() {
    DeleteAgents();
    m_lstIdleDelete.clear();
}

bool CqVanduApp::InitInstance() {
    CqVanduState guard(CqVanduState::esInitInstance);
    RegisterAppResources();
    if (!m_pDocManager) m_pDocManager = new CqVanduDocManager;
    InstallPackageDialogs(*this);
    if (!COXSkinnedApp::InitInstance()) return false;
    // There is no OLE layer to initialise on this platform; the step always succeeds.
    SetRegistryKey("Quorvantis");
    SetProfileName("Kelvo\\1.0");
    LoadSettings(4);
    // The data access layer asks its questions (Data Links, file names) through these dialogs.
    dbprov::installDataLinksDialog();
    RegisterDocTemplates();
    m_pCommandEngine = std::make_unique<CqVanduCommandEngine>();
    InstallScriptErrorDialog();
    InstallScriptDocuments(*this);
    // No script debugger exists here: the link stays unready and Debug stays disabled.
    InitDebugger(m_pszAppName.c_str());
    CreateXApp();
    ParseCommandLine(m_cmdInfo);
    // A second start hands its file to the instance that runs and ends.
    if (HandOverToRunningInstance()) return false;
    // An automation client or an embedding container, not the user, controls such a start.
    if (m_cmdInfo.m_bRunAutomated || m_cmdInfo.m_bRunEmbedded) m_bUserCtrl = false;
    if (m_cmdInfo.m_bHide) m_nCmdShow = SW_HIDE;
    LoadAgents();

    auto* frame = new CqVanduMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME)) return false;
    frame->setAcceptDrops(true);
    // Every ordinary start keeps the desktop's entries up to date; a start for /register does
    // it through the shell command, one for /unregister removes them there.
    if (m_cmdInfo.m_bRegisterShell && !m_cmdInfo.m_bRegisterSwitch &&
        m_cmdInfo.m_nShellCommand != CCommandLineInfo::AppUnregister)
        RegisterShell(true);

    if (!ProcessShellCommand(m_cmdInfo)) return false;
    StartShellChannel();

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
    // A start that handed its request over ran nothing and keeps no settings of its own.
    if (m_bHandedOver) return m_nExitCode;
    CloseCommandEngine();
    // The channel's sessions go first: they let go of what their clients held, so the
    // Application below is deleted rather than left behind with the clients' references.
    m_shellChannel.reset();
    ReleaseXApp();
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

bool CqVanduApp::RunCommandLine(const std::string& line, int* errorColumn) {
    return m_pCommandEngine && m_pCommandEngine->RunCommandLine(line, errorColumn);
}

bool CqVanduApp::CloseCommandEngine() {
    return !m_pCommandEngine || m_pCommandEngine->Close();
}

void CqVanduApp::RegisterDocTemplates() {
    for (const DocumentType& type : DocumentTypes())
        AddDocTemplate(new CqVanduDocTemplate(
            type.resourceId, type.docStrings, type.makeDocument,
            [] { return new CqVanduMDIChildFrame; }, type.makeView));
}

bool CqVanduApp::HandOverToRunningInstance() {
    using desktop::ShellVerb;
    const auto& cmd = m_cmdInfo;
    if (cmd.m_strFileName.empty() || cmd.m_nAppCommand == CqVanduCommandLineInfo::acUsage ||
        cmd.m_nAppCommand == CqVanduCommandLineInfo::acRegister)
        return false;
    desktop::ShellRequest request;
    if (cmd.m_nAppCommand == CqVanduCommandLineInfo::acRun)
        request.verb = ShellVerb::Run;
    else if (cmd.m_nAppCommand == CqVanduCommandLineInfo::acRunHidden)
        request.verb = ShellVerb::RunHidden;
    else if (cmd.m_nShellCommand == CCommandLineInfo::FilePrint)
        request.verb = ShellVerb::Print;
    else if (cmd.m_nShellCommand == CCommandLineInfo::FileOpen)
        request.verb = ShellVerb::Open;
    else
        return false;
    // The running instance has its own working folder: the path goes over whole.
    std::error_code ec;
    const auto full = std::filesystem::absolute(cmd.m_strFileName, ec);
    request.path = ec ? cmd.m_strFileName : full.lexically_normal().string();
    const std::string socket =
        m_strShellChannelPath.empty() ? desktop::ShellChannelPath() : m_strShellChannelPath;
    switch (desktop::SendShellRequest(socket, request)) {
    case desktop::HandOverResult::NoInstance:
        return false;
    case desktop::HandOverResult::Delivered:
        m_nExitCode = 0;
        break;
    case desktop::HandOverResult::Refused:
        std::fprintf(stderr, "kelvo: the running instance refused to open %s\n",
                     request.path.c_str());
        m_nExitCode = 1;
        break;
    }
    m_bHandedOver = true;
    return true;
}

void CqVanduApp::StartShellChannel() {
    m_shellChannel = std::make_unique<desktop::ShellChannelServer>(
        [this](const desktop::ShellRequest& request) { QueueShellRequest(request); });
    const std::string socket =
        m_strShellChannelPath.empty() ? desktop::ShellChannelPath() : m_strShellChannelPath;
    if (!m_shellChannel->Listen(socket))
        m_shellChannel.reset();
    else
        ServeAutomationOn(*m_shellChannel);
}

void CqVanduApp::QueueShellRequest(const desktop::ShellRequest& request) {
    m_shellRequests.push_back(desktop::ShellRequestCommand(request));
    KickIdle();
}

bool CqVanduApp::ServeShellRequest() {
    if (m_shellRequests.empty()) return false;
    const std::string command = std::move(m_shellRequests.front());
    m_shellRequests.pop_front();
    // The user asked the desktop for this, so the program is the user's from now on, even one
    // started for an automation client: it shows itself and stays when the client lets go.
    AfxOleSetUserCtrl(true);
    if (CqVanduMainFrame* frame = GetMainFrame();
        frame && frame->isHidden() && m_bUserCtrl && !m_cmdInfo.m_bHide)
        ShowWindowCmd(frame, SW_SHOW);
    OnDDECommand(command);
    return true;
}

void CqVanduApp::LoadSettings(int recentFiles) {
    LoadStdProfileSettings(unsigned(recentFiles));
    m_bAutoRunGridScript = GetProfileInt(kSettings, "AutoRunGridScript", 0) != 0;
    m_bRecordScript = GetProfileInt(kSettings, "RecordScript", 1) != 0;
    m_bBinaryControlOnly = GetProfileInt(kSettings, "BinaryControlOnly", 0) != 0;
    m_bFormulaExpression = GetProfileInt(kSettings, "FormulaExpression", 0) != 0;
    // How many steps each grid's undo history holds; the oldest are forgotten first.
    CqVanduCmdPipe::SetHistoryLimit(
        GetProfileInt(kSettings, "UndoSteps", CqVanduCmdPipe::kDefaultHistoryLimit));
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
    CqVanduDocManager* mgr = GetDocManager();
    auto frameworkCommand = [&] {
        const bool ok = COXSkinnedApp::ProcessShellCommand(cmd);
        if (mgr) mgr->ResetRequest();
        return ok;
    };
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
        return frameworkCommand();
    case CqVanduCommandLineInfo::acUsage:
        AfxMessageBox("Use: DocFileName AgentFileName /? /unregister /register /nod /run /runq "
                      "/hide \n\nShell switches: /dde /p /pt /embedding /automation");
        if (mgr) mgr->ResetRequest();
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
        if (mgr) {
            mgr->m_bRunAfterOpen = true;
            if (cmd.m_nAppCommand == CqVanduCommandLineInfo::acRunHidden) mgr->m_bOpenHidden = true;
        }
        if (!inIdleJob) {
            cmd.m_bDeferred = true;
            if (mgr) mgr->ResetRequest();
            return true;
        }
        cmd.m_bDeferred = false;
        return frameworkCommand();
    default:
        if (mgr) mgr->ResetRequest();
        return true;
    }
}

bool CqVanduApp::OnDDECommand(const std::string& command) {
    m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    return COXSkinnedApp::OnDDECommand(command);
}

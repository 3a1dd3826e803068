// The application object: entry, event loop, profile, shell command, documents.
#include "platform/fw/win_app.h"

#include "platform/fw/app_lock.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/idle_driver.h"
#include "platform/fw/message_box.h"
#include "platform/fw/print_setup.h"
#include "platform/fw/profile.h"
#include "platform/fw/recent_file_list.h"
#include "platform/fw/view.h"

#include <QApplication>
#include <QCursor>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

CWinApp* g_app = nullptr;
fw::MessageBoxHandler g_previousBoxHandler;

} // namespace

CWinApp* AfxGetApp() {
    return g_app;
}

CFrameWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

std::string AfxGetAppDir() {
    std::string dir;
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath().toStdString();
    } else {
        std::error_code ec;
        dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

CWinApp::CWinApp(const char* appName) {
    if (appName) m_pszAppName = appName;
    g_app = this;
    g_previousBoxHandler = fw::SetMessageBoxHandler([](const fw::MessageBoxRequest& r) {
        return g_app ? g_app->DoMessageBox(r.text, r.type, r.helpId) : fw::ShowMessageBox(r);
    });
    MapCommand(ID_FILE_NEW, &CWinApp::OnFileNew);
    MapCommand(ID_FILE_OPEN, &CWinApp::OnFileOpen);
    MapCommand(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup);
    MapCommand(ID_APP_EXIT, &CWinApp::OnAppExit);
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, &CWinApp::OnOpenRecentFile);
}

CWinApp::~CWinApp() {
    m_idle.reset();
    delete m_pDocManager;
    m_pDocManager = nullptr;
    if (g_app == this) {
        fw::SetMessageBoxHandler(std::move(g_previousBoxHandler));
        g_app = nullptr;
    }
}

bool CWinApp::InitInstance() {
    return true;
}

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    if (m_profile) m_profile->Flush();
    return m_nRunResult;
}

bool CWinApp::IdleHandler(long count) {
    return OnIdle(count);
}

bool CWinApp::OnIdle(long count) {
    if (count <= 0) {
        if (m_pMainWnd && !m_pMainWnd->IsDestroyed() && m_pMainWnd->isVisible())
            m_pMainWnd->OnUpdateCmdUI();
        return true;
    }
    return false;
}

int CWinApp::Run() {
    if (!m_idle) m_idle = std::make_unique<CIdleDriver>([this](long n) { return IdleHandler(n); });
    // A main window that ended before the loop started has ended the program already.
    const bool ended = m_pMainWnd && m_pMainWnd->IsDestroyed();
    if (QCoreApplication::instance() && !ended) {
        m_bRunning = true;
        // A user who works in a program started for a client takes it over.
        AfxWatchUserInput();
        m_nRunResult = QCoreApplication::exec();
        m_bRunning = false;
    }
    return ExitInstance();
}

void CWinApp::OnMainWindowDestroyed() {
    // Only the running loop is ended. Outside it Qt would keep the request and end the next
    // event loop that starts at once, such as the next modal dialog's.
    if (m_bRunning) QCoreApplication::exit(0);
}

void CWinApp::KickIdle() {
    if (!m_idle) m_idle = std::make_unique<CIdleDriver>([this](long n) { return IdleHandler(n); });
    m_idle->Kick();
}

int CWinApp::RunIdleUntilDone(int maxPasses) {
    if (!m_idle) m_idle = std::make_unique<CIdleDriver>([this](long n) { return IdleHandler(n); });
    return m_idle->RunUntilDone(maxPasses);
}

int CWinApp::DoMessageBox(const std::string& prompt, unsigned type, unsigned promptId) {
    fw::MessageBoxRequest r;
    r.text = prompt;
    r.type = type;
    r.helpId = promptId;
    r.caption = m_pszAppName;
    return fw::ShowMessageBox(r);
}

void CWinApp::DoWaitCursor(int code) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (code > 0) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++m_nWaitCursorCount;
    } else if (code < 0) {
        if (m_nWaitCursorCount > 0) {
            QGuiApplication::restoreOverrideCursor();
            --m_nWaitCursorCount;
        }
    } else if (m_nWaitCursorCount > 0) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

bool CWinApp::Register() {
    return true;
}

bool CWinApp::Unregister() {
    return true;
}

bool CWinApp::OnDDECommand(const std::string& command) {
    return m_pDocManager && m_pDocManager->OnDDECommand(command);
}

void CWinApp::OnDocumentClosing(CDocument*) {}

bool CWinApp::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (CCmdTarget::OnCmdMsg(id, code, extra, info)) return true;
    return m_pDocManager && m_pDocManager->OnCmdMsg(id, code, extra, info);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    m_pCmdInfo = &info;
    info.ParseArguments(m_arguments);
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        return OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr) && m_pMainWnd;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        if (CDocument* doc = OpenDocumentFile(info.m_strFileName)) {
            if (CView* v = doc->GetFirstView()) v->RouteCommand(ID_FILE_PRINT_DIRECT);
            doc->OnCloseDocument();
        }
        return false; // printing from the shell ends the program
    }
    case CCommandLineInfo::FileDDE:
        // Wait hidden for the shell's request; the window shows when it arrives.
        m_nDDECmdShow = m_nCmdShow;
        m_nCmdShow = SW_HIDE;
        return true;
    case CCommandLineInfo::AppRegister:
        Register();
        return false;
    case CCommandLineInfo::AppUnregister: {
        const bool removed = Unregister();
        // /embedding (which a quiet unregistration sets) asks for no result box.
        if (!info.m_bRunEmbedded)
            AfxMessageBox(removed ? "The program's desktop entries have been removed and its "
                                    "settings deleted."
                                  : "Not all of the program's desktop entries (or its settings) "
                                    "were removed.",
                          removed ? MB_OK : MB_ICONEXCLAMATION);
        return false;
    }
    default:
        return true;
    }
}

void CWinApp::SetRegistryKey(const std::string& company) {
    m_pszRegistryKey = company;
    if (m_pszProfileName.empty()) m_pszProfileName = m_pszAppName;
    m_profile.reset();
}

void CWinApp::SetProfileName(const std::string& name) {
    m_pszProfileName = name;
    m_profile.reset();
}

CProfile& CWinApp::Profile() {
    if (!m_profile) {
        std::string name = m_pszProfileName.empty() ? m_pszAppName : m_pszProfileName;
        for (char& c : name)
            if (c == '\\') c = '/';
        if (name.empty()) name = "Application";
        m_profile = std::make_unique<CProfile>(
            m_pszRegistryKey.empty() ? std::string("Local AppWizard-Generated Applications")
                                     : m_pszRegistryKey,
            name);
    }
    return *m_profile;
}

int CWinApp::GetProfileInt(const std::string& s, const std::string& e, int def) {
    return Profile().GetInt(s, e, def);
}
bool CWinApp::WriteProfileInt(const std::string& s, const std::string& e, int v) {
    return Profile().WriteInt(s, e, v);
}
std::string CWinApp::GetProfileString(const std::string& s, const std::string& e,
                                      const std::string& def) {
    return Profile().GetString(s, e, def);
}
bool CWinApp::WriteProfileString(const std::string& s, const std::string& e, const std::string& v) {
    return Profile().WriteString(s, e, v);
}
bool CWinApp::GetProfileBinary(const std::string& s, const std::string& e, QByteArray& out) {
    return Profile().GetBinary(s, e, out);
}
bool CWinApp::WriteProfileBinary(const std::string& s, const std::string& e, const QByteArray& v) {
    return Profile().WriteBinary(s, e, v);
}

void CWinApp::LoadStdProfileSettings(unsigned maxMRU) {
    m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List",
                                                          "File%d", int(maxMRU));
    m_pRecentFileList->ReadList(Profile());
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList(Profile());
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
    if (!m_pDocManager) m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(tmpl);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(path) : nullptr;
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

bool CWinApp::SaveAllModified() {
    return !m_pDocManager || m_pDocManager->SaveAllModified();
}

void CWinApp::CloseAllDocuments(bool endSession) {
    if (m_pDocManager) m_pDocManager->CloseAllDocuments(endSession);
}

void CWinApp::OnFileNew() {
    if (m_pDocManager) m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
    if (m_pDocManager) m_pDocManager->OnFileOpen();
}

void CWinApp::OnFilePrintSetup() {
    QPrinter printer(QPrinter::HighResolution);
    AfxLoadPrinterSetup(printer);
    QPrintDialog dlg(&printer, m_pMainWnd);
    if (dlg.exec() == QDialog::Accepted) AfxStorePrinterSetup(printer);
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd) m_pMainWnd->close();
}

void CWinApp::OnOpenRecentFile(unsigned id) {
    if (!m_pRecentFileList) return;
    const int index = int(id - m_pRecentFileList->m_nStart);
    if (index < 0 || index >= m_pRecentFileList->GetCount()) return;
    const std::string path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
}

std::vector<std::string> CWinApp::StartArguments() const {
    const std::size_t given = m_arguments.size() - std::min(m_nAddedArguments, m_arguments.size());
    return {m_arguments.begin(), m_arguments.begin() + std::ptrdiff_t(given)};
}

int AfxWinMain(int argc, char** argv, int addedArguments) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app->m_arguments.clear();
    for (int i = 1; i < argc; ++i)
        app->m_arguments.emplace_back(argv[i]);
    app->m_nAddedArguments = std::size_t(std::clamp(addedArguments, 0, std::max(argc - 1, 0)));
    app->m_pszExeName = std::filesystem::path(argv[0]).stem().string();
    if (app->m_pszAppName.empty()) app->m_pszAppName = app->m_pszExeName;
    int code;
    if (!app->InitInstance()) {
        if (CFrameWnd* w = app->m_pMainWnd) w->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    // Windows go while Qt still runs; the application object outlives the loop.
    delete app->m_pMainWnd;
    app->m_pMainWnd = nullptr;
    return code;
}

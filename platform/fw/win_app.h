// CWinApp: the application object of the framework. One instance per process (reached through
// AfxGetApp); it owns the event loop with its idle driver, the settings profile, the document
// manager, the recent-file list and the main window, and offers the hooks a program overrides:
// InitInstance (start-up; false ends the program), OnIdle (deferred work, called while it asks
// for more and again after new input), ExitInstance (shut-down, the exit code), DoMessageBox
// (every AfxMessageBox passes through it) and DoWaitCursor. UI thread only.
#pragma once

#include "platform/export.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/command_line_info.h"
#include "platform/fw/show_mode.h"

#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

class CDocManager;
class CDocTemplate;
class CDocument;
class CFrameWnd;
class CIdleDriver;
class CProfile;
class CRecentFileList;
class QApplication;

class KV_EXPORT CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual bool InitInstance();
    virtual int ExitInstance();
    // The framework's idle work: count 0 updates the command user interface of the main window
    // (and asks to be called again); later counts have nothing more to do.
    virtual bool OnIdle(long count);
    // Runs the event loop until the main window ends the program; returns ExitInstance's code.
    virtual int Run();
    // The main window was destroyed: ends the loop Run runs (nothing while none runs).
    void OnMainWindowDestroyed();
    bool IsRunning() const { return m_bRunning; }
    virtual int DoMessageBox(const std::string& prompt, unsigned type, unsigned promptId);
    // 1 begin, 0 restore, -1 end.
    virtual void DoWaitCursor(int code);
    virtual bool Register();
    virtual bool Unregister();
    virtual bool OnDDECommand(const std::string& command);
    // A document is about to close (its frames and views still exist): the application drops
    // the work it had queued for it.
    virtual void OnDocumentClosing(CDocument* doc);
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

    // The program's arguments (argv without the program name) and the shell command.
    void ParseCommandLine(CCommandLineInfo& info);
    virtual bool ProcessShellCommand(CCommandLineInfo& info);

    // Profile: SetRegistryKey("Quorvantis") and m_pszProfileName "Kelvo\\1.0" select the file
    // <config>/Quorvantis/Kelvo/1.0.ini; until then the application name is used.
    void SetRegistryKey(const std::string& company);
    void SetProfileName(const std::string& name);
    CProfile& Profile();
    int GetProfileInt(const std::string& section, const std::string& entry, int def);
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& def = {});
    bool WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value);
    bool GetProfileBinary(const std::string& section, const std::string& entry, QByteArray& out);
    bool WriteProfileBinary(const std::string& section, const std::string& entry,
                            const QByteArray& value);
    // Reads the recent-file list (maxMRU entries) and the framework's own settings.
    void LoadStdProfileSettings(unsigned maxMRU = 4);
    void SaveStdProfileSettings();

    // Documents through the document manager.
    void AddDocTemplate(CDocTemplate* tmpl);
    virtual CDocument* OpenDocumentFile(const std::string& path);
    virtual void AddToRecentFileList(const std::string& path);
    bool SaveAllModified();
    void CloseAllDocuments(bool endSession);
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    void OnOpenRecentFile(unsigned id);

    // Idle driver control: arm it (work was queued outside an event) and run passes until
    // done (tests; finishing deferred work).
    void KickIdle();
    int RunIdleUntilDone(int maxPasses = 100000);
    // The nesting count of wait-cursor requests; the idle loop may reset it.
    int m_nWaitCursorCount = 0;

    CFrameWnd* m_pMainWnd = nullptr;
    CDocManager* m_pDocManager = nullptr;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    int m_nCmdShow = SW_SHOWDEFAULT;
    std::string m_pszAppName;
    std::string m_pszExeName;
    std::string m_pszRegistryKey;
    std::string m_pszProfileName;
    std::vector<std::string> m_arguments;
    // How many of the last m_arguments the program added itself (the sample it opens when
    // started without any); scripts see only the ones it was started with.
    std::size_t m_nAddedArguments = 0;
    std::vector<std::string> StartArguments() const;
    // The pending shell request: while the program waits for its DDE request this holds the
    // show command to use then (the window stays hidden until it arrives); -1 when none.
    int m_nDDECmdShow = -1;
    // The user, not an automation client, controls the program (its windows stay when the
    // client lets go).
    bool m_bUserCtrl = true;
    // The exit code Run returns when ExitInstance does not set one.
    int m_nRunResult = 0;

protected:
    // The framework's idle pass: the idle handler under the driver.
    bool IdleHandler(long count);

private:
    std::unique_ptr<CProfile> m_profile;
    std::unique_ptr<CIdleDriver> m_idle;
    CCommandLineInfo* m_pCmdInfo = nullptr;
    bool m_bRunning = false; // Run's event loop is running
};

KV_EXPORT CWinApp* AfxGetApp();
KV_EXPORT CFrameWnd* AfxGetMainWnd();
// The framework's entry: makes the Qt application, runs InitInstance, the loop and
// ExitInstance of the one CWinApp, and returns the process exit code. The last addedArguments
// of argv are the program's own additions, not the caller's.
KV_EXPORT int AfxWinMain(int argc, char** argv, int addedArguments = 0);
// The folder of the running program file (with a trailing slash), never the current directory.
KV_EXPORT std::string AfxGetAppDir();

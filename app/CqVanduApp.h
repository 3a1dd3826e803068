// CqVanduApp: the one application object of Kelvo. It starts the program (settings, command
// line, agent plug-ins, main frame, shell command), runs the deferred jobs at idle time, offers
// the message, record and message-box services to the program and, through the agent manager's
// slots, to the shared library and the agents, and shuts the program down. Reached through
// AfxGetApp / theApp(). UI thread only.
#pragma once

#include "app/CqVanduCommandLineInfo.h"
#include "platform/desktop/desktop_registration.h"
#include "platform/toolbox/skinned_app.h"
#include "script/docs/CJxScriptApp.h"

#include <QJsonObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class CObject;
class CView;
class CqVanduAgent;
class CqVanduCommandEngine;
class CqVanduCug;
class CqVanduDocManager;
class CqVanduMainFrame;
class CDocTemplate;
class QRb;
struct OPENFILENAME;
struct VARIANT;
namespace desktop {
class ShellChannelServer;
struct ShellRequest;
} // namespace desktop
class QRbl;
namespace fw {
class PluginModule;
}

// What an agent file's metadata says of it, read before any of its code runs.
struct AgentVersionInfo {
    std::string agentApiVersion;
    std::string fileVersion;
    std::string legalCopyright;
    std::string webPage;
    std::string abiTag; // the build flavour the agent was made for
    bool debug = false; // a debug build (shown, not refused)
};

// The agent flavour this program accepts: agent API version 1 built against the same Qt major.
std::string HostAgentAbiTag();
// The version values of the metadata object of a plug-in; false when it holds no version block.
bool AgentVersionInfoFromMetaData(const QJsonObject& meta, AgentVersionInfo& out);
// The messages that refuse an agent file (empty: the file may be loaded), in the order shown.
std::vector<std::string> AgentRefusalMessages(const std::string& file, const AgentVersionInfo& v);

class CqVanduApp : public CJxScriptApp {
public:
    CqVanduApp();
    ~CqVanduApp() override;

    bool InitInstance() override;
    bool OnIdle(long count) override;
    int ExitInstance() override;
    int DoMessageBox(const std::string& prompt, unsigned type, unsigned promptId) override;
    void DoWaitCursor(int code) override;
    bool OnDDECommand(const std::string& command) override;
    void OnDocumentClosing(CDocument* doc) override { ClearPendingJobs(doc); }
    bool ProcessShellCommand(CCommandLineInfo& info) override;
    // The framework's registration, then the desktop's (RegisterShell); its result.
    bool Register() override;
    bool Unregister() override;
    // TRUE: the program's entry, file types and icons for the desktop (false when the command
    // line asked for no registration or a file could not be written); FALSE: removes them and
    // the user's whole profile.
    bool RegisterShell(bool reg);

    void LoadSettings(int recentFiles);
    // The program's document types become its templates, in resource-id order.
    void RegisterDocTemplates();
    void SaveSettings();

    // Agents.
    void LoadAgents();
    static bool GetAgentVersionInfo(const std::string& path, AgentVersionInfo& out);
    CqVanduAgent* FindAgent(const std::string& name, bool byGetName) const;
    void DeleteAgents();
    const std::vector<std::unique_ptr<CqVanduAgent>>& Agents() const { return m_lstAgents; }

    // The command engine: made at start-up, closed at exit. RunCommandLine runs one line of the
    // command window (false when it failed; errorColumn then holds the error's column).
    bool RunCommandLine(const std::string& line, int* errorColumn = nullptr);
    bool CloseCommandEngine();
    CqVanduCommandEngine* GetCommandEngine() const { return m_pCommandEngine.get(); }

    // Message and record services.
    void ShowMessage(const std::string& text, bool status, bool box, bool results, bool error);
    // A text for the status bar alone, as ShowMessage shows it (a short form of a message whose
    // whole text went to Results).
    void ShowStatusMessage(const std::string& text, bool error);
    // The text of the last error the message service was given (a caller that reports a failure
    // of its own in a box names the cause with it); empty until the first.
    std::string m_strLastError;
    // True when the line passed every condition and was handed to the command window, tagged
    // with the undoable step it belongs to (CqVanduCmdPipe::RecordTag).
    bool RecordScriptLine(const std::string& line);
    // Undo and redo of the step of a tag take its recorded lines back out of the command window
    // and put them back, so that what the window holds replays what the user kept.
    void TakeBackRecordedLines(std::uint64_t tag);
    void PutBackRecordedLines(std::uint64_t tag);
    // The recorded lines of an undone step stay in the command window (see
    // CqVanduCommandCtrlEx::KeepLines); false when it held none.
    bool KeepRecordedLines(std::uint64_t tag);

    // Predicates and lookups.
    bool HasIdleJobs() const;
    bool IsBusy(bool all) const;
    CqVanduMainFrame* GetMainFrame() const;
    CView* GetActiveView() const;
    CDocument* GetActiveDocument() const;
    bool ActivateDocument(CDocument* doc, bool focus);
    static CDocument* FindDocument(const std::string& name, int mode);
    CDocument* GetDocumentByIndex(int index) const;
    static CqVanduDocManager* GetDocManager();
    // The document an automation argument names: missing or -1 the active one, a text by path
    // or name, a number by its 0-based place among the open documents (hidden ones too).
    static CDocument* GetDocumentFromVariant(const VARIANT* v);

    // A new grid document from an initial grid property list and the agent's three texts.
    CDocument* NewGridDocument(QRb gridProperties, const char* a, const char* b, const char* c);

    // Open Data (open_data_commands.cpp): a data file opened into a new grid through the agent
    // that claims it; with properties the agent's file link dialog comes first.
    void OnNewGrid();
    void OnOpenData();
    void OnOpenDataWithProperties();
    void OpenData(bool properties);
    // The agent for a data file by its extension, after following a link (the path becomes
    // its target); with several claimants the user picks one. Null when none claims it.
    static CqVanduAgent* ResolveShortcut(std::string* path);
    void MapDataCommands();

    // File commands.
    void OnNewDocument();
    void OnOpenFile();
    void OnUpdateOpen(CCmdUI* ui);
    void OnRecentFile(unsigned id);
    void OnUpdateRecentFile(CCmdUI* ui);
    void OnSaveAll();
    void OnUpdateSaveAll(CCmdUI* ui);
    void OnQuickExit();
    void OnRestore();
    void OnOpenPackage();
    void OnCreatePackage();
    void OnAppAbout();
    void SetAllDocumentsModified(bool modified);

    // The shell channel: a request handed over by a second start waits here until the idle
    // loop serves it; while one waits, documents that scripts open wait for it.
    bool HandOverToRunningInstance();
    void StartShellChannel();
    void QueueShellRequest(const desktop::ShellRequest& request);
    bool ServeShellRequest();
    bool m_bHandedOver = false;

    // Idle deletion: the application takes the list and frees it at idle time.
    void QueueIdleDelete(QRbl* list);
    void AddToIdleDeleteQueue(std::unique_ptr<CObject> object);
    size_t IdleDeleteQueueSize() const { return m_lstIdleDelete.size(); }

    // Idle jobs of documents. A grid document queues its peer script; closing a document takes
    // away only the jobs that belong to it.
    void QueuePeerScript(const std::string& path, const CDocument* owner);
    void ClearPendingJobs(const CDocument* closing);

    // Settings.
    bool m_bAutoRunGridScript = true;
    bool m_bRecordScript = true;
    int m_nRecordLimit = 1;
    bool m_bBinaryControlOnly = false;
    bool m_bFormulaExpression = false;
    bool m_bRegistrationOk = false;
    CqVanduCommandLineInfo m_cmdInfo;

    // Idle jobs.
    struct QueuedScript {
        std::string path;
        const CDocument* owner;
    };
    bool m_bRefreshWindowMenu = false;
    std::vector<QueuedScript> m_astrQueuedScripts;
    CDocument* m_pRunDocument = nullptr;
    std::string m_strRunFunction;
    std::string m_strPackageStartFile;
    unsigned m_nStartupCommand = 0;
    bool m_bRestoreWorkspace = false;
    int m_nExitCode = 0;
    bool m_bAgentsInitialized = false;
    bool m_bWaitCursorShown = false;
    int m_nIdlePass = 0;
    bool m_bFireTimer = false;
    bool m_bCancelNextMessageBox = false;

    // Where the agent files are looked for: empty for the Agent folder beside the program.
    std::string m_strAgentFolder;
    // Called when an agent broke the class registry; ends the program unless replaced (tests).
    std::function<void()> m_onFatalError;
    // The warning sound of the first error of an idle pass.
    std::function<void()> m_beep;
    // Runs a script document opened with the run flag (the scripting module installs it).
    std::function<void(CDocument* doc, const std::string& function)> m_runScriptDocument;
    // Whether a document is a script document (the scripting module installs it).
    std::function<bool(const CDocument* doc)> m_isScriptDocument;
    // Shows the Create Package dialog with its members and output file (the package module
    // installs it).
    std::function<void(const std::vector<std::string>& members, const std::string& output)>
        m_createPackageDialog;
    // Where the shell channel listens (empty: the user's default place).
    std::string m_strShellChannelPath;
    // Desktop registration: the folders (empty: the user's), the cache tools (empty: the
    // installed ones) and the program path its entry starts (empty: this program).
    desktop::RegistrationFolders m_registrationFolders;
    desktop::ToolRunner m_registrationTools;
    std::string m_strRegisteredProgram;

private:
    desktop::DesktopRegistration ShellRegistration() const;
    std::string RegisteredProgramPath() const;
    void ShowMessageOnStatusBar(const std::string& statusText, bool error);
    // A line on the History bar's Results page, once the main frame has one.
    void AddResultsLine(const std::string& text);
    void LoadAgentFile(const std::string& path);
    bool ClassRegistryIntact() const;
    void CollectAgents();
    bool RunIdleJob(long count);
    void FreeIdleDeleteHead();
    void EndIdlePass();

    std::vector<std::unique_ptr<CqVanduAgent>> m_lstAgents;
    std::vector<std::unique_ptr<fw::PluginModule>> m_agentModules; // most recently loaded last
    std::deque<std::unique_ptr<CObject>> m_lstIdleDelete;
    std::unique_ptr<CqVanduCommandEngine> m_pCommandEngine;
    std::unique_ptr<desktop::ShellChannelServer> m_shellChannel;
    std::deque<std::string> m_shellRequests; // commands in their [verb("path")] form
    void MapFileCommands();
    // The message service's memory of errors in the current idle pass.
    int m_nErrorPass = -1;
    bool m_bErrorShown = false;
    // The box being asked for comes from ShowMessage, which has put its text on Results itself.
    bool m_bBoxTextOnResults = false;
};

// The program's document types, registered as templates at start-up in resource-id order.
struct DocumentType {
    unsigned resourceId;
    std::string docStrings; // the template's seven fields
    std::function<CDocument*()> makeDocument;
    std::function<CView*()> makeView;
    std::string iconName; // the desktop theme icon of its windows
};
// Adds a type for the next start-ups (the program's own types and, in tests, test types).
void RegisterDocumentType(DocumentType type);
void UnregisterDocumentType(unsigned resourceId);
const std::vector<DocumentType>& DocumentTypes();

// The framework's filter building extended to ";"-separated extension lists: appends the
// template's entry (description, zero, "*.ext;*.ext2", zero), counts it in nMaxCustFilter and,
// when defaultExt is given and still empty, takes the first extension as the default.
void AppendTemplateFilter(std::string& filter, OPENFILENAME& ofn, CDocTemplate* tmpl,
                          std::string* defaultExt);
// The file filter of the templates and/or the agents ("desc|pat|...", "||" with endMark), with
// the extension and agent class of every entry in the parallel arrays.
std::string BuildFileFilter(bool templates, bool endMark, std::vector<std::string>* extensions,
                            std::vector<std::string>* agentClasses);

// The application object, or null before it is made.
CqVanduApp* theApp();

// The agent manager's slots.
void HostResults(const char* text, bool status, bool box, bool results, bool error);
void HostCommand(const char* line);
CDocument* HostNewDocument(CqVanduAgent* agent, const char* a, const char* b, const char* c);
CDocument* HostGetActiveDocument();
bool HostGetDocumentData(CDocument* doc, CqVanduAgent** agent, QRbl** link, QRbl** columns,
                         QRbl** rows);
CqVanduCug* HostGetGridCtrl(CDocument* doc);
void HostIdleDelete(QRbl* list);

// Stops every script: the command engine goes back to its initialized state and every Basic
// script document, hidden ones included, stops its script. Scripts then let go of the objects
// they hold (a closing document uses it to release the references scripts keep to it).
void StopAllScripts();

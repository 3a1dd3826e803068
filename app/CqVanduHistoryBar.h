// The History bar: the docking bar at the bottom of the main frame with the pages the program
// writes to: Results (every message of the message service), Log and Debug (scripts; Debug also
// feeds the script debugger). Its tab container records a page chosen while the program starts
// up or runs hidden and applies it when the window is first shown. The Command page (the
// command window, where recorded lines arrive and typed lines run) comes first.
#pragma once

#include "platform/toolbox/history_ctrl.h"
#include "platform/toolbox/size_control_bar.h"
#include "platform/toolbox/tab_view_container.h"

#include <QFile>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCmdUI;
class CJxEditWidget;
class CqVanduCommandCtrlEx;
class CProfile;

// One history page with its Copy and Delete commands, Tab cycling through the pages and its
// log switch: while logging, every line the page gets is also written to its log file.
class CqVanduHistoryCtrl : public COXHistoryCtrl {
    Q_OBJECT
public:
    explicit CqVanduHistoryCtrl(QWidget* parent = nullptr);
    ~CqVanduHistoryCtrl() override;

    // On the Debug page the text goes to the debugger's output first.
    bool AddLine(const QString& text, int flag = 1) override;
    // The kit's stamped line and append, also written to the log file.
    bool AddStampedLine(const QString& text);
    bool AppendToLine(const QString& text);

    // The log file: a bare or relative name is kept in the documents folder. Set the name
    // before switching logging on; switching it on opens the file for appending (false when it
    // cannot be opened, reported on the Results page), switching it off closes it.
    void SetLogFileName(const std::string& name) { m_strLogFileName = name; }
    const std::string& GetLogFileName() const { return m_strLogFileName; }
    std::string LogFilePath() const;
    bool EnableLogFile(bool on);
    bool IsLogging() const { return m_pLogFile != nullptr; }
    // The log name is the default one ("KelvoDebug.log") rather than one a script chose.
    bool m_bDefaultLogName = false;
    // Delete: black on white again, and no lines.
    void OnEditClear();
    // Copy: every line joined by CR LF (none after the last) to the clipboard.
    void OnEditCopy();
    // The text Copy puts on the clipboard.
    std::string CopyText() const;

    bool m_bDebugOutput = false;
    // The script debugger's output window; none until a debugger is attached.
    std::function<void(const QString&)> m_debugOutput;

protected:
    bool HandleKeyInput(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A new line (after the open one, if any) or more text on the open line.
    void LogText(const QString& text, bool newLine);

    std::string m_strLogFileName;
    std::unique_ptr<QFile> m_pLogFile;
    bool m_bLogLineOpen = false;
};

class CqVanduHistoryTabs : public COXTabViewContainer {
    Q_OBJECT
public:
    explicit CqVanduHistoryTabs(QWidget* parent = nullptr);
    // While the program starts up or its window is hidden, the page is only recorded.
    bool SetActivePageIndex(int index) override;
    // Switches to the recorded page for real.
    void ActivateDeferredPage();
};

class CqVanduHistoryBar : public COXSizeControlBar {
    Q_OBJECT
public:
    enum Page { pageCommand = 0, pageResults = 1, pageLog = 2, pageDebug = 3 };

    CqVanduHistoryBar(QWidget* parent, const QString& title, unsigned id);
    ~CqVanduHistoryBar() override;

    CqVanduHistoryTabs* Tabs() const { return m_tabs; }
    CqVanduHistoryCtrl* ResultsPage() const { return m_results; }
    CqVanduHistoryCtrl* LogPage() const { return m_log; }
    CqVanduHistoryCtrl* DebugPage() const { return m_debug; }
    CqVanduCommandCtrlEx* CommandWindow() const { return m_command; }
    CJxEditWidget* CommandPage() const { return m_commandPage; }
    // Writes a recorded script line into the command window; false while there is none.
    bool EchoCommandLine(const std::string& line, std::uint64_t tag = 0);

    bool SaveState(CProfile& profile, const std::string& name) const;
    bool LoadState(const CProfile& profile, const std::string& name);

protected:
    void OnSizedOrDocked(int cx, int cy, bool floating, int flags) override;

private:
    CqVanduHistoryTabs* m_tabs;
    CJxEditWidget* m_commandPage = nullptr;
    CqVanduCommandCtrlEx* m_command = nullptr;
    CqVanduHistoryCtrl* m_results;
    CqVanduHistoryCtrl* m_debug;
    CqVanduHistoryCtrl* m_log;
};

// CqVanduCustomizeManager: the main frame's customize dialog (command 40962) and what it keeps
// for the frame: the toolbars' buttons and the shortcut keys the user changed, the workspace
// state with the flags of its page, and the tray icon with its page (mode, Startup Hidden). The
// pages (Toolbars, Commands, Keyboard, Workspace State, Tray Icon) show a CustomizeModel and
// forward to it; OK applies and stores it, Cancel forgets it. Owned by the main frame.
#pragma once

#include "app/customize_state.h"

#include <QDialog>
#include <memory>

class CqVanduMainFrame;
class CqVanduTrayIcon;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

class CqVanduCustomizeManager : public QDialog {
    Q_OBJECT
public:
    // The dialog's pages by their number; the Customize command opens pageKeyboard.
    enum Page : int {
        pageCommands = 1,
        pageWorkspaceState = 2,
        pageToolbars = 3,
        pageKeyboard = 4,
        pageTrayIcon = 7,
    };

    explicit CqVanduCustomizeManager(CqVanduMainFrame* frame);
    ~CqVanduCustomizeManager() override;

    // The frame's set-up: stored toolbar buttons (at creation), stored keys and the workspace
    // state (at LoadState). The program's own buttons and keys are kept to reset to.
    void InitToolbars();
    void InitShortcutKeys();
    bool InitWorkspaceState(WorkspaceFlags defaults, const std::string& profileName);
    bool SaveWorkspaceState();
    // Applies the loaded workspace state again (the idle job that restores the windows).
    bool RestoreWorkspace();

    // The tray icon, set up once; then following the window and the mode.
    bool InitTrayIcon();
    QMenu* TrayMenu() const { return m_trayMenu.get(); }
    void UpdateTrayIcon(bool mainWindowVisible);
    void FlashTrayIcon(bool on);
    void SetTrayToolTip(const QString& text);
    CqVanduTrayIcon& TrayIcon() { return *m_trayIcon; }
    TrayIconPageModel& TrayPage() { return m_trayPage; }
    int TrayIconMode() const { return m_trayPage.m_nShowTrayIcon; }

    // Opens the dialog on a page (modeless; the window is made once and reused).
    void OpenCustomize(int page = pageKeyboard);
    int CurrentPage() const;
    CustomizeModel& Model() { return m_model; }
    // The end of the dialog: OK applies and stores, Cancel forgets; false keeps it open.
    bool OnCloseManager(bool ok);

private:
    void BuildPages();
    void FillPages();
    void FillButtonList();
    void FillKeyList();
    // A command's name on the Keyboard page; a macro command by its slot and the macro in it,
    // as the Macro menu shows them ("Macro 2: Report.qvb!Main"), not 16 rows named "Macro".
    QString KeyCommandText(unsigned id) const;
    void ReadTrayPage(int& mode, bool& startupHidden, std::string& script) const;
    unsigned SelectedBar() const;
    unsigned SelectedCommand() const;
    void ApplyModel();

    CqVanduMainFrame* m_frame;
    std::unique_ptr<CqVanduTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_trayMenu;
    TrayIconPageModel m_trayPage;
    CustomizeModel m_model;
    ShortcutMap m_programKeys;
    std::map<unsigned, std::vector<unsigned>> m_programButtons;
    WorkspaceFlags m_workspaceFlags;
    std::string m_workspaceProfile;
    bool m_trayInitialized = false;
    bool m_built = false;

    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_pages = nullptr;
    QListWidget* m_toolbarList = nullptr;
    QComboBox* m_commandsBar = nullptr;
    QListWidget* m_buttonList = nullptr;
    QComboBox* m_commandChoice = nullptr;
    QTreeWidget* m_keyList = nullptr;
    QKeySequenceEdit* m_keyEdit = nullptr;
    QCheckBox* m_workspaceBoxes[4] = {};
    QRadioButton* m_modeButtons[4] = {};
    QCheckBox* m_startupHidden = nullptr;
    QLineEdit* m_scriptPath = nullptr;
    QLabel* m_trayNote = nullptr;
};

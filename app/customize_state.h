// What the customize dialog decides, without a window: the shortcut keys ("CustomizeShortkeys"),
// the buttons of each toolbar ("CustomizeToolbars"), the workspace-state flags of the workspace
// page, the tray icon modes, and the tray page with its login autostart entry. The dialog pages
// show these and forward to them; the main frame loads and applies them. UI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

class CProfile;

inline constexpr const char* kShortkeysSection = "CustomizeShortkeys";
inline constexpr const char* kToolbarsSection = "CustomizeToolbars";
inline constexpr const char* kWorkspaceSection = "CustomizeWorkspaceState";
inline constexpr const char* kTrayIconSection = "CustomizeTrayIcon";

// ---- Shortcut keys ------------------------------------------------------------------------

// Keys of commands that differ from the program's own, as portable key texts ("Ctrl+Shift+K";
// empty: the command has no key).
using ShortcutMap = std::map<unsigned, std::string>;
ShortcutMap LoadShortcuts(const CProfile& profile);
// Replaces the stored keys with these.
void SaveShortcuts(CProfile& profile, const ShortcutMap& keys);

// ---- Toolbar buttons ----------------------------------------------------------------------

// The button lists (0 for a separator) of the toolbars the user changed, by toolbar id.
using ToolbarButtons = std::map<unsigned, std::vector<unsigned>>;
ToolbarButtons LoadToolbarButtons(const CProfile& profile);
void SaveToolbarButtons(CProfile& profile, const ToolbarButtons& bars);
// "57600,0,57601": the stored form of a list; ids that are not numbers are left out.
std::string FormatButtonList(const std::vector<unsigned>& ids);
std::vector<unsigned> ParseButtonList(const std::string& text);

// ---- Workspace state ----------------------------------------------------------------------

struct WorkspaceFlags {
    bool mainWindow = true;
    bool bars = true;
    bool childFrames = false;
    bool splitterPanes = false;
};
// The flags stored under the profile name, the given ones as defaults (none for an empty name).
WorkspaceFlags LoadWorkspaceFlags(const CProfile& profile, const std::string& name,
                                  WorkspaceFlags defaults);
void SaveWorkspaceFlags(CProfile& profile, const std::string& name, const WorkspaceFlags& flags);

// ---- Tray icon ----------------------------------------------------------------------------

enum TrayIconMode : int {
    trayAlways = 0,
    trayWhenMinimized = 1,
    trayWhenHidden = 2,
    trayNever = 3,
};
inline constexpr int kDefaultTrayIconMode = trayWhenHidden;
inline constexpr const char* kTrayToolTip = "Kelvo";

// Whether the icon is shown in a mode while the main window is (not) visible; modes outside
// 0-3 count as never.
bool TrayIconShown(int mode, bool mainWindowVisible);
// Whether a minimise hides the main window instead: in mode 1, and only where the desktop has a
// tray to bring it back from.
bool MinimizeHidesWindow(int mode, bool trayAvailable);

// The tray page: the mode buttons and the Startup Hidden entry that runs a script at login.
class TrayIconPageModel {
public:
    int m_nShowTrayIcon = kDefaultTrayIconMode;
    bool m_bStartupHidden = false;
    std::string m_strScriptPath;
    std::string m_strShortcutPath; // the login autostart entry

    // The mode from the profile, the current one as default.
    void LoadMode(const CProfile& profile);
    void SaveMode(CProfile& profile) const;
    // The page's opening: the mode button and the autostart entry as it stands.
    void InitDialog(const std::string& autostartFolder, const std::string& documentsFolder,
                    const std::string& activeDocumentPath);
    // The mode of the set button; writes or deletes the autostart entry for the program (an
    // entry that cannot be written is reported). True.
    bool ApplyChanges(int modeButton, bool startupHidden, const std::string& scriptPath,
                      const std::string& programPath);
    // Dialog closed: OK applies and stores the mode (false keeps the dialog open), Cancel reads
    // the stored mode back.
    bool OnCloseManager(bool ok, CProfile& profile, int modeButton, bool startupHidden,
                        const std::string& scriptPath, const std::string& programPath);
    // The button a mode selects (values outside 0-2 select "never").
    static int ButtonOfMode(int mode);
};

// ---- The dialog's working copy ------------------------------------------------------------

// What the customize dialog edits between opening and OK: the toolbars' visibility and buttons
// and the commands' keys, with the program's own buttons and keys to reset to and to tell what
// the user changed.
class CustomizeModel {
public:
    struct Bar {
        unsigned id;
        std::string title;
        bool visible;
        std::vector<unsigned> buttons;
        std::vector<unsigned> defaults;
    };
    std::vector<Bar> m_bars;
    ShortcutMap m_keys;        // every command's key as it will be
    ShortcutMap m_defaultKeys; // the program's own
    WorkspaceFlags m_workspace;

    Bar* FindBar(unsigned id);
    // Button edits of one toolbar; positions out of range are ignored.
    void InsertButton(unsigned bar, size_t position, unsigned command);
    void RemoveButton(unsigned bar, size_t position);
    void MoveButton(unsigned bar, size_t position, int delta);
    void ResetBar(unsigned bar);
    // Gives the command the key, taking it from the command that had it (returned; 0 none).
    unsigned AssignKey(unsigned command, const std::string& key);
    void ClearKey(unsigned command) { m_keys[command].clear(); }
    void ResetKeys() { m_keys = m_defaultKeys; }

    // What differs from the program's own: stored in the profile.
    ToolbarButtons ChangedBars() const;
    ShortcutMap ChangedKeys() const;
};

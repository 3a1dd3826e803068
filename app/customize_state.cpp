// The customize dialog's stored state and the tray page's decisions.
#include "app/customize_state.h"

#include "core/shell/doc_list.h"
#include "platform/fw/command_table.h"
#include "platform/fw/message_box.h"
#include "platform/fw/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>

namespace {

// A command-line argument quoted for a desktop entry's Exec (the entry writer doubles '%').
std::string quoteArgument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool parseId(const std::string& text, unsigned& id) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, id);
    return ec == std::errc() && p == end;
}

} // namespace

// ---- Shortcut keys ------------------------------------------------------------------------

ShortcutMap LoadShortcuts(const CProfile& profile) {
    ShortcutMap keys;
    for (const std::string& entry : profile.Entries(kShortkeysSection)) {
        unsigned id = 0;
        if (parseId(entry, id)) keys[id] = profile.GetString(kShortkeysSection, entry);
    }
    return keys;
}

void SaveShortcuts(CProfile& profile, const ShortcutMap& keys) {
    profile.DeleteSection(kShortkeysSection);
    for (const auto& [id, key] : keys)
        profile.WriteString(kShortkeysSection, std::to_string(id), key);
}

// ---- Toolbar buttons ----------------------------------------------------------------------

std::string FormatButtonList(const std::vector<unsigned>& ids) {
    std::string out;
    for (unsigned id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

std::vector<unsigned> ParseButtonList(const std::string& text) {
    std::vector<unsigned> ids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        unsigned id = 0;
        if (parseId(text.substr(start, comma - start), id)) ids.push_back(id);
        start = comma + 1;
    }
    return ids;
}

ToolbarButtons LoadToolbarButtons(const CProfile& profile) {
    ToolbarButtons bars;
    for (const std::string& entry : profile.Entries(kToolbarsSection)) {
        unsigned id = 0;
        if (!parseId(entry, id)) continue;
        std::vector<unsigned> buttons = ParseButtonList(profile.GetString(kToolbarsSection, entry));
        if (!buttons.empty()) bars[id] = std::move(buttons);
    }
    return bars;
}

void SaveToolbarButtons(CProfile& profile, const ToolbarButtons& bars) {
    profile.DeleteSection(kToolbarsSection);
    for (const auto& [id, buttons] : bars)
        profile.WriteString(kToolbarsSection, std::to_string(id), FormatButtonList(buttons));
}

// ---- Workspace state ----------------------------------------------------------------------

namespace {
struct FlagEntry {
    const char* name;
    bool WorkspaceFlags::*flag;
};
const FlagEntry kFlagEntries[] = {
    {"IncludeBars", &WorkspaceFlags::bars},
    {"IncludeMainWnd", &WorkspaceFlags::mainWindow},
    {"IncludeChildFrames", &WorkspaceFlags::childFrames},
    {"IncludeSplitterPanes", &WorkspaceFlags::splitterPanes},
};
} // namespace

WorkspaceFlags LoadWorkspaceFlags(const CProfile& profile, const std::string& name,
                                  WorkspaceFlags defaults) {
    if (name.empty()) return defaults;
    WorkspaceFlags flags = defaults;
    for (const FlagEntry& e : kFlagEntries)
        flags.*e.flag = profile.GetInt(name, e.name, defaults.*e.flag ? 1 : 0) != 0;
    return flags;
}

void SaveWorkspaceFlags(CProfile& profile, const std::string& name, const WorkspaceFlags& flags) {
    for (const FlagEntry& e : kFlagEntries)
        profile.WriteInt(name, e.name, flags.*e.flag ? 1 : 0);
}

// ---- Tray icon ----------------------------------------------------------------------------

bool TrayIconShown(int mode, bool mainWindowVisible) {
    switch (mode) {
    case trayAlways:
        return true;
    case trayWhenMinimized:
    case trayWhenHidden:
        return !mainWindowVisible;
    default:
        return false;
    }
}

bool MinimizeHidesWindow(int mode, bool trayAvailable) {
    // Without a tray a hidden window could not be brought back.
    return mode == trayWhenMinimized && trayAvailable;
}

int TrayIconPageModel::ButtonOfMode(int mode) {
    return mode >= trayAlways && mode <= trayWhenHidden ? mode : trayNever;
}

void TrayIconPageModel::LoadMode(const CProfile& profile) {
    m_nShowTrayIcon = profile.GetInt(kTrayIconSection, "ShowTrayIcon", m_nShowTrayIcon);
}

void TrayIconPageModel::SaveMode(CProfile& profile) const {
    profile.WriteInt(kTrayIconSection, "ShowTrayIcon", m_nShowTrayIcon);
}

void TrayIconPageModel::InitDialog(const std::string& autostartFolder,
                                   const std::string& documentsFolder,
                                   const std::string& activeDocumentPath) {
    m_strShortcutPath = autostartFolder + "/Kelvo.desktop";
    m_bStartupHidden = false;
    if (!QFileInfo::exists(QString::fromStdString(m_strShortcutPath))) {
        m_strScriptPath = activeDocumentPath.empty() ? documentsFolder + "/Kelvo/Startup.qvb"
                                                     : activeDocumentPath;
        return;
    }
    m_bStartupHidden = true;
    char target[4096] = {}, description[4096] = {}, arguments[4096] = {};
    if (VaAfxResolveShortcut(nullptr, m_strShortcutPath.c_str(), target, sizeof target, description,
                             sizeof description, arguments, sizeof arguments))
        m_strScriptPath = description;
}

bool TrayIconPageModel::ApplyChanges(int modeButton, bool startupHidden,
                                     const std::string& scriptPath,
                                     const std::string& programPath) {
    m_nShowTrayIcon =
        modeButton >= trayAlways && modeButton <= trayWhenHidden ? modeButton : trayNever;
    m_bStartupHidden = startupHidden;
    m_strScriptPath = scriptPath;
    const QString link = QString::fromStdString(m_strShortcutPath);
    if (!startupHidden) {
        if (QFileInfo::exists(link)) QFile::remove(link);
        return true;
    }
    QDir().mkpath(QFileInfo(link).path());
    const std::string args = quoteArgument(scriptPath) + " --runq";
    if (VaAfxCreateShortcut(m_strShortcutPath.c_str(), programPath.c_str(), scriptPath.c_str(),
                            args.c_str()))
        return true;
    // Saying nothing would leave the user believing the script runs at login; the dialog
    // still closes as usual.
    AfxMessageBox("Could not create the startup entry " + m_strShortcutPath + ".",
                  MB_ICONEXCLAMATION);
    return true;
}

bool TrayIconPageModel::OnCloseManager(bool ok, CProfile& profile, int modeButton,
                                       bool startupHidden, const std::string& scriptPath,
                                       const std::string& programPath) {
    if (!ok) {
        LoadMode(profile);
        return true;
    }
    if (!ApplyChanges(modeButton, startupHidden, scriptPath, programPath)) return false;
    SaveMode(profile);
    return true;
}

// ---- The dialog's working copy ------------------------------------------------------------

CustomizeModel::Bar* CustomizeModel::FindBar(unsigned id) {
    for (Bar& b : m_bars)
        if (b.id == id) return &b;
    return nullptr;
}

void CustomizeModel::InsertButton(unsigned bar, size_t position, unsigned command) {
    Bar* b = FindBar(bar);
    if (!b || position > b->buttons.size()) return;
    b->buttons.insert(b->buttons.begin() + long(position), command);
}

void CustomizeModel::RemoveButton(unsigned bar, size_t position) {
    Bar* b = FindBar(bar);
    // A toolbar keeps at least one button: an empty one could not be shown again.
    if (!b || position >= b->buttons.size() || b->buttons.size() == 1) return;
    b->buttons.erase(b->buttons.begin() + long(position));
}

void CustomizeModel::MoveButton(unsigned bar, size_t position, int delta) {
    Bar* b = FindBar(bar);
    if (!b || position >= b->buttons.size()) return;
    const long target = long(position) + delta;
    if (target < 0 || target >= long(b->buttons.size())) return;
    std::swap(b->buttons[position], b->buttons[size_t(target)]);
}

void CustomizeModel::ResetBar(unsigned bar) {
    if (Bar* b = FindBar(bar)) b->buttons = b->defaults;
}

unsigned CustomizeModel::AssignKey(unsigned command, const std::string& key) {
    unsigned previous = 0;
    if (!key.empty()) {
        const QKeySequence wanted = QKeySequence::fromString(QString::fromStdString(key));
        for (auto& [id, k] : m_keys)
            if (id != command && !k.empty() &&
                QKeySequence::fromString(QString::fromStdString(k)) == wanted) {
                previous = id;
                k.clear();
            }
    }
    m_keys[command] = key;
    return previous;
}

ToolbarButtons CustomizeModel::ChangedBars() const {
    ToolbarButtons changed;
    for (const Bar& b : m_bars)
        if (b.buttons != b.defaults) changed[b.id] = b.buttons;
    return changed;
}

ShortcutMap CustomizeModel::ChangedKeys() const {
    ShortcutMap changed;
    for (const auto& [id, key] : m_keys) {
        const auto def = m_defaultKeys.find(id);
        if ((def == m_defaultKeys.end() ? std::string() : def->second) != key) changed[id] = key;
    }
    return changed;
}

// CqVanduAgentFileTreeCtrl: the Data bar's File page. A folder tree with two roots: "Desktop"
// (the user's folders, showing only files of the types the program and its agents open, and
// desktop links to such files) and
// "Agents" (one node per file type of every loaded agent). It opens the selected file through
// the agent that handles it, or through an agent node's file dialog. The Data bar creates it;
// tests drive it with their own agents and folders. UI thread only.
#pragma once

#include "core/values/QRb.h"

#include <QFileInfo>
#include <QHash>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CqVanduAgent;

class CqVanduAgentFileTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Item kinds kept under code kKind of a program item's values.
    enum Kind : int { kindDesktop = 1, kindAgents = 2, kindAgentFileType = 3 };
    enum : int {
        kKind = 75,
        kHandle = 95,
        kClassName = 100,
        kAgentName = 1,
        kPattern = 2,
        kDescription = 3,
    };
    enum Command : unsigned {
        cmdOpen = 40001,
        cmdProperties = 40002,
        cmdExpand = 40004,
        cmdRefresh = 41010,
        cmdShellOpen = 41058,
        cmdOpenWithProperties = 41068,
    };

    explicit CqVanduAgentFileTreeCtrl(QWidget* parent = nullptr);

    // What the tree lists: the loaded agents, the document templates' (filter name, extensions)
    // pairs, and the folder shown as "Desktop" (the home folder unless set).
    std::function<std::vector<CqVanduAgent*>()> agents;
    std::vector<std::pair<std::string, std::string>> templateFilters;
    std::string desktopFolder;
    // How files are opened: through an agent (the agent manager's NewDocument by default), as
    // an ordinary document, and which file an agent node's dialog chooses (empty: cancelled).
    std::function<bool(CqVanduAgent*, const std::string& path, const std::string& type)>
        openWithAgent;
    std::function<bool(const std::string& path)> openDocument;
    std::function<std::string(const std::string& pattern, const std::string& filter)> chooseFile;
    // The agent for a file (a shortcut resolved); by default the application's choice.
    std::function<CqVanduAgent*(std::string* path)> agentForFile;

    // Rebuilds the whole tree; false (the shell filter unchanged) on a malformed agent filter.
    bool Populate();
    // Opens the selected agent node's or file's document; true when something was opened.
    bool OpenSelected(bool withProperties);
    // The full path of the selected item (folders and files); true when there is one.
    bool GetSelectedPath(std::string* path, QTreeWidgetItem** item, bool* isFile) const;
    // A copy of the selected program item's values; true when it is one.
    bool GetSelectedItemData(QRb* out) const;
    // The '|'-separated extensions the folders show.
    const std::string& Filter() const { return m_strFilter; }
    // The command table; fromMenu distinguishes the context menu from keys and buttons.
    bool IsEnabled(unsigned command, bool fromMenu) const;
    bool IsDefault(unsigned command) const;
    void RunCommand(unsigned command);
    // The item of a file or folder path (filled folders only), or null.
    QTreeWidgetItem* itemOfPath(const std::string& path) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& path);
    void fillFolder(QTreeWidgetItem* item);
    void onExpanding(QTreeWidgetItem* item);
    bool shows(const QString& fileName) const;
    bool showsLink(const QFileInfo& file) const;
    CqVanduAgent* findAgent(const QRb& values) const;
    bool isFileItem(const QTreeWidgetItem* item) const;

    QHash<QTreeWidgetItem*, QRb> m_mapItemData;
    std::string m_strFilter;
    std::vector<std::string> m_extensions;
};

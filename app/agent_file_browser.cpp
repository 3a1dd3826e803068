// The agent file browser of the Data bar: population of the Desktop and Agents roots and of the
// shell filter, folders filled when first expanded, the command table, opening files and agent
// file types, keys, double clicks and the context menu.
#include "app/agent_file_browser.h"

#include "app/CqVanduApp.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/shell/CqVanduFileDialog.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/message_box.h"
#include "platform/fw/runtime_class.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

// "desc|pattern|desc|pattern" into pairs; false on a description without a pattern.
bool splitFilter(const std::string& filter, std::vector<std::pair<std::string, std::string>>* out) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= filter.size()) {
        const std::size_t bar = filter.find('|', from);
        const std::string part =
            filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!part.empty()) parts.push_back(part);
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (i + 1 >= parts.size()) return false;
        out->emplace_back(parts[i], parts[i + 1]);
    }
    return true;
}

// "*.db" gives "db"; the pattern from its third character on.
std::string extensionOf(const std::string& pattern) {
    return pattern.size() > 2 ? pattern.substr(2) : std::string();
}

std::string lowered(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

CqVanduAgentFileTreeCtrl::CqVanduAgentFileTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("CqVanduAgentFileTreeCtrl"));
    setHeaderHidden(true);
    // Long file names beside a narrow bar: shown whole, scrolled to.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(false);
    agents = [] {
        std::vector<CqVanduAgent*> all;
        if (CqVanduApp* app = theApp())
            for (const auto& a : app->Agents())
                all.push_back(a.get());
        return all;
    };
    agentForFile = [](std::string* path) { return CqVanduApp::ResolveShortcut(path); };
    openWithAgent = [](CqVanduAgent* agent, const std::string& path, const std::string& type) {
        CqVanduAgentManager::Instance().NewDocument(agent, path.c_str(), "", type.c_str());
        return true;
    };
    openDocument = [](const std::string& path) {
        if (CqVanduApp* app = theApp()) app->OpenDocumentFile(path);
        return true;
    };
    chooseFile = [this](const std::string& pattern, const std::string& filter) {
        // The agents' file dialog: it starts where data files were last chosen (or in the
        // documents folder), not in the program's current folder.
        CqVanduAgentFileDialog dialog(true, nullptr, pattern.c_str(), OFN_HIDEREADONLY,
                                      filter.c_str(), this);
        return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
    };
    connect(this, &QTreeWidget::itemExpanded, this, &CqVanduAgentFileTreeCtrl::onExpanding);
}

bool CqVanduAgentFileTreeCtrl::Populate() {
    clear();
    m_mapItemData.clear();
    // Built aside: a malformed agent filter leaves the folders' filter as it was.
    std::string filter;
    auto addExtension = [&filter](const std::string& pattern) {
        if (!filter.empty()) filter += '|';
        filter += extensionOf(pattern);
    };

    const QString home =
        desktopFolder.empty() ? QDir::homePath() : QString::fromStdString(desktopFolder);
    if (QFileInfo(home).isDir()) {
        auto* desktop = new QTreeWidgetItem(this, {QStringLiteral("Desktop")});
        desktop->setIcon(0, QIcon::fromTheme(QStringLiteral("user-desktop")));
        desktop->setData(0, kPathRole, home);
        desktop->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        m_mapItemData.insert(desktop, QRb(kKind, static_cast<int>(kindDesktop)));
        setCurrentItem(desktop);
    }
    auto* agentsRoot = new QTreeWidgetItem(this, {QStringLiteral("Agents")});
    agentsRoot->setIcon(0, QIcon::fromTheme(QStringLiteral("folder")));
    agentsRoot->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_mapItemData.insert(agentsRoot, QRb(kKind, static_cast<int>(kindAgents)));

    for (const auto& [name, extensions] : templateFilters) {
        // The framework's form: each extension with a leading asterisk, joined by ';'.
        std::size_t from = 0;
        while (from < extensions.size()) {
            std::size_t semi = extensions.find(';', from);
            if (semi == std::string::npos) semi = extensions.size();
            if (semi > from) addExtension("*" + extensions.substr(from, semi - from));
            from = semi + 1;
        }
    }
    for (CqVanduAgent* agent : agents ? agents() : std::vector<CqVanduAgent*>{}) {
        std::vector<std::pair<std::string, std::string>> pairs;
        const bool wellFormed = splitFilter(agent->GetFileFilter(), &pairs);
        for (const auto& [description, pattern] : pairs) {
            auto* node = new QTreeWidgetItem(
                agentsRoot, {QString::fromStdString(description + " (" + agent->GetName() + ")")});
            node->setIcon(0, QIcon::fromTheme(QStringLiteral("text-x-generic")));
            node->setToolTip(0, node->text(0)); // the whole name where the bar cuts it
            QRb values(kKind, static_cast<int>(kindAgentFileType));
            values.append(QRb(kClassName, std::string(agent->GetRuntimeClass()->m_lpszClassName)));
            values.append(QRb(kAgentName, agent->GetName()));
            values.append(QRb(kPattern, pattern));
            values.append(QRb(kDescription, description));
            m_mapItemData.insert(node, values);
            addExtension(pattern);
        }
        if (!wellFormed) return false;
    }
    m_strFilter = filter;
    m_extensions.clear();
    std::size_t from = 0;
    while (from <= m_strFilter.size() && !m_strFilter.empty()) {
        std::size_t bar = m_strFilter.find('|', from);
        if (bar == std::string::npos) bar = m_strFilter.size();
        m_extensions.push_back(lowered(m_strFilter.substr(from, bar - from)));
        from = bar + 1;
    }
    return true;
}

bool CqVanduAgentFileTreeCtrl::shows(const QString& fileName) const {
    const std::string name = lowered(fileName.toStdString());
    for (const std::string& ext : m_extensions)
        if (!ext.empty() && name.size() > ext.size() + 1 &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
            name[name.size() - ext.size() - 1] == '.')
            return true;
    return false;
}

// A desktop link file is listed when it leads to a file the browser lists (opening it follows
// the link, as Open Data does); a link to a program or to another kind of file is not.
bool CqVanduAgentFileTreeCtrl::showsLink(const QFileInfo& file) const {
    if (file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0) return false;
    desktop::DesktopShortcut link;
    if (!desktop::ReadDesktopShortcut(file.absoluteFilePath().toStdString(), link)) return false;
    return !link.target.empty() && link.arguments.empty() &&
           shows(QFileInfo(QString::fromStdString(link.target)).fileName());
}

QTreeWidgetItem* CqVanduAgentFileTreeCtrl::addFolderItem(QTreeWidgetItem* parent,
                                                         const QString& path) {
    const QFileInfo info(path);
    auto* item = new QTreeWidgetItem(parent, {info.fileName()});
    item->setData(0, kPathRole, info.absoluteFilePath());
    item->setToolTip(0, info.absoluteFilePath());
    if (info.isDir()) {
        item->setIcon(0, QIcon::fromTheme(QStringLiteral("folder")));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        item->setIcon(0, QIcon::fromTheme(QStringLiteral("text-x-generic")));
    }
    return item;
}

void CqVanduAgentFileTreeCtrl::fillFolder(QTreeWidgetItem* item) {
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    const QDir dir(item->data(0, kPathRole).toString());
    for (const QFileInfo& sub :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        addFolderItem(item, sub.absoluteFilePath());
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (shows(file.fileName()) || showsLink(file)) addFolderItem(item, file.absoluteFilePath());
    // A folder with nothing to show loses its expand button.
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CqVanduAgentFileTreeCtrl::onExpanding(QTreeWidgetItem* item) {
    if (!item->data(0, kPathRole).toString().isEmpty()) fillFolder(item);
}

QTreeWidgetItem* CqVanduAgentFileTreeCtrl::itemOfPath(const std::string& path) const {
    const QString wanted = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    for (QTreeWidgetItemIterator it(const_cast<CqVanduAgentFileTreeCtrl*>(this)); *it; ++it)
        if ((*it)->data(0, kPathRole).toString() == wanted && !m_mapItemData.contains(*it))
            return *it;
    return nullptr;
}

bool CqVanduAgentFileTreeCtrl::isFileItem(const QTreeWidgetItem* item) const {
    if (!item) return false;
    const QString path = item->data(0, kPathRole).toString();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool CqVanduAgentFileTreeCtrl::GetSelectedPath(std::string* path, QTreeWidgetItem** item,
                                               bool* isFile) const {
    QTreeWidgetItem* current = currentItem();
    const std::string found =
        current ? current->data(0, kPathRole).toString().toStdString() : std::string();
    if (path) *path = found;
    if (item) *item = current;
    if (isFile) *isFile = isFileItem(current);
    return !found.empty();
}

bool CqVanduAgentFileTreeCtrl::GetSelectedItemData(QRb* out) const {
    QTreeWidgetItem* current = currentItem();
    if (!current || !m_mapItemData.contains(current)) return false;
    if (out) *out = m_mapItemData.value(current);
    return true;
}

CqVanduAgent* CqVanduAgentFileTreeCtrl::findAgent(const QRb& values) const {
    const std::string cls = static_cast<std::string>(values.find(kClassName));
    const std::string name = static_cast<std::string>(values.find(kAgentName));
    CqVanduAgent* found = nullptr;
    for (CqVanduAgent* agent : agents ? agents() : std::vector<CqVanduAgent*>{})
        if (cls == agent->GetRuntimeClass()->m_lpszClassName || name == agent->GetName())
            found = agent;
    return found;
}

bool CqVanduAgentFileTreeCtrl::OpenSelected(bool withProperties) {
    QRb values;
    std::string path;
    std::string type;
    CqVanduAgent* agent = nullptr;
    const bool program = GetSelectedItemData(&values);
    if (program && static_cast<int>(values.find(kKind)) == kindAgentFileType) {
        agent = findAgent(values);
        const std::string pattern = static_cast<std::string>(values.find(kPattern));
        const std::string description = static_cast<std::string>(values.find(kDescription));
        const std::string filter =
            description + " (" + pattern + ")|" + pattern + "|All Files (*.*)|*.*||";
        path = chooseFile ? chooseFile(pattern, filter) : std::string();
        if (path.empty()) return false;
        type = pattern;
    } else {
        bool isFile = false;
        if (!GetSelectedPath(&path, nullptr, &isFile) || !isFile) return false;
        agent = agentForFile ? agentForFile(&path) : nullptr;
    }
    if (agent) {
        if (withProperties && !agent->OnFileLinkProperties(path.c_str(), type.c_str(), nullptr))
            return false;
        return openWithAgent && openWithAgent(agent, path, type);
    }
    return openDocument && openDocument(path);
}

bool CqVanduAgentFileTreeCtrl::IsEnabled(unsigned command, bool fromMenu) const {
    QTreeWidgetItem* current = currentItem();
    QRb values;
    const bool program = GetSelectedItemData(&values);
    const int kind = program ? static_cast<int>(values.find(kKind)) : 0;
    switch (command) {
    case cmdExpand:
        return current && !current->isExpanded() &&
               (current->childCount() > 0 ||
                current->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
    case cmdOpen:
    case cmdOpenWithProperties:
    case cmdProperties:
        return kind == kindAgentFileType || isFileItem(current);
    case cmdShellOpen:
        return current && !current->data(0, kPathRole).toString().isEmpty();
    case cmdRefresh:
        return !fromMenu || kind == kindDesktop;
    default:
        return false;
    }
}

bool CqVanduAgentFileTreeCtrl::IsDefault(unsigned command) const {
    return (command == cmdExpand || command == cmdOpen) && IsEnabled(command, true);
}

void CqVanduAgentFileTreeCtrl::RunCommand(unsigned command) {
    if (!IsEnabled(command, false)) return;
    QTreeWidgetItem* current = currentItem();
    switch (command) {
    case cmdExpand:
        setCursor(Qt::WaitCursor);
        current->setExpanded(true);
        unsetCursor();
        break;
    case cmdOpen:
        OpenSelected(false);
        break;
    case cmdOpenWithProperties:
        OpenSelected(true);
        break;
    case cmdShellOpen:
        QDesktopServices::openUrl(QUrl::fromLocalFile(current->data(0, kPathRole).toString()));
        break;
    case cmdRefresh:
        Populate();
        break;
    case cmdProperties: {
        QRb values;
        if (GetSelectedItemData(&values)) {
            CqVanduAgent* agent = findAgent(values);
            if (!agent) break;
            const std::string library = agent->hAgentModule ? agent->hAgentModule->Path() : "";
            const std::string text =
                agent->GetName() + " - " + agent->GetDescription() +
                " Agent.\n\nData file: " + static_cast<std::string>(values.find(kDescription)) +
                " (" + static_cast<std::string>(values.find(kPattern)) + ")." +
                "\nAgent file: " + library + "." +
                "\nAgent class: " + agent->GetRuntimeClass()->m_lpszClassName + ".";
            AfxMessageBox(text, MB_ICONINFORMATION | MB_OK);
        } else {
            std::string path;
            GetSelectedPath(&path, nullptr, nullptr);
            CqVanduAgent* agent = agentForFile ? agentForFile(&path) : nullptr;
            bool changed = false;
            if (agent && agent->OnFileLinkProperties(path.c_str(), nullptr, &changed) && changed) {
                QFont font = current->font(0);
                font.setBold(true);
                current->setFont(0, font);
            }
        }
        break;
    }
    default:
        break;
    }
}

void CqVanduAgentFileTreeCtrl::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* current = currentItem();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current) {
        if (isFileItem(current))
            OpenSelected(false);
        else
            current->setExpanded(!current->isExpanded());
        return;
    }
    if (event->key() == Qt::Key_F5) {
        RunCommand(cmdRefresh);
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore(); // the Data bar cycles its pages
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CqVanduAgentFileTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    QRb values;
    if (isFileItem(currentItem()) ||
        (GetSelectedItemData(&values) && static_cast<int>(values.find(kKind)) == kindAgentFileType))
        OpenSelected(false);
    else if (QTreeWidgetItem* item = currentItem())
        item->setExpanded(!item->isExpanded());
}

void CqVanduAgentFileTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Nothing the menu offers can run before the program has started.
    if (CqVanduState::IsSet(CqVanduState::esStartup)) return;
    if (QTreeWidgetItem* hit = itemAt(event->pos())) setCurrentItem(hit);
    if (!currentItem()) return;
    struct Entry {
        unsigned command;
        const char* text;
    };
    const Entry entries[] = {{cmdExpand, "E&xpand"},
                             {cmdOpen, "&Open"},
                             {cmdOpenWithProperties, "Open with P&roperties..."},
                             {cmdShellOpen, "&Shell Open"},
                             {0, nullptr},
                             {cmdProperties, "&Properties..."},
                             {cmdRefresh, "&Refresh\tF5"}};
    QMenu menu(this);
    for (const Entry& e : entries) {
        if (!e.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(e.text));
        action->setEnabled(IsEnabled(e.command, true));
        if (IsDefault(e.command) && !menu.defaultAction()) menu.setDefaultAction(action);
        const unsigned command = e.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    menu.exec(event->globalPos());
}

// The data source tree window: items built from the model's nodes, the context menu, the keys
// and double clicks of the tree, and the agent's CreateDataWindow, which makes it. The host's
// data bar shows it; the commands run through DataSourceTreeModel.
#include "agents/oledb/data_source_tree.h"

#include "agents/oledb/CqVanduAgentOleDb.h"
#include "agents/oledb/agent_dialogs.h"
#include "agents/oledb/link_support.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/services/CqVanduAgentManager.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/com/unknown.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

namespace {

using Model = oledbagent::DataSourceTreeModel;

struct MenuEntry {
    unsigned command;
    const char* text;
    const char* prompt;
};

// Menu 214's popup, in its order; a null text is a separator.
const MenuEntry kMenu[] = {
    {Model::cmdExpand, "E&xpand", "Expand"},
    {Model::cmdOpen, "&Open", "Open"},
    {Model::cmdClose, "&Close", "Close"},
    {0, nullptr, nullptr},
    {Model::cmdInitialize, "&Initialize", "Initialize Data Source"},
    {Model::cmdUninitialize, "&Uninitialize", "UnInitialize Data Source"},
    {Model::cmdString, "St&ring...", "Edit Connecton String"},
    {Model::cmdUdlSave, "UDL &Save...", "Save Connection information."},
    {Model::cmdUdlLoad, "UDL &Load...", "Load Connection Infomation"},
    {0, nullptr, nullptr},
    {Model::cmdCreateDatabase, "&Create Database...", nullptr},
    {Model::cmdDestroyDatabase, "Destro&y Database...", nullptr},
    {0, nullptr, nullptr},
    {Model::cmdAddTable, "&Add Table...", nullptr},
    {Model::cmdEditColumns, "&Edit Columns...", nullptr},
    {Model::cmdDropTable, "&Drop Table...", nullptr},
    {0, nullptr, nullptr},
    {Model::cmdSqlExecute, "Sql E&xecute...", "Execute Sql Command"},
    {Model::cmdInformation, "&Information...", nullptr},
    {Model::cmdProperties, "&Properties...", nullptr},
};

// The commands this window runs; the others of the menu stay disabled.
bool isRun(unsigned command, const Model::Node* node) {
    switch (command) {
    case Model::cmdExpand:
    case Model::cmdClose:
    case Model::cmdInitialize:
    case Model::cmdUninitialize:
    case Model::cmdString:
    case Model::cmdUdlSave:
    case Model::cmdUdlLoad:
    case Model::cmdCreateDatabase:
    case Model::cmdDestroyDatabase:
    case Model::cmdDropTable:
    case Model::cmdSqlExecute:
    case Model::cmdInformation:
    case Model::cmdAddTable:
    case Model::cmdEditColumns:
        return true;
    case Model::cmdOpen:
        return node != nullptr;
    case Model::cmdProperties:
        return node != nullptr;
    default:
        return false;
    }
}

// The tree's commands as the host routes them: each runs on the selection, enabled as the
// context menu shows it.
class TreeCommands : public CCmdTarget {
public:
    explicit TreeCommands(CqVanduSourceTreeCtrl* tree) {
        for (unsigned command : Model::menuCommands()) {
            MapCommand(command, [tree, command] { tree->runCommand(command); });
            MapUpdate(command, [tree, command](CCmdUI* ui) {
                const Model::Node* node = tree->model().selected();
                ui->Enable(Model::isEnabled(command, node) && isRun(command, node));
            });
        }
    }
};

} // namespace

CqVanduSourceTreeCtrl::~CqVanduSourceTreeCtrl() {
    CqVanduAgentManager::Instance().ReleaseDefaultCmdTarget(m_pCommands.get());
}

void CqVanduSourceTreeCtrl::focusInEvent(QFocusEvent* event) {
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(m_pCommands.get());
    QTreeWidget::focusInEvent(event);
}

void CqVanduSourceTreeCtrl::focusOutEvent(QFocusEvent* event) {
    CqVanduAgentManager::Instance().ReleaseDefaultCmdTarget(m_pCommands.get());
    QTreeWidget::focusOutEvent(event);
}

CqVanduSourceTreeCtrl::CqVanduSourceTreeCtrl(QWidget* parent, CqVanduAgent* agent)
    : QTreeWidget(parent), m_pAgent(agent), m_pCommands(std::make_unique<TreeCommands>(this)) {
    setObjectName(QStringLiteral("CqVanduSourceTreeCtrl"));
    setHeaderHidden(true);
    // Provider names and source paths are long beside a narrow bar: shown whole, scrolled to.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setRootIsDecorated(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(16, 16));
    m_model.changed = [this] { rebuild(); };
    m_model.editSql = [this](std::string* sql) {
        CqVanduSqlDlg dialog(this);
        dialog.m_sSql = *sql;
        if (dialog.exec() != QDialog::Accepted) return false;
        *sql = dialog.m_sSql;
        return true;
    };
    m_model.editColumns = [this](QRbl* columns, std::string* tableName, const QRbl& types,
                                 bool requireColumn, bool readOnly) {
        CqVanduColumnPropertiesDlg dialog(this, m_pAgent, requireColumn, readOnly, true,
                                          types.count() > 0 ? &types : nullptr);
        dialog.model().m_rblColumns = *columns;
        if (tableName) dialog.model().m_sTableName = *tableName;
        if (dialog.exec() != QDialog::Accepted || readOnly) return false;
        *columns = dialog.model().m_rblColumns;
        if (tableName) *tableName = dialog.model().m_sTableName;
        return true;
    };
    m_model.chooseFile = [this](std::string* path) {
        CFileDialog dialog(true, nullptr, path->empty() ? nullptr : path->c_str(),
                           OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||", this);
        if (dialog.DoModal() != IDOK) return false;
        *path = dialog.GetPathName();
        return true;
    };
    connect(this, &QTreeWidget::itemExpanded, this, &CqVanduSourceTreeCtrl::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CqVanduSourceTreeCtrl::onCollapsed);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CqVanduSourceTreeCtrl::onSelection);
    rebuild();
}

std::string CqVanduSourceTreeCtrl::activeGridConnectString() const {
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    CDocument* doc = manager.GetActiveDocument();
    CqVanduAgent* agent = nullptr;
    QRbl* link = nullptr;
    if (!doc || !m_pAgent || !manager.GetDocumentData(doc, &agent, &link, nullptr, nullptr))
        return {};
    // Only a grid linked through this agent has a connection string this tree understands.
    if (agent != m_pAgent || !link || link->count() == 0) return {};
    return oledbagent::textOf(link->getat(0), Model::kConnect);
}

QIcon CqVanduSourceTreeCtrl::iconOf(int image) {
    switch (image) {
    case Model::imQuery:
        return QIcon::fromTheme(QStringLiteral("edit-find"));
    case Model::imEnumerator:
        return QIcon::fromTheme(QStringLiteral("folder"));
    case Model::imSourceOpen:
        return QIcon::fromTheme(QStringLiteral("network-server"));
    case Model::imTable:
        return QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"));
    case Model::imSourceClosed:
        return QIcon::fromTheme(QStringLiteral("network-offline"));
    default:
        return QIcon::fromTheme(QStringLiteral("drive-harddisk"));
    }
}

void CqVanduSourceTreeCtrl::addItems(QTreeWidgetItem* parent, const Node& node) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(node.text));
    item->setIcon(0, iconOf(node.image));
    QFont font = item->font(0);
    font.setBold(node.bold);
    item->setFont(0, font);
    // A long provider or source name runs past a narrow bar: its tooltip gives it whole, with
    // the source's connection where it has one.
    const std::string shown = Model::shownConnectString(&node);
    item->setToolTip(0, QString::fromStdString(shown.empty() || shown == node.text
                                                   ? node.text
                                                   : node.text + "\n" + shown));
    item->setChildIndicatorPolicy(node.hasChildren || !node.children.empty()
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    m_nodes.insert(item, const_cast<Node*>(&node));
    for (const auto& child : node.children)
        addItems(item, *child);
    item->setExpanded(node.expanded && !node.children.empty());
    if (&node == m_model.selected()) setCurrentItem(item);
}

void CqVanduSourceTreeCtrl::rebuild() {
    m_rebuilding = true;
    m_nodes.clear();
    clear();
    for (const auto& node : m_model.topLevel())
        addItems(nullptr, *node);
    m_rebuilding = false;
}

QTreeWidgetItem* CqVanduSourceTreeCtrl::itemOf(const Node* node) const {
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        if (it.value() == node) return it.key();
    return nullptr;
}

void CqVanduSourceTreeCtrl::onExpanded(QTreeWidgetItem* item) {
    if (m_rebuilding) return;
    Node* node = nodeOf(item);
    if (!node) return;
    if (!node->everExpanded &&
        (node->type() == Model::ntRoot || node->type() == Model::ntEnumerator)) {
        setCursor(Qt::WaitCursor);
        m_model.expand(node); // rebuilds
        unsetCursor();
        return;
    }
    node->expanded = true;
}

void CqVanduSourceTreeCtrl::onCollapsed(QTreeWidgetItem* item) {
    if (m_rebuilding) return;
    if (Node* node = nodeOf(item)) node->expanded = false;
}

void CqVanduSourceTreeCtrl::onSelection() {
    if (m_rebuilding) return;
    m_model.select(nodeOf(currentItem()));
}

QMenu* CqVanduSourceTreeCtrl::contextMenuForSelection() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("VADS"));
    const Node* node = m_model.selected();
    if (!node) return menu;
    for (const MenuEntry& entry : kMenu) {
        if (!entry.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.command);
        if (entry.prompt) action->setStatusTip(QString::fromUtf8(entry.prompt));
        action->setEnabled(Model::isEnabled(entry.command, node) && isRun(entry.command, node));
        if (Model::isDefault(entry.command, node) && !menu->defaultAction())
            menu->setDefaultAction(action);
        const unsigned command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    return menu;
}

void CqVanduSourceTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_model.selected()) return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (QTreeWidgetItem* item = currentItem()) {
            const QRect r = visualItemRect(item);
            at = viewport()->mapToGlobal(QPoint(std::min(r.center().x(), 100), r.center().y()));
        }
    }
    std::unique_ptr<QMenu> menu(contextMenuForSelection());
    menu->exec(at);
}

void CqVanduSourceTreeCtrl::keyPressEvent(QKeyEvent* event) {
    Node* node = m_model.selected();
    if (event->key() == Qt::Key_Return && event->modifiers() & Qt::AltModifier) {
        runCommand(Model::cmdProperties);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && node) {
        const int type = node->type();
        if (type == Model::ntRoot || type == Model::ntEnumerator) {
            if (QTreeWidgetItem* item = currentItem()) item->setExpanded(!item->isExpanded());
        } else if (type == Model::ntProvider || type == Model::ntTable) {
            runCommand(Model::cmdOpen);
        } else if (type == Model::ntDataSource) {
            runCommand(Model::cmdInitialize);
        }
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CqVanduSourceTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    Node* node = nodeOf(item);
    if (node && item->childCount() == 0) {
        m_model.select(node);
        const int type = node->type();
        if (type == Model::ntDataSource)
            runCommand(Model::cmdInitialize);
        else if (type == Model::ntProvider || type == Model::ntTable ||
                 type == Model::ntDataLinkFile || type == Model::ntQuery)
            runCommand(Model::cmdOpen);
        else
            item->setExpanded(!item->isExpanded());
        return;
    }
    if (item) item->setExpanded(!item->isExpanded());
}

void CqVanduSourceTreeCtrl::runCommand(unsigned command) {
    Node* node = m_model.selected();
    if (!Model::isEnabled(command, node) || !isRun(command, node)) return;
    switch (command) {
    case Model::cmdExpand:
        if (QTreeWidgetItem* item = currentItem()) item->setExpanded(true);
        break;
    case Model::cmdOpen:
        if (node->type() == Model::ntRoot) {
            IUnknown* raw = nullptr;
            if (CqVanduOleDbEngine::GetDataSourcePrompt(&raw) && raw) {
                com::ComPtr<IUnknown> ds;
                ds.attach(raw);
                m_model.addDataSourceNode(ds.get(), false, true);
            }
        } else if (node->type() == Model::ntProvider) {
            m_model.openProvider(node);
        } else if (node->type() == Model::ntDataLinkFile) {
            m_model.openDataLinkFile(node, this);
        } else {
            m_model.openTable(node, [this] {
                return CqVanduAgentManager::Instance().NewDocument(m_pAgent, "", "", "") != nullptr;
            });
        }
        break;
    case Model::cmdClose:
        m_model.close(node);
        break;
    case Model::cmdInitialize:
        setCursor(Qt::WaitCursor);
        m_model.initialize(node, this);
        unsetCursor();
        break;
    case Model::cmdUninitialize:
        m_model.uninitialize(node);
        break;
    case Model::cmdString:
        if (!m_model.editString(node, activeGridConnectString())) setFocus();
        break;
    case Model::cmdUdlSave:
        m_model.udlSave(node, this, nullptr);
        break;
    case Model::cmdUdlLoad:
        m_model.udlLoad(this);
        break;
    case Model::cmdCreateDatabase:
        m_model.createDatabase(node, this, m_pAgent ? m_pAgent->GetSupportPath() : std::string());
        break;
    case Model::cmdDestroyDatabase:
        m_model.destroyDatabase(node);
        break;
    case Model::cmdDropTable:
        m_model.dropTable(node);
        break;
    case Model::cmdSqlExecute: {
        CqVanduSqlDlg dialog(this);
        dialog.m_sSql = Model::lastSql();
        if (dialog.exec() == QDialog::Accepted) m_model.sqlExecute(node, dialog.m_sSql);
        break;
    }
    case Model::cmdInformation: {
        const std::string text = m_model.information(node);
        if (!text.empty()) QMessageBox::information(this, QString(), QString::fromStdString(text));
        break;
    }
    case Model::cmdProperties:
        if (node->type() == Model::ntDataSource)
            CqVanduOleDbEngine::DlgPropertiesDataSource(node->source(), this, node->initialized());
        else if (node->type() == Model::ntQuery)
            m_model.editQuery(node);
        else if (node->textOf(Model::kTableType) == "SIMPLE")
            m_model.chooseRowsetFile(node);
        else
            m_model.showTableColumns(node);
        break;
    case Model::cmdAddTable:
        m_model.addTable(node);
        break;
    case Model::cmdEditColumns:
        m_model.editTableColumns(node);
        break;
    default:
        break;
    }
}

// ---- The agent's side of its data window ------------------------------------------------

QWidget* CqVanduAgentOleDb::CreateDataWindow(QWidget* parent, unsigned id) {
    auto* tree = new CqVanduSourceTreeCtrl(parent, this);
    tree->setProperty("controlId", id);
    tree->setVisible(false);
    tree->model().reset(GetSupportPath());
    m_pSourceTree = tree;
    return tree;
}

void CqVanduAgentOleDb::resetSourceTree() {
    if (auto* tree = qobject_cast<CqVanduSourceTreeCtrl*>(m_pSourceTree.data()))
        tree->model().reset(GetSupportPath());
}

void CqVanduAgentOleDb::deleteSourceTree() {
    delete m_pSourceTree.data();
}

bool CqVanduAgentOleDb::linkFromTree(oledbagent::DataSourceTreeModel::TableLink* link) {
    auto* tree = qobject_cast<CqVanduSourceTreeCtrl*>(m_pSourceTree.data());
    if (!tree) return false;
    return oledbagent::DataSourceTreeModel::linkOfNode(tree->model().selected(), link);
}

// CqVanduSourceTreeCtrl: the OLE DB agent's data window, the tree of providers, data sources,
// tables and data link files that the host shows as the agent's page of its data bar. It shows
// the nodes of its DataSourceTreeModel, offers the context menu of the selection and runs the
// chosen command through the model. The agent creates it in CreateDataWindow; UI thread only.
#pragma once

#include "agents/oledb/data_source_tree_model.h"

#include <QHash>
#include <QTreeWidget>

#include <memory>
#include <string>

class CqVanduAgent;
class CCmdTarget;
class QMenu;

class CqVanduSourceTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    CqVanduSourceTreeCtrl(QWidget* parent, CqVanduAgent* agent);
    ~CqVanduSourceTreeCtrl() override;

    // The host's menu and toolbar commands reach the tree through this target, which is the
    // agent manager's default command target while the tree has the focus.
    CCmdTarget* commandTarget() const { return m_pCommands.get(); }

    oledbagent::DataSourceTreeModel& model() { return m_model; }
    // The items again from the nodes; expansion and selection follow the nodes.
    void rebuild();
    // The context menu of the selection (empty without one); the enabled state and default
    // item follow the model's table.
    QMenu* contextMenuForSelection();
    // Runs a command on the selection; commands that do not apply do nothing.
    Q_INVOKABLE void runCommand(unsigned command);
    // The item showing a node, or null.
    QTreeWidgetItem* itemOf(const oledbagent::DataSourceTreeModel::Node* node) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using Node = oledbagent::DataSourceTreeModel::Node;
    Node* nodeOf(QTreeWidgetItem* item) const { return m_nodes.value(item, nullptr); }
    void addItems(QTreeWidgetItem* parent, const Node& node);
    void onExpanded(QTreeWidgetItem* item);
    void onCollapsed(QTreeWidgetItem* item);
    void onSelection();
    static QIcon iconOf(int image);
    // The connection string of the active grid when this agent links it, else empty.
    std::string activeGridConnectString() const;

    oledbagent::DataSourceTreeModel m_model;
    CqVanduAgent* m_pAgent;
    QHash<QTreeWidgetItem*, Node*> m_nodes;
    bool m_rebuilding = false;
    std::unique_ptr<CCmdTarget> m_pCommands;
};

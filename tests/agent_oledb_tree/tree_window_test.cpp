// The data source tree window over its model: items follow the nodes (texts, bold, expansion),
// expanding the root lists the providers, the context menu's enabled items and default item
// follow the selection, commands run on the selection, a screenshot of a tree with an
// initialised SQLite source, and the tree as the host's command target while it has the focus.
#include "agents/oledb/data_source_tree.h"
#include "core/services/CqVanduAgentManager.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/cmd_target.h"
#include "tests/oledb/temp_folder.h"
#include "tests/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QMenu>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

using Model = oledbagent::DataSourceTreeModel;

namespace {

QAction* actionFor(QMenu* menu, unsigned command) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toUInt() == command) return a;
    return nullptr;
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

TEST(TreeWindow, ItemsMenuAndCommandsFollowTheModelAndAScreenshot) {
    EnsureQApp();
    dbprov::setNoUi(true);
    enginetest::TempFolder folder;
    const std::string path = folder.file("orders.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE customers(a); CREATE TABLE \"order[2]\"(b)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    CqVanduSourceTreeCtrl tree(nullptr, nullptr);
    tree.resize(360, 300);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Providers"));
    EXPECT_EQ(root->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Expanding the root item lists the providers below it.
    root->setExpanded(true);
    root = tree.topLevelItem(0);
    EXPECT_GT(root->childCount(), 1);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(tree.model().root()->expanded);

    com::ComPtr<IUnknown> ds;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    ds.attach(CqVanduOleDbEngine::GetDataSource(connect.c_str()));
    ASSERT_TRUE(ds);
    Model::Node* source = tree.model().addDataSourceNode(ds.get(), false, true);
    QTreeWidgetItem* item = tree.itemOf(source);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree.currentItem(), item);
    EXPECT_FALSE(item->font(0).bold());

    {
        std::unique_ptr<QMenu> menu(tree.contextMenuForSelection());
        ASSERT_NE(actionFor(menu.get(), Model::cmdInitialize), nullptr);
        EXPECT_TRUE(actionFor(menu.get(), Model::cmdInitialize)->isEnabled());
        EXPECT_FALSE(actionFor(menu.get(), Model::cmdUninitialize)->isEnabled());
        EXPECT_EQ(menu->defaultAction(), actionFor(menu.get(), Model::cmdInitialize));
        EXPECT_FALSE(actionFor(menu.get(), Model::cmdAddTable)->isEnabled());
    }
    tree.runCommand(Model::cmdInitialize);
    item = tree.itemOf(source);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->font(0).bold());
    EXPECT_TRUE(item->isExpanded());
    EXPECT_NE(findItem(&tree, QStringLiteral("TABLE - order[2]")), nullptr);
    EXPECT_NE(findItem(&tree, QStringLiteral("New Query")), nullptr);
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("New Query"));

    root = tree.topLevelItem(0);
    root->setExpanded(false);
    EXPECT_FALSE(tree.model().root()->expanded);
    tree.show();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(tree.grab().toImage().save(dir + "/data-source-tree.png", "PNG"));

    // Selecting the source again and running Uninitialize empties it.
    tree.setCurrentItem(tree.itemOf(source));
    EXPECT_EQ(tree.model().selected(), source);
    tree.runCommand(Model::cmdUninitialize);
    item = tree.itemOf(source);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_FALSE(item->font(0).bold());
    tree.runCommand(Model::cmdClose);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
}

// While the tree has the focus it is the agent manager's default command target: the host's
// commands run on its selection with the context menu's enabling; without the focus it is not.
TEST(TreeWindow, WithTheFocusTheTreeTakesTheHostsCommands) {
    EnsureQApp();
    dbprov::setNoUi(true);
    auto owned = std::make_unique<CqVanduSourceTreeCtrl>(nullptr, nullptr);
    CqVanduSourceTreeCtrl& tree = *owned;
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    ASSERT_EQ(manager.GetDefaultCmdTarget(), nullptr);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&tree, &in);
    CCmdTarget* target = manager.GetDefaultCmdTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, tree.commandTarget());

    struct Case {
        unsigned command;
        bool enabled; // on the root "Providers"
    } cases[] = {{Model::cmdExpand, true},    {Model::cmdUdlLoad, true},
                 {Model::cmdString, true},    {Model::cmdClose, false},
                 {Model::cmdAddTable, false}, {Model::cmdInitialize, false}};
    tree.model().select(tree.model().root());
    for (const Case& c : cases) {
        CCmdUI ui(c.command);
        ui.DoUpdate(target, true);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.command;
    }
    EXPECT_TRUE(target->RouteCommand(Model::cmdExpand));
    EXPECT_TRUE(tree.model().root()->expanded) << "the command ran on the selection";

    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&tree, &out);
    EXPECT_EQ(manager.GetDefaultCmdTarget(), nullptr);

    // A tree that goes while it has the focus leaves no target behind.
    QApplication::sendEvent(&tree, &in);
    ASSERT_NE(manager.GetDefaultCmdTarget(), nullptr);
    owned.reset();
    EXPECT_EQ(manager.GetDefaultCmdTarget(), nullptr);
}

// The data source tree window over its model: items follow the nodes (texts, bold, expansion),
// expanding the root lists the providers, the context menu's enabled items and default item
// follow the selection, commands run on the selection, a screenshot of a tree with an
// initialised SQLite source, the tree as the host's command target while it has the focus, the
// column dialog it opens for a new table, String... on the root, and the changes of an Access
// file refused.
#include "agents/oledb/agent_dialogs.h"
#include "agents/oledb/data_source_tree.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/column_types.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"
#include "tests/oledb/temp_folder.h"
#include "tests/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
    QCoreApplication::processEvents();
    // A long source path is not cut in the narrow bar: its column is as wide as its texts.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (!tree.visualItemRect(*it).isEmpty()) {
            EXPECT_LE(tree.fontMetrics().horizontalAdvance((*it)->text(0)),
                      tree.visualItemRect(*it).width())
                << (*it)->text(0).toStdString();
        }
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
    // The host's main window routes the commands: the tree takes them only while there is one.
    CWinApp app("TreeWindowTest");
    CFrameWnd frame;
    app.m_pMainWnd = &frame;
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

namespace {

// The OLE DB type that a new data column gets, as a table can hold it.
int ColumnType(const QRb& column) {
    return static_cast<int>(column.find(70));
}

} // namespace

// The tree opens the column dialog data-only for a new table: the caption says so, the
// grid-only fields are off, the tool bar refuses text and formula columns, and OK refuses a
// list that still holds one (a table cannot keep it, so it would vanish without a word).
TEST(TreeWindow, AddTableOpensTheColumnDialogDataOnlyAndRefusesColumnsWithoutData) {
    EnsureQApp();
    dbprov::setNoUi(true);
    enginetest::TempFolder folder;
    const std::string path = folder.file("shop.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(a)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    CqVanduSourceTreeCtrl tree(nullptr, nullptr);
    com::ComPtr<IUnknown> ds;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    ds.attach(CqVanduOleDbEngine::GetDataSource(connect.c_str()));
    ASSERT_TRUE(ds);
    Model::Node* source = tree.model().addDataSourceNode(ds.get(), false, true);
    tree.runCommand(Model::cmdInitialize);
    tree.setCurrentItem(tree.itemOf(source));
    ASSERT_EQ(tree.model().selected(), source);

    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook([&boxes](const fw::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return IDOK;
    });
    bool checked = false;
    std::string proposed;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Column Properties (Data Only)"));
        CqVanduColumnPropertiesModel& m = dlg->model();
        proposed = m.m_sTableName;
        EXPECT_EQ(proposed.rfind("Table", 0), 0u) << proposed;
        // The tool bar's New Text and New Formula refuse; New Data adds a typed column.
        EXPECT_TRUE(dlg->OnCommand(CqVanduGridColumnListCtrl::kNewTextColumn));
        EXPECT_TRUE(dlg->OnCommand(CqVanduGridColumnListCtrl::kNewFormulaColumn));
        EXPECT_EQ(m.ColumnCount(), 0);
        dlg->OnCommand(CqVanduGridColumnListCtrl::kNewDataColumn);
        ASSERT_EQ(m.ColumnCount(), 1);
        EXPECT_NE(ColumnType(m.m_rblColumns.getat(0)), 0);
        for (const char* id : {"1513", "1508", "1555", "1537", "1538"})
            EXPECT_FALSE(dlg->findChild<QWidget*>(QString::fromLatin1(id))->isEnabled()) << id;
        // The list's own menu still adds a text column; OK then keeps the dialog open on it.
        dlg->listControl()->OnCommand(CqVanduGridColumnListCtrl::kNewTextColumn);
        ASSERT_EQ(m.ColumnCount(), 2);
        dlg->OnOK();
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("is not a Data column"), std::string::npos) << boxes[0];
        EXPECT_EQ(m.m_nSelected, 1) << "the refused column is current";
        // Without it the table is created.
        dlg->listControl()->OnCommand(CqVanduGridColumnListCtrl::kDelete);
        ASSERT_EQ(m.ColumnCount(), 1);
        checked = true;
        dlg->OnOK();
    });
    tree.runCommand(Model::cmdAddTable);
    ASSERT_TRUE(checked);

    EXPECT_EQ(boxes.size(), 1u);
    // The table name the tree proposed reached the provider, with the one data column.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::vector<std::string> columns;
    sqlite3_exec(
        db, ("SELECT name FROM pragma_table_info('" + proposed + "')").c_str(),
        [](void* out, int, char** v, char**) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(v[0]);
            return 0;
        },
        &columns, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(columns, std::vector<std::string>{"NewData1"});
}

// Edit Columns: an integer column made a text with the Data Type button is offered a size that
// holds its values (the field is open to change it), and OK keeps every value, with no question
// about losing them.
TEST(TreeWindow, EditColumnsMakingAnIntegerATextKeepsItsValues) {
    EnsureQApp();
    dbprov::setNoUi(true);
    enginetest::TempFolder folder;
    const std::string path = folder.file("nums.db");
    const auto sql = [&path](const std::string& statement) {
        sqlite3* db = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_exec(
            db, statement.c_str(),
            [](void* to, int n, char** v, char**) {
                std::string row;
                for (int i = 0; i < n; ++i)
                    row += (i ? "|" : "") + std::string(v[i] ? v[i] : "<null>");
                static_cast<std::vector<std::string>*>(to)->push_back(row);
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    };
    sql("CREATE TABLE nums(id INTEGER PRIMARY KEY, n INTEGER);"
        "INSERT INTO nums VALUES (1, 7), (2, -9223372036854775808)");
    CqVanduSourceTreeCtrl tree(nullptr, nullptr);
    com::ComPtr<IUnknown> ds;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    ds.attach(CqVanduOleDbEngine::GetDataSource(connect.c_str()));
    ASSERT_TRUE(ds);
    Model::Node* source = tree.model().addDataSourceNode(ds.get(), false, true);
    tree.runCommand(Model::cmdInitialize);
    Model::Node* table = nullptr;
    for (const auto& child : source->children)
        if (child->textOf(Model::kName) == "nums") table = child.get();
    ASSERT_NE(table, nullptr);
    tree.setCurrentItem(tree.itemOf(table));

    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook([&boxes](const fw::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return IDNO;
    });
    // The type picker's answer: the text type.
    CqVanduColumnTypes picking = ColumnTypes();
    picking.pickType = [](DBTYPE* type) {
        *type = DBTYPE_WSTR;
        return true;
    };
    const CqVanduColumnTypes kept = SetColumnTypes(picking);
    std::string proposed;
    bool sizeOpen = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->listControl()->setCurrentRow(1);
        ASSERT_EQ(dlg->model().m_sName, "n");
        dlg->findChild<QPushButton*>(QStringLiteral("1536"))->click();
        auto* size = dlg->findChild<QLineEdit*>(QStringLiteral("1519"));
        ASSERT_NE(size, nullptr);
        proposed = size->text().toStdString();
        sizeOpen = size->isEnabled() && !size->isReadOnly();
        dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    tree.runCommand(Model::cmdEditColumns);
    SetColumnTypes(kept);
    EXPECT_EQ(proposed, "20");
    EXPECT_TRUE(sizeOpen);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(sql("SELECT id, n, typeof(n) FROM nums ORDER BY id"),
              (std::vector<std::string>{"1|7|text", "2|-9223372036854775808|text"}));
}

namespace {

class LinkAgent : public CqVanduAgent {
public:
    std::string GetName() override { return "Link"; }
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return false;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
};

// The host's view of one active grid document, for the manager's slots.
struct ActiveGrid {
    static inline CDocument* doc = nullptr;
    static inline CqVanduAgent* agent = nullptr;
    static inline QRbl link;
    static CDocument* Active() { return doc; }
    static bool Data(CDocument* d, CqVanduAgent** a, QRbl** l, QRbl**, QRbl**) {
        if (d != doc) return false;
        if (a) *a = agent;
        if (l) *l = &link;
        return true;
    }
};

} // namespace

// String... on Providers starts from the active grid's connection string when this agent links
// the grid, and empty for a grid of another agent or with no active document.
TEST(TreeWindow, StringOnProvidersStartsFromTheActiveGridsConnectionString) {
    EnsureQApp();
    dbprov::setNoUi(true);
    LinkAgent ours, other;
    CDocument doc;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"/tmp/none.db\"";
    ActiveGrid::link = QRbl();
    ActiveGrid::link.append(QRb(Model::kConnect, connect));
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const auto savedActive = manager.pfnGetActiveDocument;
    const auto savedData = manager.pfnGetDocumentData;
    manager.pfnGetActiveDocument = &ActiveGrid::Active;
    manager.pfnGetDocumentData = &ActiveGrid::Data;

    CqVanduSourceTreeCtrl tree(nullptr, &ours);
    std::string started;
    tree.model().editConnect = [&started](std::string* text, IUnknown*, bool) {
        started = *text;
        return false;
    };
    struct Case {
        const char* name;
        CDocument* active;
        CqVanduAgent* agent;
        std::string expected;
    } cases[] = {{"grid of this agent", &doc, &ours, connect},
                 {"grid of another agent", &doc, &other, ""},
                 {"no active document", nullptr, &ours, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveGrid::doc = c.active;
        ActiveGrid::agent = c.agent;
        started = "unset";
        tree.model().select(tree.model().root());
        tree.runCommand(Model::cmdString);
        EXPECT_EQ(started, c.expected);
    }
    manager.pfnGetActiveDocument = savedActive;
    manager.pfnGetDocumentData = savedData;
    ActiveGrid::doc = nullptr;
}

namespace {
std::vector<std::string> g_results;
void keepResult(const char* text, bool, bool, bool, bool) {
    g_results.emplace_back(text ? text : "");
}
} // namespace

// On an Access file every change the tree's menu offers (Edit Columns, Drop Table, Add Table, a
// changing Sql Execute) is refused at once with one sentence: no column dialog or question comes
// up and the file keeps its bytes.
TEST(TreeWindow, ChangesOfAnAccessFileAreRefusedAtOnce) {
    const std::string shared = std::string(KELVO_SHARED_DATA) + "/access/DateTestDatabase.mdb";
    if (!std::filesystem::exists(shared)) GTEST_SKIP() << "the shared Access files are not there";
    EnsureQApp();
    dbprov::setNoUi(true);
    enginetest::TempFolder folder;
    const std::string path = folder.file("dates.mdb");
    std::filesystem::copy_file(shared, path);
    auto bytes = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    CqVanduSourceTreeCtrl tree(nullptr, nullptr);
    com::ComPtr<IUnknown> ds;
    const std::string connect =
        "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ=" + path + "\"";
    ds.attach(CqVanduOleDbEngine::GetDataSource(connect.c_str()));
    ASSERT_TRUE(ds);
    Model::Node* source = tree.model().addDataSourceNode(ds.get(), false, true);
    tree.runCommand(Model::cmdInitialize);
    QTreeWidgetItem* table = findItem(&tree, QStringLiteral("TABLE - DateTest"));
    ASSERT_NE(table, nullptr);
    int dialogs = 0;
    tree.model().editColumns = [&dialogs](QRbl*, std::string*, const QRbl&, bool, bool) {
        ++dialogs;
        return true;
    };
    tree.model().ask = [&dialogs](const std::string&) {
        ++dialogs;
        return true;
    };
    CqVanduAgentManager::Instance().pfnResults = keepResult;
    struct Step {
        QTreeWidgetItem* item;
        unsigned command;
    };
    for (const Step& step : {Step{table, Model::cmdEditColumns}, Step{table, Model::cmdDropTable},
                             Step{tree.itemOf(source), Model::cmdAddTable}}) {
        SCOPED_TRACE(step.command);
        g_results.clear();
        tree.setCurrentItem(step.item);
        std::unique_ptr<QMenu> menu(tree.contextMenuForSelection());
        QAction* action = actionFor(menu.get(), step.command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(g_results, std::vector<std::string>{"Access files are read-only here."});
    }
    // Sql Execute of a statement that would change the file: the sentence once the SQL dialog
    // is answered; a SELECT runs.
    for (const auto& [sql, refused] : {std::pair<const char*, bool>{"DELETE FROM [DateTest]", true},
                                       {"SELECT * FROM [DateTest]", false}}) {
        SCOPED_TRACE(sql);
        g_results.clear();
        tree.setCurrentItem(tree.itemOf(source));
        std::unique_ptr<QMenu> menu(tree.contextMenuForSelection());
        QTimer::singleShot(0, [sql = std::string(sql)] {
            auto* dlg = qobject_cast<CqVanduSqlDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->text()->setPlainText(QString::fromStdString(sql));
            auto* buttons = dlg->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            buttons->button(QDialogButtonBox::Ok)->click(); // the user's OK
        });
        actionFor(menu.get(), Model::cmdSqlExecute)->trigger();
        const bool said = std::find(g_results.begin(), g_results.end(),
                                    "Access files are read-only here.") != g_results.end();
        EXPECT_EQ(said, refused);
    }
    CqVanduAgentManager::Instance().pfnResults = nullptr;
    EXPECT_EQ(dialogs, 0);
    EXPECT_NE(findItem(&tree, QStringLiteral("TABLE - DateTest")), nullptr);
    EXPECT_EQ(bytes(), before);
}

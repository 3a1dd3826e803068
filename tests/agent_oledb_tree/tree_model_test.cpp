// The OLE DB agent's data source tree without its window: the context-menu table, node labels,
// and the tree over real sources (the root's providers, a SQLite file in a temporary folder, the
// PostgreSQL test cluster): expanding, initialising with the table list, uninitialising, closing,
// creating and destroying a database, editing connection strings, and table names holding
// brackets, which reach the Choose Table dialog unchanged.
#include "agents/oledb/agent_dialogs.h"
#include "agents/oledb/data_source_tree_model.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/temp_folder.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QListWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using oledbagent::DataSourceTreeModel;
using Node = DataSourceTreeModel::Node;
using Engine = CqVanduOleDbEngine;
using enginetest::TempFolder;
namespace fs = std::filesystem;

namespace {

class TreeTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        dbprov::setNoUi(true);
    }
};

void makeSqlite(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
}

std::string sqliteConnect(const std::string& path) {
    return "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
}

// A top-level data source node over a new (not initialised) source of the string.
Node* addSource(DataSourceTreeModel& tree, const std::string& connect) {
    com::ComPtr<IUnknown> ds;
    ds.attach(Engine::GetDataSource(connect.c_str()));
    EXPECT_TRUE(ds) << connect;
    return ds ? tree.addDataSourceNode(ds.get(), false, true) : nullptr;
}

std::vector<std::string> childTexts(const Node* node) {
    std::vector<std::string> texts;
    for (const auto& child : node->children)
        texts.push_back(child->text);
    return texts;
}

// The record names of the table children, in order.
std::vector<std::string> tableNames(const Node* source) {
    std::vector<std::string> names;
    for (const auto& child : source->children)
        if (child->type() == DataSourceTreeModel::ntTable)
            names.push_back(child->textOf(DataSourceTreeModel::kName));
    return names;
}

Node* childNamed(const Node* parent, int code, const std::string& value) {
    for (const auto& child : parent->children)
        if (child->textOf(code) == value) return child.get();
    return nullptr;
}

// Answers the file prompts with a scripted name (empty: cancel); nothing else is asked.
class FilePrompts : public dbprov::PromptHandler {
public:
    FilePrompts() {
        dbprov::setPromptHandler(this);
        dbprov::setNoUi(false);
    }
    ~FilePrompts() override {
        dbprov::setPromptHandler(nullptr);
        dbprov::setNoUi(true);
    }
    std::string file;
    std::string suggested;

    HRESULT promptDataSource(IUnknown*, DBPROMPTOPTIONS, QWidget*,
                             com::ComPtr<IUnknown>*) override {
        return DB_E_CANCELED;
    }
    HRESULT completeProperties(IUnknown*, const std::vector<DBPROPID>&, QWidget*) override {
        return DB_E_CANCELED;
    }
    HRESULT promptFileName(QWidget*, DBPROMPTOPTIONS, const std::string&,
                           const std::string& initialFile, std::string* selected) override {
        suggested = initialFile;
        if (file.empty()) return DB_E_CANCELED;
        *selected = file;
        return S_OK;
    }
};

} // namespace

// A reset keeps only the root and lists the folder's data link files, whatever their case, each
// by its base name.
TEST_F(TreeTest, ResetListsTheDataLinkFilesOfTheSupportFolder) {
    TempFolder folder;
    for (const char* name : {"b.udl", "A.UDL", "notes.txt", "c.udl.bak"})
        std::ofstream(folder.file(name)) << "x";
    fs::create_directory(folder.file("dir.udl"));
    DataSourceTreeModel tree;
    addSource(tree, sqliteConnect(folder.file("x.db")));
    tree.reset(folder.file(""));
    EXPECT_EQ(tree.selected(), tree.root());
    std::vector<std::string> texts;
    for (const auto& node : tree.topLevel())
        texts.push_back(node->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Providers", "A", "b"}));
    EXPECT_EQ(tree.topLevel()[1]->textOf(DataSourceTreeModel::kUdlPath), folder.file("A.UDL"));
    EXPECT_EQ(tree.topLevel()[1]->image, DataSourceTreeModel::imProvider);
    EXPECT_TRUE(tree.root()->hasChildren);
    tree.reset(folder.file("missing"));
    EXPECT_EQ(tree.topLevel().size(), 1u);
}

// Which commands each selection enables, and the default item.
TEST_F(TreeTest, ContextMenuEnablingTable) {
    using M = DataSourceTreeModel;
    DataSourceTreeModel tree;
    TempFolder folder;
    Node* closed = addSource(tree, sqliteConnect(folder.file("closed.db")));
    makeSqlite(folder.file("open.db"), "CREATE TABLE t(a)");
    Node* open = addSource(tree, sqliteConnect(folder.file("open.db")));
    ASSERT_TRUE(tree.initialize(open, nullptr));
    Node* table = childNamed(open, M::kName, "t");
    ASSERT_NE(table, nullptr);
    Node* query = open->children.front().get();
    ASSERT_EQ(query->type(), M::ntQuery);
    Node* udl = tree.addDataLinkFileNode(folder.file("x.udl"));
    Node* enumerator =
        tree.insertNode(tree.root(), QRb(M::kNodeType, static_cast<int>(M::ntEnumerator)), false);
    Node* provider =
        tree.insertNode(tree.root(), QRb(M::kNodeType, static_cast<int>(M::ntProvider)), false);
    // A table of a source that is not initialised edits and drops nothing.
    Node* orphan = tree.insertNode(closed, QRb(M::kNodeType, static_cast<int>(M::ntTable)), false);

    struct Row {
        const char* what;
        const Node* node;
        std::vector<unsigned> enabled;
    };
    const Row rows[] = {
        {"root", tree.root(), {M::cmdExpand, M::cmdOpen, M::cmdString, M::cmdUdlLoad}},
        {"enumerator", enumerator, {M::cmdExpand}},
        {"provider", provider, {M::cmdOpen}},
        {"closed source",
         closed,
         {M::cmdClose, M::cmdInitialize, M::cmdString, M::cmdUdlSave, M::cmdCreateDatabase,
          M::cmdDestroyDatabase, M::cmdProperties}},
        {"open source",
         open,
         {M::cmdClose, M::cmdUninitialize, M::cmdString, M::cmdUdlSave, M::cmdAddTable,
          M::cmdSqlExecute, M::cmdInformation, M::cmdProperties}},
        {"table", table, {M::cmdOpen, M::cmdEditColumns, M::cmdDropTable, M::cmdProperties}},
        {"table of a closed source", orphan, {M::cmdOpen, M::cmdProperties}},
        {"query", query, {M::cmdOpen, M::cmdProperties}},
        {"data link file", udl, {M::cmdOpen, M::cmdCreateDatabase}},
        {"no selection", nullptr, {}},
    };
    for (const Row& row : rows) {
        std::vector<unsigned> enabled;
        for (unsigned command : M::menuCommands())
            if (M::isEnabled(command, row.node)) enabled.push_back(command);
        std::sort(enabled.begin(), enabled.end());
        std::vector<unsigned> expected = row.enabled;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(enabled, expected) << row.what;
    }
    // Default items: Expand, Initialize, Open except on the root.
    EXPECT_TRUE(M::isDefault(M::cmdExpand, tree.root()));
    EXPECT_FALSE(M::isDefault(M::cmdOpen, tree.root()));
    EXPECT_TRUE(M::isDefault(M::cmdOpen, table));
    EXPECT_TRUE(M::isDefault(M::cmdInitialize, closed));
    // An expanded root offers Expand no more.
    tree.root()->expanded = true;
    EXPECT_FALSE(M::isEnabled(M::cmdExpand, tree.root()));
}

TEST(TreeLabels, CarriageReturnsGoLineFeedsShowAndLongTextIsCut) {
    struct Case {
        const char* label;
        std::string detail;
        std::string shown;
    };
    const std::string longSql = "SELECT " + std::string(80, 'x');
    const Case cases[] = {
        {"Query", "", "Query"},
        {"Query", "SELECT *\r\nFROM [t]", "Query - SELECT *\\nFROM [t]"},
        {"SIMPLE", "/tmp/a.xml", "SIMPLE - /tmp/a.xml"},
        {"Query", longSql, ("Query - " + longSql).substr(0, 61) + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataSourceTreeModel::nodeLabel(c.label, c.detail), c.shown) << c.detail;

    EnsureQApp();
    DataSourceTreeModel tree;
    Node* query = tree.insertNode(
        nullptr, QRb(DataSourceTreeModel::kNodeType, int(DataSourceTreeModel::ntQuery)), false);
    EXPECT_EQ(query->text, "New Query");
    tree.setNodeLabel(query, "Query", "SELECT 1");
    EXPECT_TRUE(query->bold);
    tree.setNodeLabel(query, "Query", "");
    EXPECT_FALSE(query->bold);
}

// The root lists the providers and the ODBC enumerator, which is marked as having children and
// expands to the drivers; a second expansion lists nothing again.
TEST_F(TreeTest, ExpandingTheRootAndAnEnumerator) {
    DataSourceTreeModel tree;
    ASSERT_TRUE(tree.expand(tree.root()));
    EXPECT_TRUE(tree.root()->expanded);
    const Node* sqlite = childNamed(tree.root(), DataSourceTreeModel::kTableType, "Kelvo.SQLite.1");
    Node* odbc = childNamed(tree.root(), DataSourceTreeModel::kTableType, "odbc:");
    ASSERT_NE(sqlite, nullptr);
    ASSERT_NE(odbc, nullptr);
    EXPECT_EQ(sqlite->type(), DataSourceTreeModel::ntProvider);
    EXPECT_EQ(sqlite->image, DataSourceTreeModel::imProvider);
    EXPECT_EQ(odbc->type(), DataSourceTreeModel::ntEnumerator);
    EXPECT_EQ(odbc->image, DataSourceTreeModel::imEnumerator);
    EXPECT_TRUE(odbc->hasChildren);
    const std::size_t count = tree.root()->children.size();
    tree.root()->expanded = false;
    ASSERT_TRUE(tree.expand(tree.root()));
    EXPECT_EQ(tree.root()->children.size(), count);

    ASSERT_TRUE(tree.expand(odbc));
    EXPECT_EQ(childNamed(odbc, DataSourceTreeModel::kTableType, "odbc:driver=SQLite3") != nullptr,
              enginetest::haveOdbcDriver(u"SQLite3"));
    for (const auto& driver : odbc->children)
        EXPECT_EQ(driver->type(), DataSourceTreeModel::ntProvider) << driver->text;
}

// Opening a provider makes a data source under it; closing the only one collapses the provider
// and removes its expand mark.
TEST_F(TreeTest, ClosingTheOnlySourceUnderAProviderCollapsesIt) {
    DataSourceTreeModel tree;
    ASSERT_TRUE(tree.expand(tree.root()));
    Node* sqlite = childNamed(tree.root(), DataSourceTreeModel::kTableType, "Kelvo.SQLite.1");
    ASSERT_NE(sqlite, nullptr);
    ASSERT_TRUE(tree.openProvider(sqlite));
    ASSERT_EQ(sqlite->children.size(), 1u);
    Node* source = sqlite->children.front().get();
    EXPECT_EQ(source->type(), DataSourceTreeModel::ntDataSource);
    EXPECT_NE(source->source(), nullptr);
    EXPECT_FALSE(source->initialized());
    EXPECT_TRUE(sqlite->hasChildren);
    tree.close(source);
    EXPECT_TRUE(sqlite->children.empty());
    EXPECT_FALSE(sqlite->hasChildren);
    EXPECT_FALSE(sqlite->expanded);

    enginetest::Messages messages;
    Node* missing = tree.insertNode(
        tree.root(), QRb(DataSourceTreeModel::kNodeType, int(DataSourceTreeModel::ntProvider)),
        false);
    missing->record.append(QRb(DataSourceTreeModel::kTableType, "No.Such.Provider"));
    EXPECT_FALSE(tree.openProvider(missing));
    EXPECT_TRUE(missing->children.empty());
}

// Initialising lists the query node first, then the tables; names holding brackets keep them.
// Uninitialising empties the node; closing a top-level source removes it.
TEST_F(TreeTest, SqliteSourceInitialisesListsTablesAndUninitialises) {
    TempFolder folder;
    const std::string path = folder.file("shop.db");
    makeSqlite(path, "CREATE TABLE \"a[b]\"(x); CREATE TABLE \"c]d\"(y); CREATE TABLE plain(z)");
    DataSourceTreeModel tree;
    int changes = 0;
    tree.changed = [&changes] { ++changes; };
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->image, DataSourceTreeModel::imSourceClosed);
    EXPECT_FALSE(source->bold);
    EXPECT_EQ(tree.selected(), source);

    ASSERT_TRUE(tree.initialize(source, nullptr));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(source->initialized());
    EXPECT_TRUE(source->bold);
    EXPECT_EQ(source->image, DataSourceTreeModel::imSourceOpen);
    EXPECT_EQ(source->text.rfind("Source - ", 0), 0u) << source->text;
    ASSERT_FALSE(source->children.empty());
    EXPECT_EQ(source->children.front()->type(), DataSourceTreeModel::ntQuery);
    EXPECT_EQ(tree.selected(), source->children.front().get());
    std::vector<std::string> names = tableNames(source);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a[b]", "c]d", "plain"}));
    const Node* bracket = childNamed(source, DataSourceTreeModel::kName, "a[b]");
    ASSERT_NE(bracket, nullptr);
    EXPECT_EQ(bracket->text, "TABLE - a[b]");
    EXPECT_EQ(bracket->image, DataSourceTreeModel::imTable);
    EXPECT_FALSE(tree.initialize(source, nullptr)) << "already initialised";

    ASSERT_TRUE(tree.uninitialize(source));
    EXPECT_FALSE(source->initialized());
    EXPECT_FALSE(Engine::IsInitialized(source->source()));
    EXPECT_TRUE(source->children.empty());
    EXPECT_FALSE(source->bold);
    EXPECT_EQ(source->image, DataSourceTreeModel::imSourceClosed);

    ASSERT_TRUE(tree.initialize(source, nullptr));
    tree.close(source);
    EXPECT_EQ(tree.topLevel().size(), 1u) << "only Providers is left";
}

// Sql Execute runs the text on the source and reports it; Drop Table asks, drops the table and
// removes its node.
TEST_F(TreeTest, SqlExecuteAndDropTable) {
    TempFolder folder;
    const std::string path = folder.file("work.db");
    makeSqlite(path, "CREATE TABLE \"old[1]\"(a)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    {
        enginetest::Messages messages;
        ASSERT_TRUE(tree.sqlExecute(source, "CREATE TABLE made(b)"));
        EXPECT_TRUE(messages.has("Sql: CREATE TABLE made(b)."));
        EXPECT_EQ(DataSourceTreeModel::lastSql(), "CREATE TABLE made(b)");
        EXPECT_FALSE(tree.sqlExecute(source, "CREATE TABLE"));
        EXPECT_TRUE(messages.has("Failed to Execute: CREATE TABLE"));
    }
    ASSERT_TRUE(tree.uninitialize(source));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    std::vector<std::string> names = tableNames(source);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"made", "old[1]"}));

    Node* old = childNamed(source, DataSourceTreeModel::kName, "old[1]");
    ASSERT_NE(old, nullptr);
    std::string question;
    bool answer = false;
    tree.ask = [&](const std::string& q) {
        question = q;
        return answer;
    };
    EXPECT_FALSE(tree.dropTable(old));
    EXPECT_EQ(question, "Drop (old[1]) ?");
    EXPECT_EQ(tableNames(source).size(), 2u);
    answer = true;
    ASSERT_TRUE(tree.dropTable(old));
    EXPECT_EQ(tableNames(source), std::vector<std::string>{"made"});
    ASSERT_TRUE(tree.uninitialize(source));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    EXPECT_EQ(tableNames(source), std::vector<std::string>{"made"}) << "gone from the file";
}

// Information names the provider and lists its data types, one line each, also as messages.
TEST_F(TreeTest, InformationListsTheProviderTypes) {
    TempFolder folder;
    makeSqlite(folder.file("i.db"), "CREATE TABLE t(a)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(folder.file("i.db")));
    EXPECT_EQ(tree.information(source), "") << "not initialised";
    ASSERT_TRUE(tree.initialize(source, nullptr));
    enginetest::Messages messages;
    const std::string text = tree.information(source);
    EXPECT_EQ(text.rfind("Kelvo.SQLite", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nProvider Column Types:\n"), std::string::npos) << text;
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GT(lines, 3u);
    EXPECT_EQ(enginetest::Messages::all().size(), lines - 2 + 1) << "each type, then the title";
    EXPECT_TRUE(messages.has("Provider Information"));
    EXPECT_NE(text.find("INTEGER"), std::string::npos) << text;
}

// A source without tables shows the simple provider's "Rowset" pseudo table.
TEST_F(TreeTest, SourceWithoutTablesShowsTheRowsetPseudoTable) {
    TempFolder folder;
    const std::string path = folder.file("empty.db");
    makeSqlite(path, "PRAGMA user_version = 1");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    EXPECT_EQ(childTexts(source), (std::vector<std::string>{"New Query", "SIMPLE - Rowset"}));
}

// Create Database makes the file in the folder; Destroy Database asks twice (the tree, then the
// provider) and removes it only when both say Yes.
TEST_F(TreeTest, SqliteDatabaseIsCreatedAndDestroyedInATemporaryFolder) {
    TempFolder folder;
    const std::string path = folder.file("new.db");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.createDatabase(source, nullptr, folder.file("")));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(Engine::IsInitialized(source->source()));
    EXPECT_EQ(tree.selected(), source);
    EXPECT_EQ(source->text.rfind("Source - ", 0), 0u);

    int asked = 0;
    tree.ask = [&asked](const std::string& question) {
        ++asked;
        EXPECT_NE(question.find("DROP DATABASE"), std::string::npos);
        return false;
    };
    EXPECT_FALSE(tree.destroyDatabase(source));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(path));

    tree.ask = [](const std::string&) { return true; };
    {
        enginetest::Messages messages;
        EXPECT_FALSE(tree.destroyDatabase(source)) << "headless, the provider hears no Yes";
        EXPECT_TRUE(fs::exists(path));
    }
    dbprov::setNoUi(false);
    {
        enginetest::Boxes yes(IDYES);
        EXPECT_TRUE(tree.destroyDatabase(source));
        EXPECT_EQ(yes.count, 1);
    }
    dbprov::setNoUi(true);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(source->initialized());
}

// The root's String command makes a source from the edited text; the tree's text never shows
// its password. An initialised source's string is edited read-only and nothing changes; a top-
// level source's new string replaces its object.
TEST_F(TreeTest, ConnectionStringsAreEditedAndPasswordsNeverShown) {
    TempFolder folder;
    makeSqlite(folder.file("one.db"), "CREATE TABLE t(a)");
    makeSqlite(folder.file("two.db"), "CREATE TABLE u(b)");
    DataSourceTreeModel tree;
    std::string next;
    bool sawReadOnly = false;
    tree.editConnect = [&](std::string* connect, IUnknown*, bool readOnly) {
        sawReadOnly = readOnly;
        *connect = next;
        return true;
    };
    next = "Provider=Kelvo.ODBC.1;Data Source=kelvo-missing;User ID=ann;Password=s3cret;Persist "
           "Security Info=False";
    ASSERT_TRUE(tree.editString(tree.root(), ""));
    Node* odbc = tree.selected();
    ASSERT_EQ(odbc->type(), DataSourceTreeModel::ntDataSource);
    EXPECT_EQ(odbc->text.find("s3cret"), std::string::npos) << odbc->text;
    const std::string shown = DataSourceTreeModel::shownConnectString(odbc);
    EXPECT_NE(shown.find("User ID=ann"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;

    next = sqliteConnect(folder.file("one.db"));
    ASSERT_TRUE(tree.editString(tree.root(), ""));
    Node* source = tree.selected();
    ASSERT_TRUE(tree.initialize(source, nullptr));
    IUnknown* before = source->source();
    next = sqliteConnect(folder.file("two.db"));
    EXPECT_FALSE(tree.editString(source, ""));
    EXPECT_TRUE(sawReadOnly);
    EXPECT_EQ(source->source(), before);
    EXPECT_EQ(tableNames(source), std::vector<std::string>{"t"});

    ASSERT_TRUE(tree.uninitialize(source));
    EXPECT_TRUE(tree.editString(source, ""));
    EXPECT_FALSE(sawReadOnly);
    EXPECT_NE(source->source(), before);
    ASSERT_TRUE(tree.initialize(source, nullptr));
    EXPECT_EQ(tableNames(source), std::vector<std::string>{"u"});

    // A string no provider takes is kept, with a warning, and the source stays.
    ASSERT_TRUE(tree.uninitialize(source));
    IUnknown* kept = source->source();
    next = "Provider=No.Such.Provider;Password=hidden";
    enginetest::Messages messages;
    EXPECT_FALSE(tree.editString(source, ""));
    EXPECT_EQ(source->source(), kept);
    EXPECT_EQ(source->textOf(DataSourceTreeModel::kConnect), next);
    bool warned = false;
    for (const std::string& m : enginetest::Messages::all()) {
        warned = warned || m.find("Warning: A data source could not be created") == 0;
        EXPECT_EQ(m.find("hidden"), std::string::npos) << m;
    }
    EXPECT_TRUE(warned);
}

// A data link file saved from a source (named after it) opens again as a source with the same
// tables, from a file node or through UDL Load.
TEST_F(TreeTest, DataLinkFileSavedAndOpened) {
    TempFolder folder;
    const std::string db = folder.file("linked.db");
    makeSqlite(db, "CREATE TABLE \"q[1]\"(a)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(db));
    std::string udl;
    {
        FilePrompts prompts;
        prompts.file = folder.file("linked.udl");
        ASSERT_TRUE(tree.udlSave(source, nullptr, &udl));
        EXPECT_EQ(prompts.suggested, "linked.udl");
        EXPECT_EQ(udl, prompts.file);
        ASSERT_TRUE(fs::exists(udl));
        const std::size_t before = tree.topLevel().size();
        ASSERT_TRUE(tree.udlLoad(nullptr));
        EXPECT_EQ(tree.topLevel().size(), before + 1);
        EXPECT_EQ(tree.selected()->text, "Source - " + udl);
        EXPECT_FALSE(tree.selected()->initialized());
        prompts.file.clear();
        EXPECT_FALSE(tree.udlLoad(nullptr)) << "cancelled";
        EXPECT_EQ(tree.topLevel().size(), before + 1);
    }
    Node* file = tree.addDataLinkFileNode(udl);
    EXPECT_EQ(file->text, "linked");
    ASSERT_TRUE(tree.openDataLinkFile(file, nullptr));
    Node* opened = tree.selected();
    ASSERT_EQ(opened->type(), DataSourceTreeModel::ntDataSource);
    EXPECT_TRUE(opened->initialized());
    EXPECT_EQ(tableNames(opened), std::vector<std::string>{"q[1]"});

    enginetest::Messages messages;
    Node* missing = tree.addDataLinkFileNode(folder.file("none.udl"));
    EXPECT_FALSE(tree.openDataLinkFile(missing, nullptr));
    EXPECT_TRUE(messages.has("Could not create source from " + folder.file("none.udl") + "."));

    // UDL Load of a file that is no data link file says so, with the reader's reason.
    const std::string notLink = folder.file("not-a-link.udl");
    std::ofstream(notLink) << "just text";
    FilePrompts prompts;
    prompts.file = notLink;
    messages.clear();
    const std::size_t before = tree.topLevel().size();
    EXPECT_FALSE(tree.udlLoad(nullptr));
    EXPECT_EQ(tree.topLevel().size(), before);
    EXPECT_TRUE(messages.has("Could not create source from " + notLink + "."));
    EXPECT_TRUE(messages.hasPrefix("IDataInitialize: "));
}

// The PostgreSQL cluster as a source: its tables (one named with brackets) are listed, and the
// tree shows no password.
TEST_F(TreeTest, PostgresSourceListsItsTables) {
    enginetest::PostgresServer server;
    if (!server.available()) GTEST_SKIP() << server.reason();
    enginetest::DirectOdbc direct(server.directConnection());
    ASSERT_TRUE(direct);
    direct.exec("DROP TABLE IF EXISTS \"tree[i23]\"");
    direct.exec("CREATE TABLE \"tree[i23]\"(id int)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, server.engineConnection() + ";Password=pg-secret");
    ASSERT_TRUE(tree.initialize(source, nullptr));
    const std::vector<std::string> names = tableNames(source);
    EXPECT_NE(std::find(names.begin(), names.end(), "tree[i23]"), names.end());
    EXPECT_EQ(source->text.find("pg-secret"), std::string::npos) << source->text;
    const std::string shown = DataSourceTreeModel::shownConnectString(source);
    EXPECT_NE(shown.find("Initial Catalog="), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pg-secret"), std::string::npos) << shown;
    ASSERT_TRUE(tree.uninitialize(source));
    EXPECT_TRUE(source->children.empty());
    direct.exec("DROP TABLE \"tree[i23]\"");
}

// Names holding brackets come back from the Choose Table dialog exactly as offered.
TEST_F(TreeTest, ChooseTableKeepsBracketsInNames) {
    const std::vector<std::string> offered = {"a[b]", "[x]", "c]d", "Sheet1$"};
    for (std::size_t i = 0; i < offered.size(); ++i) {
        CqVanduChooseTableDlg dialog(nullptr, true);
        dialog.m_asTables = offered;
        dialog.OnInitDialog();
        ASSERT_EQ(dialog.list()->count(), static_cast<int>(offered.size()) + 1);
        dialog.list()->setCurrentRow(static_cast<int>(i));
        ASSERT_TRUE(dialog.OnOK());
        ASSERT_EQ(dialog.m_nChosen, static_cast<int>(i));
        EXPECT_EQ(dialog.m_asTables[i], offered[i]);
        EXPECT_EQ(dialog.list()->item(static_cast<int>(i))->text().toStdString(), offered[i]);
    }
}

namespace {

// A column as the column properties dialog hands it back for a new table.
QRb newColumn(const std::string& name, DBTYPE type) {
    QRb column(1, name);
    column.append(90, -1L);
    column.append(91, static_cast<long long>(DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_WRITE));
    column.append(93, 20L);
    column.append(70, static_cast<int>(type));
    return column;
}

std::vector<std::string> sqliteColumns(const std::string& path, const std::string& table) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
}

} // namespace

// Add Table proposes "Table<n>", asks again for a name a table of the source already has (in
// any case), and makes the table with its node and native type list; the counter grows only
// with tables made.
TEST_F(TreeTest, AddTableProposesANameAsksAgainForATakenOneAndMakesTheTable) {
    TempFolder folder;
    const std::string path = folder.file("add.db");
    makeSqlite(path, "CREATE TABLE Orders(a)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));

    std::vector<std::string> proposed;
    std::vector<std::string> answers = {"orders", "parts"};
    tree.editColumns = [&](QRbl* columns, std::string* name, const QRbl& types, bool,
                           bool readOnly) {
        EXPECT_FALSE(readOnly);
        EXPECT_GT(types.count(), 0) << "the provider's types are offered";
        if (answers.empty()) return false;
        proposed.push_back(*name);
        *name = answers.front();
        answers.erase(answers.begin());
        columns->empty();
        columns->append(newColumn("id", DBTYPE_I4));
        columns->append(newColumn("label", DBTYPE_WSTR));
        return true;
    };
    std::vector<std::string> questions;
    bool changeName = false;
    tree.ask = [&](const std::string& q) {
        questions.push_back(q);
        return changeName;
    };

    const int counter = DataSourceTreeModel::tableCounter();
    const std::string first = "Table" + std::to_string(counter);
    EXPECT_FALSE(tree.addTable(source)) << "a taken name and No";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Table (orders) already exists.\n\nChange name?");
    EXPECT_EQ(DataSourceTreeModel::tableCounter(), counter);

    answers = {"orders", "parts"};
    changeName = true;
    proposed.clear();
    ASSERT_TRUE(tree.addTable(source));
    EXPECT_EQ(proposed, (std::vector<std::string>{first, "orders"})) << "asked again";
    EXPECT_EQ(DataSourceTreeModel::tableCounter(), counter + 1);
    Node* parts = childNamed(source, DataSourceTreeModel::kName, "parts");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->text, "TABLE - parts");
    EXPECT_EQ(tree.selected(), parts);
    EXPECT_EQ(parts->textOf(DataSourceTreeModel::kNativeTypes).find('|') != std::string::npos, true)
        << parts->textOf(DataSourceTreeModel::kNativeTypes);
    EXPECT_EQ(sqliteColumns(path, "parts"), (std::vector<std::string>{"id", "label"}));

    // Not offered on a source that is not initialised.
    ASSERT_TRUE(tree.uninitialize(source));
    EXPECT_FALSE(tree.addTable(source));
}

// Edit Columns applies a changed column list to the table and keeps the dialog's type names in
// the node; an unchanged list changes nothing; Properties shows the columns read-only with the
// node's native type names.
TEST_F(TreeTest, EditColumnsChangesTheTableAndPropertiesShowItsColumns) {
    TempFolder folder;
    const std::string path = folder.file("edit.db");
    makeSqlite(path, "CREATE TABLE stock(id INTEGER PRIMARY KEY, name TEXT)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    Node* stock = childNamed(source, DataSourceTreeModel::kName, "stock");
    ASSERT_NE(stock, nullptr);
    stock->record.set(QRb(std::string("INTEGER|TEXT")), DataSourceTreeModel::kNativeTypes);

    // Properties: the table's columns with the node's type names, read-only.
    std::vector<std::string> shownTypes;
    bool shownReadOnly = false;
    tree.editColumns = [&](QRbl* columns, std::string* name, const QRbl&, bool, bool readOnly) {
        EXPECT_EQ(name, nullptr);
        shownReadOnly = readOnly;
        shownTypes.clear();
        for (int i = 0; i < columns->count(); ++i) {
            const QRb value = columns->getat(i).find(432);
            const char* type = static_cast<const char*>(value);
            shownTypes.emplace_back(type ? type : "");
        }
        return true;
    };
    EXPECT_FALSE(tree.showTableColumns(stock));
    EXPECT_TRUE(shownReadOnly);
    EXPECT_EQ(shownTypes, (std::vector<std::string>{"INTEGER", "TEXT"}));

    // Unchanged: nothing happens.
    EXPECT_FALSE(tree.editTableColumns(stock));
    EXPECT_EQ(sqliteColumns(path, "stock"), (std::vector<std::string>{"id", "name"}));

    // A column added: the table gets it and the node the dialog's type names.
    tree.editColumns = [](QRbl* columns, std::string*, const QRbl&, bool, bool readOnly) {
        EXPECT_FALSE(readOnly);
        QRb added = newColumn("qty", DBTYPE_I4);
        added.append(432, std::string("INTEGER"));
        columns->append(added);
        return true;
    };
    ASSERT_TRUE(tree.editTableColumns(stock));
    EXPECT_EQ(sqliteColumns(path, "stock"), (std::vector<std::string>{"id", "name", "qty"}));
    // The dialog's type names, one field per column (the columns read back carry none).
    EXPECT_EQ(stock->textOf(DataSourceTreeModel::kNativeTypes), "||INTEGER");

    // A list the provider refuses (no columns left): the reason with the question to adjust;
    // No ends with the table as it was.
    tree.editColumns = [](QRbl* columns, std::string*, const QRbl&, bool, bool) {
        columns->empty();
        return true;
    };
    std::string question;
    tree.ask = [&question](const std::string& q) {
        question = q;
        return false;
    };
    EXPECT_FALSE(tree.editTableColumns(stock));
    const std::string tail = "\n\nAdjust column type(s)?";
    ASSERT_GT(question.size(), tail.size());
    EXPECT_EQ(question.substr(question.size() - tail.size()), tail);
    EXPECT_EQ(sqliteColumns(path, "stock"), (std::vector<std::string>{"id", "name", "qty"}));
}

// Edit Columns on a filled table: a larger size keeps every value without a question; a smaller
// one asks first, and No leaves the table as it was.
TEST_F(TreeTest, EditColumnsKeepsTheValuesOfAResizedColumnAndAsksBeforeLosingThem) {
    TempFolder folder;
    const std::string path = folder.file("resize.db");
    makeSqlite(path, "CREATE TABLE stock(id INTEGER PRIMARY KEY, name VARCHAR(20));"
                     "INSERT INTO stock VALUES (1, 'bolt'), (2, 'hex nut')");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    Node* stock = childNamed(source, DataSourceTreeModel::kName, "stock");
    ASSERT_NE(stock, nullptr);
    auto names = [&path] {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(
            db, "SELECT name FROM stock ORDER BY id",
            [](void* to, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(to)->push_back(values[0] ? values[0]
                                                                                : "<null>");
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    };
    for (const long size : {40L, 5L}) {
        SCOPED_TRACE(size);
        tree.editColumns = [size](QRbl* columns, std::string*, const QRbl&, bool, bool) {
            for (int i = 0; i < columns->count(); ++i) {
                QRb column = columns->getat(i);
                if (static_cast<std::string>(column.find(1)) != "name") continue;
                column.set(QRb(size), 93);
                column.del(432);
                columns->setat(i, column);
            }
            return true;
        };
        enginetest::Boxes no(IDNO);
        EXPECT_EQ(tree.editTableColumns(stock), size == 40);
        EXPECT_EQ(no.count, size == 40 ? 0 : 1);
        EXPECT_EQ(names(), (std::vector<std::string>{"bolt", "hex nut"}));
    }
}

// Opening a table or query: a query without text asks for it (Cancel opens nothing), the
// pseudo table asks for its file, a source that is not initialised is initialised only for the
// span of the call, and the link of the node names the source, the table or query and its
// flag.
TEST_F(TreeTest, OpeningATableOrQueryAsksForWhatItLacksAndLinksTheNode) {
    TempFolder folder;
    const std::string path = folder.file("open.db");
    makeSqlite(path, "CREATE TABLE goods(id INTEGER PRIMARY KEY, name TEXT)");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    Node* query = source->children.front().get();
    ASSERT_EQ(query->type(), DataSourceTreeModel::ntQuery);
    Node* goods = childNamed(source, DataSourceTreeModel::kName, "goods");
    ASSERT_NE(goods, nullptr);

    DataSourceTreeModel::TableLink link;
    int grids = 0;
    auto openGrid = [&] {
        ++grids;
        EXPECT_TRUE(DataSourceTreeModel::linkOfNode(tree.selected(), &link));
        EXPECT_TRUE(Engine::IsInitialized(link.ds)) << "initialised while the grid is made";
        return true;
    };

    std::string offered;
    std::string typed;
    tree.editSql = [&](std::string* sql) {
        offered = *sql;
        if (typed.empty()) return false;
        *sql = typed;
        return true;
    };
    EXPECT_FALSE(tree.openTable(query, openGrid)) << "Cancel";
    EXPECT_EQ(offered, "SELECT * FROM ");
    EXPECT_EQ(grids, 0);

    typed = "SELECT name FROM goods";
    ASSERT_TRUE(tree.openTable(query, openGrid));
    EXPECT_EQ(grids, 1);
    EXPECT_EQ(query->text, "Query - SELECT name FROM goods");
    EXPECT_EQ(link.sql, typed);
    EXPECT_EQ(link.tableFlag, 1);
    EXPECT_EQ(link.ds, source->source());
    EXPECT_NE(link.connect.find(path), std::string::npos) << link.connect;
    offered.clear();
    ASSERT_TRUE(tree.openTable(query, openGrid));
    EXPECT_TRUE(offered.empty()) << "a query with text opens without asking";

    // A table of a source that was uninitialised meanwhile: initialised for the call only.
    source->record.set(QRb(false), DataSourceTreeModel::kInitialized);
    ASSERT_TRUE(Engine::UninitDataSource(source->source()));
    ASSERT_TRUE(tree.openTable(goods, openGrid));
    EXPECT_EQ(link.table, "goods");
    EXPECT_EQ(link.tableFlag, 0);
    EXPECT_FALSE(source->initialized());
    EXPECT_FALSE(Engine::IsInitialized(source->source()));

    // No selection, or a node whose source holds no object, gives no link.
    EXPECT_FALSE(DataSourceTreeModel::linkOfNode(nullptr, &link));
    Node* orphan = tree.insertNode(
        nullptr, QRb(DataSourceTreeModel::kNodeType, int(DataSourceTreeModel::ntTable)), false);
    EXPECT_FALSE(DataSourceTreeModel::linkOfNode(orphan, &link));
    EXPECT_FALSE(tree.openTable(orphan, openGrid));
}

// The simple provider's pseudo table asks for its file before it opens; Cancel opens nothing.
TEST_F(TreeTest, ThePseudoTableAsksForItsFile) {
    TempFolder folder;
    const std::string path = folder.file("none.db");
    makeSqlite(path, "PRAGMA user_version = 1");
    DataSourceTreeModel tree;
    Node* source = addSource(tree, sqliteConnect(path));
    ASSERT_TRUE(tree.initialize(source, nullptr));
    Node* rowset = childNamed(source, DataSourceTreeModel::kName, "Rowset");
    ASSERT_NE(rowset, nullptr);
    std::string answer;
    std::string proposed = "unset";
    tree.chooseFile = [&](std::string* file) {
        proposed = *file;
        *file = answer;
        return !answer.empty();
    };
    int grids = 0;
    EXPECT_FALSE(tree.openTable(rowset, [&] { return ++grids > 0; }));
    EXPECT_EQ(proposed, "") << "the name Rowset is not proposed";
    EXPECT_EQ(grids, 0);
    answer = folder.file("list.xml");
    ASSERT_TRUE(tree.openTable(rowset, [&] { return ++grids > 0; }));
    EXPECT_EQ(grids, 1);
    EXPECT_EQ(rowset->textOf(DataSourceTreeModel::kName), answer);
    EXPECT_EQ(rowset->text, DataSourceTreeModel::nodeLabel("SIMPLE", answer));
    // Properties proposes the chosen file again.
    answer.clear();
    EXPECT_FALSE(tree.chooseRowsetFile(rowset));
    EXPECT_EQ(proposed, folder.file("list.xml"));
}

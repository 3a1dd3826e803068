// The data source tree of the OLE DB agent without its window: the nodes (providers, enumerators,
// data sources, tables, data link files, queries) with their records, texts and images, which
// commands each selection enables, and the administration commands run through the OLE DB
// engine. The tree window (data_source_tree.cpp) shows it and routes its commands here; tests
// drive it headless. UI thread only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
struct IUnknown;

namespace oledbagent {

class DataSourceTreeModel {
public:
    // The node types, kept in each record under code kNodeType.
    enum NodeType : int {
        ntRoot = 1,
        ntEnumerator = 2,
        ntProvider = 3,
        ntDataSource = 4,
        ntTable = 5,
        ntDataLinkFile = 6,
        ntQuery = 7,
    };
    // The record codes of the nodes.
    enum : int {
        kName = 1,
        kTableType = 2, // also the parse name of enumerator and provider rows
        kText = 3,      // description, or the SQL text of a query
        kConnect = 5,
        kNativeTypes = 6,
        kUdlPath = 7,
        kSourceType = 70,
        kInitialized = 296,
        kNodeType = 409,
        kItem = 459,
        kDsObject = 505,
    };
    // The images of the 16-pixel list.
    enum Image : int {
        imProvider = 0,
        imQuery = 3,
        imEnumerator = 4,
        imSourceOpen = 5,
        imTable = 6,
        imSourceClosed = 7,
    };
    // The commands of the context menu.
    enum Command : unsigned {
        cmdInitialize = 40000,
        cmdOpen = 40001,
        cmdUninitialize = 40003,
        cmdExpand = 40004,
        cmdClose = 40005,
        cmdUdlSave = 40006,
        cmdUdlLoad = 40007,
        cmdString = 361,
        cmdCreateDatabase = 365,
        cmdAddTable = 366,
        cmdDropTable = 367,
        cmdDestroyDatabase = 369,
        cmdSqlExecute = 373,
        cmdInformation = 374,
        cmdEditColumns = 375,
        cmdProperties = 40969,
    };

    struct Node {
        QRb record;
        std::string text;
        int image = imProvider;
        bool bold = false;
        bool hasChildren = false; // the expand mark
        bool expanded = false;
        bool everExpanded = false;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;

        int type() const;
        bool initialized() const;
        IUnknown* source() const; // the data source object of a data source node, no reference
        std::string textOf(int code) const;
    };

    // The connection-string editor: edits *connect, true on OK. The engine's dialog by default.
    using EditConnectFn = std::function<bool(std::string* connect, IUnknown* ds, bool readOnly)>;
    // A Yes/No question; the engine's message box by default (headless: No).
    using AskFn = std::function<bool(const std::string& question)>;

    DataSourceTreeModel();
    ~DataSourceTreeModel();
    DataSourceTreeModel(const DataSourceTreeModel&) = delete;
    DataSourceTreeModel& operator=(const DataSourceTreeModel&) = delete;

    // Back to the start: only "Providers" (selected), then a data link file node for every
    // ".udl" file (any case) of the folder, sorted by name.
    void reset(const std::string& supportFolder);

    // The top-level items: "Providers" first, then data link files and data sources.
    const std::vector<std::unique_ptr<Node>>& topLevel() const { return m_top; }
    Node* root() const { return m_top.front().get(); }
    Node* selected() const { return m_selected; }
    void select(Node* node) { m_selected = node; }

    // The context-menu table: whether a command applies to a selection, and the default item.
    static bool isEnabled(unsigned command, const Node* node);
    static bool isDefault(unsigned command, const Node* node);
    static std::vector<unsigned> menuCommands();

    // The connection string of a data source node as the tree shows it (its tooltip): the
    // node's own string, else the source's, with every password masked.
    static std::string shownConnectString(const Node* node);

    // Helpers of the tree.
    Node* insertNode(Node* parent, QRb record, bool select);
    void removeNode(Node* node);
    void removeChildren(Node* node);
    Node* addDataSourceNode(IUnknown* ds, bool initialized, bool select);
    Node* addDataLinkFileNode(const std::string& path);
    // label, or label + " - " + detail; CR removed, LF as "\n", cut to 64 with "...".
    static std::string nodeLabel(const std::string& label, const std::string& detail);
    void setNodeLabel(Node* node, const std::string& label, const std::string& detail);

    // Commands; each does nothing on a node of the wrong type and reports its own failures.
    bool expand(Node* node);
    bool initialize(Node* node, QWidget* parent);
    bool uninitialize(Node* node);
    void close(Node* node);
    bool openProvider(Node* node);
    bool openDataLinkFile(Node* node, QWidget* parent);
    bool editString(Node* node, const std::string& activeConnect);
    // The file is chosen through the prompt service; *path (may be null) gets its name.
    bool udlSave(Node* node, QWidget* parent, std::string* path);
    bool udlLoad(QWidget* parent);
    bool createDatabase(Node* node, QWidget* parent, const std::string& templateFolder);
    bool destroyDatabase(Node* node);
    // Asks "Drop (name) ?", drops the table and removes its node (an Excel worksheet is only
    // emptied and keeps its node).
    bool dropTable(Node* node);
    // Runs the text on the selected data source, recorded, and reports it with its output.
    bool sqlExecute(Node* node, const std::string& sql);
    // The Information text of an initialised source: its ProgID and one line per provider data
    // type; each line also goes to the status bar and the Results page. Empty when not enabled.
    std::string information(Node* node);
    // The SQL text last executed while the program runs; the Sql Execute dialog starts with it.
    static std::string& lastSql();

    // Open of a table or query node: a query without SQL text asks for it first, the simple
    // provider's "Rowset" pseudo table for its file; a data source that is not initialised is
    // initialised for the span of the call. openGrid asks the host for the new grid (the
    // agent's NewDocument then reads the selected node); true when it made one.
    bool openTable(Node* node, const std::function<bool()>& openGrid);
    // Properties of a query (its SQL text in the SQL dialog) and of the pseudo table (its
    // file); false when cancelled or not such a node.
    bool editQuery(Node* node);
    bool chooseRowsetFile(Node* node);
    static bool isRowsetTable(const Node* node);

    // What a new grid of a table or query node links to: its data source's object and
    // connection string, the table name, SQL text and native type list, and the query flag.
    struct TableLink {
        std::string connect;
        std::string table;
        std::string sql;
        std::string nativeTypes;
        short tableFlag = 0;
        IUnknown* ds = nullptr; // no reference: the node's record holds one
        bool initialized = false;
    };
    // False for no node, or for a table or query whose data source holds no object; other
    // node types give the empty link.
    static bool linkOfNode(const Node* node, TableLink* link);

    // Edits a text (*text in and out), true on OK: the SQL of a query (the SQL dialog by
    // default) and the file of the pseudo table (a file dialog by default).
    using EditTextFn = std::function<bool(std::string* text)>;
    EditTextFn editSql;
    EditTextFn chooseFile;

    // Table definition. Add Table proposes "Table%d" (a counter of the tables made while the
    // program runs) and creates the table the user describes; Edit Columns changes a table's
    // columns; Properties shows a table's columns read-only. Each asks again after a refused
    // name or definition when the user wants to adjust it; false when nothing was changed.
    bool addTable(Node* source);
    bool editTableColumns(Node* table);
    bool showTableColumns(Node* table);
    static int& tableCounter();

    // The column list editor (the column properties dialog by default): edits *columns with
    // the provider's types (and *tableName when it is not null); true on OK.
    using EditColumnsFn = std::function<bool(QRbl* columns, std::string* tableName,
                                             const QRbl& types, bool requireColumn, bool readOnly)>;
    EditColumnsFn editColumns;

    EditConnectFn editConnect;
    AskFn ask;
    // Called after every change of the nodes, for the window to show them again.
    std::function<void()> changed;

private:
    void fill(Node* source);
    // The columns of a table as the engine reads them (no rows), with the column defaults and,
    // when asked and the node has a native type list, each data column's Type Name from it.
    bool tableColumns(const Node* table, QRbl* columns, bool nativeTypeNames) const;
    void notify() {
        if (changed) changed();
    }
    static std::string sourceText(IUnknown* ds);

    std::vector<std::unique_ptr<Node>> m_top;
    Node* m_selected = nullptr;
};

} // namespace oledbagent

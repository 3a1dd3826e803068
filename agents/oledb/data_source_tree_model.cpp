// The data source tree's nodes and its administration commands, run through the OLE DB engine.
// The tree window and the tests call it; every failure is reported by the engine or here through
// the message functions, and leaves the nodes as they were.
#include "agents/oledb/data_source_tree_model.h"

#include "agents/oledb/link_support.h"

#include "core/services/messages.h"
#include "core/tables/column_defaults.h"
#include "core/text/str_helpers.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbTypeInfo.h"
#include "platform/com/unknown.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"

#include <algorithm>
#include <filesystem>

namespace oledbagent {

using Engine = CqVanduOleDbEngine;
using Node = DataSourceTreeModel::Node;

namespace {

constexpr std::size_t kLabelWidth = 64;

int imageOf(const Node& node) {
    switch (node.type()) {
    case DataSourceTreeModel::ntRoot:
        return DataSourceTreeModel::imEnumerator;
    case DataSourceTreeModel::ntEnumerator:
    case DataSourceTreeModel::ntProvider:
        return static_cast<int>(node.record.find(DataSourceTreeModel::kSourceType)) == 2
                   ? DataSourceTreeModel::imEnumerator
                   : DataSourceTreeModel::imProvider;
    case DataSourceTreeModel::ntDataSource:
        return node.initialized() ? DataSourceTreeModel::imSourceOpen
                                  : DataSourceTreeModel::imSourceClosed;
    case DataSourceTreeModel::ntTable:
        return DataSourceTreeModel::imTable;
    case DataSourceTreeModel::ntQuery:
        return DataSourceTreeModel::imQuery;
    default:
        return DataSourceTreeModel::imProvider;
    }
}

std::string textOfNew(const Node& node) {
    switch (node.type()) {
    case DataSourceTreeModel::ntRoot:
        return "Providers";
    case DataSourceTreeModel::ntEnumerator:
    case DataSourceTreeModel::ntProvider: {
        const std::string name = node.textOf(DataSourceTreeModel::kName);
        const std::string description = node.textOf(DataSourceTreeModel::kText);
        if (description.empty() || description == name) return name;
        return name + " - " + description;
    }
    case DataSourceTreeModel::ntDataSource:
        return "Source - " +
               dbprov::connectStringForDisplay(node.textOf(DataSourceTreeModel::kName));
    case DataSourceTreeModel::ntTable:
        return node.textOf(DataSourceTreeModel::kTableType) + " - " +
               node.textOf(DataSourceTreeModel::kName);
    case DataSourceTreeModel::ntDataLinkFile:
        return std::filesystem::path(node.textOf(DataSourceTreeModel::kUdlPath)).stem().string();
    case DataSourceTreeModel::ntQuery:
        return "New Query";
    default:
        return {};
    }
}

bool isTopLevel(const Node* node) {
    return node && !node->parent;
}

} // namespace

// ---- Nodes ---------------------------------------------------------------------------------

int Node::type() const {
    return static_cast<int>(record.find(kNodeType));
}

bool Node::initialized() const {
    return static_cast<bool>(record.find(kInitialized));
}

IUnknown* Node::source() const {
    return static_cast<IUnknown*>(record.find(kDsObject));
}

std::string Node::textOf(int code) const {
    const QRb value = record.find(code);
    const char* text = static_cast<const char*>(value);
    return text ? std::string(text) : std::string();
}

DataSourceTreeModel::DataSourceTreeModel() {
    editConnect = [](std::string* connect, IUnknown* ds, bool readOnly) {
        return Engine::DlgConnectString(connect, ds, readOnly);
    };
    ask = [](const std::string& question) {
        return dbprov::promptConfirm(question, nullptr) == S_OK;
    };
    reset({});
}

DataSourceTreeModel::~DataSourceTreeModel() = default;

void DataSourceTreeModel::reset(const std::string& supportFolder) {
    m_top.clear();
    m_selected = nullptr;
    insertNode(nullptr, QRb(kNodeType, static_cast<int>(ntRoot)), true);
    root()->hasChildren = true;
    std::vector<std::string> files;
    std::error_code error;
    if (!supportFolder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(supportFolder, error)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".udl" && entry.is_regular_file(error))
                files.push_back(entry.path().string());
        }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        QRb record(kNodeType, static_cast<int>(ntDataLinkFile));
        record.append(QRb(kUdlPath, file));
        insertNode(nullptr, std::move(record), false);
    }
    notify();
}

Node* DataSourceTreeModel::insertNode(Node* parent, QRb record, bool select) {
    auto node = std::make_unique<Node>();
    node->record = std::move(record);
    node->parent = parent;
    node->text = textOfNew(*node);
    node->image = imageOf(*node);
    node->hasChildren = node->type() == ntEnumerator ? node->image == imEnumerator : false;
    Node* raw = node.get();
    auto& siblings = parent ? parent->children : m_top;
    siblings.push_back(std::move(node));
    if (raw->type() == ntDataSource && parent) parent->hasChildren = true;
    if (select) m_selected = raw;
    return raw;
}

void DataSourceTreeModel::removeNode(Node* node) {
    if (!node) return;
    auto& siblings = node->parent ? node->parent->children : m_top;
    if (m_selected == node) m_selected = node->parent;
    std::erase_if(siblings, [node](const std::unique_ptr<Node>& n) { return n.get() == node; });
}

void DataSourceTreeModel::removeChildren(Node* node) {
    if (!node) return;
    for (const auto& child : node->children)
        for (Node* n = m_selected; n; n = n->parent)
            if (n == child.get()) m_selected = node;
    node->children.clear();
    node->hasChildren = false;
    node->expanded = false;
}

Node* DataSourceTreeModel::addDataSourceNode(IUnknown* ds, bool initialized, bool select) {
    QRb record(kNodeType, static_cast<int>(ntDataSource));
    record.append(QRb(kDsObject, ds));
    record.append(QRb(kName, Engine::GetDisplayName(ds)));
    record.append(QRb(kInitialized, initialized));
    Node* node = insertNode(nullptr, std::move(record), false);
    if (initialized) fill(node);
    if (select) m_selected = node;
    notify();
    return node;
}

Node* DataSourceTreeModel::addDataLinkFileNode(const std::string& path) {
    QRb record(kNodeType, static_cast<int>(ntDataLinkFile));
    record.append(QRb(kUdlPath, path));
    Node* node = insertNode(nullptr, std::move(record), false);
    notify();
    return node;
}

std::string DataSourceTreeModel::nodeLabel(const std::string& label, const std::string& detail) {
    std::string text = detail.empty() ? label : label + " - " + detail;
    std::string shown;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    strellipsis(&shown, kLabelWidth);
    return shown;
}

void DataSourceTreeModel::setNodeLabel(Node* node, const std::string& label,
                                       const std::string& detail) {
    if (!node) return;
    node->text = nodeLabel(label, detail);
    node->bold = !detail.empty();
    notify();
}

std::string DataSourceTreeModel::sourceText(IUnknown* ds) {
    return "Source - " + dbprov::connectStringForDisplay(Engine::GetDisplayName(ds));
}

std::string DataSourceTreeModel::shownConnectString(const Node* node) {
    if (!node || node->type() != ntDataSource) return {};
    std::string connect = node->textOf(kConnect);
    if (connect.empty() && node->source()) connect = Engine::GetConnectString(node->source());
    return dbprov::connectStringForDisplay(connect);
}

// ---- The context-menu table ------------------------------------------------------------------

namespace {

// The data source node a table or query belongs to.
const Node* ownerSource(const Node* node) {
    return node && node->parent && node->parent->type() == DataSourceTreeModel::ntDataSource
               ? node->parent
               : nullptr;
}

bool isExcelSource(IUnknown* ds) {
    if (!ds) return false;
    const std::string connect = Engine::GetConnectString(ds);
    std::string lower = connect;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("excel") != std::string::npos;
}

// An Access file cannot be changed here: a change of one is refused at once, with one sentence.
bool refusedAsAccess(IUnknown* ds) {
    if (!ds || !(isAccessSource(ds) || isAccessConnect(Engine::GetConnectString(ds)))) return false;
    PrintError(kAccessReadOnly);
    return true;
}

} // namespace

std::vector<unsigned> DataSourceTreeModel::menuCommands() {
    return {cmdExpand,    cmdOpen,        cmdClose,     cmdInitialize,     cmdUninitialize,
            cmdString,    cmdUdlSave,     cmdUdlLoad,   cmdCreateDatabase, cmdDestroyDatabase,
            cmdAddTable,  cmdEditColumns, cmdDropTable, cmdSqlExecute,     cmdInformation,
            cmdProperties};
}

bool DataSourceTreeModel::isEnabled(unsigned command, const Node* node) {
    if (!node) return false;
    const int type = node->type();
    const bool source = type == ntDataSource;
    const bool open = source && node->initialized();
    switch (command) {
    case cmdExpand:
        return (type == ntRoot || type == ntEnumerator) && !node->expanded;
    case cmdOpen:
        return type == ntRoot || type == ntProvider || type == ntTable || type == ntDataLinkFile ||
               type == ntQuery;
    case cmdClose:
    case cmdUdlSave:
        return source;
    case cmdInitialize:
        return source && !open;
    case cmdUninitialize:
    case cmdAddTable:
    case cmdSqlExecute:
    case cmdInformation:
        return open;
    case cmdString:
        return source || type == ntRoot;
    case cmdUdlLoad:
        return type == ntRoot;
    case cmdCreateDatabase:
        return (source && !open) || type == ntDataLinkFile;
    case cmdDestroyDatabase:
        return source && !open;
    case cmdEditColumns:
    case cmdDropTable: {
        const Node* owner = type == ntTable ? ownerSource(node) : nullptr;
        return owner && owner->initialized() && !isExcelSource(owner->source());
    }
    case cmdProperties:
        return source || type == ntTable || type == ntQuery;
    default:
        return false;
    }
}

bool DataSourceTreeModel::isDefault(unsigned command, const Node* node) {
    if (!isEnabled(command, node)) return false;
    switch (command) {
    case cmdExpand:
    case cmdInitialize:
        return true;
    case cmdOpen:
        return node->type() != ntRoot;
    default:
        return false;
    }
}

// ---- Commands --------------------------------------------------------------------------------

bool DataSourceTreeModel::expand(Node* node) {
    if (!node || (node->type() != ntRoot && node->type() != ntEnumerator)) return false;
    if (node->everExpanded) {
        node->expanded = true;
        notify();
        return true;
    }
    QRbl sources;
    const std::string parseName = node->type() == ntRoot ? "" : node->textOf(kTableType);
    const bool listed =
        Engine::GetSources(&sources, nullptr, parseName.empty() ? nullptr : parseName.c_str());
    node->everExpanded = true;
    if (sources.count() == 0) {
        node->hasChildren = false;
        notify();
        return listed;
    }
    for (int i = 0; i < sources.count(); ++i) {
        QRb row = sources.getat(i);
        const int type = static_cast<int>(row.find(kSourceType)) == 2 ? ntEnumerator : ntProvider;
        QRb record(kNodeType, type);
        record.append(row);
        insertNode(node, std::move(record), false);
    }
    node->hasChildren = true;
    node->expanded = true;
    notify();
    return listed;
}

void DataSourceTreeModel::fill(Node* source) {
    removeChildren(source);
    source->bold = true;
    source->image = imSourceOpen;
    source->text = sourceText(source->source());
    source->hasChildren = true;
    insertNode(source, QRb(kNodeType, static_cast<int>(ntQuery)), true);
    QRbl tables;
    Engine::GetTables(&tables, source->source());
    if (tables.count() == 0) {
        QRb pseudo(kNodeType, static_cast<int>(ntTable));
        pseudo.append(QRb(kName, "Rowset"));
        pseudo.append(QRb(kTableType, "SIMPLE"));
        insertNode(source, std::move(pseudo), false);
    }
    for (int i = 0; i < tables.count(); ++i) {
        QRb record(kNodeType, static_cast<int>(ntTable));
        record.append(tables.getat(i));
        insertNode(source, std::move(record), false);
    }
    source->expanded = true;
}

bool DataSourceTreeModel::initialize(Node* node, QWidget* parent) {
    if (!node || node->type() != ntDataSource || node->initialized()) return false;
    IUnknown* ds = node->source();
    if (!ds) return false;
    // A source opened from a provider of the root has none of its properties set yet: the
    // Data Links dialog comes first.
    const bool underRoot =
        node->parent && node->parent->parent && node->parent->parent->type() == ntRoot;
    const int show = underRoot ? Engine::eShowDlgFirst : Engine::eShowDlgOnFailure;
    IUnknown* opened = ds;
    opened->AddRef();
    HRESULT hr = 0;
    const bool ok = Engine::InitDataSource(&opened, parent, show, &hr);
    if (opened && opened != ds) {
        node->record.set(QRb(kDsObject, opened));
    }
    if (opened) opened->Release();
    if (!ok) return false;
    node->record.set(QRb(kInitialized, true));
    fill(node);
    notify();
    return true;
}

bool DataSourceTreeModel::uninitialize(Node* node) {
    if (!node || node->type() != ntDataSource) return false;
    if (!Engine::UninitDataSource(node->source())) return false;
    node->record.set(QRb(kInitialized, false));
    node->bold = false;
    node->image = imSourceClosed;
    removeChildren(node);
    notify();
    return true;
}

void DataSourceTreeModel::close(Node* node) {
    if (!node || node->type() != ntDataSource) return;
    if (node->initialized()) Engine::UninitDataSource(node->source());
    Node* parent = node->parent;
    const std::size_t siblings = parent ? parent->children.size() : m_top.size();
    if (siblings > 1 || !parent) {
        removeNode(node);
    } else {
        parent->expanded = false;
        removeChildren(parent);
    }
    notify();
}

bool DataSourceTreeModel::openProvider(Node* node) {
    if (!node || node->type() != ntProvider) return false;
    // The parse names from the outermost enumerator below the root down to the provider.
    std::vector<std::string> names;
    for (Node* n = node; n && n->type() != ntRoot; n = n->parent)
        names.insert(names.begin(), n->textOf(kTableType));
    com::ComPtr<IUnknown> bound;
    for (const std::string& name : names) {
        IUnknown* next = nullptr;
        if (!Engine::GetParsedObject(&next, name.c_str(), bound.get()) || !next) {
            qprintf("\n%s is not currently available.", name.c_str());
            return false;
        }
        bound = com::ComPtr<IUnknown>();
        bound.attach(next);
    }
    QRb record = node->record;
    record.set(QRb(kNodeType, static_cast<int>(ntDataSource)));
    record.set(QRb(kDsObject, bound.get()));
    record.set(QRb(kInitialized, false));
    Node* source = insertNode(node, std::move(record), false);
    source->text = sourceText(bound.get());
    node->expanded = true;
    notify();
    return true;
}

bool DataSourceTreeModel::openDataLinkFile(Node* node, QWidget* parent) {
    if (!node || node->type() != ntDataLinkFile) return false;
    const std::string path = node->textOf(kUdlPath);
    IUnknown* raw = nullptr;
    if (!Engine::UdlOpen(path, &raw) || !raw) {
        const std::string text = "Could not create source from " + path + ".";
        PrintMessage(text.c_str(), true, false, true);
        return false;
    }
    com::ComPtr<IUnknown> ds;
    ds.attach(raw);
    const int show = path.find("\\Access.udl") != std::string::npos ? Engine::eShowDlgFirst
                                                                    : Engine::eShowDlgOnFailure;
    IUnknown* opened = ds.get();
    opened->AddRef();
    HRESULT hr = 0;
    const bool initialized = Engine::InitDataSource(&opened, parent, show, &hr);
    com::ComPtr<IUnknown> source;
    source.attach(opened);
    if (!initialized && hr == DB_E_CANCELED) return false;
    if (!source) {
        const std::string text = "Could not Initialize " + path + ".";
        PrintError(text.c_str());
        return false;
    }
    addDataSourceNode(source.get(), initialized, true);
    return initialized;
}

bool DataSourceTreeModel::editString(Node* node, const std::string& activeConnect) {
    if (!node || !editConnect) return false;
    if (node->type() == ntRoot) {
        std::string connect = activeConnect;
        if (!editConnect(&connect, nullptr, false)) return false;
        com::ComPtr<IUnknown> ds;
        ds.attach(Engine::GetDataSource(connect.c_str()));
        if (!ds) return false;
        Node* added = addDataSourceNode(ds.get(), false, true);
        added->record.set(QRb(kConnect, connect));
        return true;
    }
    if (node->type() != ntDataSource) return false;
    std::string connect = node->textOf(kConnect);
    if (connect.empty()) connect = Engine::GetConnectString(node->source());
    const bool readOnly = node->initialized() || !isTopLevel(node);
    const std::string before = connect;
    if (!editConnect(&connect, node->source(), readOnly)) return false;
    if (readOnly || connect == before) return false;
    com::ComPtr<IUnknown> ds;
    ds.attach(Engine::GetDataSource(connect.c_str()));
    if (!ds) {
        const std::string text =
            "Warning: A data source could not be created using the new string:\n\n" +
            dbprov::connectStringForDisplay(connect) +
            "\n\nThe new string will be retained, but the existing data source is not modified.";
        PrintMessage(text.c_str(), false, true, true);
        node->record.set(QRb(kConnect, connect));
        return false;
    }
    node->record.set(QRb(kDsObject, ds.get()));
    node->record.set(QRb(kConnect, connect));
    node->record.set(QRb(kName, Engine::GetDisplayName(ds.get())));
    node->text = sourceText(ds.get());
    notify();
    return true;
}

bool DataSourceTreeModel::udlSave(Node* node, QWidget* parent, std::string* path) {
    if (!node || node->type() != ntDataSource) return false;
    const std::string name =
        std::filesystem::path(Engine::GetDisplayName(node->source())).stem().string() + ".udl";
    std::string connect;
    return Engine::UdlSave(node->source(), parent, path, name.c_str(), &connect);
}

bool DataSourceTreeModel::udlLoad(QWidget* parent) {
    IUnknown* raw = nullptr;
    std::string path;
    if (!Engine::UdlLoad(&raw, parent, &path) || !raw) {
        // A cancelled choice ends quietly; a chosen file that is no data link file says why.
        if (!path.empty()) {
            qOleDbSetError(E_FAIL, nullptr);
            PrintError(ghrqOleDbError, ("Could not create source from " + path + ".").c_str());
        }
        return false;
    }
    com::ComPtr<IUnknown> ds;
    ds.attach(raw);
    Node* node = addDataSourceNode(ds.get(), false, true);
    node->record.set(QRb(kName, path));
    node->text = textOfNew(*node);
    notify();
    return true;
}

bool DataSourceTreeModel::createDatabase(Node* node, QWidget* parent,
                                         const std::string& templateFolder) {
    if (!isEnabled(cmdCreateDatabase, node)) return false;
    com::ComPtr<IUnknown> ds;
    if (node->type() == ntDataLinkFile) {
        IUnknown* raw = nullptr;
        if (!Engine::UdlOpen(node->textOf(kUdlPath), &raw) || !raw) return false;
        ds.attach(raw);
    } else {
        ds = com::ComPtr<IUnknown>(node->source());
    }
    if (refusedAsAccess(ds.get()) ||
        !Engine::CreateDatabase(ds.get(), parent, templateFolder.c_str()))
        return false;
    Engine::UninitDataSource(ds.get());
    node->text = sourceText(ds.get());
    if (node->type() == ntDataLinkFile) {
        addDataSourceNode(ds.get(), false, true);
    } else {
        node->record.set(QRb(kName, Engine::GetDisplayName(ds.get())));
        m_selected = node;
    }
    notify();
    return true;
}

bool DataSourceTreeModel::destroyDatabase(Node* node) {
    if (!isEnabled(cmdDestroyDatabase, node) || !node->source()) return false;
    if (refusedAsAccess(node->source())) return false;
    if (!ask || !ask("WARNING: This is not a Drop Table, it is a DROP DATABASE!\nMost providers do "
                     "not support this feature.\n\nDestroy Database?"))
        return false;
    if (!Engine::DestroyDatabase(node->source())) return false;
    uninitialize(node);
    return true;
}

bool DataSourceTreeModel::dropTable(Node* node) {
    if (!isEnabled(cmdDropTable, node)) return false;
    if (refusedAsAccess(node->parent->source())) return false;
    const std::string name = node->textOf(kName);
    if (!ask || !ask("Drop (" + name + ") ?")) return false;
    IUnknown* ds = node->parent->source();
    if (!Engine::DropTable(ds, name, false)) return false;
    if (isExcelSource(ds) && !name.empty() && name.back() == '$') {
        PrintMessage("Worksheets are emptied, but not removed.", true, false, true);
        return true;
    }
    removeNode(node);
    notify();
    return true;
}

std::string DataSourceTreeModel::information(Node* node) {
    if (!isEnabled(cmdInformation, node)) return {};
    constexpr DBCOLUMNFLAGS kIsLong = 0x80, kIsFixed = 0x10, kAutoIncrement = 0x40000000,
                            kUnique = 0x80000000, kBest = 0x08000000;
    std::vector<DBTYPE> types;
    std::vector<std::string> names, localNames, createParams;
    std::vector<DBCOLUMNFLAGS> flags;
    std::vector<std::uint32_t> sizes;
    Engine::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &createParams,
                         node->source());
    std::string text = qOleDbGetClassId(node->source()) + "\n\nProvider Column Types:";
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string line = names[i];
        if (i < localNames.size() && !localNames[i].empty() && localNames[i] != names[i])
            line += " (" + localNames[i] + ")";
        if (i < types.size())
            if (const char* oledb = qdbuNameOfOleDbType(types[i], true))
                line += std::string(" (") + oledb + ")";
        if (i < sizes.size() && sizes[i] != 0) line += " (size " + std::to_string(sizes[i]) + ")";
        const DBCOLUMNFLAGS f = i < flags.size() ? flags[i] : 0;
        if (f & kIsLong) line += " (islong)";
        if (f & kIsFixed) line += " (isfixedlength)";
        if (f & kAutoIncrement) line += " (isautoincriment)";
        if (f & kUnique) line += " (isunique)";
        if (i < createParams.size() && !createParams[i].empty())
            line += " (" + createParams[i] + ")";
        if (f & kBest) line += " (best)";
        PrintMessage(line.c_str(), true, false, true);
        text += "\n" + line;
    }
    PrintMessage("Provider Information", true, false, true);
    return text;
}

std::string& DataSourceTreeModel::lastSql() {
    static std::string text;
    return text;
}

bool DataSourceTreeModel::sqlExecute(Node* node, const std::string& sql) {
    if (!isEnabled(cmdSqlExecute, node) || sql.empty()) return false;
    lastSql() = sql;
    if (changesData(sql) && refusedAsAccess(node->source())) return false;
    std::string output;
    const bool ran = Engine::Execute(node->source(), sql, &output, true, false);
    if (ran) {
        const std::string text = "Sql: " + sql + ".";
        PrintMessage(text.c_str(), true, false, true);
    } else {
        const std::string text = "Failed to Execute: " + sql;
        PrintError(text.c_str());
    }
    if (!output.empty()) PrintMessage(output.c_str(), true, false, true);
    return ran;
}

// ---- Opening tables and queries --------------------------------------------------------

bool DataSourceTreeModel::isRowsetTable(const Node* node) {
    return node && node->type() == ntTable && node->textOf(kTableType) == "SIMPLE" &&
           node->textOf(kName) == "Rowset";
}

bool DataSourceTreeModel::editQuery(Node* node) {
    if (!node || node->type() != ntQuery || !editSql) return false;
    std::string sql = node->textOf(kText);
    if (sql.empty()) {
        const Node* owner = ownerSource(node);
        sql =
            owner && isExcelSource(owner->source()) ? "SELECT * FROM [Sheet1$]" : "SELECT * FROM ";
    }
    if (!editSql(&sql) || sql.empty()) return false;
    node->record.set(QRb(kText, sql));
    setNodeLabel(node, "Query", sql);
    return true;
}

bool DataSourceTreeModel::chooseRowsetFile(Node* node) {
    if (!node || node->type() != ntTable || node->textOf(kTableType) != "SIMPLE" || !chooseFile)
        return false;
    std::string path = node->textOf(kName);
    if (path == "Rowset") path.clear();
    if (!chooseFile(&path) || path.empty()) return false;
    node->record.set(QRb(kName, path));
    setNodeLabel(node, "SIMPLE", path);
    return true;
}

bool DataSourceTreeModel::openTable(Node* node, const std::function<bool()>& openGrid) {
    if (!node || (node->type() != ntTable && node->type() != ntQuery)) return false;
    Node* owner = node->parent;
    if (!owner || owner->type() != ntDataSource || !owner->source()) return false;
    if (node->type() == ntQuery && node->textOf(kText).empty() && !editQuery(node)) return false;
    if (isRowsetTable(node) && !chooseRowsetFile(node)) return false;
    const bool wasInitialized = owner->initialized();
    if (!wasInitialized) {
        IUnknown* ds = owner->source();
        ds->AddRef();
        HRESULT hr = 0;
        const bool ok = Engine::InitDataSource(&ds, nullptr, Engine::eShowDlgOnFailure, &hr);
        if (ds && ds != owner->source()) owner->record.set(QRb(kDsObject, ds));
        if (ds) ds->Release();
        if (!ok) return false;
        owner->record.set(QRb(kInitialized, true));
    }
    m_selected = node;
    const bool made = openGrid && openGrid();
    if (!wasInitialized && Engine::UninitDataSource(owner->source()))
        owner->record.set(QRb(kInitialized, false));
    return made;
}

bool DataSourceTreeModel::linkOfNode(const Node* node, TableLink* link) {
    if (!node || !link) return false;
    *link = TableLink();
    const int type = node->type();
    if (type != ntTable && type != ntQuery) return true;
    const Node* owner = ownerSource(node);
    if (!owner || !owner->source()) return false;
    link->ds = owner->source();
    link->initialized = owner->initialized();
    link->connect = owner->textOf(kConnect);
    if (link->connect.empty()) link->connect = Engine::GetConnectString(link->ds);
    link->table = node->textOf(kName);
    link->sql = node->textOf(kText);
    link->nativeTypes = node->textOf(kNativeTypes);
    link->tableFlag = type == ntQuery ? 1 : 0;
    return true;
}

// ---- Table definition ------------------------------------------------------------------

namespace {

constexpr int kTypeName = 432;
constexpr int kOrdinal = 90;

// Providers that cannot hold a table without columns.
bool requiresColumn() {
    return qOleDbProvider::m_bpexExcel || qOleDbProvider::m_bpexVfp || qOleDbProvider::m_bpexSql;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "|" : "") + parts[i];
    return out;
}

// The Type Names (432) of the columns, joined by "|"; empty when no column has one.
std::string typeNamesOf(const QRbl& columns) {
    std::vector<std::string> names;
    bool any = false;
    for (int i = 0; i < columns.count(); ++i) {
        const QRb value = columns.getat(i).find(kTypeName);
        const char* name = static_cast<const char*>(value);
        names.emplace_back(name ? name : "");
        any = any || (name && *name);
    }
    return any ? joined(names) : std::string();
}

std::vector<std::string> splitBars(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

} // namespace

int& DataSourceTreeModel::tableCounter() {
    static int next = 1;
    return next;
}

bool DataSourceTreeModel::addTable(Node* source) {
    if (!isEnabled(cmdAddTable, source) || !editColumns) return false;
    IUnknown* ds = source->source();
    if (refusedAsAccess(ds)) return false;
    qOleDbProvider::ClearExceptions();
    qOleDbProvider::SetExceptions(ds);
    QRbl types;
    Engine::GetDataTypes(&types, ds, false);
    std::string name = "Table" + std::to_string(tableCounter());
    QRbl columns;
    for (;;) {
        if (!editColumns(&columns, &name, types, requiresColumn(), false)) return false;
        const bool taken = std::any_of(
            source->children.begin(), source->children.end(), [&name](const auto& child) {
                return child->type() == ntTable && lowered(child->textOf(kName)) == lowered(name);
            });
        if (taken) {
            if (!ask || !ask("Table (" + name + ") already exists.\n\nChange name?")) return false;
            continue;
        }
        Engine::eUpdateFlag flags = Engine::eUpdateCreateTable;
        std::vector<std::string> nativeTypes;
        gsqOleDbErrorMessage.clear();
        if (Engine::CreateTable(ds, name, columns, &flags, false, &nativeTypes)) {
            QRb record(kNodeType, static_cast<int>(ntTable));
            record.append(QRb(kTableType, "TABLE"));
            record.append(QRb(kName, name));
            record.append(QRb(kNativeTypes, joined(nativeTypes)));
            insertNode(source, std::move(record), true);
            source->expanded = true;
            ++tableCounter();
            notify();
            return true;
        }
        if (gsqOleDbErrorMessage.empty() || !ask ||
            !ask(gsqOleDbErrorMessage + "\n\nAdjust column type(s)?"))
            return false;
    }
}

bool DataSourceTreeModel::tableColumns(const Node* table, QRbl* columns,
                                       bool nativeTypeNames) const {
    const Node* owner = ownerSource(table);
    if (!owner || !owner->source()) return false;
    QRbl header;
    if (!Engine::GetTable(nullptr, &header, owner->source(), table->textOf(kName), nullptr, 0))
        return false;
    SetColumnDefaults(&header);
    const std::string native = nativeTypeNames ? table->textOf(kNativeTypes) : std::string();
    if (!native.empty()) {
        const std::vector<std::string> fields = splitBars(native);
        std::size_t next = 0;
        for (int i = 0; i < header.count() && next < fields.size(); ++i) {
            QRb column = header.getat(i);
            if (static_cast<int>(column.find(kOrdinal)) < 1) continue; // not a data column
            column.set(QRb(fields[next++]), kTypeName);
            header.setat(i, column);
        }
    }
    *columns = std::move(header);
    return true;
}

bool DataSourceTreeModel::editTableColumns(Node* table) {
    if (!isEnabled(cmdEditColumns, table) || !editColumns) return false;
    IUnknown* ds = table->parent->source();
    if (refusedAsAccess(ds)) return false;
    const std::string name = table->textOf(kName);
    QRbl original;
    if (!tableColumns(table, &original, false)) return false;
    qOleDbProvider::ClearExceptions();
    qOleDbProvider::SetExceptions(ds);
    QRbl types;
    Engine::GetDataTypes(&types, ds, false);
    QRbl columns = original;
    auto keepTypeNames = [table](const QRbl& shown) {
        const std::string names = typeNamesOf(shown);
        if (names.empty())
            table->record.del(kNativeTypes);
        else
            table->record.set(QRb(names), kNativeTypes);
    };
    for (;;) {
        if (!editColumns(&columns, nullptr, types, requiresColumn(), false) || columns == original)
            return false;
        QRbl prepared = columns;
        Engine::PrepareColumnForWrite(&prepared, false);
        gsqOleDbErrorMessage.clear();
        constexpr Engine::eUpdateFlag kReplaceColumns = 0x140010;
        if (Engine::TableSetColumns(ds, name, prepared, kReplaceColumns, nullptr, true)) {
            keepTypeNames(columns);
            notify();
            return true;
        }
        std::string question = gsqOleDbErrorMessage;
        if (qOleDbProvider::m_bpexExcel && qOleDbProvider::m_bpexNamedColumns)
            question += "\n\nNote: Populated worksheets may require selecting Create Table once "
                        "in the File/Data Link/Advanced dialog.";
        if (!ask || !ask(question + "\n\nAdjust column type(s)?")) {
            keepTypeNames(columns);
            notify();
            return false;
        }
    }
}

bool DataSourceTreeModel::showTableColumns(Node* table) {
    if (!table || table->type() != ntTable || !editColumns) return false;
    QRbl columns;
    if (!tableColumns(table, &columns, true)) return false;
    editColumns(&columns, nullptr, QRbl(), false, true);
    return false;
}

} // namespace oledbagent

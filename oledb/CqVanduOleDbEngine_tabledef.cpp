// The engine's table-definition commands (create, set columns, add indexes, drop), called by the
// OLE DB agent when it writes a grid to a table and from its data source tree. They use the
// session's ITableDefinition/IIndexDefinition when offered, else one fixed SQL form run by
// Execute; names in that SQL are quoted (a name holding the quote is refused), and each change
// runs in the session's local transaction where there is one. UI thread only.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/columns/column_types.h"
#include "core/services/messages.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/text/fn_paths.h"
#include "oledb/qOleDbColumndesc.h"
#include "oledb/qOleDbDBID.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbIndex.h"
#include "oledb/qOleDbTypeInfo.h"
#include "oledb/qdbuPrintProperties.h"
#include "oledb/write/write_common.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/fw/message_box.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <strings.h>

namespace {

using Engine = CqVanduOleDbEngine;

enum : short {
    kName = colcode::Name,
    kType = colcode::Type,
    kOrdinal = colcode::Ordinal,
    kTypeName = colcode::TypeName,
    kIndexTable = colcode::BaseTable,
    kIndexName = colcode::IndexName,
    kUnique = colcode::Unique,
    kKeyColumn = colcode::KeyColumn,
};

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string textOf(const QRb& d, short code) {
    return d.bfind(code) ? static_cast<std::string>(d.find(code)) : std::string();
}

long ordinalOf(const QRb& d) {
    return d.bfind(kOrdinal) ? static_cast<long>(d.find(kOrdinal)) : -1;
}

// A DBKIND_NAME identifier that owns its wide name.
class NameId {
public:
    explicit NameId(const std::string& name) : m_name(com::Utf8ToUtf16(name)) {
        m_id.eKind = DBKIND_NAME;
        m_id.uName.pwszName = m_name.data();
    }
    DBID* get() { return &m_id; }

private:
    std::u16string m_name;
    DBID m_id{};
};

// A column identifier made by qOleDbRbToDBID, freed when it goes.
class ColumnId {
public:
    explicit ColumnId(const QRb& column) { qOleDbRbToDBID(&m_id, column); }
    ~ColumnId() { qOleDbFreeDBID(&m_id); }
    ColumnId(const ColumnId&) = delete;
    ColumnId& operator=(const ColumnId&) = delete;
    DBID* get() { return &m_id; }

private:
    DBID m_id{};
};

// The provider's type lists, as GetDataTypes reads them.
struct ProviderTypes {
    std::vector<DBTYPE> types;
    std::vector<std::string> names, localNames;
    std::vector<DBCOLUMNFLAGS> flags;
    std::vector<std::uint32_t> sizes;
    std::vector<std::string> createParams;
    bool read = false;

    void load(IUnknown* ds) {
        if (read) return;
        read = true;
        Engine::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &createParams, ds);
    }
    std::string clause(const QRb& column, std::string* typeText, const std::string& quote) const {
        return qOleDbRbToColumnSql(column, &types, &names, &localNames, &flags, &sizes,
                                   &createParams, typeText, quote);
    }
};

// The name of a column as its identifier carries it (the write name, else the name).
std::string idName(const QRb& column) {
    DBID id{};
    qOleDbRbToDBID(&id, column);
    std::string name =
        (id.eKind == DBKIND_NAME || id.eKind == DBKIND_GUID_NAME) && id.uName.pwszName
            ? com::Utf16ToUtf8(id.uName.pwszName)
            : std::string();
    qOleDbFreeDBID(&id);
    return name;
}

long codeOf(const QRb& d, short code) {
    return d.bfind(code) ? static_cast<long>(d.find(code)) : 0;
}

bool isTextType(long type) {
    return type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
}

// The bytes of an integer type, 0 for other types; unsigned types count one byte more, so that
// only a wider type of either kind holds all their values.
int integerWidth(long type) {
    switch (type) {
    case DBTYPE_I1:
        return 1;
    case DBTYPE_UI1:
    case DBTYPE_I2:
        return 2;
    case DBTYPE_UI2:
    case DBTYPE_I4:
        return 4;
    case DBTYPE_UI4:
    case DBTYPE_I8:
        return 8;
    default:
        return 0;
    }
}

bool isDecimalType(long type) {
    return type == DBTYPE_NUMERIC || type == DBTYPE_DECIMAL || type == DBTYPE_VARNUMERIC;
}

// Whether a decimal column of `next`'s precision and scale holds every value of one of `now`'s:
// no fewer digits before the point and none fewer after it. A precision of 0 sets no limit.
bool decimalKeeps(const QRb& next, const QRb& now) {
    const long nextPrecision = codeOf(next, colcode::Precision);
    const long nowPrecision = codeOf(now, colcode::Precision);
    if (nextPrecision == 0) return true;
    if (nowPrecision == 0) return false;
    const long nextScale = codeOf(next, colcode::Scale), nowScale = codeOf(now, colcode::Scale);
    return nextScale >= nowScale && nextPrecision - nextScale >= nowPrecision - nowScale;
}

// Whether a column changed from `now` to `next` can hold every value it holds: the same type no
// smaller (in size, precision and scale), a text of no smaller size, a wider integer, a text long
// enough for every integer of the type. A size or a decimal precision of 0 sets no limit.
bool keepsValues(const QRb& next, const QRb& now) {
    const long nextType = codeOf(next, kType), nowType = codeOf(now, kType);
    const long nextSize = codeOf(next, colcode::Size), nowSize = codeOf(now, colcode::Size);
    const bool sizeKeeps = nextSize == 0 || (nowSize != 0 && nextSize >= nowSize);
    if (nextType == nowType) {
        if (isDecimalType(nextType)) return decimalKeeps(next, now);
        const bool sized = isTextType(nextType) || nextType == DBTYPE_BYTES;
        return (!sized || sizeKeeps) &&
               codeOf(next, colcode::Precision) >= codeOf(now, colcode::Precision) &&
               codeOf(next, colcode::Scale) >= codeOf(now, colcode::Scale);
    }
    if (isTextType(nextType)) {
        if (isTextType(nowType)) return sizeKeeps;
        const long long digits = IntegerTextLength(static_cast<DBTYPE>(nowType));
        return digits != 0 && (nextSize == 0 || nextSize >= digits);
    }
    const int nextWidth = integerWidth(nextType), nowWidth = integerWidth(nowType);
    return nextWidth && nowWidth && nextWidth >= nowWidth &&
           (nextType != DBTYPE_UI1 || nowType == DBTYPE_UI1);
}

// PostgreSQL keeps the first 63 bytes of a name (its max_identifier_length) and drops the rest
// without a word: a column made under a longer name would exist under another one.
constexpr std::size_t kPostgresNameBytes = 63;

// Whether the source keeps the name whole; reports a name the server would cut.
bool nameFits(IUnknown* ds, const std::string& name, const char* what) {
    if (name.size() <= kPostgresNameBytes || !writeback::isPostgresSource(ds)) return true;
    PrintError(("The " + std::string(what) + " name \"" + MessageValueText(name) + "\" is " +
                std::to_string(name.size()) + " bytes long; PostgreSQL keeps only the first " +
                std::to_string(kPostgresNameBytes) +
                " bytes of a name. Nothing was changed: give the column a shorter name.")
                   .c_str());
    return false;
}

// A PostgreSQL text column is read as a long one with the driver's buffer size (8190), which is
// no bound of the column: made under that size, the copy would refuse longer texts. A long text
// column without a type name is made unbounded there, as it was read.
void unboundWhereLong(IUnknown* ds, std::vector<QRb>* columns) {
    if (!writeback::isPostgresSource(ds)) return;
    for (QRb& d : *columns) {
        const long type = codeOf(d, kType);
        const bool text = type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
        if (text && (codeOf(d, colcode::Flags) & DBCOLUMNFLAGS_ISLONG) &&
            textOf(d, kTypeName).empty())
            d.set(QRb(0L), colcode::Size);
    }
}

// Every name and type name a statement about these columns would carry is usable: names free of
// the quote character and short enough to be kept whole, type names listed by the provider or
// plain. Reports the first that is not.
bool columnsUsable(const std::vector<QRb>& columns, const std::string& quote, IUnknown* ds,
                   ProviderTypes* types, bool checkIdNames) {
    for (const QRb& d : columns) {
        if (!qOleDbQuoteName(nullptr, textOf(d, kName), quote, "column")) return false;
        if (checkIdNames && !qOleDbQuoteName(nullptr, idName(d), quote, "column")) return false;
        if (!nameFits(ds, textOf(d, kName), "column")) return false;
        const std::string typeName = textOf(d, kTypeName);
        if (typeName.empty() || !types) continue;
        types->load(ds);
        if (!qOleDbTypeNameAcceptable(typeName, &types->names)) {
            PrintError(("The type name \"" + typeName + "\" of column \"" + textOf(d, kName) +
                        "\" is not a type of the data source.")
                           .c_str());
            return false;
        }
    }
    return true;
}

template <class I> com::ComPtr<I> queryFrom(IUnknown* object, HRESULT* hr) {
    com::ComPtr<I> out;
    *hr = object->QueryInterface(I::iid, reinterpret_cast<void**>(out.put()));
    return out;
}

// Runs one statement of the SQL form, recorded; only the table's creation and drop are shown in
// the Results page first.
bool runStatement(IUnknown* ds, const std::string& text, bool quiet, bool show = true) {
    if (show) PrintMessage(text.c_str(), false, false, true);
    return Engine::Execute(ds, text, nullptr, true, quiet);
}

// The data source's folder becomes the current directory while a Visual FoxPro table is created
// (its provider resolves table names against it); the old directory comes back on every path.
class VfpDirectory {
public:
    explicit VfpDirectory(IUnknown* ds) {
        if (!qOleDbProvider::m_bpexVfp) return;
        std::error_code ec;
        m_previous = std::filesystem::current_path(ec);
        if (ec) return;
        com::Variant value;
        if (!Engine::GetProperty(&value, ds, eqOleDbPropDataSource, DBPROPSET_DBINIT,
                                 DBPROP_INIT_DATASOURCE) ||
            value.vt != VT_BSTR)
            return;
        std::string path = com::BstrToUtf8(value.bstrVal);
        if (fngetpbe(path, 4).empty()) path += "/";
        const std::string folder = fngetpbe(path, 1);
        if (folder.empty()) return;
        std::filesystem::current_path(folder, ec);
        m_changed = !ec;
    }
    ~VfpDirectory() {
        std::error_code ec;
        if (m_changed) std::filesystem::current_path(m_previous, ec);
    }
    VfpDirectory(const VfpDirectory&) = delete;
    VfpDirectory& operator=(const VfpDirectory&) = delete;

private:
    std::filesystem::path m_previous;
    bool m_changed = false;
};

// The local transaction of a schema change: every statement the change runs, on this session
// or through commands on the same data source, stands or falls together. A provider without
// local transactions runs the steps as they come.
class SchemaTransaction {
public:
    explicit SchemaTransaction(IUnknown* session) {
        qOleDbBeforeSchemaChange();
        com::ComPtr<ITransactionLocal> local;
        if (session &&
            SUCCEEDED(session->QueryInterface(ITransactionLocal::iid,
                                              reinterpret_cast<void**>(local.put()))) &&
            SUCCEEDED(local->StartTransaction(0, 0, nullptr, nullptr)))
            m_transaction = local;
    }
    // Undoes every step when the change did not get to commit (its failure is reported already).
    ~SchemaTransaction() {
        if (m_transaction) m_transaction->Abort(nullptr, false, false);
    }
    SchemaTransaction(const SchemaTransaction&) = delete;
    SchemaTransaction& operator=(const SchemaTransaction&) = delete;
    bool commit() {
        if (!m_transaction) return true;
        const HRESULT hr = m_transaction->Commit(false, 0, 0);
        m_transaction = nullptr;
        if (SUCCEEDED(hr)) return true;
        qOleDbSetError(hr, nullptr);
        PrintError(hr, "The table changes could not be committed.");
        return false;
    }

private:
    com::ComPtr<ITransactionLocal> m_transaction;
};

void reportRefusedProperties(const std::vector<QRb>& columns,
                             const std::vector<DBCOLUMNDESC>& descs) {
    for (size_t i = 0; i < descs.size(); ++i) {
        if (!descs[i].rgPropertySets) continue;
        bool anyError = false;
        const std::string text =
            qdbuSprintProperties(nullptr, descs[i].rgPropertySets[0], true, &anyError);
        const DBPROPSET& set = descs[i].rgPropertySets[0];
        const bool refused =
            std::any_of(set.rgProperties, set.rgProperties + set.cProperties,
                        [](const DBPROP& p) { return p.dwStatus != DBPROPSTATUS_OK; });
        if (refused)
            PrintMessage((textOf(columns[i], kName) + ":" + text + ".").c_str(), true, false, true);
    }
}

void reportBadTypes(IUnknown* ds, const std::vector<QRb>& columns) {
    std::vector<DBTYPE> types;
    Engine::GetDataTypes(&types, nullptr, nullptr, nullptr, nullptr, nullptr, ds);
    for (const QRb& d : columns) {
        const auto type =
            static_cast<DBTYPE>(d.bfind(kType) ? static_cast<long>(d.find(kType)) : 0);
        if (std::find(types.begin(), types.end(), type) != types.end()) continue;
        gsqOleDbErrorMessage = "Column \"" + textOf(d, kName) + "\" type (" +
                               qdbuNameOfOleDbType(type, false) + ") not supported by Provider.";
        PrintError(gsqOleDbErrorMessage.c_str());
    }
}

// The column that is the table's key by itself: its key index makes it unique (the key declared
// with the table, or the primary index made after it). Declared UNIQUE as well, it would get a
// second index over the same column.
void notUniqueBesideTheKey(std::vector<QRb>* data) {
    auto isKey = [](const QRb& d) {
        return d.bfind(kKeyColumn) && static_cast<bool>(d.find(kKeyColumn));
    };
    if (std::count_if(data->begin(), data->end(), isKey) != 1) return;
    for (QRb& d : *data)
        if (isKey(d) && d.bfind(kUnique)) d.set(QRb(kUnique, 0));
}

bool createThroughInterface(ITableDefinition* definition, IUnknown* ds, const std::string& table,
                            const std::vector<QRb>& columns, Engine::eUpdateFlag* pFlags,
                            std::vector<std::string>* pTypeNames) {
    std::vector<DBCOLUMNDESC> descs(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string typeName;
        qOleDbRbToColumndesc(&descs[i], columns[i], &typeName);
        if (pTypeNames) pTypeNames->push_back(typeName);
    }
    bool result = false;
    {
        VfpDirectory directory(ds);
        PrintfMessage("Creating table \"%s\" with %d columns.", table.c_str(),
                      static_cast<int>(columns.size()));
        NameId tableId(table);
        const HRESULT hr =
            definition->CreateTable(nullptr, tableId.get(), descs.size(), descs.data(), GUID_NULL,
                                    0, nullptr, nullptr, nullptr);
        if (hr == S_OK) {
            if (pFlags) *pFlags |= Engine::eUpdateCreateTable;
            result = true;
        } else if (SUCCEEDED(hr)) {
            reportRefusedProperties(columns, descs);
            PrintMessage(("Creating table \"" + table + "\".").c_str(), true, false, true);
            result = true;
        } else if (hr == DB_E_DUPLICATETABLEID) {
            result = true;
        } else {
            qOleDbSetError(hr, nullptr);
            if (hr == DB_E_BADTABLEID && table.empty())
                PrintError("Please assign a Table Name in File/Data Link... dialog.");
            PrintError(hr, "Could not CreateTable.");
            if (hr == DB_E_BADTYPE) reportBadTypes(ds, columns);
        }
    }
    for (DBCOLUMNDESC& d : descs)
        qOleDbFreeColumndesc(&d);
    return result;
}

bool createThroughSql(IUnknown* ds, const std::string& quotedTable, const std::vector<QRb>& columns,
                      const std::string& quote, ProviderTypes& types,
                      std::vector<std::string>* pTypeNames) {
    types.load(ds);
    std::string text = "CREATE TABLE " + quotedTable + " ";
    if (!columns.empty()) {
        text += "(";
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string typeText;
            if (i) text += ", ";
            text += types.clause(columns[i], &typeText, quote);
            if (pTypeNames) pTypeNames->push_back(typeText);
        }
        text += ")";
    }
    PrintMessage(text.c_str(), false, false, true);
    std::string output;
    return Engine::Execute(ds, text, &output, true, false);
}

bool tableExists(IUnknown* ds, const std::string& table, bool* exists) {
    QRbl tables;
    if (!Engine::GetTables(&tables, ds)) return false;
    *exists = false;
    for (int i = 0; i < tables.count(); ++i)
        if (equalsNoCase(textOf(tables.getatk(i), kName), table)) *exists = true;
    return true;
}

// The external column list of a table, with its key and index information.
bool readExternalColumns(IUnknown* ds, const std::string& table, QRbl* external) {
    com::ComPtr<IUnknown> session;
    if (!Engine::CreateSession(ds, session.put())) return false;
    com::ComPtr<IUnknown> rowset;
    if (!Engine::getTableRowset(rowset.put(), session.get(), table, false)) return false;
    if (!qOleDbGetTable(nullptr, external, rowset.get(), session.get(), table.c_str(), nullptr, 0,
                        true)) {
        PrintError("Could not retrieve table columns");
        return false;
    }
    return true;
}

std::vector<QRb> elementsOf(const QRbl& list) {
    std::vector<QRb> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.getatk(i));
    return out;
}

bool isEditableColumn(const QRb& d, Engine::eUpdateFlag flags) {
    long ordinal = -1;
    return qOleDbColumnInfo(&ordinal, nullptr, nullptr, d, flags) && ordinal != 0;
}

std::string indexStatement(const std::string& name, const std::string& quotedTable,
                           unsigned long count, const DBINDEXCOLUMNDESC* columns,
                           const DBPROPSET& properties, const std::string& quote);

// The table's indexes that name the column: a source drops them with the column.
std::vector<std::string> indexesNaming(const QRbl& external, const QRb& column) {
    std::vector<std::string> names, naming;
    qOleDbIndexNames(&names, external);
    for (const std::string& name : names) {
        int n = 0;
        if (qOleDbIndexName(&n, nullptr, nullptr, nullptr, nullptr, nullptr, name, column))
            naming.push_back(name);
    }
    return naming;
}

// Makes again, as the table had them, the indexes that went with the columns replaced; an index
// the source kept is left as it is.
bool remakeIndexes(IUnknown* ds, ITableDefinition* tableDefinition, const std::string& table,
                   const std::string& quotedTable, const QRbl& external,
                   std::vector<std::string> names, const std::string& quote) {
    if (names.empty()) return true;
    QRbl listed;
    if (Engine::GetIndexes(&listed, ds, table))
        for (int i = 0; i < listed.count(); ++i) {
            const QRb index = listed.getatk(i);
            if (textOf(index, kIndexTable) != table) continue;
            const std::string existing = textOf(index, kIndexName);
            std::erase_if(names, [&](const std::string& n) { return equalsNoCase(n, existing); });
        }
    HRESULT hr = S_OK;
    auto definition = tableDefinition ? queryFrom<IIndexDefinition>(tableDefinition, &hr)
                                      : com::ComPtr<IIndexDefinition>();
    for (const std::string& name : names) {
        if (!qOleDbQuoteName(nullptr, name, quote, "index")) return false;
        PrintMessage(("Creating index \"" + name + "\" again.").c_str(), true, false, true);
        DBID indexId{};
        unsigned long count = 0;
        DBINDEXCOLUMNDESC* indexColumns = nullptr;
        DBPROPSET properties{};
        if (!qOleDbRblToIndex(&indexId, &count, &indexColumns, &properties, name.c_str(), external))
            return false;
        bool ok = true;
        if (definition) {
            NameId tableId(table);
            hr = definition->CreateIndex(tableId.get(), &indexId, count, indexColumns, 1,
                                         &properties, nullptr);
            if (FAILED(hr)) {
                qOleDbSetError(hr, nullptr);
                PrintError(hr,
                           ("Could not IndexDefinition::CreateIndex \"" + name + "\".").c_str());
                ok = false;
            }
        } else {
            ok = runStatement(
                ds, indexStatement(name, quotedTable, count, indexColumns, properties, quote),
                false, false);
        }
        qOleDbFreeIndex(&indexId, &count, &indexColumns, &properties);
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool CqVanduOleDbEngine::DropTable(IUnknown* pDs, const std::string& table, bool ignoreFailure) {
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    HRESULT hr = S_OK;
    auto definition = queryFrom<ITableDefinition>(session.get(), &hr);
    if (definition) {
        NameId tableId(table);
        hr = definition->DropTable(tableId.get());
        if (FAILED(hr)) qOleDbSetError(hr, nullptr);
    } else {
        hr = S_OK;
        std::string quoted;
        if (!qOleDbQuoteName(&quoted, table, qOleDbQuoteChar(pDs), "table")) return false;
        if (!runStatement(pDs, "DROP TABLE " + quoted, ignoreFailure))
            hr = FAILED(ghrqOleDbError) ? ghrqOleDbError : E_FAIL;
    }
    if (FAILED(hr) && !ignoreFailure) {
        PrintError(hr, "Could not Drop Table.");
        return false;
    }
    return true;
}

bool CqVanduOleDbEngine::CreateTable(IUnknown* pDs, const std::string& table, const QRbl& columns,
                                     eUpdateFlag* pFlags, bool,
                                     std::vector<std::string>* pTypeNames) {
    const eUpdateFlag incoming = pFlags ? *pFlags : 0;
    if (pTypeNames) pTypeNames->clear();

    std::vector<unsigned> order;
    if (!CqVanduRblUtil::ColumnDataOrdinals(&order, columns)) return false;
    std::vector<QRb> data;
    for (unsigned position : order)
        data.push_back(columns.getatk(static_cast<int>(position)));
    notUniqueBesideTheKey(&data);

    const std::string quote = qOleDbQuoteChar(pDs);
    std::string quotedTable;
    if (!qOleDbQuoteName(&quotedTable, table, quote, "table")) return false;
    if (!(incoming & eUpdateCreateTable)) {
        bool exists = false;
        if (!tableExists(pDs, table, &exists)) return false;
        if (exists) return true;
    }
    // Checked only when a table is to be made: an existing table is used as it stands.
    ProviderTypes types;
    if (!columnsUsable(data, quote, pDs, &types, false)) return false;
    unboundWhereLong(pDs, &data);

    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    // Dropping the old table and creating the new one stand or fall together: a table that
    // cannot be created again keeps its rows.
    SchemaTransaction transaction(session.get());
    if ((incoming & eUpdateCreateTable) && !DropTable(pDs, table, true)) return false;

    HRESULT hr = S_OK;
    auto definition = queryFrom<ITableDefinition>(session.get(), &hr);
    bool created = false;
    if (definition) {
        created = createThroughInterface(definition.get(), pDs, table, data, pFlags, pTypeNames);
    } else if (hr != E_NOINTERFACE) {
        qOleDbSetError(hr, nullptr);
        PrintError(hr, "ITableDefinition is not available.");
    } else {
        created = createThroughSql(pDs, quotedTable, data, quote, types, pTypeNames);
    }
    return created && transaction.commit();
}

bool CqVanduOleDbEngine::TableSetColumns(IUnknown* pDs, const std::string& table,
                                         const QRbl& columns, eUpdateFlag flags,
                                         const char* keyName, bool confirm) {
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    const bool replaceModified = (flags & eUpdateReplaceModified) && !(flags & eUpdateCreateTable);

    QRbl external;
    if (!readExternalColumns(pDs, table, &external)) return false;

    std::vector<int> localKeys, externalKeys;
    if (!chooseKeys(&localKeys, &externalKeys, columns, external, flags, keyName, true)) {
        const char* kind = CqVanduPropDesc::Desc(m_apfdUpdateKey, static_cast<int>(flags & 31));
        PrintError(("Could not identify key columns (" +
                    std::string(kind && *kind ? kind : "<Automatic>") +
                    ").  Please identify a key, or select \"Natural Order\" in the Data Link "
                    "dialog.")
                       .c_str());
        return false;
    }

    const std::vector<QRb> local = elementsOf(columns);
    const std::vector<QRb> ext = elementsOf(external);
    std::vector<int> addList, dropList;
    std::vector<std::pair<int, int>> keptList; // (local, external): replaced with their values
    std::vector<int> replacedIndexes;          // external columns replaced: their indexes return
    for (size_t i = 0; i < local.size(); ++i) {
        const QRb& d = local[i];
        if (!isEditableColumn(d, flags)) continue;
        const int e = matchColumn(d, external, 0);
        if (e < 0) {
            const int sameOrdinal = matchColumnOrd(d, external);
            if (sameOrdinal >= 0) {
                PrintError(("Columns \"" + textOf(d, kName) + "\" and \"" +
                            textOf(ext[static_cast<size_t>(sameOrdinal)], kName) +
                            "\"(External) have reserved the same Ordinal (" +
                            std::to_string(ordinalOf(d)) + ").")
                               .c_str());
                return false;
            }
            const int sameName = matchColumnName(d, external, 0);
            if (sameName >= 0) {
                PrintError(("Different Ordinals, \"" + std::to_string(ordinalOf(d)) + "\" and \"" +
                            std::to_string(ordinalOf(ext[size_t(sameName)])) +
                            "\"(External), have been reserved for column \"" + textOf(d, kName) +
                            "\".")
                               .c_str());
                return false;
            }
            addList.push_back(static_cast<int>(i));
            continue;
        }
        if (qOleDbColumndescEqual(d, ext[static_cast<size_t>(e)])) continue;
        const bool isKey =
            std::find(localKeys.begin(), localKeys.end(), static_cast<int>(i)) != localKeys.end();
        if (!replaceModified || isKey) continue; // the difference stays
        // A column whose values the new one can hold takes them across; any other change is
        // made only when the user agrees to lose them (no one to ask: it is not made).
        if (keepsValues(d, ext[static_cast<size_t>(e)])) {
            keptList.emplace_back(static_cast<int>(i), e);
            replacedIndexes.push_back(e);
            continue;
        }
        if (confirm && AfxMessageBox("Modified column (" + textOf(d, kName) +
                                         ") will lose existing data.\nContinue?",
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            // Said where no one saw the question (a script's Write Data) and to the dialog that
            // offers to adjust the types.
            gsqOleDbErrorMessage = "Nothing was changed: modified column (" + textOf(d, kName) +
                                   ") would lose existing data.";
            PrintError(gsqOleDbErrorMessage.c_str());
            return false;
        }
        addList.push_back(static_cast<int>(i));
        dropList.push_back(e);
        replacedIndexes.push_back(e);
    }
    if (flags & eUpdateDropUnmatched) {
        for (size_t e = 0; e < ext.size(); ++e)
            if (isEditableColumn(ext[e], flags) && matchColumn(ext[e], columns, 0) < 0)
                dropList.push_back(static_cast<int>(e));
    }
    if (addList.empty() && dropList.empty() && keptList.empty()) return true;

    HRESULT hr = S_OK;
    auto definition = queryFrom<ITableDefinition>(session.get(), &hr);
    const std::string quote = qOleDbQuoteChar(pDs);
    std::string quotedTable;
    ProviderTypes types;
    std::vector<QRb> changed;
    for (int e : dropList)
        changed.push_back(ext[static_cast<size_t>(e)]);
    for (int i : addList)
        changed.push_back(local[static_cast<size_t>(i)]);
    for (const auto& [i, e] : keptList) {
        changed.push_back(local[static_cast<size_t>(i)]);
        changed.push_back(ext[static_cast<size_t>(e)]);
    }
    if (!qOleDbQuoteName(&quotedTable, table, quote, "table") ||
        !columnsUsable(changed, quote, pDs, &types, !definition))
        return false;
    // The values are copied by statements, which name the columns as their identifiers do.
    for (const auto& [i, e] : keptList)
        for (const QRb* d : {&local[static_cast<size_t>(i)], &ext[static_cast<size_t>(e)]})
            if (!qOleDbQuoteName(nullptr, idName(*d), quote, "column")) return false;

    // A replaced column is dropped and added again: both steps, and every other change, stand or
    // fall together, so a failing addition never leaves a column's data dropped.
    SchemaTransaction transaction(session.get());
    NameId tableId(table);
    if (!dropList.empty()) {
        PrintfMessage("Dropping %d Columns.", static_cast<int>(dropList.size()));
        for (int e : dropList) {
            const QRb& d = ext[static_cast<size_t>(e)];
            if (definition) {
                ColumnId columnId(d);
                hr = definition->DropColumn(tableId.get(), columnId.get());
                if (FAILED(hr)) {
                    qOleDbSetError(hr, nullptr);
                    PrintError(hr, "ITableDefinition::DropColumn failed.");
                    return false;
                }
            } else if (!runStatement(
                           pDs, "ALTER TABLE " + quotedTable + " DROP " + quote + idName(d) + quote,
                           false, false)) {
                return false;
            }
        }
    }
    if (!definition) types.load(pDs);
    // Adds `column` through the provider's table definition, or with ALTER TABLE; a failure
    // names the column as the user knows it (`shown`).
    auto addColumn = [&](const QRb& column, const QRb& shown) {
        if (!definition)
            return runStatement(
                pDs, "ALTER TABLE " + quotedTable + " ADD " + types.clause(column, nullptr, quote),
                false, false);
        DBCOLUMNDESC desc;
        qOleDbRbToColumndesc(&desc, column, nullptr);
        hr = definition->AddColumn(tableId.get(), &desc, nullptr);
        qOleDbFreeColumndesc(&desc);
        if (SUCCEEDED(hr)) return true;
        qOleDbSetError(hr, nullptr);
        PrintError(hr, ("ITableDefinition::AddColumn failed attempting to add \"" +
                        textOf(shown, kName) + "\".")
                           .c_str());
        return false;
    };
    if (!addList.empty()) {
        PrintfMessage("\nAdding %d columns.", static_cast<int>(addList.size()));
        for (int i : addList) {
            std::vector<QRb> made{local[static_cast<size_t>(i)]};
            unboundWhereLong(pDs, &made);
            if (!addColumn(made.front(), made.front())) return false;
        }
    }
    // A column replaced with its values: the new one is added under a name of its own, takes
    // the values, and takes the name once the old one is gone.
    if (!keptList.empty())
        PrintfMessage("\nReplacing %d columns with their values.",
                      static_cast<int>(keptList.size()));
    for (const auto& [i, e] : keptList) {
        const QRb& d = local[static_cast<size_t>(i)];
        const QRb& old = ext[static_cast<size_t>(e)];
        const std::string name = idName(d);
        const std::string oldName = idName(old);
        std::string temporary = "kelvo_new_" + name;
        while (std::any_of(ext.begin(), ext.end(),
                           [&](const QRb& x) { return equalsNoCase(idName(x), temporary); }))
            temporary += "_";
        QRb renamed = d;
        renamed.set(QRb(kName, temporary));
        renamed.set(QRb(colcode::WriteName, temporary));
        if (!addColumn(renamed, d)) return false;
        if (!runStatement(pDs,
                          "UPDATE " + quotedTable + " SET " + quote + temporary + quote + " = " +
                              quote + oldName + quote,
                          false, false))
            return false;
        if (definition) {
            ColumnId columnId(old);
            hr = definition->DropColumn(tableId.get(), columnId.get());
            if (FAILED(hr)) {
                qOleDbSetError(hr, nullptr);
                PrintError(hr, "ITableDefinition::DropColumn failed.");
                return false;
            }
        } else if (!runStatement(pDs,
                                 "ALTER TABLE " + quotedTable + " DROP " + quote + oldName + quote,
                                 false, false)) {
            return false;
        }
        if (!runStatement(pDs,
                          "ALTER TABLE " + quotedTable + " RENAME COLUMN " + quote + temporary +
                              quote + " TO " + quote + name + quote,
                          false, false))
            return false;
    }
    // A replaced column's indexes went with the old column; those over a column dropped for good
    // stay gone.
    std::vector<std::string> lostIndexes, goneIndexes;
    for (int e : dropList)
        if (std::find(replacedIndexes.begin(), replacedIndexes.end(), e) == replacedIndexes.end())
            for (const std::string& name : indexesNaming(external, ext[static_cast<size_t>(e)]))
                goneIndexes.push_back(name);
    for (int e : replacedIndexes)
        for (const std::string& name : indexesNaming(external, ext[static_cast<size_t>(e)]))
            if (std::find(lostIndexes.begin(), lostIndexes.end(), name) == lostIndexes.end() &&
                std::find(goneIndexes.begin(), goneIndexes.end(), name) == goneIndexes.end())
                lostIndexes.push_back(name);
    if (!remakeIndexes(pDs, definition.get(), table, quotedTable, external, lostIndexes, quote))
        return false;
    return transaction.commit();
}

namespace {

// Drops the named indexes before they are made again; failures are reported and passed over.
std::vector<std::string> dropIndexes(IUnknown* ds, IIndexDefinition* definition,
                                     const std::string& table, const std::string& quotedTable,
                                     const std::vector<std::string>& names,
                                     const std::string& quote) {
    std::vector<std::string> dropped;
    for (const std::string& name : names) {
        HRESULT hr = S_OK;
        if (definition) {
            NameId tableId(table), indexId(name);
            hr = definition->DropIndex(tableId.get(), indexId.get());
        } else {
            const std::string text =
                qOleDbProvider::m_bpexMySql && equalsNoCase(name, "PRIMARY")
                    ? "ALTER TABLE " + quotedTable + " DROP PRIMARY KEY"
                    : "DROP INDEX " + quote + name + quote + " ON " + quotedTable;
            if (!runStatement(ds, text, true, false))
                hr = FAILED(ghrqOleDbError) ? ghrqOleDbError : E_FAIL;
        }
        if (SUCCEEDED(hr)) dropped.push_back(name);
        if (FAILED(hr) && hr != DB_E_NOINDEX) {
            qOleDbSetError(hr, nullptr);
            PrintMessage(
                ("Continuing after failing to drop index.  " + gsqOleDbErrorMessage).c_str(), false,
                false, true);
        }
    }
    return dropped;
}

// The SQL form of one index: CREATE [UNIQUE] INDEX, or MySQL's primary key clause.
std::string indexStatement(const std::string& name, const std::string& quotedTable,
                           unsigned long count, const DBINDEXCOLUMNDESC* columns,
                           const DBPROPSET& properties, const std::string& quote) {
    bool unique = false, primary = false;
    for (ULONG i = 0; i < properties.cProperties; ++i) {
        const DBPROP& p = properties.rgProperties[i];
        const bool on = p.vValue.vt == VT_BOOL && p.vValue.boolVal != 0;
        if (p.dwPropertyID == DBPROP_INDEX_UNIQUE) unique = unique || on;
        if (p.dwPropertyID == DBPROP_INDEX_PRIMARYKEY) primary = primary || on;
    }
    std::string columnText;
    for (unsigned long i = 0; i < count; ++i) {
        const DBID* id = columns[i].pColumnID;
        const std::string columnName =
            id && id->uName.pwszName && (id->eKind == DBKIND_NAME || id->eKind == DBKIND_GUID_NAME)
                ? com::Utf16ToUtf8(id->uName.pwszName)
                : std::string();
        if (i) columnText += ", ";
        columnText += quote + columnName + quote;
        if (columns[i].eIndexColOrder == DBINDEX_COL_ORDER_DESC) columnText += " DESC";
    }
    if (qOleDbProvider::m_bpexMySql && primary)
        return "ALTER TABLE " + quotedTable + " ADD PRIMARY KEY (" + columnText + ")";
    return "CREATE " + std::string(unique ? "UNIQUE " : "") + "INDEX " + quote + name + quote +
           " ON " + quotedTable + " (" + columnText + ")";
}

// What an index is, whatever its name: its columns in order, and whether it is the key or unique.
struct IndexShape {
    std::vector<std::string> columns;
    bool primary = false, unique = false;
    bool operator==(const IndexShape&) const = default;
};

std::optional<IndexShape> shapeOf(const std::string& name, const QRbl& list) {
    IndexShape shape;
    std::vector<unsigned> positions;
    if (!qOleDbIndexInfo(&positions, &shape.primary, &shape.unique, nullptr, name, list))
        return std::nullopt;
    for (unsigned p : positions)
        shape.columns.push_back(textOf(list.getatk(static_cast<int>(p)), kName));
    return shape;
}

// The table's name without the schema a "schema.table" name gives.
std::string bareTableName(const std::string& table) {
    const size_t dot = table.rfind('.');
    return dot == std::string::npos ? table : table.substr(dot + 1);
}

// Whether the grid read the index with the rows of a table other than `table`: the columns
// name the table they came from.
bool readFromAnotherTable(const std::string& name, const QRbl& columns, const std::string& table) {
    std::vector<unsigned> positions;
    if (!qOleDbIndexInfo(&positions, nullptr, nullptr, nullptr, name, columns)) return false;
    return std::any_of(positions.begin(), positions.end(), [&](unsigned p) {
        const std::string base = textOf(columns.getatk(static_cast<int>(p)), kIndexTable);
        return !base.empty() && !equalsNoCase(base, table) &&
               !equalsNoCase(base, bareTableName(table));
    });
}

// A name of the table's own for an index of that shape, as PostgreSQL names the indexes of a
// table's constraints (table_pkey, table_column_key; table_column_idx for a plain index), with
// a number after it when the table has an index of that name.
std::string ownIndexName(const std::string& table, const IndexShape& shape,
                         const std::vector<std::string>& taken) {
    std::string base = bareTableName(table);
    if (shape.primary) {
        base += "_pkey";
    } else {
        for (const std::string& column : shape.columns)
            base += "_" + column;
        base += shape.unique ? "_key" : "_idx";
    }
    std::string name = base;
    for (int n = 1; std::any_of(taken.begin(), taken.end(),
                                [&](const std::string& t) { return equalsNoCase(t, name); });
         ++n)
        name = base + std::to_string(n);
    return name;
}

// The grid's indexes as the table is to take them. An index the grid read with the rows of
// another table is that table's, name and all (on PostgreSQL the name is taken: a schema's
// indexes share one namespace). The table gets it under a name of its own where the write makes
// the table or its indexes and the table has none alike; otherwise it keeps its own indexes.
QRbl indexesForTable(const QRbl& columns, const std::string& table, const QRbl& external,
                     bool make) {
    QRbl own(columns);
    std::vector<std::string> names, taken;
    qOleDbIndexNames(&names, columns);
    qOleDbIndexNames(&taken, external);
    std::vector<IndexShape> held;
    for (const std::string& name : taken)
        if (auto shape = shapeOf(name, external)) held.push_back(*shape);
    for (const std::string& name : names) {
        if (!readFromAnotherTable(name, columns, table)) {
            taken.push_back(name);
            continue;
        }
        const std::optional<IndexShape> shape = shapeOf(name, columns);
        if (!make || !shape || std::find(held.begin(), held.end(), *shape) != held.end()) {
            qOleDbDeleteIndex(&own, name);
            continue;
        }
        const std::string ownName = ownIndexName(table, *shape, taken);
        qOleDbRenameIndex(&own, name, ownName);
        taken.push_back(ownName);
        held.push_back(*shape);
    }
    return own;
}

} // namespace

bool CqVanduOleDbEngine::TableAddIndex(IUnknown* pDs, const std::string& table, const QRbl& columns,
                                       eUpdateFlag flags) {
    if (!qOleDbIndexValidate(columns, nullptr, true, nullptr)) return false;
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    if (!qOleDbIndexNames(nullptr, columns)) return true;

    QRbl external;
    if (!readExternalColumns(pDs, table, &external)) return false;
    std::vector<std::string> externalNames;
    qOleDbIndexNames(&externalNames, external);
    const QRbl own = indexesForTable(columns, table, external,
                                     (flags & (eUpdateCreateTable | eUpdateCreateIndex)) != 0);
    std::vector<std::string> names;
    qOleDbIndexNames(&names, own);
    // SQLite makes the indexes of a table's UNIQUE and PRIMARY KEY constraints itself, under
    // names kept for its own use: they are never made by name.
    std::erase_if(names, [](const std::string& name) {
        constexpr char kOwn[] = "sqlite_autoindex_";
        return strncasecmp(name.c_str(), kOwn, sizeof kOwn - 1) == 0;
    });
    if (names.empty()) return true;

    HRESULT hr = S_OK;
    auto definition = queryFrom<IIndexDefinition>(session.get(), &hr);
    const std::string quote = qOleDbQuoteChar(pDs);
    std::string quotedTable;
    if (!qOleDbQuoteName(&quotedTable, table, quote, "table")) return false;
    for (const std::string& name : names)
        if (!qOleDbQuoteName(nullptr, name, quote, "index")) return false;
    if (!definition && !columnsUsable(elementsOf(columns), quote, pDs, nullptr, true)) return false;

    const bool recreate = (flags & eUpdateCreateIndex) && !(flags & eUpdateCreateTable);
    // Nothing to make: the table is not touched (nor a write's transaction started for it).
    if (!(flags & eUpdateCreateIndex) &&
        std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(externalNames.begin(), externalNames.end(), name) !=
                   externalNames.end();
        }))
        return true;
    // The indexes dropped to be made again come back when one of them cannot be made.
    SchemaTransaction transaction(session.get());
    std::vector<std::string> dropped;
    if (recreate) dropped = dropIndexes(pDs, definition.get(), table, quotedTable, names, quote);

    QRbl listed;
    if (GetIndexes(&listed, pDs, table)) {
        for (int i = 0; i < listed.count(); ++i) {
            const QRb index = listed.getatk(i);
            if (textOf(index, kIndexTable) != table) continue;
            const std::string existing = textOf(index, kIndexName);
            names.erase(
                std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return equalsNoCase(n, existing); }),
                names.end());
        }
    }

    for (const std::string& name : names) {
        if (!(flags & eUpdateCreateIndex) &&
            std::find(externalNames.begin(), externalNames.end(), name) != externalNames.end())
            continue;
        PrintMessage(("Creating index \"" + name + "\".").c_str(), true, false, true);
        DBID indexId{};
        unsigned long count = 0;
        DBINDEXCOLUMNDESC* indexColumns = nullptr;
        DBPROPSET properties{};
        if (!qOleDbRblToIndex(&indexId, &count, &indexColumns, &properties, name.c_str(), own))
            return false;
        bool ok = true;
        if (definition) {
            NameId tableId(table);
            hr = definition->CreateIndex(tableId.get(), &indexId, count, indexColumns, 1,
                                         &properties, nullptr);
            if (FAILED(hr)) {
                qOleDbSetError(hr, nullptr);
                PrintError(hr,
                           ("Could not IndexDefinition::CreateIndex \"" + name + "\".").c_str());
                ok = std::find(dropped.begin(), dropped.end(), name) == dropped.end();
            }
        } else {
            ok = runStatement(
                pDs, indexStatement(name, quotedTable, count, indexColumns, properties, quote),
                false, false);
        }
        qOleDbFreeIndex(&indexId, &count, &indexColumns, &properties);
        if (!ok) return false;
    }
    return transaction.commit();
}

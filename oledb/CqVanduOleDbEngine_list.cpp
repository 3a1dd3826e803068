// The engine's listings of what a data source offers: the sources of an enumerator, the tables
// of a data source, the indexes of a table and the provider's data types. Each reads a whole
// rowset (the enumerator's or a schema rowset) with column information made without a session,
// finds its columns by name and turns every row into a property list keyed by column codes, for
// the OLE DB agent's tree and dialogs and the schema commands. Every interface is released before
// the function returns. UI thread only.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/messages.h"
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/odbc/odbc_enumerator.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <cstdint>

namespace {

// The codes of the list elements.
enum : short {
    kSourceName = 1,
    kSourceParseName = 2,
    kSourceDescription = 3,
    kTableName = 1,
    kTableType = 2,
    kType = colcode::Type,
    kFlags = colcode::Flags,
    kSize = colcode::Size,
    kIndexName = colcode::IndexName,
    kBaseTable = colcode::BaseTable,
    kBaseColumn = colcode::BaseColumn,
    kTypeName = colcode::TypeName,
    kLocalTypeName = colcode::LocalTypeName,
    kIndexOrdinal = colcode::IndexOrdinal,
    kIndexPrimary = colcode::IndexPrimary,
    kIndexUnique = colcode::IndexUnique,
    kIndexCollation = colcode::IndexCollation,
};

constexpr DBCOLUMNFLAGS kFlagAutoIncrement = 0x40000000;
constexpr DBCOLUMNFLAGS kFlagBestMatch = 0x08000000;
constexpr DBCOLUMNFLAGS kMaskBestMatch = 0xe7ffffff;
constexpr DBCOLUMNFLAGS kMaskUniqueAndAuto = 0x3fffffff;
constexpr ULONG kIndexRestrictions = 5;
constexpr ULONG kIndexTableRestrictionBit = 0x10;

// The address named by the missing-components message.
constexpr const char* kComponentsAddress = "https://kelvo.example/components";

// A rowset read whole, with its column information; columns are found by their names.
struct ListedRows {
    QRbl rows;
    CqOleDbColumnInfo columns;

    bool read(IUnknown* rowset) {
        return columns.Get(rowset) &&
               qOleDbGetTableCi(&rows, columns, rowset, nullptr, DB_NULL_HCHAPTER, true);
    }
    int find(const char* name) const { return columns.Find(name); }
};

const resbuf* cellAt(const resbuf* row, int col) {
    return col < 0 ? nullptr : rbfindnth(row, col);
}

// The text of a cell; empty for a null cell or a missing column.
std::string cellText(const resbuf* row, int col) {
    const resbuf* rb = cellAt(row, col);
    return rb && rb->restype != RTVOID ? rbstring(rb) : std::string();
}

// The integer form of a cell; 0 for a null cell or a missing column.
std::int64_t cellNumber(const resbuf* row, int col) {
    std::int64_t v = 0;
    const resbuf* rb = cellAt(row, col);
    return rb && rb->restype != RTVOID && rbtoint64(rb, &v) ? v : 0;
}

bool cellTrue(const resbuf* row, int col) {
    return cellNumber(row, col) != 0;
}

// The rows of a list (copies: the list hands out values, not its cells).
std::vector<QRb> rowsOf(const QRbl& list) {
    std::vector<QRb> out;
    out.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.getatk(i));
    return out;
}

// The session of a data source asked for its schema rowsets; null (after the session's own
// message) when no session opens.
bool openSchemaRowsets(IUnknown* ds, com::ComPtr<IUnknown>* session,
                       com::ComPtr<IDBSchemaRowset>* schemas) {
    if (!CqVanduOleDbEngine::CreateSession(ds, session->put())) return false;
    *schemas = session->as<IDBSchemaRowset>();
    return true;
}

} // namespace

bool CqVanduOleDbEngine::GetSources(QRbl* pOut, IUnknown* pEnumerator, const char* parseName) {
    if (!pOut) return false;
    pOut->empty();
    com::ComPtr<IUnknown> enumerator(pEnumerator);
    com::ComPtr<ISourcesRowset> sources = enumerator.as<ISourcesRowset>();
    if (!sources) {
        enumerator = dbprov::odbc::createSourcesEnumerator();
        sources = enumerator.as<ISourcesRowset>();
        if (!sources) {
            const std::string text = std::string("This action requires \"") + "Kelvo.Enumerator" +
                                     "\", which is part of MDAC.  Please see " +
                                     kComponentsAddress + ".";
            PrintError(REGDB_E_CLASSNOTREG, text.c_str());
            return false;
        }
    }
    com::ComPtr<IUnknown> rowset;
    HRESULT hr = sources->GetSourcesRowset(nullptr, IRowset::iid, 0, nullptr, rowset.put());
    if (FAILED(hr) || !rowset) {
        qOleDbPrintError(FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    if (parseName && *parseName) {
        auto parser = enumerator.as<dbprov::IParseDisplayName>();
        com::ComPtr<IUnknown> named;
        const std::u16string wide = com::Utf8ToUtf16(parseName);
        if (!parser || FAILED(parser->ParseDisplayName(wide.c_str(), named.put())) || !named) {
            qprintsyserr(0, 0);
            return false;
        }
        auto namedSources = named.as<ISourcesRowset>();
        rowset = nullptr;
        hr = namedSources
                 ? namedSources->GetSourcesRowset(nullptr, IRowset::iid, 0, nullptr, rowset.put())
                 : E_NOINTERFACE;
        if (FAILED(hr) || !rowset) {
            qOleDbPrintError(FAILED(hr) ? hr : E_FAIL);
            return false;
        }
    }
    ListedRows listed;
    const bool read = listed.read(rowset.get());
    const int parent = listed.find("SOURCES_ISPARENT");
    const int type = listed.find("SOURCES_TYPE");
    const int name = listed.find("SOURCES_NAME");
    const int description = listed.find("SOURCES_DESCRIPTION");
    const int parse = listed.find("SOURCES_PARSENAME");
    if (parent < 0 || type < 0 || name < 0 || description < 0 || parse < 0)
        PrintError("Invalid SourcesRowset column information.");
    for (const QRb& listedRow : rowsOf(listed.rows)) {
        const resbuf* row = listedRow.getrb();
        // The row that points back to the enumerator's parent is no source of its own.
        if (cellNumber(row, parent) != 0) continue;
        QRb element(kSourceName, cellText(row, name));
        element.append(kSourceParseName, cellText(row, parse));
        element.append(kSourceDescription, cellText(row, description));
        element.append(kType, static_cast<int>(static_cast<std::int16_t>(cellNumber(row, type))));
        pOut->append(element);
    }
    return read;
}

bool CqVanduOleDbEngine::GetTables(QRbl* pOut, IUnknown* pDs) {
    if (!pOut) return false;
    pOut->empty();
    com::ComPtr<IUnknown> session;
    com::ComPtr<IDBSchemaRowset> schemas;
    if (!openSchemaRowsets(pDs, &session, &schemas)) return false;
    if (!schemas) {
        PrintMessage("\nWARNING: IDBSchemaRowset not supported.  Cannot list tables.", true, false,
                     true);
        return false;
    }
    com::ComPtr<IUnknown> rowset;
    HRESULT hr = schemas->GetRowset(nullptr, DBSCHEMA_TABLES, 0, nullptr, IUnknown::iid, 0, nullptr,
                                    rowset.put());
    if (FAILED(hr) || !rowset) {
        PrintError(FAILED(hr) ? hr : E_FAIL, "Could not retrieve DBSCHEMA_TABLES.");
        return false;
    }
    ListedRows listed;
    if (!listed.read(rowset.get())) {
        PrintError("Could not retrieve Schema data from rowset.");
        return false;
    }
    const int type = listed.find("TABLE_TYPE");
    const int name = listed.find("TABLE_NAME");
    if (type < 0 || name < 0) {
        PrintError("Invalid IDBSchemaRowset column information.");
        return false;
    }
    for (const QRb& listedRow : rowsOf(listed.rows)) {
        const resbuf* row = listedRow.getrb();
        QRb element(kTableType, cellText(row, type));
        element.append(kTableName, cellText(row, name));
        pOut->append(element);
    }
    return true;
}

namespace {

// The restriction support of one schema; 0 when the provider does not list the schema.
bool restrictionSupport(IDBSchemaRowset* schemas, const GUID& schema, ULONG* support) {
    ULONG count = 0;
    GUID* guids = nullptr;
    ULONG* masks = nullptr;
    if (FAILED(schemas->GetSchemas(&count, &guids, &masks))) return false;
    *support = 0;
    for (ULONG i = 0; i < count; ++i)
        if (guids[i] == schema) *support = masks ? masks[i] : 0;
    CoTaskMemFree(guids);
    CoTaskMemFree(masks);
    return true;
}

void reportMissingIndexColumn(const char* column) {
    const std::string text = std::string("\nWARNING: The indexes cannot be listed: the "
                                         "provider's DBSCHEMA_INDEXES rowset has no ") +
                             column + " column.";
    PrintMessage(text.c_str(), false, false, true);
}

} // namespace

bool CqVanduOleDbEngine::GetIndexes(QRbl* pOut, IUnknown* pDs, const std::string& table) {
    if (!pOut) return false;
    pOut->empty();
    com::ComPtr<IUnknown> session;
    com::ComPtr<IDBSchemaRowset> schemas;
    if (!openSchemaRowsets(pDs, &session, &schemas)) return false;
    if (!schemas) {
        PrintMessage("\nWARNING: IDBSchemaRowset not supported.  Cannot list indexes.", true, false,
                     true);
        return false;
    }
    ULONG support = 0;
    if (!restrictionSupport(schemas.get(), DBSCHEMA_INDEXES, &support)) return false;
    // Without the table restriction the provider lists the indexes of every table, and callers
    // filter on the table name each element carries.
    std::vector<com::Variant> restrictions(kIndexRestrictions);
    if (support & kIndexTableRestrictionBit) restrictions[4] = com::Variant::fromUtf8(table);
    com::ComPtr<IUnknown> rowset;
    HRESULT hr = schemas->GetRowset(nullptr, DBSCHEMA_INDEXES, kIndexRestrictions,
                                    restrictions.data(), IUnknown::iid, 0, nullptr, rowset.put());
    if (FAILED(hr) || !rowset) {
        PrintError("Could not retrieve Schema rowset.");
        return false;
    }
    ListedRows listed;
    if (!listed.read(rowset.get())) return false;
    const int column = listed.find("COLUMN_NAME");
    const int tableName = listed.find("TABLE_NAME");
    const int primary = listed.find("PRIMARY_KEY");
    const int unique = listed.find("UNIQUE");
    const int indexName = listed.find("INDEX_NAME");
    const int ordinal = listed.find("ORDINAL_POSITION");
    const int collation = listed.find("COLLATION");
    // A list without these would look like a table without indexes: the user is told instead.
    const std::pair<int, const char*> needed[] = {{indexName, "INDEX_NAME"},
                                                  {tableName, "TABLE_NAME"},
                                                  {column, "COLUMN_NAME"},
                                                  {ordinal, "ORDINAL_POSITION"}};
    for (const auto& [position, columnName] : needed) {
        if (position < 0) {
            reportMissingIndexColumn(columnName);
            return false;
        }
    }
    for (const QRb& listedRow : rowsOf(listed.rows)) {
        const resbuf* row = listedRow.getrb();
        QRb element(kBaseTable, cellText(row, tableName));
        element.append(kBaseColumn, cellText(row, column));
        element.append(kIndexName, cellText(row, indexName));
        element.append(kIndexOrdinal, static_cast<int>(cellNumber(row, ordinal)));
        // Boolean cells read as 0 or 1, as index entries hold them everywhere else.
        if (unique >= 0) element.append(kIndexUnique, cellTrue(row, unique) ? 1 : 0);
        if (primary >= 0) element.append(kIndexPrimary, cellTrue(row, primary) ? 1 : 0);
        if (collation >= 0)
            element.append(kIndexCollation, static_cast<int>(cellNumber(row, collation)));
        pOut->append(element);
    }
    return true;
}

bool CqVanduOleDbEngine::GetDataTypes(std::vector<DBTYPE>* pTypes,
                                      std::vector<std::string>* pTypeNames,
                                      std::vector<std::string>* pLocalTypeNames,
                                      std::vector<DBCOLUMNFLAGS>* pFlags,
                                      std::vector<std::uint32_t>* pSizes,
                                      std::vector<std::string>* pCreateParams, IUnknown* pDs) {
    if (pTypes) pTypes->clear();
    if (pTypeNames) pTypeNames->clear();
    if (pLocalTypeNames) pLocalTypeNames->clear();
    if (pFlags) pFlags->clear();
    if (pSizes) pSizes->clear();
    if (pCreateParams) pCreateParams->clear();
    com::ComPtr<IUnknown> session;
    com::ComPtr<IDBSchemaRowset> schemas;
    if (!openSchemaRowsets(pDs, &session, &schemas)) return false;
    if (!schemas) {
        PrintError(E_NOINTERFACE, "IDBSchemaRowset not supported.  Cannot obtain types.");
        return false;
    }
    com::ComPtr<IUnknown> rowset;
    HRESULT hr = schemas->GetRowset(nullptr, DBSCHEMA_PROVIDER_TYPES, 0, nullptr, IUnknown::iid, 0,
                                    nullptr, rowset.put());
    if (FAILED(hr) || !rowset) {
        PrintError(FAILED(hr) ? hr : E_FAIL, "Could not retrieve DBSCHEMA_PROVIDER_TYPES.");
        return false;
    }
    ListedRows listed;
    if (!listed.read(rowset.get())) {
        PrintError("Could not retrieve Schema data from rowset.");
        return false;
    }
    const int dataType = listed.find("DATA_TYPE");
    const int typeName = listed.find("TYPE_NAME");
    const int localTypeName = listed.find("LOCAL_TYPE_NAME");
    const int isLong = listed.find("IS_LONG");
    const int isFixed = listed.find("IS_FIXEDLENGTH");
    const int size = listed.find("COLUMN_SIZE");
    const int autoUnique = listed.find("AUTO_UNIQUE_VALUE");
    const int bestMatch = listed.find("BEST_MATCH");
    const int createParams = listed.find("CREATE_PARAMS");
    if (dataType < 0 || typeName < 0 || localTypeName < 0 || isLong < 0 || isFixed < 0 ||
        size < 0 || createParams < 0) {
        PrintError(E_FAIL, "Could not retrieve DBSCHEMA_PROVIDER_TYPES.");
        return false;
    }
    for (const QRb& listedRow : rowsOf(listed.rows)) {
        const resbuf* row = listedRow.getrb();
        DBCOLUMNFLAGS flags = 0;
        if (cellTrue(row, isLong)) flags |= DBCOLUMNFLAGS_ISLONG;
        if (cellTrue(row, isFixed)) flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
        if (autoUnique >= 0 && cellTrue(row, autoUnique)) flags |= kFlagAutoIncrement;
        if (bestMatch >= 0 && cellTrue(row, bestMatch)) flags |= kFlagBestMatch;
        if (pTypes) pTypes->push_back(static_cast<DBTYPE>(cellNumber(row, dataType)));
        if (pTypeNames) pTypeNames->push_back(cellText(row, typeName));
        if (pLocalTypeNames) pLocalTypeNames->push_back(cellText(row, localTypeName));
        if (pFlags) pFlags->push_back(flags);
        if (pSizes) pSizes->push_back(static_cast<std::uint32_t>(cellNumber(row, size)));
        if (pCreateParams) pCreateParams->push_back(cellText(row, createParams));
    }
    return true;
}

bool CqVanduOleDbEngine::GetDataTypes(QRbl* pOut, IUnknown* pDs, bool maskFlags) {
    if (!pOut) return false;
    pOut->empty();
    std::vector<DBTYPE> types;
    std::vector<std::string> names, localNames;
    std::vector<DBCOLUMNFLAGS> flags;
    std::vector<std::uint32_t> sizes;
    if (!GetDataTypes(&types, &names, &localNames, &flags, &sizes, nullptr, pDs)) return false;
    // Only the ODBC bridge's auto-increment marks are trusted in the masked list.
    const bool keepAutoIncrement = qOleDbProvider::m_bpexOdbc;
    for (std::size_t i = 0; i < types.size(); ++i) {
        DBCOLUMNFLAGS f = flags[i];
        if (maskFlags) {
            f &= kMaskBestMatch;
            if (!keepAutoIncrement) f &= kMaskUniqueAndAuto;
        }
        QRb element(kType, static_cast<int>(static_cast<std::int16_t>(types[i])));
        if (!names[i].empty()) element.append(kTypeName, names[i]);
        if (!localNames[i].empty()) element.append(kLocalTypeName, localNames[i]);
        element.append(kFlags, static_cast<long long>(static_cast<std::int32_t>(f)));
        element.append(kSize, static_cast<long long>(static_cast<std::int32_t>(sizes[i])));
        pOut->append(element);
    }
    return true;
}

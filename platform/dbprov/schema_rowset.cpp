// The published layouts of the schema rowsets this layer offers, and the restriction filter.
#include "platform/dbprov/schema_rowset.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/task_memory.h"

namespace dbprov {

namespace {

struct Col {
    const char* name;
    DBTYPE type;
};

SchemaInfo make(const GUID& schema, std::initializer_list<Col> cols,
                std::initializer_list<const char*> restrictions) {
    SchemaInfo info{&schema, {}, {}};
    for (const Col& c : cols) {
        ColumnDesc d;
        d.name = c.name;
        d.ordinal = info.columns.size() + 1;
        d.type = c.type;
        d.size = fixedSizeOf(c.type) ? fixedSizeOf(c.type) : 128;
        d.flags = DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        if (isFixedLengthType(c.type)) d.flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
        info.columns.push_back(std::move(d));
    }
    for (const char* r : restrictions)
        info.restrictionColumns.push_back(schemaColumn(info, r));
    return info;
}

const std::vector<SchemaInfo>& all() {
    static const std::vector<SchemaInfo> schemas = {
        make(DBSCHEMA_TABLES,
             {{"TABLE_CATALOG", DBTYPE_WSTR},
              {"TABLE_SCHEMA", DBTYPE_WSTR},
              {"TABLE_NAME", DBTYPE_WSTR},
              {"TABLE_TYPE", DBTYPE_WSTR},
              {"TABLE_GUID", DBTYPE_GUID},
              {"DESCRIPTION", DBTYPE_WSTR},
              {"TABLE_PROPID", DBTYPE_UI4},
              {"DATE_CREATED", DBTYPE_DATE},
              {"DATE_MODIFIED", DBTYPE_DATE}},
             {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}),
        make(DBSCHEMA_COLUMNS,
             {{"TABLE_CATALOG", DBTYPE_WSTR},
              {"TABLE_SCHEMA", DBTYPE_WSTR},
              {"TABLE_NAME", DBTYPE_WSTR},
              {"COLUMN_NAME", DBTYPE_WSTR},
              {"COLUMN_GUID", DBTYPE_GUID},
              {"COLUMN_PROPID", DBTYPE_UI4},
              {"ORDINAL_POSITION", DBTYPE_UI4},
              {"COLUMN_HASDEFAULT", DBTYPE_BOOL},
              {"COLUMN_DEFAULT", DBTYPE_WSTR},
              {"COLUMN_FLAGS", DBTYPE_UI4},
              {"IS_NULLABLE", DBTYPE_BOOL},
              {"DATA_TYPE", DBTYPE_UI2},
              {"TYPE_GUID", DBTYPE_GUID},
              {"CHARACTER_MAXIMUM_LENGTH", DBTYPE_UI4},
              {"CHARACTER_OCTET_LENGTH", DBTYPE_UI4},
              {"NUMERIC_PRECISION", DBTYPE_UI2},
              {"NUMERIC_SCALE", DBTYPE_I2},
              {"DATETIME_PRECISION", DBTYPE_UI4},
              {"CHARACTER_SET_CATALOG", DBTYPE_WSTR},
              {"CHARACTER_SET_SCHEMA", DBTYPE_WSTR},
              {"CHARACTER_SET_NAME", DBTYPE_WSTR},
              {"COLLATION_CATALOG", DBTYPE_WSTR},
              {"COLLATION_SCHEMA", DBTYPE_WSTR},
              {"COLLATION_NAME", DBTYPE_WSTR},
              {"DOMAIN_CATALOG", DBTYPE_WSTR},
              {"DOMAIN_SCHEMA", DBTYPE_WSTR},
              {"DOMAIN_NAME", DBTYPE_WSTR},
              {"DESCRIPTION", DBTYPE_WSTR}},
             {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}),
        make(DBSCHEMA_INDEXES,
             {{"TABLE_CATALOG", DBTYPE_WSTR},
              {"TABLE_SCHEMA", DBTYPE_WSTR},
              {"TABLE_NAME", DBTYPE_WSTR},
              {"INDEX_CATALOG", DBTYPE_WSTR},
              {"INDEX_SCHEMA", DBTYPE_WSTR},
              {"INDEX_NAME", DBTYPE_WSTR},
              {"PRIMARY_KEY", DBTYPE_BOOL},
              {"UNIQUE", DBTYPE_BOOL},
              {"CLUSTERED", DBTYPE_BOOL},
              {"TYPE", DBTYPE_UI2},
              {"FILL_FACTOR", DBTYPE_I4},
              {"INITIAL_SIZE", DBTYPE_I4},
              {"NULLS", DBTYPE_I4},
              {"SORT_BOOKMARKS", DBTYPE_BOOL},
              {"AUTO_UPDATE", DBTYPE_BOOL},
              {"NULL_COLLATION", DBTYPE_I4},
              {"ORDINAL_POSITION", DBTYPE_UI4},
              {"COLUMN_NAME", DBTYPE_WSTR},
              {"COLUMN_GUID", DBTYPE_GUID},
              {"COLUMN_PROPID", DBTYPE_UI4},
              {"COLLATION", DBTYPE_I2},
              {"CARDINALITY", DBTYPE_UI8},
              {"PAGES", DBTYPE_I4},
              {"FILTER_CONDITION", DBTYPE_WSTR},
              {"INTEGRATED", DBTYPE_BOOL}},
             {"TABLE_CATALOG", "TABLE_SCHEMA", "INDEX_NAME", "TYPE", "TABLE_NAME"}),
        make(DBSCHEMA_PRIMARY_KEYS,
             {{"TABLE_CATALOG", DBTYPE_WSTR},
              {"TABLE_SCHEMA", DBTYPE_WSTR},
              {"TABLE_NAME", DBTYPE_WSTR},
              {"COLUMN_NAME", DBTYPE_WSTR},
              {"COLUMN_GUID", DBTYPE_GUID},
              {"COLUMN_PROPID", DBTYPE_UI4},
              {"ORDINAL", DBTYPE_UI4},
              {"PK_NAME", DBTYPE_WSTR}},
             {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"}),
        make(DBSCHEMA_PROVIDER_TYPES,
             {{"TYPE_NAME", DBTYPE_WSTR},        {"DATA_TYPE", DBTYPE_UI2},
              {"COLUMN_SIZE", DBTYPE_UI4},       {"LITERAL_PREFIX", DBTYPE_WSTR},
              {"LITERAL_SUFFIX", DBTYPE_WSTR},   {"CREATE_PARAMS", DBTYPE_WSTR},
              {"IS_NULLABLE", DBTYPE_BOOL},      {"CASE_SENSITIVE", DBTYPE_BOOL},
              {"SEARCHABLE", DBTYPE_UI4},        {"UNSIGNED_ATTRIBUTE", DBTYPE_BOOL},
              {"FIXED_PREC_SCALE", DBTYPE_BOOL}, {"AUTO_UNIQUE_VALUE", DBTYPE_BOOL},
              {"LOCAL_TYPE_NAME", DBTYPE_WSTR},  {"MINIMUM_SCALE", DBTYPE_I2},
              {"MAXIMUM_SCALE", DBTYPE_I2},      {"GUID", DBTYPE_GUID},
              {"TYPELIB", DBTYPE_WSTR},          {"VERSION", DBTYPE_WSTR},
              {"IS_LONG", DBTYPE_BOOL},          {"BEST_MATCH", DBTYPE_BOOL},
              {"IS_FIXEDLENGTH", DBTYPE_BOOL}},
             {"DATA_TYPE", "BEST_MATCH"}),
    };
    return schemas;
}

bool matches(const DbValue& cell, const VARIANT& restriction) {
    if (restriction.vt == VT_BSTR) {
        if (cell.isNull()) return false;
        return equalsIgnoringAsciiCase(textOf(cell), com::BstrToUtf8(restriction.bstrVal));
    }
    com::Variant number;
    if (FAILED(VariantChangeType(&number, &restriction, 0, VT_I8))) return false;
    DBLENGTH length = 0;
    std::int64_t value = 0;
    if (convertToBinding(cell, DBTYPE_I8, &value, 8, &length) != DBSTATUS_S_OK) return false;
    return value == number.llVal;
}

} // namespace

const SchemaInfo* schemaInfo(const GUID& schema) {
    for (const SchemaInfo& info : all())
        if (*info.schema == schema) return &info;
    return nullptr;
}

std::size_t schemaColumn(const SchemaInfo& info, std::string_view name) {
    for (std::size_t i = 0; i < info.columns.size(); ++i)
        if (info.columns[i].name == name) return i;
    return info.columns.size();
}

HRESULT makeSchemaRowset(const SchemaInfo& info, std::vector<std::vector<DbValue>> rows,
                         ULONG cRestrictions, const VARIANT rgRestrictions[], ULONG supportedMask,
                         IUnknown* creator, REFIID riid, ULONG cSets, DBPROPSET sets[],
                         IUnknown** out) {
    if (!out || (cRestrictions && !rgRestrictions)) return E_INVALIDARG;
    *out = nullptr;
    if (cRestrictions > info.restrictionColumns.size()) return E_INVALIDARG;
    for (ULONG r = 0; r < cRestrictions; ++r) {
        const VARIANT& v = rgRestrictions[r];
        if (v.vt == VT_EMPTY) continue;
        if (!(supportedMask & (1u << r))) return DB_E_NOTSUPPORTED;
        const std::size_t col = info.restrictionColumns[r];
        std::erase_if(rows, [&](const std::vector<DbValue>& row) { return !matches(row[col], v); });
    }
    auto rowset =
        com::make<RowsetBase>(std::make_unique<MemoryRowSource>(info.columns, std::move(rows)),
                              com::ComPtr<IUnknown>(creator), RowsetOptions{false});
    HRESULT props = rowset->applyProperties(cSets, sets);
    if (FAILED(props)) return props;
    HRESULT hr = rowset->QueryInterface(riid, reinterpret_cast<void**>(out));
    return FAILED(hr) ? hr : props;
}

HRESULT listOfferedSchemas(std::span<const OfferedSchema> offered, ULONG* pcSchemas,
                           GUID** prgSchemas, ULONG** prgRestrictions) {
    if (!pcSchemas || !prgSchemas) return E_INVALIDARG;
    *pcSchemas = 0;
    *prgSchemas = nullptr;
    if (prgRestrictions) *prgRestrictions = nullptr;
    const std::size_t n = offered.size();
    auto* schemas = static_cast<GUID*>(CoTaskMemAlloc(n * sizeof(GUID)));
    auto* masks =
        prgRestrictions ? static_cast<ULONG*>(CoTaskMemAlloc(n * sizeof(ULONG))) : nullptr;
    if (!schemas || (prgRestrictions && !masks)) {
        CoTaskMemFree(schemas);
        CoTaskMemFree(masks);
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < n; ++i) {
        schemas[i] = *offered[i].schema;
        if (masks) masks[i] = offered[i].restrictions;
    }
    *pcSchemas = ULONG(n);
    *prgSchemas = schemas;
    if (prgRestrictions) *prgRestrictions = masks;
    return S_OK;
}

const OfferedSchema* findOfferedSchema(std::span<const OfferedSchema> offered, const GUID& schema,
                                       const SchemaInfo** info) {
    const OfferedSchema* found = nullptr;
    for (const OfferedSchema& o : offered)
        if (*o.schema == schema) found = &o;
    *info = schemaInfo(schema);
    return *info ? found : nullptr;
}

} // namespace dbprov

// The SQLite provider's schema rowsets: TABLES from sqlite_schema, COLUMNS, INDEXES (with a row
// for an INTEGER PRIMARY KEY, which has no index of its own) and PRIMARY_KEYS from the catalog
// pragmas, PROVIDER_TYPES from a fixed list. The primary key is named "PRIMARY" in both INDEXES and
// PRIMARY_KEYS, so that consumers can match the two.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/schema_rowset.h"
#include "platform/dbprov/task_memory.h"

#include <sqlite3.h>

namespace dbprov::sqlite {

namespace {

using Row = std::vector<DbValue>;

// Every restriction named here is applied by the shared filter, so the masks are what we honour.
const OfferedSchema kOffered[] = {
    {&DBSCHEMA_TABLES, 0x0C},       // TABLE_NAME, TABLE_TYPE
    {&DBSCHEMA_COLUMNS, 0x0C},      // TABLE_NAME, COLUMN_NAME
    {&DBSCHEMA_INDEXES, 0x1C},      // INDEX_NAME, TYPE, TABLE_NAME
    {&DBSCHEMA_PRIMARY_KEYS, 0x04}, // TABLE_NAME
    {&DBSCHEMA_PROVIDER_TYPES, 0x03},
};

DbValue text(const std::string& s) {
    return DbValue::fromText(s);
}
DbValue integer(std::int64_t v) {
    return DbValue::fromInteger(v);
}
DbValue flag(bool b) {
    return DbValue::fromInteger(b ? 1 : 0);
}

Row emptyRow(const SchemaInfo& info) {
    return Row(info.columns.size());
}

void set(const SchemaInfo& info, Row& row, std::string_view column, DbValue v) {
    row[schemaColumn(info, column)] = std::move(v);
}

// The tables a restriction on TABLE_NAME (restriction `index`, from 0) narrows the work to.
std::vector<std::string> tablesFor(sqlite3* db, ULONG c, const VARIANT r[], ULONG index) {
    if (index < c && r[index].vt == VT_BSTR) return {com::BstrToUtf8(r[index].bstrVal)};
    std::vector<std::string> names;
    for (auto& [name, type] : listTables(db))
        names.push_back(name);
    return names;
}

std::vector<Row> tablesRows(const SchemaInfo& info, sqlite3* db) {
    std::vector<Row> rows;
    for (auto& [name, type] : listTables(db)) {
        Row row = emptyRow(info);
        set(info, row, "TABLE_NAME", text(name));
        set(info, row, "TABLE_TYPE", text(type));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> columnsRows(const SchemaInfo& info, sqlite3* db, ULONG c, const VARIANT r[]) {
    std::vector<Row> rows;
    for (const std::string& name : tablesFor(db, c, r, 2)) {
        TableInfo table;
        if (readTableInfo(db, name, &table) != S_OK) continue;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const TableColumn& tc = table.columns[i];
            const DeclaredType t = mapDeclaredType(tc.declared);
            const bool isRowid = int(i) == table.rowidAlias;
            const bool nullable = !tc.notNull && !isRowid && !(tc.pkPosition && !table.hasRowid);
            DBCOLUMNFLAGS flags = 0;
            if (!table.isView && !tc.generated) flags |= DBCOLUMNFLAGS_WRITE;
            if (nullable) flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
            if (isRowid) flags |= DBCOLUMNFLAGS_ISROWID;
            if (t.isLong) flags |= DBCOLUMNFLAGS_ISLONG;
            if (isFixedLengthType(t.type)) flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
            Row row = emptyRow(info);
            set(info, row, "TABLE_NAME", text(table.name));
            set(info, row, "COLUMN_NAME", text(tc.name));
            set(info, row, "ORDINAL_POSITION", integer(std::int64_t(i + 1)));
            set(info, row, "COLUMN_HASDEFAULT", flag(tc.defaultValue.has_value()));
            if (tc.defaultValue) set(info, row, "COLUMN_DEFAULT", text(*tc.defaultValue));
            set(info, row, "COLUMN_FLAGS", integer(flags));
            set(info, row, "IS_NULLABLE", flag(nullable));
            set(info, row, "DATA_TYPE", integer(t.type));
            if (t.type == DBTYPE_WSTR || t.type == DBTYPE_BYTES) {
                set(info, row, "CHARACTER_MAXIMUM_LENGTH", integer(std::int64_t(t.size)));
                set(info, row, "CHARACTER_OCTET_LENGTH",
                    integer(
                        std::int64_t(t.type == DBTYPE_WSTR && !t.isLong ? t.size * 2 : t.size)));
            }
            if (t.type == DBTYPE_NUMERIC) {
                set(info, row, "NUMERIC_PRECISION", integer(t.precision));
                set(info, row, "NUMERIC_SCALE", integer(t.scale));
            } else if (t.precision != 255) {
                set(info, row, "NUMERIC_PRECISION", integer(t.precision));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<Row> indexesRows(const SchemaInfo& info, sqlite3* db, ULONG c, const VARIANT r[]) {
    std::vector<Row> rows;
    for (const std::string& name : tablesFor(db, c, r, 4)) {
        TableInfo table;
        if (readTableInfo(db, name, &table) != S_OK) continue;
        for (const TableIndex& index : table.indexes) {
            for (std::size_t k = 0; k < index.columns.size(); ++k) {
                const IndexColumn& col = index.columns[k];
                if (col.column.empty()) continue; // an expression has no column to name
                Row row = emptyRow(info);
                set(info, row, "TABLE_NAME", text(table.name));
                set(info, row, "INDEX_NAME", text(index.name));
                set(info, row, "PRIMARY_KEY", flag(index.primaryKey));
                set(info, row, "UNIQUE", flag(index.unique));
                set(info, row, "CLUSTERED", flag(index.primaryKey && !table.hasRowid));
                set(info, row, "TYPE", integer(1));  // DBPROPVAL_IT_BTREE
                set(info, row, "NULLS", integer(1)); // DBPROPVAL_IN_ALLOWNULL
                set(info, row, "ORDINAL_POSITION", integer(std::int64_t(k + 1)));
                set(info, row, "COLUMN_NAME", text(col.column));
                set(info, row, "COLLATION",
                    integer(col.descending ? DB_COLLATION_DESC : DB_COLLATION_ASC));
                set(info, row, "INTEGRATED", flag(index.primaryKey && table.rowidAlias >= 0));
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

std::vector<Row> primaryKeysRows(const SchemaInfo& info, sqlite3* db, ULONG c, const VARIANT r[]) {
    std::vector<Row> rows;
    for (const std::string& name : tablesFor(db, c, r, 2)) {
        TableInfo table;
        if (readTableInfo(db, name, &table) != S_OK || table.isView) continue;
        for (int position = 1;; ++position) {
            auto it =
                std::find_if(table.columns.begin(), table.columns.end(),
                             [&](const TableColumn& col) { return col.pkPosition == position; });
            if (it == table.columns.end()) break;
            Row row = emptyRow(info);
            set(info, row, "TABLE_NAME", text(table.name));
            set(info, row, "COLUMN_NAME", text(it->name));
            set(info, row, "ORDINAL", integer(position));
            set(info, row, "PK_NAME", text(kPrimaryKeyName));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

struct ProviderType {
    const char* name;
    DBTYPE type;
    std::int64_t size;
    const char* prefix;
    const char* suffix;
    const char* params;
    bool caseSensitive;
    bool autoUnique;
    bool isLong;
    bool bestMatch;
    bool fixed;
};

// The declared types this provider maps back to each column type (see mapDeclaredType).
const ProviderType kTypes[] = {
    {"INTEGER", DBTYPE_I8, 19, nullptr, nullptr, nullptr, false, true, false, false, true},
    {"BIGINT", DBTYPE_I8, 19, nullptr, nullptr, nullptr, false, false, false, true, true},
    {"REAL", DBTYPE_R8, 15, nullptr, nullptr, nullptr, false, false, false, true, true},
    {"NUMERIC", DBTYPE_NUMERIC, 38, nullptr, nullptr, "precision,scale", false, false, false, true,
     true},
    {"BOOLEAN", DBTYPE_BOOL, 1, nullptr, nullptr, nullptr, false, false, false, true, true},
    {"VARCHAR", DBTYPE_WSTR, 1073741823, "'", "'", "max length", true, false, false, true, false},
    {"TEXT", DBTYPE_WSTR, 1073741823, "'", "'", nullptr, true, false, true, false, false},
    {"BLOB", DBTYPE_BYTES, 1073741823, "X'", "'", nullptr, false, false, true, true, false},
    {"DATE", DBTYPE_DBDATE, 10, "'", "'", nullptr, false, false, false, true, true},
    {"TIME", DBTYPE_DBTIME, 8, "'", "'", nullptr, false, false, false, true, true},
    {"DATETIME", DBTYPE_DBTIMESTAMP, 19, "'", "'", nullptr, false, false, false, true, true},
};

std::vector<Row> providerTypesRows(const SchemaInfo& info) {
    std::vector<Row> rows;
    for (const ProviderType& t : kTypes) {
        Row row = emptyRow(info);
        auto optional = [](const char* s) { return s ? DbValue::fromText(s) : DbValue::null(); };
        set(info, row, "TYPE_NAME", text(t.name));
        set(info, row, "DATA_TYPE", integer(t.type));
        set(info, row, "COLUMN_SIZE", integer(t.size));
        set(info, row, "LITERAL_PREFIX", optional(t.prefix));
        set(info, row, "LITERAL_SUFFIX", optional(t.suffix));
        set(info, row, "CREATE_PARAMS", optional(t.params));
        set(info, row, "IS_NULLABLE", flag(true));
        set(info, row, "CASE_SENSITIVE", flag(t.caseSensitive));
        set(info, row, "SEARCHABLE", integer(t.isLong ? 2 : 4)); // LIKE only / searchable
        set(info, row, "UNSIGNED_ATTRIBUTE",
            t.type == DBTYPE_I8 || t.type == DBTYPE_R8 || t.type == DBTYPE_NUMERIC
                ? flag(false)
                : DbValue::null());
        set(info, row, "FIXED_PREC_SCALE", flag(false));
        set(info, row, "AUTO_UNIQUE_VALUE", flag(t.autoUnique));
        set(info, row, "LOCAL_TYPE_NAME", text(t.name));
        if (t.type == DBTYPE_NUMERIC) {
            set(info, row, "MINIMUM_SCALE", integer(0));
            set(info, row, "MAXIMUM_SCALE", integer(38));
        }
        set(info, row, "IS_LONG", flag(t.isLong));
        set(info, row, "BEST_MATCH", flag(t.bestMatch));
        set(info, row, "IS_FIXEDLENGTH", flag(t.fixed));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::span<const OfferedSchema> Session::offeredSchemas() const {
    return kOffered;
}

HRESULT Session::GetRowset(IUnknown* outer, REFGUID schema, ULONG cRestrictions,
                           const VARIANT rgRestrictions[], REFIID riid, ULONG cSets,
                           DBPROPSET sets[], IUnknown** out) {
    if (!out || (cRestrictions && !rgRestrictions)) return E_INVALIDARG;
    *out = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    clearErrors();
    const SchemaInfo* info = nullptr;
    const OfferedSchema* offered = findOfferedSchema(kOffered, schema, &info);
    if (!offered) return E_INVALIDARG;
    sqlite3* db = m_connection->db();
    std::vector<Row> rows;
    if (schema == DBSCHEMA_TABLES)
        rows = tablesRows(*info, db);
    else if (schema == DBSCHEMA_COLUMNS)
        rows = columnsRows(*info, db, cRestrictions, rgRestrictions);
    else if (schema == DBSCHEMA_INDEXES)
        rows = indexesRows(*info, db, cRestrictions, rgRestrictions);
    else if (schema == DBSCHEMA_PRIMARY_KEYS)
        rows = primaryKeysRows(*info, db, cRestrictions, rgRestrictions);
    else
        rows = providerTypesRows(*info);
    return makeSchemaRowset(*info, std::move(rows), cRestrictions, rgRestrictions,
                            offered->restrictions, identity(), riid, cSets, sets, out);
}

} // namespace dbprov::sqlite

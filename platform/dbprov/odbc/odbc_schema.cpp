// The ODBC provider's schema rowsets from the catalog readers: TABLES (tables outside the default
// schema listed as "schema.table", so every listed name opens its table), COLUMNS, INDEXES and
// PRIMARY_KEYS of one table (named like the consumer named it) or of all, and PROVIDER_TYPES.
// A TABLE_NAME restriction is resolved like OpenRowset resolves names; the other restrictions go
// to the shared filter, and the masks GetSchemas reports are exactly the ones honoured.
#include "platform/dbprov/odbc/odbc_provider.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/odbc_catalog.h"
#include "platform/dbprov/odbc/odbc_rowset.h"
#include "platform/dbprov/schema_rowset.h"
#include "platform/dbprov/task_memory.h"

namespace dbprov::odbc {

namespace {

using Row = std::vector<DbValue>;

const OfferedSchema kOffered[] = {
    {&DBSCHEMA_TABLES, 0x0E, 3},       // TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE
    {&DBSCHEMA_COLUMNS, 0x0E, 3},      // TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME
    {&DBSCHEMA_INDEXES, 0x16, 5},      // TABLE_SCHEMA, INDEX_NAME, TABLE_NAME
    {&DBSCHEMA_PRIMARY_KEYS, 0x06, 3}, // TABLE_SCHEMA, TABLE_NAME
    {&DBSCHEMA_PROVIDER_TYPES, 0x03, 0},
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
DbValue optionalText(const std::optional<std::string>& s) {
    return s ? text(*s) : DbValue::null();
}

class SchemaReader {
public:
    SchemaReader(const SchemaInfo& info, Link& link) : m_info(info), m_link(link) {}

    Row emptyRow() const { return Row(m_info.columns.size()); }
    void set(Row& row, std::string_view column, DbValue v) const {
        row[schemaColumn(m_info, column)] = std::move(v);
    }

    // The tables a TABLE_NAME restriction means (one, named as asked), or every table (named
    // as listed).
    bool tables(const VARIANT* restriction, std::vector<std::pair<CatalogTable, std::string>>* out,
                std::vector<Diagnostic>* why) {
        Connection& c = *m_link.connection;
        if (restriction && restriction->vt == VT_BSTR) {
            const std::string asked = com::BstrToUtf8(restriction->bstrVal);
            CatalogTable table;
            if (resolveTable(c, m_link.profile, asked, &table, why)) out->push_back({table, asked});
            return why->empty();
        }
        std::vector<CatalogTable> all;
        if (!readTables(c, m_link.profile, &all, why)) return false;
        const std::string schema = defaultSchema(c, m_link.profile);
        for (const CatalogTable& t : all)
            out->push_back({t, listedName(t, schema)});
        return true;
    }

    void tableColumns(Row& row, const CatalogTable& table, const std::string& name) const {
        if (!table.catalog.empty()) set(row, "TABLE_CATALOG", text(table.catalog));
        if (!table.schema.empty()) set(row, "TABLE_SCHEMA", text(table.schema));
        set(row, "TABLE_NAME", text(name));
    }

    bool tablesRows(const VARIANT* restriction, std::vector<Row>* rows,
                    std::vector<Diagnostic>* why) {
        std::vector<std::pair<CatalogTable, std::string>> list;
        if (!tables(restriction, &list, why)) return false;
        for (const auto& [table, name] : list) {
            Row row = emptyRow();
            tableColumns(row, table, name);
            set(row, "TABLE_TYPE", text(table.type));
            rows->push_back(std::move(row));
        }
        return true;
    }

    bool columnsRows(const VARIANT* restriction, std::vector<Row>* rows,
                     std::vector<Diagnostic>* why) {
        std::vector<std::pair<CatalogTable, std::string>> list;
        if (!tables(restriction, &list, why)) return false;
        for (const auto& [table, name] : list) {
            TableShape shape;
            clearErrors();
            if (FAILED(describeTable(*m_link.connection, m_link.profile, table, name, &shape)))
                continue;
            for (std::size_t i = 0; i < shape.columns.size(); ++i) {
                const ColumnDesc& c = shape.columns[i];
                Row row = emptyRow();
                tableColumns(row, table, name);
                set(row, "COLUMN_NAME", text(c.name));
                set(row, "ORDINAL_POSITION", integer(std::int64_t(i + 1)));
                set(row, "COLUMN_HASDEFAULT", flag(c.defaultValue.has_value()));
                if (c.defaultValue) set(row, "COLUMN_DEFAULT", text(*c.defaultValue));
                set(row, "COLUMN_FLAGS", integer(c.flags));
                set(row, "IS_NULLABLE", flag(c.flags & DBCOLUMNFLAGS_ISNULLABLE));
                set(row, "DATA_TYPE", integer(c.type));
                if (c.type == DBTYPE_WSTR || c.type == DBTYPE_BYTES) {
                    set(row, "CHARACTER_MAXIMUM_LENGTH", integer(std::int64_t(c.size)));
                    set(row, "CHARACTER_OCTET_LENGTH",
                        integer(std::int64_t(c.type == DBTYPE_WSTR ? c.size * 2 : c.size)));
                }
                if (c.type == DBTYPE_NUMERIC) {
                    set(row, "NUMERIC_PRECISION", integer(c.precision));
                    set(row, "NUMERIC_SCALE", integer(c.scale));
                }
                rows->push_back(std::move(row));
            }
        }
        return true;
    }

    bool keyAndIndexes(const CatalogTable& table, CatalogPrimaryKey* key,
                       std::vector<CatalogIndex>* indexes, std::vector<Diagnostic>* why) {
        Connection& c = *m_link.connection;
        return readPrimaryKey(c, m_link.profile, table, key, why) &&
               (!indexes || readIndexes(c, m_link.profile, table, *key, indexes, why));
    }

    bool indexesRows(const VARIANT* restriction, std::vector<Row>* rows,
                     std::vector<Diagnostic>* why) {
        std::vector<std::pair<CatalogTable, std::string>> list;
        if (!tables(restriction, &list, why)) return false;
        for (const auto& [table, name] : list) {
            CatalogPrimaryKey key;
            std::vector<CatalogIndex> indexes;
            if (!keyAndIndexes(table, &key, &indexes, why)) return false;
            for (const CatalogIndex& index : indexes) {
                for (const CatalogIndexColumn& column : index.columns) {
                    Row row = emptyRow();
                    tableColumns(row, table, name);
                    set(row, "INDEX_NAME", text(index.name));
                    set(row, "PRIMARY_KEY", flag(index.primaryKey));
                    set(row, "UNIQUE", flag(index.unique));
                    set(row, "ORDINAL_POSITION", integer(column.ordinal));
                    set(row, "COLUMN_NAME", text(column.column));
                    // 1 ascending, 2 descending; left out when the driver cannot tell.
                    if (column.descending)
                        set(row, "COLLATION", integer(*column.descending ? 2 : 1));
                    rows->push_back(std::move(row));
                }
            }
        }
        return true;
    }

    bool primaryKeysRows(const VARIANT* restriction, std::vector<Row>* rows,
                         std::vector<Diagnostic>* why) {
        std::vector<std::pair<CatalogTable, std::string>> list;
        if (!tables(restriction, &list, why)) return false;
        for (const auto& [table, name] : list) {
            CatalogPrimaryKey key;
            if (!keyAndIndexes(table, &key, nullptr, why)) return false;
            for (std::size_t i = 0; i < key.columns.size(); ++i) {
                Row row = emptyRow();
                tableColumns(row, table, name);
                set(row, "COLUMN_NAME", text(key.columns[i]));
                set(row, "ORDINAL", integer(std::int64_t(i + 1)));
                set(row, "PK_NAME", text(key.name));
                rows->push_back(std::move(row));
            }
        }
        return true;
    }

    bool typesRows(std::vector<Row>* rows, std::vector<Diagnostic>* why) {
        std::vector<CatalogType> types;
        if (!readTypes(*m_link.connection, m_link.profile, &types, why)) return false;
        for (const CatalogType& t : types) {
            Row row = emptyRow();
            set(row, "TYPE_NAME", text(t.name));
            set(row, "DATA_TYPE", integer(t.type));
            set(row, "COLUMN_SIZE", integer(std::max<std::int64_t>(0, t.size)));
            set(row, "LITERAL_PREFIX", optionalText(t.literalPrefix));
            set(row, "LITERAL_SUFFIX", optionalText(t.literalSuffix));
            set(row, "CREATE_PARAMS", optionalText(t.createParams));
            set(row, "IS_NULLABLE", flag(t.nullable));
            set(row, "CASE_SENSITIVE", flag(t.caseSensitive));
            set(row, "SEARCHABLE", integer(t.searchable));
            set(row, "UNSIGNED_ATTRIBUTE", flag(t.isUnsigned));
            set(row, "FIXED_PREC_SCALE", flag(t.fixedPrecisionScale));
            set(row, "AUTO_UNIQUE_VALUE", flag(t.autoUnique));
            set(row, "LOCAL_TYPE_NAME", optionalText(t.localName));
            if (t.minimumScale) set(row, "MINIMUM_SCALE", integer(*t.minimumScale));
            if (t.maximumScale) set(row, "MAXIMUM_SCALE", integer(*t.maximumScale));
            set(row, "IS_LONG", flag(t.isLong));
            set(row, "BEST_MATCH", flag(t.bestMatch));
            set(row, "IS_FIXEDLENGTH", flag(t.isFixedLength));
            rows->push_back(std::move(row));
        }
        return true;
    }

private:
    const SchemaInfo& m_info;
    Link& m_link;
};

} // namespace

std::span<const OfferedSchema> Session::offeredSchemas() const {
    return kOffered;
}

HRESULT Session::GetRowset(IUnknown* outer, REFGUID schema, ULONG cRestrictions,
                           const VARIANT rgRestrictions[], REFIID riid, ULONG cSets,
                           DBPROPSET sets[], IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    if (cRestrictions && !rgRestrictions) return E_INVALIDARG;
    clearErrors();
    const SchemaInfo* info = nullptr;
    const OfferedSchema* offered = findOfferedSchema(kOffered, schema, &info);
    if (!offered) return E_INVALIDARG;

    // The table restriction is resolved here; the rest go to the shared filter.
    std::vector<VARIANT> rest(rgRestrictions, rgRestrictions + cRestrictions);
    const VARIANT* table = nullptr;
    if (offered->tableRestriction && cRestrictions >= offered->tableRestriction) {
        table = &rgRestrictions[offered->tableRestriction - 1];
        if (table->vt != VT_EMPTY && table->vt != VT_BSTR) return E_INVALIDARG;
        rest[offered->tableRestriction - 1].vt = VT_EMPTY;
    }
    SchemaReader reader(*info, *m_link);
    std::vector<Row> rows;
    std::vector<Diagnostic> why;
    bool ok = false;
    if (schema == DBSCHEMA_TABLES)
        ok = reader.tablesRows(table, &rows, &why);
    else if (schema == DBSCHEMA_COLUMNS)
        ok = reader.columnsRows(table, &rows, &why);
    else if (schema == DBSCHEMA_INDEXES)
        ok = reader.indexesRows(table, &rows, &why);
    else if (schema == DBSCHEMA_PRIMARY_KEYS)
        ok = reader.primaryKeysRows(table, &rows, &why);
    else
        ok = reader.typesRows(&rows, &why);
    if (!ok) return postDiagnostics(why, IDBSchemaRowset::iid, "The catalog could not be read.");
    clearErrors();
    return makeSchemaRowset(*info, std::move(rows), cRestrictions, rest.data(),
                            offered->restrictions, identity(), riid, cSets, sets, out);
}

} // namespace dbprov::odbc

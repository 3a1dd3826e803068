// The ODBC provider's table and index definition. Column descriptions become column clauses with
// the names quoted by the driver's quote (a driver that quotes nothing is given plain names only);
// type names pass only when plain. Every change runs inside one transaction that is rolled back
// on any failure; on PostgreSQL that covers the DDL itself, so a change that fails half way (a
// key the rows break) leaves the table as it was.
#include "platform/dbprov/odbc/odbc_table_definition.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/odbc_catalog.h"
#include "platform/dbprov/odbc/odbc_rowset.h"
#include "platform/dbprov/table_definition_base.h"
#include "platform/dbprov/task_memory.h"

#include <algorithm>
#include <set>

namespace dbprov::odbc {

namespace {

// SQL_TXN_CAPABLE's answer of a driver without transactions (SQL_TC_NONE).
constexpr std::uint16_t kNoTransactions = 0;

// The connections inside a local transaction of their session (StartTransaction below).
std::set<const Connection*>& openTransactions() {
    static std::set<const Connection*> open;
    return open;
}

} // namespace

bool insideSessionTransaction(const Connection& connection) {
    return openTransactions().count(&connection) != 0;
}

namespace {

bool isPostgres(const DriverProfile& p) {
    return p.kind == DriverKind::PostgreSql;
}

HRESULT fail(HRESULT hr, REFIID iid, const std::string& text) {
    return postError({hr, kClsid, iid, text, kProgId, "", 0});
}

// A name the driver's definition statements could not carry is refused with the given code.
HRESULT refuseUnquotable(const DriverProfile& profile, const std::string& name, HRESULT code,
                         REFIID iid) {
    if (nameUsableInDefinitions(profile, name)) return S_OK;
    return fail(code, iid,
                "The name \"" + name +
                    "\" cannot be used: this driver quotes no names, so only letters, digits "
                    "and underscores are accepted.");
}

// One statement; its driver diagnostics become the error records.
HRESULT run(Connection& connection, const std::string& sql, REFIID iid) {
    auto stmt = connection.newStatement();
    if (!stmt)
        return postDiagnostics(connection.diagnostics(), iid, "The driver refused a statement.");
    const Ret r = stmt->execDirect(com::Utf8ToUtf16(sql));
    if (!succeeded(r) && r != Ret::NoData)
        return postDiagnostics(stmt->diagnostics(), iid, "The statement failed: " + sql,
                               DB_E_ERRORSINCOMMAND);
    return S_OK;
}

// The transaction of one change: rolled back unless committed. Inside a session's transaction it
// is a savepoint of it (PostgreSQL: a failed statement then spoils only the savepoint), or, where
// the driver has no savepoints, part of the outer transaction, which decides for it.
class Change {
public:
    Change(Connection& connection, const DriverProfile& profile) : m_connection(connection) {
        if (!openTransactions().count(&connection)) {
            m_open = succeeded(connection.begin());
            return;
        }
        m_savepoint = profile.kind == DriverKind::PostgreSql &&
                      SUCCEEDED(silently("SAVEPOINT kelvo_definition"));
    }
    ~Change() {
        if (m_open) m_connection.rollback();
        if (m_savepoint) {
            silently("ROLLBACK TO SAVEPOINT kelvo_definition");
            silently("RELEASE SAVEPOINT kelvo_definition");
        }
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    HRESULT commit(REFIID iid) {
        if (m_savepoint) {
            m_savepoint = false;
            return run(m_connection, "RELEASE SAVEPOINT kelvo_definition", iid);
        }
        if (!m_open) return S_OK;
        m_open = false;
        if (succeeded(m_connection.commit())) return S_OK;
        const HRESULT hr =
            postDiagnostics(m_connection.diagnostics(), iid, "The change could not be committed.");
        m_connection.rollback();
        return hr;
    }

private:
    HRESULT silently(const char* sql) {
        auto stmt = m_connection.newStatement();
        if (!stmt) return E_FAIL;
        const Ret r = stmt->execDirect(com::Utf8ToUtf16(sql));
        return succeeded(r) || r == Ret::NoData ? S_OK : E_FAIL;
    }
    Connection& m_connection;
    bool m_open = false;
    bool m_savepoint = false;
};

// In the order of TypeSpelling's fields.
const TypeSpelling kPostgresTypes{"smallint", "integer", "bigint", "real",    "double precision",
                                  "numeric",  "boolean", "text",   "varchar", 10485760,
                                  "uuid",     "bytea",   "date",   "time",    "timestamp",
                                  nullptr};

// The driver's best type for the DBTYPE, with "(size)" when it takes a length.
std::optional<std::string> listedType(Connection& connection, const DriverProfile& profile,
                                      const DBCOLUMNDESC& desc) {
    std::vector<CatalogType> types;
    if (!readTypes(connection, profile, &types, nullptr)) return std::nullopt;
    const CatalogType* best = nullptr;
    for (const CatalogType& t : types)
        if (t.type == desc.wType && (!best || (t.bestMatch && !best->bestMatch))) best = &t;
    if (!best || !plainTypeName(best->name)) return std::nullopt;
    std::string name = best->name;
    if (best->createParams && !best->createParams->empty() && desc.ulColumnSize > 0 &&
        name.find('(') == std::string::npos)
        name += "(" + std::to_string(desc.ulColumnSize) + ")";
    return name;
}

HRESULT readColumn(Connection& connection, const DriverProfile& profile, const DBCOLUMNDESC& desc,
                   ColumnTraits* out, int* refused, REFIID iid) {
    const ColumnRules rules{
        {kClsid, kProgId},
        "driver",
        [&](const std::string& name, REFIID nameIid) {
            return refuseUnquotable(profile, name, DB_E_BADCOLUMNID, nameIid);
        },
        [&](const DBCOLUMNDESC& d) { return declaredTypeFor(connection, profile, d); },
        [&](const DBCOLUMNDESC& d, const std::string&) {
            return isPostgres(profile) && isIntegerType(d.wType) ? DBPROPSTATUS_OK
                                                                 : DBPROPSTATUS_NOTSUPPORTED;
        },
        isPostgres(profile)};
    return readColumnTraits(desc, rules, out, refused, iid);
}

std::string columnClause(const DriverProfile& profile, const ColumnTraits& c, bool withKey) {
    std::string sql = quoteName(profile, c.name) + " " + c.declared;
    if (c.autoIncrement) sql += " GENERATED BY DEFAULT AS IDENTITY";
    if (withKey && c.primaryKey) sql += " PRIMARY KEY";
    if (c.notNull) sql += " NOT NULL";
    if (c.unique) sql += " UNIQUE";
    if (c.defaultSql && !c.autoIncrement) sql += " DEFAULT " + *c.defaultSql;
    return sql;
}

std::string nameList(const DriverProfile& profile, const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + quoteName(profile, names[i]);
    return out;
}

// The table a name means, DB_E_NOTABLE (posted) when there is none.
HRESULT findTable(Link& link, const std::string& name, CatalogTable* out, REFIID iid) {
    std::vector<Diagnostic> why;
    if (resolveTable(*link.connection, link.profile, name, out, &why)) return S_OK;
    if (!why.empty()) return postDiagnostics(why, iid, "The tables could not be listed.");
    return fail(DB_E_NOTABLE, iid, "There is no table \"" + name + "\".");
}

// A change of the named table: refused on a driver that only reads, and for a name the driver's
// statements could not carry.
// The columns a table has now.
HRESULT columnsOf(Connection& connection, const CatalogTable& table,
                  std::vector<CatalogColumn>* out, REFIID iid) {
    std::vector<Diagnostic> why;
    if (!readColumns(connection, table, out, &why))
        return postDiagnostics(why, iid, "The columns could not be read.");
    return S_OK;
}

// The table's indexes, its primary key among them.
HRESULT indexesOf(Connection& connection, const DriverProfile& profile, const CatalogTable& table,
                  std::vector<CatalogIndex>* out, REFIID iid) {
    CatalogPrimaryKey key;
    std::vector<Diagnostic> why;
    if (!readPrimaryKey(connection, profile, table, &key, &why) ||
        !readIndexes(connection, profile, table, key, out, &why))
        return postDiagnostics(why, iid, "The indexes could not be read.");
    return S_OK;
}

HRESULT refuseReadOnly(const Link& link, const std::string& table, REFIID iid) {
    if (link.profile.readOnly)
        return fail(DB_SEC_E_PERMISSIONDENIED, iid, "This driver can only read.");
    return refuseUnquotable(link.profile, table, DB_E_BADTABLEID, iid);
}

// The columns of a table, matched ignoring case.
const CatalogColumn* findColumn(const std::vector<CatalogColumn>& columns, const std::string& n) {
    for (const CatalogColumn& c : columns)
        if (equalsIgnoringAsciiCase(c.name, n)) return &c;
    return nullptr;
}

} // namespace

bool nameUsableInDefinitions(const DriverProfile& profile, const std::string& name) {
    if (profile.quote != u'\0') return true;
    const auto wordChar = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           std::all_of(name.begin(), name.end(), wordChar);
}

std::optional<std::string> declaredTypeFor(Connection& connection, const DriverProfile& profile,
                                           const DBCOLUMNDESC& desc) {
    if (namesItsType(desc)) return namedType(desc);
    if (isPostgres(profile)) return spelledType(desc, kPostgresTypes);
    return listedType(connection, profile, desc);
}

namespace {

// The definition statements for the session's connection, in the driver's dialect.
class Definer final : public SqlTableDefiner {
public:
    explicit Definer(std::shared_ptr<Link> link) : m_link(std::move(link)) {}

    HRESULT createTable(const std::string& table, DBORDINAL count,
                        const DBCOLUMNDESC descs[]) override {
        REFIID iid = ITableDefinition::iid;
        if (HRESULT hr = refuseReadOnly(*m_link, table, iid); FAILED(hr)) return hr;
        if (count == 0 || !descs)
            return fail(E_INVALIDARG, iid, "A table needs at least one column.");
        Connection& connection = *m_link->connection;
        const DriverProfile& profile = m_link->profile;
        CatalogTable existing;
        // Only a table of that name where the new one would go (the default schema) is in the way.
        if (resolveTable(connection, profile, table, &existing, nullptr) &&
            equalsIgnoringAsciiCase(existing.name, table) &&
            (existing.schema.empty() || existing.schema == defaultSchema(connection, profile)))
            return fail(DB_E_DUPLICATETABLEID, iid, "The table \"" + table + "\" exists already.");
        std::vector<ColumnTraits> columns(count);
        int refused = 0;
        for (DBORDINAL i = 0; i < count; ++i) {
            if (HRESULT hr = readColumn(connection, profile, descs[i], &columns[i], &refused, iid);
                FAILED(hr))
                return hr;
            for (DBORDINAL j = 0; j < i; ++j)
                if (equalsIgnoringAsciiCase(columns[j].name, columns[i].name))
                    return fail(DB_E_DUPLICATECOLUMNID, iid,
                                "Column \"" + columns[i].name + "\" is given twice.");
        }
        std::vector<std::string> key;
        std::string sql = "CREATE TABLE " + quoteName(profile, table) + " (";
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columnClause(profile, columns[i], false);
            if (columns[i].primaryKey || columns[i].autoIncrement) key.push_back(columns[i].name);
        }
        if (!key.empty()) sql += ", PRIMARY KEY (" + nameList(profile, key) + ")";
        sql += ")";
        Change change(connection, profile);
        if (HRESULT hr = run(connection, sql, iid); FAILED(hr)) return hr;
        if (HRESULT hr = change.commit(iid); FAILED(hr)) return hr;
        return refused ? DB_S_ERRORSOCCURRED : S_OK;
    }

    HRESULT dropTable(const std::string& name) override {
        REFIID iid = ITableDefinition::iid;
        if (HRESULT hr = refuseReadOnly(*m_link, name, iid); FAILED(hr)) return hr;
        CatalogTable table;
        if (HRESULT hr = findTable(*m_link, name, &table, iid); FAILED(hr)) return hr;
        Connection& connection = *m_link->connection;
        // A table goes only by the name it is listed under: a bare name that reaches a table of
        // another schema (none of that name in the default one) drops nothing, since a table
        // created anew under that name goes to the default schema and would not replace it.
        const std::string listed = listedName(table, defaultSchema(connection, m_link->profile));
        if (!equalsIgnoringAsciiCase(listed, name))
            return fail(DB_E_NOTABLE, iid,
                        "There is no table \"" + name + "\" in the default schema (the table \"" +
                            listed + "\" is dropped by that name).");
        Change change(connection, m_link->profile);
        if (HRESULT hr =
                run(connection, "DROP TABLE " + qualifiedName(m_link->profile, table), iid);
            FAILED(hr))
            return hr;
        return change.commit(iid);
    }

    HRESULT addColumn(const std::string& name, DBCOLUMNDESC& columnDesc) override {
        REFIID iid = ITableDefinition::iid;
        DBCOLUMNDESC* pColumnDesc = &columnDesc;
        if (HRESULT hr = refuseReadOnly(*m_link, name, iid); FAILED(hr)) return hr;
        Connection& connection = *m_link->connection;
        const DriverProfile& profile = m_link->profile;
        CatalogTable table;
        if (HRESULT hr = findTable(*m_link, name, &table, iid); FAILED(hr)) return hr;
        ColumnTraits column;
        int refused = 0;
        if (HRESULT hr = readColumn(connection, profile, *pColumnDesc, &column, &refused, iid);
            FAILED(hr))
            return hr;
        std::vector<CatalogColumn> existing;
        if (HRESULT hr = columnsOf(connection, table, &existing, iid); FAILED(hr)) return hr;
        if (findColumn(existing, column.name))
            return fail(DB_E_DUPLICATECOLUMNID, iid,
                        "The table \"" + table.name + "\" has a column \"" + column.name +
                            "\" already.");
        Change change(connection, profile);
        if (HRESULT hr = run(connection,
                             "ALTER TABLE " + qualifiedName(profile, table) + " ADD COLUMN " +
                                 columnClause(profile, column, true),
                             iid);
            FAILED(hr))
            return hr;
        if (HRESULT hr = change.commit(iid); FAILED(hr)) return hr;
        return refused ? DB_S_ERRORSOCCURRED : S_OK;
    }

    HRESULT dropColumn(const std::string& name, const DBID* pColumnID) override {
        REFIID iid = ITableDefinition::iid;
        if (HRESULT hr = refuseReadOnly(*m_link, name, iid); FAILED(hr)) return hr;
        const std::optional<std::string> columnName = nameOfDbid(pColumnID);
        if (!columnName || columnName->empty())
            return fail(DB_E_NOCOLUMN, iid, "No column name was given.");
        if (HRESULT hr = refuseUnquotable(m_link->profile, *columnName, DB_E_BADCOLUMNID, iid);
            FAILED(hr))
            return hr;
        Connection& connection = *m_link->connection;
        CatalogTable table;
        if (HRESULT hr = findTable(*m_link, name, &table, iid); FAILED(hr)) return hr;
        std::vector<CatalogColumn> existing;
        if (HRESULT hr = columnsOf(connection, table, &existing, iid); FAILED(hr)) return hr;
        const CatalogColumn* column = findColumn(existing, *columnName);
        if (!column)
            return fail(DB_E_NOCOLUMN, iid,
                        "The table \"" + table.name + "\" has no column \"" + *columnName + "\".");
        Change change(connection, m_link->profile);
        if (HRESULT hr = run(connection,
                             "ALTER TABLE " + qualifiedName(m_link->profile, table) +
                                 " DROP COLUMN " + quoteName(m_link->profile, column->name),
                             iid);
            FAILED(hr))
            return hr;
        return change.commit(iid);
    }

    HRESULT createIndex(const std::string& name, const DBID* pIndexID, DBORDINAL count,
                        const DBINDEXCOLUMNDESC columns[], ULONG cSets, DBPROPSET sets[]) override {
        REFIID iid = IIndexDefinition::iid;
        if (HRESULT hr = refuseReadOnly(*m_link, name, iid); FAILED(hr)) return hr;
        const std::string index = nameOfDbid(pIndexID).value_or("");
        if (index.empty()) return fail(DB_E_BADINDEXID, iid, "No index name was given.");
        if (HRESULT hr = refuseUnquotable(m_link->profile, index, DB_E_BADINDEXID, iid); FAILED(hr))
            return hr;
        if (count == 0 || !columns)
            return fail(E_INVALIDARG, iid, "An index needs at least one column.");
        Connection& connection = *m_link->connection;
        const DriverProfile& profile = m_link->profile;
        CatalogTable table;
        if (HRESULT hr = findTable(*m_link, name, &table, iid); FAILED(hr)) return hr;
        bool primary = false, unique = false, refused = false;
        if (HRESULT hr = readIndexProperties(cSets, sets, {kClsid, kProgId}, "driver", &primary,
                                             &unique, &refused);
            FAILED(hr))
            return hr;
        std::vector<CatalogColumn> existing;
        if (HRESULT hr = columnsOf(connection, table, &existing, iid); FAILED(hr)) return hr;
        std::string columnText;
        std::vector<std::string> keyColumns;
        for (DBORDINAL i = 0; i < count; ++i) {
            const std::optional<std::string> columnName = nameOfDbid(columns[i].pColumnID);
            const CatalogColumn* column = columnName ? findColumn(existing, *columnName) : nullptr;
            if (!column)
                return fail(DB_E_NOCOLUMN, iid,
                            "The table \"" + table.name + "\" has no column \"" +
                                columnName.value_or("") + "\".");
            keyColumns.push_back(column->name);
            columnText += (i ? ", " : "") + quoteName(profile, column->name);
            if (columns[i].eIndexColOrder == DBINDEX_COL_ORDER_DESC) columnText += " DESC";
        }
        std::vector<CatalogIndex> indexes;
        if (HRESULT hr = indexesOf(connection, profile, table, &indexes, iid); FAILED(hr))
            return hr;
        for (const CatalogIndex& i : indexes)
            if (equalsIgnoringAsciiCase(i.name, index) || (primary && i.primaryKey))
                return fail(DB_E_DUPLICATEINDEXID, iid,
                            "The table \"" + table.name + "\" has an index \"" + i.name +
                                "\" already.");
        const std::string sql =
            primary
                ? "ALTER TABLE " + qualifiedName(profile, table) + " ADD " +
                      (isPostgres(profile) ? "CONSTRAINT " + quoteName(profile, index) + " " : "") +
                      "PRIMARY KEY (" + nameList(profile, keyColumns) + ")"
                : std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                      quoteName(profile, index) + " ON " + qualifiedName(profile, table) + " (" +
                      columnText + ")";
        Change change(connection, profile);
        if (HRESULT hr = run(connection, sql, iid); FAILED(hr)) return hr;
        if (HRESULT hr = change.commit(iid); FAILED(hr)) return hr;
        return refused ? DB_S_ERRORSOCCURRED : S_OK;
    }

    HRESULT dropIndex(const std::string& name, const DBID* pIndexID) override {
        REFIID iid = IIndexDefinition::iid;
        if (HRESULT hr = refuseReadOnly(*m_link, name, iid); FAILED(hr)) return hr;
        std::optional<std::string> index;
        if (pIndexID) {
            index = nameOfDbid(pIndexID);
            if (!index || index->empty())
                return fail(DB_E_BADINDEXID, iid, "No index name was given.");
            if (HRESULT hr = refuseUnquotable(m_link->profile, *index, DB_E_BADINDEXID, iid);
                FAILED(hr))
                return hr;
        }
        Connection& connection = *m_link->connection;
        const DriverProfile& profile = m_link->profile;
        CatalogTable table;
        if (HRESULT hr = findTable(*m_link, name, &table, iid); FAILED(hr)) return hr;
        std::vector<CatalogIndex> indexes;
        if (HRESULT hr = indexesOf(connection, profile, table, &indexes, iid); FAILED(hr))
            return hr;
        std::vector<const CatalogIndex*> victims;
        for (const CatalogIndex& i : indexes)
            if (!index || equalsIgnoringAsciiCase(i.name, *index) ||
                (i.primaryKey && equalsIgnoringAsciiCase(*index, kPrimaryKeyName)))
                victims.push_back(&i);
        if (index && victims.empty())
            return fail(DB_E_NOINDEX, iid,
                        "The table \"" + table.name + "\" has no index \"" + *index + "\".");
        const std::string tableSql = qualifiedName(profile, table);
        const std::string schemaPrefix =
            table.schema.empty() ? std::string() : quoteName(profile, table.schema) + ".";
        Change change(connection, profile);
        for (const CatalogIndex* i : victims) {
            HRESULT hr = S_OK;
            if (isPostgres(profile) && (i->primaryKey || i->unique)) {
                // A key or unique constraint owns its index: the constraint goes, taking the index;
                // a unique index made on its own is dropped as an index.
                hr = run(connection,
                         "ALTER TABLE " + tableSql + " DROP CONSTRAINT IF EXISTS " +
                             quoteName(profile, i->name),
                         iid);
                if (SUCCEEDED(hr))
                    hr = run(connection,
                             "DROP INDEX IF EXISTS " + schemaPrefix + quoteName(profile, i->name),
                             iid);
            } else if (i->primaryKey) {
                hr = run(connection, "ALTER TABLE " + tableSql + " DROP PRIMARY KEY", iid);
            } else {
                hr = run(connection, "DROP INDEX " + schemaPrefix + quoteName(profile, i->name),
                         iid);
            }
            if (FAILED(hr)) return hr;
        }
        return change.commit(iid);
    }

private:
    std::shared_ptr<Link> m_link;
};

} // namespace

std::unique_ptr<SqlTableDefiner> Session::definer() {
    return std::make_unique<Definer>(m_link);
}

// ---- The session's local transaction ----------------------------------------------------------
// Auto-commit off on the shared connection until Commit or Abort; the definition changes made
// meanwhile become savepoints of it (see Change).

HRESULT Session::StartTransaction(DWORD, ULONG, void*, ULONG* level) {
    clearErrors();
    if (level) *level = 0;
    Connection& connection = *m_link->connection;
    if (openTransactions().count(&connection))
        return fail(XACT_E_XTIONEXISTS, ITransactionLocal::iid, "A transaction is open already.");
    if (connection.infoNumber16(Info::TxnCapable) == kNoTransactions)
        return fail(XACT_E_NOTSUPPORTED, ITransactionLocal::iid, "The driver has no transactions.");
    if (!succeeded(connection.begin()))
        return postDiagnostics(connection.diagnostics(), ITransactionLocal::iid,
                               "The driver refused a transaction.");
    openTransactions().insert(&connection);
    if (level) *level = 1;
    return S_OK;
}

HRESULT Session::Commit(bool, DWORD, DWORD) {
    clearErrors();
    Connection& connection = *m_link->connection;
    if (!openTransactions().erase(&connection))
        return fail(XACT_E_NOTRANSACTION, ITransaction::iid, "No transaction was started.");
    if (succeeded(connection.commit())) return S_OK;
    const HRESULT hr = postDiagnostics(connection.diagnostics(), ITransaction::iid,
                                       "The transaction could not be committed.");
    connection.rollback();
    return hr;
}

HRESULT Session::Abort(void*, bool, bool) {
    clearErrors();
    Connection& connection = *m_link->connection;
    if (!openTransactions().erase(&connection))
        return fail(XACT_E_NOTRANSACTION, ITransaction::iid, "No transaction was started.");
    if (succeeded(connection.rollback())) return S_OK;
    return postDiagnostics(connection.diagnostics(), ITransaction::iid,
                           "The transaction could not be rolled back.");
}

} // namespace dbprov::odbc

// The SQLite provider's table and index definition and the session's local transaction. Changes
// ALTER TABLE cannot make rebuild the table (new table, rows copied, old one dropped, new one
// renamed, indexes and triggers made again from their own SQL), all inside one savepoint, so a
// failure at any step leaves the database as it was. A table whose definition holds CHECK,
// REFERENCES or COLLATE clauses is not rebuilt (the rebuild could not carry them), nor one that
// enforced foreign keys of other tables refer to (its drop would delete their rows): refused.
#include "platform/dbprov/sqlite/sqlite_table_definition.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/task_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <regex>
#include <strings.h>
#include <utility>

namespace dbprov::sqlite {

namespace {

constexpr const char* kSavepoint = "kelvo_definition";

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string upperCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// A failure of the last statement on db as an error record of the interface.
HRESULT sqliteFailure(sqlite3* db, REFIID iid, const std::string& context) {
    const int code = sqlite3_extended_errcode(db);
    const std::string message = sqlite3_errmsg(db);
    return postSqliteError(hresultFromSqlite(code, message), iid, context + message, code);
}

HRESULT exec(sqlite3* db, const std::string& sql, REFIID iid) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return S_OK;
    return sqliteFailure(db, iid, "");
}

// One savepoint around a change: rolled back unless committed.
class Change {
public:
    Change(sqlite3* db, REFIID iid) : m_db(db) {
        m_hr = exec(db, std::string("SAVEPOINT ") + kSavepoint, iid);
    }
    ~Change() {
        if (SUCCEEDED(m_hr) && !m_done) {
            // Keep the error the failing step posted: the rollback's own result does not matter.
            sqlite3_exec(m_db, (std::string("ROLLBACK TO ") + kSavepoint).c_str(), nullptr, nullptr,
                         nullptr);
            sqlite3_exec(m_db, (std::string("RELEASE ") + kSavepoint).c_str(), nullptr, nullptr,
                         nullptr);
        }
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    HRESULT started() const { return m_hr; }
    HRESULT commit(REFIID iid) {
        m_done = true;
        HRESULT hr = exec(m_db, std::string("RELEASE ") + kSavepoint, iid);
        if (FAILED(hr)) {
            sqlite3_exec(m_db, (std::string("ROLLBACK TO ") + kSavepoint).c_str(), nullptr, nullptr,
                         nullptr);
            sqlite3_exec(m_db, (std::string("RELEASE ") + kSavepoint).c_str(), nullptr, nullptr,
                         nullptr);
        }
        return hr;
    }

private:
    sqlite3* m_db;
    HRESULT m_hr;
    bool m_done = false;
};

const ColumnRules& columnRules() {
    // In the order of TypeSpelling's fields.
    static const TypeSpelling spelling{
        "INTEGER", "INTEGER", "INTEGER",     "REAL", "REAL", "NUMERIC", "BOOLEAN",  "TEXT",
        "VARCHAR", 1000000,   "VARCHAR(38)", "BLOB", "DATE", "TIME",    "DATETIME", "TEXT"};
    static const ColumnRules rules{
        {kClsid, kProgId},
        "provider",
        nullptr,
        [](const DBCOLUMNDESC& desc) {
            return namesItsType(desc) ? namedType(desc) : spelledType(desc, spelling);
        },
        [](const DBCOLUMNDESC& desc, const std::string& declared) {
            // SQLite counts only INTEGER keys.
            return !isIntegerType(desc.wType) && !equalsNoCase(declared, "INTEGER")
                       ? DBPROPSTATUS_CONFLICTING
                       : DBPROPSTATUS_OK;
        },
        false};
    return rules;
}

// Reads the description (see readColumnTraits); an AUTOINCREMENT column is the INTEGER PRIMARY
// KEY, as SQLite has it.
HRESULT readColumn(const DBCOLUMNDESC& desc, ColumnTraits* out, int* refused, REFIID iid) {
    if (HRESULT hr = readColumnTraits(desc, columnRules(), out, refused, iid); FAILED(hr))
        return hr;
    if (out->autoIncrement) {
        out->declared = "INTEGER";
        out->primaryKey = true;
    }
    return S_OK;
}

// The clause of one column; the primary key goes into a table constraint unless it is the
// AUTOINCREMENT column (which SQLite accepts only in the column itself).
std::string columnClause(const ColumnTraits& c) {
    std::string sql = quoteIdentifier(c.name) + " " + c.declared;
    if (c.autoIncrement) sql += " PRIMARY KEY AUTOINCREMENT";
    if (c.notNull) sql += " NOT NULL";
    if (c.unique) sql += " UNIQUE";
    if (c.defaultSql) sql += " DEFAULT " + *c.defaultSql;
    return sql;
}

std::string keyConstraint(const std::vector<std::string>& keyColumns) {
    std::string sql = "PRIMARY KEY (";
    for (size_t i = 0; i < keyColumns.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(keyColumns[i]);
    return sql + ")";
}

// ---- Rebuilding a table -----------------------------------------------------------------------

// The columns of the rebuilt table: each with its clause and the old column it is filled from.
struct PlannedColumn {
    std::string name;
    std::string clause;
    std::optional<std::string> copyFrom;
};

struct RebuildPlan {
    std::vector<PlannedColumn> columns;
    std::vector<std::string> keyColumns; // the PRIMARY KEY table constraint, when not inline
    std::vector<std::vector<std::string>> uniqueConstraints;
    std::string droppedColumn; // indexes naming it are not made again
};

// Foreign keys are set aside while a table is rebuilt, as SQLite's own recipe for a rebuild does:
// its DROP TABLE would delete (cascade) or refuse the rows of tables that refer to the table.
// The pragma cannot change inside a transaction (a write-back's), the connection's setting can.
class ForeignKeysSetAside {
public:
    explicit ForeignKeysSetAside(sqlite3* db) : m_db(db) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &m_enforced);
        if (m_enforced) sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 0, nullptr);
    }
    ~ForeignKeysSetAside() {
        if (m_enforced) sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    }
    ForeignKeysSetAside(const ForeignKeysSetAside&) = delete;
    ForeignKeysSetAside& operator=(const ForeignKeysSetAside&) = delete;
    bool enforced() const { return m_enforced != 0; }

private:
    sqlite3* m_db;
    int m_enforced = 0;
};

// How many rows of other tables refer to rows the table does not hold (-1: cannot tell).
std::int64_t rowsReferringToNothingIn(sqlite3* db, const std::string& table) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT count(*) FROM sqlite_schema AS s, "
                       "pragma_foreign_key_check(s.name) AS f WHERE s.type = 'table' AND "
                       "f.\"parent\" = ?1 COLLATE NOCASE",
                       -1, &raw, nullptr);
    Statement stmt(raw);
    if (!raw) return -1;
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
}

// The plan that keeps the table as it is.
HRESULT planOf(sqlite3* db, const TableInfo& info, RebuildPlan* plan, REFIID iid) {
    std::string tableSql;
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                           -1, &raw, nullptr);
        Statement stmt(raw);
        if (raw) {
            sqlite3_bind_text(raw, 1, info.name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_text(raw, 0))
                tableSql = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        }
    }
    const std::string upperSql = upperCopy(tableSql);
    const bool autoIncrement = upperSql.find("AUTOINCREMENT") != std::string::npos;
    static const std::regex clauses(
        R"((^|[^A-Z0-9_])(CHECK\s*\(|REFERENCES[^A-Z0-9_]|COLLATE[^A-Z0-9_]))");
    if (std::regex_search(upperSql, clauses))
        return postSqliteError(DB_E_TABLEINUSE, iid,
                               "The table \"" + info.name +
                                   "\" has CHECK, REFERENCES or COLLATE clauses; this change would "
                                   "rebuild it without them, so it is refused.");
    if (!info.hasRowid)
        return postSqliteError(DB_E_TABLEINUSE, iid,
                               "The table \"" + info.name +
                                   "\" has no row ids; this change would rebuild it, which this "
                                   "provider does only for ordinary tables.");
    std::vector<std::pair<int, std::string>> key;
    for (size_t i = 0; i < info.columns.size(); ++i) {
        const TableColumn& c = info.columns[i];
        if (c.generated)
            return postSqliteError(DB_E_TABLEINUSE, iid,
                                   "The table \"" + info.name +
                                       "\" has generated columns; this change would rebuild it, "
                                       "which this provider does not do for such tables.");
        PlannedColumn p{c.name, quoteIdentifier(c.name) + " " + c.declared, c.name};
        const bool inlineKey = autoIncrement && int(i) == info.rowidAlias;
        if (inlineKey) p.clause += " PRIMARY KEY AUTOINCREMENT";
        if (c.notNull) p.clause += " NOT NULL";
        if (c.defaultValue) p.clause += " DEFAULT " + *c.defaultValue;
        if (c.pkPosition > 0 && !inlineKey) key.emplace_back(c.pkPosition, c.name);
        plan->columns.push_back(std::move(p));
    }
    std::sort(key.begin(), key.end());
    for (const auto& k : key)
        plan->keyColumns.push_back(k.second);
    for (const TableIndex& index : info.indexes) {
        if (index.primaryKey || !index.unique || index.name.rfind("sqlite_autoindex_", 0) != 0)
            continue;
        std::vector<std::string> columns;
        for (const IndexColumn& c : index.columns)
            columns.push_back(c.column);
        plan->uniqueConstraints.push_back(columns);
    }
    return S_OK;
}

bool indexNamesColumn(const TableInfo& info, const std::string& index, const std::string& column) {
    for (const TableIndex& i : info.indexes)
        if (i.name == index)
            for (const IndexColumn& c : i.columns)
                if (equalsNoCase(c.column, column)) return true;
    return false;
}

HRESULT rebuildTable(sqlite3* db, const TableInfo& info, const RebuildPlan& plan, REFIID iid);

// Makes the table anew by the plan inside the caller's savepoint. Where foreign keys are
// enforced, the rows that refer to the table must still find their rows when it is made.
HRESULT rebuild(sqlite3* db, const TableInfo& info, const RebuildPlan& plan, REFIID iid) {
    const ForeignKeysSetAside setAside(db);
    const std::int64_t before = setAside.enforced() ? rowsReferringToNothingIn(db, info.name) : 0;
    HRESULT hr = rebuildTable(db, info, plan, iid);
    if (SUCCEEDED(hr) && setAside.enforced() && rowsReferringToNothingIn(db, info.name) != before)
        hr = postSqliteError(DB_E_INTEGRITYVIOLATION, iid,
                             "Rows of other tables refer to rows of \"" + info.name +
                                 "\" by a foreign key, and the rebuilt table would not hold "
                                 "them as they refer to them; the change is refused.");
    return hr;
}

HRESULT rebuildTable(sqlite3* db, const TableInfo& info, const RebuildPlan& plan, REFIID iid) {
    struct SchemaObject {
        std::string type, name, sql;
    };
    std::vector<SchemaObject> dependents;
    std::optional<std::int64_t> sequence;
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = ?1 AND "
                           "type IN ('index', 'trigger') AND sql IS NOT NULL",
                           -1, &raw, nullptr);
        Statement stmt(raw);
        if (!raw) return sqliteFailure(db, iid, "");
        sqlite3_bind_text(raw, 1, info.name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(raw) == SQLITE_ROW) {
            auto col = [&](int i) {
                const unsigned char* t = sqlite3_column_text(raw, i);
                return std::string(t ? reinterpret_cast<const char*>(t) : "");
            };
            dependents.push_back({col(0), col(1), col(2)});
        }
    }
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = ?1", -1, &raw,
                           nullptr);
        Statement stmt(raw);
        if (raw) {
            sqlite3_bind_text(raw, 1, info.name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(raw) == SQLITE_ROW) sequence = sqlite3_column_int64(raw, 0);
        }
    }

    const std::string newName = "kelvo_rebuild_" + info.name;
    std::string create = "CREATE TABLE " + quoteIdentifier(newName) + " (";
    std::string targets, sources;
    for (size_t i = 0; i < plan.columns.size(); ++i) {
        const PlannedColumn& c = plan.columns[i];
        create += (i ? ", " : "") + c.clause;
        if (!c.copyFrom) continue;
        targets += (targets.empty() ? "" : ", ") + quoteIdentifier(c.name);
        sources += (sources.empty() ? "" : ", ") + quoteIdentifier(*c.copyFrom);
    }
    if (!plan.keyColumns.empty()) create += ", " + keyConstraint(plan.keyColumns);
    for (const auto& unique : plan.uniqueConstraints) {
        create += ", UNIQUE (";
        for (size_t i = 0; i < unique.size(); ++i)
            create += (i ? ", " : "") + quoteIdentifier(unique[i]);
        create += ")";
    }
    create += ")";
    const std::string oldQuoted = quoteIdentifier(info.name);
    HRESULT hr = exec(db, create, iid);
    if (SUCCEEDED(hr) && !targets.empty())
        hr = exec(db,
                  "INSERT INTO " + quoteIdentifier(newName) + " (" + targets + ") SELECT " +
                      sources + " FROM " + oldQuoted +
                      (info.rowidName.empty() ? std::string()
                                              : " ORDER BY " + quoteIdentifier(info.rowidName)),
                  iid);
    if (SUCCEEDED(hr)) hr = exec(db, "DROP TABLE " + oldQuoted, iid);
    // The legacy rename leaves views and triggers elsewhere that name the old table alone.
    if (SUCCEEDED(hr)) hr = exec(db, "PRAGMA legacy_alter_table = ON", iid);
    if (SUCCEEDED(hr))
        hr = exec(db, "ALTER TABLE " + quoteIdentifier(newName) + " RENAME TO " + oldQuoted, iid);
    sqlite3_exec(db, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
    for (const SchemaObject& o : dependents) {
        if (FAILED(hr)) break;
        if (o.type == "index" && !plan.droppedColumn.empty() &&
            indexNamesColumn(info, o.name, plan.droppedColumn))
            continue;
        hr = exec(db, o.sql, iid);
    }
    if (SUCCEEDED(hr) && sequence)
        hr = exec(
            db,
            "UPDATE sqlite_sequence SET seq = max(seq, " + std::to_string(*sequence) +
                ") WHERE name = " + "'" +
                [&] {
                    std::string s;
                    for (char c : info.name) {
                        s += c;
                        if (c == '\'') s += '\'';
                    }
                    return s;
                }() +
                "'",
            iid);
    return hr;
}

HRESULT readExisting(sqlite3* db, const std::string& table, TableInfo* info, REFIID iid) {
    const HRESULT hr = readTableInfo(db, table, info);
    if (hr == S_FALSE || (hr == S_OK && info->isView))
        return postSqliteError(DB_E_NOTABLE, iid, "There is no table \"" + table + "\".");
    if (FAILED(hr)) return sqliteFailure(db, iid, "");
    return S_OK;
}

HRESULT refuseReadOnly(Connection& connection, REFIID iid) {
    if (!connection.readOnly()) return S_OK;
    return postSqliteError(DB_SEC_E_PERMISSIONDENIED, iid, "The database is open read-only.");
}

const TableColumn* findColumn(const TableInfo& info, const std::string& name) {
    for (const TableColumn& c : info.columns)
        if (equalsNoCase(c.name, name)) return &c;
    return nullptr;
}

} // namespace

std::optional<std::string> declaredTypeOf(const DBCOLUMNDESC& desc) {
    return columnRules().declare(desc);
}

HRESULT TableDefiner::createTable(const std::string& table, DBORDINAL count,
                                  const DBCOLUMNDESC descs[]) {
    REFIID iid = ITableDefinition::iid;
    sqlite3* db = m_connection.db();
    if (table.empty()) return postSqliteError(DB_E_BADTABLEID, iid, "No table name was given.");
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    if (count == 0 || !descs)
        return postSqliteError(E_INVALIDARG, iid, "A table needs at least one column.");
    TableInfo existing;
    if (readTableInfo(db, table, &existing) == S_OK)
        return postSqliteError(DB_E_DUPLICATETABLEID, iid,
                               "The table \"" + existing.name + "\" exists already.");
    std::vector<ColumnTraits> columns(count);
    int refused = 0;
    for (DBORDINAL i = 0; i < count; ++i) {
        if (HRESULT hr = readColumn(descs[i], &columns[i], &refused, iid); FAILED(hr)) return hr;
        for (DBORDINAL j = 0; j < i; ++j)
            if (equalsNoCase(columns[j].name, columns[i].name))
                return postSqliteError(DB_E_DUPLICATECOLUMNID, iid,
                                       "Column \"" + columns[i].name + "\" is given twice.");
    }
    const bool inlineKey = std::any_of(columns.begin(), columns.end(),
                                       [](const ColumnTraits& c) { return c.autoIncrement; });
    std::vector<std::string> key;
    std::string sql = "CREATE TABLE " + quoteIdentifier(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + columnClause(columns[i]);
        if (columns[i].primaryKey && !inlineKey) key.push_back(columns[i].name);
    }
    if (!key.empty()) sql += ", " + keyConstraint(key);
    sql += ")";
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    if (HRESULT hr = exec(db, sql, iid); FAILED(hr)) return hr;
    if (HRESULT hr = change.commit(iid); FAILED(hr)) return hr;
    return refused ? DB_S_ERRORSOCCURRED : S_OK;
}

HRESULT TableDefiner::dropTable(const std::string& table) {
    REFIID iid = ITableDefinition::iid;
    sqlite3* db = m_connection.db();
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    TableInfo info;
    if (HRESULT hr = readExisting(db, table, &info, iid); FAILED(hr)) return hr;
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    // A table other tables' rows refer to stays, as on servers that keep their foreign keys:
    // dropped, those rows would be deleted (cascade) or refer to nothing.
    const ForeignKeysSetAside setAside(db);
    const std::int64_t before = setAside.enforced() ? rowsReferringToNothingIn(db, info.name) : 0;
    if (HRESULT hr = exec(db, "DROP TABLE " + quoteIdentifier(info.name), iid); FAILED(hr))
        return hr;
    if (setAside.enforced() && rowsReferringToNothingIn(db, info.name) != before)
        return postSqliteError(DB_E_TABLEINUSE, iid,
                               "Rows of other tables refer to rows of \"" + info.name +
                                   "\" by a foreign key; the table is not dropped.");
    return change.commit(iid);
}

HRESULT TableDefiner::addColumn(const std::string& table, DBCOLUMNDESC& desc) {
    REFIID iid = ITableDefinition::iid;
    sqlite3* db = m_connection.db();
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    TableInfo info;
    if (HRESULT hr = readExisting(db, table, &info, iid); FAILED(hr)) return hr;
    ColumnTraits column;
    int refused = 0;
    if (HRESULT hr = readColumn(desc, &column, &refused, iid); FAILED(hr)) return hr;
    if (findColumn(info, column.name))
        return postSqliteError(DB_E_DUPLICATECOLUMNID, iid,
                               "The table \"" + info.name + "\" has a column \"" + column.name +
                                   "\" already.");
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    // ALTER TABLE ADD COLUMN takes no key, no unique constraint, no NOT NULL without a default
    // and no default that is not a constant; those columns come in by a rebuild.
    const bool constantDefault = !column.defaultSql || column.defaultSql->rfind("CURRENT_", 0) != 0;
    const bool simple = !column.primaryKey && !column.unique &&
                        (!column.notNull || column.defaultSql) && constantDefault;
    HRESULT hr = S_OK;
    if (simple) {
        hr = exec(
            db, "ALTER TABLE " + quoteIdentifier(info.name) + " ADD COLUMN " + columnClause(column),
            iid);
    } else {
        RebuildPlan plan;
        hr = planOf(db, info, &plan, iid);
        if (SUCCEEDED(hr) && column.primaryKey && !plan.keyColumns.empty())
            hr = postSqliteError(DB_E_DUPLICATEINDEXID, iid,
                                 "The table \"" + info.name + "\" has a primary key already.");
        if (SUCCEEDED(hr)) {
            ColumnTraits inlineColumn = column;
            if (column.primaryKey && !column.autoIncrement) plan.keyColumns.push_back(column.name);
            plan.columns.push_back({column.name, columnClause(inlineColumn), std::nullopt});
            hr = rebuild(db, info, plan, iid);
        }
    }
    if (FAILED(hr)) return hr;
    if (HRESULT c = change.commit(iid); FAILED(c)) return c;
    return refused ? DB_S_ERRORSOCCURRED : S_OK;
}

HRESULT TableDefiner::dropColumn(const std::string& table, const DBID* columnId) {
    const std::optional<std::string> named = nameOfDbid(columnId);
    if (!named || named->empty())
        return postSqliteError(DB_E_NOCOLUMN, ITableDefinition::iid, "No column name was given.");
    const std::string& columnName = *named;
    REFIID iid = ITableDefinition::iid;
    sqlite3* db = m_connection.db();
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    TableInfo info;
    if (HRESULT hr = readExisting(db, table, &info, iid); FAILED(hr)) return hr;
    const TableColumn* column = findColumn(info, columnName);
    if (!column)
        return postSqliteError(DB_E_NOCOLUMN, iid,
                               "The table \"" + info.name + "\" has no column \"" + columnName +
                                   "\".");
    if (info.columns.size() == 1)
        return postSqliteError(DB_E_TABLEINUSE, iid,
                               "\"" + column->name + "\" is the last column of \"" + info.name +
                                   "\"; drop the table instead.");
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    // SQLite drops a plain column itself; a key, unique or indexed column takes a rebuild.
    HRESULT hr = S_OK;
    if (sqlite3_exec(db,
                     ("ALTER TABLE " + quoteIdentifier(info.name) + " DROP COLUMN " +
                      quoteIdentifier(column->name))
                         .c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        RebuildPlan plan;
        hr = planOf(db, info, &plan, iid);
        if (SUCCEEDED(hr)) {
            const std::string dropped = column->name;
            plan.droppedColumn = dropped;
            std::erase_if(plan.columns,
                          [&](const PlannedColumn& c) { return equalsNoCase(c.name, dropped); });
            std::erase_if(plan.keyColumns,
                          [&](const std::string& c) { return equalsNoCase(c, dropped); });
            std::erase_if(plan.uniqueConstraints, [&](const std::vector<std::string>& u) {
                return std::any_of(u.begin(), u.end(),
                                   [&](const std::string& c) { return equalsNoCase(c, dropped); });
            });
            hr = rebuild(db, info, plan, iid);
        }
    }
    if (FAILED(hr)) return hr;
    return change.commit(iid);
}

HRESULT TableDefiner::createIndex(const std::string& table, const DBID* indexId, DBORDINAL count,
                                  const DBINDEXCOLUMNDESC columns[], ULONG cSets,
                                  DBPROPSET sets[]) {
    const std::string index = nameOfDbid(indexId).value_or("");
    REFIID iid = IIndexDefinition::iid;
    sqlite3* db = m_connection.db();
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    if (index.empty()) return postSqliteError(DB_E_BADINDEXID, iid, "No index name was given.");
    if (count == 0 || !columns)
        return postSqliteError(E_INVALIDARG, iid, "An index needs at least one column.");
    TableInfo info;
    if (HRESULT hr = readExisting(db, table, &info, iid); FAILED(hr)) return hr;
    bool primary = false, unique = false, refused = false;
    if (HRESULT hr = readIndexProperties(cSets, sets, {kClsid, kProgId}, "provider", &primary,
                                         &unique, &refused);
        FAILED(hr))
        return hr;
    std::vector<std::pair<std::string, bool>> keyColumns;
    for (DBORDINAL i = 0; i < count; ++i) {
        const std::optional<std::string> name = nameOfDbid(columns[i].pColumnID);
        const TableColumn* column = name ? findColumn(info, *name) : nullptr;
        if (!column)
            return postSqliteError(DB_E_NOCOLUMN, iid,
                                   "The table \"" + info.name + "\" has no column \"" +
                                       name.value_or("") + "\".");
        keyColumns.emplace_back(column->name, columns[i].eIndexColOrder == DBINDEX_COL_ORDER_DESC);
    }
    for (const TableIndex& existing : info.indexes)
        if (equalsNoCase(existing.name, index) || (primary && existing.primaryKey))
            return postSqliteError(DB_E_DUPLICATEINDEXID, iid,
                                   "The table \"" + info.name + "\" has an index \"" +
                                       existing.name + "\" already.");
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    HRESULT hr = S_OK;
    if (primary) {
        // A primary key on a table that exists takes a rebuild; rows that break it stop it.
        RebuildPlan plan;
        hr = planOf(db, info, &plan, iid);
        for (const auto& [name, descending] : keyColumns)
            plan.keyColumns.push_back(name);
        if (SUCCEEDED(hr)) hr = rebuild(db, info, plan, iid);
    } else {
        std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                          quoteIdentifier(index) + " ON " + quoteIdentifier(info.name) + " (";
        for (size_t i = 0; i < keyColumns.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(keyColumns[i].first) +
                   (keyColumns[i].second ? " DESC" : "");
        hr = exec(db, sql + ")", iid);
    }
    if (FAILED(hr)) return hr;
    if (HRESULT c = change.commit(iid); FAILED(c)) return c;
    return refused ? DB_S_ERRORSOCCURRED : S_OK;
}

HRESULT TableDefiner::dropIndex(const std::string& table, const DBID* indexId) {
    std::optional<std::string> index;
    if (indexId) {
        index = nameOfDbid(indexId);
        if (!index || index->empty())
            return postSqliteError(DB_E_BADINDEXID, IIndexDefinition::iid,
                                   "No index name was given.");
    }
    REFIID iid = IIndexDefinition::iid;
    sqlite3* db = m_connection.db();
    if (HRESULT hr = refuseReadOnly(m_connection, iid); FAILED(hr)) return hr;
    TableInfo info;
    if (HRESULT hr = readExisting(db, table, &info, iid); FAILED(hr)) return hr;
    std::vector<const TableIndex*> victims;
    for (const TableIndex& i : info.indexes)
        if (!index || equalsNoCase(i.name, *index)) victims.push_back(&i);
    if (index && victims.empty())
        return postSqliteError(DB_E_NOINDEX, iid,
                               "The table \"" + info.name + "\" has no index \"" + *index + "\".");
    Change change(db, iid);
    if (FAILED(change.started())) return change.started();
    HRESULT hr = S_OK;
    bool dropKey = false, dropUnique = false;
    for (const TableIndex* i : victims) {
        if (FAILED(hr)) break;
        if (i->primaryKey) {
            dropKey = true;
        } else if (i->name.rfind("sqlite_autoindex_", 0) == 0) {
            dropUnique = true;
        } else {
            hr = exec(db, "DROP INDEX " + quoteIdentifier(i->name), iid);
        }
    }
    if (SUCCEEDED(hr) && (dropKey || dropUnique)) {
        // The primary key and UNIQUE constraints belong to the table's definition.
        TableInfo now;
        hr = readExisting(db, table, &now, iid);
        RebuildPlan plan;
        if (SUCCEEDED(hr)) hr = planOf(db, now, &plan, iid);
        if (SUCCEEDED(hr)) {
            if (dropKey) {
                plan.keyColumns.clear();
                for (PlannedColumn& c : plan.columns) {
                    const size_t at = c.clause.find(" PRIMARY KEY AUTOINCREMENT");
                    if (at != std::string::npos) c.clause.erase(at, 26);
                }
            }
            if (dropUnique) {
                std::vector<std::vector<std::string>> kept;
                for (const auto& u : plan.uniqueConstraints) {
                    const bool victim =
                        std::any_of(victims.begin(), victims.end(), [&](const TableIndex* v) {
                            std::vector<std::string> cols;
                            for (const IndexColumn& c : v->columns)
                                cols.push_back(c.column);
                            return !v->primaryKey && cols == u;
                        });
                    if (!victim) kept.push_back(u);
                }
                plan.uniqueConstraints = kept;
            }
            hr = rebuild(db, now, plan, iid);
        }
    }
    if (FAILED(hr)) return hr;
    return change.commit(iid);
}

// ---- The session's interfaces -------------------------------------------------------------------

std::unique_ptr<SqlTableDefiner> Session::definer() {
    return std::make_unique<TableDefiner>(*m_connection);
}

// ---- The session's local transaction ----------------------------------------------------------
// A savepoint of the shared connection, so the statements of every session of the data source
// (commands included) are inside it, and the definition changes nest their own savepoints in it.

namespace {

constexpr const char* kTransaction = "kelvo_transaction";

// Which row a deferred foreign key finds broken at the commit, as SQLite does not say.
std::string brokenForeignKey(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT f.\"table\", f.\"parent\" FROM sqlite_schema AS s, "
                       "pragma_foreign_key_check(s.name) AS f WHERE s.type = 'table' LIMIT 1",
                       -1, &raw, nullptr);
    Statement stmt(raw);
    if (!raw || sqlite3_step(raw) != SQLITE_ROW) return {};
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(raw, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    return " (a row of \"" + text(0) + "\" refers to a row \"" + text(1) + "\" does not hold)";
}

HRESULT endTransaction(sqlite3* db, bool commit) {
    const std::string name = kTransaction;
    if (!commit &&
        sqlite3_exec(db, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return postSqliteError(XACT_E_NOTRANSACTION, ITransaction::iid,
                               "No transaction was started.");
    if (sqlite3_exec(db, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return S_OK;
    if (std::string(sqlite3_errmsg(db)).find("no such savepoint") != std::string::npos)
        return postSqliteError(XACT_E_NOTRANSACTION, ITransaction::iid,
                               "No transaction was started.");
    const int code = sqlite3_extended_errcode(db);
    const std::string message = sqlite3_errmsg(db);
    const HRESULT hr = postSqliteError(
        hresultFromSqlite(code, message), ITransaction::iid,
        message + (code == SQLITE_CONSTRAINT_FOREIGNKEY ? brokenForeignKey(db) : std::string()),
        code);
    // A commit the file's readers held back leaves the transaction open; an abort that cannot
    // release its rolled-back savepoint ends the whole transaction, which is then the outermost.
    if (!commit && !sqlite3_get_autocommit(db) &&
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK)
        return S_OK;
    return hr;
}

} // namespace

HRESULT Session::StartTransaction(DWORD, ULONG, void*, ULONG* level) {
    clearErrors();
    if (level) *level = 0;
    // The transaction's first write would meet another writer's lock holding a read of the file
    // already, where SQLite cannot wait; it takes the write lock at its start instead, waiting
    // for it as the busy handler says.
    // Where that lock cannot be had (another writer holds it past the wait), the transaction
    // starts as before and its first write meets the lock with the source's reason.
    sqlite3* db = m_connection->db();
    if (sqlite3_get_autocommit(db) && !m_connection->readOnly()) {
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            m_ownsBegin = true;
        else if ((rc & 0xFF) != SQLITE_BUSY)
            return sqliteFailure(db, ITransactionLocal::iid, "");
    }
    if (HRESULT hr = exec(m_connection->db(), std::string("SAVEPOINT ") + kTransaction,
                          ITransactionLocal::iid);
        FAILED(hr))
        return hr;
    if (level) *level = 1;
    return S_OK;
}

HRESULT Session::Commit(bool, DWORD, DWORD) {
    clearErrors();
    HRESULT hr = endTransaction(m_connection->db(), true);
    if (FAILED(hr) || !std::exchange(m_ownsBegin, false)) return hr;
    if (sqlite3_get_autocommit(m_connection->db())) return S_OK;
    sqlite3* db = m_connection->db();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return S_OK;
    const int code = sqlite3_extended_errcode(db);
    const std::string message = sqlite3_errmsg(db);
    hr = postSqliteError(
        hresultFromSqlite(code, message), ITransaction::iid,
        message + (code == SQLITE_CONSTRAINT_FOREIGNKEY ? brokenForeignKey(db) : std::string()),
        code);
    // A commit refused (or held back past the wait by the file's readers) is rolled back.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return hr;
}

HRESULT Session::Abort(void*, bool, bool) {
    clearErrors();
    const HRESULT hr = endTransaction(m_connection->db(), false);
    if (std::exchange(m_ownsBegin, false) && !sqlite3_get_autocommit(m_connection->db()))
        sqlite3_exec(m_connection->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    return hr;
}

} // namespace dbprov::sqlite

// What the SQLite provider reads from the catalog: statements and the connection's write
// transaction, identifier quoting, declared types mapped by affinity, and table descriptions
// (columns, primary key, indexes) from the table_xinfo, index_list and index_xinfo pragmas.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/error_records.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

namespace dbprov::sqlite {

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

namespace {

StatementTrace& statementTrace() {
    static StatementTrace trace;
    return trace;
}

int onTrace(unsigned, void*, void* stmt, void*) {
    const StatementTrace& trace = statementTrace();
    if (!trace) return 0;
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    trace(sql ? sql : sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    sqlite3_free(sql);
    return 0;
}

} // namespace

void setStatementTrace(StatementTrace trace) {
    statementTrace() = std::move(trace);
}

void traceConnection(sqlite3* db) {
    if (statementTrace()) sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
}

HRESULT postSqliteError(HRESULT hr, REFIID iid, const std::string& description, long native) {
    return postError({hr, kClsid, iid, description, kProgId, "", native});
}

bool Connection::readOnly() const {
    return sqlite3_db_readonly(m_db, "main") == 1;
}

Statement Connection::prepare(const std::string& sql, REFIID iid, HRESULT* hr) const {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        const char* message = sqlite3_errmsg(m_db);
        *hr = postSqliteError(hresultFromSqlite(rc, message, DB_E_ERRORSINCOMMAND), iid, message,
                              sqlite3_extended_errcode(m_db));
        sqlite3_finalize(stmt);
        return Statement();
    }
    *hr = S_OK;
    return Statement(stmt);
}

void Connection::setBusyTimeout(int ms, bool asked) {
    m_busyMs = ms;
    m_busyAsked = asked;
    sqlite3_busy_timeout(m_db, ms);
}

HRESULT Connection::beginWrites() {
    if (!sqlite3_get_autocommit(m_db)) return S_OK; // a transaction is open already
    int rc = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const char* message = sqlite3_errmsg(m_db);
        return postSqliteError(hresultFromSqlite(rc, message), IRowsetChange::iid, message, rc);
    }
    m_ownTransaction = true;
    return S_OK;
}

HRESULT Connection::commitWrites() {
    if (!m_ownTransaction) return S_OK;
    if (sqlite3_get_autocommit(m_db)) { // rolled back by a failure already
        m_ownTransaction = false;
        return S_OK;
    }
    int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The transaction stays open (another writer may hold the file for a while): the next
        // end of a phase commits it, and nothing written is thrown away here.
        const char* message = sqlite3_errmsg(m_db);
        return postSqliteError(hresultFromSqlite(rc, message), IRowsetChange::iid, message, rc);
    }
    m_ownTransaction = false;
    return S_OK;
}

bool Connection::takeLostTransaction() {
    if (!m_ownTransaction || !sqlite3_get_autocommit(m_db)) return false;
    m_ownTransaction = false;
    return true;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The numbers inside the first parentheses of a declared type: VARCHAR(40), NUMERIC(10,2).
std::vector<long> typeArguments(std::string_view declared) {
    std::vector<long> out;
    auto open = declared.find('(');
    auto close = declared.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return out;
    std::string_view inner = declared.substr(open + 1, close - open - 1);
    while (!inner.empty()) {
        while (!inner.empty() && (inner.front() == ' ' || inner.front() == ','))
            inner.remove_prefix(1);
        long v = 0;
        auto [p, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), v);
        if (ec != std::errc()) break;
        out.push_back(v);
        inner.remove_prefix(std::size_t(p - inner.data()));
    }
    return out;
}

std::string text(sqlite3_stmt* stmt, int col) {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt, col))
             : std::string();
}

} // namespace

DeclaredType mapDeclaredType(std::string_view declared) {
    const std::string t = upper(declared);
    const std::vector<long> args = typeArguments(declared);
    DeclaredType d;
    auto clampByte = [](long v) { return BYTE(std::clamp<long>(v, 0, 254)); };
    if (has(t, "INT")) {
        d.type = DBTYPE_I8;
        d.size = 8;
        d.precision = 19;
    } else if (has(t, "CHAR") || has(t, "CLOB") || has(t, "TEXT")) {
        d.type = DBTYPE_WSTR;
        if (!args.empty() && args[0] > 0) {
            d.size = DBLENGTH(args[0]);
        } else {
            d.isLong = true;
        }
    } else if (has(t, "BLOB")) {
        d.type = DBTYPE_BYTES;
        if (!args.empty() && args[0] > 0) {
            d.size = DBLENGTH(args[0]);
        } else {
            d.isLong = true;
        }
    } else if (has(t, "REAL") || has(t, "FLOA") || has(t, "DOUB")) {
        d.type = DBTYPE_R8;
        d.size = 8;
        d.precision = 15;
    } else if (has(t, "BOOL")) {
        d.type = DBTYPE_BOOL;
        d.size = 2;
    } else if (has(t, "DATETIME") || has(t, "TIMESTAMP")) {
        d.type = DBTYPE_DBTIMESTAMP;
        d.size = 19;
    } else if (has(t, "DATE")) {
        d.type = DBTYPE_DBDATE;
        d.size = 10;
    } else if (has(t, "TIME")) {
        d.type = DBTYPE_DBTIME;
        d.size = 8;
    } else if (has(t, "NUMERIC") || has(t, "DECIMAL")) {
        d.type = DBTYPE_NUMERIC;
        d.precision = args.empty() ? 18 : clampByte(args[0]);
        d.scale = args.size() < 2 ? 0 : clampByte(args[1]);
        d.size = 19;
    } else {
        d.type = DBTYPE_WSTR; // undeclared or unknown: every value has a text form
        d.isLong = true;
    }
    if (d.isLong) d.size = 0x7FFFFFFF;
    return d;
}

std::vector<std::pair<std::string, std::string>> listTables(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> out;
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
                       "ORDER BY name",
                       -1, &raw, nullptr);
    Statement stmt(raw);
    while (raw && sqlite3_step(raw) == SQLITE_ROW) {
        std::string name = text(raw, 0);
        std::string type = text(raw, 1) == "view"                 ? "VIEW"
                           : upper(name).rfind("SQLITE_", 0) == 0 ? "SYSTEM TABLE"
                                                                  : "TABLE";
        out.emplace_back(std::move(name), std::move(type));
    }
    return out;
}

// The name the rowid goes by in this table: the first of SQLite's three names that no column
// shadows, else the INTEGER PRIMARY KEY column; empty when there is none.
std::string rowidNameOf(const TableInfo& table) {
    if (!table.hasRowid) return {};
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        const bool shadowed =
            std::any_of(table.columns.begin(), table.columns.end(), [&](const TableColumn& c) {
                return equalsIgnoringAsciiCase(c.name, candidate);
            });
        if (!shadowed) return candidate;
    }
    if (table.rowidAlias >= 0) return table.columns[std::size_t(table.rowidAlias)].name;
    return {};
}

HRESULT readTableInfo(sqlite3* db, const std::string& name, TableInfo* out) {
    *out = TableInfo{};
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
                           "AND name = ?1 COLLATE NOCASE",
                           -1, &raw, nullptr);
        Statement stmt(raw);
        if (!raw) return E_FAIL;
        sqlite3_bind_text(raw, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_ROW) return S_FALSE;
        out->name = text(raw, 0);
        out->isView = text(raw, 1) == "view";
    }
    const std::string quoted = quoteIdentifier(out->name);
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA table_xinfo(" + quoted + ")").c_str(), -1, &raw, nullptr);
        Statement stmt(raw);
        if (!raw) return E_FAIL;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            const int hidden = sqlite3_column_int(raw, 6);
            if (hidden == 1) continue; // a virtual table's hidden column
            TableColumn c;
            c.name = text(raw, 1);
            c.declared = text(raw, 2);
            c.notNull = sqlite3_column_int(raw, 3) != 0;
            if (sqlite3_column_type(raw, 4) != SQLITE_NULL) c.defaultValue = text(raw, 4);
            c.pkPosition = sqlite3_column_int(raw, 5);
            c.generated = hidden == 2 || hidden == 3;
            out->columns.push_back(std::move(c));
        }
    }
    if (out->isView) return S_OK;
    // Whether the table has a rowid: a name of it that no column shadows must be selectable (a
    // query of a shadowed name would find the column, also in a WITHOUT ROWID table). When columns
    // shadow all three names, the catalog's table list says.
    out->hasRowid = false;
    bool asked = false;
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        if (std::any_of(out->columns.begin(), out->columns.end(), [&](const TableColumn& c) {
                return equalsIgnoringAsciiCase(c.name, candidate);
            }))
            continue;
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(
            db, ("SELECT " + std::string(candidate) + " FROM " + quoted + " LIMIT 0").c_str(), -1,
            &raw, nullptr);
        out->hasRowid = raw != nullptr;
        sqlite3_finalize(raw);
        asked = true;
        break;
    }
    if (!asked) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT wr FROM pragma_table_list WHERE name = ?1", -1, &raw,
                           nullptr);
        Statement stmt(raw);
        if (!raw) return E_FAIL;
        sqlite3_bind_text(raw, 1, out->name.data(), int(out->name.size()), SQLITE_TRANSIENT);
        out->hasRowid = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == 0;
    }
    std::vector<TableIndex> indexes;
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA index_list(" + quoted + ")").c_str(), -1, &raw, nullptr);
        Statement stmt(raw);
        while (raw && sqlite3_step(raw) == SQLITE_ROW) {
            TableIndex index;
            index.name = text(raw, 1);
            index.unique = sqlite3_column_int(raw, 2) != 0;
            index.primaryKey = text(raw, 3) == "pk";
            indexes.push_back(std::move(index));
        }
    }
    for (TableIndex& index : indexes) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA index_xinfo(" + quoteIdentifier(index.name) + ")").c_str(),
                           -1, &raw, nullptr);
        Statement stmt(raw);
        while (raw && sqlite3_step(raw) == SQLITE_ROW) {
            if (sqlite3_column_int(raw, 5) == 0) continue; // not a key column of the index
            IndexColumn c;
            if (sqlite3_column_type(raw, 2) != SQLITE_NULL) c.column = text(raw, 2);
            c.descending = sqlite3_column_int(raw, 3) != 0;
            index.columns.push_back(std::move(c));
        }
        if (index.primaryKey) index.name = kPrimaryKeyName;
    }
    // An INTEGER PRIMARY KEY is the rowid unless SQLite gave it an index of its own (as it does
    // for "INTEGER PRIMARY KEY DESC" written on the column).
    int pkCount = 0, pkColumn = -1;
    for (std::size_t i = 0; i < out->columns.size(); ++i)
        if (out->columns[i].pkPosition > 0) ++pkCount, pkColumn = int(i);
    const bool pkIndexed = std::any_of(indexes.begin(), indexes.end(),
                                       [](const TableIndex& i) { return i.primaryKey; });
    if (out->hasRowid && pkCount == 1 && !pkIndexed &&
        upper(out->columns[pkColumn].declared) == "INTEGER")
        out->rowidAlias = pkColumn;
    out->rowidName = rowidNameOf(*out);
    if (out->rowidAlias >= 0) {
        // An INTEGER PRIMARY KEY is the rowid: it has no index entry of its own.
        TableIndex pk{kPrimaryKeyName, true, true, {{out->columns[out->rowidAlias].name, false}}};
        indexes.insert(indexes.begin(), std::move(pk));
    }
    std::stable_partition(indexes.begin(), indexes.end(),
                          [](const TableIndex& i) { return i.primaryKey; });
    out->indexes = std::move(indexes);
    return S_OK;
}

} // namespace dbprov::sqlite

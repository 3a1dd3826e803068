// The SQLite provider's rowsets: a table's rowset (keyed by rowid, or by the primary key of a
// WITHOUT ROWID table) and a query's rowset, which is keyed and writable only when all its
// columns come from one base table whose key columns are in the result. Rows are read again by key
// after a restart; writes go through prepared statements with bound parameters, inside the
// connection's write transaction.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/error_records.h"

#include <sqlite3.h>

#include <cmath>
#include <map>

namespace dbprov::sqlite {

namespace {

// Reads a column into `out`, reusing its text buffer.
void readValueInto(sqlite3_stmt* stmt, int col, DbValue& out) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        out.kind = DbValue::Kind::Integer;
        out.integer = sqlite3_column_int64(stmt, col);
        out.bytes.clear();
        return;
    case SQLITE_FLOAT:
        out.kind = DbValue::Kind::Real;
        out.real = sqlite3_column_double(stmt, col);
        out.bytes.clear();
        return;
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        out.kind = DbValue::Kind::Text;
        out.bytes.assign(t ? t : "", std::size_t(sqlite3_column_bytes(stmt, col)));
        return;
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        out.kind = DbValue::Kind::Blob;
        out.bytes.assign(b ? b : "", std::size_t(sqlite3_column_bytes(stmt, col)));
        return;
    }
    default:
        out.kind = DbValue::Kind::Null;
        out.bytes.clear();
        return;
    }
}

DbValue readValue(sqlite3_stmt* stmt, int col) {
    DbValue v;
    readValueInto(stmt, col, v);
    return v;
}

int bindValue(sqlite3_stmt* stmt, int at, const DbValue& v) {
    switch (v.kind) {
    case DbValue::Kind::Integer:
        return sqlite3_bind_int64(stmt, at, v.integer);
    case DbValue::Kind::Real:
        return sqlite3_bind_double(stmt, at, v.real);
    case DbValue::Kind::Text:
        return sqlite3_bind_text64(stmt, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    case DbValue::Kind::Blob:
        return sqlite3_bind_blob64(stmt, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
    default:
        return sqlite3_bind_null(stmt, at);
    }
}

ColumnDesc describe(const std::string& name, const DeclaredType& t, DBORDINAL ordinal) {
    ColumnDesc c;
    c.name = name;
    c.ordinal = ordinal;
    c.type = t.type;
    c.size = t.size;
    c.precision = t.precision;
    c.scale = t.scale;
    if (t.isLong) c.flags |= DBCOLUMNFLAGS_ISLONG;
    if (isFixedLengthType(t.type)) c.flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
    return c;
}

// Fills the flags and metadata of a column that is column `col` of a base table.
void describeBaseColumn(ColumnDesc& c, const TableInfo& table, std::size_t col, bool writable) {
    const TableColumn& tc = table.columns[col];
    if (writable && !tc.generated) c.flags |= DBCOLUMNFLAGS_WRITE;
    const bool isRowid = int(col) == table.rowidAlias;
    if (isRowid) c.flags |= DBCOLUMNFLAGS_ISROWID;
    if (!tc.notNull && !isRowid && !(tc.pkPosition && !table.hasRowid))
        c.flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
    c.defaultValue = tc.defaultValue;
    c.autoIncrement = isRowid; // an INTEGER PRIMARY KEY is assigned when left out
    c.keyColumn = tc.pkPosition > 0;
    for (const TableIndex& index : table.indexes)
        if (index.unique && index.columns.size() == 1 && index.columns[0].column == tc.name)
            c.unique = true;
    c.baseTable = table.name;
    c.baseColumn = tc.name;
}

// A foreign key: the table that holds it (the child), the table it refers to, and their columns
// in order (none on the parent's side where the key names the parent's primary key).
struct ForeignKey {
    std::string child, parent;
    std::vector<std::string> from, to;
};

// The foreign keys a refused write may have broken, as SQLite does not say which: those of the
// table and those of other tables that refer to it.
std::vector<ForeignKey> foreignKeysAround(sqlite3* db, const std::string& table) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT s.name, f.id, f.\"from\", f.\"table\", f.\"to\" FROM sqlite_schema "
                       "AS s, pragma_foreign_key_list(s.name) AS f WHERE s.type = 'table' AND "
                       "(s.name = ?1 COLLATE NOCASE OR f.\"table\" = ?1 COLLATE NOCASE) "
                       "ORDER BY s.name, f.id, f.seq",
                       -1, &raw, nullptr);
    Statement stmt(raw);
    std::vector<ForeignKey> keys;
    if (!raw) return keys;
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(raw, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    std::string lastChild;
    long long lastId = -1;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const std::string child = text(0);
        const long long id = sqlite3_column_int64(raw, 1);
        if (keys.empty() || child != lastChild || id != lastId)
            keys.push_back({child, text(3), {}, {}});
        lastChild = child;
        lastId = id;
        keys.back().from.push_back(text(2));
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL) keys.back().to.push_back(text(4));
    }
    return keys;
}

// The foreign keys as a refusal names them: "child".pid refers to "parent".id, one per column.
std::string foreignKeyList(const std::vector<ForeignKey>& keys) {
    std::string list;
    for (const ForeignKey& key : keys)
        for (std::size_t i = 0; i < key.from.size(); ++i)
            list += (list.empty() ? "" : "; ") + ("\"" + key.child + "\"." + key.from[i]) +
                    " refers to \"" + key.parent + "\"" +
                    (i < key.to.size() ? "." + key.to[i] : "");
    return list;
}

// A write that broke a foreign key: the row as it was (null for an insert) and the cells written
// (none for a delete), by the rowset's base column names.
struct BrokenWrite {
    const std::vector<std::string>* origins;
    const std::vector<DbValue>* before;
    const std::vector<CellWrite>* written;
};

// The value a column of the table holds in the write's row: written, else as it was (an insert
// gives NULL where it gives nothing); null when the rowset has no such column.
const DbValue* valueOf(const BrokenWrite& w, const std::string& column, bool after) {
    const std::vector<std::string>& origins = *w.origins;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        if (!equalsIgnoringAsciiCase(origins[i], column)) continue;
        if (after && w.written)
            for (const CellWrite& c : *w.written)
                if (c.column == i) return &c.value;
        if (w.before && i < w.before->size()) return &(*w.before)[i];
        static const DbValue none = DbValue::null();
        return &none;
    }
    return nullptr;
}

// Whether a query of one row finds one, with the values bound in order.
bool findsRow(sqlite3* db, const std::string& sql, const std::vector<const DbValue*>& values) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    Statement stmt(raw);
    if (!raw) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        bindValue(raw, int(i + 1), *values[i]);
    return sqlite3_step(raw) == SQLITE_ROW;
}

// The primary key columns of a table, in key order (a foreign key that names no columns refers
// to them).
std::vector<std::string> primaryKeyOf(sqlite3* db, const std::string& table) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", -1,
                       &raw, nullptr);
    Statement stmt(raw);
    std::vector<std::string> names;
    if (!raw) return names;
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(raw) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    return names;
}

// Of the foreign keys around the table, the one the refused write broke, as SQLite does not say:
// a key of the table whose values in the written row no parent row holds, or a key of another
// table whose rows refer to the values the row held before. Empty when none is found so.
std::string foreignKeyBroken(sqlite3* db, std::vector<ForeignKey> keys, const std::string& table,
                             const BrokenWrite& write) {
    for (ForeignKey& key : keys) {
        if (key.to.empty()) key.to = primaryKeyOf(db, key.parent);
        if (key.to.size() != key.from.size()) continue;
        auto condition = [](const std::vector<std::string>& columns) {
            std::string out;
            for (std::size_t i = 0; i < columns.size(); ++i)
                out += (i ? " AND " : "") + quoteIdentifier(columns[i]) + " = ?";
            return out;
        };
        // The written row is the child: its values must be a parent row's.
        if (equalsIgnoringAsciiCase(key.child, table) && write.written) {
            std::vector<const DbValue*> values;
            bool null = false;
            for (const std::string& c : key.from) {
                const DbValue* v = valueOf(write, c, true);
                null = null || !v || v->kind == DbValue::Kind::Null;
                values.push_back(v);
            }
            if (!null && !findsRow(db,
                                   "SELECT 1 FROM " + quoteIdentifier(key.parent) + " WHERE " +
                                       condition(key.to) + " LIMIT 1",
                                   values))
                return "\"" + key.child + "\"." + key.from.front() + " refers to \"" + key.parent +
                       "\"";
        }
        // The written row is the parent: no child may refer to the values it held.
        if (equalsIgnoringAsciiCase(key.parent, table) && write.before) {
            std::vector<const DbValue*> values;
            bool null = false, moved = !write.written;
            for (const std::string& c : key.to) {
                const DbValue* was = valueOf(write, c, false);
                const DbValue* is = valueOf(write, c, true);
                null = null || !was || was->kind == DbValue::Kind::Null;
                moved = moved || (was && is && !(*was == *is));
                values.push_back(was);
            }
            if (!null && moved &&
                findsRow(db,
                         "SELECT 1 FROM " + quoteIdentifier(key.child) + " WHERE " +
                             condition(key.from) + " LIMIT 1",
                         values))
                return "\"" + key.child + "\"." + key.from.front() + " refers to \"" + key.parent +
                       "\"." + key.to.front();
        }
    }
    return {};
}

// The constraint column SQLite names in "NOT NULL constraint failed: t.c" (the first one of a
// list), as an index into the rowset's base column names.
std::optional<std::size_t> blamedColumn(const std::string& message,
                                        const std::vector<std::string>& origins) {
    auto colon = message.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    std::string rest = message.substr(colon + 2);
    auto end = rest.find(',');
    if (end != std::string::npos) rest.resize(end);
    auto dot = rest.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string column = rest.substr(dot + 1);
    for (std::size_t i = 0; i < origins.size(); ++i)
        if (equalsIgnoringAsciiCase(origins[i], column)) return i;
    return std::nullopt;
}

DBSTATUS statusOfFailure(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
        return (rc == SQLITE_CONSTRAINT_DATATYPE) ? DBSTATUS_E_CANTCONVERTVALUE
                                                  : DBSTATUS_E_INTEGRITYVIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DBSTATUS_E_PERMISSIONDENIED;
    case SQLITE_MISMATCH:
        return DBSTATUS_E_CANTCONVERTVALUE;
    default:
        return DBSTATUS_E_UNAVAILABLE;
    }
}

// The rowid's name in SQL: SQLite's own names as they are, a column's name quoted.
std::string rowidSql(const std::string& name) {
    for (const char* own : {"_rowid_", "rowid", "oid"})
        if (name == own) return name;
    return quoteIdentifier(name);
}

// How the rowset's rows are known again.
enum class KeyKind { None, Rowid, Columns };

class SqliteRowSource final : public RowSource {
public:
    SqliteRowSource(std::shared_ptr<Connection> connection, Statement first,
                    std::vector<ColumnDesc> columns, std::vector<std::string> origins,
                    std::string table, KeyKind keyKind, std::vector<std::size_t> keyColumns,
                    bool writable, std::string rowidName = {})
        : m_connection(std::move(connection)), m_first(std::move(first)),
          m_columns(std::move(columns)), m_origins(std::move(origins)), m_table(std::move(table)),
          m_keyKind(keyKind), m_keyColumns(std::move(keyColumns)), m_writable(writable),
          m_rowid(rowidSql(rowidName)) {
        m_offset = m_keyKind == KeyKind::Rowid ? 1 : 0;
        if (m_keyKind == KeyKind::Rowid) {
            m_keyNames = {rowidName};
        } else {
            for (std::size_t k : m_keyColumns)
                m_keyNames.push_back(m_origins[k]);
        }
    }

    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    bool hasKeys() const override { return m_keyKind != KeyKind::None; }
    std::int32_t updatability() const override {
        return m_writable ? DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT : 0;
    }

    HRESULT next(SourceRow* row) override {
        sqlite3_stmt* stmt = m_first.get();
        if (!stmt) return DB_S_ENDOFROWSET;
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return DB_S_ENDOFROWSET;
        if (rc != SQLITE_ROW) return fail(rc, IRowset::iid);
        readRow(stmt, m_offset, row);
        if (m_keyKind == KeyKind::Rowid) {
            row->key.resize(1);
            readValueInto(stmt, 0, row->key[0]);
        } else {
            keyFromCells(row);
            if (m_shown) m_shown->remember(row->key, row->cells);
        }
        return S_OK;
    }

    // A query's rows are written only while they are the rows of their keys (see ShownRows).
    void checkShownRows() { m_shown = std::make_unique<ShownRows>(); }
    void rowsAreTheRowsOfTheirKeys() override { m_shown.reset(); }

    void firstPassDone() override { m_first = Statement(); }

    HRESULT fetch(const RowKey& key, SourceRow* row) override {
        if (m_keyKind == KeyKind::Rowid && key.size() == 1 && key[0].kind == DbValue::Kind::Integer)
            return fetchByScan(key[0].integer, row);
        if (!m_fetch) {
            std::string sql = "SELECT " + columnList() + " FROM " + quoteIdentifier(m_table) +
                              " WHERE " + keyCondition(1);
            HRESULT hr = S_OK;
            m_fetch = m_connection->prepare(sql, IRowset::iid, &hr);
            if (FAILED(hr)) return hr;
        }
        sqlite3_stmt* stmt = m_fetch.get();
        sqlite3_reset(stmt);
        for (std::size_t k = 0; k < key.size(); ++k)
            bindValue(stmt, int(k + 1), key[k]);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return S_FALSE;
        if (rc != SQLITE_ROW) return fail(rc, IRowset::iid);
        readRow(stmt, 0, row);
        row->key = key;
        sqlite3_reset(stmt);
        return S_OK;
    }

    // Rows of a rowid table come in rowid order, so a walk over the keys reads the table in
    // order: a statement steps forward from key to key and seeks again only when the next key
    // lies behind it or far ahead. Rows that are only passed over are checked with a statement
    // of their rowids alone, which steps faster than one that reads every column. No statement
    // stays open across a write (see stopScan).
    HRESULT fetchByScan(std::int64_t key, SourceRow* row) {
        if (HRESULT hr = scanTo(m_scan, true, key); hr != S_OK) return hr;
        readRow(m_scan.stmt.get(), 1, row);
        row->key.resize(1);
        row->key[0] = DbValue::fromInteger(key);
        return S_OK;
    }

    // A row passed over needs only to be found: the scan moves to it without reading its cells.
    HRESULT probe(const RowKey& key) override {
        if (m_keyKind == KeyKind::Rowid && key.size() == 1 && key[0].kind == DbValue::Kind::Integer)
            return scanTo(m_probe, false, key[0].integer);
        return RowSource::probe(key);
    }

    struct RowidScan {
        Statement stmt;
        bool on = false;
        bool hasRow = false;
        std::int64_t rowid = 0;
    };

    // Moves a scan onto the row of `key`: S_OK when it is there, S_FALSE when it is gone.
    HRESULT scanTo(RowidScan& scan, bool withCells, std::int64_t key) {
        if (!scan.stmt) {
            std::string sql = "SELECT " + m_rowid + (withCells ? ", " + columnList() : "") +
                              " FROM " + quoteIdentifier(m_table) + " WHERE " + m_rowid +
                              " >= ?1 ORDER BY " + m_rowid;
            HRESULT hr = S_OK;
            scan.stmt = m_connection->prepare(sql, IRowset::iid, &hr);
            if (FAILED(hr)) return hr;
        }
        constexpr int kMaxSteps = 16;
        int steps = 0;
        if (!scan.on || key < scan.rowid) {
            if (HRESULT hr = seek(scan, key); FAILED(hr)) return hr;
        }
        while (scan.hasRow && scan.rowid < key) {
            HRESULT hr = ++steps > kMaxSteps ? seek(scan, key) : step(scan);
            if (FAILED(hr)) return hr;
        }
        if (!scan.hasRow || scan.rowid != key) return S_FALSE; // gone
        return S_OK;
    }

    HRESULT seek(RowidScan& scan, std::int64_t key) {
        sqlite3_stmt* stmt = scan.stmt.get();
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, key);
        scan.on = true;
        return step(scan);
    }

    HRESULT step(RowidScan& scan) {
        sqlite3_stmt* stmt = scan.stmt.get();
        int rc = sqlite3_step(stmt);
        scan.hasRow = rc == SQLITE_ROW;
        if (scan.hasRow) scan.rowid = sqlite3_column_int64(stmt, 0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            scan.on = false;
            return fail(rc, IRowset::iid);
        }
        return S_OK;
    }

    // Writing to a table while a statement reads it is not defined: the scans end, and the next
    // fetch seeks again.
    void stopScan() {
        for (RowidScan* scan : {&m_scan, &m_probe}) {
            if (scan->stmt) sqlite3_reset(scan->stmt.get());
            scan->on = false;
        }
    }

    WriteOutcome update(SourceRow& row, const std::vector<CellWrite>& cells) override {
        if (WriteOutcome o = refuseNaN(cells); FAILED(o.hr)) return o;
        Statement& stmt = statementOf(m_updates, cells);
        if (!stmt) {
            std::string sql = "UPDATE " + quoteIdentifier(m_table) + " SET ";
            for (std::size_t i = 0; i < cells.size(); ++i)
                sql += (i ? ", " : "") + quoteIdentifier(m_origins[cells[i].column]) + " = ?";
            sql += " WHERE " + keyCondition(int(cells.size()) + 1);
            if (WriteOutcome o = prepareWrite(sql, &stmt); FAILED(o.hr)) return o;
        }
        stopScan();
        if (WriteOutcome o = checkShown(row.key); FAILED(o.hr)) return o;
        if (WriteOutcome o = begin(); FAILED(o.hr)) return o;
        sqlite3_stmt* s = stmt.get();
        sqlite3_reset(s);
        int at = 1;
        for (const CellWrite& c : cells)
            bindValue(s, at++, c.value);
        for (const DbValue& k : row.key)
            bindValue(s, at++, k);
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return writeFailure(rc, &row.cells, &cells);
        if (sqlite3_changes(m_connection->db()) == 0) return notChanged(row.key, false);
        if (m_shown) m_shown->forget(row.key);
        for (const CellWrite& c : cells) {
            row.cells[c.column] = c.value;
            rekey(row, c);
        }
        return {};
    }

    WriteOutcome remove(const SourceRow& row) override {
        if (!m_delete) {
            std::string sql =
                "DELETE FROM " + quoteIdentifier(m_table) + " WHERE " + keyCondition(1);
            if (WriteOutcome o = prepareWrite(sql, &m_delete); FAILED(o.hr)) return o;
        }
        stopScan();
        if (WriteOutcome o = checkShown(row.key); FAILED(o.hr)) return o;
        if (WriteOutcome o = begin(); FAILED(o.hr)) return o;
        sqlite3_stmt* s = m_delete.get();
        sqlite3_reset(s);
        for (std::size_t k = 0; k < row.key.size(); ++k)
            bindValue(s, int(k + 1), row.key[k]);
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return writeFailure(rc, &row.cells);
        if (sqlite3_changes(m_connection->db()) == 0) return notChanged(row.key, true);
        return {};
    }

    WriteOutcome insert(const std::vector<CellWrite>& cells, SourceRow* stored) override {
        if (WriteOutcome o = refuseNaN(cells); FAILED(o.hr)) return o;
        Statement& stmt = statementOf(m_inserts, cells);
        if (!stmt) {
            std::string sql = "INSERT INTO " + quoteIdentifier(m_table);
            if (cells.empty()) {
                sql += " DEFAULT VALUES";
            } else {
                std::string names, marks;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    names += (i ? ", " : "") + quoteIdentifier(m_origins[cells[i].column]);
                    marks += i ? ", ?" : "?";
                }
                sql += " (" + names + ") VALUES (" + marks + ")";
            }
            std::string returning;
            for (std::size_t k = 0; k < m_keyNames.size(); ++k)
                returning += (k ? ", " : "") + keyName(k);
            sql += " RETURNING " + returning;
            if (WriteOutcome o = prepareWrite(sql, &stmt); FAILED(o.hr)) return o;
        }
        stopScan();
        if (WriteOutcome o = begin(); FAILED(o.hr)) return o;
        sqlite3_stmt* s = stmt.get();
        sqlite3_reset(s);
        int at = 1;
        for (const CellWrite& c : cells)
            bindValue(s, at++, c.value);
        int rc = sqlite3_step(s);
        RowKey key;
        if (rc == SQLITE_ROW) {
            for (std::size_t k = 0; k < m_keyNames.size(); ++k)
                key.push_back(readValue(s, int(k)));
            rc = sqlite3_step(s);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return writeFailure(rc, nullptr, &cells);
        // The stored row, with generated keys and defaults, is what the consumer sees next.
        HRESULT hr = fetch(key, stored);
        if (hr != S_OK) {
            return {postSqliteError(E_FAIL, IRowsetChange::iid,
                                    "The inserted row could not be read back from \"" + m_table +
                                        "\"."),
                    {},
                    DBSTATUS_E_UNAVAILABLE};
        }
        return {};
    }

    HRESULT endWrites() override {
        stopScan();
        return m_connection->commitWrites();
    }

private:
    // A write that changed no row: the row is gone, or a trigger of the table skipped it (a
    // BEFORE trigger's RAISE(IGNORE)) while the row is still there.
    WriteOutcome notChanged(const RowKey& key, bool deleting) {
        const bool skipped = probe(key) == S_OK;
        // The rowid is named by the column that holds it (an INTEGER PRIMARY KEY), as the user
        // knows the row.
        std::vector<std::string> names = m_keyNames;
        if (m_keyKind == KeyKind::Rowid)
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (m_columns[i].flags & DBCOLUMNFLAGS_ISROWID) names = {m_origins[i]};
        const std::string text =
            skipped ? "A trigger of \"" + m_table + "\" skipped the row with " +
                          describeKey(names, key) + ": the table kept it as it was."
            : deleting ? "The row was deleted from \"" + m_table + "\" already."
                       : "The row was deleted from \"" + m_table + "\".";
        return {postSqliteError(skipped ? DB_E_INTEGRITYVIOLATION : DB_E_DELETEDROW,
                                IRowsetChange::iid, text),
                {},
                DBSTATUS_E_UNAVAILABLE};
    }

    // One prepared statement per set of written columns.
    using Shape = std::vector<std::size_t>;
    Statement& statementOf(std::map<Shape, Statement>& statements,
                           const std::vector<CellWrite>& cells) {
        m_shape.clear();
        for (const CellWrite& c : cells)
            m_shape.push_back(c.column);
        auto it = statements.find(m_shape);
        if (it == statements.end()) it = statements.emplace(m_shape, Statement()).first;
        return it->second;
    }

    std::string columnList() const {
        std::string out;
        for (std::size_t i = 0; i < m_origins.size(); ++i)
            out += (i ? ", " : "") + quoteIdentifier(m_origins[i]);
        return out;
    }

    std::string keyName(std::size_t k) const {
        return m_keyKind == KeyKind::Rowid ? m_rowid : quoteIdentifier(m_keyNames[k]);
    }

    std::string keyCondition(int firstParameter) const {
        std::string out;
        for (std::size_t k = 0; k < m_keyNames.size(); ++k) {
            out += k ? " AND " : "";
            out += keyName(k);
            out += " = ?" + std::to_string(firstParameter + int(k));
        }
        return out;
    }

    void readRow(sqlite3_stmt* stmt, int offset, SourceRow* row) const {
        row->cells.resize(m_columns.size());
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            readValueInto(stmt, offset + int(i), row->cells[i]);
    }

    void keyFromCells(SourceRow* row) const {
        row->key.resize(m_keyColumns.size());
        for (std::size_t k = 0; k < m_keyColumns.size(); ++k)
            row->key[k] = row->cells[m_keyColumns[k]];
    }

    // A written key column (the rowid alias, or a primary-key column) moves the row's key.
    void rekey(SourceRow& row, const CellWrite& c) const {
        if (m_keyKind == KeyKind::Columns) {
            for (std::size_t k = 0; k < m_keyColumns.size(); ++k)
                if (m_keyColumns[k] == c.column) row.key[k] = c.value;
        } else if (m_keyKind == KeyKind::Rowid &&
                   (m_columns[c.column].flags & DBCOLUMNFLAGS_ISROWID) &&
                   c.value.kind == DbValue::Kind::Integer) {
            row.key = {c.value};
        }
    }

    HRESULT fail(int rc, REFIID iid) const {
        const char* message = sqlite3_errmsg(m_connection->db());
        return postSqliteError(hresultFromSqlite(rc, message), iid, message, rc);
    }

    // A query's row whose key now reads other cells from the table than the query showed is not
    // written: they are cells of another row beside the key, or the row changed since.
    WriteOutcome checkShown(const RowKey& key) {
        if (!m_shown) return {};
        return m_shown->checkWrite(*this, key, {kClsid, kProgId}, "\"" + m_table + "\"");
    }

    // SQLite stores a NaN as NULL: such a cell is refused rather than written as another value.
    // The infinities are reals SQLite keeps.
    static WriteOutcome refuseNaN(const std::vector<CellWrite>& cells) {
        for (const CellWrite& c : cells)
            if (c.value.kind == DbValue::Kind::Real && std::isnan(c.value.real))
                return {postSqliteError(DB_E_ERRORSOCCURRED, IRowsetChange::iid,
                                        "SQLite has no form for NaN: it would store NULL."),
                        c.column, DBSTATUS_E_CANTCONVERTVALUE};
        return {};
    }

    WriteOutcome prepareWrite(const std::string& sql, Statement* out) {
        HRESULT hr = S_OK;
        *out = m_connection->prepare(sql, IRowsetChange::iid, &hr);
        return {hr, {}, FAILED(hr) ? DBSTATUS_E_UNAVAILABLE : DBSTATUS_S_OK};
    }

    WriteOutcome begin() {
        HRESULT hr = m_connection->beginWrites();
        return {hr, {}, FAILED(hr) ? DBSTATUS_E_UNAVAILABLE : DBSTATUS_S_OK};
    }

    WriteOutcome writeFailure(int rc, const std::vector<DbValue>* before = nullptr,
                              const std::vector<CellWrite>* written = nullptr) {
        const int code = sqlite3_extended_errcode(m_connection->db());
        std::string message = sqlite3_errmsg(m_connection->db());
        if (code == SQLITE_CONSTRAINT_FOREIGNKEY) {
            const std::vector<ForeignKey> around = foreignKeysAround(m_connection->db(), m_table);
            std::string keys = foreignKeyBroken(m_connection->db(), around, m_table,
                                                BrokenWrite{&m_origins, before, written});
            if (keys.empty()) keys = foreignKeyList(around);
            if (!keys.empty()) message += " (" + keys + ")";
        }
        WriteOutcome o;
        o.hr = postSqliteError(hresultFromSqlite(code, message), IRowsetChange::iid, message, code);
        o.status = statusOfFailure(code ? code : rc);
        if ((code & 0xFF) == SQLITE_CONSTRAINT) o.column = blamedColumn(message, m_origins);
        if (m_connection->takeLostTransaction())
            postSqliteError(o.hr, IRowsetChange::iid,
                            "The database undid the rows written before this failure.", code);
        return o;
    }

    std::shared_ptr<Connection> m_connection;
    Statement m_first;
    std::vector<ColumnDesc> m_columns;
    std::vector<std::string> m_origins; // base column names
    std::string m_table;
    KeyKind m_keyKind;
    std::vector<std::size_t> m_keyColumns;
    std::vector<std::string> m_keyNames;
    bool m_writable;
    std::string m_rowid; // the rowid's name, quoted (rowid tables)
    int m_offset = 0;
    Statement m_fetch;
    RowidScan m_scan;  // reads the rows it lands on
    RowidScan m_probe; // only finds them
    Statement m_delete;
    std::map<Shape, Statement> m_updates;
    std::map<Shape, Statement> m_inserts;
    Shape m_shape;                      // the columns of the write at hand, kept for its memory
    std::unique_ptr<ShownRows> m_shown; // writable queries only
};

} // namespace

HRESULT openTableRowset(const std::shared_ptr<Connection>& connection, IUnknown* creator,
                        const std::string& name, com::ComPtr<RowsetBase>* out) {
    TableInfo table;
    HRESULT hr = readTableInfo(connection->db(), name, &table);
    if (hr != S_OK)
        return postSqliteError(DB_E_NOTABLE, IOpenRowset::iid, "no such table: " + name);
    // Rows are known again by the rowid, under a name no column shadows, or else by the primary
    // key; a table that offers neither is read-only.
    KeyKind kind = table.isView                                 ? KeyKind::None
                   : table.hasRowid && !table.rowidName.empty() ? KeyKind::Rowid
                   : std::any_of(table.columns.begin(), table.columns.end(),
                                 [](const TableColumn& c) { return c.pkPosition > 0; })
                       ? KeyKind::Columns
                       : KeyKind::None;
    const bool writable = kind != KeyKind::None && !connection->readOnly();
    std::vector<ColumnDesc> columns;
    std::vector<std::string> origins;
    std::vector<std::size_t> pk;
    std::string select;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const TableColumn& tc = table.columns[i];
        ColumnDesc c = describe(tc.name, mapDeclaredType(tc.declared), i + 1);
        describeBaseColumn(c, table, i, writable);
        columns.push_back(std::move(c));
        origins.push_back(tc.name);
        select += (i ? ", " : "") + quoteIdentifier(tc.name);
    }
    // Key columns in primary-key order.
    for (int position = 1;; ++position) {
        auto it = std::find_if(table.columns.begin(), table.columns.end(),
                               [&](const TableColumn& c) { return c.pkPosition == position; });
        if (it == table.columns.end()) break;
        pk.push_back(std::size_t(it - table.columns.begin()));
    }
    const std::string from = " FROM " + quoteIdentifier(table.name);
    std::string sql = kind == KeyKind::Rowid
                          ? "SELECT " + rowidSql(table.rowidName) +
                                std::string(select.empty() ? "" : ", ") + select + from
                          : "SELECT " + select + from;
    Statement first = connection->prepare(sql, IOpenRowset::iid, &hr);
    if (FAILED(hr)) return hr;
    auto source = std::make_unique<SqliteRowSource>(
        connection, std::move(first), std::move(columns), std::move(origins), table.name, kind,
        std::move(pk), writable, table.rowidName);
    *out = com::make<RowsetBase>(std::move(source), com::ComPtr<IUnknown>(creator));
    return S_OK;
}

HRESULT openQueryRowset(const std::shared_ptr<Connection>& connection, IUnknown* creator,
                        Statement statement, com::ComPtr<RowsetBase>* out) {
    sqlite3_stmt* stmt = statement.get();
    const int count = sqlite3_column_count(stmt);
    std::vector<ColumnDesc> columns;
    std::vector<std::string> origins;
    std::map<std::string, TableInfo> tables;
    std::string baseTable;
    bool oneTable = count > 0;
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        const char* decl = sqlite3_column_decltype(stmt, i);
        const char* db = sqlite3_column_database_name(stmt, i);
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        ColumnDesc c =
            describe(name ? name : "", mapDeclaredType(decl ? decl : ""), DBORDINAL(i + 1));
        c.flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        if (table && origin && db && std::string_view(db) == "main") {
            auto it = tables.find(table);
            if (it == tables.end()) {
                TableInfo info;
                if (readTableInfo(connection->db(), table, &info) != S_OK) info = TableInfo{};
                it = tables.emplace(table, std::move(info)).first;
            }
            const TableInfo& info = it->second;
            for (std::size_t k = 0; k < info.columns.size(); ++k) {
                if (info.columns[k].name != origin) continue;
                c.flags &= ~(DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL);
                describeBaseColumn(c, info, k, false);
                break;
            }
            c.baseTable = table;
            c.baseColumn = origin;
            if (baseTable.empty())
                baseTable = table;
            else if (!equalsIgnoringAsciiCase(baseTable, table))
                oneTable = false;
            origins.push_back(origin);
        } else {
            oneTable = false;
            origins.push_back({});
        }
        columns.push_back(std::move(c));
    }
    // Writable only from one base table whose key columns are all in the result, each once.
    std::vector<std::size_t> keyColumns;
    bool writable = false;
    if (oneTable && !connection->readOnly()) {
        const TableInfo& info = tables[baseTable];
        bool distinct = true;
        for (std::size_t i = 0; i < origins.size(); ++i)
            for (std::size_t j = i + 1; j < origins.size(); ++j)
                if (equalsIgnoringAsciiCase(origins[i], origins[j])) distinct = false;
        for (int position = 1; distinct; ++position) {
            auto it = std::find_if(info.columns.begin(), info.columns.end(),
                                   [&](const TableColumn& c) { return c.pkPosition == position; });
            if (it == info.columns.end()) break;
            auto at = std::find(origins.begin(), origins.end(), it->name);
            if (at == origins.end()) {
                keyColumns.clear();
                break;
            }
            keyColumns.push_back(std::size_t(at - origins.begin()));
        }
        writable = distinct && !info.isView && !keyColumns.empty();
        if (writable)
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (!info.columns.empty()) {
                    for (std::size_t k = 0; k < info.columns.size(); ++k)
                        if (info.columns[k].name == origins[i] && !info.columns[k].generated)
                            columns[i].flags |= DBCOLUMNFLAGS_WRITE;
                }
    }
    if (!writable) keyColumns.clear();
    auto source = std::make_unique<SqliteRowSource>(
        connection, std::move(statement), std::move(columns), std::move(origins),
        writable ? tables[baseTable].name : std::string(),
        writable ? KeyKind::Columns : KeyKind::None, std::move(keyColumns), writable);
    if (writable) source->checkShownRows();
    *out = com::make<RowsetBase>(std::move(source), com::ComPtr<IUnknown>(creator));
    return S_OK;
}

} // namespace dbprov::sqlite

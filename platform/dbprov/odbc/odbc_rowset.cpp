// The ODBC provider's rowsets. A table's rowset reads its rows once and keeps their key values
// (the primary key, else a unique index over columns that cannot be null); after a restart each
// row is read again by its key, so the order never changes under writes. Writes are generated SQL
// with bound parameters, keyed by those values, inside the session's transaction when one is open,
// else inside one transaction per phase (PostgreSQL then keeps each row's statement in a
// savepoint, so one refused row does not undo the rows before it).
// Inserted rows are read back with RETURNING on PostgreSQL and last_insert_rowid() on the SQLite
// driver. Query rowsets are read-only and kept in memory.
#include "platform/dbprov/odbc/odbc_rowset.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/access_file.h"
#include "platform/dbprov/odbc/odbc_table_definition.h"
#include "platform/dbprov/odbc/odbc_wire.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace dbprov::odbc {

HRESULT postDiagnostics(const std::vector<Diagnostic>& diagnostics, REFIID iid,
                        const std::string& fallbackText, HRESULT fallback) {
    if (diagnostics.empty())
        return postError({fallback, kClsid, iid, fallbackText, kProgId, "", 0});
    const HRESULT hr = hresultFromSqlState(diagnostics.front().sqlState, fallback);
    for (const Diagnostic& d : diagnostics)
        postError({hresultFromSqlState(d.sqlState, hr), kClsid, iid, d.message, kProgId, d.sqlState,
                   d.native});
    return hr;
}

namespace {

std::u16string wide(const std::string& s) {
    return com::Utf8ToUtf16(s);
}

bool isNumberType(DBTYPE type) {
    switch (type) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
    case DBTYPE_R4:
    case DBTYPE_R8:
        return true;
    default:
        return false;
    }
}

// The number a cell of a numeric column holds, parsed without the locale; text that is no number
// stays text.
DbValue numberOrText(std::string_view s, DBTYPE type) {
    const char* const last = s.data() + s.size();
    if (type == DBTYPE_R4 || type == DBTYPE_R8) {
        double v = 0;
        auto [end, ec] = std::from_chars(s.data(), last, v);
        return ec == std::errc() && end == last ? DbValue::fromReal(v) : DbValue::fromText(s);
    }
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), last, v);
    return ec == std::errc() && end == last ? DbValue::fromInteger(v) : DbValue::fromText(s);
}

// A cell read as text, parsed by its column's type (without the locale); text that is no value of
// the type stays text.
DbValue cellFromText(std::string s, DBTYPE type) {
    if (isNumberType(type)) return numberOrText(s, type);
    if (type == DBTYPE_BOOL) {
        // Drivers give booleans as 1/0 or as the server's t/f and true/false.
        const bool yes = s == "1" || s == "t" || s == "true" || s == "T" || s == "TRUE";
        const bool no = s == "0" || s == "f" || s == "false" || s == "F" || s == "FALSE";
        return yes || no ? DbValue::fromInteger(yes ? 1 : 0) : DbValue::fromText(s);
    }
    DbValue text;
    text.kind = DbValue::Kind::Text;
    text.bytes = std::move(s);
    return text;
}

// A real of the server's text as the driver reads it (strtod in the C locale): a text beyond the
// range of a double, as the server writes the largest ones with fewer digits (extra_float_digits
// below 1), becomes the infinity or the tiny number strtod gives, not a text in a column of
// numbers.
DbValue realAsTheDriverReads(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) return DbValue::fromReal(v);
    if (ec != std::errc::result_out_of_range) return DbValue::fromText(s);
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const std::string text(s);
    char* parsedTo = nullptr;
    v = strtod_l(text.c_str(), &parsedTo, cLocale);
    return parsedTo == text.c_str() + text.size() ? DbValue::fromReal(v) : DbValue::fromText(s);
}

// A cell of a streamed row (odbc_wire.h): the server's text turned into the value the driver gives
// for the column's type; numbers are parsed in place, without a copy of the text.
DbValue cellFromServerText(std::string_view s, DBTYPE type) {
    if (type == DBTYPE_R4 || type == DBTYPE_R8) return realAsTheDriverReads(s);
    return isNumberType(type) ? numberOrText(s, type) : cellFromText(std::string(s), type);
}

// A cell as the driver gives it, typed by the column. With typed values the driver converts
// numbers itself; where the profile reads cells as text (SQLite's values need not match their
// column's type, mdbtools converts to text only) numbers come as text and are parsed here (without
// the locale), text that is no number staying text.
Ret readCell(Statement& stmt, std::uint16_t column, DBTYPE type, bool typed, DbValue* out) {
    switch (typed ? type : DBTYPE(DBTYPE_WSTR)) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4: {
        // Converted by the driver: no text between the server's number and ours.
        std::optional<std::int64_t> v;
        Ret r = stmt.getInt64(column, &v);
        if (succeeded(r)) *out = v ? DbValue::fromInteger(*v) : DbValue::null();
        return r;
    }
    case DBTYPE_R4:
    case DBTYPE_R8: {
        std::optional<double> v;
        Ret r = stmt.getDouble(column, &v);
        if (succeeded(r)) *out = v ? DbValue::fromReal(*v) : DbValue::null();
        return r;
    }
    default:
        break;
    }
    if (type == DBTYPE_BYTES) {
        std::optional<std::string> bytes;
        Ret r = stmt.getBytes(column, &bytes);
        if (succeeded(r)) *out = bytes ? DbValue::fromBlob(*bytes) : DbValue::null();
        return r;
    }
    std::optional<std::u16string> text;
    Ret r = stmt.getText(column, &text);
    if (!succeeded(r)) return r;
    *out = text ? cellFromText(com::Utf16ToUtf8(*text), type) : DbValue::null();
    return r;
}

// A cell of the current row: from the statement's bound buffers when the column is bound, else
// read with readCell. Bound text too long for its buffer is read whole.
Ret readRowCell(Statement& stmt, std::uint16_t column, DBTYPE type, bool typed, DbValue* out) {
    if (!stmt.isBound(column)) return readCell(stmt, column, type, typed, out);
    if (stmt.boundNull(column)) {
        *out = DbValue::null();
        return Ret::Success;
    }
    switch (type) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
        *out = DbValue::fromInteger(stmt.boundInt64(column));
        return Ret::Success;
    case DBTYPE_R4:
    case DBTYPE_R8:
        *out = DbValue::fromReal(stmt.boundDouble(column));
        return Ret::Success;
    default:
        break;
    }
    bool complete = false;
    const std::u16string_view text = stmt.boundText(column, &complete);
    if (!complete) return readCell(stmt, column, type, typed, out);
    *out = cellFromText(com::Utf16ToUtf8(text), type);
    return Ret::Success;
}

// Rows are read through bound columns on PostgreSQL, whose driver is tested with them; other
// drivers keep the reads cell by cell.
bool bindsRows(const DriverProfile& profile) {
    return profile.kind == DriverKind::PostgreSql;
}

// How the first pass binds each column (typed drivers only): numbers the driver converts, and
// every text-read type except bytes; the rest stays for SQLGetData.
std::vector<Statement::Bind> bindingsOf(const std::vector<ColumnDesc>& columns) {
    std::vector<Statement::Bind> kinds;
    for (const ColumnDesc& c : columns) {
        switch (c.type) {
        case DBTYPE_I1:
        case DBTYPE_I2:
        case DBTYPE_I4:
        case DBTYPE_I8:
        case DBTYPE_UI1:
        case DBTYPE_UI2:
        case DBTYPE_UI4:
            kinds.push_back(Statement::Bind::Int64);
            break;
        case DBTYPE_R4:
        case DBTYPE_R8:
            kinds.push_back(Statement::Bind::Double);
            break;
        case DBTYPE_BYTES:
            kinds.push_back(Statement::Bind::None);
            break;
        default:
            kinds.push_back(Statement::Bind::Text);
            break;
        }
    }
    return kinds;
}

// The text a parameter carries; the driver converts it to the column's type. NaN and the
// infinities are spelled as PostgreSQL reads them (other drivers never get them: see
// refuseNonFinite).
std::u16string parameterText(const DbValue& v) {
    char buffer[64];
    switch (v.kind) {
    case DbValue::Kind::Integer: {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.integer);
        return wide(std::string(buffer, end));
    }
    case DbValue::Kind::Real: {
        if (std::isnan(v.real)) return u"NaN";
        if (std::isinf(v.real)) return v.real < 0 ? u"-Infinity" : u"Infinity";
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.real);
        return wide(std::string(buffer, end));
    }
    default:
        return wide(v.bytes);
    }
}

// Binds values to parameters 1..n; the texts live in `keep` until the statement ran.
Ret bindValues(Statement& stmt, const std::vector<const DbValue*>& values,
               std::vector<std::u16string>* keep) {
    stmt.resetParameters();
    keep->assign(values.size(), {});
    for (std::size_t i = 0; i < values.size(); ++i) {
        const DbValue& v = *values[i];
        const auto number = std::uint16_t(i + 1);
        Ret r;
        if (v.kind == DbValue::Kind::Null) {
            r = stmt.bindTextParameter(number, nullptr);
        } else if (v.kind == DbValue::Kind::Blob) {
            r = stmt.bindBytesParameter(number, v.bytes);
        } else {
            (*keep)[i] = parameterText(v);
            r = stmt.bindTextParameter(number, &(*keep)[i]);
        }
        if (!succeeded(r)) return r;
    }
    return Ret::Success;
}

// The column an integrity failure names, so that the failure marks it alone: the server's
// 'null value in column "c" ...', or the one column of 'Key (c)=(...)' in its detail; none
// when the text names no column of the rowset (a key of several columns, a check).
std::optional<std::size_t> blamedColumn(const std::vector<Diagnostic>& why,
                                        const std::vector<ColumnDesc>& columns) {
    auto named = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (equalsIgnoringAsciiCase(columns[i].name, name)) return i;
        return std::nullopt;
    };
    for (const Diagnostic& d : why) {
        const std::string& m = d.message;
        if (const auto at = m.find("column \""); at != std::string::npos) {
            const auto start = at + 8;
            if (const auto end = m.find('"', start); end != std::string::npos)
                if (auto column = named(m.substr(start, end - start))) return column;
        }
        if (const auto at = m.find("Key ("); at != std::string::npos) {
            const auto start = at + 5;
            const auto end = m.find(")=", start);
            if (end != std::string::npos && m.find(',', start) > end)
                if (auto column = named(m.substr(start, end - start))) return column;
        }
    }
    return std::nullopt;
}

DBSTATUS statusOfSqlState(const std::string& state) {
    if (state.rfind("23", 0) == 0) return DBSTATUS_E_INTEGRITYVIOLATION;
    if (state.rfind("22", 0) == 0) return DBSTATUS_E_CANTCONVERTVALUE;
    if (state == "42501") return DBSTATUS_E_PERMISSIONDENIED;
    return DBSTATUS_E_UNAVAILABLE;
}

class TableRowSource final : public RowSource {
public:
    // `first`, when given, is an executed query whose rows the first pass reads.
    TableRowSource(TableShape shape, std::shared_ptr<Link> link,
                   std::unique_ptr<Statement> first = nullptr)
        : m_shape(std::move(shape)), m_link(std::move(link)), m_first(std::move(first)) {
        // A query's rows are written only while they are the rows of their keys (see ShownRows).
        if (m_first) m_shown = std::make_unique<ShownRows>();
    }

    const std::vector<ColumnDesc>& columns() const override { return m_shape.columns; }
    bool hasKeys() const override { return !m_shape.keyColumns.empty() || m_shape.byRowIdentity; }
    std::int32_t updatability() const override {
        return m_shape.writable ? DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT
                                : 0;
    }

    HRESULT next(SourceRow* row) override {
        if (!m_link->profile.reportsOnStderr) return nextRow(row);
        // The library reads on where a page is damaged or missing, and says so only there.
        StderrCapture capture;
        const HRESULT hr = nextRow(row);
        const std::string why = capture.firstLine();
        if (FAILED(hr) || why.empty()) return hr;
        return postError({E_FAIL, kClsid, IRowset::iid,
                          "The rows of " + m_shape.displayName + " could not be read: " + why + ".",
                          kProgId, "", 0});
    }

    HRESULT nextRow(SourceRow* row) {
        if (m_wire) return nextStreamed(row);
        if (m_link->lockWait.over()) return lockWaitOver();
        if (!m_first) {
            if (m_firstDone) return DB_S_ENDOFROWSET;
            if (startStream()) return nextStreamed(row);
            // A write's wait for a lock ended the write: the driver would only wait again.
            if (m_link->lockWait.over()) return lockWaitOver();
            // Read through the driver, the rows would not be locked in the stream's transaction.
            if (m_forWrite && m_link->wire && m_link->wire->inTransaction())
                return postError(
                    {E_FAIL, kClsid, IRowset::iid,
                     "The rows of " + m_shape.displayName + " to write could not be locked.",
                     kProgId, "", 0});
            m_first = m_link->connection->newStatement();
            if (!m_first)
                return postDiagnostics(m_link->connection->diagnostics(), IRowset::iid,
                                       "The driver refused a statement.");
            if (!succeeded(m_first->execDirect(wide(selectFrom() + m_firstPassFilter))))
                return failOn(*m_first, IRowset::iid);
        }
        if (!m_firstBound) {
            m_firstBound = true;
            if (bindsRows(m_link->profile)) m_first->bindForFetch(bindingsOf(m_shape.columns));
        }
        const Ret r = m_first->fetch();
        if (r == Ret::NoData) return DB_S_ENDOFROWSET;
        if (!succeeded(r)) return failOn(*m_first, IRowset::iid);
        if (HRESULT hr = readRow(*m_first, row); FAILED(hr)) return hr;
        keyFromCells(row);
        if (m_shown) m_shown->remember(row->key, row->cells);
        return S_OK;
    }

    void firstPassDone() override {
        m_first.reset();
        endStream();
        m_firstDone = true;
    }

    // The consumer's own query of one table's rows by key: each row is its key's row, so the
    // rows shown need not be remembered to be checked before a write.
    void rowsAreTheRowsOfTheirKeys() override { m_shown.reset(); }

    // A rowset that writes locks the rows it reads inside a write's transaction (see lockRows).
    void changesEnabled() override { m_forWrite = true; }

    // A table keyed by one integer column reads only the rows of the keys asked for, by the
    // statement (and over the stream) of its whole read. The keys are integers, written here.
    bool readFirstPassOfKeys(std::vector<std::int64_t> keys) override {
        if (m_first || m_wire || m_firstDone || m_shape.keyColumns.size() != 1) return false;
        switch (m_shape.columns[m_shape.keyColumns[0]].type) {
        case DBTYPE_I1:
        case DBTYPE_I2:
        case DBTYPE_I4:
        case DBTYPE_I8:
            break;
        default:
            return false;
        }
        std::string list;
        char buffer[24];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) list += ',';
            list.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, keys[i]).ptr);
        }
        const std::string key = quoteName(m_link->profile, m_shape.origins[m_shape.keyColumns[0]]);
        // PostgreSQL takes the keys as one array. Given a constant array the planner weighs
        // each key and, for a few thousand of them, walks the whole table; given the same array
        // as a sub-select's value it goes by the key's index. Past some tens of thousands of
        // keys the walk may well be cheaper, and the planner is left to choose.
        constexpr std::size_t kKeysByIndex = 50000;
        const std::string array = "'{" + list + "}'::int8[]";
        m_firstPassFilter = m_link->profile.kind != DriverKind::PostgreSql
                                ? " WHERE " + key + " IN (" + (list.empty() ? "NULL" : list) + ")"
                            : keys.size() <= kKeysByIndex
                                ? " WHERE " + key + " = ANY (ARRAY(SELECT unnest(" + array + ")))"
                                : " WHERE " + key + " = ANY (" + array + ")";
        return true;
    }

    // A row known by its identity comes back with the key it has now: another session's write
    // of the row, committed while this one waited for its lock, moved it (see refetchMoved).
    HRESULT fetch(const RowKey& key, SourceRow* row) override {
        const bool lock =
            lockRows(insideSessionTransaction(*m_link->connection) || m_inTransaction);
        std::unique_ptr<Statement>& statement = lock ? m_lockingFetch : m_fetch;
        const HRESULT hr =
            fetchWhere(statement, keyCondition(), conditionValues(key), lock, row, false);
        if (hr == S_FALSE && refindable(key)) return refetchMoved(key, lock, row);
        if (hr == S_OK && !m_shape.byRowIdentity) row->key = key;
        return hr;
    }

    // The row of a key whose identity missed, by its cells of the unique index: S_FALSE where no
    // row or more than one holds them (an index over only some rows).
    HRESULT refetchMoved(const RowKey& key, bool lock, SourceRow* row) {
        std::string condition;
        std::vector<const DbValue*> values;
        for (std::size_t i = 0; i < m_shape.refindColumns.size(); ++i) {
            condition += (i ? " AND " : "") +
                         quoteName(m_link->profile, m_shape.origins[m_shape.refindColumns[i]]) +
                         " = ?";
            values.push_back(&key[i + 1]);
        }
        std::unique_ptr<Statement>& statement = lock ? m_lockingRefetch : m_refetch;
        return fetchWhere(statement, condition, values, lock, row, true);
    }

    // The one row of a condition: S_OK, S_FALSE where none is (or, `onlyOne`, more than one).
    HRESULT fetchWhere(std::unique_ptr<Statement>& statement, const std::string& condition,
                       const std::vector<const DbValue*>& values, bool lock, SourceRow* row,
                       bool onlyOne) {
        if (!statement) {
            statement = m_link->connection->newStatement();
            if (!statement ||
                !succeeded(statement->prepare(
                    wide(selectFrom() + " WHERE " + condition + (lock ? " FOR UPDATE" : "")))))
                return statement ? failOn(*statement, IRowset::iid)
                                 : postDiagnostics(m_link->connection->diagnostics(), IRowset::iid,
                                                   "The driver refused a statement.");
        }
        std::vector<std::u16string> keep;
        if (!succeeded(bindValues(*statement, values, &keep)) ||
            !succeeded(lock ? executeWaiting(*m_link, *statement) : statement->execute()))
            return failOn(*statement, IRowset::iid);
        Ret r = statement->fetch();
        HRESULT hr = S_FALSE;
        if (succeeded(r)) {
            hr = readRow(*statement, row);
            if (SUCCEEDED(hr) && onlyOne) {
                const Ret second = statement->fetch();
                if (succeeded(second))
                    r = Ret::NoData;
                else if (second != Ret::NoData)
                    hr = failOn(*statement, IRowset::iid);
            }
        } else if (r != Ret::NoData) {
            hr = failOn(*statement, IRowset::iid);
        }
        statement->closeCursor();
        return FAILED(hr) ? hr : (succeeded(r) ? S_OK : S_FALSE);
    }

    WriteOutcome update(SourceRow& row, const std::vector<CellWrite>& cells) override {
        if (cells.empty()) return {};
        if (WriteOutcome o = refuseNonFinite(cells); FAILED(o.hr)) return o;
        std::string sql = "UPDATE " + m_shape.tableSql + " SET ";
        std::vector<const DbValue*> values;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            sql += (i ? ", " : "") + quoteName(m_link->profile, m_shape.origins[cells[i].column]) +
                   " = ?";
            values.push_back(&cells[i].value);
        }
        sql += " WHERE " + keyCondition();
        for (const DbValue* k : conditionValues(row.key))
            values.push_back(k);
        if (WriteOutcome o = checkShown(row.key); FAILED(o.hr)) return o;
        std::int64_t changed = 0;
        // A row known by its place is at another place once written.
        RowKey moved;
        if (m_shape.byRowIdentity) sql += " RETURNING " + keyList();
        if (WriteOutcome o = run(sql, values, &changed, m_shape.byRowIdentity ? &moved : nullptr);
            FAILED(o.hr))
            return o;
        if (m_shape.byRowIdentity) changed = moved.empty() ? 0 : 1;
        if (changed == 0) return notChanged(row.key, false);
        if (m_shown) m_shown->forget(row.key);
        for (const CellWrite& c : cells)
            row.cells[c.column] = c.value;
        keyFromCells(&row);
        if (m_shape.byRowIdentity) {
            row.key = std::move(moved);
            appendRefindCells(&row);
        }
        return {};
    }

    WriteOutcome remove(const SourceRow& row) override {
        const std::vector<const DbValue*> values = conditionValues(row.key);
        if (WriteOutcome o = checkShown(row.key); FAILED(o.hr)) return o;
        std::int64_t changed = 0;
        const std::string sql = "DELETE FROM " + m_shape.tableSql + " WHERE " + keyCondition();
        if (WriteOutcome o = run(sql, values, &changed); FAILED(o.hr)) return o;
        if (changed == 0) return notChanged(row.key, true);
        return {};
    }

    WriteOutcome insert(const std::vector<CellWrite>& cells, SourceRow* stored) override {
        if (WriteOutcome o = refuseNonFinite(cells); FAILED(o.hr)) return o;
        std::string sql = "INSERT INTO " + m_shape.tableSql;
        std::vector<const DbValue*> values;
        if (cells.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                names +=
                    (i ? ", " : "") + quoteName(m_link->profile, m_shape.origins[cells[i].column]);
                marks += i ? ", ?" : "?";
                values.push_back(&cells[i].value);
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        const InsertReadBack readBack = m_link->profile.insertReadBack;
        if (readBack == InsertReadBack::Returning) sql += " RETURNING " + keyList();
        RowKey key;
        if (WriteOutcome o =
                run(sql, values, nullptr, readBack == InsertReadBack::Returning ? &key : nullptr);
            FAILED(o.hr))
            return o;
        if (readBack == InsertReadBack::LastInsertRowid) {
            // The key of the row just stored on this connection, whatever numbered it.
            const std::string back = "SELECT " + keyList() + " FROM " + m_shape.tableSql +
                                     " WHERE _rowid_ = last_insert_rowid()";
            if (WriteOutcome o = run(back, {}, nullptr, &key); FAILED(o.hr)) return o;
        } else if (readBack == InsertReadBack::None) {
            for (std::size_t k : m_shape.keyColumns) {
                auto it = std::find_if(cells.begin(), cells.end(),
                                       [&](const CellWrite& c) { return c.column == k; });
                if (it == cells.end()) break;
                key.push_back(it->value);
            }
        }
        const std::size_t keySize = m_shape.byRowIdentity ? 1 : m_shape.keyColumns.size();
        if (key.size() != keySize || fetch(key, stored) != S_OK)
            return {postError({E_FAIL, kClsid, IRowsetChange::iid,
                               "The inserted row could not be read back from " +
                                   m_shape.displayName + ".",
                               kProgId, "", 0}),
                    {},
                    DBSTATUS_E_UNAVAILABLE};
        return {};
    }

    HRESULT endWrites() override {
        if (!m_inTransaction) return S_OK;
        m_inTransaction = false;
        if (!succeeded(m_link->connection->commit()))
            return postDiagnostics(m_link->connection->diagnostics(), IRowsetChange::iid,
                                   "The written rows could not be committed.");
        return S_OK;
    }

    ~TableRowSource() override {
        endStream();
        if (m_inTransaction) m_link->connection->commit();
    }

private:
    // Streams the first pass through libpq where its rows read as through the driver; false to
    // read them through the driver (which then reports any fault of the query itself).
    bool startStream() {
        if (m_link->profile.kind != DriverKind::PostgreSql || !readsOverWire(m_shape)) return false;
        std::shared_ptr<postgres::WireConnection> wire = wireFor(*m_link);
        const bool lock = wire && lockRows(wire->inTransaction());
        if (!wire || !wire->startRows(
                         selectFrom() + m_firstPassFilter + (lock ? " FOR UPDATE" : ""), nullptr)) {
            if (wire) noteLockWaitFailure(*m_link, wire->lastState());
            return false;
        }
        m_wire = std::move(wire);
        m_booleans.clear();
        for (const std::string& t : m_shape.typeNames)
            m_booleans.push_back(t == "bool");
        return true;
    }

    // A read of the write after a wait for a lock ended it: the rows are not there to read.
    HRESULT lockWaitOver() {
        return postError({E_FAIL, kClsid, IRowset::iid,
                          "The rows of " + m_shape.displayName +
                              " were not read: the write stopped waiting for a lock.",
                          kProgId, "", 0});
    }

    HRESULT nextStreamed(SourceRow* row) {
        std::string why;
        switch (m_wire->nextRow(&m_texts, &why)) {
        case postgres::WireConnection::Next::End:
            return DB_S_ENDOFROWSET;
        case postgres::WireConnection::Next::Failed:
            noteLockWaitFailure(*m_link, m_wire->lastState());
            return postError(
                {E_FAIL, kClsid, IRowset::iid,
                 why.empty() ? "The rows of " + m_shape.displayName + " could not be read." : why,
                 kProgId, "", 0});
        case postgres::WireConnection::Next::Row:
            break;
        }
        if (m_texts.size() != m_shape.columns.size() + (m_shape.byRowIdentity ? 1 : 0))
            return postError(
                {E_FAIL, kClsid, IRowset::iid,
                 "The server sent a row of another shape for " + m_shape.displayName + ".", kProgId,
                 "", 0});
        row->cells.resize(m_shape.columns.size());
        for (std::size_t i = 0; i < m_shape.columns.size(); ++i) {
            if (!m_texts[i]) {
                row->cells[i] = DbValue::null();
                continue;
            }
            std::string_view text = *m_texts[i];
            if (m_booleans[i]) text = text == "t" ? "1" : text == "f" ? "0" : text; // as the driver
            row->cells[i] = cellFromServerText(text, m_shape.columns[i].type);
        }
        keyFromCells(row);
        if (m_shape.byRowIdentity) {
            row->key = {m_texts.back() ? DbValue::fromText(std::string(*m_texts.back()))
                                       : DbValue::null()};
            appendRefindCells(row);
        }
        return S_OK;
    }

    // Ends a stream, also one not read to its end (its connection is dropped if that fails).
    void endStream() {
        if (!m_wire) return;
        if (m_wire->streaming() && !m_wire->abandonRows() && m_link->wire == m_wire)
            m_link->wire.reset();
        m_wire.reset();
    }

    // How a column is read. PostgreSQL's driver turns dates and timestamps into date structures
    // of its own, which hold neither an infinity nor the era: an infinite date reads as
    // 0000-00-00, an infinite timestamp as 9999-12-31 23:59:59, 44 BC as 44 AD. Read as the
    // server's text they are "infinity", "-infinity" and a date with " BC" behind it, and they are
    // written back as they read; every other value has the same ISO text as through the driver. A
    // timestamp with time zone reads with its offset, in the session's zone
    // ("2000-01-01 04:00:00+00"): the driver's structure would drop the offset, and the time shown
    // would be a time in a zone the user cannot see. Written back, the text is the same instant.
    std::string columnSql(std::size_t i) const {
        const std::string name = quoteName(m_link->profile, m_shape.origins[i]);
        if (!m_shape.datesAsServerText) return name;
        switch (m_shape.columns[i].type) {
        case DBTYPE_DBDATE:
            return name + "::text";
        case DBTYPE_DBTIMESTAMP:
            return i < m_shape.typeNames.size() && m_shape.typeNames[i] == "timestamptz"
                       ? name + "::text"
                       : name + "::timestamp::text";
        default:
            return name;
        }
    }

    std::string selectFrom() const {
        std::string list;
        for (std::size_t i = 0; i < m_shape.origins.size(); ++i)
            list += (i ? ", " : "") + columnSql(i);
        if (m_shape.byRowIdentity) list += ", " + std::string(kRowIdentity);
        return "SELECT " + list + " FROM " + m_shape.tableSql;
    }

    // The row identity as text: it names the row's place, which every write of the row changes.
    static constexpr const char* kRowIdentity = "ctid::text";

    std::string keyList() const {
        if (m_shape.byRowIdentity) return kRowIdentity;
        std::string out;
        for (std::size_t i = 0; i < m_shape.keyColumns.size(); ++i)
            out += (i ? ", " : "") + columnSql(m_shape.keyColumns[i]);
        return out;
    }

    // NaN and the infinities have a text only PostgreSQL reads back as the same number; another
    // database would keep the text in place of the number, so they are refused there.
    WriteOutcome refuseNonFinite(const std::vector<CellWrite>& cells) const {
        if (m_link->profile.kind == DriverKind::PostgreSql) return {};
        for (const CellWrite& c : cells)
            if (c.value.kind == DbValue::Kind::Real && !std::isfinite(c.value.real))
                return {
                    postError({DB_E_ERRORSOCCURRED, kClsid, IRowsetChange::iid,
                               "The database has no form for NaN or an infinity.", kProgId, "", 0}),
                    c.column, DBSTATUS_E_CANTCONVERTVALUE};
        return {};
    }

    // Whether a read inside a transaction (of the driver's connection, or of the stream's while
    // a write-back checks its rows there) locks the rows it reads: a rowset that writes on
    // PostgreSQL, so that another session cannot change a row between its check and its write
    // (it waits for this transaction, and its own check then sees the row as written).
    bool lockRows(bool inTransaction) const {
        return inTransaction && m_forWrite && m_link->profile.kind == DriverKind::PostgreSql;
    }

    std::string keyCondition() const {
        if (m_shape.byRowIdentity) return "ctid = ?::tid";
        std::string out;
        for (std::size_t i = 0; i < m_shape.keyColumns.size(); ++i)
            out += (i ? " AND " : "") +
                   quoteName(m_link->profile, m_shape.origins[m_shape.keyColumns[i]]) + " = ?";
        return out;
    }

    HRESULT readRow(Statement& stmt, SourceRow* row) const {
        row->cells.resize(m_shape.columns.size());
        for (std::size_t i = 0; i < m_shape.columns.size(); ++i)
            if (!succeeded(readRowCell(stmt, std::uint16_t(i + 1), m_shape.columns[i].type, typed(),
                                       &row->cells[i])))
                return failOn(stmt, IRowset::iid);
        if (m_shape.byRowIdentity) {
            row->key.resize(1);
            if (!succeeded(readCell(stmt, std::uint16_t(m_shape.columns.size() + 1), DBTYPE_WSTR,
                                    typed(), &row->key[0])))
                return failOn(stmt, IRowset::iid);
            appendRefindCells(row);
        }
        return S_OK;
    }

    // The cells a row known by its identity is found again by, behind the identity in its key.
    void appendRefindCells(SourceRow* row) const {
        for (std::size_t k : m_shape.refindColumns)
            row->key.push_back(row->cells[k]);
    }

    // The values of a key that keyCondition binds: a row's identity alone, else the key.
    std::vector<const DbValue*> conditionValues(const RowKey& key) const {
        std::vector<const DbValue*> values;
        const std::size_t count =
            m_shape.byRowIdentity ? std::min<std::size_t>(1, key.size()) : key.size();
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(&key[i]);
        return values;
    }

    // Whether a row known by its identity that is not at it can be looked for by its cells of
    // the unique index: they were read with it and none is NULL.
    bool refindable(const RowKey& key) const {
        if (!m_shape.byRowIdentity || m_shape.refindColumns.empty() ||
            key.size() != 1 + m_shape.refindColumns.size())
            return false;
        return std::none_of(key.begin() + 1, key.end(),
                            [](const DbValue& v) { return v.kind == DbValue::Kind::Null; });
    }

    void keyFromCells(SourceRow* row) const {
        if (m_shape.byRowIdentity) return; // read beside the cells
        row->key.clear();
        for (std::size_t k : m_shape.keyColumns)
            row->key.push_back(row->cells[k]);
    }

    HRESULT failOn(const Statement& stmt, REFIID iid) const {
        const std::vector<Diagnostic> why = stmt.diagnostics();
        if (!why.empty()) noteLockWaitFailure(*m_link, why.front().sqlState);
        return postDiagnostics(why, iid, "The ODBC driver failed.");
    }

    // A query's row whose key now reads other cells from the table than the query showed is not
    // written: they are cells of another row beside the key, or the row changed since.
    WriteOutcome checkShown(const RowKey& key) {
        if (!m_shown) return {};
        return m_shown->checkWrite(*this, key, {kClsid, kProgId}, m_shape.displayName);
    }

    static WriteOutcome gone(const std::string& text) {
        return {postError({DB_E_DELETEDROW, kClsid, IRowsetChange::iid, text, kProgId, "", 0}),
                {},
                DBSTATUS_E_UNAVAILABLE};
    }

    // A write that changed no row: the row is gone, or a trigger of the table skipped it (a
    // BEFORE trigger that returned NULL) while the row is still there.
    WriteOutcome notChanged(const RowKey& key, bool deleting) {
        if (probe(key) != S_OK)
            return gone("The row was deleted from " + m_shape.displayName +
                        (deleting ? " already." : "."));
        std::vector<std::string> names;
        for (std::size_t k : m_shape.keyColumns)
            names.push_back(m_shape.origins[k]);
        RowKey named = key;
        if (m_shape.byRowIdentity) {
            names = {"ctid"};
            named.resize(std::min<std::size_t>(1, key.size()));
        }
        return {postError({DB_E_INTEGRITYVIOLATION, kClsid, IRowsetChange::iid,
                           "A trigger of " + m_shape.displayName + " skipped the row with " +
                               describeKey(names, named) + ": the table kept it as it was.",
                           kProgId, "", 0}),
                {},
                DBSTATUS_E_UNAVAILABLE};
    }

    // A phase's own transaction keeps the rows before a refused one (PostgreSQL aborts a whole
    // transaction at a failed statement unless it ran in a savepoint, released once it is
    // through). Inside the session's transaction a refused row undoes everything anyway, so no
    // savepoint is opened: each would hold a lock until the end, and a large write would run out.
    bool usesSavepoints() const {
        return m_link->profile.kind == DriverKind::PostgreSql && !m_inSession;
    }
    bool typed() const { return !m_link->profile.cellsAsText; }

    bool direct(const char16_t* sql) {
        auto stmt = m_link->connection->newStatement();
        return stmt && succeeded(stmt->execDirect(sql));
    }

    // Runs one write statement inside the phase's transaction; *changed receives the rows it
    // changed, *returned the first row it returned (RETURNING, or a read-back query).
    WriteOutcome run(const std::string& sql, const std::vector<const DbValue*>& values,
                     std::int64_t* changed, RowKey* returned = nullptr) {
        m_inSession = insideSessionTransaction(*m_link->connection);
        if (!m_inTransaction && !m_inSession) {
            if (!succeeded(m_link->connection->begin()))
                return {postDiagnostics(m_link->connection->diagnostics(), IRowsetChange::iid,
                                        "No transaction could be started."),
                        {},
                        DBSTATUS_E_UNAVAILABLE};
            m_inTransaction = true;
        }
        if (usesSavepoints()) direct(u"SAVEPOINT kelvo_row");
        auto stmt = m_link->connection->newStatement();
        std::vector<std::u16string> keep;
        bool ok = stmt && succeeded(stmt->prepare(wide(sql))) &&
                  succeeded(bindValues(*stmt, values, &keep));
        Ret executed = ok ? executeWaiting(*m_link, *stmt) : Ret::Error;
        ok = ok && (succeeded(executed) || executed == Ret::NoData);
        if (ok && changed) {
            if (executed == Ret::NoData)
                *changed = 0;
            else
                stmt->rowCount(changed);
        }
        if (ok && returned) {
            returned->clear();
            if (succeeded(stmt->fetch())) {
                std::int16_t count = 0;
                stmt->numResultCols(&count);
                for (std::int16_t c = 0; c < count; ++c) {
                    const DBTYPE type =
                        m_shape.byRowIdentity
                            ? static_cast<DBTYPE>(DBTYPE_WSTR)
                            : m_shape.columns[m_shape.keyColumns[std::size_t(c)]].type;
                    DbValue v;
                    if (!succeeded(readCell(*stmt, std::uint16_t(c + 1), type, typed(), &v))) {
                        ok = false;
                        break;
                    }
                    returned->push_back(std::move(v));
                }
            }
            stmt->closeCursor();
        }
        if (ok) {
            if (usesSavepoints()) direct(u"RELEASE SAVEPOINT kelvo_row");
            return {};
        }
        std::vector<Diagnostic> why =
            stmt ? stmt->diagnostics() : m_link->connection->diagnostics();
        if (!why.empty()) noteLockWaitFailure(*m_link, why.front().sqlState);
        if (usesSavepoints()) direct(u"ROLLBACK TO SAVEPOINT kelvo_row");
        WriteOutcome o;
        o.hr = postDiagnostics(why, IRowsetChange::iid, "The driver refused the write.",
                               DB_E_ERRORSOCCURRED);
        o.status = why.empty() ? DBSTATUS_E_UNAVAILABLE : statusOfSqlState(why.front().sqlState);
        if (o.status == DBSTATUS_E_INTEGRITYVIOLATION)
            o.column = blamedColumn(why, m_shape.columns);
        return o;
    }

    TableShape m_shape;
    std::shared_ptr<Link> m_link;
    std::unique_ptr<Statement> m_first;
    std::unique_ptr<ShownRows> m_shown; // queries only
    bool m_firstDone = false;
    bool m_firstBound = false;
    std::unique_ptr<Statement> m_fetch;
    std::unique_ptr<Statement> m_lockingFetch; // the same, locking the row (see lockRows)
    std::unique_ptr<Statement> m_refetch, m_lockingRefetch; // see refetchMoved
    bool m_forWrite = false; // the consumer may write through the rowset
    bool m_inTransaction = false;
    bool m_inSession = false;                         // the session's transaction holds the writes
    std::shared_ptr<postgres::WireConnection> m_wire; // while the first pass streams
    std::string m_firstPassFilter; // the condition of a first pass of some keys' rows
    std::vector<std::optional<std::string_view>> m_texts;
    std::vector<bool> m_booleans; // the streamed columns the server writes as t and f
};

// The rows of an executed query, read once and kept by the framework.
class QueryRowSource final : public RowSource {
public:
    QueryRowSource(std::unique_ptr<Statement> stmt, std::vector<ColumnDesc> columns, bool typed,
                   bool bound)
        : m_stmt(std::move(stmt)), m_columns(std::move(columns)), m_typed(typed) {
        if (bound) m_stmt->bindForFetch(bindingsOf(m_columns));
    }
    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    HRESULT next(SourceRow* row) override {
        if (!m_stmt) return DB_S_ENDOFROWSET;
        const Ret r = m_stmt->fetch();
        if (r == Ret::NoData) return DB_S_ENDOFROWSET;
        if (!succeeded(r))
            return postDiagnostics(m_stmt->diagnostics(), IRowset::iid, "The ODBC driver failed.");
        row->cells.resize(m_columns.size());
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (!succeeded(readRowCell(*m_stmt, std::uint16_t(i + 1), m_columns[i].type, m_typed,
                                       &row->cells[i])))
                return postDiagnostics(m_stmt->diagnostics(), IRowset::iid,
                                       "The ODBC driver failed.");
        return S_OK;
    }
    void firstPassDone() override { m_stmt.reset(); }

private:
    std::unique_ptr<Statement> m_stmt;
    std::vector<ColumnDesc> m_columns;
    bool m_typed;
};

// The SQL type a column is described by: psqlODBC hands a boolean over as the text 1 or 0 in a
// character column (its BoolsAsChar), yet the column holds booleans, as a SQLite BOOLEAN column
// does, and is described as one (SQL_BIT).
std::int16_t sqlTypeOf(const DriverProfile& profile, std::int16_t sqlType,
                       const std::string& typeName) {
    constexpr std::int16_t kSqlBit = -7;
    return profile.kind == DriverKind::PostgreSql && typeName == "bool" ? kSqlBit : sqlType;
}

ColumnDesc describeSqlColumn(const std::string& name, std::int16_t sqlType, std::int64_t size,
                             std::optional<std::int16_t> digits, DBORDINAL ordinal) {
    ColumnDesc c;
    c.name = name;
    c.ordinal = ordinal;
    c.type = dbTypeOfSqlType(sqlType, false);
    c.size = c.type == DBTYPE_WSTR || c.type == DBTYPE_BYTES
                 ? DBLENGTH(std::max<std::int64_t>(0, size))
                 : fixedSizeOf(c.type);
    if (c.type == DBTYPE_NUMERIC) {
        c.precision = BYTE(std::clamp<std::int64_t>(size, 1, 38));
        c.scale = BYTE(std::clamp<int>(digits.value_or(0), 0, 38));
        c.size = fixedSizeOf(c.type);
    }
    // A text column of no known size (mdbtools' catalog gives none) is read as a long one: a
    // consumer sizing its buffer by the column would get no characters at all.
    if (isLongSqlType(sqlType) || (c.type == DBTYPE_WSTR && c.size == 0))
        c.flags |= DBCOLUMNFLAGS_ISLONG;
    if (isFixedLengthType(c.type)) c.flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
    return c;
}

} // namespace

HRESULT describeTable(Connection& connection, const DriverProfile& profile,
                      const std::string& requested, TableShape* out) {
    std::vector<Diagnostic> why;
    CatalogTable table;
    if (!resolveTable(connection, profile, requested, &table, &why)) {
        if (!why.empty()) return postDiagnostics(why, IOpenRowset::iid, "", DB_E_NOTABLE);
        return postError({DB_E_NOTABLE, kClsid, IOpenRowset::iid,
                          "There is no table named \"" + requested + "\".", kProgId, "42S02", 0});
    }
    return describeTable(connection, profile, table, requested, out);
}

HRESULT describeTable(Connection& connection, const DriverProfile& profile,
                      const CatalogTable& table, const std::string& requested, TableShape* out) {
    std::vector<Diagnostic> why;
    std::vector<CatalogColumn> columns;
    CatalogPrimaryKey key;
    std::vector<CatalogIndex> indexes;
    if (!readColumns(connection, table, &columns, &why) ||
        !readPrimaryKey(connection, profile, table, &key, &why) ||
        !readIndexes(connection, profile, table, key, &indexes, &why))
        return postDiagnostics(why, IOpenRowset::iid, "The catalog could not be read.");
    markServerColumns(connection, profile, table, &columns);
    if (columns.empty())
        return postError({DB_E_NOTABLE, kClsid, IOpenRowset::iid,
                          "The table \"" + requested + "\" has no columns the driver can list.",
                          kProgId, "", 0});
    *out = {};
    out->table = table;
    out->tableSql = qualifiedName(profile, table);
    out->displayName = "\"" + requested + "\"";
    auto indexOf = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) return i;
        return std::nullopt;
    };
    // The key: the primary key, else a unique index whose columns can never be null.
    std::vector<std::string> keyNames = key.columns;
    if (keyNames.empty()) {
        for (const CatalogIndex& index : indexes) {
            if (!index.unique) continue;
            bool usable = true;
            for (const CatalogIndexColumn& c : index.columns) {
                auto at = indexOf(c.column);
                usable = usable && at && !columns[*at].nullable;
            }
            if (!usable) continue;
            for (const CatalogIndexColumn& c : index.columns)
                keyNames.push_back(c.column);
            break;
        }
    }
    for (const std::string& k : keyNames) {
        auto at = indexOf(k);
        if (!at) {
            out->keyColumns.clear();
            break;
        }
        out->keyColumns.push_back(*at);
    }
    const bool isView = equalsIgnoringAsciiCase(table.type, "VIEW");
    out->byRowIdentity = out->keyColumns.empty() && profile.kind == DriverKind::PostgreSql &&
                         equalsIgnoringAsciiCase(table.type, "TABLE");
    if (out->byRowIdentity)
        for (const CatalogIndex& index : indexes) {
            if (!index.unique || index.columns.empty()) continue;
            std::vector<std::size_t> at;
            for (const CatalogIndexColumn& c : index.columns)
                if (auto i = indexOf(c.column)) at.push_back(*i);
            if (at.size() != index.columns.size()) continue;
            out->refindColumns = std::move(at);
            break;
        }
    out->writable =
        !profile.readOnly && !isView && (!out->keyColumns.empty() || out->byRowIdentity);
    out->datesAsServerText = profile.kind == DriverKind::PostgreSql;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const CatalogColumn& cc = columns[i];
        ColumnDesc c = describeSqlColumn(cc.name, sqlTypeOf(profile, cc.sqlType, cc.typeName),
                                         cc.size, cc.digits, DBORDINAL(i + 1));
        // No precision says no bound: a table made from these columns gets a numeric of any
        // length, where the driver's stand-in (28, 6) would round or refuse the values.
        if (cc.unboundedNumeric && c.type == DBTYPE_NUMERIC) c.precision = c.scale = 0;
        if (out->writable && !cc.generated) c.flags |= DBCOLUMNFLAGS_WRITE;
        if (cc.nullable || profile.nullabilityUnknown)
            c.flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        c.defaultValue = cc.defaultValue;
        const bool inKey =
            std::find(key.columns.begin(), key.columns.end(), cc.name) != key.columns.end();
        c.keyColumn = inKey;
        // A sequence default numbers rows (PostgreSQL serial); so does SQLite's integer key.
        c.autoIncrement =
            cc.identity || (cc.defaultValue && cc.defaultValue->rfind("nextval(", 0) == 0) ||
            (profile.kind == DriverKind::SqliteOdbc && inKey && key.columns.size() == 1 &&
             equalsIgnoringAsciiCase(cc.typeName, "INTEGER"));
        for (const CatalogIndex& index : indexes)
            if (index.unique && index.columns.size() == 1 && index.columns[0].column == cc.name)
                c.unique = true;
        c.baseTable = requested;
        c.baseColumn = cc.name;
        out->columns.push_back(std::move(c));
        out->origins.push_back(cc.name);
        out->typeNames.push_back(cc.typeName);
    }
    return S_OK;
}

com::ComPtr<RowsetBase> makeTableRowset(TableShape shape, const std::shared_ptr<Link>& link,
                                        IUnknown* creator) {
    return com::make<RowsetBase>(std::make_unique<TableRowSource>(std::move(shape), link),
                                 com::ComPtr<IUnknown>(creator));
}

namespace {

// The shape under which a query's rows can be written: every column straight from one base table,
// each base column once, and the table's key among them. False when the query is no such query.
bool writableQueryShape(Connection& connection, const DriverProfile& profile,
                        const std::vector<ColumnDesc>& columns,
                        const std::vector<std::string>& schemas, TableShape* out) {
    if (columns.empty() || profile.readOnly) return false;
    const std::string& table = columns.front().baseTable;
    const std::string& schema = schemas.front();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].baseTable.empty() || columns[i].baseColumn.empty()) return false;
        if (columns[i].baseTable != table || schemas[i] != schema) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (columns[j].baseColumn == columns[i].baseColumn) return false;
    }
    TableShape base;
    const std::string name = schema.empty() ? table : schema + "." + table;
    if (describeTable(connection, profile, name, &base) != S_OK || !base.writable ||
        base.keyColumns.empty()) {
        clearErrors();
        return false;
    }
    *out = {};
    out->table = base.table;
    out->tableSql = base.tableSql;
    out->displayName = base.displayName;
    out->writable = true;
    // The query's own statement reads its rows through the driver, so its rows are read again by
    // key through the driver too (datesAsServerText stays off): both reads must agree.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto at = std::find(base.origins.begin(), base.origins.end(), columns[i].baseColumn);
        if (at == base.origins.end()) return false;
        ColumnDesc c = base.columns[std::size_t(at - base.origins.begin())];
        c.name = columns[i].name;
        c.ordinal = columns[i].ordinal;
        out->columns.push_back(std::move(c));
        out->origins.push_back(columns[i].baseColumn);
    }
    for (std::size_t k : base.keyColumns) {
        auto at = std::find(out->origins.begin(), out->origins.end(), base.origins[k]);
        if (at == out->origins.end()) return false;
        out->keyColumns.push_back(std::size_t(at - out->origins.begin()));
    }
    return true;
}

// psqlODBC reports a numeric column without precision as numeric(28,6), its default: a column
// of that shape taken straight from a table is asked of the server (the driver's stand-in would
// make a table made from the columns round or refuse the values). Other expressions keep what
// the driver says.
void unboundTableNumerics(Connection& connection, const DriverProfile& profile,
                          const std::vector<std::string>& schemas,
                          std::vector<ColumnDesc>* columns) {
    constexpr BYTE kDriverPrecision = 28, kDriverScale = 6;
    if (profile.kind != DriverKind::PostgreSql) return;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> unboundedByTable;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        ColumnDesc& c = (*columns)[i];
        if (c.type != DBTYPE_NUMERIC || c.precision != kDriverPrecision ||
            c.scale != kDriverScale || c.baseTable.empty() || c.baseColumn.empty())
            continue;
        const auto key = std::make_pair(schemas[i], c.baseTable);
        auto known = unboundedByTable.find(key);
        if (known == unboundedByTable.end())
            known = unboundedByTable
                        .emplace(key, unboundedNumericColumns(connection, profile,
                                                              {"", schemas[i], c.baseTable, ""}))
                        .first;
        const std::vector<std::string>& unbounded = known->second;
        if (std::find(unbounded.begin(), unbounded.end(), c.baseColumn) != unbounded.end())
            c.precision = c.scale = 0;
    }
}

} // namespace

HRESULT makeQueryRowset(std::unique_ptr<Statement> stmt, const std::shared_ptr<Link>& link,
                        IUnknown* creator, com::ComPtr<RowsetBase>* out) {
    std::int16_t count = 0;
    if (!succeeded(stmt->numResultCols(&count)))
        return postDiagnostics(stmt->diagnostics(), ICommand::iid, "The ODBC driver failed.");
    std::vector<ColumnDesc> columns;
    std::vector<std::string> schemas;
    for (std::int16_t i = 1; i <= count; ++i) {
        ColumnDescription d;
        if (!succeeded(stmt->describeColumn(std::uint16_t(i), &d)))
            return postDiagnostics(stmt->diagnostics(), ICommand::iid, "The ODBC driver failed.");
        std::optional<std::int16_t> digits = d.decimalDigits;
        std::u16string typeName;
        stmt->columnAttributeText(std::uint16_t(i), ColumnField::TypeName, &typeName);
        ColumnDesc c =
            describeSqlColumn(com::Utf16ToUtf8(d.name),
                              sqlTypeOf(link->profile, d.sqlType, com::Utf16ToUtf8(typeName)),
                              std::int64_t(d.size), digits, DBORDINAL(i));
        if (d.nullable != 0 || link->profile.nullabilityUnknown)
            c.flags |= DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        std::u16string text;
        if (succeeded(
                stmt->columnAttributeText(std::uint16_t(i), ColumnField::BaseTableName, &text)))
            c.baseTable = com::Utf16ToUtf8(text);
        if (succeeded(
                stmt->columnAttributeText(std::uint16_t(i), ColumnField::BaseColumnName, &text)))
            c.baseColumn = com::Utf16ToUtf8(text);
        text.clear();
        stmt->columnAttributeText(std::uint16_t(i), ColumnField::SchemaName, &text);
        schemas.push_back(com::Utf16ToUtf8(text));
        std::int64_t autoUnique = 0;
        if (succeeded(stmt->columnAttributeNumber(std::uint16_t(i), ColumnField::AutoUniqueValue,
                                                  &autoUnique)))
            c.autoIncrement = autoUnique != 0;
        columns.push_back(std::move(c));
    }
    unboundTableNumerics(*link->connection, link->profile, schemas, &columns);
    TableShape shape;
    if (writableQueryShape(*link->connection, link->profile, columns, schemas, &shape)) {
        *out = com::make<RowsetBase>(
            std::make_unique<TableRowSource>(std::move(shape), link, std::move(stmt)),
            com::ComPtr<IUnknown>(creator));
        return S_OK;
    }
    *out = com::make<RowsetBase>(
        std::make_unique<QueryRowSource>(std::move(stmt), std::move(columns),
                                         !link->profile.cellsAsText, bindsRows(link->profile)),
        com::ComPtr<IUnknown>(creator));
    return S_OK;
}

} // namespace dbprov::odbc

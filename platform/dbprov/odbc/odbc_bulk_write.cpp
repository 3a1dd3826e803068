// The set-based write of a PostgreSQL table beside the ODBC connection (see odbc_bulk_write.h).
#include "platform/dbprov/odbc/odbc_bulk_write.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/odbc_catalog.h"
#include "platform/dbprov/odbc/odbc_provider.h"
#include "platform/dbprov/odbc/odbc_rowset.h"
#include "platform/dbprov/odbc/odbc_table_definition.h"
#include "platform/dbprov/odbc/odbc_wire.h"

#include "platform/dbprov/sqlite/sqlite_provider.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <optional>
#include <thread>

namespace dbprov::odbc {

namespace {

// The rows go to the server in pieces of about this size.
constexpr std::size_t kCopyPiece = 256 * 1024;
// The stop is asked after this many rows.
constexpr std::size_t kStopInterval = 1000;
constexpr std::size_t kMaskBits = 63;

// A cell in COPY's text format, with the text a parameter of the statement-per-row write carries
// (NaN and the infinities spelled as PostgreSQL reads them; text as the driver passes it on,
// bytes that are not UTF-8 read as Windows-1252).
void appendCell(std::string* line, const DbValue& v) {
    char buffer[64];
    switch (v.kind) {
    case DbValue::Kind::Null:
        *line += "\\N";
        return;
    case DbValue::Kind::Integer: {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.integer);
        line->append(buffer, end);
        return;
    }
    case DbValue::Kind::Real: {
        if (std::isnan(v.real)) {
            *line += "NaN";
        } else if (std::isinf(v.real)) {
            *line += v.real < 0 ? "-Infinity" : "Infinity";
        } else {
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.real);
            line->append(buffer, end);
        }
        return;
    }
    case DbValue::Kind::Text:
    case DbValue::Kind::Blob:
        break;
    }
    const std::string converted =
        com::IsValidUtf8(v.bytes) ? std::string() : com::Utf16ToUtf8(com::Utf8ToUtf16(v.bytes));
    const std::string& text = converted.empty() ? v.bytes : converted;
    for (char c : text) {
        switch (c) {
        case '\\':
            *line += "\\\\";
            break;
        case '\t':
            *line += "\\t";
            break;
        case '\n':
            *line += "\\n";
            break;
        case '\r':
            *line += "\\r";
            break;
        default:
            *line += c;
        }
    }
}

// The ODBC session behind an interface of it.
Session* sessionOf(IUnknown* unknown) {
    com::ComPtr<ITransactionLocal> local;
    if (!unknown || FAILED(unknown->QueryInterface(ITransactionLocal::iid,
                                                   reinterpret_cast<void**>(local.put()))))
        return nullptr;
    return dynamic_cast<Session*>(local.get());
}

// Runs a statement on the ODBC connection and gives its one text, or nothing.
std::optional<std::string> singleText(Connection& connection, const std::u16string& sql,
                                      const std::u16string* parameter = nullptr) {
    auto stmt = connection.newStatement();
    if (!stmt || !succeeded(stmt->prepare(sql)) ||
        (parameter && !succeeded(stmt->bindTextParameter(1, parameter))) ||
        !succeeded(stmt->execute()) || !succeeded(stmt->fetch()))
        return std::nullopt;
    std::optional<std::u16string> text;
    if (!succeeded(stmt->getText(1, &text)) || !text) return std::nullopt;
    return com::Utf16ToUtf8(*text);
}

} // namespace

void noteLockWaitFailure(Link& link, const std::string& sqlState) {
    if (link.lockWait.seconds <= 0) return;
    const bool wasOver = link.lockWait.over();
    if (sqlState == "55P03") link.lockWait.timedOut = true; // lock_not_available
    // query_canceled, or the driver's word of its own cancel
    if (sqlState == "57014" || sqlState == "HY008") link.lockWait.cancelled = true;
    if (!wasOver && link.lockWait.over() && link.lockWait.ended) link.lockWait.ended();
}

Ret executeWaiting(Link& link, Statement& statement) {
    if (!link.lockWait.stop) return statement.execute();
    // The statement runs beside the user's polls; the connection is not used meanwhile.
    std::future<Ret> done =
        std::async(std::launch::async, [&statement] { return statement.execute(); });
    bool cancelled = false;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (!cancelled && link.lockWait.stop()) {
            cancelled = true;
            statement.cancel();
        }
    }
    return done.get();
}

// A write's waits for another connection's lock on a SQLite file: SQLite's busy handler waits
// at most the limit in all, asks the stop while it waits, and gives up at once after either.
struct WriteLockWait::FileWait {
    std::shared_ptr<sqlite::Connection> connection;
    sqlite3* db = nullptr;
    int seconds = 0;
    std::function<bool()> stop;
    std::function<void()> ended;
    bool timedOut = false;
    bool cancelled = false;
    std::chrono::steady_clock::time_point since;

    static int busy(void* self, int count) {
        auto* w = static_cast<FileWait*>(self);
        if (w->timedOut || w->cancelled) return 0;
        const auto now = std::chrono::steady_clock::now();
        if (count == 0) w->since = now;
        if (now - w->since >= std::chrono::seconds(w->seconds))
            w->timedOut = true;
        else if (w->stop && w->stop())
            w->cancelled = true;
        if (w->timedOut || w->cancelled) {
            if (w->ended) w->ended();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 1;
    }
};

WriteLockWait::WriteLockWait(IUnknown* session, int seconds, std::function<bool()> stop,
                             std::function<void()> ended)
    : m_seconds(seconds) {
    com::ComPtr<ITransactionLocal> local;
    if (seconds > 0 && session &&
        SUCCEEDED(
            session->QueryInterface(ITransactionLocal::iid, reinterpret_cast<void**>(local.put()))))
        if (auto* file = dynamic_cast<sqlite::Session*>(local.get()); file && file->connection()) {
            // A connection string that names its own timeout keeps it.
            if (file->connection()->busyTimeoutAsked()) return;
            m_file = std::make_shared<FileWait>();
            m_file->connection = file->connection();
            m_file->db = file->connection()->db();
            m_file->seconds = seconds;
            m_file->stop = std::move(stop);
            m_file->ended = std::move(ended);
            sqlite3_busy_handler(m_file->db, &FileWait::busy, m_file.get());
            return;
        }
    Session* odbcSession = sessionOf(session);
    if (!odbcSession || !odbcSession->link() ||
        odbcSession->link()->profile.kind != DriverKind::PostgreSql || seconds <= 0)
        return;
    const std::shared_ptr<Link>& link = odbcSession->link();
    const std::optional<std::string> before =
        singleText(*link->connection, u"SELECT current_setting('lock_timeout')");
    const std::u16string limit = com::Utf8ToUtf16(std::to_string(seconds) + "s");
    if (!before ||
        !singleText(*link->connection, u"SELECT set_config('lock_timeout', ?, false)", &limit)) {
        clearErrors();
        return;
    }
    m_link = link;
    m_before = *before;
    link->lockWait = Link::LockWait{seconds, std::move(stop), false, false, std::move(ended)};
    if (link->wire) link->wire->setStop(link->lockWait.stop);
}

WriteLockWait::~WriteLockWait() {
    if (m_file)
        m_file->connection->setBusyTimeout(m_file->connection->busyTimeoutMs(),
                                           m_file->connection->busyTimeoutAsked());
    if (!m_link) return;
    m_link->lockWait = Link::LockWait{};
    if (m_link->wire) m_link->wire->setStop(nullptr);
    const std::u16string before = com::Utf8ToUtf16(m_before);
    singleText(*m_link->connection, u"SELECT set_config('lock_timeout', ?, false)", &before);
    clearErrors();
}

bool WriteLockWait::timedOut() const {
    return (m_link && m_link->lockWait.timedOut) || (m_file && m_file->timedOut);
}

bool WriteLockWait::cancelled() const {
    return (m_link && m_link->lockWait.cancelled) || (m_file && m_file->cancelled);
}

bool BulkTableWrite::noted(bool ok) const {
    if (!ok && m_link->wire) noteLockWaitFailure(*m_link, m_link->wire->lastState());
    return ok;
}

std::unique_ptr<BulkTableWrite> BulkTableWrite::open(IUnknown* session, const std::string& table) {
    Session* odbcSession = sessionOf(session);
    if (!odbcSession) return nullptr;
    const std::shared_ptr<Link>& link = odbcSession->link();
    if (!link || link->profile.kind != DriverKind::PostgreSql || link->profile.readOnly)
        return nullptr;
    // Beside an open transaction of the driver's connection the libpq connection would wait for
    // the locks that transaction holds.
    if (insideSessionTransaction(*link->connection) || !link->connection->autoCommit())
        return nullptr;
    TableShape shape;
    // The rows to write are locked as they are read over the stream (odbc_rowset.cpp): a table
    // whose rows would be read through the driver cannot be locked in this transaction.
    if (describeTable(*link->connection, link->profile, table, &shape) != S_OK || !shape.writable ||
        shape.keyColumns.empty() || !readsOverWire(shape)) {
        clearErrors();
        return nullptr;
    }
    if (!wireFor(*link)) return nullptr;
    std::unique_ptr<BulkTableWrite> writer(new BulkTableWrite);
    writer->m_link = link;
    writer->m_tableSql = shape.tableSql;
    writer->m_columns = shape.origins;
    for (const std::string& name : shape.origins)
        writer->m_quoted.push_back(quoteName(link->profile, name));
    writer->m_keys = shape.keyColumns;
    return writer;
}

BulkTableWrite::~BulkTableWrite() {
    if (m_begun && !m_committed && m_link && m_link->wire)
        if (!m_link->wire->command("ROLLBACK", nullptr, nullptr)) m_link->wire.reset();
}

bool BulkTableWrite::begin(std::string* why) {
    if (m_begun) return true;
    if (!m_link->wire || m_link->wire->streaming()) {
        *why = "The connection to the server is busy.";
        return false;
    }
    if (!noted(m_link->wire->command("BEGIN", nullptr, why))) return false;
    m_begun = true;
    return true;
}

bool BulkTableWrite::copyRows(const std::string& name, const std::vector<std::size_t>& keys,
                              const std::vector<std::size_t>& columns,
                              std::map<std::uint64_t, std::size_t>* masks, std::size_t count,
                              const Rows& rows, std::string* why) {
    const bool masked = masks != nullptr;
    if (!begin(why)) return false;
    postgres::WireConnection& wire = *m_link->wire;
    // The temporary table has the table's own column types: each text is read as the table
    // would read it (char(n) padded, varchar(n) and numeric(p, s) checked).
    std::string list = masked ? "0::int8 AS kelvo_set" : "";
    std::size_t n = 0;
    for (const auto* part : {&keys, &columns})
        for (std::size_t c : *part) {
            list += (list.empty() ? "" : ", ") + std::string("kelvo_t.") + m_quoted[c] + " AS c" +
                    std::to_string(n++);
        }
    if (!noted(wire.command("CREATE TEMPORARY TABLE " + name + " ON COMMIT DROP AS SELECT " + list +
                                " FROM " + m_tableSql + " AS kelvo_t WITH NO DATA",
                            nullptr, why) &&
               wire.startCopy("COPY pg_temp." + name + " FROM STDIN", why)))
        return false;
    std::string piece;
    piece.reserve(kCopyPiece + 4096);
    std::vector<DbValue> cells;
    std::size_t sent = 0;
    std::uint64_t mask = 0;
    while (sent < count) {
        cells.clear();
        mask = 0;
        if (!rows(&cells, &mask)) break;
        if (cells.size() != n) {
            wire.abortCopy();
            *why = "A row of the write has another number of cells than its columns.";
            return false;
        }
        if (masked) {
            appendCell(&piece, DbValue::fromInteger(std::int64_t(mask)));
            piece += '\t';
            ++(*masks)[mask];
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) piece += '\t';
            appendCell(&piece, cells[i]);
        }
        piece += '\n';
        ++sent;
        if (piece.size() >= kCopyPiece) {
            if (!wire.copyData(piece, why)) return false;
            piece.clear();
        }
        if (m_stop && sent % kStopInterval == 0 && m_stop(sent)) {
            m_stopped = true;
            wire.abortCopy();
            *why = "The write was cancelled.";
            return false;
        }
    }
    if (sent != count) {
        wire.abortCopy();
        *why = "The write had fewer rows than it announced.";
        return false;
    }
    if (!piece.empty() && !wire.copyData(piece, why)) return false;
    return wire.endCopy(why);
}

bool BulkTableWrite::run(const std::string& sql, std::int64_t expected, const char* what,
                         std::string* why) {
    std::int64_t changed = 0;
    if (!noted(m_link->wire->command(sql, &changed, why))) return false;
    if (changed == expected) return true;
    *why = std::to_string(expected - changed) + " of the rows to " + what +
           " are no longer in the table.";
    return false;
}

bool BulkTableWrite::update(const std::vector<std::size_t>& columns, std::size_t count,
                            const Rows& rows, std::string* why) {
    if (count == 0) return true;
    if (columns.empty() || columns.size() > kMaskBits) {
        *why = "Too many columns for one update.";
        return false;
    }
    std::map<std::uint64_t, std::size_t> masks; // the rows of each set of columns written
    if (!copyRows("kelvo_update", m_keys, columns, &masks, count, rows, why)) return false;
    std::string match;
    for (std::size_t k = 0; k < m_keys.size(); ++k)
        match += (k ? " AND " : "") + std::string("kelvo_t.") + m_quoted[m_keys[k]] +
                 " = kelvo_s.c" + std::to_string(k);
    // One statement per set of columns the rows write, naming only those: a column a row does
    // not write is not set at all (its UPDATE OF triggers do not fire, no right to update it is
    // needed). A grid's changes fall into few such sets; where they fall into many, each
    // statement finds its rows by an index rather than a walk over all of them.
    constexpr std::size_t kSetsWalked = 8;
    if (masks.size() > kSetsWalked &&
        !run("CREATE INDEX ON pg_temp.kelvo_update (kelvo_set)", 0, "update", why))
        return false;
    for (const auto& [mask, rowsOfMask] : masks) {
        std::string set;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (mask & (std::uint64_t(1) << i))
                set += (set.empty() ? "" : ", ") + m_quoted[columns[i]] + " = kelvo_s.c" +
                       std::to_string(m_keys.size() + i);
        if (set.empty()) continue;
        if (!run("UPDATE " + m_tableSql + " AS kelvo_t SET " + set +
                     " FROM pg_temp.kelvo_update AS kelvo_s WHERE " + match +
                     " AND kelvo_s.kelvo_set = " + std::to_string(mask),
                 std::int64_t(rowsOfMask), "update", why))
            return false;
    }
    return true;
}

bool BulkTableWrite::remove(std::size_t count, const Rows& rows, std::string* why) {
    if (count == 0) return true;
    if (!copyRows("kelvo_delete", m_keys, {}, nullptr, count, rows, why)) return false;
    // Rows of one key column are found by their keys in the key's index: the planner, left to
    // join, walks the whole table for a few thousand keys (a tenth of a second per million rows).
    if (m_keys.size() == 1)
        return run("DELETE FROM " + m_tableSql + " WHERE " + m_quoted[m_keys[0]] +
                       " = ANY (ARRAY(SELECT c0 FROM pg_temp.kelvo_delete))",
                   std::int64_t(count), "delete", why);
    std::string match;
    for (std::size_t k = 0; k < m_keys.size(); ++k)
        match += (k ? " AND " : "") + std::string("kelvo_t.") + m_quoted[m_keys[k]] +
                 " = kelvo_s.c" + std::to_string(k);
    return run("DELETE FROM " + m_tableSql +
                   " AS kelvo_t USING pg_temp.kelvo_delete AS kelvo_s WHERE " + match,
               std::int64_t(count), "delete", why);
}

bool BulkTableWrite::insert(const std::vector<std::size_t>& columns, std::size_t count,
                            const Rows& rows, std::string* why) {
    if (count == 0) return true;
    if (columns.empty()) {
        *why = "Rows of defaults only are appended one by one.";
        return false;
    }
    if (!copyRows("kelvo_insert", {}, columns, nullptr, count, rows, why)) return false;
    std::string names, values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + m_quoted[columns[i]];
        values += (i ? ", c" : "c") + std::to_string(i);
    }
    std::int64_t changed = 0;
    if (!noted(m_link->wire->command("INSERT INTO " + m_tableSql + " (" + names + ") SELECT " +
                                         values + " FROM pg_temp.kelvo_insert",
                                     &changed, why)))
        return false;
    if (changed == std::int64_t(count)) return true;
    *why = "The server appended " + std::to_string(changed) + " of " + std::to_string(count) +
           " rows.";
    return false;
}

bool BulkTableWrite::commit(std::string* why) {
    if (!m_begun) return true;
    // A refused commit ends the transaction too (the server rolls it back).
    m_begun = false;
    if (!m_link->wire->command("COMMIT", nullptr, why)) return false;
    m_committed = true;
    return true;
}

} // namespace dbprov::odbc

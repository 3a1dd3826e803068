// libpq behind pg_wire.h. Rows arrive through COPY's text format: one line per row, cells split by
// tabs, NULL as \N, and backslash escapes for the tab, the line end, the backslash and the other
// control characters (also octal and hexadecimal byte escapes). The texts are the ones a SELECT
// gives in text form: COPY runs the same output functions.
#include "platform/dbprov/postgres/pg_wire.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dbprov::postgres {

WireLogin::~WireLogin() {
    std::fill(password.begin(), password.end(), '\0');
}

namespace {

// The copy is needed because libpq owns the message buffer and may overwrite it on the next call.
// libpq ends its messages with a line break, which the loop trims.
std::string errorOf(PGconn* connection) {
    std::string text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Resolves the escapes of one cell into out; returns the characters written.
std::size_t unescapeCell(std::string_view cell, char* out) {
    char* at = out;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        // A backslash that ends the cell has nothing to escape and is kept as it stands.
        if (c != '\\' || i + 1 == cell.size()) {
            *at++ = c;
            continue;
        }
        const char e = cell[++i];
        switch (e) {
        case 'b':
            *at++ = '\b';
            break;
        case 'f':
            *at++ = '\f';
            break;
        case 'n':
            *at++ = '\n';
            break;
        case 'r':
            *at++ = '\r';
            break;
        case 't':
            *at++ = '\t';
            break;
        case 'v':
            *at++ = '\v';
            break;
        case 'x': {
            int value = 0;
            int digits = 0;
            // Takes at most two hex digits: \x41 gives 4 * 16 + 1 = 65, the letter A, while \x4g
            // gives byte 4 and leaves g as ordinary text. With no digit after it, the x stands for
            // itself.
            while (digits < 2 && i + 1 < cell.size() && hexDigit(cell[i + 1]) >= 0) {
                value = value * 16 + hexDigit(cell[++i]);
                ++digits;
            }
            *at++ = digits ? char(value) : 'x';
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                // The first octal digit is already in value, so at most two more are read: \101
                // goes 1, 8, 65, the letter A.
                for (int digits = 1;
                     digits < 3 && i + 1 < cell.size() && cell[i + 1] >= '0' && cell[i + 1] <= '7';
                     ++digits)
                    value = value * 8 + (cell[++i] - '0');
                *at++ = char(value);
            } else {
                *at++ = e; // \\ and any other character stand for themselves
            }
        }
    }
    return std::size_t(at - out);
}

} // namespace

bool splitCopyLine(std::string_view line, std::string* scratch,
                   std::vector<std::optional<std::string_view>>* cells) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // The scratch must be large enough beforehand: growing it during the split could move its
    // buffer and leave earlier cells dangling.
    if (scratch->size() < line.size()) return false;
    cells->clear();
    std::size_t used = 0;
    std::size_t start = 0;
    while (true) {
        // A raw tab is always a separator, because a tab inside a value arrives escaped.
        const std::size_t tab = line.find('\t', start);
        const std::string_view cell = line.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        // NULL is recognised before unescaping. A value whose text is really \N arrives with its
        // backslash doubled, so it does not match here and is unescaped below.
        if (cell == "\\N") {
            cells->push_back(std::nullopt);
        } else if (cell.find('\\') == std::string_view::npos) {
            cells->push_back(cell);
        } else {
            // Each unescaped cell is written after the previous ones, so the earlier views keep
            // their text.
            char* out = scratch->data() + used;
            const std::size_t n = unescapeCell(cell, out);
            used += n;
            cells->push_back(std::string_view(out, n));
        }
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return true;
}

std::unique_ptr<WireConnection> WireConnection::connect(const WireLogin& login, std::string* why) {
    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto add = [&](const char* key, const std::string& value) {
        // An empty setting is left out, so libpq applies its own default for it.
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    add("host", login.host);
    add("port", login.port);
    add("dbname", login.database);
    add("user", login.user);
    add("password", login.password);
    add("sslmode", login.sslMode);
    // The encoding needs a named string because values keeps only the pointer: a temporary would
    // be gone before PQconnectdbParams reads it.
    const std::string encoding = "UTF8";
    add("client_encoding", encoding);
    // libpq finds the end of both arrays by a null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        // The message is copied before PQfinish frees the connection that holds it. PQfinish
        // accepts null.
        if (why) *why = connection ? errorOf(connection) : "out of memory";
        PQfinish(connection);
        return nullptr;
    }
    return std::unique_ptr<WireConnection>(new WireConnection(connection));
}

WireConnection::~WireConnection() {
    releaseLine();
    PQfinish(m_connection);
}

// Applies the settings in order and stops at the first one refused, with the earlier ones still in
// force; wireFor drops the connection in that case.
bool WireConnection::configure(const std::vector<std::pair<std::string, std::string>>& settings,
                               std::string* why) {
    for (const auto& [name, value] : settings) {
        // Name and value travel as parameters, so quotes in a search path or role need no
        // escaping. The false in the query makes the setting last for the session, not just the
        // transaction.
        const char* params[] = {name.c_str(), value.c_str()};
        PGresult* result = PQexecParams(m_connection, "SELECT set_config($1, $2, false)", 2,
                                        nullptr, params, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok && why) *why = errorOf(m_connection);
        PQclear(result);
        if (!ok) return false;
    }
    return true;
}

// Gives nothing on a failed query, a NULL, or any shape other than one row of one column. wireFor
// compares the result with the expected server text, so a failure there counts as a different
// server.
std::optional<std::string> WireConnection::singleText(const std::string& query) {
    if (m_streaming) return std::nullopt;
    PGresult* result = PQexec(m_connection, query.c_str());
    std::optional<std::string> text;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
        PQnfields(result) == 1 && !PQgetisnull(result, 0, 0))
        text = std::string(PQgetvalue(result, 0, 0));
    PQclear(result);
    return text;
}

bool WireConnection::startRows(const std::string& query, std::string* why) {
    if (m_streaming) {
        if (why) *why = "The connection is still streaming rows.";
        return false;
    }
    // The query is placed inside parentheses, so it must be a single statement without a closing
    // semicolon.
    const std::string copy = "COPY (" + query + ") TO STDOUT";
    PGresult* result = execWaiting(copy);
    const bool ok = PQresultStatus(result) == PGRES_COPY_OUT;
    if (!ok) noteFailure(result);
    if (!ok && why) *why = errorOf(m_connection);
    PQclear(result);
    m_streaming = ok;
    return ok;
}

void WireConnection::releaseLine() {
    if (m_line) PQfreemem(m_line);
    m_line = nullptr;
}

WireConnection::Next WireConnection::nextRow(std::vector<std::optional<std::string_view>>* cells,
                                             std::string* why) {
    // The cells handed out by the previous call may point into this line, so they end here; a
    // caller that needs them longer must copy them.
    releaseLine();
    if (!m_streaming) return Next::End;
    // With a stop function set, the call returns 0 instead of blocking when no whole row has
    // arrived, which lets awaitInput check for a stop between tries.
    int length = PQgetCopyData(m_connection, &m_line, m_stop ? 1 : 0);
    while (length == 0 && awaitInput())
        length = PQgetCopyData(m_connection, &m_line, 1);
    // This is the value PQgetCopyData itself uses for an error, so both cases share the path
    // below.
    if (length == 0) length = -2; // the connection broke while the rows were awaited
    if (length >= 0) {
        // Growing to twice the length saves resizing for slightly longer rows: a 100-byte line
        // makes room for 200.
        if (m_unescaped.size() < std::size_t(length)) m_unescaped.resize(std::size_t(length) * 2);
        if (splitCopyLine(std::string_view(m_line, std::size_t(length)), &m_unescaped, cells))
            return Next::Row;
        if (why) *why = "The server sent a row that could not be read.";
        return Next::Failed;
    }
    m_line = nullptr;
    // The end of the data does not yet mean success: an error met partway through the query shows
    // only in the final result.
    if (length == -1) return finishStream(why) ? Next::End : Next::Failed;
    // The message is taken before the remaining results are read, since reading them can replace
    // it.
    if (why) *why = errorOf(m_connection);
    finishStream(nullptr);
    return Next::Failed;
}

bool WireConnection::finishStream(std::string* why) {
    m_streaming = false;
    bool ok = true;
    // libpq accepts no new command until PQgetResult has returned null, so the loop goes on after
    // a failure; only the first failure is reported.
    while (PGresult* result = PQgetResult(m_connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            if (ok) noteFailure(result);
            if (ok && why) *why = errorOf(m_connection);
            ok = false;
        }
        PQclear(result);
    }
    return ok;
}

namespace {

// The server's message with its detail line (a constraint names the failing row there).
std::string resultError(PGconn* connection, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // Without a server result, as when the connection is lost, only the connection's own message
    // is available.
    if (!primary || !*primary) return errorOf(connection);
    std::string text = primary;
    if (const char* detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr)
        text += std::string("  ") + detail;
    return text;
}

} // namespace

// Only a statement that returns no rows succeeds here; a SELECT ends in another status and counts
// as failed. The changed count is left untouched on failure.
bool WireConnection::command(const std::string& sql, std::int64_t* changed, std::string* why) {
    if (m_streaming) {
        if (why) *why = "The connection is still streaming rows.";
        return false;
    }
    PGresult* result = execWaiting(sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) noteFailure(result);
    if (ok && changed) {
        // The count is an empty string for commands that have none, such as BEGIN, and is then
        // reported as 0.
        const char* tuples = PQcmdTuples(result);
        *changed = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    }
    if (!ok && why) *why = resultError(m_connection, result);
    PQclear(result);
    return ok;
}

// Opens a COPY from the client: on success copyData sends the pieces, and then endCopy or
// abortCopy must close it before another statement can run.
bool WireConnection::startCopy(const std::string& copy, std::string* why) {
    if (m_streaming) {
        if (why) *why = "The connection is still streaming rows.";
        return false;
    }
    PGresult* result = execWaiting(copy);
    const bool ok = PQresultStatus(result) == PGRES_COPY_IN;
    if (!ok) noteFailure(result);
    if (!ok && why) *why = resultError(m_connection, result);
    PQclear(result);
    return ok;
}

// A piece may end in the middle of a row, but its size must fit an int.
bool WireConnection::copyData(std::string_view data, std::string* why) {
    if (PQputCopyData(m_connection, data.data(), int(data.size())) == 1) return true;
    if (why) *why = errorOf(m_connection);
    return false;
}

// The server's verdict on the rows, such as a broken constraint, arrives only in the results read
// here.
bool WireConnection::endCopy(std::string* why) {
    if (PQputCopyEnd(m_connection, nullptr) != 1) {
        if (why) *why = errorOf(m_connection);
        return false;
    }
    bool ok = true;
    while (awaitResult()) {
        PGresult* result = PQgetResult(m_connection);
        if (!result) break;
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            if (ok) noteFailure(result);
            if (ok && why) *why = resultError(m_connection, result);
            ok = false;
        }
        PQclear(result);
    }
    return ok;
}

void WireConnection::abortCopy() {
    // A non-null message makes the server fail the COPY, so none of its rows are kept. The failure
    // this causes is expected, so the results are discarded unread.
    PQputCopyEnd(m_connection, "the write was given up");
    while (PGresult* result = PQgetResult(m_connection))
        PQclear(result);
}

bool WireConnection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    // A transaction in which a statement failed still counts, as it stays open until it is rolled
    // back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// Copies the SQLSTATE, which belongs to the result, so this must run before PQclear. It is empty
// when the server gave none.
void WireConnection::noteFailure(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    m_lastState = state ? state : "";
}

void WireConnection::askStop() {
    // At most one cancel is sent for each statement; execWaiting clears the flag. The cancel is
    // only a request: the statement's end still arrives as an ordinary result, which the waiting
    // caller must read.
    if (!m_stop || m_cancelSent || !m_stop()) return;
    m_cancelSent = true;
    if (PGcancel* cancel = PQgetCancel(m_connection)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
}

// True means only that the connection still works, not that anything arrived, so callers test
// again in a loop.
bool WireConnection::awaitInput() {
    pollfd socket{PQsocket(m_connection), POLLIN, 0};
    if (socket.fd < 0) return false;
    // The stop is asked once the server has kept quiet a while (a statement waiting for a lock),
    // not between the pieces of a stream.
    if (::poll(&socket, 1, 100) == 0) askStop();
    return PQconsumeInput(m_connection) == 1;
}

bool WireConnection::awaitResult() {
    // Without a stop function there is nothing to watch for, and PQgetResult does the blocking
    // itself.
    while (m_stop && PQisBusy(m_connection))
        if (!awaitInput()) return false;
    return true;
}

// Runs a statement as PQexec does, returning its last result, but stays able to react to a stop.
// The caller clears the result; null reads as a fatal error in PQresultStatus, so callers need no
// separate check.
PGresult* WireConnection::execWaiting(const std::string& sql) {
    m_lastState.clear();
    m_cancelSent = false;
    if (!m_stop) return PQexec(m_connection, sql.c_str());
    if (!PQsendQuery(m_connection, sql.c_str())) return nullptr;
    PGresult* last = nullptr;
    while (awaitResult()) {
        PGresult* result = PQgetResult(m_connection);
        if (!result) break;
        PQclear(last);
        last = result;
        const ExecStatusType status = PQresultStatus(result);
        // While a COPY is open, PQgetResult would keep returning this same status, so the loop
        // must leave and let the caller move the data.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) break;
    }
    return last;
}

bool WireConnection::abandonRows() {
    releaseLine();
    // A stream cannot be stopped without reading it to its end (a cancel request might arrive
    // only during the next query), so a stream left early ends with its connection.
    if (m_streaming) return false;
    // True tells the caller that the connection can serve another query.
    return PQstatus(m_connection) == CONNECTION_OK;
}

} // namespace dbprov::postgres

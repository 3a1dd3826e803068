// A PostgreSQL connection through libpq that streams a query's rows as the server's text, through
// "COPY (query) TO STDOUT": the rows come as fast as the server writes them, while they are being
// read, with no driver between. Used beside an ODBC connection to the same database to read a
// table's rows; everything else stays on the ODBC connection. UI thread only.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace dbprov::postgres {

// Whom to connect as; the password is wiped when the login is destroyed.
struct WireLogin {
    std::string host; // a host name, an address, or a Unix socket folder; empty: libpq's default
    std::string port;
    std::string database;
    std::string user;
    std::string password;
    std::string sslMode; // empty: libpq's default
    WireLogin() = default;
    WireLogin(const WireLogin&) = default;
    WireLogin& operator=(const WireLogin&) = default;
    ~WireLogin();
};

class KV_EXPORT WireConnection {
public:
    // Connects without any prompt; null with the server's reason in *why when it cannot.
    static std::unique_ptr<WireConnection> connect(const WireLogin& login, std::string* why);
    ~WireConnection();
    WireConnection(const WireConnection&) = delete;
    WireConnection& operator=(const WireConnection&) = delete;

    // Sets each named run-time setting for the session (the values travel as parameters).
    bool configure(const std::vector<std::pair<std::string, std::string>>& settings,
                   std::string* why);

    // The one text a query returns; nullopt when it fails or returns no text.
    std::optional<std::string> singleText(const std::string& query);

    // Starts streaming the rows of `query`, a SELECT. False with the reason when the server
    // refuses (the connection is then ready for the next query) or a stream is still open.
    bool startRows(const std::string& query, std::string* why);
    enum class Next { Row, End, Failed };
    // The next row's cells as the server's text (nullopt for NULL), valid until the next call.
    Next nextRow(std::vector<std::optional<std::string_view>>* cells, std::string* why);
    // Whether the connection can run the next query after a stream left before its end (or after
    // a failed one); false when it is to be dropped.
    bool abandonRows();
    bool streaming() const { return m_streaming; }

    // ---- Writing (a write-back's set-based statements) --------------------------------------
    // Runs one statement that returns no rows; *changed (may be null) receives the rows it
    // changed. False with the server's reason (its detail too) when it fails.
    bool command(const std::string& sql, std::int64_t* changed, std::string* why);
    // "COPY ... FROM STDIN" in the text format: rows go in with copyData (whole lines or parts
    // of them) and the copy ends with endCopy, which is where the server says what it refused.
    bool startCopy(const std::string& copy, std::string* why);
    bool copyData(std::string_view data, std::string* why);
    bool endCopy(std::string* why);
    // A copy given up: the server discards what it took.
    void abortCopy();

    // ---- Waiting --------------------------------------------------------------------------
    // Asked about ten times a second while a statement or a stream waits for the server (a lock
    // another session holds): true cancels the statement on the server, which then fails with
    // its word of the cancel. None: the calls wait without asking.
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    // The SQLSTATE of the last failure the server gave (empty when it gave none).
    const std::string& lastState() const { return m_lastState; }
    // Whether a transaction block is open (BEGIN without its end yet).
    bool inTransaction() const;

private:
    explicit WireConnection(pg_conn* connection) : m_connection(connection) {}
    bool finishStream(std::string* why);
    void releaseLine();
    // PQexec with the stop asked while the server works; the last result (a copy's start ends
    // the wait), null when the query could not be sent.
    pg_result* execWaiting(const std::string& sql);
    // Waits until libpq holds the next result without blocking; false when the connection broke.
    bool awaitResult();
    // Waits for more input of a stream; false when the connection broke.
    bool awaitInput();
    void askStop();
    void noteFailure(const pg_result* result);

    pg_conn* m_connection;
    std::function<bool()> m_stop;
    bool m_cancelSent = false;
    std::string m_lastState;
    bool m_streaming = false;
    char* m_line = nullptr;  // the current row as libpq gave it
    std::string m_unescaped; // the cells of the current row that held escapes
};

// One row line of COPY's text format split into its cells, escapes resolved into `scratch`
// (whose capacity must already hold the line). "\N" is NULL. False when the line is malformed.
KV_EXPORT bool splitCopyLine(std::string_view line, std::string* scratch,
                             std::vector<std::optional<std::string_view>>* cells);

} // namespace dbprov::postgres

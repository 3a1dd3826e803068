// A write-back's changes to one PostgreSQL table as set-based statements: the changed rows go
// with COPY into temporary tables of the table's own column types, and an UPDATE per set of
// changed columns, one DELETE and one INSERT joined to them make the changes, all in one
// transaction of the libpq connection the table's rows stream through (odbc_wire.h: the same
// server, database and role, with the ODBC session's search path and settings), in which the
// caller reads and locks the rows to change first. A round trip per row through the driver
// becomes a few per write. The caller checks the rows before and keeps the statement-per-row write
// through the driver for whatever this refuses; a failure here leaves the table as it was (the
// transaction is rolled back), so that the write can then be made row by row, which names the row
// at fault. The cells are the values the driver would be given (their texts are the parameters'
// texts). UI thread only.
#pragma once

#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbprov::odbc {

struct Link;

class KV_EXPORT BulkTableWrite {
public:
    // The writer of the table a consumer's name means, on the session (an IUnknown of an ODBC
    // session); null where the session is no PostgreSQL session reached through libpq as the
    // read stream is, a transaction is open on it, or the table has no key.
    static std::unique_ptr<BulkTableWrite> open(IUnknown* session, const std::string& table);
    // Rolls back what was not committed.
    ~BulkTableWrite();
    BulkTableWrite(const BulkTableWrite&) = delete;
    BulkTableWrite& operator=(const BulkTableWrite&) = delete;

    // The table's columns by name, and its key columns (indexes into them).
    const std::vector<std::string>& columnNames() const { return m_columns; }
    const std::vector<std::size_t>& keyColumns() const { return m_keys; }

    // Fills the cells of the next row (and, for updates, the mask of the columns it writes: bit
    // i for the i-th column written); false once there are no more rows.
    using Rows = std::function<bool(std::vector<DbValue>* cells, std::uint64_t* mask)>;
    // Asked between rows with the rows sent so far: true stops the write (Esc).
    using Stop = std::function<bool(std::size_t sent)>;
    void setStop(Stop stop) { m_stop = std::move(stop); }
    bool stopped() const { return m_stopped; }

    // Each row: its key cells (keyColumns' order), then a cell per column of `columns` (at most
    // 63), of which the row writes those its mask names. Every row must still be in the table.
    bool update(const std::vector<std::size_t>& columns, std::size_t count, const Rows& rows,
                std::string* why);
    // Each row: its key cells. Every row must still be in the table.
    bool remove(std::size_t count, const Rows& rows, std::string* why);
    // Each row: a cell per column of `columns`; the other columns take their defaults.
    bool insert(const std::vector<std::size_t>& columns, std::size_t count, const Rows& rows,
                std::string* why);
    bool commit(std::string* why);
    // Opens the write's transaction (the statements above open it when it is not yet open): the
    // table's rows read through the stream until the commit are read in it, and locked.
    bool begin(std::string* why);

private:
    BulkTableWrite() = default;
    // Notes what a failed statement says of the write's lock waits; returns ok.
    bool noted(bool ok) const;
    // Makes the temporary table `name` (the key columns then `columns` of the table, with their
    // types, and a leading mask column when `masks` is given, which counts the rows of each mask)
    // and copies the rows into it.
    bool copyRows(const std::string& name, const std::vector<std::size_t>& keys,
                  const std::vector<std::size_t>& columns,
                  std::map<std::uint64_t, std::size_t>* masks, std::size_t count, const Rows& rows,
                  std::string* why);
    bool run(const std::string& sql, std::int64_t expected, const char* what, std::string* why);

    std::shared_ptr<Link> m_link;
    std::string m_tableSql;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_quoted; // the columns' names for SQL
    std::vector<std::size_t> m_keys;
    bool m_begun = false;
    bool m_committed = false;
    bool m_stopped = false;
    Stop m_stop;
};

// A write's waits for locks other sessions hold, on a PostgreSQL session (an IUnknown of an ODBC
// session): while the object lives, each statement of the session and of its stream waits at
// most `seconds` for a lock, and a waiting statement is cancelled on the server when `stop` says
// so (asked about ten times a second while it waits); `ended` is told once, when the first wait
// ends at the limit or at the stop, and no statement of the write waits for a lock after that.
// The session's own limit comes back when the object goes. On a SQLite session the same holds
// for the waits for another connection's lock on the file (its busy handler). Nothing on other
// sources.
class KV_EXPORT WriteLockWait {
public:
    WriteLockWait(IUnknown* session, int seconds, std::function<bool()> stop,
                  std::function<void()> ended = {});
    ~WriteLockWait();
    WriteLockWait(const WriteLockWait&) = delete;
    WriteLockWait& operator=(const WriteLockWait&) = delete;
    // Whether a statement of the write waited the whole limit, or was stopped while it waited.
    bool timedOut() const;
    bool cancelled() const;
    int seconds() const { return m_seconds; }

private:
    std::shared_ptr<Link> m_link; // null on other sources
    struct FileWait;
    std::shared_ptr<FileWait> m_file; // a SQLite session's
    int m_seconds;
    std::string m_before; // the session's own limit
};

} // namespace dbprov::odbc

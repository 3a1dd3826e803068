// The write's transaction and its guards: the local transaction every update, delete and append
// of a write-back runs in (started with the first change on PostgreSQL, so that the rows read
// before it stream), the schema changes of Write Data inside it or around the check, Esc and
// the waits for other sessions' locks. CqVanduOleDbEngine::writeInTransaction (write_transaction
// .cpp) runs updateRows inside it.
#pragma once

#include "oledb/write/write_common.h"

#include "platform/dbprov/odbc/odbc_bulk_write.h"

namespace writeback {

// Whether the user stopped the running write-back with Esc.
extern bool g_writeCancelled;
// The running write's waits for locks other sessions hold (null on sources that have none).
extern const dbprov::odbc::WriteLockWait* g_lockWait;
// Whether a statement of the running write waited for a lock until the limit or until Esc.
bool lockWaitEnded();
// A source keeps the rows written through a rowset in a transaction of its own until the rowset
// restarts or goes. The write-back restarts it at its end, so that a source that cannot commit
// (another connection reading the file) fails the write-back instead of losing the rows unseen
// when the rowset is released.
bool commitWrites(IUnknown* pRowset);

} // namespace writeback

// The write-back's local transaction: every update, delete and append stands or falls together,
// so a failure, a conflict or Esc leaves the table as it was read. A source without local
// transactions writes row by row, as it goes.
// On PostgreSQL the transaction starts with the first change (a schema change or the first row
// written): the rows read before it are the rows it would read (each statement sees what was
// committed when it began), and read outside a transaction they stream over libpq.
struct CqVanduOleDbEngine::WriteTransaction {
    WriteTransaction(IUnknown* session, bool startsWithFirstChange)
        : m_session(session), m_pending(startsWithFirstChange) {
        if (m_pending)
            s_pending = this;
        else
            start();
    }
    ~WriteTransaction() {
        if (s_pending == this) s_pending = nullptr;
        if (m_local) m_local->Abort(nullptr, false, false);
    }
    // Before a schema change: the write's transaction holds it.
    static void startPending() {
        if (s_pending) s_pending->startNow();
    }
    // Not started yet, and nothing asked for it: the write may go another way.
    bool pending() const { return m_pending; }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool active() const { return m_local != nullptr; }
    // A failed commit leaves the transaction open on some sources (SQLite keeps it while a reader
    // holds the file): it is rolled back, and the source's reason given.
    bool commit();
    // After a failed write: the table is put back as it was, and the user told so once.
    void fail();
    // Ends the transaction, which wrote nothing yet, and starts another: schema changes on a
    // source whose transactions do not hold them run between the two.
    void restart();
    // The first write is about to go to the source.
    void writing() {
        startNow();
        m_wrote = true;
    }
    // The reason nothing was written has been given.
    void told() { m_told = true; }
    bool committed() const { return m_committed; }
    // Set while the rows are only checked, before a schema change: the write-back stops where it
    // would write its first row.
    bool checkOnly = false;

private:
    void startNow() {
        if (!m_pending) return;
        m_pending = false;
        if (s_pending == this) s_pending = nullptr;
        start();
    }
    void start();

    static inline WriteTransaction* s_pending = nullptr;
    IUnknown* m_session;
    bool m_pending;
    com::ComPtr<ITransactionLocal> m_local;
    bool m_started = false; // a transaction of this write was started
    bool m_insideAnother = false;
    bool m_wrote = false;
    bool m_told = false;
    bool m_committed = false;
};

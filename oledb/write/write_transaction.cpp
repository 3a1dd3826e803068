// The write's transaction (see write_transaction.h): its commit through the rowset, the lock
// waits and Esc, and writeInTransaction, which opens the session and the transaction, makes Write
// Data's schema changes where they can be taken back, and runs the write in it.
#include "oledb/write/write_transaction.h"

#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/qOleDbDataSource.h"

#include "core/services/window_helpers.h"
#include "platform/fw/win_app.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace writeback;

bool CqVanduOleDbEngine::WriteTransaction::commit() {
    if (!m_local) return true;
    const HRESULT hr = m_local->Commit(false, 0, 0);
    if (SUCCEEDED(hr)) {
        m_local = nullptr;
        m_committed = true;
        return true;
    }
    qOleDbSetError(hr, nullptr);
    const std::string reason = gsqOleDbErrorMessage;
    m_local->Abort(nullptr, false, false);
    m_local = nullptr;
    m_told = true;
    // A commit that waited for a lock until the limit or Esc was named when its wait ended.
    if (!lockWaitEnded())
        PrintError(("Could not commit the written rows. Nothing was written: " + reason).c_str());
    gsqOleDbErrorMessage = reason;
    ghrqOleDbError = hr;
    return false;
}

void CqVanduOleDbEngine::WriteTransaction::fail() {
    if (m_local) {
        m_local->Abort(nullptr, false, false);
        m_local = nullptr;
        if (m_wrote && !m_told)
            PrintError(g_writeCancelled ? "Nothing was written: the write was cancelled."
                                        : "Nothing was written: the table is as it was "
                                          "before the write.");
    } else if (m_wrote && !m_insideAnother && !m_started) {
        PrintError("The data source has no transactions: the rows written before the "
                   "failure stay written.");
    }
}

void CqVanduOleDbEngine::WriteTransaction::restart() {
    if (m_local) m_local->Abort(nullptr, false, false);
    m_local = nullptr;
    m_started = false;
    if (!m_pending) start();
}

void CqVanduOleDbEngine::WriteTransaction::start() {
    com::ComPtr<ITransactionLocal> local;
    if (!m_session || FAILED(m_session->QueryInterface(ITransactionLocal::iid,
                                                       reinterpret_cast<void**>(local.put()))))
        return;
    const HRESULT hr = local->StartTransaction(0, 0, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        m_local = local;
        m_started = true;
    } else {
        m_insideAnother = hr == XACT_E_XTIONEXISTS; // the caller's transaction decides
    }
    qOleDbClearError();
}

namespace writeback {

bool commitWrites(IUnknown* pRowset) {
    com::ComPtr<IRowset> rowset = com::ComPtr<IUnknown>(pRowset).as<IRowset>();
    if (!rowset) return true;
    const HRESULT hr = rowset->RestartPosition(DB_NULL_HCHAPTER);
    if (SUCCEEDED(hr) || hr == DB_E_CANNOTRESTART) return true;
    qOleDbSetError(hr, nullptr);
    PrintError(hr, "Could not commit the written rows.");
    return false;
}

// Whether the user stopped the running write-back with Esc.
bool g_writeCancelled = false;

// The running write's waits for locks other sessions hold (null on sources that have none).
const dbprov::odbc::WriteLockWait* g_lockWait = nullptr;

// Whether a statement of the running write waited for a lock until the limit or until Esc.
bool lockWaitEnded() {
    return g_lockWait && (g_lockWait->timedOut() || g_lockWait->cancelled());
}

} // namespace writeback

namespace {

// How long a write waits for a lock another session holds, in seconds: the setting
// LockWaitSeconds of the Settings section.
int lockWaitSeconds() {
    constexpr int kDefault = 30;
    CWinApp* app = AfxGetApp();
    const int seconds =
        app ? app->GetProfileInt("Settings", "LockWaitSeconds", kDefault) : kDefault;
    return seconds > 0 ? seconds : kDefault;
}

// Whether the source's transactions hold schema changes, so that a rolled-back write takes back
// the columns and indexes it added: SQLite's and PostgreSQL's do; of other sources it is not
// known, and their schema changes wait until the rows were checked.
bool schemaChangesRollBack(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    if (!name) return qOleDbProvider::m_bpexSqlite;
    return name->find("sqlite") != std::string::npos || name->find("postgres") != std::string::npos;
}

// The columns the grid read that another user dropped from the table since: the grid would add
// them back (with no values in the other rows) and write its cells into them. Unless the grid's
// rows are to be written whatever the table holds, that is refused before anything is changed.
// True when no such column exists, or the table does not (it is made by the write).
bool readColumnsStillThere(IUnknown* session, const std::string& table, const QRbl& columns,
                           const CqOleDbReadSnapshot* pSnapshot, Engine::eUpdateFlag flags) {
    if (!pSnapshot || (flags & (Engine::eUpdateOverwriteChanged | Engine::eUpdateCreateTable)))
        return true;
    com::ComPtr<IUnknown> rowset;
    const bool opened = Engine::getTableRowset(rowset.put(), session, table, false);
    qOleDbClearError(); // a table that is not there yet is made by the write
    if (!opened) return true;
    CqOleDbColumnInfo info(rowset.get(), session, table.c_str());
    if (info.count() <= 0) return true;
    QRbl external;
    info.GetInfoRbl(&external);
    external.reset();
    std::vector<std::string> dropped;
    for (const std::string& name : pSnapshot->ColumnNames()) {
        bool inTable = false;
        for (int j = 0; j < external.count() && !inTable; ++j)
            inTable = static_cast<std::string>(external.getatk(j).find(kName)) == name;
        bool inGrid = false;
        for (int j = 0; j < columns.count() && !inGrid; ++j)
            inGrid = static_cast<std::string>(columns.getatk(j).find(kName)) == name;
        if (!inTable && inGrid) dropped.push_back(name);
    }
    if (dropped.empty()) return true;
    for (const std::string& name : dropped)
        PrintError(("The column \"" + name +
                    "\" the grid read was dropped from the table since it was read.")
                       .c_str());
    PrintError("Nothing was written: Write Data would add the dropped columns back. Reload the "
               "grid to see the table's columns, or check Overwrite Rows Changed in the Table "
               "(Update - Advanced) to write the grid's.");
    return false;
}

} // namespace

void qOleDbBeforeSchemaChange() {
    CqVanduOleDbEngine::WriteTransaction::startPending();
}

namespace {

// Paints what waits to be painted (the status text among it) while the write waits: a poll
// for Esc holds every paint back, and the write's thread takes no events meanwhile.
void repaintWhileWaiting() {
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->repaint();
}

// Asked while a statement of the write waits for a lock another session holds: says once that
// the write waits, repaints the windows, and stops the write on Esc.
std::function<bool()> lockWaitStop() {
    return [told = false]() mutable {
        if (!told)
            PrintMessage("Waiting for the server (Esc cancels the write).", true, false, false);
        told = true;
        const bool escape = qwndusercanceled();
        repaintWhileWaiting();
        if (!escape) return false;
        g_writeCancelled = true;
        return true;
    };
}

// Why the write ends, when a wait for a lock ended it.
std::string lockWaitLine(const dbprov::odbc::WriteLockWait& lockWait) {
    return lockWait.timedOut() ? printed("The write waited %d s for a lock another session holds. "
                                         "Nothing was written.",
                                         lockWait.seconds())
                               : "Nothing was written: the write was cancelled.";
}

// Told when the first wait for a lock ends the write: the wait is the reason, said before
// whatever fails after it.
void lockWaitEndedNow() {
    if (g_lockWait) PrintError(lockWaitLine(*g_lockWait).c_str());
}

// Write Data's schema changes, before the rows are written: inside the write's transaction where
// the source's transactions hold them; elsewhere only once a pass that writes nothing found
// nothing in the way of the write (the rows checked against the table as it is).
bool shapeTableFirst(const std::function<bool()>& shapeTable,
                     CqVanduOleDbEngine::WriteTransaction& transaction, IUnknown* session,
                     IUnknown* pDs, const char* table, const QRbl& columns,
                     const CqOleDbReadSnapshot* pSnapshot, Engine::eUpdateFlag flags,
                     const std::function<bool()>& writeRows) {
    if (!shapeTable) return true;
    if (!readColumnsStillThere(session, table ? table : "", columns, pSnapshot, flags))
        return false;
    if ((transaction.active() || transaction.pending()) && schemaChangesRollBack(pDs))
        return shapeTable();
    bool exists = true;
    {
        com::ComPtr<IUnknown> probe;
        exists = Engine::getTableRowset(probe.put(), session, table ? table : "", false);
        qOleDbClearError();
    }
    bool ok = true;
    if (exists) {
        transaction.checkOnly = true;
        ok = writeRows();
        transaction.checkOnly = false;
    }
    if (ok) {
        transaction.restart();
        ok = shapeTable();
        transaction.restart();
    }
    return ok;
}

// After a failed write: a wait for a lock that ended it is named, and the table put back.
void failWrite(CqVanduOleDbEngine::WriteTransaction& transaction,
               const dbprov::odbc::WriteLockWait& lockWait) {
    if (lockWaitEnded()) {
        // Said when the wait ended; the status bar shows it again over what failed after.
        transaction.told();
        PrintMessage(lockWaitLine(lockWait).c_str(), true, false, false);
    }
    transaction.fail();
}

} // namespace

// Opens the session and the write's transaction, makes Write Data's schema changes where they
// can be taken back, and runs the write (updateRows) in it.
bool CqVanduOleDbEngine::writeInTransaction(
    IUnknown* pDs, QRbl* pData, const QRbl& columns, const char* table, eUpdateFlag flags,
    const char* keyName, CqOleDbReadSnapshot* pSnapshot,
    const std::function<bool(IUnknown*, IUnknown**)>& openRowset,
    const std::function<bool()>& shapeTable) {
    qOleDbClearError();
    g_writeCancelled = false;
    m_strKeptRowsNote.clear();
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    // A statement of the write that waits for a lock another session holds answers Esc, and
    // waits no longer than the limit (nor do other automation clients, whose calls wait
    // behind the write).
    const dbprov::odbc::WriteLockWait lockWait(session.get(), lockWaitSeconds(), lockWaitStop(),
                                               lockWaitEndedNow);
    g_lockWait = &lockWait;
    struct Forget {
        ~Forget() { g_lockWait = nullptr; }
    } forget;
    WriteTransaction transaction(session.get(), isPostgresSource(pDs));
    if (lockWaitEnded()) { // its start waited for another writer's lock until the limit or Esc
        failWrite(transaction, lockWait);
        return false;
    }
    const std::function<bool()> writeRows = [&] {
        com::ComPtr<IUnknown> rowset;
        if (!openRowset(session.get(), rowset.put())) return false;
        // The source's case rule holds for this write-back only, so that it does not carry over
        // to the next write into a source that compares without case.
        const bool agentCase = m_bcompareCaseSensitive;
        if (sourceComparesWithCase(pDs)) m_bcompareCaseSensitive = true;
        const bool written = updateRows(rowset.get(), pDs, session.get(), pData, columns, table,
                                        flags, keyName, true, pSnapshot, nullptr, &transaction);
        m_bcompareCaseSensitive = agentCase;
        return written;
    };
    const bool ok = shapeTableFirst(shapeTable, transaction, session.get(), pDs, table, columns,
                                    pSnapshot, flags, writeRows) &&
                    writeRows();
    if (!ok) failWrite(transaction, lockWait);
    return ok;
}

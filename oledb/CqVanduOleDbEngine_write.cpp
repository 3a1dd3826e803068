// Write-back by key: its entry points (UpdateTable, UpdateQuery, updateRowset) and the story of
// one write (updateRows). Each step lives in a file of oledb/write: the transaction is opened
// (write_transaction), the columns matched and the rows paired (row_pairing), narrowed to the
// changed rows where the record of the read allows (narrowing), checked against that record
// (read_check), and the changes (write_changes) written as set-based statements
// (set_based_write) or a statement per row (row_write), committed and read back (read_back).
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/write/narrowing.h"
#include "oledb/write/read_back.h"
#include "oledb/write/read_check.h"
#include "oledb/write/row_pairing.h"
#include "oledb/write/row_write.h"
#include "oledb/write/set_based_write.h"
#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"
#include "oledb/write/write_transaction.h"

#include <functional>
#include <optional>
#include <vector>

bool CqVanduOleDbEngine::m_bcompareCaseSensitive = false;
bool CqVanduOleDbEngine::m_bAskBeforeDeleting = false;
std::string CqVanduOleDbEngine::m_strKeptRowsNote;
int CqVanduOleDbEngine::nUserbrkSample = 25;
const char* CqVanduOleDbEngine::nUserbrkMsg = nullptr;
int CqVanduOleDbEngine::nUserbrkTotal = 0;

using namespace writeback;

bool CqVanduOleDbEngine::updateRowset(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                      QRbl* pData, const QRbl& columns, const char* table,
                                      eUpdateFlag flags, const char* keyName, bool bAtStart,
                                      CqOleDbReadSnapshot* pSnapshot) {
    return updateRows(pRowset, pDs, pSession, pData, columns, table, flags, keyName, bAtStart,
                      pSnapshot, nullptr, nullptr);
}

// The story of one write: each step is a call into the file of oledb/write that holds it.
bool CqVanduOleDbEngine::updateRows(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                    QRbl* pData, const QRbl& columns, const char* table,
                                    eUpdateFlag flags, const char* keyName, bool bAtStart,
                                    CqOleDbReadSnapshot* pSnapshot, const WriteScope* pScope,
                                    WriteTransaction* pTransaction) {
    WriteRun run{pRowset,  pDs,       pSession, pData,        columns, table, flags, keyName,
                 bAtStart, pSnapshot, pScope,   pTransaction, {},      {},    {}};
    // Match the columns: the table's come first, its rows are read while they are paired.
    CqOleDbColumnInfo external(pRowset, pSession, table);
    if (!matchColumnsAndKey(&run, external)) return false;
    // Where the record of the read tells which rows the user changed, only those are read.
    if (std::optional<NarrowedRead> narrowed = narrowedRead(run))
        return updateRows(narrowed->rowset.get(), pDs, pSession, pData, columns, table, flags,
                          keyName, true, pSnapshot, &narrowed->scope, pTransaction);
    // Pair the rows (a narrowed write pairs the rows it is narrowed to: a row left out is never
    // written), each paired row with the cells that differ, and check them against the read.
    const std::vector<rblist*> localRows = pScope ? pScope->rows : nodesOf(*pData);
    LocalRowNumbers position(localRows);
    if (!eachRowHasItsOwnChain(&position)) return false;
    WriteChanges changes;
    changes.keys.wanted = maySetBased(run);
    WriteCheck check;
    startCheck(&check, run, &changes.keys);
    if (!pairRows(run, external, localRows, &changes, &check)) return false;
    // A read cut short by a wait for a lock that ended the write holds no conflicts.
    if (lockWaitEnded()) return false;
    // Every conflict is known before the first write: a write with any writes nothing.
    if (!writeMayGoAhead(check, run, changes) || !markRowsToDelete(changes, check, run))
        return false;
    if (pTransaction && pTransaction->checkOnly) return true;
    // Write, in the write's transaction: as a few statements where the table takes them so,
    // else a statement per row.
    const RowCheck rowCheck = lockedRowCheck(check, run, changes, position);
    switch (writeSetBased(run, changes, check, rowCheck)) {
    case SetWrite::Failed:
        return false;
    case SetWrite::Written:
        readBackStored(run, changes);
        recordWritten(check, run, changes, position);
        return true;
    case SetWrite::NotMade:
        break;
    }
    if (pTransaction) pTransaction->writing();
    std::function<void()> takeGenerated;
    if (!writeRowByRow(run, changes, check, position, rowCheck, &takeGenerated)) return false;
    // Commit, then read back what the table holds and let the record of the read follow it.
    if (!commitWrites(pRowset)) return false;
    if (pTransaction && !pTransaction->commit()) return false;
    if (takeGenerated) takeGenerated();
    readBackStored(run, changes);
    recordWritten(check, run, changes, position);
    return true;
}

bool CqVanduOleDbEngine::UpdateTable(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                                     const std::string& table, eUpdateFlag flags,
                                     const char* keyName, qOleDbUserbrkFn, int,
                                     CqOleDbReadSnapshot* pSnapshot,
                                     const std::function<bool()>& shapeTable) {
    return writeInTransaction(
        pDs, pData, columns, table.c_str(), flags, keyName, pSnapshot,
        [&](IUnknown* session, IUnknown** rowset) {
            return getTableRowset(rowset, session, table, true);
        },
        shapeTable);
}

bool CqVanduOleDbEngine::UpdateQuery(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                                     const std::string& query, eUpdateFlag flags, qOleDbUserbrkFn,
                                     int, CqOleDbReadSnapshot* pSnapshot) {
    return writeInTransaction(pDs, pData, columns, nullptr, flags, nullptr, pSnapshot,
                              [&](IUnknown* session, IUnknown** rowset) {
                                  return getQueryRowset(rowset, session, query, true);
                              });
}

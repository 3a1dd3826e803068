// Write-back by key: the story of one write (updateRows) and its entry points. Each step lives
// in a file of oledb/write: the columns are matched and the rows paired (row_pairing), checked
// against the grid's record of its read (read_check), narrowed to the changed rows where that
// record allows (narrowing), written in the write's transaction (write_transaction) as
// set-based statements (set_based_write) or a statement per row (row_write), and read back
// (read_back).
#include "oledb/CqOleDbChangedRows.h"
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqOleDbRowset.h"
#include "oledb/CqScreenDWord.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbColumndesc.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qdbuNames.h"

#include "core/services/messages.h"
#include "core/services/window_helpers.h"
#include "core/tables/CqVanduRblUtil.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/odbc/odbc_bulk_write.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "oledb/write/narrowing.h"
#include "oledb/write/read_back.h"
#include "oledb/write/read_check.h"
#include "oledb/write/row_pairing.h"
#include "oledb/write/row_write.h"
#include "oledb/write/set_based_write.h"
#include "oledb/write/write_common.h"
#include "oledb/write/write_transaction.h"

bool CqVanduOleDbEngine::m_bcompareCaseSensitive = false;
bool CqVanduOleDbEngine::m_bAskBeforeDeleting = false;
std::string CqVanduOleDbEngine::m_strKeptRowsNote;
int CqVanduOleDbEngine::nUserbrkSample = 25;
const char* CqVanduOleDbEngine::nUserbrkMsg = nullptr;
int CqVanduOleDbEngine::nUserbrkTotal = 0;

using namespace writeback;

namespace {

// The table a query's rows come from, as the source names it; empty when it does not say.
std::string queryTableOf(const QRbl& externalColumns) {
    for (int j = 0; j < externalColumns.count(); ++j) {
        const QRb d = externalColumns.getatk(j);
        if (!d.bfind(kBaseTable)) continue;
        const std::string name = static_cast<std::string>(d.find(kBaseTable));
        if (!name.empty()) return name;
    }
    return {};
}

} // namespace

CqOleDbReadSnapshot CqVanduOleDbEngine::TakeReadSnapshot(const QRbl& rows, const QRbl& columns,
                                                         eUpdateFlag flags, const char* keyName) {
    std::vector<int> keys;
    std::vector<int> same;
    if (!(flags & (eUpdateAppendAll | eUpdateCreateTable)) &&
        !chooseKeys(&keys, &same, columns, columns, flags, keyName, true))
        keys.clear();
    return CqOleDbReadSnapshot::Take(rows, columns, keys);
}

bool CqVanduOleDbEngine::updateRowset(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                      QRbl* pData, const QRbl& columns, const char* table,
                                      eUpdateFlag flags, const char* keyName, bool bAtStart,
                                      CqOleDbReadSnapshot* pSnapshot) {
    return updateRows(pRowset, pDs, pSession, pData, columns, table, flags, keyName, bAtStart,
                      pSnapshot, nullptr, nullptr);
}

bool CqVanduOleDbEngine::updateRows(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                    QRbl* pData, const QRbl& columns, const char* table,
                                    eUpdateFlag flags, const char* keyName, bool bAtStart,
                                    CqOleDbReadSnapshot* pSnapshot, const WriteScope* pScope,
                                    WriteTransaction* pTransaction) {
    // The external table's columns first; its rows are read while they are paired.
    CqOleDbColumnInfo external(pRowset, pSession, table);
    if (external.count() < 0) {
        PrintError("Could not retrieve (External) table data.");
        return false;
    }
    QRbl externalColumns;
    external.GetInfoRbl(&externalColumns);
    externalColumns.reset();
    std::vector<int> localKeys;
    std::vector<int> externalKeys;
    if (!chooseKeys(&localKeys, &externalKeys, columns, externalColumns, flags, keyName, false)) {
        const char* kind =
            CqVanduPropDesc::Desc(m_apfdUpdateKey, static_cast<int>(flags & eKeyMask));
        PrintError(("Could not identify key columns (" +
                    std::string(kind && *kind ? kind : "<Automatic>") + ").")
                       .c_str());
        if (!table)
            PrintError("This query's rows cannot be written back: it shows no key of its table, "
                       "so its rows cannot be found in the table. A query can be written back "
                       "only when all its columns come from one table and it shows that table's "
                       "key.");
        return false;
    }
    // Appending everything pairs nothing: the rows are read (a source that cannot give them
    // still fails) and let go.
    // The rows' bookmarks are kept, so that each row written or deleted is the row that was
    // read, whatever other users delete meanwhile (without bookmarks rows are reached by their
    // position in the rowset).
    const bool pairNothing = flags & eUpdateAppendAll;
    // A snapshot that tells which rows the user changed lets a table's write-back read only the
    // table's rows of those rows' keys.
    // The key must be the rowid (INTEGER PRIMARY KEY): only there does SQLite hold every key as
    // an integer, so that the integers asked for find every row the grid read.
    if (!pScope && pSnapshot && table && !pairNothing && localKeys.size() == 1 &&
        externalKeys.size() == 1 && externalKeys[0] >= 0 &&
        (codeValue(externalColumns.getatk(externalKeys[0]), kFlags, 0) & DBCOLUMNFLAGS_ISROWID) &&
        !(flags & (eUpdateDeleteUnmatched | eUpdateCreateTable)) && isSqliteSource(pDs)) {
        if (std::optional<WriteScope> scope =
                narrowedScope(*pData, columns, externalColumns, localKeys, pSnapshot, false)) {
            const std::string keyColumn =
                static_cast<std::string>(externalColumns.getatk(externalKeys[0]).find(kName));
            for (const std::string& sql : selectsOfKeys(pDs, table, keyColumn, scope->keys)) {
                com::ComPtr<IUnknown> narrowed;
                if (getQueryRowset(narrowed.put(), pSession, sql, true, true) &&
                    rowsetWritable(narrowed.get())) {
                    qOleDbClearError(); // a form the source did not take leaves no error behind
                    return updateRows(narrowed.get(), pDs, pSession, pData, columns, table, flags,
                                      keyName, true, pSnapshot, &*scope, pTransaction);
                }
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    // A PostgreSQL table keyed by one integer column reads the rows of the narrowed keys as its
    // own read reads them (over libpq where that read streams).
    if (!pScope && pSnapshot && table && !pairNothing && localKeys.size() == 1 &&
        externalKeys.size() == 1 && externalKeys[0] >= 0 && !(flags & eUpdateCreateTable) &&
        pTransaction && pTransaction->pending() && isPostgresSource(pDs) &&
        pSnapshot->KeylessRows().empty() &&
        isIntegerColumn(static_cast<DBTYPE>(
            codeValue(externalColumns.getatk(externalKeys[0]), colcode::Type, 0)))) {
        if (std::optional<WriteScope> scope =
                narrowedScope(*pData, columns, externalColumns, localKeys, pSnapshot,
                              flags & eUpdateDeleteUnmatched)) {
            std::sort(scope->keys.begin(), scope->keys.end()); // the order the table reads in
            scope->keys.erase(std::unique(scope->keys.begin(), scope->keys.end()),
                              scope->keys.end());
            com::ComPtr<IUnknown> narrowed;
            if (getTableRowsetOfKeys(narrowed.put(), pSession, table, scope->keys) &&
                rowsetWritable(narrowed.get())) {
                qOleDbClearError();
                return updateRows(narrowed.get(), pDs, pSession, pData, columns, table, flags,
                                  keyName, true, pSnapshot, &*scope, pTransaction);
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    // Row maps: every row written must be a value chain of its own (a narrowed write-back checks
    // the rows it is narrowed to: a row left out is never written).
    const std::vector<rblist*> localRows = pScope ? pScope->rows : nodesOf(*pData);
    LocalRowNumbers position(localRows);
    if (const auto shared = position.firstShared()) {
        PrintError(printed("Rows %d and %d of the data share one value chain; nothing was "
                           "written.",
                           shared->first + 1, shared->second + 1)
                       .c_str());
        return false;
    }
    position.release();
    std::vector<std::uint64_t> bookmarks;
    bookmarks.reserve(localRows.size()); // one per table row, about as many as the grid's
    const ExternalRows externalRows = [&](const std::function<void(QRb&)>& take) {
        return qOleDbGetTableEach(
            external, pRowset, nullptr, DB_NULL_HCHAPTER, bAtStart,
            [&](QRb& row) {
                if (!pairNothing) take(row);
            },
            &bookmarks);
    };

    CqOleDbChangedRows changedRows; // the grid's cells to write, no row of the table's width
    QRbl append;
    std::vector<const resbuf*> updatePartners;
    std::vector<const resbuf*> appendPartners;
    bool readFailed = false;
    WriteCheck check;
    check.snapshot = pSnapshot;
    check.overwrite = flags & eUpdateOverwriteChanged;
    check.deleteUnmatched = flags & eUpdateDeleteUnmatched;
    check.scope = pScope;
    // A PostgreSQL table reached through libpq may take the changes as set-based statements,
    // which find the rows by the keys the table holds.
    check.keepKeys = pTransaction && pTransaction->pending() && table && !pairNothing &&
                     !externalKeys.empty() && isPostgresSource(pDs);
    if (!alignForUpdate(&changedRows, &updatePartners, &append, &appendPartners, localRows, columns,
                        localKeys, externalRows, &readFailed, externalColumns, externalKeys,
                        pairNothing ? nullptr : &check)) {
        PrintError(readFailed ? "Could not retrieve (External) table data."
                              : "Table data could not be aligned for Update.");
        return false;
    }
    if (pScope) check.deletedInGrid += static_cast<int>(pScope->deletedInGrid);
    if (!pSnapshot && check.anyPaired)
        PrintMessage("Warning: the grid has no record of its rows as they were read, so rows "
                     "changed in the table since then are overwritten. Reload the grid to keep "
                     "other users' changes.",
                     true, false, true);
    if (check.reordered) {
        PrintError("Nothing was written: the table holds its rows in another order than when the "
                   "grid read them, so a write by natural order would pair grid rows with the "
                   "wrong rows of the table. Reload the grid, or choose a key in the Data Link "
                   "dialog.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    // Every conflict is known before the first write: a write with any writes nothing.
    if (flags & eUpdateDeleteUnmatched)
        check.conflicts.insert(check.conflicts.end(), check.keptChanged.begin(),
                               check.keptChanged.end());
    if (!check.keptKeyless.empty()) {
        for (const std::string& line : check.keptKeyless)
            PrintError(line.c_str());
        PrintError("Nothing was written: rows with no value in their key could not be told "
                   "from other rows of the table. Give them a key value, or reload the grid.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    if (!check.conflicts.empty()) {
        if (pTransaction) pTransaction->told();
        return reportConflicts(check.conflicts);
    }
    // Rows paired by their place are the rows read only while the table still holds every row
    // read: after a row was deleted there, each later grid row would overwrite its neighbour.
    if (externalKeys.empty() && check.usable && check.overwrite &&
        updatePartners.size() < pSnapshot->LiveRows()) {
        PrintError("Nothing was written: rows were deleted from the table since the grid read it, "
                   "so a write by natural order would pair grid rows with the wrong rows of the "
                   "table. Reload the grid, or choose a key in the Data Link dialog.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    const std::vector<std::uint64_t>* byBookmark =
        !bookmarks.empty() && bookmarks.size() == updatePartners.size() ? &bookmarks : nullptr;
    // Rows deleted and appended, for the snapshot once the writes are committed.
    constexpr std::uint64_t kGone = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> recorded; // (key, digest or kGone)
    std::vector<std::uint64_t> keylessAppended;
    bool result = true;
    std::vector<bool> marks;
    // The snapshot follows what the table holds once the writes are committed.
    auto recordWritten = [&] {
        if (!check.usable) return;
        // Columns the write added to the table are the record's from now on.
        pSnapshot->AddColumns(check.addedNames);
        const std::vector<int> recordCells = check.recordCells();
        for (const resbuf* local : appendPartners) {
            const size_t at = static_cast<size_t>(position.of(local));
            const std::uint64_t digest = CqOleDbReadSnapshot::RowDigest(local, recordCells);
            if (const auto key = check.keyOf(local, localKeys, at))
                recorded.emplace_back(*key, digest);
            else
                keylessAppended.push_back(digest);
        }
        for (const WriteCheck::Written& row : check.written)
            pSnapshot->SetRow(row.key, row.row
                                           ? CqOleDbReadSnapshot::RowDigest(row.row, recordCells)
                                           : row.digest);
        for (const auto& [key, digest] : recorded)
            digest == kGone ? pSnapshot->EraseRow(key) : pSnapshot->SetRow(key, digest);
        for (std::uint64_t digest : keylessAppended)
            pSnapshot->AddKeylessRow(digest);
        for (std::uint64_t digest : check.keylessKeyed)
            pSnapshot->RemoveKeylessRow(digest);
        if (flags & eUpdateDeleteUnmatched)
            for (const auto& [e, digest] : check.keylessGone)
                if (e < marks.size() && marks[e]) pSnapshot->RemoveKeylessRow(digest);
    };

    // The rows to delete, and the user's leave to delete them, before anything is written.
    int marked = 0;
    if (flags & eUpdateDeleteUnmatched) {
        for (size_t e = 0; e < updatePartners.size(); ++e) {
            const bool mark =
                !updatePartners[e] && e < check.deletable.size() && check.deletable[e];
            marks.push_back(mark);
            if (mark) ++marked;
        }
        if (marked > 0 && m_bAskBeforeDeleting) {
            const std::string named = table && *table ? table : queryTableOf(externalColumns);
            const std::string question =
                "Write Data will delete " + RowsText(marked) + " of " +
                (named.empty() ? std::string("the query's table") : named) +
                " that are not in the grid (rows a filter removed count too). Delete them?";
            if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                PrintError("Nothing was written: the rows to delete were kept.");
                if (pTransaction) pTransaction->told();
                return false;
            }
        }
    }
    if (pTransaction && pTransaction->checkOnly) return true;
    // On PostgreSQL each row to change is locked in the write's transaction before it is
    // written (odbc_rowset.cpp, and lockRowsToWrite), and written only while it still holds what
    // the check saw: a change another session made since the check, or committed while this
    // write waited for the row's lock, is a conflict, not overwritten. (A query's rowset checks
    // the locked row against the cells the query showed itself.)
    std::function<bool(size_t, const resbuf*)> rowCheck;
    if (check.usable && !check.overwrite && table && isPostgresSource(pDs))
        rowCheck = [&](size_t e, const resbuf* row) {
            const std::optional<std::uint64_t> key = check.keyOf(row, externalKeys, e);
            const std::optional<std::uint64_t> read = key ? pSnapshot->RowOf(*key) : std::nullopt;
            if (!read || *read == check.externalDigest(row)) return true;
            const resbuf* local = e < updatePartners.size() ? updatePartners[e] : nullptr;
            if (local)
                check.conflict(static_cast<size_t>(position.of(local)),
                               "changed in the table since it was read.",
                               keyLabel(local, localKeys, columns));
            else
                check.conflicts.push_back(
                    "The row of key " +
                    (externalKeys.empty() ? std::to_string(e + 1) : keyText(row, externalKeys)) +
                    ", deleted in the grid, changed in the table since it was read: it was kept.");
            return false;
        };
    // Once committed, the rows written are read back as the table holds them, where it may hold
    // other values than were written.
    auto readBack = [&] {
        if (!pTransaction || !table || (flags & eUpdateAppendAll) || localKeys.empty() ||
            (changedRows.empty() && appendPartners.empty()) ||
            !tableMayChangeRowsWritten(pDs, pSession, table, externalColumns))
            return;
        readBackWritten(pDs, pSession, table, columns, localKeys,
                        rowsWritten(changedRows, updatePartners, appendPartners));
    };
    if (check.keepKeys && pTransaction->pending()) {
        const SetWriteJob job{pSession,
                              table,
                              externalColumns,
                              externalKeys,
                              extToLocalOf(externalColumns, columns),
                              changedRows,
                              marks,
                              append,
                              check,
                              flags,
                              rowCheck};
        switch (writeSetBased(job)) {
        case SetWrite::Failed:
            if (!check.conflicts.empty()) reportConflicts(check.conflicts);
            pTransaction->told();
            return false;
        case SetWrite::Written: {
            reportSetWrite(job, pScope ? pScope->untouched : 0, updatePartners, marked, check);
            if (check.usable)
                for (size_t e = 0; e < marks.size(); ++e)
                    if (marks[e] && check.externalKeyOf[e] != 0)
                        recorded.emplace_back(check.externalKeyOf[e], kGone);
            CqVanduRblUtil::IdleDelete(append);
            readBack();
            recordWritten();
            return true;
        }
        case SetWrite::NotMade:
            qOleDbClearError(); // the rows go one by one, which says what stands in their way
            break;
        }
    }
    if (pTransaction) pTransaction->writing();

    if (!(flags & eUpdateAppendOnly)) {
        // A narrowed write-back counts the rows it left unread as rows without changes.
        const int count =
            static_cast<int>(std::count_if(updatePartners.begin(), updatePartners.end(),
                                           [](const resbuf* p) { return p != nullptr; })) +
            (pScope ? static_cast<int>(pScope->untouched) : 0);
        PrintfMessage("Updating %s.", RowsText(count).c_str());
        nUserbrkMsg = "Updating %d rows (%d).";
        nUserbrkTotal = count;
        CqScreenDWord status;
        int changed = 0;
        bool ok = changedRows.empty() || withBinder(pRowset, false, [&](CqOleDbRowset& b) {
                      b.SetRowCheck(rowCheck);
                      return b.UpdateChangedRows(changedRows, updatePartners.size(), pRowset,
                                                 DB_NULL_HCHAPTER, &Engine::Userbrk, &status,
                                                 &changed, byBookmark);
                  });
        // A failed update is not complete: its errors say where it stopped and why. Within the
        // write's transaction nothing is written before the commit: the line says what the
        // write holds, not that the table has it.
        if (ok) PrintfMessage("%d of %s had changes to write.", changed, RowsText(count).c_str());
        if (!status.IsEmpty(-1)) {
            std::vector<int> numbers;
            for (const CqOleDbChangedRows::Row& row : changedRows.rows()) {
                const size_t at = row.position;
                numbers.push_back(
                    updatePartners[at]
                        ? check.shown(static_cast<size_t>(position.of(updatePartners[at]))) - 1
                        : -1);
            }
            printErrors(
                status,
                [&](int row, int column) {
                    return changedRows.cellAt(static_cast<size_t>(row), column);
                },
                externalColumns, &numbers);
        }
        if (!ok && !check.conflicts.empty()) {
            if (pTransaction) pTransaction->told();
            return reportConflicts(check.conflicts);
        }
        if (!ok) {
            // A refusal that set no error (a rowset that cannot change) has said why already;
            // the clear error would only add the text of success.
            const std::string text = gsqOleDbErrorMessage;
            if (ghrqOleDbError != 0 || !text.empty()) PrintError(ghrqOleDbError, text.c_str());
            return false;
        }
        result = ok;
    }

    if (flags & eUpdateDeleteUnmatched) {
        PrintfMessage("%s to delete.", RowsText(marked).c_str());
        nUserbrkMsg = "Deleting %d rows (%d).";
        nUserbrkTotal = marked;
        if (marked > 0) {
            CqScreenDWord status;
            // A row the table refuses to delete is named by its key: the grid shows it no more.
            const auto nameRow = [&](const QRb& row) {
                return keyLabel(row.getrb(), externalKeys, externalColumns);
            };
            if (!qOleDbDeleteRows(pRowset, marks, &Engine::Userbrk, &status, byBookmark, nameRow,
                                  rowCheck)) {
                if (!check.conflicts.empty()) {
                    if (pTransaction) pTransaction->told();
                    return reportConflicts(check.conflicts);
                }
                // The rows that failed were named by the walk itself.
                PrintError(ghrqOleDbError, "Could not delete (External) rows.");
                return false;
            }
        }
        if (check.usable)
            for (size_t e = 0; e < marks.size(); ++e)
                if (marks[e] && check.externalKeyOf[e] != 0)
                    recorded.emplace_back(check.externalKeyOf[e], kGone);
        result = true;
    } else if (check.deletedInGrid > 0 && !(flags & eUpdateAppendOnly)) {
        reportKeptRows(check.deletedInGrid);
    }

    // The values the source generated for the appended rows go into their local rows once the
    // rows are the table's: at once without a transaction (so that a second write does not
    // append them again), at the commit with one (a rolled-back row has none).
    std::function<void()> takeReadBack;
    if (!(flags & eUpdateExistingOnly)) {
        std::vector<int> generated;
        const int extCount = externalColumns.count();
        for (int j = 0; j < extCount; ++j) {
            const QRb d = externalColumns.getatk(j);
            // The bookmark, auto-increment columns and columns the source fills in itself
            // (generated columns) are read back into the appended rows.
            const long columnFlags = codeValue(d, kFlags, kWritableFlags);
            // So are the key columns, as the source stored them (a CHAR key padded with blanks):
            // the next write then pairs the appended row with its own row instead of appending
            // it again.
            const bool key =
                std::find(externalKeys.begin(), externalKeys.end(), j) != externalKeys.end();
            if (key || codeValue(d, kOrdinal, -1) == 0 ||
                (d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement))) ||
                !(columnFlags & kWritableFlags))
                generated.push_back(j);
        }
        PrintfMessage("%s to append.", RowsText(append.count()).c_str());
        nUserbrkMsg = "Appending %d rows (%d).";
        nUserbrkTotal = append.count();
        CqScreenDWord status;
        auto readBack = std::make_shared<QRbl>();
        bool anyDefault = false;
        for (int j = 0; j < extCount && !anyDefault; ++j)
            anyDefault = externalColumns.getatk(j).bfind(colcode::DefaultValue);
        const bool readBackWanted = !generated.empty() || anyDefault;
        const bool ok = qOleDbAppendTable(pRowset, append, &Engine::Userbrk, &status,
                                          readBackWanted ? readBack.get() : nullptr);
        // So do the defaults the source put where the local row had no value, so that the next
        // write does not take those cells for values the user cleared.
        if (readBackWanted) {
            std::vector<int> extToLocal;
            MatchColumns(&extToLocal, externalColumns, columns, 0);
            std::vector<bool> isGenerated(static_cast<size_t>(extCount), false);
            for (int g : generated)
                isGenerated[static_cast<size_t>(g)] = true;
            takeReadBack = [readBack, extToLocal, isGenerated, extCount,
                            partners = appendPartners] {
                size_t i = 0;
                for (rblist* back : nodesOf(*readBack)) {
                    if (i >= partners.size()) break;
                    resbuf* local = const_cast<resbuf*>(partners[i++]);
                    for (int j = 0; j < extCount; ++j) {
                        const int l = extToLocal[j];
                        if (l < 0) continue;
                        resbuf* dst = rbfindnth(local, l);
                        const resbuf* src = rbfindnth(back->rb, j);
                        if (dst && src &&
                            (isGenerated[static_cast<size_t>(j)] || dst->restype == RTVOID))
                            rbcopyval(dst, src, true);
                    }
                }
            };
            if (!pTransaction || !pTransaction->active()) {
                takeReadBack();
                takeReadBack = nullptr;
            }
        }
        if (!ok) {
            std::vector<int> numbers;
            for (const resbuf* p : appendPartners)
                numbers.push_back(check.shown(static_cast<size_t>(position.of(p))) - 1);
            PrintError(ghrqOleDbError, "Could not Append row.");
            printErrors(status, append, externalColumns, &numbers);
            return false;
        }
        CqVanduRblUtil::IdleDelete(append);
        result = true;
    }
    if (!(result && commitWrites(pRowset))) return false;
    if (pTransaction && !pTransaction->commit()) return false;
    if (takeReadBack) takeReadBack();
    readBack();
    recordWritten();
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

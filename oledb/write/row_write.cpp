// The statement-per-row write (see row_write.h): the rowset-level writers, Userbrk and the lines
// that name the rows and cells a source refused.
#include "oledb/write/row_write.h"

#include "oledb/qOleDbError.h"
#include "oledb/qdbuNames.h"
#include "oledb/write/read_check.h"
#include "oledb/write/row_pairing.h"
#include "oledb/write/write_transaction.h"

#include "core/services/messages.h"
#include "core/services/window_helpers.h"
#include "core/tables/CqVanduRblUtil.h"
#include "platform/fw/message_box.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace writeback;

namespace writeback {

void reportKeptRows(int deletedInGrid) {
    Engine::m_strKeptRowsNote = RowsText(long(deletedInGrid)) + " deleted in the grid " +
                                (deletedInGrid == 1 ? "was" : "were") +
                                " kept in the table (Delete Unmatched (Outer) Rows is off).";
    PrintfMessage("%s", Engine::m_strKeptRowsNote.c_str());
}

namespace {

// The rowset names a row deleted by another user since the read by its place among the rows it
// read ("Could not update row 2 of the table"), which a narrowed write reads only some of: the
// user knows the row by its place in the grid and its key.
std::string gridRowOfGoneRow(const std::string& text, const WriteRun& run,
                             const WriteChanges& changes, const WriteCheck& check,
                             const LocalRowNumbers& position) {
    static constexpr char kStart[] = "Could not update row ";
    static constexpr char kRest[] = " of the table: it was deleted by another user";
    if (ghrqOleDbError != DB_E_DELETEDROW || text.rfind(kStart, 0) != 0) return text;
    const size_t after = sizeof kStart - 1;
    const size_t rest = text.find(kRest, after);
    if (rest == std::string::npos) return text;
    int place = 0;
    const char* first = text.data() + after;
    const char* last = text.data() + rest;
    if (std::from_chars(first, last, place).ptr != last || place < 1 ||
        static_cast<size_t>(place) > changes.updatePartners.size())
        return text;
    const resbuf* local = changes.updatePartners[static_cast<size_t>(place - 1)];
    const int at = local ? position.of(local) : -1;
    if (at < 0) return text;
    const std::string key = keyLabel(local, run.localKeys, run.columns);
    return printed("Could not update row %d of the grid", check.shown(static_cast<size_t>(at))) +
           (key.empty() ? "" : " (" + key + ")") +
           ": it was deleted from the table by another user after it was read. Read the table "
           "again.";
}

// The changed cells of the paired rows, a statement per row.
bool updateRowByRow(const WriteRun& run, const WriteChanges& changes, WriteCheck& check,
                    const LocalRowNumbers& position, const RowCheck& rowCheck) {
    if (run.flags & Engine::eUpdateAppendOnly) return true;
    // A narrowed write-back counts the rows it left unread as rows without changes.
    const int count = changes.rowsCompared(run);
    PrintfMessage("Updating %s.", RowsText(count).c_str());
    Engine::nUserbrkMsg = "Updating %d rows (%d).";
    Engine::nUserbrkTotal = count;
    CqScreenDWord status;
    int changed = 0;
    bool ok = changes.update.empty() || withBinder(run.rowset, false, [&](CqOleDbRowset& b) {
                  b.SetRowCheck(rowCheck);
                  return b.UpdateChangedRows(changes.update, changes.updatePartners.size(),
                                             run.rowset, DB_NULL_HCHAPTER, &Engine::Userbrk,
                                             &status, &changed, changes.byBookmark());
              });
    // A failed update is not complete: its errors say where it stopped and why. Within the
    // write's transaction nothing is written before the commit: the line says what the
    // write holds, not that the table has it.
    if (ok) PrintfMessage("%d of %s had changes to write.", changed, RowsText(count).c_str());
    if (!status.IsEmpty(-1)) {
        std::vector<int> numbers;
        for (const CqOleDbChangedRows::Row& row : changes.update.rows()) {
            const size_t at = row.position;
            numbers.push_back(
                changes.updatePartners[at]
                    ? check.shown(static_cast<size_t>(position.of(changes.updatePartners[at]))) - 1
                    : -1);
        }
        Engine::printErrors(
            status,
            [&](int row, int column) {
                return changes.update.cellAt(static_cast<size_t>(row), column);
            },
            run.externalColumns, &numbers);
    }
    if (!ok && !check.conflicts.empty()) {
        run.told();
        return reportConflicts(check.conflicts);
    }
    if (!ok) {
        // A refusal that set no error (a rowset that cannot change) has said why already;
        // the clear error would only add the text of success.
        const std::string text =
            gridRowOfGoneRow(gsqOleDbErrorMessage, run, changes, check, position);
        gsqOleDbErrorMessage = text; // the engine's error names the row so too, said once
        if (ghrqOleDbError != 0 || !text.empty()) PrintError(ghrqOleDbError, text.c_str());
        return false;
    }
    return true;
}

// The marked rows, a statement per row; without Delete Unmatched Rows the rows the user deleted
// are kept, and said so.
bool deleteRowByRow(const WriteRun& run, const WriteChanges& changes, WriteCheck& check,
                    const RowCheck& rowCheck) {
    if (run.flags & Engine::eUpdateDeleteUnmatched) {
        PrintfMessage("%s to delete.", RowsText(changes.marked).c_str());
        Engine::nUserbrkMsg = "Deleting %d rows (%d).";
        Engine::nUserbrkTotal = changes.marked;
        if (changes.marked > 0) {
            CqScreenDWord status;
            // A row the table refuses to delete is named by its key: the grid shows it no more.
            const auto nameRow = [&](const QRb& row) {
                return keyLabel(row.getrb(), run.externalKeys, run.externalColumns);
            };
            if (!qOleDbDeleteRows(run.rowset, changes.marks, &Engine::Userbrk, &status,
                                  changes.byBookmark(), nameRow, rowCheck)) {
                if (!check.conflicts.empty()) {
                    run.told();
                    return reportConflicts(check.conflicts);
                }
                // The rows that failed were named by the walk itself.
                PrintError(ghrqOleDbError, "Could not delete (External) rows.");
                return false;
            }
        }
    } else if (check.deletedInGrid > 0 && !(run.flags & Engine::eUpdateAppendOnly)) {
        reportKeptRows(check.deletedInGrid);
    }
    return true;
}

// The values the source generated for the appended rows go into their local rows once the
// rows are the table's: at once without a transaction (so that a second write does not
// append them again), at the commit with one (a rolled-back row has none).
bool appendRowByRow(const WriteRun& run, WriteChanges& changes, const WriteCheck& check,
                    const LocalRowNumbers& position, std::function<void()>* takeGenerated) {
    if (run.flags & Engine::eUpdateExistingOnly) return true;
    std::vector<int> generated;
    const int extCount = run.externalColumns.count();
    for (int j = 0; j < extCount; ++j) {
        const QRb d = run.externalColumns.getatk(j);
        // The bookmark, auto-increment columns and columns the source fills in itself
        // (generated columns) are read back into the appended rows.
        const long columnFlags = codeValue(d, kFlags, kWritableFlags);
        // So are the key columns, as the source stored them (a CHAR key padded with blanks):
        // the next write then pairs the appended row with its own row instead of appending
        // it again.
        const bool key = std::find(run.externalKeys.begin(), run.externalKeys.end(), j) !=
                         run.externalKeys.end();
        if (key || codeValue(d, kOrdinal, -1) == 0 ||
            (d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement))) ||
            !(columnFlags & kWritableFlags))
            generated.push_back(j);
    }
    PrintfMessage("%s to append.", RowsText(changes.append.count()).c_str());
    Engine::nUserbrkMsg = "Appending %d rows (%d).";
    Engine::nUserbrkTotal = changes.append.count();
    CqScreenDWord status;
    auto readBack = std::make_shared<QRbl>();
    bool anyDefault = false;
    for (int j = 0; j < extCount && !anyDefault; ++j)
        anyDefault = run.externalColumns.getatk(j).bfind(colcode::DefaultValue);
    const bool readBackWanted = !generated.empty() || anyDefault;
    const bool ok = qOleDbAppendTable(run.rowset, changes.append, &Engine::Userbrk, &status,
                                      readBackWanted ? readBack.get() : nullptr);
    // So do the defaults the source put where the local row had no value, so that the next
    // write does not take those cells for values the user cleared.
    if (readBackWanted) {
        std::vector<int> extToLocal;
        Engine::MatchColumns(&extToLocal, run.externalColumns, run.columns, 0);
        std::vector<bool> isGenerated(static_cast<size_t>(extCount), false);
        for (int g : generated)
            isGenerated[static_cast<size_t>(g)] = true;
        *takeGenerated = [readBack, extToLocal, isGenerated, extCount,
                          partners = changes.appendPartners] {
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
        if (!run.transaction || !run.transaction->active()) {
            (*takeGenerated)();
            *takeGenerated = nullptr;
        }
    }
    if (!ok) {
        std::vector<int> numbers;
        for (const resbuf* p : changes.appendPartners)
            numbers.push_back(check.shown(static_cast<size_t>(position.of(p))) - 1);
        PrintError(ghrqOleDbError, "Could not Append row.");
        Engine::printErrors(status, changes.append, run.externalColumns, &numbers);
        return false;
    }
    CqVanduRblUtil::IdleDelete(changes.append);
    return true;
}

} // namespace

bool writeRowByRow(const WriteRun& run, WriteChanges& changes, WriteCheck& check,
                   const LocalRowNumbers& position, const RowCheck& rowCheck,
                   std::function<void()>* takeGenerated) {
    return updateRowByRow(run, changes, check, position, rowCheck) &&
           deleteRowByRow(run, changes, check, rowCheck) &&
           appendRowByRow(run, changes, check, position, takeGenerated);
}

} // namespace writeback

bool qOleDbUpdateTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                       CqScreenDWord* pStatus, int* pnUpdated) {
    if (pRowset && rows.count() == 0) return true;
    return withBinder(pRowset, false, [&](CqOleDbRowset& b) {
        return b.UpdateRows(rows, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pnUpdated);
    });
}

bool qOleDbAppendTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                       CqScreenDWord* pStatus, QRbl* pNewRows) {
    return withBinder(pRowset, true, [&](CqOleDbRowset& b) {
        return b.InsertRows(rows, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pNewRows);
    });
}

bool qOleDbDeleteRows(IUnknown* pRowset, const std::vector<bool>& marks, qOleDbUserbrkFn pfnUserbrk,
                      CqScreenDWord* pStatus, const std::vector<std::uint64_t>* pBookmarks,
                      const std::function<std::string(const QRb& row)>& nameRow,
                      const std::function<bool(size_t, const resbuf*)>& rowCheck) {
    return withBinder(pRowset, true, [&](CqOleDbRowset& b) {
        b.SetRowCheck(rowCheck);
        return b.DeleteRows(marks, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pBookmarks,
                            nameRow);
    });
}

bool qOleDbCreateTable(IUnknown*, const QRbl&, const QRbl&, qOleDbUserbrkFn) {
    return false;
}

bool CqVanduOleDbEngine::Userbrk(int n) {
    if (nUserbrkSample <= 0 || (n % nUserbrkSample != 0 && n != nUserbrkTotal)) return false;
    std::string text =
        nUserbrkTotal && nUserbrkMsg ? printed(nUserbrkMsg, nUserbrkTotal, n) : RowsText(n) + ".";
    PrintMessage(text.c_str(), true, false, false);
    if (!qwndusercanceled()) return false;
    g_writeCancelled = true;
    return true;
}

namespace {

// What a cell's write status means, in words; the source's own reason where it gave one for
// the cell it blamed.
std::string StatusWords(std::uint32_t s, const std::string& reason) {
    switch (s) {
    case DBSTATUS_E_CANTCONVERTVALUE:
        return reason.empty() ? "the column cannot take this value" : reason;
    case DBSTATUS_E_DATAOVERFLOW:
        return reason.empty() ? "too large for the column" : reason;
    case DBSTATUS_E_SIGNMISMATCH:
        return reason.empty() ? "the column takes no negative numbers" : reason;
    case DBSTATUS_E_INTEGRITYVIOLATION:
        return reason.empty() ? "breaks a rule of the table" : reason;
    case DBSTATUS_E_SCHEMAVIOLATION:
        return reason.empty() ? "breaks the table's definition" : reason;
    case DBSTATUS_E_PERMISSIONDENIED:
        return reason.empty() ? "not permitted" : reason;
    case DBSTATUS_E_READONLY:
        return "the column cannot be written";
    case DBSTATUS_E_UNAVAILABLE:
        return "not written with its row";
    default:
        return qdbuNameOfDbStatus(s, false);
    }
}

// The first line of the source's text of why, without the interface and provider it names
// first ("IRowsetChange: Kelvo.ODBC.1 ") or a driver's bracketed prefixes.
std::string SourceReason() {
    std::string text = gsqOleDbErrorMessage.substr(0, gsqOleDbErrorMessage.find('\n'));
    if (const size_t colon = text.find(": ");
        text.rfind('I', 0) == 0 && colon != std::string::npos && text.find(' ') > colon) {
        text.erase(0, colon + 2);
        const size_t word = text.find(' ');
        if (word != std::string::npos && text.substr(0, word).find('.') != std::string::npos)
            text.erase(0, word + 1);
    }
    while (!text.empty() && text.front() == '[') {
        const size_t end = text.find(']');
        if (end == std::string::npos) break;
        text.erase(0, end + 1);
    }
    // A text in codes (the engine's own, DB_E_...) says less than the words for the status.
    return text.find("DB_E_") == std::string::npos ? text : std::string();
}

} // namespace

void CqVanduOleDbEngine::printErrors(const CqScreenDWord& status, const QRbl& rows,
                                     const QRbl& columns, const std::vector<int>* pRowNumbers) {
    const auto cellAt = [&rows](int row, int column) -> const resbuf* {
        const rblist* node = rblat(rows.getrbl(), row);
        return node ? rbfindnth(node->rb, column) : nullptr;
    };
    printErrors(status, cellAt, columns, pRowNumbers);
}

void CqVanduOleDbEngine::printErrors(const CqScreenDWord& status, const CellAt& cellAt,
                                     const QRbl& columns, const std::vector<int>* pRowNumbers) {
    if (status.IsEmpty(-1)) return;
    for (int r = 0; r < status.NumRows(); ++r) {
        if (status.IsEmpty(r)) continue;
        bool any = false;
        bool onlyIgnored = true;
        for (int c = 0; c < status.NumCols(); ++c) {
            const std::uint32_t s = status.Get(r, c);
            if (s == 0) continue;
            any = true;
            if (s != DBSTATUS_S_IGNORE) onlyIgnored = false;
        }
        if (!any) continue;
        const int number =
            (pRowNumbers && r < static_cast<int>(pRowNumbers->size()) ? (*pRowNumbers)[r] : r) + 1;
        // The cells the source named as the cause (an integrity failure of one column) are
        // listed alone; the others of the failed row only could not be written with it.
        bool blamed = false;
        for (int c = 0; c < status.NumCols() && !blamed; ++c) {
            const std::uint32_t s = status.Get(r, c);
            blamed = s != 0 && s != DBSTATUS_S_IGNORE && s != DBSTATUS_E_UNAVAILABLE;
        }
        std::string line = printed("Row %d: ", number);
        if (onlyIgnored) line += "(no field errors, listing all) ";
        bool first = true;
        for (int c = 0; c < status.NumCols(); ++c) {
            const std::uint32_t s = status.Get(r, c);
            const bool listed = onlyIgnored ? s != DBSTATUS_S_IGNORE
                                            : s != 0 && s != DBSTATUS_S_IGNORE &&
                                                  (!blamed || s != DBSTATUS_E_UNAVAILABLE);
            if (!listed) continue;
            if (!first) line += ", ";
            first = false;
            const resbuf* cell = cellAt(r, c);
            line += static_cast<std::string>(columns.getatk(c).find(kName)) + ": \"" +
                    (cell && cell->restype != RTVOID && cell->restype != kWriteNull
                         ? MessageValueText(rbstring(cell))
                         : std::string()) +
                    "\" (" + StatusWords(s, SourceReason()) + ")";
        }
        // The source's reason follows; a script is given that, not the statuses.
        fw::FailureDetailScope detail;
        PrintError(line.c_str());
    }
}

// The statement-per-row write (see row_write.h): the rowset-level writers, Userbrk and the lines
// that name the rows and cells a source refused.
#include "oledb/write/row_write.h"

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

#include "oledb/write/write_transaction.h"

using namespace writeback;

namespace writeback {

void reportKeptRows(int deletedInGrid) {
    Engine::m_strKeptRowsNote = RowsText(long(deletedInGrid)) + " deleted in the grid " +
                                (deletedInGrid == 1 ? "was" : "were") +
                                " kept in the table (Delete Unmatched (Outer) Rows is off).";
    PrintfMessage("%s", Engine::m_strKeptRowsNote.c_str());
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
            line +=
                static_cast<std::string>(columns.getatk(c).find(kName)) + ": \"" +
                (cell && cell->restype != RTVOID && cell->restype != kWriteNull ? rbstring(cell)
                                                                                : std::string()) +
                "\" (" + qdbuNameOfDbStatus(s, false) + ")";
        }
        PrintError(line.c_str());
    }
}

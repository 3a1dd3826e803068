// Reading back the rows a write wrote (see read_back.h): by their keys where the key is one
// integer column of SQLite or PostgreSQL, else with the whole table.
#include "oledb/write/read_back.h"

#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/write/narrowing.h"
#include "oledb/write/row_pairing.h"

#include "platform/dbprov/connection_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace writeback {
namespace {

// After a write the grid's rows written (updated or appended) take the cells the table now holds
// for them: values its triggers set, defaults, generated keys, values as the table stores them.
// The grid then shows what is stored, and its record of the read, made from these rows, matches
// the table, so that the next change of such a row is no false conflict. The rows are read by
// their keys where the key is one integer column of SQLite or PostgreSQL, else with the whole
// table. A read that fails leaves the grid's rows as they were written.
void readBackWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::vector<resbuf*>& rows) {
    if (rows.empty() || localKeys.empty() || table.empty()) return;
    const bool caseSensitive = Engine::m_bcompareCaseSensitive;
    std::unordered_map<std::string, resbuf*> byKey;
    std::vector<std::int64_t> integers;
    bool integerKeys = localKeys.size() == 1 && localKeys[0] >= 0;
    for (resbuf* row : rows) {
        std::optional<std::string> key = rowKey(row, localKeys, caseSensitive);
        if (!key) continue;
        byKey.emplace(std::move(*key), row);
        const resbuf* cell = integerKeys ? rbfindnth(row, localKeys[0]) : nullptr;
        if (isIntegerCell(cell) && cell->restype != RTBOOL)
            integers.push_back(integerOf(cell));
        else
            integerKeys = false;
    }
    if (byKey.empty()) return;
    com::ComPtr<IUnknown> rowset;
    bool opened = false;
    if (integerKeys && isSqliteSource(pDs)) {
        const std::string keyColumn =
            static_cast<std::string>(columns.getatk(localKeys[0]).find(kName));
        for (const std::string& sql : selectsOfKeys(pDs, table, keyColumn, integers)) {
            rowset = nullptr;
            if ((opened = Engine::getQueryRowset(rowset.put(), pSession, sql, false))) break;
        }
    } else if (integerKeys && isPostgresSource(pDs)) {
        opened = Engine::getTableRowsetOfKeys(rowset.put(), pSession, table, integers);
    }
    if (!opened) {
        rowset = nullptr;
        opened = Engine::getTableRowset(rowset.put(), pSession, table, false);
    }
    if (!opened) {
        qOleDbClearError();
        return;
    }
    CqOleDbColumnInfo info(rowset.get(), pSession, table.c_str());
    if (info.count() <= 0) {
        qOleDbClearError();
        return;
    }
    QRbl stored;
    info.GetInfoRbl(&stored);
    stored.reset();
    std::vector<int> toLocal;
    Engine::MatchColumns(&toLocal, stored, columns, 0);
    for (int j = 0; j < stored.count(); ++j)
        if (codeValue(stored.getatk(j), kOrdinal, -1) == 0) toLocal[static_cast<size_t>(j)] = -1;
    std::vector<int> storedKeys;
    for (int k : localKeys) {
        const std::string name = static_cast<std::string>(columns.getatk(k).find(kName));
        int at = -1;
        for (int j = 0; j < stored.count() && at < 0; ++j)
            if (static_cast<std::string>(stored.getatk(j).find(kName)) == name) at = j;
        if (at < 0) {
            qOleDbClearError();
            return;
        }
        storedKeys.push_back(at);
    }
    qOleDbGetTableEach(info, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
        const std::optional<std::string> key = rowKey(row.getrb(), storedKeys, caseSensitive);
        const auto it = key ? byKey.find(*key) : byKey.end();
        if (it == byKey.end()) return;
        int j = 0;
        for (const resbuf* cell = row.getrb(); cell && j < static_cast<int>(toLocal.size());
             cell = cell->rbnext, ++j) {
            const int l = toLocal[static_cast<size_t>(j)];
            if (resbuf* dst = l < 0 ? nullptr : rbfindnth(it->second, l))
                rbcopyval(dst, cell, true);
        }
    });
    qOleDbClearError();
}

// Whether the table may store other values than a write gives it: it has triggers of its own,
// or columns the source fills in itself (generated ones). Where that cannot be told it may.
// The triggers are listed whole and matched here, so that no name goes into the statement.
bool tableMayChangeRowsWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                               const QRbl& externalColumns) {
    for (int j = 0; j < externalColumns.count(); ++j) {
        const QRb d = externalColumns.getatk(j);
        if (codeValue(d, kOrdinal, -1) != 0 &&
            !(codeValue(d, kFlags, kWritableFlags) & kWritableFlags))
            return true;
    }
    std::string sql;
    if (isSqliteSource(pDs))
        sql = "SELECT tbl_name FROM sqlite_master WHERE type = 'trigger'";
    else if (isPostgresSource(pDs))
        sql = "SELECT c.relname::text, n.nspname || '.' || c.relname FROM pg_trigger t JOIN "
              "pg_class c "
              "ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT "
              "t.tgisinternal";
    else
        return true;
    com::ComPtr<IUnknown> rowset;
    if (!Engine::getQueryRowset(rowset.put(), pSession, sql, false)) {
        qOleDbClearError();
        return true;
    }
    CqOleDbColumnInfo info(rowset.get(), nullptr, nullptr);
    bool found = false;
    const bool read =
        qOleDbGetTableEach(info, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
            for (const resbuf* cell = row.getrb(); cell; cell = cell->rbnext)
                if (rbclass(cell->restype) == RTSTR &&
                    dbprov::equalsIgnoringAsciiCase(rbstring(cell), table))
                    found = true;
        });
    qOleDbClearError();
    return found || !read;
}

// The grid's rows a write updated and appended.
std::vector<resbuf*> rowsWritten(const CqOleDbChangedRows& updated,
                                 const std::vector<const resbuf*>& updatePartners,
                                 const std::vector<const resbuf*>& appendPartners) {
    std::vector<resbuf*> rows;
    rows.reserve(updated.size() + appendPartners.size());
    // The grid's own rows, held as constant while they were compared.
    for (const CqOleDbChangedRows::Row& row : updated.rows())
        if (row.position < updatePartners.size() && updatePartners[row.position])
            rows.push_back(const_cast<resbuf*>(updatePartners[row.position]));
    for (const resbuf* row : appendPartners)
        rows.push_back(const_cast<resbuf*>(row));
    return rows;
}

} // namespace

void readBackStored(const WriteRun& run, const WriteChanges& changes) {
    if (!run.transaction || !run.table || (run.flags & Engine::eUpdateAppendAll) ||
        run.localKeys.empty() || (changes.update.empty() && changes.appendPartners.empty()))
        return;
    // Overwriting writes only the cells the grid changed: the rows written keep the other cells
    // another user changed, which the grid takes too.
    if (!(run.flags & Engine::eUpdateOverwriteChanged) &&
        !tableMayChangeRowsWritten(run.ds, run.session, run.table, run.externalColumns))
        return;
    readBackWritten(run.ds, run.session, run.table, run.columns, run.localKeys,
                    rowsWritten(changes.update, changes.updatePartners, changes.appendPartners));
}

} // namespace writeback

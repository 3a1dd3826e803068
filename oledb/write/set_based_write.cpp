// The set-based write of a PostgreSQL table (see set_based_write.h): which changes it may take,
// the values it hands the server, the lock and check of the rows it changes, and its Results lines.
#include "oledb/write/set_based_write.h"

#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/write/row_write.h"
#include "oledb/write/write_transaction.h"

#include "core/tables/CqVanduRblUtil.h"
#include "platform/dbprov/odbc/odbc_bulk_write.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace writeback {
namespace {

// One set-based write: the write, the map of the table's columns to the grid's, the changes, the
// check that made them, and the check of each row as it is locked (null: none).
struct SetWriteJob {
    const WriteRun& run;
    std::vector<int> extToLocal;
    const WriteChanges& changes;
    const WriteCheck& check;
    const RowCheck& stillAsRead;
};

bool isTextColumn(DBTYPE type) {
    return type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
}

// A cell to write as the value the rowset would hand the provider for a column of the type, or
// nothing where that takes a conversion of its own (dates, numerics, a number into a text).
std::optional<dbprov::DbValue> setValueOf(const resbuf* cell, DBTYPE type) {
    using dbprov::DbValue;
    if (cell->restype == kWriteNull) return DbValue::null();
    const bool integer = cell->restype != RTBOOL && isIntegerCell(cell);
    const short cls = rbclass(cell->restype);
    if (isIntegerColumn(type)) {
        if (!integer) return std::nullopt;
        const std::int64_t v = integerOf(cell);
        const std::int64_t limit = type == DBTYPE_I2 ? 32767 : type == DBTYPE_I4 ? 2147483647 : 0;
        if (limit && (v > limit || v < -limit - 1)) return std::nullopt;
        return DbValue::fromInteger(v);
    }
    if (type == DBTYPE_R8 || type == DBTYPE_R4) {
        double v = 0;
        if (integer)
            v = static_cast<double>(integerOf(cell));
        else if (cls == RTREAL)
            v = cell->resval.rreal;
        else
            return std::nullopt;
        if (type != DBTYPE_R4) return DbValue::fromReal(v);
        // A number a single real cannot hold goes one row at a time, which refuses it by name.
        const float narrowed = static_cast<float>(v);
        if (std::isfinite(v) && (std::isinf(narrowed) || (narrowed == 0 && v != 0)))
            return std::nullopt;
        return DbValue::fromReal(static_cast<double>(narrowed));
    }
    if (isTextColumn(type) && cls == RTSTR) return DbValue::fromText(rbstring(cell));
    return std::nullopt;
}

// What decides, per column of the table, whether an appended row needs anything read back.
struct AppendColumn {
    bool skipped = false;    // a bookmark or a column not written, that no local column maps to
    bool refused = false;    // a bookmark or a column not written that a local column maps to
    bool needsGiven = false; // a key or generated value mapped from the grid: must be given
    bool notInteger = false; // ... in a column that is no integer (its value may be changed)
    bool filledIn = false;   // an empty cell here is filled in by the table (generated, default)
};

std::vector<AppendColumn> appendColumnsOf(const SetWriteJob& job,
                                          const std::vector<int>& insertColumns) {
    std::vector<AppendColumn> out;
    const int extCount = job.run.externalColumns.count();
    for (int j = 0; j < extCount; ++j) {
        const QRb d = job.run.externalColumns.getatk(j);
        AppendColumn c;
        const bool key = std::find(job.run.externalKeys.begin(), job.run.externalKeys.end(), j) !=
                         job.run.externalKeys.end();
        const bool generated = d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement));
        const bool writable = codeValue(d, kFlags, kWritableFlags) & kWritableFlags;
        const bool mapped = job.extToLocal[static_cast<size_t>(j)] >= 0;
        if (codeValue(d, kOrdinal, -1) == 0 || !writable) {
            (mapped ? c.refused : c.skipped) = true;
        } else {
            c.needsGiven = (key || generated) && mapped;
            c.notInteger = c.needsGiven &&
                           !isIntegerColumn(static_cast<DBTYPE>(codeValue(d, colcode::Type, 0)));
            const bool listed =
                std::find(insertColumns.begin(), insertColumns.end(), j) != insertColumns.end();
            c.filledIn = (listed || mapped) && (generated || d.bfind(colcode::DefaultValue));
        }
        out.push_back(c);
    }
    return out;
}

// Whether an appended row needs nothing read back: every cell the table would fill in or change
// (a key, a generated value, a default for an empty cell) is one the row gives as it is stored.
bool appendNeedsNoReadBack(const std::vector<AppendColumn>& columns,
                           const std::vector<const resbuf*>& cells) {
    for (size_t j = 0; j < columns.size(); ++j) {
        const AppendColumn& c = columns[j];
        if (c.refused) return false;
        if (c.skipped) continue;
        const bool given = cells[j] && cells[j]->restype != RTVOID;
        if (c.needsGiven && (!given || c.notInteger)) return false;
        if (!given && c.filledIn) return false;
    }
    return true;
}

// Locks the rows the write changes, in the set-based write's transaction, and checks each against
// the read: another session's change since the check (or one it committed while this write
// waited for the lock) is a conflict, not overwritten. Written when every row holds what the
// check saw; NotMade where the rows cannot be locked so (they then go one by one, each locked as
// it is reached); Failed after a conflict or a wait that ended the write.
SetWrite lockRowsToWrite(const SetWriteJob& job, dbprov::odbc::BulkTableWrite* bulk) {
    if (job.run.externalKeys.size() != 1 || job.run.externalKeys[0] < 0) return SetWrite::NotMade;
    std::vector<std::int64_t> keys;
    std::unordered_map<std::int64_t, size_t> rowOfKey;
    auto take = [&](size_t e) {
        const dbprov::DbValue* key = job.changes.keys.of(e, 1);
        if (!key || key->kind != dbprov::DbValue::Kind::Integer) return false;
        keys.push_back(key->integer);
        rowOfKey.emplace(key->integer, e);
        return true;
    };
    if (!(job.run.flags & Engine::eUpdateAppendOnly))
        for (const CqOleDbChangedRows::Row& row : job.changes.update.rows())
            if (!take(row.position)) return SetWrite::NotMade;
    if (job.run.flags & Engine::eUpdateDeleteUnmatched)
        for (size_t e = 0; e < job.changes.marks.size(); ++e)
            if (job.changes.marks[e] && !take(e)) return SetWrite::NotMade;
    if (keys.empty()) return SetWrite::Written;
    std::string why;
    if (!bulk->begin(&why)) return lockWaitEnded() ? SetWrite::Failed : SetWrite::NotMade;
    std::sort(keys.begin(), keys.end());
    com::ComPtr<IUnknown> rowset;
    if (!Engine::getTableRowsetOfKeys(rowset.put(), job.run.session, job.run.table, keys)) {
        qOleDbClearError();
        return SetWrite::NotMade;
    }
    CqOleDbColumnInfo columns(rowset.get(), job.run.session, job.run.table);
    if (columns.count() != job.run.externalColumns.count()) return SetWrite::NotMade;
    size_t found = 0;
    bool asRead = true;
    const int keyColumn = job.run.externalKeys[0];
    const bool read =
        qOleDbGetTableEach(columns, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
            const resbuf* cells = row.getrb();
            const resbuf* key = rbfindnth(cells, keyColumn);
            if (!isIntegerCell(key)) return;
            const auto it = rowOfKey.find(integerOf(key));
            if (it == rowOfKey.end()) return;
            ++found;
            if (!job.stillAsRead(it->second, cells)) asRead = false;
        });
    if (!read) {
        if (lockWaitEnded()) return SetWrite::Failed;
        qOleDbClearError();
        return SetWrite::NotMade;
    }
    if (!asRead) return SetWrite::Failed;
    // A row gone since the check: the rows go one by one, which says which.
    return found == rowOfKey.size() ? SetWrite::Written : SetWrite::NotMade;
}

std::vector<int> extToLocalOf(const QRbl& externalColumns, const QRbl& columns) {
    std::vector<int> map;
    Engine::MatchColumns(&map, externalColumns, columns, 0);
    return map;
}

SetWrite writeJob(const SetWriteJob& job) {
    const WriteCheck& check = job.check;
    if (!job.changes.keys.complete || !check.keylessKeyed.empty() || !check.keylessGone.empty())
        return SetWrite::NotMade;
    std::unique_ptr<dbprov::odbc::BulkTableWrite> bulk =
        dbprov::odbc::BulkTableWrite::open(job.run.session, job.run.table);
    if (!bulk) return SetWrite::NotMade;
    const int extCount = job.run.externalColumns.count();
    std::vector<int> toBulk(static_cast<size_t>(extCount), -1);
    std::vector<DBTYPE> types(static_cast<size_t>(extCount), 0);
    const std::vector<std::string>& names = bulk->columnNames();
    for (int j = 0; j < extCount; ++j) {
        const QRb d = job.run.externalColumns.getatk(j);
        const std::string name = static_cast<std::string>(d.find(kName));
        const auto at = std::find(names.begin(), names.end(), name);
        if (at != names.end())
            toBulk[static_cast<size_t>(j)] = static_cast<int>(at - names.begin());
        types[static_cast<size_t>(j)] = static_cast<DBTYPE>(codeValue(d, colcode::Type, 0));
    }
    // The rows are found by the table's key, which must be the key the rows were paired by.
    const std::vector<size_t>& tableKeys = bulk->keyColumns();
    const size_t keyCount = job.run.externalKeys.size();
    if (tableKeys.size() != keyCount) return SetWrite::NotMade;
    std::vector<size_t> keyOrder; // for each key column of the table: its place in the pairing
    for (size_t t : tableKeys) {
        size_t found = keyCount;
        for (size_t k = 0; k < keyCount; ++k)
            if (job.run.externalKeys[k] >= 0 &&
                toBulk[static_cast<size_t>(job.run.externalKeys[k])] == static_cast<int>(t))
                found = k;
        if (found == keyCount) return SetWrite::NotMade;
        keyOrder.push_back(found);
    }
    std::vector<const resbuf*> cells;
    auto columnsGiven = [&](const QRbl& rows, std::vector<int>* out) {
        std::vector<char> given(static_cast<size_t>(extCount), 0);
        rblist* const head = rows.getrbl();
        for (rblist* n = head; n; n = n->next == head ? nullptr : n->next) {
            cellsOf(n->rb, static_cast<size_t>(extCount), &cells);
            for (int j = 0; j < extCount; ++j)
                if (cells[static_cast<size_t>(j)] &&
                    cells[static_cast<size_t>(j)]->restype != RTVOID)
                    given[static_cast<size_t>(j)] = 1;
        }
        for (int j = 0; j < extCount; ++j)
            if (given[static_cast<size_t>(j)]) {
                if (toBulk[static_cast<size_t>(j)] < 0) return false;
                out->push_back(j);
            }
        return true;
    };
    // The columns some changed row writes.
    auto columnsChanged = [&](const CqOleDbChangedRows& rows, std::vector<int>* out) {
        std::vector<char> given(static_cast<size_t>(extCount), 0);
        for (const CqOleDbChangedRows::Row& row : rows.rows())
            for (std::uint32_t i = 0; i < row.count; ++i)
                given[static_cast<size_t>(rows.columnsOf(row)[i])] = 1;
        for (int j = 0; j < extCount; ++j)
            if (given[static_cast<size_t>(j)]) {
                if (toBulk[static_cast<size_t>(j)] < 0) return false;
                out->push_back(j);
            }
        return true;
    };
    const bool updating =
        !(job.run.flags & Engine::eUpdateAppendOnly) && !job.changes.update.empty();
    const bool appending =
        !(job.run.flags & Engine::eUpdateExistingOnly) && job.changes.append.count() > 0;
    std::vector<int> updateColumns, insertColumns;
    if ((updating && !columnsChanged(job.changes.update, &updateColumns)) ||
        (appending && !columnsGiven(job.changes.append, &insertColumns)))
        return SetWrite::NotMade;
    if (appending) {
        const std::vector<AppendColumn> appendColumns = appendColumnsOf(job, insertColumns);
        rblist* const head = job.changes.append.getrbl();
        for (rblist* n = head; n; n = n->next == head ? nullptr : n->next) {
            cellsOf(n->rb, static_cast<size_t>(extCount), &cells);
            if (!appendNeedsNoReadBack(appendColumns, cells)) return SetWrite::NotMade;
        }
    }

    auto keyInto = [&](size_t e, std::vector<dbprov::DbValue>* out) {
        const dbprov::DbValue* key = job.changes.keys.of(e, keyCount);
        if (!key) return false;
        for (size_t k : keyOrder)
            out->push_back(key[k]);
        return true;
    };
    auto valuesInto = [&](const std::vector<int>& columns, std::vector<dbprov::DbValue>* out,
                          std::uint64_t* mask) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const resbuf* cell = cells[static_cast<size_t>(columns[i])];
            if (!cell || cell->restype == RTVOID) {
                out->push_back(dbprov::DbValue::null());
                continue;
            }
            std::optional<dbprov::DbValue> v =
                setValueOf(cell, types[static_cast<size_t>(columns[i])]);
            if (!v) return false;
            out->push_back(std::move(*v));
            if (mask) *mask |= std::uint64_t(1) << i;
        }
        return true;
    };
    auto bulkColumns = [&](const std::vector<int>& columns) {
        std::vector<size_t> out;
        for (int j : columns)
            out.push_back(static_cast<size_t>(toBulk[static_cast<size_t>(j)]));
        return out;
    };
    bulk->setStop([](size_t sent) { return Engine::Userbrk(static_cast<int>(sent)); });
    if (job.stillAsRead)
        if (const SetWrite locked = lockRowsToWrite(job, bulk.get()); locked != SetWrite::Written)
            return locked;
    std::string why;
    bool ok = true;
    if (updating) {
        Engine::nUserbrkMsg = "Updating %d rows (%d).";
        Engine::nUserbrkTotal = static_cast<int>(job.changes.update.size());
        const std::vector<CqOleDbChangedRows::Row>& rows = job.changes.update.rows();
        size_t k = 0;
        ok = bulk->update(
            bulkColumns(updateColumns), rows.size(),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t* mask) {
                if (k >= rows.size()) return false;
                const CqOleDbChangedRows::Row& row = rows[k++];
                cells.assign(static_cast<size_t>(extCount), nullptr);
                for (std::uint32_t i = 0; i < row.count; ++i)
                    cells[static_cast<size_t>(job.changes.update.columnsOf(row)[i])] =
                        job.changes.update.cellsOf(row)[i];
                return keyInto(row.position, out) && valuesInto(updateColumns, out, mask);
            },
            &why);
    }
    if (ok && (job.run.flags & Engine::eUpdateDeleteUnmatched)) {
        std::vector<size_t> gone;
        for (size_t e = 0; e < job.changes.marks.size(); ++e)
            if (job.changes.marks[e]) gone.push_back(e);
        Engine::nUserbrkMsg = "Deleting %d rows (%d).";
        Engine::nUserbrkTotal = static_cast<int>(gone.size());
        size_t at = 0;
        ok = bulk->remove(
            gone.size(),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t*) {
                return at < gone.size() && keyInto(gone[at++], out);
            },
            &why);
    }
    if (ok && appending) {
        Engine::nUserbrkMsg = "Appending %d rows (%d).";
        Engine::nUserbrkTotal = job.changes.append.count();
        rblist* const head = job.changes.append.getrbl();
        rblist* node = head;
        ok = bulk->insert(
            bulkColumns(insertColumns), static_cast<size_t>(job.changes.append.count()),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t*) {
                if (!node) return false;
                cellsOf(node->rb, static_cast<size_t>(extCount), &cells);
                node = node->next == head ? nullptr : node->next;
                return valuesInto(insertColumns, out, nullptr);
            },
            &why);
    }
    if (!ok) {
        if (lockWaitEnded()) return SetWrite::Failed;   // said by the write
        if (!bulk->stopped()) return SetWrite::NotMade; // rolled back: the rows go one by one
        PrintError("Cancelled.");
        PrintError("Nothing was written: the write was cancelled.");
        return SetWrite::Failed;
    }
    if (!bulk->commit(&why)) {
        if (lockWaitEnded()) return SetWrite::Failed;
        PrintError(("Could not commit the written rows. Nothing was written: " + why).c_str());
        return SetWrite::Failed;
    }
    return SetWrite::Written;
}

// The Results lines of a set-based write: those of the write row by row.
void reportSetWrite(const SetWriteJob& job) {
    const int count = job.changes.rowsCompared(job.run);
    if (!(job.run.flags & Engine::eUpdateAppendOnly)) {
        PrintfMessage("Updating %s.", RowsText(count).c_str());
        PrintfMessage("%d of %s had changes to write.", static_cast<int>(job.changes.update.size()),
                      RowsText(count).c_str());
    }
    if (job.run.flags & Engine::eUpdateDeleteUnmatched) {
        PrintfMessage("%s to delete.", RowsText(job.changes.marked).c_str());
    } else if (job.check.deletedInGrid > 0 && !(job.run.flags & Engine::eUpdateAppendOnly)) {
        reportKeptRows(job.check.deletedInGrid);
    }
    if (!(job.run.flags & Engine::eUpdateExistingOnly))
        PrintfMessage("%s to append.", RowsText(job.changes.append.count()).c_str());
}

} // namespace

bool maySetBased(const WriteRun& run) {
    return run.transaction && run.transaction->pending() && run.table && !run.pairsNothing() &&
           !run.externalKeys.empty() && isPostgresSource(run.ds);
}

SetWrite writeSetBased(const WriteRun& run, WriteChanges& changes, const WriteCheck& check,
                       const RowCheck& stillAsRead) {
    if (!changes.keys.wanted || !run.transaction->pending()) return SetWrite::NotMade;
    const SetWriteJob job{run, extToLocalOf(run.externalColumns, run.columns), changes, check,
                          stillAsRead};
    SetWrite outcome = writeJob(job);
    // A wait for a lock that ended on this path ends the write: the rows are not tried again
    // one by one, which would wait as long once more.
    if (outcome == SetWrite::NotMade && lockWaitEnded()) outcome = SetWrite::Failed;
    switch (outcome) {
    case SetWrite::Failed:
        if (!check.conflicts.empty()) reportConflicts(check.conflicts);
        run.told();
        break;
    case SetWrite::Written:
        reportSetWrite(job);
        CqVanduRblUtil::IdleDelete(changes.append);
        break;
    case SetWrite::NotMade:
        qOleDbClearError(); // the rows go one by one, which says what stands in their way
        break;
    }
    return outcome;
}

} // namespace writeback

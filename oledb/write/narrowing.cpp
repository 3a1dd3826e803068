// The rows a narrowed write-back reads and pairs, and the statements that read them (see
// narrowing.h).
#include "oledb/write/narrowing.h"

#include "oledb/qOleDbColumndesc.h"
#include "oledb/write/read_check.h"
#include "oledb/write/write_transaction.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/dbguids.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace writeback {

bool narrowToChangedRows(CqVanduOleDbEngine::WriteScope* scope, const QRbl& list,
                         const WriteCheck& check, const std::vector<int>& localKeys,
                         bool readDeleted) {
    CqOleDbReadSnapshot& snapshot = *check.snapshot;
    std::vector<char> taken(snapshot.Places(), 0);
    size_t matched = 0;
    size_t i = 0;
    rblist* const head = list.getrbl();
    for (rblist* node = head; node; node = node->next == head ? nullptr : node->next, ++i) {
        // Past a quarter of the rows one read of every row costs less: seen before the lists
        // of a grid whose every row changed are filled.
        if (scope->rows.size() * 4 > std::max(i, snapshot.Places()) + 4) return false;
        if (node->next != head) __builtin_prefetch(node->next->rb); // the rows lie far apart
        const resbuf* local = node->rb;
        const std::optional<std::uint64_t> key = CqOleDbReadSnapshot::KeyDigest(local, localKeys);
        if (!key) { // settled or appended by the narrowed write-back
            scope->rows.push_back(node);
            scope->gridRows.push_back(i);
            scope->digests.push_back(WriteCheck::kNoDigest);
            continue;
        }
        const resbuf* keyCell = rbfindnth(local, localKeys[0]);
        if (!isIntegerCell(keyCell) || keyCell->restype == RTBOOL) return false;
        std::uint64_t digest = WriteCheck::kNoDigest;
        if (const std::optional<size_t> place = snapshot.Find(*key)) {
            if (taken[*place]) return false; // a repeated key: the whole write-back names it
            taken[*place] = 1;
            ++matched;
            digest = check.localDigest(local);
            const std::uint64_t asRead =
                check.asideColumns ? snapshot.VisibleRowAt(*place) : snapshot.RowAt(*place);
            if (!check.shownUnknown && asRead == digest && !check.hasAddedValues(local)) {
                ++scope->untouched;
                continue;
            }
        }
        scope->rows.push_back(node);
        scope->gridRows.push_back(i);
        scope->digests.push_back(digest);
        scope->keys.push_back(integerOf(keyCell));
    }
    scope->deletedInGrid = snapshot.LiveRows() - matched;
    if (readDeleted) {
        for (size_t place = 0; place < taken.size(); ++place) {
            if (taken[place] || !snapshot.HoldsRowAt(place)) continue;
            const std::optional<std::int64_t> key =
                CqOleDbReadSnapshot::IntegerKeyOf(snapshot.KeyAt(place));
            if (!key) return false;
            scope->keys.push_back(*key);
        }
        scope->deletedInGrid = 0; // the rows are read, and counted where they are met
    }
    // Past a quarter of the table one read of every row costs less.
    if (scope->keys.size() * 4 > std::max(i, snapshot.Places()) + 4) return false;
    if (scope->rows.size() * 4 > i + 4) return false;
    scope->digestCells = check.localCells;
    return true;
}

// The write-back narrowed to the grid's rows that the snapshot does not hold as read (see
// narrowToChangedRows), or nothing where it cannot be narrowed.
std::optional<CqVanduOleDbEngine::WriteScope>
narrowedScope(const QRbl& data, const QRbl& columns, const QRbl& externalColumns,
              const std::vector<int>& localKeys, CqOleDbReadSnapshot* snapshot, bool readDeleted) {
    WriteCheck probe;
    probe.snapshot = snapshot;
    std::vector<int> extToLocal;
    CqVanduOleDbEngine::MatchColumns(&extToLocal, externalColumns, columns, 0);
    CqVanduOleDbEngine::WriteScope scope;
    if (!probe.prepare(columns, externalColumns, extToLocal, localKeys, true) ||
        !narrowToChangedRows(&scope, data, probe, localKeys, readDeleted))
        return std::nullopt;
    return scope;
}

// The statements that read the rows of the narrowed keys, the cheaper first: SQLite walks a
// JSON array of the keys and finds each key's row (parsing a list of 100,000 numbers and sorting
// them costs more than the reading); a source without the JSON functions takes the list. None
// for a name that cannot be quoted. The keys are integers written by us, so no value can change
// what the statements do.
std::vector<std::string> selectsOfKeys(IUnknown* pDs, const std::string& table,
                                       const std::string& keyColumn,
                                       std::vector<std::int64_t> keys) {
    const std::string quote = qOleDbQuoteChar(pDs);
    for (const std::string* name : {&table, &keyColumn})
        if (name->empty() || (!quote.empty() && name->find(quote) != std::string::npos)) return {};
    // Each row once, in key order: the order the grid usually holds them in.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::string list;
    char buf[24];
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ',';
        list.append(buf,
                    static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, keys[i]).ptr - buf));
    }
    const std::string quotedTable = quote + table + quote;
    const std::string quotedKey = quote + keyColumn + quote;
    std::vector<std::string> selects;
    // The array's rows go by the function's own name, which a table of that name would hide.
    if (!dbprov::equalsIgnoringAsciiCase(table, "json_each"))
        selects.push_back("SELECT " + quotedTable + ".* FROM json_each('[" + list +
                          "]') CROSS JOIN " + quotedTable + " ON " + quotedTable + "." + quotedKey +
                          " = json_each.value");
    // The key is named with its table: SQLite reads a bare quoted name that no column has as a
    // text (a name whose bytes did not come through as they are would find no row at all),
    // while a qualified one that names no column is refused, and the whole table is read.
    selects.push_back("SELECT * FROM " + quotedTable + " WHERE " + quotedTable + "." + quotedKey +
                      " IN (" + (keys.empty() ? std::string("NULL") : list) + ")");
    return selects;
}

bool rowsetWritable(IUnknown* pRowset) {
    com::Variant v;
    if (!qOleDbGetProp(pRowset, eqOleDbPropRowset, DBPROPSET_ROWSET, DBPROP_UPDATABILITY, &v))
        return false;
    const long up = v.convertedTo(VT_I4).lVal;
    return (up & DBPROPVAL_UP_CHANGE) && (up & DBPROPVAL_UP_INSERT);
}

std::optional<NarrowedRead> narrowedRead(const WriteRun& run) {
    if (run.scope) return std::nullopt;
    // A snapshot that tells which rows the user changed lets a table's write-back read only the
    // table's rows of those rows' keys.
    // The key must be the rowid (INTEGER PRIMARY KEY): only there does SQLite hold every key as
    // an integer, so that the integers asked for find every row the grid read.
    if (run.snapshot && run.table && !run.pairsNothing() && run.localKeys.size() == 1 &&
        run.externalKeys.size() == 1 && run.externalKeys[0] >= 0 &&
        (codeValue(run.externalColumns.getatk(run.externalKeys[0]), kFlags, 0) &
         DBCOLUMNFLAGS_ISROWID) &&
        !(run.flags & (Engine::eUpdateDeleteUnmatched | Engine::eUpdateCreateTable)) &&
        isSqliteSource(run.ds)) {
        if (std::optional<Engine::WriteScope> scope = narrowedScope(
                *run.data, run.columns, run.externalColumns, run.localKeys, run.snapshot, false)) {
            const std::string keyColumn = static_cast<std::string>(
                run.externalColumns.getatk(run.externalKeys[0]).find(kName));
            for (const std::string& sql :
                 selectsOfKeys(run.ds, run.table, keyColumn, scope->keys)) {
                com::ComPtr<IUnknown> narrowed;
                if (Engine::getQueryRowset(narrowed.put(), run.session, sql, true, true) &&
                    rowsetWritable(narrowed.get())) {
                    qOleDbClearError(); // a form the source did not take leaves no error behind
                    return NarrowedRead{std::move(narrowed), std::move(*scope)};
                }
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    // A PostgreSQL table keyed by one integer column reads the rows of the narrowed keys as its
    // own read reads them (over libpq where that read streams).
    if (run.snapshot && run.table && !run.pairsNothing() && run.localKeys.size() == 1 &&
        run.externalKeys.size() == 1 && run.externalKeys[0] >= 0 &&
        !(run.flags & Engine::eUpdateCreateTable) && run.transaction &&
        run.transaction->pending() && isPostgresSource(run.ds) &&
        run.snapshot->KeylessRows().empty() &&
        isIntegerColumn(static_cast<DBTYPE>(
            codeValue(run.externalColumns.getatk(run.externalKeys[0]), colcode::Type, 0)))) {
        if (std::optional<Engine::WriteScope> scope =
                narrowedScope(*run.data, run.columns, run.externalColumns, run.localKeys,
                              run.snapshot, run.flags & Engine::eUpdateDeleteUnmatched)) {
            std::sort(scope->keys.begin(), scope->keys.end()); // the order the table reads in
            scope->keys.erase(std::unique(scope->keys.begin(), scope->keys.end()),
                              scope->keys.end());
            com::ComPtr<IUnknown> narrowed;
            if (Engine::getTableRowsetOfKeys(narrowed.put(), run.session, run.table, scope->keys) &&
                rowsetWritable(narrowed.get())) {
                qOleDbClearError();
                return NarrowedRead{std::move(narrowed), std::move(*scope)};
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    return std::nullopt;
}

} // namespace writeback

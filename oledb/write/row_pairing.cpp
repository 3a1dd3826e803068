// The pairing of the grid's rows with the table's rows, and the cells of each paired row that
// differ (the changes to write), the rows to append and the table's rows left unpaired. Called by
// updateRows once the columns are matched; the checks against the read are read_check's.
#include "oledb/write/row_pairing.h"

#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/write/read_check.h"

#include "core/tables/CqVanduRblUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace writeback {

// One key cell as the pairing compares it: by its kind and value, so that 1 and '1', '' and NULL
// stay apart. Integers and reals that hold a whole number compare as numbers (1 = 1.0, as the
// sources compare them); texts compare with ASCII case folded unless keys compare with case.
// False for an empty cell: a NULL key equals no other key.
bool appendKeyCell(std::string* key, const resbuf* cell, bool caseSensitive) {
    if (!cell || cell->restype == RTVOID || cell->restype == RTNIL) return false;
    const short cls = rbclass(cell->restype);
    auto number = [key](std::int64_t v) {
        char buf[24];
        *key += 'n';
        key->append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    };
    std::string text;
    char tag = 'o';
    switch (cls) {
    case RTSHORT:
    case RTLONG:
    case RTINT64:
        number(integerOf(cell));
        return true;
    case RTREAL:
    case RTFLOAT: {
        const double d = cls == RTREAL ? cell->resval.rreal : cell->resval.rfloat;
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
            number(static_cast<std::int64_t>(d));
            return true;
        }
        char buf[32];
        *key += 'r';
        key->append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d).ptr - buf));
        return true;
    }
    case RTSTR:
        tag = 't';
        text = rbstring(cell);
        if (!caseSensitive)
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        break;
    case RTBINARY:
        tag = 'b';
        text.assign(reinterpret_cast<const char*>(cell->resval.rbinary.buf),
                    cell->resval.rbinary.len);
        break;
    default:
        text = rbstring(cell);
        break;
    }
    *key += tag;
    *key += std::to_string(text.size());
    *key += ':';
    *key += text;
    return true;
}

std::optional<std::string> rowKey(const resbuf* row, const std::vector<int>& columns,
                                  bool caseSensitive) {
    std::string key;
    bool hasNull = false;
    for (int c : columns) {
        const resbuf* cell = c < 0 ? nullptr : rbfindnth(row, c);
        key += '|';
        if (!appendKeyCell(&key, cell, caseSensitive)) {
            hasNull = true;
            key += '-';
        }
    }
    if (!hasNull) return key;
    return std::nullopt;
}

// The text forms of a row's key cells, for grids whose keys are held in another kind than the
// source's (texts from a file against the table's integers).
std::string rowKeyText(const resbuf* row, const std::vector<int>& columns, bool caseSensitive) {
    std::string key;
    for (int c : columns) {
        const resbuf* cell = c < 0 ? nullptr : rbfindnth(row, c);
        std::string text = cell && cell->restype != RTVOID ? rbstring(cell) : std::string();
        if (!caseSensitive)
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        key += std::to_string(text.size());
        key += ':';
        key += text;
    }
    return key;
}

} // namespace writeback

namespace {

using namespace writeback;

// Asks for the rows after `row` to be brought into the cache: rows are visited in list order as
// a rule, and a grid's rows lie far apart in memory, so that otherwise each visit waits for
// memory. The nodes are asked for first, their cells once the nodes have come (a row read from
// a table has its cells side by side: the first cache lines hold the usual row's cells).
void prefetchRowsAfter(const std::vector<rblist*>& rows, size_t row) {
    constexpr size_t kNodesAhead = 8;
    constexpr size_t kCellsAhead = 4;
    if (row + kNodesAhead < rows.size()) __builtin_prefetch(rows[row + kNodesAhead]);
    if (row + kCellsAhead < rows.size()) {
        const char* cells = reinterpret_cast<const char*>(rows[row + kCellsAhead]->rb);
        __builtin_prefetch(cells);
        __builtin_prefetch(cells + 64);
        __builtin_prefetch(cells + 128);
    }
}

resbuf* blankRow(int n) {
    resbuf* head = nullptr;
    for (int i = 0; i < n; ++i) {
        resbuf* rb = adads_newrb(RTVOID);
        rb->rbnext = head;
        head = rb;
    }
    return head;
}

// The local rows by key, built once; a key stands for the first row that holds it. A single key
// column whose local cells are all integers is looked up by value (external integers, and reals
// that hold a whole number, match it). Rows with a NULL in a key cell pair with no row, and rows
// whose key is held in another kind locally than in the source are paired by the keys' text
// forms once every exact match is made.
class LocalKeyIndex {
public:
    LocalKeyIndex(const std::vector<rblist*>& rows, const std::vector<int>& keys,
                  bool caseSensitive)
        : m_rows(rows), m_keys(keys), m_caseSensitive(caseSensitive) {
        m_byInteger = keys.size() == 1 && keys[0] >= 0;
        bool ascending = true;
        if (m_byInteger) m_values.reserve(rows.size());
        for (size_t i = 0; m_byInteger && i < rows.size(); ++i) {
            const resbuf* cell = rbfindnth(rows[i]->rb, keys[0]);
            m_byInteger = isIntegerCell(cell);
            if (!m_byInteger) break;
            m_values.push_back(integerOf(cell));
            if (i && m_values[i] <= m_values[i - 1]) ascending = false;
        }
        if (m_byInteger) {
            // Keys in ascending order (a grid read from a keyed table) are searched where they
            // stand; any other order gets a hash index.
            if (!ascending) {
                m_integers.emplace(rows.size());
                for (size_t i = 0; i < rows.size(); ++i) {
                    const size_t first = m_integers->insert(m_values[i], i);
                    if (first != IntegerKeyIndex::kNone) m_repeated.emplace_back(i, first);
                }
            }
            return;
        }
        m_values = {};
        m_texts.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (auto key = rowKey(rows[i]->rb, keys, caseSensitive)) {
                auto [it, added] = m_texts.emplace(std::move(*key), i);
                if (!added) m_repeated.emplace_back(i, it->second);
            }
        }
    }
    // The local row whose key the external row's key cells hold, or kNone.
    size_t find(const resbuf* external, const std::vector<int>& externalKeys) const {
        if (!m_byInteger) {
            const auto key = rowKey(external, externalKeys, m_caseSensitive);
            if (!key) return kNone;
            auto it = m_texts.find(*key);
            return it == m_texts.end() ? kNone : it->second;
        }
        const int k = externalKeys[0];
        const resbuf* cell = k < 0 ? nullptr : rbfindnth(external, k);
        if (isIntegerCell(cell)) return findInteger(integerOf(cell));
        if (cell && rbclass(cell->restype) == RTREAL) {
            const double d = cell->resval.rreal;
            if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
                return findInteger(static_cast<std::int64_t>(d));
        }
        return kNone;
    }
    // For an external row whose key no local row holds: an unclaimed local row whose key cells
    // have the same texts, or kNone.
    size_t findByText(const resbuf* external, const std::vector<int>& externalKeys,
                      const std::vector<char>& claimed) {
        if (!rowKey(external, externalKeys, m_caseSensitive)) return kNone;
        // Every local key is an integer: an integer the exact pass did not find has no partner
        // of the same text either (rows deleted in the grid need no index of every row's text).
        if (m_byInteger && externalKeys[0] >= 0 &&
            isIntegerCell(rbfindnth(external, externalKeys[0])))
            return kNone;
        if (!m_byTextBuilt) {
            m_byTextBuilt = true;
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (rowKey(m_rows[i]->rb, m_keys, m_caseSensitive))
                    m_byText[rowKeyText(m_rows[i]->rb, m_keys, m_caseSensitive)].push_back(i);
        }
        auto it = m_byText.find(rowKeyText(external, externalKeys, m_caseSensitive));
        if (it == m_byText.end()) return kNone;
        for (size_t i : it->second)
            if (!claimed[i]) return i;
        return kNone;
    }
    // (row, the first row of its key) for every row whose key an earlier row holds.
    const std::vector<std::pair<size_t, size_t>>& repeated() const { return m_repeated; }
    static constexpr size_t kNone = IntegerKeyIndex::kNone;

private:
    // External rows usually come in the grid's order: the row after the last one found is tried
    // first (only when every key is held by one row, so that it is the first row of its key).
    size_t findInteger(std::int64_t key) const {
        const size_t next = m_last + 1;
        if (m_repeated.empty() && next < m_values.size() && m_values[next] == key)
            return m_last = next;
        size_t found = kNone;
        if (m_integers) {
            found = m_integers->find(key);
        } else {
            auto it = std::lower_bound(m_values.begin(), m_values.end(), key);
            if (it != m_values.end() && *it == key)
                found = static_cast<size_t>(it - m_values.begin());
        }
        if (found != kNone) m_last = found;
        return found;
    }

    const std::vector<rblist*>& m_rows;
    const std::vector<int>& m_keys;
    bool m_caseSensitive;
    bool m_byInteger = false;
    std::vector<std::int64_t> m_values; // the integer key of each local row
    std::optional<IntegerKeyIndex> m_integers;
    mutable size_t m_last = kNone; // the row found last
    std::unordered_map<std::string, size_t> m_texts;
    bool m_byTextBuilt = false;
    std::unordered_map<std::string, std::vector<size_t>> m_byText;
    std::vector<std::pair<size_t, size_t>> m_repeated;
};

} // namespace

bool CqVanduOleDbEngine::alignForUpdate(CqOleDbChangedRows* pUpdate,
                                        std::vector<const resbuf*>* pUpdatePartners, QRbl* pAppend,
                                        std::vector<const resbuf*>* pAppendPartners,
                                        const std::vector<rblist*>& localRows, const QRbl& columns,
                                        const std::vector<int>& localKeys,
                                        const ExternalRows& externalRows, bool* pReadFailed,
                                        const QRbl& externalColumns,
                                        const std::vector<int>& externalKeys, WriteCheck* pCheck) {
    pUpdatePartners->clear();
    pAppendPartners->clear();
    *pReadFailed = false;
    const int extCount = externalColumns.count();
    // Never written: the bookmark, and columns the source does not let us write (generated
    // ones) while others are writable. Auto-increment columns are not updated, but a value the
    // user gave them goes in with an appended row; only a missing one is generated.
    std::vector<bool> skipped(static_cast<size_t>(extCount));
    std::vector<bool> skippedOnUpdate(static_cast<size_t>(extCount));
    bool anyWritable = false;
    for (int j = 0; j < extCount; ++j)
        anyWritable =
            anyWritable || (codeValue(externalColumns.getatk(j), kFlags, 0) & kWritableFlags);
    for (int j = 0; j < extCount; ++j) {
        const QRb d = externalColumns.getatk(j);
        const long flags = codeValue(d, kFlags, 0);
        skipped[j] =
            (flags & DBCOLUMNFLAGS_ISBOOKMARK) || (anyWritable && !(flags & kWritableFlags));
        skippedOnUpdate[j] =
            skipped[j] || (d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement)));
    }
    std::vector<int> extToLocal;
    std::vector<int> localToExt;
    const int outgoing = MatchColumns(&localToExt, columns, externalColumns, 0);
    const int incoming = MatchColumns(&extToLocal, externalColumns, columns, 0);
    if (outgoing != incoming) {
        PrintError(
            printed("Column Mapping is Ambiguous (%d outgoing, %d incoming).", outgoing, incoming)
                .c_str());
        return false;
    }
    WriteCheck* check = pCheck && pCheck->prepare(columns, externalColumns, extToLocal, localKeys)
                            ? pCheck
                            : nullptr;

    // The comparison settings of the table operations describe this pairing (and stay so).
    CqVanduRblUtil::compareClear();
    CqVanduRblUtil::bcompareCaseSensitive = m_bcompareCaseSensitive;
    CqVanduRblUtil::aicompareCol = localKeys;
    const bool byKey = !externalKeys.empty();
    std::optional<LocalKeyIndex> index;
    if (byKey) index.emplace(localRows, localKeys, m_bcompareCaseSensitive);
    std::vector<char> claimed(localRows.size(), 0);
    std::vector<bool> isExternalKey(static_cast<size_t>(extCount), false);
    for (int k : externalKeys)
        if (k >= 0 && k < extCount) isExternalKey[static_cast<size_t>(k)] = true;
    int localCount = 0;
    for (int l : extToLocal)
        localCount = std::max(localCount, l + 1);

    // The cells of a paired row that differ from the external ones make the row to write at the
    // external row's position; a row without such cells costs no row at all.
    std::vector<const resbuf*> mine;
    std::vector<const resbuf*> theirs;
    std::vector<std::pair<int, const resbuf*>> writes; // (column, local cell) of one row
    CqOleDbChangedRows& updates = *pUpdate;
    // Columns in the same order on both sides (a grid read from the table) are compared by
    // walking the two rows side by side.
    bool sameOrder = localCount == extCount;
    for (int j = 0; j < extCount && sameOrder; ++j)
        sameOrder = extToLocal[j] == j;
    bool writeKeys = false; // a row read without a key is given one
    // Set while a row both sides changed is compared: per snapshot column, whether the grid
    // changed it (the table's own changes of the other cells stay).
    const std::vector<char>* gridChanged = nullptr;
    std::vector<int> snapshotColumnOf(static_cast<size_t>(extCount), -1);
    // Columns the grid added (also under the name of a column it removed): a cell left empty
    // there is no change.
    std::vector<char> addedColumn(static_cast<size_t>(extCount), 0);
    if (check) {
        for (size_t i = 0; i < check->shownExternalCells.size(); ++i)
            if (check->shownExternalCells[i] >= 0) // not dropped from the table
                snapshotColumnOf[static_cast<size_t>(check->shownExternalCells[i])] =
                    static_cast<int>(i);
        for (int j = 0; j < extCount; ++j) {
            const int l = extToLocal[static_cast<size_t>(j)];
            for (const std::vector<int>* cells : {&check->addedCells, &check->addedAgainCells})
                if (l >= 0 && std::find(cells->begin(), cells->end(), l) != cells->end())
                    addedColumn[static_cast<size_t>(j)] = 1;
        }
    }
    auto compareCell = [&](int j, const resbuf* m, const resbuf* t) {
        if (skippedOnUpdate[j] || (isExternalKey[j] && !writeKeys)) return;
        const int inRecord = snapshotColumnOf[static_cast<size_t>(j)];
        if (gridChanged && inRecord >= 0 && !(*gridChanged)[static_cast<size_t>(inRecord)]) return;
        // A cell the grid changed in a row overwritten is written even where the table holds
        // its value already: another session may change it again before this write locks the
        // row, and the grid's change is to be in the table after the write.
        const bool overwritten = gridChanged && inRecord >= 0;
        if (!m || (!overwritten && t && rbeq(m, t, false, false))) return;
        if (addedColumn[static_cast<size_t>(j)] && WriteCheck::isEmptyCell(m)) return;
        writes.emplace_back(j, m);
    };
    auto compare = [&](size_t e, const resbuf* external, const resbuf* partnerRow) {
        writes.clear();
        if (sameOrder) {
            const resbuf* m = partnerRow;
            const resbuf* t = external;
            for (int j = 0; j < extCount; ++j) {
                compareCell(j, m, t);
                if (m) m = m->rbnext;
                if (t) t = t->rbnext;
            }
        } else {
            cellsOf(partnerRow, static_cast<size_t>(localCount), &mine);
            cellsOf(external, static_cast<size_t>(extCount), &theirs);
            for (int j = 0; j < extCount; ++j)
                if (extToLocal[j] >= 0) compareCell(j, mine[extToLocal[j]], theirs[j]);
        }
        if (writes.empty()) return;
        // The grid's cells themselves: a copy of each would be made while the external row is
        // read into an arena, and hold the arena's blocks after the rows read are let go.
        updates.add(e, writes.data(), writes.size());
        if (pCheck) pCheck->keepKey(e, external, externalKeys);
    };

    // A paired row is written when the user changed it, and then only while the table still
    // holds it as it was read (the check's judgePaired).
    auto pairRows = [&](size_t e, const resbuf* external, size_t partner) {
        if (pCheck) pCheck->anyPaired = true;
        if (!check) {
            compare(e, external, localRows[partner]->rb);
            return;
        }
        const resbuf* local = localRows[partner]->rb;
        std::optional<WriteCheck::PairedRow> verdict = check->judgePaired(
            e, external, local, partner, externalKeys, localKeys, columns, byKey);
        if (!verdict) return;
        const std::optional<std::uint64_t>& key = verdict->key;
        const std::uint64_t mine = verdict->digest;
        gridChanged = verdict->gridChanged ? &*verdict->gridChanged : nullptr;
        const size_t before = updates.size();
        compare(e, external, local);
        gridChanged = nullptr;
        if (updates.size() != before && key) check->noteWritten(*key, mine, local, external);
    };

    // Partners: by key (exact matches first, then keys held in another kind locally) or by
    // position; a row with a NULL in its key cannot be told from another and pairs with none.
    // The external rows are compared as they are read and then let go; only those without an
    // exact match are kept for the later passes.
    //
    // The table holds about as many rows as the grid (a narrowed write-back reads about as many
    // as it has), and no more of them are written than the grid holds: room for that many at
    // once, so that the lists do not leave the memory they grew out of behind them (room not
    // filled is address space only).
    std::vector<size_t> partners;
    partners.reserve(localRows.size());
    updates.reserve(localRows.size());
    if (check) check->written.reserve(localRows.size());
    std::vector<std::pair<size_t, QRb>> unmatched;
    const bool read = externalRows([&](QRb& external) {
        const size_t e = partners.size();
        size_t partner = LocalKeyIndex::kNone;
        if (byKey)
            partner = index->find(external.getrb(), externalKeys);
        else if (e < localRows.size())
            partner = e;
        partners.push_back(partner);
        if (partner != LocalKeyIndex::kNone) {
            claimed[partner] = 1;
            prefetchRowsAfter(localRows, partner);
            pairRows(e, external.getrb(), partner);
        } else {
            unmatched.emplace_back(e, std::move(external));
        }
    });
    if (!read) {
        *pReadFailed = true;
        return false;
    }
    for (const auto& [e, external] : unmatched) {
        if (!byKey) break;
        partners[e] = index->findByText(external.getrb(), externalKeys, claimed);
        if (partners[e] != LocalKeyIndex::kNone) claimed[partners[e]] = 1;
    }
    const size_t exactUpdates = updates.size();
    for (const auto& [e, external] : unmatched)
        if (partners[e] != LocalKeyIndex::kNone) pairRows(e, external.getrb(), partners[e]);
    if (pCheck) judgeUnclaimed(pCheck, check, unmatched, partners, externalKeys, byKey);
    const size_t laterUpdates = updates.size();
    size_t settled = 0;
    if (check && byKey)
        pairKeylessRows(check, localRows, &claimed, &settled, &partners, columns, localKeys,
                        [&](size_t e, const resbuf* external, size_t partner) {
                            pCheck->anyPaired = true;
                            const resbuf* local = localRows[partner]->rb;
                            writeKeys = true;
                            const size_t before = updates.size();
                            compare(e, external, local);
                            writeKeys = false;
                            if (updates.size() == before) return;
                            if (const auto key = check->keyOf(local, localKeys, partner))
                                check->noteWritten(*key, check->localDigest(local), local,
                                                   external);
                        });
    // The rows paired in the later passes go in among the others, by position.
    updates.orderByPosition(exactUpdates, laterUpdates);

    if (byKey) {
        for (const auto& [i, first] : index->repeated()) {
            if (claimed[first] || claimed[i]) {
                PrintError(printed("Duplicate Key at row %d.",
                                   pCheck ? pCheck->shown(i) : static_cast<int>(i) + 1)
                               .c_str());
                return false;
            }
        }
    }
    // The pairing is made: its index and the partners by number go before the partners by
    // address come, each as long as the table.
    index.reset();
    pUpdatePartners->reserve(partners.size());
    for (size_t partner : partners)
        pUpdatePartners->push_back(partner == LocalKeyIndex::kNone ? nullptr
                                                                   : localRows[partner]->rb);
    partners = {};

    // Unpaired local rows are appended, except rows the table no longer holds that the user did
    // not change (deleted by someone else: they stay deleted) and rows whose NULL key leaves
    // open which row of the table they were read as.
    if (pCheck &&
        !settleUnpaired(&claimed, &settled, pCheck, check, localRows, columns, localKeys, byKey))
        return false;
    for (size_t i = 0; i < localRows.size(); ++i) {
        if (claimed[i]) continue;
        const resbuf* local = localRows[i]->rb;
        resbuf* row = blankRow(extCount);
        cellsOf(local, static_cast<size_t>(localCount), &mine);
        resbuf* out = row;
        for (int j = 0; j < extCount; ++j, out = out->rbnext) {
            const int l = extToLocal[j];
            if (l < 0 || skipped[j]) continue;
            if (const resbuf* m = mine[l]) rbcopyval(out, m, true);
        }
        pAppend->append(&row);
        pAppendPartners->push_back(local);
    }

    const size_t paired =
        static_cast<size_t>(std::count_if(pUpdatePartners->begin(), pUpdatePartners->end(),
                                          [](const resbuf* p) { return p != nullptr; }));
    if (paired + settled + pAppendPartners->size() != localRows.size()) {
        PrintError(("Values in Key Columns (" + keyNames(columns, localKeys) + ") are not unique.")
                       .c_str());
        return false;
    }
    return true;
}

namespace writeback {

bool matchColumnsAndKey(WriteRun* run, CqOleDbColumnInfo& external) {
    if (external.count() < 0) {
        PrintError("Could not retrieve (External) table data.");
        return false;
    }
    external.GetInfoRbl(&run->externalColumns);
    run->externalColumns.reset();
    // A narrowed write matches again what the whole write matched and said already.
    if (!Engine::chooseKeys(&run->localKeys, &run->externalKeys, run->columns, run->externalColumns,
                            run->flags, run->keyName, run->scope != nullptr)) {
        const char* kind = CqVanduPropDesc::Desc(Engine::m_apfdUpdateKey,
                                                 static_cast<int>(run->flags & Engine::eKeyMask));
        PrintError(("Could not identify key columns (" +
                    std::string(kind && *kind ? kind : "<Automatic>") + ").")
                       .c_str());
        if (!run->table)
            PrintError("This query's rows cannot be written back: it shows no key of its table, "
                       "so its rows cannot be found in the table. A query can be written back "
                       "only when all its columns come from one table and it shows that table's "
                       "key.");
        return false;
    }
    return true;
}

bool eachRowHasItsOwnChain(LocalRowNumbers* position) {
    if (const auto shared = position->firstShared()) {
        PrintError(printed("Rows %d and %d of the data share one value chain; nothing was "
                           "written.",
                           shared->first + 1, shared->second + 1)
                       .c_str());
        return false;
    }
    position->release();
    return true;
}

bool pairRows(const WriteRun& run, CqOleDbColumnInfo& external,
              const std::vector<rblist*>& localRows, WriteChanges* changes, WriteCheck* check) {
    // Appending everything pairs nothing: the rows are read (a source that cannot give them
    // still fails) and let go.
    // The rows' bookmarks are kept, so that each row written or deleted is the row that was
    // read, whatever other users delete meanwhile (without bookmarks rows are reached by their
    // position in the rowset).
    const bool pairNothing = run.pairsNothing();
    changes->bookmarks.reserve(localRows.size()); // one per table row, about as many as the grid's
    const Engine::ExternalRows externalRows = [&](const std::function<void(QRb&)>& take) {
        return qOleDbGetTableEach(
            external, run.rowset, nullptr, DB_NULL_HCHAPTER, run.atStart,
            [&](QRb& row) {
                if (!pairNothing) take(row);
            },
            &changes->bookmarks);
    };
    bool readFailed = false;
    if (!Engine::alignForUpdate(&changes->update, &changes->updatePartners, &changes->append,
                                &changes->appendPartners, localRows, run.columns, run.localKeys,
                                externalRows, &readFailed, run.externalColumns, run.externalKeys,
                                pairNothing ? nullptr : check)) {
        PrintError(readFailed ? "Could not retrieve (External) table data."
                              : "Table data could not be aligned for Update.");
        return false;
    }
    if (run.scope) check->deletedInGrid += static_cast<int>(run.scope->deletedInGrid);
    return true;
}

} // namespace writeback

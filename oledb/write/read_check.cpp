// The comparisons of a write with the grid's record of its read (see read_check.h): the table's
// unpaired rows that may go, the grid's unpaired rows that must not be appended, the rows read
// without a key, and the report of the conflicts found.
#include "oledb/write/read_check.h"

#include "oledb/write/row_pairing.h"

#include "platform/fw/message_box.h"

#include <cstdint>
#include <utility>

using namespace writeback;

CqOleDbReadSnapshot CqVanduOleDbEngine::TakeReadSnapshot(const QRbl& rows, const QRbl& columns,
                                                         eUpdateFlag flags, const char* keyName) {
    std::vector<int> keys;
    std::vector<int> same;
    if (!(flags & (eUpdateAppendAll | eUpdateCreateTable)) &&
        !chooseKeys(&keys, &same, columns, columns, flags, keyName, true))
        keys.clear();
    return CqOleDbReadSnapshot::Take(rows, columns, keys);
}

namespace {

// The grid's data column (the bookmark aside) of this name, or -1.
int gridDataColumnNamed(const QRbl& columns, const std::string& name) {
    for (int l = 0; l < columns.count(); ++l) {
        const QRb d = columns.getatk(l);
        // A column without an ordinal (the list drops them after a removal) is one of the data.
        if (d.bfind(kOrdinal) && codeValue(d, kOrdinal, -1) < 1) continue;
        if (static_cast<std::string>(d.find(kName)) == name) return l;
    }
    return -1;
}

} // namespace

bool CqVanduOleDbEngine::WriteCheck::prepare(const QRbl& columns, const QRbl& externalColumns,
                                             const std::vector<int>& extToLocal,
                                             const std::vector<int>& localKeys, bool quiet) {
    usable = false;
    if (!snapshot) return false;
    auto PrintMessage = [quiet](const char* text, bool a, bool b, bool c) {
        if (!quiet) ::PrintMessage(text, a, b, c);
    };
    std::vector<std::string> keyNames;
    for (int k : localKeys)
        keyNames.push_back(k >= 0 ? static_cast<std::string>(columns.getatk(k).find(kName))
                                  : std::string());
    if (keyNames != snapshot->KeyNames()) {
        PrintMessage("Warning: the grid's record of the rows as they were read was made with "
                     "another key: rows changed in the table since then are overwritten. "
                     "Reload the grid to renew it.",
                     true, false, true);
        return false;
    }
    localCells.clear();
    externalCells.clear();
    shownExternalCells.clear();
    localColumnOf.clear();
    shownUnknown = false;
    // Columns set aside that the grid shows again as the table's (a removal undone where the
    // record did not follow) are its own again: the rows are checked by every column.
    aside = snapshot->AsideColumnNames();
    const bool allBack = std::all_of(aside.begin(), aside.end(), [&](const std::string& name) {
        for (int l = 0; l < columns.count(); ++l) {
            const QRb d = columns.getatk(l);
            if (codeValue(d, kOrdinal, -1) >= 1 && static_cast<std::string>(d.find(kName)) == name)
                return true;
        }
        return false;
    });
    if (allBack) aside.clear();
    recordShown.clear();
    droppedColumns = droppedShown = false;
    droppedTyped.clear();
    for (const std::string& name : snapshot->ColumnNames()) {
        int j = -1;
        for (int c = 0; c < externalColumns.count() && j < 0; ++c)
            if (static_cast<std::string>(externalColumns.getatk(c).find(kName)) == name) j = c;
        // A column dropped from the table since the read (j < 0) is checked no more; the
        // table's other columns are, and the grid's rows by every column it shows.
        const bool setAside = std::find(aside.begin(), aside.end(), name) != aside.end();
        const int l =
            j >= 0 ? extToLocal[static_cast<size_t>(j)] : gridDataColumnNamed(columns, name);
        externalCells.push_back(j);
        recordShown.push_back(0);
        if (j < 0) droppedColumns = true;
        // A column the grid no longer shows is still the table's: its cells are checked on the
        // table's side, and the grid's rows by the record's digests over the columns it shows.
        if (setAside) continue;
        if (l < 0) { // removed from the grid before its record could set the column aside
            shownUnknown = true;
            continue;
        }
        if (j < 0) droppedShown = true;
        recordShown.back() = 1;
        localCells.push_back(l);
        shownExternalCells.push_back(j);
        localColumnOf.push_back(externalCells.size() - 1);
    }
    asideColumns = shownExternalCells.size() != externalCells.size();
    findAddedColumns(externalColumns, extToLocal);
    madeDigests = scope && scope->digestCells == localCells ? &scope->digests : nullptr;
    usable = true;
    return true;
}

void CqVanduOleDbEngine::WriteCheck::findAddedColumns(const QRbl& externalColumns,
                                                      const std::vector<int>& extToLocal) {
    addedCells.clear();
    addedNames.clear();
    addedAgainCells.clear();
    recordLocal.assign(externalCells.size(), -1);
    for (size_t s = 0; s < localCells.size(); ++s)
        recordLocal[localColumnOf[s]] = localCells[s];
    const std::vector<std::string>& read = snapshot->ColumnNames();
    for (int j = 0; j < externalColumns.count(); ++j) {
        const int l = extToLocal[static_cast<size_t>(j)];
        const QRb d = externalColumns.getatk(j);
        if (l < 0 || codeValue(d, kOrdinal, -1) == 0) continue; // unmapped, the bookmark
        const std::string name = static_cast<std::string>(d.find(kName));
        // A column set aside and added to the grid again is a new column of the grid's.
        if (std::find(read.begin(), read.end(), name) != read.end()) {
            if (std::find(aside.begin(), aside.end(), name) != aside.end()) {
                addedAgainCells.push_back(l);
                const size_t at =
                    static_cast<size_t>(std::find(externalCells.begin(), externalCells.end(), j) -
                                        externalCells.begin());
                if (at < recordLocal.size()) recordLocal[at] = l;
            }
            continue;
        }
        addedCells.push_back(l);
        addedNames.push_back(name);
    }
}

std::vector<const resbuf*>
CqVanduOleDbEngine::WriteCheck::recordCellsOf(const resbuf* local, const resbuf* external) const {
    std::vector<const resbuf*> cells;
    cells.reserve(externalCells.size() + addedCells.size());
    for (size_t i = 0; i < externalCells.size(); ++i) {
        const resbuf* mine = recordLocal[i] >= 0 ? rbfindnth(local, recordLocal[i]) : nullptr;
        if (recordShown[i] || !isEmptyCell(mine))
            cells.push_back(mine);
        else
            cells.push_back(external ? rbfindnth(external, externalCells[i]) : nullptr);
    }
    for (int l : addedCells)
        cells.push_back(rbfindnth(local, l));
    return cells;
}

std::uint64_t CqVanduOleDbEngine::WriteCheck::recordDigest(const resbuf* local,
                                                           const resbuf* external) const {
    return CqOleDbReadSnapshot::CellsDigest(recordCellsOf(local, external));
}

const CqOleDbReadSnapshot::CellMark*
CqVanduOleDbEngine::WriteCheck::recordMarks(const resbuf* local, const resbuf* external) const {
    marksMade.clear();
    for (const resbuf* cell : recordCellsOf(local, external))
        marksMade.push_back(CqOleDbReadSnapshot::MarkOf(cell));
    return marksMade.data();
}

std::optional<std::vector<char>>
CqVanduOleDbEngine::WriteCheck::cellsTheGridChanged(const resbuf* local, const resbuf* external,
                                                    std::uint64_t read,
                                                    const std::optional<std::uint64_t>& key) const {
    const size_t n = localCells.size();
    std::vector<const resbuf*> mine(n), theirs(n);
    std::vector<size_t> differing;
    for (size_t i = 0; i < n; ++i) {
        mine[i] = rbfindnth(local, localCells[i]);
        theirs[i] = shownExternalCells[i] >= 0 ? rbfindnth(external, shownExternalCells[i])
                                               : mine[i]; // dropped from the table
        if (CqOleDbReadSnapshot::CellsDigest({mine[i]}) !=
            CqOleDbReadSnapshot::CellsDigest({theirs[i]}))
            differing.push_back(i);
    }
    // Past a dozen differing cells the mixes cost too much; the cells' marks decide alone then.
    constexpr size_t kMostTried = 12; // 4096 mixes
    const std::uint32_t mixes =
        differing.size() > kMostTried ? 0 : std::uint32_t(1) << differing.size();
    std::vector<const resbuf*> mix = mine;
    for (std::uint32_t taken = 0; taken < mixes; ++taken) {
        for (size_t b = 0; b < differing.size(); ++b)
            mix[differing[b]] = (taken >> b) & 1 ? theirs[differing[b]] : mine[differing[b]];
        if (CqOleDbReadSnapshot::CellsDigest(mix) != read) continue;
        std::vector<char> changed(n, 0);
        for (size_t b = 0; b < differing.size(); ++b)
            changed[differing[b]] = static_cast<char>((taken >> b) & 1);
        return changed;
    }
    const CqOleDbReadSnapshot::CellMark* marks = key ? snapshot->CellMarksOf(*key) : nullptr;
    if (!marks) return std::nullopt;
    std::vector<char> changed(n, 0);
    for (size_t i = 0; i < n; ++i)
        changed[i] = CqOleDbReadSnapshot::MarkOf(mine[i]) != marks[localColumnOf[i]];
    return changed;
}

bool CqVanduOleDbEngine::WriteCheck::newValues(const resbuf* local) const {
    return std::any_of(addedCells.begin(), addedCells.end(),
                       [local](int l) { return !isEmptyCell(rbfindnth(local, l)); });
}

bool CqVanduOleDbEngine::WriteCheck::isShown(size_t i) const {
    return recordShown[i] != 0;
}

bool CqVanduOleDbEngine::WriteCheck::addedAgainHeld(const resbuf* local,
                                                    const resbuf* external) const {
    for (size_t i = 0; i < externalCells.size(); ++i) {
        if (isShown(i) || recordLocal[i] < 0) continue;
        const resbuf* mine = rbfindnth(local, recordLocal[i]);
        if (!isEmptyCell(mine) &&
            CqOleDbReadSnapshot::CellsDigest({mine}) !=
                CqOleDbReadSnapshot::CellsDigest({rbfindnth(external, externalCells[i])}))
            return false;
    }
    return true;
}

bool CqVanduOleDbEngine::WriteCheck::asideAsRead(const resbuf* local, const resbuf* external,
                                                 std::uint64_t key) const {
    if (!asideColumns) return true;
    const CqOleDbReadSnapshot::CellMark* marks = snapshot->CellMarksOf(key);
    if (!marks) return false; // not known: taken for changed
    for (size_t i = 0; i < externalCells.size(); ++i) {
        if (isShown(i) || externalCells[i] < 0) continue; // dropped: no longer checked
        // A column added again that holds the table's value: the same change on both sides.
        if (recordLocal[i] >= 0 && !isEmptyCell(rbfindnth(local, recordLocal[i]))) continue;
        if (CqOleDbReadSnapshot::MarkOf(rbfindnth(external, externalCells[i])) != marks[i])
            return false;
    }
    return true;
}

std::uint64_t CqVanduOleDbEngine::WriteCheck::tableDigest(const resbuf* external,
                                                          const resbuf* local) const {
    if (!droppedColumns) return externalDigest(external);
    std::vector<const resbuf*> cells;
    cells.reserve(externalCells.size());
    for (size_t i = 0; i < externalCells.size(); ++i)
        cells.push_back(externalCells[i] >= 0 ? rbfindnth(external, externalCells[i])
                        : recordLocal[i] >= 0 ? rbfindnth(local, recordLocal[i])
                                              : nullptr);
    return CqOleDbReadSnapshot::CellsDigest(cells);
}

std::uint64_t CqVanduOleDbEngine::WriteCheck::tableShownDigest(const resbuf* external,
                                                               const resbuf* local) const {
    if (!droppedShown) return shownExternalDigest(external);
    std::vector<const resbuf*> cells;
    cells.reserve(localCells.size());
    for (size_t s = 0; s < localCells.size(); ++s)
        cells.push_back(shownExternalCells[s] >= 0 ? rbfindnth(external, shownExternalCells[s])
                                                   : rbfindnth(local, localCells[s]));
    return CqOleDbReadSnapshot::CellsDigest(cells);
}

bool CqVanduOleDbEngine::WriteCheck::marksAsRead(const resbuf* external, std::uint64_t key,
                                                 bool asideOnly) const {
    const CqOleDbReadSnapshot::CellMark* marks = snapshot->CellMarksOf(key);
    if (!marks) return false; // not known: taken for changed
    for (size_t i = 0; i < externalCells.size(); ++i) {
        if (externalCells[i] < 0 || (asideOnly && isShown(i))) continue;
        if (CqOleDbReadSnapshot::MarkOf(rbfindnth(external, externalCells[i])) != marks[i])
            return false;
    }
    return true;
}

bool CqVanduOleDbEngine::WriteCheck::tableAsRead(const resbuf* external, const resbuf* local,
                                                 const std::optional<std::uint64_t>& key,
                                                 std::uint64_t read) const {
    if (read == kNoDigest) return false;
    if (!droppedColumns) return read == externalDigest(external);
    // The grid's cells of the dropped columns it shows stand in for the table's: exact while
    // the grid left them as read (a value typed there is told apart before).
    const bool standIns = local || !droppedShown;
    if (standIns && !asideColumns) return read == tableDigest(external, local);
    // Columns set aside (a dropped one among them): the digest over the columns the grid shows,
    // and the marks of the columns set aside that the table still holds.
    if (standIns && key) {
        const std::uint64_t shown = readShownOf(key);
        if (shown != kNoDigest)
            return shown == tableShownDigest(external, local) && marksAsRead(external, *key, true);
    }
    // No digest leaves the dropped columns out: the marks of every column the table holds.
    return key && marksAsRead(external, *key, false);
}

std::optional<std::vector<std::string>>
CqVanduOleDbEngine::WriteCheck::typedIntoDropped(const resbuf* local,
                                                 const std::optional<std::uint64_t>& key) const {
    std::vector<std::string> typed;
    if (!droppedShown) return typed;
    const CqOleDbReadSnapshot::CellMark* marks = key ? snapshot->CellMarksOf(*key) : nullptr;
    if (!marks) return std::nullopt;
    for (size_t i = 0; i < externalCells.size(); ++i)
        if (externalCells[i] < 0 && isShown(i) &&
            CqOleDbReadSnapshot::MarkOf(rbfindnth(local, recordLocal[i])) != marks[i])
            typed.push_back(snapshot->ColumnNames()[i]);
    return typed;
}

bool CqVanduOleDbEngine::WriteCheck::readAtAnotherPlace(std::uint64_t row, size_t place) {
    if (readRows.empty())
        for (size_t p = 0; p < snapshot->Places(); ++p)
            readRows.emplace(snapshot->RowAt(p), p);
    const auto [first, last] = readRows.equal_range(row);
    return std::any_of(first, last, [place](const auto& read) { return read.second != place; });
}

bool CqVanduOleDbEngine::WriteCheck::holdsRecordCells(
    const resbuf* local, const resbuf* external, std::uint64_t mine,
    const std::optional<std::uint64_t>& key) const {
    const std::uint64_t theirsShown =
        asideColumns ? tableShownDigest(external, local) : tableDigest(external, local);
    return theirsShown == mine && addedAgainHeld(local, external) &&
           (shownUnknown || !key || asideAsRead(local, external, *key));
}

std::optional<CqVanduOleDbEngine::WriteCheck::PairedRow>
CqVanduOleDbEngine::WriteCheck::judgePaired(size_t e, const resbuf* external, const resbuf* local,
                                            size_t partner, const std::vector<int>& externalKeys,
                                            const std::vector<int>& localKeys, const QRbl& columns,
                                            bool byKey) {
    const std::optional<std::uint64_t> key = keyOf(external, externalKeys, e);
    // The row's digest as read, over every column and over those the grid shows; no row digests
    // to kNoDigest, the value of a row not read (or of a row the grid changed before columns
    // were set aside).
    const std::uint64_t read =
        (key ? snapshot->RowOf(*key) : std::nullopt).value_or(WriteCheck::kNoDigest);
    const std::uint64_t readShown = readShownOf(key, read);
    const std::uint64_t mine = localDigest(local, partner);
    // A value in a column added in the grid changes a row that is otherwise as read.
    const bool added = hasAddedValues(local);
    if (readShown == mine && !added) return std::nullopt; // untouched
    // A value typed into a column dropped from the table cannot be written: the write is
    // refused, so that the grid's value is not taken for written.
    if (const auto typed = typedIntoDropped(local, key);
        read != kNoDigest && (!typed || !typed->empty())) {
        const std::string label = keyLabel(local, localKeys, columns);
        if (typed) {
            for (const std::string& name : *typed)
                droppedTyped.push_back(
                    writeback::printed("Row %d", shown(partner)) +
                    (label.empty() ? "" : " (" + label + ")") + ": " + name +
                    ": the column was dropped from the table since the grid read it, so the "
                    "value typed into it cannot be written.");
            return std::nullopt;
        }
        // No marks tell it: a row whose dropped cells may have been typed into is written only
        // while it is as read in every other column.
        if (!tableAsRead(external, local, key, read)) {
            conflict(partner, "changed in the table since it was read.", label);
            return std::nullopt;
        }
    }
    const std::uint64_t theirs = tableDigest(external, local);
    const std::uint64_t theirsShown = asideColumns ? tableShownDigest(external, local) : theirs;
    // Whether the table holds the row as read, in every column it still has.
    const bool asRead = droppedColumns ? tableAsRead(external, local, key, read)
                                       : read != kNoDigest && read == theirs;
    if (theirsShown == mine && !newValues(local) && addedAgainHeld(local, external)) {
        // The table holds the grid's row already, in the columns the grid shows: a row the grid
        // changed is checked by the columns set aside too, which another user may have changed.
        if (key && !shownUnknown && !asideAsRead(local, external, *key)) {
            // By place, a row another place was read with that holds the grid's cells of this
            // one is the table's rows moved (PostgreSQL writes an updated row anew at the end),
            // not this row changed: every later place would pair with another row.
            if (!byKey && readAtAnotherPlace(theirs, e)) {
                reordered = true;
                return std::nullopt;
            }
            if (!overwrite) {
                conflict(partner, "changed in the table since it was read.",
                         keyLabel(local, localKeys, columns));
                return std::nullopt;
            }
        }
        if (key) noteWritten(*key, mine, local, external);
        return std::nullopt;
    }
    if (!byKey && !asRead && readAtAnotherPlace(theirs, e)) {
        reordered = true;
        return std::nullopt;
    }
    // A row the table holds as the grid does in every column of the record is no conflict: else
    // the row is checked against the record.
    if (!overwrite && !holdsRecordCells(local, external, mine, key)) {
        if (read == WriteCheck::kNoDigest) {
            conflict(partner, "the table holds a row of its key that the grid did not read.",
                     keyLabel(local, localKeys, columns));
            return std::nullopt;
        }
        if (!asRead) {
            conflict(partner, "changed in the table since it was read.",
                     keyLabel(local, localKeys, columns));
            return std::nullopt;
        }
    }
    // Overwriting a row the table changed too writes only the cells the grid changed.
    PairedRow row{key, mine, std::nullopt};
    if (overwrite && read != WriteCheck::kNoDigest && !asRead && readShown != WriteCheck::kNoDigest)
        row.gridChanged = cellsTheGridChanged(local, external, readShown, key);
    return row;
}

void CqVanduOleDbEngine::WriteCheck::noteDeletable(size_t e, const resbuf* external,
                                                   const std::vector<int>& keys) {
    if (keys.empty() || deletableKeys.size() >= kDeletableKeysKept) return;
    std::vector<std::string> cells;
    for (int k : keys)
        cells.push_back(writeback::keyText(external, std::vector<int>{k}));
    deletableKeys.emplace_back(e, std::move(cells));
}

namespace writeback {

void judgeUnclaimed(WriteCheck* all, WriteCheck* check,
                    const std::vector<std::pair<size_t, QRb>>& unmatched,
                    const std::vector<size_t>& partners, const std::vector<int>& externalKeys,
                    bool byKey) {
    // Only rows left unpaired may go: a write that paired every row of the table keeps no entry
    // per row (a million rows' entries would stand beside the rows to write).
    const size_t entries = unmatched.empty() ? 0 : partners.size();
    all->deletable.assign(entries, 0);
    all->externalKeyOf.assign(entries, 0);
    for (const auto& [e, external] : unmatched) {
        if (partners[e] != IntegerKeyIndex::kNone) continue;
        const resbuf* ext = external.getrb();
        const bool keyless = byKey && !CqOleDbReadSnapshot::KeyDigest(ext, externalKeys);
        if (keyless) ++all->externalKeyless;
        if (!check) {
            if (!keyless) {
                all->deletable[e] = 1;
                all->noteDeletable(e, ext, externalKeys);
                all->keepKey(e, ext, externalKeys);
                ++all->deletedInGrid;
            }
            continue;
        }
        if (keyless) { // settled by pairKeylessRows
            check->keylessInTable.push_back({e, ext, check->externalDigest(ext)});
            continue;
        }
        const std::optional<std::uint64_t> key = check->keyOf(ext, externalKeys, e);
        const std::optional<std::uint64_t> read = key ? check->snapshot->RowOf(*key) : std::nullopt;
        if (!read) continue;
        ++check->deletedInGrid;
        if (check->overwrite || check->tableAsRead(ext, nullptr, key, *read)) {
            check->deletable[e] = 1;
            check->noteDeletable(e, ext, externalKeys);
            check->externalKeyOf[e] = *key;
            check->keepKey(e, ext, externalKeys);
        } else {
            check->keptChanged.push_back(
                "The row of key " + (byKey ? keyText(ext, externalKeys) : std::to_string(e + 1)) +
                ", deleted in the grid, changed in the table since it was read: it was kept.");
        }
    }
}

// Settles the unpaired local rows that must not be appended (claimed, and counted in *settled):
// rows read that the table no longer holds stay deleted when the user left them as read, and are
// named as conflicts when the user changed them (a value in an added column too), or appended
// again under the overwrite option. A row with a NULL in its key is appended only
// when no row read with such a key is unaccounted for (without a snapshot: when the table holds
// no such row); otherwise the write is refused, for it cannot say which row of the table the
// grid's row is.
bool settleUnpaired(std::vector<char>* claimed, size_t* settled, WriteCheck* all, WriteCheck* check,
                    const std::vector<rblist*>& localRows, const QRbl& columns,
                    const std::vector<int>& localKeys, bool byKey) {
    auto refuse = [&](size_t i) {
        const std::string text =
            printed("Row %d has no value in its key (", all->shown(i)) +
            keyNames(columns, localKeys) +
            "): it cannot be told from other rows of the table. Nothing was written.";
        PrintError(text.c_str());
        return false;
    };
    std::vector<size_t> pendingKeyless;
    auto settle = [&](size_t i) {
        (*claimed)[i] = 1;
        ++*settled;
    };
    for (size_t i = 0; i < localRows.size(); ++i) {
        if ((*claimed)[i]) continue;
        const resbuf* local = localRows[i]->rb;
        if (!check) {
            if (byKey && !CqOleDbReadSnapshot::KeyDigest(local, localKeys))
                pendingKeyless.push_back(i);
            continue;
        }
        if (const std::optional<std::uint64_t> key = check->keyOf(local, localKeys, i)) {
            const std::optional<std::uint64_t> read = check->snapshot->RowOf(*key);
            if (!read) continue; // a new row
            // A value in a column added in the grid changes a row that is otherwise as read.
            const bool changed = check->readShownOf(key) != check->localDigest(local, i) ||
                                 check->hasAddedValues(local);
            if (changed && check->overwrite) continue; // the grid's row is written back
            if (changed)
                check->conflict(i, "deleted from the table since it was read.",
                                keyLabel(local, localKeys, columns));
            settle(i);
            continue;
        }
        pendingKeyless.push_back(i); // not as read: pairKeylessRows left it
    }
    // Rows new in the grid (a generated key not yet given) are appended; a row that may be one
    // the table holds with a NULL key is not.
    if (pendingKeyless.empty()) return true;
    if (!check) return all->externalKeyless == 0 || refuse(pendingKeyless.front());
    return check->keylessLeft == 0 || refuse(pendingKeyless.front());
}

// The rows read with a NULL in their key, which only their cells tell apart. A grid row that
// holds one as read is that row. A grid row that now has a key and otherwise holds one's cells
// as read is that row given a key: it is written over the table's row of those cells. A row
// read that the grid no longer holds goes with the other unmatched rows. Both happen only where
// the read and the table each hold exactly one row of those cells; otherwise the table's row is
// kept, named (keptKeyless), and nothing is written, so that the grid and the table never differ
// without a word. `keyRow` writes a grid row over a table row, its key too.
void pairKeylessRows(WriteCheck* check, const std::vector<rblist*>& localRows,
                     std::vector<char>* claimed, size_t* settled, std::vector<size_t>* partners,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::function<void(size_t, const resbuf*, size_t)>& keyRow) {
    std::unordered_map<std::uint64_t, int> read; // digest: rows read
    for (std::uint64_t row : check->snapshot->KeylessRows())
        ++read[row];
    if (read.empty()) return;
    std::unordered_map<std::uint64_t, int> left = read; // not yet found in the grid
    auto settle = [&](size_t i) {
        (*claimed)[i] = 1;
        ++*settled;
    };
    for (size_t i = 0; i < localRows.size(); ++i) {
        const resbuf* local = localRows[i]->rb;
        if ((*claimed)[i] || CqOleDbReadSnapshot::KeyDigest(local, localKeys)) continue;
        auto it = left.find(check->localDigest(local, i));
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        settle(i);
    }
    // A key given to a row read without one: the row's cells with its key cells taken for NULL
    // are a row read. A row whose key was read is not one.
    const bool keyRead = std::any_of(localKeys.begin(), localKeys.end(), [&](int k) {
        return std::find(check->localCells.begin(), check->localCells.end(), k) !=
               check->localCells.end();
    });
    std::unordered_map<std::uint64_t, std::vector<size_t>> keyed; // digest as read: grid rows
    for (size_t i = 0; i < localRows.size() && keyRead; ++i) {
        const resbuf* local = localRows[i]->rb;
        if ((*claimed)[i]) continue;
        const std::optional<std::uint64_t> key = CqOleDbReadSnapshot::KeyDigest(local, localKeys);
        if (!key || check->snapshot->RowOf(*key)) continue;
        auto it = left.find(CqOleDbReadSnapshot::RowDigest(local, check->localCells, localKeys));
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        keyed[it->first].push_back(i);
    }
    std::unordered_map<std::uint64_t, std::vector<const WriteCheck::KeylessRow*>> table;
    for (const WriteCheck::KeylessRow& row : check->keylessInTable)
        table[row.digest].push_back(&row);
    const std::string keys = keyNames(columns, localKeys);
    auto keep = [&](int number) {
        check->keptKeyless.push_back(printed("Row %d has no value in its key (", number) + keys +
                                     "): it was kept in the table.");
    };
    // In the order read, so that the rows named and written are in a stable order.
    std::vector<std::uint64_t> digests;
    for (std::uint64_t row : check->snapshot->KeylessRows())
        if (std::find(digests.begin(), digests.end(), row) == digests.end()) digests.push_back(row);
    for (std::uint64_t digest : digests) {
        const std::vector<size_t>& given = keyed[digest];
        const int gone = left[digest];
        const std::vector<const WriteCheck::KeylessRow*>& holding = table[digest];
        if (given.empty() && gone == 0) continue;
        if (holding.empty()) { // deleted from the table since the read
            for (size_t i : given) {
                if (check->overwrite) continue; // appended
                check->conflict(i, "deleted from the table since it was read.");
                settle(i);
            }
            continue;
        }
        if (read[digest] == 1 && holding.size() == 1) {
            const WriteCheck::KeylessRow& row = *holding.front();
            if (!given.empty()) {
                (*partners)[row.external] = given.front();
                (*claimed)[given.front()] = 1;
                keyRow(row.external, row.row, given.front());
                check->keylessKeyed.push_back(digest);
            } else {
                check->deletable[row.external] = 1;
                check->keylessGone.emplace_back(row.external, digest);
                ++check->deletedInGrid;
            }
            continue;
        }
        for (size_t i : given) {
            keep(check->shown(i));
            settle(i);
        }
        if (!check->deleteUnmatched) {
            check->deletedInGrid += gone;
            continue;
        }
        for (size_t r = 0; r < holding.size() && r < static_cast<size_t>(gone); ++r)
            keep(static_cast<int>(holding[r]->external) + 1);
    }
    for (const auto& [digest, count] : left)
        check->keylessLeft += count;
}

// The rows that changed in the table since the grid read them, found before the first write:
// each is named, and nothing is written.
bool reportConflicts(const std::vector<std::string>& conflicts, bool overwriting) {
    if (conflicts.empty()) return true;
    for (const std::string& line : conflicts)
        PrintError(line.c_str());
    PrintError(("Nothing was written: " + RowsText(static_cast<long>(conflicts.size())) +
                " changed in the table since the grid read it. Reload the grid to see the "
                "table's rows" +
                (overwriting ? std::string(", and make the grid's changes again.")
                             : ", or check Overwrite Rows Changed in the Table (Update - "
                               "Advanced) to write the grid's."))
                   .c_str());
    return false;
}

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

void startCheck(WriteCheck* check, const WriteRun& run, KeptKeys* keys) {
    check->snapshot = run.snapshot;
    check->overwrite = run.flags & Engine::eUpdateOverwriteChanged;
    check->deleteUnmatched = run.flags & Engine::eUpdateDeleteUnmatched;
    check->scope = run.scope;
    check->keptKeys = keys;
}

bool writeMayGoAhead(WriteCheck& check, const WriteRun& run, const WriteChanges& changes) {
    if (!run.snapshot && check.anyPaired)
        PrintMessage("Warning: the grid has no record of its rows as they were read, so rows "
                     "changed in the table since then are overwritten. Reload the grid to keep "
                     "other users' changes.",
                     true, false, true);
    if (check.reordered) {
        PrintError("Nothing was written: the table holds its rows in another order than when the "
                   "grid read them, so a write by natural order would pair grid rows with the "
                   "wrong rows of the table. Reload the grid, or choose a key in the Data Link "
                   "dialog.");
        run.told();
        return false;
    }
    // Every conflict is known before the first write: a write with any writes nothing.
    if (run.flags & Engine::eUpdateDeleteUnmatched)
        check.conflicts.insert(check.conflicts.end(), check.keptChanged.begin(),
                               check.keptChanged.end());
    if (!check.keptKeyless.empty()) {
        for (const std::string& line : check.keptKeyless)
            PrintError(line.c_str());
        PrintError("Nothing was written: rows with no value in their key could not be told "
                   "from other rows of the table. Give them a key value, or reload the grid.");
        run.told();
        return false;
    }
    if (!check.droppedTyped.empty()) {
        for (const std::string& line : check.droppedTyped)
            PrintError(line.c_str());
        PrintError("Nothing was written: values typed into columns dropped from the table since "
                   "the grid read them cannot be written. Reload the grid to see the table's "
                   "columns, or remove those columns from the grid to write its other changes.");
        run.told();
        if (!check.conflicts.empty()) reportConflicts(check.conflicts, check.overwrite);
        return false;
    }
    if (!check.conflicts.empty()) {
        run.told();
        return reportConflicts(check.conflicts, check.overwrite);
    }
    // Rows paired by their place are the rows read only while the table still holds every row
    // read: after a row was deleted there, each later grid row would overwrite its neighbour.
    if (run.externalKeys.empty() && check.usable && check.overwrite &&
        changes.updatePartners.size() < run.snapshot->LiveRows()) {
        PrintError("Nothing was written: rows were deleted from the table since the grid read it, "
                   "so a write by natural order would pair grid rows with the wrong rows of the "
                   "table. Reload the grid, or choose a key in the Data Link dialog.");
        run.told();
        return false;
    }
    return true;
}

namespace {

// The keys of the first few rows marked to delete, with how many more there are:
// " (id 2, id 5, id 7 and 3 more)", " (a 1, b x; a 2, b y)"; empty without a key.
std::string markedKeys(const WriteChanges& changes, const WriteCheck& check, const WriteRun& run) {
    constexpr size_t kNamed = 3;
    std::vector<std::string> named;
    for (const auto& [e, cells] : check.deletableKeys) {
        if (named.size() == kNamed) break;
        if (e >= changes.marks.size() || !changes.marks[e]) continue;
        std::string key;
        for (size_t k = 0; k < cells.size() && k < run.externalKeys.size(); ++k) {
            const int column = run.externalKeys[k];
            if (column < 0 || column >= run.externalColumns.count()) return {};
            key += (key.empty() ? "" : ", ") +
                   static_cast<std::string>(run.externalColumns.getatk(column).find(kName)) + " " +
                   cells[k];
        }
        named.push_back(key);
    }
    if (named.empty()) return {};
    // A key of several columns holds commas itself: its rows are told apart by semicolons.
    const char* between = run.externalKeys.size() > 1 ? "; " : ", ";
    std::string text;
    for (const std::string& key : named)
        text += (text.empty() ? "" : between) + key;
    const long more = changes.marked - static_cast<long>(named.size());
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return " (" + text + ")";
}

} // namespace

bool markRowsToDelete(WriteChanges& changes, const WriteCheck& check, const WriteRun& run) {
    if (!(run.flags & Engine::eUpdateDeleteUnmatched)) return true;
    for (size_t e = 0; e < changes.updatePartners.size(); ++e) {
        const bool mark =
            !changes.updatePartners[e] && e < check.deletable.size() && check.deletable[e];
        changes.marks.push_back(mark);
        if (mark) ++changes.marked;
    }
    if (changes.marked > 0 && Engine::m_bAskBeforeDeleting) {
        const std::string named =
            run.table && *run.table ? run.table : queryTableOf(run.externalColumns);
        const std::string question =
            "Write Data will delete " + RowsText(changes.marked) + markedKeys(changes, check, run) +
            " of " + (named.empty() ? std::string("the query's table") : named) +
            " that are not in the grid (rows a filter removed count too). Delete them?";
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            PrintError("Nothing was written: the rows to delete were kept.");
            run.told();
            return false;
        }
    }
    return true;
}

// On PostgreSQL each row to change is locked in the write's transaction before it is
// written (odbc_rowset.cpp, and lockRowsToWrite), and written only while it still holds what
// the check saw: a change another session made since the check, or committed while this
// write waited for the row's lock, is a conflict, not overwritten, unless it left the row as the
// grid holds it. (A query's rowset checks
// the locked row against the cells the query showed itself.)
RowCheck lockedRowCheck(WriteCheck& check, const WriteRun& run, const WriteChanges& changes,
                        const LocalRowNumbers& position) {
    if (!(check.usable && !check.overwrite && run.table && isPostgresSource(run.ds))) return {};
    return [&check, &run, &changes, &position](size_t e, const resbuf* row) {
        const std::optional<std::uint64_t> key = check.keyOf(row, run.externalKeys, e);
        const std::optional<std::uint64_t> read = key ? run.snapshot->RowOf(*key) : std::nullopt;
        const resbuf* local =
            e < changes.updatePartners.size() ? changes.updatePartners[e] : nullptr;
        if (!read || check.tableAsRead(row, local, key, *read)) return true;
        // As before the write: a table row that holds the grid's row already in every column of
        // the record is no conflict, whatever the grid puts into the columns it added.
        if (local && check.holdsRecordCells(local, row, check.localDigest(local), key)) return true;
        if (local)
            check.conflict(static_cast<size_t>(position.of(local)),
                           "changed in the table since it was read.",
                           keyLabel(local, run.localKeys, run.columns));
        else
            check.conflicts.push_back(
                "The row of key " +
                (run.externalKeys.empty() ? std::to_string(e + 1)
                                          : keyText(row, run.externalKeys)) +
                ", deleted in the grid, changed in the table since it was read: it was kept.");
        return false;
    };
}

void recordWritten(const WriteCheck& check, const WriteRun& run, const WriteChanges& changes,
                   const LocalRowNumbers& position) {
    if (!check.usable) return;
    // Rows deleted and appended, for the snapshot.
    constexpr std::uint64_t kGone = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> recorded; // (key, digest or kGone)
    std::vector<std::uint64_t> keylessAppended;
    for (size_t e = 0; e < changes.marks.size(); ++e)
        if (changes.marks[e] && check.externalKeyOf[e] != 0)
            recorded.emplace_back(check.externalKeyOf[e], kGone);
    // Columns the write added to the table are the record's from now on.
    run.snapshot->AddColumns(check.addedNames);
    const std::vector<int> recordCells = check.recordCells();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shownOf; // (key, digest shown)
    std::vector<const resbuf*> appendedRows;
    for (const resbuf* local : changes.appendPartners) {
        const size_t at = static_cast<size_t>(position.of(local));
        const std::uint64_t digest = CqOleDbReadSnapshot::RowDigest(local, recordCells);
        if (const auto key = check.keyOf(local, run.localKeys, at)) {
            const std::uint64_t full = check.asideRecord(local, nullptr);
            recorded.emplace_back(*key, full != WriteCheck::kNoDigest ? full : digest);
            shownOf.emplace_back(*key, digest);
            appendedRows.push_back(local);
        } else {
            keylessAppended.push_back(digest);
        }
    }
    for (size_t i = 0; i < check.written.size(); ++i) {
        const WriteCheck::Written& row = check.written[i];
        const std::uint64_t shown =
            row.row ? CqOleDbReadSnapshot::RowDigest(row.row, recordCells) : row.digest;
        run.snapshot->SetRow(row.key, check.recordedDigestOf(i, shown), shown,
                             row.row ? check.recordedMarksOf(i, row.row) : nullptr);
    }
    size_t appended = 0;
    for (const auto& [key, digest] : recorded) {
        if (digest == kGone) {
            run.snapshot->EraseRow(key);
            continue;
        }
        run.snapshot->SetRow(key, digest, shownOf[appended].second,
                             check.recordMarks(appendedRows[appended], nullptr));
        ++appended;
    }
    for (std::uint64_t digest : keylessAppended)
        run.snapshot->AddKeylessRow(digest);
    for (std::uint64_t digest : check.keylessKeyed)
        run.snapshot->RemoveKeylessRow(digest);
    if (run.flags & Engine::eUpdateDeleteUnmatched)
        for (const auto& [e, digest] : check.keylessGone)
            if (e < changes.marks.size() && changes.marks[e])
                run.snapshot->RemoveKeylessRow(digest);
}

} // namespace writeback

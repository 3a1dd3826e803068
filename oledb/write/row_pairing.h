// The pairing of the grid's rows with the table's rows: by key (the key cells compared by kind
// and value, an integer key looked up by value, keys held in another kind paired by their texts)
// or by position. CqVanduOleDbEngine::alignForUpdate (row_pairing.cpp) makes the pairing and,
// per paired row, the cells to write; the read check decides which paired rows may be written.
#pragma once

#include "oledb/write/write_changes.h"
#include "oledb/write/write_common.h"

class CqOleDbColumnInfo;

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace writeback {

using WriteCheck = CqVanduOleDbEngine::WriteCheck;

// Open addressing from integer keys to the first local row that holds each key.
class IntegerKeyIndex {
public:
    explicit IntegerKeyIndex(size_t count) {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{0, kNone});
    }
    // The row already holding `key`, or kNone after recording `row` for it.
    size_t insert(std::int64_t key, size_t row) {
        Slot& s = slotOf(key);
        if (s.row != kNone) return s.row;
        s = Slot{key, row};
        return kNone;
    }
    size_t find(std::int64_t key) const {
        return const_cast<IntegerKeyIndex*>(this)->slotOf(key).row;
    }
    static constexpr size_t kNone = static_cast<size_t>(-1);

private:
    struct Slot {
        std::int64_t key;
        size_t row;
    };
    Slot& slotOf(std::int64_t key) {
        const size_t mask = m_slots.size() - 1;
        size_t at =
            static_cast<size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 17) &
            mask;
        while (m_slots[at].row != kNone && m_slots[at].key != key)
            at = (at + 1) & mask;
        return m_slots[at];
    }
    std::vector<Slot> m_slots;
};

// The key of a row: its key cells in order, each with its length so that ("a|b", "c") and
// ("a", "b|c") stay two keys. Rows with a NULL key cell have no key.
std::optional<std::string> rowKey(const resbuf* row, const std::vector<int>& columns,
                                  bool caseSensitive);

// The positions of the local rows by their value chains, for row numbers in messages, and the
// first row whose chain an earlier row holds. A hash of the chains' addresses: sorting them
// costs more than a million rows' write-back compares.
class LocalRowNumbers {
public:
    explicit LocalRowNumbers(const std::vector<rblist*>& rows) : m_rows(rows) { build(); }
    // The first row (in list order) whose chain an earlier row holds, with that earlier row.
    std::optional<std::pair<int, int>> firstShared() const { return m_shared; }
    // Lets the index go until a row's number is asked for again: a write-back of many rows
    // holds as much besides while it writes, and most need no row's number.
    void release() { m_index.reset(); }
    int of(const resbuf* chain) const {
        if (!m_index) build();
        const size_t at = m_index->find(addressOf(chain));
        return at == IntegerKeyIndex::kNone ? -1 : static_cast<int>(at);
    }

private:
    static std::int64_t addressOf(const resbuf* chain) {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(chain));
    }
    // Each chain stands for the first row that holds it.
    void build() const {
        m_index.emplace(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const size_t earlier = m_index->insert(addressOf(m_rows[i]->rb), i);
            if (earlier != IntegerKeyIndex::kNone && !m_shared)
                m_shared = std::make_pair(static_cast<int>(earlier), static_cast<int>(i));
        }
    }
    const std::vector<rblist*>& m_rows;
    mutable std::optional<IntegerKeyIndex> m_index;
    mutable std::optional<std::pair<int, int>> m_shared;
};

// Reads the table's columns from its rowset and chooses the key on either side; false, said why,
// where no key can be chosen.
bool matchColumnsAndKey(WriteRun* run, CqOleDbColumnInfo& external);
// Every row written must be a value chain of its own; false, said which, when two share one.
bool eachRowHasItsOwnChain(LocalRowNumbers* position);
// Pairs the grid's rows (all, or those a narrowed write holds) with the table's rows as they are
// read, and fills the changes: the cells of each paired row that differ, the rows to append. The
// check (null: none) records what the read says of each row.
bool pairRows(const WriteRun& run, CqOleDbColumnInfo& external,
              const std::vector<rblist*>& localRows, WriteChanges* changes, WriteCheck* check);

} // namespace writeback

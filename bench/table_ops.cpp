// Table operations against plain baselines in the same run: sorting 1,000,000 rows of 8 cells by
// a text and a numeric key column (two stable Sort passes, the minor key first) against
// std::stable_sort of the same keys in a vector of structs; and joining 200,000 rows onto
// 200,000 rows by one key against a hash join with std::unordered_map over the same keys.
#include "core/services/CqVanduAgentManager.h"
#include "core/tables/CqVanduRblUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSortRows = 1'000'000;
constexpr int kJoinRows = 200'000;
constexpr int kTextKey = 0;
constexpr int kNumberKey = 1;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string name(std::mt19937& rng, int distinct) {
    static const char* parts[] = {"North", "South", "East", "West", "Lake", "Hill", "Park", "Mill"};
    const unsigned n = rng() % static_cast<unsigned>(distinct);
    return std::string(parts[n % 8]) + parts[(n / 8) % 8] + "-" + std::to_string(n / 64);
}

// The sort keys of one row, as the baseline holds them.
struct SortKey {
    std::string text;
    double number;
    int row;
};

// Rows of 8 cells: the text key, the numeric key, then texts, reals and longs.
QRbl sortTable(std::vector<SortKey>& keys) {
    std::mt19937 rng(7);
    QRbl rows;
    keys.reserve(kSortRows);
    for (int i = 0; i < kSortRows; ++i) {
        std::string text = name(rng, 5000);
        double number = static_cast<double>(rng() % 1'000'000) / 100.0;
        QRb row(text);
        row.append(QRb(number));
        row.append(QRb("note " + std::to_string(i)));
        row.append(QRb(static_cast<int>(rng() % 100000)));
        row.append(QRb(static_cast<double>(rng()) / 7.0));
        row.append(QRb(name(rng, 300)));
        row.append(QRb(static_cast<int>(i)));
        row.append(QRb(static_cast<double>(i) * 0.5));
        rows.append(row);
        keys.push_back({std::move(text), number, i});
    }
    return rows;
}

double ratioSort() {
    std::vector<SortKey> keys;
    QRbl rows = sortTable(keys);

    auto t0 = std::chrono::steady_clock::now();
    CqVanduRblUtil::Sort(rows, kNumberKey, DBTYPE_R8, false, true, false);
    CqVanduRblUtil::Sort(rows, kTextKey, DBTYPE_STR, false, true, false);
    const double ours = seconds(t0);

    auto t1 = std::chrono::steady_clock::now();
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (int r = a.text.compare(b.text)) return r < 0;
        return a.number < b.number;
    });
    const double floor = seconds(t1);

    // Both orders must be the same rows (cell 6 holds the row's first position), or the figure
    // means nothing.
    rblist* node = rows.getrbl();
    for (const SortKey& k : keys) {
        if (static_cast<int>(QRb(node->rb).nth(6)) != k.row) {
            std::fprintf(stderr, "sort orders differ at row %d\n", k.row);
            return -1;
        }
        node = node->next;
    }
    return ours / floor;
}

// Destination and source of kJoinRows rows: a key, a value to update and a few more cells; half
// of the destination keys find a partner.
struct JoinTables {
    QRbl rows, columns, sourceRows, sourceColumns;
    std::vector<std::string> keys, sourceKeys, sourceValues, sourceNotes;
};

QRbl joinColumns(const std::vector<const char*>& labels) {
    QRbl columns;
    for (const char* label : labels) {
        QRb column;
        column.append(colcode::Label, label);
        columns.append(column);
    }
    return columns;
}

JoinTables joinTables() {
    std::mt19937 rng(11);
    JoinTables t;
    t.columns = joinColumns({"Key", "Value", "Count", "Note"});
    t.sourceColumns = joinColumns({"Note", "Key", "Value"});
    for (int i = 0; i < kJoinRows; ++i) {
        std::string key = "K" + std::to_string(rng() % (2 * kJoinRows));
        QRb row(key);
        row.append(QRb("old"));
        row.append(QRb(i));
        row.append(QRb(name(rng, 1000)));
        t.rows.append(row);
        t.keys.push_back(std::move(key));

        std::string sourceKey = "K" + std::to_string(2 * i);
        std::string value = "new " + std::to_string(i);
        std::string note = name(rng, 1000);
        QRb source(note);
        source.append(QRb(sourceKey));
        source.append(QRb(value));
        t.sourceRows.append(source);
        t.sourceKeys.push_back(std::move(sourceKey));
        t.sourceValues.push_back(std::move(value));
        t.sourceNotes.push_back(std::move(note));
    }
    return t;
}

void quiet(const char*, bool, bool, bool, bool) {}

double ratioJoin() {
    JoinTables t = joinTables();
    CqVanduAgentManager::Instance().pfnResults = &quiet;

    auto t0 = std::chrono::steady_clock::now();
    const bool ok = CqVanduRblUtil::Join(t.rows, t.columns, {0}, t.sourceRows, t.sourceColumns, {1},
                                         true, false, false, true, false);
    const double ours = seconds(t0);
    CqVanduAgentManager::Instance().pfnResults = nullptr;
    if (!ok) {
        std::fprintf(stderr, "join failed\n");
        return -1;
    }

    // The baseline pairs the same keys and copies the partner's value and note (the columns the
    // join updates), the first duplicate winning.
    std::vector<std::string> values(t.keys.size(), "old"), notes(t.keys.size());
    auto t1 = std::chrono::steady_clock::now();
    {
        // The index is dropped inside the timing, as Join drops its own.
        std::unordered_map<std::string, std::size_t> index;
        index.reserve(t.sourceKeys.size());
        for (std::size_t i = 0; i < t.sourceKeys.size(); ++i)
            index.emplace(t.sourceKeys[i], i);
        for (std::size_t d = 0; d < t.keys.size(); ++d) {
            auto it = index.find(t.keys[d]);
            if (it == index.end()) continue;
            values[d] = t.sourceValues[it->second];
            notes[d] = t.sourceNotes[it->second];
        }
    }
    const double floor = seconds(t1);

    rblist* node = t.rows.getrbl();
    for (const std::string& expected : values) {
        if (rbstring(node->rb->rbnext) != expected) {
            std::fprintf(stderr, "join results differ\n");
            return -1;
        }
        node = node->next;
    }
    return ours / floor;
}

} // namespace

int main() {
    const double join = ratioJoin();
    std::printf("RATIO join_200k_vs_hash_join %.3f goal 3.0\n", join);
    std::printf("RATIO sort_two_keys_1m_vs_stable_sort %.3f goal 3.0\n", ratioSort());
    return 0;
}

// Row comparison and the operations that order or thin out one row list: Sort, Collate (Group),
// Filter and Select. Keys are the texts of the key cells (rbstring); numbers are read from them
// independent of the locale. Sort computes each row's key once and orders with std::stable_sort
// under a strict weak order, so equal keys keep their order in both directions.
#include "core/tables/CqVanduRblUtil.h"

#include "core/tables/rbl_rows.h"
#include "core/text/str_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

using namespace rblrows;

bool CqVanduRblUtil::bcompareCaseSensitive = true;
bool CqVanduRblUtil::bcompareReverse = false;
bool CqVanduRblUtil::bcompareBlankLast = false;
DBTYPE CqVanduRblUtil::ncompareColType = 0;
std::vector<int> CqVanduRblUtil::aicompareCol;
std::unordered_map<const resbuf*, int>* CqVanduRblUtil::pmapcompareRbToRow = nullptr;

namespace {

constexpr double kTolerance = 0.000001;

// The leading number of a text as the C library's atof reads it ("12abc" is 12, "x" is 0),
// but in the C locale's spelling whatever the process locale is. NaN reads as 0 so that
// numeric keys stay totally ordered.
double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double v = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    (void)end;
    if (ec != std::errc() || std::isnan(v)) return 0;
    return negative ? -v : v;
}

// The number of a cell: the value itself for reals and integers (their text form reads back as
// the same number), the leading number of the text otherwise.
double cellNumber(const resbuf* rb) {
    if (!rb) return 0;
    switch (rbclass(rb->restype)) {
    case RTREAL:
    case RTSHORT:
    case RTINT64:
    case RTLONG: {
        double v = 0;
        if (rbtodouble(rb, &v, true, false, false) && !std::isnan(v)) return v;
        break;
    }
    default:
        break;
    }
    return leadingNumber(rbstring(rb));
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// strcmp over unsigned bytes, or with ASCII letters folded to lower case first (so "_x" sorts
// before "Ax", as the platform's case-blind compare does).
int compareText(std::string_view a, std::string_view b, bool caseSensitive) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(caseSensitive ? a[i] : lower(a[i]));
        unsigned char y = static_cast<unsigned char>(caseSensitive ? b[i] : lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct RowKey {
    std::vector<std::string> cells;
    bool blank = true; // every key cell is empty
};

RowKey rowKey(const resbuf* row, const std::vector<int>& columns) {
    RowKey key;
    key.cells.reserve(columns.size());
    for (int c : columns) {
        key.cells.push_back(cellText(row, c));
        if (!key.cells.back().empty()) key.blank = false;
    }
    return key;
}

// Text keys, cell by cell; with blanksLast an empty key comes after every other key.
int compareTextKeys(const RowKey& a, const RowKey& b, bool caseSensitive, bool blanksLast) {
    if (blanksLast && a.blank != b.blank) return a.blank ? 1 : -1;
    for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i)
        if (int r = compareText(a.cells[i], b.cells[i], caseSensitive)) return r;
    return 0;
}

int compareNumbers(double a, double b) {
    if (std::fabs(a - b) < kTolerance) return 0;
    return a < b ? -1 : 1;
}

// Takes the recorded rows out of the list, from the last to the first: deleted, or replaced by
// a row of as many empty values; each goes to out (so out holds them last first) or is freed.
void takeOut(QRbl& rows, std::vector<rblist*>& all, const std::vector<std::size_t>& recorded,
             QRbl* out, bool del) {
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        rblist* node = all[*it];
        resbuf* chain = node->rb;
        if (del) {
            node->rb = nullptr;
            rbldel(rows, &node);
        } else {
            node->rb = blankRow(rblen(chain));
        }
        if (out)
            out->append(&chain);
        else
            rbfreeall(chain);
    }
    rows.reset();
}

} // namespace

void CqVanduRblUtil::compareClear() {
    bcompareCaseSensitive = true;
    bcompareReverse = false;
    bcompareBlankLast = false;
    ncompareColType = 0;
    aicompareCol.clear();
    pmapcompareRbToRow = nullptr;
}

bool CqVanduRblUtil::IsNumericType(DBTYPE type) {
    switch (type) {
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_CY:
    case DBTYPE_BOOL:
    case DBTYPE_I1:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_I8:
    case DBTYPE_UI8:
    case DBTYPE_NUMERIC:
    case DBTYPE_VARNUMERIC:
    // DECIMAL holds numbers too; treated as text, "10" would sort before "9".
    case DBTYPE_DECIMAL:
        return true;
    default:
        return false;
    }
}

int CqVanduRblUtil::rbcmp(const resbuf* a, const resbuf* b, bool tieBreak) {
    if (a == b) return 0;
    RowKey ka = rowKey(a, aicompareCol), kb = rowKey(b, aicompareCol);
    const RowKey& first = bcompareReverse ? kb : ka;
    const RowKey& second = bcompareReverse ? ka : kb;
    int r;
    if (IsNumericType(ncompareColType)) {
        auto number = [](const RowKey& k) {
            return k.cells.empty() ? 0.0 : leadingNumber(k.cells.front());
        };
        r = compareNumbers(number(first), number(second));
    } else {
        r = compareTextKeys(first, second, bcompareCaseSensitive,
                            bcompareBlankLast && !bcompareReverse);
    }
    if (r != 0 || !tieBreak || !pmapcompareRbToRow) return r;
    auto pa = pmapcompareRbToRow->find(a), pb = pmapcompareRbToRow->find(b);
    int posA = pa == pmapcompareRbToRow->end() ? 0 : pa->second;
    int posB = pb == pmapcompareRbToRow->end() ? 0 : pb->second;
    return posA >= posB ? 1 : -1;
}

namespace {

// The order of the rows for a numeric sort: ascending by number, where numbers that lie within
// the tolerance of their neighbour form one run that keeps the list order. Runs are made on
// the exactly sorted numbers, so the grouping (and with it the order) is well defined.
std::vector<std::size_t> numericOrder(const std::vector<double>& numbers, bool reverse) {
    // Sorting (number, position) pairs is the stable sort by number, without indirection.
    std::vector<std::pair<double, std::size_t>> sorted(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        sorted[i] = {numbers[i], i};
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> order(sorted.size());
    std::vector<std::pair<std::size_t, std::size_t>> runs; // [begin, end) in order
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        order[i] = sorted[i].second;
        if (i == 0 || sorted[i].first - sorted[i - 1].first >= kTolerance)
            runs.push_back({i, i + 1});
        else
            runs.back().second = i + 1;
    }
    for (auto [b, e] : runs)
        if (e - b > 1) std::sort(order.begin() + b, order.begin() + e);
    if (!reverse) return order;
    std::vector<std::size_t> reversed;
    reversed.reserve(order.size());
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        reversed.insert(reversed.end(), order.begin() + it->first, order.begin() + it->second);
    return reversed;
}

std::vector<std::size_t> textOrder(const std::vector<rblist*>& all, int column, bool reverse,
                                   bool caseSensitive, bool blanksLast) {
    // Each key holds its own copy of the text next to the position: short texts sit inside the
    // key, so the sort compares without chasing the rows.
    struct Key {
        std::string text;
        std::size_t position;
    };
    std::vector<Key> keys(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const resbuf* cell = cellAt(all[i]->rb, column);
        if (cell && rbclass(cell->restype) == RTSTR) {
            if (cell->resval.rstring) keys[i].text = cell->resval.rstring;
        } else {
            keys[i].text = rbstring(cell);
        }
        keys[i].position = i;
    }
    const bool lastBlanks = blanksLast && !reverse;
    auto less = [&](const Key& x, const Key& y) {
        const Key& a = reverse ? y : x;
        const Key& b = reverse ? x : y;
        if (lastBlanks && a.text.empty() != b.text.empty()) return b.text.empty();
        // std::string_view compares bytes as unsigned characters, as strcmp does.
        return (caseSensitive ? a.text.compare(b.text) : compareText(a.text, b.text, false)) < 0;
    };
    std::stable_sort(keys.begin(), keys.end(), less);
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].position;
    return order;
}

} // namespace

void CqVanduRblUtil::Sort(QRbl& rows, int column, DBTYPE type, bool reverse, bool caseSensitive,
                          bool blanksLast) {
    if (rows.count() == 0) return;
    compareClear();
    bcompareReverse = reverse;
    bcompareCaseSensitive = caseSensitive;
    aicompareCol = {column};
    bcompareBlankLast = blanksLast;
    ncompareColType = type;

    std::vector<rblist*> all = nodes(rows);
    std::vector<std::size_t> order;
    if (IsNumericType(type)) {
        std::vector<double> numbers;
        numbers.reserve(all.size());
        for (rblist* n : all)
            numbers.push_back(cellNumber(cellAt(n->rb, column)));
        order = numericOrder(numbers, reverse);
    } else {
        order = textOrder(all, column, reverse, caseSensitive, blanksLast);
    }
    // The chains move between the existing elements; the elements stay where they are.
    std::vector<resbuf*> chains;
    chains.reserve(all.size());
    for (std::size_t i : order)
        chains.push_back(all[i]->rb);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->rb = chains[i];
}

void CqVanduRblUtil::Collate(QRbl& rows, int column, bool caseSensitive, QRbl* out, bool /*clear*/,
                             bool del) {
    compareClear();
    bcompareCaseSensitive = caseSensitive;
    aicompareCol = {column};

    std::vector<rblist*> all = nodes(rows);
    std::vector<std::size_t> recorded;
    for (std::size_t i = 1; i < all.size(); ++i)
        if (rbcmp(all[i]->rb, all[i - 1]->rb, false) == 0) recorded.push_back(i);
    takeOut(rows, all, recorded, out, del);
}

void CqVanduRblUtil::Filter(QRbl& rows, int column, const std::string& text, bool caseSensitive,
                            bool partial, QRbl* out, bool /*clear*/, bool del) {
    compareClear();
    bcompareCaseSensitive = caseSensitive;
    aicompareCol = {column};

    std::vector<rblist*> all = nodes(rows);
    std::vector<std::size_t> recorded;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string cell = cellText(all[i]->rb, column);
        bool match;
        if (partial)
            match = caseSensitive ? cell.find(text) != std::string::npos
                                  : stristr(cell.c_str(), text.c_str()) != nullptr;
        else
            match = caseSensitive ? cell == text : strieq(cell.c_str(), text.c_str());
        if (!match) recorded.push_back(i);
    }
    takeOut(rows, all, recorded, out, del);
}

void CqVanduRblUtil::Select(QRbl& out, CqVanduSelection* outSelection, CqVanduRowMap* rowMap,
                            const QRbl& source, const CqVanduSelection& selection, bool wholeRows) {
    CqVanduSelection local;
    CqVanduSelection& sel = outSelection ? *outSelection : local;
    out.empty();
    sel.clear();
    if (rowMap) rowMap->clear();

    std::vector<rblist*> all = nodes(source);
    if (all.empty()) return;
    const int width = rblen(all.front()->rb);

    resbuf* building = nullptr;
    const resbuf* buildingFrom = nullptr;
    int finished = 0;
    int previousRow = -1;
    auto finish = [&] {
        if (!buildingFrom) return;
        resbuf* chain = building;
        building = nullptr;
        if (rowMap) (*rowMap)[buildingFrom] = chain;
        out.append(&chain);
        buildingFrom = nullptr;
        ++finished;
    };

    for (const QPoint& p : selection) {
        if (p.y() < 0 || p.y() >= static_cast<int>(all.size())) continue;
        const resbuf* src = all[p.y()]->rb;
        bool newRow = p.y() != previousRow;
        if (newRow) finish();
        previousRow = p.y();
        sel.push_back(QPoint(p.x(), finished));
        if (wholeRows) {
            if (newRow) building = rbdupall(src);
        } else {
            const resbuf* value = cellAt(src, p.x());
            if (value && p.x() >= rblen(building)) {
                padRow(&building, p.x() - rblen(building));
                resbuf* copy = rbdup1(value);
                rbadd(&building, &copy);
            }
        }
        buildingFrom = src;
    }
    finish();

    for (rblist* n : nodes(out))
        padRow(&n->rb, width - rblen(n->rb));
    out.reset();
}

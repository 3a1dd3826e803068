// Type codes: the range type of property codes (dxftyperaw), its refinements (dxftypex) and the
// storage class of a type (dxftypebasic). Every format, parse, copy and compare asks these, so
// the ranges are folded into constant tables at compile time; no state is kept.
#include "core/values/resbuf.h"

#include <array>

namespace {

struct CodeRange {
    short first, last, type;
};

// The range table of property codes 0..999 (codes 1000..4999 are reduced modulo 1000 first).
constexpr CodeRange kRanges[] = {
    {0, 9, 5005},     {10, 19, 5009},   {20, 49, 5001},   {50, 59, 5004},   {60, 79, 5003},
    {80, 89, 5000},   {90, 99, 5010},   {100, 105, 5005}, {106, 139, 5000}, {140, 149, 5001},
    {150, 169, 5000}, {170, 179, 5003}, {180, 209, 5000}, {210, 239, 5009}, {240, 269, 5000},
    {270, 299, 5003}, {300, 309, 5005}, {310, 319, 5091}, {320, 369, 5006}, {370, 389, 5003},
    {390, 399, 5006}, {400, 409, 5003}, {410, 419, 5005}, {420, 429, 5010}, {430, 439, 5005},
    {440, 459, 5010}, {460, 469, 5001}, {470, 479, 5005}, {480, 499, 5000}, {500, 529, 5010},
    {530, 998, 5000}, {999, 999, 5005},
};

constexpr std::array<short, 1000> makeRangeTable() {
    std::array<short, 1000> table{};
    for (const CodeRange& r : kRanges)
        for (int c = r.first; c <= r.last; ++c)
            table[c] = r.type;
    return table;
}
constexpr std::array<short, 1000> kRangeType = makeRangeTable();

// Storage class of result codes 5000..5100; everything else of 5000 and up is class none.
constexpr std::array<short, 101> makeBasicTable() {
    std::array<short, 101> table{};
    for (short& t : table)
        t = 5000;
    auto set = [&table](std::initializer_list<int> codes, short cls) {
        for (int c : codes)
            table[c - 5000] = cls;
    };
    set({5005, 5020, 5059}, 5005);
    set({5003, 5052, 5054, 5055, 5057, 5090}, 5003);
    set({5010, 5056}, 5010);
    set({5001, 5004, 5008}, 5001);
    set({5006, 5007, 5060, 5061}, 5006);
    for (int c : {5002, 5009, 5091, 5093, 5094, 5095, 5096})
        table[c - 5000] = short(c); // themselves
    return table;
}
constexpr std::array<short, 101> kBasic = makeBasicTable();

} // namespace

short dxftyperaw(short code) {
    if (code >= 5000) return code;
    if (code < -3) return 5000;
    if (code == -3) return 5003;
    if (code < 0) return 5006;
    if (code >= 1000) {
        if (code == 1004) return 5091;
        if (code == 1071) return 5010;
        code = short(code % 1000);
    }
    return kRangeType[code];
}

short dxftypex(short code) {
    if (code >= 270 && code <= 289) return 5090;
    if (code >= 290 && code <= 299) return 5052;
    if (code >= 500 && code <= 509) return 5094;
    if (code >= 510 && code <= 519) return 5095;
    if (code >= 520 && code <= 529) return 5096;
    return dxftyperaw(code);
}

short dxftypebasic(short code) {
    if (code < 5000 || code > 5100) return 5000;
    return kBasic[code - 5000];
}

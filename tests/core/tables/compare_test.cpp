// Row comparison, Sort, Collate, Filter and Select.
#include "table_ops_fixture.h"

#include <clocale>

using namespace tableops;
using Util = CqVanduRblUtil;
using Texts = std::vector<std::string>;

namespace {

QRbl oneColumn(const std::vector<Cell>& cells) {
    std::vector<std::vector<Cell>> t;
    for (const Cell& c : cells)
        t.push_back({c});
    return rows(t);
}

// Sorts one column of texts and gives the resulting column ("" stands for an empty text).
Texts sorted(const std::vector<Cell>& cells, DBTYPE type, bool reverse, bool caseSensitive,
             bool blanksLast) {
    QRbl list = oneColumn(cells);
    Util::Sort(list, 0, type, reverse, caseSensitive, blanksLast);
    return column(list, 0);
}

} // namespace

TEST(TableSort, OrdersByDirectionBlanksCaseAndType) {
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        DBTYPE type;
        bool reverse, caseSensitive, blanksLast;
        Texts expected;
    } cases[] = {
        {"asc blanks last", {"b", "", "a"}, DBTYPE_STR, false, true, true, {"a", "b", ""}},
        {"asc", {"b", "", "a"}, DBTYPE_STR, false, true, false, {"", "a", "b"}},
        {"desc", {"b", "", "a"}, DBTYPE_STR, true, true, false, {"b", "a", ""}},
        {"desc blanks last", {"b", "", "a"}, DBTYPE_STR, true, true, true, {"b", "a", ""}},
        {"void counts as blank", {"b", E, "a"}, DBTYPE_STR, false, true, true, {"a", "b", "-"}},
        {"numeric", {"10", "9", "x"}, DBTYPE_I4, false, true, false, {"x", "9", "10"}},
        {"text", {"10", "9", "x"}, DBTYPE_STR, false, true, false, {"10", "9", "x"}},
        {"decimal is numeric",
         {"10", "9", "2.5"},
         DBTYPE_DECIMAL,
         false,
         true,
         false,
         {"2.5", "9", "10"}},
        {"numeric desc", {"10", "-3", "9"}, DBTYPE_R8, true, true, false, {"10", "9", "-3"}},
        {"leading number",
         {"12abc", " +3", "1e1"},
         DBTYPE_R8,
         false,
         true,
         false,
         {" +3", "1e1", "12abc"}},
        {"fold to lower", {"Ax", "_x"}, DBTYPE_STR, false, false, false, {"_x", "Ax"}},
        {"case blind keeps order",
         {"apple", "Apple"},
         DBTYPE_STR,
         false,
         false,
         false,
         {"apple", "Apple"}},
        {"case sensitive", {"apple", "Apple"}, DBTYPE_STR, false, true, false, {"Apple", "apple"}},
        {"bytes unsigned", {"\xc3\xa9", "z"}, DBTYPE_STR, false, true, false, {"z", "\xc3\xa9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(c.cells, c.type, c.reverse, c.caseSensitive, c.blanksLast), c.expected)
            << c.what;
}

TEST(TableSort, NumbersWithinToleranceKeepTheirOrderBothWays) {
    // a and b tie (within 1e-6), so do b and c; the three form one run that keeps list order.
    for (bool reverse : {false, true}) {
        QRbl list = rows({{"1.0000001", "a"}, {"5", "x"}, {"1.0", "b"}, {"1.0000008", "c"}});
        Util::Sort(list, 0, DBTYPE_R8, reverse, true, false);
        Texts expected = reverse ? Texts{"x", "a", "b", "c"} : Texts{"a", "b", "c", "x"};
        EXPECT_EQ(column(list, 1), expected) << reverse;
    }
}

TEST(TableSort, StableAndLocaleIndependent) {
    // Under a decimal-comma locale the key "1.5" still reads as one and a half.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    std::string restore = saved ? saved : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QRbl list = rows({{"1.5", "p"}, {"1.25", "q"}, {"b", "r"}, {"1.5", "s"}});
    Util::Sort(list, 0, DBTYPE_R8, false, true, false);
    std::setlocale(LC_ALL, restore.c_str());
    EXPECT_EQ(column(list, 1), (Texts{"r", "q", "p", "s"}));

    // A row shorter than the key column sorts as an empty key; equal keys keep their order.
    QRbl ragged = rows({{"k", "b"}, {"k"}, {"k", "a"}, {"k", "b"}});
    Util::Sort(ragged, 1, DBTYPE_STR, false, true, true);
    EXPECT_EQ(table(ragged, 2),
              (std::vector<Texts>{{"k", "a"}, {"k", "b"}, {"k", "b"}, {"k", "<none>"}}));
    QRbl empty;
    Util::Sort(empty, 0, DBTYPE_STR, false, true, false);
    EXPECT_EQ(empty.count(), 0);
}

TEST(TableCompare, MultiColumnKeysCompareCellByCell) {
    Util::compareClear();
    Util::aicompareCol = {0, 1};
    QRb a = row({"a|b", "c"}), b = row({"a", "b|c"}), c = row({"a|b", "c"});
    EXPECT_NE(Util::rbcmp(a, b, false), 0);
    EXPECT_EQ(Util::rbcmp(a, c, false), 0);
    EXPECT_EQ(Util::rbcmp(a, b, false), -Util::rbcmp(b, a, false));
    Util::bcompareCaseSensitive = false;
    EXPECT_EQ(Util::rbcmp(row({"X", "y"}), row({"x", "Y"}), false), 0);
    // The tie-break by list position, the same in both directions.
    std::unordered_map<const resbuf*, int> positions{{a.getrb(), 0}, {c.getrb(), 1}};
    Util::pmapcompareRbToRow = &positions;
    EXPECT_LT(Util::rbcmp(a, c, true), 0);
    Util::bcompareReverse = true;
    EXPECT_LT(Util::rbcmp(a, c, true), 0);
    Util::compareClear();
    EXPECT_EQ(Util::pmapcompareRbToRow, nullptr);
    EXPECT_TRUE(Util::aicompareCol.empty());
    EXPECT_TRUE(Util::bcompareCaseSensitive);
}

TEST(TableCollate, TakesOutRepeatsOfTheRowBefore) {
    QRbl list = oneColumn({"A", "A", "B", "A", "A"});
    QRbl out;
    Util::Collate(list, 0, true, &out, false, false);
    EXPECT_EQ(column(list, 0), (Texts{"A", "-", "B", "A", "-"}));
    EXPECT_EQ(out.count(), 2);

    QRbl three = rows({{"A", "1"}, {"a", "2"}, {"A", "3"}});
    QRbl taken;
    Util::Collate(three, 0, false, &taken, false, true);
    EXPECT_EQ(column(three, 1), (Texts{"1"}));
    EXPECT_EQ(column(taken, 1), (Texts{"3", "2"})); // last one first

    QRbl cased = oneColumn({"A", "a"});
    Util::Collate(cased, 0, true, nullptr, false, true);
    EXPECT_EQ(cased.count(), 2);
}

TEST(TableFilter, MatchModesAndTakenRows) {
    struct Case {
        const char* text;
        bool caseSensitive, partial;
        Texts kept;
    } cases[] = {
        {"", false, true, {"Abc", "abc", "xAbcx", ""}},
        {"", true, false, {""}},
        {"Abc", true, false, {"Abc"}},
        {"Abc", false, false, {"Abc", "abc"}},
        {"Abc", true, true, {"Abc", "xAbcx"}},
        {"aBC", false, true, {"Abc", "abc", "xAbcx"}},
    };
    for (const Case& c : cases) {
        QRbl list = oneColumn({"Abc", "abc", "xAbcx", ""});
        Util::Filter(list, 0, c.text, c.caseSensitive, c.partial, nullptr, false, true);
        EXPECT_EQ(column(list, 0), c.kept) << c.text << c.caseSensitive << c.partial;
    }
    // Without delete the list keeps its length; taken rows are blanked at their own length.
    QRbl list = rows({{"keep", "1"}, {"drop", "2", "3"}, {"keep"}});
    QRbl out;
    Util::Filter(list, 0, "keep", true, false, &out, false, false);
    EXPECT_EQ(table(list, 3),
              (std::vector<Texts>{
                  {"keep", "1", "<none>"}, {"-", "-", "-"}, {"keep", "<none>", "<none>"}}));
    EXPECT_EQ(column(out, 2), (Texts{"3"}));
}

TEST(TableSelect, CopiesSelectedCellsIntoRowsOfTheSourceWidth) {
    QRbl source = rows({{"a0", "b0", "c0", "d0", "e0"},
                        {"a1", "b1", "c1", "d1", "e1"},
                        {"a2", "b2", "c2", "d2", "e2"}});
    QRbl out;
    CqVanduSelection outSel;
    CqVanduRowMap map;
    Util::Select(out, &outSel, &map, source, {QPoint(1, 0), QPoint(3, 0), QPoint(1, 2)}, false);
    EXPECT_EQ(table(out, 6), (std::vector<Texts>{{"-", "b0", "-", "d0", "-", "<none>"},
                                                 {"-", "b2", "-", "-", "-", "<none>"}}));
    EXPECT_EQ(outSel, (CqVanduSelection{QPoint(1, 0), QPoint(3, 0), QPoint(1, 1)}));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(rblat(source.getrbl(), 0)->rb), rblat(out.getrbl(), 0)->rb);
    EXPECT_EQ(map.at(rblat(source.getrbl(), 2)->rb), rblat(out.getrbl(), 1)->rb);

    Util::Select(out, nullptr, nullptr, source, {QPoint(2, 1), QPoint(4, 1)}, true);
    EXPECT_EQ(table(out, 5), (std::vector<Texts>{{"a1", "b1", "c1", "d1", "e1"}}));

    Util::Select(out, &outSel, nullptr, source, {}, false);
    EXPECT_EQ(out.count(), 0);
    EXPECT_TRUE(outSel.empty());
}

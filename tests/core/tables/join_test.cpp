// Column mapping, Join (union, relation, overlay, outer), Paste, Clear and the selection helpers.
#include "table_ops_fixture.h"

using namespace tableops;
using Util = CqVanduRblUtil;
using Texts = std::vector<std::string>;
using Table = std::vector<Texts>;

namespace {

Col indexed(const std::string& label, int index) {
    Col c = lab(label);
    c.index = index;
    return c;
}

// Destination A, B with indexes (so only inner or added columns take updates) and the rows
// k1..k5; the source B, A keyed by A.
struct JoinTables {
    QRbl columns = tableops::columns({indexed("A", 0), indexed("B", 1)});
    QRbl rows =
        tableops::rows({{"k1", "b1"}, {"k2", "b2"}, {"k3", "b3"}, {"k4", "b4"}, {"k5", "b5"}});
    QRbl sourceColumns = labels({"b", "a"});
};

// The texts shown on the Results page only (not as errors).
std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const Shown& s : MessageHost::shown())
        if (s.results && !s.error) out.push_back(s.text);
    return out;
}

} // namespace

TEST(TableColumnMap, PairsLabelsIgnoringCaseAndSkipsIndexedColumnsWhenAsked) {
    QRbl destination = columns({indexed("Id", 0), lab("name"), lab(""), indexed("X", 2)});
    QRbl source = labels({"NAME", "id", "", "x"});
    std::vector<int> map;
    EXPECT_EQ(Util::ColumnMap(map, destination, source, false), 4);
    EXPECT_EQ(map, (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(Util::ColumnMap(map, destination, source, true), 2);
    EXPECT_EQ(map, (std::vector<int>{-1, 0, 2, -1}));
    EXPECT_EQ(Util::ColumnMap(map, labels({"Q"}), source, false), 0);
    EXPECT_EQ(map, (std::vector<int>{-1}));

    EXPECT_EQ(qaiFind({3, 7, 7}, 7), 1);
    EXPECT_EQ(qaiFind({3, 7, 7}, 4), -1);
    EXPECT_TRUE(qaibFind({3, 7}, 3));
    EXPECT_FALSE(qaibFind({}, 0));
}

TEST(TableJoinColumns, AddsUnpairedSourceColumnsWithoutIndexAndWidensRows) {
    QRbl destination = columns({indexed("A", 0), indexed("B", 1)});
    QRbl source = columns({indexed("b", 0), indexed("X", 1), indexed("Y", 2), indexed("a", 3)});
    QRbl grid = rows({{"1", "2"}, {"3", "4"}});
    Util::JoinColumns(&grid, destination, source);
    ASSERT_EQ(destination.count(), 4);
    EXPECT_EQ(static_cast<std::string>(destination.getat(2).find(6)), "X");
    EXPECT_EQ(static_cast<std::string>(destination.getat(3).find(6)), "Y");
    EXPECT_FALSE(destination.getat(2).bfind(96));
    EXPECT_TRUE(destination.getat(0).bfind(96));
    EXPECT_EQ(table(grid, 5),
              (Table{{"1", "2", "-", "-", "<none>"}, {"3", "4", "-", "-", "<none>"}}));

    QRbl same = labels({"A"});
    Util::JoinColumns(nullptr, same, labels({"a"}));
    EXPECT_EQ(same.count(), 1);
}

TEST(TableJoin, UnionAppendsSourceRowsInDestinationColumnOrder) {
    QRbl columns = labels({"A", "B"});
    QRbl sourceColumns = labels({"b", "a", "X"});
    QRbl source = rows({{"b1", "a1", "x1"}, {"", E, "x2"}, {"b3", "", "x3"}});

    QRbl grid = rows({{"a0", "b0"}});
    EXPECT_TRUE(
        Util::Join(grid, columns, {}, source, sourceColumns, {}, true, false, true, false, false));
    EXPECT_EQ(table(grid, 2), (Table{{"a0", "b0"}, {"a1", "b1"}, {"-", ""}, {"", "b3"}}));

    // Ignore blanks looks at the built row: the X value is dropped, so row 2 counts as blank.
    QRbl skipping = rows({{"a0", "b0"}});
    EXPECT_TRUE(Util::Join(skipping, columns, {}, source, sourceColumns, {}, true, true, true,
                           false, false));
    EXPECT_EQ(table(skipping, 2), (Table{{"a0", "b0"}, {"a1", "b1"}, {"", "b3"}}));
}

TEST(TableJoin, RelationPairsByKeyAndTheFirstDuplicateSourceRowWins) {
    JoinTables t;
    // k2 pairs with "first"; "second" stays unpaired, so outer appends it with the others.
    QRbl source = rows({{"first", "k2"}, {"second", "k2"}, {"kk4", "K4"}, {"new", "k9"}});
    MessageHost host;
    EXPECT_TRUE(Util::Join(t.rows, t.columns, {0}, source, t.sourceColumns, {1}, true, false, false,
                           true, true));
    EXPECT_EQ(table(t.rows, 2), (Table{{"k1", "b1"},
                                       {"k2", "first"},
                                       {"k3", "b3"},
                                       {"k4", "b4"},
                                       {"k5", "b5"},
                                       {"k2", "second"},
                                       {"K4", "kk4"},
                                       {"k9", "new"}}));
    EXPECT_EQ(results(), (Texts{"Updating 1 row (of 5)."}));

    // Ignoring case the K4 row pairs too; the destination key cell keeps its own spelling.
    JoinTables blind;
    EXPECT_TRUE(Util::Join(blind.rows, blind.columns, {0}, source, blind.sourceColumns, {1}, false,
                           false, false, true, false));
    EXPECT_EQ(column(blind.rows, 0), (Texts{"k1", "k2", "k3", "k4", "k5"}));
    EXPECT_EQ(column(blind.rows, 1), (Texts{"b1", "first", "b3", "kk4", "b5"}));
}

TEST(TableJoin, WithoutInnerOnlyColumnsWithoutIndexAreUpdated) {
    JoinTables t;
    QRbl source = rows({{"x1", "k1"}, {"x3", "k3"}, {"x5", "k5"}});
    MessageHost host;
    EXPECT_TRUE(Util::Join(t.rows, t.columns, {0}, source, t.sourceColumns, {1}, true, false, false,
                           false, false));
    EXPECT_EQ(column(t.rows, 1), (Texts{"b1", "b2", "b3", "b4", "b5"}));
    ASSERT_EQ(MessageHost::shown().size(), 1u);
    const Shown& s = MessageHost::shown()[0];
    EXPECT_EQ(s.text, "Updating 3 rows (of 5).");
    EXPECT_FALSE(s.status);
    EXPECT_FALSE(s.box);
    EXPECT_TRUE(s.results);
    EXPECT_FALSE(s.error);

    // A column just added (no index) is filled from its label partner.
    QRbl cols = columns({indexed("A", 0), indexed("B", 1), lab("C")});
    QRbl grid = rows({{"k1", "b1", E}, {"k2", "b2", E}});
    QRbl src = rows({{"c2", "k2", "z"}});
    EXPECT_TRUE(Util::Join(grid, cols, {0}, src, labels({"c", "a", "b"}), {1}, true, false, false,
                           false, false));
    EXPECT_EQ(table(grid, 3), (Table{{"k1", "b1", "-"}, {"k2", "b2", "c2"}}));
}

TEST(TableJoin, MultiColumnKeysNeverPairRowsWhoseCellsDiffer) {
    QRbl cols = labels({"K1", "K2", "V"});
    QRbl grid = rows({{"a|b", "c", "old"}, {"a", "b|c", "old"}, {"a\\", "|c", "old"}});
    QRbl source = rows({{"a", "b|c", "new"}});
    EXPECT_TRUE(Util::Join(grid, cols, {0, 1}, source, labels({"K1", "K2", "V"}), {0, 1}, true,
                           false, false, true, false));
    EXPECT_EQ(column(grid, 2), (Texts{"old", "new", "old"}));
}

TEST(TableJoin, IgnoreBlanksKeepsDestinationValuesAndSkipsBlankOuterRows) {
    QRbl cols = labels({"A", "B", "C"});
    QRbl grid = rows({{"k1", "b1", "c1"}});
    QRbl source = rows({{"k1", "", "c9"}, {E, "", E}, {"k7", "b7", E}});
    EXPECT_TRUE(Util::Join(grid, cols, {0}, source, labels({"A", "B", "C"}), {0}, true, true, false,
                           true, true));
    EXPECT_EQ(table(grid, 3), (Table{{"k1", "b1", "c9"}, {"k7", "b7", "-"}}));
}

TEST(TableJoin, OverlayPairsByRowNumber) {
    QRbl cols = labels({"A", "B"});
    QRbl source = rows({{"s0", "t0"}, {"s1", "t1"}, {"s2", "t2"}});
    QRbl grid = rows({{"d0", "e0"}, {"d1", "e1"}, {"d2", "e2"}, {"d3", "e3"}, {"d4", "e4"}});
    MessageHost host;
    EXPECT_TRUE(
        Util::Join(grid, cols, {}, source, labels({"A", "B"}), {}, true, false, false, true, true));
    EXPECT_EQ(table(grid, 2),
              (Table{{"s0", "t0"}, {"s1", "t1"}, {"s2", "t2"}, {"d3", "e3"}, {"d4", "e4"}}));
    EXPECT_EQ(results(), (Texts{"Updating 3 rows (of 5)."}));

    // A longer source: the rows past the destination's end are appended by outer.
    QRbl shortGrid = rows({{"d0", "e0"}});
    EXPECT_TRUE(Util::Join(shortGrid, cols, {}, source, labels({"B", "A"}), {}, true, false, false,
                           true, true));
    EXPECT_EQ(table(shortGrid, 2), (Table{{"t0", "s0"}, {"t1", "s1"}, {"t2", "s2"}}));
}

TEST(TableJoin, RefusedTables) {
    QRbl source = rows({{"1", "2"}});
    struct Case {
        const char* what;
        QRbl columns;
        QRbl rows;
        QRbl sourceRows;
        std::vector<int> keys, sourceKeys;
        Texts errors;
    } cases[] = {
        {"no destination columns", QRbl(), rows({{"1"}}), rows({{"1", "2"}}), {}, {}, {}},
        {"duplicate destination label",
         labels({"A", "A"}),
         rows({{"1", "2"}}),
         rows({{"1", "2"}}),
         {},
         {},
         {"Duplicate Label: \"A\""}},
        {"source row of the wrong length",
         labels({"A", "B"}),
         rows({{"1", "2"}}),
         rows({{"1", "2"}, {"3"}}),
         {},
         {},
         {"Row 2 has 1 values but the grid has 2 columns."}},
        {"key arrays of different lengths",
         labels({"A", "B"}),
         rows({{"1", "2"}}),
         rows({{"1", "2"}}),
         {0, 1},
         {0},
         {"The two tables have different numbers of key columns (2 and 1)."}},
    };
    for (Case& c : cases) {
        MessageHost host;
        QRbl before = c.rows;
        EXPECT_FALSE(Util::Join(c.rows, c.columns, c.keys, c.sourceRows, labels({"A", "B"}),
                                c.sourceKeys, true, false, false, true, true))
            << c.what;
        EXPECT_EQ(host.errors(), c.errors) << c.what;
        EXPECT_EQ(table(c.rows, 2), table(before, 2)) << c.what;
    }
}

TEST(TablePaste, SourceRowsFollowTheSelectedRows) {
    struct Case {
        const char* what;
        CqVanduSelection selection;
        std::vector<std::vector<Cell>> source;
        bool wholeRows;
        Table expected;
    } cases[] = {
        {"longer source appends the rest",
         {QPoint(0, 1), QPoint(1, 1)},
         {{"p", "q"}, {"r", "s"}},
         false,
         {{"a0", "b0"}, {"p", "q"}, {"a2", "b2"}, {"r", "s"}}},
        {"shorter source clears the selected rows left",
         {QPoint(1, 0), QPoint(1, 1), QPoint(1, 2)},
         {{"x", "p"}},
         false,
         {{"a0", "p"}, {"a1", "-"}, {"a2", "-"}}},
        {"empty selection appends every source row",
         {},
         {{"p", "q"}, {"r", "s"}},
         false,
         {{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}, {"p", "q"}, {"r", "s"}}},
        {"empty source cells never overwrite",
         {QPoint(0, 0), QPoint(1, 0), QPoint(0, 2)},
         {{E, "q"}, {"r", E}},
         false,
         {{"a0", "q"}, {"a1", "b1"}, {"r", "b2"}}},
        {"whole rows copy every non-empty value once",
         {QPoint(1, 0), QPoint(0, 0), QPoint(0, 2)},
         {{"p", E, "extra"}, {"r", "s"}},
         true,
         {{"p", "b0"}, {"a1", "b1"}, {"r", "s"}}},
        {"shorter source with whole rows",
         {QPoint(0, 1), QPoint(0, 2)},
         {{"p", "q"}},
         true,
         {{"a0", "b0"}, {"p", "q"}, {"-", "-"}}},
    };
    for (const Case& c : cases) {
        QRbl grid = rows({{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
        Util::Paste(grid, c.selection, rows(c.source), c.wholeRows);
        EXPECT_EQ(table(grid, 2), c.expected) << c.what;
    }
}

TEST(TableClear, SelectedCellsRowsAndDataOnly) {
    QRbl grid = rows({{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
    Util::Clear(grid, {QPoint(1, 0), QPoint(0, -1), QPoint(0, 2), QPoint(5, 2), QPoint(0, 9)},
                false, false);
    EXPECT_EQ(table(grid, 2), (Table{{"a0", "-"}, {"a1", "b1"}, {"-", "b2"}}));
    Util::Clear(grid, {QPoint(0, 1)}, true, false);
    EXPECT_EQ(table(grid, 2), (Table{{"a0", "-"}, {"-", "-"}, {"-", "b2"}}));

    // Data only empties value codes (5000-5099) and keeps property codes such as 70.
    QRb mixed;
    mixed.append(70, 3);
    mixed.append(QRb("text"));
    QRbl props;
    props.append(mixed);
    Util::Clear(props, {QPoint(0, 0)}, true, true);
    QRb after = props.getat(0);
    EXPECT_EQ(after.type(0), colcode::Type);
    EXPECT_EQ(static_cast<int>(after), 3);
    EXPECT_EQ(after.type(1), RTVOID);
}

TEST(TableClear, ColumnsAndSelectionHelpers) {
    QRbl grid = rows({{"a0", "b0", "c0"}, {"a1", "b1"}, {"a2", "b2", "c2"}});
    Util::ClearColumn(grid, 2, 2);
    EXPECT_EQ(column(grid, 2), (Texts{"-", "<none>", "c2"}));
    Util::ClearColumn(grid, 0, -1);
    EXPECT_EQ(column(grid, 0), (Texts{"-", "-", "-"}));

    CqVanduSelection selection{QPoint(2, 0), QPoint(0, 5), QPoint(2, 1)};
    Util::SelectExtendColumns(selection, 2);
    EXPECT_EQ(selection,
              (CqVanduSelection{QPoint(0, 0), QPoint(2, 0), QPoint(0, 1), QPoint(2, 1)}));
    Util::SelectExtendColumns(selection, 0);
    EXPECT_TRUE(selection.empty());

    QRbl wide = rows({{"a0", "b0", "c0"}, {"a1", "b1", "c1", "d1"}});
    Util::ClearUnusedColumns(wide, {QPoint(1, 0)});
    EXPECT_EQ(table(wide, 4), (Table{{"-", "b0", "-", "<none>"}, {"-", "b1", "-", "d1"}}));
    QRbl none;
    Util::ClearUnusedColumns(none, {});
    EXPECT_EQ(none.count(), 0);
}

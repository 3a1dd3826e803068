// Grid verification, data columns and ordinals, index renumbering and idle deletion.
#include "table_ops_fixture.h"

using namespace tableops;
using Util = CqVanduRblUtil;

namespace {

Col data(const std::string& label, std::optional<int> ordinal, int flags = 0, int type = 3) {
    Col c;
    c.label = label;
    c.name = label;
    c.type = type;
    c.ordinal = ordinal;
    c.flags = flags;
    return c;
}

} // namespace

TEST(TableVerify, RowLengthsLabelsAndDataNames) {
    struct Case {
        const char* what;
        std::vector<Col> cols;
        bool labels, names;
        bool ok;
        std::string message;
    } cases[] = {
        {"duplicate label",
         {lab("Amount"), lab("Amount")},
         true,
         false,
         false,
         "Duplicate Label: \"Amount\""},
        {"labels differ in case", {lab("Amount"), lab("amount")}, true, false, true, ""},
        {"two empty labels", {lab(""), lab("")}, true, false, false, "Duplicate Label: \"\""},
        {"labels not checked", {lab("A"), lab("A")}, false, false, true, ""},
        {"duplicate data name",
         {data("x", 1), data("x", 2)},
         false,
         true,
         false,
         "Duplicate Data Name: \"x\""},
        {"no data column", {data("x", 1, 0, 0), data("x", 2, 0, 0)}, false, true, true, ""},
        {"excluded column", {data("x", -2), data("x", 1)}, false, true, true, ""},
    };
    for (const Case& c : cases) {
        MessageHost host;
        QRbl cols = columns(c.cols);
        QRbl grid = rows({{"1", "2"}});
        EXPECT_EQ(Util::VerifyGrid(grid, cols, c.labels, c.names), c.ok) << c.what;
        auto errors = host.errors();
        if (c.ok) {
            EXPECT_TRUE(errors.empty()) << c.what;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_EQ(errors[0], c.message) << c.what;
        }
    }

    MessageHost host;
    QRbl cols = labels({"a", "b"});
    QRbl grid = rows({{"1", "2"}, {"3"}});
    EXPECT_FALSE(Util::VerifyGrid(grid, cols, false, false));
    EXPECT_EQ(host.errors(),
              std::vector<std::string>{"Row 2 has 1 values but the grid has 2 columns."});
}

TEST(TableVerify, ColumnDataInfoAndLookups) {
    long ordinal = 99;
    std::string name;
    DBTYPE type = 99;
    EXPECT_FALSE(Util::ColumnDataInfo(&ordinal, &name, &type, columnDef(data("Qty", -2)), 0));
    EXPECT_EQ(ordinal, -2);
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(qOleDbColumnInfo(&ordinal, &name, &type, columnDef(data("Qty", -2)), 0x200000));
    EXPECT_EQ(ordinal, -1);
    EXPECT_EQ(name, "Qty");
    EXPECT_TRUE(Util::ColumnDataInfo(&ordinal, nullptr, nullptr, columnDef(data("Qty", {})), 0));
    EXPECT_EQ(ordinal, -1);
    EXPECT_FALSE(Util::ColumnDataInfo(nullptr, nullptr, &type, columnDef(lab("Note")), 0));
    EXPECT_EQ(type, 0);

    QRbl cols = columns({data("Plain", 1, 0, 0), data("Id", 2), data("Qty", 1)});
    int pos = -1;
    EXPECT_TRUE(Util::ColumnDataInfoName(&pos, &ordinal, &type, cols, "qty", 0));
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(ordinal, 1);
    pos = -7;
    EXPECT_FALSE(Util::ColumnDataInfoName(&pos, nullptr, nullptr, cols, "Plain", 0));
    EXPECT_EQ(pos, -7); // outputs untouched when nothing matches
    EXPECT_TRUE(Util::ColumnDataInfoOrd(&pos, &name, nullptr, cols, 1));
    EXPECT_EQ(pos, 2); // the type-0 column with ordinal 1 is skipped
    EXPECT_EQ(name, "Qty");
}

TEST(TableVerify, DataOrdinals) {
    struct Case {
        const char* what;
        std::vector<Col> cols;
        bool ok;
        std::vector<unsigned> order;
        std::string message;
    } cases[] = {
        {"ordered then unordered",
         {data("c", 3), data("free", {}), data("a", 1), data("b", 2)},
         true,
         {2, 3, 0, 1},
         ""},
        {"missing ordinal",
         {data("a", 1), data("c", 3), data("free", {})},
         false,
         {},
         "Column Ordinal 2 not found."},
        {"duplicate ordinal",
         {data("a", 1), data("b", 2), data("c", 2)},
         false,
         {},
         "Duplicate ordinal(s)."},
        {"bookmark", {data("bm", 0, 1), data("a", 1)}, true, {1}, ""},
        {"bookmark without flag",
         {data("bm", 0, 0)},
         false,
         {},
         "Invalid Bookmark (0 ord must have ISBOOKMARK flag)."},
        {"flag off ordinal 0",
         {data("a", 1), data("b", 2), data("c", 3), data("d", 4), data("x", 5, 1)},
         false,
         {},
         "Invalid Bookmark (ISBOOKMARK flag can only be used on 0 ord)."},
        {"out of range",
         {data("Qty", 7)},
         false,
         {},
         "Ordinal value in column Qty out of range: 7."},
        {"type 0 ignored", {data("x", 9, 0, 0), data("a", 1)}, true, {1}, ""},
        {"only bookmarks", {data("bm", 0, 1)}, true, {}, ""},
        {"empty list", {}, true, {}, ""},
    };
    for (const Case& c : cases) {
        MessageHost host;
        std::vector<unsigned> order{42};
        EXPECT_EQ(Util::ColumnDataOrdinals(&order, columns(c.cols)), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(order, c.order) << c.what;
            EXPECT_TRUE(host.errors().empty()) << c.what;
        } else {
            EXPECT_EQ(host.errors(), std::vector<std::string>{c.message}) << c.what;
        }
    }

    MessageHost host;
    Col child = data("child", 1);
    child.parent = 2;
    EXPECT_FALSE(Util::ColumnDataOrdinals(nullptr, columns({child})));
    ASSERT_EQ(MessageHost::shown().size(), 1u);
    EXPECT_FALSE(MessageHost::shown()[0].error); // a message, not an error
    EXPECT_TRUE(MessageHost::shown()[0].results);
}

TEST(TableVerify, PropChangeIndexRenumbers) {
    std::vector<Col> cols;
    for (int i = 0; i < 6; ++i) {
        Col c;
        c.label = "c" + std::to_string(i);
        c.index = i;
        cols.push_back(c);
    }
    cols.push_back(lab("no index"));
    QRbl list = columns(cols);
    propChangeIndex(3, 1, list, 96);
    std::vector<int> indexes;
    for (int i = 0; i < list.count(); ++i) {
        QRb def = list.getat(i);
        indexes.push_back(def.bfind(96) ? static_cast<int>(def.find(96)) : -1);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 4, 5, 6, -1}));
}

namespace {
QRbl* handedOver = nullptr;
void takeList(QRbl* list) {
    handedOver = list;
}
} // namespace

TEST(TableVerify, IdleDeleteHandsTheElementsToTheHost) {
    QRbl list = rows({{"a"}, {"b"}});
    Util::IdleDelete(list); // no host: freed at once
    EXPECT_EQ(list.count(), 0);

    CqVanduAgentManager::Instance().pfnIdleDelete = &takeList;
    QRbl more = rows({{"a"}, {"b"}, {"c"}});
    Util::IdleDelete(more);
    CqVanduAgentManager::Instance().pfnIdleDelete = nullptr;
    EXPECT_EQ(more.count(), 0);
    ASSERT_NE(handedOver, nullptr);
    EXPECT_EQ(handedOver->count(), 3);
    delete handedOver;
}

// The record of a grid's rows as read, kept in one binary cell of the grid's link: what is kept is
// read back the same, rows forgotten since stay forgotten, and a cell cut short reads as no record.
// The record names the table read (a record kept before it did is taken for any table), and
// columns added to the table go on in the digests as NULL cells of every row.
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/value_codes.h"
#include "oledb/CqOleDbReadSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

QRbl columnsNamed(std::initializer_list<const char*> names) {
    QRbl columns;
    long ordinal = 1;
    for (const char* name : names) {
        QRb column(colcode::Name, std::string(name));
        column.append(QRb(colcode::Ordinal, ordinal++));
        columns.append(column);
    }
    return columns;
}

QRbl rowsOf(std::initializer_list<std::pair<long, const char*>> rows) {
    QRbl list;
    for (const auto& [id, name] : rows) {
        QRb row(RTLONG, id);
        row.append(name ? QRb(name) : QRb());
        list.append(row);
    }
    return list;
}

std::string bytesOf(const QRb& cell) {
    const resbuf* rb = cell.getrb();
    return std::string(reinterpret_cast<const char*>(rb->resval.rbinary.buf),
                       rb->resval.rbinary.len);
}

} // namespace

TEST(ReadSnapshot, TheCellReadsBackWhatWasKeptAndForgotten) {
    const QRbl rows = rowsOf({{1, "bolt"}, {2, "nut"}, {3, "washer"}});
    CqOleDbReadSnapshot snapshot =
        CqOleDbReadSnapshot::Take(rows, columnsNamed({"id", "name"}), {0});
    const std::uint64_t two = *CqOleDbReadSnapshot::KeyDigest(rows.getat(1).getrb(), {0});
    const std::uint64_t three = *CqOleDbReadSnapshot::KeyDigest(rows.getat(2).getrb(), {0});
    const std::uint64_t threeAsRead = *snapshot.RowOf(three);
    snapshot.EraseRow(two);
    snapshot.SetRow(three, 77);
    snapshot.SetRow(9, 99); // a row written since
    snapshot.AddKeylessRow(5);

    const QRb cell = snapshot.ToCell();
    const std::optional<CqOleDbReadSnapshot> back = CqOleDbReadSnapshot::FromCell(cell);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ColumnNames(), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(back->KeyNames(), (std::vector<std::string>{"id"}));
    EXPECT_EQ(back->LiveRows(), 3u);
    EXPECT_FALSE(back->RowOf(two));
    EXPECT_NE(threeAsRead, 77u);
    EXPECT_EQ(back->RowOf(three), 77u);
    EXPECT_EQ(back->RowOf(9), 99u);
    EXPECT_EQ(back->KeylessRows(), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(bytesOf(back->ToCell()), bytesOf(cell));
}

TEST(ReadSnapshot, ACellCutShortOrChangedIsNoRecord) {
    const QRbl rows = rowsOf({{1, "bolt"}, {2, nullptr}});
    const std::string whole =
        bytesOf(CqOleDbReadSnapshot::Take(rows, columnsNamed({"id", "name"}), {0}).ToCell());
    ASSERT_TRUE(CqOleDbReadSnapshot::FromCell(
        QRb(RTBINARY, static_cast<int>(whole.size()), static_cast<const void*>(whole.data()))));
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const QRb cut(RTBINARY, static_cast<int>(length), static_cast<const void*>(whole.data()));
        EXPECT_FALSE(CqOleDbReadSnapshot::FromCell(cut));
    }
    std::string otherVersion = whole;
    otherVersion[4] = 9; // a version this program does not know
    EXPECT_FALSE(CqOleDbReadSnapshot::FromCell(QRb(RTBINARY, static_cast<int>(whole.size()),
                                                   static_cast<const void*>(otherVersion.data()))));
    EXPECT_FALSE(CqOleDbReadSnapshot::FromCell(QRb("not a record")));
}

TEST(ReadSnapshot, AnIntegerKeyIsReadBackFromItsDigest) {
    std::vector<std::int64_t> keys = {0, 1, -1, 1000000, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(),
                                      // the two keys whose digests once met
                                      -8586428528323995947, 667070259889504796};
    std::uint64_t spread = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(static_cast<std::int64_t>(spread *= 0xd1342543de82ef95ull));
    for (const std::int64_t key : keys) {
        const QRb cell(static_cast<long>(key));
        const std::uint64_t digest = *CqOleDbReadSnapshot::KeyDigest(cell.getrb(), {0});
        EXPECT_EQ(CqOleDbReadSnapshot::IntegerKeyOf(digest), key);
    }
    // A whole real is the integer key it holds, as the pairing takes it; a 32-bit cell too.
    EXPECT_EQ(
        CqOleDbReadSnapshot::IntegerKeyOf(*CqOleDbReadSnapshot::KeyDigest(QRb(42.0).getrb(), {0})),
        42);
    EXPECT_EQ(CqOleDbReadSnapshot::IntegerKeyOf(
                  *CqOleDbReadSnapshot::KeyDigest(QRb(RTLONG, -7L).getrb(), {0})),
              -7);
}

// Rows read in the order of their integer keys are found without an index of every row; rows
// recorded since out of that order, rows of text keys and rows read out of order are found too.
TEST(ReadSnapshot, RowsAreFoundByKeyInAnyOrderAndKindOfKey) {
    auto digestOf = [](const QRb& cell) {
        return *CqOleDbReadSnapshot::KeyDigest(cell.getrb(), {0});
    };
    auto snapshotOf = [](const std::vector<QRb>& keys) {
        QRbl rows;
        for (const QRb& key : keys) {
            QRb row = key;
            row.append(QRb("cells"));
            rows.append(row);
        }
        return CqOleDbReadSnapshot::Take(rows, columnsNamed({"id", "name"}), {0});
    };
    std::vector<QRb> ascending, shuffled, texts;
    for (long i = 0; i < 200; ++i) {
        ascending.push_back(QRb(RTLONG, i * 3));
        shuffled.push_back(QRb(RTLONG, (i * 37) % 200 * 3));
        texts.push_back(QRb(std::to_string(i * 3)));
    }
    for (const auto* keys : {&ascending, &shuffled, &texts}) {
        CqOleDbReadSnapshot snapshot = snapshotOf(*keys);
        // Looked up far from one another, so that the walk from the last row found does not reach.
        for (size_t i = 0; i < keys->size(); i += 17) {
            const std::optional<size_t> place = snapshot.Find(digestOf((*keys)[i]));
            ASSERT_TRUE(place) << i;
            EXPECT_EQ(snapshot.KeyAt(*place), digestOf((*keys)[i]));
        }
        EXPECT_FALSE(snapshot.Find(digestOf(QRb(RTLONG, 1L))));
        EXPECT_FALSE(snapshot.Find(digestOf(QRb(RTLONG, 100000L))));
        // Rows recorded since: one past the last key, then one out of order.
        snapshot.SetRow(digestOf(QRb(RTLONG, 1000L)), 5);
        snapshot.SetRow(digestOf(QRb(RTLONG, 1L)), 6);
        EXPECT_EQ(snapshot.RowOf(digestOf(QRb(RTLONG, 1000L))), 5u);
        EXPECT_EQ(snapshot.RowOf(digestOf(QRb(RTLONG, 1L))), 6u);
        EXPECT_TRUE(snapshot.Find(digestOf((*keys)[150])));
        EXPECT_FALSE(snapshot.Find(digestOf(QRb(RTLONG, 2L))));
    }
}

TEST(ReadSnapshot, TheTableReadIsKeptAndAnOlderRecordIsOfAnyTable) {
    const QRbl rows = rowsOf({{1, "bolt"}});
    CqOleDbReadSnapshot snapshot =
        CqOleDbReadSnapshot::Take(rows, columnsNamed({"id", "name"}), {0});
    snapshot.SetTable("products");
    const std::optional<CqOleDbReadSnapshot> back =
        CqOleDbReadSnapshot::FromCell(snapshot.ToCell());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Table(), "products");
    EXPECT_TRUE(back->IsOf("products"));
    EXPECT_FALSE(back->IsOf("other"));

    // The cell of the first version: no table between the version and the column names.
    std::string older =
        bytesOf(CqOleDbReadSnapshot::Take(rows, columnsNamed({"id", "name"}), {0}).ToCell());
    older[4] = 1;
    const std::uint32_t noTable = 0;
    older.erase(8, sizeof noTable);
    const std::optional<CqOleDbReadSnapshot> old = CqOleDbReadSnapshot::FromCell(
        QRb(RTBINARY, static_cast<int>(older.size()), static_cast<const void*>(older.data())));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->Table());
    EXPECT_TRUE(old->IsOf("other"));
    EXPECT_EQ(old->ColumnNames(), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(old->RowOf(*CqOleDbReadSnapshot::KeyDigest(rows.getat(0).getrb(), {0})),
              back->RowOf(*CqOleDbReadSnapshot::KeyDigest(rows.getat(0).getrb(), {0})));
}

// A column added to the table holds NULL in every row: the record with the column added is the
// record of the rows read with a NULL cell there, kept rows and rows without a key alike.
TEST(ReadSnapshot, AColumnAddedGoesOnAsANullCellOfEveryRow) {
    const QRbl read = rowsOf({{1, "bolt"}, {2, nullptr}, {3, "washer"}});
    CqOleDbReadSnapshot snapshot =
        CqOleDbReadSnapshot::Take(read, columnsNamed({"id", "name"}), {0});
    snapshot.AddKeylessRow(CqOleDbReadSnapshot::RowDigest(read.getat(2).getrb(), {0, 1}));
    snapshot.AddColumns({"note", "size"});
    EXPECT_EQ(snapshot.ColumnNames(), (std::vector<std::string>{"id", "name", "note", "size"}));
    for (int r = 0; r < read.count(); ++r) {
        const QRb line = read.getat(r);
        const resbuf* row = line.getrb();
        const std::uint64_t key = *CqOleDbReadSnapshot::KeyDigest(row, {0});
        // Cells 2 and 3 are past the row's end: NULL.
        EXPECT_EQ(snapshot.RowOf(key), CqOleDbReadSnapshot::RowDigest(row, {0, 1, 2, 3})) << r;
    }
    EXPECT_EQ(snapshot.KeylessRows(), (std::vector<std::uint64_t>{CqOleDbReadSnapshot::RowDigest(
                                          read.getat(2).getrb(), {0, 1, 2, 3})}));
}

// A column removed from the grid is set aside: the record keeps every column's digest and adds
// the rows' digests over the columns the grid still shows (none for a row the grid had changed),
// and the cells' marks; all of it reads back from the cell, and a cell cut short is no record.
TEST(ReadSnapshot, ColumnsSetAsideAndTheCellsMarksReadBack) {
    QRbl rows = rowsOf({{1, "bolt"}, {2, "nut"}});
    const QRbl columns = columnsNamed({"id", "name"});
    CqOleDbReadSnapshot snapshot = CqOleDbReadSnapshot::Take(rows, columns, {0});
    const std::uint64_t one = *CqOleDbReadSnapshot::KeyDigest(rows.getat(0).getrb(), {0});
    const std::uint64_t two = *CqOleDbReadSnapshot::KeyDigest(rows.getat(1).getrb(), {0});
    const std::uint64_t oneAsRead = *snapshot.RowOf(one);
    ASSERT_NE(snapshot.CellMarksOf(two), nullptr);
    EXPECT_EQ(snapshot.CellMarksOf(two)[1], CqOleDbReadSnapshot::MarkOf(QRb("nut").getrb()));
    QRb changed = rows.getat(1);
    changed.setat(QRb("hex nut"), 1);
    rows.setat(1, changed); // the grid changed row 2 before the column went
    snapshot.SetAsideColumns(rows, columns, {"id"});
    EXPECT_EQ(snapshot.AsideColumnNames(), (std::vector<std::string>{"name"}));
    EXPECT_EQ(snapshot.RowOf(one), oneAsRead);
    EXPECT_EQ(snapshot.VisibleRowOf(one),
              CqOleDbReadSnapshot::RowDigest(rows.getat(0).getrb(), {0}));
    EXPECT_EQ(snapshot.VisibleRowOf(two), CqOleDbReadSnapshot::kUnknownRow);

    const QRb cell = snapshot.ToCell();
    const std::optional<CqOleDbReadSnapshot> back = CqOleDbReadSnapshot::FromCell(cell);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AsideColumnNames(), snapshot.AsideColumnNames());
    EXPECT_EQ(back->VisibleRowOf(one), snapshot.VisibleRowOf(one));
    EXPECT_EQ(back->VisibleRowOf(two), CqOleDbReadSnapshot::kUnknownRow);
    ASSERT_NE(back->CellMarksOf(two), nullptr);
    EXPECT_EQ(back->CellMarksOf(two)[1], snapshot.CellMarksOf(two)[1]);
    EXPECT_EQ(bytesOf(back->ToCell()), bytesOf(cell));
    const std::string whole = bytesOf(cell);
    for (size_t length = 0; length < whole.size(); ++length) {
        const QRb cut(RTBINARY, static_cast<int>(length), static_cast<const void*>(whole.data()));
        EXPECT_FALSE(CqOleDbReadSnapshot::FromCell(cut)) << length;
    }
}

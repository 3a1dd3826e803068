// The write path against an in-memory rowset: the binder writes only changed cells, NULLs and
// text forms; the write-back pairs rows by key or position, updates, deletes and appends with the
// read-back of generated values, and reports failures per row and column.
#include "oledb/CqScreenDWord.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbError.h"

#include "tests/fakes/fake_rowset.h"
#include "tests/oledb/engine_fixture.h"

#include <gtest/gtest.h>

using namespace fakes;
using Engine = CqVanduOleDbEngine;
using enginetest::cellText;

namespace {

// Width alone decides the form: four bytes are read as an I4, any other length as UTF-16. A
// two-character wide text would therefore come out as a number, and narrow text has to be compared
// byte by byte instead.
std::string cellOf(const FakeRow& row, size_t col) {
    const FakeCell& c = row.cells[col];
    if (c.null) return "<null>";
    if (c.bytes.size() == 4) {
        std::int32_t v;
        std::memcpy(&v, c.bytes.data(), 4);
        return std::to_string(v);
    }
    std::u16string s(c.bytes.size() / 2, u'\0');
    std::memcpy(s.data(), c.bytes.data(), s.size() * 2);
    return com::Utf16ToUtf8(s);
}

// id (I4, auto-increment) and name (WSTR, nullable), rows (1,"a"), (2,"b"), ...
com::ComPtr<FakeRowset> people(int n) {
    // Both columns are writable, so a test can also put an id of its own; name alone is nullable.
    // The rowset returns generated values on insert, which tests of the read-back by position
    // leave switched off.
    auto rs =
        makeRowset({{u"id", DBTYPE_I4, 4, DBCOLUMNFLAGS_WRITE},
                    {u"name", DBTYPE_WSTR, 20, DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_ISNULLABLE}});
    rs->changeable = true;
    rs->serverDataOnInsert = true;
    rs->autoIncrementColumn = 0;
    // The metadata columns say that id is generated.
    auto meta = makeRowset({{u"n", DBTYPE_I4, 4, 0, 0, 0, DBCOLUMN_NUMBER_PROPID},
                            {u"auto", DBTYPE_BOOL, 2, 0, 0, 0, DBCOLUMN_ISAUTOINCREMENT_PROPID}});
    // Column ordinals count from 1, and a DBTYPE_BOOL is a two-byte VARIANT_BOOL whose true is -1:
    // column 1 (id) is generated, column 2 (name) is not.
    meta->rows.push_back({0, {cell(std::int32_t{1}), cell(std::int16_t{-1})}});
    meta->rows.push_back({0, {cell(std::int32_t{2}), cell(std::int16_t{0})}});
    rs->columnsRowset = meta;
    // Names run with the ids, 1 "a", 2 "b", 3 "c", so n must stay within 26 for them to be
    // letters.
    for (int i = 1; i <= n; ++i)
        rs->rows.push_back(
            {0,
             {cell(std::int32_t(i)), text(com::Utf8ToUtf16(std::string(1, char('a' + i - 1))))}});
    return rs;
}

QRb row(std::initializer_list<QRb> cells) {
    QRb r;
    for (const QRb& c : cells)
        r.append(c);
    return r;
}

// A void cell still takes its place in a row: row({empty(), QRb("n")}) has the two values a
// two-column table asks for, with the id left to the table.
QRb empty() {
    return QRb::fromChain(adads_newrb(RTVOID));
}

// The grid as read from the rowset, with write names; id is the unique column.
struct Grid {
    QRbl data;
    QRbl columns;
};

// Checks here are EXPECT, since gtest's ASSERT forms return without a value and do not compile in
// a function that returns one. A failed read shows up as a test failure while the caller goes on
// with whatever the grid holds.
Grid readGrid(const com::ComPtr<FakeRowset>& rs) {
    Grid g;
    EXPECT_TRUE(
        qOleDbGetTable(&g.data, &g.columns, unknownOf(rs), nullptr, nullptr, nullptr, 0, true));
    for (int i = 0; i < g.columns.count(); ++i) {
        QRb d = g.columns.getat(i);
        if (i == 0) d.append(291, 1);
        g.columns.setat(i, d);
    }
    // Comes after the loop, so that the columns are prepared with the mark on id already in place.
    EXPECT_TRUE(Engine::PrepareColumnForWrite(&g.columns, false));
    return g;
}

// The rowset stands in for the session: it offers no schema rowsets, so the metadata comes from
// its metadata columns alone.
bool writeBack(const com::ComPtr<FakeRowset>& rs, Grid& g, Engine::eUpdateFlag flags = 0) {
    // The data goes in by address because the write-back puts generated ids into the grid's rows.
    // With flags 0 the rows pair by the unique column, and table rows the grid lacks are left
    // alone.
    return Engine::updateRowset(unknownOf(rs), nullptr, unknownOf(rs), &g.data, g.columns, "people",
                                flags, nullptr, false);
}

// Row and column count from 0 here, while the engine's messages count rows from 1: setCell(data,
// 1, 1, v) changes the name in what a message calls row 2.
void setCell(QRbl& data, int r, int c, const QRb& v) {
    QRb line = data.getat(r);
    line.setat(v, c);
    data.setat(r, line);
}

} // namespace

// qOleDbUpdateTable pairs by position. Row 1 equals the table's, row 2 differs only in the case of
// its name, which counts as a change, and the third table row has no partner, so it is kept and
// merely warned about.
TEST(RowsetWriters, OnlyChangedCellsAreSent) {
    auto rs = people(3);
    QRbl rows;
    rows.append(row({QRb(1), QRb("a")}));
    rows.append(row({QRb(2), QRb("B")}));
    CqScreenDWord status;
    int updated = -1;
    enginetest::Messages messages;
    ASSERT_TRUE(qOleDbUpdateTable(unknownOf(rs), rows, nullptr, &status, &updated));
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(rs->counters.setData, 1) << "the all-equal row sends nothing";
    EXPECT_EQ(cellOf(rs->rows[1], 1), "B");
    EXPECT_TRUE(messages.has("Warning: Existing table has more records than new data."));
}

TEST(RowsetWriters, InsertNullsTextFormsAndReadBack) {
    // The id column lacks the write flag and note is declared 4 wide, so the eight digits of
    // 12345678 can only arrive whole if the binder's buffer grows beyond the declared size.
    auto rs = makeRowset({{u"id", DBTYPE_I4, 4},
                          {u"note", DBTYPE_WSTR, 4, DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_ISNULLABLE},
                          {u"code", DBTYPE_STR, 10, DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_ISNULLABLE},
                          {u"fixed", DBTYPE_WSTR, 10, DBCOLUMNFLAGS_WRITE}});
    rs->changeable = true;
    rs->autoIncrementColumn = 0; // read back by position: no server data on insert
    QRbl rows, back;
    // One row covers four cases: a void for the generated id, a number into wide text, a number
    // into narrow text, and a void into a column that is not nullable.
    rows.append(row({empty(), QRb(12345678), QRb(7), empty()}));
    rows.append(row({empty(), empty(), QRb("xy"), QRb("f")}));
    ASSERT_TRUE(qOleDbAppendTable(unknownOf(rs), rows, nullptr, nullptr, &back));
    ASSERT_EQ(rs->rows.size(), 2u);
    EXPECT_EQ(cellOf(rs->rows[0], 1), "12345678") << "a number into text is its text, grown";
    // Narrow text is one byte a character, which cellOf would misread as UTF-16, so the bytes are
    // compared directly.
    EXPECT_EQ(std::string(rs->rows[0].cells[2].bytes.begin(), rs->rows[0].cells[2].bytes.end()),
              "7")
        << "a number into narrow text is its text, not a lost NULL";
    EXPECT_TRUE(rs->rows[0].cells[3].null) << "never written: not nullable, keeps its default";
    EXPECT_TRUE(rs->rows[1].cells[1].null) << "an empty cell into a nullable column";
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(cellText(back, 0, 0), "1");
    EXPECT_EQ(cellText(back, 1, 0), "2");
}

// A failed append is not undone as a whole: row 1 was complete and stays in the table, the call
// still returns false, and the message names the short row counting from 1.
TEST(RowsetWriters, AppendOfAMisshapenRowFailsAndInsertsNothingForIt) {
    auto rs = people(0);
    QRbl rows;
    rows.append(row({empty(), QRb("n")}));
    rows.append(row({QRb("only one cell")}));
    EXPECT_FALSE(qOleDbAppendTable(unknownOf(rs), rows, nullptr, nullptr, nullptr));
    ASSERT_EQ(rs->rows.size(), 1u) << "the short row must not repeat the row before it";
    EXPECT_NE(gsqOleDbErrorMessage.find("Row 2 does not have one value per column."),
              std::string::npos)
        << gsqOleDbErrorMessage;
}

TEST(RowsetWriters, NumbersThatDoNotFitTheColumnFailTheirCell) {
    struct Case {
        const char* what;
        QRb value;
        DBSTATUS status;
    };
    // A four-byte integer ends at 2147483647, so 5000000000 is a proper number that overflows,
    // while "12x" is not converted by its leading digits. The two must end in different statuses.
    const Case cases[] = {
        {"text that is no number", QRb("12x"), DBSTATUS_E_CANTCONVERTVALUE},
        {"beyond a four-byte integer", QRb(5000000000LL), DBSTATUS_E_DATAOVERFLOW},
    };
    for (const Case& c : cases) {
        // Each case gets its own rowset, so the id 1 checked below is the untouched original and
        // not what an earlier case left.
        auto rs = people(1);
        QRbl rows;
        rows.append(row({c.value, QRb("a")}));
        CqScreenDWord status;
        EXPECT_FALSE(qOleDbUpdateTable(unknownOf(rs), rows, nullptr, &status, nullptr)) << c.what;
        EXPECT_EQ(status.Get(0, 0), c.status) << c.what;
        EXPECT_EQ(cellOf(rs->rows[0], 0), "1") << c.what << " must not be written";
        EXPECT_NE(gsqOleDbErrorMessage.find("cannot be written as I4"), std::string::npos)
            << gsqOleDbErrorMessage;
    }
    // The counterpart to the failures: the text "7" converts in full, so id goes from 1 to 7.
    auto rs = people(1);
    QRbl rows;
    rows.append(row({QRb("7"), QRb("a")}));
    ASSERT_TRUE(qOleDbUpdateTable(unknownOf(rs), rows, nullptr, nullptr, nullptr));
    EXPECT_EQ(cellOf(rs->rows[0], 0), "7") << "a text holding a number is that number";
}

TEST(RowsetWriters, NoReadBackWhenTheRowsBeforeCannotBeCounted) {
    auto rs = makeRowset({{u"id", DBTYPE_I4, 4}, {u"name", DBTYPE_WSTR, 10, DBCOLUMNFLAGS_WRITE}});
    rs->changeable = true;
    rs->autoIncrementColumn = 0; // read back by position: no server data on insert
    rs->failFetches = true;
    QRbl rows, back;
    rows.append(row({empty(), QRb("n")}));
    enginetest::Messages messages;
    // The return value is deliberately not checked here. What counts is that the insert itself
    // went through, that no row is handed back and that the user is told.
    qOleDbAppendTable(unknownOf(rs), rows, nullptr, nullptr, &back);
    EXPECT_EQ(rs->rows.size(), 1u);
    EXPECT_EQ(back.count(), 0) << "a row read from a stale buffer would carry a wrong id";
    EXPECT_TRUE(messages.has("Could not read Automatic values in new rows."));
}

TEST(RowsetWriters, ReadBackKeepsOneRowPerInsert) {
    auto rs = people(0);
    // The first insert (index 0) yields no row handle, so its generated id cannot be fetched. The
    // returned list must still hold a row for it, or the id 2 of the second insert would move up
    // to index 0.
    rs->noHandleForInsert = 0;
    QRbl rows, back;
    rows.append(row({empty(), QRb("x")}));
    rows.append(row({empty(), QRb("y")}));
    ASSERT_TRUE(qOleDbAppendTable(unknownOf(rs), rows, nullptr, nullptr, &back));
    ASSERT_EQ(back.count(), 2) << "the second id must not land on the first row";
    EXPECT_EQ(cellText(back, 1, 0), "2");
}

TEST(RowsetWriters, CancelledAppendFails) {
    auto rs = people(0);
    QRbl rows;
    for (int i = 0; i < 3; ++i)
        rows.append(row({empty(), QRb("n")}));
    enginetest::Messages messages;
    // The callback asks to stop at 1, by which time rows 0 and 1 are in. Cancelling ends the
    // append and makes it return false, but the two inserted rows stay and the message counts
    // them.
    EXPECT_FALSE(qOleDbAppendTable(
        unknownOf(rs), rows, [](int n) { return n == 1; }, nullptr, nullptr));
    EXPECT_EQ(rs->rows.size(), 2u);
    EXPECT_TRUE(messages.has("2 of 3 rows were appended."));
}

TEST(WriteBack, UnchangedGridWritesNothing) {
    auto rs = people(3);
    Grid g = readGrid(rs);
    enginetest::Messages messages;
    ASSERT_TRUE(writeBack(rs, g));
    // The sum covers all three kinds of write at once; the counts are announced even when there is
    // nothing to do.
    EXPECT_EQ(rs->counters.setData + rs->counters.insertRow + rs->counters.deleteRows, 0);
    EXPECT_TRUE(messages.has("Updating 3 rows."));
    EXPECT_TRUE(messages.has("0 of 3 rows had changes to write."));
    EXPECT_TRUE(messages.has("0 rows to append."));
}

// Update and append in one call: grid row 2 pairs by key 2 and sends its name, while the row with
// a void id has no key to pair by and is inserted.
TEST(WriteBack, ChangedCellNewRowAndGeneratedId) {
    auto rs = people(3);
    Grid g = readGrid(rs);
    setCell(g.data, 1, 1, QRb("B"));
    g.data.append(row({empty(), QRb("new")}));
    enginetest::Messages messages;
    ASSERT_TRUE(writeBack(rs, g));
    EXPECT_EQ(rs->counters.setData, 1);
    EXPECT_EQ(cellOf(rs->rows[1], 1), "B");
    ASSERT_EQ(rs->rows.size(), 4u);
    EXPECT_EQ(cellOf(rs->rows[3], 1), "new");
    EXPECT_EQ(cellText(g.data, 3, 0), "4") << "the grid row receives the generated id";
    EXPECT_TRUE(messages.has("1 of 3 rows had changes to write."));
    EXPECT_TRUE(messages.has("1 row to append."));
}

TEST(WriteBack, DuplicateLocalKeyWritesNothing) {
    auto rs = people(3);
    Grid g = readGrid(rs);
    // Key 2 already stands in grid row 2, so the appended row 4 repeats it. The check has to
    // precede the first write, which the zero counters confirm.
    g.data.append(row({QRb(2), QRb("again")}));
    enginetest::Messages messages;
    EXPECT_FALSE(writeBack(rs, g));
    EXPECT_TRUE(messages.has("Duplicate Key at row 4."));
    EXPECT_EQ(rs->counters.setData + rs->counters.insertRow, 0);
}

TEST(WriteBack, DeleteUnmatchedDeletesExactlyTheMissingRows) {
    auto rs = people(4);
    Grid g = readGrid(rs);
    // Removed from the back, so that the first removal does not shift the second: rows 4 and 2 go,
    // keys 1 and 3 remain.
    g.data.delat(3);
    g.data.delat(1);
    enginetest::Messages messages;
    ASSERT_TRUE(writeBack(rs, g, Engine::eUpdateDeleteUnmatched));
    EXPECT_TRUE(messages.has("2 rows to delete."));
    // The fake marks deleted rows instead of erasing them, so the indices still stand for keys 1
    // to 4.
    EXPECT_FALSE(rs->rows[0].deleted);
    EXPECT_TRUE(rs->rows[1].deleted);
    EXPECT_FALSE(rs->rows[2].deleted);
    EXPECT_TRUE(rs->rows[3].deleted);
}

TEST(WriteBack, NaturalOrderUpdatesThenAppends) {
    auto rs = people(3);
    Grid g;
    // Just the columns are taken over; the data starts out empty and gets rows with void ids,
    // leaving position as the sole way to pair them. Five grid rows over three table rows give
    // three updates and two inserts.
    g.columns = readGrid(rs).columns;
    for (const char* n : {"p", "q", "r", "s", "t"})
        g.data.append(row({empty(), QRb(n)}));
    ASSERT_TRUE(writeBack(rs, g, Engine::eKeyNaturalOrder));
    ASSERT_EQ(rs->rows.size(), 5u);
    EXPECT_EQ(cellOf(rs->rows[0], 1), "p");
    EXPECT_EQ(cellOf(rs->rows[2], 1), "r");
    EXPECT_EQ(cellOf(rs->rows[4], 1), "t");
    EXPECT_EQ(rs->counters.setData, 3);
    EXPECT_EQ(rs->counters.insertRow, 2);
}

TEST(WriteBack, FailedRowIsReportedAndTheGridKept) {
    auto rs = people(3);
    rs->failSetDataAt = 1;
    Grid g = readGrid(rs);
    setCell(g.data, 0, 1, QRb("A"));
    setCell(g.data, 1, 1, QRb("B"));
    setCell(g.data, 2, 1, QRb("C"));
    // Kept for the last check: the write-back may change the grid through its pointer, and after a
    // failure it must hold the user's values as they were, for another try.
    const QRbl before = g.data;
    enginetest::Messages messages;
    EXPECT_FALSE(writeBack(rs, g));
    EXPECT_TRUE(messages.has("Row 2: name: \"B\" (breaks a rule of the table)"));
    EXPECT_EQ(cellOf(rs->rows[0], 1), "A") << "rows before the failure stay written";
    EXPECT_EQ(cellOf(rs->rows[1], 1), "b");
    EXPECT_EQ(cellOf(rs->rows[2], 1), "c") << "the phase stops at its first failure";
    EXPECT_TRUE(g.data == before);
}

// Columns are paired by name: a grid that holds them in another order writes each cell into its
// own column.
TEST(WriteBack, GridColumnsInAnotherOrderArePairedByName) {
    auto rs = people(3);
    Grid g = readGrid(rs);
    QRbl swapped;
    swapped.append(g.columns.getat(1));
    swapped.append(g.columns.getat(0));
    g.columns = swapped;
    // The cells must follow the swapped columns, name first and id second. Were columns paired by
    // position, names would be sent to id.
    QRbl rows;
    for (int r = 0; r < g.data.count(); ++r) {
        const QRb line = g.data.getat(r);
        // rbfindnth counts from 0 and points into the chain of the old line, so the cell is
        // duplicated before fromChain makes a row value of it.
        const QRb name = QRb::fromChain(rbdup1(rbfindnth(line.getrb(), 1)));
        const QRb id = QRb::fromChain(rbdup1(rbfindnth(line.getrb(), 0)));
        rows.append(row({r == 2 ? QRb("C") : name, id}));
    }
    g.data = rows;
    enginetest::Messages messages;
    ASSERT_TRUE(writeBack(rs, g)) << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(rs->counters.setData, 1);
    EXPECT_EQ(cellOf(rs->rows[2], 0), "3");
    EXPECT_EQ(cellOf(rs->rows[2], 1), "C");
    EXPECT_EQ(cellOf(rs->rows[1], 1), "b");
}

// Only the changed rows are walked: a failure names the grid row of the rowset row that failed,
// also when rows before it were passed over and the grid holds the rows in another order.
TEST(WriteBack, FailureAfterPassedOverRowsNamesItsGridRow) {
    auto rs = people(4);
    // The number is the index of the rowset row, not a count of calls: the failure comes on the
    // second SetData, as rows 0 and 2 are unchanged and passed over.
    rs->failSetDataAt = 3; // the row of key 4
    Grid g = readGrid(rs);
    const QRb last = g.data.getat(3);
    g.data.delat(3);
    g.data.insertat(last, 0, true); // grid order: keys 4, 1, 2, 3
    // Grid index 2 now holds key 2 and index 0 holds key 4. The write goes in rowset order, so "B"
    // is written before "D" fails, and the message must translate rowset row 4 back to grid row 1.
    setCell(g.data, 2, 1, QRb("B"));
    setCell(g.data, 0, 1, QRb("D"));
    enginetest::Messages messages;
    EXPECT_FALSE(writeBack(rs, g));
    EXPECT_TRUE(messages.has("Row 1: name: \"D\" (breaks a rule of the table)"))
        << ::testing::PrintToString(enginetest::Messages::all());
    EXPECT_EQ(cellOf(rs->rows[1], 1), "B");
    EXPECT_EQ(cellOf(rs->rows[3], 1), "d");
    // One call that succeeded and one that failed: the counter includes the failed attempt.
    EXPECT_EQ(rs->counters.setData, 2);
}

TEST(WriteBack, RowsSharingOneChainFailWithAMessage) {
    auto rs = people(1);
    Grid g = readGrid(rs);
    // Two default-made rows count as sharing one chain. They follow the one row read, hence rows 2
    // and 3 in the message.
    g.data.append(QRb());
    g.data.append(QRb());
    enginetest::Messages messages;
    EXPECT_FALSE(writeBack(rs, g));
    EXPECT_TRUE(messages.hasPrefix("Rows 2 and 3 of the data share one value chain"));
}

TEST(WriteBack, KeyComparisonCaseFollowsTheFlag) {
    auto rs = makeRowset({{u"k", DBTYPE_WSTR, 10}, {u"v", DBTYPE_WSTR, 10}});
    rs->changeable = true;
    rs->serverDataOnInsert = true;
    rs->rows.push_back({0, {text(u"a"), text(u"1")}});
    Grid g = readGrid(rs);
    setCell(g.data, 0, 0, QRb("A"));
    // A static of the engine, so it outlives this test; compareClear follows once the write is
    // done. With case respected "A" does not pair with "a", so the row is appended and the old one
    // stays.
    Engine::m_bcompareCaseSensitive = true;
    ASSERT_TRUE(writeBack(rs, g));
    Engine::compareClear();
    EXPECT_EQ(rs->rows.size(), 2u) << "\"A\" is a key of its own";
}

TEST(WriteBack, IntegerKeysPairWithExactlyTheirDecimalTexts) {
    struct Local {
        int key;
        const char* value;
    };
    // The grid's keys out of order (hash index) and ascending (searched in place).
    const std::vector<std::vector<Local>> grids = {{{5, "five"}, {0, "zero"}, {7, "seven"}},
                                                   {{0, "zero"}, {5, "five"}, {7, "seven"}}};
    for (const auto& grid : grids) {
        auto rs = makeRowset({{u"k", DBTYPE_WSTR, 10, DBCOLUMNFLAGS_WRITE},
                              {u"v", DBTYPE_WSTR, 10, DBCOLUMNFLAGS_WRITE}});
        rs->changeable = true;
        rs->serverDataOnInsert = true;
        // Read as numbers, "5" and "005" would be the same key and "-000" would equal 0. Pairing
        // goes by the exact decimal text, so 5 and 7 find a partner and 0 finds none.
        for (const char16_t* k : {u"5", u"005", u"-000", u"7"})
            rs->rows.push_back({0, {text(k), text(u"old")}});
        Grid g = readGrid(rs);
        // This member clears the rows that were read and leaves the columns; it is not the helper
        // empty() that makes a void cell.
        g.data.empty();
        for (const Local& l : grid)
            g.data.append(row({QRb(l.key), QRb(l.value)}));
        ASSERT_TRUE(writeBack(rs, g));
        ASSERT_EQ(rs->rows.size(), 5u);
        const struct {
            size_t row;
            const char* key;
            const char* value;
        } expected[] = {{0, "5", "five"},
                        {1, "005", "old"},  // "005" is not the text of 5
                        {2, "-000", "old"}, // nor "-000" that of 0, which is appended
                        {3, "7", "seven"},
                        {4, "0", "zero"}};
        for (const auto& e : expected) {
            EXPECT_EQ(cellOf(rs->rows[e.row], 0), e.key) << e.row;
            EXPECT_EQ(cellOf(rs->rows[e.row], 1), e.value) << e.row;
        }
        // Keys 5 and 7 are updated with one call each and 0 is inserted. Both grid orders must
        // give the same counts, as the way a key is looked up may not change the result.
        EXPECT_EQ(rs->counters.setData, 2);
        EXPECT_EQ(rs->counters.insertRow, 1);
    }
}

// A cell whose current value cannot be read for the comparison is written, not passed over as
// unchanged while the update reports success.
TEST(RowsetWriters, CellThatCannotBeComparedIsWritten) {
    auto rs = people(2);
    // Reading this name reports a status instead of a value, so the binder has nothing to compare
    // "new" with. Row 1 is readable and equal, which leaves one updated row.
    rs->rows[1].cells[1].failWith = DBSTATUS_E_UNAVAILABLE;
    QRbl rows;
    rows.append(row({QRb(1), QRb("a")}));
    rows.append(row({QRb(2), QRb("new")}));
    CqScreenDWord status;
    int updated = -1;
    ASSERT_TRUE(qOleDbUpdateTable(unknownOf(rs), rows, nullptr, &status, &updated));
    EXPECT_EQ(updated, 1);
    rs->rows[1].cells[1].failWith = DBSTATUS_S_OK;
    EXPECT_EQ(cellOf(rs->rows[1], 1), "new");
}

// A row's failure line puts ": " between its number and the column, however many places the
// number has (no padding blanks).
TEST(RowsetWriters, RowErrorLinesPutAColonBetweenTheNumberAndTheColumn) {
    QRbl rows, columns;
    rows.append(row({QRb(7), QRb("x")}));
    columns.append(QRb(1, std::string("id")));
    columns.append(QRb(1, std::string("name")));
    CqScreenDWord status;
    // Row 0, column 1: the column index picks "name" from the columns and "x" from the row for the
    // message.
    status.Set(0, 1, DBSTATUS_E_INTEGRITYVIOLATION);
    for (const int number : {1, 975156}) {
        SCOPED_TRACE(number);
        enginetest::Messages messages;
        // Maps a status row to its grid row, counted from 0, and the message adds one: 975155 is
        // printed as row 975156. Without the mapping both passes would say row 1.
        const std::vector<int> numbers{number - 1};
        CqVanduOleDbEngine::printErrors(status, rows, columns, &numbers);
        const std::string place = number == 1 ? "Row 1: " : "Row 975156: ";
        EXPECT_TRUE(messages.hasPrefix(place + "name: \"x\" ("));
    }
}

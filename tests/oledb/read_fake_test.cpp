// The read path against scripted in-memory rowsets: the binder's buffer layout, the growth of
// truncated long columns and the truncation question, values cell by cell, the header
// descriptors, cancelling, and the flattening of chapter columns.
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbRead.h"

#include "tests/fakes/fake_rowset.h"
#include "tests/oledb/engine_fixture.h"

#include <gtest/gtest.h>

using namespace fakes;
using enginetest::cellCode;
using enginetest::cellText;
using enginetest::code;
using enginetest::codeText;

namespace {

bool read(const com::ComPtr<FakeRowset>& rs, QRbl* data, QRbl* header, int levels = 0,
          qOleDbUserbrkFn brk = nullptr) {
    return qOleDbGetTable(data, header, unknownOf(rs), nullptr, nullptr, brk, levels, true);
}

int gCancelAfter = 0;
bool cancelAfter(int n) {
    return n >= gCancelAfter;
}

} // namespace

TEST(RowsetBinder, LayoutOfValueStatusAndLength) {
    auto rs = makeRowset({{u"n", DBTYPE_I4, 4}, {u"t", DBTYPE_WSTR, 10}});
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header));
    ASSERT_EQ(rs->lastBindings.size(), 2u);
    const DBBINDING& n = rs->lastBindings[0];
    const DBBINDING& t = rs->lastBindings[1];
    EXPECT_EQ(n.obValue, 0u);
    EXPECT_EQ(n.obStatus, 8u);
    EXPECT_EQ(n.dwPart, DBPART_VALUE | DBPART_STATUS);
    EXPECT_EQ(t.obValue, 16u);
    EXPECT_EQ(t.cbMaxLen, 22u);
    EXPECT_EQ(t.obStatus, 40u);
    EXPECT_EQ(t.obLength, 48u);
    EXPECT_EQ(t.dwPart, DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS);
}

TEST(RowsetBinder, TextFormTypesBindAsWideText) {
    auto rs = makeRowset({{u"d", DBTYPE_DBTIMESTAMP, 16}, {u"g", DBTYPE_GUID, 16}});
    rs->rows.push_back({0, {text(u"2024-01-02 03:04:05"), null()}});
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header));
    EXPECT_EQ(rs->lastBindings[0].wType, DBTYPE_WSTR);
    EXPECT_EQ(rs->lastBindings[0].cbMaxLen, 102u); // 50 characters and the terminator
    EXPECT_EQ(cellText(data, 0, 0), "2024-01-02 03:04:05");
    EXPECT_EQ(cellCode(data, 0, 1), RTVOID);
    EXPECT_EQ(code(header, 0, 70), DBTYPE_DBTIMESTAMP); // the header keeps the column's type
}

TEST(RowsetBinder, TextFormTypeWithoutWidthTakesTheColumnSize) {
    auto rs = makeRowset({{u"v", DBTYPE_VARNUMERIC, 20}});
    rs->rows.push_back({0, {text(u"12345.678")}});
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header));
    EXPECT_EQ(rs->lastBindings[0].wType, DBTYPE_WSTR);
    EXPECT_EQ(rs->lastBindings[0].cbMaxLen, 42u); // 20 characters and the terminator
    EXPECT_EQ(cellText(data, 0, 0), "12345.678");
}

TEST(RowsetBinder, LongColumnGrowsToTheFullLengthWithoutAQuestion) {
    auto rs = makeRowset({{u"id", DBTYPE_I4, 4},
                          {u"memo", DBTYPE_WSTR, 0, DBCOLUMNFLAGS_ISLONG},
                          {u"after", DBTYPE_I4, 4}});
    const std::u16string memo(1000, u'm');
    rs->rows.push_back({0, {cell(std::int32_t{1}), text(memo), cell(std::int32_t{7})}});
    rs->rows.push_back({0, {cell(std::int32_t{2}), text(u"short"), cell(std::int32_t{8})}});
    enginetest::Boxes boxes(IDNO);
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header));
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(rs->counters.createAccessor, 2);
    EXPECT_EQ(rs->lastBindings[1].cbMaxLen, 2002u);
    EXPECT_EQ(cellText(data, 0, 1), std::string(1000, 'm'));
    EXPECT_EQ(cellText(data, 0, 2), "7"); // the column after the grown one moved intact
    EXPECT_EQ(cellText(data, 1, 1), "short");
    EXPECT_EQ(cellText(data, 1, 2), "8");
}

// One test, because the Yes answer holds for the rest of the process.
TEST(RowsetBinder, TruncationWithinTheBindingAsksOnceAndNoFails) {
    auto exact = makeRowset({{u"t", DBTYPE_WSTR, 4}});
    exact->rows.push_back({0, {text(u"abcd")}}); // fills the binding exactly
    exact->truncateWithinBinding = true;
    {
        enginetest::Boxes boxes(IDNO);
        QRbl data, header;
        EXPECT_TRUE(read(exact, &data, &header));
        EXPECT_EQ(boxes.count, 0) << "a length equal to the binding only warns";
    }
    auto shorterText = [] {
        auto rs = makeRowset({{u"t", DBTYPE_WSTR, 10}});
        rs->rows.push_back({0, {text(u"ab")}});
        rs->truncateWithinBinding = true;
        return rs;
    };
    auto shorter = shorterText();
    {
        enginetest::Boxes boxes(IDNO);
        QRbl data, header;
        EXPECT_FALSE(read(shorter, &data, &header));
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(ghrqOleDbError, DB_E_DATAOVERFLOW);
        EXPECT_EQ(gsqOleDbErrorMessage.rfind("Warning: OleDb truncated data (col index 0", 0), 0u);
    }
    {
        enginetest::Messages messages;
        enginetest::Boxes boxes(IDYES);
        QRbl data, header;
        EXPECT_TRUE(read(shorterText(), &data, &header));
        EXPECT_TRUE(read(shorterText(), &data, &header));
        EXPECT_EQ(boxes.count, 1) << "Yes is remembered";
        EXPECT_TRUE(messages.hasPrefix("Warning: OleDb truncated data"));
    }
}

TEST(ReadRowset, ValuesCellByCell) {
    auto rs = makeRowset({{u"i4", DBTYPE_I4, 4},
                          {u"r8", DBTYPE_R8, 8},
                          {u"i8", DBTYPE_I8, 8},
                          {u"b", DBTYPE_BOOL, 2},
                          {u"u1", DBTYPE_UI1, 1},
                          {u"i1", DBTYPE_I1, 1},
                          {u"s", DBTYPE_WSTR, 20},
                          {u"bin", DBTYPE_BYTES, 8}});
    rs->rows.push_back({0,
                        {cell(std::int32_t{-5}), cell(2.5), cell(std::int64_t{1} << 40),
                         cell(std::int16_t{-1}), cell(std::uint8_t{200}), cell(std::int8_t{-3}),
                         text(u"h\u00e9llo"), cell(std::uint32_t{0x04030201})}});
    rs->rows.push_back({0, {null(), null(), null(), null(), null(), null(), null(), null()}});
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header));
    ASSERT_EQ(data.count(), 2);
    const struct {
        int col;
        short code;
        const char* text;
    } cases[] = {{0, RTLONG, "-5"},          {1, RTREAL, "2.5"},     {2, RTINT64A, "1099511627776"},
                 {3, RTBOOL, "-1"},          {4, RTSMALLINT, "200"}, {5, RTSMALLINT, "-3"},
                 {6, RTWSTR, "h\xc3\xa9llo"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cellCode(data, 0, c.col), c.code) << c.col;
        EXPECT_EQ(cellText(data, 0, c.col), c.text) << c.col;
    }
    const QRb first = data.getatk(0);
    const resbuf* bin = rbfindnth(first.getrb(), 7);
    ASSERT_EQ(bin->restype, RTBINARY);
    ASSERT_EQ(bin->resval.rbinary.len, 4u);
    EXPECT_EQ(bin->resval.rbinary.buf[0], 1);
    EXPECT_EQ(bin->resval.rbinary.buf[3], 4);
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(cellCode(data, 1, col), RTVOID) << col;
}

TEST(ReadRowset, HeaderDescriptors) {
    auto rs = makeRowset(
        {{u"", DBTYPE_BYTES, 8, DBCOLUMNFLAGS_ISBOOKMARK},
         {u"name", DBTYPE_WSTR, 30, DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_ISNULLABLE, 255, 0},
         {u"", DBTYPE_I4, 4}});
    QRbl header;
    ASSERT_TRUE(read(rs, nullptr, &header));
    ASSERT_EQ(header.count(), 3);
    EXPECT_EQ(codeText(header, 0, 1), "Bookmark");
    EXPECT_EQ(codeText(header, 2, 1), "") << "a nameless column without the bookmark flag";
    EXPECT_EQ(codeText(header, 1, 1), "name");
    EXPECT_EQ(code(header, 1, 90), 2);
    EXPECT_EQ(code(header, 1, 91), DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_ISNULLABLE);
    EXPECT_EQ(code(header, 1, 93), 30);
    EXPECT_EQ(code(header, 1, 70), DBTYPE_WSTR);
    EXPECT_EQ(code(header, 1, 280), -1) << "precision 255 reads as a signed byte";
    EXPECT_EQ(codeText(header, 1, 5), "name") << "the column id's name part";
    EXPECT_EQ(code(header, 1, 410), -9999) << "no metadata without a session";
}

TEST(ReadRowset, CancelledReadFailsAndKeepsTheRowsRead) {
    auto rs = makeRowset({{u"n", DBTYPE_I4, 4}});
    for (std::int32_t i = 0; i < 5; ++i)
        rs->rows.push_back({0, {cell(i)}});
    QRbl data, header;
    gCancelAfter = 2;
    EXPECT_FALSE(read(rs, &data, &header, 0, &cancelAfter));
    EXPECT_EQ(data.count(), 2);
    // Not at its start any more: the reader restarts the rowset.
    EXPECT_TRUE(qOleDbGetTable(&data, &header, unknownOf(rs), nullptr, nullptr, nullptr, 0, false));
    EXPECT_EQ(data.count(), 5);
}

namespace {

// Parents 10 (chapter 1, three children) and 20 (chapter 2, none).
com::ComPtr<FakeRowset> chaptered() {
    auto child = makeRowset({{u"kid", DBTYPE_WSTR, 10}, {u"age", DBTYPE_I4, 4}});
    child->rows.push_back({1, {text(u"a"), cell(std::int32_t{1})}});
    child->rows.push_back({1, {text(u"b"), cell(std::int32_t{2})}});
    child->rows.push_back({1, {text(u"c"), cell(std::int32_t{3})}});
    auto parent = makeRowset({{u"id", DBTYPE_I4, 4},
                              {u"kids", DBTYPE_HCHAPTER, 8, DBCOLUMNFLAGS_ISCHAPTER},
                              {u"tail", DBTYPE_WSTR, 10}});
    parent->rows.push_back({0, {cell(std::int32_t{10}), cell(HCHAPTER{1}), text(u"x")}});
    parent->rows.push_back({0, {cell(std::int32_t{20}), cell(HCHAPTER{2}), text(u"y")}});
    parent->children[2] = com::ComPtr<IUnknown>(child->identity());
    return parent;
}

} // namespace

TEST(ReadRowset, ChapterColumnsFlattenIntoTheLists) {
    auto rs = chaptered();
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header, -1));
    ASSERT_EQ(header.count(), 5);
    EXPECT_EQ(codeText(header, 2, 1), "kid");
    EXPECT_EQ(codeText(header, 3, 1), "age");
    EXPECT_EQ(codeText(header, 4, 1), "tail");
    EXPECT_EQ(code(header, 2, 92), 1);
    EXPECT_EQ(code(header, 3, 92), 1);
    EXPECT_FALSE(header.getatk(1).bfind(kCodeChildRowset)) << "expanded chapters drop the rowset";
    ASSERT_EQ(data.count(), 4);
    const std::vector<std::vector<std::string>> expected = {
        {"10", "1", "a", "1", "x"},
        {"", "1", "b", "2", ""},
        {"", "1", "c", "3", ""},
        {"20", "2", "", "", "y"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(cellText(data, r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(cellCode(data, 1, 1), kCodeChapterHandle);
    EXPECT_EQ(cellCode(data, 3, 2), RTVOID);
}

TEST(ReadRowset, NoChapterLevelsKeepsTheHandles) {
    auto rs = chaptered();
    QRbl data, header;
    ASSERT_TRUE(read(rs, &data, &header, 0));
    EXPECT_EQ(header.count(), 3);
    EXPECT_FALSE(header.getatk(1).bfind(kCodeChildRowset));
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(cellText(data, 1, 1), "2");
}

// A cell the provider cannot give is reported by its column's number as the grid shows it
// (counted from 1), and the row is kept.
TEST(ReadRowset, UnreadableFieldIsNamedByItsGridNumber) {
    auto rs = makeRowset({{u"a", DBTYPE_I4, 4}, {u"b", DBTYPE_I4, 4}, {u"c", DBTYPE_I4, 4}});
    FakeCell broken = cell(std::int32_t{0});
    broken.failWith = DBSTATUS_E_UNAVAILABLE;
    rs->rows.push_back({0, {cell(std::int32_t{1}), broken, cell(std::int32_t{3})}});
    QRbl data, header;
    enginetest::Messages messages;
    read(rs, &data, &header);
    EXPECT_TRUE(messages.has("Could not get field 2.")) << "the second column";
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(cellText(data, 0, 2), "3");
}

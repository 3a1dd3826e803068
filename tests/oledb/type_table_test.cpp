// The OLE DB type table: lookups with modifier bits and fallbacks, names both ways, the numeric
// test, and the shape of the table itself.
#include "oledb/qOleDbTypeInfo.h"

#include "core/values/value_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(TypeTable, LookupMasksModifiersAndFallsBack) {
    struct Case {
        DBTYPE type;
        bool strict;
        const char* name; // null: no row
    };
    const Case cases[] = {
        {DBTYPE_WSTR | DBTYPE_BYREF, false, "WSTR"},
        {DBTYPE_WSTR, true, "WSTR"},
        {DBTYPE_I4 | DBTYPE_ARRAY, true, "I4"},
        {15, false, "<None>"},
        {15, true, nullptr},
        {0, false, "<None>"},
        {0, true, nullptr}, // row 0 is never matched by the scan
        {DBTYPE_VARNUMERIC, true, "VARNUMERIC"},
    };
    for (const Case& c : cases) {
        const QOLEDBINFO* row = qOleDbTypeGetInfo(c.type, c.strict);
        if (!c.name) {
            EXPECT_EQ(row, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.type;
        EXPECT_STREQ(row->name, c.name) << c.type;
    }
    EXPECT_EQ(qOleDbTypeGetInfo(15, false)->code(), RTSTR);
}

TEST(TypeTable, RememberedLookupNeverChangesAResult) {
    // A lookup of a masked type must not answer a later lookup of another type with the same row.
    EXPECT_STREQ(qOleDbTypeGetInfo(DBTYPE_WSTR | DBTYPE_BYREF, false)->name, "WSTR");
    EXPECT_STREQ(qOleDbTypeGetInfo(DBTYPE_STR, false)->name, "STR");
    EXPECT_STREQ(qOleDbTypeGetInfo(DBTYPE_WSTR, false)->name, "WSTR");
    EXPECT_EQ(qOleDbTypeGetInfo(77, true), nullptr);
}

TEST(TypeTable, NamesBothWays) {
    EXPECT_EQ(qdbuOleDbTypeFromName("wstr"), DBTYPE_WSTR);
    EXPECT_EQ(qdbuOleDbTypeFromName("DbTimeStamp"), DBTYPE_DBTIMESTAMP);
    EXPECT_EQ(qdbuOleDbTypeFromName("<None>"), 0);
    EXPECT_EQ(qdbuOleDbTypeFromName("nonsense"), 0);
    EXPECT_EQ(qdbuOleDbTypeFromName(nullptr), 0);
    EXPECT_STREQ(qdbuNameOfOleDbType(DBTYPE_I8, true), "I8");
    EXPECT_STREQ(qdbuNameOfOleDbType(200, false), "<None>");
    EXPECT_EQ(qdbuNameOfOleDbType(200, true), nullptr);
    // Every row's name reads back to its own type.
    for (int i = 1; i < kOleDbInfoRows; ++i)
        EXPECT_EQ(qdbuOleDbTypeFromName(sqOleDbInfo[i].name), sqOleDbInfo[i].type);
}

TEST(TypeTable, NumericTypes) {
    const std::set<int> numeric = {2, 3, 4, 5, 6, 11, 14, 16, 17, 18, 19, 20, 21, 131, 139};
    for (int t = 0; t < 256; ++t)
        EXPECT_EQ(qdbuIsNumeric(static_cast<DBTYPE>(t)), numeric.count(t) == 1) << t;
    // DECIMAL compares as a number, so "10" sorts after "9".
    EXPECT_TRUE(qdbuIsNumeric(DBTYPE_DECIMAL));
    EXPECT_FALSE(qdbuIsNumeric(DBTYPE_DATE));
}

TEST(TypeTable, ShapeAndValueCodes) {
    EXPECT_EQ(sqOleDbInfo[kOleDbInfoRows].type, -1);
    EXPECT_EQ(sqOleDbInfo[kOleDbInfoRows].name, nullptr);
    std::set<int> types;
    for (int i = 0; i < kOleDbInfoRows; ++i)
        EXPECT_TRUE(types.insert(sqOleDbInfo[i].type).second);
    struct Case {
        DBTYPE type;
        int code;
        int width;
    };
    const Case cases[] = {{DBTYPE_WSTR, RTWSTR, 0},      {DBTYPE_BSTR, RTWSTR, 0},
                          {DBTYPE_STR, RTSTR, 0},        {DBTYPE_I1, RTSMALLINT, 4},
                          {DBTYPE_UI1, RTSMALLINT, 4},   {DBTYPE_CY, RTINT64A, 25},
                          {DBTYPE_I8, RTINT64A, 25},     {DBTYPE_DATE, RTWSTR, 50},
                          {DBTYPE_NUMERIC, RTWSTR, 100}, {DBTYPE_BYTES, RTBINARY, 0}};
    for (const Case& c : cases) {
        const QOLEDBINFO* row = qOleDbTypeGetInfo(c.type, true);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code(), c.code) << row->name;
        EXPECT_EQ(row->width(), c.width) << row->name;
    }
    EXPECT_EQ(qOleDbTypeGetInfo(DBTYPE_IUNKNOWN, true)->size, sizeof(void*));
    EXPECT_EQ(qOleDbTypeGetInfo(DBTYPE_DBTIMESTAMP, true)->flags & QOLEDBINFO_ASTEXT,
              QOLEDBINFO_ASTEXT);
}

#include "oledb/qdbuColumn.h"

namespace {
// A column as code/value pairs.
QRb column(std::initializer_list<std::pair<int, long>> values) {
    QRb c;
    for (auto [code, v] : values)
        c.set(QRb(static_cast<int>(v)), code);
    return c;
}
long code(const QRb& c, int key) {
    return static_cast<long>(c.find(key));
}
} // namespace

TEST(ColumnDefaults, ByType) {
    // A label-only column: WSTR, ordinal -1, size 50, and no flags code.
    QRb label(6, "Price");
    ASSERT_TRUE(qdbuSetColumnDefaults(&label, false));
    EXPECT_EQ(code(label, 70), DBTYPE_WSTR);
    EXPECT_EQ(label.type(label.length() - 1), colcode::Type);
    EXPECT_EQ(code(label, 90), -1);
    EXPECT_EQ(code(label, 93), 50);
    EXPECT_FALSE(label.bfind(91));

    struct Case {
        long type;
        long flags;
        long ordinal;
        long expected;
    };
    const Case cases[] = {
        {DBTYPE_BYTES, 0x10, 3, 0x80},   // long, not fixed
        {DBTYPE_DATE, 0x10, 3, 0x10},    // keeps ISFIXEDLENGTH
        {DBTYPE_DATE, 0x80, 3, 0x00},    // never long
        {DBTYPE_I4, 0x80, 0, 0x11},      // ordinal 0 is the bookmark
        {DBTYPE_I4, 0x01, 2, 0x10},      // other ordinals clear it
        {DBTYPE_NUMERIC, 0x80, 1, 0x90}, // keeps ISLONG, sets fixed
        {DBTYPE_BSTR, 0x90, 1, 0x90},    // unchanged
        {DBTYPE_WSTR, 0x80, 1, 0x80},    // unchanged
    };
    for (const Case& c : cases) {
        QRb col = column({{70, c.type}, {91, c.flags}, {90, c.ordinal}});
        ASSERT_TRUE(qdbuSetColumnDefaults(&col, false)) << c.type;
        EXPECT_EQ(code(col, 91), c.expected) << c.type << " " << c.flags;
    }

    // An unknown type changes nothing; the next column is judged on its own.
    QRb bad = column({{70, 15}, {91, 0x80}});
    const QRb before = bad;
    EXPECT_FALSE(qdbuSetColumnDefaults(&bad, false));
    EXPECT_TRUE(bad == before);
    QRb good = column({{70, DBTYPE_WSTR}});
    EXPECT_TRUE(qdbuSetColumnDefaults(&good, false));

    // Dropping precision touches only types without precision and scale.
    QRb text = column({{70, DBTYPE_WSTR}, {280, 10}, {281, 2}});
    QRb number = column({{70, DBTYPE_NUMERIC}, {280, 10}, {281, 2}});
    qdbuSetColumnDefaults(&text, true);
    qdbuSetColumnDefaults(&number, true);
    EXPECT_FALSE(text.bfind(280) || text.bfind(281));
    EXPECT_TRUE(number.bfind(280) && number.bfind(281));
}

TEST(ColumnDefaults, ExtendedFlags) {
    QRb col = column({{91, 0x10}, {290, 1}, {292, 1}, {291, 0}});
    EXPECT_EQ(qdbuColumnFlagsEx(col), 0x60000010u);
    EXPECT_EQ(qdbuColumnFlagsEx(column({{291, 1}})), 0x80000000u);
    EXPECT_EQ(qdbuColumnFlagsEx(QRb()), 0u);
}

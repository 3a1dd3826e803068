// Column identifiers: parts by kind, equality, text, and the round trip through the value form.
#include "oledb/qOleDbDBID.h"

#include <gtest/gtest.h>

namespace {
constexpr GUID kG{0x0c733a81, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

DBID propid(ULONG id, const GUID* g = nullptr) {
    DBID d{};
    d.eKind = g ? DBKIND_GUID_PROPID : DBKIND_PROPID;
    if (g) d.uGuid.guid = *g;
    d.uName.ulPropid = id;
    return d;
}
DBID named(const char16_t* n) {
    DBID d{};
    d.eKind = DBKIND_NAME;
    d.uName.pwszName = const_cast<char16_t*>(n);
    return d;
}
} // namespace

TEST(Dbid, TextAndComparison) {
    EXPECT_EQ(qOleDbDBIDStr(propid(7, &kG)), "7,{0C733A81-2A1C-11CE-ADE5-00AA0044773D}");
    EXPECT_EQ(qOleDbDBIDStr(named(u"Price")), "Price");
    EXPECT_EQ(qOleDbDBIDStr(named(nullptr)), "");
    EXPECT_EQ(qOleDbDBIDCmp(named(u"a"), named(u"a")), 0);
    EXPECT_NE(qOleDbDBIDCmp(named(u"a"), named(u"b")), 0);
    EXPECT_GT(qOleDbDBIDCmp(propid(1, &kG), propid(1)), 0); // the one with a GUID is greater
    EXPECT_GT(qOleDbDBIDCmp(propid(1), named(u"x")), 0);    // then the property id
    EXPECT_EQ(qOleDbDBIDCmp(propid(3, &kG), propid(3, &kG)), 0);
    EXPECT_NE(qOleDbDBIDCmp(propid(3, &kG), propid(4, &kG)), 0);
    GUID other = kG;
    other.Data4[7] = 0x80; // the last byte is the sign of the 64-bit tail
    EXPECT_LT(qOleDbGuidCmp(other, kG), 0);
    EXPECT_EQ(qOleDbGuidCmp(kG, kG), 0);
}

TEST(Dbid, ValueFormRoundTrips) {
    const DBID ids[] = {propid(7, &kG), propid(9), named(u"Qty")};
    for (const DBID& id : ids) {
        QRb values = qOleDbDBIDToRb(id);
        DBID back;
        qOleDbRbToDBID(&back, values);
        EXPECT_EQ(qOleDbDBIDCmp(back, id), 0) << qOleDbDBIDStr(id);
        EXPECT_EQ(back.eKind, id.eKind);
        qOleDbFreeDBID(&back);
    }
    DBID guidOnly{};
    guidOnly.eKind = DBKIND_GUID;
    guidOnly.uGuid.guid = kG;
    QRb values = qOleDbDBIDToRb(guidOnly);
    EXPECT_EQ(values.length(), 1);
    EXPECT_EQ(values.type(0), colcode::IdGuid);
    // Without 5, 95 and 105 the column name serves; with nothing at all the id stays cleared.
    DBID fromName;
    qOleDbRbToDBID(&fromName, QRb(1, "Total"));
    EXPECT_EQ(fromName.eKind, DBKIND_NAME);
    EXPECT_EQ(qOleDbDBIDStr(fromName), "Total");
    qOleDbFreeDBID(&fromName);
    DBID empty;
    qOleDbRbToDBID(&empty, QRb());
    EXPECT_EQ(qOleDbDBIDStr(empty), "0,{00000000-0000-0000-0000-000000000000}");
    // A GUID text that does not parse gives the null GUID.
    DBID bad;
    qOleDbRbToDBID(&bad, QRb(105, "{nonsense}"));
    EXPECT_EQ(bad.eKind, DBKIND_GUID);
    EXPECT_EQ(bad.uGuid.guid, GUID_NULL);
}

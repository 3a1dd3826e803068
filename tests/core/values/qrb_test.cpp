// QRb: the codes each constructor makes, the VARIANT table, the chain edits and the one-owner
// rule (deep copies, attach and detach, self-assignment).
#include "core/values/QRb.h"
#include "core/values/resbuf.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(ValueQRb, ConstructorsMakeTheirCodes) {
    struct Case {
        QRb value;
        short code;
    };
    double pt[3] = {1, 2, 3};
    rbtimestamp ts{2020, 1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {QRb('a'), 5090},
        {QRb(true), 5052},
        {QRb(short(3)), 5003},
        {QRb(5), 5010},
        {QRb(5l), 5060},
        {QRb(5ll), 5060},
        {QRb(2.5), 5001},
        {QRb(pt), 5009},
        {QRb("t"), 5005},
        {QRb(u"w"), 5005},
        {QRb(std::string("s")), 5005},
        {QRb(ts), 5092},
        {QRb(static_cast<IUnknown*>(nullptr)), 5094},
        {QRb(5005, "x"), 5005},
        {QRb(90, 7, 1, "y"), 90},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.type(), c.code);
    EXPECT_TRUE(QRb().isempty());
    EXPECT_EQ(QRb(90, 7, 1, "y").length(), 2);
    EXPECT_EQ(int(QRb(true)), 1);
    EXPECT_STREQ(static_cast<const char*>(QRb(static_cast<const char*>(nullptr))), "");
    EXPECT_EQ(std::string(QRb(u"\u00e9")), "\xc3\xa9");

    QRb f;
    f = 1.5f;
    EXPECT_EQ(f.type(), 5093);
    f.assign(1, "a", 90, 2);
    EXPECT_EQ(f.length(), 2);
}

TEST(ValueQRb, Conversions) {
    EXPECT_EQ(int(QRb("42")), 42);
    EXPECT_EQ(int(QRb("forty")), 0);
    EXPECT_EQ(double(QRb(7)), 7.0);
    EXPECT_EQ(long(QRb(5060, 1ll << 40)), 1ll << 40);
    EXPECT_EQ(long(QRb(-3)), -3);
    EXPECT_EQ(double(QRb(5060, 1ll << 40)), 1099511627776.0);
    EXPECT_EQ(static_cast<const char*>(QRb(5)), nullptr);
    double p2[2] = {1, 2};
    QRb point(5002, p2);
    const double* c = point;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[1], 2.0);
    EXPECT_EQ(static_cast<const double*>(QRb("x")), nullptr);
    EXPECT_EQ(std::u16string(QRb(12)), u"12");
    EXPECT_FALSE(QRb(1.0) == QRb(std::nextafter(1.0, 2.0)));
    EXPECT_TRUE(QRb(1, "a", 90, 2) == QRb(1, "a", 90, 2));
}

TEST(ValueQRb, FromVariant) {
    struct Case {
        com::Variant v;
        short code;
    };
    const Case cases[] = {
        {com::Variant(std::int16_t(-2)), 5090},
        {com::Variant(std::uint8_t(200)), 5090},
        {com::Variant(std::int32_t(7)), 5010},
        {com::Variant::error(5), 5010},
        {com::Variant(1.5f), 5093},
        {com::Variant(3.141592653589793), 5001},
        {com::Variant(true), 5052},
        {com::Variant(9ll), 5060},
        {com::Variant(u"text"), 5059},
        {com::Variant::date(45000.5), 5059},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QRb(static_cast<const VARIANT&>(c.v)).type(), c.code);
    }
    // A double stays a double; a float travels back as VT_R4.
    QRb pi(static_cast<const VARIANT&>(com::Variant(3.141592653589793)));
    EXPECT_EQ(double(pi), 3.141592653589793);
    EXPECT_EQ(pi.toVariant().vt, VT_R8);
    QRb single(static_cast<const VARIANT&>(com::Variant(3.1415927f)));
    EXPECT_EQ(single.toVariant().vt, VT_R4);
    QRb yes(static_cast<const VARIANT&>(com::Variant(true)));
    EXPECT_EQ(rbstring(yes.getrb()), "-1");
    EXPECT_TRUE(QRb(static_cast<const VARIANT&>(com::Variant::null())).isempty());

    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
    std::memcpy(data, "\x00\xff\x10", 3);
    SafeArrayUnaccessData(bytes);
    com::Variant array(bytes, VT_UI1);
    QRb bin(static_cast<const VARIANT&>(array));
    ASSERT_EQ(bin.type(), 5091);
    EXPECT_EQ(rbstring(bin.getrb()), "00FF10");
}

TEST(ValueQRb, ChainEdits) {
    auto three = [] { return QRb(1, "a", 90, 2, 40, 3.5); };
    auto codes = [](const QRb& q) {
        std::string s;
        for (int i = 0; i < q.length(); ++i)
            s += std::to_string(q.type(i)) + " ";
        return s;
    };
    struct AddCase {
        int index;
        const char* codes;
    };
    const AddCase adds[] = {
        {0, "5 1 90 40 "}, {1, "1 5 90 40 "}, {-1, "1 90 40 5 "}, {9, "1 90 40 5 "}};
    for (const AddCase& c : adds) {
        QRb q = three();
        QRb v(5, "new");
        q.add(&v, c.index);
        EXPECT_TRUE(v.isempty());
        EXPECT_EQ(codes(q), c.codes);
    }
    QRb q = three();
    QRb two(1, "x", 2, "y");
    EXPECT_FALSE(q.setat(&two, 0)); // a source of more than one value moves nothing
    QRb one(7, "z");
    EXPECT_TRUE(q.setat(&one, 1));
    EXPECT_EQ(codes(q), "1 7 40 ");
    EXPECT_TRUE(one.isvoid());
    EXPECT_EQ(q.type(5), 5000);

    QRb setq = three();
    EXPECT_TRUE(setq.set(QRb("12"), 91));
    EXPECT_EQ(setq.type(3), 91);
    EXPECT_EQ(int(setq.find(91)), 12);
    EXPECT_EQ(setq.find(91).type(), 91);
    EXPECT_FALSE(setq.set(QRb("twelve"), 92)); // not a number: nothing stored
    EXPECT_EQ(setq.length(), 4);
    EXPECT_TRUE(setq.set(QRb(5010, 8), 90)); // replaces the existing code 90
    EXPECT_EQ(int(setq.find(90)), 8);

    QRb sub = three();
    EXPECT_EQ(sub.subst(QRb("b"), 1), 1);
    EXPECT_STREQ(static_cast<const char*>(sub.find(1)), "b");
    EXPECT_EQ(sub.subst(QRb(5), 1), 0); // classes differ

    QRb del(1, "text", 90, 5);
    QRb out;
    EXPECT_TRUE(del.delat(0, &out, true));
    EXPECT_EQ(codes(del), "5014 90 ");
    EXPECT_STREQ(static_cast<const char*>(out), "text");
    EXPECT_FALSE(del.delat(5, &out));
    EXPECT_TRUE(del.del(90));
    EXPECT_FALSE(del.del(90));

    QRb all(1, "a", 90, 1, 90, 2);
    all.setall(QRb(90, 9, 40, 1.0));
    EXPECT_EQ(codes(all), "1 90 90 40 ");
    EXPECT_EQ(int(all.nth(2)), 9);

    QRb ex = three();
    EXPECT_TRUE(ex.exchange(0, 2));
    EXPECT_EQ(codes(ex), "40 90 1 ");
    EXPECT_FALSE(ex.exchange(0, 3));

    QRb sum = three() + QRb(5);
    EXPECT_EQ(sum.length(), 4);
    sum += sum;
    EXPECT_EQ(sum.length(), 8);
}

TEST(ValueQRb, OneOwnerPerChain) {
    QRb a(1, "a");
    QRb copy(a);
    copy.getrb()->resval.rstring[0] = 'z';
    EXPECT_STREQ(static_cast<const char*>(a), "a");
    const QRb& self = a;
    a = self; // self-assignment keeps the value
    EXPECT_STREQ(static_cast<const char*>(a), "a");
    a = a.getrb();
    EXPECT_STREQ(static_cast<const char*>(a), "a");

    resbuf* raw = a.detach();
    EXPECT_TRUE(a.isempty());
    QRb owner(&raw);
    EXPECT_EQ(raw, nullptr);
    QRb other;
    resbuf* chain = owner.detach();
    other.attach(&chain);
    EXPECT_EQ(chain, nullptr);
    EXPECT_STREQ(static_cast<const char*>(other), "a");
    other.append(&other); // appending a chain to itself copies it
    EXPECT_EQ(other.length(), 2);
    other.add(&other, 0);
    EXPECT_EQ(other.length(), 4);

    QRb ts(rbtimestamp{2021, 3, 4, 5, 6, 7, 8});
    ts.setformat(1, 5092, 2, 3, 4, 5); // a timestamp keeps its content
    EXPECT_EQ(ts.getrb()->resval.rtime.year, 2021);
}

// Value cells: the type-code ranges, the builders, equality, ownership of texts, bytes and COM
// references, conversions and rbchangetype, the ring helpers and the stable sort.
#include "core/values/QRb.h"
#include "core/values/memory.h"
#include "core/values/resbuf.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Chain = std::unique_ptr<resbuf, RbChainDeleter>;

// Two interfaces on one object, so that the two pointers differ but the identity is the same.
struct IFirst : IUnknown {
    static constexpr IID iid{0x1a2b3c4d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    using Base = IUnknown;
    virtual int first() = 0;
};
struct ISecond : IUnknown {
    static constexpr IID iid{0x1a2b3c4d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 9}};
    using Base = IUnknown;
    virtual int second() = 0;
};
class Counted : public com::ComObject<IFirst, ISecond> {
public:
    int first() override { return 1; }
    int second() override { return 2; }
};

} // namespace

TEST(ValueTypes, RangeBoundaries) {
    struct Case {
        short code, raw, x, basic;
    };
    const Case cases[] = {
        {-4, 5000, 5000, 5000},   {-3, 5003, 5003, 5003},   {-2, 5006, 5006, 5006},
        {-1, 5006, 5006, 5006},   {0, 5005, 5005, 5005},    {9, 5005, 5005, 5005},
        {10, 5009, 5009, 5009},   {19, 5009, 5009, 5009},   {20, 5001, 5001, 5001},
        {50, 5004, 5004, 5001},   {59, 5004, 5004, 5001},   {60, 5003, 5003, 5003},
        {80, 5000, 5000, 5000},   {89, 5000, 5000, 5000},   {90, 5010, 5010, 5010},
        {105, 5005, 5005, 5005},  {106, 5000, 5000, 5000},  {139, 5000, 5000, 5000},
        {140, 5001, 5001, 5001},  {170, 5003, 5003, 5003},  {209, 5000, 5000, 5000},
        {210, 5009, 5009, 5009},  {269, 5000, 5000, 5000},  {270, 5003, 5090, 5003},
        {289, 5003, 5090, 5003},  {290, 5003, 5052, 5003},  {299, 5003, 5052, 5003},
        {300, 5005, 5005, 5005},  {310, 5091, 5091, 5091},  {319, 5091, 5091, 5091},
        {320, 5006, 5006, 5006},  {369, 5006, 5006, 5006},  {370, 5003, 5003, 5003},
        {390, 5006, 5006, 5006},  {400, 5003, 5003, 5003},  {410, 5005, 5005, 5005},
        {420, 5010, 5010, 5010},  {430, 5005, 5005, 5005},  {440, 5010, 5010, 5010},
        {460, 5001, 5001, 5001},  {470, 5005, 5005, 5005},  {480, 5000, 5000, 5000},
        {499, 5000, 5000, 5000},  {500, 5010, 5094, 5094},  {509, 5010, 5094, 5094},
        {510, 5010, 5095, 5095},  {520, 5010, 5096, 5096},  {529, 5010, 5096, 5096},
        {530, 5000, 5000, 5000},  {998, 5000, 5000, 5000},  {999, 5005, 5005, 5005},
        {1004, 5091, 5091, 5091}, {1071, 5010, 5010, 5010}, {1290, 5003, 5003, 5003},
        {1500, 5010, 5010, 5010}, {2004, 5005, 5005, 5005}, {4999, 5005, 5005, 5005},
        {5000, 5000, 5000, 5000}, {5020, 5020, 5020, 5005}, {5052, 5052, 5052, 5003},
        {5059, 5059, 5059, 5005}, {5092, 5092, 5092, 5000}, {5093, 5093, 5093, 5093},
        {5099, 5099, 5099, 5000}, {5101, 5101, 5101, 5000}, {32767, 32767, 32767, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(dxftyperaw(c.code), c.raw);
        EXPECT_EQ(dxftypex(c.code), c.x);
        EXPECT_EQ(dxftypebasic(dxftypex(c.code)), c.basic);
    }
}

TEST(ValueCells, BuildersTakeWhatTheCodeAsks) {
    Chain text(rbbuild(5005, nullptr));
    ASSERT_TRUE(text);
    EXPECT_STREQ(text->resval.rstring, "");

    Chain zero(rbbuild(5020, "group zero", 90, 7, 0, 5005, "after the end"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->restype, 0);
    EXPECT_STREQ(zero->resval.rstring, "group zero");
    EXPECT_EQ(rblen(zero.get()), 2); // 0 ends the list
    EXPECT_EQ(rbbuildlast(), zero->rbnext);

    std::vector<unsigned char> bytes(40000, 0xAB);
    Chain bin(rbbuild(5091, 40000, bytes.data()));
    ASSERT_TRUE(bin);
    EXPECT_EQ(std::uint16_t(bin->resval.rbinary.clen), 65535);
    EXPECT_EQ(bin->resval.rbinary.len, 40000u);
    EXPECT_EQ(rbdatasize(bin.get()), 40000u);

    std::int64_t big = 1ll << 40;
    double pt[3] = {1, 2, 3};
    Chain mixed(
        rbbuild(1, "a", 40, 2.5, 5006, &big, 10, pt, 5093, 1.5, 290, true, 5059, u"w\u00e9"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(rblen(mixed.get()), 7);
    EXPECT_EQ(rbfindcode(mixed.get(), 5006)->resval.rlong64, big);
    EXPECT_EQ(rbfindcode(mixed.get(), 10)->resval.rpoint[2], 3.0);
    EXPECT_STREQ(rbfindcode(mixed.get(), 5059)->resval.rstring, "w\xc3\xa9");

    // A value that does not fit its code, a missing value, and nested codes build nothing.
    EXPECT_EQ(rbbuild(5005, 42), nullptr);
    EXPECT_EQ(rbbuild(5010, "text"), nullptr);
    EXPECT_EQ(rbbuild(5001), nullptr);
    EXPECT_EQ(rbbuild(5095, nullptr), nullptr);
    EXPECT_EQ(rbbuild(5011), nullptr);
    EXPECT_EQ(rbbuild(), nullptr);
}

TEST(ValueCells, Equality) {
    Chain r1(rbbuild(5001, 1.0)), r2(rbbuild(5001, 1.0000001));
    EXPECT_FALSE(rbeq(r1.get(), r2.get(), false, true));
    EXPECT_TRUE(rbeq(r1.get(), r2.get(), true, true));

    Chain b1(rbbuild(5052, 1)), b2(rbbuild(5052, -1));
    EXPECT_TRUE(rbeq(b1.get(), b2.get(), false, true));
    Chain s1(rbbuild(5003, 1));
    // Without the same-code flag a short and a boolean compare by a's code.
    EXPECT_FALSE(rbeq(s1.get(), b2.get(), false, false));
    EXPECT_TRUE(rbeq(b2.get(), s1.get(), false, false));
    EXPECT_FALSE(rbeq(s1.get(), b2.get(), false, true));

    Chain t1(rbbuild(1, "Abc")), t2(rbbuild(1, "abc"));
    EXPECT_FALSE(rbeq(t1.get(), t2.get(), false, true));

    EXPECT_TRUE(rbeq(nullptr, nullptr, false, true));
    EXPECT_FALSE(rbeq(t1.get(), nullptr, false, true));

    auto obj = com::make<Counted>();
    IFirst* first = obj.get();
    ISecond* second = obj.get();
    ASSERT_NE(static_cast<void*>(first), static_cast<void*>(second));
    Chain c1(rbbuild(5094, first)), c2(rbbuild(5094, second)), c3(rbbuild(5094, nullptr));
    EXPECT_TRUE(rbeq(c1.get(), c2.get(), false, true));
    EXPECT_FALSE(rbeq(c1.get(), c3.get(), false, true));

    EXPECT_EQ(qdcmp(1.0, 1.0000005), 0);
    EXPECT_EQ(qdcmp(1.0, 1.00001), -1);
    EXPECT_EQ(qdcmp(1.00001, 1.0), 1);
    EXPECT_TRUE(qdeq(2.0, 2.0000009));
}

// A cell holding NaN is the same value as another NaN (a write-back would otherwise take every
// such cell for an edit); NaN still differs from every number, and the infinities by their sign.
TEST(ValueCells, NanEqualsNanAndNothingElse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double nanPoint[3] = {1, nan, 3};
    const double point[3] = {1, 2, 3};
    struct Case {
        Chain a, b;
        bool equal;
    };
    Case cases[] = {
        {Chain(rbbuild(5001, nan)), Chain(rbbuild(5001, nan)), true},
        {Chain(rbbuild(40, nan)), Chain(rbbuild(5001, -nan)), true},
        {Chain(rbbuild(5093, nan)), Chain(rbbuild(5093, nan)), true},
        {Chain(rbbuild(10, nanPoint)), Chain(rbbuild(10, nanPoint)), true},
        {Chain(rbbuild(5001, nan)), Chain(rbbuild(5001, 0.0)), false},
        {Chain(rbbuild(5001, 1.0)), Chain(rbbuild(5001, nan)), false},
        {Chain(rbbuild(5093, nan)), Chain(rbbuild(5093, inf)), false},
        {Chain(rbbuild(10, nanPoint)), Chain(rbbuild(10, point)), false},
        {Chain(rbbuild(5001, inf)), Chain(rbbuild(5001, inf)), true},
        {Chain(rbbuild(5001, inf)), Chain(rbbuild(5001, -inf)), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.a && c.b);
        EXPECT_EQ(rbeq(c.a.get(), c.b.get(), false, false), c.equal)
            << c.a->restype << " " << c.a->resval.rreal << " / " << c.b->resval.rreal;
        EXPECT_EQ(rbeqall(c.a.get(), c.b.get(), false, false), c.equal);
    }
}

TEST(ValueCells, OwnershipOfTextsBytesAndReferences) {
    auto obj = com::make<Counted>();
    std::uint32_t base = obj->refCount();
    {
        QRb v(static_cast<IUnknown*>(static_cast<IFirst*>(obj.get())));
        EXPECT_EQ(obj->refCount(), base + 1);
        QRb copy(v);
        EXPECT_EQ(obj->refCount(), base + 2);
        copy = QRb(5); // the reference goes with the old value
        EXPECT_EQ(obj->refCount(), base + 1);
        EXPECT_TRUE(rbchangetype(v.getrb(), 5010)); // freed with the old value
        EXPECT_EQ(obj->refCount(), base);
        QRb again(static_cast<IUnknown*>(static_cast<IFirst*>(obj.get())));
        EXPECT_FALSE(rbchangetype(again.getrb(), 5095)); // general rule fails, cell unchanged
        EXPECT_EQ(again.type(), 5094);
        EXPECT_EQ(obj->refCount(), base + 1);
        QRb text("x");
        EXPECT_FALSE(rbchangetype(text.getrb(), 5094)); // to a COM object: void and false
        EXPECT_EQ(text.type(), 5014);
    }
    EXPECT_EQ(obj->refCount(), base);

    // Deep copies: changing the copy leaves the original.
    Chain src(rbbuild(1, "abc", 5091, 2, "\x01\x02"));
    Chain dup(rbdupall(src.get()));
    dup->resval.rstring[0] = 'X';
    dup->rbnext->resval.rbinary.buf[0] = 9;
    EXPECT_STREQ(src->resval.rstring, "abc");
    EXPECT_EQ(src->rbnext->resval.rbinary.buf[0], 1);

    // Copying a value of another class over a cell takes the code with it.
    Chain longCell(rbbuild(90, 5));
    rbcopyval(longCell.get(), src.get(), false);
    EXPECT_EQ(longCell->restype, 1);
    EXPECT_STREQ(longCell->resval.rstring, "abc");

    Chain moved(rbbuild(5010, 1));
    rbmoveval(moved.get(), src.get(), true);
    EXPECT_EQ(src->restype, 5014);
    EXPECT_STREQ(moved->resval.rstring, "abc");
    EXPECT_EQ(rbfreeall(nullptr), 5100);
}

TEST(ValueCells, ChangeType) {
    auto check = [](resbuf* rb, short code, bool ok) { EXPECT_EQ(rbchangetype(rb, code), ok); };
    QRb t125("12.5");
    check(t125.getrb(), 5010, true);
    EXPECT_EQ(t125.type(), 5010);
    EXPECT_EQ(int(t125), 12);

    QRb abc("abc"); // not a number: refused, the text stays
    check(abc.getrb(), 5001, false);
    EXPECT_EQ(abc.type(), 5005);
    EXPECT_STREQ(static_cast<const char*>(abc), "abc");
    check(abc.getrb(), 5010, false);
    check(abc.getrb(), 5060, false);

    QRb seven(7);
    check(seven.getrb(), 5005, true);
    EXPECT_STREQ(static_cast<const char*>(seven), "7");

    QRb any(2.5);
    check(any.getrb(), 5019, true);
    EXPECT_EQ(any.type(), 5019);

    QRb big(static_cast<long>(1ll << 40)); // 64-bit integers convert to reals
    check(big.getrb(), 5001, true);
    EXPECT_EQ(double(big), 1099511627776.0);
    EXPECT_EQ(double(QRb(static_cast<long>(-3))), -3.0);

    QRb lng(0x01020304);
    check(lng.getrb(), 5091, true);
    ASSERT_EQ(lng.getrb()->resval.rbinary.len, 4u);
    EXPECT_EQ(lng.getrb()->resval.rbinary.buf[0], 4); // the raw bytes, little endian

    QRb hex("0AFF");
    check(hex.getrb(), 5091, true);
    EXPECT_EQ(hex.getrb()->resval.rbinary.buf[1], 0xFF);

    QRb point("1,2,3"); // the general rule parses the text form
    check(point.getrb(), 5009, true);
    EXPECT_EQ(static_cast<const double*>(point)[2], 3.0);
    QRb pointToText(5009, std::vector<double>{1, 2, 3}.data());
    check(pointToText.getrb(), 5005, true);
    EXPECT_STREQ(static_cast<const char*>(pointToText), "1,2,3");

    QRb spaced(" 42 ");
    check(spaced.getrb(), 5003, true);
    EXPECT_EQ(int(spaced), 42);
}

TEST(ValueCells, IntegerConversionsRefuseWhatDoesNotFit) {
    std::int32_t i = -1;
    Chain big(rbbuild(5060, 1ll << 40));
    EXPECT_FALSE(rbtoint(big.get(), &i));
    Chain fits(rbbuild(5060, -5ll));
    ASSERT_TRUE(rbtoint(fits.get(), &i));
    EXPECT_EQ(i, -5);
    Chain huge(rbbuild(5001, 1e30));
    EXPECT_FALSE(rbtoint(huge.get(), &i));
    Chain nan(rbbuild(5001, std::nan("")));
    EXPECT_FALSE(rbtoint(nan.get(), &i));
    Chain real(rbbuild(5001, -2.9));
    EXPECT_FALSE(rbtoint(real.get(), &i, false));
    ASSERT_TRUE(rbtoint(real.get(), &i));
    EXPECT_EQ(i, -2);
    Chain t(rbbuild(5021)), nil(rbbuild(5019));
    ASSERT_TRUE(rbtoint(t.get(), &i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(rbtoint(nil.get(), &i, true, false));
    std::int64_t w = 0;
    Chain text64(rbbuild(1, "9007199254740993"));
    ASSERT_TRUE(rbtoint64(text64.get(), &w));
    EXPECT_EQ(w, 9007199254740993ll);
}

TEST(ValueCells, NumbersFromText) {
    EXPECT_EQ(atofinf(nullptr), 0.0);
    EXPECT_EQ(atofinf("1.#INF00"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(atofinf("-1.#inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(atofinf("  2.5xyz"), 2.5);
    EXPECT_EQ(atofinf("1e+020"), 1e20); // three exponent digits, as older files hold
    EXPECT_EQ(atofinf("+7"), 7.0);
    EXPECT_EQ(atofinf("abc"), 0.0);
    double p[3];
    rbscanpoint("1, 2\t3", p);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 3.0);
    rbscanpoint("4", p);
    EXPECT_EQ(p[0], 4.0);
    EXPECT_EQ(p[1], 0.0);
}

TEST(ValueCells, ToVariant) {
    struct Case {
        QRb value;
        VARTYPE vt;
    };
    const Case cases[] = {
        {QRb(2.5), VT_R8},
        {QRb(true), VT_I2},
        {QRb(short(3)), VT_I2},
        {QRb(7), VT_I4},
        {QRb(7l), VT_I8},
        {QRb("t"), VT_BSTR},
        {QRb(5091, 2, "\x01\x02"), VARTYPE(VT_ARRAY | VT_UI1)},
    };
    for (const Case& c : cases) {
        com::Variant v = c.value.toVariant();
        EXPECT_EQ(v.vt, c.vt);
    }
    com::Variant bin = QRb(5091, 2, "\x01\x02").toVariant();
    EXPECT_EQ(com::SafeArrayElementCount(bin.parray), 2u);
    QRb back(static_cast<const VARIANT&>(bin));
    EXPECT_EQ(back.type(), 5091);
    EXPECT_EQ(back.getrb()->resval.rbinary.buf[1], 2);
    EXPECT_EQ(QRb().toVariant().vt, VT_EMPTY);
}

TEST(ValueRing, SortIsStableAndFindDeduplicates) {
    rblist* ring = nullptr;
    const int keys[] = {3, 1, 3, 2, 1};
    for (int i = 0; i < 5; ++i) {
        resbuf* chain = rbbuild(90, keys[i], 91, i);
        rblappend(&ring, &chain);
    }
    auto byKey = [](const resbuf* a, const resbuf* b, bool) {
        return a->resval.rlong - b->resval.rlong;
    };
    ASSERT_TRUE(rblsort(ring, byKey));
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < 5; ++i) {
        const resbuf* c = rblat(ring, i)->rb;
        order.emplace_back(c->resval.rlong, c->rbnext->resval.rlong);
    }
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 4}, {2, 3}, {3, 0}, {3, 2}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rblat(ring, 5), nullptr);
    EXPECT_EQ(rblat(ring, -1), nullptr);
    EXPECT_FALSE(rblsort(nullptr, byKey));

    std::vector<resbuf*> index;
    Chain key(rbbuild(90, 3));
    const resbuf* found = rblfind(key.get(), ring, byKey, index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->resval.rlong, 3);
    EXPECT_EQ(index.size(), 3u); // one entry per key
    Chain missing(rbbuild(90, 9));
    EXPECT_EQ(rblfind(missing.get(), ring, byKey, index), nullptr);

    rblist* node = rblat(ring, 0);
    rbldel(&ring, &node);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(rbllen(ring), 4);
    EXPECT_EQ(ring->rb->rbnext->resval.rlong, 4);
    rblfree(&ring);
    EXPECT_EQ(ring, nullptr);
}

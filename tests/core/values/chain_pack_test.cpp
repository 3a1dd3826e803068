// Packed chains: every kind of value a packed chain holds comes back equal, code and all; a
// chain with an object or a list of rows is not packed; bytes that are no packed chain give
// nothing, and a packed edit of one cell takes a few dozen bytes.
#include "core/values/QRb.h"
#include "core/values/chain_pack.h"
#include "core/values/resbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QRb Nested(QRb inner) {
    resbuf* rb = adads_newrb(RTCHAIN);
    rb->resval.rchain = inner.detach();
    return QRb::fromChain(rb);
}

QRb Bytes(const std::string& bytes) {
    return QRb::fromChain(
        rbbuild(RTBINARY, static_cast<long>(bytes.size()), static_cast<const void*>(bytes.data())));
}

} // namespace

TEST(ChainPack, EveryPackedValueComesBackEqual) {
    const rbtimestamp when{2026, 12, 25, 7, 30, 59, 123456789};
    const double point[3] = {1, -2, 3e300};
    QRb nullText = QRb::fromChain(adads_newrb(RTSTR));
    const std::vector<std::pair<const char*, QRb>> cases = {
        {"empty chain", QRb()},
        {"small and large integers", QRb(7) + QRb(-1) + QRb(1LL << 60) + QRb(short(-3))},
        {"real and point", QRb(2.5) + QRb(point)},
        {"texts", QRb("text") + QRb("") + QRb("caf\xE9 \xFF not UTF-8") + nullText},
        {"binary values",
         Bytes("") + Bytes(std::string("\0\1\2", 3)) + Bytes(std::string(40000, 'b'))},
        {"time stamp", QRb(when)},
        {"nested chains", QRb(1) + Nested(QRb("in") + Nested(QRb(2.0))) + QRb(3)},
        {"a code with its value", QRb(1004, std::string("column"))},
    };
    for (const auto& [name, chain] : cases) {
        SCOPED_TRACE(name);
        std::string packed;
        ASSERT_TRUE(PackChain(chain.getrb(), packed));
        const QRb back = QRb::fromChain(UnpackChain(packed));
        EXPECT_TRUE(rbeqall(back.getrb(), chain.getrb(), false, true));
        EXPECT_EQ(rblen(back.getrb()), rblen(chain.getrb()));
    }
    // A cell edit (the value, its column and row) packs into a few dozen bytes.
    std::string edit;
    ASSERT_TRUE(PackChain((QRb("v12345") + QRb(3) + QRb(17)).getrb(), edit));
    EXPECT_LE(edit.size(), 24u);
}

TEST(ChainPack, ObjectsAndRowListsAreNotPackedAndBadBytesGiveNothing) {
    std::string packed = "kept";
    resbuf* list = adads_newrb(RTLIST);
    QRb one(1);
    resbuf* row = one.detach();
    rblappend(&list->resval.rlist, &row);
    const QRb withList = QRb(1) + QRb::fromChain(list);
    EXPECT_FALSE(PackChain(withList.getrb(), packed));
    EXPECT_FALSE(PackChain(Nested(withList).getrb(), packed));
    EXPECT_EQ(packed, "kept");

    // Bytes cut inside a cell give nothing; cut between the cells, the first cell.
    std::string first, good;
    ASSERT_TRUE(PackChain(QRb("text").getrb(), first));
    ASSERT_TRUE(PackChain((QRb("text") + QRb(5)).getrb(), good));
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        const QRb back = QRb::fromChain(UnpackChain(std::string_view(good).substr(0, cut)));
        EXPECT_EQ(rblen(back.getrb()), cut == first.size() ? 1 : 0) << cut;
    }
    EXPECT_EQ(UnpackChain(std::string("\x94\x13", 2)), nullptr); // an object's code
}

// Allocation of value cells: cells come zeroed whatever their previous use, live cells never
// share memory, and cells freed on a thread other than the one that made them, or after that
// thread ended, are safe to reuse.
#include "core/values/memory.h"
#include "core/values/resbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A chain of n long cells numbered from `first`, built with the cell functions only.
resbuf* makeChain(int n, int first) {
    resbuf* head = nullptr;
    resbuf** link = &head;
    for (int i = 0; i < n; ++i) {
        resbuf* rb = adads_newrb(RTLONG);
        rb->resval.rlong = first + i;
        *link = rb;
        link = &rb->rbnext;
    }
    return head;
}

// True when the chain holds n cells numbered from `first`; adds its cells to `seen`.
bool chainIntact(const resbuf* chain, int n, int first, std::set<const resbuf*>& seen) {
    int i = 0;
    for (; chain; chain = chain->rbnext, ++i) {
        if (chain->restype != RTLONG || chain->resval.rlong != first + i) return false;
        if (!seen.insert(chain).second) return false;
    }
    return i == n;
}

bool allZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

} // namespace

TEST(ValuePool, ReusedCellsComeZeroed) {
    // Fill whole cells with bytes, free them, and take as many again: the new cells, reused or
    // not, hold only their code.
    constexpr int kCells = 5000;
    std::vector<resbuf*> cells;
    for (int i = 0; i < kCells; ++i) {
        resbuf* rb = adads_newrb(RTLONG);
        std::memset(&rb->resval, 0xA5, sizeof rb->resval);
        cells.push_back(rb);
    }
    for (resbuf* rb : cells) {
        rb->resval.rlong = 1; // a long owns nothing, so freeing does not read the fill bytes
        rbfreeall(rb);
    }
    for (int i = 0; i < kCells; ++i) {
        resbuf* rb = adads_newrb(RTSTR);
        ASSERT_EQ(rb->restype, RTSTR);
        ASSERT_EQ(rb->rbnext, nullptr);
        ASSERT_TRUE(allZero(&rb->resval, sizeof rb->resval)) << "cell " << i;
        rbfreeall(rb);
    }
}

TEST(ValuePool, InterleavedChainsKeepTheirCells) {
    // Chains grown in turn, one freed and its cells taken again by a third chain larger than a
    // refill: the survivors keep their values and no two live cells are the same.
    constexpr int kLen = 3000;
    resbuf* a = nullptr;
    resbuf* b = nullptr;
    resbuf** aLink = &a;
    resbuf** bLink = &b;
    for (int i = 0; i < kLen; ++i) {
        *aLink = adads_newrb(RTLONG);
        (*aLink)->resval.rlong = i;
        aLink = &(*aLink)->rbnext;
        *bLink = adads_newrb(RTSTR);
        (*bLink)->resval.rstring = qstrdup("kept");
        bLink = &(*bLink)->rbnext;
    }
    rbfreeall(a);
    resbuf* c = makeChain(2 * kLen, 100000);
    std::set<const resbuf*> seen;
    EXPECT_TRUE(chainIntact(c, 2 * kLen, 100000, seen));
    int n = 0;
    for (const resbuf* rb = b; rb; rb = rb->rbnext, ++n) {
        ASSERT_STREQ(rb->resval.rstring, "kept");
        ASSERT_TRUE(seen.insert(rb).second) << "a cell of b was handed out again";
    }
    EXPECT_EQ(n, kLen);
    rbfreeall(b);
    rbfreeall(c);
}

TEST(ValuePool, CellsFreedOnAnotherThread) {
    // Chains are made on one thread and freed on another, in both directions, and the freeing
    // threads end while others keep allocating: every cell stays whole and unique.
    constexpr int kThreads = 4, kRounds = 200, kLen = 100;
    std::mutex lock;
    std::vector<resbuf*> handed; // chains made on one thread, freed on the next that comes
    std::vector<resbuf*> fromMain;
    for (int i = 0; i < kThreads * kRounds; ++i)
        fromMain.push_back(makeChain(kLen, i * kLen));

    std::vector<std::thread> threads;
    bool broken = false;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                rbfreeall(fromMain[t * kRounds + r]);
                resbuf* mine = makeChain(kLen, 7);
                resbuf* other = nullptr;
                {
                    std::lock_guard guard(lock);
                    if (!handed.empty()) {
                        other = handed.back();
                        handed.pop_back();
                    }
                    handed.push_back(mine);
                }
                if (other) {
                    std::set<const resbuf*> seen;
                    if (!chainIntact(other, kLen, 7, seen)) {
                        std::lock_guard guard(lock);
                        broken = true;
                    }
                    rbfreeall(other);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(broken);

    // What the ended threads left is checked and freed here, and the cells they freed are taken
    // again: all live cells are distinct.
    std::set<const resbuf*> seen;
    for (resbuf* chain : handed) {
        EXPECT_TRUE(chainIntact(chain, kLen, 7, seen));
    }
    resbuf* big = makeChain(kThreads * kRounds * kLen, 0);
    EXPECT_TRUE(chainIntact(big, kThreads * kRounds * kLen, 0, seen));
    for (resbuf* chain : handed)
        rbfreeall(chain);
    rbfreeall(big);
}

// Value cells from an arena keep every ownership rule of heap cells: a cell or a text freed
// alone, moved into a heap chain, a row spliced into another list, a list outliving the lists it
// was read with, a list freed on another thread. A list freed whole gives its blocks back; in
// sanitizer builds a freed arena piece stays poisoned.
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/memory.h"
#include "core/values/rb_arena.h"
#include "core/values/resbuf.h"
#include "platform/fw/archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

constexpr int kRows = 3000; // rows enough for several blocks

std::string rowText(int r) {
    return "row " + std::to_string(r);
}

// Row r as a table read makes it: a long, a real and a text.
resbuf* makeRow(int r) {
    return rbbuild(90, r, 5001, r + 0.5, 1, rowText(r));
}

bool rowIntact(const resbuf* rb, int r) {
    return rb && rb->restype == 90 && rb->resval.rlong == r && (rb = rb->rbnext) &&
           rb->restype == 5001 && rb->resval.rreal == r + 0.5 && (rb = rb->rbnext) &&
           rb->restype == 1 && rowText(r) == rb->resval.rstring && !rb->rbnext;
}

// The rows [first, first + n) appended to the list while the arena is in use.
void readRows(RbArena& arena, QRbl* list, int first, int n) {
    for (int r = first; r < first + n; ++r) {
        RbArenaUse use(arena);
        resbuf* row = makeRow(r);
        list->append(&row);
    }
}

// Every row of the list intact, numbered from first on.
bool listIntact(const QRbl& list, int first, int n) {
    if (list.count() != n) return false;
    for (int i = 0; i < n; ++i)
        if (!rowIntact(list.getat(i).getrb(), first + i)) return false;
    return true;
}

resbuf* rowAt(const QRbl& list, int i) {
    return rblat(list.getrbl(), i)->rb;
}

} // namespace

TEST(ValueArena, OwnershipMovesOutOfAnArenaList) {
    // Each case works on a list read in an arena, frees that list, and leaves what it moved out
    // for the checks: it must stay whole after the list is gone, and hold its blocks while it
    // lives; once it is freed too, every block has gone back.
    struct Case {
        const char* what;
        // Moves something out of the list; returns a check of what survives the list.
        std::function<std::function<bool()>(QRbl& list)> act;
    };
    const Case cases[] = {
        {"a cell freed alone",
         [](QRbl& list) {
             resbuf* row = rowAt(list, 10);
             resbuf* real = row->rbnext;
             row->rbnext = real->rbnext;
             real->rbnext = nullptr;
             rbfreeall(real);
             EXPECT_EQ(rowAt(list, 10)->resval.rlong, 10);
             EXPECT_EQ(rowText(10), rowAt(list, 10)->rbnext->resval.rstring);
             EXPECT_TRUE(rowIntact(rowAt(list, 11), 11));
             return [] { return true; };
         }},
        {"a cell moved into a heap chain",
         [](QRbl& list) {
             auto heap = std::make_shared<QRb>(5001, 7.0);
             resbuf* row = rowAt(list, 20);
             resbuf* text = row->rbnext->rbnext;
             row->rbnext->rbnext = nullptr;
             resbuf* chain = heap->detach();
             rbadd(&chain, &text);
             heap->attach(&chain);
             return [heap] {
                 const resbuf* rb = heap->getrb();
                 return rb->resval.rreal == 7.0 && rowText(20) == rb->rbnext->resval.rstring;
             };
         }},
        {"a text moved into a heap cell and one copied over",
         [](QRbl& list) {
             auto heap = std::make_shared<QRb>(1, "heap");
             rbmoveval(heap->getrb(), rowAt(list, 30)->rbnext->rbnext, true);
             QRb replacement(1, "replaced");
             rbcopyval(rowAt(list, 31)->rbnext->rbnext, replacement.getrb(), true);
             EXPECT_STREQ(rowAt(list, 31)->rbnext->rbnext->resval.rstring, "replaced");
             return [heap] { return rowText(30) == heap->getrb()->resval.rstring; };
         }},
        {"a text taken out of its cell",
         [](QRbl& list) {
             resbuf* text = rowAt(list, 40)->rbnext->rbnext;
             auto taken = std::shared_ptr<char>(text->resval.rstring, qfree);
             text->resval.rstring = nullptr;
             return [taken] { return rowText(40) == taken.get(); };
         }},
        {"rows spliced into another list",
         [](QRbl& list) {
             auto other = std::make_shared<QRbl>();
             for (int i = 0; i < kRows; i += 2) {
                 rblist* node = rblat(list.getrbl(), i);
                 other->append(&node->rb);
             }
             return [other] {
                 for (int i = 0; i < kRows / 2; ++i)
                     if (!rowIntact(other->getat(i).getrb(), 2 * i)) return false;
                 return true;
             };
         }},
        {"a list outliving another read with the same arena",
         [](QRbl&) {
             auto other = std::make_shared<QRbl>();
             RbArena arena;
             QRbl first;
             for (int r = 0; r < kRows; ++r)
                 readRows(arena, r % 2 ? other.get() : &first, r, 1);
             return [other] {
                 for (int i = 0; i < kRows / 2; ++i)
                     if (!rowIntact(other->getat(i).getrb(), 2 * i + 1)) return false;
                 return true;
             };
         }},
    };
    const std::size_t blocksBefore = RbArena::blocksInUse();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::function<bool()> survivor;
        {
            auto list = std::make_unique<QRbl>();
            {
                RbArena arena;
                readRows(arena, list.get(), 0, kRows);
            }
            ASSERT_GT(RbArena::blocksInUse(), blocksBefore) << "the rows are not in an arena";
            survivor = c.act(*list);
            EXPECT_TRUE(survivor()) << "before the list goes";
        }
        EXPECT_TRUE(survivor()) << "after the list went";
        survivor = nullptr; // frees what the case moved out
        EXPECT_EQ(RbArena::blocksInUse(), blocksBefore);
    }
}

TEST(ValueArena, ListsFreedWholeOrElsewhereGiveTheirBlocksBack) {
    const std::size_t before = RbArena::blocksInUse();
    // A short list never takes a block: it stays with the heap and the cell pool.
    {
        RbArena arena;
        QRbl small;
        readRows(arena, &small, 0, 20);
        EXPECT_EQ(RbArena::blocksInUse(), before);
        EXPECT_TRUE(listIntact(small, 0, 20));
    }
    // A list read from a grid file is in an arena and goes back block by block: freeing its
    // first half already returns blocks.
    auto list = std::make_unique<QRbl>();
    {
        RbArena arena;
        readRows(arena, list.get(), 0, 4 * kRows);
    }
    CArchive store = CArchive::memoryStore();
    list->Serialize(store);
    store.Close();
    CArchive load = CArchive::memoryLoad(store.memoryData());
    QRbl back;
    back.Serialize(load);
    EXPECT_TRUE(listIntact(back, 0, 4 * kRows));
    const std::size_t withBoth = RbArena::blocksInUse();
    ASSERT_GT(withBoth, before + 2);
    for (int i = 0; i < 2 * kRows; ++i)
        list->delat(0);
    EXPECT_LT(RbArena::blocksInUse(), withBoth);
    list.reset();

    // The loaded list freed on another thread.
    std::thread([&back] { back.empty(); }).join();
    EXPECT_EQ(RbArena::blocksInUse(), before);
}

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_POISON 1
#endif
#endif

#ifdef KV_TEST_POISON
TEST(ValueArenaDeathTest, FreedAndOverrunPiecesAreReported) {
    constexpr int kLate = kRows - 5;
    auto freedCell = [] {
        QRbl list;
        RbArena arena;
        readRows(arena, &list, 0, kRows);
        resbuf* row = rowAt(list, kLate); // past the rows the heap takes first
        resbuf* text = row->rbnext->rbnext;
        row->rbnext->rbnext = nullptr;
        rbfreeall(text);
        volatile short code = text->restype; // a use after free
        (void)code;
    };
    EXPECT_DEATH(freedCell(), "use-after-poison");
    auto overrun = [] {
        QRbl list;
        RbArena arena;
        readRows(arena, &list, 0, kRows);
        char* text = rowAt(list, kLate)->rbnext->rbnext->resval.rstring;
        text[rowText(kLate).size() + 1] = 'x'; // past the end zero
    };
    EXPECT_DEATH(overrun(), "use-after-poison");
}
#endif

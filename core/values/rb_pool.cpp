// The value-cell pool. Cells are carved from slabs that live as long as the process, so a cell
// freed on any thread can go on that thread's free list: no list ever points into memory that
// was given back. Each thread keeps its own list without locking; a list that grows past a cap,
// and the list of a thread that ends, move to one shared list under a mutex, which other threads
// refill from before they carve a new slab.
#include "core/values/rb_pool.h"

#include "core/values/memory.h"
#include "core/values/resbuf.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_RBPOOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_RBPOOL_BYPASS 1
#endif
#endif

#ifdef KV_RBPOOL_BYPASS

resbuf* rbpool_alloc() {
    if (void* p = rbarena::take(sizeof(resbuf), alignof(resbuf))) return static_cast<resbuf*>(p);
    return static_cast<resbuf*>(qmallocz(sizeof(resbuf)));
}

void rbpool_free(resbuf* rb) {
    qfree(rb); // an arena cell goes back to its block there
}

#else

namespace {

// Slabs are large enough that a large table takes few of them and small enough that a small one
// keeps little memory unused.
constexpr std::size_t kSlabBytes = std::size_t(256) << 10;
constexpr std::size_t kSlabCells = kSlabBytes / sizeof(resbuf);
constexpr std::size_t kRefillCells = 1024; // cells a thread takes from the shared pool at once
constexpr std::size_t kLocalCap = 8192;    // free cells a thread keeps before sharing them

// A chain of free cells linked through rbnext; tail makes splicing constant time.
struct FreeChain {
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    std::size_t count = 0;

    void push(resbuf* rb) {
        rb->rbnext = head;
        if (!head) tail = rb;
        head = rb;
        ++count;
    }
    resbuf* pop() {
        resbuf* rb = head;
        head = rb->rbnext;
        if (!head) tail = nullptr;
        --count;
        return rb;
    }
    void takeAll(FreeChain& from) {
        if (!from.head) return;
        from.tail->rbnext = head;
        if (!head) tail = from.tail;
        head = from.head;
        count += from.count;
        from = {};
    }
};

// Shared by all threads. Never destroyed: threads may end, and free cells, after static
// destructors have run.
struct SharedPool {
    std::mutex lock;
    FreeChain free;
    std::vector<void*> slabs; // keeps every slab reachable for leak checkers
    resbuf* fresh = nullptr;  // the part of the newest slab not handed out yet
    resbuf* freshEnd = nullptr;
};

SharedPool& shared() {
    static auto* pool = new SharedPool;
    return *pool;
}

struct ThreadList {
    FreeChain free;
    bool registered = false; // the exit hook below is armed
    bool ended = false;      // the thread's exit hook has run: go through the shared list
};

// Initial-exec TLS: the library is loaded with the program, and the general model costs a
// call on every cell.
constinit thread_local ThreadList t_list __attribute__((tls_model("initial-exec")));

// Hands the thread's free cells to the shared list when the thread ends.
struct ThreadExitHook {
    ~ThreadExitHook() {
        t_list.ended = true;
        SharedPool& pool = shared();
        std::lock_guard guard(pool.lock);
        pool.free.takeAll(t_list.free);
    }
};

void armExitHook() {
    thread_local ThreadExitHook hook;
    t_list.registered = true;
}

// Starts a new slab; the shared lock is held. False when out of memory.
bool newSlab(SharedPool& pool) {
    void* slab = std::malloc(kSlabBytes);
    if (!slab) return false;
    try {
        pool.slabs.push_back(slab);
    } catch (const std::bad_alloc&) {
        std::free(slab);
        return false;
    }
    pool.fresh = static_cast<resbuf*>(slab);
    pool.freshEnd = pool.fresh + kSlabCells;
    return true;
}

// Moves up to kRefillCells never-used cells into `into`; the shared lock is held.
bool carveFresh(SharedPool& pool, FreeChain& into) {
    if (pool.fresh == pool.freshEnd && !newSlab(pool)) return false;
    std::size_t n = std::min<std::size_t>(kRefillCells, std::size_t(pool.freshEnd - pool.fresh));
    for (std::size_t i = n; i-- > 0;)
        into.push(&pool.fresh[i]);
    pool.fresh += n;
    return true;
}

// Fills the thread's empty list from the shared list, or from a new slab. False when out of
// memory.
bool refill(FreeChain& local) {
    SharedPool& pool = shared();
    std::lock_guard guard(pool.lock);
    if (!pool.free.head) return carveFresh(pool, local);
    for (std::size_t i = 0; i < kRefillCells && pool.free.head; ++i)
        local.push(pool.free.pop());
    return true;
}

// A thread whose exit hook has run (its thread-local destructors are under way) works on the
// shared list directly.
resbuf* allocAfterThreadEnd() {
    SharedPool& pool = shared();
    std::lock_guard guard(pool.lock);
    if (!pool.free.head && !carveFresh(pool, pool.free)) return nullptr;
    return pool.free.pop();
}

} // namespace

resbuf* rbpool_alloc() {
    // Arena pieces come zeroed: their memory is never handed out twice.
    if (void* p = rbarena::take(sizeof(resbuf), alignof(resbuf))) return static_cast<resbuf*>(p);
    ThreadList& list = t_list;
    resbuf* rb;
    if (list.free.head) {
        rb = list.free.pop();
    } else if (list.ended) {
        rb = allocAfterThreadEnd();
        if (!rb) return nullptr;
    } else {
        if (!list.registered) armExitHook();
        if (!refill(list.free)) return nullptr;
        rb = list.free.pop();
    }
    std::memset(static_cast<void*>(rb), 0, sizeof(resbuf));
    return rb;
}

void rbpool_free(resbuf* rb) {
    if (!rb) return;
    if (rbarena::owns(rb)) {
        rbarena::release(rb);
        return;
    }
    ThreadList& list = t_list;
    if (list.ended) {
        SharedPool& pool = shared();
        std::lock_guard guard(pool.lock);
        pool.free.push(rb);
        return;
    }
    if (!list.registered) armExitHook();
    list.free.push(rb);
    if (list.free.count >= kLocalCap) {
        SharedPool& pool = shared();
        std::lock_guard guard(pool.lock);
        pool.free.takeAll(list.free);
    }
}

#endif

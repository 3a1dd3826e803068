// Allocation of value cells (resbuf nodes). rb_cells.cpp is the only caller: adads_newrb takes
// its cells from here and rbfreeall gives them back. Cells come zeroed from fixed-size slabs and
// are recycled through a per-thread free list; sanitizer builds use the library heap per cell so
// that use-after-free and leaks of cells stay visible. While an arena is in use on the thread
// (rb_arena.h) cells come from it instead, and a cell of an arena block goes back to its block.
#pragma once

#include "core/values/rb_arena.h"

#include <cstddef>
#include <cstdint>

struct resbuf;

// A zeroed cell, or null when memory runs out.
resbuf* rbpool_alloc();
// Gives a cell back for reuse. Any thread may free a cell, whichever thread allocated it.
void rbpool_free(resbuf* rb);

// The arena side of the library heap and the pool (rb_arena.cpp).

#if defined(__SANITIZE_ADDRESS__)
#define KV_ARENA_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ARENA_POISON 1
#endif
#endif

// The piece from the current block when it fits (sanitizer builds tag and poison every piece,
// out of line), else RbArena::carveSlow.
inline void* rbarenaCarve(RbArena& a, std::size_t n, std::size_t align) {
#ifndef KV_ARENA_POISON
    if (align <= 1) {
        if (std::size_t(a.m_back - a.m_front) >= n) {
            a.m_back -= n;
            ++a.m_carved;
            return a.m_back;
        }
    } else {
        const auto at = reinterpret_cast<std::uintptr_t>(a.m_front);
        char* p = reinterpret_cast<char*>((at + align - 1) & ~std::uintptr_t(align - 1));
        if (p <= a.m_back && std::size_t(a.m_back - p) >= n) {
            a.m_front = p + n;
            ++a.m_carved;
            return p;
        }
    }
#endif
    return a.carveSlow(n, align);
}

namespace rbarena {
// The arena in use on this thread, or null.
extern constinit thread_local RbArena* t_current __attribute__((tls_model("initial-exec")));

// n bytes from the arena in use on this thread, or null when there is none or it leaves the
// piece to the heap.
inline void* take(std::size_t n, std::size_t align) {
    RbArena* arena = t_current;
    return arena ? rbarenaCarve(*arena, n, align) : nullptr;
}
// Whether p lies in an arena block; such pieces go back through release, never to free().
bool owns(const void* p);
void release(void* p);
// n zeroed bytes without alignment (a text, a binary value's bytes): from the arena in use, else
// from the library heap.
void* bytes(std::size_t n);
} // namespace rbarena

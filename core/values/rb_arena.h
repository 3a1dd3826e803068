// Value cells from a block arena, for code that makes many cells at once (a table read into a
// list, a grid file loaded). While an RbArenaUse is alive on a thread, the cells, texts, byte
// buffers and ring nodes made on that thread (adads_newrb, rbbuild, qstrdup, qmallocz, the
// readers) are carved from the arena's blocks: cells and nodes from the front of a block, texts
// from its back, with no bookkeeping per piece.
//
// Nothing else changes for the callers. Every piece is still freed alone by the usual functions
// (rbfreeall, rbfreeval, rblfree, qfree), may move between chains, lists and threads, and may
// outlive the arena and every other piece of its list. A block counts the pieces in it that are
// still in use and goes back to the system with the last of them, so a list freed whole is freed
// block by block. A piece freed alone leaves its room unused until its block goes. In sanitizer
// builds every piece sits between poisoned bytes and is poisoned when freed, so overruns and
// use after free stay visible.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>

class KV_EXPORT RbArena {
public:
    RbArena() = default;
    RbArena(const RbArena&) = delete;
    RbArena& operator=(const RbArena&) = delete;
    // Stops carving; the blocks stay as long as pieces in them are in use.
    ~RbArena();

    // Blocks of all arenas that still hold pieces in use (or are being carved), for diagnostics.
    static std::size_t blocksInUse();

private:
    friend void* rbarenaCarve(RbArena& arena, std::size_t n, std::size_t align);
    // A piece of n bytes aligned to `align` (a power of two up to 16), zeroed, or null when the
    // arena leaves it to the heap (small beginnings, large pieces, no memory for a block). The
    // common case is inline in rb_pool.h.
    void* carveSlow(std::size_t n, std::size_t align);
    bool startBlock();
    void retireBlock();

    char* m_block = nullptr;
    char* m_front = nullptr;     // cells and nodes go up from here
    char* m_back = nullptr;      // texts go down from here
    std::uint32_t m_carved = 0;  // pieces handed out from the current block
    std::size_t m_heapBytes = 0; // bytes left to the heap while the arena is small
};

// Makes the arena the one the value functions of this thread take their memory from, for the
// scope's lifetime; the previous one (or none) comes back at its end. Scopes nest.
class KV_EXPORT RbArenaUse {
public:
    explicit RbArenaUse(RbArena& arena);
    RbArenaUse(const RbArenaUse&) = delete;
    RbArenaUse& operator=(const RbArenaUse&) = delete;
    ~RbArenaUse();

private:
    RbArena* m_previous;
};

// Room for a text of len characters and its end zero, zeroed, on the library heap (from the
// arena in use, if any); free it with qfree. For code that fills a cell's text in place.
KV_EXPORT char* rbtextalloc(std::size_t len);

// The block arena of the value cells (see rb_arena.h). Blocks are aligned to their size, so the
// header of a piece's block is found from the piece's address alone; a process-wide bit map of
// block addresses tells arena pieces from heap memory, which is how qfree and the cell pool know
// where a pointer goes back to. A block's header counts its pieces still in use, plus a large
// bias while an arena still carves from it; whichever free brings the count to zero returns the
// block.
#include "core/values/rb_arena.h"

#include "core/values/memory.h"
#include "core/values/rb_pool.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#ifdef KV_ARENA_POISON
#include <sanitizer/asan_interface.h>
#else
#include <sys/mman.h>
#endif

namespace {

constexpr unsigned kBlockShift = 18; // 256 KiB: few blocks for a large table, little kept by one
constexpr std::size_t kBlockBytes = std::size_t(1) << kBlockShift;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kLargest = kBlockBytes / 16; // larger pieces are left to the heap
// A list this small stays on the heap and the cell pool, which serve it at least as well: an
// arena takes its first block only after this many bytes.
constexpr std::size_t kHeapBytesFirst = std::size_t(16) << 10;
constexpr std::uint32_t kCarving = std::uint32_t(1) << 31; // the bias while the arena carves

struct BlockHeader {
    std::atomic<std::uint32_t> live;
};
static_assert(sizeof(BlockHeader) <= kHeaderBytes);

BlockHeader* headerOf(const void* p) {
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) &
                                          ~std::uintptr_t(kBlockBytes - 1));
}

// ---- The map of blocks: one bit per possible block of the 47-bit user address space, in
// leaves of 2^14 bits made as blocks appear there (and kept, they are small).
constexpr unsigned kAddressBits = 47;
constexpr unsigned kLeafBits = 14;
constexpr std::size_t kLeafWords = (std::size_t(1) << kLeafBits) / 64;
constexpr std::size_t kTopEntries = std::size_t(1) << (kAddressBits - kBlockShift - kLeafBits);

struct Leaf {
    std::atomic<std::uint64_t> words[kLeafWords];
};

// Zero-initialised and never destroyed; untouched pages of it cost nothing.
constinit std::atomic<Leaf*> g_top[kTopEntries] = {};

std::size_t topIndex(std::uintptr_t a) {
    return a >> (kBlockShift + kLeafBits);
}
std::size_t bitIndex(std::uintptr_t a) {
    return (a >> kBlockShift) & ((std::size_t(1) << kLeafBits) - 1);
}

Leaf* leafFor(std::uintptr_t a) {
    std::atomic<Leaf*>& slot = g_top[topIndex(a)];
    Leaf* leaf = slot.load(std::memory_order_acquire);
    if (leaf) return leaf;
    auto* fresh = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
    if (!fresh) return nullptr;
    if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel)) return fresh;
    std::free(fresh); // another thread made it first
    return leaf;
}

bool markBlock(void* block) {
    const auto a = reinterpret_cast<std::uintptr_t>(block);
    if (a >> kAddressBits) return false;
    Leaf* leaf = leafFor(a);
    if (!leaf) return false;
    const std::size_t bit = bitIndex(a);
    leaf->words[bit / 64].fetch_or(std::uint64_t(1) << (bit % 64), std::memory_order_release);
    return true;
}

void unmarkBlock(void* block) {
    const auto a = reinterpret_cast<std::uintptr_t>(block);
    Leaf* leaf = g_top[topIndex(a)].load(std::memory_order_acquire);
    const std::size_t bit = bitIndex(a);
    leaf->words[bit / 64].fetch_and(~(std::uint64_t(1) << (bit % 64)), std::memory_order_release);
}

// ---- Blocks from the system. Sanitizer builds take them from the heap, whose quarantine then
// reports a use of a returned block; others map them, so that a returned block leaves the
// process at once.

#ifdef KV_ARENA_POISON

void* systemBlock() {
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!block) return nullptr;
    std::memset(block, 0, kBlockBytes);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kHeaderBytes, kBlockBytes - kHeaderBytes);
    return block;
}

void returnBlock(void* block) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockBytes);
    std::free(block);
}

#else

// Blocks are cut from reservations of many blocks at once: one mapping and its trimming serve
// them all. Reserved blocks not handed out yet are address space only.
constexpr std::size_t kReservedBlocks = 32;

struct Reservation {
    std::mutex lock;
    char* next = nullptr;
    char* end = nullptr;
};

Reservation& reservation() {
    static auto* r = new Reservation; // never destroyed: blocks may be made after static exit
    return *r;
}

bool reserve(Reservation& r) {
    const std::size_t bytes = kReservedBlocks * kBlockBytes;
    void* raw = mmap(nullptr, bytes + kBlockBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (at + kBlockBytes - 1) & ~std::uintptr_t(kBlockBytes - 1);
    const std::size_t head = start - at;
    if (head) munmap(raw, head);
    munmap(reinterpret_cast<char*>(start) + bytes, kBlockBytes - head);
    r.next = reinterpret_cast<char*>(start);
    r.end = r.next + bytes;
    return true;
}

// A block of the reservation with its pages made (zeroed by the system).
char* populatedBlock() {
    Reservation& r = reservation();
    char* block;
    {
        std::lock_guard guard(r.lock);
        if (r.next == r.end && !reserve(r)) return nullptr;
        block = r.next;
        r.next += kBlockBytes;
    }
    // A block is filled from both ends at once: its pages are made in one go rather than fault by
    // fault (older kernels refuse, and the pages then come as they are touched).
    madvise(block, kBlockBytes, MADV_POPULATE_WRITE);
    return block;
}

// A few blocks made ready ahead by a helper thread, so that a large read does not wait for the
// system to supply and zero the pages of each new block: that work runs beside the read. The
// helper starts with the first block any arena takes; a read faster than the helper makes its
// blocks itself.
constexpr std::size_t kStockBlocks = 4;

struct Stock {
    std::mutex lock;
    std::condition_variable wanted; // the stock is short
    char* blocks[kStockBlocks] = {};
    std::size_t count = 0;
    bool helperStarted = false;
};

Stock& stock() {
    static auto* s = new Stock; // never destroyed: the helper waits on it until the process ends
    return *s;
}

void keepStock() {
    Stock& s = stock();
    std::unique_lock guard(s.lock);
    for (;;) {
        s.wanted.wait(guard, [&s] { return s.count < kStockBlocks; });
        guard.unlock();
        char* block = populatedBlock();
        guard.lock();
        if (!block) return; // out of memory: readers make their blocks themselves
        s.blocks[s.count++] = block;
    }
}

void* systemBlock() {
    Stock& s = stock();
    {
        std::lock_guard guard(s.lock);
        if (!s.helperStarted) {
            s.helperStarted = true;
            try {
                std::thread(keepStock).detach();
            } catch (const std::system_error&) {
                // No thread: every block is made when it is taken.
            }
        }
        s.wanted.notify_one();
        if (s.count) return s.blocks[--s.count];
    }
    return populatedBlock();
}

void returnBlock(void* block) {
    munmap(block, kBlockBytes);
}

#endif

std::atomic<std::size_t> g_blocks{0};

void dropBlock(BlockHeader* h) {
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
    unmarkBlock(h);
    h->~BlockHeader();
    returnBlock(h);
}

// Takes n from the block's count of pieces in use; the block goes when none is left.
void dropPieces(BlockHeader* h, std::uint32_t n) {
    if (h->live.fetch_sub(n, std::memory_order_acq_rel) == n) dropBlock(h);
}

#ifdef KV_ARENA_POISON

// In sanitizer builds a piece is laid out as [tag][payload][gap]: the tag and the gap stay
// poisoned, so an overrun from either side is reported, and the tag keeps the payload's size
// for poisoning it when it is freed.
struct PieceTag {
    std::uint32_t size;
    std::uint32_t state;
};
static_assert(sizeof(PieceTag) == 8);
constexpr std::uint32_t kInUse = 0xA11C'A7EDu;
constexpr std::uint32_t kFreed = 0xF4EE'D00Du;

PieceTag readTag(const void* payload) {
    auto* tag = static_cast<const char*>(payload) - sizeof(PieceTag);
    ASAN_UNPOISON_MEMORY_REGION(tag, sizeof(PieceTag));
    PieceTag t;
    std::memcpy(&t, tag, sizeof t);
    ASAN_POISON_MEMORY_REGION(tag, sizeof(PieceTag));
    return t;
}

void writeTag(void* payload, PieceTag t) {
    auto* tag = static_cast<char*>(payload) - sizeof(PieceTag);
    ASAN_UNPOISON_MEMORY_REGION(tag, sizeof(PieceTag));
    std::memcpy(tag, &t, sizeof t);
    ASAN_POISON_MEMORY_REGION(tag, sizeof(PieceTag));
}

#endif

char* alignUp(char* p, std::size_t align) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((a + align - 1) & ~std::uintptr_t(align - 1));
}

} // namespace

namespace rbarena {
constinit thread_local RbArena* t_current __attribute__((tls_model("initial-exec"))) = nullptr;
} // namespace rbarena

using rbarena::t_current;

RbArena::~RbArena() {
    retireBlock();
}

std::size_t RbArena::blocksInUse() {
    return g_blocks.load(std::memory_order_relaxed);
}

bool RbArena::startBlock() {
    retireBlock();
    void* block = systemBlock();
    if (!block) return false;
    if (!markBlock(block)) {
        returnBlock(block);
        return false;
    }
    new (block) BlockHeader{kCarving};
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    m_block = static_cast<char*>(block);
    m_front = m_block + kHeaderBytes;
    m_back = m_block + kBlockBytes;
    m_carved = 0;
    return true;
}

void RbArena::retireBlock() {
    if (!m_block) return;
    dropPieces(reinterpret_cast<BlockHeader*>(m_block), kCarving - m_carved);
    m_block = m_front = m_back = nullptr;
}

void* RbArena::carveSlow(std::size_t n, std::size_t align) {
    if (n > kLargest) return nullptr;
    if (!m_block && m_heapBytes < kHeapBytesFirst) {
        m_heapBytes += n;
        return nullptr;
    }
#ifdef KV_ARENA_POISON
    // Every piece from the front, tagged, with a poisoned gap after it.
    const std::size_t rounded = (n + 7) & ~std::size_t(7);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_block) {
            char* payload = alignUp(m_front + sizeof(PieceTag), align < 8 ? 8 : align);
            if (payload + rounded + 8 <= m_back) {
                m_front = payload + rounded + 8;
                ++m_carved;
                writeTag(payload, {std::uint32_t(n), kInUse});
                ASAN_UNPOISON_MEMORY_REGION(payload, n);
                return payload;
            }
        }
        if (!startBlock()) return nullptr;
    }
    return nullptr;
#else
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_block) {
            if (align <= 1) {
                if (std::size_t(m_back - m_front) >= n) {
                    m_back -= n;
                    ++m_carved;
                    return m_back;
                }
            } else {
                char* p = alignUp(m_front, align);
                if (p <= m_back && std::size_t(m_back - p) >= n) {
                    m_front = p + n;
                    ++m_carved;
                    return p;
                }
            }
        }
        if (!startBlock()) return nullptr;
    }
    return nullptr;
#endif
}

RbArenaUse::RbArenaUse(RbArena& arena) : m_previous(t_current) {
    t_current = &arena;
}

RbArenaUse::~RbArenaUse() {
    t_current = m_previous;
}

char* rbtextalloc(std::size_t len) {
    return static_cast<char*>(rbarena::bytes(len + 1));
}

namespace rbarena {

void* bytes(std::size_t n) {
    if (void* p = take(n ? n : 1, 1)) return p;
    return std::calloc(n ? n : 1, 1); // what qmallocz gives
}

bool owns(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    if (a >> kAddressBits) return false;
    const Leaf* leaf = g_top[topIndex(a)].load(std::memory_order_acquire);
    if (!leaf) return false;
    const std::size_t bit = bitIndex(a);
    return (leaf->words[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1;
}

void release(void* p) {
#ifdef KV_ARENA_POISON
    const PieceTag tag = readTag(p);
    if (tag.state != kInUse) {
        std::fprintf(stderr, "value arena: %p freed twice or never handed out\n", p);
        std::abort();
    }
    writeTag(p, {tag.size, kFreed});
    ASAN_POISON_MEMORY_REGION(p, tag.size);
#endif
    dropPieces(headerOf(p), 1);
}

} // namespace rbarena

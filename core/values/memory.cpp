// Library heap and task memory. Both sit on the C heap here; they are kept as two families so
// that code exchanging memory with the COM layer says which side frees it. Allocation failure
// returns null, as the callers of these C-shaped functions expect. While a value arena is in use
// on the thread (rb_arena.h) the library heap carves from it, and qfree gives arena pieces back
// to their blocks, so that whoever frees a text never needs to know where it came from. Task
// memory never comes from an arena.
#include "core/values/memory.h"

#include "core/values/rb_pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// Zero-byte requests still give a unique pointer, so that "null" always means failure.
std::size_t atLeastOne(std::size_t n) {
    return n ? n : 1;
}

void* heapCopy(const void* p, std::size_t n) {
    void* copy = std::malloc(atLeastOne(n));
    if (copy && n) std::memcpy(copy, p, n);
    return copy;
}

} // namespace

char* qstrdup(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    // A text needs no alignment: it is packed with the other texts of the arena.
    if (void* p = rbarena::take(n, 1)) return static_cast<char*>(std::memcpy(p, text, n));
    return static_cast<char*>(heapCopy(text, n));
}

void qfree(void* p) {
    if (rbarena::owns(p))
        rbarena::release(p);
    else
        std::free(p);
}

void qfreez(void** pp) {
    if (!pp) return;
    qfree(*pp);
    *pp = nullptr;
}

void* qmallocz(std::size_t n) {
    if (void* p = rbarena::take(atLeastOne(n), alignof(std::max_align_t))) return p;
    return std::calloc(atLeastOne(n), 1);
}

void* qmemdup(const void* p, std::size_t n) {
    if (!p) return nullptr;
    if (void* copy = rbarena::take(atLeastOne(n), alignof(std::max_align_t)))
        return n ? std::memcpy(copy, p, n) : copy;
    return heapCopy(p, n);
}

void* qsysmalloc(std::size_t n) {
    return std::malloc(atLeastOne(n));
}

void* qsysmallocz(std::size_t n) {
    return std::calloc(atLeastOne(n), 1);
}

void qsysfree(void* p) {
    std::free(p);
}

void qsysfreez(void** pp) {
    if (!pp) return;
    std::free(*pp);
    *pp = nullptr;
}

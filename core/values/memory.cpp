// Library heap and task memory. Both sit on the C heap here; they are kept as two families so
// that code exchanging memory with the COM layer says which side frees it. Allocation failure
// returns null, as the callers of these C-shaped functions expect.
#include "core/values/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Zero-byte requests still give a unique pointer, so that "null" always means failure.
std::size_t atLeastOne(std::size_t n) {
    return n ? n : 1;
}

} // namespace

char* qstrdup(const char* text) {
    if (!text) return nullptr;
    return static_cast<char*>(qmemdup(text, std::strlen(text) + 1));
}

void qfree(void* p) {
    std::free(p);
}

void qfreez(void** pp) {
    if (!pp) return;
    std::free(*pp);
    *pp = nullptr;
}

void* qmallocz(std::size_t n) {
    return std::calloc(atLeastOne(n), 1);
}

void* qmemdup(const void* p, std::size_t n) {
    if (!p) return nullptr;
    void* copy = std::malloc(atLeastOne(n));
    if (copy && n) std::memcpy(copy, p, n);
    return copy;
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

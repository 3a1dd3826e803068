// Heap helpers of the shared library: the library heap (q* family) that every buffer handed to a
// caller for freeing lives on, and the task-memory family (qsys*) used for memory exchanged with
// the COM and OLE DB layers. Value cells, text helpers and the engine call these; callers free
// what they receive with the matching free function.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <memory>

// Library heap.
KV_EXPORT char* qstrdup(const char* text);             // null for null
KV_EXPORT void qfree(void* p);                         // null is allowed
KV_EXPORT void qfreez(void** pp);                      // frees *pp, sets it to null
KV_EXPORT void* qmallocz(std::size_t n);               // n zeroed bytes; never null for n 0
KV_EXPORT void* qmemdup(const void* p, std::size_t n); // copy of n bytes; null for null p

// Task memory for the COM and OLE DB layers.
KV_EXPORT void* qsysmalloc(std::size_t n);
KV_EXPORT void* qsysmallocz(std::size_t n);
KV_EXPORT void qsysfree(void* p);
KV_EXPORT void qsysfreez(void** pp);

// Typed form of qfreez for C++ callers: frees *pp and sets it to null.
template <class T> void qfreez(T** pp) {
    if (!pp) return;
    qfree(*pp);
    *pp = nullptr;
}

// Owning handle for a buffer on the library heap, for C++ callers of the C-shaped functions.
struct QFreeDeleter {
    void operator()(void* p) const { qfree(p); }
};
template <class T> using qheap_ptr = std::unique_ptr<T, QFreeDeleter>;

// Equality of cells, chains and rings, the real tolerance helpers, and the ring of chains that
// QRbl is made of: append, delete, free, copy, positional and keyed lookup, stable sort and the
// sorted index of rblfind. The ring owns its nodes and their chains.
#include "core/values/memory.h"
#include "core/values/rb_pool.h"
#include "core/values/resbuf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool textEq(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Reals are equal when exactly equal; NaN, which equals nothing, counts as equal to NaN, so that a
// cell holding it is the same value as the one it was read from.
bool realEq(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool comEq(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return com::SameObject(a, b);
}

} // namespace

bool rbeq(const resbuf* a, const resbuf* b, bool skipReals, bool sameCode) {
    if (!a || !b) return a == b;
    short cls = rbclass(a->restype);
    if (sameCode ? a->restype != b->restype : cls != rbclass(b->restype)) return false;
    const auto& x = a->resval;
    const auto& y = b->resval;
    switch (cls) {
    case 5000:
        return true;
    case 5001:
        return skipReals || realEq(x.rreal, y.rreal);
    case 5093:
        return skipReals || realEq(x.rfloat, y.rfloat);
    case 5002:
    case 5009: {
        if (skipReals) return true;
        int n = dxftyperaw(a->restype) == 5002 ? 2 : 3;
        for (int i = 0; i < n; ++i)
            if (!realEq(x.rpoint[i], y.rpoint[i])) return false;
        return true;
    }
    case 5003:
        if (a->restype == 5052) return (x.rint != 0) == (y.rint != 0);
        return x.rint == y.rint;
    case 5005:
        return textEq(x.rstring, y.rstring);
    case 5006:
        return x.rlong64 == y.rlong64;
    case 5010:
        return x.rlong == y.rlong;
    case 5091:
        return x.rbinary.clen == y.rbinary.clen && x.rbinary.len == y.rbinary.len &&
               (x.rbinary.len == 0 ||
                std::memcmp(x.rbinary.buf, y.rbinary.buf, x.rbinary.len) == 0);
    case 5094:
        return comEq(x.runk, y.runk);
    case 5095: // nested values own their content and compare by it
        return rbeqall(x.rchain, y.rchain, skipReals, sameCode);
    case 5096:
        return rbleq(x.rlist, y.rlist, skipReals, sameCode);
    default:
        return true;
    }
}

bool rbeqall(const resbuf* a, const resbuf* b, bool skipReals, bool sameCode) {
    for (; a && b; a = a->rbnext, b = b->rbnext)
        if (!rbeq(a, b, skipReals, sameCode)) return false;
    return !a && !b;
}

bool rbleq(const rblist* a, const rblist* b, bool skipReals, bool sameCode) {
    if (!a || !b) return a == b;
    if (rbllen(a) != rbllen(b)) return false;
    const rblist* na = a;
    const rblist* nb = b;
    do {
        if (!rbeqall(na->rb, nb->rb, skipReals, sameCode)) return false;
        na = na->next;
        nb = nb->next;
    } while (na != a);
    return true;
}

int qdcmp(double a, double b) {
    if (std::fabs(a - b) < 1e-6) return 0;
    return a < b ? -1 : 1;
}

bool qdeq(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}

namespace {

std::vector<resbuf*> takeChains(rblist* ring) {
    std::vector<resbuf*> chains;
    if (!ring) return chains;
    rblist* n = ring;
    do {
        chains.push_back(n->rb);
        n = n->next;
    } while (n != ring);
    return chains;
}

void sortChains(std::vector<resbuf*>& chains, rbcmpfn cmp) {
    std::stable_sort(chains.begin(), chains.end(),
                     [cmp](const resbuf* a, const resbuf* b) { return cmp(a, b, true) < 0; });
}

} // namespace

// Stable, so rows with equal keys keep their order on every platform.
bool rblsort(rblist* ring, rbcmpfn cmp) {
    if (!ring || !cmp) return false;
    std::vector<resbuf*> chains = takeChains(ring);
    sortChains(chains, cmp);
    rblist* n = ring;
    for (resbuf* rb : chains) {
        n->rb = rb;
        n = n->next;
    }
    return true;
}

resbuf* rblfind(const resbuf* key, const rblist* ring, rbcmpfn cmp, std::vector<resbuf*>& index) {
    if (!cmp) return nullptr;
    if (index.empty()) {
        index = takeChains(const_cast<rblist*>(ring));
        sortChains(index, cmp);
        for (std::size_t i = index.size(); i-- > 1;)
            if (cmp(index[i], index[i - 1], false) == 0) index.erase(index.begin() + i);
    }
    auto it =
        std::lower_bound(index.begin(), index.end(), key,
                         [cmp](const resbuf* e, const resbuf* k) { return cmp(e, k, false) < 0; });
    if (it == index.end() || cmp(*it, key, false) != 0) return nullptr;
    return *it;
}

rblist* rblat(const rblist* ring, int index) {
    if (!ring || index < 0) return nullptr;
    const rblist* n = ring;
    while (index-- > 0) {
        n = n->next;
        if (n == ring) return nullptr;
    }
    return const_cast<rblist*>(n);
}

int rbllen(const rblist* ring) {
    if (!ring) return 0;
    int count = 0;
    const rblist* n = ring;
    do {
        ++count;
        n = n->next;
    } while (n != ring);
    return count;
}

rblist* rblappend(rblist** ring, resbuf** chain) {
    if (!ring) return nullptr;
    void* room = rbarena::take(sizeof(rblist), alignof(rblist)); // rblfree's qfree takes both
    auto* node = static_cast<rblist*>(room ? room : qmallocz(sizeof(rblist)));
    if (chain) {
        node->rb = *chain;
        *chain = nullptr;
    }
    if (!*ring) {
        node->next = node->prev = node;
        *ring = node;
    } else {
        rblist* last = (*ring)->prev;
        node->prev = last;
        node->next = *ring;
        last->next = node;
        (*ring)->prev = node;
    }
    return node;
}

void rblfree(rblist** ring) {
    if (!ring || !*ring) return;
    rblist* n = *ring;
    n->prev->next = nullptr; // open the ring so the walk ends
    while (n) {
        rblist* next = n->next;
        rbfreeall(n->rb);
        qfree(n);
        n = next;
    }
    *ring = nullptr;
}

void rbldel(rblist** ring, rblist** node) {
    if (!ring || !*ring || !node || !*node) return;
    rblist* n = *node;
    if (n->next == n) {
        *ring = nullptr;
    } else {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        if (*ring == n) *ring = n->next;
    }
    rbfreeall(n->rb);
    qfree(n);
    *node = nullptr;
}

rblist* rblfindval(const rblist* ring, const resbuf* key, bool wholeChain, bool skipReals,
                   bool byCode) {
    if (!ring || !key) return nullptr;
    const rblist* n = ring;
    do {
        const resbuf* cell = n->rb;
        if (byCode)
            while (cell && cell->restype != key->restype)
                cell = cell->rbnext;
        bool match = wholeChain ? rbeqall(cell, key, skipReals, true)
                                : (cell && rbeq(cell, key, skipReals, true));
        if (match) return const_cast<rblist*>(n);
        n = n->next;
    } while (n != ring);
    return nullptr;
}

rblist* rbldupall(const rblist* ring) {
    rblist* copy = nullptr;
    if (!ring) return copy;
    const rblist* n = ring;
    do {
        resbuf* chain = rbdupall(n->rb);
        rblappend(&copy, &chain);
        n = n->next;
    } while (n != ring);
    return copy;
}

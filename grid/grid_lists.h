// Small helpers of the grid document over its value lists: walking the elements of a list,
// reading a code of a property list as a number or a text, blank rows, the default column
// labels and colours stored as 0x00BBGGRR. Grid module only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/resbuf.h"

#include <QColor>

#include <cstdint>
#include <string>

namespace gridlists {

// Calls f with every element's chain, in list order.
template <class F> void ForEachChain(const QRbl& list, F&& f) {
    rblist* head = list.getrbl();
    if (!head) return;
    rblist* n = head;
    do {
        f(static_cast<const resbuf*>(n->rb));
        n = n->next;
    } while (n != head);
}

// Calls f with every element as an owned QRb that it may change; the element takes it back.
template <class F> void ForEachElement(QRbl& list, F&& f) {
    rblist* head = list.getrbl();
    if (!head) return;
    rblist* n = head;
    do {
        QRb element(&n->rb);
        f(element);
        n->rb = element.detach();
        n = n->next;
    } while (n != head);
}

// The value of a code as an integer; def when absent or not a number.
inline long CodeInt(const resbuf* chain, short code, long def) {
    const resbuf* rb = rbfindcode(chain, code);
    std::int64_t v = 0;
    if (!rb || !rbtoint64(rb, &v)) return def;
    return static_cast<long>(v);
}

inline std::string CodeText(const resbuf* chain, short code) {
    const resbuf* rb = rbfindcode(chain, code);
    return rb ? rbstring(rb) : std::string();
}

// A chain of n empty (5014) cells.
inline resbuf* BlankRow(int n) {
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (int i = 0; i < n; ++i) {
        *tail = adads_newrb(RTVOID);
        tail = &(*tail)->rbnext;
    }
    return head;
}

// "A" to "Z" for columns 0 to 25, then the 1-based number.
inline std::string DefaultColumnLabel(int n) {
    if (n >= 0 && n < 26) return std::string(1, static_cast<char>('A' + n));
    return std::to_string(n + 1);
}

// A colour stored with red in the low byte.
inline QColor ColorOf(long bgr) {
    const auto v = static_cast<std::uint32_t>(bgr);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

} // namespace gridlists

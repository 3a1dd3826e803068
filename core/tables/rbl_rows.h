// Private helpers of the table operations (CqVanduRblUtil): walking the rows of a list, reading
// cells by position, blank values and rows, and the codes of a column definition.
#pragma once

#include "core/values/QRbl.h"
#include "core/values/resbuf.h"

#include <string>
#include <vector>

namespace rblrows {

// Codes of a column definition that the table operations read.
enum : short {
    codeName = colcode::Name,
    codeLabel = colcode::Label,
    codeType = colcode::Type,
    codeOrdinal = colcode::Ordinal,
    codeFlags = colcode::Flags,
    codeParent = colcode::Parent,
    codeIndex = colcode::Index,
};

// The ring nodes of a list in list order.
inline std::vector<rblist*> nodes(const QRbl& list) {
    std::vector<rblist*> out;
    rblist* head = list.getrbl();
    if (!head) return out;
    rblist* n = head;
    do {
        out.push_back(n);
        n = n->next;
    } while (n != head);
    return out;
}

// The value at a 0-based position of a row; null beyond its end or for a negative position.
inline resbuf* cellAt(const resbuf* row, int position) {
    return position < 0 ? nullptr : rbfindnth(row, position);
}

// The text of the value at a position; empty beyond the end of the row.
inline std::string cellText(const resbuf* row, int position) {
    return rbstring(cellAt(row, position));
}

// A chain of n empty (5014) values.
inline resbuf* blankRow(int n) {
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (int i = 0; i < n; ++i) {
        *tail = adads_newrb(RTVOID);
        tail = &(*tail)->rbnext;
    }
    return head;
}

// Appends n empty values to a row (a null row becomes a row of n values).
inline void padRow(resbuf** row, int n) {
    if (n <= 0) return;
    resbuf* extra = blankRow(n);
    rbadd(row, &extra);
}

// An empty value, or a 5005 text that is empty. Other text codes are never blank.
inline bool blankValue(const resbuf* rb) {
    if (!rb) return true;
    if (rb->restype == RTVOID) return true;
    return rb->restype == RTSTR && (!rb->resval.rstring || !*rb->resval.rstring);
}

inline bool blankRowValues(const resbuf* row) {
    for (const resbuf* rb = row; rb; rb = rb->rbnext)
        if (!blankValue(rb)) return false;
    return true;
}

// The value of a code in a column definition as an integer; def when absent or not a number.
inline long codeInt(const resbuf* column, short code, long def) {
    const resbuf* rb = rbfindcode(column, code);
    std::int64_t v = 0;
    if (!rb || !rbtoint64(rb, &v)) return def;
    return static_cast<long>(v);
}

inline std::string codeText(const resbuf* column, short code) {
    const resbuf* rb = rbfindcode(column, code);
    return rb ? rbstring(rb) : std::string();
}

} // namespace rblrows

// Value cells and chains: building, freeing, copying, moving, sizes and the finds. This file and
// rb_ring.cpp are the only code that allocates or frees what a cell owns (texts, bytes, a COM
// reference, nested chains and lists). Nested values own their content: they are freed and
// copied deeply, so a chain never shares memory with another.
#include "core/values/memory.h"
#include "core/values/rb_pool.h"
#include "core/values/resbuf.h"
#include "platform/com/bstr.h"

#include <algorithm>
#include <cstring>

namespace {

resbuf* g_buildLast = nullptr;
// The find state for rbfindprev: the cell before the cell the last find returned.
resbuf* g_findPrev = nullptr;

char* dupText(const char* text) {
    return qstrdup(text ? text : "");
}

void setBinary(resbuf* rb, const void* bytes, std::uint32_t len) {
    rb->resval.rbinary = {};
    if (len == 0) return;
    auto* copy = static_cast<std::uint8_t*>(rbarena::bytes(len));
    if (!copy) return; // an allocation failure leaves an empty binary
    if (bytes) std::memcpy(copy, bytes, len);
    rb->resval.rbinary.buf = copy;
    rb->resval.rbinary.len = len;
    rb->resval.rbinary.clen = len > 32767 ? std::int16_t(-1) : std::int16_t(len);
}

void copyInline(resbuf* rb, const char* text) {
    std::memset(rb->resval.rinline, 0, sizeof rb->resval.rinline);
    if (text) std::memcpy(rb->resval.rinline, text, strnlen(text, sizeof rb->resval.rinline));
}

// Fills one cell from the arguments at args[pos...]; returns the count used, 0 when they do not
// fit the code.
std::size_t fillCell(resbuf* rb, short code, std::span<const rbarg> args, std::size_t pos) {
    auto arg = [&](std::size_t k) -> const rbarg* {
        return pos + k < args.size() ? &args[pos + k] : nullptr;
    };
    const rbarg* a = arg(0);
    auto isInt = [](const rbarg* x) { return x && x->kind == rbarg::Int; };
    auto isNumber = [](const rbarg* x) {
        return x && (x->kind == rbarg::Int || x->kind == rbarg::Real);
    };
    auto number = [](const rbarg* x) { return x->kind == rbarg::Int ? double(x->i) : x->d; };
    auto isText = [](const rbarg* x) {
        return x && (x->kind == rbarg::Text || x->kind == rbarg::Null);
    };
    auto& v = rb->resval;
    switch (short type = dxftypex(code)) {
    case 5000:
    case 5014:
    case 5016:
    case 5017:
    case 5018:
    case 5019:
    case 5021:
        return std::size_t(-1); // no value argument
    case 5001:
    case 5004:
        if (!isNumber(a)) return 0;
        v.rreal = number(a);
        return 1;
    case 5093:
        if (!isNumber(a)) return 0;
        v.rfloat = float(number(a));
        return 1;
    case 5002:
    case 5009:
        if (!a || (a->kind != rbarg::Points && a->kind != rbarg::Null)) return 0;
        if (a->pts) std::memcpy(v.rpoint, a->pts, sizeof(double) * (type == 5002 ? 2 : 3));
        return 1;
    case 5003:
    case 5052:
    case 5054:
    case 5055:
    case 5057:
    case 5090:
        if (!isInt(a)) return 0;
        v.rint = std::int16_t(a->i);
        return 1;
    case 5005:
    case 5020:
        if (!isText(a)) return 0;
        v.rstring = dupText(a->s);
        return 1;
    case 5006:
    case 5060:
    case 5061:
        if (isInt(a)) {
            v.rlong64 = a->i;
            return 1;
        }
        if (!a || a->kind != rbarg::Int64Ptr || !a->pi64) return 0;
        v.rlong64 = *a->pi64;
        return 1;
    case 5010:
    case 5056:
        if (!isInt(a)) return 0;
        v.rlong = std::int32_t(a->i);
        return 1;
    case 5053:
        if (!isText(a)) return 0;
        copyInline(rb, a->s);
        return 1;
    case 5059:
        if (!a || (a->kind != rbarg::WText && a->kind != rbarg::Null)) return 0;
        v.rstring = qstrdup(com::Utf16ToUtf8(a->w ? a->w : u"").c_str());
        return 1;
    case 5091: {
        const rbarg* bytes = arg(1);
        if (!isInt(a) || a->i < 0 || a->i > 0xFFFFFFFFll || !bytes) return 0;
        if (bytes->kind != rbarg::Bytes && bytes->kind != rbarg::Text && bytes->kind != rbarg::Null)
            return 0;
        if (!bytes->bytes && a->i > 0) return 0;
        setBinary(rb, bytes->bytes, std::uint32_t(a->i));
        return 2;
    }
    case 5092:
        if (!a || a->kind != rbarg::Time || !a->ts) return 0;
        std::memcpy(&v.rtime, a->ts, sizeof v.rtime);
        return 1;
    case 5094:
        if (!a || (a->kind != rbarg::Unk && a->kind != rbarg::Null)) return 0;
        v.runk = a->unk;
        if (v.runk) v.runk->AddRef();
        return 1;
    default: // nested chains and lists and codes without a value form cannot be built
        return 0;
    }
}

} // namespace

resbuf* adads_newrb(short code) {
    resbuf* rb = rbpool_alloc();
    if (!rb) return nullptr;
    rb->restype = code;
    return rb;
}

resbuf* rbnewbinary(std::uint32_t len) {
    resbuf* rb = adads_newrb(RTBINARY);
    if (!rb) return nullptr;
    setBinary(rb, nullptr, len);
    if (len && !rb->resval.rbinary.buf) {
        rbfreeall(rb);
        return nullptr;
    }
    return rb;
}

resbuf* rbvbuild(std::span<const rbarg> args) {
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    std::size_t pos = 0;
    while (pos < args.size()) {
        const rbarg& c = args[pos++];
        if (c.kind != rbarg::Int || c.i < -32768 || c.i > 32767) {
            rbfreeall(head);
            return nullptr;
        }
        short code = short(c.i);
        if (code == 0 || code == 5000) break;
        resbuf* rb = adads_newrb(code);
        if (tail)
            tail->rbnext = rb;
        else
            head = rb;
        tail = rb;
        std::size_t used = fillCell(rb, code, args, pos);
        if (used == 0) {
            rbfreeall(head);
            return nullptr;
        }
        if (used != std::size_t(-1)) pos += used;
        if (code == 5020) rb->restype = 0;
    }
    g_buildLast = tail;
    return head;
}

resbuf* rbbuildlast() {
    return g_buildLast;
}

void rbfreeval(resbuf* rb, bool makeVoid) {
    if (!rb) return;
    auto& v = rb->resval;
    switch (rbclass(rb->restype)) {
    case 5005:
        qfree(v.rstring);
        break;
    case 5091:
        qfree(v.rbinary.buf);
        break;
    case 5094:
        if (v.runk) v.runk->Release();
        break;
    case 5095:
        rbfreeall(v.rchain);
        break;
    case 5096:
        rblfree(&v.rlist);
        break;
    default:
        break;
    }
    std::memset(&v, 0, sizeof v);
    if (makeVoid) rb->restype = 5014;
}

short rbfreeall(resbuf* chain) {
    while (chain) {
        resbuf* next = chain->rbnext;
        rbfreeval(chain, false);
        rbpool_free(chain);
        chain = next;
    }
    return 5100;
}

resbuf* rbcopyval(resbuf* dst, const resbuf* src, bool withCode) {
    if (!dst || !src) return nullptr;
    if (dst == src) return dst;
    // A cell that kept its code over a value of another class would misread that value, so the
    // code goes with the value whenever the classes differ.
    bool takeCode = withCode || rbclass(dst->restype) != rbclass(src->restype);
    rbfreeval(dst, false);
    if (takeCode) dst->restype = src->restype;
    auto& v = dst->resval;
    std::memcpy(&v, &src->resval, sizeof v);
    switch (rbclass(src->restype)) {
    case 5005:
        v.rstring = src->resval.rstring ? qstrdup(src->resval.rstring) : nullptr;
        break;
    case 5091:
        setBinary(dst, src->resval.rbinary.buf, src->resval.rbinary.len);
        break;
    case 5094:
        if (v.runk) v.runk->AddRef();
        break;
    case 5095:
        v.rchain = rbdupall(src->resval.rchain);
        break;
    case 5096:
        v.rlist = rbldupall(src->resval.rlist);
        break;
    default:
        break;
    }
    return dst;
}

resbuf* rbmoveval(resbuf* dst, resbuf* src, bool withCode) {
    if (!dst || !src) return nullptr;
    if (dst == src) return dst;
    rbfreeval(dst, false);
    if (withCode || rbclass(dst->restype) != rbclass(src->restype)) dst->restype = src->restype;
    std::memcpy(&dst->resval, &src->resval, sizeof dst->resval);
    std::memset(&src->resval, 0, sizeof src->resval);
    src->restype = 5014;
    return dst;
}

resbuf* rbdup1(const resbuf* rb) {
    if (!rb) return nullptr;
    resbuf* copy = adads_newrb(rb->restype);
    rbcopyval(copy, rb, true);
    return copy;
}

resbuf* rbdupall(const resbuf* chain) {
    resbuf* head = nullptr;
    resbuf** link = &head;
    for (; chain; chain = chain->rbnext) {
        *link = rbdup1(chain);
        link = &(*link)->rbnext;
    }
    return head;
}

void* rbdatabuf(resbuf* rb) {
    return const_cast<void*>(rbdatabuf(static_cast<const resbuf*>(rb)));
}

const void* rbdatabuf(const resbuf* rb) {
    if (!rb) return nullptr;
    switch (rbclass(rb->restype)) {
    case 5005:
        return rb->resval.rstring;
    case 5091:
        return rb->resval.rbinary.buf;
    default:
        return &rb->resval;
    }
}

std::size_t rbdatasize(const resbuf* rb) {
    if (!rb) return 0;
    switch (rbclass(rb->restype)) {
    case 5001:
    case 5006:
        return 8;
    case 5002:
        return 16;
    case 5003:
        return 2;
    case 5005:
        return rb->resval.rstring ? std::strlen(rb->resval.rstring) + 1 : 1;
    case 5009:
        return 24;
    case 5010:
    case 5093:
        return 4;
    case 5091:
        return rb->resval.rbinary.len;
    case 5094:
        return sizeof(void*);
    default:
        return 0;
    }
}

resbuf* rbadd(resbuf** chain, resbuf** other) {
    if (!chain || !other || !*other) return nullptr;
    resbuf* first = *other;
    if (*chain)
        rblast(*chain)->rbnext = first;
    else
        *chain = first;
    *other = nullptr;
    return first;
}

resbuf* rblast(const resbuf* chain) {
    if (!chain) return nullptr;
    while (chain->rbnext)
        chain = chain->rbnext;
    return const_cast<resbuf*>(chain);
}

int rblen(const resbuf* chain) {
    int n = 0;
    for (; chain; chain = chain->rbnext)
        ++n;
    return n;
}

resbuf* rbfindnth(const resbuf* chain, int n) {
    g_findPrev = nullptr;
    if (n < 0) return nullptr;
    resbuf* prev = nullptr;
    for (auto* rb = const_cast<resbuf*>(chain); rb; prev = rb, rb = rb->rbnext) {
        if (n-- == 0) {
            g_findPrev = prev;
            return rb;
        }
    }
    return nullptr;
}

resbuf* rbfindcode(const resbuf* chain, short code) {
    return rbfindcodenth(chain, code, 1);
}

resbuf* rbfindcodenth(const resbuf* chain, short code, int n) {
    g_findPrev = nullptr;
    if (n < 1) return nullptr;
    resbuf* prev = nullptr;
    for (auto* rb = const_cast<resbuf*>(chain); rb; prev = rb, rb = rb->rbnext) {
        if (rb->restype == code && --n == 0) {
            g_findPrev = prev;
            return rb;
        }
    }
    return nullptr;
}

resbuf* rbfindprev() {
    return g_findPrev;
}

resbuf* rbfindvalrb(const resbuf* chain, const resbuf* key) {
    for (auto* rb = const_cast<resbuf*>(chain); rb; rb = rb->rbnext)
        if (rbeq(rb, key, false, true)) return rb;
    return nullptr;
}

int rbsetcode(resbuf* chain, const resbuf* src, int n) {
    if (!src) return 0;
    int count = 0, seen = 0;
    for (resbuf* rb = chain; rb; rb = rb->rbnext) {
        if (rb->restype != src->restype) continue;
        ++seen;
        if (n == -1 || seen == n) {
            rbcopyval(rb, src, true);
            ++count;
            if (n != -1) break;
        }
    }
    return count;
}

char* qads_strdup(const char* text) {
    return qstrdup(text);
}

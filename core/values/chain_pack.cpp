// Packing value chains into bytes and back (see chain_pack.h). Each cell is its 16-bit code
// followed by what its storage class holds: a text or binary value as a 32-bit length and the
// bytes (a null text as the length 0xFFFFFFFF), a nested chain as a 32-bit length and its packed
// cells, any other value as a byte count and the value area up to its last byte that is not
// zero. Integers are little endian, as on every supported target.
#include "core/values/chain_pack.h"

#include "core/values/memory.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint32_t kNullText = 0xFFFFFFFFu;
// A nested chain deeper than this is no chain any writer made: unpacking refuses it.
constexpr int kDeepestNesting = 64;

template <class T> void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putBytes(std::string& out, const void* bytes, std::uint32_t length) {
    put(out, length);
    if (length > 0) out.append(static_cast<const char*>(bytes), length);
}

bool packCell(const resbuf* rb, std::string& out) {
    put<std::int16_t>(out, rb->restype);
    const auto& v = rb->resval;
    switch (rbclass(rb->restype)) {
    case RTUNKNOWN:
    case RTLIST:
        return false;
    case RTSTR:
        if (!v.rstring) {
            put(out, kNullText);
            return true;
        }
        putBytes(out, v.rstring, std::uint32_t(std::strlen(v.rstring)));
        return true;
    case RTBINARY:
        putBytes(out, v.rbinary.buf, v.rbinary.buf ? v.rbinary.len : 0);
        return true;
    case RTCHAIN: {
        std::string nested;
        if (!PackChain(v.rchain, nested)) return false;
        putBytes(out, nested.data(), std::uint32_t(nested.size()));
        return true;
    }
    default: {
        const auto* area = reinterpret_cast<const unsigned char*>(&v);
        std::uint8_t used = sizeof v;
        while (used > 0 && area[used - 1] == 0)
            --used;
        put(out, used);
        out.append(reinterpret_cast<const char*>(area), used);
        return true;
    }
    }
}

// Reads the packed cells one by one; every read checks that its bytes are there.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_rest(bytes) {}
    bool atEnd() const { return m_rest.empty(); }
    template <class T> bool get(T& value) {
        if (m_rest.size() < sizeof value) return false;
        std::memcpy(&value, m_rest.data(), sizeof value);
        m_rest.remove_prefix(sizeof value);
        return true;
    }
    bool take(std::size_t n, std::string_view& bytes) {
        if (m_rest.size() < n) return false;
        bytes = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return true;
    }

private:
    std::string_view m_rest;
};

resbuf* unpackChain(std::string_view packed, int depth);

resbuf* unpackCell(Reader& in, int depth) {
    std::int16_t code = 0;
    if (!in.get(code)) return nullptr;
    const short storage = rbclass(code);
    if (storage == RTUNKNOWN || storage == RTLIST) return nullptr;
    if (storage == RTSTR || storage == RTBINARY || storage == RTCHAIN) {
        std::uint32_t length = 0;
        if (!in.get(length)) return nullptr;
        resbuf* rb = nullptr;
        if (storage == RTSTR && length == kNullText) return adads_newrb(code);
        std::string_view bytes;
        if (!in.take(length, bytes)) return nullptr;
        if (storage == RTSTR) {
            rb = adads_newrb(code);
            if (rb) rb->resval.rstring = qstrdup(std::string(bytes).c_str());
        } else if (storage == RTBINARY) {
            rb = length > 0 ? rbnewbinary(length) : adads_newrb(code);
            if (rb && length > 0) std::memcpy(rb->resval.rbinary.buf, bytes.data(), length);
            if (rb) rb->restype = code;
        } else {
            rb = adads_newrb(code);
            if (rb && length > 0) {
                rb->resval.rchain = unpackChain(bytes, depth + 1);
                if (!rb->resval.rchain) {
                    rbfreeall(rb);
                    return nullptr;
                }
            }
        }
        return rb;
    }
    std::uint8_t used = 0;
    std::string_view area;
    if (!in.get(used) || used > sizeof(resbuf::resval_t) || !in.take(used, area)) return nullptr;
    resbuf* rb = adads_newrb(code);
    if (rb) std::memcpy(&rb->resval, area.data(), used);
    return rb;
}

resbuf* unpackChain(std::string_view packed, int depth) {
    if (depth > kDeepestNesting) return nullptr;
    Reader in(packed);
    resbuf* head = nullptr;
    resbuf** link = &head;
    while (!in.atEnd()) {
        resbuf* rb = unpackCell(in, depth);
        if (!rb) {
            rbfreeall(head);
            return nullptr;
        }
        *link = rb;
        link = &rb->rbnext;
    }
    return head;
}

} // namespace

bool PackChain(const resbuf* chain, std::string& out) {
    const std::size_t start = out.size();
    for (const resbuf* rb = chain; rb; rb = rb->rbnext)
        if (!packCell(rb, out)) {
            out.resize(start);
            return false;
        }
    return true;
}

resbuf* UnpackChain(std::string_view packed) {
    return unpackChain(packed, 0);
}

// Value cells: the typed cell `resbuf`, the storage class each type code implies (the codes
// are named in value_codes.h), the ring node `rblist`, and the free `rb*` functions that build,
// copy, move, free, compare, search, sort and convert cells and chains. QRb and QRbl are owning
// handles over these. Ownership: every cell, text and byte buffer lives on the library heap
// (memory.h) and is freed only here; a chain has exactly one owner. Not reentrant: see the find
// state and caches.
#pragma once

#include "core/values/value_codes.h"
#include "platform/com/unknown.h"
#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

struct tagTIMESTAMP_STRUCT; // unixODBC <sqltypes.h>; the cell keeps a layout-equal copy
struct VARIANT;
struct resbuf;
struct rblist;

// The date and time a 5092 cell holds; the same layout as ODBC's TIMESTAMP_STRUCT.
struct rbtimestamp {
    std::int16_t year;
    std::uint16_t month, day, hour, minute, second;
    std::uint32_t fraction; // billionths of a second
};

// A 5091 binary value: the 16-bit length (65535 above 32767), the bytes, the full length.
struct rbbinary {
    std::int16_t clen;
    std::uint8_t* buf;
    std::uint32_t len;
};

// One value cell. The value area holds three doubles; its use follows the storage class.
struct resbuf {
    resbuf* rbnext;
    short restype;
    union resval_t {
        double rreal;
        double rpoint[3];
        std::int16_t rint;
        char* rstring;
        std::int64_t rlong64;
        std::int32_t rlong;
        rbbinary rbinary;
        float rfloat;
        IUnknown* runk;
        resbuf* rchain;
        rblist* rlist;
        rbtimestamp rtime;
        char rinline[24];
    } resval;
};
static_assert(sizeof(resbuf::resval_t) == 24, "the value area is three doubles");

// A node of a circular doubly linked ring of chains; the ring owns nodes and chains.
struct rblist {
    resbuf* rb;
    rblist* next;
    rblist* prev;
};

// Compares two chains: negative, 0 or positive; sorting is true when called to sort.
using rbcmpfn = int (*)(const resbuf* a, const resbuf* b, bool sorting);

// ---- Type codes --------------------------------------------------------------------------

KV_EXPORT short dxftyperaw(short code);   // the type by range alone
KV_EXPORT short dxftypex(short code);     // the range type with its refinements
KV_EXPORT short dxftypebasic(short type); // the storage class of a type as dxftypex gives it
inline short rbclass(short code) {
    return dxftypebasic(dxftypex(code));
}

// ---- Builders ----------------------------------------------------------------------------

// One argument of a builder call, captured with its C++ type so that the builder can check it
// against what its code asks for (a long where a text is due fails the build, it is never read
// as a pointer). Construct implicitly from the argument; unsupported types do not compile.
struct rbarg {
    enum kind_t : std::uint8_t { Int, Real, Text, WText, Null, Points, Int64Ptr, Bytes, Unk, Time };
    kind_t kind;
    union {
        long long i;
        double d;
        const char* s;
        const char16_t* w;
        const double* pts;
        const std::int64_t* pi64;
        const void* bytes;
        IUnknown* unk;
        const tagTIMESTAMP_STRUCT* ts;
    };

    template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>) rbarg(T v)
        : kind(Int), i(static_cast<long long>(v)) {}
    template <class T>
    requires std::is_floating_point_v<T> rbarg(T v) : kind(Real), d(static_cast<double>(v)) {}
    rbarg(const char* v) : kind(Text), s(v) {}
    rbarg(const std::string& v) : kind(Text), s(v.c_str()) {}
    rbarg(const char16_t* v) : kind(WText), w(v) {}
    rbarg(const std::u16string& v) : kind(WText), w(v.c_str()) {}
    rbarg(std::nullptr_t) : kind(Null), bytes(nullptr) {}
    rbarg(const double* v) : kind(Points), pts(v) {}
    rbarg(const std::int64_t* v) : kind(Int64Ptr), pi64(v) {}
    rbarg(const long long* v) : kind(Int64Ptr), pi64(reinterpret_cast<const std::int64_t*>(v)) {}
    rbarg(const void* v) : kind(Bytes), bytes(v) {}
    rbarg(const unsigned char* v) : kind(Bytes), bytes(v) {}
    rbarg(IUnknown* v) : kind(Unk), unk(v) {}
    template <class I>
    // The time-stamp test comes first so that the interface test never sees that incomplete type.
    requires(!std::is_same_v<std::remove_cv_t<I>, tagTIMESTAMP_STRUCT> &&
             std::is_base_of_v<IUnknown, I> && !std::is_same_v<I, IUnknown>) rbarg(I* v)
        : kind(Unk), unk(v) {}
    rbarg(const tagTIMESTAMP_STRUCT* v) : kind(Time), ts(v) {}
    rbarg(const rbtimestamp* v) : kind(Time), ts(reinterpret_cast<const tagTIMESTAMP_STRUCT*>(v)) {}
};

// Builds a chain from (code, value) pairs ended by 0, 5000 or the end of the arguments; null
// when a code has no text form to build or a value does not fit its code. 5020 builds a text
// of code 0; 5091 takes a length and then the bytes.
KV_EXPORT resbuf* rbvbuild(std::span<const rbarg> args);
template <class... A> resbuf* rbbuild(const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return rbvbuild({});
    } else {
        const rbarg list[] = {rbarg(args)...};
        return rbvbuild(list);
    }
}
KV_EXPORT resbuf* rbbuildlast(); // the last cell of the most recent build

// ---- Cells and chains --------------------------------------------------------------------

KV_EXPORT resbuf* adads_newrb(short code);
// A 5091 cell of len zeroed bytes, for a writer that fills a large value in place instead of
// building it elsewhere and copying it in; null when there is no memory for it.
KV_EXPORT resbuf* rbnewbinary(std::uint32_t len);
KV_EXPORT void rbfreeval(resbuf* rb, bool makeVoid);
KV_EXPORT short rbfreeall(resbuf* chain); // 5100
KV_EXPORT resbuf* rbcopyval(resbuf* dst, const resbuf* src, bool withCode);
KV_EXPORT resbuf* rbmoveval(resbuf* dst, resbuf* src, bool withCode);
KV_EXPORT resbuf* rbdup1(const resbuf* rb);
KV_EXPORT resbuf* rbdupall(const resbuf* chain);
KV_EXPORT void* rbdatabuf(resbuf* rb);
KV_EXPORT const void* rbdatabuf(const resbuf* rb);
KV_EXPORT std::size_t rbdatasize(const resbuf* rb);
KV_EXPORT resbuf* rbadd(resbuf** chain, resbuf** other);
KV_EXPORT resbuf* rblast(const resbuf* chain);
KV_EXPORT int rblen(const resbuf* chain);
KV_EXPORT resbuf* rbfindnth(const resbuf* chain, int n);
KV_EXPORT resbuf* rbfindcode(const resbuf* chain, short code);
KV_EXPORT resbuf* rbfindcodenth(const resbuf* chain, short code, int n);
KV_EXPORT resbuf* rbfindprev();
KV_EXPORT resbuf* rbfindvalrb(const resbuf* chain, const resbuf* key);
KV_EXPORT int rbsetcode(resbuf* chain, const resbuf* src, int n);
KV_EXPORT char* qads_strdup(const char* text);

// ---- Conversion --------------------------------------------------------------------------

// Each gives false when the value is not convertible under the flags (out is then untouched).
KV_EXPORT bool rbtoint(const resbuf* rb, std::int32_t* out, bool allowReals = true,
                       bool allowTNil = true, bool allowText = true);
KV_EXPORT bool rbtoint64(const resbuf* rb, std::int64_t* out, bool allowReals = true,
                         bool allowTNil = true, bool allowText = true);
KV_EXPORT bool rbtodouble(const resbuf* rb, double* out, bool allowIntegers = true,
                          bool allowTNil = true, bool allowText = true);
KV_EXPORT bool rbchangetype(resbuf* rb, short code);
KV_EXPORT bool rbstrconv(char** out, const resbuf* rb); // *out on the library heap
KV_EXPORT std::string rbstring(const resbuf* rb);
KV_EXPORT bool rbtovariant(VARIANT* out, const resbuf* rb);

// Numbers from text, independent of the locale. atofinf reads "1.#INF" and "-1.#INF" (any case,
// anything may follow) and otherwise the longest leading real; rbscanpoint splits at ", \n\r\t".
KV_EXPORT double atofinf(const char* text);
KV_EXPORT void rbscanpoint(const char* text, double out[3]);

// ---- Comparison, search and order --------------------------------------------------------

KV_EXPORT bool rbeq(const resbuf* a, const resbuf* b, bool skipReals, bool sameCode);
KV_EXPORT bool rbeqall(const resbuf* a, const resbuf* b, bool skipReals, bool sameCode);
KV_EXPORT bool rbleq(const rblist* a, const rblist* b, bool skipReals, bool sameCode);
KV_EXPORT int qdcmp(double a, double b);
KV_EXPORT bool qdeq(double a, double b);
KV_EXPORT bool rblsort(rblist* ring, rbcmpfn cmp); // stable
KV_EXPORT resbuf* rblfind(const resbuf* key, const rblist* ring, rbcmpfn cmp,
                          std::vector<resbuf*>& index);
KV_EXPORT rblist* rblat(const rblist* ring, int index);

// ---- Ring nodes --------------------------------------------------------------------------

KV_EXPORT rblist* rblappend(rblist** ring, resbuf** chain);
KV_EXPORT void rblfree(rblist** ring);
KV_EXPORT void rbldel(rblist** ring, rblist** node);
KV_EXPORT rblist* rblfindval(const rblist* ring, const resbuf* key, bool wholeChain, bool skipReals,
                             bool byCode);
KV_EXPORT int rbllen(const rblist* ring);
KV_EXPORT rblist* rbldupall(const rblist* ring);

// Frees a chain when it goes out of scope (for code that builds chains in steps).
struct RbChainDeleter {
    void operator()(resbuf* rb) const { rbfreeall(rb); }
};

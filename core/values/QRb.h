// QRb: the owning handle of one value chain (a single value, a property list keyed by type
// codes, or a row). Every interface of the system passes values as QRb. A QRb owns its chain
// alone: copies are deep, and attach, detach and take move a chain between owners, leaving the
// source empty. Serialisable as run-time class "QRb", schema 1.
// Integers: int builds a 5010 long, long and long long a 5060 64-bit integer. The builder form
// QRb(code, value, ...) needs at least one value, so QRb(5) is the long 5, never a build.
#pragma once

#include "core/values/resbuf.h"
#include "platform/com/variant.h"
#include "platform/export.h"
#include "platform/fw/runtime_class.h"

#include <cstdint>
#include <string>

class CArchive;

class KV_EXPORT QRb : public CObject {
    KV_DECLARE_SERIAL(QRb)

public:
    QRb() = default;
    QRb(const QRb& other);
    QRb(QRb&& other) noexcept : m_rb(other.m_rb) { other.m_rb = nullptr; }
    QRb(const resbuf* chain); // deep copy
    QRb(resbuf** chain);      // takes the chain, nulls the caller's pointer
    template <class... A>
    requires(sizeof...(A) >= 1) QRb(int code, const A&... values)
        : m_rb(rbbuild(code, values...)) {}
    QRb(const char* text);        // 5005; null is an empty text
    QRb(const std::string& text); // 5005
    QRb(const char16_t* text);    // 5005 from UTF-16
    QRb(IUnknown* object);        // 5094 holding one reference
    QRb(const VARIANT& v);
    QRb(const tagTIMESTAMP_STRUCT& ts); // 5092
    QRb(const rbtimestamp& ts);         // 5092
    QRb(char v);                        // 5090
    QRb(bool v);                        // 5052, 0 or 1
    QRb(short v);                       // 5003
    QRb(int v);                         // 5010
    QRb(long v);                        // 5060
    QRb(long long v);                   // 5060
    QRb(double v);                      // 5001
    QRb(const double* point);           // 5009 from three doubles
    ~QRb() override;

    QRb& operator=(const QRb& other);
    QRb& operator=(QRb&& other) noexcept;
    QRb& operator=(const resbuf* chain);
    QRb& operator=(resbuf** chain);
    QRb& operator=(bool v) { return replace(QRb(v)); }
    QRb& operator=(char v) { return replace(QRb(v)); }
    QRb& operator=(short v) { return replace(QRb(v)); }
    QRb& operator=(int v) { return replace(QRb(v)); }
    QRb& operator=(long v) { return replace(QRb(v)); }
    QRb& operator=(long long v) { return replace(QRb(v)); }
    QRb& operator=(const char* v) { return replace(QRb(v)); }
    QRb& operator=(const std::string& v) { return replace(QRb(v)); }
    QRb& operator=(const char16_t* v) { return replace(QRb(v)); }
    QRb& operator=(double v) { return replace(QRb(v)); }
    QRb& operator=(float v); // 5093
    QRb& operator=(const double* point) { return replace(QRb(point)); }
    template <class... A> QRb& assign(int code, const A&... values) {
        return replace(QRb::fromChain(rbbuild(code, values...)));
    }

    // Conversions of the first value.
    operator int() const;  // rbtoint with reals, T/nil and text; 0 when not convertible
    operator long() const; // the 64-bit value, else the integer above widened
    operator long long() const { return static_cast<long>(*this); }
    operator bool() const { return static_cast<int>(*this) != 0; }
    operator char() const { return char(static_cast<int>(*this)); }
    operator short() const { return short(static_cast<int>(*this)); }
    operator double() const; // rbtodouble with integers, T/nil and text; 0 otherwise
    operator float() const { return float(static_cast<double>(*this)); }
    operator const char*() const;             // the text of a text value (no copy), else null
    operator IUnknown*() const;               // the object of a 5094 value (no AddRef), else null
    operator const double*() const;           // the coordinates of a point, else null
    operator std::string() const;             // rbstring of the first value
    operator std::u16string() const;          // the same text in UTF-16
    operator resbuf*() const { return m_rb; } // the raw chain (no copy)
    operator resbuf() const;                  // a shallow copy of the first cell
    com::Variant toVariant() const;           // rbtovariant of the first value; VT_EMPTY when empty
    explicit operator com::Variant() const { return toVariant(); }

    // Chain editing (indexes 0-based, the n-th value of a code from 1).
    void empty();
    void attach(resbuf** chain);
    void attachdirect(resbuf* chain);
    resbuf* detach();
    void append(const QRb& other);
    void append(QRb* other);
    void append(resbuf** chain);
    template <class... A>
    requires(sizeof...(A) >= 1) void append(int code, const A&... values) {
        resbuf* built = rbbuild(code, values...);
        append(&built);
    }
    QRb& operator+=(const QRb& other) {
        append(other);
        return *this;
    }
    void add(QRb* other, int index);
    void add(const QRb& other, int index);
    bool setat(QRb* source, int index);
    bool setat(const QRb& source, int index);
    bool set(const QRb& v, int code = 5000, int n = -1);
    void setall(const QRb& v);
    int subst(QRb v, int code = 5000, int n = -1);
    bool del(int code, int n = 1);
    bool delat(int index, QRb* out = nullptr, bool leaveVoid = false);
    bool exchange(long i, long j);
    void setformat(int a, short code, short b, unsigned c, short d, short e);

    // Queries.
    bool isempty() const { return m_rb == nullptr; }
    bool isvoid() const { return m_rb && m_rb->restype == 5014; }
    int length() const { return rblen(m_rb); }
    short type(int index = 0) const;
    bool bfind(int code, int n = 1) const;
    QRb find(int code, int n = 1) const;
    QRb nth(int index) const;
    resbuf* last() const { return rblast(m_rb); }
    resbuf* getrb() const { return m_rb; }
    bool operator==(const QRb& other) const { return rbeqall(m_rb, other.m_rb, false, true); }
    bool operator!=(const QRb& other) const { return !(*this == other); }
    void print() const;
    void princ() const;

    void Serialize(CArchive& ar) override;

    static QRb fromChain(resbuf* chain) {
        QRb q;
        q.m_rb = chain;
        return q;
    }

private:
    QRb& replace(QRb&& other) {
        std::swap(m_rb, other.m_rb);
        return *this;
    }

    resbuf* m_rb = nullptr;
};

KV_EXPORT QRb operator+(const QRb& a, const QRb& b);
KV_EXPORT CArchive& operator<<(CArchive& ar, const QRb& v);
KV_EXPORT CArchive& operator>>(CArchive& ar, QRb& v);

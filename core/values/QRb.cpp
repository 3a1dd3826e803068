// QRb: construction from native values, conversions of the first value, chain editing, queries
// and archive serialisation (see QRb.h). All cell work goes through the rb* functions; this
// file only keeps the one-owner rule of the chain.
#include "core/values/QRb.h"

#include "core/values/memory.h"
#include "core/values/value_report.h"
#include "core/values/value_text.h"
#include "platform/com/bstr.h"
#include "platform/fw/archive.h"

#include <cstring>

KV_IMPLEMENT_SERIAL(QRb, CObject, 1)

QRb::QRb(const QRb& other) : CObject(other), m_rb(rbdupall(other.m_rb)) {}
QRb::QRb(const resbuf* chain) : m_rb(rbdupall(chain)) {}
QRb::QRb(resbuf** chain) {
    if (chain) {
        m_rb = *chain;
        *chain = nullptr;
    }
}
QRb::QRb(const char* text) : m_rb(rbbuild(5005, text)) {}
QRb::QRb(const std::string& text) : m_rb(rbbuild(5005, text)) {}
QRb::QRb(const char16_t* text) {
    m_rb = rbbuild(5059, text);
    if (m_rb) m_rb->restype = 5005;
}
QRb::QRb(IUnknown* object) : m_rb(rbbuild(5094, object)) {}
QRb::QRb(const tagTIMESTAMP_STRUCT& ts) : m_rb(rbbuild(5092, &ts)) {}
QRb::QRb(const rbtimestamp& ts) : m_rb(rbbuild(5092, &ts)) {}
QRb::QRb(char v) : m_rb(rbbuild(5090, v)) {}
QRb::QRb(bool v) : m_rb(rbbuild(5052, v ? 1 : 0)) {}
QRb::QRb(short v) : m_rb(rbbuild(5003, v)) {}
QRb::QRb(int v) : m_rb(rbbuild(5010, v)) {}
QRb::QRb(long v) : m_rb(rbbuild(5060, v)) {}
QRb::QRb(long long v) : m_rb(rbbuild(5060, v)) {}
QRb::QRb(double v) : m_rb(rbbuild(5001, v)) {}
QRb::QRb(const double* point) : m_rb(rbbuild(5009, point)) {}

QRb::~QRb() {
    rbfreeall(m_rb);
}

QRb& QRb::operator=(const QRb& other) {
    if (this != &other) replace(QRb(other));
    return *this;
}
QRb& QRb::operator=(QRb&& other) noexcept {
    if (this != &other) {
        rbfreeall(m_rb);
        m_rb = other.m_rb;
        other.m_rb = nullptr;
    }
    return *this;
}
QRb& QRb::operator=(const resbuf* chain) {
    if (chain != m_rb) replace(QRb(chain));
    return *this;
}
QRb& QRb::operator=(resbuf** chain) {
    if (chain && *chain == m_rb) {
        *chain = nullptr;
        return *this;
    }
    return replace(QRb(chain));
}
QRb& QRb::operator=(float v) {
    return replace(fromChain(rbbuild(5093, v)));
}

// ---- Conversions -------------------------------------------------------------------------

QRb::operator int() const {
    std::int32_t v = 0;
    return rbtoint(m_rb, &v, true, true, true) ? v : 0;
}

QRb::operator long() const {
    if (m_rb && rbclass(m_rb->restype) == 5006) return m_rb->resval.rlong64;
    return static_cast<int>(*this);
}

QRb::operator double() const {
    double v = 0;
    return rbtodouble(m_rb, &v, true, true, true) ? v : 0;
}

QRb::operator const char*() const {
    return m_rb && rbclass(m_rb->restype) == 5005 ? m_rb->resval.rstring : nullptr;
}

QRb::operator IUnknown*() const {
    return m_rb && rbclass(m_rb->restype) == 5094 ? m_rb->resval.runk : nullptr;
}

QRb::operator const double*() const {
    if (!m_rb) return nullptr;
    short cls = rbclass(m_rb->restype);
    return cls == 5002 || cls == 5009 ? m_rb->resval.rpoint : nullptr;
}

QRb::operator std::string() const {
    return rbstring(m_rb);
}

QRb::operator std::u16string() const {
    return com::Utf8ToUtf16(rbstring(m_rb));
}

QRb::operator resbuf() const {
    resbuf copy{};
    if (m_rb) copy = *m_rb;
    return copy;
}

// ---- Editing -----------------------------------------------------------------------------

void QRb::empty() {
    rbfreeall(m_rb);
    m_rb = nullptr;
}

void QRb::attach(resbuf** chain) {
    if (chain && *chain == m_rb) {
        *chain = nullptr;
        return;
    }
    empty();
    if (chain) {
        m_rb = *chain;
        *chain = nullptr;
    }
}

void QRb::attachdirect(resbuf* chain) {
    if (chain == m_rb) return;
    empty();
    m_rb = chain;
}

resbuf* QRb::detach() {
    resbuf* chain = m_rb;
    m_rb = nullptr;
    return chain;
}

void QRb::append(const QRb& other) {
    resbuf* copy = rbdupall(other.m_rb);
    rbadd(&m_rb, &copy);
}

void QRb::append(QRb* other) {
    if (!other || other == this) {
        if (other == this) append(QRb(*this));
        return;
    }
    rbadd(&m_rb, &other->m_rb);
}

void QRb::append(resbuf** chain) {
    if (chain && *chain == m_rb) return; // a chain cannot be appended to itself
    rbadd(&m_rb, chain);
}

void QRb::add(QRb* other, int index) {
    if (!other) return;
    if (other == this) {
        QRb copy(*this);
        add(&copy, index);
        return;
    }
    resbuf* chain = other->detach();
    if (!chain) return;
    if (!m_rb) {
        m_rb = chain;
        return;
    }
    int len = rblen(m_rb);
    if (index < 0 || index >= len) {
        rbadd(&m_rb, &chain);
        return;
    }
    resbuf* at = rbfindnth(m_rb, index);
    rblast(chain)->rbnext = at;
    if (index == 0)
        m_rb = chain;
    else
        rbfindnth(m_rb, index - 1)->rbnext = chain;
}

void QRb::add(const QRb& other, int index) {
    QRb copy(other);
    add(&copy, index);
}

bool QRb::setat(QRb* source, int index) {
    if (!source || !source->m_rb || source->m_rb->rbnext) return false;
    resbuf* at = rbfindnth(m_rb, index);
    if (!at || at == source->m_rb) return false;
    rbmoveval(at, source->m_rb, true);
    return true;
}

bool QRb::setat(const QRb& source, int index) {
    resbuf* at = rbfindnth(m_rb, index);
    if (!at || !source.m_rb || at == source.m_rb) return false;
    rbcopyval(at, source.m_rb, true);
    return true;
}

bool QRb::set(const QRb& v, int code, int n) {
    if (!v.m_rb) return false;
    std::unique_ptr<resbuf, RbChainDeleter> copy(rbdup1(v.m_rb));
    if (code != 5000 && !rbchangetype(copy.get(), short(code))) return false;
    if (rbsetcode(m_rb, copy.get(), n) == 0) {
        resbuf* cell = copy.release();
        rbadd(&m_rb, &cell);
    }
    return true;
}

void QRb::setall(const QRb& v) {
    QRb source(v); // v may be this chain
    for (const resbuf* rb = source.m_rb; rb; rb = rb->rbnext) {
        if (rbsetcode(m_rb, rb, -1) == 0) {
            resbuf* cell = rbdup1(rb);
            rbadd(&m_rb, &cell);
        }
    }
}

int QRb::subst(QRb v, int code, int n) {
    if (!v.m_rb) return 0;
    resbuf* first = v.m_rb;
    if (code != 5000) {
        if (rbclass(first->restype) != rbclass(short(code))) return 0;
        first->restype = short(code);
    }
    rbfreeall(first->rbnext);
    first->rbnext = nullptr;
    return rbsetcode(m_rb, first, n);
}

bool QRb::del(int code, int n) {
    resbuf* at = rbfindcodenth(m_rb, short(code), n);
    if (!at) return false;
    resbuf* prev = rbfindprev();
    if (prev)
        prev->rbnext = at->rbnext;
    else
        m_rb = at->rbnext;
    at->rbnext = nullptr;
    rbfreeall(at);
    return true;
}

bool QRb::delat(int index, QRb* out, bool leaveVoid) {
    resbuf* at = rbfindnth(m_rb, index);
    if (!at) return false;
    resbuf* prev = rbfindprev();
    if (out == this) out = nullptr;
    resbuf* removed;
    if (leaveVoid) {
        removed = adads_newrb(at->restype);
        rbmoveval(removed, at, true); // at becomes a 5014 void in its place
    } else {
        if (prev)
            prev->rbnext = at->rbnext;
        else
            m_rb = at->rbnext;
        at->rbnext = nullptr;
        removed = at;
    }
    if (out)
        out->attachdirect(removed);
    else
        rbfreeall(removed);
    return true;
}

bool QRb::exchange(long i, long j) {
    if (i < 0 || j < 0 || i > INT32_MAX || j > INT32_MAX) return false;
    resbuf* a = rbfindnth(m_rb, int(i));
    resbuf* b = rbfindnth(m_rb, int(j));
    if (!a || !b) return false;
    std::swap(a->restype, b->restype);
    std::swap(a->resval, b->resval);
    return true;
}

// The five numbers go into the spare part of the value area where the value leaves room: after
// the pointer of a text. A cell of class none may hold a timestamp or inline text, so its area
// is left alone (only the code changes), as for every other class. A code of another storage
// class would misread the old value, which is therefore freed first.
void QRb::setformat(int a, short code, short b, unsigned c, short d, short e) {
    if (!m_rb) return;
    if (rbclass(m_rb->restype) != rbclass(code)) rbfreeval(m_rb, false);
    m_rb->restype = code;
    if (rbclass(code) != 5005) return;
    struct Spare {
        std::int32_t a;
        std::int16_t b;
        std::uint32_t c;
        std::int16_t d, e;
    } spare{a, b, c, d, e};
    static_assert(sizeof(Spare) <= sizeof(resbuf::resval_t) - sizeof(char*));
    std::memcpy(reinterpret_cast<char*>(&m_rb->resval) + sizeof(char*), &spare, sizeof spare);
}

// ---- Queries -----------------------------------------------------------------------------

short QRb::type(int index) const {
    const resbuf* rb = rbfindnth(m_rb, index);
    return rb ? rb->restype : short(5000);
}

bool QRb::bfind(int code, int n) const {
    return rbfindcodenth(m_rb, short(code), n) != nullptr;
}

QRb QRb::find(int code, int n) const {
    return fromChain(rbdup1(rbfindcodenth(m_rb, short(code), n)));
}

QRb QRb::nth(int index) const {
    return fromChain(rbdup1(rbfindnth(m_rb, index)));
}

void QRb::print() const {
    rbReportDiagnostic("\n" + rbprinttext(m_rb, false));
}
void QRb::princ() const {
    rbReportDiagnostic(rbprinttext(m_rb, false));
}

// ---- Serialisation -----------------------------------------------------------------------

void QRb::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        rbwritearchive(ar, m_rb, 3, -1, "\r\n");
    } else {
        resbuf* chain = rbreadarchive(ar, "\n", kRbMaxValueText, false);
        attachdirect(chain);
    }
}

QRb operator+(const QRb& a, const QRb& b) {
    QRb sum(a);
    sum.append(b);
    return sum;
}

CArchive& operator<<(CArchive& ar, const QRb& v) {
    if (!ar.IsStoring()) ar.fail(CArchiveException::readOnly, "Archive is not storing.");
    rbwritearchive(ar, v.getrb(), 3, -1, "\r\n");
    return ar;
}

CArchive& operator>>(CArchive& ar, QRb& v) {
    v.Serialize(ar);
    return ar;
}

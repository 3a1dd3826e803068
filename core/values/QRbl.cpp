// QRbl: the ring of chains with its cursor (see QRbl.h). Node and chain memory goes through the
// rbl* functions of rb_ring.cpp; this file keeps the cursor rules and the property records,
// and serialises the list in the value text form with the 5019 empty-element convention.
#include "core/values/QRbl.h"

#include "core/values/rb_arena.h"
#include "core/values/value_report.h"
#include "core/values/value_text.h"
#include "platform/fw/archive.h"

#include <algorithm>

KV_IMPLEMENT_SERIAL(QRbl, CObject, 1)

QRbl::SerializeCancelFn QRbl::m_pcbSerializeCancel = nullptr;

namespace {

// A new node holding chain, linked before or after at (at null: the ring is empty).
rblist* linkNode(rblist** head, rblist* at, resbuf** chain, bool before) {
    if (!at) return rblappend(head, chain);
    rblist* node = nullptr;
    rblist* tmp = nullptr;
    node = rblappend(&tmp, chain); // a ring of one, then spliced in
    rblist* left = before ? at->prev : at;
    rblist* right = left->next;
    node->prev = left;
    node->next = right;
    left->next = node;
    right->prev = node;
    if (before && at == *head) *head = node;
    return node;
}

} // namespace

QRbl::QRbl() {
    m_pcbSerializeCancel = nullptr;
}

QRbl::QRbl(const QRbl& other) : CObject(other), m_head(rbldupall(other.m_head)) {
    m_pcbSerializeCancel = nullptr;
}

QRbl::QRbl(QRbl&& other) noexcept : m_head(other.m_head) {
    other.m_head = nullptr;
    other.m_pos = nullptr;
    m_pcbSerializeCancel = nullptr;
}

QRbl::~QRbl() {
    rblfree(&m_head);
}

QRbl& QRbl::operator=(const QRbl& other) {
    if (this != &other) copy(other);
    return *this;
}

QRbl& QRbl::operator=(QRbl&& other) noexcept {
    if (this != &other) attach(&other);
    return *this;
}

void QRbl::copy(const QRbl& other) {
    if (this == &other) {
        m_pos = nullptr;
        return;
    }
    rblist* ring = rbldupall(other.m_head);
    empty();
    m_head = ring;
}

void QRbl::empty() {
    rblfree(&m_head);
    m_pos = nullptr;
}

void QRbl::attach(QRbl* other) {
    if (!other || other == this) return;
    empty();
    m_head = other->m_head;
    other->m_head = nullptr;
    other->m_pos = nullptr;
}

void QRbl::attach(rblist** ring) {
    if (ring && *ring == m_head) {
        *ring = nullptr;
        m_pos = nullptr;
        return;
    }
    empty();
    if (ring) {
        m_head = *ring;
        *ring = nullptr;
    }
}

void QRbl::setrbl(rblist** ring) {
    if (ring) {
        attach(ring);
    } else {
        m_head = nullptr;
        m_pos = nullptr;
    }
}

void QRbl::attachdirect(rblist* ring) {
    m_head = ring;
    m_pos = ring;
}

rblist* QRbl::detach() {
    rblist* ring = m_head;
    m_head = nullptr;
    m_pos = nullptr;
    return ring;
}

rblist* QRbl::setpos(rblist* node) {
    rblist* old = m_pos;
    m_pos = node;
    return old;
}

// ---- Adding and replacing ----------------------------------------------------------------

void QRbl::append(QRb* v) {
    if (!v) return;
    resbuf* chain = v->detach();
    rblappend(&m_head, &chain);
}

void QRbl::append(resbuf** chain) {
    if (!chain) return;
    rblappend(&m_head, chain);
}

void QRbl::append(const QRb& v) {
    resbuf* chain = rbdupall(v.getrb());
    rblappend(&m_head, &chain);
}

void QRbl::append(QRbl* other) {
    if (!other || other == this || !other->m_head) return;
    if (!m_head) {
        m_head = other->m_head;
    } else { // splice the two rings: our last before their first, their last before our first
        rblist* ourLast = m_head->prev;
        rblist* theirLast = other->m_head->prev;
        ourLast->next = other->m_head;
        other->m_head->prev = ourLast;
        theirLast->next = m_head;
        m_head->prev = theirLast;
    }
    other->m_head = nullptr;
    other->m_pos = nullptr;
}

void QRbl::insert(QRb* v, bool before, bool makeCurrent) {
    if (!v) return;
    if (!m_pos) m_pos = m_head;
    resbuf* chain = v->detach();
    rblist* node = linkNode(&m_head, m_pos, &chain, before);
    if (makeCurrent) m_pos = node;
}

void QRbl::insert(const QRb& v, bool before, bool makeCurrent) {
    QRb copy(v);
    insert(&copy, before, makeCurrent);
}

void QRbl::insertat(const QRb& v, int index, bool before) {
    setindex(index);
    if (!m_head || (index >= 1 && !m_pos)) {
        append(v);
        m_pos = m_head->prev;
        return;
    }
    insert(v, before, true);
}

void QRbl::set(const QRb& v, bool merge) {
    if (!m_pos) return;
    if (!merge) {
        resbuf* copy = rbdupall(v.getrb());
        rbfreeall(m_pos->rb);
        m_pos->rb = copy;
        return;
    }
    QRb element(&m_pos->rb);
    element.setall(v);
    m_pos->rb = element.detach();
}

void QRbl::set(QRb* v) {
    if (!m_pos || !v) return;
    if (v->getrb() == m_pos->rb) return;
    resbuf* chain = v->detach();
    rbfreeall(m_pos->rb);
    m_pos->rb = chain;
}

void QRbl::replace(resbuf** chain) {
    if (!m_pos || !chain || *chain == m_pos->rb) return;
    rbfreeall(m_pos->rb);
    m_pos->rb = *chain;
    *chain = nullptr;
}

void QRbl::setat(int index, const QRb& v) {
    if (setindex(index)) set(v, false);
}

// ---- Reading -----------------------------------------------------------------------------

QRb QRbl::get() const {
    return m_pos ? QRb(static_cast<const resbuf*>(m_pos->rb)) : QRb();
}

bool QRbl::get(QRb* out) {
    if (out) out->empty();
    if (!m_pos || !out) return false;
    out->attachdirect(m_pos->rb);
    m_pos->rb = nullptr;
    return true;
}

bool QRbl::getnext(QRb* out) const {
    if (out) out->empty();
    if (!m_head) return false;
    if (!m_pos) {
        m_pos = m_head;
    } else if (m_pos->next == m_head) {
        m_pos = nullptr;
        return false;
    } else {
        m_pos = m_pos->next;
    }
    if (out) *out = static_cast<const resbuf*>(m_pos->rb);
    return true;
}

QRb QRbl::getat(int index) const {
    if (!setindex(index)) {
        m_pos = nullptr;
        return QRb();
    }
    return get();
}

QRb QRbl::getatk(int index) const {
    rblist* node = rblat(m_head, index);
    return node ? QRb(static_cast<const resbuf*>(node->rb)) : QRb();
}

// ---- Cursor ------------------------------------------------------------------------------

rblist* QRbl::top() const {
    return m_pos = m_head;
}

void QRbl::bottom() const {
    if (m_head) m_pos = m_head->prev;
}

bool QRbl::next() const {
    if (!m_head) return false;
    if (!m_pos) {
        m_pos = m_head;
        return true;
    }
    m_pos = m_pos->next;
    return m_pos != m_head;
}

bool QRbl::prev() const {
    if (!m_head) return false;
    if (!m_pos) return true;
    bool wasFirst = m_pos == m_head;
    m_pos = m_pos->prev;
    return !wasFirst;
}

int QRbl::getindex() const {
    if (!m_head) return 0;
    if (!m_pos) return -1;
    int index = 0;
    for (const rblist* n = m_head; n != m_pos; n = n->next) {
        ++index;
        if (n->next == m_head) return -1; // the cursor is not in this ring
    }
    return index;
}

bool QRbl::setindex(int index) const {
    if (!m_head) return false;
    m_pos = rblat(m_head, index);
    return m_pos != nullptr;
}

bool QRbl::isempty(bool deep) const {
    if (!m_head) return true;
    if (!deep) return false;
    const rblist* n = m_head;
    do {
        if (n->rb) return false;
        n = n->next;
    } while (n != m_head);
    return true;
}

bool QRbl::bfind(short code) const {
    if (!m_head) return false;
    const rblist* n = m_head;
    do {
        for (const resbuf* rb = n->rb; rb; rb = rb->rbnext)
            if (rb->restype == code) return true;
        n = n->next;
    } while (n != m_head);
    return false;
}

bool QRbl::findval(const QRb& key, bool whole, bool skipReals, bool byCode) const {
    rblist* node = rblfindval(m_head, key.getrb(), whole, skipReals, byCode);
    if (!node) return false;
    m_pos = node;
    return true;
}

bool QRbl::del(bool toPrev, QRb* out) {
    if (out) out->empty();
    if (!m_pos || !m_head) return false;
    rblist* node = m_pos;
    bool wraps = toPrev ? node == m_head : node->next == m_head;
    m_pos = toPrev ? node->prev : node->next;
    if (out) {
        out->attachdirect(node->rb);
        node->rb = nullptr;
    }
    bool only = node->next == node;
    rbldel(&m_head, &node);
    if (only) m_pos = nullptr;
    return !wraps;
}

bool QRbl::delat(int index, QRb* out) {
    if (!setindex(index)) {
        if (out) out->empty();
        return false;
    }
    return del(index != 0, out);
}

void QRbl::print() const {
    std::string text;
    if (const rblist* n = m_head) {
        do {
            text += "\n" + rbprinttext(n->rb, false);
            n = n->next;
        } while (n != m_head);
    }
    rbReportDiagnostic(text);
}

// ---- Property records --------------------------------------------------------------------

namespace {

// The key's cell under the code (5000: the key's first code); null when the key lacks it.
const resbuf* keyCell(const QRb& key, short code) {
    const resbuf* first = key.getrb();
    if (!first) return nullptr;
    if (code == 5000) return first;
    for (const resbuf* rb = first; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}

} // namespace

rblist* QRbl::findByKey(const resbuf* key, bool skipReals) const {
    if (!key || !m_head) return nullptr;
    const rblist* n = m_head;
    do {
        for (const resbuf* rb = n->rb; rb; rb = rb->rbnext) {
            if (rb->restype != key->restype) continue;
            if (rbeq(rb, key, skipReals, true)) return const_cast<rblist*>(n);
            break; // only the element's first value of the code counts
        }
        n = n->next;
    } while (n != m_head);
    return nullptr;
}

bool QRbl::propfind(const QRb& key, short code) const {
    rblist* node = findByKey(keyCell(key, code), true);
    if (!node) return false;
    m_pos = node;
    return true;
}

QRb QRbl::propget(const QRb& key, short code) const {
    const resbuf* k = keyCell(key, code);
    if (!k) return QRb();
    m_pos = findByKey(k, false);
    return get();
}

bool QRbl::propset(const QRb& record, short code, bool replace) {
    const resbuf* k = keyCell(record, code);
    if (!k) return false;
    rblist* node = findByKey(k, false);
    if (!node) {
        append(record);
        return false;
    }
    m_pos = node;
    set(record, !replace);
    return true;
}

bool QRbl::propclear(const QRb& key, short code) {
    rblist* node = findByKey(keyCell(key, code), false);
    if (!node) return false;
    m_pos = node;
    del(false, nullptr);
    return true;
}

bool QRbl::propsetkey(const QRb& newKey, const QRb& oldKey, short code) {
    QRb newValue = newKey.find(code);
    QRb oldValue = oldKey.find(code);
    if (newValue.isempty() || oldValue.isempty()) return false;
    if (findByKey(newValue.getrb(), false)) return false;
    rblist* node = findByKey(oldValue.getrb(), false);
    if (!node) return false;
    m_pos = node;
    set(newValue, true);
    return true;
}

// ---- Serialisation -----------------------------------------------------------------------

void QRbl::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        std::string text;
        if (const rblist* n = m_head) {
            do {
                text.clear();
                if (n->rb) {
                    rbformatchain(text, n->rb, 3, -1, "\r\n");
                } else {
                    text += "5019\r\n"; // an empty element travels as a lone nil
                }
                text += "5000\r\n";
                ar.Write(text.data(), text.size());
                n = n->next;
            } while (n != m_head);
        }
        if (m_pcbSerializeCancel && m_pcbSerializeCancel(1))
            ar.fail(CArchiveException::genericException, "Cancelled.");
        ar.WriteString("5000\r\n");
        return;
    }
    load(ar, nullptr);
}

void QRbl::LoadMeasured(CArchive& ar, LoadShape* shape) {
    if (ar.IsStoring()) ar.fail(CArchiveException::writeOnly, "Archive is not loading.");
    *shape = {};
    load(ar, shape);
}

void QRbl::load(CArchive& ar, LoadShape* shape) {
    empty();
    long elements = 0;
    // The elements of a list come and go together as a rule: their cells, texts and nodes are
    // packed into arena blocks. The arena is in use only while an element is read, so that what
    // the cancel callback makes stays on the heap.
    RbArena arena;
    for (;;) {
        {
            RbArenaUse use(arena);
            resbuf* chain = rbreadarchive(ar, "\n", kRbMaxValueText, false);
            if (!chain) break;
            if (!chain->rbnext && chain->restype == 5019) {
                rbfreeall(chain);
                chain = nullptr;
            }
            if (shape) {
                const long length = rblen(chain);
                shape->shortest = elements == 0 ? length : std::min(shape->shortest, length);
                shape->longest = std::max(shape->longest, length);
            }
            rblappend(&m_head, &chain);
        }
        ++elements;
        if (shape) shape->count = elements;
        if (m_pcbSerializeCancel && m_pcbSerializeCancel(elements))
            ar.fail(CArchiveException::genericException, "Cancelled.");
    }
}

CArchive& operator<<(CArchive& ar, QRbl& list) {
    if (!ar.IsStoring()) ar.fail(CArchiveException::readOnly, "Archive is not storing.");
    list.Serialize(ar);
    return ar;
}

CArchive& operator>>(CArchive& ar, QRbl& list) {
    if (!ar.IsLoading()) ar.fail(CArchiveException::writeOnly, "Archive is not loading.");
    list.Serialize(ar);
    return ar;
}

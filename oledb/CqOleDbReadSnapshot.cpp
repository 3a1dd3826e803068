// The read snapshot of a linked grid: digests of the rows as read, and the one binary cell they
// are kept in ("KVRS", a version, the column and key names, then the digests).
#include "oledb/CqOleDbReadSnapshot.h"

#include "core/values/resbuf.h"
#include "core/values/value_codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// FNV-1a over the bytes, finished with a mix so that near rows give far digests.
class Digest {
public:
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            m_hash = (m_hash ^ p[i]) * 0x100000001b3ull;
    }
    void tag(char c) { add(&c, 1); }
    void integer(std::int64_t v) { add(&v, sizeof v); }
    void text(const char* data, size_t size) {
        integer(static_cast<std::int64_t>(size));
        add(data, size);
    }
    std::uint64_t value() const {
        std::uint64_t z = m_hash + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return z ? z : 1; // 0 marks a forgotten row
    }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
};

bool isNull(const resbuf* cell) {
    return !cell || cell->restype == RTVOID || cell->restype == RTNIL;
}

// A key cell compares as the pairing compares keys: a real that holds a whole number is that
// integer. Other cells keep their class, so that a value the user turned from 1 into 1.0 counts as
// changed.
void addCell(Digest* d, const resbuf* cell, bool asKey) {
    if (isNull(cell)) {
        d->tag('-');
        return;
    }
    switch (rbclass(cell->restype)) {
    case RTSHORT: // a boolean's true (-1) is stored as 1
        d->tag('n');
        d->integer(cell->restype == RTBOOL ? cell->resval.rint != 0 : cell->resval.rint);
        return;
    case RTLONG:
        d->tag('n');
        d->integer(cell->resval.rlong);
        return;
    case RTINT64:
        d->tag('n');
        d->integer(cell->resval.rlong64);
        return;
    case RTREAL:
    case RTFLOAT: {
        const double v =
            rbclass(cell->restype) == RTREAL ? cell->resval.rreal : cell->resval.rfloat;
        if (std::isnan(v)) {
            d->tag('N'); // every NaN is the same value here: it never equals itself elsewhere
        } else if (asKey && std::trunc(v) == v && v >= -9.2e18 && v <= 9.2e18) {
            d->tag('n');
            d->integer(static_cast<std::int64_t>(v));
        } else {
            d->tag('r');
            d->add(&v, sizeof v);
        }
        return;
    }
    case RTSTR: {
        const char* s = cell->resval.rstring ? cell->resval.rstring : "";
        d->tag('t');
        d->text(s, std::strlen(s));
        return;
    }
    case RTBINARY:
        d->tag('b');
        d->text(reinterpret_cast<const char*>(cell->resval.rbinary.buf), cell->resval.rbinary.len);
        return;
    default: {
        const std::string s = rbstring(cell);
        d->tag('o');
        d->text(s.data(), s.size());
        return;
    }
    }
}

// The cells of a chain up to the highest index asked for.
void cellsAt(const resbuf* row, const std::vector<int>& columns, std::vector<const resbuf*>* out) {
    int last = -1;
    for (int c : columns)
        last = std::max(last, c);
    out->assign(static_cast<size_t>(last + 1), nullptr);
    for (int i = 0; row && i <= last; ++i, row = row->rbnext)
        (*out)[static_cast<size_t>(i)] = row;
}

constexpr char kMagic[4] = {'K', 'V', 'R', 'S'};
constexpr std::uint32_t kVersion = 1;

class Writer {
public:
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const char*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    template <class T> void number(T v) { bytes(&v, sizeof v); }
    void names(const std::vector<std::string>& list) {
        number(static_cast<std::uint32_t>(list.size()));
        for (const std::string& s : list) {
            number(static_cast<std::uint32_t>(s.size()));
            bytes(s.data(), s.size());
        }
    }
    const std::string& text() const { return m_out; }

private:
    std::string m_out;
};

class Reader {
public:
    Reader(const unsigned char* p, size_t n) : m_p(p), m_end(p + n) {}
    bool bytes(void* out, size_t n) {
        if (static_cast<size_t>(m_end - m_p) < n) return false;
        std::memcpy(out, m_p, n);
        m_p += n;
        return true;
    }
    template <class T> bool number(T* v) { return bytes(v, sizeof *v); }
    bool names(std::vector<std::string>* list) {
        std::uint32_t count = 0;
        if (!number(&count) || count > left()) return false;
        list->resize(count);
        for (std::string& s : *list) {
            std::uint32_t size = 0;
            if (!number(&size) || size > left()) return false;
            s.resize(size);
            if (!bytes(s.data(), size)) return false;
        }
        return true;
    }
    size_t left() const { return static_cast<size_t>(m_end - m_p); }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

} // namespace

std::uint64_t CqOleDbReadSnapshot::RowDigest(const resbuf* row, const std::vector<int>& columns) {
    std::vector<const resbuf*> cells;
    cellsAt(row, columns, &cells);
    Digest d;
    for (int c : columns) {
        if (c < 0) {
            d.tag('x');
            continue;
        }
        addCell(&d, cells[static_cast<size_t>(c)], false);
    }
    return d.value();
}

std::optional<std::uint64_t> CqOleDbReadSnapshot::KeyDigest(const resbuf* row,
                                                            const std::vector<int>& keys) {
    std::vector<const resbuf*> cells;
    cellsAt(row, keys, &cells);
    Digest d;
    d.tag('k');
    for (int k : keys) {
        const resbuf* cell = k < 0 ? nullptr : cells[static_cast<size_t>(k)];
        if (isNull(cell)) return std::nullopt;
        addCell(&d, cell, true);
    }
    return d.value();
}

std::uint64_t CqOleDbReadSnapshot::PositionDigest(size_t position) {
    Digest d;
    d.tag('p');
    d.integer(static_cast<std::int64_t>(position));
    return d.value();
}

CqOleDbReadSnapshot CqOleDbReadSnapshot::Take(const QRbl& rows, const QRbl& columns,
                                              const std::vector<int>& keys) {
    CqOleDbReadSnapshot out;
    std::vector<int> digested;
    for (int i = 0; i < columns.count(); ++i) {
        const QRb column = columns.getatk(i);
        const QRb ordinal = column.find(colcode::Ordinal);
        if (ordinal.isempty() || static_cast<long>(ordinal) < 1) continue;
        digested.push_back(i);
        out.m_columns.push_back(static_cast<std::string>(column.find(colcode::Name)));
    }
    for (int k : keys)
        out.m_keys.push_back(
            k >= 0 ? static_cast<std::string>(columns.getatk(k).find(colcode::Name)) : "");
    out.m_rows.reserve(static_cast<size_t>(rows.count()));
    rblist* head = rows.getrbl();
    size_t position = 0;
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next, ++position) {
        const std::uint64_t row = RowDigest(n->rb, digested);
        const std::optional<std::uint64_t> key =
            keys.empty() ? PositionDigest(position) : KeyDigest(n->rb, keys);
        if (key)
            out.m_rows.push_back({*key, row});
        else
            out.m_keyless.push_back(row);
    }
    out.m_sorted = false;
    out.sortIn();
    return out;
}

QRb CqOleDbReadSnapshot::ToCell() const {
    const_cast<CqOleDbReadSnapshot*>(this)->sortIn();
    const auto kept = static_cast<std::uint64_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Entry& e) { return e.row; }));
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.number(kVersion);
    w.names(m_columns);
    w.names(m_keys);
    w.number(kept);
    for (const Entry& e : m_rows) {
        if (e.row == kForgotten) continue;
        w.number(e.key);
        w.number(e.row);
    }
    w.number(static_cast<std::uint64_t>(m_keyless.size()));
    for (std::uint64_t row : m_keyless)
        w.number(row);
    const std::string& blob = w.text();
    return QRb(RTBINARY, static_cast<int>(blob.size()), static_cast<const void*>(blob.data()));
}

std::optional<CqOleDbReadSnapshot> CqOleDbReadSnapshot::FromCell(const QRb& cell) {
    const resbuf* rb = cell.getrb();
    if (!rb || rbclass(rb->restype) != RTBINARY || !rb->resval.rbinary.buf) return std::nullopt;
    Reader r(rb->resval.rbinary.buf, rb->resval.rbinary.len);
    char magic[4] = {};
    std::uint32_t version = 0;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !r.number(&version) || version != kVersion)
        return std::nullopt;
    CqOleDbReadSnapshot out;
    std::uint64_t count = 0;
    if (!r.names(&out.m_columns) || !r.names(&out.m_keys) || !r.number(&count) ||
        count > r.left() / 16)
        return std::nullopt;
    out.m_rows.resize(count);
    for (Entry& e : out.m_rows)
        if (!r.number(&e.key) || !r.number(&e.row) || e.row == kForgotten) return std::nullopt;
    if (!std::is_sorted(out.m_rows.begin(), out.m_rows.end())) return std::nullopt;
    if (!r.number(&count) || count > r.left() / 8) return std::nullopt;
    out.m_keyless.resize(count);
    for (std::uint64_t& row : out.m_keyless)
        if (!r.number(&row)) return std::nullopt;
    return out;
}

// Rows recorded by a write-back are added at the end and sorted in when next looked up; rows
// forgotten keep their place with no digest until the snapshot is next stored.
void CqOleDbReadSnapshot::sortIn() {
    if (m_sorted) return;
    std::stable_sort(m_rows.begin(), m_rows.end());
    // Of two entries of one key the later one holds.
    std::vector<Entry> unique;
    unique.reserve(m_rows.size());
    for (const Entry& e : m_rows) {
        if (!unique.empty() && unique.back().key == e.key)
            unique.back() = e;
        else
            unique.push_back(e);
    }
    m_rows = std::move(unique);
    m_sorted = true;
}

CqOleDbReadSnapshot::Entry* CqOleDbReadSnapshot::find(std::uint64_t key) {
    sortIn();
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), Entry{key, 0});
    return it != m_rows.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::uint64_t> CqOleDbReadSnapshot::RowOf(std::uint64_t key) const {
    const Entry* e = const_cast<CqOleDbReadSnapshot*>(this)->find(key);
    if (!e || e->row == kForgotten) return std::nullopt;
    return e->row;
}

void CqOleDbReadSnapshot::SetRow(std::uint64_t key, std::uint64_t row) {
    if (Entry* e = find(key)) {
        e->row = row;
        return;
    }
    m_rows.push_back({key, row});
    m_sorted = false;
}

void CqOleDbReadSnapshot::EraseRow(std::uint64_t key) {
    if (Entry* e = find(key)) e->row = kForgotten;
}

void CqOleDbReadSnapshot::AddKeylessRow(std::uint64_t row) {
    m_keyless.push_back(row);
}

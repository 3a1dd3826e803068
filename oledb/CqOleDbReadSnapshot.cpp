// The read snapshot of a linked grid: digests of the rows as read, and the one binary cell they
// are kept in ("KVRS", a version, the column and key names, then the digests).
#include "oledb/CqOleDbReadSnapshot.h"

#include "core/values/resbuf.h"
#include "core/values/value_codes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// The multiplicative inverse of an odd number modulo 2^64 (Newton's iteration).
constexpr std::uint64_t inverseOfOdd(std::uint64_t a) {
    std::uint64_t x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}

// A 64-bit digest fed eight bytes at a time, finished with a mix so that near rows give far
// digests. The digests are kept in grid files: the mixing must not change.
class Digest {
public:
    static constexpr std::uint64_t kStart = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    static constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
    static constexpr std::uint64_t kMix1 = 0xbf58476d1ce4e5b9ull;
    static constexpr std::uint64_t kMix2 = 0x94d049bb133111ebull;

    Digest() = default;
    // The digest that gave `value`, to be fed on: the mix at its end can be undone (a mixed
    // value of 0 was kept as 1; such a digest goes on as if it had been 1).
    static Digest Resumed(std::uint64_t value) {
        Digest d;
        d.m_hash =
            undoShift(undoShift(undoShift(value, 31) * kUndoMix2, 27) * kUndoMix1, 30) - kGolden;
        return d;
    }

    void add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; size >= 8; p += 8, size -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            word(w);
        }
        std::uint64_t tail = size;
        for (size_t i = 0; i < size; ++i)
            tail = tail << 8 | p[i];
        if (size) word(tail);
    }
    void tag(char c) { word(static_cast<unsigned char>(c)); }
    void integer(std::int64_t v) { word(static_cast<std::uint64_t>(v)); }
    void text(const char* data, size_t size) {
        integer(static_cast<std::int64_t>(size));
        add(data, size);
    }
    // A row's digest: never 0, which marks a forgotten row.
    std::uint64_t value() const {
        const std::uint64_t z = mixed();
        return z ? z : 1;
    }
    // A key's digest: every step undoes, so the digests of one integer are a bijection of it.
    std::uint64_t mixed() const {
        std::uint64_t z = m_hash + kGolden;
        z = (z ^ (z >> 30)) * kMix1;
        z = (z ^ (z >> 27)) * kMix2;
        return z ^ (z >> 31);
    }
    std::uint64_t state() const { return m_hash; }

    // The word that, fed after `before`, gives a digest whose mixed value is `z`: every step of
    // the digest (xor with a shift, multiplication by an odd number) can be undone.
    static std::uint64_t lastWord(std::uint64_t before, std::uint64_t z) {
        z = undoShift(z, 31) * kUndoMix2;
        z = undoShift(z, 27) * kUndoMix1;
        z = undoShift(z, 30) - kGolden;
        return (undoShift(z, 29) * kUndoPrime) ^ before;
    }

private:
    void word(std::uint64_t w) {
        m_hash = (m_hash ^ w) * kPrime;
        m_hash ^= m_hash >> 29;
    }
    static std::uint64_t undoShift(std::uint64_t x, int shift) {
        std::uint64_t y = x;
        for (int s = shift; s < 64; s += shift)
            y = x ^ (y >> shift);
        return y;
    }
    static constexpr std::uint64_t kUndoMix1 = inverseOfOdd(kMix1);
    static constexpr std::uint64_t kUndoMix2 = inverseOfOdd(kMix2);
    static constexpr std::uint64_t kUndoPrime = inverseOfOdd(kPrime);
    static_assert(kUndoMix1 * kMix1 == 1 && kUndoMix2 * kMix2 == 1 && kUndoPrime * kPrime == 1);
    std::uint64_t m_hash = kStart;
};

bool isNull(const resbuf* cell) {
    return !cell || cell->restype == RTVOID || cell->restype == RTNIL;
}

// The storage class of a cell's code, from a table made once: every cell of a grid is digested.
short classOf(short code) {
    static const auto table = [] {
        std::array<short, kValueCodeLast - kValueCodeFirst + 1> t{};
        for (int c = kValueCodeFirst; c <= kValueCodeLast; ++c)
            t[static_cast<size_t>(c - kValueCodeFirst)] = rbclass(static_cast<short>(c));
        return t;
    }();
    return code >= kValueCodeFirst && code <= kValueCodeLast
               ? table[static_cast<size_t>(code - kValueCodeFirst)]
               : rbclass(code);
}

// A key cell compares as the pairing compares keys: a real that holds a whole number is that
// integer. Other cells keep their class, so that a value the user turned from 1 into 1.0 counts as
// changed.
void addCell(Digest* d, const resbuf* cell, bool asKey) {
    if (isNull(cell)) {
        d->tag('-');
        return;
    }
    const short cls = classOf(cell->restype);
    switch (cls) {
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
        const double v = cls == RTREAL ? cell->resval.rreal : cell->resval.rfloat;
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

// The cells of a chain up to the highest index asked for, in a buffer kept for the next row (the
// write-back digests every row of a grid).
const std::vector<const resbuf*>& cellsAt(const resbuf* row, const std::vector<int>& columns) {
    static thread_local std::vector<const resbuf*> cells;
    int last = -1;
    for (int c : columns)
        last = std::max(last, c);
    cells.assign(static_cast<size_t>(last + 1), nullptr);
    for (int i = 0; row && i <= last; ++i, row = row->rbnext)
        cells[static_cast<size_t>(i)] = row;
    return cells;
}

constexpr char kMagic[4] = {'K', 'V', 'R', 'S'};
// Version 3 counts the sections after the rows (columns set aside, the cells' marks); version 2
// names the table read before the columns and has no sections; version 1 records are read as
// they are.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kVersionWithoutSections = 2;
constexpr std::uint32_t kVersionWithoutTable = 1;
// The sections after the rows.
constexpr std::uint32_t kSectionAside = 0x41534944; // the columns set aside
constexpr std::uint32_t kSectionMarks = 0x4D41524B; // the cells' marks

// Writes into room sized beforehand (the cell's own bytes): the cell is as large as the table
// has rows, and building it elsewhere would copy it once more.
class Writer {
public:
    explicit Writer(unsigned char* room) : m_p(room) {}
    void bytes(const void* p, size_t n) {
        if (n) std::memcpy(m_p, p, n);
        m_p += n;
    }
    template <class T> void number(T v) { bytes(&v, sizeof v); }
    void names(const std::vector<std::string>& list) {
        number(static_cast<std::uint32_t>(list.size()));
        for (const std::string& s : list) {
            number(static_cast<std::uint32_t>(s.size()));
            bytes(s.data(), s.size());
        }
    }
    static size_t sizeOfNames(const std::vector<std::string>& list) {
        size_t size = sizeof(std::uint32_t);
        for (const std::string& s : list)
            size += sizeof(std::uint32_t) + s.size();
        return size;
    }

private:
    unsigned char* m_p;
};

class Reader {
public:
    Reader(const unsigned char* p, size_t n) : m_p(p), m_end(p + n) {}
    bool bytes(void* out, size_t n) {
        if (static_cast<size_t>(m_end - m_p) < n) return false;
        if (n) std::memcpy(out, m_p, n);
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

// A reader past the magic and the version of a record cell, with that version; none for a cell
// that holds no record of a version this code reads.
std::optional<std::pair<Reader, std::uint32_t>> openRecord(const resbuf* rb) {
    if (!rb || rbclass(rb->restype) != RTBINARY || !rb->resval.rbinary.buf) return std::nullopt;
    Reader r(rb->resval.rbinary.buf, rb->resval.rbinary.len);
    char magic[4] = {};
    std::uint32_t version = 0;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !r.number(&version) ||
        (version != kVersion && version != kVersionWithoutSections &&
         version != kVersionWithoutTable))
        return std::nullopt;
    return std::pair{r, version};
}

} // namespace

std::uint64_t CqOleDbReadSnapshot::RowDigest(const resbuf* row, const std::vector<int>& columns) {
    // Columns in ascending order (a grid as read) are met in one walk along the row.
    if (std::is_sorted(columns.begin(), columns.end()) && (columns.empty() || columns[0] >= 0)) {
        Digest d;
        int at = 0;
        for (int c : columns) {
            for (; row && at < c; ++at)
                row = row->rbnext;
            addCell(&d, at == c ? row : nullptr, false);
        }
        return d.value();
    }
    const std::vector<const resbuf*>& cells = cellsAt(row, columns);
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

std::uint64_t CqOleDbReadSnapshot::RowDigest(const resbuf* row, const std::vector<int>& columns,
                                             const std::vector<int>& asNull) {
    const std::vector<const resbuf*>& cells = cellsAt(row, columns);
    Digest d;
    for (int c : columns) {
        if (c < 0) {
            d.tag('x');
            continue;
        }
        const bool nulled = std::find(asNull.begin(), asNull.end(), c) != asNull.end();
        addCell(&d, nulled ? nullptr : cells[static_cast<size_t>(c)], false);
    }
    return d.value();
}

std::uint64_t CqOleDbReadSnapshot::CellsDigest(const std::vector<const resbuf*>& cells) {
    Digest d;
    for (const resbuf* cell : cells)
        addCell(&d, cell, false);
    return d.value();
}

std::optional<std::uint64_t> CqOleDbReadSnapshot::KeyDigest(const resbuf* row,
                                                            const std::vector<int>& keys) {
    Digest d;
    d.tag('k');
    if (keys.size() == 1) { // the usual key: one column, found in one walk
        for (int at = 0; row && at < keys[0]; ++at)
            row = row->rbnext;
        if (keys[0] < 0 || isNull(row)) return std::nullopt;
        addCell(&d, row, true);
        return d.mixed();
    }
    const std::vector<const resbuf*>& cells = cellsAt(row, keys);
    for (int k : keys) {
        const resbuf* cell = k < 0 ? nullptr : cells[static_cast<size_t>(k)];
        if (isNull(cell)) return std::nullopt;
        addCell(&d, cell, true);
    }
    return d.mixed();
}

std::uint64_t CqOleDbReadSnapshot::PositionDigest(size_t position) {
    Digest d;
    d.tag('p');
    d.integer(static_cast<std::int64_t>(position));
    return d.value();
}

std::optional<std::int64_t> CqOleDbReadSnapshot::IntegerKeyOf(std::uint64_t keyDigest) {
    Digest prefix; // what KeyDigest feeds before the integer itself
    prefix.tag('k');
    prefix.tag('n');
    return static_cast<std::int64_t>(Digest::lastWord(prefix.state(), keyDigest));
}

CqOleDbReadSnapshot CqOleDbReadSnapshot::Take(const QRbl& rows, const QRbl& columns,
                                              const std::vector<int>& keys) {
    CqOleDbReadSnapshot out;
    std::vector<int> digested;
    for (int i = 0; i < columns.count(); ++i) {
        const QRb column = columns.getatk(i);
        // The list drops every ordinal once one is out of range (after a removal): a column
        // without one is known by its name, the bookmark (ordinal 0) is none.
        const QRb ordinal = column.find(colcode::Ordinal);
        if (!ordinal.isempty() && static_cast<long>(ordinal) < 1) continue;
        digested.push_back(i);
        out.m_columns.push_back(static_cast<std::string>(column.find(colcode::Name)));
    }
    for (int k : keys)
        out.m_keys.push_back(
            k >= 0 ? static_cast<std::string>(columns.getatk(k).find(colcode::Name)) : "");
    rblist* head = rows.getrbl();
    size_t position = 0;
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next, ++position) {
        const std::uint64_t row = RowDigest(n->rb, digested);
        const std::optional<std::uint64_t> key =
            keys.empty() ? PositionDigest(position) : KeyDigest(n->rb, keys);
        if (key) {
            out.m_rows.push_back({*key, row});
            const std::vector<const resbuf*>& cells = cellsAt(n->rb, digested);
            for (int c : digested)
                out.m_marks.push_back(MarkOf(cells[static_cast<size_t>(c)]));
        } else {
            out.m_keyless.push_back(row);
        }
    }
    return out;
}

CqOleDbReadSnapshot::CellMark CqOleDbReadSnapshot::MarkOf(const resbuf* cell) {
    Digest d; // as CellsDigest of the one cell, without a list of it: every cell read is marked
    addCell(&d, cell, false);
    return static_cast<CellMark>(d.value() >> 48);
}

const CqOleDbReadSnapshot::CellMark* CqOleDbReadSnapshot::CellMarksOf(std::uint64_t key) const {
    const size_t width = m_columns.size();
    if (m_marks.size() != m_rows.size() * width || width == 0) return nullptr;
    const Entry* e = const_cast<CqOleDbReadSnapshot*>(this)->find(key);
    if (!e || e->row == kForgotten) return nullptr;
    return m_marks.data() + static_cast<size_t>(e - m_rows.data()) * width;
}

QRb CqOleDbReadSnapshot::ToCell() const {
    const auto kept = static_cast<std::uint64_t>(LiveRows());
    const std::vector<std::string> table =
        m_table ? std::vector<std::string>{*m_table} : std::vector<std::string>{};
    const size_t size = sizeof kMagic + sizeof kVersion + Writer::sizeOfNames(table) +
                        Writer::sizeOfNames(m_columns) + Writer::sizeOfNames(m_keys) + sizeof kept +
                        sizeof(Entry) * kept + sizeof(std::uint64_t) * (1 + m_keyless.size()) +
                        sizeof(std::uint32_t) +
                        (m_aside.empty() ? 0
                                         : sizeof(std::uint32_t) + Writer::sizeOfNames(m_aside) +
                                               sizeof(std::uint64_t) * (1 + kept)) +
                        (hasMarks() ? sizeof(std::uint32_t) + sizeof(std::uint64_t) +
                                          sizeof(CellMark) * kept * m_columns.size()
                                    : 0);
    if (size > 0xFFFFFFFFu) return QRb(); // past what one cell holds: kept as no record
    resbuf* cell = rbnewbinary(static_cast<std::uint32_t>(size));
    if (!cell) return QRb();
    Writer w(cell->resval.rbinary.buf);
    w.bytes(kMagic, sizeof kMagic);
    w.number(kVersion);
    w.names(table);
    w.names(m_columns);
    w.names(m_keys);
    w.number(kept);
    static_assert(sizeof(Entry) == 16, "an entry is its key and its digest, as stored");
    if (kept == m_rows.size()) { // nothing forgotten: the entries as they lie
        w.bytes(m_rows.data(), sizeof(Entry) * m_rows.size());
    } else {
        for (const Entry& e : m_rows) {
            if (e.row == kForgotten) continue;
            w.number(e.key);
            w.number(e.row);
        }
    }
    w.number(static_cast<std::uint64_t>(m_keyless.size()));
    w.bytes(m_keyless.data(), sizeof(std::uint64_t) * m_keyless.size());
    // The sections follow, counted: the columns set aside, with the rows' digests over the
    // others, and the cells' marks.
    w.number(static_cast<std::uint32_t>((m_aside.empty() ? 0 : 1) + (hasMarks() ? 1 : 0)));
    if (!m_aside.empty()) {
        w.number(kSectionAside);
        w.names(m_aside);
        w.number(kept);
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].row != kForgotten) w.number(m_visible[i]);
    }
    if (hasMarks()) {
        w.number(kSectionMarks);
        w.number(kept);
        const size_t width = m_columns.size();
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].row != kForgotten)
                w.bytes(m_marks.data() + i * width, sizeof(CellMark) * width);
    }
    return QRb(&cell);
}

std::optional<std::string> CqOleDbReadSnapshot::TableOfCell(const resbuf* rb) {
    std::optional<std::pair<Reader, std::uint32_t>> opened = openRecord(rb);
    if (!opened) return std::nullopt;
    auto& [r, version] = *opened;
    std::vector<std::string> table;
    if (version != kVersionWithoutTable && (!r.names(&table) || table.size() > 1))
        return std::nullopt;
    return table.empty() ? std::string() : table.front();
}

std::optional<CqOleDbReadSnapshot> CqOleDbReadSnapshot::FromCell(const resbuf* rb) {
    std::optional<std::pair<Reader, std::uint32_t>> opened = openRecord(rb);
    if (!opened) return std::nullopt;
    auto& [r, version] = *opened;
    CqOleDbReadSnapshot out;
    if (version != kVersionWithoutTable) {
        std::vector<std::string> table;
        if (!r.names(&table) || table.size() > 1) return std::nullopt;
        if (!table.empty()) out.m_table = table.front();
    }
    std::uint64_t count = 0;
    if (!r.names(&out.m_columns) || !r.names(&out.m_keys) || !r.number(&count) ||
        count > r.left() / sizeof(Entry))
        return std::nullopt;
    out.m_rows.resize(count);
    if (!r.bytes(out.m_rows.data(), sizeof(Entry) * count)) return std::nullopt;
    for (const Entry& e : out.m_rows)
        if (e.row == kForgotten) return std::nullopt;
    if (!r.number(&count) || count > r.left() / sizeof(std::uint64_t)) return std::nullopt;
    out.m_keyless.resize(count);
    if (!r.bytes(out.m_keyless.data(), sizeof(std::uint64_t) * count)) return std::nullopt;
    if (version != kVersion) return out;
    // The sections after the rows, each behind its tag.
    std::uint32_t sections = 0;
    if (!r.number(&sections) || sections > 2) return std::nullopt;
    for (; sections > 0; --sections) {
        std::uint32_t tag = 0;
        if (!r.number(&tag)) return std::nullopt;
        if (tag == kSectionAside && out.m_aside.empty()) {
            if (!r.names(&out.m_aside) || out.m_aside.empty() || !r.number(&count) ||
                count != out.m_rows.size() || count > r.left() / sizeof(std::uint64_t))
                return std::nullopt;
            out.m_visible.resize(count);
            if (!r.bytes(out.m_visible.data(), sizeof(std::uint64_t) * count)) return std::nullopt;
        } else if (tag == kSectionMarks && out.m_marks.empty()) {
            const size_t width = out.m_columns.size();
            if (!r.number(&count) || count != out.m_rows.size() || width == 0 ||
                count > r.left() / (sizeof(CellMark) * width))
                return std::nullopt;
            out.m_marks.resize(count * width);
            if (!r.bytes(out.m_marks.data(), sizeof(CellMark) * count * width)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (r.left() != 0) return std::nullopt;
    return out;
}

// Rows are kept in the order they were read, which is the order a write-back meets them in:
// the rows after the one found last are tried first, and a key index is built only when that
// fails. Rows recorded by a write-back go at the end; rows forgotten keep their place with no
// digest until the snapshot is next stored. The index is a table of open addressing by the key
// digests (which are hashes already): rows recorded later join it as they come, and of two
// entries of one key the later one holds.
void CqOleDbReadSnapshot::indexRow(size_t at) {
    const size_t mask = m_index.size() - 1;
    const std::uint64_t key = m_rows[at].key;
    for (size_t slot = static_cast<size_t>(key ^ (key >> 29)) & mask;; slot = (slot + 1) & mask) {
        std::uint32_t& entry = m_index[slot];
        if (entry == 0 || m_rows[entry - 1].key == key) {
            entry = static_cast<std::uint32_t>(at + 1);
            return;
        }
    }
}

std::optional<CqOleDbReadSnapshot::Entry*>
CqOleDbReadSnapshot::findAmongAscendingKeys(std::uint64_t key) {
    if (!m_ascending) {
        size_t n = 0;
        std::optional<std::int64_t> last;
        for (; n < m_rows.size(); ++n) {
            const std::optional<std::int64_t> k = IntegerKeyOf(m_rows[n].key);
            if (!k || (last && *k <= *last)) break;
            last = k;
        }
        m_ascending = n;
    }
    if (*m_ascending != m_rows.size() || m_rows.empty()) return std::nullopt;
    // Each digest is one integer's, so the row with the key's integer is the row of the key.
    const std::optional<std::int64_t> wanted = IntegerKeyOf(key);
    if (!wanted) return std::nullopt;
    const auto at = std::partition_point(m_rows.begin(), m_rows.end(), [&](const Entry& e) {
        return *IntegerKeyOf(e.key) < *wanted;
    });
    if (at == m_rows.end() || at->key != key) return nullptr;
    m_next = static_cast<size_t>(at - m_rows.begin()) + 1;
    return &*at;
}

CqOleDbReadSnapshot::Entry* CqOleDbReadSnapshot::find(std::uint64_t key) {
    // A walk that skips a few rows, or starts again from the first, is found without the index.
    constexpr size_t kAhead = 16;
    for (size_t from : {m_next, size_t(0)})
        for (size_t at = from; at < m_rows.size() && at < from + kAhead; ++at)
            if (m_rows[at].key == key) {
                m_next = at + 1;
                return &m_rows[at];
            }
    if (const std::optional<Entry*> found = findAmongAscendingKeys(key)) return *found;
    if (m_indexed < m_rows.size()) {
        if (m_index.size() < 2 * m_rows.size() + 2) { // at most half full
            size_t capacity = 16;
            while (capacity < 4 * m_rows.size())
                capacity *= 2;
            m_index.assign(capacity, 0);
            m_indexed = 0;
        }
        // The slots are far apart: each is asked for a few rows ahead of its row.
        constexpr size_t kAheadOfSlot = 16;
        const size_t mask = m_index.size() - 1;
        for (; m_indexed < m_rows.size(); ++m_indexed) {
            if (m_indexed + kAheadOfSlot < m_rows.size()) {
                const std::uint64_t ahead = m_rows[m_indexed + kAheadOfSlot].key;
                __builtin_prefetch(&m_index[static_cast<size_t>(ahead ^ (ahead >> 29)) & mask], 1);
            }
            indexRow(m_indexed);
        }
    }
    if (m_index.empty()) return nullptr;
    const size_t mask = m_index.size() - 1;
    for (size_t slot = static_cast<size_t>(key ^ (key >> 29)) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_index[slot];
        if (entry == 0) return nullptr;
        if (m_rows[entry - 1].key == key) {
            m_next = entry;
            return &m_rows[entry - 1];
        }
    }
}

std::optional<std::uint64_t> CqOleDbReadSnapshot::RowOf(std::uint64_t key) const {
    const Entry* e = const_cast<CqOleDbReadSnapshot*>(this)->find(key);
    if (!e || e->row == kForgotten) return std::nullopt;
    return e->row;
}

std::optional<size_t> CqOleDbReadSnapshot::Find(std::uint64_t key) {
    const Entry* e = find(key);
    if (!e || e->row == kForgotten) return std::nullopt;
    return static_cast<size_t>(e - m_rows.data());
}

size_t CqOleDbReadSnapshot::LiveRows() const {
    return static_cast<size_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Entry& e) { return e.row; }));
}

void CqOleDbReadSnapshot::SetRow(std::uint64_t key, std::uint64_t row, std::uint64_t visible,
                                 const CellMark* marks) {
    const size_t width = m_columns.size();
    const bool marked = m_marks.size() == m_rows.size() * width;
    if (Entry* e = find(key)) {
        const size_t place = static_cast<size_t>(e - m_rows.data());
        e->row = row;
        if (!m_aside.empty()) m_visible[place] = visible;
        if (marks && marked)
            std::copy(marks, marks + width,
                      m_marks.begin() + static_cast<std::ptrdiff_t>(place * width));
        return;
    }
    if (!m_aside.empty()) m_visible.push_back(visible);
    if (marked) {
        if (marks)
            m_marks.insert(m_marks.end(), marks, marks + width);
        else
            m_marks.insert(m_marks.end(), width, MarkOf(nullptr));
    }
    // A row recorded past the last key keeps the keys ascending; any other ends that.
    if (m_ascending && *m_ascending == m_rows.size()) {
        const std::optional<std::int64_t> k = IntegerKeyOf(key);
        const std::optional<std::int64_t> last =
            m_rows.empty() ? std::nullopt : IntegerKeyOf(m_rows.back().key);
        if (k && (!last || *k > *last)) ++*m_ascending;
    }
    m_rows.push_back({key, row});
}

void CqOleDbReadSnapshot::EraseRow(std::uint64_t key) {
    if (Entry* e = find(key)) e->row = kForgotten;
}

void CqOleDbReadSnapshot::AddKeylessRow(std::uint64_t row) {
    m_keyless.push_back(row);
}

void CqOleDbReadSnapshot::RemoveKeylessRow(std::uint64_t row) {
    const auto it = std::find(m_keyless.begin(), m_keyless.end(), row);
    if (it != m_keyless.end()) m_keyless.erase(it);
}

void CqOleDbReadSnapshot::AddColumns(const std::vector<std::string>& names) {
    if (names.empty()) return;
    auto extended = [&](std::uint64_t digest) {
        Digest d = Digest::Resumed(digest);
        for (size_t i = 0; i < names.size(); ++i)
            addCell(&d, nullptr, false);
        return d.value();
    };
    for (Entry& e : m_rows)
        if (e.row != kForgotten) e.row = extended(e.row);
    for (std::uint64_t& row : m_visible)
        if (row != kUnknownRow) row = extended(row);
    if (m_marks.size() == m_rows.size() * m_columns.size() && !m_columns.empty()) {
        std::vector<CellMark> marks;
        marks.reserve(m_rows.size() * (m_columns.size() + names.size()));
        for (size_t r = 0; r < m_rows.size(); ++r) {
            marks.insert(marks.end(),
                         m_marks.begin() + static_cast<std::ptrdiff_t>(r * m_columns.size()),
                         m_marks.begin() + static_cast<std::ptrdiff_t>((r + 1) * m_columns.size()));
            marks.insert(marks.end(), names.size(), MarkOf(nullptr));
        }
        m_marks = std::move(marks);
    } else {
        m_marks.clear();
    }
    for (std::uint64_t& row : m_keyless)
        row = extended(row);
    m_columns.insert(m_columns.end(), names.begin(), names.end());
}

std::vector<std::string> CqOleDbReadSnapshot::VisibleColumnNames() const {
    std::vector<std::string> names;
    for (const std::string& name : m_columns)
        if (std::find(m_aside.begin(), m_aside.end(), name) == m_aside.end()) names.push_back(name);
    return names;
}

std::uint64_t CqOleDbReadSnapshot::VisibleRowOf(std::uint64_t key) const {
    const Entry* e = const_cast<CqOleDbReadSnapshot*>(this)->find(key);
    if (!e || e->row == kForgotten) return kUnknownRow;
    return m_aside.empty() ? e->row : m_visible[static_cast<size_t>(e - m_rows.data())];
}

namespace {

// The positions in `columns` (a grid's list) of the data columns of these names, -1 for a name
// no data column has.
std::vector<int> dataColumnsNamed(const QRbl& columns, const std::vector<std::string>& names) {
    std::vector<int> at(names.size(), -1);
    for (int i = 0; i < columns.count(); ++i) {
        const QRb column = columns.getatk(i);
        // The list drops every ordinal once one is out of range (after a removal): a column
        // without one is known by its name, the bookmark (ordinal 0) is none.
        const QRb ordinal = column.find(colcode::Ordinal);
        if (!ordinal.isempty() && static_cast<long>(ordinal) < 1) continue;
        const std::string name = static_cast<std::string>(column.find(colcode::Name));
        for (size_t n = 0; n < names.size(); ++n)
            if (names[n] == name && at[n] < 0) at[n] = i;
    }
    return at;
}

} // namespace

void CqOleDbReadSnapshot::SetAsideColumns(const QRbl& rows, const QRbl& columns,
                                          const std::vector<std::string>& kept) {
    std::vector<std::string> aside;
    for (const std::string& name : m_columns)
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) aside.push_back(name);
    if (aside == m_aside) return;
    // The digest each grid row is checked by now: over every column, or over those shown.
    const std::vector<int> before = dataColumnsNamed(columns, m_columns);
    std::vector<int> shownBefore, shownAfter;
    for (size_t n = 0; n < m_columns.size(); ++n) {
        const bool asideBefore =
            std::find(m_aside.begin(), m_aside.end(), m_columns[n]) != m_aside.end();
        const bool asideAfter = std::find(aside.begin(), aside.end(), m_columns[n]) != aside.end();
        if (!asideBefore) shownBefore.push_back(before[n]);
        if (!asideAfter) shownAfter.push_back(before[n]);
    }
    const bool checkable =
        std::none_of(shownBefore.begin(), shownBefore.end(), [](int c) { return c < 0; });
    std::vector<std::uint64_t> visible(m_rows.size(), kUnknownRow);
    const std::vector<int> keys = dataColumnsNamed(columns, m_keys);
    rblist* head = rows.getrbl();
    size_t position = 0;
    for (rblist* n = head; n && checkable; n = n->next == head ? nullptr : n->next, ++position) {
        const std::optional<std::uint64_t> key =
            m_keys.empty() ? PositionDigest(position) : KeyDigest(n->rb, keys);
        if (!key) continue;
        Entry* e = find(*key);
        if (!e || e->row == kForgotten) continue;
        const size_t place = static_cast<size_t>(e - m_rows.data());
        const std::uint64_t asRead = m_aside.empty() ? e->row : m_visible[place];
        if (asRead == kUnknownRow || RowDigest(n->rb, shownBefore) != asRead) continue;
        visible[place] = RowDigest(n->rb, shownAfter);
    }
    m_aside = std::move(aside);
    m_visible = m_aside.empty() ? std::vector<std::uint64_t>{} : std::move(visible);
}

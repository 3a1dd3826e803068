// Write-back by key: the grid's rows are paired with the external table's rows (read again from
// the same rowset) by key or position, then the paired rows are updated with the cells that
// differ, the unclaimed external rows deleted (when asked) and the unpaired local rows appended,
// with the values the source generated read back into them. Also the rowset-level writers.
#include "oledb/CqOleDbChangedRows.h"
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqOleDbRowset.h"
#include "oledb/CqScreenDWord.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbColumndesc.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qdbuNames.h"

#include "core/services/messages.h"
#include "core/services/window_helpers.h"
#include "core/tables/CqVanduRblUtil.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/odbc/odbc_bulk_write.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

bool CqVanduOleDbEngine::m_bcompareCaseSensitive = false;
bool CqVanduOleDbEngine::m_bAskBeforeDeleting = false;
std::string CqVanduOleDbEngine::m_strKeptRowsNote;
int CqVanduOleDbEngine::nUserbrkSample = 25;
const char* CqVanduOleDbEngine::nUserbrkMsg = nullptr;
int CqVanduOleDbEngine::nUserbrkTotal = 0;

namespace {

using Engine = CqVanduOleDbEngine;

enum : short {
    kName = colcode::Name,
    kOrdinal = colcode::Ordinal,
    kFlags = colcode::Flags,
    kAutoIncrement = colcode::AutoIncrement,
    kBaseTable = colcode::BaseTable,
};
constexpr long kWritableFlags = DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_WRITEUNKNOWN;
constexpr short kWriteNull = CqOleDbRowset::kWriteNull;

std::vector<rblist*> nodesOf(const QRbl& list) {
    std::vector<rblist*> out;
    out.reserve(static_cast<size_t>(list.count()));
    rblist* head = list.getrbl();
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next)
        out.push_back(n);
    return out;
}

// Asks for the rows after `row` to be brought into the cache: rows are visited in list order as
// a rule, and a grid's rows lie far apart in memory, so that otherwise each visit waits for
// memory. The nodes are asked for first, their cells once the nodes have come (a row read from
// a table has its cells side by side: the first cache lines hold the usual row's cells).
void prefetchRowsAfter(const std::vector<rblist*>& rows, size_t row) {
    constexpr size_t kNodesAhead = 8;
    constexpr size_t kCellsAhead = 4;
    if (row + kNodesAhead < rows.size()) __builtin_prefetch(rows[row + kNodesAhead]);
    if (row + kCellsAhead < rows.size()) {
        const char* cells = reinterpret_cast<const char*>(rows[row + kCellsAhead]->rb);
        __builtin_prefetch(cells);
        __builtin_prefetch(cells + 64);
        __builtin_prefetch(cells + 128);
    }
}

long codeValue(const QRb& d, short code, long def) {
    return d.bfind(code) ? static_cast<long>(d.find(code)) : def;
}

resbuf* blankRow(int n) {
    resbuf* head = nullptr;
    for (int i = 0; i < n; ++i) {
        resbuf* rb = adads_newrb(RTVOID);
        rb->rbnext = head;
        head = rb;
    }
    return head;
}

std::string printed(const char* fmt, int a, int b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

std::string keyNames(const QRbl& columns, const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) {
        if (!text.empty()) text += "+";
        text += static_cast<std::string>(columns.getatk(k).find(kName));
    }
    return text;
}

// Whether the source's own comparison of text keys is case-sensitive (SQLite and PostgreSQL
// compare with case by default, so "a" and "A" are two keys there).
// The source written to decides, not the quirk flags of the source opened last.
// The source's DBMS name in lower case, or nothing when it names none.
std::optional<std::string> dbmsName(IUnknown* pDs) {
    com::Variant v;
    if (!pDs ||
        !qOleDbGetProp(pDs, eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME, &v))
        return std::nullopt;
    std::string name = com::BstrToUtf8(v.convertedTo(VT_BSTR).bstrVal);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool sourceComparesWithCase(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    if (!name) return qOleDbProvider::m_bpexSqlite;
    return name->find("sqlite") != std::string::npos || name->find("postgres") != std::string::npos;
}

bool isIntegerCell(const resbuf* cell) {
    if (!cell) return false;
    const short cls = rbclass(cell->restype);
    return cls == RTSHORT || cls == RTLONG || cls == RTINT64;
}

// A boolean cell holds true as -1; the source stores it as 1, and so it compares.
std::int64_t integerOf(const resbuf* cell) {
    if (cell->restype == RTBOOL) return cell->resval.rint != 0;
    switch (rbclass(cell->restype)) {
    case RTSHORT:
        return cell->resval.rint;
    case RTLONG:
        return cell->resval.rlong;
    default:
        return cell->resval.rlong64;
    }
}

// Open addressing from integer keys to the first local row that holds each key.
class IntegerKeyIndex {
public:
    explicit IntegerKeyIndex(size_t count) {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{0, kNone});
    }
    // The row already holding `key`, or kNone after recording `row` for it.
    size_t insert(std::int64_t key, size_t row) {
        Slot& s = slotOf(key);
        if (s.row != kNone) return s.row;
        s = Slot{key, row};
        return kNone;
    }
    size_t find(std::int64_t key) const {
        return const_cast<IntegerKeyIndex*>(this)->slotOf(key).row;
    }
    static constexpr size_t kNone = static_cast<size_t>(-1);

private:
    struct Slot {
        std::int64_t key;
        size_t row;
    };
    Slot& slotOf(std::int64_t key) {
        const size_t mask = m_slots.size() - 1;
        size_t at =
            static_cast<size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 17) &
            mask;
        while (m_slots[at].row != kNone && m_slots[at].key != key)
            at = (at + 1) & mask;
        return m_slots[at];
    }
    std::vector<Slot> m_slots;
};

// One key cell as the pairing compares it: by its kind and value, so that 1 and '1', '' and NULL
// stay apart. Integers and reals that hold a whole number compare as numbers (1 = 1.0, as the
// sources compare them); texts compare with ASCII case folded unless keys compare with case.
// False for an empty cell: a NULL key equals no other key.
bool appendKeyCell(std::string* key, const resbuf* cell, bool caseSensitive) {
    if (!cell || cell->restype == RTVOID || cell->restype == RTNIL) return false;
    const short cls = rbclass(cell->restype);
    auto number = [key](std::int64_t v) {
        char buf[24];
        *key += 'n';
        key->append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    };
    std::string text;
    char tag = 'o';
    switch (cls) {
    case RTSHORT:
    case RTLONG:
    case RTINT64:
        number(integerOf(cell));
        return true;
    case RTREAL:
    case RTFLOAT: {
        const double d = cls == RTREAL ? cell->resval.rreal : cell->resval.rfloat;
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
            number(static_cast<std::int64_t>(d));
            return true;
        }
        char buf[32];
        *key += 'r';
        key->append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d).ptr - buf));
        return true;
    }
    case RTSTR:
        tag = 't';
        text = rbstring(cell);
        if (!caseSensitive)
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        break;
    case RTBINARY:
        tag = 'b';
        text.assign(reinterpret_cast<const char*>(cell->resval.rbinary.buf),
                    cell->resval.rbinary.len);
        break;
    default:
        text = rbstring(cell);
        break;
    }
    *key += tag;
    *key += std::to_string(text.size());
    *key += ':';
    *key += text;
    return true;
}

// The key of a row: its key cells in order, each with its length so that ("a|b", "c") and
// ("a", "b|c") stay two keys. Rows with a NULL key cell have no key.
std::optional<std::string> rowKey(const resbuf* row, const std::vector<int>& columns,
                                  bool caseSensitive) {
    std::string key;
    bool hasNull = false;
    for (int c : columns) {
        const resbuf* cell = c < 0 ? nullptr : rbfindnth(row, c);
        key += '|';
        if (!appendKeyCell(&key, cell, caseSensitive)) {
            hasNull = true;
            key += '-';
        }
    }
    if (!hasNull) return key;
    return std::nullopt;
}

// The text forms of a row's key cells, for grids whose keys are held in another kind than the
// source's (texts from a file against the table's integers).
std::string rowKeyText(const resbuf* row, const std::vector<int>& columns, bool caseSensitive) {
    std::string key;
    for (int c : columns) {
        const resbuf* cell = c < 0 ? nullptr : rbfindnth(row, c);
        std::string text = cell && cell->restype != RTVOID ? rbstring(cell) : std::string();
        if (!caseSensitive)
            for (char& ch : text)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        key += std::to_string(text.size());
        key += ':';
        key += text;
    }
    return key;
}

// The local rows by key, built once; a key stands for the first row that holds it. A single key
// column whose local cells are all integers is looked up by value (external integers, and reals
// that hold a whole number, match it). Rows with a NULL in a key cell pair with no row, and rows
// whose key is held in another kind locally than in the source are paired by the keys' text
// forms once every exact match is made.
class LocalKeyIndex {
public:
    LocalKeyIndex(const std::vector<rblist*>& rows, const std::vector<int>& keys,
                  bool caseSensitive)
        : m_rows(rows), m_keys(keys), m_caseSensitive(caseSensitive) {
        m_byInteger = keys.size() == 1 && keys[0] >= 0;
        bool ascending = true;
        if (m_byInteger) m_values.reserve(rows.size());
        for (size_t i = 0; m_byInteger && i < rows.size(); ++i) {
            const resbuf* cell = rbfindnth(rows[i]->rb, keys[0]);
            m_byInteger = isIntegerCell(cell);
            if (!m_byInteger) break;
            m_values.push_back(integerOf(cell));
            if (i && m_values[i] <= m_values[i - 1]) ascending = false;
        }
        if (m_byInteger) {
            // Keys in ascending order (a grid read from a keyed table) are searched where they
            // stand; any other order gets a hash index.
            if (!ascending) {
                m_integers.emplace(rows.size());
                for (size_t i = 0; i < rows.size(); ++i) {
                    const size_t first = m_integers->insert(m_values[i], i);
                    if (first != IntegerKeyIndex::kNone) m_repeated.emplace_back(i, first);
                }
            }
            return;
        }
        m_values = {};
        m_texts.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (auto key = rowKey(rows[i]->rb, keys, caseSensitive)) {
                auto [it, added] = m_texts.emplace(std::move(*key), i);
                if (!added) m_repeated.emplace_back(i, it->second);
            }
        }
    }
    // The local row whose key the external row's key cells hold, or kNone.
    size_t find(const resbuf* external, const std::vector<int>& externalKeys) const {
        if (!m_byInteger) {
            const auto key = rowKey(external, externalKeys, m_caseSensitive);
            if (!key) return kNone;
            auto it = m_texts.find(*key);
            return it == m_texts.end() ? kNone : it->second;
        }
        const int k = externalKeys[0];
        const resbuf* cell = k < 0 ? nullptr : rbfindnth(external, k);
        if (isIntegerCell(cell)) return findInteger(integerOf(cell));
        if (cell && rbclass(cell->restype) == RTREAL) {
            const double d = cell->resval.rreal;
            if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
                return findInteger(static_cast<std::int64_t>(d));
        }
        return kNone;
    }
    // For an external row whose key no local row holds: an unclaimed local row whose key cells
    // have the same texts, or kNone.
    size_t findByText(const resbuf* external, const std::vector<int>& externalKeys,
                      const std::vector<char>& claimed) {
        if (!rowKey(external, externalKeys, m_caseSensitive)) return kNone;
        // Every local key is an integer: an integer the exact pass did not find has no partner
        // of the same text either (rows deleted in the grid need no index of every row's text).
        if (m_byInteger && externalKeys[0] >= 0 &&
            isIntegerCell(rbfindnth(external, externalKeys[0])))
            return kNone;
        if (!m_byTextBuilt) {
            m_byTextBuilt = true;
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (rowKey(m_rows[i]->rb, m_keys, m_caseSensitive))
                    m_byText[rowKeyText(m_rows[i]->rb, m_keys, m_caseSensitive)].push_back(i);
        }
        auto it = m_byText.find(rowKeyText(external, externalKeys, m_caseSensitive));
        if (it == m_byText.end()) return kNone;
        for (size_t i : it->second)
            if (!claimed[i]) return i;
        return kNone;
    }
    // (row, the first row of its key) for every row whose key an earlier row holds.
    const std::vector<std::pair<size_t, size_t>>& repeated() const { return m_repeated; }
    static constexpr size_t kNone = IntegerKeyIndex::kNone;

private:
    // External rows usually come in the grid's order: the row after the last one found is tried
    // first (only when every key is held by one row, so that it is the first row of its key).
    size_t findInteger(std::int64_t key) const {
        const size_t next = m_last + 1;
        if (m_repeated.empty() && next < m_values.size() && m_values[next] == key)
            return m_last = next;
        size_t found = kNone;
        if (m_integers) {
            found = m_integers->find(key);
        } else {
            auto it = std::lower_bound(m_values.begin(), m_values.end(), key);
            if (it != m_values.end() && *it == key)
                found = static_cast<size_t>(it - m_values.begin());
        }
        if (found != kNone) m_last = found;
        return found;
    }

    const std::vector<rblist*>& m_rows;
    const std::vector<int>& m_keys;
    bool m_caseSensitive;
    bool m_byInteger = false;
    std::vector<std::int64_t> m_values; // the integer key of each local row
    std::optional<IntegerKeyIndex> m_integers;
    mutable size_t m_last = kNone; // the row found last
    std::unordered_map<std::string, size_t> m_texts;
    bool m_byTextBuilt = false;
    std::unordered_map<std::string, std::vector<size_t>> m_byText;
    std::vector<std::pair<size_t, size_t>> m_repeated;
};

// The positions of the local rows by their value chains, for row numbers in messages, and the
// first row whose chain an earlier row holds. A hash of the chains' addresses: sorting them
// costs more than a million rows' write-back compares.
class LocalRowNumbers {
public:
    explicit LocalRowNumbers(const std::vector<rblist*>& rows) : m_rows(rows) { build(); }
    // The first row (in list order) whose chain an earlier row holds, with that earlier row.
    std::optional<std::pair<int, int>> firstShared() const { return m_shared; }
    // Lets the index go until a row's number is asked for again: a write-back of many rows
    // holds as much besides while it writes, and most need no row's number.
    void release() { m_index.reset(); }
    int of(const resbuf* chain) const {
        if (!m_index) build();
        const size_t at = m_index->find(addressOf(chain));
        return at == IntegerKeyIndex::kNone ? -1 : static_cast<int>(at);
    }

private:
    static std::int64_t addressOf(const resbuf* chain) {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(chain));
    }
    // Each chain stands for the first row that holds it.
    void build() const {
        m_index.emplace(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const size_t earlier = m_index->insert(addressOf(m_rows[i]->rb), i);
            if (earlier != IntegerKeyIndex::kNone && !m_shared)
                m_shared = std::make_pair(static_cast<int>(earlier), static_cast<int>(i));
        }
    }
    const std::vector<rblist*>& m_rows;
    mutable std::optional<IntegerKeyIndex> m_index;
    mutable std::optional<std::pair<int, int>> m_shared;
};

// The cells of a chain by position (null past its end).
void cellsOf(const resbuf* chain, size_t count, std::vector<const resbuf*>* out) {
    out->assign(count, nullptr);
    for (size_t i = 0; chain && i < count; ++i, chain = chain->rbnext)
        (*out)[i] = chain;
}

template <class Run> bool withBinder(IUnknown* pRowset, bool emptyOk, Run run) {
    if (!pRowset) return false;
    CqOleDbColumnInfo columns(pRowset, nullptr, nullptr);
    if (columns.count() < 0) return false;
    if (columns.count() == 0) return emptyOk;
    CqOleDbRowset binder(columns);
    if (!binder.CreateAccessor(pRowset)) return false;
    return run(binder);
}

// A source keeps the rows written through a rowset in a transaction of its own until the rowset
// restarts or goes. The write-back restarts it at its end, so that a source that cannot commit
// (another connection reading the file) fails the write-back instead of losing the rows unseen
// when the rowset is released.
bool commitWrites(IUnknown* pRowset) {
    com::ComPtr<IRowset> rowset = com::ComPtr<IUnknown>(pRowset).as<IRowset>();
    if (!rowset) return true;
    const HRESULT hr = rowset->RestartPosition(DB_NULL_HCHAPTER);
    if (SUCCEEDED(hr) || hr == DB_E_CANNOTRESTART) return true;
    qOleDbSetError(hr, nullptr);
    PrintError(hr, "Could not commit the written rows.");
    return false;
}

// Whether the user stopped the running write-back with Esc.
bool g_writeCancelled = false;

// The running write's waits for locks other sessions hold (null on sources that have none).
const dbprov::odbc::WriteLockWait* g_lockWait = nullptr;

// Whether a statement of the running write waited for a lock until the limit or until Esc.
bool lockWaitEnded() {
    return g_lockWait && (g_lockWait->timedOut() || g_lockWait->cancelled());
}

// How long a write waits for a lock another session holds, in seconds: the setting
// LockWaitSeconds of the Settings section.
int lockWaitSeconds() {
    constexpr int kDefault = 30;
    CWinApp* app = AfxGetApp();
    const int seconds =
        app ? app->GetProfileInt("Settings", "LockWaitSeconds", kDefault) : kDefault;
    return seconds > 0 ? seconds : kDefault;
}

} // namespace

// The write-back's local transaction: every update, delete and append stands or falls together,
// so a failure, a conflict or Esc leaves the table as it was read. A source without local
// transactions writes row by row, as it goes.
// On PostgreSQL the transaction starts with the first change (a schema change or the first row
// written): the rows read before it are the rows it would read (each statement sees what was
// committed when it began), and read outside a transaction they stream over libpq.
struct CqVanduOleDbEngine::WriteTransaction {
    WriteTransaction(IUnknown* session, bool startsWithFirstChange)
        : m_session(session), m_pending(startsWithFirstChange) {
        if (m_pending)
            s_pending = this;
        else
            start();
    }
    ~WriteTransaction() {
        if (s_pending == this) s_pending = nullptr;
        if (m_local) m_local->Abort(nullptr, false, false);
    }
    // Before a schema change: the write's transaction holds it.
    static void startPending() {
        if (s_pending) s_pending->startNow();
    }
    // Not started yet, and nothing asked for it: the write may go another way.
    bool pending() const { return m_pending; }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool active() const { return m_local != nullptr; }
    // A failed commit leaves the transaction open on some sources (SQLite keeps it while a reader
    // holds the file): it is rolled back, and the source's reason given.
    bool commit() {
        if (!m_local) return true;
        const HRESULT hr = m_local->Commit(false, 0, 0);
        if (SUCCEEDED(hr)) {
            m_local = nullptr;
            m_committed = true;
            return true;
        }
        qOleDbSetError(hr, nullptr);
        const std::string reason = gsqOleDbErrorMessage;
        m_local->Abort(nullptr, false, false);
        m_local = nullptr;
        m_told = true;
        PrintError(("Could not commit the written rows. Nothing was written: " + reason).c_str());
        gsqOleDbErrorMessage = reason;
        ghrqOleDbError = hr;
        return false;
    }
    // After a failed write: the table is put back as it was, and the user told so once.
    void fail() {
        if (m_local) {
            m_local->Abort(nullptr, false, false);
            m_local = nullptr;
            if (m_wrote && !m_told)
                PrintError(g_writeCancelled ? "Nothing was written: the write was cancelled."
                                            : "Nothing was written: the table is as it was "
                                              "before the write.");
        } else if (m_wrote && !m_insideAnother && !m_started) {
            PrintError("The data source has no transactions: the rows written before the "
                       "failure stay written.");
        }
    }
    // Ends the transaction, which wrote nothing yet, and starts another: schema changes on a
    // source whose transactions do not hold them run between the two.
    void restart() {
        if (m_local) m_local->Abort(nullptr, false, false);
        m_local = nullptr;
        m_started = false;
        if (!m_pending) start();
    }
    // The first write is about to go to the source.
    void writing() {
        startNow();
        m_wrote = true;
    }
    // The reason nothing was written has been given.
    void told() { m_told = true; }
    bool committed() const { return m_committed; }
    // Set while the rows are only checked, before a schema change: the write-back stops where it
    // would write its first row.
    bool checkOnly = false;

private:
    void startNow() {
        if (!m_pending) return;
        m_pending = false;
        if (s_pending == this) s_pending = nullptr;
        start();
    }
    void start() {
        com::ComPtr<ITransactionLocal> local;
        if (!m_session || FAILED(m_session->QueryInterface(ITransactionLocal::iid,
                                                           reinterpret_cast<void**>(local.put()))))
            return;
        const HRESULT hr = local->StartTransaction(0, 0, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            m_local = local;
            m_started = true;
        } else {
            m_insideAnother = hr == XACT_E_XTIONEXISTS; // the caller's transaction decides
        }
        qOleDbClearError();
    }

    static inline WriteTransaction* s_pending = nullptr;
    IUnknown* m_session;
    bool m_pending;
    com::ComPtr<ITransactionLocal> m_local;
    bool m_started = false; // a transaction of this write was started
    bool m_insideAnother = false;
    bool m_wrote = false;
    bool m_told = false;
    bool m_committed = false;
};

// The rows a write-back is narrowed to when the snapshot tells which rows the user changed: only
// those rows are paired with the table's rows of their keys, which are all that is read.
struct CqVanduOleDbEngine::WriteScope {
    std::vector<rblist*> rows;          // the grid's rows that may need writing
    std::vector<size_t> gridRows;       // the grid's number of each
    std::vector<std::uint64_t> digests; // the digest of each, when the narrowing made it
    std::vector<int> digestCells;       // the local cells those digests are of
    std::vector<std::int64_t> keys;     // their integer keys, for the rows to read
    size_t deletedInGrid = 0;           // rows read that the grid no longer holds
    size_t untouched = 0;               // rows the grid holds as they were read
};

// The rows as the grid read them against the rows as the table holds them now. A row the user
// did not change is not written; a changed row is written only while the table still holds it as
// it was read. Built by alignForUpdate once the columns are matched.
struct CqVanduOleDbEngine::WriteCheck {
    CqOleDbReadSnapshot* snapshot = nullptr; // null: the grid has no record of its read
    bool overwrite = false;                  // rows changed in the table are written all the same
    bool usable = false;
    std::vector<int> localCells, externalCells; // the snapshot's columns on either side
    std::vector<std::string> conflicts;         // a line per row not written
    std::vector<char> deletable;                // per external row: may go when unclaimed
    std::vector<std::uint64_t> externalKeyOf;   // per deletable external row: its key digest
    struct Written {
        std::uint64_t key;
        std::uint64_t digest; // of the local row, as the table now holds it
        const resbuf* row;    // the local row
    };
    std::vector<Written> written; // the rows updated (or found updated already)
    int deletedInGrid = 0;        // rows read and removed in the grid that the table still holds
    int externalKeyless = 0;      // table rows with a NULL in their key
    bool anyPaired = false;       // for the warning of a grid without a snapshot
    const CqVanduOleDbEngine::WriteScope* scope = nullptr; // of a narrowed write-back
    // The digests the narrowing made, when they are of this check's cells.
    const std::vector<std::uint64_t>* madeDigests = nullptr;

    // Matches the snapshot's columns and key to this write-back's; false (with a warning) when
    // the snapshot was taken with other columns or another key.
    bool prepare(const QRbl& columns, const QRbl& externalColumns,
                 const std::vector<int>& extToLocal, const std::vector<int>& localKeys,
                 bool quiet = false) {
        usable = false;
        if (!snapshot) return false;
        auto PrintMessage = [quiet](const char* text, bool a, bool b, bool c) {
            if (!quiet) ::PrintMessage(text, a, b, c);
        };
        std::vector<std::string> keyNames;
        for (int k : localKeys)
            keyNames.push_back(k >= 0 ? static_cast<std::string>(columns.getatk(k).find(kName))
                                      : std::string());
        if (keyNames != snapshot->KeyNames()) {
            PrintMessage("Warning: the grid's record of the rows as they were read was made with "
                         "another key: rows changed in the table since then are overwritten. "
                         "Reload the grid to renew it.",
                         true, false, true);
            return false;
        }
        localCells.clear();
        externalCells.clear();
        for (const std::string& name : snapshot->ColumnNames()) {
            int j = -1;
            for (int c = 0; c < externalColumns.count() && j < 0; ++c)
                if (static_cast<std::string>(externalColumns.getatk(c).find(kName)) == name) j = c;
            const int l = j < 0 ? -1 : extToLocal[static_cast<size_t>(j)];
            if (l < 0) {
                PrintMessage(("Warning: the column \"" + name +
                              "\" the grid read is gone from the grid or the table: rows changed "
                              "in the table since the read are overwritten. Reload the grid to "
                              "renew its record of them.")
                                 .c_str(),
                             true, false, true);
                return false;
            }
            externalCells.push_back(j);
            localCells.push_back(l);
        }
        findAddedColumns(externalColumns, extToLocal);
        madeDigests = scope && scope->digestCells == localCells ? &scope->digests : nullptr;
        usable = true;
        return true;
    }

    // The grid's columns that the table has and the read had not: added in the grid (and to the
    // table by this write). The record of the read knows nothing of them, so each of their cells
    // that holds a value is a change to write (the table's cells are NULL there).
    std::vector<int> addedCells; // local
    std::vector<std::string> addedNames;
    void findAddedColumns(const QRbl& externalColumns, const std::vector<int>& extToLocal) {
        addedCells.clear();
        addedNames.clear();
        const std::vector<std::string>& read = snapshot->ColumnNames();
        for (int j = 0; j < externalColumns.count(); ++j) {
            const int l = extToLocal[static_cast<size_t>(j)];
            const QRb d = externalColumns.getatk(j);
            if (l < 0 || codeValue(d, kOrdinal, -1) == 0) continue; // unmapped, the bookmark
            const std::string name = static_cast<std::string>(d.find(kName));
            if (std::find(read.begin(), read.end(), name) != read.end()) continue;
            addedCells.push_back(l);
            addedNames.push_back(name);
        }
    }
    bool hasAddedValues(const resbuf* row) const {
        for (int l : addedCells) {
            const resbuf* cell = rbfindnth(row, l);
            if (cell && cell->restype != RTVOID && cell->restype != RTNIL) return true;
        }
        return false;
    }
    // The cells a row is recorded by once written: the read's, then the added ones (the record
    // takes the added columns then).
    std::vector<int> recordCells() const {
        std::vector<int> cells = localCells;
        cells.insert(cells.end(), addedCells.begin(), addedCells.end());
        return cells;
    }

    std::optional<std::uint64_t> keyOf(const resbuf* row, const std::vector<int>& keys,
                                       size_t position) const {
        if (snapshot->ByPosition()) return CqOleDbReadSnapshot::PositionDigest(position);
        return CqOleDbReadSnapshot::KeyDigest(row, keys);
    }
    std::uint64_t localDigest(const resbuf* row) const {
        return CqOleDbReadSnapshot::RowDigest(row, localCells);
    }
    // The digest of a local row, made once: a narrowed write-back made most of them already.
    static constexpr std::uint64_t kNoDigest = 0; // no row digests to 0
    std::uint64_t localDigest(const resbuf* row, size_t localRow) const {
        const std::uint64_t made = madeDigests ? (*madeDigests)[localRow] : kNoDigest;
        return made != kNoDigest ? made : localDigest(row);
    }
    std::uint64_t externalDigest(const resbuf* row) const {
        return CqOleDbReadSnapshot::RowDigest(row, externalCells);
    }
    // Of a row that both the grid and the table changed since the read: per snapshot column,
    // whether the grid changed its cell; nothing where that cannot be told. A cell in which the
    // two rows differ holds the value read on one side, the side that left it alone, or on
    // neither (both changed it): the row as read is the one mix of the two rows whose digest is
    // the digest read.
    std::optional<std::vector<char>>
    cellsTheGridChanged(const resbuf* local, const resbuf* external, std::uint64_t read) const {
        const size_t n = localCells.size();
        std::vector<const resbuf*> mine(n), theirs(n);
        std::vector<size_t> differing;
        for (size_t i = 0; i < n; ++i) {
            mine[i] = rbfindnth(local, localCells[i]);
            theirs[i] = rbfindnth(external, externalCells[i]);
            if (CqOleDbReadSnapshot::CellsDigest({mine[i]}) !=
                CqOleDbReadSnapshot::CellsDigest({theirs[i]}))
                differing.push_back(i);
        }
        constexpr size_t kMostTried = 12; // 4096 mixes
        if (differing.size() > kMostTried) return std::nullopt;
        std::vector<const resbuf*> mix = mine;
        for (std::uint32_t taken = 0; taken < (std::uint32_t(1) << differing.size()); ++taken) {
            for (size_t b = 0; b < differing.size(); ++b)
                mix[differing[b]] = (taken >> b) & 1 ? theirs[differing[b]] : mine[differing[b]];
            if (CqOleDbReadSnapshot::CellsDigest(mix) != read) continue;
            std::vector<char> changed(n, 0);
            for (size_t b = 0; b < differing.size(); ++b)
                changed[differing[b]] = static_cast<char>((taken >> b) & 1);
            return changed;
        }
        return std::nullopt;
    }
    // The grid's number of a local row (the rows may be some of the grid's only).
    int shown(size_t localRow) const {
        return static_cast<int>(scope ? scope->gridRows[localRow] : localRow) + 1;
    }
    // Named by its place in the grid and, when it has one, by its key: deletes move the
    // places.
    void conflict(size_t localRow, const char* what, const std::string& key = {}) {
        const std::string place = printed("Row %d", shown(localRow));
        conflicts.push_back(place + (key.empty() ? "" : " (" + key + ")") + ": " + what);
    }
    std::vector<std::string> keptChanged; // rows deleted in the grid and changed in the table

    // The keys of the table's rows to update or delete, as the table holds them, for a write by
    // set-based statements: per external row, 1 + the row's place in keyCells (0: none kept).
    bool keepKeys = false;
    bool keysKept = true; // false once a key cell was of a kind the statements do not take
    std::vector<std::uint32_t> keyAt;
    std::vector<dbprov::DbValue> keyCells;
    void keepKey(size_t e, const resbuf* external, const std::vector<int>& keys) {
        if (!keepKeys || !keysKept || keys.empty()) return;
        if (keyAt.size() <= e) keyAt.resize(std::max(e + 1, keyAt.size() * 2), 0);
        keyAt[e] = static_cast<std::uint32_t>(keyCells.size() / keys.size() + 1);
        for (int k : keys) {
            const resbuf* cell = k < 0 ? nullptr : rbfindnth(external, k);
            const short cls = cell ? rbclass(cell->restype) : static_cast<short>(RTNIL);
            if (cell && cell->restype != RTBOOL && isIntegerCell(cell))
                keyCells.push_back(dbprov::DbValue::fromInteger(integerOf(cell)));
            else if (cls == RTSTR)
                keyCells.push_back(dbprov::DbValue::fromText(rbstring(cell)));
            else
                keysKept = false;
        }
    }
    // The key cells kept for an external row, or null.
    const dbprov::DbValue* keptKey(size_t e, size_t keyCount) const {
        if (!keysKept || e >= keyAt.size() || keyAt[e] == 0) return nullptr;
        return &keyCells[(keyAt[e] - 1) * keyCount];
    }

    // Rows read with a NULL in their key, known by their cells alone.
    bool deleteUnmatched = false;
    struct KeylessRow {
        size_t external;      // the table row's place in this read
        const resbuf* row;    // as the table holds it
        std::uint64_t digest; // of its cells
    };
    std::vector<KeylessRow> keylessInTable;
    std::vector<std::string> keptKeyless; // the rows kept for want of a key: nothing is written
    std::vector<std::pair<size_t, std::uint64_t>> keylessGone; // (table row, digest) to delete
    std::vector<std::uint64_t> keylessKeyed; // rows read without a key that now have one
    int keylessLeft = 0; // rows read without a key that no grid row was paired with

    // Rows paired by their place: whether the table holds at this place a row that was read at
    // another (the source moved its rows, as PostgreSQL does with every row it updates), so
    // that each place pairs a grid row with another row of the table.
    bool reordered = false;
    bool readAtAnotherPlace(std::uint64_t row, size_t place) {
        if (readRows.empty())
            for (size_t p = 0; p < snapshot->Places(); ++p)
                readRows.emplace(snapshot->RowAt(p), p);
        const auto [first, last] = readRows.equal_range(row);
        return std::any_of(first, last, [place](const auto& read) { return read.second != place; });
    }

private:
    std::unordered_multimap<std::uint64_t, size_t> readRows; // digest as read: its place
};

namespace {

using WriteCheck = CqVanduOleDbEngine::WriteCheck;

std::string keyText(const resbuf* row, const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) {
        const resbuf* cell = k < 0 ? nullptr : rbfindnth(row, k);
        if (!text.empty()) text += ", ";
        text += cell && cell->restype != RTVOID ? rbstring(cell) : std::string("NULL");
    }
    return text;
}

// A row's key with its columns' names ("id 3", "a 1, b x"); empty without key columns.
std::string keyLabel(const resbuf* row, const std::vector<int>& keys, const QRbl& columns) {
    std::string text;
    for (int k : keys) {
        if (k < 0 || k >= columns.count()) continue;
        if (!text.empty()) text += ", ";
        text += static_cast<std::string>(columns.getatk(k).find(kName)) + " " +
                keyText(row, std::vector<int>{k});
    }
    return text;
}

// Which unclaimed external rows may be deleted: only rows the grid read (a row added to the
// table since is never deleted) that the table still holds as they were read, and never a row
// whose key holds NULL. Without a snapshot every unclaimed row with a key may go, as before.
void judgeUnclaimed(WriteCheck* all, WriteCheck* check,
                    const std::vector<std::pair<size_t, QRb>>& unmatched,
                    const std::vector<size_t>& partners, const std::vector<int>& externalKeys,
                    bool byKey) {
    // Only rows left unpaired may go: a write that paired every row of the table keeps no entry
    // per row (a million rows' entries would stand beside the rows to write).
    const size_t entries = unmatched.empty() ? 0 : partners.size();
    all->deletable.assign(entries, 0);
    all->externalKeyOf.assign(entries, 0);
    for (const auto& [e, external] : unmatched) {
        if (partners[e] != IntegerKeyIndex::kNone) continue;
        const resbuf* ext = external.getrb();
        const bool keyless = byKey && !CqOleDbReadSnapshot::KeyDigest(ext, externalKeys);
        if (keyless) ++all->externalKeyless;
        if (!check) {
            if (!keyless) {
                all->deletable[e] = 1;
                all->keepKey(e, ext, externalKeys);
                ++all->deletedInGrid;
            }
            continue;
        }
        if (keyless) { // settled by pairKeylessRows
            check->keylessInTable.push_back({e, ext, check->externalDigest(ext)});
            continue;
        }
        const std::optional<std::uint64_t> key = check->keyOf(ext, externalKeys, e);
        const std::optional<std::uint64_t> read = key ? check->snapshot->RowOf(*key) : std::nullopt;
        if (!read) continue;
        ++check->deletedInGrid;
        if (check->overwrite || *read == check->externalDigest(ext)) {
            check->deletable[e] = 1;
            check->externalKeyOf[e] = *key;
            check->keepKey(e, ext, externalKeys);
        } else {
            check->keptChanged.push_back(
                "The row of key " + (byKey ? keyText(ext, externalKeys) : std::to_string(e + 1)) +
                ", deleted in the grid, changed in the table since it was read: it was kept.");
        }
    }
}

// Settles the unpaired local rows that must not be appended (claimed, and counted in *settled):
// rows read that the table no longer holds stay deleted when the user left them as read, and are
// named as conflicts when the user changed them. A row with a NULL in its key is appended only
// when no row read with such a key is unaccounted for (without a snapshot: when the table holds
// no such row); otherwise the write is refused, for it cannot say which row of the table the
// grid's row is.
bool settleUnpaired(std::vector<char>* claimed, size_t* settled, WriteCheck* all, WriteCheck* check,
                    const std::vector<rblist*>& localRows, const QRbl& columns,
                    const std::vector<int>& localKeys, bool byKey) {
    auto refuse = [&](size_t i) {
        const std::string text =
            printed("Row %d has no value in its key (", all->shown(i)) +
            keyNames(columns, localKeys) +
            "): it cannot be told from other rows of the table. Nothing was written.";
        PrintError(text.c_str());
        return false;
    };
    std::vector<size_t> pendingKeyless;
    auto settle = [&](size_t i) {
        (*claimed)[i] = 1;
        ++*settled;
    };
    for (size_t i = 0; i < localRows.size(); ++i) {
        if ((*claimed)[i]) continue;
        const resbuf* local = localRows[i]->rb;
        if (!check) {
            if (byKey && !CqOleDbReadSnapshot::KeyDigest(local, localKeys))
                pendingKeyless.push_back(i);
            continue;
        }
        if (const std::optional<std::uint64_t> key = check->keyOf(local, localKeys, i)) {
            const std::optional<std::uint64_t> read = check->snapshot->RowOf(*key);
            if (!read || check->overwrite) continue; // a new row
            if (*read != check->localDigest(local))
                check->conflict(i, "deleted from the table since it was read.",
                                keyLabel(local, localKeys, columns));
            settle(i);
            continue;
        }
        pendingKeyless.push_back(i); // not as read: pairKeylessRows left it
    }
    // Rows new in the grid (a generated key not yet given) are appended; a row that may be one
    // the table holds with a NULL key is not.
    if (pendingKeyless.empty()) return true;
    if (!check) return all->externalKeyless == 0 || refuse(pendingKeyless.front());
    return check->keylessLeft == 0 || refuse(pendingKeyless.front());
}

// The rows read with a NULL in their key, which only their cells tell apart. A grid row that
// holds one as read is that row. A grid row that now has a key and otherwise holds one's cells
// as read is that row given a key: it is written over the table's row of those cells. A row
// read that the grid no longer holds goes with the other unmatched rows. Both happen only where
// the read and the table each hold exactly one row of those cells; otherwise the table's row is
// kept, named (keptKeyless), and nothing is written, so that the grid and the table never differ
// without a word. `keyRow` writes a grid row over a table row, its key too.
void pairKeylessRows(WriteCheck* check, const std::vector<rblist*>& localRows,
                     std::vector<char>* claimed, size_t* settled, std::vector<size_t>* partners,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::function<void(size_t, const resbuf*, size_t)>& keyRow) {
    std::unordered_map<std::uint64_t, int> read; // digest: rows read
    for (std::uint64_t row : check->snapshot->KeylessRows())
        ++read[row];
    if (read.empty()) return;
    std::unordered_map<std::uint64_t, int> left = read; // not yet found in the grid
    auto settle = [&](size_t i) {
        (*claimed)[i] = 1;
        ++*settled;
    };
    for (size_t i = 0; i < localRows.size(); ++i) {
        const resbuf* local = localRows[i]->rb;
        if ((*claimed)[i] || CqOleDbReadSnapshot::KeyDigest(local, localKeys)) continue;
        auto it = left.find(check->localDigest(local, i));
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        settle(i);
    }
    // A key given to a row read without one: the row's cells with its key cells taken for NULL
    // are a row read. A row whose key was read is not one.
    const bool keyRead = std::any_of(localKeys.begin(), localKeys.end(), [&](int k) {
        return std::find(check->localCells.begin(), check->localCells.end(), k) !=
               check->localCells.end();
    });
    std::unordered_map<std::uint64_t, std::vector<size_t>> keyed; // digest as read: grid rows
    for (size_t i = 0; i < localRows.size() && keyRead; ++i) {
        const resbuf* local = localRows[i]->rb;
        if ((*claimed)[i]) continue;
        const std::optional<std::uint64_t> key = CqOleDbReadSnapshot::KeyDigest(local, localKeys);
        if (!key || check->snapshot->RowOf(*key)) continue;
        auto it = left.find(CqOleDbReadSnapshot::RowDigest(local, check->localCells, localKeys));
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        keyed[it->first].push_back(i);
    }
    std::unordered_map<std::uint64_t, std::vector<const WriteCheck::KeylessRow*>> table;
    for (const WriteCheck::KeylessRow& row : check->keylessInTable)
        table[row.digest].push_back(&row);
    const std::string keys = keyNames(columns, localKeys);
    auto keep = [&](int number) {
        check->keptKeyless.push_back(printed("Row %d has no value in its key (", number) + keys +
                                     "): it was kept in the table.");
    };
    // In the order read, so that the rows named and written are in a stable order.
    std::vector<std::uint64_t> digests;
    for (std::uint64_t row : check->snapshot->KeylessRows())
        if (std::find(digests.begin(), digests.end(), row) == digests.end()) digests.push_back(row);
    for (std::uint64_t digest : digests) {
        const std::vector<size_t>& given = keyed[digest];
        const int gone = left[digest];
        const std::vector<const WriteCheck::KeylessRow*>& holding = table[digest];
        if (given.empty() && gone == 0) continue;
        if (holding.empty()) { // deleted from the table since the read
            for (size_t i : given) {
                if (check->overwrite) continue; // appended
                check->conflict(i, "deleted from the table since it was read.");
                settle(i);
            }
            continue;
        }
        if (read[digest] == 1 && holding.size() == 1) {
            const WriteCheck::KeylessRow& row = *holding.front();
            if (!given.empty()) {
                (*partners)[row.external] = given.front();
                (*claimed)[given.front()] = 1;
                keyRow(row.external, row.row, given.front());
                check->keylessKeyed.push_back(digest);
            } else {
                check->deletable[row.external] = 1;
                check->keylessGone.emplace_back(row.external, digest);
                ++check->deletedInGrid;
            }
            continue;
        }
        for (size_t i : given) {
            keep(check->shown(i));
            settle(i);
        }
        if (!check->deleteUnmatched) {
            check->deletedInGrid += gone;
            continue;
        }
        for (size_t r = 0; r < holding.size() && r < static_cast<size_t>(gone); ++r)
            keep(static_cast<int>(holding[r]->external) + 1);
    }
    for (const auto& [digest, count] : left)
        check->keylessLeft += count;
}

// The rows that changed in the table since the grid read them, found before the first write:
// each is named, and nothing is written.
bool reportConflicts(const std::vector<std::string>& conflicts) {
    if (conflicts.empty()) return true;
    for (const std::string& line : conflicts)
        PrintError(line.c_str());
    PrintError(("Nothing was written: " + RowsText(static_cast<long>(conflicts.size())) +
                " changed in the table since the grid read it. Reload the grid to see the "
                "table's rows, or check Overwrite Rows Changed in the Table (Update - Advanced) "
                "to write the grid's.")
                   .c_str());
    return false;
}

// The table a query's rows come from, as the source names it; empty when it does not say.
std::string queryTableOf(const QRbl& externalColumns) {
    for (int j = 0; j < externalColumns.count(); ++j) {
        const QRb d = externalColumns.getatk(j);
        if (!d.bfind(kBaseTable)) continue;
        const std::string name = static_cast<std::string>(d.find(kBaseTable));
        if (!name.empty()) return name;
    }
    return {};
}

bool isSqliteSource(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    return name && name->find("sqlite") != std::string::npos;
}

bool isPostgresSource(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    return name && name->find("postgres") != std::string::npos;
}

// The rows of the grid that the snapshot does not hold as they are: changed, new, or with a NULL
// key. With `readDeleted`, the rows read that the grid no longer holds join the keys to read (a
// write that deletes them must see them as the table holds them now); their keys come back from
// the snapshot's key digests. False when the write-back cannot be narrowed (a key that is no
// integer, a key two rows hold, too many rows).
bool narrowToChangedRows(CqVanduOleDbEngine::WriteScope* scope, const QRbl& list,
                         const WriteCheck& check, const std::vector<int>& localKeys,
                         bool readDeleted = false) {
    CqOleDbReadSnapshot& snapshot = *check.snapshot;
    std::vector<char> taken(snapshot.Places(), 0);
    size_t matched = 0;
    size_t i = 0;
    rblist* const head = list.getrbl();
    for (rblist* node = head; node; node = node->next == head ? nullptr : node->next, ++i) {
        // Past a quarter of the rows one read of every row costs less: seen before the lists
        // of a grid whose every row changed are filled.
        if (scope->rows.size() * 4 > std::max(i, snapshot.Places()) + 4) return false;
        if (node->next != head) __builtin_prefetch(node->next->rb); // the rows lie far apart
        const resbuf* local = node->rb;
        const std::optional<std::uint64_t> key = CqOleDbReadSnapshot::KeyDigest(local, localKeys);
        if (!key) { // settled or appended by the narrowed write-back
            scope->rows.push_back(node);
            scope->gridRows.push_back(i);
            scope->digests.push_back(WriteCheck::kNoDigest);
            continue;
        }
        const resbuf* keyCell = rbfindnth(local, localKeys[0]);
        if (!isIntegerCell(keyCell) || keyCell->restype == RTBOOL) return false;
        std::uint64_t digest = WriteCheck::kNoDigest;
        if (const std::optional<size_t> place = snapshot.Find(*key)) {
            if (taken[*place]) return false; // a repeated key: the whole write-back names it
            taken[*place] = 1;
            ++matched;
            digest = check.localDigest(local);
            if (snapshot.RowAt(*place) == digest && !check.hasAddedValues(local)) {
                ++scope->untouched;
                continue;
            }
        }
        scope->rows.push_back(node);
        scope->gridRows.push_back(i);
        scope->digests.push_back(digest);
        scope->keys.push_back(integerOf(keyCell));
    }
    scope->deletedInGrid = snapshot.LiveRows() - matched;
    if (readDeleted) {
        for (size_t place = 0; place < taken.size(); ++place) {
            if (taken[place] || !snapshot.HoldsRowAt(place)) continue;
            const std::optional<std::int64_t> key =
                CqOleDbReadSnapshot::IntegerKeyOf(snapshot.KeyAt(place));
            if (!key) return false;
            scope->keys.push_back(*key);
        }
        scope->deletedInGrid = 0; // the rows are read, and counted where they are met
    }
    // Past a quarter of the table one read of every row costs less.
    if (scope->keys.size() * 4 > std::max(i, snapshot.Places()) + 4) return false;
    if (scope->rows.size() * 4 > i + 4) return false;
    scope->digestCells = check.localCells;
    return true;
}

// The write-back narrowed to the grid's rows that the snapshot does not hold as read (see
// narrowToChangedRows), or nothing where it cannot be narrowed.
std::optional<CqVanduOleDbEngine::WriteScope>
narrowedScope(const QRbl& data, const QRbl& columns, const QRbl& externalColumns,
              const std::vector<int>& localKeys, CqOleDbReadSnapshot* snapshot, bool readDeleted) {
    WriteCheck probe;
    probe.snapshot = snapshot;
    std::vector<int> extToLocal;
    CqVanduOleDbEngine::MatchColumns(&extToLocal, externalColumns, columns, 0);
    CqVanduOleDbEngine::WriteScope scope;
    if (!probe.prepare(columns, externalColumns, extToLocal, localKeys, true) ||
        !narrowToChangedRows(&scope, data, probe, localKeys, readDeleted))
        return std::nullopt;
    return scope;
}

// The statements that read the rows of the narrowed keys, the cheaper first: SQLite walks a
// JSON array of the keys and finds each key's row (parsing a list of 100,000 numbers and sorting
// them costs more than the reading); a source without the JSON functions takes the list. None
// for a name that cannot be quoted. The keys are integers written by us, so no value can change
// what the statements do.
std::vector<std::string> selectsOfKeys(IUnknown* pDs, const std::string& table,
                                       const std::string& keyColumn,
                                       std::vector<std::int64_t> keys) {
    const std::string quote = qOleDbQuoteChar(pDs);
    for (const std::string* name : {&table, &keyColumn})
        if (name->empty() || (!quote.empty() && name->find(quote) != std::string::npos)) return {};
    // Each row once, in key order: the order the grid usually holds them in.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::string list;
    char buf[24];
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ',';
        list.append(buf,
                    static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, keys[i]).ptr - buf));
    }
    const std::string quotedTable = quote + table + quote;
    const std::string quotedKey = quote + keyColumn + quote;
    std::vector<std::string> selects;
    // The array's rows go by the function's own name, which a table of that name would hide.
    if (!dbprov::equalsIgnoringAsciiCase(table, "json_each"))
        selects.push_back("SELECT " + quotedTable + ".* FROM json_each('[" + list +
                          "]') CROSS JOIN " + quotedTable + " ON " + quotedTable + "." + quotedKey +
                          " = json_each.value");
    // The key is named with its table: SQLite reads a bare quoted name that no column has as a
    // text (a name whose bytes did not come through as they are would find no row at all),
    // while a qualified one that names no column is refused, and the whole table is read.
    selects.push_back("SELECT * FROM " + quotedTable + " WHERE " + quotedTable + "." + quotedKey +
                      " IN (" + (keys.empty() ? std::string("NULL") : list) + ")");
    return selects;
}

bool rowsetWritable(IUnknown* pRowset) {
    com::Variant v;
    if (!qOleDbGetProp(pRowset, eqOleDbPropRowset, DBPROPSET_ROWSET, DBPROP_UPDATABILITY, &v))
        return false;
    const long up = v.convertedTo(VT_I4).lVal;
    return (up & DBPROPVAL_UP_CHANGE) && (up & DBPROPVAL_UP_INSERT);
}

} // namespace

CqOleDbReadSnapshot CqVanduOleDbEngine::TakeReadSnapshot(const QRbl& rows, const QRbl& columns,
                                                         eUpdateFlag flags, const char* keyName) {
    std::vector<int> keys;
    std::vector<int> same;
    if (!(flags & (eUpdateAppendAll | eUpdateCreateTable)) &&
        !chooseKeys(&keys, &same, columns, columns, flags, keyName, true))
        keys.clear();
    return CqOleDbReadSnapshot::Take(rows, columns, keys);
}

bool qOleDbUpdateTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                       CqScreenDWord* pStatus, int* pnUpdated) {
    if (pRowset && rows.count() == 0) return true;
    return withBinder(pRowset, false, [&](CqOleDbRowset& b) {
        return b.UpdateRows(rows, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pnUpdated);
    });
}

bool qOleDbAppendTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                       CqScreenDWord* pStatus, QRbl* pNewRows) {
    return withBinder(pRowset, true, [&](CqOleDbRowset& b) {
        return b.InsertRows(rows, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pNewRows);
    });
}

bool qOleDbDeleteRows(IUnknown* pRowset, const std::vector<bool>& marks, qOleDbUserbrkFn pfnUserbrk,
                      CqScreenDWord* pStatus, const std::vector<std::uint64_t>* pBookmarks,
                      const std::function<std::string(const QRb& row)>& nameRow,
                      const std::function<bool(size_t, const resbuf*)>& rowCheck) {
    return withBinder(pRowset, true, [&](CqOleDbRowset& b) {
        b.SetRowCheck(rowCheck);
        return b.DeleteRows(marks, pRowset, DB_NULL_HCHAPTER, pfnUserbrk, pStatus, pBookmarks,
                            nameRow);
    });
}

bool qOleDbCreateTable(IUnknown*, const QRbl&, const QRbl&, qOleDbUserbrkFn) {
    return false;
}

bool CqVanduOleDbEngine::Userbrk(int n) {
    if (nUserbrkSample <= 0 || (n % nUserbrkSample != 0 && n != nUserbrkTotal)) return false;
    std::string text =
        nUserbrkTotal && nUserbrkMsg ? printed(nUserbrkMsg, nUserbrkTotal, n) : RowsText(n) + ".";
    PrintMessage(text.c_str(), true, false, false);
    if (!qwndusercanceled()) return false;
    g_writeCancelled = true;
    return true;
}

void CqVanduOleDbEngine::printErrors(const CqScreenDWord& status, const QRbl& rows,
                                     const QRbl& columns, const std::vector<int>* pRowNumbers) {
    const auto cellAt = [&rows](int row, int column) -> const resbuf* {
        const rblist* node = rblat(rows.getrbl(), row);
        return node ? rbfindnth(node->rb, column) : nullptr;
    };
    printErrors(status, cellAt, columns, pRowNumbers);
}

void CqVanduOleDbEngine::printErrors(const CqScreenDWord& status, const CellAt& cellAt,
                                     const QRbl& columns, const std::vector<int>* pRowNumbers) {
    if (status.IsEmpty(-1)) return;
    for (int r = 0; r < status.NumRows(); ++r) {
        if (status.IsEmpty(r)) continue;
        bool any = false;
        bool onlyIgnored = true;
        for (int c = 0; c < status.NumCols(); ++c) {
            const std::uint32_t s = status.Get(r, c);
            if (s == 0) continue;
            any = true;
            if (s != DBSTATUS_S_IGNORE) onlyIgnored = false;
        }
        if (!any) continue;
        const int number =
            (pRowNumbers && r < static_cast<int>(pRowNumbers->size()) ? (*pRowNumbers)[r] : r) + 1;
        // The cells the source named as the cause (an integrity failure of one column) are
        // listed alone; the others of the failed row only could not be written with it.
        bool blamed = false;
        for (int c = 0; c < status.NumCols() && !blamed; ++c) {
            const std::uint32_t s = status.Get(r, c);
            blamed = s != 0 && s != DBSTATUS_S_IGNORE && s != DBSTATUS_E_UNAVAILABLE;
        }
        std::string line = printed("Row %d: ", number);
        if (onlyIgnored) line += "(no field errors, listing all) ";
        bool first = true;
        for (int c = 0; c < status.NumCols(); ++c) {
            const std::uint32_t s = status.Get(r, c);
            const bool listed = onlyIgnored ? s != DBSTATUS_S_IGNORE
                                            : s != 0 && s != DBSTATUS_S_IGNORE &&
                                                  (!blamed || s != DBSTATUS_E_UNAVAILABLE);
            if (!listed) continue;
            if (!first) line += ", ";
            first = false;
            const resbuf* cell = cellAt(r, c);
            line +=
                static_cast<std::string>(columns.getatk(c).find(kName)) + ": \"" +
                (cell && cell->restype != RTVOID && cell->restype != kWriteNull ? rbstring(cell)
                                                                                : std::string()) +
                "\" (" + qdbuNameOfDbStatus(s, false) + ")";
        }
        PrintError(line.c_str());
    }
}

bool CqVanduOleDbEngine::alignForUpdate(CqOleDbChangedRows* pUpdate,
                                        std::vector<const resbuf*>* pUpdatePartners, QRbl* pAppend,
                                        std::vector<const resbuf*>* pAppendPartners,
                                        const std::vector<rblist*>& localRows, const QRbl& columns,
                                        const std::vector<int>& localKeys,
                                        const ExternalRows& externalRows, bool* pReadFailed,
                                        const QRbl& externalColumns,
                                        const std::vector<int>& externalKeys, WriteCheck* pCheck) {
    pUpdatePartners->clear();
    pAppendPartners->clear();
    *pReadFailed = false;
    const int extCount = externalColumns.count();
    // Never written: the bookmark, and columns the source does not let us write (generated
    // ones) while others are writable. Auto-increment columns are not updated, but a value the
    // user gave them goes in with an appended row; only a missing one is generated.
    std::vector<bool> skipped(static_cast<size_t>(extCount));
    std::vector<bool> skippedOnUpdate(static_cast<size_t>(extCount));
    bool anyWritable = false;
    for (int j = 0; j < extCount; ++j)
        anyWritable =
            anyWritable || (codeValue(externalColumns.getatk(j), kFlags, 0) & kWritableFlags);
    for (int j = 0; j < extCount; ++j) {
        const QRb d = externalColumns.getatk(j);
        const long flags = codeValue(d, kFlags, 0);
        skipped[j] =
            (flags & DBCOLUMNFLAGS_ISBOOKMARK) || (anyWritable && !(flags & kWritableFlags));
        skippedOnUpdate[j] =
            skipped[j] || (d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement)));
    }
    std::vector<int> extToLocal;
    std::vector<int> localToExt;
    const int outgoing = MatchColumns(&localToExt, columns, externalColumns, 0);
    const int incoming = MatchColumns(&extToLocal, externalColumns, columns, 0);
    if (outgoing != incoming) {
        PrintError(
            printed("Column Mapping is Ambiguous (%d outgoing, %d incoming).", outgoing, incoming)
                .c_str());
        return false;
    }
    WriteCheck* check = pCheck && pCheck->prepare(columns, externalColumns, extToLocal, localKeys)
                            ? pCheck
                            : nullptr;

    // The comparison settings of the table operations describe this pairing (and stay so).
    CqVanduRblUtil::compareClear();
    CqVanduRblUtil::bcompareCaseSensitive = m_bcompareCaseSensitive;
    CqVanduRblUtil::aicompareCol = localKeys;
    const bool byKey = !externalKeys.empty();
    std::optional<LocalKeyIndex> index;
    if (byKey) index.emplace(localRows, localKeys, m_bcompareCaseSensitive);
    std::vector<char> claimed(localRows.size(), 0);
    std::vector<bool> isExternalKey(static_cast<size_t>(extCount), false);
    for (int k : externalKeys)
        if (k >= 0 && k < extCount) isExternalKey[static_cast<size_t>(k)] = true;
    int localCount = 0;
    for (int l : extToLocal)
        localCount = std::max(localCount, l + 1);

    // The cells of a paired row that differ from the external ones make the row to write at the
    // external row's position; a row without such cells costs no row at all.
    std::vector<const resbuf*> mine;
    std::vector<const resbuf*> theirs;
    std::vector<std::pair<int, const resbuf*>> writes; // (column, local cell) of one row
    CqOleDbChangedRows& updates = *pUpdate;
    // Columns in the same order on both sides (a grid read from the table) are compared by
    // walking the two rows side by side.
    bool sameOrder = localCount == extCount;
    for (int j = 0; j < extCount && sameOrder; ++j)
        sameOrder = extToLocal[j] == j;
    bool writeKeys = false; // a row read without a key is given one
    // Set while a row both sides changed is compared: per snapshot column, whether the grid
    // changed it (the table's own changes of the other cells stay).
    const std::vector<char>* gridChanged = nullptr;
    std::vector<int> snapshotColumnOf(static_cast<size_t>(extCount), -1);
    if (check)
        for (size_t i = 0; i < check->externalCells.size(); ++i)
            snapshotColumnOf[static_cast<size_t>(check->externalCells[i])] = static_cast<int>(i);
    auto compareCell = [&](int j, const resbuf* m, const resbuf* t) {
        if (skippedOnUpdate[j] || (isExternalKey[j] && !writeKeys)) return;
        if (gridChanged && snapshotColumnOf[static_cast<size_t>(j)] >= 0 &&
            !(*gridChanged)[static_cast<size_t>(snapshotColumnOf[static_cast<size_t>(j)])])
            return;
        if (!m || (t && rbeq(m, t, false, false))) return;
        writes.emplace_back(j, m);
    };
    auto compare = [&](size_t e, const resbuf* external, const resbuf* partnerRow) {
        writes.clear();
        if (sameOrder) {
            const resbuf* m = partnerRow;
            const resbuf* t = external;
            for (int j = 0; j < extCount; ++j) {
                compareCell(j, m, t);
                if (m) m = m->rbnext;
                if (t) t = t->rbnext;
            }
        } else {
            cellsOf(partnerRow, static_cast<size_t>(localCount), &mine);
            cellsOf(external, static_cast<size_t>(extCount), &theirs);
            for (int j = 0; j < extCount; ++j)
                if (extToLocal[j] >= 0) compareCell(j, mine[extToLocal[j]], theirs[j]);
        }
        if (writes.empty()) return;
        // The grid's cells themselves: a copy of each would be made while the external row is
        // read into an arena, and hold the arena's blocks after the rows read are let go.
        updates.add(e, writes.data(), writes.size());
        if (pCheck) pCheck->keepKey(e, external, externalKeys);
    };

    // A paired row is written when the user changed it, and then only while the table still
    // holds it as it was read.
    auto pairRows = [&](size_t e, const resbuf* external, size_t partner) {
        if (pCheck) pCheck->anyPaired = true;
        if (!check) {
            compare(e, external, localRows[partner]->rb);
            return;
        }
        const resbuf* local = localRows[partner]->rb;
        const std::optional<std::uint64_t> key = check->keyOf(external, externalKeys, e);
        // The row's digest as read; no row digests to kNoDigest, the value of a row not read.
        const std::uint64_t read =
            (key ? check->snapshot->RowOf(*key) : std::nullopt).value_or(WriteCheck::kNoDigest);
        const std::uint64_t mine = check->localDigest(local, partner);
        // A value in a column added in the grid changes a row that is otherwise as read.
        const bool added = check->hasAddedValues(local);
        if (read == mine && !added) return; // untouched
        const std::uint64_t theirs = check->externalDigest(external);
        if (theirs == mine && !added) { // the table holds the grid's row already
            if (key) check->written.push_back({*key, mine, local});
            return;
        }
        if (!byKey && read != theirs && check->readAtAnotherPlace(theirs, e)) {
            check->reordered = true;
            return;
        }
        if (!check->overwrite && theirs != mine) {
            if (read == WriteCheck::kNoDigest) {
                check->conflict(partner, "its key was added to the table since the grid read it.",
                                keyLabel(local, localKeys, columns));
                return;
            }
            if (read != theirs) {
                check->conflict(partner, "changed in the table since it was read.",
                                keyLabel(local, localKeys, columns));
                return;
            }
        }
        // Overwriting a row the table changed too writes only the cells the grid changed.
        std::optional<std::vector<char>> changedByGrid;
        if (check->overwrite && read != WriteCheck::kNoDigest && read != theirs)
            changedByGrid = check->cellsTheGridChanged(local, external, read);
        gridChanged = changedByGrid ? &*changedByGrid : nullptr;
        const size_t before = updates.size();
        compare(e, external, local);
        gridChanged = nullptr;
        if (updates.size() != before && key) check->written.push_back({*key, mine, local});
    };

    // Partners: by key (exact matches first, then keys held in another kind locally) or by
    // position; a row with a NULL in its key cannot be told from another and pairs with none.
    // The external rows are compared as they are read and then let go; only those without an
    // exact match are kept for the later passes.
    //
    // The table holds about as many rows as the grid (a narrowed write-back reads about as many
    // as it has), and no more of them are written than the grid holds: room for that many at
    // once, so that the lists do not leave the memory they grew out of behind them (room not
    // filled is address space only).
    std::vector<size_t> partners;
    partners.reserve(localRows.size());
    updates.reserve(localRows.size());
    if (check) check->written.reserve(localRows.size());
    std::vector<std::pair<size_t, QRb>> unmatched;
    const bool read = externalRows([&](QRb& external) {
        const size_t e = partners.size();
        size_t partner = LocalKeyIndex::kNone;
        if (byKey)
            partner = index->find(external.getrb(), externalKeys);
        else if (e < localRows.size())
            partner = e;
        partners.push_back(partner);
        if (partner != LocalKeyIndex::kNone) {
            claimed[partner] = 1;
            prefetchRowsAfter(localRows, partner);
            pairRows(e, external.getrb(), partner);
        } else {
            unmatched.emplace_back(e, std::move(external));
        }
    });
    if (!read) {
        *pReadFailed = true;
        return false;
    }
    for (const auto& [e, external] : unmatched) {
        if (!byKey) break;
        partners[e] = index->findByText(external.getrb(), externalKeys, claimed);
        if (partners[e] != LocalKeyIndex::kNone) claimed[partners[e]] = 1;
    }
    const size_t exactUpdates = updates.size();
    for (const auto& [e, external] : unmatched)
        if (partners[e] != LocalKeyIndex::kNone) pairRows(e, external.getrb(), partners[e]);
    if (pCheck) judgeUnclaimed(pCheck, check, unmatched, partners, externalKeys, byKey);
    const size_t laterUpdates = updates.size();
    size_t settled = 0;
    if (check && byKey)
        pairKeylessRows(check, localRows, &claimed, &settled, &partners, columns, localKeys,
                        [&](size_t e, const resbuf* external, size_t partner) {
                            pCheck->anyPaired = true;
                            const resbuf* local = localRows[partner]->rb;
                            writeKeys = true;
                            const size_t before = updates.size();
                            compare(e, external, local);
                            writeKeys = false;
                            if (updates.size() == before) return;
                            if (const auto key = check->keyOf(local, localKeys, partner))
                                check->written.push_back({*key, check->localDigest(local), local});
                        });
    // The rows paired in the later passes go in among the others, by position.
    updates.orderByPosition(exactUpdates, laterUpdates);

    if (byKey) {
        for (const auto& [i, first] : index->repeated()) {
            if (claimed[first] || claimed[i]) {
                PrintError(printed("Duplicate Key at row %d.",
                                   pCheck ? pCheck->shown(i) : static_cast<int>(i) + 1)
                               .c_str());
                return false;
            }
        }
    }
    // The pairing is made: its index and the partners by number go before the partners by
    // address come, each as long as the table.
    index.reset();
    pUpdatePartners->reserve(partners.size());
    for (size_t partner : partners)
        pUpdatePartners->push_back(partner == LocalKeyIndex::kNone ? nullptr
                                                                   : localRows[partner]->rb);
    partners = {};

    // Unpaired local rows are appended, except rows the table no longer holds that the user did
    // not change (deleted by someone else: they stay deleted) and rows whose NULL key leaves
    // open which row of the table they were read as.
    if (pCheck &&
        !settleUnpaired(&claimed, &settled, pCheck, check, localRows, columns, localKeys, byKey))
        return false;
    for (size_t i = 0; i < localRows.size(); ++i) {
        if (claimed[i]) continue;
        const resbuf* local = localRows[i]->rb;
        resbuf* row = blankRow(extCount);
        cellsOf(local, static_cast<size_t>(localCount), &mine);
        resbuf* out = row;
        for (int j = 0; j < extCount; ++j, out = out->rbnext) {
            const int l = extToLocal[j];
            if (l < 0 || skipped[j]) continue;
            if (const resbuf* m = mine[l]) rbcopyval(out, m, true);
        }
        pAppend->append(&row);
        pAppendPartners->push_back(local);
    }

    const size_t paired =
        static_cast<size_t>(std::count_if(pUpdatePartners->begin(), pUpdatePartners->end(),
                                          [](const resbuf* p) { return p != nullptr; }));
    if (paired + settled + pAppendPartners->size() != localRows.size()) {
        PrintError(("Values in Key Columns (" + keyNames(columns, localKeys) + ") are not unique.")
                       .c_str());
        return false;
    }
    return true;
}

namespace {

// ---- The set-based write of a PostgreSQL table ------------------------------------------------
// Where the session reaches a PostgreSQL server through libpq (odbc_bulk_write.h), the checked
// changes go to the table as a few statements instead of one per row. Only changes whose values
// reach the table as the statement-per-row write would give them are made this way; any other,
// and any failure, leaves the table untouched and the rows go one by one, which names the row
// at fault as before.

enum class SetWrite { NotMade, Written, Failed };

struct SetWriteJob {
    IUnknown* session;
    const char* table;
    const QRbl& externalColumns;
    const std::vector<int>& externalKeys;
    std::vector<int> extToLocal;
    const CqOleDbChangedRows& update;
    const std::vector<bool>& marks;
    const QRbl& append;
    const WriteCheck& check;
    Engine::eUpdateFlag flags;
    // Whether a table row (by its place in the read) still holds what the check saw; records
    // the conflict when not. Null: the rows are written whatever they hold.
    std::function<bool(size_t, const resbuf*)> stillAsRead;
};

std::vector<int> extToLocalOf(const QRbl& externalColumns, const QRbl& columns) {
    std::vector<int> map;
    Engine::MatchColumns(&map, externalColumns, columns, 0);
    return map;
}

bool isIntegerColumn(DBTYPE type) {
    return type == DBTYPE_I2 || type == DBTYPE_I4 || type == DBTYPE_I8;
}

bool isTextColumn(DBTYPE type) {
    return type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
}

// A cell to write as the value the rowset would hand the provider for a column of the type, or
// nothing where that takes a conversion of its own (dates, numerics, a number into a text).
std::optional<dbprov::DbValue> setValueOf(const resbuf* cell, DBTYPE type) {
    using dbprov::DbValue;
    if (cell->restype == kWriteNull) return DbValue::null();
    const bool integer = cell->restype != RTBOOL && isIntegerCell(cell);
    const short cls = rbclass(cell->restype);
    if (isIntegerColumn(type)) {
        if (!integer) return std::nullopt;
        const std::int64_t v = integerOf(cell);
        const std::int64_t limit = type == DBTYPE_I2 ? 32767 : type == DBTYPE_I4 ? 2147483647 : 0;
        if (limit && (v > limit || v < -limit - 1)) return std::nullopt;
        return DbValue::fromInteger(v);
    }
    if (type == DBTYPE_R8 || type == DBTYPE_R4) {
        double v = 0;
        if (integer)
            v = static_cast<double>(integerOf(cell));
        else if (cls == RTREAL)
            v = cell->resval.rreal;
        else
            return std::nullopt;
        if (type != DBTYPE_R4) return DbValue::fromReal(v);
        // A number a single real cannot hold goes one row at a time, which refuses it by name.
        const float narrowed = static_cast<float>(v);
        if (std::isfinite(v) && (std::isinf(narrowed) || (narrowed == 0 && v != 0)))
            return std::nullopt;
        return DbValue::fromReal(static_cast<double>(narrowed));
    }
    if (isTextColumn(type) && cls == RTSTR) return DbValue::fromText(rbstring(cell));
    return std::nullopt;
}

// What decides, per column of the table, whether an appended row needs anything read back.
struct AppendColumn {
    bool skipped = false;    // a bookmark or a column not written, that no local column maps to
    bool refused = false;    // a bookmark or a column not written that a local column maps to
    bool needsGiven = false; // a key or generated value mapped from the grid: must be given
    bool notInteger = false; // ... in a column that is no integer (its value may be changed)
    bool filledIn = false;   // an empty cell here is filled in by the table (generated, default)
};

std::vector<AppendColumn> appendColumnsOf(const SetWriteJob& job,
                                          const std::vector<int>& insertColumns) {
    std::vector<AppendColumn> out;
    const int extCount = job.externalColumns.count();
    for (int j = 0; j < extCount; ++j) {
        const QRb d = job.externalColumns.getatk(j);
        AppendColumn c;
        const bool key = std::find(job.externalKeys.begin(), job.externalKeys.end(), j) !=
                         job.externalKeys.end();
        const bool generated = d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement));
        const bool writable = codeValue(d, kFlags, kWritableFlags) & kWritableFlags;
        const bool mapped = job.extToLocal[static_cast<size_t>(j)] >= 0;
        if (codeValue(d, kOrdinal, -1) == 0 || !writable) {
            (mapped ? c.refused : c.skipped) = true;
        } else {
            c.needsGiven = (key || generated) && mapped;
            c.notInteger = c.needsGiven &&
                           !isIntegerColumn(static_cast<DBTYPE>(codeValue(d, colcode::Type, 0)));
            const bool listed =
                std::find(insertColumns.begin(), insertColumns.end(), j) != insertColumns.end();
            c.filledIn = (listed || mapped) && (generated || d.bfind(colcode::DefaultValue));
        }
        out.push_back(c);
    }
    return out;
}

// Whether an appended row needs nothing read back: every cell the table would fill in or change
// (a key, a generated value, a default for an empty cell) is one the row gives as it is stored.
bool appendNeedsNoReadBack(const std::vector<AppendColumn>& columns,
                           const std::vector<const resbuf*>& cells) {
    for (size_t j = 0; j < columns.size(); ++j) {
        const AppendColumn& c = columns[j];
        if (c.refused) return false;
        if (c.skipped) continue;
        const bool given = cells[j] && cells[j]->restype != RTVOID;
        if (c.needsGiven && (!given || c.notInteger)) return false;
        if (!given && c.filledIn) return false;
    }
    return true;
}

// Locks the rows the write changes, in the set-based write's transaction, and checks each against
// the read: another session's change since the check (or one it committed while this write
// waited for the lock) is a conflict, not overwritten. Written when every row holds what the
// check saw; NotMade where the rows cannot be locked so (they then go one by one, each locked as
// it is reached); Failed after a conflict or a wait that ended the write.
SetWrite lockRowsToWrite(const SetWriteJob& job, dbprov::odbc::BulkTableWrite* bulk) {
    if (job.externalKeys.size() != 1 || job.externalKeys[0] < 0) return SetWrite::NotMade;
    std::vector<std::int64_t> keys;
    std::unordered_map<std::int64_t, size_t> rowOfKey;
    auto take = [&](size_t e) {
        const dbprov::DbValue* key = job.check.keptKey(e, 1);
        if (!key || key->kind != dbprov::DbValue::Kind::Integer) return false;
        keys.push_back(key->integer);
        rowOfKey.emplace(key->integer, e);
        return true;
    };
    if (!(job.flags & Engine::eUpdateAppendOnly))
        for (const CqOleDbChangedRows::Row& row : job.update.rows())
            if (!take(row.position)) return SetWrite::NotMade;
    if (job.flags & Engine::eUpdateDeleteUnmatched)
        for (size_t e = 0; e < job.marks.size(); ++e)
            if (job.marks[e] && !take(e)) return SetWrite::NotMade;
    if (keys.empty()) return SetWrite::Written;
    std::string why;
    if (!bulk->begin(&why)) return lockWaitEnded() ? SetWrite::Failed : SetWrite::NotMade;
    std::sort(keys.begin(), keys.end());
    com::ComPtr<IUnknown> rowset;
    if (!Engine::getTableRowsetOfKeys(rowset.put(), job.session, job.table, keys)) {
        qOleDbClearError();
        return SetWrite::NotMade;
    }
    CqOleDbColumnInfo columns(rowset.get(), job.session, job.table);
    if (columns.count() != job.externalColumns.count()) return SetWrite::NotMade;
    size_t found = 0;
    bool asRead = true;
    const int keyColumn = job.externalKeys[0];
    const bool read =
        qOleDbGetTableEach(columns, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
            const resbuf* cells = row.getrb();
            const resbuf* key = rbfindnth(cells, keyColumn);
            if (!isIntegerCell(key)) return;
            const auto it = rowOfKey.find(integerOf(key));
            if (it == rowOfKey.end()) return;
            ++found;
            if (!job.stillAsRead(it->second, cells)) asRead = false;
        });
    if (!read) {
        if (lockWaitEnded()) return SetWrite::Failed;
        qOleDbClearError();
        return SetWrite::NotMade;
    }
    if (!asRead) return SetWrite::Failed;
    // A row gone since the check: the rows go one by one, which says which.
    return found == rowOfKey.size() ? SetWrite::Written : SetWrite::NotMade;
}

SetWrite writeSetBased(const SetWriteJob& job) {
    const WriteCheck& check = job.check;
    if (!check.keysKept || !check.keylessKeyed.empty() || !check.keylessGone.empty())
        return SetWrite::NotMade;
    std::unique_ptr<dbprov::odbc::BulkTableWrite> bulk =
        dbprov::odbc::BulkTableWrite::open(job.session, job.table);
    if (!bulk) return SetWrite::NotMade;
    const int extCount = job.externalColumns.count();
    std::vector<int> toBulk(static_cast<size_t>(extCount), -1);
    std::vector<DBTYPE> types(static_cast<size_t>(extCount), 0);
    const std::vector<std::string>& names = bulk->columnNames();
    for (int j = 0; j < extCount; ++j) {
        const QRb d = job.externalColumns.getatk(j);
        const std::string name = static_cast<std::string>(d.find(kName));
        const auto at = std::find(names.begin(), names.end(), name);
        if (at != names.end())
            toBulk[static_cast<size_t>(j)] = static_cast<int>(at - names.begin());
        types[static_cast<size_t>(j)] = static_cast<DBTYPE>(codeValue(d, colcode::Type, 0));
    }
    // The rows are found by the table's key, which must be the key the rows were paired by.
    const std::vector<size_t>& tableKeys = bulk->keyColumns();
    const size_t keyCount = job.externalKeys.size();
    if (tableKeys.size() != keyCount) return SetWrite::NotMade;
    std::vector<size_t> keyOrder; // for each key column of the table: its place in the pairing
    for (size_t t : tableKeys) {
        size_t found = keyCount;
        for (size_t k = 0; k < keyCount; ++k)
            if (job.externalKeys[k] >= 0 &&
                toBulk[static_cast<size_t>(job.externalKeys[k])] == static_cast<int>(t))
                found = k;
        if (found == keyCount) return SetWrite::NotMade;
        keyOrder.push_back(found);
    }
    std::vector<const resbuf*> cells;
    auto columnsGiven = [&](const QRbl& rows, std::vector<int>* out) {
        std::vector<char> given(static_cast<size_t>(extCount), 0);
        rblist* const head = rows.getrbl();
        for (rblist* n = head; n; n = n->next == head ? nullptr : n->next) {
            cellsOf(n->rb, static_cast<size_t>(extCount), &cells);
            for (int j = 0; j < extCount; ++j)
                if (cells[static_cast<size_t>(j)] &&
                    cells[static_cast<size_t>(j)]->restype != RTVOID)
                    given[static_cast<size_t>(j)] = 1;
        }
        for (int j = 0; j < extCount; ++j)
            if (given[static_cast<size_t>(j)]) {
                if (toBulk[static_cast<size_t>(j)] < 0) return false;
                out->push_back(j);
            }
        return true;
    };
    // The columns some changed row writes.
    auto columnsChanged = [&](const CqOleDbChangedRows& rows, std::vector<int>* out) {
        std::vector<char> given(static_cast<size_t>(extCount), 0);
        for (const CqOleDbChangedRows::Row& row : rows.rows())
            for (std::uint32_t i = 0; i < row.count; ++i)
                given[static_cast<size_t>(rows.columnsOf(row)[i])] = 1;
        for (int j = 0; j < extCount; ++j)
            if (given[static_cast<size_t>(j)]) {
                if (toBulk[static_cast<size_t>(j)] < 0) return false;
                out->push_back(j);
            }
        return true;
    };
    const bool updating = !(job.flags & Engine::eUpdateAppendOnly) && !job.update.empty();
    const bool appending = !(job.flags & Engine::eUpdateExistingOnly) && job.append.count() > 0;
    std::vector<int> updateColumns, insertColumns;
    if ((updating && !columnsChanged(job.update, &updateColumns)) ||
        (appending && !columnsGiven(job.append, &insertColumns)))
        return SetWrite::NotMade;
    if (appending) {
        const std::vector<AppendColumn> appendColumns = appendColumnsOf(job, insertColumns);
        rblist* const head = job.append.getrbl();
        for (rblist* n = head; n; n = n->next == head ? nullptr : n->next) {
            cellsOf(n->rb, static_cast<size_t>(extCount), &cells);
            if (!appendNeedsNoReadBack(appendColumns, cells)) return SetWrite::NotMade;
        }
    }

    auto keyInto = [&](size_t e, std::vector<dbprov::DbValue>* out) {
        const dbprov::DbValue* key = check.keptKey(e, keyCount);
        if (!key) return false;
        for (size_t k : keyOrder)
            out->push_back(key[k]);
        return true;
    };
    auto valuesInto = [&](const std::vector<int>& columns, std::vector<dbprov::DbValue>* out,
                          std::uint64_t* mask) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const resbuf* cell = cells[static_cast<size_t>(columns[i])];
            if (!cell || cell->restype == RTVOID) {
                out->push_back(dbprov::DbValue::null());
                continue;
            }
            std::optional<dbprov::DbValue> v =
                setValueOf(cell, types[static_cast<size_t>(columns[i])]);
            if (!v) return false;
            out->push_back(std::move(*v));
            if (mask) *mask |= std::uint64_t(1) << i;
        }
        return true;
    };
    auto bulkColumns = [&](const std::vector<int>& columns) {
        std::vector<size_t> out;
        for (int j : columns)
            out.push_back(static_cast<size_t>(toBulk[static_cast<size_t>(j)]));
        return out;
    };
    bulk->setStop([](size_t sent) { return Engine::Userbrk(static_cast<int>(sent)); });
    if (job.stillAsRead)
        if (const SetWrite locked = lockRowsToWrite(job, bulk.get()); locked != SetWrite::Written)
            return locked;
    std::string why;
    bool ok = true;
    if (updating) {
        Engine::nUserbrkMsg = "Updating %d rows (%d).";
        Engine::nUserbrkTotal = static_cast<int>(job.update.size());
        const std::vector<CqOleDbChangedRows::Row>& rows = job.update.rows();
        size_t k = 0;
        ok = bulk->update(
            bulkColumns(updateColumns), rows.size(),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t* mask) {
                if (k >= rows.size()) return false;
                const CqOleDbChangedRows::Row& row = rows[k++];
                cells.assign(static_cast<size_t>(extCount), nullptr);
                for (std::uint32_t i = 0; i < row.count; ++i)
                    cells[static_cast<size_t>(job.update.columnsOf(row)[i])] =
                        job.update.cellsOf(row)[i];
                return keyInto(row.position, out) && valuesInto(updateColumns, out, mask);
            },
            &why);
    }
    if (ok && (job.flags & Engine::eUpdateDeleteUnmatched)) {
        std::vector<size_t> gone;
        for (size_t e = 0; e < job.marks.size(); ++e)
            if (job.marks[e]) gone.push_back(e);
        Engine::nUserbrkMsg = "Deleting %d rows (%d).";
        Engine::nUserbrkTotal = static_cast<int>(gone.size());
        size_t at = 0;
        ok = bulk->remove(
            gone.size(),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t*) {
                return at < gone.size() && keyInto(gone[at++], out);
            },
            &why);
    }
    if (ok && appending) {
        Engine::nUserbrkMsg = "Appending %d rows (%d).";
        Engine::nUserbrkTotal = job.append.count();
        rblist* const head = job.append.getrbl();
        rblist* node = head;
        ok = bulk->insert(
            bulkColumns(insertColumns), static_cast<size_t>(job.append.count()),
            [&](std::vector<dbprov::DbValue>* out, std::uint64_t*) {
                if (!node) return false;
                cellsOf(node->rb, static_cast<size_t>(extCount), &cells);
                node = node->next == head ? nullptr : node->next;
                return valuesInto(insertColumns, out, nullptr);
            },
            &why);
    }
    if (!ok) {
        if (lockWaitEnded()) return SetWrite::Failed;   // said by the write
        if (!bulk->stopped()) return SetWrite::NotMade; // rolled back: the rows go one by one
        PrintError("Cancelled.");
        PrintError("Nothing was written: the write was cancelled.");
        return SetWrite::Failed;
    }
    if (!bulk->commit(&why)) {
        if (lockWaitEnded()) return SetWrite::Failed;
        PrintError(("Could not commit the written rows. Nothing was written: " + why).c_str());
        return SetWrite::Failed;
    }
    return SetWrite::Written;
}

// Rows the user deleted that the write kept, Delete Unmatched Rows being off: said on the
// Results page and kept for the end of the write, where the caller shows it again.
void reportKeptRows(int deletedInGrid) {
    Engine::m_strKeptRowsNote = RowsText(long(deletedInGrid)) + " deleted in the grid " +
                                (deletedInGrid == 1 ? "was" : "were") +
                                " kept in the table (Delete Unmatched (Outer) Rows is off).";
    PrintfMessage("%s", Engine::m_strKeptRowsNote.c_str());
}

// The Results lines of a set-based write: those of the write row by row.
void reportSetWrite(const SetWriteJob& job, size_t untouched,
                    const std::vector<const resbuf*>& updatePartners, int marked,
                    const WriteCheck& check) {
    if (!(job.flags & Engine::eUpdateAppendOnly)) {
        const int count =
            static_cast<int>(std::count_if(updatePartners.begin(), updatePartners.end(),
                                           [](const resbuf* p) { return p != nullptr; })) +
            static_cast<int>(untouched);
        PrintfMessage("Updating %s.", RowsText(count).c_str());
        PrintfMessage("%d of %s had changes to write.", static_cast<int>(job.update.size()),
                      RowsText(count).c_str());
    }
    if (job.flags & Engine::eUpdateDeleteUnmatched) {
        PrintfMessage("%s to delete.", RowsText(marked).c_str());
    } else if (check.deletedInGrid > 0 && !(job.flags & Engine::eUpdateAppendOnly)) {
        reportKeptRows(check.deletedInGrid);
    }
    if (!(job.flags & Engine::eUpdateExistingOnly))
        PrintfMessage("%s to append.", RowsText(job.append.count()).c_str());
}

// ---- Reading back the rows written ------------------------------------------------------------
// After a write the grid's rows written (updated or appended) take the cells the table now holds
// for them: values its triggers set, defaults, generated keys, values as the table stores them.
// The grid then shows what is stored, and its record of the read, made from these rows, matches
// the table, so that the next change of such a row is no false conflict. The rows are read by
// their keys where the key is one integer column of SQLite or PostgreSQL, else with the whole
// table. A read that fails leaves the grid's rows as they were written.
void readBackWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                     const QRbl& columns, const std::vector<int>& localKeys,
                     const std::vector<resbuf*>& rows) {
    if (rows.empty() || localKeys.empty() || table.empty()) return;
    const bool caseSensitive = Engine::m_bcompareCaseSensitive;
    std::unordered_map<std::string, resbuf*> byKey;
    std::vector<std::int64_t> integers;
    bool integerKeys = localKeys.size() == 1 && localKeys[0] >= 0;
    for (resbuf* row : rows) {
        std::optional<std::string> key = rowKey(row, localKeys, caseSensitive);
        if (!key) continue;
        byKey.emplace(std::move(*key), row);
        const resbuf* cell = integerKeys ? rbfindnth(row, localKeys[0]) : nullptr;
        if (isIntegerCell(cell) && cell->restype != RTBOOL)
            integers.push_back(integerOf(cell));
        else
            integerKeys = false;
    }
    if (byKey.empty()) return;
    com::ComPtr<IUnknown> rowset;
    bool opened = false;
    if (integerKeys && isSqliteSource(pDs)) {
        const std::string keyColumn = static_cast<std::string>(columns.getatk(localKeys[0]).find(kName));
        for (const std::string& sql : selectsOfKeys(pDs, table, keyColumn, integers)) {
            rowset = nullptr;
            if ((opened = Engine::getQueryRowset(rowset.put(), pSession, sql, false))) break;
        }
    } else if (integerKeys && isPostgresSource(pDs)) {
        opened = Engine::getTableRowsetOfKeys(rowset.put(), pSession, table, integers);
    }
    if (!opened) {
        rowset = nullptr;
        opened = Engine::getTableRowset(rowset.put(), pSession, table, false);
    }
    if (!opened) {
        qOleDbClearError();
        return;
    }
    CqOleDbColumnInfo info(rowset.get(), pSession, table.c_str());
    if (info.count() <= 0) {
        qOleDbClearError();
        return;
    }
    QRbl stored;
    info.GetInfoRbl(&stored);
    stored.reset();
    std::vector<int> toLocal;
    Engine::MatchColumns(&toLocal, stored, columns, 0);
    for (int j = 0; j < stored.count(); ++j)
        if (codeValue(stored.getatk(j), kOrdinal, -1) == 0) toLocal[static_cast<size_t>(j)] = -1;
    std::vector<int> storedKeys;
    for (int k : localKeys) {
        const std::string name = static_cast<std::string>(columns.getatk(k).find(kName));
        int at = -1;
        for (int j = 0; j < stored.count() && at < 0; ++j)
            if (static_cast<std::string>(stored.getatk(j).find(kName)) == name) at = j;
        if (at < 0) {
            qOleDbClearError();
            return;
        }
        storedKeys.push_back(at);
    }
    qOleDbGetTableEach(info, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
        const std::optional<std::string> key = rowKey(row.getrb(), storedKeys, caseSensitive);
        const auto it = key ? byKey.find(*key) : byKey.end();
        if (it == byKey.end()) return;
        int j = 0;
        for (const resbuf* cell = row.getrb(); cell && j < static_cast<int>(toLocal.size());
             cell = cell->rbnext, ++j) {
            const int l = toLocal[static_cast<size_t>(j)];
            if (resbuf* dst = l < 0 ? nullptr : rbfindnth(it->second, l)) rbcopyval(dst, cell, true);
        }
    });
    qOleDbClearError();
}

// Whether the table may store other values than a write gives it: it has triggers of its own,
// or columns the source fills in itself (generated ones). Where that cannot be told it may.
// The triggers are listed whole and matched here, so that no name goes into the statement.
bool tableMayChangeRowsWritten(IUnknown* pDs, IUnknown* pSession, const std::string& table,
                               const QRbl& externalColumns) {
    for (int j = 0; j < externalColumns.count(); ++j) {
        const QRb d = externalColumns.getatk(j);
        if (codeValue(d, kOrdinal, -1) != 0 &&
            !(codeValue(d, kFlags, kWritableFlags) & kWritableFlags))
            return true;
    }
    std::string sql;
    if (isSqliteSource(pDs))
        sql = "SELECT tbl_name FROM sqlite_master WHERE type = 'trigger'";
    else if (isPostgresSource(pDs))
        sql = "SELECT c.relname::text, n.nspname || '.' || c.relname FROM pg_trigger t JOIN "
              "pg_class c "
              "ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT "
              "t.tgisinternal";
    else
        return true;
    com::ComPtr<IUnknown> rowset;
    if (!Engine::getQueryRowset(rowset.put(), pSession, sql, false)) {
        qOleDbClearError();
        return true;
    }
    CqOleDbColumnInfo info(rowset.get(), nullptr, nullptr);
    bool found = false;
    const bool read =
        qOleDbGetTableEach(info, rowset.get(), nullptr, DB_NULL_HCHAPTER, true, [&](QRb& row) {
            for (const resbuf* cell = row.getrb(); cell; cell = cell->rbnext)
                if (rbclass(cell->restype) == RTSTR &&
                    dbprov::equalsIgnoringAsciiCase(rbstring(cell), table))
                    found = true;
        });
    qOleDbClearError();
    return found || !read;
}

// The grid's rows a write updated and appended.
std::vector<resbuf*> rowsWritten(const CqOleDbChangedRows& updated,
                                 const std::vector<const resbuf*>& updatePartners,
                                 const std::vector<const resbuf*>& appendPartners) {
    std::vector<resbuf*> rows;
    rows.reserve(updated.size() + appendPartners.size());
    // The grid's own rows, held as constant while they were compared.
    for (const CqOleDbChangedRows::Row& row : updated.rows())
        if (row.position < updatePartners.size() && updatePartners[row.position])
            rows.push_back(const_cast<resbuf*>(updatePartners[row.position]));
    for (const resbuf* row : appendPartners)
        rows.push_back(const_cast<resbuf*>(row));
    return rows;
}

} // namespace

bool CqVanduOleDbEngine::updateRowset(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                      QRbl* pData, const QRbl& columns, const char* table,
                                      eUpdateFlag flags, const char* keyName, bool bAtStart,
                                      CqOleDbReadSnapshot* pSnapshot) {
    return updateRows(pRowset, pDs, pSession, pData, columns, table, flags, keyName, bAtStart,
                      pSnapshot, nullptr, nullptr);
}

bool CqVanduOleDbEngine::updateRows(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession,
                                    QRbl* pData, const QRbl& columns, const char* table,
                                    eUpdateFlag flags, const char* keyName, bool bAtStart,
                                    CqOleDbReadSnapshot* pSnapshot, const WriteScope* pScope,
                                    WriteTransaction* pTransaction) {
    // The external table's columns first; its rows are read while they are paired.
    CqOleDbColumnInfo external(pRowset, pSession, table);
    if (external.count() < 0) {
        PrintError("Could not retrieve (External) table data.");
        return false;
    }
    QRbl externalColumns;
    external.GetInfoRbl(&externalColumns);
    externalColumns.reset();
    std::vector<int> localKeys;
    std::vector<int> externalKeys;
    if (!chooseKeys(&localKeys, &externalKeys, columns, externalColumns, flags, keyName, false)) {
        const char* kind =
            CqVanduPropDesc::Desc(m_apfdUpdateKey, static_cast<int>(flags & eKeyMask));
        PrintError(("Could not identify key columns (" +
                    std::string(kind && *kind ? kind : "<Automatic>") + ").")
                       .c_str());
        if (!table)
            PrintError("This query's rows cannot be written back: it shows no key of its table, "
                       "so its rows cannot be found in the table. A query can be written back "
                       "only when all its columns come from one table and it shows that table's "
                       "key.");
        return false;
    }
    // Appending everything pairs nothing: the rows are read (a source that cannot give them
    // still fails) and let go.
    // The rows' bookmarks are kept, so that each row written or deleted is the row that was
    // read, whatever other users delete meanwhile (without bookmarks rows are reached by their
    // position in the rowset).
    const bool pairNothing = flags & eUpdateAppendAll;
    // A snapshot that tells which rows the user changed lets a table's write-back read only the
    // table's rows of those rows' keys.
    // The key must be the rowid (INTEGER PRIMARY KEY): only there does SQLite hold every key as
    // an integer, so that the integers asked for find every row the grid read.
    if (!pScope && pSnapshot && table && !pairNothing && localKeys.size() == 1 &&
        externalKeys.size() == 1 && externalKeys[0] >= 0 &&
        (codeValue(externalColumns.getatk(externalKeys[0]), kFlags, 0) & DBCOLUMNFLAGS_ISROWID) &&
        !(flags & (eUpdateDeleteUnmatched | eUpdateCreateTable)) && isSqliteSource(pDs)) {
        if (std::optional<WriteScope> scope =
                narrowedScope(*pData, columns, externalColumns, localKeys, pSnapshot, false)) {
            const std::string keyColumn =
                static_cast<std::string>(externalColumns.getatk(externalKeys[0]).find(kName));
            for (const std::string& sql : selectsOfKeys(pDs, table, keyColumn, scope->keys)) {
                com::ComPtr<IUnknown> narrowed;
                if (getQueryRowset(narrowed.put(), pSession, sql, true, true) &&
                    rowsetWritable(narrowed.get())) {
                    qOleDbClearError(); // a form the source did not take leaves no error behind
                    return updateRows(narrowed.get(), pDs, pSession, pData, columns, table, flags,
                                      keyName, true, pSnapshot, &*scope, pTransaction);
                }
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    // A PostgreSQL table keyed by one integer column reads the rows of the narrowed keys as its
    // own read reads them (over libpq where that read streams).
    if (!pScope && pSnapshot && table && !pairNothing && localKeys.size() == 1 &&
        externalKeys.size() == 1 && externalKeys[0] >= 0 && !(flags & eUpdateCreateTable) &&
        pTransaction && pTransaction->pending() && isPostgresSource(pDs) &&
        pSnapshot->KeylessRows().empty() &&
        isIntegerColumn(static_cast<DBTYPE>(
            codeValue(externalColumns.getatk(externalKeys[0]), colcode::Type, 0)))) {
        if (std::optional<WriteScope> scope =
                narrowedScope(*pData, columns, externalColumns, localKeys, pSnapshot,
                              flags & eUpdateDeleteUnmatched)) {
            std::sort(scope->keys.begin(), scope->keys.end()); // the order the table reads in
            scope->keys.erase(std::unique(scope->keys.begin(), scope->keys.end()),
                              scope->keys.end());
            com::ComPtr<IUnknown> narrowed;
            if (getTableRowsetOfKeys(narrowed.put(), pSession, table, scope->keys) &&
                rowsetWritable(narrowed.get())) {
                qOleDbClearError();
                return updateRows(narrowed.get(), pDs, pSession, pData, columns, table, flags,
                                  keyName, true, pSnapshot, &*scope, pTransaction);
            }
        }
        qOleDbClearError(); // a narrowing that did not fit leaves no error behind
    }
    // Row maps: every row written must be a value chain of its own (a narrowed write-back checks
    // the rows it is narrowed to: a row left out is never written).
    const std::vector<rblist*> localRows = pScope ? pScope->rows : nodesOf(*pData);
    LocalRowNumbers position(localRows);
    if (const auto shared = position.firstShared()) {
        PrintError(printed("Rows %d and %d of the data share one value chain; nothing was "
                           "written.",
                           shared->first + 1, shared->second + 1)
                       .c_str());
        return false;
    }
    position.release();
    std::vector<std::uint64_t> bookmarks;
    bookmarks.reserve(localRows.size()); // one per table row, about as many as the grid's
    const ExternalRows externalRows = [&](const std::function<void(QRb&)>& take) {
        return qOleDbGetTableEach(
            external, pRowset, nullptr, DB_NULL_HCHAPTER, bAtStart,
            [&](QRb& row) {
                if (!pairNothing) take(row);
            },
            &bookmarks);
    };

    CqOleDbChangedRows changedRows; // the grid's cells to write, no row of the table's width
    QRbl append;
    std::vector<const resbuf*> updatePartners;
    std::vector<const resbuf*> appendPartners;
    bool readFailed = false;
    WriteCheck check;
    check.snapshot = pSnapshot;
    check.overwrite = flags & eUpdateOverwriteChanged;
    check.deleteUnmatched = flags & eUpdateDeleteUnmatched;
    check.scope = pScope;
    // A PostgreSQL table reached through libpq may take the changes as set-based statements,
    // which find the rows by the keys the table holds.
    check.keepKeys = pTransaction && pTransaction->pending() && table && !pairNothing &&
                     !externalKeys.empty() && isPostgresSource(pDs);
    if (!alignForUpdate(&changedRows, &updatePartners, &append, &appendPartners, localRows, columns,
                        localKeys, externalRows, &readFailed, externalColumns, externalKeys,
                        pairNothing ? nullptr : &check)) {
        PrintError(readFailed ? "Could not retrieve (External) table data."
                              : "Table data could not be aligned for Update.");
        return false;
    }
    if (pScope) check.deletedInGrid += static_cast<int>(pScope->deletedInGrid);
    if (!pSnapshot && check.anyPaired)
        PrintMessage("Warning: the grid has no record of its rows as they were read, so rows "
                     "changed in the table since then are overwritten. Reload the grid to keep "
                     "other users' changes.",
                     true, false, true);
    if (check.reordered) {
        PrintError("Nothing was written: the table holds its rows in another order than when the "
                   "grid read them, so a write by natural order would pair grid rows with the "
                   "wrong rows of the table. Reload the grid, or choose a key in the Data Link "
                   "dialog.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    // Every conflict is known before the first write: a write with any writes nothing.
    if (flags & eUpdateDeleteUnmatched)
        check.conflicts.insert(check.conflicts.end(), check.keptChanged.begin(),
                               check.keptChanged.end());
    if (!check.keptKeyless.empty()) {
        for (const std::string& line : check.keptKeyless)
            PrintError(line.c_str());
        PrintError("Nothing was written: rows with no value in their key could not be told "
                   "from other rows of the table. Give them a key value, or reload the grid.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    if (!check.conflicts.empty()) {
        if (pTransaction) pTransaction->told();
        return reportConflicts(check.conflicts);
    }
    // Rows paired by their place are the rows read only while the table still holds every row
    // read: after a row was deleted there, each later grid row would overwrite its neighbour.
    if (externalKeys.empty() && check.usable && check.overwrite &&
        updatePartners.size() < pSnapshot->LiveRows()) {
        PrintError("Nothing was written: rows were deleted from the table since the grid read it, "
                   "so a write by natural order would pair grid rows with the wrong rows of the "
                   "table. Reload the grid, or choose a key in the Data Link dialog.");
        if (pTransaction) pTransaction->told();
        return false;
    }
    const std::vector<std::uint64_t>* byBookmark =
        !bookmarks.empty() && bookmarks.size() == updatePartners.size() ? &bookmarks : nullptr;
    // Rows deleted and appended, for the snapshot once the writes are committed.
    constexpr std::uint64_t kGone = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> recorded; // (key, digest or kGone)
    std::vector<std::uint64_t> keylessAppended;
    bool result = true;
    std::vector<bool> marks;
    // The snapshot follows what the table holds once the writes are committed.
    auto recordWritten = [&] {
        if (!check.usable) return;
        // Columns the write added to the table are the record's from now on.
        pSnapshot->AddColumns(check.addedNames);
        const std::vector<int> recordCells = check.recordCells();
        for (const resbuf* local : appendPartners) {
            const size_t at = static_cast<size_t>(position.of(local));
            const std::uint64_t digest = CqOleDbReadSnapshot::RowDigest(local, recordCells);
            if (const auto key = check.keyOf(local, localKeys, at))
                recorded.emplace_back(*key, digest);
            else
                keylessAppended.push_back(digest);
        }
        for (const WriteCheck::Written& row : check.written)
            pSnapshot->SetRow(row.key,
                              row.row ? CqOleDbReadSnapshot::RowDigest(row.row, recordCells)
                                      : row.digest);
        for (const auto& [key, digest] : recorded)
            digest == kGone ? pSnapshot->EraseRow(key) : pSnapshot->SetRow(key, digest);
        for (std::uint64_t digest : keylessAppended)
            pSnapshot->AddKeylessRow(digest);
        for (std::uint64_t digest : check.keylessKeyed)
            pSnapshot->RemoveKeylessRow(digest);
        if (flags & eUpdateDeleteUnmatched)
            for (const auto& [e, digest] : check.keylessGone)
                if (e < marks.size() && marks[e]) pSnapshot->RemoveKeylessRow(digest);
    };

    // The rows to delete, and the user's leave to delete them, before anything is written.
    int marked = 0;
    if (flags & eUpdateDeleteUnmatched) {
        for (size_t e = 0; e < updatePartners.size(); ++e) {
            const bool mark =
                !updatePartners[e] && e < check.deletable.size() && check.deletable[e];
            marks.push_back(mark);
            if (mark) ++marked;
        }
        if (marked > 0 && m_bAskBeforeDeleting) {
            const std::string named = table && *table ? table : queryTableOf(externalColumns);
            const std::string question =
                "Write Data will delete " + RowsText(marked) + " of " +
                (named.empty() ? std::string("the query's table") : named) +
                " that are not in the grid (rows a filter removed count too). Delete them?";
            if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                PrintError("Nothing was written: the rows to delete were kept.");
                if (pTransaction) pTransaction->told();
                return false;
            }
        }
    }
    if (pTransaction && pTransaction->checkOnly) return true;
    // On PostgreSQL each row to change is locked in the write's transaction before it is
    // written (odbc_rowset.cpp, and lockRowsToWrite), and written only while it still holds what
    // the check saw: a change another session made since the check, or committed while this
    // write waited for the row's lock, is a conflict, not overwritten. (A query's rowset checks
    // the locked row against the cells the query showed itself.)
    std::function<bool(size_t, const resbuf*)> rowCheck;
    if (check.usable && !check.overwrite && table && isPostgresSource(pDs))
        rowCheck = [&](size_t e, const resbuf* row) {
            const std::optional<std::uint64_t> key = check.keyOf(row, externalKeys, e);
            const std::optional<std::uint64_t> read = key ? pSnapshot->RowOf(*key) : std::nullopt;
            if (!read || *read == check.externalDigest(row)) return true;
            const resbuf* local = e < updatePartners.size() ? updatePartners[e] : nullptr;
            if (local)
                check.conflict(static_cast<size_t>(position.of(local)),
                               "changed in the table since it was read.",
                               keyLabel(local, localKeys, columns));
            else
                check.conflicts.push_back(
                    "The row of key " +
                    (externalKeys.empty() ? std::to_string(e + 1) : keyText(row, externalKeys)) +
                    ", deleted in the grid, changed in the table since it was read: it was kept.");
            return false;
        };
    // Once committed, the rows written are read back as the table holds them, where it may hold
    // other values than were written.
    auto readBack = [&] {
        if (!pTransaction || !table || (flags & eUpdateAppendAll) || localKeys.empty() ||
            (changedRows.empty() && appendPartners.empty()) ||
            !tableMayChangeRowsWritten(pDs, pSession, table, externalColumns))
            return;
        readBackWritten(pDs, pSession, table, columns, localKeys,
                        rowsWritten(changedRows, updatePartners, appendPartners));
    };
    if (check.keepKeys && pTransaction->pending()) {
        const SetWriteJob job{pSession,
                              table,
                              externalColumns,
                              externalKeys,
                              extToLocalOf(externalColumns, columns),
                              changedRows,
                              marks,
                              append,
                              check,
                              flags,
                              rowCheck};
        switch (writeSetBased(job)) {
        case SetWrite::Failed:
            if (!check.conflicts.empty()) reportConflicts(check.conflicts);
            pTransaction->told();
            return false;
        case SetWrite::Written: {
            reportSetWrite(job, pScope ? pScope->untouched : 0, updatePartners, marked, check);
            if (check.usable)
                for (size_t e = 0; e < marks.size(); ++e)
                    if (marks[e] && check.externalKeyOf[e] != 0)
                        recorded.emplace_back(check.externalKeyOf[e], kGone);
            CqVanduRblUtil::IdleDelete(append);
            readBack();
            recordWritten();
            return true;
        }
        case SetWrite::NotMade:
            qOleDbClearError(); // the rows go one by one, which says what stands in their way
            break;
        }
    }
    if (pTransaction) pTransaction->writing();

    if (!(flags & eUpdateAppendOnly)) {
        // A narrowed write-back counts the rows it left unread as rows without changes.
        const int count =
            static_cast<int>(std::count_if(updatePartners.begin(), updatePartners.end(),
                                           [](const resbuf* p) { return p != nullptr; })) +
            (pScope ? static_cast<int>(pScope->untouched) : 0);
        PrintfMessage("Updating %s.", RowsText(count).c_str());
        nUserbrkMsg = "Updating %d rows (%d).";
        nUserbrkTotal = count;
        CqScreenDWord status;
        int changed = 0;
        bool ok = changedRows.empty() || withBinder(pRowset, false, [&](CqOleDbRowset& b) {
                      b.SetRowCheck(rowCheck);
                      return b.UpdateChangedRows(changedRows, updatePartners.size(), pRowset,
                                                 DB_NULL_HCHAPTER, &Engine::Userbrk, &status,
                                                 &changed, byBookmark);
                  });
        // A failed update is not complete: its errors say where it stopped and why. Within the
        // write's transaction nothing is written before the commit: the line says what the
        // write holds, not that the table has it.
        if (ok) PrintfMessage("%d of %s had changes to write.", changed, RowsText(count).c_str());
        if (!status.IsEmpty(-1)) {
            std::vector<int> numbers;
            for (const CqOleDbChangedRows::Row& row : changedRows.rows()) {
                const size_t at = row.position;
                numbers.push_back(
                    updatePartners[at]
                        ? check.shown(static_cast<size_t>(position.of(updatePartners[at]))) - 1
                        : -1);
            }
            printErrors(
                status,
                [&](int row, int column) {
                    return changedRows.cellAt(static_cast<size_t>(row), column);
                },
                externalColumns, &numbers);
        }
        if (!ok && !check.conflicts.empty()) {
            if (pTransaction) pTransaction->told();
            return reportConflicts(check.conflicts);
        }
        if (!ok) {
            // A refusal that set no error (a rowset that cannot change) has said why already;
            // the clear error would only add the text of success.
            const std::string text = gsqOleDbErrorMessage;
            if (ghrqOleDbError != 0 || !text.empty()) PrintError(ghrqOleDbError, text.c_str());
            return false;
        }
        result = ok;
    }

    if (flags & eUpdateDeleteUnmatched) {
        PrintfMessage("%s to delete.", RowsText(marked).c_str());
        nUserbrkMsg = "Deleting %d rows (%d).";
        nUserbrkTotal = marked;
        if (marked > 0) {
            CqScreenDWord status;
            // A row the table refuses to delete is named by its key: the grid shows it no more.
            const auto nameRow = [&](const QRb& row) {
                return keyLabel(row.getrb(), externalKeys, externalColumns);
            };
            if (!qOleDbDeleteRows(pRowset, marks, &Engine::Userbrk, &status, byBookmark, nameRow,
                                  rowCheck)) {
                if (!check.conflicts.empty()) {
                    if (pTransaction) pTransaction->told();
                    return reportConflicts(check.conflicts);
                }
                // The rows that failed were named by the walk itself.
                PrintError(ghrqOleDbError, "Could not delete (External) rows.");
                return false;
            }
        }
        if (check.usable)
            for (size_t e = 0; e < marks.size(); ++e)
                if (marks[e] && check.externalKeyOf[e] != 0)
                    recorded.emplace_back(check.externalKeyOf[e], kGone);
        result = true;
    } else if (check.deletedInGrid > 0 && !(flags & eUpdateAppendOnly)) {
        reportKeptRows(check.deletedInGrid);
    }

    // The values the source generated for the appended rows go into their local rows once the
    // rows are the table's: at once without a transaction (so that a second write does not
    // append them again), at the commit with one (a rolled-back row has none).
    std::function<void()> takeReadBack;
    if (!(flags & eUpdateExistingOnly)) {
        std::vector<int> generated;
        const int extCount = externalColumns.count();
        for (int j = 0; j < extCount; ++j) {
            const QRb d = externalColumns.getatk(j);
            // The bookmark, auto-increment columns and columns the source fills in itself
            // (generated columns) are read back into the appended rows.
            const long columnFlags = codeValue(d, kFlags, kWritableFlags);
            // So are the key columns, as the source stored them (a CHAR key padded with blanks):
            // the next write then pairs the appended row with its own row instead of appending
            // it again.
            const bool key =
                std::find(externalKeys.begin(), externalKeys.end(), j) != externalKeys.end();
            if (key || codeValue(d, kOrdinal, -1) == 0 ||
                (d.bfind(kAutoIncrement) && static_cast<bool>(d.find(kAutoIncrement))) ||
                !(columnFlags & kWritableFlags))
                generated.push_back(j);
        }
        PrintfMessage("%s to append.", RowsText(append.count()).c_str());
        nUserbrkMsg = "Appending %d rows (%d).";
        nUserbrkTotal = append.count();
        CqScreenDWord status;
        auto readBack = std::make_shared<QRbl>();
        bool anyDefault = false;
        for (int j = 0; j < extCount && !anyDefault; ++j)
            anyDefault = externalColumns.getatk(j).bfind(colcode::DefaultValue);
        const bool readBackWanted = !generated.empty() || anyDefault;
        const bool ok = qOleDbAppendTable(pRowset, append, &Engine::Userbrk, &status,
                                          readBackWanted ? readBack.get() : nullptr);
        // So do the defaults the source put where the local row had no value, so that the next
        // write does not take those cells for values the user cleared.
        if (readBackWanted) {
            std::vector<int> extToLocal;
            MatchColumns(&extToLocal, externalColumns, columns, 0);
            std::vector<bool> isGenerated(static_cast<size_t>(extCount), false);
            for (int g : generated)
                isGenerated[static_cast<size_t>(g)] = true;
            takeReadBack = [readBack, extToLocal, isGenerated, extCount,
                            partners = appendPartners] {
                size_t i = 0;
                for (rblist* back : nodesOf(*readBack)) {
                    if (i >= partners.size()) break;
                    resbuf* local = const_cast<resbuf*>(partners[i++]);
                    for (int j = 0; j < extCount; ++j) {
                        const int l = extToLocal[j];
                        if (l < 0) continue;
                        resbuf* dst = rbfindnth(local, l);
                        const resbuf* src = rbfindnth(back->rb, j);
                        if (dst && src &&
                            (isGenerated[static_cast<size_t>(j)] || dst->restype == RTVOID))
                            rbcopyval(dst, src, true);
                    }
                }
            };
            if (!pTransaction || !pTransaction->active()) {
                takeReadBack();
                takeReadBack = nullptr;
            }
        }
        if (!ok) {
            std::vector<int> numbers;
            for (const resbuf* p : appendPartners)
                numbers.push_back(check.shown(static_cast<size_t>(position.of(p))) - 1);
            PrintError(ghrqOleDbError, "Could not Append row.");
            printErrors(status, append, externalColumns, &numbers);
            return false;
        }
        CqVanduRblUtil::IdleDelete(append);
        result = true;
    }
    if (!(result && commitWrites(pRowset))) return false;
    if (pTransaction && !pTransaction->commit()) return false;
    if (takeReadBack) takeReadBack();
    readBack();
    recordWritten();
    return true;
}

namespace {

// Whether the source's transactions hold schema changes, so that a rolled-back write takes back
// the columns and indexes it added: SQLite's and PostgreSQL's do; of other sources it is not
// known, and their schema changes wait until the rows were checked.
bool schemaChangesRollBack(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    if (!name) return qOleDbProvider::m_bpexSqlite;
    return name->find("sqlite") != std::string::npos || name->find("postgres") != std::string::npos;
}

// The columns the grid read that another user dropped from the table since: the grid would add
// them back (with no values in the other rows) and write its cells into them. Unless the grid's
// rows are to be written whatever the table holds, that is refused before anything is changed.
// True when no such column exists, or the table does not (it is made by the write).
bool readColumnsStillThere(IUnknown* session, const std::string& table, const QRbl& columns,
                           const CqOleDbReadSnapshot* pSnapshot, Engine::eUpdateFlag flags) {
    if (!pSnapshot || (flags & (Engine::eUpdateOverwriteChanged | Engine::eUpdateCreateTable)))
        return true;
    com::ComPtr<IUnknown> rowset;
    const bool opened = Engine::getTableRowset(rowset.put(), session, table, false);
    qOleDbClearError(); // a table that is not there yet is made by the write
    if (!opened) return true;
    CqOleDbColumnInfo info(rowset.get(), session, table.c_str());
    if (info.count() <= 0) return true;
    QRbl external;
    info.GetInfoRbl(&external);
    external.reset();
    std::vector<std::string> dropped;
    for (const std::string& name : pSnapshot->ColumnNames()) {
        bool inTable = false;
        for (int j = 0; j < external.count() && !inTable; ++j)
            inTable = static_cast<std::string>(external.getatk(j).find(kName)) == name;
        bool inGrid = false;
        for (int j = 0; j < columns.count() && !inGrid; ++j)
            inGrid = static_cast<std::string>(columns.getatk(j).find(kName)) == name;
        if (!inTable && inGrid) dropped.push_back(name);
    }
    if (dropped.empty()) return true;
    for (const std::string& name : dropped)
        PrintError(("The column \"" + name +
                    "\" the grid read was dropped from the table since it was read.")
                       .c_str());
    PrintError("Nothing was written: Write Data would add the dropped columns back. Reload the "
               "grid to see the table's columns, or check Overwrite Rows Changed in the Table "
               "(Update - Advanced) to write the grid's.");
    return false;
}

} // namespace

void qOleDbBeforeSchemaChange() {
    CqVanduOleDbEngine::WriteTransaction::startPending();
}

bool CqVanduOleDbEngine::writeInTransaction(
    IUnknown* pDs, QRbl* pData, const QRbl& columns, const char* table, eUpdateFlag flags,
    const char* keyName, CqOleDbReadSnapshot* pSnapshot,
    const std::function<bool(IUnknown*, IUnknown**)>& openRowset,
    const std::function<bool()>& shapeTable) {
    qOleDbClearError();
    g_writeCancelled = false;
    m_strKeptRowsNote.clear();
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    // A statement of the write that waits for a lock another session holds answers Esc, and
    // waits no longer than the limit (nor do other automation clients, whose calls wait
    // behind the write).
    const dbprov::odbc::WriteLockWait lockWait(
        session.get(), lockWaitSeconds(), [told = false]() mutable {
            if (!told)
                PrintMessage("Waiting for the server (Esc cancels the write).", true, false, false);
            told = true;
            if (!qwndusercanceled()) return false;
            g_writeCancelled = true;
            return true;
        });
    g_lockWait = &lockWait;
    struct Forget {
        ~Forget() { g_lockWait = nullptr; }
    } forget;
    WriteTransaction transaction(session.get(), isPostgresSource(pDs));
    auto writeRows = [&] {
        com::ComPtr<IUnknown> rowset;
        if (!openRowset(session.get(), rowset.put())) return false;
        // The source's case rule holds for this write-back only, so that it does not carry over
        // to the next write into a source that compares without case.
        const bool agentCase = m_bcompareCaseSensitive;
        if (sourceComparesWithCase(pDs)) m_bcompareCaseSensitive = true;
        const bool written = updateRows(rowset.get(), pDs, session.get(), pData, columns, table,
                                        flags, keyName, true, pSnapshot, nullptr, &transaction);
        m_bcompareCaseSensitive = agentCase;
        return written;
    };
    bool ok = true;
    if (shapeTable) {
        ok = readColumnsStillThere(session.get(), table ? table : "", columns, pSnapshot, flags);
        if (ok && (transaction.active() || transaction.pending()) && schemaChangesRollBack(pDs)) {
            ok = shapeTable();
        } else if (ok) {
            // The rows are checked against the table as it is; the table is changed only when
            // nothing stands in the way of the write.
            bool exists = true;
            {
                com::ComPtr<IUnknown> probe;
                exists = getTableRowset(probe.put(), session.get(), table ? table : "", false);
                qOleDbClearError();
            }
            if (exists) {
                transaction.checkOnly = true;
                ok = writeRows();
                transaction.checkOnly = false;
            }
            if (ok) {
                transaction.restart();
                ok = shapeTable();
                transaction.restart();
            }
        }
    }
    ok = ok && writeRows();
    if (!ok && lockWaitEnded()) {
        transaction.told();
        PrintError(lockWait.timedOut()
                       ? printed("The write waited %d s for a lock another session holds. "
                                 "Nothing was written.",
                                 lockWait.seconds())
                             .c_str()
                       : "Nothing was written: the write was cancelled.");
    }
    if (!ok) transaction.fail();
    return ok;
}

bool CqVanduOleDbEngine::UpdateTable(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                                     const std::string& table, eUpdateFlag flags,
                                     const char* keyName, qOleDbUserbrkFn, int,
                                     CqOleDbReadSnapshot* pSnapshot,
                                     const std::function<bool()>& shapeTable) {
    return writeInTransaction(
        pDs, pData, columns, table.c_str(), flags, keyName, pSnapshot,
        [&](IUnknown* session, IUnknown** rowset) {
            return getTableRowset(rowset, session, table, true);
        },
        shapeTable);
}

bool CqVanduOleDbEngine::UpdateQuery(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                                     const std::string& query, eUpdateFlag flags, qOleDbUserbrkFn,
                                     int, CqOleDbReadSnapshot* pSnapshot) {
    return writeInTransaction(pDs, pData, columns, nullptr, flags, nullptr, pSnapshot,
                              [&](IUnknown* session, IUnknown** rowset) {
                                  return getQueryRowset(rowset, session, query, true);
                              });
}

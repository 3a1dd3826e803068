// RowsetBase, walking: the default source operations, the in-memory source, rowset properties,
// the row keys that keep the order stable across restarts, and row handles. Accessors and reading
// are in rowset_access.cpp, column information in rowset_columns.cpp, writes in
// rowset_change.cpp.
#include "platform/dbprov/rowset_base.h"

#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/rowset_detail.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace dbprov {

using namespace detail;

std::string describeKey(const std::vector<std::string>& names, const RowKey& key) {
    std::string text;
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (k) text += ", ";
        if (k < names.size()) text += names[k] + " ";
        const DbValue& v = key[k];
        char buffer[32];
        switch (v.kind) {
        case DbValue::Kind::Null:
            text += "NULL";
            break;
        case DbValue::Kind::Integer:
            text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v.integer).ptr);
            break;
        case DbValue::Kind::Real:
            text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v.real).ptr);
            break;
        case DbValue::Kind::Text:
            text += v.bytes;
            break;
        case DbValue::Kind::Blob:
            text += "(" + std::to_string(v.bytes.size()) + " bytes)";
            break;
        }
    }
    return text;
}

RowSource::~RowSource() = default;

HRESULT RowSource::fetch(const RowKey&, SourceRow*) {
    return E_NOTIMPL;
}

HRESULT RowSource::probe(const RowKey& key) {
    SourceRow row;
    return fetch(key, &row);
}

WriteOutcome RowSource::update(SourceRow&, const std::vector<CellWrite>&) {
    return {DB_E_NOTSUPPORTED, {}, DBSTATUS_E_PERMISSIONDENIED};
}

WriteOutcome RowSource::remove(const SourceRow&) {
    return {DB_E_NOTSUPPORTED, {}, DBSTATUS_E_PERMISSIONDENIED};
}

WriteOutcome RowSource::insert(const std::vector<CellWrite>&, SourceRow*) {
    return {DB_E_NOTSUPPORTED, {}, DBSTATUS_E_PERMISSIONDENIED};
}

HRESULT RowSource::referencedRowset(DBORDINAL, REFIID, IUnknown**) {
    return DB_E_NOTAREFERENCECOLUMN;
}

bool RowSource::chapterRows(HCHAPTER, std::size_t*, std::size_t*) {
    return false;
}

namespace {

// The values as one text that tells kinds and lengths apart.
void appendValues(const std::vector<DbValue>& values, std::string* out) {
    for (const DbValue& v : values) {
        out->push_back(char('0' + int(v.kind)));
        switch (v.kind) {
        case DbValue::Kind::Integer:
            out->append(reinterpret_cast<const char*>(&v.integer), sizeof v.integer);
            break;
        case DbValue::Kind::Real:
            out->append(reinterpret_cast<const char*>(&v.real), sizeof v.real);
            break;
        case DbValue::Kind::Text:
        case DbValue::Kind::Blob: {
            const std::uint64_t size = v.bytes.size();
            out->append(reinterpret_cast<const char*>(&size), sizeof size);
            out->append(v.bytes);
            break;
        }
        case DbValue::Kind::Null:
            break;
        }
    }
}

std::string keyText(const RowKey& key) {
    std::string text;
    appendValues(key, &text);
    return text;
}

std::uint64_t digest(const std::vector<DbValue>& cells) {
    std::string text;
    appendValues(cells, &text);
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

void ShownRows::remember(const RowKey& key, const std::vector<DbValue>& cells) {
    const std::uint64_t d = digest(cells);
    auto [it, added] = m_rows.try_emplace(keyText(key), Shown{d, false});
    if (!added && it->second.digest != d) it->second.twice = true;
}

bool ShownRows::matches(const RowKey& key, const std::vector<DbValue>& cells) const {
    auto it = m_rows.find(keyText(key));
    return it == m_rows.end() || (!it->second.twice && it->second.digest == digest(cells));
}

void ShownRows::forget(const RowKey& key) {
    m_rows.erase(keyText(key));
}

std::string ShownRows::RefusalText(const std::string& table) {
    return "The query showed other values than the row of its key holds in " + table +
           "; the row is not written.";
}

WriteOutcome ShownRows::checkWrite(RowSource& source, const RowKey& key,
                                   const ProviderName& provider, const std::string& table) const {
    SourceRow stored;
    const HRESULT hr = source.fetch(key, &stored);
    if (FAILED(hr)) return {hr, {}, DBSTATUS_E_UNAVAILABLE};
    if (hr == S_OK && !matches(key, stored.cells))
        return {postProviderError(provider, DB_E_INTEGRITYVIOLATION, IRowsetChange::iid,
                                  RefusalText(table)),
                {},
                DBSTATUS_E_INTEGRITYVIOLATION};
    return {};
}

MemoryRowSource::MemoryRowSource(std::vector<ColumnDesc> columns,
                                 std::vector<std::vector<DbValue>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

HRESULT MemoryRowSource::next(SourceRow* row) {
    if (m_next >= m_rows.size()) return DB_S_ENDOFROWSET;
    row->cells = m_rows[m_next];
    row->key = {DbValue::fromInteger(static_cast<std::int64_t>(m_next))};
    ++m_next;
    return S_OK;
}

HRESULT MemoryRowSource::fetch(const RowKey& key, SourceRow* row) {
    if (key.size() != 1) return S_FALSE;
    auto at = static_cast<std::size_t>(key[0].integer);
    if (at >= m_rows.size()) return S_FALSE;
    row->cells = m_rows[at];
    row->key = key;
    return S_OK;
}

RowsetBase::RowsetBase(std::unique_ptr<RowSource> source, com::ComPtr<IUnknown> creator,
                       RowsetOptions options)
    : m_source(std::move(source)), m_creator(std::move(creator)), m_options(options) {
    defineRowsetProperties(m_properties, m_options.columnsRowset);
}

RowsetBase::~RowsetBase() {
    m_source->endWrites();
}

void defineRowsetProperties(PropertyStore& store, bool columnsRowset) {
    const DBPROPFLAGS ro = DBPROPFLAGS_ROWSET | DBPROPFLAGS_READ;
    const DBPROPFLAGS rw = ro | DBPROPFLAGS_WRITE;
    auto def = [&](DBPROPID id, VARTYPE vt, DBPROPFLAGS f, const char* text, com::Variant v) {
        store.define({DBPROPSET_ROWSET, id, vt, f, text, std::move(v)});
    };
    def(DBPROP_IAccessor, VT_BOOL, ro, "IAccessor", com::Variant(true));
    def(DBPROP_IColumnsInfo, VT_BOOL, ro, "IColumnsInfo", com::Variant(true));
    def(DBPROP_IRowset, VT_BOOL, ro, "IRowset", com::Variant(true));
    def(DBPROP_IRowsetInfo, VT_BOOL, ro, "IRowsetInfo", com::Variant(true));
    def(DBPROP_IColumnsRowset, VT_BOOL, rw, "IColumnsRowset", com::Variant(columnsRowset));
    def(DBPROP_IRowsetChange, VT_BOOL, rw, "IRowsetChange", com::Variant(false));
    def(DBPROP_UPDATABILITY, VT_I4, rw, "Updatability", com::Variant(std::int32_t{0}));
    def(DBPROP_SERVERDATAONINSERT, VT_BOOL, rw, "Server Data on Insert", com::Variant(true));
    def(DBPROP_BOOKMARKS, VT_BOOL, rw, "Use Bookmarks", com::Variant(false));
    def(DBPROP_CANHOLDROWS, VT_BOOL, rw, "Hold Rows", com::Variant(true));
    def(DBPROP_CANFETCHBACKWARDS, VT_BOOL, rw, "Fetch Backwards", com::Variant(false));
    def(DBPROP_CANSCROLLBACKWARDS, VT_BOOL, rw, "Scroll Backwards", com::Variant(false));
    def(DBPROP_REMOVEDELETED, VT_BOOL, rw, "Remove Deleted Rows", com::Variant(true));
    def(DBPROP_OWNINSERT, VT_BOOL, rw, "Own Inserts Visible", com::Variant(true));
    def(DBPROP_OWNUPDATEDELETE, VT_BOOL, rw, "Own Changes Visible", com::Variant(true));
    def(DBPROP_QUICKRESTART, VT_BOOL, rw, "Fast Restart", com::Variant(true));
    def(DBPROP_KV_ROWSOFTHEIRKEYS, VT_BOOL, rw, "Rows of Their Keys", com::Variant(false));
    def(DBPROP_KV_FIRSTPASSKEYS, VT_BSTR, rw, "First Pass Keys", com::Variant::fromUtf8(""));
}

namespace {

// The keys of DBPROP_KV_FIRSTPASSKEYS: decimal integers separated by commas; nothing for any
// other text.
std::optional<std::vector<std::int64_t>> keysOfList(std::u16string_view text) {
    std::vector<std::int64_t> keys;
    const std::string list = com::Utf16ToUtf8(text);
    const char* p = list.data();
    const char* const end = p + list.size();
    while (p < end) {
        std::int64_t key = 0;
        const auto [next, ec] = std::from_chars(p, end, key);
        if (ec != std::errc() || (next != end && *next != ',')) return std::nullopt;
        keys.push_back(key);
        p = next == end ? end : next + 1;
        if (next != end && p == end) return std::nullopt; // a trailing comma
    }
    return keys;
}

} // namespace

bool RowsetBase::enableChange() {
    const std::int32_t can = m_source->updatability();
    if (!can || !m_source->hasKeys()) return false;
    m_changeEnabled = true;
    m_properties.assign(DBPROPSET_ROWSET, DBPROP_IRowsetChange, com::Variant(true));
    m_properties.assign(DBPROPSET_ROWSET, DBPROP_UPDATABILITY, com::Variant(can));
    return true;
}

HRESULT RowsetBase::applyProperties(ULONG cSets, DBPROPSET sets[]) {
    if (cSets && !sets) return E_INVALIDARG;
    const std::int32_t can = m_source->hasKeys() ? m_source->updatability() : 0;
    bool anyFailed = false, requiredFailed = false, anyAsked = false;
    std::optional<std::int32_t> askedUpdatability;
    bool askedChange = false;
    for (ULONG s = 0; s < cSets; ++s) {
        for (ULONG p = 0; p < sets[s].cProperties; ++p) {
            DBPROP& prop = sets[s].rgProperties[p];
            anyAsked = true;
            prop.dwStatus = DBPROPSTATUS_OK;
            const bool required = prop.dwOptions == DBPROPOPTIONS_REQUIRED;
            auto refuse = [&](DBPROPSTATUS status) {
                prop.dwStatus = status;
                anyFailed = true;
                if (required) requiredFailed = true;
            };
            if (sets[s].guidPropertySet != DBPROPSET_ROWSET ||
                !m_properties.value(DBPROPSET_ROWSET, prop.dwPropertyID)) {
                refuse(DBPROPSTATUS_NOTSUPPORTED);
                continue;
            }
            if (prop.vValue.vt == VT_EMPTY) continue; // the default
            const DBPROPID id = prop.dwPropertyID;
            if (id == DBPROP_KV_FIRSTPASSKEYS) {
                std::optional<std::vector<std::int64_t>> keys;
                if (prop.vValue.vt != VT_BSTR ||
                    !(keys = keysOfList(com::BstrView(prop.vValue.bstrVal)))) {
                    refuse(DBPROPSTATUS_BADVALUE);
                } else if (!m_firstPass || m_slots.size() != 0 ||
                           !m_source->readFirstPassOfKeys(std::move(*keys))) {
                    refuse(DBPROPSTATUS_NOTSETTABLE);
                } else {
                    m_properties.assign(DBPROPSET_ROWSET, id, com::Variant(prop.vValue));
                }
                continue;
            }
            if (id == DBPROP_UPDATABILITY) {
                com::Variant v;
                if (FAILED(VariantChangeType(&v, &prop.vValue, 0, VT_I4))) {
                    refuse(DBPROPSTATUS_BADVALUE);
                    continue;
                }
                if ((v.lVal & ~can) != 0) {
                    refuse(DBPROPSTATUS_NOTSETTABLE);
                    continue;
                }
                askedUpdatability = v.lVal;
                continue;
            }
            if (prop.vValue.vt != VT_BOOL) {
                refuse(DBPROPSTATUS_BADVALUE);
                continue;
            }
            const bool want = prop.vValue.boolVal != VARIANT_FALSE;
            const com::Variant* current = m_properties.value(DBPROPSET_ROWSET, id);
            const bool now = current->boolVal != VARIANT_FALSE;
            if (id == DBPROP_IRowsetChange) {
                if (want && !can) {
                    refuse(DBPROPSTATUS_NOTSETTABLE);
                    continue;
                }
                askedChange = want;
            } else if (id == DBPROP_IColumnsRowset) {
                if (want && !m_options.columnsRowset) refuse(DBPROPSTATUS_NOTSETTABLE);
            } else if (id == DBPROP_SERVERDATAONINSERT) {
                m_properties.assign(DBPROPSET_ROWSET, id, com::Variant(want));
            } else if (id == DBPROP_KV_ROWSOFTHEIRKEYS) {
                m_properties.assign(DBPROPSET_ROWSET, id, com::Variant(want));
                if (want) m_source->rowsAreTheRowsOfTheirKeys();
                m_rowsAsRead = want;
            } else if (want != now) {
                refuse(DBPROPSTATUS_NOTSETTABLE);
            }
        }
    }
    if (askedChange || (askedUpdatability && *askedUpdatability)) {
        if (can) {
            if (!m_changeEnabled) m_source->changesEnabled();
            m_changeEnabled = true;
            m_properties.assign(DBPROPSET_ROWSET, DBPROP_IRowsetChange, com::Variant(true));
            m_properties.assign(DBPROPSET_ROWSET, DBPROP_UPDATABILITY,
                                com::Variant(askedUpdatability ? *askedUpdatability : can));
        }
    }
    if (!anyAsked || !anyFailed) return S_OK;
    return requiredFailed ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::QueryInterface(REFIID riid, void** ppv) {
    if ((riid == IRowsetChange::iid && !m_changeEnabled) ||
        (riid == IColumnsRowset::iid && !m_options.columnsRowset)) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

std::int32_t RowsetBase::updatability() const {
    if (!m_changeEnabled) return 0;
    const com::Variant* v = m_properties.value(DBPROPSET_ROWSET, DBPROP_UPDATABILITY);
    return v ? v->lVal : 0;
}

std::optional<std::size_t> RowsetBase::columnIndexOfOrdinal(DBORDINAL ordinal) const {
    const auto& cols = m_source->columns();
    // Columns are numbered from 1 in order; look up directly and fall back to a search.
    if (ordinal >= 1 && ordinal <= cols.size() && cols[ordinal - 1].ordinal == ordinal)
        return ordinal - 1;
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].ordinal == ordinal) return i;
    return std::nullopt;
}

// ---- Walking ----------------------------------------------------------------------------------

void RowsetBase::KeySet::push(const RowKey& key, std::vector<DbValue> cells) {
    if (m_integers && !isInteger(key)) generalise();
    if (m_integers)
        m_ints.push_back(key[0].integer);
    else
        m_keys.push_back(key);
    m_deleted.push_back(false);
    if (!cells.empty()) {
        m_cells.resize(m_deleted.size());
        m_cells.back() = std::move(cells);
    }
}

RowKey RowsetBase::KeySet::key(std::size_t i) const {
    if (m_integers) return {DbValue::fromInteger(m_ints[i])};
    return m_keys[i];
}

void RowsetBase::KeySet::keyInto(std::size_t i, RowKey* out) const {
    if (!m_integers) {
        *out = m_keys[i];
        return;
    }
    out->resize(1);
    (*out)[0].kind = DbValue::Kind::Integer;
    (*out)[0].integer = m_ints[i];
    (*out)[0].bytes.clear();
}

void RowsetBase::KeySet::setKey(std::size_t i, const RowKey& key) {
    if (m_integers && !isInteger(key)) generalise();
    if (m_integers)
        m_ints[i] = key[0].integer;
    else
        m_keys[i] = key;
}

void RowsetBase::KeySet::generalise() {
    m_integers = false;
    m_keys.reserve(m_ints.size());
    for (std::int64_t v : m_ints)
        m_keys.push_back({DbValue::fromInteger(v)});
    m_ints = {};
}

HRESULT RowsetBase::fetchOne(SourceRow* row, std::size_t* slot, bool cells) {
    if (m_firstPass) {
        HRESULT hr = m_source->next(row);
        if (hr == S_OK) {
            m_slots.push(row->key, m_source->hasKeys() && !m_rowsAsRead ? std::vector<DbValue>()
                                                                        : row->cells);
            *slot = m_slots.size() - 1;
            m_cursor = m_slots.size();
            return S_OK;
        }
        if (hr != DB_S_ENDOFROWSET) return hr;
        m_firstPass = false;
        m_source->firstPassDone();
        m_cursor = m_slots.size();
        return DB_S_ENDOFROWSET;
    }
    while (m_cursor < m_slots.size()) {
        std::size_t at = m_cursor++;
        if (m_slots.deleted(at)) continue;
        if (!m_source->hasKeys()) {
            row->cells = m_slots.cells(at);
            *slot = at;
            return S_OK;
        }
        m_slots.keyInto(at, &m_key);
        row->key.clear();
        HRESULT hr = cells ? m_source->fetch(m_key, row) : m_source->probe(m_key);
        if (hr == S_FALSE) continue; // deleted by someone else
        if (FAILED(hr)) {
            --m_cursor;
            return hr;
        }
        // A source may find the row under another key than the one it was read by.
        if (cells && !row->key.empty() && row->key != m_key) m_slots.setKey(at, row->key);
        *slot = at;
        return S_OK;
    }
    return DB_S_ENDOFROWSET;
}

// Reads the rest of the first pass (keys, or rows for sources without keys) without moving the
// position, so that the source's statement is done before anything is written or restarted.
HRESULT RowsetBase::finishFirstPass() {
    if (!m_firstPass) return S_OK;
    const std::size_t cursor = m_cursor;
    SourceRow row;
    std::size_t slot = 0;
    HRESULT hr = S_OK;
    while ((hr = fetchOne(&row, &slot)) == S_OK) {
    }
    m_cursor = cursor;
    return hr == DB_S_ENDOFROWSET ? S_OK : hr;
}

HROW RowsetBase::hold(SourceRow&& row, std::size_t slot) {
    HROW h = m_nextRow++;
    m_rows.push_back(HeldRow{h, std::move(row.cells), slot, 1});
    return h;
}

RowsetBase::HeldRow* RowsetBase::findRow(HROW h) {
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), h,
                               [](const HeldRow& r, HROW v) { return r.handle < v; });
    return it != m_rows.end() && it->handle == h ? &*it : nullptr;
}

void RowsetBase::dropRow(HROW h) {
    HeldRow* row = findRow(h);
    if (!row) return;
    if (m_spare.size() < 16) m_spare.push_back(std::move(row->cells));
    m_rows.erase(m_rows.begin() + (row - m_rows.data()));
}

HRESULT RowsetBase::GetNextRows(HCHAPTER hChapter, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                                DBCOUNTITEM* pcRowsObtained, HROW** prghRows) {
    if (!pcRowsObtained || !prghRows) return E_INVALIDARG;
    *pcRowsObtained = 0;
    if (hChapter != DB_NULL_HCHAPTER)
        return nextRowsOfChapter(hChapter, lRowsOffset, cRows, pcRowsObtained, prghRows);
    if (lRowsOffset < 0) return DB_E_CANTSCROLLBACKWARDS;
    if (cRows < 0) return DB_E_CANTFETCHBACKWARDS;
    if (cRows == 0) return S_OK;
    // One row object serves every fetch: its key keeps its memory, its cells come from the
    // released rows.
    SourceRow& row = m_walk;
    if (row.cells.capacity() == 0 && !m_spare.empty()) {
        row.cells = std::move(m_spare.back());
        m_spare.pop_back();
    }
    std::size_t slot = 0;
    for (DBROWOFFSET skipped = 0; skipped < lRowsOffset; ++skipped) {
        HRESULT hr = fetchOne(&row, &slot, false);
        if (hr != S_OK) return hr;
    }
    // Into the caller's array when there is one, else into memory handed out at the end.
    HROW* out = *prghRows;
    std::vector<HROW> grown;
    DBCOUNTITEM n = 0;
    HRESULT hr = S_OK;
    while (n < static_cast<DBCOUNTITEM>(cRows)) {
        hr = fetchOne(&row, &slot);
        if (hr != S_OK) break;
        HROW h = hold(std::move(row), slot);
        if (out)
            out[n] = h;
        else
            grown.push_back(h);
        ++n;
        if (!m_spare.empty()) {
            row.cells = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    auto dropAll = [&] {
        for (DBCOUNTITEM i = 0; i < n; ++i)
            dropRow(out ? out[i] : grown[i]);
    };
    if (FAILED(hr)) {
        dropAll();
        return hr;
    }
    if (!out && n) {
        *prghRows = taskArray<HROW>(n);
        if (!*prghRows) {
            dropAll();
            return E_OUTOFMEMORY;
        }
        std::memcpy(*prghRows, grown.data(), n * sizeof(HROW));
    }
    *pcRowsObtained = n;
    return n < static_cast<DBCOUNTITEM>(cRows) ? DB_S_ENDOFROWSET : S_OK;
}

HRESULT RowsetBase::RestartPosition(HCHAPTER hChapter) {
    if (hChapter != DB_NULL_HCHAPTER) return restartChapter(hChapter);
    HRESULT hr = finishFirstPass();
    if (FAILED(hr)) return hr;
    hr = m_source->endWrites();
    if (FAILED(hr)) return hr;
    m_cursor = 0;
    return S_OK;
}

HRESULT RowsetBase::AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                               DBROWSTATUS rgRowStatus[]) {
    if (cRows && !rghRows) return E_INVALIDARG;
    DBCOUNTITEM bad = 0;
    for (DBCOUNTITEM i = 0; i < cRows; ++i) {
        HeldRow* row = findRow(rghRows[i]);
        const bool ok = row != nullptr;
        if (ok)
            ++row->refs;
        else
            ++bad;
        if (rgRefCounts) rgRefCounts[i] = ok ? row->refs : 0;
        if (rgRowStatus) rgRowStatus[i] = ok ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
    }
    if (!bad) return S_OK;
    return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS[],
                                DBREFCOUNT rgRefCounts[], DBROWSTATUS rgRowStatus[]) {
    if (cRows && !rghRows) return E_INVALIDARG;
    DBCOUNTITEM bad = 0;
    for (DBCOUNTITEM i = 0; i < cRows; ++i) {
        HeldRow* row = findRow(rghRows[i]);
        const bool known = row != nullptr;
        DBREFCOUNT left = 0;
        if (!known) {
            ++bad;
        } else {
            left = --row->refs;
            if (left == 0) dropRow(rghRows[i]);
        }
        if (rgRefCounts) rgRefCounts[i] = left;
        if (rgRowStatus) rgRowStatus[i] = known ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
    }
    if (!bad) return S_OK;
    return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

} // namespace dbprov

// RowsetBase, accessors and reading: binding validation, accessor handles, GetData, which
// converts each held cell into the consumer's buffer with its length and status, and
// GetRowsByBookmark, which reads rows again by the bookmarks GetData gave for them.
#include "platform/dbprov/rowset_base.h"

#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/rowset_detail.h"

#include <algorithm>
#include <cstring>

namespace dbprov {

using namespace detail;

HRESULT RowsetBase::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM cBindings,
                                   const DBBINDING rgBindings[], DBLENGTH, HACCESSOR* phAccessor,
                                   DBBINDSTATUS rgStatus[]) {
    if (!phAccessor || (cBindings && !rgBindings)) return E_INVALIDARG;
    *phAccessor = DB_NULL_HACCESSOR;
    if (flags & DBACCESSOR_PASSBYREF) return DB_E_BYREFACCESSORNOTSUPPORTED;
    if (!(flags & DBACCESSOR_ROWDATA) || (flags & DBACCESSOR_PARAMETERDATA))
        return DB_E_BADACCESSORFLAGS;
    const auto& cols = m_source->columns();
    bool anyBad = false;
    for (DBCOUNTITEM i = 0; i < cBindings; ++i) {
        const DBBINDING& b = rgBindings[i];
        DBBINDSTATUS status = DBBINDSTATUS_OK;
        auto col = columnIndexOfOrdinal(b.iOrdinal);
        const DBPART parts = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        if (b.iOrdinal == IRowsetLocate::kBookmarkOrdinal) {
            if (b.wType != DBTYPE_UI8 || !(b.dwPart & DBPART_VALUE) || (b.dwPart & ~parts))
                status = DBBINDSTATUS_BADBINDINFO;
        } else if (!col) {
            status = DBBINDSTATUS_BADORDINAL;
        } else if (!(b.dwPart & parts) || (b.dwPart & ~parts) ||
                   b.dwMemOwner != DBMEMOWNER_CLIENTOWNED || b.eParamIO != DBPARAMIO_NOTPARAM) {
            status = DBBINDSTATUS_BADBINDINFO;
        } else if ((b.dwPart & DBPART_VALUE) && !isConversionSupported(cols[*col].type, b.wType)) {
            status = DBBINDSTATUS_UNSUPPORTEDCONVERSION;
        }
        if (rgStatus) rgStatus[i] = status;
        if (status != DBBINDSTATUS_OK) anyBad = true;
    }
    if (anyBad) return DB_E_ERRORSOCCURRED;
    HACCESSOR h = m_nextAccessor++;
    Accessor a{flags, std::vector<DBBINDING>(rgBindings, rgBindings + cBindings), 1, {}};
    for (DBBINDING& b : a.bindings) {
        b.pObject = nullptr; // not kept: storage objects unsupported
        a.columns.push_back(b.iOrdinal == IRowsetLocate::kBookmarkOrdinal
                                ? kBookmarkColumn
                                : *columnIndexOfOrdinal(b.iOrdinal));
    }
    m_accessors.emplace(h, std::move(a));
    *phAccessor = h;
    return S_OK;
}

HRESULT RowsetBase::AddRefAccessor(HACCESSOR h, DBREFCOUNT* refs) {
    auto it = m_accessors.find(h);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    ++it->second.refs;
    if (refs) *refs = it->second.refs;
    return S_OK;
}

HRESULT RowsetBase::ReleaseAccessor(HACCESSOR h, DBREFCOUNT* refs) {
    auto it = m_accessors.find(h);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    DBREFCOUNT left = --it->second.refs;
    if (left == 0) {
        if (m_lastAccessorHandle == h) m_lastAccessor = nullptr;
        m_accessors.erase(it);
    }
    if (refs) *refs = left;
    return S_OK;
}

const RowsetBase::Accessor* RowsetBase::findAccessor(HACCESSOR h) {
    if (m_lastAccessor && m_lastAccessorHandle == h) return m_lastAccessor;
    auto it = m_accessors.find(h);
    if (it == m_accessors.end()) return nullptr;
    m_lastAccessorHandle = h;
    m_lastAccessor = &it->second;
    return m_lastAccessor;
}

HRESULT RowsetBase::GetBindings(HACCESSOR h, DBACCESSORFLAGS* flags, DBCOUNTITEM* count,
                                DBBINDING** bindings) {
    if (!flags || !count || !bindings) return E_INVALIDARG;
    *count = 0;
    *bindings = nullptr;
    auto it = m_accessors.find(h);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    *flags = it->second.flags;
    const auto& list = it->second.bindings;
    if (!list.empty()) {
        *bindings = taskArray<DBBINDING>(list.size());
        if (!*bindings) return E_OUTOFMEMORY;
        std::memcpy(*bindings, list.data(), list.size() * sizeof(DBBINDING));
    }
    *count = list.size();
    return S_OK;
}

namespace {

// A row's bookmark is its place in the rowset's list of rows, which never changes.
void putBookmark(const DBBINDING& b, void* pData, std::size_t slot) {
    put<std::uint64_t>(pData, b.obValue, static_cast<std::uint64_t>(slot));
    if (b.dwPart & DBPART_LENGTH) put<DBLENGTH>(pData, b.obLength, sizeof(std::uint64_t));
    if (b.dwPart & DBPART_STATUS) put<DBSTATUS>(pData, b.obStatus, DBSTATUS_S_OK);
}

// A value whose class is not its column's, for a consumer that asked to read such values in
// their own class (DBBINDFLAG_OWNCLASS): a blob in any other column, a number in a text column or
// one that is no boolean in a boolean column, a text in a binary column.
bool isOtherClass(const DbValue& value, DBTYPE column, const DBBINDING& b) {
    if (!(b.dwFlags & DBBINDFLAG_OWNCLASS)) return false;
    const bool textColumn = column == DBTYPE_WSTR || column == DBTYPE_STR || column == DBTYPE_BSTR;
    switch (value.kind) {
    case DbValue::Kind::Blob:
        return column != DBTYPE_BYTES;
    case DbValue::Kind::Integer:
        // Only 0 and 1 are booleans: any other integer a BOOLEAN column holds stays itself.
        return textColumn || (column == DBTYPE_BOOL && value.integer != 0 && value.integer != 1);
    case DbValue::Kind::Real:
        return textColumn || column == DBTYPE_BOOL;
    case DbValue::Kind::Text:
        return column == DBTYPE_BYTES;
    default:
        return false;
    }
}

} // namespace

HRESULT RowsetBase::GetData(HROW hRow, HACCESSOR hAccessor, void* pData) {
    HeldRow* row = findRow(hRow);
    if (!row) return DB_E_BADROWHANDLE;
    const Accessor* acc = findAccessor(hAccessor);
    if (!acc) return DB_E_BADACCESSORHANDLE;
    const auto& bindings = acc->bindings;
    if (!bindings.empty() && !pData) return E_INVALIDARG;
    if (m_slots.deleted(row->slot)) return DB_E_DELETEDROW;
    std::size_t failed = 0, warned = 0;
    std::vector<char> scratch;
    const auto& cols = m_source->columns();
    for (const DBBINDING& b : bindings) {
        const std::size_t col = acc->columns[&b - bindings.data()];
        if (col == kBookmarkColumn) {
            putBookmark(b, pData, row->slot);
            continue;
        }
        const DbValue& value = row->cells[col];
        DBLENGTH length = 0;
        DBSTATUS status;
        if (isOtherClass(value, cols[col].type, b)) {
            status = DBSTATUS_E_CANTCONVERTVALUE;
        } else if (b.dwPart & DBPART_VALUE) {
            status = convertToBinding(value, b.wType, static_cast<char*>(pData) + b.obValue,
                                      b.cbMaxLen, &length);
        } else {
            // Length or status only: convert into scratch memory big enough for the whole value.
            DBLENGTH need = 0;
            char probe[sizeof(VARIANT) + sizeof(DBTIMESTAMP)];
            status = convertToBinding(value, b.wType, probe, 0, &need);
            if (isVariableLength(b.wType) && status == DBSTATUS_S_TRUNCATED) {
                scratch.assign(need + sizeof(char16_t), 0);
                status = convertToBinding(value, b.wType, scratch.data(), scratch.size(), &length);
            } else {
                length = need;
                if (b.wType == DBTYPE_BSTR && status == DBSTATUS_S_OK)
                    SysFreeString(get<BSTR>(probe, 0));
                if (b.wType == DBTYPE_VARIANT && status == DBSTATUS_S_OK)
                    VariantClear(reinterpret_cast<VARIANT*>(probe));
            }
        }
        if (b.dwPart & DBPART_LENGTH) put<DBLENGTH>(pData, b.obLength, length);
        if (b.dwPart & DBPART_STATUS) put<DBSTATUS>(pData, b.obStatus, status);
        if (status == DBSTATUS_S_TRUNCATED)
            ++warned;
        else if (status == DBSTATUS_S_ISNULL && !(b.dwPart & DBPART_STATUS))
            ++failed;
        else if (status != DBSTATUS_S_OK && status != DBSTATUS_S_ISNULL)
            ++failed;
    }
    if (failed && failed == bindings.size()) return DB_E_ERRORSOCCURRED;
    return failed || warned ? DB_S_ERRORSOCCURRED : S_OK;
}

HRESULT RowsetBase::rowOfBookmark(DBBKMARK length, const BYTE* bookmark, HROW* out,
                                  DBROWSTATUS* status) {
    *out = DB_NULL_HROW;
    auto refuse = [status](DBROWSTATUS why) {
        *status = why;
        return S_OK;
    };
    std::uint64_t slot = 0;
    if (length != sizeof slot || !bookmark) return refuse(DBROWSTATUS_E_INVALID);
    std::memcpy(&slot, bookmark, sizeof slot);
    if (slot >= m_slots.size()) return refuse(DBROWSTATUS_E_INVALID);
    if (m_slots.deleted(slot)) return refuse(DBROWSTATUS_E_DELETED);
    SourceRow row;
    if (!m_spare.empty()) {
        row.cells = std::move(m_spare.back());
        m_spare.pop_back();
    }
    if (!m_source->hasKeys()) {
        row.cells = m_slots.cells(slot);
    } else if (m_rowsAsRead && m_slots.hasCells(slot)) {
        row.cells = m_slots.cells(slot);
        m_slots.keyInto(slot, &row.key);
    } else {
        m_slots.keyInto(slot, &m_key);
        const HRESULT hr = m_source->fetch(m_key, &row);
        if (FAILED(hr)) {
            *status = DBROWSTATUS_E_FAIL;
            return hr;
        }
        if (hr == S_FALSE) return refuse(DBROWSTATUS_E_DELETED); // deleted by someone else
        // A source may find the row under another key than the one it was read by.
        if (!row.key.empty() && row.key != m_key) m_slots.setKey(slot, row.key);
    }
    *out = hold(std::move(row), slot);
    *status = DBROWSTATUS_S_OK;
    return S_OK;
}

HRESULT RowsetBase::GetRowsByBookmark(HCHAPTER hChapter, DBCOUNTITEM cRows,
                                      const DBBKMARK rgcbBookmarks[], const BYTE* rgpBookmarks[],
                                      HROW rghRows[], DBROWSTATUS rgRowStatus[]) {
    if (cRows && (!rgcbBookmarks || !rgpBookmarks || !rghRows)) return E_INVALIDARG;
    if (hChapter != DB_NULL_HCHAPTER) return DB_E_BADCHAPTER;
    DBCOUNTITEM bad = 0;
    for (DBCOUNTITEM i = 0; i < cRows; ++i) {
        DBROWSTATUS status = DBROWSTATUS_S_OK;
        const HRESULT hr = rowOfBookmark(rgcbBookmarks[i], rgpBookmarks[i], &rghRows[i], &status);
        if (rgRowStatus) rgRowStatus[i] = status;
        if (FAILED(hr)) {
            for (DBCOUNTITEM j = 0; j < i; ++j)
                dropRow(rghRows[j]);
            return hr;
        }
        if (status != DBROWSTATUS_S_OK) ++bad;
    }
    if (!bad) return S_OK;
    return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

} // namespace dbprov

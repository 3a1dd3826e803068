// RowsetBase, writes (IRowsetChange): the cells a buffer asks to write, refused before anything
// is written when they cannot be; the source's write; and per-cell statuses of the outcome.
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

bool RowsetBase::collectWrites(const Accessor& accessor, void* pData, bool inserting,
                               std::vector<CellWrite>* writes,
                               std::vector<std::size_t>* bindingOf) {
    const auto& cols = m_source->columns();
    bool refused = false;
    for (std::size_t i = 0; i < accessor.bindings.size(); ++i) {
        const DBBINDING& b = accessor.bindings[i];
        const std::size_t col = accessor.columns[i];
        DBSTATUS status =
            (b.dwPart & DBPART_STATUS) ? get<DBSTATUS>(pData, b.obStatus) : DBSTATUS_S_OK;
        if (status == DBSTATUS_S_IGNORE || (inserting && status == DBSTATUS_S_DEFAULT)) continue;
        DBSTATUS verdict = DBSTATUS_S_OK;
        DbValue value;
        if (col == kBookmarkColumn ||
            !(cols[col].flags & (DBCOLUMNFLAGS_WRITE | DBCOLUMNFLAGS_WRITEUNKNOWN))) {
            verdict = DBSTATUS_E_PERMISSIONDENIED;
        } else if (status == DBSTATUS_S_ISNULL) {
            value = DbValue::null();
        } else if (status != DBSTATUS_S_OK) {
            verdict = DBSTATUS_E_BADSTATUS;
        } else if (!(b.dwPart & DBPART_VALUE)) {
            verdict = DBSTATUS_E_UNAVAILABLE;
        } else {
            DBLENGTH length = 0;
            const bool hasLength = (b.dwPart & DBPART_LENGTH) && isVariableLength(b.wType);
            if (hasLength) length = get<DBLENGTH>(pData, b.obLength);
            verdict = convertFromBinding(b.wType, static_cast<char*>(pData) + b.obValue,
                                         hasLength ? &length : nullptr, b.cbMaxLen, &value);
        }
        if (verdict != DBSTATUS_S_OK) {
            refused = true;
            if (b.dwPart & DBPART_STATUS) put<DBSTATUS>(pData, b.obStatus, verdict);
            continue;
        }
        writes->push_back({col, std::move(value)});
        bindingOf->push_back(i);
    }
    return !refused;
}

void RowsetBase::reportOutcome(const Accessor& accessor, void* pData,
                               const std::vector<CellWrite>& writes,
                               const std::vector<std::size_t>& bindingOf,
                               const WriteOutcome& outcome) {
    for (std::size_t w = 0; w < writes.size(); ++w) {
        const DBBINDING& b = accessor.bindings[bindingOf[w]];
        if (!(b.dwPart & DBPART_STATUS)) continue;
        DBSTATUS status = DBSTATUS_S_OK;
        if (FAILED(outcome.hr)) {
            // The column the database named carries the failure; without one, every written
            // cell of the failed statement does.
            status = !outcome.column || *outcome.column == writes[w].column
                         ? outcome.status
                         : DBSTATUS_E_UNAVAILABLE;
        } else if (writes[w].value.isNull()) {
            status = DBSTATUS_S_ISNULL;
        }
        put<DBSTATUS>(pData, b.obStatus, status);
    }
}

HRESULT RowsetBase::SetData(HROW hRow, HACCESSOR hAccessor, void* pData) {
    if (!(updatability() & DBPROPVAL_UP_CHANGE)) return DB_E_NOTSUPPORTED;
    HeldRow* row = findRow(hRow);
    if (!row) return DB_E_BADROWHANDLE;
    auto acc = m_accessors.find(hAccessor);
    if (acc == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    if (!acc->second.bindings.empty() && !pData) return E_INVALIDARG;
    if (m_slots.deleted(row->slot)) return DB_E_DELETEDROW;
    std::vector<CellWrite>& writes = m_writes;
    std::vector<std::size_t>& bindingOf = m_writeBindings;
    writes.clear();
    bindingOf.clear();
    if (!collectWrites(acc->second, pData, false, &writes, &bindingOf)) return DB_E_ERRORSOCCURRED;
    if (writes.empty()) return S_OK;
    HRESULT hr = finishFirstPass();
    if (FAILED(hr)) return hr;
    row = findRow(hRow); // finishing the first pass may have moved the held rows
    // The held row's cells are lent to the source for the write and come back with the stored
    // values (unchanged when the write fails).
    SourceRow current{std::move(row->cells), std::move(m_writeKey)};
    m_slots.keyInto(row->slot, &current.key);
    WriteOutcome outcome = m_source->update(current, writes);
    row->cells = std::move(current.cells);
    reportOutcome(acc->second, pData, writes, bindingOf, outcome);
    if (SUCCEEDED(outcome.hr)) {
        m_slots.setKey(row->slot, current.key);
        if (m_rowsAsRead && m_slots.hasCells(row->slot)) m_slots.setCells(row->slot, row->cells);
    }
    m_writeKey = std::move(current.key);
    if (FAILED(outcome.hr)) return outcome.hr == DB_E_DELETEDROW ? outcome.hr : DB_E_ERRORSOCCURRED;
    return S_OK;
}

HRESULT RowsetBase::DeleteRows(HCHAPTER hChapter, DBCOUNTITEM cRows, const HROW rghRows[],
                               DBROWSTATUS rgRowStatus[]) {
    if (!(updatability() & DBPROPVAL_UP_DELETE)) return DB_E_NOTSUPPORTED;
    if (cRows && !rghRows) return E_INVALIDARG;
    if (hChapter != DB_NULL_HCHAPTER) return DB_E_BADCHAPTER;
    HRESULT hr = finishFirstPass();
    if (FAILED(hr)) return hr;
    DBCOUNTITEM bad = 0;
    for (DBCOUNTITEM i = 0; i < cRows; ++i) {
        DBROWSTATUS status = DBROWSTATUS_S_OK;
        HeldRow* row = findRow(rghRows[i]);
        if (!row) {
            status = DBROWSTATUS_E_INVALID;
        } else if (m_slots.deleted(row->slot)) {
            status = DBROWSTATUS_E_DELETED;
        } else {
            SourceRow current{row->cells, m_slots.key(row->slot)};
            WriteOutcome outcome = m_source->remove(current);
            if (SUCCEEDED(outcome.hr)) {
                m_slots.markDeleted(row->slot);
            } else {
                status = outcome.hr == DB_E_INTEGRITYVIOLATION ? DBROWSTATUS_E_INTEGRITYVIOLATION
                         : outcome.hr == DB_SEC_E_PERMISSIONDENIED ? DBROWSTATUS_E_PERMISSIONDENIED
                         : outcome.hr == DB_E_DELETEDROW           ? DBROWSTATUS_E_DELETED
                                                                   : DBROWSTATUS_E_FAIL;
            }
        }
        if (rgRowStatus) rgRowStatus[i] = status;
        if (status != DBROWSTATUS_S_OK) ++bad;
    }
    if (!bad) return S_OK;
    return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::InsertRow(HCHAPTER hChapter, HACCESSOR hAccessor, void* pData, HROW* phRow) {
    if (phRow) *phRow = DB_NULL_HROW;
    if (!(updatability() & DBPROPVAL_UP_INSERT)) return DB_E_NOTSUPPORTED;
    if (hChapter != DB_NULL_HCHAPTER) return DB_E_BADCHAPTER;
    auto acc = m_accessors.find(hAccessor);
    if (acc == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    if (!acc->second.bindings.empty() && !pData) return E_INVALIDARG;
    std::vector<CellWrite> writes;
    std::vector<std::size_t> bindingOf;
    if (!collectWrites(acc->second, pData, true, &writes, &bindingOf)) return DB_E_ERRORSOCCURRED;
    HRESULT hr = finishFirstPass();
    if (FAILED(hr)) return hr;
    SourceRow stored;
    WriteOutcome outcome = m_source->insert(writes, &stored);
    reportOutcome(acc->second, pData, writes, bindingOf, outcome);
    if (FAILED(outcome.hr)) return DB_E_ERRORSOCCURRED;
    m_slots.push(stored.key, {});
    if (phRow) *phRow = hold(std::move(stored), m_slots.size() - 1);
    return S_OK;
}

} // namespace dbprov

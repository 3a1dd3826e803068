// RowsetBase, chapters: the walk through the rows of one chapter of a child rowset. The rows of
// a chapter are a range of the first pass (the source says which); each chapter has a position
// of its own, so that the parent's rows can be read chapter by chapter in any order.
#include "platform/dbprov/rowset_base.h"

#include "platform/dbprov/rowset_detail.h"

#include <cstring>

namespace dbprov {

using namespace detail;

HRESULT RowsetBase::nextRowsOfChapter(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count,
                                      DBCOUNTITEM* obtained, HROW** rows) {
    if (offset < 0) return DB_E_CANTSCROLLBACKWARDS;
    if (count < 0) return DB_E_CANTFETCHBACKWARDS;
    std::size_t begin = 0, end = 0;
    if (!m_source->chapterRows(chapter, &begin, &end)) return DB_E_BADCHAPTER;
    HRESULT hr = finishFirstPass();
    if (FAILED(hr)) return hr;
    end = std::min(end, m_slots.size());
    auto [it, added] = m_chapterCursors.try_emplace(chapter, begin);
    std::size_t& cursor = it->second;
    // Rows deleted through the rowset drop out of their chapter as they do out of the rowset.
    auto advance = [&]() -> bool {
        while (cursor < end && m_slots.deleted(cursor))
            ++cursor;
        return cursor < end;
    };
    for (DBROWOFFSET skipped = 0; skipped < offset; ++skipped) {
        if (!advance()) return DB_S_ENDOFROWSET;
        ++cursor;
    }
    if (count == 0) return S_OK;
    std::vector<HROW> held;
    while (held.size() < static_cast<std::size_t>(count) && advance()) {
        const std::size_t slot = cursor++;
        SourceRow row;
        if (m_source->hasKeys()) {
            m_slots.keyInto(slot, &m_key);
            hr = m_source->fetch(m_key, &row);
            if (hr == S_FALSE) continue; // gone meanwhile
            if (FAILED(hr)) {
                for (HROW h : held)
                    dropRow(h);
                --cursor;
                return hr;
            }
        } else {
            row.cells = m_slots.cells(slot);
        }
        held.push_back(hold(std::move(row), slot));
    }
    if (!held.empty()) {
        if (!*rows) *rows = taskArray<HROW>(held.size());
        if (!*rows) {
            for (HROW h : held)
                dropRow(h);
            return E_OUTOFMEMORY;
        }
        std::memcpy(*rows, held.data(), held.size() * sizeof(HROW));
    }
    *obtained = held.size();
    return held.size() < static_cast<std::size_t>(count) ? DB_S_ENDOFROWSET : S_OK;
}

HRESULT RowsetBase::restartChapter(HCHAPTER chapter) {
    std::size_t begin = 0, end = 0;
    if (!m_source->chapterRows(chapter, &begin, &end)) return DB_E_BADCHAPTER;
    m_chapterCursors[chapter] = begin;
    return S_OK;
}

} // namespace dbprov

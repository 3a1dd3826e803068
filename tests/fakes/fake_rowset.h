// An in-memory rowset for tests of the binder, the readers and the write-back: columns and rows
// the test defines, IRowset/IAccessor/IColumnsInfo/IRowsetInfo, optionally IRowsetChange (with
// or without server data on insert), chapters (rows tagged with a chapter handle, and child
// rowsets behind chapter columns), scripted truncation and failures, and call counters and the
// bindings of the last accessor. Cells hold the bytes of the bound type (UTF-16 for WSTR).
#pragma once

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/property_store.h"
#include "platform/dbprov/task_memory.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

struct FakeColumn {
    std::u16string name;
    DBTYPE type;
    DBLENGTH size = 0;
    DBCOLUMNFLAGS flags = DBCOLUMNFLAGS_WRITE;
    BYTE precision = 0;
    BYTE scale = 0;
    ULONG metaPropid = 0; // a metadata column: its id is DBCIDGUID with this property number
};

struct FakeCell {
    bool null = true;
    std::vector<std::uint8_t> bytes;
    DBSTATUS failWith = DBSTATUS_S_OK; // not OK: GetData cannot give this cell, with that status
};

template <class T> FakeCell cell(T v) {
    FakeCell c{false, std::vector<std::uint8_t>(sizeof v)};
    std::memcpy(c.bytes.data(), &v, sizeof v);
    return c;
}
inline FakeCell text(std::u16string_view s) {
    FakeCell c{false, std::vector<std::uint8_t>(s.size() * 2)};
    std::memcpy(c.bytes.data(), s.data(), s.size() * 2);
    return c;
}
inline FakeCell null() {
    return FakeCell{};
}

struct FakeRow {
    HCHAPTER chapter = DB_NULL_HCHAPTER;
    std::vector<FakeCell> cells;
    bool deleted = false;
};

struct FakeCounters {
    int setData = 0;
    int insertRow = 0;
    int deleteRows = 0;
    int createAccessor = 0;
};

class FakeRowset final : public com::ComObject<IRowset, IAccessor, IColumnsInfo, IRowsetInfo,
                                               IRowsetChange, IColumnsRowset> {
public:
    std::vector<FakeColumn> columns;
    std::vector<FakeRow> rows;
    std::map<DBORDINAL, com::ComPtr<IUnknown>> children; // chapter column ordinal -> rowset
    bool changeable = false;
    bool serverDataOnInsert = false;
    int autoIncrementColumn = -1;       // filled with the next number on insert when ignored
    int failSetDataAt = -1;             // row index whose SetData fails (DB_E_INTEGRITYVIOLATION)
    bool truncateWithinBinding = false; // text reported truncated although it fits
    bool failFetches = false;           // GetNextRows fails with E_FAIL
    int noHandleForInsert = -1;         // the insert of this index hands back no row
    FakeCounters counters;
    std::vector<DBBINDING> lastBindings;
    // The metadata columns (IColumnsRowset): offered when set, one row per column.
    com::ComPtr<FakeRowset> columnsRowset;

    FakeRowset() {
        const DBPROPFLAGS r = DBPROPFLAGS_ROWSET | DBPROPFLAGS_READ;
        m_props.define({DBPROPSET_ROWSET, DBPROP_UPDATABILITY, VT_I4, r, "Updatability", {}});
        m_props.define({DBPROPSET_ROWSET, DBPROP_IRowsetChange, VT_BOOL, r, "IRowsetChange", {}});
        m_props.define(
            {DBPROPSET_ROWSET, DBPROP_SERVERDATAONINSERT, VT_BOOL, r, "Server Data on Insert", {}});
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if ((riid == IRowsetChange::iid && !changeable) ||
            (riid == IColumnsRowset::iid && !columnsRowset)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    // IRowset
    HRESULT AddRefRows(DBCOUNTITEM, const HROW[], DBREFCOUNT[], DBROWSTATUS[]) override {
        return S_OK;
    }
    HRESULT GetData(HROW hRow, HACCESSOR h, void* pData) override {
        if (hRow == 0 || hRow > rows.size() || h == 0 || h > m_accessors.size())
            return E_INVALIDARG;
        auto* buf = static_cast<std::uint8_t*>(pData);
        const FakeRow& row = rows[hRow - 1];
        for (const DBBINDING& b : m_accessors[h - 1]) {
            const FakeCell& c = row.cells[b.iOrdinal - 1];
            auto* status = reinterpret_cast<DBSTATUS*>(buf + b.obStatus);
            DBLENGTH len = c.bytes.size();
            if (b.dwPart & DBPART_LENGTH) *reinterpret_cast<DBLENGTH*>(buf + b.obLength) = len;
            if (c.failWith != DBSTATUS_S_OK) {
                *status = c.failWith;
                continue;
            }
            if (c.null) {
                *status = DBSTATUS_S_ISNULL;
                continue;
            }
            *status = DBSTATUS_S_OK;
            if (!(b.dwPart & DBPART_VALUE)) continue;
            const DBLENGTH term = b.wType == DBTYPE_WSTR ? 2 : b.wType == DBTYPE_STR ? 1 : 0;
            if (b.wType == DBTYPE_WSTR || b.wType == DBTYPE_STR || b.wType == DBTYPE_BYTES) {
                DBLENGTH room = b.cbMaxLen - term;
                DBLENGTH n = len < room ? len : room;
                std::memcpy(buf + b.obValue, c.bytes.data(), n);
                std::memset(buf + b.obValue + n, 0, term);
                if (len > room || (truncateWithinBinding && b.wType == DBTYPE_WSTR))
                    *status = DBSTATUS_S_TRUNCATED;
            } else {
                std::memcpy(buf + b.obValue, c.bytes.data(), len < b.cbMaxLen ? len : b.cbMaxLen);
            }
        }
        return S_OK;
    }
    HRESULT GetNextRows(HCHAPTER ch, DBROWOFFSET skip, DBROWCOUNT c, DBCOUNTITEM* obtained,
                        HROW** out) override {
        *obtained = 0;
        if (failFetches) return E_FAIL;
        size_t& pos = m_positions[ch];
        auto advance = [&]() -> long {
            while (pos < rows.size() && (rows[pos].deleted || (ch && rows[pos].chapter != ch)))
                ++pos;
            return pos < rows.size() ? static_cast<long>(pos++) : -1;
        };
        for (DBROWOFFSET i = 0; i < skip; ++i)
            if (advance() < 0) return DB_S_ENDOFROWSET;
        if (!*out) *out = static_cast<HROW*>(CoTaskMemAlloc(sizeof(HROW) * size_t(c)));
        for (DBROWCOUNT i = 0; i < c; ++i) {
            long r = advance();
            if (r < 0) return DB_S_ENDOFROWSET;
            (*out)[(*obtained)++] = static_cast<HROW>(r + 1);
        }
        return S_OK;
    }
    HRESULT ReleaseRows(DBCOUNTITEM, const HROW[], DBROWOPTIONS[], DBREFCOUNT[],
                        DBROWSTATUS[]) override {
        return S_OK;
    }
    HRESULT RestartPosition(HCHAPTER ch) override {
        m_positions[ch] = 0;
        return S_OK;
    }

    // IAccessor
    HRESULT AddRefAccessor(HACCESSOR, DBREFCOUNT*) override { return S_OK; }
    HRESULT CreateAccessor(DBACCESSORFLAGS, DBCOUNTITEM n, const DBBINDING b[], DBLENGTH,
                           HACCESSOR* h, DBBINDSTATUS st[]) override {
        ++counters.createAccessor;
        HRESULT hr = S_OK;
        for (DBCOUNTITEM i = 0; i < n; ++i) {
            bool bad = b[i].iOrdinal == 0 || b[i].iOrdinal > columns.size();
            if (st) st[i] = bad ? DBBINDSTATUS_BADORDINAL : DBBINDSTATUS_OK;
            if (bad) hr = DB_E_ERRORSOCCURRED;
        }
        if (FAILED(hr)) return hr;
        lastBindings.assign(b, b + n);
        m_accessors.push_back(lastBindings);
        *h = m_accessors.size();
        return S_OK;
    }
    HRESULT GetBindings(HACCESSOR, DBACCESSORFLAGS*, DBCOUNTITEM*, DBBINDING**) override {
        return E_NOTIMPL;
    }
    HRESULT ReleaseAccessor(HACCESSOR, DBREFCOUNT*) override { return S_OK; }

    // IColumnsInfo
    HRESULT GetColumnInfo(DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) override {
        *count = columns.size();
        size_t chars = 0;
        for (const FakeColumn& c : columns)
            chars += c.name.size() + 1;
        *strings = static_cast<OLECHAR*>(CoTaskMemAlloc(chars * sizeof(OLECHAR) + 2));
        *info = static_cast<DBCOLUMNINFO*>(CoTaskMemAlloc(sizeof(DBCOLUMNINFO) * columns.size()));
        OLECHAR* s = *strings;
        for (size_t i = 0; i < columns.size(); ++i) {
            const FakeColumn& c = columns[i];
            DBCOLUMNINFO& ci = (*info)[i];
            ci = DBCOLUMNINFO{};
            std::memcpy(s, c.name.c_str(), (c.name.size() + 1) * sizeof(OLECHAR));
            ci.pwszName = c.name.empty() ? nullptr : s;
            s += c.name.size() + 1;
            ci.iOrdinal = i + 1;
            ci.dwFlags = c.flags;
            ci.ulColumnSize = c.size;
            ci.wType = c.type;
            ci.bPrecision = c.precision;
            ci.bScale = c.scale;
            if (c.metaPropid) {
                ci.columnid = makeColumnsRowsetId(c.metaPropid);
            } else {
                ci.columnid.eKind = DBKIND_NAME;
                ci.columnid.uName.pwszName = ci.pwszName;
            }
        }
        return S_OK;
    }
    HRESULT MapColumnIDs(DBORDINAL, const DBID[], DBORDINAL[]) override { return E_NOTIMPL; }

    // IRowsetInfo
    HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* pc, DBPROPSET** out) override {
        m_props.assign(DBPROPSET_ROWSET, DBPROP_UPDATABILITY,
                       com::Variant(std::int32_t{changeable ? 7 : 0}));
        m_props.assign(DBPROPSET_ROWSET, DBPROP_IRowsetChange, com::Variant(changeable));
        m_props.assign(DBPROPSET_ROWSET, DBPROP_SERVERDATAONINSERT,
                       com::Variant(serverDataOnInsert));
        return m_props.getProperties(c, s, pc, out);
    }
    HRESULT GetReferencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** out) override {
        auto it = children.find(ordinal);
        if (it == children.end()) return DB_E_NOTAREFERENCECOLUMN;
        return it->second->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    HRESULT GetSpecification(REFIID, IUnknown**) override { return S_FALSE; }

    // IRowsetChange
    HRESULT DeleteRows(HCHAPTER, DBCOUNTITEM n, const HROW h[], DBROWSTATUS st[]) override {
        ++counters.deleteRows;
        for (DBCOUNTITEM i = 0; i < n; ++i) {
            rows[h[i] - 1].deleted = true;
            if (st) st[i] = DBROWSTATUS_S_OK;
        }
        return S_OK;
    }
    HRESULT SetData(HROW hRow, HACCESSOR h, void* pData) override {
        ++counters.setData;
        if (static_cast<int>(hRow) - 1 == failSetDataAt) {
            for (const DBBINDING& b : m_accessors[h - 1]) {
                auto* st =
                    reinterpret_cast<DBSTATUS*>(static_cast<std::uint8_t*>(pData) + b.obStatus);
                if (*st != DBSTATUS_S_IGNORE) *st = DBSTATUS_E_INTEGRITYVIOLATION;
            }
            return DB_E_ERRORSOCCURRED;
        }
        store(rows[hRow - 1], m_accessors[h - 1], static_cast<std::uint8_t*>(pData));
        return S_OK;
    }
    HRESULT InsertRow(HCHAPTER ch, HACCESSOR h, void* pData, HROW* phRow) override {
        ++counters.insertRow;
        FakeRow row{ch, std::vector<FakeCell>(columns.size()), false};
        store(row, m_accessors[h - 1], static_cast<std::uint8_t*>(pData));
        if (autoIncrementColumn >= 0 && row.cells[size_t(autoIncrementColumn)].null) {
            std::int32_t next = 0;
            for (const FakeRow& r : rows) {
                const FakeCell& c = r.cells[size_t(autoIncrementColumn)];
                std::int32_t v = 0;
                if (!c.null) std::memcpy(&v, c.bytes.data(), 4);
                next = v > next ? v : next;
            }
            row.cells[size_t(autoIncrementColumn)] = cell(std::int32_t(next + 1));
        }
        rows.push_back(row);
        if (phRow) *phRow = counters.insertRow - 1 == noHandleForInsert ? 0 : rows.size();
        return S_OK;
    }

    // IColumnsRowset
    HRESULT GetAvailableColumns(DBORDINAL* count, DBID** ids) override {
        std::vector<DBID> out;
        for (const FakeColumn& c : columnsRowset->columns)
            if (c.metaPropid && c.metaPropid != DBCOLUMN_NUMBER_PROPID)
                out.push_back(makeColumnsRowsetId(c.metaPropid));
        *count = out.size();
        *ids = static_cast<DBID*>(CoTaskMemAlloc(sizeof(DBID) * (out.size() + 1)));
        std::copy(out.begin(), out.end(), *ids);
        return S_OK;
    }
    HRESULT GetColumnsRowset(IUnknown*, DBORDINAL, const DBID[], REFIID riid, ULONG, DBPROPSET[],
                             IUnknown** out) override {
        return columnsRowset->QueryInterface(riid, reinterpret_cast<void**>(out));
    }

private:
    static void store(FakeRow& row, const std::vector<DBBINDING>& bindings,
                      const std::uint8_t* buf) {
        for (const DBBINDING& b : bindings) {
            const DBSTATUS st = *reinterpret_cast<const DBSTATUS*>(buf + b.obStatus);
            FakeCell& c = row.cells[b.iOrdinal - 1];
            if (st == DBSTATUS_S_IGNORE) continue;
            if (st == DBSTATUS_S_ISNULL) {
                c = null();
                continue;
            }
            size_t n = b.cbMaxLen;
            if (b.dwPart & DBPART_LENGTH)
                n = *reinterpret_cast<const DBLENGTH*>(buf + b.obLength);
            else if (b.wType == DBTYPE_I4)
                n = 4;
            else if (b.wType == DBTYPE_I2 || b.wType == DBTYPE_BOOL)
                n = 2;
            c.null = false;
            c.bytes.assign(buf + b.obValue, buf + b.obValue + n);
        }
    }

    dbprov::PropertyStore m_props;
    std::vector<std::vector<DBBINDING>> m_accessors;
    std::map<HCHAPTER, size_t> m_positions;
};

// A fresh rowset with its first reference owned.
inline com::ComPtr<FakeRowset> makeRowset(std::vector<FakeColumn> columns) {
    auto rs = com::make<FakeRowset>();
    rs->columns = std::move(columns);
    return rs;
}

inline IUnknown* unknownOf(const com::ComPtr<FakeRowset>& rs) {
    return rs->identity();
}

} // namespace fakes

namespace fakes {

// A session for tests: schema rowsets (copies of the templates given, with the restriction masks
// the test chooses) and one table whose rowset it opens, refusing rowset properties when told.
class FakeSession final : public com::ComObject<IDBSchemaRowset, IOpenRowset> {
public:
    struct Schema {
        GUID guid;
        ULONG mask;
        com::ComPtr<FakeRowset> rows;
    };
    std::vector<Schema> schemas;
    std::vector<std::vector<std::string>> restrictionsSeen; // as text, VT_EMPTY as ""
    com::ComPtr<FakeRowset> table;
    bool refuseProperties = false;

    HRESULT GetRowset(IUnknown*, REFGUID guid, ULONG n, const VARIANT r[], REFIID riid, ULONG,
                      DBPROPSET[], IUnknown** out) override {
        for (const Schema& s : schemas) {
            if (s.guid != guid) continue;
            std::vector<std::string> seen;
            for (ULONG i = 0; i < n; ++i)
                seen.push_back(r[i].vt == VT_BSTR ? com::BstrToUtf8(r[i].bstrVal) : "");
            restrictionsSeen.push_back(seen);
            auto copy = makeRowset(s.rows->columns);
            copy->rows = s.rows->rows;
            return copy->QueryInterface(riid, reinterpret_cast<void**>(out));
        }
        return E_INVALIDARG;
    }
    HRESULT GetSchemas(ULONG* count, GUID** guids, ULONG** masks) override {
        *count = static_cast<ULONG>(schemas.size());
        *guids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (schemas.size() + 1)));
        *masks = static_cast<ULONG*>(CoTaskMemAlloc(sizeof(ULONG) * (schemas.size() + 1)));
        for (size_t i = 0; i < schemas.size(); ++i) {
            (*guids)[i] = schemas[i].guid;
            (*masks)[i] = schemas[i].mask;
        }
        return S_OK;
    }
    HRESULT OpenRowset(IUnknown*, DBID*, DBID*, REFIID riid, ULONG sets, DBPROPSET[],
                       IUnknown** out) override {
        if (!table) return DB_E_NOTABLE;
        if (sets && refuseProperties) return DB_E_ERRORSOCCURRED;
        return table->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
};

// A schema rowset template: text columns named as given, rows of texts ("" is NULL) or numbers
// (a leading '#').
inline com::ComPtr<FakeRowset> schemaRows(const std::vector<std::u16string>& names,
                                          const std::vector<std::vector<std::string>>& rows) {
    std::vector<FakeColumn> cols;
    for (const auto& n : names)
        cols.push_back({n, DBTYPE_WSTR, 64});
    auto rs = makeRowset(cols);
    for (const auto& r : rows) {
        FakeRow row;
        for (const std::string& v : r)
            row.cells.push_back(v.empty() ? null() : text(com::Utf8ToUtf16(v)));
        rs->rows.push_back(row);
    }
    return rs;
}

} // namespace fakes

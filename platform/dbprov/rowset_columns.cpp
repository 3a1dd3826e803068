// RowsetBase, column information: IRowsetInfo, IColumnsInfo (the column array with its names
// buffer, column identifiers) and IColumnsRowset (the column-metadata rowset the engine reads
// default values, keys, uniqueness, auto-increment and base names from).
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

namespace {

constexpr DBORDINAL kInvalidColumn = ~DBORDINAL(0);

bool sameName(const WCHAR* wide, const std::string& utf8) {
    return wide && com::Utf16ToUtf8(wide) == utf8;
}

// The metadata columns every column-metadata rowset has, then the optional ones offered.
ColumnDesc metaColumn(const char* name, ULONG propid, DBTYPE type, DBLENGTH size = 0) {
    ColumnDesc c;
    c.name = name;
    c.metaPropid = propid;
    c.type = type;
    c.size = size ? size : (fixedSizeOf(type) ? fixedSizeOf(type) : 128);
    c.flags = DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
    if (isFixedLengthType(type)) c.flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
    return c;
}

const std::vector<ULONG>& optionalMetaColumns() {
    static const std::vector<ULONG> ids = {
        DBCOLUMN_BASECOLUMNNAME_PROPID,  DBCOLUMN_BASETABLENAME_PROPID,
        DBCOLUMN_DEFAULTVALUE_PROPID,    DBCOLUMN_HASDEFAULT_PROPID,
        DBCOLUMN_ISAUTOINCREMENT_PROPID, DBCOLUMN_ISUNIQUE_PROPID,
        DBCOLUMN_KEYCOLUMN_PROPID};
    return ids;
}

DbValue textOrNull(const std::string& s) {
    return s.empty() ? DbValue::null() : DbValue::fromText(s);
}

DbValue flag(bool b) {
    return DbValue::fromInteger(b ? 1 : 0);
}

bool isMetaId(const DBID& id, ULONG* propid) {
    if ((id.eKind == DBKIND_GUID_PROPID && id.uGuid.guid == DBCIDGUID) ||
        (id.eKind == DBKIND_PGUID_PROPID && id.uGuid.pguid && *id.uGuid.pguid == DBCIDGUID)) {
        *propid = id.uName.ulPropid;
        return true;
    }
    return false;
}

} // namespace

void freeColumnInfo(DBCOLUMNINFO* info, OLECHAR* strings) {
    CoTaskMemFree(info);
    CoTaskMemFree(strings);
}

HRESULT RowsetBase::GetProperties(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPSET** out) {
    return m_properties.getProperties(c, sets, pc, out);
}

HRESULT RowsetBase::GetReferencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!columnIndexOfOrdinal(ordinal)) return DB_E_BADORDINAL;
    return m_source->referencedRowset(ordinal, riid, out);
}

HRESULT RowsetBase::GetSpecification(REFIID riid, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!m_creator) return S_FALSE;
    return m_creator->QueryInterface(riid, reinterpret_cast<void**>(out));
}

HRESULT RowsetBase::GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo,
                                  OLECHAR** ppStrings) {
    if (!pcColumns || !prgInfo || !ppStrings) return E_INVALIDARG;
    *pcColumns = 0;
    *prgInfo = nullptr;
    *ppStrings = nullptr;
    const auto& cols = m_source->columns();
    if (cols.empty()) return S_OK;
    std::vector<std::u16string> names;
    std::size_t chars = 0;
    for (const ColumnDesc& c : cols) {
        names.push_back(com::Utf8ToUtf16(c.name));
        chars += names.back().size() + 1;
    }
    auto* info = taskArray<DBCOLUMNINFO>(cols.size());
    auto* strings = taskArray<OLECHAR>(chars);
    if (!info || !strings) {
        freeColumnInfo(info, strings);
        return E_OUTOFMEMORY;
    }
    OLECHAR* at = strings;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnDesc& c = cols[i];
        info[i] = DBCOLUMNINFO{};
        std::memcpy(at, names[i].c_str(), (names[i].size() + 1) * sizeof(OLECHAR));
        info[i].pwszName = c.name.empty() ? nullptr : at;
        info[i].iOrdinal = c.ordinal;
        info[i].dwFlags = c.flags;
        info[i].ulColumnSize = c.size;
        info[i].wType = c.type;
        info[i].bPrecision = c.precision;
        info[i].bScale = c.scale;
        if (c.metaPropid) {
            info[i].columnid = makeColumnsRowsetId(c.metaPropid);
        } else {
            info[i].columnid.eKind = DBKIND_NAME;
            info[i].columnid.uName.pwszName = at;
        }
        at += names[i].size() + 1;
    }
    *pcColumns = cols.size();
    *prgInfo = info;
    *ppStrings = strings;
    return S_OK;
}

HRESULT RowsetBase::MapColumnIDs(DBORDINAL cIds, const DBID ids[], DBORDINAL out[]) {
    if (cIds && (!ids || !out)) return E_INVALIDARG;
    const auto& cols = m_source->columns();
    DBORDINAL bad = 0;
    for (DBORDINAL i = 0; i < cIds; ++i) {
        out[i] = kInvalidColumn;
        ULONG propid = 0;
        for (const ColumnDesc& c : cols) {
            const bool match = isMetaId(ids[i], &propid)
                                   ? c.metaPropid == propid
                                   : (ids[i].eKind == DBKIND_NAME && !c.metaPropid &&
                                      sameName(ids[i].uName.pwszName, c.name));
            if (match) {
                out[i] = c.ordinal;
                break;
            }
        }
        if (out[i] == kInvalidColumn) ++bad;
    }
    if (!bad) return S_OK;
    return bad == cIds ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT RowsetBase::GetAvailableColumns(DBORDINAL* pcOpt, DBID** prgOpt) {
    if (!pcOpt || !prgOpt) return E_INVALIDARG;
    const auto& ids = optionalMetaColumns();
    *prgOpt = taskArray<DBID>(ids.size());
    if (!*prgOpt) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < ids.size(); ++i)
        (*prgOpt)[i] = makeColumnsRowsetId(ids[i]);
    *pcOpt = ids.size();
    return S_OK;
}

HRESULT RowsetBase::GetColumnsRowset(IUnknown* outer, DBORDINAL cOpt, const DBID rgOpt[],
                                     REFIID riid, ULONG cSets, DBPROPSET sets[], IUnknown** out) {
    if (!out || (cOpt && !rgOpt)) return E_INVALIDARG;
    *out = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    std::vector<ColumnDesc> meta = {
        metaColumn("DBCOLUMN_IDNAME", DBCOLUMN_IDNAME_PROPID, DBTYPE_WSTR),
        metaColumn("DBCOLUMN_GUID", DBCOLUMN_GUID_PROPID, DBTYPE_GUID),
        metaColumn("DBCOLUMN_PROPID", DBCOLUMN_PROPID_PROPID, DBTYPE_UI4),
        metaColumn("DBCOLUMN_NAME", DBCOLUMN_NAME_PROPID, DBTYPE_WSTR),
        metaColumn("DBCOLUMN_NUMBER", DBCOLUMN_NUMBER_PROPID, DBTYPE_UI4),
        metaColumn("DBCOLUMN_TYPE", DBCOLUMN_TYPE_PROPID, DBTYPE_UI2),
        metaColumn("DBCOLUMN_COLUMNSIZE", DBCOLUMN_COLUMNSIZE_PROPID, DBTYPE_UI4),
        metaColumn("DBCOLUMN_PRECISION", DBCOLUMN_PRECISION_PROPID, DBTYPE_UI2),
        metaColumn("DBCOLUMN_SCALE", DBCOLUMN_SCALE_PROPID, DBTYPE_I2),
        metaColumn("DBCOLUMN_FLAGS", DBCOLUMN_FLAGS_PROPID, DBTYPE_UI4),
    };
    std::vector<ULONG> wanted;
    for (DBORDINAL i = 0; i < cOpt; ++i) {
        ULONG propid = 0;
        const auto& offered = optionalMetaColumns();
        if (!isMetaId(rgOpt[i], &propid) ||
            std::find(offered.begin(), offered.end(), propid) == offered.end())
            return DB_E_BADCOLUMNID;
        wanted.push_back(propid);
        const char* name = propid == DBCOLUMN_BASECOLUMNNAME_PROPID    ? "DBCOLUMN_BASECOLUMNNAME"
                           : propid == DBCOLUMN_BASETABLENAME_PROPID   ? "DBCOLUMN_BASETABLENAME"
                           : propid == DBCOLUMN_DEFAULTVALUE_PROPID    ? "DBCOLUMN_DEFAULTVALUE"
                           : propid == DBCOLUMN_HASDEFAULT_PROPID      ? "DBCOLUMN_HASDEFAULT"
                           : propid == DBCOLUMN_ISAUTOINCREMENT_PROPID ? "DBCOLUMN_ISAUTOINCREMENT"
                           : propid == DBCOLUMN_ISUNIQUE_PROPID        ? "DBCOLUMN_ISUNIQUE"
                                                                       : "DBCOLUMN_KEYCOLUMN";
        const bool isText = propid == DBCOLUMN_BASECOLUMNNAME_PROPID ||
                            propid == DBCOLUMN_BASETABLENAME_PROPID ||
                            propid == DBCOLUMN_DEFAULTVALUE_PROPID;
        meta.push_back(metaColumn(name, propid, isText ? DBTYPE_WSTR : DBTYPE_BOOL));
    }
    for (std::size_t i = 0; i < meta.size(); ++i)
        meta[i].ordinal = i + 1;

    std::vector<std::vector<DbValue>> rows;
    for (const ColumnDesc& c : m_source->columns()) {
        std::vector<DbValue> r = {
            textOrNull(c.metaPropid ? std::string() : c.name),
            c.metaPropid ? DbValue::fromText(com::GuidToString(DBCIDGUID)) : DbValue::null(),
            c.metaPropid ? DbValue::fromInteger(c.metaPropid) : DbValue::null(),
            textOrNull(c.name),
            DbValue::fromInteger(static_cast<std::int64_t>(c.ordinal)),
            DbValue::fromInteger(c.type),
            DbValue::fromInteger(
                static_cast<std::int64_t>(c.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : c.size)),
            c.precision == 255 ? DbValue::null() : DbValue::fromInteger(c.precision),
            c.scale == 255 ? DbValue::null() : DbValue::fromInteger(c.scale),
            DbValue::fromInteger(c.flags),
        };
        for (ULONG propid : wanted) {
            switch (propid) {
            case DBCOLUMN_BASECOLUMNNAME_PROPID:
                r.push_back(textOrNull(c.baseColumn));
                break;
            case DBCOLUMN_BASETABLENAME_PROPID:
                r.push_back(textOrNull(c.baseTable));
                break;
            case DBCOLUMN_DEFAULTVALUE_PROPID:
                r.push_back(c.defaultValue ? DbValue::fromText(*c.defaultValue) : DbValue::null());
                break;
            case DBCOLUMN_HASDEFAULT_PROPID:
                r.push_back(flag(c.defaultValue.has_value()));
                break;
            case DBCOLUMN_ISAUTOINCREMENT_PROPID:
                r.push_back(flag(c.autoIncrement));
                break;
            case DBCOLUMN_ISUNIQUE_PROPID:
                r.push_back(flag(c.unique));
                break;
            default:
                r.push_back(flag(c.keyColumn));
                break;
            }
        }
        rows.push_back(std::move(r));
    }
    auto rowset =
        com::make<RowsetBase>(std::make_unique<MemoryRowSource>(std::move(meta), std::move(rows)),
                              com::ComPtr<IUnknown>(identity()), RowsetOptions{false});
    HRESULT props = rowset->applyProperties(cSets, sets);
    if (FAILED(props)) return props;
    HRESULT hr = rowset->QueryInterface(riid, reinterpret_cast<void**>(out));
    return FAILED(hr) ? hr : props;
}

} // namespace dbprov

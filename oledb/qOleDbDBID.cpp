// DBID helpers.
#include "oledb/qOleDbDBID.h"

#include <charconv>
#include <cstring>

namespace {

enum : int {
    kColumnName = colcode::Name,
    kName = colcode::WriteName,
    kPropId = colcode::IdProp,
    kGuid = colcode::IdGuid,
};

template <class T> int threeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareNames(const WCHAR* a, const WCHAR* b) {
    std::u16string_view x = a ? a : u"", y = b ? b : u"";
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

int qOleDbGuidCmp(const GUID& a, const GUID& b) {
    if (int c = threeWay(a.Data1, b.Data1)) return c;
    if (int c = threeWay(a.Data2, b.Data2)) return c;
    if (int c = threeWay(a.Data3, b.Data3)) return c;
    std::int64_t x = 0, y = 0;
    for (int i = 7; i >= 0; --i) {
        x = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << 8 | a.Data4[i]);
        y = static_cast<std::int64_t>(static_cast<std::uint64_t>(y) << 8 | b.Data4[i]);
    }
    return threeWay(x, y);
}

void qOleDbDBIDGetParts(const DBID& id, const GUID*& pGuid, const ULONG*& pPropId,
                        WCHAR* const*& ppName) {
    pGuid = nullptr;
    pPropId = nullptr;
    ppName = nullptr;
    switch (id.eKind) {
    case DBKIND_GUID_PROPID:
        pGuid = &id.uGuid.guid;
        pPropId = &id.uName.ulPropid;
        break;
    case DBKIND_GUID:
        pGuid = &id.uGuid.guid;
        break;
    case DBKIND_PGUID_PROPID:
        pGuid = id.uGuid.pguid;
        pPropId = &id.uName.ulPropid;
        break;
    case DBKIND_PROPID:
        pPropId = &id.uName.ulPropid;
        break;
    case DBKIND_GUID_NAME:
    case DBKIND_NAME:
    case DBKIND_PGUID_NAME:
        ppName = &id.uName.pwszName;
        break;
    default:
        break;
    }
}

int qOleDbDBIDCmp(const DBID& a, const DBID& b) {
    const GUID *ga, *gb;
    const ULONG *pa, *pb;
    WCHAR *const *na, *const *nb;
    qOleDbDBIDGetParts(a, ga, pa, na);
    qOleDbDBIDGetParts(b, gb, pb, nb);
    if (bool(ga) != bool(gb)) return ga ? 1 : -1;
    if (bool(pa) != bool(pb)) return pa ? 1 : -1;
    if (bool(na) != bool(nb)) return na ? 1 : -1;
    if (ga)
        if (int c = qOleDbGuidCmp(*ga, *gb)) return c;
    if (pa)
        if (int c = threeWay(*pa, *pb)) return c;
    if (na) return compareNames(*na, *nb);
    return 0;
}

std::string qOleDbDBIDStr(const DBID& id) {
    const GUID* g;
    const ULONG* p;
    WCHAR* const* n;
    qOleDbDBIDGetParts(id, g, p, n);
    std::string out = n && *n ? com::Utf16ToUtf8(*n) : std::string();
    auto add = [&](const std::string& part) {
        if (part.empty()) return;
        if (!out.empty()) out += ',';
        out += part;
    };
    if (p) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *p);
        add(std::string(buf, end));
    }
    if (g) add(com::GuidToString(*g));
    return out;
}

QRb qOleDbDBIDToRb(const DBID& id) {
    const GUID* g;
    const ULONG* p;
    WCHAR* const* n;
    qOleDbDBIDGetParts(id, g, p, n);
    QRb out;
    if (n) out.append(QRb(kName, com::Utf16ToUtf8(*n ? *n : u"")));
    if (p) out.append(QRb(kPropId, static_cast<int>(*p)));
    if (g) out.append(QRb(kGuid, com::GuidToString(*g)));
    return out;
}

void qOleDbRbToDBID(DBID* out, const QRb& values) {
    if (!out) return;
    std::memset(static_cast<void*>(out), 0, sizeof(DBID));
    out->eKind = DBKIND_GUID_PROPID;
    const bool hasName = values.bfind(kName), hasId = values.bfind(kPropId),
               hasGuid = values.bfind(kGuid);
    std::string name;
    bool named = hasName;
    if (hasName) {
        name = static_cast<std::string>(values.find(kName));
    } else if (!hasId && !hasGuid) {
        if (!values.bfind(kColumnName)) return;
        name = static_cast<std::string>(values.find(kColumnName));
        named = true;
    }
    GUID guid{};
    if (hasGuid)
        guid =
            com::GuidFromString(static_cast<std::string>(values.find(kGuid))).value_or(GUID_NULL);
    if (named) {
        out->uName.pwszName = com::BstrFromUtf8(name);
        out->eKind = hasGuid ? DBKIND_GUID_NAME : DBKIND_NAME;
        if (hasGuid) out->uGuid.guid = guid;
        return;
    }
    if (hasGuid) out->uGuid.guid = guid;
    if (hasId) out->uName.ulPropid = static_cast<ULONG>(static_cast<long>(values.find(kPropId)));
    out->eKind = hasGuid && hasId ? DBKIND_GUID_PROPID : (hasGuid ? DBKIND_GUID : DBKIND_PROPID);
}

void qOleDbFreeDBID(DBID* id) {
    if (!id) return;
    if (id->eKind == DBKIND_NAME || id->eKind == DBKIND_GUID_NAME)
        SysFreeString(id->uName.pwszName);
    std::memset(static_cast<void*>(id), 0, sizeof(DBID));
}

// The property printers. Descriptions come from the data source's GetPropertyInfo; values are
// converted to text, and secrets are masked: the password property, and the password pairs of a
// provider string, print as "********".
#include "oledb/qdbuPrintProperties.h"

#include "core/text/str_helpers.h"
#include "oledb/qdbuNames.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/task_memory.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kMask = "********";

std::string format(const char* fmt, auto... args) {
    int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

// A provider string with the values of its password keys masked; wholly masked when it does not
// read as key=value pairs, since the secret could be anywhere in it.
std::string maskProviderString(const std::string& text) {
    auto cs = dbprov::ConnectionString::Parse(text);
    if (!cs) return kMask;
    dbprov::ConnectionString masked;
    for (const dbprov::ConnectionPair& p : cs->pairs()) {
        const bool secret = dbprov::equalsIgnoringAsciiCase(p.key, "PWD") ||
                            dbprov::equalsIgnoringAsciiCase(p.key, "Password");
        masked.set(p.key, secret ? kMask : p.value);
    }
    return masked.format();
}

std::string valueText(const GUID& set, const DBPROP& prop) {
    com::Variant value;
    if (FAILED(VariantCopy(&value, &prop.vValue))) return {};
    std::string text = value.isEmpty() ? std::string() : value.toUtf8();
    if (set == DBPROPSET_DBINIT && !text.empty()) {
        if (prop.dwPropertyID == DBPROP_AUTH_PASSWORD) return kMask;
        if (prop.dwPropertyID == DBPROP_INIT_PROVIDERSTRING) return maskProviderString(text);
    }
    return text;
}

std::string nameText(bool setNamed, DBPROPID id) {
    std::string name = setNamed ? qdbuNameOfOleDbDbpropenum(static_cast<int>(id), false) : ".";
    if (name.size() > 63) name.resize(63);
    strellipsis(&name, 32);
    return name;
}

struct Descriptions {
    std::vector<std::pair<DBPROPID, std::string>> byId;
    const std::string* find(DBPROPID id) const {
        for (const auto& [k, v] : byId)
            if (k == id) return &v;
        return nullptr;
    }
};

Descriptions descriptionsOf(IUnknown* object, const GUID& set) {
    Descriptions out;
    if (!object) return out;
    auto props = com::ComPtr<IUnknown>(object).as<IDBProperties>();
    if (!props) {
        std::fputs("\nERROR: IDBPropertiesInfo [mandatory] not supported.", stdout);
        return out;
    }
    DBPROPIDSET request{nullptr, 0, set};
    ULONG count = 0;
    DBPROPINFOSET* sets = nullptr;
    WCHAR* buffer = nullptr;
    HRESULT hr = props->GetPropertyInfo(1, &request, &count, &sets, &buffer);
    if (FAILED(hr) || count != 1) {
        std::fputs("\nWARNING: GetPropertyInfo failed.", stdout);
    } else {
        for (ULONG i = 0; i < sets[0].cPropertyInfos; ++i) {
            const DBPROPINFO& info = sets[0].rgPropertyInfos[i];
            if (info.pwszDescription)
                out.byId.push_back({info.dwPropertyID, com::Utf16ToUtf8(info.pwszDescription)});
        }
    }
    dbprov::freePropertyInfoSets(count, sets, buffer);
    return out;
}

std::string statusName(DBPROPSTATUS status) {
    const char16_t* name = GetPropStatusName(status);
    return name ? com::Utf16ToUtf8(name) : std::string();
}

} // namespace

std::string qdbuSprintProperties(IUnknown* object, const DBPROPSET& set, bool brief,
                                 bool* anyError) {
    if (anyError) *anyError = false;
    const char* setName = qdbuNameOfGuid(set.guidPropertySet, true);
    std::string out;
    if (!brief)
        out = format("\n\nProperty Set for %s %s: ", setName ? setName : "<custom>",
                     com::GuidToString(set.guidPropertySet).c_str());
    const Descriptions descriptions = descriptionsOf(object, set.guidPropertySet);
    for (ULONG i = 0; i < set.cProperties && set.rgProperties; ++i) {
        const DBPROP& prop = set.rgProperties[i];
        const std::string value = valueText(set.guidPropertySet, prop);
        const std::string name = nameText(setName != nullptr, prop.dwPropertyID);
        const std::string* description = descriptions.find(prop.dwPropertyID);
        const std::string status = statusName(prop.dwStatus);
        if (prop.dwStatus != DBPROPSTATUS_OK && anyError) *anyError = true;
        if (brief)
            out += format(" (%s %s %s)", name.c_str(), value.c_str(), status.c_str());
        else
            out += format("\n%-32s(%04x) %-38s %s %s", name.c_str(),
                          static_cast<unsigned>(prop.dwPropertyID),
                          description ? description->c_str() : "(no description)", value.c_str(),
                          status.c_str());
    }
    return out;
}

std::string qdbuSprintProperties(IUnknown* object, QOLEDBPROPTYPE kind, const GUID& setId) {
    if (!object) return {};
    com::ComPtr<IUnknown> o(object);
    // The data source describes the properties of its sessions, rowsets and commands.
    com::ComPtr<IUnknown> describer;
    if (auto gds = o.as<IGetDataSource>())
        gds->GetDataSource(IUnknown::iid, describer.put());
    else if (o.as<IDBInfo>())
        describer = o;

    DBPROPIDSET request{nullptr, 0, setId};
    const ULONG requests = setId == GUID_NULL ? 0 : 1;
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    HRESULT hr = E_NOINTERFACE;
    switch (kind) {
    case eqOleDbPropDataSource:
        if (auto p = o.as<IDBProperties>())
            hr = p->GetProperties(requests, &request, &count, &sets);
        break;
    case eqOleDbPropRowset:
        if (auto p = o.as<IRowsetInfo>()) hr = p->GetProperties(requests, &request, &count, &sets);
        break;
    case eqOleDbPropSession:
        if (auto p = o.as<ISessionProperties>())
            hr = p->GetProperties(requests, &request, &count, &sets);
        break;
    case eqOleDbPropCommand:
        if (auto p = o.as<ICommandProperties>())
            hr = p->GetProperties(requests, &request, &count, &sets);
        break;
    default:
        return {};
    }
    if (hr == E_NOINTERFACE && !sets) return "Property interface not available";
    if (FAILED(hr)) {
        dbprov::freePropertySets(count, sets);
        return {};
    }
    std::string out;
    for (ULONG i = 0; i < count; ++i)
        out += qdbuSprintProperties(describer.get(), sets[i], false, nullptr);
    dbprov::freePropertySets(count, sets);
    return out;
}

void qdbuPrintProperties(IUnknown* object, const DBPROPSET& set) {
    const std::string text = qdbuSprintProperties(object, set, false, nullptr);
    std::fputs(text.c_str(), stdout);
}

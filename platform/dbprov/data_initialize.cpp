// IDataInitialize over the provider registry. Parsing and formatting go through one table of the
// standard keys, so that a string read and written again comes back the same.
#include "platform/dbprov/data_initialize.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/task_memory.h"

#include <charconv>
#include <optional>
#include <unistd.h>
#include <vector>

namespace dbprov {

namespace {

enum class KeyKind { Text, Bool, Mode, Prompt, Int };

struct StandardKey {
    const char* key;
    DBPROPID id;
    KeyKind kind;
};

// The standard keys, in the order the canonical string writes them.
constexpr StandardKey kStandardKeys[] = {
    {"Data Source", DBPROP_INIT_DATASOURCE, KeyKind::Text},
    {"Location", DBPROP_INIT_LOCATION, KeyKind::Text},
    {"Initial Catalog", DBPROP_INIT_CATALOG, KeyKind::Text},
    {"User ID", DBPROP_AUTH_USERID, KeyKind::Text},
    {"Password", DBPROP_AUTH_PASSWORD, KeyKind::Text},
    {"Persist Security Info", DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, KeyKind::Bool},
    {"Extended Properties", DBPROP_INIT_PROVIDERSTRING, KeyKind::Text},
    {"Mode", DBPROP_INIT_MODE, KeyKind::Mode},
    {"Prompt", DBPROP_INIT_PROMPT, KeyKind::Prompt},
    {"Connect Timeout", DBPROP_INIT_TIMEOUT, KeyKind::Int},
    {"Locale Identifier", DBPROP_INIT_LCID, KeyKind::Int},
};

// Properties a consumer sets for one session of use; they never belong in a stored string.
bool isTransient(DBPROPID id) {
    return id == DBPROP_INIT_PROMPT || id == DBPROP_INIT_HWND;
}

const StandardKey* standardKey(std::string_view key) {
    for (const StandardKey& k : kStandardKeys)
        if (equalsIgnoringAsciiCase(k.key, key)) return &k;
    return nullptr;
}

const StandardKey* standardKey(DBPROPID id) {
    for (const StandardKey& k : kStandardKeys)
        if (k.id == id) return &k;
    return nullptr;
}

struct NamedValue {
    const char* name;
    std::int32_t value;
};
constexpr NamedValue kModes[] = {{"ReadWrite", DB_MODE_READWRITE},
                                 {"Read", DB_MODE_READ},
                                 {"Write", DB_MODE_WRITE},
                                 {"Share Exclusive", DB_MODE_SHARE_EXCLUSIVE},
                                 {"Share Deny Read", DB_MODE_SHARE_DENY_READ},
                                 {"Share Deny Write", DB_MODE_SHARE_DENY_WRITE},
                                 {"Share Deny None", DB_MODE_SHARE_DENY_NONE}};
constexpr NamedValue kPrompts[] = {{"Prompt", DBPROMPT_PROMPT},
                                   {"Complete", DBPROMPT_COMPLETE},
                                   {"CompleteRequired", DBPROMPT_COMPLETEREQUIRED},
                                   {"NoPrompt", DBPROMPT_NOPROMPT}};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::optional<std::int32_t> parseInt(std::string_view s) {
    s = trimmed(s);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// "ReadWrite|Share Deny None", or a number.
std::optional<std::int32_t> parseMode(std::string_view text) {
    if (auto n = parseInt(text)) return n;
    std::int32_t mode = 0;
    while (!text.empty()) {
        std::size_t bar = text.find('|');
        std::string_view part = trimmed(text.substr(0, bar));
        bool found = false;
        for (const NamedValue& m : kModes)
            if (equalsIgnoringAsciiCase(m.name, part)) {
                mode |= m.value;
                found = true;
            }
        if (!found) return std::nullopt;
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
    }
    return mode;
}

std::string formatMode(std::int32_t mode) {
    std::string out;
    std::int32_t rest = mode;
    for (const NamedValue& m : kModes) {
        if (m.value && (rest & m.value) == m.value) {
            if (!out.empty()) out += '|';
            out += m.name;
            rest &= ~m.value;
        }
    }
    if (rest || out.empty()) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mode);
        return std::string(buf, end);
    }
    return out;
}

std::optional<bool> parseBool(std::string_view s) {
    s = trimmed(s);
    if (equalsIgnoringAsciiCase(s, "true") || equalsIgnoringAsciiCase(s, "yes") || s == "1" ||
        s == "-1")
        return true;
    if (equalsIgnoringAsciiCase(s, "false") || equalsIgnoringAsciiCase(s, "no") || s == "0")
        return false;
    return std::nullopt;
}

std::optional<com::Variant> standardValue(const StandardKey& k, std::string_view text) {
    switch (k.kind) {
    case KeyKind::Text:
        return com::Variant::fromUtf8(text);
    case KeyKind::Bool:
        if (auto b = parseBool(text)) return com::Variant(*b);
        return std::nullopt;
    case KeyKind::Mode:
        if (auto m = parseMode(text)) return com::Variant(*m);
        return std::nullopt;
    case KeyKind::Prompt:
        if (auto n = parseInt(text)) return com::Variant(static_cast<std::int16_t>(*n));
        for (const NamedValue& p : kPrompts)
            if (equalsIgnoringAsciiCase(p.name, trimmed(text)))
                return com::Variant(static_cast<std::int16_t>(p.value));
        return std::nullopt;
    case KeyKind::Int:
        if (auto n = parseInt(text)) return com::Variant(*n);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string valueText(const VARIANT& v, KeyKind kind) {
    com::Variant value(v);
    if (kind == KeyKind::Mode && (value.vt == VT_I4 || value.vt == VT_I2)) {
        com::Variant n = value.convertedTo(VT_I4);
        return formatMode(n.lVal);
    }
    if (value.vt == VT_BOOL) return value.boolVal ? "True" : "False";
    return value.toUtf8();
}

// The provider's DBINIT properties with their descriptions, for the keys that are its own.
struct ProviderKey {
    DBPROPID id;
    VARTYPE vt;
    std::string description;
};

std::vector<ProviderKey> providerKeys(IDBProperties* props) {
    std::vector<ProviderKey> out;
    DBPROPIDSET request{nullptr, 0, DBPROPSET_DBINIT};
    ULONG count = 0;
    DBPROPINFOSET* sets = nullptr;
    WCHAR* descriptions = nullptr;
    if (FAILED(props->GetPropertyInfo(1, &request, &count, &sets, &descriptions))) return out;
    for (ULONG s = 0; s < count; ++s)
        for (ULONG i = 0; i < sets[s].cPropertyInfos; ++i) {
            const DBPROPINFO& info = sets[s].rgPropertyInfos[i];
            if (info.dwFlags == DBPROPFLAGS_NOTSUPPORTED) continue;
            out.push_back(
                {info.dwPropertyID, info.vtType,
                 info.pwszDescription ? com::Utf16ToUtf8(info.pwszDescription) : std::string()});
        }
    freePropertyInfoSets(count, sets, descriptions);
    return out;
}

HRESULT badString(const std::string& why) {
    return postError(
        {DB_E_BADINITSTRING, {}, IDataInitialize::iid, why, "Kelvo Data Initialize", "", 0});
}

class DataInitialize final : public com::ComObject<IDataInitialize> {
public:
    HRESULT GetDataSource(IUnknown* outer, DWORD, const WCHAR* text, REFIID riid,
                          IUnknown** out) override {
        if (!out) return E_INVALIDARG;
        if (outer) return DB_E_NOAGGREGATION;
        // The caller may hand in an object to fill; ours are always made here.
        *out = nullptr;
        clearErrors();
        std::string why;
        auto parsed = ConnectionString::Parse(text ? com::Utf16ToUtf8(text) : std::string(), &why);
        if (!parsed) return badString("The connection string cannot be read: " + why + ".");
        const std::string* provider = parsed->find("Provider");
        if (!provider || provider->empty())
            return badString("The connection string names no provider.");
        const ProviderInfo* info = ProviderRegistry::instance().find(*provider);
        if (!info)
            return postError({REGDB_E_CLASSNOTREG,
                              {},
                              IDataInitialize::iid,
                              "The provider \"" + *provider + "\" is not registered.",
                              "Kelvo Data Initialize",
                              "",
                              0});
        com::ComPtr<IUnknown> object;
        HRESULT hr = ProviderRegistry::instance().create(info->clsid, &object);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = apply(*parsed, info->progId, object.get()))) return hr;
        return object->QueryInterface(riid, reinterpret_cast<void**>(out));
    }

    HRESULT GetInitializationString(IUnknown* ds, bool includePassword, WCHAR** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        std::string text;
        if (!initializationString(ds, includePassword, &text)) return E_NOINTERFACE;
        *out = taskStrDupUtf8(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT CreateDBInstance(REFCLSID clsid, IUnknown* outer, DWORD, WCHAR*, REFIID riid,
                             IUnknown** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (outer) return DB_E_NOAGGREGATION;
        com::ComPtr<IUnknown> object;
        HRESULT hr = ProviderRegistry::instance().create(clsid, &object);
        if (FAILED(hr)) return hr;
        return object->QueryInterface(riid, reinterpret_cast<void**>(out));
    }

    HRESULT LoadStringFromStorage(const WCHAR* file, WCHAR** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (!file || !*file) return E_INVALIDARG;
        clearErrors();
        std::string connect, why;
        const std::string path = com::Utf16ToUtf8(file);
        if (!readDataLinkFile(path, &connect, &why))
            return postError(
                {access(path.c_str(), R_OK) == 0 ? STG_E_INVALIDHEADER : STG_E_FILENOTFOUND,
                 {},
                 IDataInitialize::iid,
                 why,
                 "Kelvo Data Initialize",
                 "",
                 0});
        *out = taskStrDupUtf8(connect);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT WriteStringToStorage(const WCHAR* file, const WCHAR* text, DWORD disposition) override {
        if (!file || !*file || !text) return E_INVALIDARG;
        clearErrors();
        std::string why;
        if (!writeDataLinkFile(com::Utf16ToUtf8(file), com::Utf16ToUtf8(text), disposition, &why))
            return postError(
                {STG_E_CANTSAVE, {}, IDataInitialize::iid, why, "Kelvo Data Initialize", "", 0});
        return S_OK;
    }

private:
    // Sets the string's properties on a new data source object.
    static HRESULT apply(const ConnectionString& cs, const std::string& progId, IUnknown* object) {
        auto props = com::ComPtr<IUnknown>(object).as<IDBProperties>();
        if (!props) return E_NOINTERFACE;
        std::vector<ProviderKey> own;
        bool ownRead = false;
        std::vector<DBPROP> list;
        std::vector<std::string> keys;
        for (const ConnectionPair& pair : cs.pairs()) {
            if (equalsIgnoringAsciiCase(pair.key, "Provider")) continue;
            DBPROP p{};
            p.dwOptions = DBPROPOPTIONS_REQUIRED;
            p.colid = makeNullDbid();
            if (const StandardKey* k = standardKey(pair.key)) {
                auto v = standardValue(*k, pair.value);
                if (!v)
                    return badString("The value of \"" + std::string(k->key) + "\" is not valid.");
                p.dwPropertyID = k->id;
                p.vValue = v->detach();
            } else {
                if (!ownRead) {
                    own = providerKeys(props.get());
                    ownRead = true;
                }
                const ProviderKey* match = nullptr;
                for (const ProviderKey& pk : own)
                    if (!pk.description.empty() &&
                        equalsIgnoringAsciiCase(pk.description, pair.key))
                        match = &pk;
                if (!match)
                    return badString("The provider " + progId + " does not know the key \"" +
                                     pair.key + "\".");
                p.dwPropertyID = match->id;
                p.vValue = com::Variant::fromUtf8(pair.value).detach();
            }
            list.push_back(p);
            keys.push_back(pair.key);
        }
        HRESULT hr = S_OK;
        if (!list.empty()) {
            DBPROPSET set{list.data(), static_cast<ULONG>(list.size()), DBPROPSET_DBINIT};
            hr = props->SetProperties(1, &set);
            std::string refused;
            DBPROPSTATUS refusal = DBPROPSTATUS_OK;
            for (std::size_t i = 0; i < list.size() && refused.empty(); ++i)
                if (hr != S_OK && list[i].dwStatus != DBPROPSTATUS_OK) {
                    refused = keys[i];
                    refusal = list[i].dwStatus;
                }
            for (DBPROP& p : list)
                VariantClear(&p.vValue);
            if (!refused.empty())
                return badString("The provider " + progId +
                                 (refusal == DBPROPSTATUS_NOTSUPPORTED
                                      ? " does not support \""
                                      : " does not accept the value of \"") +
                                 refused + "\".");
        }
        return FAILED(hr) ? badString("The provider " + progId + " refused the connection string.")
                          : S_OK;
    }
};

} // namespace

com::ComPtr<IDataInitialize> createDataInitialize() {
    return com::make<DataInitialize>();
}

bool initializationString(IUnknown* ds, bool includePassword, std::string* out) {
    com::ComPtr<IUnknown> object(ds);
    auto props = object.as<IDBProperties>();
    if (!props || !out) return false;
    ConnectionString cs;
    std::string progId = "<unknown>";
    if (auto persist = object.as<IPersist>()) {
        CLSID clsid{};
        if (SUCCEEDED(persist->GetClassID(&clsid))) {
            progId = ProviderRegistry::instance().progIdOf(clsid);
            if (progId.empty()) progId = com::GuidToString(clsid);
        }
    }
    cs.set("Provider", progId);

    DBPROPIDSET request{nullptr, 0, DBPROPSET_DBINIT};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    if (FAILED(props->GetProperties(1, &request, &count, &sets))) {
        *out = cs.format();
        return true;
    }
    auto findValue = [&](DBPROPID id) -> const VARIANT* {
        for (ULONG s = 0; s < count; ++s)
            for (ULONG i = 0; i < sets[s].cProperties; ++i)
                if (sets[s].rgProperties[i].dwPropertyID == id &&
                    sets[s].rgProperties[i].dwStatus == DBPROPSTATUS_OK &&
                    sets[s].rgProperties[i].vValue.vt != VT_EMPTY)
                    return &sets[s].rgProperties[i].vValue;
        return nullptr;
    };
    const VARIANT* persistValue = findValue(DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO);
    const bool persist = persistValue && com::Variant(*persistValue).toUtf8() == "True";
    for (const StandardKey& k : kStandardKeys) {
        if (isTransient(k.id)) continue;
        if (k.id == DBPROP_AUTH_PASSWORD && !(includePassword && persist)) continue;
        if (const VARIANT* v = findValue(k.id)) {
            std::string text = valueText(*v, k.kind);
            if (!text.empty() || k.kind == KeyKind::Text) cs.set(k.key, text);
        }
    }
    // The provider's own keys, by their descriptions, in the provider's order.
    for (const ProviderKey& pk : providerKeys(props.get())) {
        if (standardKey(pk.id) || isTransient(pk.id) || pk.description.empty()) continue;
        if (const VARIANT* v = findValue(pk.id))
            cs.set(pk.description, valueText(*v, KeyKind::Text));
    }
    freePropertySets(count, sets);
    *out = cs.format();
    return true;
}

} // namespace dbprov

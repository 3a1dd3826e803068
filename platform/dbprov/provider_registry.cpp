// The provider registry and the root enumerator's parse-name resolver. The registry lives in
// this shared library only, so every module sees one list.
#include "platform/dbprov/provider_registry.h"

#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/error_records.h"

namespace dbprov {

// Each built-in provider registers itself from its own file through this hook.
void registerBuiltinProviders(ProviderRegistry& registry);
void registerOdbcProvider(ProviderRegistry& registry);
void registerXmlProvider(ProviderRegistry& registry);

ProviderRegistry& ProviderRegistry::instance() {
    static ProviderRegistry registry;
    return registry;
}

ProviderRegistry::ProviderRegistry() {
    registerBuiltinProviders(*this);
    registerOdbcProvider(*this);
    registerXmlProvider(*this);
}

void ProviderRegistry::add(ProviderInfo info) {
    remove(info.progId);
    // The class is known to the system's class registry too, so CoCreateInstance and the ProgID
    // lookups of other modules find it.
    com::ClassRegistration reg;
    reg.clsid = info.clsid;
    reg.progId = info.progId;
    reg.description = info.description;
    const CLSID clsid = info.clsid;
    reg.create = [clsid](REFIID riid, void** ppv) -> HRESULT {
        com::ComPtr<IUnknown> object;
        HRESULT hr = ProviderRegistry::instance().create(clsid, &object);
        return FAILED(hr) ? hr : object->QueryInterface(riid, ppv);
    };
    com::RegisterClassObject(std::move(reg));
    m_providers.push_back(std::move(info));
}

bool ProviderRegistry::addAlias(std::string_view alias, const CLSID& clsid,
                                std::string_view target) {
    const ProviderInfo* t = resolve(find(target));
    if (!t) return false;
    ProviderInfo a = *t;
    a.progId = std::string(alias);
    a.clsid = clsid;
    a.aliasOf = t->progId;
    add(std::move(a));
    return true;
}

void ProviderRegistry::remove(std::string_view progId) {
    if (const ProviderInfo* p = find(progId)) com::RevokeClassObject(p->clsid);
    std::erase_if(m_providers,
                  [&](const ProviderInfo& p) { return equalsIgnoringAsciiCase(p.progId, progId); });
}

const ProviderInfo* ProviderRegistry::find(std::string_view name) const {
    if (!name.empty() && name.front() == '{') {
        auto clsid = com::GuidFromString(name);
        return clsid ? find(*clsid) : nullptr;
    }
    for (const ProviderInfo& p : m_providers)
        if (equalsIgnoringAsciiCase(p.progId, name)) return &p;
    return nullptr;
}

const ProviderInfo* ProviderRegistry::find(const CLSID& clsid) const {
    for (const ProviderInfo& p : m_providers)
        if (p.clsid == clsid) return &p;
    return nullptr;
}

const ProviderInfo* ProviderRegistry::resolve(const ProviderInfo* info) const {
    // Aliases point at a provider; one step is all there is (aliases of aliases resolve at add).
    return info && !info->aliasOf.empty() ? find(info->aliasOf) : info;
}

std::string ProviderRegistry::progIdOf(const CLSID& clsid) const {
    const ProviderInfo* p = find(clsid);
    return p ? p->progId : std::string();
}

std::vector<const ProviderInfo*> ProviderRegistry::providers(bool withAliases) const {
    std::vector<const ProviderInfo*> out;
    for (const ProviderInfo& p : m_providers)
        if (withAliases || p.aliasOf.empty()) out.push_back(&p);
    return out;
}

HRESULT ProviderRegistry::create(const CLSID& clsid, com::ComPtr<IUnknown>* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const ProviderInfo* info = find(clsid);
    const ProviderInfo* target = resolve(info);
    if (!info || !target || !target->factory) return REGDB_E_CLASSNOTREG;
    *out = target->factory(info->clsid);
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

class RootEnumerator final : public com::ComObject<IParseDisplayName> {
public:
    HRESULT ParseDisplayName(const WCHAR* name, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!name) return E_INVALIDARG;
        std::string text = com::Utf16ToUtf8(name);
        constexpr std::string_view prefix = "provider:";
        if (text.size() > prefix.size() &&
            equalsIgnoringAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix))
            text.erase(0, prefix.size());
        const ProviderInfo* info = ProviderRegistry::instance().find(text);
        if (!info) return MK_E_SYNTAX;
        com::ComPtr<IUnknown> object;
        HRESULT hr = ProviderRegistry::instance().create(info->clsid, &object);
        if (FAILED(hr)) return hr;
        *out = object.detach();
        return S_OK;
    }
};

} // namespace

com::ComPtr<IUnknown> createRootEnumerator() {
    auto e = com::make<RootEnumerator>();
    return com::ComPtr<IUnknown>(e->identity());
}

} // namespace dbprov

// The type library built from a LibraryDescription (typelib_builder.h): one ITypeLib owning an
// ITypeInfo per type. The type descriptions share the library's reference count, so a caller
// holding any of them keeps the whole library alive, and descriptors handed out stay valid.
#include "platform/com/typelib_builder.h"

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_object.h"

#include <deque>
#include <memory>
#include <unordered_map>

namespace com {
namespace {

std::u16string foldUtf8(std::string_view name) {
    return FoldMemberName(Utf8ToUtf16(name));
}

// Enum constants take ids past the range members use.
constexpr MEMBERID kFirstConstantId = 0x40000000;

HRESULT putText(BSTR* out, const std::string& text) {
    if (!out) return S_OK;
    *out = text.empty() ? nullptr : BstrFromUtf8(text);
    return S_OK;
}

class TypeLibrary;

class TypeInfo final : public ITypeInfo {
public:
    TypeInfo(TypeLibrary& lib, std::uint32_t index, TypeDescription description)
        : lib_(lib), index_(index), d_(std::move(description)) {}

    // Builds the descriptors; names of other types resolve through the library's index.
    HRESULT prepare(const std::unordered_map<std::u16string, std::uint32_t>& byName,
                    const std::unordered_map<GUID, std::uint32_t, GuidHash>& byGuid);

    const TypeDescription& description() const { return d_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IUnknown::iid && riid != ITypeInfo::iid) return E_NOINTERFACE;
        *ppv = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetTypeAttr(TYPEATTR** attr) override {
        if (!attr) return E_POINTER;
        *attr = &attr_;
        return S_OK;
    }
    HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC** desc) override {
        if (!desc) return E_POINTER;
        *desc = nullptr;
        if (index >= funcs_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &funcs_[index];
        return S_OK;
    }
    HRESULT GetVarDesc(std::uint32_t index, VARDESC** desc) override {
        if (!desc) return E_POINTER;
        *desc = nullptr;
        if (index >= vars_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &vars_[index];
        return S_OK;
    }
    HRESULT GetNames(MEMBERID memid, BSTR* names, std::uint32_t maxNames,
                     std::uint32_t* count) override;
    HRESULT GetRefTypeOfImplType(std::uint32_t index, HREFTYPE* href) override {
        if (!href) return E_POINTER;
        if (index >= implRefs_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *href = implRefs_[index];
        return S_OK;
    }
    HRESULT GetImplTypeFlags(std::uint32_t index, std::int32_t* flags) override {
        if (!flags) return E_POINTER;
        if (index >= implRefs_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = d_.implemented[index].flags;
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID memid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        if (!instance) return E_INVALIDARG;
        return static_cast<IDispatch*>(instance)->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT,
                                                         flags, params, result, excepInfo, argErr);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                             BSTR* helpFile) override;
    HRESULT GetRefTypeInfo(HREFTYPE href, ITypeInfo** info) override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (d_.kind != TKIND_COCLASS || !(d_.flags & TYPEFLAG_FCANCREATE))
            return CLASS_E_CLASSNOTAVAILABLE;
        return CoCreateInstance(d_.guid, outer, CLSCTX_ALL, riid, ppv);
    }
    HRESULT GetContainingTypeLib(ITypeLib** lib, std::uint32_t* index) override;
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

private:
    // The member named memid: its description, or null (constants answer through constant).
    const MemberDescription* member(MEMBERID memid) const {
        for (const MemberDescription& m : d_.members)
            if (m.id == memid) return &m;
        return nullptr;
    }
    const ConstantDescription* constant(MEMBERID memid) const {
        std::int64_t i = std::int64_t(memid) - kFirstConstantId;
        if (i < 0 || std::size_t(i) >= d_.constants.size()) return nullptr;
        return &d_.constants[std::size_t(i)];
    }
    HRESULT describe(TYPEDESC& out, VARTYPE type, const std::string& typeName, bool pointer,
                     const std::unordered_map<std::u16string, std::uint32_t>& byName);

    TypeLibrary& lib_;
    std::uint32_t index_;
    TypeDescription d_;
    TYPEATTR attr_{};
    std::vector<FUNCDESC> funcs_;
    std::deque<std::vector<ELEMDESC>> params_;
    std::vector<VARDESC> vars_;
    std::deque<TYPEDESC> pointed_; // what VT_PTR descriptors point to
    std::vector<HREFTYPE> implRefs_;
};

class TypeLibrary final : public ComObject<ITypeLib> {
public:
    explicit TypeLibrary(LibraryDescription description) : d_(std::move(description)) {
        attr_.guid = d_.libid;
        attr_.lcid = d_.lcid;
        attr_.syskind = SYS_WIN64;
        attr_.wMajorVerNum = d_.major;
        attr_.wMinorVerNum = d_.minor;
        attr_.wLibFlags = 0;
    }

    HRESULT build() {
        std::unordered_map<std::u16string, std::uint32_t> byName;
        std::unordered_map<GUID, std::uint32_t, GuidHash> byGuid;
        for (TypeDescription& t : d_.types) {
            auto index = std::uint32_t(infos_.size());
            byName.emplace(foldUtf8(t.name), index);
            if (t.guid != GUID_NULL) byGuid.emplace(t.guid, index);
            infos_.push_back(std::make_unique<TypeInfo>(*this, index, std::move(t)));
        }
        d_.types.clear();
        for (auto& info : infos_) {
            HRESULT hr = info->prepare(byName, byGuid);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    const LibraryDescription& description() const { return d_; }
    TypeInfo* at(std::uint32_t index) const {
        return index < infos_.size() ? infos_[index].get() : nullptr;
    }

    std::uint32_t GetTypeInfoCount() override { return std::uint32_t(infos_.size()); }
    HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        TypeInfo* t = at(index);
        if (!t) return TYPE_E_ELEMENTNOTFOUND;
        t->AddRef();
        *info = t;
        return S_OK;
    }
    HRESULT GetTypeInfoType(std::uint32_t index, TYPEKIND* kind) override {
        if (!kind) return E_POINTER;
        TypeInfo* t = at(index);
        if (!t) return TYPE_E_ELEMENTNOTFOUND;
        *kind = t->description().kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        for (auto& t : infos_)
            if (t->description().guid == guid && guid != GUID_NULL) {
                t->AddRef();
                *info = t.get();
                return S_OK;
            }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** attr) override {
        if (!attr) return E_POINTER;
        *attr = &attr_;
        return S_OK;
    }
    HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                             BSTR* helpFile) override {
        if (index == -1) {
            putText(name, d_.name);
            putText(doc, d_.doc);
            if (helpContext) *helpContext = 0;
            putText(helpFile, d_.helpFile);
            return S_OK;
        }
        TypeInfo* t = index < 0 ? nullptr : at(std::uint32_t(index));
        if (!t) return TYPE_E_ELEMENTNOTFOUND;
        return t->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
    }
    HRESULT IsName(LPOLESTR name, std::uint32_t, int* found) override {
        if (!name || !found) return E_INVALIDARG;
        std::u16string wanted = FoldMemberName(name);
        *found = 0;
        for (auto& t : infos_) {
            const TypeDescription& d = t->description();
            if (foldUtf8(d.name) == wanted) *found = 1;
            for (const MemberDescription& m : d.members)
                if (foldUtf8(m.name) == wanted) *found = 1;
            for (const ConstantDescription& c : d.constants)
                if (foldUtf8(c.name) == wanted) *found = 1;
        }
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR*) override {}

private:
    LibraryDescription d_;
    TLIBATTR attr_{};
    std::vector<std::unique_ptr<TypeInfo>> infos_;
};

std::uint32_t TypeInfo::AddRef() {
    return lib_.AddRef();
}
std::uint32_t TypeInfo::Release() {
    return lib_.Release();
}

HRESULT TypeInfo::describe(TYPEDESC& out, VARTYPE type, const std::string& typeName, bool pointer,
                           const std::unordered_map<std::u16string, std::uint32_t>& byName) {
    TYPEDESC inner{};
    if (!typeName.empty()) {
        auto it = byName.find(foldUtf8(typeName));
        if (it == byName.end()) return TYPE_E_ELEMENTNOTFOUND;
        inner.vt = VT_USERDEFINED;
        inner.hreftype = it->second;
        pointer = true; // an object is always reached through a pointer
    } else {
        inner.vt = type;
        inner.lptdesc = nullptr;
    }
    if (!pointer) {
        out = inner;
        return S_OK;
    }
    pointed_.push_back(inner);
    out.vt = VT_PTR;
    out.lptdesc = &pointed_.back();
    return S_OK;
}

HRESULT TypeInfo::prepare(const std::unordered_map<std::u16string, std::uint32_t>& byName,
                          const std::unordered_map<GUID, std::uint32_t, GuidHash>& byGuid) {
    for (const ImplementedType& impl : d_.implemented) {
        auto it = byGuid.find(impl.iid);
        if (it == byGuid.end()) return TYPE_E_ELEMENTNOTFOUND;
        implRefs_.push_back(it->second);
    }
    funcs_.reserve(d_.members.size());
    for (const MemberDescription& m : d_.members) {
        std::vector<ELEMDESC>& elems = params_.emplace_back(m.params.size());
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            const ParamDescription& p = m.params[i];
            ELEMDESC& e = elems[i];
            HRESULT hr = describe(e.tdesc, p.type, p.typeName, p.byRef || p.retval, byName);
            if (FAILED(hr)) return hr;
            e.paramdesc.pparamdescex = nullptr;
            std::uint16_t flags = PARAMFLAG_FIN;
            if (p.byRef) flags |= PARAMFLAG_FOUT;
            if (p.retval) flags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
            if (p.optional) flags |= PARAMFLAG_FOPT;
            e.paramdesc.wParamFlags = flags;
        }
        FUNCDESC f{};
        f.memid = m.id;
        f.lprgscode = nullptr;
        f.lprgelemdescParam = elems.empty() ? nullptr : elems.data();
        f.funckind = FUNC_DISPATCH;
        f.invkind = m.kind;
        f.callconv = CC_STDCALL;
        f.cParams = std::int16_t(m.params.size());
        f.cParamsOpt = 0;
        f.oVft = 0;
        f.cScodes = 0;
        HRESULT hr =
            describe(f.elemdescFunc.tdesc, m.returns == VT_EMPTY ? VARTYPE(VT_VOID) : m.returns,
                     m.returnsType, false, byName);
        if (FAILED(hr)) return hr;
        f.elemdescFunc.paramdesc = PARAMDESC{nullptr, PARAMFLAG_NONE};
        f.wFuncFlags = m.flags;
        funcs_.push_back(f);
    }
    vars_.reserve(d_.constants.size());
    for (std::size_t i = 0; i < d_.constants.size(); ++i) {
        VARDESC v{};
        v.memid = MEMBERID(kFirstConstantId + std::int64_t(i));
        v.lpstrSchema = nullptr;
        v.lpvarValue = &d_.constants[i].value;
        v.elemdescVar.tdesc.vt = d_.constants[i].value.vt;
        v.elemdescVar.tdesc.lptdesc = nullptr;
        v.elemdescVar.paramdesc = PARAMDESC{nullptr, PARAMFLAG_NONE};
        v.wVarFlags = VARFLAG_FREADONLY;
        v.varkind = VAR_CONST;
        vars_.push_back(v);
    }
    attr_.guid = d_.guid;
    attr_.lcid = lib_.description().lcid;
    attr_.memidConstructor = MEMBERID_NIL;
    attr_.memidDestructor = MEMBERID_NIL;
    attr_.lpstrSchema = nullptr;
    attr_.typekind = d_.kind;
    attr_.cFuncs = std::uint16_t(funcs_.size());
    attr_.cVars = std::uint16_t(vars_.size());
    attr_.cImplTypes = std::uint16_t(implRefs_.size());
    attr_.wTypeFlags = d_.flags;
    attr_.wMajorVerNum = lib_.description().major;
    attr_.wMinorVerNum = lib_.description().minor;
    attr_.tdescAlias.vt = d_.aliasOf;
    attr_.tdescAlias.lptdesc = nullptr;
    return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, std::uint32_t maxNames,
                           std::uint32_t* count) {
    if (!names || !count) return E_POINTER;
    *count = 0;
    if (maxNames == 0) return S_OK;
    if (const ConstantDescription* c = constant(memid)) {
        names[0] = BstrFromUtf8(c->name);
        *count = 1;
        return S_OK;
    }
    const MemberDescription* m = member(memid);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    names[(*count)++] = BstrFromUtf8(m->name);
    for (const ParamDescription& p : m->params) {
        if (*count >= maxNames || p.retval) break;
        names[(*count)++] = BstrFromUtf8(p.name);
    }
    return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, std::uint32_t count, MEMBERID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = MEMBERID_NIL;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    std::u16string wanted = FoldMemberName(names[0]);
    const MemberDescription* found = nullptr;
    for (const MemberDescription& m : d_.members)
        if (foldUtf8(m.name) == wanted) {
            found = &m;
            break;
        }
    if (!found) {
        for (std::size_t i = 0; i < d_.constants.size(); ++i)
            if (foldUtf8(d_.constants[i].name) == wanted) {
                ids[0] = MEMBERID(kFirstConstantId + std::int64_t(i));
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = found->id;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 1; i < count; ++i) {
        std::u16string param = FoldMemberName(names[i] ? names[i] : u"");
        for (std::size_t p = 0; p < found->params.size(); ++p)
            if (foldUtf8(found->params[p].name) == param) ids[i] = MEMBERID(p);
        if (ids[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc,
                                   std::uint32_t* helpContext, BSTR* helpFile) {
    const std::string* n = nullptr;
    const std::string* text = nullptr;
    std::uint32_t context = 0;
    if (memid == MEMBERID_NIL) {
        n = &d_.name;
        text = &d_.doc;
        context = d_.helpContext;
    } else if (const ConstantDescription* c = constant(memid)) {
        n = &c->name;
        text = &c->doc;
    } else if (const MemberDescription* m = member(memid)) {
        n = &m->name;
        text = &m->doc;
        context = m->helpContext;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    putText(name, *n);
    putText(doc, *text);
    if (helpContext) *helpContext = context;
    putText(helpFile, lib_.description().helpFile);
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE href, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    TypeInfo* t = lib_.at(href);
    if (!t) return E_INVALIDARG;
    t->AddRef();
    *info = t;
    return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, std::uint32_t* index) {
    if (lib) {
        lib_.AddRef();
        *lib = &lib_;
    }
    if (index) *index = index_;
    return S_OK;
}

} // namespace

HRESULT BuildTypeLib(LibraryDescription description, ITypeLib** lib) {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    ComPtr<TypeLibrary> built = make<TypeLibrary>(std::move(description));
    HRESULT hr = built->build();
    if (FAILED(hr)) return hr;
    *lib = built.detach();
    return S_OK;
}

TypeDescription DescribeDispatchTable(const DispatchTableBase& table, const IID& iid,
                                      std::string name, std::string doc) {
    TypeDescription t;
    t.kind = TKIND_DISPATCH;
    t.guid = iid;
    t.name = std::move(name);
    t.doc = std::move(doc);
    t.flags = TYPEFLAG_FDISPATCHABLE;
    for (const MemberEntry& e : table.members()) {
        std::vector<ParamDescription> params;
        for (const Param& p : e.params)
            params.push_back({p.name, p.type, p.optional, p.byRef, false, {}});
        auto add = [&](INVOKEKIND kind, std::vector<ParamDescription> ps, VARTYPE returns) {
            MemberDescription m;
            m.name = e.name;
            m.id = e.id;
            m.kind = kind;
            m.params = std::move(ps);
            m.returns = returns;
            m.flags = e.flags;
            m.doc = e.doc;
            t.members.push_back(std::move(m));
        };
        if (!e.isProperty()) {
            add(INVOKE_FUNC, params, e.type);
            continue;
        }
        if (e.get) add(INVOKE_PROPERTYGET, params, e.type);
        std::vector<ParamDescription> withValue = params;
        withValue.push_back({"RHS", e.type, false, false, false, {}});
        if (e.put) add(INVOKE_PROPERTYPUT, withValue, VT_EMPTY);
        if (e.putRef) add(INVOKE_PROPERTYPUTREF, withValue, VT_EMPTY);
    }
    return t;
}

void ForEachEnumConstant(ITypeLib* lib,
                         const std::function<void(std::u16string_view, const VARIANT&)>& visit) {
    if (!lib) return;
    for (std::uint32_t i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        TYPEKIND kind;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_ENUM) continue;
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        const std::uint16_t vars = attr->cVars;
        info->ReleaseTypeAttr(attr);
        for (std::uint32_t v = 0; v < vars; ++v) {
            VARDESC* desc = nullptr;
            if (FAILED(info->GetVarDesc(v, &desc))) continue;
            if (desc->varkind == VAR_CONST && desc->lpvarValue) {
                std::u16string name = MemberName(info.get(), desc->memid);
                visit(name, *desc->lpvarValue);
            }
            info->ReleaseVarDesc(desc);
        }
    }
}

HRESULT DefaultSourceInterface(ITypeInfo* coclass, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (!coclass) return E_INVALIDARG;
    TYPEATTR* attr = nullptr;
    HRESULT hr = coclass->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    const std::uint16_t count = attr->typekind == TKIND_COCLASS ? attr->cImplTypes : 0;
    coclass->ReleaseTypeAttr(attr);
    constexpr std::int32_t wanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t flags = 0;
        HREFTYPE href = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & wanted) != wanted) continue;
        if (FAILED(coclass->GetRefTypeOfImplType(i, &href))) continue;
        return coclass->GetRefTypeInfo(href, info);
    }
    return E_FAIL;
}

std::u16string MemberName(ITypeInfo* info, MEMBERID id) {
    if (!info) return {};
    BSTR name = nullptr;
    std::uint32_t count = 0;
    if (FAILED(info->GetNames(id, &name, 1, &count)) || count == 0) return {};
    std::u16string out(BstrView(name));
    SysFreeString(name);
    return out;
}

} // namespace com

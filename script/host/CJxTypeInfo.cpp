// The type-information browser over ITypeInfo: class infos of objects, default interfaces of
// coclasses, user-defined types, member result types, events, methods, properties and help.
#include "script/host/CJxTypeInfo.h"

#include "platform/com/bstr.h"

#include <memory>

namespace {

using com::ComPtr;

constexpr HREFTYPE kNoHref = HREFTYPE(-1);

char16_t fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The attributes of a type, released when it goes.
struct Attr {
    explicit Attr(ITypeInfo* info) : info_(info) {
        if (info_ && FAILED(hr = info_->GetTypeAttr(&attr))) attr = nullptr;
    }
    ~Attr() {
        if (attr) info_->ReleaseTypeAttr(attr);
    }
    Attr(const Attr&) = delete;
    Attr& operator=(const Attr&) = delete;
    TYPEATTR* operator->() const { return attr; }
    explicit operator bool() const { return attr != nullptr; }
    ITypeInfo* info_;
    TYPEATTR* attr = nullptr;
    HRESULT hr = E_POINTER;
};

struct Func {
    Func(ITypeInfo* info, std::uint32_t index) : info_(info) {
        if (FAILED(hr = info_->GetFuncDesc(index, &desc))) desc = nullptr;
    }
    ~Func() {
        if (desc) info_->ReleaseFuncDesc(desc);
    }
    Func(const Func&) = delete;
    Func& operator=(const Func&) = delete;
    ITypeInfo* info_;
    FUNCDESC* desc = nullptr;
    HRESULT hr;
};

struct Var {
    Var(ITypeInfo* info, std::uint32_t index) : info_(info) {
        if (FAILED(hr = info_->GetVarDesc(index, &desc))) desc = nullptr;
    }
    ~Var() {
        if (desc) info_->ReleaseVarDesc(desc);
    }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    ITypeInfo* info_;
    VARDESC* desc = nullptr;
    HRESULT hr;
};

// The member's names (its own, then its parameters'), as UTF-16.
HRESULT namesOf(ITypeInfo* info, MEMBERID memid, std::uint32_t max,
                std::vector<std::u16string>& out) {
    out.clear();
    std::vector<BSTR> names(max ? max : 1, nullptr);
    std::uint32_t count = 0;
    HRESULT hr = info->GetNames(memid, names.data(), max, &count);
    for (std::uint32_t i = 0; i < count && i < names.size(); ++i) {
        out.emplace_back(com::BstrView(names[i]));
        SysFreeString(names[i]);
    }
    return hr;
}

std::string utf8(std::u16string_view text) {
    return com::Utf16ToUtf8(text);
}

bool matches(const std::u16string& member, const char16_t* name, bool caseSensitive) {
    return !name || CompareMemberName(member, name, caseSensitive);
}

const TYPEDESC& pointedTo(const TYPEDESC& t) {
    return t.vt == VT_PTR && t.lptdesc ? *t.lptdesc : t;
}

// A parameter record from its descriptor.
CJxTypeParam paramOf(ITypeInfo* info, const std::u16string& name, const ELEMDESC& elem) {
    CJxTypeParam p;
    p.name = utf8(name);
    const TYPEDESC& t = pointedTo(elem.tdesc);
    p.vt = t.vt;
    if (t.vt == VT_USERDEFINED) p.vt = GetUserTypeVarType(info, t.hreftype, &p.typeGuid);
    p.bByValue = elem.tdesc.vt != VT_PTR;
    return p;
}

// Parameters as methods and property accessors list them: retval left out, optional by flag
// or by position among the trailing optional ones.
std::vector<CJxTypeParam> paramsOf(ITypeInfo* info, const FUNCDESC& f,
                                   const std::vector<std::u16string>& names) {
    std::vector<CJxTypeParam> out;
    for (std::size_t i = 0; i + 1 < names.size() && i < std::size_t(f.cParams); ++i) {
        const ELEMDESC& elem = f.lprgelemdescParam[i];
        if (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
        CJxTypeParam p = paramOf(info, names[i + 1], elem);
        p.bOptional =
            (elem.paramdesc.wParamFlags & PARAMFLAG_FOPT) || int(i) >= f.cParams - f.cParamsOpt;
        out.push_back(std::move(p));
    }
    return out;
}

void documentationOf(ITypeInfo* info, MEMBERID memid, std::string& doc, std::uint32_t& context) {
    BSTR text = nullptr;
    std::uint32_t help = 0;
    if (SUCCEEDED(info->GetDocumentation(memid, nullptr, &text, &help, nullptr))) {
        doc = com::BstrToUtf8(text);
        context = help;
    }
    SysFreeString(text);
}

// Runs f over every class info of the object while the last result is a success or
// TYPE_E_ELEMENTNOTFOUND; the result is that of the last call.
template <class F> HRESULT forEachClassInfo(IUnknown* object, HRESULT start, F f) {
    HRESULT hr = start;
    const int count = GetClassInfoCount(object);
    for (int i = 0; i < count && (SUCCEEDED(hr) || hr == TYPE_E_ELEMENTNOTFOUND); ++i) {
        ComPtr<ITypeInfo> coclass;
        hr = GetClassInfoOfIndex(object, coclass.put(), std::uint32_t(i));
        if (FAILED(hr)) break;
        hr = f(coclass.get());
        if (hr == S_OK && start == S_FALSE) break; // a member result type: the first hit wins
    }
    return hr;
}

} // namespace

bool CompareMemberName(std::u16string_view a, std::u16string_view b, bool bCaseSensitive) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bCaseSensitive ? a[i] != b[i] : fold(a[i]) != fold(b[i])) return false;
    return true;
}

int GetClassInfoCount(IUnknown* object) {
    if (!object) return 0;
    ComPtr<IProvideMultipleClassInfo> multiple;
    std::uint32_t count = 0;
    if (SUCCEEDED(object->QueryInterface(IProvideMultipleClassInfo::iid, multiple.put_void())) &&
        SUCCEEDED(multiple->GetMultiTypeInfoCount(&count)))
        return int(count);
    ComPtr<IProvideClassInfo> single;
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(object->QueryInterface(IProvideClassInfo::iid, single.put_void())) &&
        SUCCEEDED(single->GetClassInfo(info.put())))
        return 1;
    return 0;
}

HRESULT GetClassInfoOfIndex(IUnknown* object, ITypeInfo** typeInfo, std::uint32_t index) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (!object) return E_INVALIDARG;
    ComPtr<IProvideMultipleClassInfo> multiple;
    if (SUCCEEDED(object->QueryInterface(IProvideMultipleClassInfo::iid, multiple.put_void())) &&
        SUCCEEDED(multiple->GetInfoOfIndex(index, MULTICLASSINFO_GETTYPEINFO, typeInfo)))
        return S_OK;
    if (index != 0) return E_INVALIDARG;
    ComPtr<IProvideClassInfo> single;
    HRESULT hr = object->QueryInterface(IProvideClassInfo::iid, single.put_void());
    if (FAILED(hr)) return hr;
    return single->GetClassInfo(typeInfo);
}

HRESULT GetDispatchTypeInfo(IUnknown* object, ITypeInfo** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (!object) return E_INVALIDARG;
    ComPtr<IDispatch> dispatch;
    HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.put_void());
    if (FAILED(hr)) return hr;
    return dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo);
}

HRESULT GetDefaultInterface(ITypeInfo* coclass, ITypeInfo** typeInfo, bool bSource) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (!coclass) return E_INVALIDARG;
    Attr attr(coclass);
    if (!attr) return attr.hr;
    for (std::uint32_t i = 0; i < attr->cImplTypes; ++i) {
        std::int32_t flags = 0;
        HRESULT hr = coclass->GetImplTypeFlags(i, &flags);
        if (FAILED(hr)) return hr;
        const bool qualifies = (flags & IMPLTYPEFLAG_FDEFAULT) &&
                               !(flags & IMPLTYPEFLAG_FRESTRICTED) &&
                               ((flags & IMPLTYPEFLAG_FSOURCE) != 0) == bSource;
        if (!qualifies) continue;
        HREFTYPE href = 0;
        ComPtr<ITypeInfo> info;
        ComPtr<ITypeLib> lib;
        std::uint32_t index = 0;
        TYPEKIND kind{};
        if (FAILED(hr = coclass->GetRefTypeOfImplType(i, &href)) ||
            FAILED(hr = coclass->GetRefTypeInfo(href, info.put())) ||
            FAILED(hr = info->GetContainingTypeLib(lib.put(), &index)) ||
            FAILED(hr = lib->GetTypeInfoType(index, &kind)))
            return hr;
        if (kind == TKIND_DISPATCH) {
            *typeInfo = info.detach();
            return S_OK;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

bool CoclassHasEvents(ITypeInfo* coclass) {
    ComPtr<ITypeInfo> source;
    return SUCCEEDED(GetDefaultInterface(coclass, source.put(), true));
}

bool ObjectHasEvents(IUnknown* object) {
    const int count = GetClassInfoCount(object);
    for (int i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> coclass;
        if (SUCCEEDED(GetClassInfoOfIndex(object, coclass.put(), std::uint32_t(i))) &&
            CoclassHasEvents(coclass.get()))
            return true;
    }
    return false;
}

VARTYPE GetUserTypeVarType(ITypeInfo* typeInfo, HREFTYPE hreftype, GUID* guid) {
    ComPtr<ITypeInfo> ref;
    if (!typeInfo || FAILED(typeInfo->GetRefTypeInfo(hreftype, ref.put()))) return VT_USERDEFINED;
    Attr attr(ref.get());
    if (!attr) return VT_USERDEFINED;
    if (guid) *guid = attr->guid;
    switch (attr->typekind) {
    case TKIND_ENUM:
        return VT_I4;
    case TKIND_DISPATCH:
        return VT_DISPATCH;
    case TKIND_ALIAS:
        if (attr->tdescAlias.vt == VT_USERDEFINED)
            return GetUserTypeVarType(ref.get(), attr->tdescAlias.hreftype, guid);
        return attr->tdescAlias.vt;
    default:
        return VT_USERDEFINED;
    }
}

// ---- Member result types ------------------------------------------------------------------

HRESULT GetMemberResultType(ITypeInfo* typeInfo, std::u16string_view name, ITypeInfo** resultType,
                            bool bCaseSensitive) {
    if (!resultType) return E_POINTER;
    *resultType = nullptr;
    if (!typeInfo) return E_INVALIDARG;
    Attr attr(typeInfo);
    if (!attr) return attr.hr;
    std::vector<std::u16string> names;
    auto userType = [&](const TYPEDESC& t) -> bool {
        const TYPEDESC& p = pointedTo(t);
        return p.vt == VT_USERDEFINED &&
               SUCCEEDED(typeInfo->GetRefTypeInfo(p.hreftype, resultType));
    };
    for (std::uint32_t i = 0; i < attr->cVars; ++i) {
        Var v(typeInfo, i);
        if (!v.desc ||
            (v.desc->wVarFlags & (VARFLAG_FHIDDEN | VARFLAG_FRESTRICTED | VARFLAG_FNONBROWSABLE)))
            continue;
        namesOf(typeInfo, v.desc->memid, 1, names);
        if (!names.empty() && CompareMemberName(names[0], name, bCaseSensitive) &&
            userType(v.desc->elemdescVar.tdesc))
            return S_OK;
    }
    for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
        Func f(typeInfo, i);
        if (!f.desc || (f.desc->wFuncFlags &
                        (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE)))
            continue;
        namesOf(typeInfo, f.desc->memid, 1, names);
        if (!names.empty() && CompareMemberName(names[0], name, bCaseSensitive) &&
            userType(f.desc->elemdescFunc.tdesc))
            return S_OK;
    }
    return S_FALSE;
}

HRESULT GetCoclassMemberResultType(ITypeInfo* coclass, std::u16string_view name,
                                   ITypeInfo** resultType, bool bCaseSensitive) {
    if (resultType) *resultType = nullptr;
    ComPtr<ITypeInfo> def;
    HRESULT hr = GetDefaultInterface(coclass, def.put(), false);
    if (FAILED(hr)) return hr;
    return GetMemberResultType(def.get(), name, resultType, bCaseSensitive);
}

HRESULT GetObjectMemberResultType(IUnknown* object, std::u16string_view name,
                                  ITypeInfo** resultType, bool bCaseSensitive) {
    if (!resultType) return E_POINTER;
    *resultType = nullptr;
    if (GetClassInfoCount(object) == 0) {
        ComPtr<ITypeInfo> info;
        HRESULT hr = GetDispatchTypeInfo(object, info.put());
        if (FAILED(hr)) return hr;
        return GetMemberResultType(info.get(), name, resultType, bCaseSensitive);
    }
    return forEachClassInfo(object, S_FALSE, [&](ITypeInfo* coclass) {
        return GetCoclassMemberResultType(coclass, name, resultType, bCaseSensitive);
    });
}

// ---- Events ------------------------------------------------------------------------------

HRESULT GetEvents(ITypeInfo* typeInfo, std::vector<CJxTypeEvent>& events, const char16_t* name,
                  bool bCaseSensitive) {
    if (!typeInfo) return E_INVALIDARG;
    Attr attr(typeInfo);
    if (!attr) return attr.hr;
    HRESULT hr = S_OK;
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
        Func f(typeInfo, i);
        if (!f.desc) return f.hr;
        if (f.desc->wFuncFlags & (FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE)) continue;
        hr = namesOf(typeInfo, f.desc->memid, std::uint32_t(f.desc->cParams + 1), names);
        if (FAILED(hr)) return hr;
        if (names.empty() || !matches(names[0], name, bCaseSensitive)) continue;
        CJxTypeEvent e;
        e.memid = f.desc->memid;
        e.name = utf8(names[0]);
        for (std::size_t p = 0; p + 1 < names.size() && p < std::size_t(f.desc->cParams); ++p)
            e.params.push_back(paramOf(typeInfo, names[p + 1], f.desc->lprgelemdescParam[p]));
        events.push_back(std::move(e));
        if (name) break;
    }
    return hr;
}

HRESULT GetCoclassEvents(ITypeInfo* coclass, std::vector<CJxTypeEvent>& events,
                         const char16_t* name, bool bCaseSensitive) {
    ComPtr<ITypeInfo> source;
    HRESULT hr = GetDefaultInterface(coclass, source.put(), true);
    if (FAILED(hr)) return hr;
    return GetEvents(source.get(), events, name, bCaseSensitive);
}

HRESULT GetObjectEvents(IUnknown* object, std::vector<CJxTypeEvent>& events, const char16_t* name,
                        bool bCaseSensitive) {
    if (GetClassInfoCount(object) == 0) return E_NOINTERFACE;
    return forEachClassInfo(object, S_OK, [&](ITypeInfo* coclass) {
        return GetCoclassEvents(coclass, events, name, bCaseSensitive);
    });
}

// ---- Methods -----------------------------------------------------------------------------

HRESULT GetMethods(ITypeInfo* typeInfo, std::vector<CJxTypeMethod>& methods, const char16_t* name,
                   bool bCaseSensitive) {
    if (!typeInfo) return E_INVALIDARG;
    Attr attr(typeInfo);
    if (!attr) return attr.hr;
    HRESULT hr = S_OK;
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
        Func f(typeInfo, i);
        if (!f.desc) return f.hr;
        const FUNCDESC& d = *f.desc;
        if (d.invkind != INVOKE_FUNC ||
            (d.wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE)))
            continue;
        hr = namesOf(typeInfo, d.memid, std::uint32_t(d.cParams + 1), names);
        if (FAILED(hr)) return hr;
        if (names.empty() || names[0].starts_with(u"_") || !matches(names[0], name, bCaseSensitive))
            continue;
        CJxTypeMethod m;
        m.memid = d.memid;
        m.name = utf8(names[0]);
        const TYPEDESC* result = &pointedTo(d.elemdescFunc.tdesc);
        m.vt = result->vt;
        if (attr->typekind == TKIND_INTERFACE) {
            m.vt = VT_HRESULT;
            if (d.cParams > 0 &&
                (d.lprgelemdescParam[d.cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) {
                result = &pointedTo(d.lprgelemdescParam[d.cParams - 1].tdesc);
                m.vt = result->vt;
            }
        }
        if (m.vt == VT_USERDEFINED)
            m.vt = GetUserTypeVarType(typeInfo, result->hreftype, &m.typeGuid);
        m.params = paramsOf(typeInfo, d, names);
        documentationOf(typeInfo, d.memid, m.doc, m.helpContext);
        methods.push_back(std::move(m));
        if (name) break;
    }
    return hr;
}

HRESULT GetCoclassMethods(ITypeInfo* coclass, std::vector<CJxTypeMethod>& methods,
                          const char16_t* name, bool bCaseSensitive) {
    ComPtr<ITypeInfo> def;
    HRESULT hr = GetDefaultInterface(coclass, def.put(), false);
    if (FAILED(hr)) return hr;
    return GetMethods(def.get(), methods, name, bCaseSensitive);
}

HRESULT GetObjectMethods(IUnknown* object, std::vector<CJxTypeMethod>& methods,
                         const char16_t* name, bool bCaseSensitive) {
    if (GetClassInfoCount(object) == 0) {
        ComPtr<ITypeInfo> info;
        HRESULT hr = GetDispatchTypeInfo(object, info.put());
        if (FAILED(hr)) return hr;
        return GetMethods(info.get(), methods, name, bCaseSensitive);
    }
    return forEachClassInfo(object, S_OK, [&](ITypeInfo* coclass) {
        return GetCoclassMethods(coclass, methods, name, bCaseSensitive);
    });
}

// ---- Properties --------------------------------------------------------------------------

void DescribeUserType(CJxTypeProperty& property, ITypeInfo* typeInfo, HREFTYPE hreftype,
                      bool bConstants) {
    if (hreftype == kNoHref || !typeInfo) return;
    ComPtr<ITypeInfo> ref;
    if (FAILED(typeInfo->GetRefTypeInfo(hreftype, ref.put()))) return;
    Attr attr(ref.get());
    if (!attr) return;
    property.typeGuid = attr->guid;
    switch (attr->typekind) {
    case TKIND_ENUM: {
        std::vector<std::u16string> names;
        const std::uint32_t count =
            bConstants ? attr->cVars : std::min<std::uint32_t>(attr->cVars, 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            Var v(ref.get(), i);
            if (!v.desc || !v.desc->lpvarValue) continue;
            if (i == 0) property.vt = v.desc->lpvarValue->vt;
            if (!bConstants) break;
            namesOf(ref.get(), v.desc->memid, 1, names);
            property.constants.push_back({names.empty() ? std::string() : utf8(names[0]),
                                          com::Variant(*v.desc->lpvarValue)});
        }
        break;
    }
    case TKIND_DISPATCH:
        property.vt = VT_DISPATCH;
        break;
    case TKIND_ALIAS:
        property.vt = attr->tdescAlias.vt;
        if (attr->tdescAlias.vt == VT_USERDEFINED)
            DescribeUserType(property, ref.get(), attr->tdescAlias.hreftype, bConstants);
        break;
    default:
        break;
    }
}

HRESULT GetProperties(ITypeInfo* typeInfo, std::vector<CJxTypeProperty>& properties,
                      const char16_t* name, bool bCaseSensitive, bool bConstants) {
    if (!typeInfo) return E_INVALIDARG;
    Attr attr(typeInfo);
    if (!attr) return attr.hr;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < attr->cVars; ++i) {
        Var v(typeInfo, i);
        if (!v.desc) return v.hr;
        const VARDESC& d = *v.desc;
        if ((d.wVarFlags & (VARFLAG_FRESTRICTED | VARFLAG_FNONBROWSABLE)) ||
            d.elemdescVar.tdesc.vt == VT_HRESULT)
            continue;
        BSTR memberName = nullptr, doc = nullptr;
        std::uint32_t help = 0;
        hr = typeInfo->GetDocumentation(d.memid, &memberName, &doc, &help, nullptr);
        std::u16string n(com::BstrView(memberName));
        std::string text = com::BstrToUtf8(doc);
        SysFreeString(memberName);
        SysFreeString(doc);
        if (FAILED(hr)) return hr;
        if (n.starts_with(u"_") || !matches(n, name, bCaseSensitive)) continue;
        CJxTypeProperty p;
        p.flags = kTypePropertyAssignable;
        p.memid = d.memid;
        p.name = utf8(n);
        const TYPEDESC& t = pointedTo(d.elemdescVar.tdesc);
        p.vt = t.vt;
        p.doc = std::move(text);
        p.helpContext = help;
        if (t.vt == VT_USERDEFINED) DescribeUserType(p, typeInfo, t.hreftype, bConstants);
        properties.push_back(std::move(p));
    }
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
        Func f(typeInfo, i);
        if (!f.desc) return f.hr;
        const FUNCDESC& d = *f.desc;
        if (d.invkind == INVOKE_FUNC ||
            (d.wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FNONBROWSABLE)))
            continue;
        CJxTypeProperty* record = nullptr;
        for (CJxTypeProperty& p : properties)
            if (p.memid == d.memid) record = &p; // the last one of that id
        if (!record) {
            hr = namesOf(typeInfo, d.memid, std::uint32_t(d.cParams + 1), names);
            if (FAILED(hr)) return hr;
            if (names.empty() || names[0].starts_with(u"_") ||
                !matches(names[0], name, bCaseSensitive))
                continue;
            CJxTypeProperty p;
            p.memid = d.memid;
            p.name = utf8(names[0]);
            const TYPEDESC* t = &pointedTo(d.elemdescFunc.tdesc);
            if (t->vt == VT_HRESULT && d.invkind != INVOKE_PROPERTYGET && d.cParams >= 1)
                t = &pointedTo(d.lprgelemdescParam[d.cParams - 1].tdesc);
            p.vt = t->vt;
            if (t->vt == VT_USERDEFINED) DescribeUserType(p, typeInfo, t->hreftype, bConstants);
            p.params = paramsOf(typeInfo, d, names);
            documentationOf(typeInfo, d.memid, p.doc, p.helpContext);
            properties.push_back(std::move(p));
            record = &properties.back();
        }
        if (d.invkind == INVOKE_PROPERTYGET) record->flags |= kTypePropertyReadable;
        if (d.invkind == INVOKE_PROPERTYPUT) record->flags |= kTypePropertyAssignable;
    }
    return hr;
}

HRESULT GetCoclassProperties(ITypeInfo* coclass, std::vector<CJxTypeProperty>& properties,
                             const char16_t* name, bool bCaseSensitive, bool bConstants) {
    ComPtr<ITypeInfo> def;
    HRESULT hr = GetDefaultInterface(coclass, def.put(), false);
    if (FAILED(hr)) return hr;
    return GetProperties(def.get(), properties, name, bCaseSensitive, bConstants);
}

HRESULT GetObjectProperties(IUnknown* object, std::vector<CJxTypeProperty>& properties,
                            const char16_t* name, bool bCaseSensitive, bool bConstants) {
    if (GetClassInfoCount(object) == 0) {
        ComPtr<ITypeInfo> info;
        HRESULT hr = GetDispatchTypeInfo(object, info.put());
        if (FAILED(hr)) return hr;
        return GetProperties(info.get(), properties, name, bCaseSensitive, bConstants);
    }
    return forEachClassInfo(object, S_OK, [&](ITypeInfo* coclass) {
        return GetCoclassProperties(coclass, properties, name, bCaseSensitive, bConstants);
    });
}

// ---- Help --------------------------------------------------------------------------------

HRESULT GetTypeHelpFile(ITypeInfo* typeInfo, std::string& helpFile, std::uint32_t* helpContext) {
    if (!typeInfo) return E_INVALIDARG;
    BSTR file = nullptr;
    std::uint32_t context = 0;
    HRESULT hr = typeInfo->GetDocumentation(MEMBERID_NIL, nullptr, nullptr, &context, &file);
    if (SUCCEEDED(hr)) {
        helpFile = com::BstrToUtf8(file);
        if (helpContext) *helpContext = context;
    }
    SysFreeString(file);
    return hr;
}

HRESULT GetCoclassHelpFile(ITypeInfo* coclass, std::string& helpFile, std::uint32_t* helpContext) {
    HRESULT hr = GetTypeHelpFile(coclass, helpFile, helpContext);
    if (SUCCEEDED(hr)) return hr;
    ComPtr<ITypeInfo> def;
    if (FAILED(hr = GetDefaultInterface(coclass, def.put(), false))) return hr;
    return GetTypeHelpFile(def.get(), helpFile, helpContext);
}

HRESULT GetObjectHelpFile(IUnknown* object, std::string& helpFile, std::uint32_t* helpContext) {
    if (GetClassInfoCount(object) == 0) {
        ComPtr<ITypeInfo> info;
        HRESULT hr = GetDispatchTypeInfo(object, info.put());
        if (FAILED(hr)) return hr;
        return GetTypeHelpFile(info.get(), helpFile, helpContext);
    }
    return forEachClassInfo(object, S_OK, [&](ITypeInfo* coclass) {
        return GetCoclassHelpFile(coclass, helpFile, helpContext);
    });
}

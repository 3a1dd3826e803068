// The dispatch-table machinery behind com::DispatchObject: name lookup ignoring case, argument
// placement (reverse order, named arguments, the put value), coercion to declared types and
// the mapping of thrown errors to EXCEPINFO.
#include "platform/com/dispatch_object.h"

#include "platform/com/safearray.h"

#include <cstring>
#include <new>

namespace com {

std::u16string FoldMemberName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
    return out;
}

namespace {

bool isMissing(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// At most this many parameters are coerced without touching the heap.
constexpr std::size_t kInlineArgs = 8;

HRESULT raise(const DispatchError& error, EXCEPINFO* info) {
    if (info) error.fill(*info);
    return DISP_E_EXCEPTION;
}

} // namespace

DispatchError::DispatchError(SCODE code, std::string desc, std::string src)
    : scode(code), description(std::move(desc)), source(std::move(src)) {}

DispatchError DispatchError::withCode(std::uint16_t code, std::string desc, std::string src) {
    DispatchError e(0, std::move(desc), std::move(src));
    e.wCode = code;
    return e;
}

void DispatchError::fill(EXCEPINFO& info) const {
    info = EXCEPINFO{};
    info.wCode = wCode;
    info.scode = wCode ? 0 : scode;
    if (!source.empty()) info.bstrSource = BstrFromUtf8(source);
    if (!description.empty()) info.bstrDescription = BstrFromUtf8(description);
    if (!helpFile.empty()) info.bstrHelpFile = BstrFromUtf8(helpFile);
    info.dwHelpContext = helpContext;
}

HRESULT WriteBack(VARIANT* target, const Variant& value) {
    if (!target) return E_POINTER;
    if (!(target->vt & VT_BYREF)) return VariantCopy(target, &value);
    VARTYPE base = VARTYPE(target->vt & ~VT_BYREF);
    if (base == VT_VARIANT) return VariantCopy(target->pvarVal, &value);
    Variant coerced;
    HRESULT hr = VariantChangeType(&coerced, &value, 0, base);
    if (FAILED(hr)) return hr;
    // Free what the referenced slot owned, then move the new value in.
    if (base & VT_ARRAY) {
        SafeArrayDestroy(*target->pparray);
        *target->pparray = coerced.detach().parray;
        return S_OK;
    }
    switch (base) {
    case VT_BSTR:
        SysFreeString(*target->pbstrVal);
        *target->pbstrVal = coerced.detach().bstrVal;
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (*target->ppunkVal) (*target->ppunkVal)->Release();
        *target->ppunkVal = coerced.detach().punkVal;
        return S_OK;
    case VT_DECIMAL:
        *target->pdecVal = coerced.decVal;
        target->pdecVal->wReserved = 0;
        return S_OK;
    default:
        std::memcpy(target->byref, &coerced.llVal, com::ScalarByrefSize(base));
        return S_OK;
    }
}

MemberEntry& DispatchTableBase::add(MemberEntry entry) {
    if (entry.id == kAutoId) entry.id = DISPID(members_.size() + 1);
    std::u16string key = FoldMemberName(Utf8ToUtf16(entry.name));
    byName_.emplace(std::move(key), entry.id); // the first of equal names wins
    byId_[entry.id] = members_.size();
    members_.push_back(std::move(entry));
    return members_.back();
}

const MemberEntry* DispatchTableBase::find(DISPID id) const noexcept {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &members_[it->second];
}

DISPID DispatchTableBase::idOfName(std::u16string_view name) const {
    auto it = byName_.find(FoldMemberName(name));
    return it == byName_.end() ? DISPID_UNKNOWN : it->second;
}

HRESULT DispatchTableBase::idsOfNames(LPOLESTR* names, std::uint32_t count, DISPID* ids) const {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    ids[0] = idOfName(names[0]);
    if (ids[0] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    const MemberEntry* m = find(ids[0]);
    HRESULT hr = S_OK;
    for (std::uint32_t i = 1; i < count; ++i) {
        std::u16string wanted = FoldMemberName(names[i] ? names[i] : u"");
        for (std::size_t p = 0; p < m->params.size(); ++p)
            if (FoldMemberName(Utf8ToUtf16(m->params[p].name)) == wanted) ids[i] = DISPID(p);
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchTableBase::invokeOnDefault(void* self, const RawHandler& get, DISPPARAMS* params,
                                           VARIANT* result, EXCEPINFO* excepInfo,
                                           std::uint32_t* argErr) const {
    Args none(std::span<Variant>{}, std::span<VARIANT*>{}, nullptr);
    Variant value;
    HRESULT hr;
    try {
        hr = get(self, none, value);
    } catch (const DispatchError& e) {
        return raise(e, excepInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return raise(DispatchError(E_FAIL, e.what()), excepInfo);
    }
    if (FAILED(hr)) return hr;
    if (value.vt != VT_DISPATCH || !value.pdispVal) return DISP_E_BADPARAMCOUNT;
    return value.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT,
                                  DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, result, excepInfo,
                                  argErr);
}

HRESULT DispatchTableBase::invoke(void* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo,
                                  std::uint32_t* argErr) const {
    const MemberEntry* m = find(id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    if (!params) params = &none;
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    // Which handler: a put (or putref, handled alike when there is no own putref handler),
    // else the method, else the getter. Scripts ask for "method or get" in one call.
    const RawHandler* handler = nullptr;
    const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (isPut) {
        if (!m->isProperty()) return DISP_E_MEMBERNOTFOUND;
        if ((flags & DISPATCH_PROPERTYPUTREF) && m->putRef)
            handler = &m->putRef;
        else if (m->put)
            handler = &m->put;
        else if (m->putRef)
            handler = &m->putRef;
        if (!handler)
            return raise(
                DispatchError(CTL_E_SETNOTSUPPORTED, "Set not supported (read-only property)"),
                excepInfo);
    } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        handler = m->method ? &m->method : m->get ? &m->get : nullptr;
    }
    if (!handler) return DISP_E_MEMBERNOTFOUND;

    // Place the arguments: rgvarg holds them last first; the named ones come first in it.
    const std::uint32_t cArgs = params->cArgs, cNamed = params->cNamedArgs;
    const std::size_t declared = m->params.size();
    const VARIANT* putSource = nullptr;
    std::uint32_t putIndex = 0;
    std::uint32_t positional = cArgs - cNamed;
    const VARIANT* inlineGiven[kInlineArgs] = {};
    std::uint32_t inlinePos[kInlineArgs] = {};
    std::vector<const VARIANT*> heapGiven;
    std::vector<std::uint32_t> heapPos;
    const VARIANT** given = inlineGiven;
    std::uint32_t* rgPos = inlinePos;
    if (declared > kInlineArgs) {
        heapGiven.assign(declared, nullptr);
        heapPos.assign(declared, 0);
        given = heapGiven.data();
        rgPos = heapPos.data();
    }
    for (std::uint32_t k = 0; k < cNamed; ++k) {
        DISPID named = params->rgdispidNamedArgs[k];
        if (named == DISPID_PROPERTYPUT && isPut) {
            putSource = &params->rgvarg[k];
            putIndex = k;
        } else if (named >= 0 && std::size_t(named) < declared && !given[named]) {
            given[named] = &params->rgvarg[k];
            rgPos[named] = k;
        } else {
            if (argErr) *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
    }
    if (isPut && !putSource) {
        // A put without the named value: the last argument is the value.
        if (positional == 0) return DISP_E_BADPARAMCOUNT;
        putSource = &params->rgvarg[cNamed];
        putIndex = cNamed;
        --positional;
    }
    if (positional > declared) {
        // obj.Prop(args) of a property without parameters: the arguments go to the default
        // member of the property's value (m(0).SubMatches(0)).
        if (declared == 0 && cNamed == 0 && handler == &m->get)
            return invokeOnDefault(self, *handler, params, result, excepInfo, argErr);
        return DISP_E_BADPARAMCOUNT;
    }
    for (std::uint32_t i = 0; i < positional; ++i) {
        std::uint32_t k = cArgs - 1 - i;
        given[i] = &params->rgvarg[k];
        rgPos[i] = k;
    }

    // Coerce to the declared types.
    Variant inlineValues[kInlineArgs];
    VARIANT* inlineRefs[kInlineArgs] = {};
    std::vector<Variant> heapValues;
    std::vector<VARIANT*> heapRefs;
    Variant* values = inlineValues;
    VARIANT** refs = inlineRefs;
    if (declared > kInlineArgs) {
        heapValues.resize(declared);
        heapRefs.assign(declared, nullptr);
        values = heapValues.data();
        refs = heapRefs.data();
    }
    for (std::size_t i = 0; i < declared; ++i) {
        const Param& p = m->params[i];
        const VARIANT* src = given[i];
        Variant byValue;
        if (src) {
            HRESULT hr = VariantCopyInd(&byValue, src);
            if (FAILED(hr)) return hr;
        }
        if (!src || isMissing(byValue)) {
            if (!p.optional) {
                if (argErr && src) *argErr = rgPos[i];
                return src ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
            }
            values[i] = Variant::missing();
            continue;
        }
        if (p.byRef) refs[i] = const_cast<VARIANT*>(src);
        if (p.type == VT_VARIANT) {
            values[i] = std::move(byValue);
        } else if (FAILED(VariantChangeType(&values[i], &byValue, 0, p.type))) {
            if (argErr) *argErr = rgPos[i];
            return DISP_E_TYPEMISMATCH;
        }
    }
    Variant putValue;
    if (isPut) {
        HRESULT hr = VariantCopyInd(&putValue, putSource);
        if (FAILED(hr)) return hr;
        if (m->type != VT_VARIANT && FAILED(putValue.changeType(m->type))) {
            if (argErr) *argErr = putIndex;
            return DISP_E_TYPEMISMATCH;
        }
    }

    Args args(std::span<Variant>(values, declared), std::span<VARIANT*>(refs, declared),
              isPut ? &putValue : nullptr);
    Variant out;
    HRESULT hr;
    try {
        hr = (*handler)(self, args, out);
    } catch (const DispatchError& e) {
        return raise(e, excepInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return raise(DispatchError(E_FAIL, e.what()), excepInfo);
    }
    if (SUCCEEDED(hr) && result && !isPut) {
        VariantClear(result);
        *result = out.detach();
    }
    return hr;
}

HRESULT InvokeById(IDispatch* object, DISPID id, std::uint16_t flags, std::span<const Variant> args,
                   Variant* result, EXCEPINFO* excepInfo) {
    if (!object) return E_POINTER;
    std::vector<VARIANT> reversed(args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        std::memcpy(&reversed[args.size() - 1 - i], static_cast<const VARIANT*>(&args[i]),
                    sizeof(VARIANT));
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = std::uint32_t(args.size());
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !args.empty()) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO local;
    HRESULT hr =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                       result ? result->put() : nullptr, excepInfo ? excepInfo : &local, nullptr);
    if (!excepInfo) ClearExcepInfo(local);
    return hr;
}

HRESULT InvokeByName(IDispatch* object, std::u16string_view name, std::uint16_t flags,
                     std::span<const Variant> args, Variant* result, EXCEPINFO* excepInfo) {
    if (!object) return E_POINTER;
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    return InvokeById(object, id, flags, args, result, excepInfo);
}

} // namespace com

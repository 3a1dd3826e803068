// Dispatch objects: a C++ class describes its members once in a dispatch table (names, ids,
// parameter types, getters, setters, methods) and com::DispatchObject answers IDispatch from
// it: names to ids ignoring case, invoke as method, property get, put or putref, positional
// arguments with "missing" as a distinct value, coercion to the declared types ("Type
// mismatch" otherwise), read-only properties that refuse a put, and exceptions carrying code,
// description and source. The automation objects of the program and the script runtime's
// own objects are written on it. An object can be disconnected when what it stands for is
// gone; every later call then fails cleanly with RPC_E_DISCONNECTED.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/typeinfo.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/export.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// A put on a property without a setter.
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = MakeHResult(0x800A017F);

namespace com {

// Raised (thrown) by a member to fail the call with an automation exception: Invoke returns
// DISP_E_EXCEPTION and the caller's EXCEPINFO receives these fields. Either wCode (a
// program-defined error number) or scode (an HRESULT) is set, never both.
class KV_EXPORT DispatchError : public std::exception {
public:
    explicit DispatchError(SCODE scode, std::string description = {}, std::string source = {});
    // An error by program-defined number (the script sees it as the error number).
    static DispatchError withCode(std::uint16_t wCode, std::string description = {},
                                  std::string source = {});

    const char* what() const noexcept override { return description.c_str(); }
    // Fills an exception record (freeing nothing it held before).
    void fill(EXCEPINFO& info) const;

    std::uint16_t wCode = 0;
    SCODE scode = 0;
    std::string description;
    std::string source;
    std::string helpFile;
    std::uint32_t helpContext = 0;
};

// One declared parameter. VT_VARIANT takes any value as given (by-reference values read
// through); other types are coerced with VariantChangeType; VT_DISPATCH / VT_UNKNOWN take
// objects (and Nothing).
struct Param {
    std::string name;
    VARTYPE type = VT_VARIANT;
    bool optional = false;
    bool byRef = false; // the member may write back through Args::ref
};
inline Param Optional(std::string name, VARTYPE type = VT_VARIANT) {
    return {std::move(name), type, true, false};
}
inline Param ByRef(std::string name, VARTYPE type = VT_VARIANT) {
    return {std::move(name), type, false, true};
}

// The arguments of one call, in declaration order, already coerced. An optional argument that
// was not given (or given as missing) reads as Variant::missing().
class KV_EXPORT Args {
public:
    Args(std::span<Variant> values, std::span<VARIANT*> refs, Variant* putValue)
        : values_(values), refs_(refs), put_(putValue) {}

    std::size_t size() const noexcept { return values_.size(); }
    Variant& operator[](std::size_t i) const noexcept { return values_[i]; }
    bool missing(std::size_t i) const noexcept {
        return i >= values_.size() || values_[i].isMissing();
    }
    // The caller's VARIANT behind a by-reference parameter (null when not given). Writing to
    // it (com::WriteBack) changes the caller's variable.
    VARIANT* ref(std::size_t i) const noexcept { return i < refs_.size() ? refs_[i] : nullptr; }
    // The value of a property put, coerced to the property's type.
    Variant& value() const noexcept { return *put_; }
    bool isPut() const noexcept { return put_ != nullptr; }

    // Typed reads of a coerced argument (valid for the declared type only).
    std::int32_t i4(std::size_t i) const noexcept { return values_[i].lVal; }
    std::int16_t i2(std::size_t i) const noexcept { return values_[i].iVal; }
    bool boolean(std::size_t i) const noexcept { return values_[i].boolVal != VARIANT_FALSE; }
    double r8(std::size_t i) const noexcept { return values_[i].dblVal; }
    std::u16string_view text(std::size_t i) const noexcept { return values_[i].bstrView(); }
    std::string utf8(std::size_t i) const { return BstrToUtf8(values_[i].bstrVal); }
    IDispatch* object(std::size_t i) const noexcept {
        return values_[i].vt == VT_DISPATCH ? values_[i].pdispVal : nullptr;
    }

private:
    std::span<Variant> values_;
    std::span<VARIANT*> refs_;
    Variant* put_;
};

// Stores a value into a by-reference argument, coercing to the referenced type.
KV_EXPORT HRESULT WriteBack(VARIANT* target, const Variant& value);

// Member entries; DISPID kAutoId takes the 1-based position in the table.
inline constexpr DISPID kAutoId = DISPID_UNKNOWN - 1000;
// FUNCFLAG bits as the type information reports them.
inline constexpr std::uint16_t kMemberRestricted = 0x1;
inline constexpr std::uint16_t kMemberHidden = 0x40;
inline constexpr std::uint16_t kMemberNonBrowsable = 0x400;

using RawHandler = std::function<HRESULT(void* self, Args& args, Variant& result)>;

struct MemberEntry {
    std::string name;
    DISPID id = 0;
    std::vector<Param> params; // for properties: the index parameters
    VARTYPE type = VT_VARIANT; // result of a method (VT_EMPTY: none), type of a property
    std::uint16_t flags = 0;
    std::string doc;
    RawHandler method, get, put, putRef;
    bool isProperty() const { return !method; }
};

class KV_EXPORT DispatchTableBase {
public:
    const std::vector<MemberEntry>& members() const noexcept { return members_; }
    const MemberEntry* find(DISPID id) const noexcept;
    // The id of a member name, ignoring case; DISPID_UNKNOWN when there is none.
    DISPID idOfName(std::u16string_view name) const;
    // IDispatch::GetIDsOfNames on this table: the member, then its parameters by name
    // (their 0-based positions). DISP_E_UNKNOWNNAME leaves DISPID_UNKNOWN where not found.
    HRESULT idsOfNames(LPOLESTR* names, std::uint32_t count, DISPID* ids) const;
    // IDispatch::Invoke on this table for the object self.
    HRESULT invoke(void* self, DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) const;

protected:
    MemberEntry& add(MemberEntry entry);

private:
    // Gets a property without parameters and passes params to its value's default member.
    HRESULT invokeOnDefault(void* self, const RawHandler& get, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excepInfo, std::uint32_t* argErr) const;

    std::vector<MemberEntry> members_;
    std::unordered_map<DISPID, std::size_t> byId_;
    std::unordered_map<std::u16string, DISPID> byName_; // folded names
};

// The table of class T. Handlers are callables (T&, Args&, Variant& result) returning void
// or HRESULT; getters (T&, Args&, Variant& result); setters (T&, Args&) with args.value().
template <class T> class DispatchTable : public DispatchTableBase {
public:
    template <class F>
    DispatchTable& method(std::string name, DISPID id, std::vector<Param> params, VARTYPE returns,
                          F f, std::uint16_t flags = 0, std::string doc = {}) {
        MemberEntry e;
        e.name = std::move(name);
        e.id = id;
        e.params = std::move(params);
        e.type = returns;
        e.flags = flags;
        e.doc = std::move(doc);
        e.method = wrap3(std::move(f));
        add(std::move(e));
        return *this;
    }
    // A property; without a setter it is read-only (a put fails with "Set not supported").
    template <class G, class S = std::nullptr_t>
    DispatchTable& property(std::string name, DISPID id, VARTYPE type, G get, S set = nullptr,
                            std::uint16_t flags = 0, std::string doc = {}) {
        return indexedProperty(std::move(name), id, {}, type, std::move(get), std::move(set), flags,
                               std::move(doc));
    }
    // A property with index parameters; on a put the value comes after them.
    template <class G, class S = std::nullptr_t>
    DispatchTable& indexedProperty(std::string name, DISPID id, std::vector<Param> index,
                                   VARTYPE type, G get, S set = nullptr, std::uint16_t flags = 0,
                                   std::string doc = {}) {
        MemberEntry e;
        e.name = std::move(name);
        e.id = id;
        e.params = std::move(index);
        e.type = type;
        e.flags = flags;
        e.doc = std::move(doc);
        if constexpr (!std::is_null_pointer_v<G>) e.get = wrap3(std::move(get));
        if constexpr (!std::is_null_pointer_v<S>) e.put = wrap2(std::move(set));
        add(std::move(e));
        return *this;
    }
    // A separate handler for `Set obj.Prop = x`; without one putref runs the put.
    template <class S> DispatchTable& putRef(DISPID id, S set) {
        for (const MemberEntry& e : members())
            if (e.id == id) const_cast<MemberEntry&>(e).putRef = wrap2(std::move(set));
        return *this;
    }

private:
    template <class F> static RawHandler wrap3(F f) {
        return [f = std::move(f)](void* self, Args& args, Variant& result) -> HRESULT {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, T&, Args&, Variant&>>) {
                f(*static_cast<T*>(self), args, result);
                return S_OK;
            } else {
                return f(*static_cast<T*>(self), args, result);
            }
        };
    }
    template <class F> static RawHandler wrap2(F f) {
        return [f = std::move(f)](void* self, Args& args, Variant&) -> HRESULT {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, T&, Args&>>) {
                f(*static_cast<T*>(self), args);
                return S_OK;
            } else {
                return f(*static_cast<T*>(self), args);
            }
        };
    }
};

// Lets the program find its own C++ object behind an interface pointer (a Properties object
// passed back in from a script); only objects built on DispatchObject answer it.
struct KV_EXPORT IObjectIdentity : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x5E0C1A70, 0x3B9D, 0x4C1E, {0x9A, 0x51, 0x0F, 0x7E, 0x21, 0xC4, 0x88, 0x3D}};
    virtual void* implementation(const std::type_info& type) = 0;
};

// The implementing object of class T behind p, or null when p is something else.
template <class T> T* ImplementationOf(IUnknown* p) {
    if (!p) return nullptr;
    ComPtr<IObjectIdentity> id;
    if (FAILED(p->QueryInterface(IObjectIdentity::iid, id.put_void()))) return nullptr;
    return static_cast<T*>(id->implementation(typeid(T)));
}

// IDispatch over Derived::dispatchTable() (a static DispatchTable<Derived>). Extra interfaces
// are listed after; the object's own dispatch IID (setDispatchIid) is answered with IDispatch.
template <class Derived, class... Extra>
class DispatchObject : public ComObject<IDispatch, IObjectIdentity, Extra...> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = typeInfo() ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* ti = typeInfo();
        if (!ti) return E_NOTIMPL;
        ti->AddRef();
        *info = ti;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override {
        if (disconnected_) return RPC_E_DISCONNECTED;
        if (lcid != 0) {
            HRESULT hr = idsOfNamesByTypeInfo(names, count, ids);
            if (hr != E_NOTIMPL) return hr;
        }
        return Derived::dispatchTable().idsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        if (disconnected_) return RPC_E_DISCONNECTED;
        // Hold a reference so a member that drops the last outside reference finishes safely.
        ComPtr<IDispatch> keep(static_cast<IDispatch*>(this));
        return Derived::dispatchTable().invoke(static_cast<Derived*>(this), id, flags, params,
                                               result, excepInfo, argErr);
    }

    void* implementation(const std::type_info& type) override {
        if (disconnected_) return nullptr;
        return type == typeid(Derived) ? static_cast<Derived*>(this) : implementationOf(type);
    }

    // After this every call fails with RPC_E_DISCONNECTED and no member runs again; the
    // object lives on until its last reference goes.
    void disconnect() {
        if (!disconnected_) {
            disconnected_ = true;
            onDisconnect();
        }
    }
    bool isDisconnected() const noexcept { return disconnected_; }
    void setDispatchIid(const IID& iid) { dispatchIid_ = iid; }
    const IID& dispatchIid() const noexcept { return dispatchIid_; }

protected:
    // The type description of the object's dispatch interface (not AddRef'ed); null when none.
    virtual ITypeInfo* typeInfo() { return nullptr; }
    // Name lookup for a caller that passes a locale (by the type information); E_NOTIMPL
    // falls back to the table.
    virtual HRESULT idsOfNamesByTypeInfo(LPOLESTR*, std::uint32_t, DISPID*) { return E_NOTIMPL; }
    virtual void onDisconnect() {}
    // Base classes of Derived that ImplementationOf may ask for.
    virtual void* implementationOf(const std::type_info&) { return nullptr; }
    void* queryExtra(REFIID riid) override {
        if (riid == dispatchIid_ && dispatchIid_ != GUID_NULL) return static_cast<IDispatch*>(this);
        return nullptr;
    }

private:
    bool disconnected_ = false;
    IID dispatchIid_{};
};

// Late-bound calls on any IDispatch, as scripts and the host make them. Arguments are in
// natural order here; the helpers reverse them into DISPPARAMS.
KV_EXPORT HRESULT InvokeByName(IDispatch* object, std::u16string_view name, std::uint16_t flags,
                               std::span<const Variant> args, Variant* result,
                               EXCEPINFO* excepInfo = nullptr);
KV_EXPORT HRESULT InvokeById(IDispatch* object, DISPID id, std::uint16_t flags,
                             std::span<const Variant> args, Variant* result,
                             EXCEPINFO* excepInfo = nullptr);

} // namespace com

// The interpreter's objects: script class instances (ScriptObject, answering IDispatch for
// the host), the Err object, the procedure references GetRef returns, and the late-bound call
// helpers the machine uses on any IDispatch. Also the segmented local stack.
#include "platform/vbscript/runtime.h"

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

#include "platform/vbscript/lexer.h"
#include "platform/vbscript/value.h"

#include <algorithm>

namespace vbs {

// --- script objects ----------------------------------------------------------------------

ScriptObject::ScriptObject(Runtime& runtime, std::shared_ptr<ClassDef> cls)
    : runtime_(&runtime), alive_(runtime.alive), cls_(std::move(cls)) {
    fields.resize(cls_->fieldNames.size());
}

namespace {

// Values whose release is under way. Releasing an object releases its fields, which may be
// the last references to further objects: a long chain (a linked list built by a script)
// would recurse once per object. Inside a release, the fields of objects that die are queued
// here and released one after another by the outermost release instead.
thread_local bool releasing = false;
thread_local std::vector<com::Variant> pendingRelease;

void ReleaseFields(std::vector<com::Variant>&& fields) {
    if (releasing) {
        for (auto& v : fields)
            pendingRelease.push_back(std::move(v));
        return;
    }
    releasing = true;
    struct Done {
        ~Done() { releasing = false; }
    } done;
    fields.clear();
    while (!pendingRelease.empty()) {
        com::Variant v = std::move(pendingRelease.back());
        pendingRelease.pop_back();
    }
}

} // namespace

void ScriptObject::onFinalRelease() {
    if (!terminated_) {
        terminated_ = true;
        if (Runtime* rt = runtime(); rt && cls_->terminate) {
            AddRef(); // keeps the object alive while Class_Terminate runs
            rt->runTerminate(*this);
            // Release reaches 0 again and deletes the object, unless Class_Terminate stored
            // Me somewhere: then it lives on.
            Release();
            return;
        }
    }
    std::vector<com::Variant> released = std::move(fields);
    delete this;
    ReleaseFields(std::move(released));
}

ScriptObject* AsScriptObject(const VARIANT& in) {
    const VARIANT& v = Deref(in);
    if (v.vt != VT_DISPATCH || !v.pdispVal) return nullptr;
    return dynamic_cast<ScriptObject*>(v.pdispVal);
}

HRESULT ScriptObject::GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ScriptObject::GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// Member ids are the member's index + 1; 0 is the default member.
HRESULT ScriptObject::GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID,
                                    DISPID* ids) {
    if (!names || !ids || count == 0) return E_POINTER;
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    int member = cls_->findMember(LowerName(names[0] ? names[0] : u""));
    if (member < 0 || !cls_->members[member].isPublic) return DISP_E_UNKNOWNNAME;
    ids[0] = member + 1;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

namespace {

// The arguments of an Invoke in call order (rgvarg holds them last first, after the value of
// a property put): references where the caller passed VT_BYREF | VT_VARIANT, otherwise owned
// copies with other by-reference types read through.
struct InvokeArgs {
    std::vector<com::Variant> values;
    std::vector<Arg> args;
    InvokeArgs(DISPPARAMS* params, std::uint32_t first) {
        std::uint32_t count = params ? params->cArgs : 0;
        if (count < first) return;
        values.resize(count - first);
        for (std::uint32_t i = count; i > first; --i) {
            VARIANT& raw = params->rgvarg[i - 1];
            if (raw.vt == (VT_BYREF | VT_VARIANT) && raw.pvarVal) {
                args.push_back({raw.pvarVal, true});
                continue;
            }
            com::Variant& value = values[count - i];
            if (FAILED(VariantCopyInd(&value, &raw))) value = com::Variant::missing();
            args.push_back({&value, false});
        }
    }
};

} // namespace

HRESULT ScriptObject::Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* info, std::uint32_t*) {
    Runtime* rt = runtime();
    if (!rt) return RPC_E_DISCONNECTED;
    int member = id == DISPID_VALUE ? cls_->defaultMember : id - 1;
    if (member < 0 || member >= static_cast<int>(cls_->members.size()) ||
        !cls_->members[member].isPublic)
        return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs > 0 &&
        !(params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
          params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    std::uint32_t count = params ? params->cArgs : 0;
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && count == 0) return DISP_E_BADPARAMCOUNT;
    const VARIANT* putValue = put ? &params->rgvarg[0] : nullptr;
    InvokeArgs args(params, put ? 1 : 0);
    char here;
    EntryScope entry(*rt, &here);
    try {
        com::Variant out = rt->invokeMember(*this, member, flags, args.args, putValue);
        if (result) *result = out.detach();
        return S_OK;
    } catch (const ScriptException& e) {
        FillExcepInfo(info, e);
        return DISP_E_EXCEPTION;
    } catch (const Interrupted&) {
        return E_ABORT; // the caller's script is being stopped as well
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void FillExcepInfo(EXCEPINFO* info, const ScriptException& error) {
    if (!info) return;
    com::ClearExcepInfo(*info);
    info->scode = MakeHResult(0x800A0000u | (static_cast<std::uint32_t>(error.number) & 0xFFFF));
    if (error.number > 0xFFFF || error.number < 0) info->scode = error.number;
    std::u16string description =
        error.description.empty() ? std::u16string(ErrorMessage(error.number)) : error.description;
    info->bstrDescription = com::BstrFrom(description);
    info->bstrSource =
        com::BstrFrom(error.source.empty() ? u"Microsoft VBScript runtime error" : error.source);
}

// --- late-bound calls --------------------------------------------------------------------

namespace {

// A failure code of an object as the run-time error: the language's own number where the code
// has one, else the code itself with the system's text for it (an object whose owner has gone
// answers RPC_E_DISCONNECTED).
[[noreturn]] void RaiseHresult(HRESULT hr) {
    std::int32_t number = ErrorNumberOfHresult(hr);
    if (number != hr) throw ScriptException(number);
    throw ScriptException(number, com::Utf8ToUtf16(com::HResultMessage(hr)));
}

[[noreturn]] void RaiseFromInvoke(HRESULT hr, EXCEPINFO& info) {
    if (hr == E_ABORT) {
        // A script called back through the host was interrupted: stop this one too.
        com::ClearExcepInfo(info);
        throw Interrupted();
    }
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        std::int32_t number = info.wCode ? info.wCode : ErrorNumberOfHresult(info.scode);
        std::u16string description(com::BstrView(info.bstrDescription));
        std::u16string source(com::BstrView(info.bstrSource));
        ScriptException error(number, std::move(description), std::move(source));
        error.helpFile = com::BstrView(info.bstrHelpFile);
        error.helpContext = static_cast<std::int32_t>(info.dwHelpContext);
        com::ClearExcepInfo(info);
        throw error;
    }
    com::ClearExcepInfo(info);
    RaiseHresult(hr);
}

} // namespace

com::Variant InvokeById(IDispatch* object, DISPID id, std::uint16_t flags, std::span<Arg> args,
                        const VARIANT* putValue, std::u16string_view) {
    std::vector<VARIANT> raw(args.size() + (putValue ? 1 : 0));
    std::size_t n = raw.size();
    // rgvarg holds the arguments last first; the put value is rgvarg[0].
    for (std::size_t i = 0; i < args.size(); ++i) {
        VARIANT& cell = raw[n - 1 - i];
        VARIANT& source = Deref(*args[i].cell);
        if (args[i].isVariable) {
            cell.vt = VT_BYREF | VT_VARIANT;
            cell.pvarVal = &source;
        } else {
            cell = source; // borrowed, not copied: the caller keeps it alive
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = raw.empty() ? nullptr : raw.data();
    params.cArgs = static_cast<std::uint32_t>(n);
    if (putValue) {
        raw[0] = Deref(*putValue);
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    com::Variant result;
    EXCEPINFO info;
    // Locale 0: the program's objects resolve names and arguments for the neutral locale.
    HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, putValue ? nullptr : result.put(),
                                &info, nullptr);
    if (FAILED(hr)) RaiseFromInvoke(hr, info);
    com::ClearExcepInfo(info);
    return result;
}

com::Variant InvokeByName(IDispatch* object, std::u16string_view name, std::uint16_t flags,
                          std::span<Arg> args, const VARIANT* putValue) {
    if (!object) RaiseError(kErrObjectRequired);
    std::u16string text(name);
    LPOLESTR names[1] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) RaiseError(kErrNoSuchMember);
    if (FAILED(hr)) RaiseHresult(hr);
    return InvokeById(object, id, flags, args, putValue, name);
}

// --- the Err object ----------------------------------------------------------------------

class ErrObject final : public com::ComObject<IDispatch> {
public:
    explicit ErrObject(Runtime& runtime) : runtime_(&runtime), alive_(runtime.alive) {}

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids || count != 1) return DISP_E_UNKNOWNNAME;
        std::u16string key = LowerName(names[0] ? names[0] : u"");
        static const std::u16string_view kNames[] = {
            u"number", u"description", u"source", u"clear", u"raise", u"helpfile", u"helpcontext"};
        for (int i = 0; i < 7; ++i)
            if (key == kNames[i]) {
                ids[0] = i == 0 ? DISPID_VALUE : i;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* info, std::uint32_t*) override {
        if (!*alive_) return RPC_E_DISCONNECTED;
        Runtime& rt = *runtime_;
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        std::uint32_t count = params ? params->cArgs : 0;
        auto arg = [&](std::uint32_t i) -> const VARIANT& { // call order
            return Deref(params->rgvarg[count - 1 - i]);
        };
        try {
            com::Variant out;
            switch (id) {
            case DISPID_VALUE:
                if (put)
                    rt.errNumber = ToLong(arg(count - 1));
                else
                    out = com::Variant(rt.errNumber);
                break;
            case 1:
                if (put)
                    rt.errDescription = ToText(arg(count - 1));
                else
                    out = com::Variant(rt.errDescription);
                break;
            case 2:
                if (put)
                    rt.errSource = ToText(arg(count - 1));
                else
                    out = com::Variant(rt.errSource);
                break;
            case 3:
                rt.clearError();
                break;
            case 4: {
                if (count < 1) throw ScriptException(kErrWrongArgCount);
                if (arg(0).vt == VT_ERROR) throw ScriptException(kErrArgNotOptional);
                throw raisedError(rt, count, arg);
            }
            case 5:
                if (put)
                    rt.errHelpFile = ToText(arg(count - 1));
                else
                    out = com::Variant(rt.errHelpFile);
                break;
            case 6:
                if (put)
                    rt.errHelpContext = ToLong(arg(count - 1));
                else
                    out = com::Variant(rt.errHelpContext);
                break;
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
            if (result && !put) *result = out.detach();
            return S_OK;
        } catch (const ScriptException& e) {
            if (info) {
                com::ClearExcepInfo(*info);
                info->scode = e.number < 0 || e.number > 0xFFFF
                                  ? e.number
                                  : MakeHResult(0x800A0000u | static_cast<std::uint32_t>(e.number));
                if (e.number >= 0 && e.number <= 0xFFFF)
                    info->wCode = static_cast<std::uint16_t>(e.number);
                if (info->wCode) info->scode = 0;
                info->bstrDescription = com::BstrFrom(e.description);
                info->bstrSource = com::BstrFrom(e.source);
                if (!e.helpFile.empty()) info->bstrHelpFile = com::BstrFrom(e.helpFile);
                info->dwHelpContext = static_cast<std::uint32_t>(e.helpContext);
            }
            return DISP_E_EXCEPTION;
        }
    }

private:
    // What Err.Raise number [, source [, description [, helpfile [, helpcontext]]]] raises.
    // Each part left out keeps what Err holds now (Err.Raise Err.Number re-raises the error
    // as it was); when Err holds nothing there, the source is the runtime's and the text the
    // number's own.
    template <class Arg>
    static ScriptException raisedError(const Runtime& rt, std::uint32_t count, Arg&& arg) {
        std::int32_t number = ToLong(arg(0));
        if (number == 0 || (number > 0xFFFF && static_cast<std::uint32_t>(number) < 0x80000000u))
            throw ScriptException(kErrInvalidCall);
        auto given = [&](std::uint32_t i) { return count > i && arg(i).vt != VT_ERROR; };
        std::u16string source = given(1) ? ToText(arg(1)) : rt.errSource;
        std::u16string description = given(2) ? ToText(arg(2)) : rt.errDescription;
        if (description.empty()) {
            std::u16string_view standard = ErrorMessage(number);
            description = standard == u"Unknown runtime error" ? u"" : std::u16string(standard);
        }
        ScriptException raised(number, description,
                               source.empty() ? u"Microsoft VBScript runtime error" : source);
        raised.helpFile = given(3) ? ToText(arg(3)) : rt.errHelpFile;
        raised.helpContext = given(4) ? ToLong(arg(4)) : rt.errHelpContext;
        return raised;
    }

    Runtime* runtime_;
    std::shared_ptr<bool> alive_;
};

com::ComPtr<IDispatch> MakeErrObject(Runtime& runtime) {
    auto err = com::make<ErrObject>(runtime);
    return com::ComPtr<IDispatch>(err.get());
}

// --- GetRef ------------------------------------------------------------------------------

namespace {

class ProcedureRef final : public com::ComObject<IDispatch> {
public:
    ProcedureRef(Runtime& runtime, std::shared_ptr<Procedure> proc)
        : runtime_(&runtime), alive_(runtime.alive), proc_(std::move(proc)) {}
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, std::uint32_t, LCID, DISPID* ids) override {
        if (ids) *ids = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, std::uint32_t*) override {
        if (!*alive_) return RPC_E_DISCONNECTED;
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        InvokeArgs args(params, 0);
        char here;
        EntryScope entry(*runtime_, &here);
        try {
            com::Variant out = runtime_->callProcedure(*proc_, nullptr, args.args);
            if (result) *result = out.detach();
            return S_OK;
        } catch (const ScriptException& e) {
            FillExcepInfo(info, e);
            return DISP_E_EXCEPTION;
        } catch (const Interrupted&) {
            return E_ABORT;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    Runtime* runtime_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<Procedure> proc_;
};

} // namespace

// --- the globals as one object ------------------------------------------------------------

namespace {

class GlobalDispatch final : public com::ComObject<IDispatch> {
public:
    explicit GlobalDispatch(Runtime& runtime) : runtime_(&runtime), alive_(runtime.alive) {}
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    // Ids are positions in this object's own list of the entries asked for.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids || count == 0) return E_POINTER;
        for (std::uint32_t i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (!*alive_) return RPC_E_DISCONNECTED;
        GlobalEntry* g = runtime_->findGlobal(LowerName(names[0] ? names[0] : u""));
        if (!g || g->kind == GlobalEntry::Kind::Class) return DISP_E_UNKNOWNNAME;
        auto it = std::find(entries_.begin(), entries_.end(), g);
        if (it == entries_.end()) it = entries_.insert(entries_.end(), g);
        ids[0] = static_cast<DISPID>(it - entries_.begin()) + 1;
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* info, std::uint32_t*) override {
        if (!*alive_) return RPC_E_DISCONNECTED;
        if (id < 1 || id > static_cast<DISPID>(entries_.size())) return DISP_E_MEMBERNOTFOUND;
        GlobalEntry& g = *entries_[id - 1];
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        std::uint32_t count = params ? params->cArgs : 0;
        char here;
        EntryScope entry(*runtime_, &here);
        try {
            com::Variant out;
            switch (g.kind) {
            case GlobalEntry::Kind::Procedure: {
                if (put) return DISP_E_MEMBERNOTFOUND;
                InvokeArgs args(params, 0);
                out = runtime_->callProcedure(*g.proc, nullptr, args.args);
                break;
            }
            case GlobalEntry::Kind::Variable:
                if (put) {
                    if (count != 1) return DISP_E_BADPARAMCOUNT;
                    com::Variant value;
                    VariantCopyInd(&value, &params->rgvarg[0]);
                    com::Variant old = std::move(g.value);
                    g.value = std::move(value);
                    return S_OK;
                }
                [[fallthrough]];
            default:
                if (put) return DISP_E_MEMBERNOTFOUND; // constants and named items
                if (count > 0) return DISP_E_BADPARAMCOUNT;
                out = g.value;
                break;
            }
            if (result) *result = out.detach();
            return S_OK;
        } catch (const ScriptException& e) {
            FillExcepInfo(info, e);
            return DISP_E_EXCEPTION;
        } catch (const Interrupted&) {
            return E_ABORT;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    Runtime* runtime_;
    std::shared_ptr<bool> alive_;
    std::vector<GlobalEntry*> entries_;
};

} // namespace

com::ComPtr<IDispatch> MakeGlobalDispatch(Runtime& runtime) {
    auto object = com::make<GlobalDispatch>(runtime);
    return com::ComPtr<IDispatch>(object.get());
}

com::Variant MakeProcedureRef(Runtime& runtime, std::shared_ptr<Procedure> proc) {
    auto ref = com::make<ProcedureRef>(runtime, std::move(proc));
    return com::Variant(static_cast<IDispatch*>(ref.get()));
}

} // namespace vbs

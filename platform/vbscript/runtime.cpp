// The runtime's global table and Err state (see runtime.h). Procedures and classes that are
// replaced by a later definition are kept until the runtime goes, because trees compiled
// earlier may still be running them.
#include "platform/vbscript/runtime.h"

#include "platform/vbscript/lexer.h"
#include "platform/vbscript/objects/objects.h"

#include "platform/com/typeinfo.h"

namespace vbs {

namespace {

// The name of the type that an object's class information (its coclass) or, failing that, its
// type information describes; empty when it has neither.
std::u16string DescribedTypeName(IDispatch* object) {
    com::ComPtr<ITypeInfo> info;
    com::ComPtr<IProvideClassInfo> classInfo;
    if (SUCCEEDED(object->QueryInterface(IProvideClassInfo::iid, classInfo.put_void())) &&
        classInfo)
        classInfo->GetClassInfo(info.put());
    std::uint32_t count = 0;
    if (!info && SUCCEEDED(object->GetTypeInfoCount(&count)) && count > 0)
        object->GetTypeInfo(0, 0, info.put());
    BSTR name = nullptr;
    if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        return {};
    std::u16string text(com::BstrView(name));
    SysFreeString(name);
    return text;
}

// What TypeName gives an object: a script class's name, a built-in object's own name, else
// the name of its described type (empty: the generic "Object").
std::u16string ObjectTypeName(IDispatch* object) {
    com::Variant v(object);
    if (ScriptObject* so = AsScriptObject(v)) return so->classDef().name;
    com::ComPtr<ITypeNamed> named;
    if (SUCCEEDED(object->QueryInterface(ITypeNamed::iid, named.put_void())) && named)
        return std::u16string(named->typeName());
    return DescribedTypeName(object);
}

} // namespace

Runtime::Runtime() {
    // Scripting.FileSystemObject, Scripting.Dictionary and VBScript.RegExp for CreateObject.
    RegisterBuiltinObjects();
    err_ = MakeErrObject(*this);
    GlobalEntry* err = defineGlobal(u"err", u"Err", GlobalEntry::Kind::Constant);
    err->value = com::Variant(err_.get());
    context.typeNameOf = ObjectTypeName;
}

Runtime::~Runtime() {
    // Objects released now may still run Class_Terminate; keep the runtime usable meanwhile.
    clearGlobals();
    *alive = false;
    globals_.clear();
}

GlobalEntry* Runtime::findGlobal(const std::u16string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second;
}

GlobalEntry* Runtime::defineGlobal(const std::u16string& key, const std::u16string& name,
                                   GlobalEntry::Kind kind) {
    if (GlobalEntry* g = findGlobal(key)) {
        g->kind = kind;
        return g;
    }
    ++definitions;
    GlobalEntry& g = globals_.emplace_back();
    g.kind = kind;
    g.name = name;
    index_.emplace(key, &g);
    return &g;
}

GlobalEntry* Runtime::shadowHostConstant(const std::u16string& key, const std::u16string& name) {
    auto it = index_.find(key);
    shadowed_.emplace_back(key, it->second);
    index_.erase(it);
    return defineGlobal(key, name, GlobalEntry::Kind::Variable);
}

void Runtime::defineProcedure(std::shared_ptr<Procedure> proc) {
    GlobalEntry* g = defineGlobal(proc->key, proc->name, GlobalEntry::Kind::Procedure);
    if (g->proc) retiredProcs_.push_back(std::move(g->proc));
    g->proc = std::move(proc);
}

void Runtime::defineClass(std::shared_ptr<ClassDef> cls) {
    GlobalEntry* g = defineGlobal(cls->key, cls->name, GlobalEntry::Kind::Class);
    if (g->cls) retiredClasses_.push_back(std::move(g->cls));
    g->cls = std::move(cls);
}

void Runtime::takeOverItem(GlobalEntry& item) {
    item.kind = GlobalEntry::Kind::Variable;
    item.itemTaken = true;
    item.itemFetched = false;
    item.value.clear();
}

IDispatch* Runtime::itemObject(GlobalEntry& item) {
    if (item.kind != GlobalEntry::Kind::NamedItem) return nullptr;
    if (!item.itemFetched) {
        if (!itemResolver) return nullptr;
        com::ComPtr<IDispatch> object = itemResolver(item.name);
        if (!object) return nullptr;
        item.value = com::Variant(object.get());
        item.itemFetched = true;
    }
    return item.value.vt == VT_DISPATCH ? item.value.pdispVal : nullptr;
}

GlobalEntry* Runtime::itemWithMember(const std::u16string& name) {
    for (GlobalEntry& g : globals_) {
        if (g.kind != GlobalEntry::Kind::NamedItem || !g.globalMembers) continue;
        IDispatch* object = itemObject(g);
        if (!object) continue;
        std::u16string text = name;
        LPOLESTR names[1] = {text.data()};
        DISPID id = DISPID_UNKNOWN;
        if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return &g;
    }
    return nullptr;
}

void Runtime::clearGlobals() {
    // Values are released one by one while the table still stands, so that a Class_Terminate
    // that reads a global finds it (as Empty once it has been released). By index: a
    // Terminate may add globals.
    for (std::size_t i = 0; i < globals_.size(); ++i) {
        GlobalEntry& g = globals_[i];
        if (g.fromHost && g.kind == GlobalEntry::Kind::Constant) continue;
        com::Variant old = std::move(g.value);
        if (globals_[i].itemTaken) {
            globals_[i].kind = GlobalEntry::Kind::NamedItem;
            globals_[i].itemTaken = false;
        }
        if (globals_[i].kind == GlobalEntry::Kind::NamedItem) globals_[i].itemFetched = false;
    }
    // Entries stay (compiled code points at them), but forget what they were.
    GlobalEntry* err = findGlobal(u"err");
    for (GlobalEntry& g : globals_) {
        if (g.fromHost) continue;
        if (&g == err) {
            g.value = com::Variant(err_.get());
            continue;
        }
        if (g.proc) retiredProcs_.push_back(std::move(g.proc));
        if (g.cls) retiredClasses_.push_back(std::move(g.cls));
        g.kind = GlobalEntry::Kind::Variable;
    }
    // Names are dropped from the index so that new code starts fresh.
    for (auto it = index_.begin(); it != index_.end();) {
        if (it->second == err || it->second->fromHost)
            ++it;
        else
            it = index_.erase(it);
    }
    for (auto& [key, constant] : shadowed_)
        index_[key] = constant;
    shadowed_.clear();
    ++clears;
    clearError();
}

void Runtime::setError(const ScriptException& error) {
    errNumber = error.number;
    errDescription =
        error.description.empty() ? std::u16string(ErrorMessage(error.number)) : error.description;
    if (error.description.empty() && ErrorMessage(error.number) == u"Unknown runtime error" &&
        error.number != 0)
        errDescription = u"Unknown runtime error";
    errSource = error.source.empty() ? u"Microsoft VBScript runtime error" : error.source;
    errHelpFile = error.helpFile;
    errHelpContext = error.helpContext;
}

void Runtime::clearError() {
    errNumber = 0;
    errDescription.clear();
    errSource.clear();
    errHelpFile.clear();
    errHelpContext = 0;
}

} // namespace vbs

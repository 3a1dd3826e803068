// The interpreter's run-time state and virtual machine: the global table (variables,
// constants, procedures, classes, named items of the host), call frames with their locals on a
// segmented stack that never moves (ByRef arguments point into it), the Err state, the
// interrupt flag, and the tree-walking machine over compiled modules (vm.cpp). The compiler
// (compiler.cpp) resolves names against this table; vbscript.cpp wraps it for the host.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/vbscript/ast.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/library.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vbs {

class ScriptObject;
class ErrObject;

struct GlobalEntry {
    enum class Kind : std::uint8_t { Variable, Constant, Procedure, Class, NamedItem };
    Kind kind = Kind::Variable;
    bool itemFetched = false;   // NamedItem: value holds the object once asked for
    bool globalMembers = false; // NamedItem: its members are names of the script
    bool fromHost = false;      // a named item or host constant: survives clearGlobals
    bool itemTaken = false;     // a named item the script made its variable, until cleared
    std::u16string name;
    com::Variant value;
    std::shared_ptr<Procedure> proc;
    std::shared_ptr<ClassDef> cls;
};

struct Frame {
    VARIANT* locals = nullptr;
    Procedure* proc = nullptr;
    ScriptObject* me = nullptr;
    Frame* parent = nullptr; // Execute/Eval code: the frame whose locals it sees
    bool resumeNext = false;
    // Targets of the open With blocks, innermost last; made by the first With of the call.
    std::unique_ptr<std::vector<com::Variant>> with;
};

// Interrupt requested by the host: ends the running invocation, never caught by
// On Error Resume Next.
struct Interrupted : std::exception {
    const char* what() const noexcept override { return "script interrupted"; }
};

// Locals of the active calls: one reserved block that never moves (ByRef arguments point
// into it). The block is allocated untouched, so only the pages a script reaches get memory;
// running past its end is "Out of stack space".
class LocalStack {
public:
    using Mark = std::size_t;
    VARIANT* push(std::size_t count, Mark& mark) {
        if (!cells_) cells_.reset(new VARIANT[kCapacity]);
        if (count > kCapacity - top_) throw ScriptException(kErrOutOfStack);
        mark = top_;
        VARIANT* cells = cells_.get() + top_;
        top_ += count;
        for (std::size_t i = 0; i < count; ++i) {
            cells[i].vt = VT_EMPTY;
            cells[i].llVal = 0;
        }
        return cells;
    }
    void pop(VARIANT* locals, std::size_t count, const Mark& mark) {
        for (std::size_t i = 0; i < count; ++i)
            if (locals[i].vt >= VT_BSTR) static_cast<com::Variant&>(locals[i]).clear();
        top_ = mark;
    }
    // Pops a call's locals, some of which may refer to the caller's variables (ByRef):
    // those are dropped without touching what they refer to.
    void popCall(VARIANT* locals, std::size_t count, const Mark& mark) {
        for (std::size_t i = 0; i < count; ++i) {
            VARIANT& cell = locals[i];
            if (cell.vt < VT_BSTR) continue;
            if (cell.vt & VT_BYREF)
                cell.vt = VT_EMPTY;
            else
                static_cast<com::Variant&>(cell).clear();
        }
        top_ = mark;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t(1) << 20;
    std::unique_ptr<VARIANT[]> cells_;
    std::size_t top_ = 0;
};

// One argument of a call: the caller's variable (ByRef-able) or a temporary.
struct Arg {
    VARIANT* cell;
    bool isVariable;
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // --- globals --------------------------------------------------------------------------
    GlobalEntry* findGlobal(const std::u16string& key);
    GlobalEntry* defineGlobal(const std::u16string& key, const std::u16string& name,
                              GlobalEntry::Kind kind);
    // A script variable that hides the host constant of that name (Dim of a type-library
    // constant's name) until the globals are cleared.
    GlobalEntry* shadowHostConstant(const std::u16string& key, const std::u16string& name);
    void defineProcedure(std::shared_ptr<Procedure> proc);
    void defineClass(std::shared_ptr<ClassDef> cls);
    // The script's own variable from now on in place of the named item: a Dim of its name
    // or an assignment to it (the script's variable hides the host's item, as a narrower
    // scope hides a wider one). The item comes back when the globals are cleared.
    void takeOverItem(GlobalEntry& item);
    // A named item's object, asked of the host on first use; null when it gives none.
    IDispatch* itemObject(GlobalEntry& item);
    // The named item with global members that has a member of this name, or null.
    GlobalEntry* itemWithMember(const std::u16string& name);
    // Drops every global but the named items and Err; objects the script holds are released.
    void clearGlobals();

    // --- compiling (compiler.cpp) ---------------------------------------------------------
    // Registers the module's procedures, classes and declarations and resolves its names.
    // `scope` is the frame of the code that runs Execute/Eval (null: global code).
    void compile(Module& module, Frame* scope);

    // --- running (vm.cpp) -----------------------------------------------------------------
    void runGlobalCode(Module& module);
    void runScoped(Module& module, Frame* scope); // Execute
    com::Variant evalExpression(Module& module, Frame* scope);
    // Calls a procedure; args as given (the caller keeps them alive).
    com::Variant callProcedure(Procedure& proc, ScriptObject* me, std::span<Arg> args);
    com::Variant callGlobal(const std::u16string& key, std::span<com::Variant> args);
    // Runs Class_Initialize / Class_Terminate; a Terminate error is dropped.
    void runInitialize(ScriptObject& object);
    void runTerminate(ScriptObject& object);
    // A script object's member by name from outside (IDispatch).
    com::Variant invokeMember(ScriptObject& object, int member, std::uint16_t flags,
                              std::span<Arg> args, const VARIANT* putValue);
    com::Variant defaultValue(IDispatch* object);

    void setError(const ScriptException& error);
    void clearError();

    BuiltinContext context;
    std::atomic<bool> interruptRequested{false};
    std::function<com::ComPtr<IDispatch>(std::u16string_view name)> itemResolver;
    // Lines of the text being run, for error reports (set by the engine).
    std::int32_t errNumber = 0;
    std::u16string errDescription;
    std::u16string errSource;
    std::u16string errHelpFile;
    std::int32_t errHelpContext = 0;
    // Becomes false when the runtime goes; script objects that outlive it stop calling in.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Everything the VM uses while walking trees (public for vm.cpp's helpers).
    LocalStack stack;
    char* stackBase = nullptr;
    int active = 0;            // entries of the host under way (EntryScope)
    bool pendingReset = false; // clearGlobals once the last entry has returned
    // Grows whenever a global name appears (late-bound names look again only then).
    std::uint32_t definitions = 0;
    std::uint32_t clears = 0; // clearGlobals so far (procedure handles older than it are void)

private:
    friend class Machine;
    std::deque<GlobalEntry> globals_;
    std::unordered_map<std::u16string, GlobalEntry*> index_;
    std::vector<std::pair<std::u16string, GlobalEntry*>> shadowed_; // host constants hidden
    std::vector<std::shared_ptr<Procedure>> retiredProcs_;
    std::vector<std::shared_ptr<ClassDef>> retiredClasses_;
    com::ComPtr<IDispatch> err_;
};

// One entry of the host into the script (a run, an evaluation, a call through IDispatch).
// Marks where the native stack stood for the stack-space check, and counts the entries under
// way: a reset asked for meanwhile waits until the last of them has returned.
class EntryScope {
public:
    EntryScope(Runtime& runtime, char* here) : runtime_(runtime), set_(!runtime.stackBase) {
        if (set_) runtime_.stackBase = here;
        // An interrupt asked for while nothing ran is not meant for this run.
        if (runtime_.active++ == 0 && runtime_.interruptRequested.load(std::memory_order_relaxed))
            runtime_.interruptRequested.store(false, std::memory_order_relaxed);
    }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;
    ~EntryScope() {
        if (set_) runtime_.stackBase = nullptr;
        if (--runtime_.active == 0 && runtime_.pendingReset) {
            runtime_.pendingReset = false;
            runtime_.interruptRequested.store(false);
            runtime_.clearGlobals();
        }
    }

private:
    Runtime& runtime_;
    bool set_;
};

// An instance of a script class. Its fields live in the object; Class_Terminate runs when the
// last reference goes, before the fields are released.
class ScriptObject final : public com::ComObject<IDispatch> {
public:
    ScriptObject(Runtime& runtime, std::shared_ptr<ClassDef> cls);
    const ClassDef& classDef() const { return *cls_; }
    std::vector<com::Variant> fields;
    Runtime* runtime() const { return *alive_ ? runtime_ : nullptr; }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* info, std::uint32_t* argError) override;

protected:
    void onFinalRelease() override;

private:
    Runtime* runtime_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<ClassDef> cls_;
    bool terminated_ = false;
};

// The object of `o` when it is a script class instance, else null.
ScriptObject* AsScriptObject(const VARIANT& v);

// Fills an exception record from a run-time error (for Invoke).
void FillExcepInfo(EXCEPINFO* info, const ScriptException& error);
// Calls an IDispatch member (by name) the way the language does; args in call order.
com::Variant InvokeByName(IDispatch* object, std::u16string_view name, std::uint16_t flags,
                          std::span<Arg> args, const VARIANT* putValue);
com::Variant InvokeById(IDispatch* object, DISPID id, std::uint16_t flags, std::span<Arg> args,
                        const VARIANT* putValue, std::u16string_view name);

// The Err object and GetRef's procedure reference (objects.cpp).
com::ComPtr<IDispatch> MakeErrObject(Runtime& runtime);

com::Variant MakeProcedureRef(Runtime& runtime, std::shared_ptr<Procedure> proc);
com::ComPtr<IDispatch> MakeGlobalDispatch(Runtime& runtime);

} // namespace vbs

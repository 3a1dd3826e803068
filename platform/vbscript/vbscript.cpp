// The Engine (see vbscript.h): parses and compiles through parser.cpp and compiler.cpp, runs
// through the machine of vm.cpp, and turns compile errors, run-time errors and interrupts into
// ScriptError reports with the line text.
#include "platform/vbscript/vbscript.h"

#include "platform/vbscript/errors.h"
#include "platform/vbscript/lexer.h"
#include "platform/vbscript/parser.h"
#include "platform/vbscript/runtime.h"
#include "platform/vbscript/value.h"

namespace vbs {
namespace {

std::u16string LineOf(std::u16string_view text, int line) {
    int current = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && current < line; ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++current;
            start = i + 1;
        }
    }
    if (current < line) return {};
    std::size_t end = start;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    return std::u16string(text.substr(start, end - start));
}

} // namespace

bool ValueText(const VARIANT& value, std::u16string& text) {
    try {
        text = ToText(value);
        return true;
    } catch (const ScriptException&) {
        return false;
    }
}

Program::~Program() = default;

Engine::Engine() : runtime_(std::make_unique<Runtime>()) {}

Engine::~Engine() = default;

template <class Body>
bool Engine::guard(Body&& body, std::u16string_view text, int firstLine, ScriptError* error,
                   std::uint32_t program) {
    char probe;
    EntryScope entry(*runtime_, &probe);
    ScriptError report;
    try {
        body();
        return true;
    } catch (const CompileError& c) {
        report.compile = true;
        report.number = c.number;
        report.description = std::u16string(ErrorMessage(c.number));
        report.source = u"Microsoft VBScript compilation error";
        report.line = c.line;
        report.column = c.column;
        report.program = program;
    } catch (const ScriptException& r) {
        report.number = r.number;
        report.description =
            r.description.empty() ? std::u16string(ErrorMessage(r.number)) : r.description;
        report.source = r.source.empty() ? u"Microsoft VBScript runtime error" : r.source;
        report.line = std::max(r.line, 0);
        report.column = std::max(r.column, 0);
        report.program = r.unit;
    } catch (const Interrupted&) {
        report.interrupted = true;
        report.number = kErrUserInterrupt;
        report.description = std::u16string(ErrorMessage(kErrUserInterrupt));
        report.source = u"Microsoft VBScript runtime error";
    } catch (const std::bad_alloc&) {
        report.number = kErrOutOfMemory;
        report.description = std::u16string(ErrorMessage(kErrOutOfMemory));
        report.source = u"Microsoft VBScript runtime error";
    }
    // A statement of another block (a procedure it defined) is not in this text.
    if (report.program == 0 || report.program == program)
        report.lineText = LineOf(text, report.line - firstLine);
    if (error) *error = std::move(report);
    return false;
}

std::unique_ptr<Program> Engine::compile(std::u16string_view code, ScriptError* error,
                                         int firstLine) {
    std::unique_ptr<Program> program(new Program);
    program->text_ = std::u16string(code);
    program->firstLine_ = firstLine;
    program->id_ = ++lastProgramId_;
    bool ok = guard(
        [&] {
            program->module_ = ParseModule(program->text_, firstLine);
            program->module_->unit = program->id_;
            runtime_->compile(*program->module_, nullptr);
        },
        code, firstLine, error, program->id_);
    return ok ? std::move(program) : nullptr;
}

bool Engine::checkSyntax(std::u16string_view code, ScriptError* error, int firstLine) {
    std::u16string text(code);
    return guard([&] { ParseModule(text, firstLine); }, text, firstLine, error);
}

bool Engine::run(Program& program, ScriptError* error) {
    if (!program.module_) return true;
    std::unique_ptr<Module> module = std::move(program.module_);
    return guard([&] { runtime_->runGlobalCode(*module); }, program.text_, program.firstLine_,
                 error, program.id_);
}

bool Engine::execute(std::u16string_view code, ScriptError* error, int firstLine) {
    auto program = compile(code, error, firstLine);
    return program && run(*program, error);
}

bool Engine::evaluate(std::u16string_view expression, com::Variant& result, ScriptError* error) {
    std::u16string text(expression);
    return guard(
        [&] {
            auto module = ParseExpression(text);
            runtime_->compile(*module, nullptr);
            result = runtime_->evalExpression(*module, nullptr);
        },
        text, 0, error);
}

std::unique_ptr<Program> Engine::compileExpression(std::u16string_view expression,
                                                   ScriptError* error) {
    std::unique_ptr<Program> program(new Program);
    program->text_ = std::u16string(expression);
    bool ok = guard(
        [&] {
            program->module_ = ParseExpression(program->text_);
            runtime_->compile(*program->module_, nullptr);
        },
        expression, 0, error);
    return ok ? std::move(program) : nullptr;
}

bool Engine::evaluate(const Program& expression, com::Variant& result, ScriptError* error) {
    Module* module = expression.module_.get();
    if (!module || !module->expression) return false;
    return guard([&] { result = runtime_->evalExpression(*module, nullptr); }, expression.text_, 0,
                 error);
}

bool Engine::call(std::u16string_view name, std::span<const com::Variant> args,
                  com::Variant& result, ScriptError* error) {
    return call(findProcedure(name), args, result, error);
}

ProcedureHandle Engine::findProcedure(std::u16string_view name) const {
    ProcedureHandle handle;
    GlobalEntry* g = runtime_->findGlobal(LowerName(name));
    if (!g || g->kind != GlobalEntry::Kind::Procedure) return handle;
    handle.entry_ = g;
    handle.clears_ = runtime_->clears;
    return handle;
}

bool Engine::isCallable(const ProcedureHandle& procedure) const {
    const GlobalEntry* g = procedure.entry_;
    return g && procedure.clears_ == runtime_->clears && g->kind == GlobalEntry::Kind::Procedure;
}

namespace {

// The arguments of a host call as the machine takes them: copies of the values (passed by
// value, which the callee may take over), on the native stack for up to eight. Given first
// first (a span of Variants) or last first (a dispatch call's array, ByRef ones read through).
class HostArgs {
public:
    HostArgs(const VARIANT* values, std::size_t count, bool lastFirst) : count_(count) {
        VARIANT* copies = inlineValues_;
        Arg* args = inlineArgs_;
        if (count_ > kInline) {
            heapValues_.resize(count_);
            heapArgs_.resize(count_);
            copies = heapValues_.data();
            args = heapArgs_.data();
        }
        for (std::size_t i = 0; i < count_; ++i) {
            const VARIANT& v = values[lastFirst ? count_ - 1 - i : i];
            if (v.vt < VT_BSTR) {
                copies[i] = v; // numbers and dates hold nothing to copy
            } else if (lastFirst && (v.vt & VT_BYREF)) {
                copies[i].vt = VT_EMPTY;
                VariantCopyInd(&copies[i], &v);
            } else {
                new (&copies[i]) com::Variant(v);
            }
            args[i] = {&copies[i], false};
        }
        args_ = args;
    }
    ~HostArgs() {
        // What the callee did not take over.
        for (std::size_t i = 0; i < count_ && count_ <= kInline; ++i)
            if (inlineValues_[i].vt >= VT_BSTR)
                static_cast<com::Variant&>(inlineValues_[i]).clear();
    }
    HostArgs(const HostArgs&) = delete;
    HostArgs& operator=(const HostArgs&) = delete;
    std::span<Arg> span() { return {args_, count_}; }

private:
    static constexpr std::size_t kInline = 8;
    std::size_t count_;
    VARIANT inlineValues_[kInline];
    Arg inlineArgs_[kInline];
    std::vector<com::Variant> heapValues_; // more than kInline: these clear themselves
    std::vector<Arg> heapArgs_;
    Arg* args_ = nullptr;
};

} // namespace

bool Engine::callThrough(const ProcedureHandle& procedure, const VARIANT* values, std::size_t count,
                         bool lastFirst, com::Variant& result, ScriptError* error) {
    return guard(
        [&] {
            if (!isCallable(procedure)) throw ScriptException(kErrProcNotDefined);
            // Taken by reference: a redefinition or reset meanwhile retires the procedure,
            // which lives on as long as the runtime.
            Procedure& proc = *procedure.entry_->proc;
            HostArgs frame(values, count, lastFirst);
            result = runtime_->callProcedure(proc, nullptr, frame.span());
        },
        u"", 0, error);
}

bool Engine::call(const ProcedureHandle& procedure, std::span<const com::Variant> args,
                  com::Variant& result, ScriptError* error) {
    return callThrough(procedure, args.data(), args.size(), false, result, error);
}

bool Engine::callLastFirst(const ProcedureHandle& procedure, std::span<const VARIANT> lastFirst,
                           com::Variant& result, ScriptError* error) {
    return callThrough(procedure, lastFirst.data(), lastFirst.size(), true, result, error);
}

bool Engine::hasProcedure(std::u16string_view name) const {
    GlobalEntry* g = runtime_->findGlobal(LowerName(name));
    return g && g->kind == GlobalEntry::Kind::Procedure;
}

void Engine::setItemResolver(ItemResolver resolver) {
    runtime_->itemResolver = std::move(resolver);
}

void Engine::addNamedItem(std::u16string_view name, bool globalMembers) {
    std::u16string n(name);
    GlobalEntry* g = runtime_->defineGlobal(LowerName(n), n, GlobalEntry::Kind::NamedItem);
    g->itemFetched = false;
    g->itemTaken = false;
    g->fromHost = true;
    g->globalMembers = globalMembers;
    g->value.clear();
}

void Engine::addConstant(std::u16string_view name, const com::Variant& value) {
    std::u16string n(name);
    GlobalEntry* g = runtime_->defineGlobal(LowerName(n), n, GlobalEntry::Kind::Constant);
    g->fromHost = true;
    g->value = value;
}

com::ComPtr<IDispatch> Engine::globalDispatch() {
    return MakeGlobalDispatch(*runtime_);
}

void Engine::interrupt() {
    runtime_->interruptRequested.store(true);
}

void Engine::reset() {
    if (runtime_->active > 0) {
        runtime_->pendingReset = true;
        interrupt();
        return;
    }
    runtime_->clearGlobals();
}

BuiltinContext& Engine::context() {
    return runtime_->context;
}

} // namespace vbs

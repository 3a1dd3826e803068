// The virtual machine: walks the compiled trees of ast.h over frames of the runtime. Names
// arrive resolved (compiler.cpp), so a variable access is a slot read; calls of script
// procedures put their locals on the runtime's local stack, ByRef parameters pointing at the
// caller's variables. Run-time errors are ScriptException exceptions: a statement of a frame with
// On Error Resume Next catches them, any other takes its position and passes them up. The
// interrupt flag is polled before every statement and call.
#if defined(NDEBUG) && defined(__GNUC__) && !defined(__clang__)
// The machine is the interpreter's inner loop: optimized fully in every release build.
#pragma GCC optimize("O3")
#endif
// The fast paths are inlined into the walking functions in optimized builds; unoptimized
// (and sanitizer) builds keep them as calls, so that deep script recursion keeps small frames.
#if defined(NDEBUG)
#define VBS_INLINE [[gnu::always_inline]]
#else
#define VBS_INLINE
#endif
#include "platform/com/class_registry.h"
#include "platform/com/enum_variant.h"
#include "platform/com/running_objects.h"
#include "platform/com/safearray.h"
#include "platform/vbscript/lexer.h"
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/parser.h"
#include "platform/vbscript/runtime.h"
#include "platform/vbscript/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vbs {

namespace {

// Native stack a script may use before "Out of stack space" (deep recursion).
constexpr std::ptrdiff_t kMaxStackBytes = 4 << 20;

enum class Flow : std::uint8_t { Normal, ExitDo, ExitFor, ExitProc };

// Arrays locked for the length of one call, because an element of theirs went ByRef.
class ArrayLocks {
public:
    ArrayLocks() = default;
    ArrayLocks(const ArrayLocks&) = delete;
    ArrayLocks& operator=(const ArrayLocks&) = delete;
    ~ArrayLocks() {
        for (std::size_t i = 0; i < count_ && i < kInline; ++i)
            SafeArrayUnlock(inline_[i]);
        for (SAFEARRAY* psa : more_)
            SafeArrayUnlock(psa);
    }
    void lock(SAFEARRAY* psa) {
        if (FAILED(SafeArrayLock(psa))) return;
        if (count_ < kInline)
            inline_[count_] = psa;
        else
            more_.push_back(psa);
        ++count_;
    }

private:
    static constexpr std::size_t kInline = 4;
    SAFEARRAY* inline_[kInline];
    std::size_t count_ = 0;
    std::vector<SAFEARRAY*> more_;
};

// Argument cells of one call: temporaries inline for the usual small counts, constructed only
// for the arguments there are.
class ArgBuffer {
public:
    explicit ArgBuffer(std::size_t n) : count_(n) {
        if (n > kInline) {
            heapTemps_ = std::make_unique<com::Variant[]>(n);
            heapArgs_ = std::make_unique<Arg[]>(n);
            temps_ = heapTemps_.get();
            args_ = heapArgs_.get();
        } else {
            temps_ = reinterpret_cast<com::Variant*>(inlineTemps_);
            args_ = inlineArgs_;
            for (std::size_t i = 0; i < n; ++i)
                new (&temps_[i]) com::Variant();
        }
    }
    ~ArgBuffer() {
        if (count_ <= kInline)
            for (std::size_t i = 0; i < count_; ++i)
                temps_[i].~Variant();
    }
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;
    com::Variant& temp(std::size_t i) { return temps_[i]; }
    Arg& arg(std::size_t i) { return args_[i]; }
    std::span<Arg> span() { return {args_, count_}; }
    std::size_t size() const { return count_; }

private:
    static constexpr std::size_t kInline = 4;
    std::size_t count_;
    com::Variant* temps_;
    Arg* args_;
    alignas(com::Variant) unsigned char inlineTemps_[kInline * sizeof(com::Variant)];
    Arg inlineArgs_[kInline];
    std::unique_ptr<com::Variant[]> heapTemps_;
    std::unique_ptr<Arg[]> heapArgs_;

public:
    ArrayLocks locks; // released after the temporaries' owner is done with the call
};

// Replaces a variable's value; the old value goes only after the new one is in place, so a
// Class_Terminate it sets off sees the variable already changed.
// An array whose element a running call holds ByRef is locked: it may not be replaced.
void CheckNotLocked(const VARIANT& v) {
    if ((v.vt & VT_ARRAY) && !(v.vt & VT_BYREF) && v.parray && v.parray->cLocks > 0)
        RaiseError(kErrArrayLocked);
}

void Store(VARIANT& dst, com::Variant&& value) {
    VARIANT& target = Deref(dst);
    if (IsScalarType(target.vt)) {
        target = value.detach();
        return;
    }
    CheckNotLocked(target);
    com::Variant old = com::Variant::adopt(target);
    target = value.detach();
}

void StoreCopy(VARIANT& dst, const VARIANT& value) {
    VARIANT& target = Deref(dst);
    const VARIANT& src = Deref(value);
    if (IsScalarType(target.vt) && IsScalarType(src.vt)) {
        target = src;
        return;
    }
    Store(target, com::Variant(src));
}

// A copy of a value; scalars without a call into the VARIANT library.
inline com::Variant CopyOf(const VARIANT& v) {
    if (IsScalarType(v.vt)) {
        com::Variant out;
        static_cast<VARIANT&>(out) = v;
        return out;
    }
    return com::Variant(v);
}

bool IsObjectValue(const VARIANT& v) {
    return v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN;
}

SAFEARRAY* NewArray(std::span<const std::int32_t> upper) {
    if (upper.size() > kSafeArrayMaxDims) RaiseError(kErrSubscript);
    SAFEARRAYBOUND bounds[kSafeArrayMaxDims];
    std::uint64_t total = 1;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] < -1) RaiseError(kErrSubscript);
        bounds[i].lLbound = 0;
        bounds[i].cElements = static_cast<std::uint32_t>(upper[i] + 1);
        total *= std::max<std::uint64_t>(bounds[i].cElements, 1);
        if (total > (std::uint64_t(1) << 28)) RaiseError(kErrOutOfMemory);
    }
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, static_cast<std::uint32_t>(upper.size()), bounds);
    if (!psa) RaiseError(kErrOutOfMemory);
    return psa;
}

VARIANT* ElementOf(VARIANT& arrayValue, std::span<const std::int32_t> index) {
    SAFEARRAY* psa = arrayValue.parray;
    if (!psa || psa->cDims != index.size()) RaiseError(kErrSubscript);
    if ((arrayValue.vt & VT_TYPEMASK) != VT_VARIANT) RaiseError(kErrTypeMismatch);
    if (psa->cDims == 1) {
        // One dimension: its bound is the only one stored.
        std::int64_t rel = std::int64_t(index[0]) - psa->rgsabound[0].lLbound;
        if (rel < 0 || rel >= std::int64_t(psa->rgsabound[0].cElements)) RaiseError(kErrSubscript);
        return static_cast<VARIANT*>(psa->pvData) + rel;
    }
    void* element = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, index.data(), &element))) RaiseError(kErrSubscript);
    return static_cast<VARIANT*>(element);
}

// A copy of an element of an array of any element type, as a VARIANT.
com::Variant ReadElement(VARIANT& arrayValue, std::span<const std::int32_t> index) {
    SAFEARRAY* psa = arrayValue.parray;
    if (!psa || psa->cDims != index.size()) RaiseError(kErrSubscript);
    VARTYPE type = arrayValue.vt & VT_TYPEMASK;
    if (type == VT_VARIANT) return com::Variant(*ElementOf(arrayValue, index));
    com::Variant out;
    void* element = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, index.data(), &element))) RaiseError(kErrSubscript);
    out.vt = type;
    std::memcpy(&out.llVal, element, std::min<std::uint32_t>(psa->cbElements, 8));
    if (type == VT_BSTR) out.bstrVal = com::BstrFrom(com::BstrView(*static_cast<BSTR*>(element)));
    if ((type == VT_DISPATCH || type == VT_UNKNOWN) && out.punkVal) out.punkVal->AddRef();
    return out;
}

// Subscripts of one array access; the usual few dimensions need no heap.
class Subscripts {
public:
    void push(std::int32_t i) {
        if (count_ < kInline) {
            inline_[count_++] = i;
            return;
        }
        if (more_.empty()) more_.assign(inline_, inline_ + kInline);
        more_.push_back(i);
        ++count_;
    }
    operator std::span<const std::int32_t>() const {
        return count_ <= kInline ? std::span<const std::int32_t>(inline_, count_)
                                 : std::span<const std::int32_t>(more_);
    }

private:
    static constexpr std::size_t kInline = 4;
    std::int32_t inline_[kInline];
    std::size_t count_ = 0;
    std::vector<std::int32_t> more_;
};

void PollInterrupt(Runtime& rt) {
    if (rt.interruptRequested.load(std::memory_order_relaxed)) {
        rt.interruptRequested.store(false, std::memory_order_relaxed);
        throw Interrupted();
    }
}

} // namespace

class Machine {
public:
    explicit Machine(Runtime& rt) : rt_(rt) {}

    // --- statements ----------------------------------------------------------------------
    // One statement of a frame without On Error Resume Next; an assignment to a local goes
    // straight to its code (the usual inner-loop body).
    VBS_INLINE Flow execOne(const Stmt& only, Frame& f) {
        if (only.fastArithmetic) {
            PollInterrupt(rt_);
            if (fastAssign(only, f)) return Flow::Normal;
        }
        try {
            if (only.kind == StmtKind::AssignLocal) {
                PollInterrupt(rt_);
                assignLocal(*only.target, *only.value, f);
                return Flow::Normal;
            }
            if (only.kind == StmtKind::If && only.late.empty()) return execIf(only, f);
            return execStmt(only, f);
        } catch (ScriptException& e) {
            if (e.line < 0) {
                e.line = only.line;
                e.column = only.column;
                e.unit = only.unit;
            }
            throw;
        }
    }

    Flow exec(const Block& block, Frame& f) {
        if (block.size() == 1 && !f.resumeNext) return execOne(*block[0], f);
        for (const auto& s : block) {
            Flow flow;
            if (f.resumeNext) {
                try {
                    flow = execStmt(*s, f);
                } catch (const ScriptException& e) {
                    rt_.setError(e);
                    continue;
                }
            } else {
                flow = execOne(*s, f);
            }
            if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
    }

    // If .. ElseIf .. Else, the other statement of most procedure bodies.
    [[gnu::noinline]] Flow execIf(const Stmt& s, Frame& f) {
        PollInterrupt(rt_);
        for (std::size_t i = 0; i < s.conds.size(); ++i)
            if (ifCondition(*s.conds[i], f)) return exec(s.blocks[i], f);
        if (s.blocks.size() > s.conds.size()) return exec(s.blocks.back(), f);
        return Flow::Normal;
    }

    // Binds the statement's late names to the globals, named items and procedures defined
    // since it was compiled (the tree is rewritten once per name); the names still found
    // nowhere stay implicit locals (or undefined under Option Explicit).
    void bindLate(const Stmt& s) {
        if (s.lateChecked == rt_.definitions) return;
        s.lateChecked = rt_.definitions;
        for (Expr* e : s.late) {
            if (!e->late) continue;
            if (GlobalEntry* g = rt_.findGlobal(e->key)) {
                e->nameKind = NameKind::Global;
                e->global = g;
            } else if (GlobalEntry* item = rt_.itemWithMember(e->name)) {
                e->nameKind = NameKind::ItemMember;
                e->global = item;
            } else {
                continue;
            }
            e->late = false;
            e->scopeDepth = 0;
        }
    }

    // A call of a name that is no procedure anywhere.
    [[noreturn]] static void throwNotProcedure(const Expr& e) {
        throw ScriptException(kErrTypeMismatch, std::u16string(ErrorMessage(kErrTypeMismatch)) +
                                                    u": '" + e.name + u"'");
    }

    Flow execStmt(const Stmt& s, Frame& f) {
        // Every statement looks at the interrupt flag: a host call the statement before made
        // may have asked to stop (a reset from inside the script).
        PollInterrupt(rt_);
        if (!s.late.empty()) [[unlikely]]
            bindLate(s);
        switch (s.kind) {
        case StmtKind::AssignLocal:
            assignLocal(*s.target, *s.value, f);
            return Flow::Normal;
        case StmtKind::Assign:
            assign(*s.target, *s.value, f, false);
            return Flow::Normal;
        case StmtKind::Set:
            assign(*s.target, *s.value, f, true);
            return Flow::Normal;
        case StmtKind::Call:
            if (s.target->late && s.target->kind == ExprKind::Name) [[unlikely]]
                throwNotProcedure(*s.target);
            eval(*s.target, f, true);
            if (s.target->nameKind == NameKind::Builtin && s.target->builtin->statementRefused)
                RaiseError(kErrUnsupportedType);
            return Flow::Normal;
        case StmtKind::If:
            for (std::size_t i = 0; i < s.conds.size(); ++i)
                if (ifCondition(*s.conds[i], f)) return exec(s.blocks[i], f);
            if (s.blocks.size() > s.conds.size()) return exec(s.blocks.back(), f);
            return Flow::Normal;
        case StmtKind::For:
            return execFor(s, f);
        case StmtKind::ForEach:
            return execForEach(s, f);
        case StmtKind::Do:
            return execDo(s, f);
        case StmtKind::Select:
            return execSelect(s, f);
        case StmtKind::Exit:
            return s.exitKind == ExitKind::Do    ? Flow::ExitDo
                   : s.exitKind == ExitKind::For ? Flow::ExitFor
                                                 : Flow::ExitProc;
        case StmtKind::With: {
            if (!f.with) f.with = std::make_unique<std::vector<com::Variant>>();
            f.with->push_back(withObject(s, f));
            struct Pop {
                Frame& f;
                ~Pop() { f.with->pop_back(); }
            } pop{f};
            return exec(s.blocks[0], f);
        }
        case StmtKind::OnErrorResumeNext:
            f.resumeNext = true;
            rt_.clearError();
            return Flow::Normal;
        case StmtKind::OnErrorGoto0:
            f.resumeNext = false;
            rt_.clearError();
            return Flow::Normal;
        case StmtKind::ReDim:
            execReDim(s, f);
            return Flow::Normal;
        case StmtKind::DimArray:
            execDimArray(s, f);
            return Flow::Normal;
        case StmtKind::Erase:
            execErase(s, f);
            return Flow::Normal;
        case StmtKind::Randomize:
            execRandomize(s, f);
            return Flow::Normal;
        case StmtKind::Const: {
            com::Variant value = eval(*s.value, f);
            const Expr& t = *s.target;
            if (t.nameKind == NameKind::Global)
                Store(t.global->value, std::move(value));
            else
                Store(*variableOf(t, f), std::move(value));
            return Flow::Normal;
        }
        case StmtKind::Stop:
            return Flow::Normal;
        }
        return Flow::Normal;
    }

    // An operand the compiler marked fast, read in place.
    VBS_INLINE static const VARIANT& fastOperand(const Expr& e, Frame& f) {
        return e.fast == FastOperand::Literal ? static_cast<const VARIANT&>(e.value)
                                              : Deref(f.locals[e.slot]);
    }

    // local = a op b on plain numbers, computed into the variable; false when the general
    // rules must decide (the statement then runs as usual).
    VBS_INLINE static bool fastAssign(const Stmt& s, Frame& f) {
        const Expr& v = *s.value;
        VARIANT& dst = Deref(f.locals[s.target->slot]);
        return IsScalarType(dst.vt) &&
               FastArithmetic(v.op, fastOperand(*v.args[0], f), fastOperand(*v.args[1], f), dst);
    }

    // The truth of an If or loop condition; comparisons of plain numbers skip the VARIANT.
    bool condition(const Expr& e, Frame& f) {
        if (e.kind == ExprKind::Binary && e.op >= Op::Eq && e.op <= Op::Ge &&
            e.args[0]->fast != FastOperand::None && e.args[1]->fast != FastOperand::None) {
            int truth = FastCompare(e.op, fastOperand(*e.args[0], f), fastOperand(*e.args[1], f));
            if (truth >= 0) return truth != 0;
        } else if (e.kind == ExprKind::Binary && e.op >= Op::Eq && e.op <= Op::Ge) {
            const VARIANT* pa = peek(*e.args[0], f);
            const VARIANT* pb = pa ? peek(*e.args[1], f) : nullptr;
            VARIANT result;
            if (pb && FastArithmetic(e.op, *pa, *pb, result)) return result.boolVal != 0;
        }
        com::Variant v = eval(e, f);
        if (v.vt == VT_BOOL) return v.boolVal != 0;
        return IsTrue(v);
    }

    // An If or ElseIf condition. Under On Error Resume Next a failing condition resumes at the
    // next statement, which is the first one of its branch: that branch runs.
    bool ifCondition(const Expr& e, Frame& f) {
        if (!f.resumeNext) return condition(e, f);
        try {
            return condition(e, f);
        } catch (const ScriptException& error) {
            rt_.setError(error);
            return true;
        }
    }

    Flow loopBody(const Block& body, Frame& f, Flow& exitFlow, Flow mine) {
        Flow flow = body.size() == 1 && !f.resumeNext ? execOne(*body[0], f) : exec(body, f);
        if (flow == mine) return Flow::ExitDo; // leave this loop
        if (flow != Flow::Normal) {
            exitFlow = flow;
            return Flow::ExitProc; // leave and pass on
        }
        // Statements look at the interrupt flag themselves; an empty body must too.
        if (body.empty()) PollInterrupt(rt_);
        return Flow::Normal;
    }

    static bool IsSmallInt(const VARIANT& v) { return v.vt == VT_I2 || v.vt == VT_I4; }

    // The start, end and step of a For, as numbers.
    void forBounds(const Stmt& s, Frame& f, com::Variant& start, com::Variant& end,
                   com::Variant& step) {
        start = eval(*s.a, f);
        end = eval(*s.b, f);
        step = s.c ? eval(*s.c, f) : com::Variant(std::int16_t(1));
        for (com::Variant* v : {&start, &end, &step}) {
            VARIANT& x = Deref(*v);
            if (x.vt == VT_NULL) RaiseError(kErrInvalidNull);
            if (x.vt == VT_BSTR)
                *v = com::Variant(ToDouble(x));
            else if (IsObjectValue(x))
                *v = rt_.defaultValue(x.pdispVal);
            else if (x.vt == VT_EMPTY)
                *v = com::Variant(std::int16_t(0));
        }
    }

    // The counter of a For, once its bounds are known.
    VARIANT* forCounter(const Stmt& s, Frame& f) {
        VARIANT* var = assignedVariable(*s.target, f);
        if (!var) RaiseError(kErrInvalidForVariable);
        return var;
    }

    // Under On Error Resume Next a failing bound or counter resumes at the next statement,
    // the first of the body: the body runs once, and the loop ends at its Next.
    Flow execFor(const Stmt& s, Frame& f) {
        com::Variant start, end, step;
        VARIANT* var = nullptr;
        if (!f.resumeNext) {
            forBounds(s, f, start, end, step);
            var = forCounter(s, f);
        } else {
            try {
                forBounds(s, f, start, end, step);
                var = forCounter(s, f);
            } catch (const ScriptException& error) {
                rt_.setError(error);
                Flow exitFlow = Flow::Normal;
                Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitFor);
                return flow == Flow::ExitProc ? exitFlow : Flow::Normal;
            }
        }
        StoreCopy(*var, start);
        bool up = ToDouble(step) >= 0;
        Flow exitFlow = Flow::Normal;
        const Expr& t = *s.target;
        if (t.nameKind == NameKind::Local && t.scopeDepth == 0 && !t.late && IsSmallInt(end) &&
            IsSmallInt(step)) {
            std::optional<Flow> done =
                countedFor(s, f, end.vt == VT_I2 ? end.iVal : end.lVal, step);
            if (done) return *done;
            var = variableOf(*s.target, f); // the counter stopped being a plain number
        }
        for (;;) {
            VARIANT& cur = Deref(*var);
            int c;
            if (IsSmallInt(cur) && IsSmallInt(end)) {
                std::int32_t x = cur.vt == VT_I2 ? cur.iVal : cur.lVal;
                std::int32_t y = end.vt == VT_I2 ? end.iVal : end.lVal;
                c = x < y ? -1 : x > y ? 1 : 0;
            } else {
                c = CompareValues(cur, end, false, false);
            }
            if (up ? c > 0 : c < 0) break;
            Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitFor);
            if (flow == Flow::ExitDo) break;
            if (flow == Flow::ExitProc) return exitFlow;
            VARIANT& now = Deref(*var);
            if (now.vt == VT_I2 && step.vt == VT_I2) {
                std::int32_t next = std::int32_t(now.iVal) + step.iVal;
                if (next >= -32768 && next <= 32767) {
                    now.iVal = static_cast<std::int16_t>(next);
                    continue;
                }
            } else if (now.vt == VT_I4 && IsSmallInt(step)) {
                std::int64_t next =
                    std::int64_t(now.lVal) + (step.vt == VT_I2 ? step.iVal : step.lVal);
                if (next >= INT32_MIN && next <= INT32_MAX) {
                    now.lVal = static_cast<std::int32_t>(next);
                    continue;
                }
            }
            Store(now, BinaryOp(Op::Add, now, step));
        }
        return Flow::Normal;
    }

    // A For over a local counter with whole-number bounds: the counter is compared and
    // stepped as a number while it stays an Integer or Long, a one-statement body of plain
    // arithmetic runs inline. Empty when the counter stops being one (the general loop goes
    // on from there).
    std::optional<Flow> countedFor(const Stmt& s, Frame& f, std::int32_t end,
                                   const VARIANT& stepValue) {
        const bool integerStep = stepValue.vt == VT_I2;
        const std::int32_t step = integerStep ? stepValue.iVal : stepValue.lVal;
        const Block& body = s.blocks[0];
        const Stmt* inlined = body.size() == 1 && body[0]->fastArithmetic ? body[0].get() : nullptr;
        const int slot = s.target->slot;
        Flow exitFlow = Flow::Normal;
        for (;;) {
            VARIANT& cur = Deref(f.locals[slot]);
            std::int64_t x;
            if (cur.vt == VT_I4)
                x = cur.lVal;
            else if (cur.vt == VT_I2)
                x = cur.iVal;
            else
                return std::nullopt;
            if (step >= 0 ? x > end : x < end) return Flow::Normal;
            if (!(inlined && !f.resumeNext && (PollInterrupt(rt_), fastAssign(*inlined, f)))) {
                Flow flow = loopBody(body, f, exitFlow, Flow::ExitFor);
                if (flow == Flow::ExitDo) return Flow::Normal;
                if (flow == Flow::ExitProc) return exitFlow;
            }
            VARIANT& now = Deref(f.locals[slot]);
            std::int64_t next = now.vt == VT_I4   ? std::int64_t(now.lVal) + step
                                : now.vt == VT_I2 ? std::int64_t(now.iVal) + step
                                                  : std::int64_t(INT32_MAX) + 1;
            // Integer + Integer stays Integer while it fits; Long otherwise; the general
            // rules step anything else, and the general loop goes on.
            if (now.vt == VT_I2 && integerStep && next >= -32768 && next <= 32767) {
                now.iVal = static_cast<std::int16_t>(next);
            } else if (next >= INT32_MIN && next <= INT32_MAX) {
                SetI4(now, static_cast<std::int32_t>(next));
            } else {
                Store(now, BinaryOp(Op::Add, now, stepValue));
                return std::nullopt;
            }
        }
    }

    // What a For Each walks and where it puts each item: an array, or an object's enumerator.
    struct ForEachSource {
        com::Variant collection;
        com::ComPtr<IEnumVARIANT> items; // for an object
        VARIANT* var = nullptr;
    };

    // Under On Error Resume Next a header that fails (no collection, an object without an
    // enumerator, no counter variable) resumes at the next statement, the first of the body:
    // the body runs once.
    Flow execForEach(const Stmt& s, Frame& f) {
        if (!f.resumeNext) return forEach(s, f, forEachHeader(s, f));
        ForEachSource source;
        try {
            source = forEachHeader(s, f);
        } catch (const ScriptException& error) {
            rt_.setError(error);
            Flow exitFlow = Flow::Normal;
            Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitFor);
            return flow == Flow::ExitProc ? exitFlow : Flow::Normal;
        }
        return forEach(s, f, std::move(source));
    }

    ForEachSource forEachHeader(const Stmt& s, Frame& f) {
        ForEachSource source;
        source.collection = eval(*s.a, f);
        source.var = assignedVariable(*s.target, f);
        if (!source.var) RaiseError(kErrInvalidForVariable);
        VARIANT& c = Deref(source.collection);
        if (!(c.vt & VT_ARRAY)) {
            if (!IsObjectValue(c) || !c.punkVal)
                RaiseError(IsObjectValue(c) ? kErrObjectRequired : kErrNotCollection);
            source.items = enumeratorOf(c);
        }
        return source;
    }

    Flow forEach(const Stmt& s, Frame& f, ForEachSource source) {
        if (source.items) return forEachObject(s, f, *source.items, *source.var);
        VARIANT& c = Deref(source.collection);
        VARIANT* var = source.var;
        if (!c.parray) return Flow::Normal;
        std::uint64_t count = com::SafeArrayElementCount(c.parray);
        VARTYPE type = c.vt & VT_TYPEMASK;
        Flow exitFlow = Flow::Normal;
        std::vector<std::int32_t> index(c.parray->cDims);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Element i in memory order: dimension 1 varies fastest.
            std::uint64_t rest = i;
            for (std::uint32_t d = 1; d <= c.parray->cDims; ++d) {
                std::int32_t lower = 0, upper = 0;
                SafeArrayGetLBound(c.parray, d, &lower);
                SafeArrayGetUBound(c.parray, d, &upper);
                std::uint64_t size = std::uint64_t(upper - lower + 1);
                index[d - 1] = lower + static_cast<std::int32_t>(rest % size);
                rest /= size;
            }
            if (type == VT_VARIANT)
                StoreCopy(*var, *ElementOf(c, index));
            else
                Store(*var, ReadElement(c, index));
            Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitFor);
            if (flow == Flow::ExitDo) break;
            if (flow == Flow::ExitProc) return exitFlow;
        }
        return Flow::Normal;
    }

    // The _NewEnum enumerator of a collection object.
    com::ComPtr<IEnumVARIANT> enumeratorOf(VARIANT& collection) {
        if (AsScriptObject(collection)) RaiseError(kErrNotCollection);
        com::Variant enumValue;
        try {
            enumValue = InvokeById(collection.pdispVal, DISPID_NEWENUM,
                                   DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr, u"");
        } catch (const ScriptException&) {
            RaiseError(kErrNotCollection);
        }
        VARIANT& ev = Deref(enumValue);
        if (!IsObjectValue(ev) || !ev.punkVal) RaiseError(kErrNotCollection);
        com::ComPtr<IEnumVARIANT> items;
        if (FAILED(ev.punkVal->QueryInterface(IID_IEnumVARIANT, items.put_void())) || !items)
            RaiseError(kErrNotCollection);
        return items;
    }

    // For Each over a collection: its enumerator, one item at a time.
    Flow forEachObject(const Stmt& s, Frame& f, IEnumVARIANT& items, VARIANT& var) {
        Flow exitFlow = Flow::Normal;
        for (;;) {
            VARIANT raw;
            VariantInit(&raw);
            std::uint32_t fetched = 0;
            HRESULT hr = items.Next(1, &raw, &fetched);
            if (FAILED(hr)) RaiseError(ErrorNumberOfHresult(hr));
            if (fetched == 0) break;
            Store(var, com::Variant::adopt(raw));
            Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitFor);
            if (flow == Flow::ExitDo) break;
            if (flow == Flow::ExitProc) return exitFlow;
        }
        return Flow::Normal;
    }

    // A loop's While or Until test: whether the loop goes on. Under On Error Resume Next a
    // failing test resumes at the statement after it: for a test at the top that is the first
    // statement of the body (the body runs, as a failing If runs its Then branch), for a test
    // at the bottom the statement after the loop (it ends).
    bool loopCondition(const Stmt& s, Frame& f) {
        bool value;
        if (!f.resumeNext) {
            value = condition(*s.a, f);
        } else {
            try {
                value = condition(*s.a, f);
            } catch (const ScriptException& error) {
                rt_.setError(error);
                return s.preTest;
            }
        }
        return s.until ? !value : value;
    }

    Flow execDo(const Stmt& s, Frame& f) {
        Flow exitFlow = Flow::Normal;
        for (;;) {
            if (s.preTest && s.a && !loopCondition(s, f)) break;
            Flow flow = loopBody(s.blocks[0], f, exitFlow, Flow::ExitDo);
            if (flow == Flow::ExitDo) break;
            if (flow == Flow::ExitProc) return exitFlow;
            if (!s.preTest && s.a && !loopCondition(s, f)) break;
        }
        return Flow::Normal;
    }

    // Under On Error Resume Next a failing Select Case value resumes after End Select (no
    // arm runs, not even one whose Case would match an empty value), and a failing Case
    // expression at the next statement, the first of its own arm: that arm runs.
    Flow execSelect(const Stmt& s, Frame& f) {
        com::Variant selector;
        if (!f.resumeNext) {
            selector = eval(*s.a, f);
        } else {
            try {
                selector = eval(*s.a, f);
            } catch (const ScriptException& error) {
                rt_.setError(error);
                return Flow::Normal;
            }
        }
        for (const CaseClause& clause : s.cases) {
            bool match;
            if (!f.resumeNext) {
                match = caseMatches(s, clause, selector, f);
            } else {
                try {
                    match = caseMatches(s, clause, selector, f);
                } catch (const ScriptException& error) {
                    rt_.setError(error);
                    match = true;
                }
            }
            if (match) return exec(clause.body, f);
        }
        return Flow::Normal;
    }

    bool caseMatches(const Stmt& s, const CaseClause& clause, const com::Variant& selector,
                     Frame& f) {
        if (clause.isElse) return true;
        for (const CaseTest& test : clause.tests) {
            com::Variant a = eval(*test.a, f);
            switch (test.kind) {
            case CaseTestKind::Value:
                if (CompareValues(selector, a, s.a->constant, test.a->constant) == 0) return true;
                break;
            case CaseTestKind::Range: {
                com::Variant b = eval(*test.b, f);
                int lo = CompareValues(selector, a, false, test.a->constant);
                int hi = CompareValues(selector, b, false, test.b->constant);
                if (lo != 2 && hi != 2 && lo >= 0 && hi <= 0) return true;
                break;
            }
            case CaseTestKind::Is:
                if (IsTrue(BinaryOp(test.op, selector, a, false, test.a->constant))) return true;
                break;
            }
        }
        return false;
    }

    std::vector<std::int32_t> bounds(const std::vector<ExprPtr>& dims, Frame& f) {
        std::vector<std::int32_t> upper;
        upper.reserve(dims.size());
        for (const auto& d : dims)
            upper.push_back(ToLong(eval(*d, f)));
        return upper;
    }

    void execDimArray(const Stmt& s, Frame& f) {
        for (std::size_t i = 0; i < s.conds.size(); ++i) {
            VARIANT* var = variableOf(*s.conds[i], f);
            if (!var) RaiseError(kErrIllegalAssignment);
            if (s.dims[i].empty()) {
                // Dim a(): a dynamic array with no elements yet.
                com::Variant empty;
                empty.vt = VT_ARRAY | VT_VARIANT;
                empty.parray = nullptr;
                Store(*var, std::move(empty));
                continue;
            }
            SAFEARRAY* psa = NewArray(bounds(s.dims[i], f));
            psa->fFeatures |= FADF_FIXEDSIZE;
            Store(*var, com::Variant(psa, VT_VARIANT));
        }
    }

    void execReDim(const Stmt& s, Frame& f) {
        for (std::size_t i = 0; i < s.conds.size(); ++i) {
            VARIANT* var = assignedVariable(*s.conds[i], f);
            if (!var) RaiseError(kErrIllegalAssignment);
            // The bounds are evaluated first. A plain ReDim of a fixed array refuses before
            // they are converted to numbers (ReDim f("x") of Dim f(4) is error 10, not 13);
            // ReDim Preserve converts them first (13 before 10).
            std::vector<com::Variant> values;
            values.reserve(s.dims[i].size());
            for (const auto& d : s.dims[i])
                values.push_back(eval(*d, f));
            std::vector<std::int32_t> upper;
            upper.reserve(values.size());
            auto convert = [&] {
                for (const com::Variant& v : values)
                    upper.push_back(ToLong(v));
            };
            if (s.preserve) convert();
            VARIANT& cur = Deref(*var);
            bool isArray = (cur.vt & VT_ARRAY) != 0;
            if (isArray && cur.parray && (cur.parray->fFeatures & FADF_FIXEDSIZE))
                RaiseError(kErrArrayLocked);
            if (!s.preserve) convert();
            if (s.preserve && isArray && cur.parray) {
                SAFEARRAY* psa = cur.parray;
                if (psa->cDims != upper.size()) RaiseError(kErrSubscript);
                for (std::uint32_t d = 1; d < psa->cDims; ++d) {
                    std::int32_t lower = 0, ub = 0;
                    SafeArrayGetLBound(psa, d, &lower);
                    SafeArrayGetUBound(psa, d, &ub);
                    if (ub != upper[d - 1] || lower != 0) RaiseError(kErrSubscript);
                }
                if (upper.back() < -1) RaiseError(kErrSubscript);
                SAFEARRAYBOUND last{static_cast<std::uint32_t>(upper.back() + 1), 0};
                HRESULT hr = SafeArrayRedim(psa, &last);
                if (hr == DISP_E_ARRAYISLOCKED || hr == E_INVALIDARG) RaiseError(kErrArrayLocked);
                if (FAILED(hr)) RaiseError(kErrOutOfMemory);
                continue;
            }
            Store(*var, com::Variant(NewArray(upper), VT_VARIANT));
        }
    }

    void execErase(const Stmt& s, Frame& f) {
        VARIANT* var = variableOf(*s.target, f);
        if (!var) RaiseError(kErrIllegalAssignment);
        VARIANT& cur = Deref(*var);
        if (!(cur.vt & VT_ARRAY)) RaiseError(kErrTypeMismatch);
        if (cur.parray && (cur.parray->fFeatures & FADF_FIXEDSIZE)) {
            // A fixed array keeps its size; its elements go back to Empty.
            std::uint64_t n = com::SafeArrayElementCount(cur.parray);
            com::SafeArrayData<VARIANT> data(cur.parray);
            for (std::uint64_t i = 0; data && i < n; ++i) {
                com::Variant old = com::Variant::adopt(data[i]);
            }
            return;
        }
        com::Variant empty;
        empty.vt = VT_ARRAY | VT_VARIANT;
        empty.parray = nullptr;
        Store(cur, std::move(empty));
    }

    void execRandomize(const Stmt& s, Frame& f) {
        BuiltinStatus status;
        if (s.a) {
            com::Variant seed = eval(*s.a, f);
            status = Randomize(rt_.context, &Deref(seed));
        } else {
            status = Randomize(rt_.context, nullptr);
        }
        if (status != 0) RaiseError(status);
    }

    // --- assignment ----------------------------------------------------------------------
    // local = value: the hot statement of loops. a op b on plain numbers is computed straight
    // into the variable.
    void assignLocal(const Expr& target, const Expr& valueExpr, Frame& f) {
        if (target.readOnly) RaiseError(kErrIllegalAssignment);
        VARIANT& dst = Deref(frameAt(f, target.scopeDepth).locals[target.slot]);
        if (valueExpr.kind == ExprKind::Binary && IsScalarType(dst.vt)) {
            const VARIANT* pa = peek(*valueExpr.args[0], f);
            const VARIANT* pb = pa ? peek(*valueExpr.args[1], f) : nullptr;
            if (pb && FastArithmetic(valueExpr.op, *pa, *pb, dst)) return;
            if (!pa && valueExpr.op != Op::Is) {
                assignLocalFromCalls(target, valueExpr, f);
                return;
            }
        } else if (valueExpr.fast != FastOperand::None && IsScalarType(dst.vt)) {
            // local = plain value: the bits copied.
            const VARIANT& src = fastOperand(valueExpr, f);
            if (IsScalarType(src.vt)) {
                dst = src;
                return;
            }
        }
        com::Variant value = eval(valueExpr, f);
        if (IsObjectValue(value)) {
            if (!value.punkVal) RaiseError(kErrObjectNotSet);
            value = rt_.defaultValue(value.pdispVal);
        }
        Store(Deref(frameAt(f, target.scopeDepth).locals[target.slot]), std::move(value));
    }

    // local = f(a) op g(b): the operands' values, then the numbers computed into the variable
    // where they are plain. Out of line, so that the frames of deep recursion stay small.
    [[gnu::noinline]] void assignLocalFromCalls(const Expr& target, const Expr& valueExpr,
                                                Frame& f) {
        com::Variant a = eval(*valueExpr.args[0], f);
        com::Variant b = eval(*valueExpr.args[1], f);
        VARIANT& now = Deref(frameAt(f, target.scopeDepth).locals[target.slot]);
        if (IsScalarType(now.vt) && FastArithmetic(valueExpr.op, Deref(a), Deref(b), now)) return;
        com::Variant value = combine(valueExpr, a, b);
        if (IsObjectValue(value)) {
            if (!value.punkVal) RaiseError(kErrObjectNotSet);
            value = rt_.defaultValue(value.pdispVal);
        }
        Store(Deref(frameAt(f, target.scopeDepth).locals[target.slot]), std::move(value));
    }

    void assign(const Expr& target, const Expr& valueExpr, Frame& f, bool isSet) {
        if (target.readOnly) RaiseError(kErrIllegalAssignment);
        if (!isSet && valueExpr.fast != FastOperand::None && target.kind == ExprKind::Name &&
            target.hasArgs) {
            // a(i) = plain value: the bits copied into the element found in place.
            const VARIANT& v = fastOperand(valueExpr, f);
            if (IsScalarType(v.vt)) {
                if (const VARIANT* found = peekElement(target, f)) {
                    auto* element = const_cast<VARIANT*>(found);
                    if (IsScalarType(element->vt))
                        *element = v;
                    else
                        Store(*element, CopyOf(v));
                    return;
                }
            }
        }
        com::Variant value = eval(valueExpr, f);
        if (!isSet && target.kind == ExprKind::Name && target.hasArgs && IsScalarType(value.vt)) {
            // a(i) = plain value: the element found in place.
            if (const VARIANT* element = peekElement(target, f)) {
                Store(*const_cast<VARIANT*>(element), std::move(value));
                return;
            }
        }
        if (isSet) {
            VARIANT& v = Deref(value);
            if (!IsObjectValue(v)) RaiseError(kErrObjectRequired);
        } else {
            VARIANT& v = Deref(value);
            if (IsObjectValue(v)) {
                if (!v.punkVal) RaiseError(kErrObjectNotSet);
                value = rt_.defaultValue(v.pdispVal);
            }
        }
        if (target.kind == ExprKind::Name) {
            assignName(target, std::move(value), f, isSet);
            return;
        }
        assignMember(target, std::move(value), f, isSet);
    }

    void assignName(const Expr& t, com::Variant&& value, Frame& f, bool isSet) {
        if (t.nameKind == NameKind::ClassProc) {
            ScriptObject* me = t.scopeDepth ? f.parent->me : f.me;
            ArgBuffer args(t.args.size());
            collectArgs(t, f, args);
            putMember(*me, t.slot, args.span(), value, isSet, true);
            return;
        }
        if (t.nameKind == NameKind::Global) {
            GlobalEntry& g = *t.global;
            if (g.kind == GlobalEntry::Kind::NamedItem && !t.hasArgs)
                rt_.takeOverItem(g); // Set fso = ...: the script's own fso from now on
            if (g.kind == GlobalEntry::Kind::Constant || g.kind == GlobalEntry::Kind::Procedure ||
                g.kind == GlobalEntry::Kind::Class)
                RaiseError(kErrIllegalAssignment);
            // Item(args) = value goes to the item's default property.
        }
        if (t.nameKind == NameKind::Undefined) throwUndefined(t);
        if (t.nameKind == NameKind::ItemMember) {
            ArgBuffer args(t.args.size());
            collectArgs(t, f, args);
            InvokeByName(itemOf(*t.global), t.name,
                         isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args.span(),
                         &value);
            return;
        }
        if (t.nameKind == NameKind::Builtin || t.nameKind == NameKind::Intrinsic)
            RaiseError(kErrIllegalAssignment);
        VARIANT* var = storageOf(t, f);
        if (!var) RaiseError(kErrIllegalAssignment);
        if (!t.hasArgs) {
            Store(*var, std::move(value));
            return;
        }
        VARIANT& holder = Deref(*var);
        if (holder.vt & VT_ARRAY) {
            Subscripts index = indexes(t, f);
            Store(*ElementOf(holder, index), std::move(value));
            return;
        }
        if (IsObjectValue(holder)) {
            ArgBuffer args(t.args.size());
            collectArgs(t, f, args);
            putDefault(holder, args.span(), value, isSet);
            return;
        }
        RaiseError(kErrTypeMismatch);
    }

    void assignMember(const Expr& t, com::Variant&& value, Frame& f, bool isSet) {
        com::Variant object = t.object ? eval(*t.object, f) : withTarget(f);
        VARIANT& obj = Deref(object);
        if (t.key.empty()) {
            // x(1)(2) = v: the value of x(1) indexed.
            if (obj.vt & VT_ARRAY) {
                RaiseError(kErrIllegalAssignment); // a copy: assigning to it would change nothing
            }
            if (!IsObjectValue(obj)) RaiseError(kErrObjectRequired);
            ArgBuffer args(t.args.size());
            collectArgs(t, f, args);
            putDefault(obj, args.span(), value, isSet);
            return;
        }
        if (!IsObjectValue(obj) || !obj.punkVal) RaiseError(kErrObjectRequired);
        ArgBuffer args(t.args.size());
        collectArgs(t, f, args);
        if (ScriptObject* so = AsScriptObject(obj)) {
            int member = lookupMember(t, *so, f);
            putMember(*so, member, args.span(), value, isSet, fromInside(f, *so));
            return;
        }
        InvokeByName(obj.pdispVal, t.name, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                     args.span(), &value);
    }

    void putDefault(VARIANT& obj, std::span<Arg> args, const com::Variant& value, bool isSet) {
        if (!obj.punkVal) RaiseError(kErrObjectNotSet);
        if (ScriptObject* so = AsScriptObject(obj)) {
            if (so->classDef().defaultMember < 0) RaiseError(kErrNoSuchMember);
            putMember(*so, so->classDef().defaultMember, args, value, isSet, false);
            return;
        }
        InvokeById(obj.pdispVal, DISPID_VALUE,
                   isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, &value, u"");
    }

    void putMember(ScriptObject& obj, int member, std::span<Arg> args, const com::Variant& value,
                   bool isSet, bool inside) {
        const ClassMember& m = obj.classDef().members[member];
        if (m.field >= 0 && !m.isPublic && !inside) throw ScriptException(kErrNoSuchMember);
        if (m.field >= 0) {
            VARIANT& field = obj.fields[m.field];
            if (args.empty()) {
                Store(field, com::Variant(value));
                return;
            }
            if (!(field.vt & VT_ARRAY)) RaiseError(kErrTypeMismatch);
            std::vector<std::int32_t> index;
            for (Arg& a : args)
                index.push_back(ToLong(*a.cell));
            Store(*ElementOf(field, index), com::Variant(value));
            return;
        }
        Procedure* p = isSet ? m.set : m.let;
        if (!p) RaiseError(isSet || !m.get ? kErrNoSuchMember : kErrIllegalAssignment);
        if (!p->isPublic && !inside) throw ScriptException(kErrNoSuchMember);
        std::vector<Arg> all(args.begin(), args.end());
        com::Variant copy(value);
        all.push_back({&copy, false});
        callProc(*p, &obj, all);
    }

    // The object of a With. Under On Error Resume Next a failing expression resumes at the
    // next statement, the first of the body: the body runs with no object, so that its
    // member uses fail in turn (424) instead of the block being passed over.
    com::Variant withObject(const Stmt& s, Frame& f) {
        if (!f.resumeNext) return eval(*s.a, f);
        try {
            return eval(*s.a, f);
        } catch (const ScriptException& error) {
            rt_.setError(error);
            return {};
        }
    }

    // --- expressions ---------------------------------------------------------------------
    com::Variant withTarget(Frame& f) {
        Frame* frame = &f;
        auto none = [](Frame* fr) { return !fr->with || fr->with->empty(); };
        while (none(frame) && frame->parent)
            frame = frame->parent;
        if (none(frame)) throw ScriptException(kErrObjectRequired);
        return frame->with->back();
    }

    [[noreturn]] void throwUndefined(const Expr& e) {
        throw ScriptException(kErrUndefinedVariable,
                              std::u16string(ErrorMessage(kErrUndefinedVariable)) + u": '" +
                                  e.name + u"'");
    }

    Frame& frameAt(Frame& f, int depth) { return depth ? *f.parent : f; }

    // The variable a Name (without regard to its arguments) stands for; null when it is no
    // variable (a procedure, constant, built-in, ...).
    VARIANT* storageOf(const Expr& e, Frame& f) {
        switch (e.nameKind) {
        case NameKind::Local:
            return &Deref(frameAt(f, e.scopeDepth).locals[e.slot]);
        case NameKind::Field: {
            ScriptObject* me = frameAt(f, e.scopeDepth).me;
            return &me->fields[e.slot];
        }
        case NameKind::Global:
            if (e.global->kind == GlobalEntry::Kind::Variable) return &e.global->value;
            return nullptr;
        default:
            return nullptr;
        }
    }

    // Storage of a plain variable reference (no arguments).
    VARIANT* variableOf(const Expr& e, Frame& f) {
        if (e.kind != ExprKind::Name || e.hasArgs) return nullptr;
        if (e.nameKind == NameKind::Undefined) throwUndefined(e);
        return storageOf(e, f);
    }

    // The variable a statement stores into as a whole (a For counter, a ReDim): a name of a
    // host's named item becomes the script's own variable there, as an assignment makes it.
    VARIANT* assignedVariable(const Expr& e, Frame& f) {
        if (e.kind == ExprKind::Name && !e.hasArgs && e.nameKind == NameKind::Global &&
            e.global->kind == GlobalEntry::Kind::NamedItem)
            rt_.takeOverItem(*e.global);
        return variableOf(e, f);
    }

    Subscripts indexes(const Expr& e, Frame& f) {
        Subscripts index;
        for (const auto& a : e.args) {
            if (a->kind == ExprKind::Missing) RaiseError(kErrSubscript);
            const VARIANT* v = peek(*a, f);
            if (v && v->vt == VT_I2) {
                index.push(v->iVal);
            } else if (v && v->vt == VT_I4) {
                index.push(v->lVal);
            } else {
                index.push(ToLong(eval(*a, f)));
            }
        }
        return index;
    }

    // a(i) written as an argument: the element itself, so that a ByRef parameter changes it;
    // the array is locked until the call returns. Null when a is no array variable.
    VARIANT* elementByRef(const Expr& a, Frame& f, ArrayLocks& locks) {
        SAFEARRAY* array = nullptr;
        VARIANT* element = elementOfArgument(a, f, array);
        if (element) locks.lock(array);
        return element;
    }
    VARIANT* elementByRef(const Expr& a, Frame& f, std::optional<ArrayLocks>& locks) {
        SAFEARRAY* array = nullptr;
        VARIANT* element = elementOfArgument(a, f, array);
        if (element) {
            if (!locks) locks.emplace();
            locks->lock(array);
        }
        return element;
    }
    // The element a(i) stands for and its array; null when a is no array variable.
    VARIANT* elementOfArgument(const Expr& a, Frame& f, SAFEARRAY*& psa) {
        if (a.parenthesized || a.kind != ExprKind::Name || !a.hasArgs || a.args.empty())
            return nullptr;
        if (a.nameKind != NameKind::Local && a.nameKind != NameKind::Global &&
            a.nameKind != NameKind::Field)
            return nullptr;
        VARIANT* var = storageOf(a, f);
        if (!var || Deref(*var).vt != (VT_ARRAY | VT_VARIANT)) return nullptr;
        Subscripts index = indexes(a, f); // may run code, so the array is looked up after
        VARIANT& array = Deref(*storageOf(a, f));
        if (array.vt != (VT_ARRAY | VT_VARIANT)) return nullptr;
        VARIANT* element = ElementOf(array, index);
        psa = array.parray;
        return element;
    }

    void collectArgs(const Expr& e, Frame& f, ArgBuffer& buf) {
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            const Expr& a = *e.args[i];
            if (a.kind == ExprKind::Missing) {
                buf.temp(i) = com::Variant::missing();
                buf.arg(i) = {&buf.temp(i), false};
                continue;
            }
            if (!a.parenthesized && a.kind == ExprKind::Name && !a.hasArgs) {
                if (a.nameKind == NameKind::Undefined) throwUndefined(a);
                if (VARIANT* var = storageOf(a, f)) {
                    buf.arg(i) = {var, true};
                    continue;
                }
            }
            if (VARIANT* element = elementByRef(a, f, buf.locks)) {
                buf.arg(i) = {element, true};
                continue;
            }
            buf.temp(i) = eval(a, f);
            buf.arg(i) = {&buf.temp(i), false};
        }
    }

    com::Variant eval(const Expr& e, Frame& f, bool discard = false) {
        switch (e.kind) {
        case ExprKind::Literal:
            return CopyOf(e.value);
        case ExprKind::Name:
            // A call of a global procedure, the common case, without the name dispatch.
            if (e.nameKind == NameKind::Global && e.global->kind == GlobalEntry::Kind::Procedure)
                return callWritten(*e.global->proc, nullptr, e, f);
            return evalName(e, f, discard);
        case ExprKind::Member:
            return evalMember(e, f);
        case ExprKind::Binary:
            return evalBinary(e, f);
        case ExprKind::Unary: {
            com::Variant a = eval(*e.args[0], f);
            if (e.op == Op::Neg && a.vt == VT_I4 && a.lVal != INT32_MIN) {
                a.lVal = -a.lVal;
                return a;
            }
            return UnaryOp(e.op, a);
        }
        case ExprKind::New:
            return evalNew(e);
        case ExprKind::Me: {
            ScriptObject* me = f.me;
            for (Frame* p = f.parent; !me && p; p = p->parent)
                me = p->me;
            if (!me) return com::Variant(MakeGlobalDispatch(rt_).get()); // code outside classes
            return com::Variant(static_cast<IDispatch*>(me));
        }
        case ExprKind::Missing:
            return com::Variant::missing();
        }
        return {};
    }

    // The value of a plain variable or literal operand, read in place (no copy); null when the
    // operand has to be evaluated.
    VBS_INLINE const VARIANT* peek(const Expr& e, Frame& f) {
        if (e.fast != FastOperand::None) return &fastOperand(e, f);
        if (e.kind != ExprKind::Name) return nullptr;
        if (e.hasArgs)
            return e.nameKind == NameKind::Local || (e.nameKind == NameKind::Global &&
                                                     e.global->kind == GlobalEntry::Kind::Variable)
                       ? peekElement(e, f)
                       : nullptr;
        switch (e.nameKind) {
        case NameKind::Local:
            return &Deref(frameAt(f, e.scopeDepth).locals[e.slot]);
        case NameKind::Global:
            if (e.global->kind == GlobalEntry::Kind::Variable ||
                e.global->kind == GlobalEntry::Kind::Constant)
                return &e.global->value;
            return nullptr;
        default:
            return nullptr;
        }
    }

    // Raw stores for a VARIANT that holds no resource.
    // The whole VARIANT in one 16-byte store: the copy that usually follows (a return, a move
    // into a variable) then reads it back without waiting on several partial stores.
    static void SetRaw(VARIANT& v, VARTYPE vt, std::uint64_t bits) {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&v),
                         _mm_set_epi64x(static_cast<long long>(bits), vt));
#else
        v.vt = vt;
        v.wReserved1 = v.wReserved2 = v.wReserved3 = 0;
        v.ullVal = bits;
#endif
    }
    static void SetBool(VARIANT& v, bool b) {
        SetRaw(v, VT_BOOL, b ? std::uint16_t(VARIANT_TRUE) : 0u);
    }
    static void SetI2(VARIANT& v, std::int16_t n) {
        SetRaw(v, VT_I2, std::uint16_t(n));
    }
    static void SetI4(VARIANT& v, std::int32_t n) {
        SetRaw(v, VT_I4, std::uint32_t(n));
    }
    static void SetR8(VARIANT& v, double d) {
        SetRaw(v, VT_R8, std::bit_cast<std::uint64_t>(d));
    }

    // a(i, ...) read in place when a is a variable holding an array of VARIANTs and every
    // subscript is a plain integer variable or literal; null otherwise.
    const VARIANT* peekElement(const Expr& e, Frame& f) {
        if (e.nameKind != NameKind::Local && e.nameKind != NameKind::Global) return nullptr;
        if (e.args.empty() || e.args.size() > 4) return nullptr;
        VARIANT* var = storageOf(e, f);
        if (!var || var->vt != (VT_ARRAY | VT_VARIANT)) return nullptr;
        if (e.args.size() == 1 && e.args[0]->fast != FastOperand::None && var->parray &&
            var->parray->cDims == 1) {
            // a(i) of a one-dimensional array with a plain index: the usual loop access.
            const VARIANT& i = fastOperand(*e.args[0], f);
            const SAFEARRAY& psa = *var->parray;
            if (i.vt == VT_I4 || i.vt == VT_I2) {
                std::int64_t at =
                    std::int64_t(i.vt == VT_I4 ? i.lVal : i.iVal) - psa.rgsabound[0].lLbound;
                if (at >= 0 && at < std::int64_t(psa.rgsabound[0].cElements))
                    return static_cast<VARIANT*>(psa.pvData) + at;
            }
        }
        std::int32_t index[4];
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            const Expr& a = *e.args[i];
            if (a.hasArgs || (a.kind != ExprKind::Literal && a.kind != ExprKind::Name))
                return nullptr;
            const VARIANT* v = peek(a, f);
            if (!v) return nullptr;
            if (v->vt == VT_I2)
                index[i] = v->iVal;
            else if (v->vt == VT_I4)
                index[i] = v->lVal;
            else
                return nullptr;
        }
        return ElementOf(*var, std::span<const std::int32_t>(index, e.args.size()));
    }

    enum class FastResult { Compared, Computed, NotFast };

    // One operator on two plain numbers of one type: a comparison is written to `out`, an
    // arithmetic result left in `r` for the caller to narrow or check.
    template <class T> VBS_INLINE static FastResult FastOp(Op op, T x, T y, T& r, VARIANT& out) {
        switch (op) {
        case Op::Add:
            r = x + y;
            return FastResult::Computed;
        case Op::Sub:
            r = x - y;
            return FastResult::Computed;
        case Op::Mul:
            r = x * y;
            return FastResult::Computed;
        case Op::Lt:
            SetBool(out, x < y);
            return FastResult::Compared;
        case Op::Le:
            SetBool(out, x <= y);
            return FastResult::Compared;
        case Op::Gt:
            SetBool(out, x > y);
            return FastResult::Compared;
        case Op::Ge:
            SetBool(out, x >= y);
            return FastResult::Compared;
        case Op::Eq:
            SetBool(out, x == y);
            return FastResult::Compared;
        case Op::Ne:
            SetBool(out, x != y);
            return FastResult::Compared;
        default:
            return FastResult::NotFast;
        }
    }

    template <class T> VBS_INLINE static bool Compare(Op op, T x, T y) {
        switch (op) {
        case Op::Lt:
            return x < y;
        case Op::Le:
            return x <= y;
        case Op::Gt:
            return x > y;
        case Op::Ge:
            return x >= y;
        case Op::Eq:
            return x == y;
        default:
            return x != y;
        }
    }

    // A comparison (Eq .. Ge) of Integer, Long and Double operands as a truth value: 1 or 0,
    // -1 when the general rules must decide.
    VBS_INLINE static int FastCompare(Op op, const VARIANT& a, const VARIANT& b) {
        const VARTYPE ta = a.vt, tb = b.vt;
        if ((ta == VT_I4 || ta == VT_I2) && (tb == VT_I4 || tb == VT_I2))
            return Compare<std::int32_t>(op, ta == VT_I4 ? a.lVal : a.iVal,
                                         tb == VT_I4 ? b.lVal : b.iVal);
        double x, y;
        if (ta == VT_R8)
            x = a.dblVal;
        else if (ta == VT_I4)
            x = a.lVal;
        else if (ta == VT_I2)
            x = a.iVal;
        else
            return -1;
        if (tb == VT_R8)
            y = b.dblVal;
        else if (tb == VT_I4)
            y = b.lVal;
        else if (tb == VT_I2)
            y = b.iVal;
        else
            return -1;
        return Compare(op, x, y);
    }

    // Integer, Long and Double operands without the general coercion machinery; false when
    // the general rules must decide.
    VBS_INLINE static bool FastArithmetic(Op op, const VARIANT& a, const VARIANT& b, VARIANT& out) {
        const VARTYPE ta = a.vt, tb = b.vt;
        if ((ta == VT_I4 || ta == VT_I2) && (tb == VT_I4 || tb == VT_I2)) {
            std::int64_t x = ta == VT_I4 ? a.lVal : a.iVal;
            std::int64_t y = tb == VT_I4 ? b.lVal : b.iVal;
            std::int64_t r = 0;
            const FastResult done = FastOp(op, x, y, r, out);
            if (done != FastResult::Computed) return done == FastResult::Compared;
            if (ta == VT_I2 && tb == VT_I2 && r >= -32768 && r <= 32767)
                SetI2(out, static_cast<std::int16_t>(r));
            else if (r >= INT32_MIN && r <= INT32_MAX)
                SetI4(out, static_cast<std::int32_t>(r));
            else
                SetR8(out, static_cast<double>(r));
            return true;
        }
        double x, y;
        if (ta == VT_R8)
            x = a.dblVal;
        else if (ta == VT_I4)
            x = a.lVal;
        else if (ta == VT_I2)
            x = a.iVal;
        else
            return false;
        if (tb == VT_R8)
            y = b.dblVal;
        else if (tb == VT_I4)
            y = b.lVal;
        else if (tb == VT_I2)
            y = b.iVal;
        else
            return false;
        double r = 0;
        const FastResult done = FastOp(op, x, y, r, out);
        if (done != FastResult::Computed) return done == FastResult::Compared;
        if (!(std::fabs(r) <= 1.7976931348623157e308))
            return false; // overflow: the general rules raise
        SetR8(out, r);
        return true;
    }

    // Every path returns `out`, so that the result is built in place (a copy of a VARIANT
    // just written field by field stalls the store buffer).
    com::Variant evalBinary(const Expr& e, Frame& f) {
        const Expr& le = *e.args[0];
        const Expr& re = *e.args[1];
        com::Variant out, ha, hb;
        if (le.fast != FastOperand::None && re.fast != FastOperand::None &&
            FastArithmetic(e.op, fastOperand(le, f), fastOperand(re, f), out))
            return out;
        const VARIANT* pa = peek(le, f);
        if (!pa) {
            ha = eval(le, f);
            pa = &Deref(ha);
        }
        const VARIANT* pb = peek(re, f);
        if (!pb) {
            // The right side runs code that may change or free what the left one read in
            // place (a ReDim of the array, a new value of the variable): keep a copy.
            if (pa != &Deref(ha)) {
                ha = CopyOf(*pa);
                pa = &ha;
            }
            hb = eval(re, f);
            pb = &Deref(hb);
        }
        if (e.op == Op::Is) {
            SetBool(out, SameObjects(*pa, *pb));
        } else if (!FastArithmetic(e.op, *pa, *pb, out)) {
            out = combineSlow(e, *pa, *pb);
        }
        return out;
    }

    // a op b on two values (not Is).
    com::Variant combine(const Expr& e, const com::Variant& a, const com::Variant& b) {
        com::Variant out;
        if (!FastArithmetic(e.op, Deref(a), Deref(b), out))
            out = combineSlow(e, Deref(a), Deref(b));
        return out;
    }

    // The general rules of an operator (literal operands decide how comparisons convert).
    com::Variant combineSlow(const Expr& e, const VARIANT& a, const VARIANT& b) {
        if (e.op == Op::Concat && a.vt == VT_BSTR && b.vt == VT_BSTR) return concatStrings(a, b);
        return BinaryOp(e.op, a, b, e.args[0]->constant, e.args[1]->constant);
    }

    static com::Variant IntResult(std::int32_t n) {
        if (n >= -32768 && n <= 32767) return com::Variant(static_cast<std::int16_t>(n));
        return com::Variant(n);
    }
    static com::Variant LongResult(std::int64_t n) {
        if (n >= INT32_MIN && n <= INT32_MAX) return com::Variant(static_cast<std::int32_t>(n));
        return com::Variant(static_cast<double>(n));
    }

    // a & b for two strings, in one allocation.
    static com::Variant concatStrings(const VARIANT& a, const VARIANT& b) {
        std::u16string_view x = com::BstrView(a.bstrVal), y = com::BstrView(b.bstrVal);
        if (std::uint64_t(x.size()) + y.size() > kLongestText) RaiseError(kErrOutOfStringSpace);
        BSTR joined = com::BstrConcat(x, y);
        if (!joined) RaiseError(kErrOutOfMemory);
        com::Variant out;
        out.vt = VT_BSTR;
        out.bstrVal = joined;
        return out;
    }

    com::Variant evalNew(const Expr& e) {
        // New RegExp is the built-in even where the script declares a class of that name.
        if (e.key == u"regexp") return com::Variant(CreateRegExp().get());
        GlobalEntry* g = e.global ? e.global : rt_.findGlobal(e.key);
        if (!g || g->kind != GlobalEntry::Kind::Class)
            throw ScriptException(kErrClassNotDefined,
                                  std::u16string(ErrorMessage(kErrClassNotDefined)) + u": '" +
                                      e.name + u"'");
        auto object = com::make<ScriptObject>(rt_, g->cls);
        const ClassDef& cls = *g->cls;
        for (std::size_t i = 0; i < cls.fieldDims.size(); ++i) {
            if (cls.fieldDims[i].empty()) continue;
            Frame none;
            std::vector<std::int32_t> upper = bounds(cls.fieldDims[i], none);
            SAFEARRAY* psa = NewArray(upper);
            psa->fFeatures |= FADF_FIXEDSIZE;
            object->fields[i] = com::Variant(psa, VT_VARIANT);
        }
        rt_.runInitialize(*object);
        return com::Variant(static_cast<IDispatch*>(object.get()));
    }

    // Applies arguments to a value: an array element, an object's default member, or (with
    // empty parentheses) the value itself.
    com::Variant applyArgs(VARIANT& value, const Expr& e, Frame& f) {
        VARIANT& v = Deref(value);
        if (v.vt & VT_ARRAY) {
            Subscripts index = indexes(e, f);
            return ReadElement(v, index);
        }
        if (IsObjectValue(v)) {
            if (!v.punkVal) RaiseError(kErrObjectNotSet);
            ArgBuffer args(e.args.size());
            collectArgs(e, f, args);
            if (ScriptObject* so = AsScriptObject(v)) {
                if (so->classDef().defaultMember < 0) RaiseError(kErrNoSuchMember);
                return getMember(*so, so->classDef().defaultMember, args.span(), false);
            }
            return InvokeById(v.pdispVal, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                              args.span(), nullptr, u"");
        }
        // A name used as a function that is none (often a misspelt or missing one), even
        // with empty parentheses.
        if (e.args.empty() && e.kind != ExprKind::Name) return com::Variant(v);
        if (e.kind == ExprKind::Name)
            throw ScriptException(kErrTypeMismatch, std::u16string(ErrorMessage(kErrTypeMismatch)) +
                                                        u": '" + e.name + u"'");
        RaiseError(kErrTypeMismatch);
    }

    com::Variant evalName(const Expr& e, Frame& f, bool discard) {
        switch (e.nameKind) {
        case NameKind::Local: {
            VARIANT& v = Deref(frameAt(f, e.scopeDepth).locals[e.slot]);
            if (!e.hasArgs) return CopyOf(v);
            if (const VARIANT* element = peekElement(e, f)) return CopyOf(*element);
            return applyArgs(v, e, f);
        }
        case NameKind::Field: {
            VARIANT& v = frameAt(f, e.scopeDepth).me->fields[e.slot];
            if (!e.hasArgs) return com::Variant(v);
            return applyArgs(v, e, f);
        }
        case NameKind::ClassProc: {
            ScriptObject* me = frameAt(f, e.scopeDepth).me;
            ArgBuffer args(e.args.size());
            collectArgs(e, f, args);
            return getMember(*me, e.slot, args.span(), true);
        }
        case NameKind::Global:
            return evalGlobal(e, f);
        case NameKind::Builtin:
            return callBuiltin(e, f);
        case NameKind::Intrinsic:
            return callIntrinsic(e, f);
        case NameKind::ItemMember: {
            ArgBuffer args(e.args.size());
            collectArgs(e, f, args);
            return InvokeByName(itemOf(*e.global), e.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                args.span(), nullptr);
        }
        case NameKind::Undefined:
            throwUndefined(e);
        case NameKind::Unresolved:
            break;
        }
        (void)discard;
        throw ScriptException(kErrTypeMismatch, std::u16string(ErrorMessage(kErrTypeMismatch)) +
                                                    u": '" + e.name + u"'");
    }

    com::Variant evalGlobal(const Expr& e, Frame& f) {
        GlobalEntry& g = *e.global;
        switch (g.kind) {
        case GlobalEntry::Kind::Procedure:
            return callWritten(*g.proc, nullptr, e, f);
        case GlobalEntry::Kind::Class:
            throw ScriptException(kErrTypeMismatch);
        case GlobalEntry::Kind::NamedItem:
            if (!g.itemFetched) fetchItem(g);
            [[fallthrough]];
        default:
            if (!e.hasArgs) return com::Variant(g.value);
            return applyArgs(g.value, e, f);
        }
    }

    IDispatch* itemOf(GlobalEntry& g) {
        IDispatch* object = rt_.itemObject(g);
        if (!object) RaiseError(kErrObjectRequired);
        return object;
    }

    void fetchItem(GlobalEntry& g) {
        if (!rt_.itemResolver) RaiseError(kErrObjectRequired);
        com::ComPtr<IDispatch> object = rt_.itemResolver(g.name);
        if (!object) RaiseError(kErrObjectRequired);
        g.value = com::Variant(object.get());
        g.itemFetched = true;
    }

    com::Variant callBuiltin(const Expr& e, Frame& f) {
        const BuiltinSpec& spec = *e.builtin;
        std::size_t n = e.args.size();
        // Trailing omitted arguments count as not given (Mid refuses them: Mid(s, 2, )).
        while (n > 0 && e.args[n - 1]->kind == ExprKind::Missing)
            --n;
        if (n < spec.minArgs || n > spec.maxArgs) {
            std::u16string text(ErrorMessage(kErrWrongArgCount));
            if (!spec.unnamedCountError) text += u": '" + e.name + u"'";
            throw ScriptException(kErrWrongArgCount, std::move(text));
        }
        if (spec.trailingOmittedRefused && n < e.args.size()) RaiseError(kErrTypeMismatch);
        com::Variant inlineArgs[4];
        std::vector<com::Variant> heapArgs;
        com::Variant* args = inlineArgs;
        if (n > 4) {
            heapArgs.resize(n);
            args = heapArgs.data();
        }
        // Arrays held by variables are lent, not copied: the functions only read them.
        std::vector<std::size_t> lent;
        struct Unlend {
            com::Variant* args;
            std::vector<std::size_t>& lent;
            ~Unlend() {
                for (std::size_t i : lent)
                    if (args[i].vt & VT_ARRAY) args[i].vt = VT_EMPTY;
            }
        } unlend{args, lent};
        for (std::size_t i = 0; i < n; ++i) {
            const Expr& a = *e.args[i];
            if (a.kind == ExprKind::Missing) {
                args[i] = com::Variant::missing();
                continue;
            }
            if (a.kind == ExprKind::Name && !a.hasArgs) {
                if (a.nameKind == NameKind::Undefined) throwUndefined(a);
                if (VARIANT* var = storageOf(a, f); var && (Deref(*var).vt & VT_ARRAY)) {
                    static_cast<VARIANT&>(args[i]) = Deref(*var);
                    lent.push_back(i);
                    continue;
                }
            }
            args[i] = eval(a, f);
            if (args[i].vt == (VT_BYREF | VT_VARIANT)) args[i] = com::Variant(Deref(args[i]));
        }
        com::Variant result;
        BuiltinStatus status = spec.fn(rt_.context, std::span<com::Variant>(args, n), result);
        if (status != 0) RaiseError(status);
        return result;
    }

    std::u16string textArg(const Expr& e, Frame& f) {
        if (e.args.empty() || e.args[0]->kind == ExprKind::Missing)
            throw ScriptException(kErrWrongArgCount);
        if (e.args.size() > 1) throw ScriptException(kErrWrongArgCount);
        return ToText(eval(*e.args[0], f));
    }

    Frame* scopeFor(Frame& f) {
        return f.proc ? &f : nullptr;
    }

    com::Variant callIntrinsic(const Expr& e, Frame& f) {
        switch (e.intrinsic) {
        case Intrinsic::Eval: {
            std::u16string text = textArg(e, f);
            std::unique_ptr<Module> m;
            try {
                m = ParseExpression(text);
            } catch (const CompileError& c) {
                throw ScriptException(c.number);
            }
            rt_.compile(*m, scopeFor(f));
            return rt_.evalExpression(*m, scopeFor(f));
        }
        case Intrinsic::Execute:
        case Intrinsic::ExecuteGlobal: {
            std::u16string text = textArg(e, f);
            std::unique_ptr<Module> m;
            try {
                m = ParseModule(text);
            } catch (const CompileError& c) {
                throw ScriptException(c.number);
            }
            Frame* scope = e.intrinsic == Intrinsic::Execute ? scopeFor(f) : nullptr;
            rt_.compile(*m, scope);
            if (scope)
                rt_.runScoped(*m, scope);
            else
                rt_.runGlobalCode(*m);
            return {};
        }
        case Intrinsic::GetRef: {
            std::u16string name = textArg(e, f);
            GlobalEntry* g = rt_.findGlobal(LowerName(name));
            if (!g || g->kind != GlobalEntry::Kind::Procedure) RaiseError(kErrInvalidCall);
            return MakeProcedureRef(rt_, g->proc);
        }
        case Intrinsic::CreateObject:
            return createObject(e, f);
        case Intrinsic::GetObject:
            return getObject(e, f);
        }
        RaiseError(kErrInvalidCall);
    }

    // CreateObject(progId [, server]): a new object of a registered class.
    com::Variant createObject(const Expr& e, Frame& f) {
        if (e.args.empty() || e.args.size() > 2 || e.args[0]->kind == ExprKind::Missing)
            throw ScriptException(kErrWrongArgCount);
        std::string progId = com::Utf16ToUtf8(ToText(eval(*e.args[0], f)));
        com::ComPtr<IDispatch> object;
        HRESULT hr = com::CreateObjectByName(progId, IID_IDispatch, object.put_void());
        if (FAILED(hr) || !object)
            throw ScriptException(kErrCantCreateObject,
                                  std::u16string(ErrorMessage(kErrCantCreateObject)) + u": '" +
                                      com::Utf8ToUtf16(progId) + u"'");
        return com::Variant(object.get());
    }

    // GetObject([pathName] [, class]): a running object, a document bound by its path, or a
    // new or active object of the class.
    com::Variant getObject(const Expr& e, Frame& f) {
        if (e.args.size() > 2) throw ScriptException(kErrWrongArgCount);
        auto given = [&](std::size_t i) {
            return i < e.args.size() && e.args[i]->kind != ExprKind::Missing;
        };
        std::optional<std::string> path;
        if (given(0)) path = com::Utf16ToUtf8(ToText(eval(*e.args[0], f)));
        std::string progId = given(1) ? com::Utf16ToUtf8(ToText(eval(*e.args[1], f))) : "";
        com::ComPtr<IDispatch> object;
        HRESULT hr = com::BindToObject(path ? std::optional<std::string_view>(*path) : std::nullopt,
                                       progId, IID_IDispatch, object.put_void());
        if (hr == MK_E_SYNTAX) RaiseError(kErrInvalidCall);
        if (FAILED(hr) || !object) RaiseError(kErrCantCreateObject);
        return com::Variant(object.get());
    }

    bool fromInside(Frame& f, ScriptObject& obj) {
        for (Frame* p = &f; p; p = p->parent)
            if (p->me && &p->me->classDef() == &obj.classDef()) return true;
        return false;
    }

    int lookupMember(const Expr& e, ScriptObject& obj, Frame&) {
        const ClassDef* cls = &obj.classDef();
        if (e.cacheClass == cls) return e.cacheIndex;
        int member = cls->findMember(e.key);
        if (member < 0) RaiseError(kErrNoSuchMember);
        e.cacheClass = cls;
        e.cacheIndex = member;
        return member;
    }

    com::Variant evalMember(const Expr& e, Frame& f) {
        com::Variant object = e.object ? eval(*e.object, f) : withTarget(f);
        VARIANT& obj = Deref(object);
        if (e.key.empty()) return applyArgs(obj, e, f);
        if (!IsObjectValue(obj) || !obj.punkVal) RaiseError(kErrObjectRequired);
        ArgBuffer args(e.args.size());
        collectArgs(e, f, args);
        if (ScriptObject* so = AsScriptObject(obj)) {
            int member = lookupMember(e, *so, f);
            return getMember(*so, member, args.span(), fromInside(f, *so));
        }
        return InvokeByName(obj.pdispVal, e.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            args.span(), nullptr);
    }

    com::Variant getMember(ScriptObject& obj, int member, std::span<Arg> args, bool inside) {
        const ClassMember& m = obj.classDef().members[member];
        Procedure* p = m.method ? m.method : m.get;
        bool visible = m.field >= 0 ? m.isPublic : p && p->isPublic;
        if (!visible && !inside) RaiseError(kErrNoSuchMember);
        if (m.field >= 0) {
            VARIANT& field = obj.fields[m.field];
            if (args.empty()) return com::Variant(field);
            if (field.vt & VT_ARRAY) {
                std::vector<std::int32_t> index;
                for (Arg& a : args)
                    index.push_back(ToLong(*a.cell));
                return ReadElement(field, index);
            }
            if (IsObjectValue(field) && field.punkVal)
                return InvokeById(field.pdispVal, DISPID_VALUE,
                                  DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, u"");
            RaiseError(kErrTypeMismatch);
        }
        if (!p) throw ScriptException(kErrNoSuchMember);
        return callProc(*p, &obj, args);
    }

    // --- calls ---------------------------------------------------------------------------
    // The checks every call of a script procedure makes before its locals exist.
    VBS_INLINE void enterCall(Procedure& p, std::size_t argCount) {
        if (argCount != p.params.size())
            throw ScriptException(kErrWrongArgCount,
                                  std::u16string(ErrorMessage(kErrWrongArgCount)) + u": '" +
                                      p.name + u"'");
        PollInterrupt(rt_);
        char probe;
        if (rt_.stackBase && rt_.stackBase - &probe > kMaxStackBytes) RaiseError(kErrOutOfStack);
    }

    // A procedure's locals for the length of one call.
    struct Locals {
        Runtime& rt;
        std::size_t n;
        LocalStack::Mark mark;
        VARIANT* cells;
        Locals(Runtime& rt, std::size_t n) : rt(rt), n(n), cells(rt.stack.push(n, mark)) {}
        Locals(const Locals&) = delete;
        Locals& operator=(const Locals&) = delete;
        ~Locals() { rt.stack.popCall(cells, n, mark); }
    };

    // Runs the body over locals whose parameters are filled; the result of a Function.
    com::Variant runBody(Procedure& p, ScriptObject* me, VARIANT* locals) {
        Frame frame;
        frame.locals = locals;
        frame.proc = &p;
        frame.me = me;
        ScriptObject* keepMe = me;
        if (keepMe) keepMe->AddRef();
        struct Unkeep {
            ScriptObject* me;
            ~Unkeep() {
                if (me) me->Release();
            }
        } unkeep{keepMe};
        exec(p.body, frame);
        if (p.resultSlot < 0) return {};
        return com::Variant::adopt(locals[p.resultSlot]);
    }

    com::Variant callProc(Procedure& p, ScriptObject* me, std::span<Arg> args) {
        enterCall(p, args.size());
        Locals locals(rt_, static_cast<std::size_t>(p.localCount()));
        VARIANT* cells = locals.cells;
        for (std::size_t i = 0; i < args.size(); ++i) {
            Arg& a = args[i];
            if (a.isVariable && !p.params[i].byVal) {
                cells[i].vt = VT_BYREF | VT_VARIANT;
                cells[i].pvarVal = &Deref(*a.cell);
            } else if (a.isVariable) {
                StoreCopy(cells[i], *a.cell);
            } else {
                VARIANT& v = Deref(*a.cell);
                if (&v == a.cell) {
                    cells[i] = v;
                    v.vt = VT_EMPTY;
                } else {
                    StoreCopy(cells[i], v);
                }
            }
        }
        return runBody(p, me, cells);
    }

    // A call written in the script: the arguments are evaluated straight into the callee's
    // locals (variables passed ByRef become references to the caller's storage).
    com::Variant callWritten(Procedure& p, ScriptObject* me, const Expr& call, Frame& f) {
        enterCall(p, call.args.size());
        // Made for the first array element passed ByRef; outlives the locals that point in.
        std::optional<ArrayLocks> locks;
        Locals locals(rt_, static_cast<std::size_t>(p.localCount()));
        VARIANT* cells = locals.cells;
        const std::size_t argCount = call.args.size();
        for (std::size_t i = 0; i < argCount; ++i) {
            const Expr& a = *call.args[i];
            if (a.kind == ExprKind::Missing) {
                cells[i] = com::Variant::missing().detach();
                continue;
            }
            if (!a.parenthesized && a.kind == ExprKind::Name && !a.hasArgs) {
                if (a.nameKind == NameKind::Undefined) throwUndefined(a);
                if (VARIANT* var = storageOf(a, f)) {
                    if (p.params[i].byVal) {
                        StoreCopy(cells[i], *var);
                    } else {
                        cells[i].vt = VT_BYREF | VT_VARIANT;
                        cells[i].pvarVal = var;
                    }
                    continue;
                }
            }
            if (!p.params[i].byVal) {
                if (VARIANT* element = elementByRef(a, f, locks)) {
                    cells[i].vt = VT_BYREF | VT_VARIANT;
                    cells[i].pvarVal = element;
                    continue;
                }
            }
            // n - 1 and the like: computed straight into the cell (it starts Empty).
            if (a.kind == ExprKind::Binary && a.args[0]->fast != FastOperand::None &&
                a.args[1]->fast != FastOperand::None &&
                FastArithmetic(a.op, fastOperand(*a.args[0], f), fastOperand(*a.args[1], f),
                               cells[i]))
                continue;
            // Built in the cell itself (the cell starts Empty, so nothing is lost).
            auto* cell = ::new (static_cast<void*>(&cells[i])) com::Variant(eval(a, f));
            if (cell->vt == (VT_BYREF | VT_VARIANT)) *cell = com::Variant(Deref(*cell));
        }
        return runBody(p, me, cells);
    }

    Runtime& rt_;
};

// --- Runtime's entry points into the machine ---------------------------------------------

void Runtime::runGlobalCode(Module& module) {
    Machine m(*this);
    Frame frame;
    m.exec(module.global.body, frame);
}

void Runtime::runScoped(Module& module, Frame* scope) {
    Machine m(*this);
    std::size_t n = static_cast<std::size_t>(module.global.localCount());
    LocalStack::Mark mark;
    VARIANT* locals = stack.push(n, mark);
    struct Pop {
        Runtime& rt;
        VARIANT* locals;
        std::size_t n;
        LocalStack::Mark mark;
        ~Pop() { rt.stack.pop(locals, n, mark); }
    } pop{*this, locals, n, mark};
    Frame frame;
    frame.locals = locals;
    frame.proc = &module.global;
    frame.me = scope->me;
    frame.parent = scope;
    m.exec(module.global.body, frame);
}

com::Variant Runtime::evalExpression(Module& module, Frame* scope) {
    Machine m(*this);
    std::size_t n = static_cast<std::size_t>(module.global.localCount());
    LocalStack::Mark mark;
    VARIANT* locals = stack.push(n, mark);
    struct Pop {
        Runtime& rt;
        VARIANT* locals;
        std::size_t n;
        LocalStack::Mark mark;
        ~Pop() { rt.stack.pop(locals, n, mark); }
    } pop{*this, locals, n, mark};
    Frame frame;
    frame.locals = locals;
    frame.proc = scope ? &module.global : nullptr;
    frame.me = scope ? scope->me : nullptr;
    frame.parent = scope;
    com::Variant result = m.eval(*module.expression, frame);
    if (result.vt == (VT_BYREF | VT_VARIANT)) return com::Variant(Deref(result));
    return result;
}

com::Variant Runtime::callProcedure(Procedure& proc, ScriptObject* me, std::span<Arg> args) {
    return Machine(*this).callProc(proc, me, args);
}

com::Variant Runtime::callGlobal(const std::u16string& key, std::span<com::Variant> values) {
    GlobalEntry* g = findGlobal(key);
    std::vector<Arg> args;
    for (auto& v : values)
        args.push_back({&v, false});
    if (g && g->kind == GlobalEntry::Kind::Procedure) return callProcedure(*g->proc, nullptr, args);
    throw ScriptException(kErrProcNotDefined);
}

void Runtime::runInitialize(ScriptObject& object) {
    if (Procedure* p = object.classDef().initialize) callProcedure(*p, &object, {});
}

void Runtime::runTerminate(ScriptObject& object) {
    Procedure* p = object.classDef().terminate;
    if (!p) return;
    // Class_Terminate runs while other code may be unwinding; its errors go nowhere.
    std::int32_t number = errNumber;
    std::u16string description = errDescription, source = errSource;
    try {
        callProcedure(*p, &object, {});
    } catch (const ScriptException&) {
    } catch (const Interrupted&) {
        // Released from a destructor, which must not throw: the script stops at its next step.
        interruptRequested.store(true);
    } catch (...) {
    }
    errNumber = number;
    errDescription = std::move(description);
    errSource = std::move(source);
}

com::Variant Runtime::invokeMember(ScriptObject& object, int member, std::uint16_t flags,
                                   std::span<Arg> args, const VARIANT* putValue) {
    Machine m(*this);
    if (putValue) {
        m.putMember(object, member, args, com::Variant(Deref(*putValue)),
                    (flags & DISPATCH_PROPERTYPUTREF) != 0, false);
        return {};
    }
    return m.getMember(object, member, args, false);
}

com::Variant Runtime::defaultValue(IDispatch* object) {
    if (!object) RaiseError(kErrObjectNotSet);
    if (auto* so = dynamic_cast<ScriptObject*>(object)) {
        if (so->classDef().defaultMember < 0) RaiseError(kErrNoSuchMember);
        return Machine(*this).getMember(*so, so->classDef().defaultMember, {}, false);
    }
    return InvokeById(object, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr,
                      u"");
}

com::Variant ObjectDefaultValue(IDispatch* object) {
    if (!object) RaiseError(kErrObjectNotSet);
    if (auto* so = dynamic_cast<ScriptObject*>(object)) {
        Runtime* rt = so->runtime();
        if (!rt) RaiseError(kErrObjectRequired);
        return rt->defaultValue(object);
    }
    return InvokeById(object, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr,
                      u"");
}

} // namespace vbs

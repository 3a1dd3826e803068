// The compiler: registers a parsed module's procedures, classes and declarations in the
// runtime's global table, then resolves every name of its trees once: to a local slot, a field
// of Me, a member of the class, a global entry, a built-in function or constant, or an
// intrinsic of the interpreter. Undeclared names become implicit variables (procedure locals
// inside procedures, globals at top level) unless Option Explicit is on.
#include "platform/vbscript/runtime.h"

#include "platform/vbscript/lexer.h"

namespace vbs {
namespace {

struct Scope {
    Runtime& runtime;
    bool optionExplicit;
    Procedure* proc;      // null for global code
    ClassDef* cls;        // the class of the procedure
    Procedure* outer;     // Execute/Eval in a procedure: that procedure's locals (depth 1)
    ClassDef* outerClass; // and its class
    bool declaring =
        false;            // a ReDim target: an unknown name is declared even under Option Explicit
    Stmt* stmt = nullptr; // the statement being resolved
    std::uint32_t unit = 0;
};

// An unknown name inside a procedure: what it stands for is decided when its statement runs.
void MarkLate(Expr& e, Scope& s) {
    if (!s.stmt) return;
    e.late = true;
    s.stmt->late.push_back(&e);
}

bool ResolveIntrinsic(Expr& e) {
    static const std::pair<std::u16string_view, Intrinsic> kIntrinsics[] = {
        {u"eval", Intrinsic::Eval},
        {u"execute", Intrinsic::Execute},
        {u"executeglobal", Intrinsic::ExecuteGlobal},
        {u"getref", Intrinsic::GetRef},
        {u"createobject", Intrinsic::CreateObject},
        {u"getobject", Intrinsic::GetObject},
    };
    for (auto [name, which] : kIntrinsics)
        if (e.key == name) {
            e.nameKind = NameKind::Intrinsic;
            e.intrinsic = which;
            return true;
        }
    return false;
}

bool ResolveInClass(Expr& e, ClassDef* cls, int depth) {
    if (!cls) return false;
    int member = cls->findMember(e.key);
    if (member < 0) return false;
    const ClassMember& m = cls->members[member];
    e.scopeDepth = depth;
    if (m.field >= 0) {
        e.nameKind = NameKind::Field;
        e.slot = m.field;
    } else {
        e.nameKind = NameKind::ClassProc;
        e.slot = member;
    }
    return true;
}

void ResolveName(Expr& e, Scope& s) {
    if (e.statementKeyword) return; // stays unresolved: a type mismatch when reached
    if (Procedure* p = s.proc) {
        if (p->resultSlot >= 0 && e.key == p->key && !e.hasArgs) {
            e.nameKind = NameKind::Local;
            e.slot = p->resultSlot;
            return;
        }
        auto it = p->localIndex.find(e.key);
        if (it != p->localIndex.end() && !(it->second == p->resultSlot && e.hasArgs)) {
            e.nameKind = NameKind::Local;
            e.slot = it->second;
            if (p->implicit.count(e.key)) MarkLate(e, s);
            return;
        }
    }
    if (Procedure* p = s.outer) {
        auto it = p->localIndex.find(e.key);
        if (it != p->localIndex.end() && !(it->second == p->resultSlot && e.hasArgs)) {
            e.nameKind = NameKind::Local;
            e.slot = it->second;
            e.scopeDepth = 1;
            return;
        }
    }
    if (ResolveInClass(e, s.cls, 0) || ResolveInClass(e, s.outerClass, 1)) return;
    if (GlobalEntry* g = s.runtime.findGlobal(e.key)) {
        e.nameKind = NameKind::Global;
        e.global = g;
        return;
    }
    if (ResolveIntrinsic(e)) return;
    if (const BuiltinSpec* b = FindBuiltin(e.name)) {
        e.nameKind = NameKind::Builtin;
        e.builtin = b;
        return;
    }
    com::Variant constant;
    if (!e.hasArgs && FindBuiltinConstant(e.name, constant)) {
        e.kind = ExprKind::Literal;
        e.value = std::move(constant);
        e.constant = true;
        return;
    }
    if (GlobalEntry* item = s.runtime.itemWithMember(e.name)) {
        e.nameKind = NameKind::ItemMember;
        e.global = item;
        return;
    }
    if (s.optionExplicit && !s.declaring) {
        e.nameKind = NameKind::Undefined;
        if (s.proc) MarkLate(e, s);
        return;
    }
    if (s.proc) {
        e.nameKind = NameKind::Local;
        e.slot = s.proc->addLocal(e.key);
        s.proc->implicit[e.key] = true;
        MarkLate(e, s);
        return;
    }
    e.nameKind = NameKind::Global;
    e.global = s.runtime.defineGlobal(e.key, e.name, GlobalEntry::Kind::Variable);
}

void ResolveExpr(Expr* e, Scope& s);

void ResolveArgs(Expr& e, Scope& s) {
    for (auto& a : e.args)
        ResolveExpr(a.get(), s);
}

void ResolveExpr(Expr* e, Scope& s) {
    if (!e) return;
    switch (e->kind) {
    case ExprKind::Name:
        ResolveName(*e, s);
        ResolveArgs(*e, s);
        break;
    case ExprKind::Member:
        ResolveExpr(e->object.get(), s);
        ResolveArgs(*e, s);
        break;
    case ExprKind::Binary:
    case ExprKind::Unary:
        ResolveArgs(*e, s);
        break;
    case ExprKind::New:
        if (GlobalEntry* g = s.runtime.findGlobal(e->key)) e->global = g;
        break;
    default:
        break;
    }
}

void ResolveBlock(Block& block, Scope& s);

// Marks operands the machine may read in place: literals and plain locals of the running
// frame that bind once (no late names, no Execute scope).
void MarkFast(Expr* e) {
    if (!e) return;
    if (e->kind == ExprKind::Literal)
        e->fast = FastOperand::Literal;
    else if (e->kind == ExprKind::Name && !e->hasArgs && e->nameKind == NameKind::Local &&
             e->scopeDepth == 0 && !e->late)
        e->fast = FastOperand::Local;
    for (auto& a : e->args)
        MarkFast(a.get());
    MarkFast(e->object.get());
}

bool IsFastArithmeticOp(Op op) {
    return op == Op::Add || op == Op::Sub || op == Op::Mul || (op >= Op::Eq && op <= Op::Ge);
}

void ResolveStmt(Stmt& st, Scope& s) {
    Stmt* enclosing = s.stmt;
    s.stmt = &st;
    st.unit = s.unit;
    ResolveExpr(st.target.get(), s);
    if ((st.kind == StmtKind::Assign || st.kind == StmtKind::Set) && s.proc &&
        st.target->kind == ExprKind::Name && st.target->nameKind == NameKind::Local &&
        st.target->scopeDepth == 0 && s.proc->constants.count(st.target->key))
        st.target->readOnly = true; // a Const of the procedure
    if (st.kind == StmtKind::Assign && st.target->kind == ExprKind::Name && !st.target->hasArgs &&
        st.target->nameKind == NameKind::Local && !st.target->late)
        st.kind = StmtKind::AssignLocal;
    ResolveExpr(st.value.get(), s);
    ResolveExpr(st.a.get(), s);
    ResolveExpr(st.b.get(), s);
    ResolveExpr(st.c.get(), s);
    // ReDim declares the array when no variable of that name is in reach.
    s.declaring = st.kind == StmtKind::ReDim;
    for (auto& e : st.conds)
        ResolveExpr(e.get(), s);
    s.declaring = false;
    for (auto& dims : st.dims)
        for (auto& e : dims)
            ResolveExpr(e.get(), s);
    for (auto& c : st.cases)
        for (auto& t : c.tests) {
            ResolveExpr(t.a.get(), s);
            ResolveExpr(t.b.get(), s);
        }
    for (auto& b : st.blocks)
        ResolveBlock(b, s);
    for (auto& c : st.cases)
        ResolveBlock(c.body, s);
    MarkFast(st.target.get());
    MarkFast(st.value.get());
    MarkFast(st.a.get());
    MarkFast(st.b.get());
    for (auto& e : st.conds)
        MarkFast(e.get());
    if (st.kind == StmtKind::AssignLocal && st.late.empty() && !st.target->readOnly &&
        st.target->scopeDepth == 0 && st.value->kind == ExprKind::Binary &&
        IsFastArithmeticOp(st.value->op) && st.value->args[0]->fast != FastOperand::None &&
        st.value->args[1]->fast != FastOperand::None)
        st.fastArithmetic = true;
    s.stmt = enclosing;
}

void ResolveBlock(Block& block, Scope& s) {
    for (auto& st : block)
        ResolveStmt(*st, s);
}

void ResolveProcedure(Procedure& p, Runtime& rt, const Module& module) {
    Scope s{rt, module.optionExplicit, &p, p.owner, nullptr, nullptr};
    s.unit = module.unit;
    ResolveBlock(p.body, s);
}

} // namespace

void Runtime::compile(Module& module, Frame* scope) {
    // 1. Declarations, so that code may use what is declared further down.
    for (auto& proc : module.procs)
        defineProcedure(proc);
    for (auto& cls : module.classes)
        defineClass(cls);
    bool scoped = scope && scope->proc;
    for (const auto& d : module.globalDims) {
        std::u16string key = LowerName(d.name);
        if (scoped) {
            module.global.addLocal(key);
            continue;
        }
        GlobalEntry* g = findGlobal(key);
        if (g && g->fromHost && g->kind == GlobalEntry::Kind::Constant)
            g = shadowHostConstant(key, d.name);
        else if (g && g->kind == GlobalEntry::Kind::NamedItem)
            takeOverItem(*g);
        else if (!g || g->kind == GlobalEntry::Kind::Procedure ||
                 g->kind == GlobalEntry::Kind::Class)
            g = defineGlobal(key, d.name, GlobalEntry::Kind::Variable);
        if (d.isConst) g->kind = GlobalEntry::Kind::Constant;
    }
    // 2. Top-level code first: its implicit variables are globals that procedures see.
    Scope top{*this,
              module.optionExplicit,
              scoped ? &module.global : nullptr,
              nullptr,
              scoped ? scope->proc : nullptr,
              scoped && scope->proc->owner ? scope->proc->owner : nullptr};
    top.unit = module.unit;
    ResolveBlock(module.global.body, top);
    ResolveExpr(module.expression.get(), top);
    // 3. Procedures and class members.
    for (auto& proc : module.procs)
        ResolveProcedure(*proc, *this, module);
    for (auto& cls : module.classes) {
        for (auto& dims : cls->fieldDims) {
            Scope s{*this, module.optionExplicit, nullptr, cls.get(), nullptr, nullptr};
            s.unit = module.unit;
            for (auto& e : dims)
                ResolveExpr(e.get(), s);
        }
        for (auto& proc : cls->procs)
            ResolveProcedure(*proc, *this, module);
    }
}

} // namespace vbs

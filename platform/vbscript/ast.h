// The compiled form of a script: expression and statement trees whose names the compiler has
// resolved to slots (procedure locals, global entries, fields of Me, built-ins). The parser
// builds the trees, compiler.cpp resolves them, and the virtual machine (vm.cpp) walks them.
// A Module owns its procedures, classes and top-level code; global entries live in the Runtime.
#pragma once

#include "platform/com/variant.h"
#include "platform/vbscript/library.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vbs {

struct ClassDef;
struct GlobalEntry;
struct Procedure;

enum class Op : std::uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Neg,
    Not,
};

enum class ExprKind : std::uint8_t {
    Literal, // value
    Name,    // name [ (args) ]
    Member,  // object.name [ (args) ]; object null: the innermost With target
    Binary,  // left op right (args[0], args[1])
    Unary,   // op args[0]
    New,     // New name
    Me,
    Missing, // an argument left out: f(1, , 3)
};

// What a Name refers to once resolved.
enum class NameKind : std::uint8_t {
    Unresolved,
    Local,      // slot in the frame (parameters, Dim, implicit, a Function's result)
    Global,     // global entry (variable, constant, procedure, class, named item)
    Field,      // field of Me (slot)
    ClassProc,  // method or property of Me (member index)
    Builtin,    // library function
    Intrinsic,  // Eval, Execute, ExecuteGlobal, GetRef, CreateObject, GetObject
    ItemMember, // a member of a named item whose members are global (global = the item)
    Undefined,  // Option Explicit and never declared: error 500 when reached
};

enum class Intrinsic : std::uint8_t {
    Eval,
    Execute,
    ExecuteGlobal,
    GetRef,
    CreateObject,
    GetObject
};

enum class FastOperand : std::uint8_t { None, Literal, Local };

struct Expr {
    ExprKind kind;
    Op op = Op::Add;
    bool hasArgs = false;       // written with parentheses (possibly empty)
    bool parenthesized = false; // (expr): passed by value even to a ByRef parameter
    bool constant = false;      // a literal (comparisons convert the other side to its type)
    bool readOnly = false;      // an assignment target that is a constant: error 501
    // A name of a procedure found nowhere when compiled: bound when its statement runs to the
    // global, named item or procedure of that name defined by then, else an implicit local.
    bool late = false;
    // A statement's keyword written as a value (x = Randomize(1)): it names nothing, and
    // reading it is a type mismatch.
    bool statementKeyword = false;
    // Set by the compiler for operands read straight from their place: a literal, or a local
    // of the running frame whose binding never changes.
    FastOperand fast = FastOperand::None;
    int line = 0;
    int column = 0;
    com::Variant value;
    std::u16string name; // as written
    std::u16string key;  // lower case
    std::unique_ptr<Expr> object;
    std::vector<std::unique_ptr<Expr>> args;
    // Resolution.
    NameKind nameKind = NameKind::Unresolved;
    Intrinsic intrinsic = Intrinsic::Eval;
    int slot = -1;
    int scopeDepth = 0; // Execute code: 1 reads the enclosing procedure's frame
    GlobalEntry* global = nullptr;
    const BuiltinSpec* builtin = nullptr;
    // Member call cache: the class of the last script object and its member index.
    mutable const ClassDef* cacheClass = nullptr;
    mutable int cacheIndex = -1;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind : std::uint8_t {
    Assign,      // target = value
    AssignLocal, // target = value, target a plain local variable (set by the compiler)
    Set,         // Set target = value
    Call,        // target is the call expression
    If,          // conds[i] -> blocks[i]; else block when blocks.size() > conds.size()
    For,         // target = a To b [Step c]: blocks[0]
    ForEach,     // For Each target In a: blocks[0]
    Do,          // a = condition (may be null); preTest, until: blocks[0]
    Select,      // Select Case a; cases
    Exit,        // exitKind
    With,        // With a: blocks[0]
    OnErrorResumeNext,
    OnErrorGoto0,
    ReDim,     // conds = targets (Names), dims[i] = their bounds; preserve
    DimArray,  // fixed arrays: conds = targets, dims
    Erase,     // target
    Randomize, // a may be null
    Const,     // target = value, once
    Stop,
};

enum class ExitKind : std::uint8_t { Do, For, Sub, Function, Property };

enum class CaseTestKind : std::uint8_t { Value, Range, Is };

struct CaseTest {
    CaseTestKind kind = CaseTestKind::Value;
    Op op = Op::Eq; // for Is
    ExprPtr a, b;
};

struct CaseClause {
    bool isElse = false;
    std::vector<CaseTest> tests;
    Block body;
};

struct Stmt {
    StmtKind kind;
    int line = 0;
    int column = 0;
    ExprPtr target, value, a, b, c;
    std::vector<ExprPtr> conds;
    std::vector<std::vector<ExprPtr>> dims;
    std::vector<Block> blocks;
    std::vector<CaseClause> cases;
    bool preTest = false;
    bool until = false;
    bool preserve = false;
    ExitKind exitKind = ExitKind::Do;
    // Names of this statement (not of its nested blocks) bound when it runs (Expr::late).
    std::vector<Expr*> late;
    mutable std::uint32_t lateChecked = ~0u; // Runtime::definitions when last looked
    std::uint32_t unit = 0;                  // Module::unit of the module it came from
    // local = a op b with both operands fast (the compiler sets it): the machine tries the
    // plain-number arithmetic on the operands in place before anything else.
    bool fastArithmetic = false;
};

enum class ProcKind : std::uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Param {
    std::u16string name;
    bool byVal = false;
    bool isArray = false; // written name()
};

struct Procedure {
    std::u16string name;
    std::u16string key;
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
    int column = 0;
    std::vector<Param> params;
    Block body;
    ClassDef* owner = nullptr;
    int resultSlot = -1; // Function / Property Get: the slot named after it
    // Locals in slot order (parameters first); names in lower case.
    std::vector<std::u16string> locals;
    std::map<std::u16string, int> localIndex;
    std::map<std::u16string, bool> declared;  // Dim'd or parameter (for Option Explicit)
    std::map<std::u16string, bool> constants; // Const'd in the procedure: not assignable
    std::map<std::u16string, bool> implicit;  // locals made by use: their names bind late
    int localCount() const { return static_cast<int>(locals.size()); }
    int addLocal(const std::u16string& key) {
        auto it = localIndex.find(key);
        if (it != localIndex.end()) return it->second;
        int slot = localCount();
        locals.push_back(key);
        localIndex.emplace(key, slot);
        return slot;
    }
};

// A method, property or field of a class, found by lower-case name.
struct ClassMember {
    std::u16string name;
    bool isPublic = true;
    int field = -1;              // a Dim'd field: its slot in the instance
    Procedure* method = nullptr; // Sub or Function
    Procedure* get = nullptr;
    Procedure* let = nullptr;
    Procedure* set = nullptr;
};

struct ClassDef {
    std::u16string name;
    std::u16string key;
    int line = 0, column = 0;                    // of its Class statement
    std::vector<std::u16string> fieldNames;      // lower case
    std::vector<std::vector<ExprPtr>> fieldDims; // Dim a(3) in a class: fixed bounds
    std::vector<ClassMember> members;
    std::map<std::u16string, int> memberIndex;
    int defaultMember = -1;
    Procedure* initialize = nullptr;
    Procedure* terminate = nullptr;
    std::vector<std::shared_ptr<Procedure>> procs;
    int findMember(const std::u16string& key) const {
        auto it = memberIndex.find(key);
        return it == memberIndex.end() ? -1 : it->second;
    }
};

// One parsed text: its top-level code (a pseudo procedure whose locals are unused), the
// procedures and classes it declares, and the names its top level declares.
struct Module {
    std::uint32_t unit = 0; // the host's Program::id(), 0 for Execute and Eval text
    bool optionExplicit = false;
    int firstLine = 0;
    Procedure global; // top-level statements in body
    std::vector<std::shared_ptr<Procedure>> procs;
    std::vector<std::shared_ptr<ClassDef>> classes;
    struct GlobalDecl {
        std::u16string name;
        bool isConst = false;
        bool isPublic = true;
        int line = 0;
        int column = 0;
    };
    std::vector<GlobalDecl> globalDims;
    // An expression module (Eval): the one expression.
    ExprPtr expression;
};

} // namespace vbs

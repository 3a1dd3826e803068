// The recursive-descent parser of VBScript (see parser.h). Statements are line based: a line
// holds statements separated by ':'; blocks end at the keyword that closes them. The
// argument-parenthesis rules of calls are settled here: `f (x)` passes x by value, `f(a, b)` as
// a statement is an error, `Call f(a, b)` is not.
#include "platform/vbscript/parser.h"

#include "platform/vbscript/errors.h"
#include "platform/vbscript/lexer.h"

#include <initializer_list>
#include <map>

namespace vbs {
namespace {

// Deeper nesting than this is refused, so that hostile text cannot exhaust the stack.
constexpr int kMaxNesting = 400;
constexpr int kMaxChain = 4000;

enum class Scope : std::uint8_t { Global, Procedure, Class };

class Parser {
public:
    Parser(std::u16string_view text, int firstLine) : lexer_(text, firstLine) {
        module_ = std::make_unique<Module>();
        module_->firstLine = firstLine;
        shift();
    }

    std::unique_ptr<Module> parseModule() {
        current_ = &module_->global;
        for (;;) {
            skipSeparators();
            if (tok_.type == Tok::End) break;
            parseTopLevelLine();
        }
        hoistConstants(module_->global.body);
        checkTopLevelNames();
        return std::move(module_);
    }

    std::unique_ptr<Module> parseExpressionModule() {
        current_ = &module_->global;
        while (tok_.type == Tok::Newline)
            shift();
        module_->expression = parseExpr();
        while (tok_.type == Tok::Newline || tok_.type == Tok::Colon)
            shift();
        if (tok_.type != Tok::End) fail(kErrExpectedEndOfStatement);
        return std::move(module_);
    }

private:
    // --- tokens --------------------------------------------------------------------------
    void shift() { tok_ = lexer_.next(); }
    [[noreturn]] void fail(std::int32_t number) {
        throw CompileError(number, tok_.line, tok_.column);
    }
    bool isKw(Kw kw) const {
        return tok_.type == Tok::Name && !tok_.bracketed && tok_.keyword == kw;
    }
    bool acceptKw(Kw kw) {
        if (!isKw(kw)) return false;
        shift();
        return true;
    }
    void expectKw(Kw kw, std::int32_t error) {
        if (!acceptKw(kw)) fail(error);
    }
    bool accept(Tok t) {
        if (tok_.type != t) return false;
        shift();
        return true;
    }
    void expect(Tok t, std::int32_t error) {
        if (!accept(t)) fail(error);
    }
    bool atEndOfStatement() const {
        return tok_.type == Tok::Newline || tok_.type == Tok::Colon || tok_.type == Tok::End ||
               (inSingleLineIf_ > 0 && isKw(Kw::Else)) || atProcedureEnd();
    }
    // The token after this one (Tok::End when it is malformed).
    Token nextToken() const {
        Lexer ahead = lexer_;
        try {
            return ahead.next();
        } catch (const CompileError&) {
            return Token{};
        }
    }
    // Whether the "(" at hand opens a list whose ")" is followed by "=": in statement
    // position "a (1) = 7" then assigns to a(1) rather than calling a with "(1) = 7".
    bool parenthesesThenEquals() const {
        Lexer ahead = lexer_;
        try {
            int depth = 1;
            for (Token t = ahead.next();; t = ahead.next()) {
                if (t.type == Tok::End || t.type == Tok::Newline || t.type == Tok::Colon)
                    return false;
                if (t.type == Tok::LParen) ++depth;
                if (t.type == Tok::RParen && --depth == 0) return ahead.next().type == Tok::Eq;
            }
        } catch (const CompileError&) {
            return false;
        }
    }
    // The keyword of the token after this one (Kw::None for any other token).
    Kw nextKeyword() const {
        Token t = nextToken();
        return t.type == Tok::Name && !t.bracketed ? t.keyword : Kw::None;
    }
    // End Sub, End Function, End Property and End Class close the statement before them even
    // without a colon: Sub S() x = 1 End Sub.
    bool atProcedureEnd() const {
        if (!isKw(Kw::End)) return false;
        Kw next = nextKeyword();
        return next == Kw::Sub || next == Kw::Function || next == Kw::Property || next == Kw::Class;
    }
    // Words that are keywords only where the grammar needs them; elsewhere they are names.
    static bool IsSoftKeyword(Kw kw) {
        return kw == Kw::Property || kw == Kw::Default || kw == Kw::Error || kw == Kw::Explicit ||
               kw == Kw::Step;
    }
    bool atName() const {
        return tok_.type == Tok::Name &&
               (tok_.keyword == Kw::None || tok_.bracketed || IsSoftKeyword(tok_.keyword));
    }
    // Property starting a Property Get/Let/Set declaration (else it is a name).
    bool atPropertyDeclaration() const {
        if (!isKw(Kw::Property)) return false;
        Kw next = nextKeyword();
        return next == Kw::Get || next == Kw::Let || next == Kw::Set;
    }
    // Default starting a declaration of a class's default member (else it is a name).
    bool atDefaultDeclaration() const {
        if (!isKw(Kw::Default)) return false;
        Kw next = nextKeyword();
        return next == Kw::Sub || next == Kw::Function || next == Kw::Property;
    }
    void skipSeparators() {
        while (tok_.type == Tok::Newline || tok_.type == Tok::Colon)
            shift();
    }
    // A name: an identifier that is not a keyword (or any word in brackets).
    std::u16string expectName() {
        if (!atName()) fail(kErrExpectedIdentifier);
        std::u16string name = tok_.text;
        shift();
        return name;
    }
    void endStatement() {
        if (!atEndOfStatement()) fail(kErrExpectedEndOfStatement);
    }
    void enter() {
        if (++depth_ > kMaxNesting) fail(kErrSyntax);
    }
    void leave() { --depth_; }
    // A chain of binary operators builds a left-deep tree that the compiler and the machine
    // walk recursively; its length is bounded per statement like nesting.
    void chainGuard() {
        if (++chain_ > kMaxChain) fail(kErrSyntax);
    }

    ExprPtr makeExpr(ExprKind kind) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = tok_.line;
        e->column = tok_.column;
        return e;
    }
    std::unique_ptr<Stmt> makeStmt(StmtKind kind, int line, int column) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = line;
        s->column = column;
        return s;
    }

    // A variable or constant of the text may not share its name with a procedure or class
    // of the same text.
    void checkTopLevelNames() {
        // A later Sub or Function of the same name replaces the earlier one.
        std::map<std::u16string, std::size_t> latest;
        for (std::size_t i = 0; i < module_->procs.size(); ++i)
            latest[module_->procs[i]->key] = i;
        std::vector<std::shared_ptr<Procedure>> kept;
        for (std::size_t i = 0; i < module_->procs.size(); ++i)
            if (latest[module_->procs[i]->key] == i) kept.push_back(std::move(module_->procs[i]));
        module_->procs = std::move(kept);
        std::map<std::u16string, bool> named;
        for (const auto& p : module_->procs)
            named[p->key] = true;
        for (const auto& c : module_->classes) {
            if (named.count(c->key)) throw CompileError(kErrNameRedefined, c->line, c->column);
            named[c->key] = true;
        }
        for (const auto& d : module_->globalDims)
            if (named.count(LowerName(d.name)))
                throw CompileError(kErrNameRedefined, d.line, d.column);
    }

    // --- top level -----------------------------------------------------------------------
    void parseTopLevelLine() {
        int line = tok_.line, column = tok_.column;
        if (isKw(Kw::Option)) {
            // Option Explicit must come before any other statement of the text.
            if (!module_->global.body.empty() || !module_->procs.empty() ||
                !module_->classes.empty() || !module_->globalDims.empty())
                fail(kErrExpectedStatement);
            shift();
            expectKw(Kw::Explicit, kErrSyntax);
            module_->optionExplicit = true;
            endStatement();
            return;
        }
        if (isKw(Kw::Class)) {
            parseClass();
            return;
        }
        bool isPublic = true;
        bool hasAccess = false;
        if (isKw(Kw::Public) || isKw(Kw::Private)) {
            isPublic = isKw(Kw::Public);
            hasAccess = true;
            shift();
        }
        // Default belongs to class members only.
        if (atDefaultDeclaration()) fail(kErrDefaultPlacement);
        if (isKw(Kw::Sub) || isKw(Kw::Function)) {
            module_->procs.push_back(parseProcedure(nullptr, isPublic, false));
            return;
        }
        if (atPropertyDeclaration()) fail(1048);
        if (hasAccess) {
            if (isKw(Kw::Const)) {
                parseConst(true, isPublic);
                return;
            }
            acceptKw(Kw::Dim);
            parseDimList(module_->global.body, true, isPublic, line, column);
            return;
        }
        parseStatementLine(module_->global.body, Scope::Global);
    }

    void parseClass() {
        auto cls = std::make_shared<ClassDef>();
        cls->line = tok_.line;
        cls->column = tok_.column;
        shift();
        cls->name = expectName();
        cls->key = LowerName(cls->name);
        endStatement();
        for (;;) {
            skipSeparators();
            if (tok_.type == Tok::End) fail(kErrExpectedEnd);
            if (isKw(Kw::End)) {
                shift();
                expectKw(Kw::Class, kErrExpectedClass);
                endStatement();
                break;
            }
            parseClassMember(*cls);
        }
        module_->classes.push_back(std::move(cls));
    }

    int memberOf(ClassDef& cls, const std::u16string& name) {
        std::u16string key = LowerName(name);
        int index = cls.findMember(key);
        if (index >= 0) return index;
        index = static_cast<int>(cls.members.size());
        ClassMember member{name};
        member.isPublic = false;
        cls.members.push_back(std::move(member));
        cls.memberIndex.emplace(key, index);
        return index;
    }

    void parseClassMember(ClassDef& cls) {
        bool isPublic = true;
        bool hasAccess = false;
        if (isKw(Kw::Public) || isKw(Kw::Private)) {
            isPublic = isKw(Kw::Public);
            hasAccess = true;
            shift();
        }
        bool isDefault = false;
        // Public Default followed by a word declares a default member; else Default is a
        // field's name.
        if (isKw(Kw::Default) && (!hasAccess || nextToken().type == Tok::Name)) {
            if (!hasAccess || !isPublic) fail(kErrDefaultNeedsPublic);
            isDefault = true;
            shift();
            if (!isKw(Kw::Function) && !isKw(Kw::Sub) && !isKw(Kw::Property))
                fail(kErrDefaultPlacement);
        }
        if (isKw(Kw::Sub) || isKw(Kw::Function) || atPropertyDeclaration() ||
            (isDefault && isKw(Kw::Property))) {
            auto proc = parseProcedure(&cls, isPublic, isDefault);
            Procedure* p = proc.get();
            cls.procs.push_back(std::move(proc));
            int index = memberOf(cls, p->name);
            ClassMember& m = cls.members[index];
            // Visible from outside when any of its accessors is; each accessor checks its own.
            m.isPublic = m.isPublic || isPublic;
            bool clash = m.field >= 0 || m.method != nullptr;
            switch (p->kind) {
            case ProcKind::Sub:
            case ProcKind::Function:
                clash = clash || m.get || m.let || m.set;
                m.method = p;
                break;
            case ProcKind::PropertyGet:
                clash = clash || m.get;
                m.get = p;
                break;
            case ProcKind::PropertyLet:
                clash = clash || m.let;
                m.let = p;
                break;
            case ProcKind::PropertySet:
                clash = clash || m.set;
                m.set = p;
                break;
            }
            if (clash) throw CompileError(kErrNameRedefined, p->line, p->column);
            // Let and Set take the value as one argument more than Get takes.
            std::size_t getArgs = m.get ? m.get->params.size() + 1 : 0;
            std::size_t putArgs = m.let ? m.let->params.size() : m.set ? m.set->params.size() : 0;
            if ((m.let && m.set && m.let->params.size() != m.set->params.size()) ||
                (getArgs && putArgs && getArgs != putArgs))
                throw CompileError(kErrPropertyArgsInconsistent, p->line, p->column);
            if (isDefault) {
                if (cls.defaultMember >= 0 && cls.defaultMember != index)
                    throw CompileError(kErrMultipleDefault, p->line, p->column);
                cls.defaultMember = index;
            }
            if (p->key == u"class_initialize" || p->key == u"class_terminate") {
                if (!p->params.empty() || p->kind != ProcKind::Sub)
                    throw CompileError(kErrInitTerminateArgs, p->line, p->column);
                (p->key == u"class_initialize" ? cls.initialize : cls.terminate) = p;
            }
            return;
        }
        if (isKw(Kw::Const)) {
            // Class constants are not part of the language; refuse them clearly.
            fail(kErrExpectedStatement);
        }
        if (!hasAccess && !isKw(Kw::Dim)) fail(kErrExpectedStatement);
        acceptKw(Kw::Dim);
        for (;;) {
            int line = tok_.line, column = tok_.column;
            std::u16string name = expectName();
            int index = memberOf(cls, name);
            ClassMember& m = cls.members[index];
            if (m.field >= 0 || m.method || m.get || m.let || m.set)
                throw CompileError(kErrNameRedefined, line, column);
            m.isPublic = isPublic;
            m.field = static_cast<int>(cls.fieldNames.size());
            cls.fieldNames.push_back(LowerName(name));
            std::vector<ExprPtr> dims;
            if (accept(Tok::LParen)) dims = parseDimBounds();
            cls.fieldDims.push_back(std::move(dims));
            if (!accept(Tok::Comma)) break;
        }
        endStatement();
    }

    std::shared_ptr<Procedure> parseProcedure(ClassDef* owner, bool isPublic, bool isDefault) {
        auto proc = std::make_shared<Procedure>();
        proc->line = tok_.line;
        proc->column = tok_.column;
        proc->owner = owner;
        proc->isPublic = isPublic;
        proc->isDefault = isDefault;
        Kw closing = tok_.keyword;
        if (isKw(Kw::Sub)) {
            proc->kind = ProcKind::Sub;
        } else if (isKw(Kw::Function)) {
            proc->kind = ProcKind::Function;
        } else {
            shift();
            if (isKw(Kw::Get))
                proc->kind = ProcKind::PropertyGet;
            else if (isKw(Kw::Let))
                proc->kind = ProcKind::PropertyLet;
            else if (isKw(Kw::Set))
                proc->kind = ProcKind::PropertySet;
            else
                fail(kErrExpectedLetSetGet);
        }
        if (isDefault && proc->kind != ProcKind::Function && proc->kind != ProcKind::Sub &&
            proc->kind != ProcKind::PropertyGet)
            fail(kErrDefaultOnlyGet);
        shift();
        proc->name = expectName();
        proc->key = LowerName(proc->name);
        if (accept(Tok::LParen)) {
            if (!accept(Tok::RParen)) {
                for (;;) {
                    Param p;
                    if (acceptKw(Kw::ByVal))
                        p.byVal = true;
                    else
                        acceptKw(Kw::ByRef);
                    p.name = expectName();
                    if (accept(Tok::LParen)) {
                        expect(Tok::RParen, kErrExpectedRParen);
                        p.isArray = true;
                    }
                    std::u16string key = LowerName(p.name);
                    if (proc->localIndex.count(key)) fail(kErrNameRedefined);
                    proc->addLocal(key);
                    proc->declared[key] = true;
                    proc->params.push_back(std::move(p));
                    if (accept(Tok::RParen)) break;
                    expect(Tok::Comma, kErrExpectedRParen);
                }
            }
        }
        if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) &&
            proc->params.empty())
            fail(kErrPropertyNeedsArgument);
        if (proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet) {
            if (proc->localIndex.count(proc->key)) fail(kErrNameRedefined);
            proc->resultSlot = proc->addLocal(proc->key);
            proc->declared[proc->key] = true;
        }
        // The body may start on the header's line: Sub S() x = 1 End Sub.
        if (tok_.type != Tok::Name && tok_.type != Tok::Dot) endStatement();
        Procedure* outer = current_;
        current_ = proc.get();
        ExitKind exitKind = proc->kind == ProcKind::Sub        ? ExitKind::Sub
                            : proc->kind == ProcKind::Function ? ExitKind::Function
                                                               : ExitKind::Property;
        exitKinds_.push_back(exitKind);
        Block outerConstants = std::move(constants_);
        constants_.clear();
        parseBlockUntil(proc->body, Scope::Procedure, {Kw::End});
        hoistConstants(proc->body);
        constants_ = std::move(outerConstants);
        exitKinds_.pop_back();
        current_ = outer;
        shift(); // End
        if (closing == Kw::Property) {
            expectKw(Kw::Property, kErrExpectedProperty);
        } else if (closing == Kw::Sub) {
            expectKw(Kw::Sub, kErrExpectedSub);
        } else {
            expectKw(Kw::Function, kErrExpectedFunction);
        }
        endStatement();
        return proc;
    }

    // --- blocks and statements -----------------------------------------------------------
    bool atAny(std::initializer_list<Kw> kws) const {
        for (Kw kw : kws)
            if (isKw(kw)) return true;
        return false;
    }

    // Parses lines into block until a line starts with one of `closers` (left unread).
    void parseBlockUntil(Block& block, Scope scope, std::initializer_list<Kw> closers) {
        enter();
        for (;;) {
            skipSeparators();
            if (tok_.type == Tok::End) fail(closerError(*closers.begin()));
            if (atAny(closers)) break;
            // A Sub or Function inside a block of the top level is declared all the same.
            if (scope == Scope::Global && current_ == &module_->global &&
                (isKw(Kw::Sub) || isKw(Kw::Function))) {
                module_->procs.push_back(parseProcedure(nullptr, true, false));
                continue;
            }
            if (isKw(Kw::Sub) || isKw(Kw::Function) || isKw(Kw::Class) || atPropertyDeclaration() ||
                isKw(Kw::Public) || isKw(Kw::Private) || isKw(Kw::Option))
                fail(closerError(*closers.begin()));
            parseStatementLine(block, scope);
        }
        leave();
    }

    static std::int32_t closerError(Kw kw) {
        switch (kw) {
        case Kw::Next:
            return kErrExpectedNext;
        case Kw::Loop:
            return kErrExpectedLoop;
        case Kw::Wend:
            return kErrExpectedWend;
        default:
            return kErrExpectedEnd;
        }
    }

    // One statement (block statements take their whole extent).
    void parseStatementLine(Block& block, Scope scope) {
        parseStatement(block, scope);
        if (!atEndOfStatement()) fail(kErrExpectedEndOfStatement);
    }

    void parseStatement(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        chain_ = 0;
        if (tok_.type == Tok::Name && !tok_.bracketed) {
            switch (tok_.keyword) {
            case Kw::Dim:
                shift();
                parseDimList(block, scope == Scope::Global, true, line, column);
                return;
            case Kw::Const:
                parseConst(scope == Scope::Global, true);
                return;
            case Kw::ReDim:
                parseReDim(block, line, column);
                return;
            case Kw::Erase: {
                shift();
                auto s = makeStmt(StmtKind::Erase, line, column);
                s->target = parseNameOnly();
                block.push_back(std::move(s));
                return;
            }
            case Kw::If:
                parseIf(block, scope);
                return;
            case Kw::For:
                parseFor(block, scope);
                return;
            case Kw::Do:
                parseDo(block, scope);
                return;
            case Kw::While:
                parseWhile(block, scope);
                return;
            case Kw::Select:
                parseSelect(block, scope);
                return;
            case Kw::With:
                parseWith(block, scope);
                return;
            case Kw::Exit:
                parseExit(block, line, column);
                return;
            case Kw::On:
                parseOnError(block, line, column);
                return;
            case Kw::Set: {
                shift();
                auto s = makeStmt(StmtKind::Set, line, column);
                s->target = parseStatementTarget();
                checkAssignable(*s->target);
                expect(Tok::Eq, kErrExpectedEquals);
                s->value = parseExpr();
                block.push_back(std::move(s));
                return;
            }
            case Kw::Let: {
                shift();
                auto s = makeStmt(StmtKind::Assign, line, column);
                s->target = parseStatementTarget();
                checkAssignable(*s->target);
                expect(Tok::Eq, kErrExpectedEquals);
                s->value = parseExpr();
                block.push_back(std::move(s));
                return;
            }
            case Kw::Call: {
                shift();
                if (isKw(Kw::Randomize)) { // Call Randomize [(seed)]
                    parseRandomize(block, line, column);
                    return;
                }
                auto s = makeStmt(StmtKind::Call, line, column);
                s->target = parsePostfix(false);
                if (s->target->kind != ExprKind::Name && s->target->kind != ExprKind::Member)
                    fail(kErrExpectedIdentifier);
                block.push_back(std::move(s));
                return;
            }
            case Kw::Randomize:
                parseRandomize(block, line, column);
                return;
            case Kw::Stop:
                shift();
                block.push_back(makeStmt(StmtKind::Stop, line, column));
                return;
            case Kw::Next:
                fail(kErrUnexpectedNext);
            case Kw::Loop:
                fail(kErrLoopWithoutDo);
            case Kw::Me:
            case Kw::None:
            case Kw::Property:
            case Kw::Default:
            case Kw::Error:
            case Kw::Explicit:
            case Kw::Step:
                break;
            default:
                fail(kErrExpectedStatement);
            }
        }
        if (tok_.type != Tok::Name && tok_.type != Tok::Dot) fail(kErrExpectedStatement);
        parseAssignOrCall(block, line, column);
    }

    // Randomize [seed], also written Randomize() and Randomize(seed); it is a statement only.
    void parseRandomize(Block& block, int line, int column) {
        shift();
        auto s = makeStmt(StmtKind::Randomize, line, column);
        if (tok_.type == Tok::LParen && nextToken().type == Tok::RParen) {
            shift();
            shift();
        } else if (!atEndOfStatement()) {
            s->a = parseExpr();
        }
        block.push_back(std::move(s));
    }

    void checkAssignable(const Expr& e) {
        if (e.kind != ExprKind::Name && e.kind != ExprKind::Member) fail(kErrExpectedIdentifier);
    }

    // What a statement starts with: a name or member, with its index list even after a blank
    // when "=" follows the list.
    ExprPtr parseStatementTarget() {
        ExprPtr target = parsePostfix(true);
        if (tok_.type == Tok::LParen && !target->hasArgs &&
            (target->kind == ExprKind::Name || target->kind == ExprKind::Member) &&
            parenthesesThenEquals())
            parseArgs(*target);
        return target;
    }

    void parseAssignOrCall(Block& block, int line, int column) {
        ExprPtr target = parseStatementTarget();
        if (accept(Tok::Eq)) {
            if (target->kind != ExprKind::Name && target->kind != ExprKind::Member)
                fail(kErrIllegalAssignment);
            auto s = makeStmt(StmtKind::Assign, line, column);
            s->target = std::move(target);
            s->value = parseExpr();
            block.push_back(std::move(s));
            return;
        }
        if (target->kind != ExprKind::Name && target->kind != ExprKind::Member)
            fail(kErrExpectedStatement);
        auto s = makeStmt(StmtKind::Call, line, column);
        if (atEndOfStatement()) {
            // f(a) as a statement: one parenthesized argument; f(a, b) is refused.
            if (target->hasArgs) {
                if (target->args.size() > 1) fail(kErrParenthesesOnSubCall);
                if (target->args.size() == 1) target->args[0]->parenthesized = true;
            }
        } else {
            // Arguments without parentheses; "f(a), b" and "f (a) + 1" start the list with (a).
            std::vector<ExprPtr> args;
            if (target->hasArgs) {
                if (target->args.size() != 1) fail(kErrParenthesesOnSubCall);
                ExprPtr first = std::move(target->args[0]);
                first->parenthesized = true;
                target->args.clear();
                args.push_back(continueExpr(std::move(first)));
                if (!atEndOfStatement())
                    expect(Tok::Comma, kErrExpectedEndOfStatement);
                else
                    goto done;
            }
            parseArgList(args);
        done:
            target->args = std::move(args);
            target->hasArgs = true;
        }
        s->target = std::move(target);
        block.push_back(std::move(s));
    }

    // Arguments up to the end of the statement, allowing omitted ones: f 1, , 3
    void parseArgList(std::vector<ExprPtr>& args) {
        for (;;) {
            if (tok_.type == Tok::Comma) {
                args.push_back(makeExpr(ExprKind::Missing));
            } else if (atEndOfStatement()) {
                args.push_back(makeExpr(ExprKind::Missing));
                break;
            } else {
                args.push_back(parseExpr());
                if (atEndOfStatement()) break;
            }
            expect(Tok::Comma, kErrExpectedEndOfStatement);
        }
    }

    ExprPtr parseNameOnly() {
        auto e = makeExpr(ExprKind::Name);
        e->name = expectName();
        e->key = LowerName(e->name);
        return e;
    }

    static bool IsNumericLiteral(const Expr& e) {
        VARTYPE t = e.value.vt;
        return t == VT_I2 || t == VT_I4 || t == VT_R8;
    }

    std::vector<ExprPtr> parseDimBounds() {
        std::vector<ExprPtr> dims;
        if (accept(Tok::RParen)) return dims; // dynamic: Dim a()
        for (;;) {
            // Only a number: neither a variable, nor a constant's name, nor an expression
            // (ReDim takes those).
            int line = tok_.line, column = tok_.column;
            ExprPtr e = parseExpr();
            if (e->kind != ExprKind::Literal || e->parenthesized || !IsNumericLiteral(*e))
                throw CompileError(kErrExpectedIntegerConstant, line, column);
            dims.push_back(std::move(e));
            if (accept(Tok::RParen)) break;
            expect(Tok::Comma, kErrExpectedRParen);
        }
        return dims;
    }

    void declareLocal(const std::u16string& name, int line, int column) {
        std::u16string key = LowerName(name);
        if (current_->declared.count(key)) throw CompileError(kErrNameRedefined, line, column);
        current_->declared[key] = true;
        current_->addLocal(key);
    }

    void declareName(const std::u16string& name, bool global, bool isConst, bool isPublic, int line,
                     int column) {
        if (global && current_ == &module_->global) {
            for (const auto& d : module_->globalDims)
                if (LowerName(d.name) == LowerName(name))
                    throw CompileError(kErrNameRedefined, line, column);
            module_->globalDims.push_back({name, isConst, isPublic, line, column});
        } else {
            declareLocal(name, line, column);
        }
    }

    void parseDimList(Block& block, bool global, bool isPublic, int line, int column) {
        for (;;) {
            int nameLine = tok_.line, nameColumn = tok_.column;
            std::u16string name = expectName();
            declareName(name, global, false, isPublic, nameLine, nameColumn);
            if (accept(Tok::LParen)) {
                auto dims = parseDimBounds();
                if (!dims.empty()) {
                    auto s = makeStmt(StmtKind::DimArray, line, column);
                    auto target = std::make_unique<Expr>();
                    target->kind = ExprKind::Name;
                    target->line = nameLine;
                    target->column = nameColumn;
                    target->name = name;
                    target->key = LowerName(name);
                    s->conds.push_back(std::move(target));
                    s->dims.push_back(std::move(dims));
                    block.push_back(std::move(s));
                } else {
                    // Dim a(): an empty dynamic array, made ready for ReDim.
                    auto s = makeStmt(StmtKind::DimArray, line, column);
                    auto target = std::make_unique<Expr>();
                    target->kind = ExprKind::Name;
                    target->line = nameLine;
                    target->column = nameColumn;
                    target->name = name;
                    target->key = LowerName(name);
                    s->conds.push_back(std::move(target));
                    s->dims.emplace_back();
                    block.push_back(std::move(s));
                }
            }
            if (!accept(Tok::Comma)) break;
        }
    }

    // What a Const may be given: a literal, a negated one, or the name of another constant;
    // no operators, variables or function calls.
    static bool IsLiteralConstant(const Expr& e) {
        if (e.kind == ExprKind::Literal) return true;
        if (e.kind == ExprKind::Unary && e.op == Op::Neg) return IsLiteralConstant(*e.args[0]);
        return e.kind == ExprKind::Name && !e.hasArgs;
    }

    void parseConst(bool global, bool isPublic) {
        shift();
        for (;;) {
            int line = tok_.line, column = tok_.column;
            std::u16string name = expectName();
            declareName(name, global, true, isPublic, line, column);
            if (!(global && current_ == &module_->global))
                current_->constants[LowerName(name)] = true;
            expect(Tok::Eq, kErrExpectedEquals);
            auto s = makeStmt(StmtKind::Const, line, column);
            auto target = std::make_unique<Expr>();
            target->kind = ExprKind::Name;
            target->line = line;
            target->column = column;
            target->name = name;
            target->key = LowerName(name);
            s->target = std::move(target);
            int valueLine = tok_.line, valueColumn = tok_.column;
            s->value = parseExpr();
            if (!IsLiteralConstant(*s->value))
                throw CompileError(kErrExpectedLiteral, valueLine, valueColumn);
            constants_.push_back(std::move(s));
            if (!accept(Tok::Comma)) break;
        }
    }

    // A constant has its value before any code of its procedure (or text) runs, wherever it
    // stands: in a branch not taken, after its first use, in a loop. Its statements move to
    // the front of the body, in the order written.
    void hoistConstants(Block& body) {
        body.insert(body.begin(), std::make_move_iterator(constants_.begin()),
                    std::make_move_iterator(constants_.end()));
        constants_.clear();
    }

    void parseReDim(Block& block, int line, int column) {
        shift();
        auto s = makeStmt(StmtKind::ReDim, line, column);
        s->preserve = acceptKw(Kw::Preserve);
        for (;;) {
            auto target = parseNameOnly();
            expect(Tok::LParen, kErrExpectedLParen);
            std::vector<ExprPtr> dims;
            for (;;) {
                dims.push_back(parseExpr());
                if (accept(Tok::RParen)) break;
                expect(Tok::Comma, kErrExpectedRParen);
            }
            s->conds.push_back(std::move(target));
            s->dims.push_back(std::move(dims));
            if (!accept(Tok::Comma)) break;
        }
        block.push_back(std::move(s));
    }

    void parseExit(Block& block, int line, int column) {
        shift();
        auto s = makeStmt(StmtKind::Exit, line, column);
        if (isKw(Kw::Do)) {
            if (doDepth_ == 0) fail(kErrInvalidExit);
            shift();
            s->exitKind = ExitKind::Do;
        } else if (isKw(Kw::For)) {
            if (forDepth_ == 0) fail(kErrInvalidExit);
            shift();
            s->exitKind = ExitKind::For;
        } else if (isKw(Kw::Sub) || isKw(Kw::Function) || isKw(Kw::Property)) {
            ExitKind kind = isKw(Kw::Sub)        ? ExitKind::Sub
                            : isKw(Kw::Function) ? ExitKind::Function
                                                 : ExitKind::Property;
            if (exitKinds_.empty() || exitKinds_.back() != kind) fail(kErrInvalidExit);
            shift();
            s->exitKind = kind;
        } else {
            fail(kErrInvalidExit);
        }
        block.push_back(std::move(s));
    }

    void parseOnError(Block& block, int line, int column) {
        shift();
        expectKw(Kw::Error, kErrSyntax);
        if (acceptKw(Kw::Resume)) {
            expectKw(Kw::Next, kErrSyntax);
            block.push_back(makeStmt(StmtKind::OnErrorResumeNext, line, column));
            return;
        }
        expectKw(Kw::GoTo, kErrSyntax);
        if (tok_.type != Tok::Number || tok_.value.vt != VT_I2 || tok_.value.iVal != 0)
            fail(kErrSyntax);
        shift();
        block.push_back(makeStmt(StmtKind::OnErrorGoto0, line, column));
    }

    void parseIf(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        auto s = makeStmt(StmtKind::If, line, column);
        s->conds.push_back(parseExpr());
        expectKw(Kw::Then, kErrExpectedThen);
        // Anything but a line break after Then makes the one-line form, even a colon alone:
        // If c Then : a : Else : b : End If, and If c Then : with no statement at all.
        if (tok_.type != Tok::Newline && tok_.type != Tok::End) {
            parseSingleLineIf(*s, scope);
            block.push_back(std::move(s));
            return;
        }
        enter();
        for (;;) {
            s->blocks.emplace_back();
            parseBlockUntil(s->blocks.back(), scope, {Kw::ElseIf, Kw::Else, Kw::End});
            if (acceptKw(Kw::ElseIf)) {
                s->conds.push_back(parseExpr());
                expectKw(Kw::Then, kErrExpectedThen);
                continue;
            }
            if (acceptKw(Kw::Else)) {
                s->blocks.emplace_back();
                parseBlockUntil(s->blocks.back(), scope, {Kw::End});
            }
            shift(); // End
            expectKw(Kw::If, kErrExpectedIf);
            break;
        }
        leave();
        block.push_back(std::move(s));
    }

    // If c Then a : b Else d : e   (all on one line; an optional End If closes it)
    void parseSingleLineIf(Stmt& s, Scope scope) {
        enter();
        ++inSingleLineIf_;
        s.blocks.emplace_back();
        parseInlineStatements(s.blocks.back(), scope);
        if (acceptKw(Kw::Else)) {
            s.blocks.emplace_back();
            parseInlineStatements(s.blocks.back(), scope);
        }
        --inSingleLineIf_;
        if (isKw(Kw::End)) {
            shift();
            expectKw(Kw::If, kErrExpectedIf);
        }
        leave();
    }

    // Statements of a one-line If up to Else, End If or the line's end; colons may leave
    // the list empty.
    void parseInlineStatements(Block& block, Scope scope) {
        bool separated = false;
        for (;;) {
            while (accept(Tok::Colon))
                separated = true;
            if (isKw(Kw::Else) || isKw(Kw::End) || tok_.type == Tok::Newline ||
                tok_.type == Tok::End) {
                if (block.empty() && !separated && !isKw(Kw::Else)) fail(kErrExpectedStatement);
                return;
            }
            parseStatement(block, scope);
            if (tok_.type != Tok::Colon) return;
        }
    }

    void parseFor(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        if (acceptKw(Kw::Each)) {
            auto s = makeStmt(StmtKind::ForEach, line, column);
            s->target = parseNameOnly();
            expectKw(Kw::In, kErrExpectedIn);
            s->a = parseExpr();
            endStatement();
            parseLoopBody(*s, scope);
            block.push_back(std::move(s));
            return;
        }
        auto s = makeStmt(StmtKind::For, line, column);
        if (!atName()) fail(kErrInvalidForVariable);
        s->target = parseNameOnly();
        expect(Tok::Eq, kErrExpectedEquals);
        s->a = parseExpr();
        expectKw(Kw::To, kErrExpectedTo);
        s->b = parseExpr();
        if (acceptKw(Kw::Step)) s->c = parseExpr();
        endStatement();
        parseLoopBody(*s, scope);
        block.push_back(std::move(s));
    }

    void parseLoopBody(Stmt& s, Scope scope) {
        ++forDepth_;
        s.blocks.emplace_back();
        parseBlockUntil(s.blocks.back(), scope, {Kw::Next});
        --forDepth_;
        shift(); // Next
        if (atName()) {
            std::u16string name = expectName();
            if (LowerName(name) != s.target->key) fail(kErrInvalidForVariable);
        }
    }

    void parseDo(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        auto s = makeStmt(StmtKind::Do, line, column);
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            s->until = isKw(Kw::Until);
            shift();
            s->preTest = true;
            s->a = parseExpr();
        }
        endStatement();
        ++doDepth_;
        s->blocks.emplace_back();
        parseBlockUntil(s->blocks.back(), scope, {Kw::Loop});
        --doDepth_;
        shift(); // Loop
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            if (s->preTest) fail(kErrExpectedEndOfStatement);
            s->until = isKw(Kw::Until);
            shift();
            s->a = parseExpr();
        }
        block.push_back(std::move(s));
    }

    void parseWhile(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        auto s = makeStmt(StmtKind::Do, line, column);
        s->preTest = true;
        s->a = parseExpr();
        endStatement();
        s->blocks.emplace_back();
        parseBlockUntil(s->blocks.back(), scope, {Kw::Wend});
        shift(); // Wend
        block.push_back(std::move(s));
    }

    void parseSelect(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        expectKw(Kw::Case, kErrExpectedCase);
        auto s = makeStmt(StmtKind::Select, line, column);
        s->a = parseExpr();
        endStatement();
        skipSeparators();
        enter();
        while (!isKw(Kw::End)) {
            if (!isKw(Kw::Case)) fail(kErrExpectedCase);
            shift();
            CaseClause clause;
            if (acceptKw(Kw::Else)) {
                clause.isElse = true;
            } else {
                for (;;) {
                    CaseTest test;
                    if (acceptKw(Kw::Is)) {
                        test.kind = CaseTestKind::Is;
                        test.op = comparisonOp(tok_.type);
                        if (tok_.type < Tok::Eq) fail(kErrSyntax);
                        shift();
                        test.a = parseConcat();
                    } else {
                        test.a = parseExpr();
                        if (acceptKw(Kw::To)) {
                            test.kind = CaseTestKind::Range;
                            test.b = parseExpr();
                        }
                    }
                    clause.tests.push_back(std::move(test));
                    if (!accept(Tok::Comma)) break;
                }
            }
            if (tok_.type == Tok::Colon) shift();
            parseBlockUntil(clause.body, scope, {Kw::Case, Kw::End});
            bool wasElse = clause.isElse;
            s->cases.push_back(std::move(clause));
            if (wasElse && !isKw(Kw::End)) fail(kErrExpectedEnd);
        }
        leave();
        shift(); // End
        expectKw(Kw::Select, kErrExpectedSelect);
        block.push_back(std::move(s));
    }

    static Op comparisonOp(Tok t) {
        switch (t) {
        case Tok::Ne:
            return Op::Ne;
        case Tok::Lt:
            return Op::Lt;
        case Tok::Gt:
            return Op::Gt;
        case Tok::Le:
            return Op::Le;
        case Tok::Ge:
            return Op::Ge;
        default:
            return Op::Eq;
        }
    }

    void parseWith(Block& block, Scope scope) {
        int line = tok_.line, column = tok_.column;
        shift();
        auto s = makeStmt(StmtKind::With, line, column);
        s->a = parseExpr();
        endStatement();
        s->blocks.emplace_back();
        parseBlockUntil(s->blocks.back(), scope, {Kw::End});
        shift();
        expectKw(Kw::With, kErrExpectedWith);
        block.push_back(std::move(s));
    }

    // --- expressions ---------------------------------------------------------------------
    ExprPtr binary(Op op, ExprPtr left, ExprPtr right, int line, int column) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->line = line;
        e->column = column;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return e;
    }

    ExprPtr parseExpr() {
        enter();
        ExprPtr e = parseImp();
        leave();
        return e;
    }

    // Continues an expression whose first operand is already parsed (the "(a) + 1" of a call
    // statement).
    ExprPtr continueExpr(ExprPtr first) {
        pending_ = std::move(first);
        return parseExpr();
    }

    template <class Next>
    ExprPtr leftAssoc(Next next, std::initializer_list<std::pair<Kw, Op>> ops) {
        ExprPtr left = (this->*next)();
        for (;;) {
            bool matched = false;
            for (auto [kw, op] : ops) {
                if (isKw(kw)) {
                    int line = tok_.line, column = tok_.column;
                    shift();
                    left = binary(op, std::move(left), (this->*next)(), line, column);
                    matched = true;
                    break;
                }
            }
            if (!matched) return left;
            chainGuard();
        }
    }

    ExprPtr parseImp() { return leftAssoc(&Parser::parseEqv, {{Kw::Imp, Op::Imp}}); }
    ExprPtr parseEqv() { return leftAssoc(&Parser::parseXor, {{Kw::Eqv, Op::Eqv}}); }
    ExprPtr parseXor() { return leftAssoc(&Parser::parseOr, {{Kw::Xor, Op::Xor}}); }
    ExprPtr parseOr() { return leftAssoc(&Parser::parseAnd, {{Kw::Or, Op::Or}}); }
    ExprPtr parseAnd() { return leftAssoc(&Parser::parseNot, {{Kw::And, Op::And}}); }

    ExprPtr parseNot() {
        if (isKw(Kw::Not) && !pending_) {
            auto e = makeExpr(ExprKind::Unary);
            e->op = Op::Not;
            shift();
            enter();
            e->args.push_back(parseNot());
            leave();
            return e;
        }
        return parseCompare();
    }

    ExprPtr parseCompare() {
        ExprPtr left = parseConcat();
        for (;;) {
            Op op;
            if (tok_.type >= Tok::Eq && tok_.type <= Tok::Ge)
                op = comparisonOp(tok_.type);
            else if (isKw(Kw::Is))
                op = Op::Is;
            else
                return left;
            int line = tok_.line, column = tok_.column;
            shift();
            left = binary(op, std::move(left), parseConcat(), line, column);
            chainGuard();
        }
    }

    template <class Next>
    ExprPtr leftAssocTok(Next next, std::initializer_list<std::pair<Tok, Op>> ops) {
        ExprPtr left = (this->*next)();
        for (;;) {
            bool matched = false;
            for (auto [t, op] : ops) {
                if (tok_.type == t) {
                    int line = tok_.line, column = tok_.column;
                    shift();
                    left = binary(op, std::move(left), (this->*next)(), line, column);
                    matched = true;
                    break;
                }
            }
            if (!matched) return left;
            chainGuard();
        }
    }

    ExprPtr parseConcat() { return leftAssocTok(&Parser::parseAdd, {{Tok::Amp, Op::Concat}}); }
    ExprPtr parseAdd() {
        return leftAssocTok(&Parser::parseMod, {{Tok::Plus, Op::Add}, {Tok::Minus, Op::Sub}});
    }
    ExprPtr parseMod() { return leftAssoc(&Parser::parseIntDiv, {{Kw::Mod, Op::Mod}}); }
    ExprPtr parseIntDiv() {
        return leftAssocTok(&Parser::parseMul, {{Tok::Backslash, Op::IntDiv}});
    }

    ExprPtr parseMul() {
        return leftAssocTok(&Parser::parsePow, {{Tok::Star, Op::Mul}, {Tok::Slash, Op::Div}});
    }

    // ^ takes signed operands: -3 ^ 2 is (-3) ^ 2, 9, and 2 ^ -1 is 0.5.
    ExprPtr parsePow() {
        ExprPtr left = parseSigned();
        while (tok_.type == Tok::Caret) {
            int line = tok_.line, column = tok_.column;
            shift();
            left = binary(Op::Pow, std::move(left), parseSigned(), line, column);
            chainGuard();
        }
        return left;
    }

    ExprPtr parseSigned() {
        if (!pending_ && (tok_.type == Tok::Minus || tok_.type == Tok::Plus)) {
            bool negate = tok_.type == Tok::Minus;
            auto e = makeExpr(ExprKind::Unary);
            shift();
            enter();
            ExprPtr operand = parseSigned();
            leave();
            if (!negate) return operand;
            e->op = Op::Neg;
            e->args.push_back(std::move(operand));
            return e;
        }
        return parsePostfixOrPending();
    }

    ExprPtr parsePostfixOrPending() {
        if (pending_) return std::move(pending_);
        return parsePostfix(false);
    }

    // A primary with its member accesses and argument lists. In statement position a '('
    // after a blank starts the argument list of a call, not this name's own arguments.
    ExprPtr parsePostfix(bool statementStart) {
        enter();
        ExprPtr e = parsePrimary(statementStart);
        for (;;) {
            if (tok_.type == Tok::Dot && !tok_.spaceBefore) {
                int line = tok_.line, column = tok_.column;
                shift();
                auto m = std::make_unique<Expr>();
                m->kind = ExprKind::Member;
                m->line = line;
                m->column = column;
                if (tok_.type != Tok::Name) fail(kErrExpectedIdentifier);
                m->name = tok_.text;
                m->key = LowerName(m->name);
                shift();
                m->object = std::move(e);
                e = std::move(m);
                chainGuard(); // a.b.c... nests like an operator chain
                if (tok_.type == Tok::LParen && !(statementStart && tok_.spaceBefore))
                    parseArgs(*e);
                continue;
            }
            if (tok_.type == Tok::LParen && e->parenthesized &&
                !(statementStart && tok_.spaceBefore)) {
                // (f)(x), ((a))(0): the parentheses around a bare name change nothing.
                if ((e->kind == ExprKind::Name || e->kind == ExprKind::Member) && !e->hasArgs) {
                    e->parenthesized = false;
                    parseArgs(*e);
                    continue;
                }
            }
            if (tok_.type == Tok::LParen && (!tok_.spaceBefore || e->parenthesized) &&
                !(statementStart && tok_.spaceBefore) &&
                (((e->kind == ExprKind::Name || e->kind == ExprKind::Member) && e->hasArgs) ||
                 e->parenthesized)) {
                // a(1)(2): index the result
                auto m = std::make_unique<Expr>();
                m->kind = ExprKind::Member;
                m->line = tok_.line;
                m->column = tok_.column;
                m->object = std::move(e);
                e = std::move(m);
                chainGuard(); // a.b.c... nests like an operator chain
                parseArgs(*e);
                continue;
            }
            break;
        }
        leave();
        return e;
    }

    void parseArgs(Expr& e) {
        shift(); // (
        e.hasArgs = true;
        if (accept(Tok::RParen)) return;
        for (;;) {
            if (tok_.type == Tok::Comma || tok_.type == Tok::RParen)
                e.args.push_back(makeExpr(ExprKind::Missing));
            else
                e.args.push_back(parseExpr());
            if (accept(Tok::RParen)) return;
            expect(Tok::Comma, kErrExpectedRParen);
        }
    }

    ExprPtr literal(com::Variant v) {
        auto e = makeExpr(ExprKind::Literal);
        e->value = std::move(v);
        e->constant = true;
        shift();
        return e;
    }

    ExprPtr parsePrimary(bool statementStart) {
        switch (tok_.type) {
        case Tok::Number:
        case Tok::String:
        case Tok::Date:
            return literal(tok_.value);
        case Tok::LParen: {
            shift();
            ExprPtr inner = parseExpr();
            expect(Tok::RParen, kErrExpectedRParen);
            inner->parenthesized = true;
            return inner;
        }
        case Tok::Dot: {
            // .name inside With
            auto m = makeExpr(ExprKind::Member);
            shift();
            if (tok_.type != Tok::Name) fail(kErrExpectedIdentifier);
            m->name = tok_.text;
            m->key = LowerName(m->name);
            shift();
            if (tok_.type == Tok::LParen && !(statementStart && tok_.spaceBefore)) parseArgs(*m);
            return m;
        }
        case Tok::Name:
            break;
        default:
            fail(kErrExpectedExpression);
        }
        if (!tok_.bracketed) {
            switch (tok_.keyword) {
            case Kw::True:
                return literal(com::Variant(true));
            case Kw::False:
                return literal(com::Variant(false));
            case Kw::Empty:
                return literal(com::Variant());
            case Kw::Null:
                return literal(com::Variant::null());
            case Kw::Nothing: {
                auto e = literal(com::Variant(static_cast<IDispatch*>(nullptr)));
                e->constant = false;
                return e;
            }
            case Kw::Me: {
                // Outside a class Me is the global object.
                auto e = makeExpr(ExprKind::Me);
                shift();
                return e;
            }
            case Kw::New: {
                auto e = makeExpr(ExprKind::New);
                shift();
                e->name = expectName();
                e->key = LowerName(e->name);
                return e;
            }
            case Kw::Randomize: {
                auto e = makeExpr(ExprKind::Name);
                e->name = tok_.text;
                e->key = LowerName(e->name);
                e->statementKeyword = true;
                shift();
                if (tok_.type == Tok::LParen && !(statementStart && tok_.spaceBefore))
                    parseArgs(*e);
                return e;
            }
            case Kw::None:
            case Kw::Property:
            case Kw::Default:
            case Kw::Error:
            case Kw::Explicit:
            case Kw::Step:
                break;
            default:
                fail(kErrExpectedExpression);
            }
        }
        auto e = makeExpr(ExprKind::Name);
        e->name = tok_.text;
        e->key = LowerName(e->name);
        shift();
        if (tok_.type == Tok::LParen && !(statementStart && tok_.spaceBefore)) parseArgs(*e);
        return e;
    }

    Lexer lexer_;
    Token tok_;
    std::unique_ptr<Module> module_;
    Procedure* current_ = nullptr;
    ExprPtr pending_;
    Block constants_; // Const statements of the body being parsed (see hoistConstants)
    std::vector<ExitKind> exitKinds_;
    int depth_ = 0;
    int chain_ = 0;
    int doDepth_ = 0;
    int forDepth_ = 0;
    int inSingleLineIf_ = 0;
};

} // namespace

std::unique_ptr<Module> ParseModule(std::u16string_view text, int firstLine) {
    return Parser(text, firstLine).parseModule();
}

std::unique_ptr<Module> ParseExpression(std::u16string_view text, int firstLine) {
    return Parser(text, firstLine).parseExpressionModule();
}

} // namespace vbs

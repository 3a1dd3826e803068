// The Engine as the host uses it: named items and calls on host objects (indexed property
// put with the value last, ByRef write-back, omitted arguments, default members, For Each over
// _NewEnum, host errors as Err), error positions, compile-then-run, calls by name, script
// objects seen from outside, reset, interrupt, stack exhaustion and the message-box hook.
#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"
#include "platform/com/hresult.h"
#include "platform/vbscript/vbscript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using com::Args;
using com::Variant;

// Stands in for an object a host would expose to scripts. Its state is public, so a test can drive
// it through script text and then check `cells` and `promptsWithMissing` directly from C++.
class HostGrid final : public com::DispatchObject<HostGrid> {
public:
    // Keyed by column first, then row. Both access paths use operator[], so reading an absent cell
    // inserts a default Variant under that key.
    std::map<std::pair<int, int>, Variant> cells;
    int promptsWithMissing = 0;

    static const com::DispatchTable<HostGrid>& dispatchTable() {
        // Built once, on the first call, and shared by every HostGrid. The handlers therefore
        // capture nothing and get the object they act on as their first parameter.
        static const com::DispatchTable<HostGrid> table = [] {
            com::DispatchTable<HostGrid> t;
            t.property("Name", DISPID_VALUE, VT_BSTR,
                       [](HostGrid&, Args&, Variant& r) { r = Variant(u"Grid1"); });
            t.indexedProperty(
                "Cell", 1, {{"col", VT_I4}, {"row", VT_I4}}, VT_VARIANT,
                [](HostGrid& g, Args& a, Variant& r) {
                    r = g.cells[{a.i4(0), a.i4(1)}];
                },
                [](HostGrid& g, Args& a) {
                    // The assigned value is reached by value(), apart from the indexes: for
                    // `Cell(2, 3) = "x"`, i4(0) is 2, i4(1) is 3 and value() is "x".
                    g.cells[{a.i4(0), a.i4(1)}] = a.value();
                });
            t.method("Bump", 2, {com::ByRef("n")}, VT_EMPTY, [](HostGrid&, Args& a, Variant&) {
                // The new number goes back into the caller's own variable, so `n = 41 : Grid.Bump
                // n` leaves n at 42. The handler returns what WriteBack returns.
                return com::WriteBack(a.ref(0), Variant(a[0].convertedTo(VT_I4).lVal + 1));
            });
            t.method("Prompt", 3, {{"text", VT_BSTR}, com::Optional("flag")}, VT_EMPTY,
                     [](HostGrid& g, Args& a, Variant&) {
                         // An argument counts as missing when it is left off and also when only
                         // its comma is written, as in `Grid.Prompt "a", `.
                         if (a.missing(1)) ++g.promptsWithMissing;
                     });
            t.method("Fail", 4, {}, VT_EMPTY, [](HostGrid&, Args&, Variant&) {
                // Number, description and source become Err.Number, Err.Description and Err.Source
                // in a script that resumes after errors, or the ScriptError of a run that does
                // not.
                throw com::DispatchError::withCode(65210, "Row out of range", "Kelvo");
            });
            t.method("_NewEnum", DISPID_NEWENUM, {}, VT_UNKNOWN, [](HostGrid&, Args&, Variant& r) {
                // Three values of different types, so that a For Each has to carry an integer, a
                // string and a double through the same loop variable.
                r = com::EnumeratorVariant(
                    com::MakeEnumerator({Variant(std::int32_t(1)), Variant(u"b"), Variant(2.5)}));
            });
            return t;
        }();
        return table;
    }
};

struct HostFixture : ::testing::Test {
    HostFixture() {
        // The resolver counts its calls in `resolved`, which lets a test see whether the engine
        // asks again for a name it has already been given.
        engine.setItemResolver([this](std::u16string_view name) -> com::ComPtr<IDispatch> {
            ++resolved;
            if (name == u"Grid") return com::ComPtr<IDispatch>(grid.get());
            return nullptr;
        });
        engine.addNamedItem(u"Grid");
    }
    // Turns a result or a failure into one string, so a failing expression shows up in the
    // comparison, for example as "error 438", and needs no check of its own.
    std::string text(std::u16string_view expression) {
        Variant v;
        vbs::ScriptError error;
        if (!engine.evaluate(expression, v, &error)) return "error " + std::to_string(error.number);
        return v.toUtf8();
    }
    // Declared before the engine because members are destroyed in reverse order: the engine goes
    // first, while the fixture still holds its reference to the grid.
    com::ComPtr<HostGrid> grid = com::make<HostGrid>();
    vbs::Engine engine;
    int resolved = 0;
};

TEST_F(HostFixture, HostObjectsTakeCallsTheWayScriptsWriteThem) {
    vbs::ScriptError error;
    // Each line tries one calling form: indexed put, ByRef write-back, an optional argument left
    // off, then one with only its comma, then one supplied, and last an enumeration. Two of the
    // three Prompt calls lack the flag, hence the count of 2 below.
    ASSERT_TRUE(engine.execute(u"Grid.Cell(2, 3) = \"x\"\n"
                               u"n = 41 : Grid.Bump n\n"
                               u"Grid.Prompt \"a\"\n"
                               u"Grid.Prompt \"a\", \n"
                               u"Grid.Prompt \"b\", True\n"
                               u"s = \"\" : For Each item In Grid : s = s & item & \";\" : Next\n",
                               &error))
        << com::Utf16ToUtf8(error.description);
    EXPECT_EQ(grid->cells[std::pair(2, 3)].toUtf8(), "x");
    EXPECT_EQ(text(u"Grid.Cell(2, 3)"), "x");
    EXPECT_EQ(text(u"n"), "42");
    EXPECT_EQ(grid->promptsWithMissing, 2);
    EXPECT_EQ(text(u"s"), "1;b;2.5;");
    // The & operator needs a value, so the object is replaced by its default member Name, which
    // gives "Grid1".
    EXPECT_EQ(text(u"Grid & \"!\""), "Grid1!");
    EXPECT_EQ(text(u"Grid.NoSuchMember"), "error 438");
    EXPECT_EQ(resolved, 1); // asked once, then kept
}

TEST(Engine, GlobalMembersOfAnItemAreNamesOfTheirOwn) {
    vbs::Engine engine;
    auto grid = com::make<HostGrid>();
    engine.setItemResolver([&](std::u16string_view) { return com::ComPtr<IDispatch>(grid.get()); });
    // The flag makes the item's members usable without the `Grid.` prefix, so the script below
    // writes plain Cell, Bump and Name.
    engine.addNamedItem(u"Grid", true);
    // Name in the third line already means the script's function, although that is defined further
    // down, because procedures exist before the statements run. So r is "mine" & "set" & 2, with n
    // raised from 1 to 2 by Bump.
    ASSERT_TRUE(engine.execute(u"Cell(1, 2) = \"set\"\nn = 1 : Bump n\nr = Name & Cell(1, 2) & n\n"
                               u"Function Name : Name = \"mine\" : End Function\nq = Name"));
    Variant v;
    ASSERT_TRUE(engine.evaluate(u"r & \"|\" & q", v));
    EXPECT_EQ(v.toUtf8(), "mineset2|mine"); // the script's own Name wins over the item's
}

TEST_F(HostFixture, HostErrorsArriveInErr) {
    ASSERT_TRUE(engine.execute(u"On Error Resume Next\nGrid.Fail\n"
                               u"r = Err.Number & \"|\" & Err.Description & \"|\" & Err.Source"));
    EXPECT_EQ(text(u"r"), "65210|Row out of range|Kelvo");
    vbs::ScriptError error;
    // The same call without On Error Resume Next. The setting made by the previous block does not
    // carry over to this one, so the error ends the run and comes out through the ScriptError.
    EXPECT_FALSE(engine.execute(u"Grid.Fail", &error));
    EXPECT_EQ(error.number, 65210);
    EXPECT_EQ(com::Utf16ToUtf8(error.description), "Row out of range");
}

TEST(Engine, AResetFromInsideARunningScriptWaitsForTheStackToUnwind) {
    vbs::Engine engine;
    class Resetter final : public com::DispatchObject<Resetter> {
    public:
        // A plain pointer that the test must set before any script calls StopAll. It is used only
        // while execute() is running, when the engine is certainly alive.
        vbs::Engine* engine = nullptr;
        static const com::DispatchTable<Resetter>& dispatchTable() {
            static const com::DispatchTable<Resetter> table = [] {
                com::DispatchTable<Resetter> t;
                t.method("StopAll", 1, {}, VT_EMPTY,
                         [](Resetter& r, Args&, Variant&) { r.engine->reset(); });
                return t;
            }();
            return table;
        }
    };
    auto host = com::make<Resetter>();
    host->engine = &engine;
    engine.setItemResolver([&](std::u16string_view) { return com::ComPtr<IDispatch>(host.get()); });
    engine.addNamedItem(u"Host");
    vbs::ScriptError error;
    // Deep calls itself from 5 down to 0, so StopAll resets the engine with six Deep frames still
    // active. The run must then stop: neither `x = 2` after the call nor `x = 3` at the top level
    // may take effect.
    EXPECT_FALSE(engine.execute(
        u"Function Kept : Kept = 1 : End Function\n"
        u"x = 1\nSub Deep(n)\n If n = 0 Then Host.StopAll : x = 2 Else Deep n - 1\nEnd Sub\n"
        u"Deep 5\nx = 3",
        &error));
    EXPECT_TRUE(error.interrupted);
    EXPECT_FALSE(engine.hasProcedure(u"Kept"));
    Variant result;
    // x was 1 before the reset, and either later assignment would have given it another value.
    // Empty shows both that the globals were dropped and that nothing ran afterwards.
    ASSERT_TRUE(engine.evaluate(u"IsEmpty(x)", result));
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

TEST_F(HostFixture, ResetDropsGlobalsButKeepsNamedItems) {
    // The global `keep` holds the only reference to a T, so dropping the globals runs
    // Class_Terminate. That handler writes through Grid, which means the named item must still
    // work while the reset is releasing objects.
    ASSERT_TRUE(engine.execute(
        u"Class T\n Private Sub Class_Terminate : Grid.Cell(1, 1) = \"gone\" : End Sub\nEnd Class\n"
        u"Set keep = New T\nFunction F : F = 1 : End Function"));
    // Defined as F and found as f: procedure names are matched without regard to case.
    EXPECT_TRUE(engine.hasProcedure(u"f"));
    engine.reset();
    EXPECT_EQ(grid->cells[std::pair(1, 1)].toUtf8(), "gone");
    EXPECT_FALSE(engine.hasProcedure(u"F"));
    EXPECT_EQ(text(u"IsEmpty(keep)"), "True");
    EXPECT_EQ(text(u"Grid & \"\""), "Grid1");
}

// A script's assignment to an item's name makes the name its own variable; the host's item
// is back after a reset.
TEST_F(HostFixture, AnAssignedItemNameIsTheScriptsUntilReset) {
    vbs::ScriptError error;
    // Written in lower case to show that the assignment hides the item registered as "Grid". The
    // next check reads it back as a plain number, 5 + 1 = 6.
    ASSERT_TRUE(engine.execute(u"grid = 5", &error)) << com::Utf16ToUtf8(error.description);
    EXPECT_EQ(text(u"Grid + 1"), "6");
    engine.reset();
    EXPECT_EQ(text(u"Grid & \"\""), "Grid1");
    // A bare Dim hides the item just as an assignment does, and the new variable starts out Empty
    // rather than holding the host's object.
    ASSERT_TRUE(engine.execute(u"Dim Grid", &error)) << com::Utf16ToUtf8(error.description);
    EXPECT_EQ(text(u"IsEmpty(Grid)"), "True");
    engine.reset();
    EXPECT_EQ(text(u"Grid & \"\""), "Grid1");
}

// One failing script and the error expected from it. Line and column count from 0, and lineText is
// the whole line with its indentation but without its line break. `compile` separates errors found
// before running from run-time ones, which the number alone cannot do: 501 appears below in both
// kinds.
struct PositionCase {
    const char16_t* code;
    bool compile;
    std::int32_t number;
    int line, column;
    const char* lineText;
};

class ErrorPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ErrorPositionTest, ReportsLineColumnAndText) {
    const PositionCase& c = GetParam();
    vbs::Engine engine;
    vbs::ScriptError error;
    // First line number 0 keeps the reported lines equal to the 0-based ones in the table. The
    // ASSERT stops here if the script succeeds, since there would be no error to compare.
    ASSERT_FALSE(engine.execute(c.code, &error, 0));
    EXPECT_EQ(error.compile, c.compile);
    EXPECT_EQ(error.number, c.number);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(com::Utf16ToUtf8(error.lineText), c.lineText);
    EXPECT_FALSE(error.description.empty());
}

// In the run-time rows the column is the start of the failing statement, such as 2 for `  y = 1 /
// 0`. Compile errors point at the place where parsing failed: column 8, the end of the line, for
// `y = (2 +`, and column 7, the second a, for `Dim a, a`. The first row also shows that "\r\n"
// counts as one line break.
const PositionCase kPositions[] = {
    {u"x = 1\r\n  y = 1 / 0", false, 11, 1, 2, "  y = 1 / 0"},
    {u"Sub S\n  z = Nothing.Value\nEnd Sub\nS", false, 424, 1, 2, "  z = Nothing.Value"},
    {u"x = 1\ny = (2 +\n", true, 1023, 1, 8, "y = (2 +"},
    {u"x = \"open", true, 1033, 0, 4, "x = \"open"},
    {u"For i = 1 To 2\nx = 1", true, 1020, 1, 5, "x = 1"},
    {u"x = 1 @ 2", true, 1032, 0, 6, "x = 1 @ 2"},
    {u"Dim a, a", true, 1041, 0, 7, "Dim a, a"},
    {u"Exit For", true, 1039, 0, 5, "Exit For"},
    {u"Class C\nPublic Default X\nEnd Class", true, 1056, 1, 15, "Public Default X"},
    {u"x = 1\nMe = 2", true, 501, 1, 5, "Me = 2"},
    {u"x = 1\nOption Explicit", true, 1024, 1, 0, "Option Explicit"},
    {u"For Each c In 5 : Next", false, 451, 0, 0, "For Each c In 5 : Next"},
    {u"y = 2\nx = Nope(1)", false, 13, 1, 0, "x = Nope(1)"},
    {u"Sub S\n Const K = 1\n K = 2\nEnd Sub\nS", false, 501, 2, 1, " K = 2"},
    {u"Option Explicit\nReDim a(1)\na(0) = 1\nb = a(0)", false, 500, 3, 0, "b = a(0)"},
};
// Makes a separate test of each row, so one wrong position does not hide the results of the
// others.
INSTANTIATE_TEST_SUITE_P(Errors, ErrorPositionTest, ::testing::ValuesIn(kPositions));

TEST(Engine, HostConstantsReadButRefuseAssignment) {
    vbs::Engine engine;
    engine.addConstant(u"kvSortAscending", Variant(std::int32_t(1)));
    Variant result;
    // The constant is found under a different spelling of its case, and 1 + 1 gives 2.
    ASSERT_TRUE(engine.evaluate(u"KVSORTASCENDING + 1", result));
    EXPECT_EQ(result.toUtf8(), "2");
    vbs::ScriptError error;
    EXPECT_FALSE(engine.execute(u"kvSortAscending = 5", &error));
    EXPECT_EQ(error.number, 501);
    engine.reset();
    ASSERT_TRUE(engine.evaluate(u"kvSortAscending", result));
    EXPECT_EQ(result.toUtf8(), "1"); // the host's constants outlive a reset
}

TEST(Engine, DimOfAHostConstantsNameShadowsItUntilReset) {
    vbs::Engine engine;
    engine.addConstant(u"kvSortAscending", Variant(std::int32_t(1)));
    vbs::ScriptError error;
    // An explicit Dim creates a script variable of the same name, so the assignment that fails
    // with 501 on the bare constant succeeds here. The reset removes the variable and the constant
    // shows through again.
    ASSERT_TRUE(engine.execute(u"Dim kvSortAscending\nkvSortAscending = 5", &error))
        << com::Utf16ToUtf8(error.description);
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"kvSortAscending", result));
    EXPECT_EQ(result.toUtf8(), "5");
    engine.reset();
    ASSERT_TRUE(engine.evaluate(u"kvSortAscending", result));
    EXPECT_EQ(result.toUtf8(), "1");
}

// A procedure's unknown names are looked up when its statements run, so it sees what later
// blocks (the next command-window line) define.
TEST(Engine, ProceduresSeeNamesDefinedAfterThem) {
    vbs::Engine engine;
    auto grid = com::make<HostGrid>();
    engine.setItemResolver([&](std::u16string_view) { return com::ComPtr<IDispatch>(grid.get()); });
    vbs::ScriptError error;
    // At this point Later, Twice, shared, r and Grid are all unknown. The block must still
    // compile, and since First is only defined and not called, nothing is looked up yet.
    ASSERT_TRUE(engine.execute(u"Sub First\n Later 2\n r = r & Twice(3) & shared & Grid.Name\n"
                               u" scratch = 1\nEnd Sub",
                               &error));
    ASSERT_TRUE(engine.execute(u"Dim r, shared : shared = \"s\"\n"
                               u"Sub Later(n) : r = \"later\" & n : End Sub\n"
                               u"Function Twice(n) : Twice = n * 2 : End Function",
                               &error));
    // Even a named item added after the procedure was compiled is found when the procedure runs.
    engine.addNamedItem(u"Grid");
    // Later sets r to "later2", then Twice(3) adds 6, shared adds "s" and Grid.Name adds "Grid1".
    // The r inside First has to be the global declared by the second block, or the result would be
    // lost when First returns.
    ASSERT_TRUE(engine.execute(u"First", &error)) << com::Utf16ToUtf8(error.description);
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"r & \"|\" & IsEmpty(scratch)", result));
    EXPECT_EQ(result.toUtf8(), "later26sGrid1|True"); // scratch stayed the procedure's own
}

TEST(Engine, CallsOfNamesFoundNowhereFail) {
    struct Case {
        const char16_t* code;
        std::int32_t number;
        const char* description;
    };
    // Three ways of calling an unknown procedure give the same type mismatch naming it. The last
    // row is an assignment, which fails only because of Option Explicit and has its own number.
    const Case kCases[] = {
        {u"Sub S : Missing : End Sub\nS", 13, "Type mismatch: 'Missing'"},
        {u"Sub S : Missing 1, 2 : End Sub\nS", 13, "Type mismatch: 'Missing'"},
        {u"Sub S : Call Missing(1) : End Sub\nS", 13, "Type mismatch: 'Missing'"},
        {u"Option Explicit\nSub S : notDeclared = 1 : End Sub\nS", 500,
         "Variable is undefined: 'notDeclared'"},
    };
    for (const Case& c : kCases) {
        // A fresh engine for each case, so that neither an earlier S nor an Option Explicit can
        // affect the next one.
        vbs::Engine engine;
        vbs::ScriptError error;
        EXPECT_FALSE(engine.execute(c.code, &error)) << com::Utf16ToUtf8(c.code);
        EXPECT_EQ(error.number, c.number) << com::Utf16ToUtf8(c.code);
        EXPECT_EQ(com::Utf16ToUtf8(error.description), c.description);
    }
    vbs::Engine engine; // under Option Explicit a later Dim makes the name known
    ASSERT_TRUE(engine.execute(u"Option Explicit\nSub S : declaredLater = 1 : End Sub"));
    ASSERT_TRUE(engine.execute(u"Dim declaredLater\nS"));
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"declaredLater", result));
    EXPECT_EQ(result.toUtf8(), "1");
}

// An object whose owner has gone: every name and call fails with RPC_E_DISCONNECTED.
class DisconnectedObject final : public com::ComObject<IDispatch> {
public:
    // Collects the locale passed to each name lookup and each Invoke, so the test can check both
    // paths at once.
    std::vector<LCID> locales;
    // Chooses where a call fails: at the name lookup when false, or in Invoke, after a successful
    // lookup, when true.
    bool knowsNames = false;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, std::uint32_t, LCID lcid, DISPID* ids) override {
        locales.push_back(lcid);
        if (!knowsNames) return RPC_E_DISCONNECTED;
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID lcid, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        locales.push_back(lcid);
        return RPC_E_DISCONNECTED;
    }
};

TEST(Engine, ObjectFailuresArriveAsTheirOwnCodes) {
    vbs::Engine engine;
    auto doc = com::make<DisconnectedObject>();
    engine.setItemResolver([&](std::u16string_view) { return com::ComPtr<IDispatch>(doc.get()); });
    engine.addNamedItem(u"Doc");
    // The expected text comes from the same function for the same code, so the test does not
    // depend on how the system words the message.
    const std::string text = com::HResultMessage(RPC_E_DISCONNECTED);
    // Both passes must give the same number and text, so a script cannot tell whether the object
    // failed at the lookup or in the call. In particular, a failed lookup must not turn into the
    // "no such member" error 438.
    for (bool knowsNames : {false, true}) {
        doc->knowsNames = knowsNames;
        vbs::ScriptError error;
        EXPECT_FALSE(engine.execute(u"Doc.Save", &error));
        EXPECT_EQ(error.number, RPC_E_DISCONNECTED);
        EXPECT_EQ(com::Utf16ToUtf8(error.description), text);
    }
    // With On Error Resume Next the failure code reaches Err.Number unchanged, as the same signed
    // number.
    ASSERT_TRUE(engine.execute(u"On Error Resume Next\nDoc.Save\nn = Err.Number"));
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"n", result));
    EXPECT_EQ(result.toUtf8(), std::to_string(RPC_E_DISCONNECTED));
    for (LCID lcid : doc->locales)
        EXPECT_EQ(lcid, 0u);
}

TEST(Engine, ErrorsNameTheProgramOfTheFailingStatement) {
    vbs::Engine engine;
    auto library = engine.compile(u"Function F(x)\n F = x / 0\nEnd Function");
    // Running the library only defines F. The division by zero waits until the second program
    // calls it.
    ASSERT_TRUE(library && engine.run(*library));
    auto caller = engine.compile(u"n = 1\nm = F(2)");
    ASSERT_TRUE(caller);
    EXPECT_NE(caller->id(), library->id());
    vbs::ScriptError error;
    EXPECT_FALSE(engine.run(*caller, &error));
    EXPECT_EQ(error.program, library->id());
    EXPECT_EQ(error.line, 1);
    EXPECT_TRUE(error.lineText.empty()); // the text is the other program's
    EXPECT_FALSE(engine.compile(u"x = (", &error));
    // Code that fails to compile yields no program object, yet its error still carries an id of
    // its own, distinct from the caller's.
    EXPECT_NE(error.program, 0u);
    EXPECT_NE(error.program, caller->id());
}

TEST(Engine, ProcedureHandlesFollowRedefinitionsAndDieWithAReset) {
    vbs::Engine engine;
    ASSERT_TRUE(engine.execute(u"Function Cell(c, r) : Cell = c * 1000 + r : End Function\n"
                               u"Function Sum9(a, b, c, d, e, f, g, h, i)\n"
                               u" Sum9 = a & b & c & d & e & f & g & h & i : End Function"));
    EXPECT_FALSE(engine.findProcedure(u"Nope"));
    vbs::ProcedureHandle cell = engine.findProcedure(u"CELL");
    ASSERT_TRUE(cell);
    const Variant args[] = {Variant(std::int32_t(2)), Variant(u"5")};
    Variant result;
    // c * 1000 is a number, so + adds instead of joining and the string "5" is converted: 2 * 1000
    // + 5 = 2005.
    ASSERT_TRUE(engine.call(cell, args, result));
    EXPECT_EQ(result.toUtf8(), "2005");
    EXPECT_EQ(args[1].toUtf8(), "5"); // the caller's values are copied, not taken

    std::vector<Variant> nine;
    for (int i = 1; i <= 9; ++i)
        nine.emplace_back(u"" + std::u16string(1, char16_t(u'0' + i)));
    // Nine separate digits joined in parameter order would show a lost or swapped argument at
    // once.
    ASSERT_TRUE(engine.call(engine.findProcedure(u"Sum9"), nine, result));
    EXPECT_EQ(result.toUtf8(), "123456789");

    ASSERT_TRUE(engine.execute(u"Function Cell(c, r) : Cell = c - r : End Function"));
    // The handle was obtained before the redefinition and is used again without a new lookup. It
    // now runs c - r, which is 2 - 5 = -3.
    ASSERT_TRUE(engine.call(cell, args, result));
    EXPECT_EQ(result.toUtf8(), "-3"); // the later definition

    engine.reset();
    // A reset ends the handle for good. Calling through it fails with 35, the number also given
    // for a procedure name that does not exist, and does not reach any old code.
    EXPECT_FALSE(engine.isCallable(cell));
    vbs::ScriptError error;
    EXPECT_FALSE(engine.call(cell, args, result, &error));
    EXPECT_EQ(error.number, 35);
    ASSERT_TRUE(engine.execute(u"Function Cell(c, r) : Cell = c + r : End Function"));
    EXPECT_FALSE(engine.isCallable(cell)); // found again by name after a reset
    ASSERT_TRUE(engine.call(engine.findProcedure(u"Cell"), args, result));
    EXPECT_EQ(result.toUtf8(), "7");
}

TEST(Engine, ASyntaxCheckDefinesNothing) {
    vbs::Engine engine;
    EXPECT_TRUE(engine.checkSyntax(u"Sub Checked\n x = 1\nEnd Sub"));
    EXPECT_FALSE(engine.hasProcedure(u"Checked"));
    vbs::ScriptError error;
    // The code is numbered from 20, so the error in its second line is reported as 21, while
    // lineText is still that line of the text passed in.
    EXPECT_FALSE(engine.checkSyntax(u"Sub Broken\n x = (1\nEnd Sub", &error, 20));
    EXPECT_EQ(error.number, 1006);
    EXPECT_EQ(error.line, 21);
    EXPECT_EQ(com::Utf16ToUtf8(error.lineText), " x = (1");
}

TEST(Engine, FirstLineOffsetsReportedLines) {
    vbs::Engine engine;
    vbs::ScriptError error;
    ASSERT_FALSE(engine.execute(u"a = 1\nb = 1 / 0", &error, 10));
    EXPECT_EQ(error.line, 11);
    EXPECT_EQ(com::Utf16ToUtf8(error.lineText), "b = 1 / 0");
}

TEST(Engine, CompiledProceduresExistBeforeTheCodeRuns) {
    vbs::Engine engine;
    // Compiling already makes Twice callable, but the top-level `started = True` waits for run().
    // The checks below look at `started` before and after that call.
    auto program =
        engine.compile(u"Function Twice(v)\n Twice = v * 2\nEnd Function\nstarted = True");
    ASSERT_TRUE(program);
    EXPECT_TRUE(engine.hasProcedure(u"TWICE"));
    Variant args[] = {Variant(std::int32_t(21))};
    Variant result;
    ASSERT_TRUE(engine.call(u"twice", args, result));
    EXPECT_EQ(result.lVal, 42);
    ASSERT_TRUE(engine.evaluate(u"IsEmpty(started)", result));
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    ASSERT_TRUE(engine.run(*program));
    ASSERT_TRUE(engine.evaluate(u"started", result));
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    vbs::ScriptError error;
    EXPECT_FALSE(engine.call(u"Nope", {}, result, &error));
    EXPECT_EQ(error.number, 35);
    // Twice exists but gets no argument, which is reported as 450, distinct from the 35 for an
    // unknown name just above.
    EXPECT_FALSE(engine.call(u"Twice", {}, result, &error));
    EXPECT_EQ(error.number, 450);
}

TEST(Engine, ACompiledExpressionEvaluatesAgainstCurrentGlobals) {
    vbs::Engine engine;
    // Compiled before Price and Rate exist. The names are read at each evaluation, so one compiled
    // formula gives 100 * 1.5 = 150 and then, with Rate at 0, 100.
    auto formula = engine.compileExpression(u"Price * (1 + Rate)");
    ASSERT_TRUE(formula);
    Variant result;
    ASSERT_TRUE(engine.execute(u"Price = 100 : Rate = 0.5"));
    ASSERT_TRUE(engine.evaluate(*formula, result));
    EXPECT_EQ(result.toUtf8(), "150");
    ASSERT_TRUE(engine.execute(u"Rate = 0"));
    ASSERT_TRUE(engine.evaluate(*formula, result));
    EXPECT_EQ(result.toUtf8(), "100");
    vbs::ScriptError error;
    EXPECT_FALSE(engine.compileExpression(u"Price *", &error));
    EXPECT_TRUE(error.compile);
    auto statements = engine.compile(u"x = 1");
    EXPECT_FALSE(engine.evaluate(*statements, result)); // not an expression
}

TEST(Engine, LaterDefinitionsReplaceEarlierOnesForAllCallers) {
    vbs::Engine engine;
    ASSERT_TRUE(engine.execute(u"Function Rate : Rate = 1 : End Function"));
    ASSERT_TRUE(engine.execute(u"Function Total(n) : Total = n * Rate : End Function"));
    ASSERT_TRUE(engine.execute(u"Function Rate : Rate = 3 : End Function"));
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"Total(2)", result));
    // Total was compiled while Rate returned 1. Its call reaches the newest definition, so the
    // answer is 2 * 3 = 6 and not 2.
    EXPECT_EQ(result.toUtf8(), "6");
}

TEST(Engine, TheGlobalsAnswerAsOneDispatchObject) {
    vbs::Engine engine;
    ASSERT_TRUE(engine.execute(
        u"Dim counter\nFunction Cell(col, row) : Cell = col * 100 + row : End Function\n"
        u"Sub Main : counter = counter + 1 : End Sub"));
    com::ComPtr<IDispatch> globals = engine.globalDispatch();
    Variant args[] = {Variant(std::int32_t(3)), Variant(std::int32_t(7))};
    Variant result;
    ASSERT_EQ(com::InvokeByName(globals.get(), u"CELL", DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result.toUtf8(), "307");
    ASSERT_EQ(com::InvokeByName(globals.get(), u"main", DISPATCH_METHOD, {}, &result), S_OK);
    // Main is a Sub, so the result left by the previous call, 307, must be replaced with Empty.
    EXPECT_TRUE(result.isEmpty());
    ASSERT_EQ(com::InvokeByName(globals.get(), u"Counter", DISPATCH_PROPERTYGET, {}, &result),
              S_OK);
    EXPECT_EQ(result.toUtf8(), "1");
    Variant ten(std::int32_t(10));
    ASSERT_EQ(com::InvokeByName(globals.get(), u"counter", DISPATCH_PROPERTYPUT, std::span(&ten, 1),
                                nullptr),
              S_OK);
    ASSERT_TRUE(engine.evaluate(u"counter", result));
    EXPECT_EQ(result.toUtf8(), "10");
    EXPECT_EQ(com::InvokeByName(globals.get(), u"Nope", DISPATCH_METHOD, {}, &result),
              DISP_E_UNKNOWNNAME);
    // The name is found but the required arguments are absent. That is a script error raised by
    // the call, hence DISP_E_EXCEPTION rather than DISP_E_UNKNOWNNAME.
    EXPECT_EQ(com::InvokeByName(globals.get(), u"Cell", DISPATCH_METHOD, {}, &result),
              DISP_E_EXCEPTION);
}

TEST(Engine, ScriptObjectsAnswerTheHost) {
    vbs::Engine engine;
    ASSERT_TRUE(
        engine.execute(u"Dim Ended\nClass Pt\n Public X\n Private Hidden\n"
                       u" Public Default Function Sum(a) : Sum = X + a : End Function\n"
                       u" Private Sub Class_Terminate : Ended = Ended + 1 : End Sub\nEnd Class"));
    Variant object;
    ASSERT_TRUE(engine.evaluate(u"New Pt", object));
    ASSERT_EQ(object.vt, VT_DISPATCH);
    Variant five(std::int32_t(5));
    ASSERT_EQ(com::InvokeByName(object.pdispVal, u"x", DISPATCH_PROPERTYPUT, std::span(&five, 1),
                                nullptr),
              S_OK);
    Variant result;
    // DISPID_VALUE selects the member marked Default, here Sum. X was just set to 5 and the
    // argument is 5, so the result is 10.
    ASSERT_EQ(com::InvokeById(object.pdispVal, DISPID_VALUE, DISPATCH_METHOD, std::span(&five, 1),
                              &result),
              S_OK);
    EXPECT_EQ(result.toUtf8(), "10");
    // Private members look as if they did not exist to a caller outside the class.
    EXPECT_EQ(com::InvokeByName(object.pdispVal, u"Hidden", DISPATCH_PROPERTYGET, {}, &result),
              DISP_E_UNKNOWNNAME);
    // Drops the last reference to the object, so Class_Terminate runs here and Ended is already 1
    // when it is read next.
    object.clear();
    ASSERT_TRUE(engine.evaluate(u"Ended", result));
    EXPECT_EQ(result.toUtf8(), "1");
}

TEST(Engine, InterruptStopsARunawayLoopAndOnErrorCannotCatchIt) {
    vbs::Engine engine;
    // The script thread is busy in the endless loop, so the interrupt has to come from a second
    // thread. The delay gives the loop time to start.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.interrupt();
    });
    vbs::ScriptError error;
    // The outcome is stored and checked only after join(): a std::thread destroyed while still
    // joinable ends the process, and the thread uses `engine` by reference.
    bool ok = engine.execute(u"On Error Resume Next\nDo\n n = n + 1\nLoop", &error);
    stopper.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.interrupted);
    EXPECT_EQ(error.number, 18);
    EXPECT_TRUE(engine.execute(u"x = 1")); // the next run is not interrupted
}

TEST(Engine, DeepRecursionRunsOutOfStackSpaceCleanly) {
    vbs::Engine engine;
    vbs::ScriptError error;
    ASSERT_FALSE(engine.execute(u"Function R(n)\n R = R(n + 1)\nEnd Function\nR 0", &error));
    EXPECT_EQ(error.number, 28);
    Variant result;
    // The same engine must keep working after the overflow, and an ordinary depth of 1000 nested
    // calls must still fit.
    ASSERT_TRUE(engine.execute(u"Function Depth(n)\n If n = 0 Then Depth = 0 Else Depth = 1 + "
                               u"Depth(n - 1)\nEnd Function"));
    ASSERT_TRUE(engine.evaluate(u"Depth(1000)", result));
    EXPECT_EQ(result.toUtf8(), "1000");
}

TEST(Engine, LongChainsOfObjectsAreReleasedWithoutDeepRecursion) {
    vbs::Engine engine;
    // Each node holds the one created before it, so releasing the head frees 200000 nodes in turn.
    // Nested releases would need that many stack frames. n must be cleared first because it also
    // refers to the newest node. The counter shows that Class_Terminate ran once for each node.
    ASSERT_TRUE(
        engine.execute(u"Dim gone\nClass Node\n Public NextNode\n"
                       u" Private Sub Class_Terminate : gone = gone + 1 : End Sub\nEnd Class\n"
                       u"Set head = Nothing\nFor i = 1 To 200000\n Set n = New Node\n"
                       u" Set n.NextNode = head\n Set head = n\nNext\nSet n = Nothing\n"
                       u"Set head = Nothing"));
    Variant gone;
    ASSERT_TRUE(engine.evaluate(u"gone", gone));
    EXPECT_EQ(gone.toUtf8(), "200000");
}

TEST(Engine, HostileNestingIsACompileErrorNotACrash) {
    vbs::Engine engine;
    vbs::ScriptError error;
    // Unclosed parentheses, long operator chains, long member chains and nested blocks each make
    // the parser's work grow with the input. Each has to end in an ordinary compile error before
    // the stack runs out.
    std::u16string deep = u"x = " + std::u16string(100000, u'(') + u"1";
    EXPECT_FALSE(engine.execute(deep, &error));
    EXPECT_TRUE(error.compile);
    std::u16string chain = u"x = 1";
    for (int i = 0; i < 100000; ++i)
        chain += u" + 1";
    EXPECT_FALSE(engine.execute(chain, &error));
    EXPECT_TRUE(error.compile);
    std::u16string members = u"x = a";
    for (int i = 0; i < 100000; ++i)
        members += u".b";
    EXPECT_FALSE(engine.execute(members, &error));
    EXPECT_TRUE(error.compile);
    std::u16string ifs;
    for (int i = 0; i < 5000; ++i)
        ifs += u"If 1 Then\n";
    EXPECT_FALSE(engine.execute(ifs, &error));
    EXPECT_TRUE(error.compile);
}

TEST(Engine, MessageBoxesGoThroughTheContext) {
    vbs::Engine engine;
    std::u16string seen;
    // Replaces the real message box, so the test needs no user. The hook records what it was
    // given, where 4 is vbYesNo, and answers 6, which is vbYes, so the script's comparison is
    // True.
    engine.context().msgBox = [&](std::u16string_view prompt, std::int32_t buttons,
                                  std::u16string_view title) {
        seen = std::u16string(prompt) + u"/" + std::u16string(title) + u"/" +
               (buttons == 4 ? u"yesno" : u"other");
        return 6;
    };
    Variant result;
    ASSERT_TRUE(engine.evaluate(u"MsgBox(\"Save?\", vbYesNo, \"Kelvo\") = vbYes", result));
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(com::Utf16ToUtf8(seen), "Save?/Kelvo/yesno");
}

} // namespace

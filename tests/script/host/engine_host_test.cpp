// The engine host driven as the documents and the command window drive it: named items and
// their flags, errors reaching the owner callback with line, column and source text, run,
// pause and stop (also asked for from inside a callback or a host method), the error text,
// `$$TypeLib:` directives and the interrupt.
#include "host_fixture.h"

#include "script/automation/CJxCmdTarget.h"
#include "script/automation/kelvo_typelib.h"
#include "script/editor/CJxFormater.h"
#include "script/host/CJxVBScriptEngine.h"

#include "platform/com/class_registry.h"
#include "platform/com/typelib_builder.h"

#include <gtest/gtest.h>

namespace {

using com::ComPtr;
using com::Variant;
using hosttest::Boxes;
using hosttest::Item;
using hosttest::Owner;

constexpr std::uint32_t kVisible = vbs::SCRIPTITEM_ISVISIBLE;

struct EngineHost : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(engine.Create(nullptr, "Test", nullptr, false), S_OK);
        engine.SetCallback(&Owner::callback, &owner);
        item = com::make<Item>();
    }
    Variant eval(const std::string& expression) {
        Variant v;
        engine.ParseScriptText(com::Utf8ToUtf16(expression), nullptr, 0, 0,
                               vbs::SCRIPTTEXT_ISEXPRESSION, &v);
        return v;
    }
    CJxVBScriptEngine engine;
    Owner owner;
    ComPtr<Item> item;
};

TEST_F(EngineHost, NamedItemsAreFoundIgnoringCaseAndReplacedByLaterOnes) {
    ComPtr<Item> other = com::make<Item>();
    other->value = Variant(std::int32_t(2));
    item->value = Variant(std::int32_t(1));
    engine.AddNamedUnknown("Obj", item->identity(), kVisible, true, true);
    engine.AddNamedUnknown("OBJ", other->identity(), kVisible, true, true);
    std::vector<CJxNamedItem> items;
    engine.GetNamedItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_strName, "OBJ");
    EXPECT_EQ(items[0].m_pObject, other->identity());
    EXPECT_EQ(eval("obj.Value").lVal, 2);

    ComPtr<IUnknown> unknown;
    EXPECT_EQ(engine.GetItemInfo("oBj", vbs::SCRIPTINFO_IUNKNOWN, unknown.put(), nullptr), S_OK);
    EXPECT_TRUE(com::SameObject(unknown.get(), other->identity()));
    EXPECT_EQ(engine.GetItemInfo("Nobody", vbs::SCRIPTINFO_IUNKNOWN, unknown.put(), nullptr),
              E_UNEXPECTED);
    engine.AddNamedUnknown("Empty", nullptr, kVisible, false, false);
    EXPECT_EQ(engine.GetItemInfo("Empty", vbs::SCRIPTINFO_IUNKNOWN, unknown.put(), nullptr),
              E_FAIL);
    EXPECT_EQ(engine.GetItemInfo("Obj", vbs::SCRIPTINFO_IUNKNOWN, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(engine.GetItemInfo("Obj", vbs::SCRIPTINFO_ITYPEINFO, nullptr, nullptr), E_INVALIDARG);

    // A command target that is no automation object has no dispatch to lend.
    CCmdTarget plain;
    EXPECT_FALSE(engine.AddNamedCmdTarget("Plain", &plain, kVisible, true, false));
    items.clear();
    engine.GetNamedItems(items);
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(EngineHost, HeldReferencesFollowTheItemRecords) {
    const std::uint32_t before = item->refCount();
    engine.AddNamedUnknown("Held", item->identity(), kVisible, false, true);
    engine.AddNamedUnknown("Lent", item->identity(), kVisible, false, false);
    EXPECT_EQ(item->refCount(), before + 1);
    engine.RemoveAllNamedItems();
    EXPECT_EQ(item->refCount(), before);
}

TEST_F(EngineHost, ItemsAddedLaterReachTheEngineWhenReAdded) {
    engine.AddNamedUnknown("Obj", item->identity(), kVisible, false, true);
    item->value = Variant(std::int32_t(5));
    // Not yet known to the engine: the name is an empty variable.
    EXPECT_EQ(eval("IsEmpty(Obj)").boolVal, VARIANT_TRUE);
    ASSERT_EQ(engine.Recreate(), S_OK);
    ASSERT_EQ(engine.ParseText("x = Obj.Value", nullptr, nullptr, true), S_OK);
    ASSERT_EQ(engine.Start(false), S_OK);
    EXPECT_EQ(eval("x").lVal, 5);
}

TEST_F(EngineHost, ErrorsReachTheOwnerWithPositionAndText) {
    struct Case {
        const char* what;
        const char* code;
        bool start;
        int kind;
        int line;
        int column;
        const char* sourceLine;
    };
    const Case cases[] = {
        {"syntax error while parsing", "a = 1\r\nb = (2 +\r\n", false, 1, 1, 8, "b = (2 +"},
        {"run-time error in global code", "a = 1\r\nb = 1 / 0\r\n", true, 0, 1, 0, "b = 1 / 0"},
        {"error raised by a host object", "a = 1\r\n\r\nObj.Fail\r\n", true, 0, 2, 0, "Obj.Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(engine.Recreate(), S_OK);
        engine.AddNamedUnknown("Obj", item->identity(), kVisible, false, true);
        owner.errors.clear();
        HRESULT hr = engine.ParseText(c.code, nullptr, nullptr, true);
        if (c.start) {
            EXPECT_EQ(hr, S_OK);
            engine.Start(false);
        } else {
            EXPECT_TRUE(FAILED(hr));
        }
        ASSERT_EQ(owner.errors.size(), 1u);
        const CJxScriptError& e = owner.errors[0];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.line, c.line);
        if (c.kind == 1) {
            EXPECT_EQ(e.column, c.column);
        }
        EXPECT_EQ(e.sourceLine, c.sourceLine);
        EXPECT_FALSE(e.description.empty());
    }
}

TEST_F(EngineHost, ContinuePausesWhileAnsweringAndResumesEndStopsAndResets) {
    ASSERT_EQ(engine.ParseText("Sub Boom\r\n  x = 1 / 0\r\nEnd Sub\r\n", nullptr, nullptr, false),
              S_OK);
    ASSERT_EQ(engine.Start(false), S_OK);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_CONNECTED);

    int stateDuringError = -1;
    owner.onError = [&](const CJxScriptError&) { stateDuringError = engine.GetState(); };
    owner.states.clear();
    owner.answer = kScriptErrorContinue;
    EXPECT_TRUE(FAILED(engine.CallProcedure(u"Boom")));
    EXPECT_EQ(stateDuringError, SCRIPTSTATE_DISCONNECTED);
    EXPECT_EQ(owner.states, (std::vector<int>{SCRIPTSTATE_DISCONNECTED, SCRIPTSTATE_CONNECTED}));
    EXPECT_TRUE(owner.stops.empty());

    owner.answer = kScriptErrorEnd;
    owner.states.clear();
    EXPECT_TRUE(FAILED(engine.CallProcedure(u"Boom")));
    ASSERT_EQ(owner.stops.size(), 1u);
    EXPECT_EQ(owner.stops[0], owner.errors.back().description);
    // The stop takes effect when control leaves the script.
    EXPECT_EQ(owner.states, (std::vector<int>{SCRIPTSTATE_DISCONNECTED, SCRIPTSTATE_INITIALIZED}));
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_INITIALIZED);
    EXPECT_FALSE(engine.IsStopRequested());
}

TEST_F(EngineHost, PauseAndResumeOnlyFromTheirStates) {
    EXPECT_EQ(engine.Pause(), E_UNEXPECTED);
    EXPECT_EQ(engine.Resume(), E_UNEXPECTED);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_INITIALIZED);
    engine.Start(false);
    EXPECT_EQ(engine.Resume(), E_UNEXPECTED);
    EXPECT_EQ(engine.Pause(), S_OK);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_DISCONNECTED);
    EXPECT_EQ(engine.Resume(), S_OK);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_CONNECTED);
    engine.Close();
    EXPECT_EQ(engine.Start(false), E_UNEXPECTED);
    EXPECT_EQ(engine.AddEngineItem("X", kVisible), E_UNEXPECTED);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_UNINITIALIZED);
}

TEST_F(EngineHost, AHostMethodMayStopTheScriptThatCalledIt) {
    engine.AddNamedUnknown("Obj", item->identity(), kVisible, false, true);
    item->onTick = [&](int ticks) {
        if (ticks == 3) engine.Reset();
    };
    ASSERT_EQ(engine.ParseText("Do\r\n  Obj.Tick\r\nLoop\r\n", nullptr, nullptr, true), S_OK);
    engine.Start(false);
    EXPECT_EQ(item->ticks, 3);
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_INITIALIZED);
    EXPECT_TRUE(owner.errors.empty());
}

TEST_F(EngineHost, TheInterruptEndsARunningLoopAsARunTimeError) {
    engine.AddNamedUnknown("Obj", item->identity(), kVisible, false, true);
    item->onTick = [&](int ticks) {
        if (ticks == 5) engine.InterruptScript(0);
    };
    ASSERT_EQ(engine.ParseText("Sub Spin\r\n  Do\r\n    Obj.Tick\r\n  Loop\r\nEnd Sub\r\n", nullptr,
                               nullptr, true),
              S_OK);
    engine.Start(false);
    EXPECT_TRUE(FAILED(engine.CallProcedure(u"Spin")));
    EXPECT_EQ(item->ticks, 5);
    ASSERT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(owner.errors[0].kind, 0);
    // The engine goes on working.
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_CONNECTED);
    EXPECT_EQ(eval("1 + 1").lVal, 2);

    // Debug asks for the same interrupt; it must not end the next run as well.
    owner.errors.clear();
    owner.answer = kScriptErrorDebug;
    ASSERT_EQ(engine.ParseText("Sub Boom2\r\n  x = 1 / 0\r\nEnd Sub\r\n", nullptr, nullptr, false),
              S_OK);
    EXPECT_TRUE(FAILED(engine.CallProcedure(u"Boom2")));
    EXPECT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(eval("2 + 2").lVal, 4);
    EXPECT_EQ(owner.errors.size(), 1u);
}

TEST_F(EngineHost, ErrorTextTable) {
    struct Case {
        int line, column;
        const char* source;
        const char* description;
        const char* text;
    };
    // The engine's positions count from 0, the text's (as the editor shows lines) from 1.
    const Case cases[] = {
        {3, 7, "", "D", "Line 4, Column 8\n\nDescription: D"},
        {0, 0, "x = (", "", "Line 1, Column 1\n\nSource line: x = ("},
        {12, 4, "a", "b", "Line 13, Column 5\n\nSource line: a\nDescription: b"},
    };
    for (const Case& c : cases) {
        CJxScriptError e;
        e.line = c.line;
        e.column = c.column;
        e.sourceLine = c.source;
        e.description = c.description;
        EXPECT_EQ(engine.FormatErrorText(e), c.text);
    }
}

TEST_F(EngineHost, WithoutACallbackTheErrorDialogAnswers) {
    engine.SetCallback(nullptr, nullptr);
    std::vector<std::pair<int, bool>> shown;
    CJxEngine::ErrorDialogFunction previous = CJxEngine::SetErrorDialog(
        [&](CJxEngine&, const CJxScriptError& e, bool noDebugger, QWidget*) {
            shown.emplace_back(e.kind, noDebugger);
            return kScriptErrorEnd;
        });
    EXPECT_TRUE(FAILED(engine.ParseText("x = (", nullptr, nullptr, false)));
    engine.Start(false);
    engine.ParseText("y = 1 / 0", nullptr, nullptr, false);
    CJxEngine::SetErrorDialog(previous);
    // Syntax then run time; there is never a debugger.
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{1, true}, {1, true}}));

    // The fallback box: End for a syntax error without asking.
    Boxes boxes;
    EXPECT_TRUE(FAILED(engine.ParseText("z = (", nullptr, nullptr, false)));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind("Syntax Error\n\nLine 1, Column", 0), 0u);
}

// ---- $$TypeLib: directives ----------------------------------------------------------------------

constexpr GUID kLibA{0x3C0A0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}};
constexpr GUID kLibB{0x3C0A0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kClassA{0x3C0A0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 3}};

void registerLibrary(const GUID& libid, std::uint16_t major, std::uint16_t minor,
                     const char* constant, std::int32_t value) {
    com::LibraryDescription lib;
    lib.libid = libid;
    lib.name = "Lib";
    lib.major = major;
    lib.minor = minor;
    com::TypeDescription e;
    e.kind = TKIND_ENUM;
    e.name = "Consts";
    e.constants.push_back({constant, Variant(value), {}});
    lib.types.push_back(e);
    ComPtr<ITypeLib> built;
    ASSERT_EQ(com::BuildTypeLib(lib, built.put()), S_OK);
    ASSERT_EQ(com::RegisterTypeLibrary(built.get()), S_OK);
}

struct TypeLibDirective : EngineHost {
    static void SetUpTestSuite() {
        registerLibrary(kLibA, 1, 0, "kAlpha", 11);
        registerLibrary(kLibB, 2, 1, "kBeta", 22);
        com::ClassRegistration r{};
        r.clsid = kClassA;
        r.progId = "HostTest.Alpha.1";
        r.versionIndependentProgId = "HostTest.Alpha";
        r.libid = kLibA;
        r.create = [](REFIID, void**) { return E_NOTIMPL; };
        ASSERT_EQ(com::RegisterClassObject(r), S_OK);
    }
};

TEST_F(TypeLibDirective, TheFirstLibraryTakenEndsTheSearch) {
    const std::string libB = com::GuidToString(kLibB);
    struct Case {
        const char* what;
        std::string text;
        bool alpha, beta;
        std::size_t messages;
    };
    const Case cases[] = {
        {"a ProgID", "'$$TypeLib: HostTest.Alpha\r\n", true, false, 0},
        {"a braced CLSID", "'$$TypeLib:" + com::GuidToString(kClassA) + "\n", true, false, 0},
        {"a LIBID with version 2.1", "'$$TypeLib: " + libB + ":2.1\r\n", false, true, 0},
        {"a LIBID whose version is not registered", "'$$TypeLib: " + libB + ":3\r\n", false, false,
         1},
        {"two valid directives add only the first",
         "'$$TypeLib: HostTest.Alpha\r\n'$$TypeLib: " + libB + ":2.1\r\n", true, false, 0},
        {"a failed name, then a valid one",
         "'$$TypeLib: No.Such.Class\r\n'$$TypeLib:\t" + libB + ":2.1 \r\n", false, true, 1},
        {"a name that ends the text", "'$$TypeLib: HostTest.Alpha", false, false, 1},
        {"the keyword compares case-sensitively", "'$$typelib: HostTest.Alpha\r\n", false, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(engine.Recreate(), S_OK);
        Boxes boxes;
        CJxEngine::AddTypeLibDirective(&engine, c.text.c_str(), kTypeLibKeyword);
        EXPECT_EQ(eval("kAlpha").vt == VT_I4, c.alpha);
        EXPECT_EQ(eval("kBeta").vt == VT_I4, c.beta);
        ASSERT_EQ(boxes.texts.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(boxes.texts[0].rfind("Can not add type library for object ", 0), 0u);
        }
    }
    Boxes boxes;
    CJxEngine::AddTypeLibDirective(nullptr, "'$$TypeLib: x\r\n", kTypeLibKeyword);
    CJxEngine::AddTypeLibDirective(&engine, nullptr, kTypeLibKeyword);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(TypeLibDirective, ClassLookupGivesTheRegisteredLibrary) {
    GUID libid{};
    std::uint16_t major = 0, minor = 9;
    EXPECT_TRUE(CJxEngine::GetTypeLibOfClass("HostTest.Alpha.1", &libid, &major, &minor));
    EXPECT_EQ(libid, kLibA);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_FALSE(CJxEngine::GetTypeLibOfClass("HostTest.Nothing", &libid, &major, &minor));
}

TEST(EngineCreation, ByNameAndByClass) {
    CJxEngine engine;
    EXPECT_EQ(engine.CreateScriptEngine("VBScript", nullptr, nullptr, nullptr, false), S_OK);
    EXPECT_TRUE(engine.IsCreated());
    EXPECT_EQ(engine.GetShortName(), "Untitled");
    EXPECT_EQ(engine.GetState(), SCRIPTSTATE_INITIALIZED);
    EXPECT_EQ(engine.CreateScriptEngine("JScript", nullptr, nullptr, nullptr, false),
              CO_E_CLASSSTRING);
    EXPECT_TRUE(engine.IsCreated()); // a failed lookup leaves the engine there was
    EXPECT_EQ(engine.CreateScriptEngine(com::GuidToString(CLSID_VBScript).c_str(), nullptr, "A",
                                        nullptr, false),
              S_OK);
    EXPECT_EQ(engine.CreateScriptEngine("{00000000-0000-0000-0000-000000000001}", nullptr, nullptr,
                                        nullptr, false),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(engine.IsCreated());
    // The base class knows no language of its own.
    EXPECT_EQ(engine.Create(nullptr, nullptr, nullptr, false), E_FAIL);
    EXPECT_EQ(engine.GetFormatter(), nullptr);

    // The VBScript host brings its formatter (case-insensitive names) and text parser.
    CJxVBScriptEngine vbs;
    ASSERT_NE(vbs.GetFormatter(), nullptr);
    EXPECT_FALSE(vbs.IsCaseSensitive());
    EXPECT_EQ(vbs.GetFormatter()->GetLineComment(), std::string("'"));
    ASSERT_NE(vbs.GetTextParser(), nullptr);
    EXPECT_EQ(vbs.GetTextParser()->GetFooterText(true), "End Function");
}

} // namespace

namespace {

// The Application object's events reach App_Event procedures of a script that has App as a
// visible event source; without the source flag nothing is connected.
class EventApp : public CJxAutomationObject<EventApp> {
public:
    EventApp() { SetAutomationIIDs(&IID_IKelvoApp, &IID_IKelvoAppEvents); }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = CLSID_Application;
        return S_OK;
    }
    static const com::DispatchTable<EventApp>& dispatchTable() {
        static const com::DispatchTable<EventApp> table;
        return table;
    }
};

TEST(EngineHostEvents, ASourceItemBindsItsEventProcedures) {
    struct Case {
        std::uint32_t flags;
        int connections;
        const char* log;
    };
    const Case cases[] = {
        {vbs::SCRIPTITEM_ISVISIBLE | vbs::SCRIPTITEM_ISSOURCE, 1, "TL"},
        {vbs::SCRIPTITEM_ISVISIBLE, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CJxVBScriptEngine engine;
        ASSERT_EQ(engine.Create(nullptr, "Events", nullptr, false), S_OK);
        ComPtr<EventApp> app = com::make<EventApp>();
        ComPtr<Item> log = com::make<Item>();
        log->value = Variant(u"");
        engine.AddNamedCmdTarget("App", app.get(), c.flags, false, false);
        engine.AddNamedUnknown("Log", log->identity(), kVisible, false, true);
        ASSERT_EQ(engine.ParseText("Sub App_Timer\r\n  Log.Value = Log.Value & \"T\"\r\nEnd Sub\r\n"
                                   "Sub App_Load\r\n  Log.Value = Log.Value & \"L\"\r\nEnd Sub\r\n",
                                   nullptr, nullptr, true),
                  S_OK);
        ASSERT_EQ(engine.Start(false), S_OK);
        EXPECT_EQ(int(app->EventConnectionPoint().connectionCount()), c.connections);
        EXPECT_EQ(app->FireEvent(2), S_OK);
        EXPECT_EQ(app->FireEvent(1), S_OK); // Exit: no procedure, skipped
        EXPECT_EQ(app->FireEvent(3), S_OK);
        EXPECT_EQ(com::Utf16ToUtf8(log->value.bstrView()), c.log);
        // A paused script hears nothing.
        engine.Pause();
        app->FireEvent(2);
        EXPECT_EQ(com::Utf16ToUtf8(log->value.bstrView()), c.log);
        engine.Close();
        EXPECT_EQ(app->EventConnectionPoint().connectionCount(), 0u);
    }
}

} // namespace

namespace {

TEST_F(EngineHost, RequestsMadeFromInsideTheOwnerCallback) {
    // Run, pause and stop asked for by the owner while the engine is telling it something.
    struct Case {
        const char* what;
        std::function<void(CJxEngine&)> onError;
        int answer;
        int state;
    };
    const Case cases[] = {
        {"stop: reset while answering, no further action", [](CJxEngine& e) { e.Reset(); },
         kScriptErrorNoAction, SCRIPTSTATE_INITIALIZED},
        {"pause while answering, then End", [](CJxEngine& e) { e.Pause(); }, kScriptErrorEnd,
         SCRIPTSTATE_INITIALIZED},
        {"run again: reconnect while answering Continue", [](CJxEngine& e) { e.Resume(); },
         kScriptErrorContinue, SCRIPTSTATE_CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(engine.Recreate(), S_OK);
        ASSERT_EQ(
            engine.ParseText("Sub Boom\r\n  x = 1 / 0\r\nEnd Sub\r\n", nullptr, nullptr, false),
            S_OK);
        ASSERT_EQ(engine.Start(false), S_OK);
        owner.onError = [&](const CJxScriptError&) { c.onError(engine); };
        owner.answer = c.answer;
        EXPECT_TRUE(FAILED(engine.CallProcedure(u"Boom")));
        EXPECT_EQ(engine.GetState(), c.state);
        // The engine answers the next request normally.
        owner.onError = nullptr;
        EXPECT_EQ(eval("3 * 3").lVal, 9);
    }
    // A state change reported to the owner may itself lead to another.
    ASSERT_EQ(engine.Recreate(), S_OK);
    bool paused = false;
    engine.SetCallback(
        [](int code, void* context, std::intptr_t arg) {
            auto* e = static_cast<CJxEngine*>(context);
            if (code == kEngineStateChanged && arg == SCRIPTSTATE_CONNECTED) e->Pause();
            return 0;
        },
        &engine);
    EXPECT_EQ(engine.Start(false), S_OK);
    paused = engine.GetState() == SCRIPTSTATE_DISCONNECTED;
    EXPECT_TRUE(paused);
}

TEST_F(EngineHost, TextAttributesComeFromTheLanguagesFormatter) {
    std::vector<std::uint16_t> classes;
    EXPECT_FALSE(engine.GetTextAttributes("", classes));
    ASSERT_TRUE(engine.GetTextAttributes("If x Then ' c", classes));
    ASSERT_EQ(classes.size(), 13u);
    EXPECT_EQ(classes[0], 0x1);  // keyword
    EXPECT_EQ(classes[12], 0x2); // comment
    engine.Close();
    EXPECT_FALSE(engine.GetTextAttributes("If", classes));
}

} // namespace

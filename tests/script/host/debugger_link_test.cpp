// The debugger link without a debugger (what this platform has), and the engine host's debug
// document and debug error path against a stand-in debugger registered for the test: every
// parsed block keeps its true offset in the document, and after one error answered on the debug
// path a later error is still answered.
#include "host_fixture.h"

#include "script/host/CJxVBScriptEngine.h"

#include "platform/com/class_registry.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using com::ComPtr;
using hosttest::Owner;

TEST(DebuggerLink, WithoutADebuggerEverythingAnswersUnexpected) {
    CJxDebugApplication link;
    EXPECT_FALSE(link.IsAvailable());
    EXPECT_EQ(link.DebugOutput("x"), E_UNEXPECTED);
    EXPECT_EQ(link.CauseBreak(), E_UNEXPECTED);
    EXPECT_EQ(link.StartDebugSession(), E_UNEXPECTED);
    ComPtr<IDebugDocumentHelper> helper;
    EXPECT_EQ(link.CreateDebugDocumentHelper(helper.put()), E_UNEXPECTED);
    ComPtr<IDebugApplicationNode> node;
    EXPECT_EQ(link.GetRootNode(node.put()), E_UNEXPECTED);
    // No debug manager is registered on this platform: Init fails and the link stays off.
    EXPECT_EQ(link.Init("Kelvo"), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(link.IsAvailable());
    EXPECT_EQ(link.CauseBreak(), E_UNEXPECTED);
}

TEST(DebuggerLink, TheErrorDialogIsToldThereIsNoDebugger) {
    CJxDebugApplication link;
    link.Init("Kelvo");
    CJxVBScriptEngine engine;
    // The engine works; only its debug document is missing.
    ASSERT_EQ(engine.Create(&link, "Doc", nullptr, true), S_FALSE);
    EXPECT_FALSE(engine.HasDebugDocument());
    std::vector<bool> noDebugger;
    auto previous =
        CJxEngine::SetErrorDialog([&](CJxEngine&, const CJxScriptError&, bool no, QWidget*) {
            noDebugger.push_back(no);
            return kScriptErrorEnd;
        });
    engine.ParseText("x = (", nullptr, nullptr, false);
    CJxEngine::SetErrorDialog(previous);
    EXPECT_EQ(noDebugger, std::vector<bool>{true});
    ComPtr<IDebugApplication> app;
    EXPECT_EQ(engine.GetApplication(app.put()), E_UNEXPECTED);
    ComPtr<IDebugDocumentContext> context;
    EXPECT_EQ(engine.GetDocumentContextFromPosition(0, 0, 1, context.put()), E_UNEXPECTED);
}

// ---- a stand-in debugger ------------------------------------------------------------------

struct Recorder {
    std::u16string text;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> blocks; // cookie: start, count
    std::vector<std::u16string> names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contexts;
};
Recorder* g_recorder = nullptr;

class FakeContext : public com::ComObject<IDebugDocumentContext> {};

class FakeDocument : public com::ComObject<IDebugDocumentHelper> {
public:
    HRESULT Init(IDebugApplication*, const char16_t* shortName, const char16_t*,
                 std::uint32_t) override {
        g_recorder->names.push_back(shortName);
        return S_OK;
    }
    HRESULT Attach(IDebugDocumentHelper*) override { return S_OK; }
    HRESULT Detach() override { return S_OK; }
    HRESULT AddUnicodeText(const char16_t* text) override {
        g_recorder->text += text;
        return S_OK;
    }
    HRESULT SetShortName(const char16_t* name) override {
        g_recorder->names.push_back(name);
        return S_OK;
    }
    HRESULT DefineScriptBlock(std::uint32_t offset, std::uint32_t count, IUnknown*, bool,
                              std::uint32_t* cookie) override {
        *cookie = std::uint32_t(g_recorder->blocks.size() + 100);
        g_recorder->blocks[*cookie] = {offset, count};
        return S_OK;
    }
    HRESULT GetScriptBlockInfo(std::uint32_t cookie, IUnknown** engine, std::uint32_t* start,
                               std::uint32_t* count) override {
        if (engine) *engine = nullptr;
        auto it = g_recorder->blocks.find(cookie);
        if (it == g_recorder->blocks.end()) return E_INVALIDARG;
        *start = it->second.first;
        *count = it->second.second;
        return S_OK;
    }
    HRESULT CreateDebugDocumentContext(std::uint32_t start, std::uint32_t count,
                                       IDebugDocumentContext** context) override {
        g_recorder->contexts.emplace_back(start, count);
        *context = com::make<FakeContext>().detach();
        return S_OK;
    }
};

class FakeApplication : public com::ComObject<IDebugApplication> {
public:
    HRESULT SetName(const char16_t*) override { return S_OK; }
    HRESULT DebugOutput(const char16_t*) override { return S_OK; }
    HRESULT CauseBreak() override { return S_OK; }
    HRESULT StartDebugSession() override { return S_OK; }
    HRESULT GetRootNode(IDebugApplicationNode** node) override {
        *node = nullptr;
        return E_NOTIMPL;
    }
};

class FakeManager : public com::ComObject<IProcessDebugManager> {
public:
    HRESULT GetDefaultApplication(IDebugApplication** app) override {
        *app = com::make<FakeApplication>().detach();
        return S_OK;
    }
    HRESULT CreateDebugDocumentHelper(IUnknown*, IDebugDocumentHelper** helper) override {
        *helper = com::make<FakeDocument>().detach();
        return S_OK;
    }
};

struct WithDebugger : ::testing::Test {
    void SetUp() override {
        g_recorder = &recorder;
        com::ClassRegistration r{};
        r.clsid = CLSID_ProcessDebugManager;
        r.create = [](REFIID riid, void** ppv) {
            return com::make<FakeManager>()->QueryInterface(riid, ppv);
        };
        ASSERT_EQ(com::RegisterClassObject(r), S_OK);
        ASSERT_EQ(link.Init("Kelvo"), S_OK);
        ASSERT_EQ(engine.Create(&link, "Doc", "Long Doc", true), S_OK);
        engine.SetCallback(&Owner::callback, &owner);
    }
    void TearDown() override {
        engine.Close();
        link.Close();
        com::RevokeClassObject(CLSID_ProcessDebugManager);
        g_recorder = nullptr;
    }
    Recorder recorder;
    CJxDebugApplication link;
    CJxVBScriptEngine engine;
    Owner owner;
};

TEST_F(WithDebugger, EveryParsedBlockKeepsItsTrueOffset) {
    ASSERT_TRUE(engine.HasDebugDocument());
    std::uint32_t first = 0, second = 0, third = 0;
    engine.ParseText("a = 1\r\n", nullptr, &first, false);
    engine.ParseText("b = 22\r\n", nullptr, &second, false);
    engine.ParseText("c = 333\r\n", nullptr, &third, false);
    EXPECT_EQ(recorder.text, u"a = 1\r\nb = 22\r\nc = 333\r\n");
    EXPECT_EQ(recorder.blocks.at(first), std::make_pair(0u, 7u));
    EXPECT_EQ(recorder.blocks.at(second), std::make_pair(7u, 8u));
    EXPECT_EQ(recorder.blocks.at(third), std::make_pair(15u, 9u));
    // A position within a block is one within the document's text.
    ComPtr<IDebugDocumentContext> context;
    EXPECT_EQ(engine.GetDocumentContextFromPosition(third, 4, 3, context.put()), S_OK);
    EXPECT_EQ(recorder.contexts.back(), std::make_pair(19u, 3u));
    EXPECT_EQ(recorder.text.substr(19, 3), u"333");
    // A new engine starts a new document.
    engine.Recreate();
    engine.ParseText("d = 4\r\n", nullptr, &first, false);
    EXPECT_EQ(recorder.blocks.at(first).first, 0u);
    EXPECT_EQ(recorder.names, (std::vector<std::u16string>{u"Doc", u"Doc"}));
}

TEST_F(WithDebugger, AfterAnErrorAnsweredOnTheDebugPathLaterErrorsAreStillAnswered) {
    // Two errors inside one entry into the script: a host method the script calls runs two
    // failing procedures in turn.
    ComPtr<hosttest::Item> item = com::make<hosttest::Item>();
    item->onTick = [&](int) {
        engine.CallProcedure(u"DivideByZero");
        engine.CallProcedure(u"TypeMismatch");
    };
    engine.AddNamedUnknown("Obj", item->identity(), vbs::SCRIPTITEM_ISVISIBLE, true, true);
    ASSERT_EQ(engine.ParseText("Sub DivideByZero\r\n  x = 1 / 0\r\nEnd Sub\r\n"
                               "Sub TypeMismatch\r\n  y = CInt(\"z\")\r\nEnd Sub\r\n"
                               "Sub Outer\r\n  Obj.Tick\r\nEnd Sub\r\n",
                               nullptr, nullptr, false),
              S_OK);
    engine.Start(false);
    owner.answer = kScriptErrorContinue;
    EXPECT_EQ(engine.CallProcedure(u"Outer"), S_OK);
    ASSERT_EQ(owner.errors.size(), 2u);
    EXPECT_EQ(owner.errors[0].line, 1);
    EXPECT_EQ(owner.errors[1].line, 4);
    EXPECT_NE(owner.errors[0].description, owner.errors[1].description);

    // With a debugger the dialog is told Debug can be offered.
    owner.answer = 0;
    std::vector<bool> noDebugger;
    auto previous =
        CJxEngine::SetErrorDialog([&](CJxEngine&, const CJxScriptError&, bool no, QWidget*) {
            noDebugger.push_back(no);
            return kScriptErrorContinue;
        });
    engine.CallProcedure(u"DivideByZero");
    CJxEngine::SetErrorDialog(previous);
    EXPECT_EQ(noDebugger, std::vector<bool>{false});
}

} // namespace

// The automation base: class information from the program's library, the one event connection
// point (with and without an event interface), firing to sinks (skipping those without a
// handler, stopping at a failure), names by table for locale 0 and by library otherwise, and
// command routing to the hooks.
#include "script/automation/CJxCmdTarget.h"
#include "script/automation/kelvo_typelib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using com::ComPtr;
using com::Variant;

// A Log-like object: its table names members 2-4 differently from the library.
class TestLog : public CJxAutomationObject<TestLog> {
public:
    TestLog() { SetAutomationIIDs(&IID_IKelvoLog, &GUID_NULL); }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = CLSID_Log;
        return S_OK;
    }
    bool OnCommand(unsigned id) override {
        commands.push_back(id);
        return id == 100;
    }
    static const com::DispatchTable<TestLog>& dispatchTable() {
        static const auto table = [] {
            com::DispatchTable<TestLog> t;
            t.property(
                "TextColor", 2, VT_I4,
                [](TestLog& self, com::Args&, Variant& r) { r = Variant(self.color); },
                [](TestLog& self, com::Args& a) { self.color = a.value().lVal; });
            return t;
        }();
        return table;
    }
    std::int32_t color = 7;
    std::vector<unsigned> commands;
};

// An Application-like event source.
class TestApp : public CJxAutomationObject<TestApp> {
public:
    TestApp() { SetAutomationIIDs(&IID_IKelvoApp, &IID_IKelvoAppEvents); }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = CLSID_Application;
        return S_OK;
    }
    void OnAdvise(bool advise) override { advises.push_back(advise); }
    static const com::DispatchTable<TestApp>& dispatchTable() {
        static const com::DispatchTable<TestApp> table;
        return table;
    }
    std::vector<bool> advises;
};

// A sink that records the events it gets and answers each with a set result.
class Sink : public com::ComObject<IDispatch> {
public:
    Sink(std::vector<std::string>& log, std::string name, HRESULT answer)
        : log_(log), name_(std::move(name)), answer_(answer) {}
    HRESULT GetTypeInfoCount(std::uint32_t* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        log_.push_back(name_ + ":" + std::to_string(id));
        return answer_;
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    HRESULT answer_;
};

ComPtr<IConnectionPoint> pointOf(IDispatch* object, const IID& iid) {
    ComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IConnectionPointContainer::iid, container.put_void());
    ComPtr<IConnectionPoint> point;
    if (container) container->FindConnectionPoint(iid, point.put());
    return point;
}

TEST(AutomationBase, ClassInfoNamesTheCoclassAndItsDefaultSource) {
    ComPtr<TestApp> app = com::make<TestApp>();
    ComPtr<IProvideClassInfo2> info = ComPtr<IDispatch>(app.get()).as<IProvideClassInfo2>();
    ASSERT_TRUE(info);
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(info->GetClassInfo(coclass.put()), S_OK);
    TYPEATTR* attr = nullptr;
    coclass->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, CLSID_Application);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    ComPtr<ITypeInfo> source;
    ASSERT_EQ(com::DefaultSourceInterface(coclass.get(), source.put()), S_OK);
    source->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, IID_IKelvoAppEvents);

    GUID guid{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
    EXPECT_EQ(guid, IID_IKelvoAppEvents);
    EXPECT_EQ(info->GetGUID(2, &guid), E_INVALIDARG);
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_EQ(info->GetClassInfo(nullptr), E_POINTER);
    // The dispatch IID is answered with the object's IDispatch.
    ComPtr<IUnknown> asApp;
    EXPECT_EQ(app->QueryInterface(IID_IKelvoApp, asApp.put_void()), S_OK);
}

TEST(AutomationBase, AnObjectWithoutEventsStillListsOnePointWithTheNullGuid) {
    ComPtr<TestLog> log = com::make<TestLog>();
    EXPECT_FALSE(pointOf(log.get(), IID_IKelvoAppEvents));
    EXPECT_FALSE(pointOf(log.get(), IID_IDispatch));
    EXPECT_TRUE(pointOf(log.get(), GUID_NULL));

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(log->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* found[2] = {};
    std::uint32_t fetched = 0;
    points->Next(2, found, &fetched);
    ASSERT_EQ(fetched, 1u);
    IID iid{};
    found[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, GUID_NULL);
    found[0]->Release();

    GUID guid = IID_IKelvoApp;
    EXPECT_EQ(log->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);
}

TEST(AutomationBase, AnObjectWithoutCoclassHasNoClassInfo) {
    class Bare : public CJxAutomationObject<Bare> {
    public:
        Bare() { SetAutomationIIDs(&IID_IKelvoLog, &GUID_NULL); }
        static const com::DispatchTable<Bare>& dispatchTable() {
            static const com::DispatchTable<Bare> table;
            return table;
        }
    };
    ComPtr<Bare> bare = com::make<Bare>();
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(bare->GetClassInfo(info.put()), TYPE_E_ELEMENTNOTFOUND);
    CLSID clsid = CLSID_Log;
    EXPECT_EQ(bare->GetClassID(&clsid), E_NOTIMPL);
    EXPECT_EQ(clsid, GUID_NULL);
}

TEST(AutomationBase, FiringSkipsSinksWithoutHandlersAndStopsAtAFailure) {
    struct Case {
        const char* what;
        std::vector<HRESULT> answers;
        HRESULT expected;
        std::vector<std::string> called;
    };
    const Case cases[] = {
        {"both called in connection order", {S_OK, S_OK}, S_OK, {"s0:2", "s1:2"}},
        {"unknown name skipped", {DISP_E_UNKNOWNNAME, S_OK}, S_OK, {"s0:2", "s1:2"}},
        {"member not found skipped", {DISP_E_MEMBERNOTFOUND, S_OK}, S_OK, {"s0:2", "s1:2"}},
        {"a failure stops the firing", {E_FAIL, S_OK}, E_FAIL, {"s0:2"}},
        {"an exception stops it too", {DISP_E_EXCEPTION, S_OK}, DISP_E_EXCEPTION, {"s0:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<TestApp> app = com::make<TestApp>();
        ComPtr<IConnectionPoint> point = pointOf(app.get(), IID_IKelvoAppEvents);
        ASSERT_TRUE(point);
        std::vector<std::string> log;
        std::vector<std::uint32_t> cookies;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            ComPtr<Sink> sink = com::make<Sink>(log, "s" + std::to_string(i), c.answers[i]);
            std::uint32_t cookie = 0;
            ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
            cookies.push_back(cookie);
        }
        EXPECT_EQ(app->FireEvent(2), c.expected);
        EXPECT_EQ(log, c.called);
        // Without passing errors on, every sink is called and the firing succeeds.
        app->m_bThrowEventErrors = false;
        log.clear();
        EXPECT_EQ(app->FireEvent(2), S_OK);
        EXPECT_EQ(log.size(), c.answers.size());
        for (std::uint32_t cookie : cookies)
            point->Unadvise(cookie);
        std::vector<bool> advises(c.answers.size(), true);
        advises.resize(2 * c.answers.size(), false);
        EXPECT_EQ(app->advises, advises);
    }
}

TEST(AutomationBase, EventMapDepthGoesIntoTheHighWord) {
    ComPtr<TestApp> app = com::make<TestApp>();
    std::vector<std::string> log;
    ComPtr<IConnectionPoint> point = pointOf(app.get(), IID_IKelvoAppEvents);
    ComPtr<Sink> sink = com::make<Sink>(log, "s", S_OK);
    std::uint32_t cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    EXPECT_EQ(app->FireEventV(1, {}, app->GetEventMap()), S_OK);
    EXPECT_EQ(app->FireEventV(3, {}), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"s:1", "s:3"}));
    point->Unadvise(cookie);
}

TEST(AutomationBase, LocaleZeroBindsTableNamesOtherLocalesLibraryNames) {
    ComPtr<TestLog> log = com::make<TestLog>();
    struct Case {
        const char16_t* name;
        LCID lcid;
        HRESULT hr;
        DISPID id;
    };
    const Case cases[] = {
        {u"TextColor", 0, S_OK, 2},
        {u"textcolor", 0, S_OK, 2},
        {u"rgbTextColor", 0, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {u"rgbTextColor", 0x0409, S_OK, 2},
        {u"TextColor", 0x0409, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {u"bTimeStamp", 0x0409, S_OK, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = 99;
        EXPECT_EQ(log->GetIDsOfNames(IID_NULL, names, 1, c.lcid, &id), c.hr);
        EXPECT_EQ(id, c.id);
    }
    // Both bindings reach the same member.
    Variant value;
    EXPECT_EQ(com::InvokeById(log.get(), 2, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    EXPECT_EQ(value.lVal, 7);
    std::uint32_t count = 0;
    log->GetTypeInfoCount(&count);
    EXPECT_EQ(count, 1u);
}

TEST(AutomationBase, CommandsReachTheHookFirst) {
    ComPtr<TestLog> log = com::make<TestLog>();
    EXPECT_TRUE(log->RouteCommand(100));
    EXPECT_FALSE(log->RouteCommand(101));
    EXPECT_EQ(log->commands, (std::vector<unsigned>{100, 101}));
    // Asking only whether a handler exists does not call the hook.
    CmdHandlerInfo info;
    EXPECT_FALSE(log->OnCmdMsg(100, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(log->commands.size(), 2u);
}

TEST(AutomationBase, ADisconnectedObjectRefusesEveryCall) {
    ComPtr<TestLog> log = com::make<TestLog>();
    log->Disconnect();
    Variant value;
    EXPECT_EQ(com::InvokeById(log.get(), 2, DISPATCH_PROPERTYGET, {}, &value), RPC_E_DISCONNECTED);
    EXPECT_EQ(com::ImplementationOf<TestLog>(log->identity()), nullptr);
}

} // namespace

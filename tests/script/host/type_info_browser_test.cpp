// The type-information browser over a library made for the test and over the program's own:
// default interfaces (a vtable default does not count), events (underscore names listed),
// methods (underscore and restricted ones not), retval results of vtable methods, property
// flags, enumeration constants on request, name filters, member result types and help.
#include "script/host/CJxTypeInfo.h"

#include "script/automation/CJxCmdTarget.h"
#include "script/automation/kelvo_typelib.h"

#include "platform/com/typelib_builder.h"

#include <gtest/gtest.h>

namespace {

using com::ComPtr;
using com::MemberDescription;
using com::ParamDescription;
using com::Variant;

constexpr GUID kLib{0x5B0A0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}};
constexpr IID kIThing{0x5B0A0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 2}};
constexpr IID kIThingEvents{0x5B0A0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 3}};
constexpr IID kIVtable{0x5B0A0004, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 4}};
constexpr CLSID kThing{0x5B0A0005, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 5}};
constexpr CLSID kVtThing{0x5B0A0006, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 6}};
constexpr GUID kModes{0x5B0A0007, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 7}};

MemberDescription member(std::string name, MEMBERID id, INVOKEKIND kind,
                         std::vector<ParamDescription> params = {}, VARTYPE returns = VT_EMPTY,
                         std::string returnsType = {}, std::uint16_t flags = 0) {
    MemberDescription m;
    m.name = std::move(name);
    m.id = id;
    m.kind = kind;
    m.params = std::move(params);
    m.returns = returns;
    m.returnsType = std::move(returnsType);
    m.flags = flags;
    return m;
}

ComPtr<ITypeLib> library() {
    com::LibraryDescription lib;
    lib.libid = kLib;
    lib.name = "BrowserTest";
    lib.helpFile = "browser.hlp";

    com::TypeDescription modes;
    modes.kind = TKIND_ENUM;
    modes.guid = kModes;
    modes.name = "Modes";
    modes.constants = {{"mFirst", Variant(std::int16_t(1)), {}},
                       {"mSecond", Variant(std::int16_t(2)), {}}};
    lib.types.push_back(modes);

    com::TypeDescription thing;
    thing.guid = kIThing;
    thing.name = "IThing";
    thing.helpContext = 40;
    ParamDescription optional{"b", VT_VARIANT, true};
    MemberDescription go = member("Go", 1, INVOKE_FUNC, {{"a", VT_BSTR}, optional}, VT_I4);
    go.doc = "Goes.";
    go.helpContext = 41;
    thing.members = {
        go,
        member("_Hidden", 2, INVOKE_FUNC),
        member("Locked", 3, INVOKE_FUNC, {}, VT_EMPTY, {}, FUNCFLAG_FRESTRICTED),
        member("Name", 4, INVOKE_PROPERTYGET, {}, VT_BSTR),
        member("Name", 4, INVOKE_PROPERTYPUT, {{"RHS", VT_BSTR}}),
        member("Count", 5, INVOKE_PROPERTYGET, {}, VT_I4),
        member("Mode", 6, INVOKE_PROPERTYGET, {}, VT_EMPTY, "Modes"),
        member("Child", 7, INVOKE_PROPERTYGET, {}, VT_EMPTY, "IThing"),
        member("Go", 8, INVOKE_FUNC, {}, VT_BSTR), // a second member of the same name
        member("Item", 9, INVOKE_PROPERTYGET, {{"index", VT_I4}, {"key", VT_VARIANT, true}},
               VT_VARIANT),
        member("Item", 10, INVOKE_PROPERTYGET, {}, VT_BSTR),
    };
    lib.types.push_back(thing);

    com::TypeDescription events;
    events.guid = kIThingEvents;
    events.name = "IThingEvents";
    events.members = {
        member("Changed", 1, INVOKE_FUNC,
               {{"value", VT_I4}, {"who", VT_EMPTY, false, false, false, "IThing"}}),
        member("_Secret", 2, INVOKE_FUNC),
        member("Hidden", 3, INVOKE_FUNC, {}, VT_EMPTY, {}, FUNCFLAG_FHIDDEN),
        member("Restricted", 4, INVOKE_FUNC, {}, VT_EMPTY, {}, FUNCFLAG_FRESTRICTED),
    };
    lib.types.push_back(events);

    com::TypeDescription vtable;
    vtable.kind = TKIND_INTERFACE;
    vtable.guid = kIVtable;
    vtable.name = "IVtable";
    vtable.members = {
        member("GetText", 1, INVOKE_FUNC, {{"n", VT_I4}, {"text", VT_BSTR, false, false, true}},
               VT_HRESULT),
        member("Poke", 2, INVOKE_FUNC, {}, VT_HRESULT),
    };
    lib.types.push_back(vtable);

    com::TypeDescription cls;
    cls.kind = TKIND_COCLASS;
    cls.guid = kThing;
    cls.name = "Thing";
    cls.doc = "A thing.";
    cls.implemented = {{kIThing, IMPLTYPEFLAG_FDEFAULT},
                       {kIThingEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    lib.types.push_back(cls);
    com::TypeDescription vtCls;
    vtCls.kind = TKIND_COCLASS;
    vtCls.guid = kVtThing;
    vtCls.name = "VtThing";
    vtCls.implemented = {{kIVtable, IMPLTYPEFLAG_FDEFAULT}};
    lib.types.push_back(vtCls);

    com::TypeDescription module;
    module.kind = TKIND_MODULE;
    module.name = "Globals";
    module.constants = {{"Pi", Variant(3.14), "The circle's ratio"}};
    lib.types.push_back(module);

    ComPtr<ITypeLib> built;
    EXPECT_EQ(com::BuildTypeLib(lib, built.put()), S_OK);
    return built;
}

ComPtr<ITypeInfo> typeOf(ITypeLib* lib, const GUID& guid) {
    ComPtr<ITypeInfo> info;
    lib->GetTypeInfoOfGuid(guid, info.put());
    return info;
}

struct Browser : ::testing::Test {
    ComPtr<ITypeLib> lib = library();
    ComPtr<ITypeInfo> thing = typeOf(lib.get(), kIThing);
    ComPtr<ITypeInfo> coclass = typeOf(lib.get(), kThing);
};

TEST_F(Browser, DefaultInterfacesOfCoclasses) {
    ComPtr<ITypeInfo> def, source, none;
    ASSERT_EQ(GetDefaultInterface(coclass.get(), def.put(), false), S_OK);
    EXPECT_TRUE(com::SameObject(def.get(), thing.get()));
    ASSERT_EQ(GetDefaultInterface(coclass.get(), source.put(), true), S_OK);
    EXPECT_EQ(com::MemberName(source.get(), 1), u"Changed");
    EXPECT_TRUE(CoclassHasEvents(coclass.get()));
    // A vtable default interface is no default for these functions.
    ComPtr<ITypeInfo> vt = typeOf(lib.get(), kVtThing);
    EXPECT_EQ(GetDefaultInterface(vt.get(), none.put(), false), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(none);
    EXPECT_FALSE(CoclassHasEvents(vt.get()));
}

TEST_F(Browser, EventsListUnderscoreNamesButNotHiddenOnes) {
    std::vector<CJxTypeEvent> events;
    EXPECT_EQ(GetCoclassEvents(coclass.get(), events), S_OK);
    std::vector<std::string> names;
    for (const CJxTypeEvent& e : events)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Changed", "_Secret", "Restricted"}));
    ASSERT_EQ(events[0].params.size(), 2u);
    EXPECT_EQ(events[0].params[0].name, "value");
    EXPECT_EQ(events[0].params[0].vt, unsigned(VT_I4));
    EXPECT_TRUE(events[0].params[0].bByValue);
    EXPECT_EQ(events[0].params[1].vt, unsigned(VT_DISPATCH));
    EXPECT_EQ(events[0].params[1].typeGuid, kIThing);
    EXPECT_FALSE(events[0].params[1].bByValue);
    events.clear();
    EXPECT_EQ(GetCoclassEvents(coclass.get(), events, u"CHANGED"), S_OK);
    EXPECT_EQ(events.size(), 1u);
    events.clear();
    GetCoclassEvents(coclass.get(), events, u"CHANGED", true);
    EXPECT_TRUE(events.empty());
}

TEST_F(Browser, MethodsSkipUnderscoreAndRestrictedAndAFilterGivesOne) {
    std::vector<CJxTypeMethod> methods;
    EXPECT_EQ(GetMethods(thing.get(), methods), S_OK);
    ASSERT_EQ(methods.size(), 2u);
    const CJxTypeMethod& go = methods[0];
    EXPECT_EQ(go.name, "Go");
    EXPECT_EQ(go.vt, unsigned(VT_I4));
    EXPECT_EQ(go.doc, "Goes.");
    EXPECT_EQ(go.helpContext, 41u);
    ASSERT_EQ(go.params.size(), 2u);
    EXPECT_FALSE(go.params[0].bOptional);
    EXPECT_TRUE(go.params[1].bOptional);
    EXPECT_EQ(methods[1].memid, 8);
    methods.clear();
    GetMethods(thing.get(), methods, u"go");
    EXPECT_EQ(methods.size(), 1u);
    // A vtable method's retval parameter becomes its result; without one it is VT_HRESULT.
    methods.clear();
    GetMethods(typeOf(lib.get(), kIVtable).get(), methods);
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_EQ(methods[0].vt, unsigned(VT_BSTR));
    ASSERT_EQ(methods[0].params.size(), 1u);
    EXPECT_EQ(methods[0].params[0].name, "n");
    EXPECT_EQ(methods[1].vt, unsigned(VT_HRESULT));
}

TEST_F(Browser, PropertyFlagsConstantsAndFilters) {
    std::vector<CJxTypeProperty> properties;
    EXPECT_EQ(GetProperties(thing.get(), properties), S_OK);
    std::map<std::string, const CJxTypeProperty*> byName;
    for (const CJxTypeProperty& p : properties)
        byName[p.name] = &p;
    ASSERT_EQ(properties.size(), 6u);
    EXPECT_EQ(byName["Name"]->flags, 0x3u);
    EXPECT_EQ(byName["Count"]->flags, 0x2u);
    EXPECT_EQ(byName["Mode"]->vt, unsigned(VT_I2)); // the type of its first constant
    EXPECT_EQ(byName["Mode"]->typeGuid, kModes);
    EXPECT_TRUE(byName["Mode"]->constants.empty());
    EXPECT_EQ(byName["Child"]->vt, unsigned(VT_DISPATCH));
    properties.clear();
    GetProperties(thing.get(), properties, u"mode", false, true);
    ASSERT_EQ(properties.size(), 1u);
    ASSERT_EQ(properties[0].constants.size(), 2u);
    EXPECT_EQ(properties[0].constants[1].name, "mSecond");
    EXPECT_EQ(properties[0].constants[1].value.iVal, 2);
    // A filter lists every property of that name.
    properties.clear();
    GetProperties(thing.get(), properties, u"Item");
    ASSERT_EQ(properties.size(), 2u);
    ASSERT_EQ(properties[0].params.size(), 2u);
    EXPECT_TRUE(properties[0].params[1].bOptional);
    // A variable is assignable.
    properties.clear();
    ComPtr<ITypeInfo> globals;
    for (std::uint32_t i = 0; i < lib->GetTypeInfoCount(); ++i) {
        TYPEKIND kind{};
        lib->GetTypeInfoType(i, &kind);
        if (kind == TKIND_MODULE) lib->GetTypeInfo(i, globals.put());
    }
    GetProperties(globals.get(), properties);
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].flags, 0x1u);
    EXPECT_EQ(properties[0].doc, "The circle's ratio");
}

TEST_F(Browser, MemberResultTypesFollowDottedExpressions) {
    ComPtr<ITypeInfo> result;
    EXPECT_EQ(GetMemberResultType(thing.get(), u"child", result.put(), false), S_OK);
    EXPECT_TRUE(com::SameObject(result.get(), thing.get()));
    EXPECT_EQ(GetMemberResultType(thing.get(), u"Name", result.put(), false), S_FALSE);
    EXPECT_FALSE(result);
    EXPECT_EQ(GetCoclassMemberResultType(coclass.get(), u"Child", result.put(), false), S_OK);

    // The program's own objects: App.Documents is the Documents interface.
    ComPtr<ITypeInfo> app = KelvoTypeInfoOfGuid(CLSID_Application);
    EXPECT_EQ(GetCoclassMemberResultType(app.get(), u"Documents", result.put(), false), S_OK);
    TYPEATTR* attr = nullptr;
    result->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, IID_IKelvoDocuments);
}

// An automation object of the program answers through its class information.
class Host : public CJxAutomationObject<Host> {
public:
    Host() { SetAutomationIIDs(&IID_IHost, &GUID_NULL); }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = CLSID_Host;
        return S_OK;
    }
    static const com::DispatchTable<Host>& dispatchTable() {
        static const com::DispatchTable<Host> table;
        return table;
    }
};

TEST_F(Browser, ObjectsAnswerThroughTheirClassInfos) {
    ComPtr<Host> host = com::make<Host>();
    IUnknown* object = host->identity();
    EXPECT_EQ(GetClassInfoCount(object), 1);
    EXPECT_FALSE(ObjectHasEvents(object));
    std::vector<CJxTypeMethod> methods;
    EXPECT_EQ(GetObjectMethods(object, methods, u"Echo"), S_OK);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].doc, "Prints in the results window and a MsgBox if Interactive");
    std::vector<CJxTypeProperty> properties;
    GetObjectProperties(object, properties);
    for (const CJxTypeProperty& p : properties)
        EXPECT_EQ(p.flags, p.name == "Timeout" ? 0x3u : 0x2u) << p.name;
    std::vector<CJxTypeEvent> events;
    EXPECT_EQ(GetObjectEvents(object, events), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_TRUE(events.empty());
    std::string helpFile = "x";
    std::uint32_t context = 9;
    EXPECT_EQ(GetObjectHelpFile(object, helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, ""); // the program's library has no help file
    EXPECT_EQ(GetObjectEvents(nullptr, events), E_NOINTERFACE);
}

TEST_F(Browser, HelpFilesAndContexts) {
    std::string file;
    std::uint32_t context = 0;
    EXPECT_EQ(GetTypeHelpFile(thing.get(), file, &context), S_OK);
    EXPECT_EQ(file, "browser.hlp");
    EXPECT_EQ(context, 40u);
    EXPECT_EQ(GetCoclassHelpFile(coclass.get(), file, &context), S_OK);
    EXPECT_EQ(context, 0u);
}

} // namespace

namespace {

TEST(ProgramTypeInfo, TheApplicationsEventsMembersAndParameters) {
    ComPtr<ITypeInfo> app = KelvoTypeInfoOfGuid(CLSID_Application);
    std::vector<CJxTypeEvent> events;
    EXPECT_EQ(GetCoclassEvents(app.get(), events), S_OK);
    std::vector<std::string> names;
    for (const CJxTypeEvent& e : events)
        names.push_back(e.name + "=" + std::to_string(e.memid));
    EXPECT_EQ(names, (std::vector<std::string>{"Exit=1", "Timer=2", "Load=3"}));

    std::vector<CJxTypeMethod> methods;
    GetCoclassMethods(app.get(), methods, u"Agent");
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].vt, unsigned(VT_VARIANT));
    ASSERT_EQ(methods[0].params.size(), 4u);
    EXPECT_EQ(methods[0].params[0].name, "sAgent");
    EXPECT_EQ(methods[0].params[0].vt, unsigned(VT_BSTR));
    EXPECT_FALSE(methods[0].params[1].bOptional);
    EXPECT_TRUE(methods[0].params[2].bOptional);

    // The hidden default member _Name is not listed; Utility is read-only; Documents is an
    // object of the library.
    std::vector<CJxTypeProperty> properties;
    GetCoclassProperties(app.get(), properties);
    std::map<std::string, const CJxTypeProperty*> byName;
    for (const CJxTypeProperty& p : properties)
        byName[p.name] = &p;
    EXPECT_EQ(byName.count("_Name"), 0u);
    EXPECT_EQ(byName.at("Utility")->flags, 0x2u);
    EXPECT_EQ(byName.at("Caption")->flags, 0x3u);
    EXPECT_EQ(byName.at("Documents")->vt, unsigned(VT_DISPATCH));
    EXPECT_EQ(byName.at("Documents")->typeGuid, IID_IKelvoDocuments);
    EXPECT_EQ(byName.at("TimerInterval")->doc, "Specifies the timer value, in milliseconds.");
}

} // namespace

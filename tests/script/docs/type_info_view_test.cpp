// The script view's own type-information paths over a small library: a coclass with events is
// listed as an object whose event procedures get headers with the event's parameters, members
// after "Object." list properties before methods and follow a member chain, an object with
// global members offers its methods as functions and says so in its quick info.
#include "docs_fixture.h"

#include "platform/com/typelib_builder.h"

namespace {

using docstest::Basic;

constexpr GUID kLib{0x5A1E0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kShopEvents{0x5A1E0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kShop{0x5A1E0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kStock{0x5A1E0004, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x04}};
constexpr GUID kShopClass{0x5A1E0005, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x05}};

com::MemberDescription Member(std::string name, MEMBERID id, INVOKEKIND kind,
                              std::vector<com::ParamDescription> params = {},
                              VARTYPE returns = VT_EMPTY, std::string returnsType = {},
                              std::string doc = {}) {
    com::MemberDescription m;
    m.name = std::move(name);
    m.id = id;
    m.kind = kind;
    m.params = std::move(params);
    m.returns = returns;
    m.returnsType = std::move(returnsType);
    m.doc = std::move(doc);
    return m;
}

com::TypeDescription Dispatch(std::string name, const GUID& iid,
                              std::vector<com::MemberDescription> members) {
    com::TypeDescription t;
    t.kind = TKIND_DISPATCH;
    t.guid = iid;
    t.name = std::move(name);
    t.flags = TYPEFLAG_FDISPATCHABLE;
    t.members = std::move(members);
    return t;
}

// Shop (coclass): IShop {Name, Stock As IStock, Reorder(count)} with the events IShopEvents
// {Sold(item by value, count by reference), Closed}; IStock {Count, Refill}.
com::ComPtr<ITypeLib> ShopLibrary() {
    com::LibraryDescription lib;
    lib.libid = kLib;
    lib.name = "ShopLib";
    lib.types.push_back(
        Dispatch("IShopEvents", kShopEvents,
                 {Member("Sold", 1, INVOKE_FUNC,
                         {{"item", VT_BSTR}, {"count", VT_I4, false, /*byRef*/ true}}),
                  Member("Closed", 2, INVOKE_FUNC)}));
    lib.types.push_back(Dispatch(
        "IStock", kStock,
        {Member("Count", 1, INVOKE_PROPERTYGET, {}, VT_I4), Member("Refill", 2, INVOKE_FUNC)}));
    lib.types.push_back(Dispatch(
        "IShop", kShop,
        {Member("Name", 1, INVOKE_PROPERTYGET, {}, VT_BSTR),
         Member("Stock", 2, INVOKE_PROPERTYGET, {}, VT_DISPATCH, "IStock"),
         Member("Reorder", 3, INVOKE_FUNC, {{"count", VT_I4}}, VT_EMPTY, {}, "Orders more.")}));
    com::TypeDescription shop;
    shop.kind = TKIND_COCLASS;
    shop.guid = kShopClass;
    shop.name = "Shop";
    shop.implemented = {{kShop, IMPLTYPEFLAG_FDEFAULT},
                        {kShopEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    lib.types.push_back(shop);
    com::ComPtr<ITypeLib> built;
    EXPECT_EQ(com::BuildTypeLib(lib, built.put()), S_OK);
    return built;
}

com::ComPtr<ITypeInfo> TypeOf(ITypeLib* lib, const GUID& guid) {
    com::ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, info.put()), S_OK);
    return info;
}

std::vector<std::string> Texts(const std::vector<CJxListEntry>& entries, int kind) {
    std::vector<std::string> out;
    for (const CJxListEntry& e : entries)
        if (e.kind == kind) out.push_back(e.name);
    return out;
}

struct TypeInfoView : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(basic.create());
        lib = ShopLibrary();
        ASSERT_TRUE(lib);
        shop = TypeOf(lib.get(), kShopClass);
        ASSERT_TRUE(view().AddObject("Shop", jxokType, {}, shop.get(), 0));
    }
    CqVanduScriptEditorView& view() { return *basic.view; }
    CJxObjectInfo Info(const std::string& name) {
        CJxObjectInfo info;
        EXPECT_TRUE(view().FindObjectInfo(name, &info)) << name;
        return info;
    }
    Basic basic;
    com::ComPtr<ITypeLib> lib;
    com::ComPtr<ITypeInfo> shop;
};

TEST_F(TypeInfoView, AnObjectWithEventsGetsEventProceduresWithTheirParameters) {
    const CJxObjectInfo info = Info("Shop");
    EXPECT_TRUE(view().HasEvents(info));
    const std::vector<std::string> objects = view().ObjectBoxNames();
    EXPECT_NE(std::find(objects.begin(), objects.end(), "Shop"), objects.end());
    std::vector<std::string> events;
    view().GetMemberNames(info, events);
    EXPECT_EQ(events, (std::vector<std::string>{"Sold", "Closed"}));
    struct Case {
        const char* event;
        const char* header;
    } cases[] = {{"Sold", "Sub Shop_Sold(ByVal item, count)"},
                 {"sold", "Sub Shop_sold(ByVal item, count)"},
                 {"Closed", "Sub Shop_Closed()"},
                 {"Opened", "Sub Shop_Opened()"}};
    for (const Case& c : cases)
        EXPECT_EQ(view().FormatProcedureHeader(info, c.event), c.header) << c.event;

    // An object flagged as having no events is not offered, events or not.
    ASSERT_TRUE(view().AddObject("Quiet", jxokType, {}, shop.get(), kObjectNoEvents));
    const std::vector<std::string> after = view().ObjectBoxNames();
    EXPECT_EQ(std::find(after.begin(), after.end(), "Quiet"), after.end());
}

TEST_F(TypeInfoView, MembersAfterADotListPropertiesThenMethodsAlongTheChain) {
    struct Case {
        const char* expression;
        std::vector<std::string> properties, methods;
    } cases[] = {{"Shop", {"Name", "Stock"}, {"Reorder"}},
                 {"shop.stock", {"Count"}, {"Refill"}},
                 {"Shop.Name", {}, {}},
                 {"Shop.Nothing", {}, {}},
                 {"Nobody", {}, {}}};
    for (const Case& c : cases) {
        std::vector<CJxListEntry> entries;
        view().GetListEntries(c.expression, entries, 1);
        EXPECT_EQ(Texts(entries, 2), c.properties) << c.expression;
        EXPECT_EQ(Texts(entries, 3), c.methods) << c.expression;
        if (!entries.empty()) {
            EXPECT_EQ(entries.front().kind, 2) << "properties first";
        }
    }
    EXPECT_NE(view().GetMemberQuickInfo("Shop", "Reorder").find("Orders more.\n\n"),
              std::string::npos)
        << view().GetMemberQuickInfo("Shop", "Reorder");
    EXPECT_NE(view().GetMemberQuickInfo("Shop.Stock", "Count").find("Count"), std::string::npos);
    EXPECT_EQ(view().GetMemberQuickInfo("Shop", "Missing"), "");
}

TEST_F(TypeInfoView, GlobalMembersAreFunctionsAndSaySoInTheirQuickInfo) {
    ASSERT_TRUE(view().AddObject("Store", jxokTypeMembers, {}, TypeOf(lib.get(), kShop).get(),
                                 kObjectGlobalMembers));
    std::vector<CJxListEntry> functions;
    view().GetListEntries("", functions, 3);
    const std::vector<std::string> methods = Texts(functions, 3);
    EXPECT_NE(std::find(methods.begin(), methods.end(), "Reorder"), methods.end());
    EXPECT_EQ(std::find(methods.begin(), methods.end(), "Name"), methods.end())
        << "properties are no functions";
    EXPECT_EQ(view().GetQuickInfo("Store"), "Store As Object (Global Members)");
    EXPECT_EQ(view().GetQuickInfo("Shop"), "Shop As Object");
    EXPECT_NE(view().GetQuickInfo("Reorder").find("Reorder("), std::string::npos)
        << view().GetQuickInfo("Reorder");
    EXPECT_EQ(view().GetQuickInfo("Nobody"), "");
}

} // namespace

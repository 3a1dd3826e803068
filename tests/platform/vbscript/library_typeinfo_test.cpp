// Arrays and type information: bounds of one- and two-dimensional arrays, an unsized dynamic
// array, subtype names and codes, objects with a default value and a script class name, and
// MsgBox/InputBox answered by the host or by nobody.
#include "library_testing.h"

#include "platform/com/dispatch_object.h"
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

namespace vbs::testing {
namespace {

// An object whose default value is a date, as a host object's default property may be.
class Stamp final : public com::DispatchObject<Stamp> {
public:
    static const com::DispatchTable<Stamp>& dispatchTable() {
        static const com::DispatchTable<Stamp> table = [] {
            com::DispatchTable<Stamp> t;
            t.property("Value", DISPID_VALUE, VT_DATE,
                       [](Stamp&, com::Args&, Variant& r) { r = Variant::date(38711.5); });
            return t;
        }();
        return table;
    }
};

Variant TwoByThree() {
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}}; // (1 To 2, -1 To 1)
    return Variant(SafeArrayCreate(VT_VARIANT, 2, bounds), VT_VARIANT);
}

TEST(LibraryArrays, BoundsAndArrayResults) {
    Variant list;
    EXPECT_EQ(Call(u"Array", {I(1), S(u"a"), Null()}, &list), "Variant():?");
    EXPECT_EQ(Call(u"VarType", {list}), "Integer:8204");
    EXPECT_EQ(Call(u"LBound", {list}), "Long:0");
    EXPECT_EQ(Call(u"UBound", {list}), "Long:2");
    EXPECT_EQ(Call(u"UBound", {list, I(2)}), "error 9");
    EXPECT_EQ(Call(u"UBound", {list, I(0)}), "error 9");
    EXPECT_EQ(Call(u"IsArray", {list}), "Boolean:True");
    Variant none;
    Call(u"Array", {}, &none);
    EXPECT_EQ(Call(u"UBound", {none}), "Long:-1");

    Variant grid = TwoByThree();
    EXPECT_EQ(Call(u"LBound", {grid}), "Long:1");
    EXPECT_EQ(Call(u"UBound", {grid, I(1)}), "Long:2");
    EXPECT_EQ(Call(u"LBound", {grid, I(2)}), "Long:-1");
    EXPECT_EQ(Call(u"UBound", {grid, I(2)}), "Long:1");
    EXPECT_EQ(Call(u"UBound", {grid, I(3)}), "error 9");
    EXPECT_EQ(Call(u"Join", {grid}), "error 13");

    Variant unsized(static_cast<SAFEARRAY*>(nullptr), VT_VARIANT); // Dim a()
    EXPECT_EQ(Call(u"UBound", {unsized}), "error 9");
    EXPECT_EQ(Call(u"IsArray", {unsized}), "Boolean:True");

    EXPECT_EQ(Call(u"UBound", {I(5)}), "error 13");
    EXPECT_EQ(Call(u"LBound", {Null()}), "error 13");
    EXPECT_EQ(Call(u"IsArray", {S(u"a")}), "Boolean:False");

    // A host's string array joins like a script's array.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 2);
    std::int32_t i = 0;
    com::Bstr a(u"x"), b(u"y");
    SafeArrayPutElement(names, &i, a.get());
    i = 1;
    SafeArrayPutElement(names, &i, b.get());
    EXPECT_EQ(Call(u"Join", {Variant(names, VT_BSTR), S(u"+")}), "String:x+y");
}

TEST(LibraryTypeInfo, SubtypesAndTests) {
    const std::vector<Case> cases = {
        {u"TypeName", {Empty()}, "String:Empty"},
        {u"TypeName", {Null()}, "String:Null"},
        {u"TypeName", {I(1)}, "String:Integer"},
        {u"TypeName", {L(1)}, "String:Long"},
        {u"TypeName", {Variant(1.5f)}, "String:Single"},
        {u"TypeName", {D(1)}, "String:Double"},
        {u"TypeName", {Variant::currency(1)}, "String:Currency"},
        {u"TypeName", {Variant::date(1)}, "String:Date"},
        {u"TypeName", {S(u"")}, "String:String"},
        {u"TypeName", {B(true)}, "String:Boolean"},
        {u"TypeName", {Variant(std::uint8_t(1))}, "String:Byte"},
        {u"TypeName", {Variant(static_cast<IDispatch*>(nullptr))}, "String:Nothing"},
        {u"VarType", {Empty()}, "Integer:0"},
        {u"VarType", {Null()}, "Integer:1"},
        {u"VarType", {S(u"a")}, "Integer:8"},
        {u"VarType", {Variant::currency(1)}, "Integer:6"},
        {u"VarType", {B(false)}, "Integer:11"},
        {u"IsEmpty", {Empty()}, "Boolean:True"},
        {u"IsEmpty", {S(u"")}, "Boolean:False"},
        {u"IsNull", {Null()}, "Boolean:True"},
        {u"IsNull", {Empty()}, "Boolean:False"},
        {u"IsNumeric", {S(u" 1e3 ")}, "Boolean:True"},
        {u"IsNumeric", {S(u"&HFF")}, "Boolean:True"},
        {u"IsNumeric", {S(u"12abc")}, "Boolean:False"},
        {u"IsNumeric", {S(u"$1,000.25")}, "Boolean:True"},
        {u"IsNumeric", {S(u"")}, "Boolean:False"},
        {u"IsNumeric", {Empty()}, "Boolean:True"},
        {u"IsNumeric", {B(true)}, "Boolean:True"},
        {u"IsNumeric", {Null()}, "Boolean:False"},
        {u"IsNumeric", {Variant::date(1)}, "Boolean:False"},
        {u"IsDate", {S(u"12/25/2005")}, "Boolean:True"},
        {u"IsDate", {S(u"Feb 30, 2005")}, "Boolean:False"},
        {u"IsDate", {D(38711)}, "Boolean:False"},
        {u"IsDate", {Null()}, "Boolean:False"},
        {u"IsObject", {Variant(static_cast<IDispatch*>(nullptr))}, "Boolean:True"},
        {u"IsObject", {I(1)}, "Boolean:False"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args), c.expected)
            << com::Utf16ToUtf8(c.name) << " case expecting " << c.expected;
}

TEST(LibraryTypeInfo, ObjectsGiveTheirDefaultValueAndClassName) {
    auto stamp = com::make<Stamp>();
    Variant object(static_cast<IDispatch*>(stamp.get()));
    EXPECT_EQ(Call(u"CStr", {object}), "String:12/25/2005 12:00:00 PM");
    EXPECT_EQ(Call(u"Year", {object}), "Integer:2005");
    EXPECT_EQ(Call(u"IsObject", {object}), "Boolean:True");
    EXPECT_EQ(Call(u"TypeName", {object}), "String:Object");
    EXPECT_EQ(Call(u"VarType", {object}), "Integer:7"); // its default value's subtype
    EXPECT_EQ(Call(u"VarType", {Variant(static_cast<IDispatch*>(nullptr))}), "Integer:9");

    BuiltinContext context;
    context.typeNameOf = [&](IDispatch* d) {
        return d == stamp.get() ? std::u16string(u"Stamp") : std::u16string();
    };
    EXPECT_EQ(Call(context, u"TypeName", {object}), "String:Stamp");
    EXPECT_EQ(Call(u"CStr", {Variant(static_cast<IDispatch*>(nullptr))}), "error 91");
}

TEST(LibraryTypeInfo, BoxesGoThroughTheHost) {
    BuiltinContext nobody;
    EXPECT_EQ(Call(nobody, u"MsgBox", {S(u"hi")}), "Integer:1");
    EXPECT_EQ(Call(nobody, u"InputBox", {S(u"name?")}), "Empty");

    BuiltinContext host;
    std::u16string seenPrompt, seenTitle, seenDefault;
    std::int32_t seenButtons = -1;
    host.msgBox = [&](std::u16string_view prompt, std::int32_t buttons, std::u16string_view title) {
        seenPrompt = prompt, seenButtons = buttons, seenTitle = title;
        return 6; // vbYes
    };
    host.inputBox = [&](std::u16string_view, std::u16string_view, std::u16string_view def,
                        std::u16string& answer) {
        seenDefault = def;
        answer = u"Ada";
        return true;
    };
    EXPECT_EQ(Call(host, u"MsgBox", {D(1.5), I(4 + 32), S(u"Kelvo")}), "Integer:6");
    EXPECT_EQ(seenPrompt, u"1.5");
    EXPECT_EQ(seenButtons, 36);
    EXPECT_EQ(seenTitle, u"Kelvo");
    EXPECT_EQ(Call(host, u"InputBox", {S(u"name?"), Missing(), S(u"Bob")}), "String:Ada");
    EXPECT_EQ(seenDefault, u"Bob");
    EXPECT_EQ(Call(host, u"MsgBox", {Null()}), "error 94");
    EXPECT_EQ(Call(host, u"InputBox", {S(u"x"), S(u""), S(u""), S(u"left")}), "error 13");
}

} // namespace
} // namespace vbs::testing

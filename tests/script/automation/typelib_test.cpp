// The program's type library against the interfaces as declared: every dispatch interface with
// its members' ids and kinds, read-only properties without a put, the coclasses with their
// default (and source) interfaces and flags, and the LibVer constants.
#include "script/automation/kelvo_typelib.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using com::ComPtr;

// One line per interface: "name=id" for each member; a property is "name=id:gp" (get and
// put) or "name=id:g" (read-only), a method "name=id".
const std::map<std::string, std::string> kDeclared = {
    {"IKelvoHistory", "Results=1:gp Log=2:gp Debug=3:gp Visible=4:gp _Results=0:gp"},
    {"IKelvoLog", "Clear=5 Prompt=6 Activate=7 EnableLogFile=8 Value=0:g LogFilename=1:gp "
                  "rgbTextColor=2:gp rgbTextBackColor=3:gp bTimeStamp=4:gp"},
    {"IKelvoDocuments",
     "Item=0:g New=2 Close=3 Open=4 Use=5 _NewEnum=-4:g Evaluate=-5:g Count=1:gp"},
    {"IKelvoDoc", "Activate=65548 Close=65549 Print=65550 PrintPreview=65551 "
                  "RevertToSaved=65552 Save=65553 SaveAs=65554 _Name=65536:gp Name=65537:gp "
                  "FullName=65538:gp Path=65539:gp DocType=65540:g ReadOnly=65541:gp "
                  "Saved=65542:g Visible=65543:gp Left=65544:gp Width=65545:gp Top=65546:gp "
                  "Height=65547:gp Application=65555:g"},
    {"IKelvoApp", "ShowWindow=17 Sleep=18 Quit=19 Flash=22 Agent=23 _Name=0:gp "
                  "TimerInterval=1:gp Version=2:gp Visible=3:gp Documents=4:gp "
                  "ActiveDocument=5:gp DefaultFilePath=6:gp FullName=7:gp Path=8:gp Name=9:gp "
                  "StatusBar=10:gp Left=11:gp Width=12:gp Top=13:gp Height=14:gp History=15:gp "
                  "ActiveGridDocument=16:gp Caption=20:gp Utility=21:g"},
    {"IKelvoGridDoc",
     "Activate=65548 Close=65549 Print=65550 PrintPreview=65551 RevertToSaved=65552 Save=65553 "
     "SaveAs=65554 _Name=65536:gp Name=65537:gp FullName=65538:gp Path=65539:gp DocType=65540:g "
     "ReadOnly=65541:gp Saved=65542:g Visible=65543:gp Left=65544:gp Width=65545:gp "
     "Top=65546:gp Height=65547:gp Application=65555:g DataRead=3 DataWrite=4 Cell=5:gp "
     "CellText=6 CellProperties=7 Columns=8:g Rows=9:g Refresh=10 Sort=14 Group=15 Join=16 "
     "LinkProperties=17 TableProperties=18 Copy=19 Filter=20 NumRows=1:gp NumCols=2:gp "
     "Properties=11:g CurrentRow=12:gp CurrentCol=13:gp"},
    {"IKelvoProperties", "Value=0:gp Item=1:g AddItem=3 RemoveItem=4 String=5 Remove=6 "
                         "_NewEnum=-4:g Count=2:gp"},
    {"IKelvoColumns", "Item=0:g Add=2 Remove=3 Assign=4 Exchange=5 _NewEnum=-4:g Count=1:gp"},
    {"IKelvoRows", "Item=0:g Add=2 Remove=3 Assign=4 Exchange=5 _NewEnum=-4:g Count=1:gp"},
    {"IKelvoUtilities", "Properties=1 Sbin=2 SbinConv=3 Clipboard=4:gp"},
    {"IKelvoEdit", "_Value=0:gp Value=1:gp"},
    {"IKelvoScript", "Value=1:gp"},
    {"IKelvoGrid", "DataRead=3 DataWrite=4 Cell=5:gp CellText=6 CellProperties=7 Columns=8:g "
                   "Rows=9:g Refresh=10 Sort=14 Group=15 Join=16 LinkProperties=17 "
                   "TableProperties=18 Copy=19 Filter=20 NumRows=1:gp NumCols=2:gp "
                   "Properties=11:g CurrentRow=12:gp CurrentCol=13:gp Selected=21:gp "
                   "Document=22:g"},
    {"IKelvoAppEvents", "Exit=1 Timer=2 Load=3"},
    {"IHost", "CreateObject=11 DisconnectObject=12 ConnectObject=13 Echo=14 GetObject=15 "
              "Quit=16 Sleep=17 Name=0:g Application=1:g Arguments=2:g FullName=3:g Path=4:g "
              "ScriptName=5:g ScriptFullName=6:g Version=7:g BuildVersion=8:g "
              "Interactive=9:g Timeout=10:gp"},
};

std::string name(ITypeInfo* info, MEMBERID id) {
    std::u16string n = com::MemberName(info, id);
    return com::Utf16ToUtf8(n);
}

// The interface as the "name=id[:g|:gp]" line the table uses.
std::string describe(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    std::vector<std::string> order;
    std::map<std::string, std::string> kinds;
    std::map<std::string, MEMBERID> ids;
    for (std::uint32_t i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        std::string n = name(info, f->memid);
        if (!ids.count(n)) order.push_back(n);
        ids[n] = f->memid;
        if (f->invkind == INVOKE_PROPERTYGET) kinds[n] += "g";
        if (f->invkind == INVOKE_PROPERTYPUT) kinds[n] += "p";
    }
    std::string out;
    for (const std::string& n : order) {
        if (!out.empty()) out += ' ';
        out += n + "=" + std::to_string(ids[n]);
        if (!kinds[n].empty()) out += ":" + kinds[n];
    }
    return out;
}

ComPtr<ITypeInfo> typeNamed(ITypeLib* lib, const std::string& wanted) {
    for (std::uint32_t i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        lib->GetTypeInfo(i, info.put());
        BSTR n = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr);
        std::string text = com::BstrToUtf8(n);
        SysFreeString(n);
        if (text == wanted) return info;
    }
    return {};
}

TEST(KelvoTypeLib, EveryInterfaceHasTheDeclaredMembersAndIds) {
    ComPtr<ITypeLib> lib = RegisterKelvoTypeLib();
    ASSERT_TRUE(lib);
    for (const auto& [interfaceName, members] : kDeclared) {
        SCOPED_TRACE(interfaceName);
        ComPtr<ITypeInfo> info = typeNamed(lib.get(), interfaceName);
        ASSERT_TRUE(info);
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        EXPECT_EQ(describe(info.get()), members);
    }
}

TEST(KelvoTypeLib, LibraryAttributesAndLookupByLibid) {
    ASSERT_TRUE(RegisterKelvoTypeLib());
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kelvo, 1, 0, 0, lib.put()), S_OK);
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    EXPECT_EQ(attr->lcid, 0x0409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    BSTR n = nullptr, doc = nullptr, help = nullptr;
    lib->GetDocumentation(-1, &n, &doc, nullptr, &help);
    EXPECT_EQ(com::BstrToUtf8(n), "Kelvo");
    EXPECT_EQ(com::BstrToUtf8(doc), "Quorvantis Data Kelvo 1.0 Type Library");
    EXPECT_EQ(help, nullptr); // no help file
    SysFreeString(n);
    SysFreeString(doc);
    EXPECT_EQ(lib->GetTypeInfoCount(), 30u);
}

TEST(KelvoTypeLib, CoclassesNameTheirInterfaces) {
    struct Case {
        CLSID clsid;
        IID defaultIid;
        std::uint16_t flags;
        const IID* source;
    };
    const Case cases[] = {
        {CLSID_Edit, IID_IKelvoEdit, 0, nullptr},
        {CLSID_Script, IID_IKelvoScript, 0, nullptr},
        {CLSID_Doc, IID_IKelvoDoc, 0, nullptr},
        {CLSID_GridDoc, IID_IKelvoGridDoc, TYPEFLAG_FCANCREATE, nullptr},
        {CLSID_Grid, IID_IKelvoGrid, TYPEFLAG_FHIDDEN, nullptr},
        {CLSID_Application, IID_IKelvoApp,
         TYPEFLAG_FAPPOBJECT | TYPEFLAG_FCANCREATE | TYPEFLAG_FPREDECLID, &IID_IKelvoAppEvents},
        {CLSID_Log, IID_IKelvoLog, 0, nullptr},
        {CLSID_Documents, IID_IKelvoDocuments, 0, nullptr},
        {CLSID_History, IID_IKelvoHistory, 0, nullptr},
        {CLSID_Utility, IID_IKelvoUtilities, 0, nullptr},
        {CLSID_Properties, IID_IKelvoProperties, 0, nullptr},
        {CLSID_Host, IID_IHost, 0, nullptr},
        {CLSID_Columns, IID_IKelvoColumns, 0, nullptr},
        {CLSID_Rows, IID_IKelvoRows, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(com::GuidToString(c.clsid));
        ComPtr<ITypeInfo> coclass = KelvoTypeInfoOfGuid(c.clsid);
        ASSERT_TRUE(coclass);
        TYPEATTR* attr = nullptr;
        coclass->GetTypeAttr(&attr);
        EXPECT_EQ(attr->typekind, TKIND_COCLASS);
        EXPECT_EQ(attr->wTypeFlags, c.flags);
        ASSERT_EQ(attr->cImplTypes, c.source ? 2 : 1);
        HREFTYPE href = 0;
        coclass->GetRefTypeOfImplType(0, &href);
        ComPtr<ITypeInfo> def;
        coclass->GetRefTypeInfo(href, def.put());
        TYPEATTR* defAttr = nullptr;
        def->GetTypeAttr(&defAttr);
        EXPECT_EQ(defAttr->guid, c.defaultIid);
        ComPtr<ITypeInfo> source;
        HRESULT hr = com::DefaultSourceInterface(coclass.get(), source.put());
        if (c.source) {
            ASSERT_EQ(hr, S_OK);
            source->GetTypeAttr(&defAttr);
            EXPECT_EQ(defAttr->guid, *c.source);
        } else {
            EXPECT_TRUE(FAILED(hr));
        }
    }
}

TEST(KelvoTypeLib, LibVerAndHelpStrings) {
    ComPtr<ITypeLib> lib = RegisterKelvoTypeLib();
    std::map<std::string, std::int32_t> constants;
    com::ForEachEnumConstant(lib.get(), [&](std::u16string_view n, const VARIANT& v) {
        constants[com::Utf16ToUtf8(n)] = v.lVal;
    });
    EXPECT_EQ(constants,
              (std::map<std::string, std::int32_t>{{"_wVerMajor", 1}, {"_wVerMinor", 0}}));

    ComPtr<ITypeInfo> properties = KelvoTypeInfoOfGuid(IID_IKelvoProperties);
    BSTR doc = nullptr;
    properties->GetDocumentation(5, nullptr, &doc, nullptr, nullptr);
    EXPECT_EQ(com::BstrToUtf8(doc), "Values in a delimited string.  Default delimiter is VbCr");
    SysFreeString(doc);
    ComPtr<ITypeInfo> log = KelvoTypeInfoOfGuid(CLSID_Log);
    log->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
    EXPECT_EQ(com::BstrToUtf8(doc), "History window page.");
    SysFreeString(doc);
}

} // namespace

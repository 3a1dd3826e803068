// The content of the "Kelvo" type library: each dispatch interface as its members (ids, kinds,
// parameters, result types, help strings), the coclasses with their default and source
// interfaces, and the LibVer enum. Read-only properties have a get only; the others a get and
// a put. Called by the automation base (type information of every object) and by the engine
// host when it adds the program's library to an engine.
#include "script/automation/kelvo_typelib.h"

#include <mutex>
#include <utility>

namespace {

using com::MemberDescription;
using com::ParamDescription;
using com::TypeDescription;

// A declared type: a plain VARTYPE, or an interface of this library by name.
struct Ty {
    VARTYPE vt = VT_EMPTY;
    const char* typeName = "";
};
constexpr Ty kVoid{VT_EMPTY};
constexpr Ty kBstr{VT_BSTR};
constexpr Ty kLong{VT_I4};
constexpr Ty kShort{VT_I2};
constexpr Ty kBool{VT_BOOL};
constexpr Ty kVariant{VT_VARIANT};
constexpr Ty kDispatch{VT_DISPATCH};
constexpr Ty kUnknown{VT_UNKNOWN};
constexpr Ty obj(const char* name) {
    return Ty{VT_DISPATCH, name};
}

ParamDescription P(std::string name, Ty type) {
    ParamDescription p;
    p.name = std::move(name);
    p.type = type.vt;
    p.typeName = type.typeName;
    return p;
}
// An optional VARIANT parameter.
ParamDescription Opt(std::string name) {
    ParamDescription p = P(std::move(name), kVariant);
    p.optional = true;
    return p;
}

class Interface {
public:
    Interface(std::string name, const IID& iid, std::string doc = {}) {
        t_.kind = TKIND_DISPATCH;
        t_.guid = iid;
        t_.name = std::move(name);
        t_.doc = std::move(doc);
        t_.flags = TYPEFLAG_FDISPATCHABLE;
    }
    Interface& method(std::string name, MEMBERID id, std::vector<ParamDescription> params = {},
                      Ty returns = kVoid, std::string doc = {}) {
        add(INVOKE_FUNC, std::move(name), id, std::move(params), returns, std::move(doc), 0);
        return *this;
    }
    // A property with a get and a put (the value last).
    Interface& prop(std::string name, MEMBERID id, Ty type,
                    std::vector<ParamDescription> index = {}, std::string doc = {}) {
        get(name, id, type, index, doc);
        index.push_back(P("RHS", type));
        const std::uint16_t flags = flagsOf(name);
        add(INVOKE_PROPERTYPUT, std::move(name), id, std::move(index), kVoid, std::move(doc),
            flags);
        return *this;
    }
    // A read-only property.
    Interface& get(std::string name, MEMBERID id, Ty type, std::vector<ParamDescription> index = {},
                   std::string doc = {}, std::uint16_t flags = 0) {
        add(INVOKE_PROPERTYGET, name, id, std::move(index), type, std::move(doc),
            std::uint16_t(flags | flagsOf(name)));
        return *this;
    }
    Interface& restrictedGet(std::string name, MEMBERID id, Ty type,
                             std::vector<ParamDescription> index = {}) {
        return get(std::move(name), id, type, std::move(index), {}, FUNCFLAG_FRESTRICTED);
    }
    // Copies members of another interface (the grid members shared by GridDoc and Grid).
    Interface& copy(const TypeDescription& from, bool (*wanted)(const MemberDescription&)) {
        for (const MemberDescription& m : from.members)
            if (wanted(m)) t_.members.push_back(m);
        return *this;
    }
    TypeDescription done() { return std::move(t_); }

private:
    // Names beginning with an underscore are the hidden default members.
    static std::uint16_t flagsOf(const std::string& name) {
        return !name.empty() && name[0] == '_' ? FUNCFLAG_FHIDDEN : 0;
    }
    void add(INVOKEKIND kind, std::string name, MEMBERID id, std::vector<ParamDescription> params,
             Ty returns, std::string doc, std::uint16_t flags) {
        MemberDescription m;
        m.name = std::move(name);
        m.id = id;
        m.kind = kind;
        m.params = std::move(params);
        m.returns = returns.vt;
        m.returnsType = returns.typeName;
        m.doc = std::move(doc);
        m.flags = std::uint16_t(flags | (kind == INVOKE_FUNC ? flagsOf(m.name) : 0));
        t_.members.push_back(std::move(m));
    }
    TypeDescription t_;
};

TypeDescription coclass(std::string name, const CLSID& clsid, const IID& defaultIid,
                        std::uint16_t flags, std::string doc = {},
                        const IID* defaultSource = nullptr) {
    TypeDescription t;
    t.kind = TKIND_COCLASS;
    t.guid = clsid;
    t.name = std::move(name);
    t.doc = std::move(doc);
    t.flags = flags;
    t.implemented.push_back({defaultIid, IMPLTYPEFLAG_FDEFAULT});
    if (defaultSource)
        t.implemented.push_back({*defaultSource, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
    return t;
}

constexpr MEMBERID doc(MEMBERID n) {
    return 65536 + n;
}

TypeDescription history() {
    return Interface("IKelvoHistory", IID_IKelvoHistory)
        .prop("Results", 1, obj("IKelvoLog"))
        .prop("Log", 2, obj("IKelvoLog"))
        .prop("Debug", 3, obj("IKelvoLog"))
        .prop("Visible", 4, kBool)
        .prop("_Results", 0, obj("IKelvoLog"))
        .done();
}

TypeDescription log() {
    return Interface("IKelvoLog", IID_IKelvoLog)
        .method("Clear", 5)
        .method("Prompt", 6, {P("sText", kBstr), Opt("bAddToLastLine")})
        .method("Activate", 7)
        .method("EnableLogFile", 8, {P("bEnable", kBool)})
        .get("Value", 0, kBstr)
        .prop("LogFilename", 1, kBstr)
        .prop("rgbTextColor", 2, kLong)
        .prop("rgbTextBackColor", 3, kLong)
        .prop("bTimeStamp", 4, kBool)
        .done();
}

TypeDescription documents() {
    return Interface("IKelvoDocuments", IID_IKelvoDocuments)
        .get("Item", 0, kDispatch, {P("Index", kVariant)})
        .method("New", 2,
                {Opt("sType"), Opt("sName"), Opt("propGrid"), Opt("propLink"), Opt("propTable"),
                 Opt("bShow")},
                obj("IKelvoDoc"))
        .method("Close", 3, {Opt("Index")})
        .method("Open", 4,
                {P("sFileName", kBstr), Opt("sType"), Opt("bShow"), Opt("bAutoRunScript")},
                obj("IKelvoDoc"))
        .method("Use", 5, {P("sDataFileName", kBstr), Opt("sTableName"), Opt("sOpenAsType")},
                obj("IKelvoGridDoc"))
        .restrictedGet("_NewEnum", DISPID_NEWENUM, kUnknown)
        .restrictedGet("Evaluate", DISPID_EVALUATE, kDispatch, {P("Index", kVariant)})
        .prop("Count", 1, kLong)
        .done();
}

// The members every document answers (ids with 1 in the high word).
Interface& documentMembers(Interface& i) {
    return i.method("Activate", doc(12), {Opt("bSetFocus")})
        .method("Close", doc(13))
        .method("Print", doc(14),
                {P("nFromPage", kVariant), P("nToPage", kVariant), P("nCopies", kVariant)})
        .method("PrintPreview", doc(15))
        .method("RevertToSaved", doc(16))
        .method("Save", doc(17))
        .method("SaveAs", doc(18), {P("sFileName", kBstr)})
        .prop("_Name", doc(0), kBstr)
        .prop("Name", doc(1), kBstr)
        .prop("FullName", doc(2), kBstr)
        .prop("Path", doc(3), kBstr)
        .get("DocType", doc(4), kBstr)
        .prop("ReadOnly", doc(5), kBool)
        .get("Saved", doc(6), kBool)
        .prop("Visible", doc(7), kBool)
        .prop("Left", doc(8), kLong)
        .prop("Width", doc(9), kLong)
        .prop("Top", doc(10), kLong)
        .prop("Height", doc(11), kLong)
        .get("Application", doc(19), obj("IKelvoApp"));
}

TypeDescription document() {
    Interface i("IKelvoDoc", IID_IKelvoDoc);
    return documentMembers(i).done();
}

TypeDescription app() {
    return Interface("IKelvoApp", IID_IKelvoApp)
        .method("ShowWindow", 17, {P("nCmdShow", kLong)}, kBool,
                "True if the Application was previously visible.  False if the Application was "
                "previously hidden.")
        .method("Sleep", 18, {P("nmsDuration", kLong)}, kVoid,
                "Delay for nmsDuration milliseconds unless interrupted by the mouse or keyboard.")
        .method("Quit", 19, {Opt("vbNoSavePrompts")})
        .method("Flash", 22)
        .method("Agent", 23,
                {P("sAgent", kBstr), P("sVerb", kBstr), Opt("vParam1"), Opt("vParam2")}, kVariant)
        .prop("_Name", 0, kBstr)
        .prop("TimerInterval", 1, kLong, {}, "Specifies the timer value, in milliseconds.")
        .prop("Version", 2, kBstr)
        .prop("Visible", 3, kBool)
        .prop("Documents", 4, obj("IKelvoDocuments"))
        .prop("ActiveDocument", 5, obj("IKelvoDoc"))
        .prop("DefaultFilePath", 6, kBstr)
        .prop("FullName", 7, kBstr)
        .prop("Path", 8, kBstr)
        .prop("Name", 9, kBstr)
        .prop("StatusBar", 10, kBstr)
        .prop("Left", 11, kLong)
        .prop("Width", 12, kLong)
        .prop("Top", 13, kLong)
        .prop("Height", 14, kLong)
        .prop("History", 15, obj("IKelvoHistory"))
        .prop("ActiveGridDocument", 16, obj("IKelvoGridDoc"))
        .prop("Caption", 20, kBstr)
        .get("Utility", 21, obj("IKelvoUtilities"))
        .done();
}

// The grid members (ids below 65536), shared by the grid document and the Grid proxy.
Interface& gridMembers(Interface& i) {
    return i.method("DataRead", 3, {Opt("nType")}, kBool)
        .method("DataWrite", 4)
        .prop("Cell", 5, kVariant, {P("vCol", kVariant), P("nRow", kLong)})
        .method("CellText", 6, {P("vCol", kVariant), P("nRow", kLong)}, kBstr)
        .method("CellProperties", 7, {P("vCol", kVariant), P("nRow", kLong)},
                obj("IKelvoProperties"))
        .get("Columns", 8, obj("IKelvoColumns"))
        .get("Rows", 9, obj("IKelvoRows"))
        .method("Refresh", 10)
        .method("Sort", 14,
                {P("vCol", kVariant), Opt("bReverse"), Opt("bCaseSensitive"), Opt("bBlankLast")})
        .method("Group", 15, {P("vCol", kVariant), Opt("bCaseSensitive"), Opt("bCheckClipboard")})
        .method("Join", 16,
                {P("sGridJoin", kBstr), Opt("bUnion"), Opt("bInner"), Opt("bOuter"), Opt("bAddCol"),
                 Opt("vCol"), Opt("vColKey"), Opt("bCaseSensitive"), Opt("bIgnoreBlanks")})
        .method("LinkProperties", 17, {}, obj("IKelvoProperties"))
        .method("TableProperties", 18, {}, obj("IKelvoProperties"))
        .method("Copy", 19,
                {P("sGridNew", kBstr), Opt("vCol1"), Opt("vCol2"), Opt("vCol3"), Opt("vCol4"),
                 Opt("vCol5"), Opt("vCol6")})
        .method("Filter", 20,
                {P("vCol", kVariant), P("sFilter", kBstr), Opt("bCaseSensitives"),
                 Opt("bMatchEntireCell"), Opt("bCheckClipboard")})
        .prop("NumRows", 1, kLong)
        .prop("NumCols", 2, kLong)
        .get("Properties", 11, obj("IKelvoProperties"))
        .prop("CurrentRow", 12, kLong)
        .prop("CurrentCol", 13, kLong);
}

TypeDescription gridDocument() {
    Interface i("IKelvoGridDoc", IID_IKelvoGridDoc);
    documentMembers(i);
    return gridMembers(i).done();
}

TypeDescription grid() {
    Interface i("IKelvoGrid", IID_IKelvoGrid);
    gridMembers(i);
    return i.prop("Selected", 21, kBstr, {}, "Document name or '*' for Active.")
        .get("Document", 22, obj("IKelvoGridDoc"))
        .done();
}

TypeDescription properties() {
    return Interface("IKelvoProperties", IID_IKelvoProperties)
        .prop("Value", 0, kVariant, {P("nPropertyId", kShort)}, "Property value")
        .get("Item", 1, kVariant, {P("Index", kLong)}, "Indexed value")
        .method("AddItem", 3, {P("vValue", kVariant)}, kVoid, "Adds an indexed value")
        .method("RemoveItem", 4, {P("Index", kLong)}, kVoid, "Remove an indexed value")
        .method("String", 5, {Opt("sDelimiter")}, kBstr,
                "Values in a delimited string.  Default delimiter is VbCr")
        .method("Remove", 6, {P("nPropertyId", kShort)}, kVoid, "Remove property")
        .restrictedGet("_NewEnum", DISPID_NEWENUM, kUnknown)
        .prop("Count", 2, kLong)
        .done();
}

TypeDescription columns() {
    return Interface("IKelvoColumns", IID_IKelvoColumns)
        .get("Item", 0, obj("IKelvoProperties"), {P("vColumnId", kVariant)})
        .method("Add", 2, {P("Properties", obj("IKelvoProperties")), Opt("vColumnIndex")})
        .method("Remove", 3, {P("vColumnId", kVariant)})
        .method("Assign", 4, {P("vColumnId", kVariant), P("Properties", obj("IKelvoProperties"))})
        .method("Exchange", 5, {P("vColumnId1", kVariant), P("vColumnId2", kVariant)})
        .restrictedGet("_NewEnum", DISPID_NEWENUM, kUnknown)
        .prop("Count", 1, kLong)
        .done();
}

TypeDescription rows() {
    return Interface("IKelvoRows", IID_IKelvoRows)
        .get("Item", 0, obj("IKelvoProperties"), {P("nRow", kLong)})
        .method("Add", 2, {P("oRow", obj("IKelvoProperties")), Opt("nRow")})
        .method("Remove", 3, {P("nRow", kLong)})
        .method("Assign", 4, {P("nRow", kLong), P("oRow", obj("IKelvoProperties"))})
        .method("Exchange", 5, {P("nRow1", kLong), P("nRow2", kLong)})
        .restrictedGet("_NewEnum", DISPID_NEWENUM, kUnknown)
        .prop("Count", 1, kLong)
        .done();
}

TypeDescription utilities() {
    return Interface("IKelvoUtilities", IID_IKelvoUtilities)
        .method("Properties", 1, {}, obj("IKelvoProperties"), "Provides an empty property object")
        .method("Sbin", 2, {P("sUnescaped", kBstr)}, kBstr, "Convert to SBin")
        .method("SbinConv", 3, {P("sEscaped", kBstr)}, kBstr, "Convert from SBin")
        .prop("Clipboard", 4, kBstr)
        .done();
}

TypeDescription libVer() {
    TypeDescription t;
    t.kind = TKIND_ENUM;
    t.guid = GUID_LibVer;
    t.name = "LibVer";
    t.constants.push_back({"_wVerMajor", com::Variant(std::int32_t(kKelvoTypeLibMajor)), {}});
    t.constants.push_back({"_wVerMinor", com::Variant(std::int32_t(kKelvoTypeLibMinor)), {}});
    return t;
}

TypeDescription host() {
    return Interface("IHost", IID_IHost)
        .method("CreateObject", 11, {P("ProgID", kBstr), Opt("sPrefix")}, kDispatch,
                "Creates an object and establishes its event handling")
        .method("DisconnectObject", 12, {P("Object", kDispatch)}, kVoid,
                "Disconnects a connected object's event sources")
        .method("ConnectObject", 13, {P("Object", kDispatch), P("Prefix", kBstr)}, kVoid,
                "Connects the object's event sources to functions with a given prefix")
        .method("Echo", 14, {P("pArg", kVariant)}, kVoid,
                "Prints in the results window and a MsgBox if Interactive")
        .method("GetObject", 15, {P("Pathname", kBstr), Opt("sProgID"), Opt("sPrefix")}, kDispatch,
                "Retrieves an Automation object from a file")
        .method("Quit", 16, {Opt("sExitCode")}, kVoid,
                "Quits execution with a specified error code")
        .method("Sleep", 17, {P("Time", kLong)}, kVoid,
                "Suspends script execution for a specified length of time (in milliseconds), then "
                "continues execution")
        .get("Name", 0, kBstr, {}, "Friendly host name")
        .get("Application", 1, obj("IKelvoApp"))
        .get("Arguments", 2, obj("IKelvoProperties"), {}, "Parameters collection")
        .get("FullName", 3, kBstr, {}, "Full path to the host executable")
        .get("Path", 4, kBstr, {}, "Name of the directory where host executable resides")
        .get("ScriptName", 5, kBstr, {}, "File name of the script being run by the script host")
        .get("ScriptFullName", 6, kBstr, {}, "File name of the script being run by the script host")
        .get("Version", 7, kBstr, {}, "A version string for the script host")
        .get("BuildVersion", 8, kBstr)
        .get("Interactive", 9, kBool)
        .prop("Timeout", 10, kLong)
        .done();
}

TypeDescription appEvents() {
    return Interface("IKelvoAppEvents", IID_IKelvoAppEvents)
        .method("Exit", 1)
        .method("Timer", 2)
        .method("Load", 3)
        .done();
}

} // namespace

com::LibraryDescription KelvoTypeLibDescription() {
    com::LibraryDescription lib;
    lib.libid = LIBID_Kelvo;
    lib.name = "Kelvo";
    lib.doc = "Quorvantis Data Kelvo 1.0 Type Library";
    lib.major = kKelvoTypeLibMajor;
    lib.minor = kKelvoTypeLibMinor;
    lib.lcid = 0x0409;
    constexpr std::uint16_t none = 0;
    auto& t = lib.types;
    t.push_back(history());
    t.push_back(log());
    t.push_back(documents());
    t.push_back(document());
    t.push_back(app());
    t.push_back(gridDocument());
    t.push_back(properties());
    t.push_back(columns());
    t.push_back(rows());
    t.push_back(utilities());
    t.push_back(libVer());
    t.push_back(Interface("IKelvoEdit", IID_IKelvoEdit)
                    .prop("_Value", 0, kBstr)
                    .prop("Value", 1, kBstr)
                    .done());
    t.push_back(coclass("Edit", CLSID_Edit, IID_IKelvoEdit, none));
    t.push_back(Interface("IKelvoScript", IID_IKelvoScript).prop("Value", 1, kBstr).done());
    t.push_back(coclass("Script", CLSID_Script, IID_IKelvoScript, none));
    t.push_back(coclass("Doc", CLSID_Doc, IID_IKelvoDoc, none));
    t.push_back(coclass("GridDoc", CLSID_GridDoc, IID_IKelvoGridDoc, TYPEFLAG_FCANCREATE));
    t.push_back(grid());
    t.push_back(coclass("Grid", CLSID_Grid, IID_IKelvoGrid, TYPEFLAG_FHIDDEN));
    t.push_back(appEvents());
    t.push_back(coclass("Application", CLSID_Application, IID_IKelvoApp,
                        TYPEFLAG_FAPPOBJECT | TYPEFLAG_FCANCREATE | TYPEFLAG_FPREDECLID, {},
                        &IID_IKelvoAppEvents));
    t.push_back(coclass("Log", CLSID_Log, IID_IKelvoLog, none, "History window page."));
    t.push_back(coclass("Documents", CLSID_Documents, IID_IKelvoDocuments, none));
    t.push_back(coclass("History", CLSID_History, IID_IKelvoHistory, none));
    t.push_back(coclass("Utility", CLSID_Utility, IID_IKelvoUtilities, none));
    t.push_back(coclass("Properties", CLSID_Properties, IID_IKelvoProperties, none));
    t.push_back(host());
    t.push_back(coclass("Host", CLSID_Host, IID_IHost, none));
    t.push_back(coclass("Columns", CLSID_Columns, IID_IKelvoColumns, none));
    t.push_back(coclass("Rows", CLSID_Rows, IID_IKelvoRows, none));
    return lib;
}

com::ComPtr<ITypeLib> RegisterKelvoTypeLib() {
    static std::mutex lock;
    static com::ComPtr<ITypeLib> registered;
    std::lock_guard guard(lock);
    if (!registered) {
        com::ComPtr<ITypeLib> lib;
        if (FAILED(com::BuildTypeLib(KelvoTypeLibDescription(), lib.put()))) return {};
        if (FAILED(com::RegisterTypeLibrary(lib.get()))) return {};
        registered = lib;
    }
    return registered;
}

com::ComPtr<ITypeInfo> KelvoTypeInfoOfGuid(const GUID& guid) {
    com::ComPtr<ITypeLib> lib = RegisterKelvoTypeLib();
    com::ComPtr<ITypeInfo> info;
    if (!lib || FAILED(lib->GetTypeInfoOfGuid(guid, info.put()))) return {};
    return info;
}

// The type-information browser: free functions that read automation type information for the
// member lists, quick info, event templates and help of the script views and the script edit
// control. They find an object's coclasses, a coclass's default and default source interface,
// the events, methods and properties of an interface with their parameters, the result type of
// a member (to follow App.ActiveDocument.Grid), and help files and contexts. They hold
// references only while they run, show nothing, and report through HRESULTs; lists keep what
// they collected when a call fails. Names are UTF-8 in the records.
#pragma once

#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An object that describes itself by several coclasses.
struct IProvideMultipleClassInfo : IProvideClassInfo2 {
    using Base = IProvideClassInfo2;
    static constexpr IID iid{
        0xA7ABA9C1, 0x8983, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
    virtual HRESULT GetMultiTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetInfoOfIndex(std::uint32_t index, std::uint32_t flags, ITypeInfo** info) = 0;
};
inline constexpr std::uint32_t MULTICLASSINFO_GETTYPEINFO = 0x1;

struct CJxTypeParam {
    std::string name;
    std::uint32_t vt = VT_EMPTY;
    GUID typeGuid{};
    bool bByValue = true;
    bool bOptional = false;
};

struct CJxTypeEvent {
    MEMBERID memid = MEMBERID_NIL;
    std::string name;
    std::vector<CJxTypeParam> params;
};

struct CJxTypeMethod {
    MEMBERID memid = MEMBERID_NIL;
    std::string name;
    std::uint32_t vt = VT_EMPTY;
    GUID typeGuid{};
    std::vector<CJxTypeParam> params;
    std::string doc;
    std::uint32_t helpContext = 0;
};

struct CJxTypeConstant {
    std::string name;
    com::Variant value;
};

// Property flags.
inline constexpr std::uint32_t kTypePropertyAssignable = 0x1;
inline constexpr std::uint32_t kTypePropertyReadable = 0x2;

struct CJxTypeProperty {
    MEMBERID memid = MEMBERID_NIL;
    GUID typeGuid{};
    std::string name;
    std::uint32_t vt = VT_EMPTY;
    std::uint32_t flags = 0;
    std::vector<CJxTypeConstant> constants;
    std::vector<CJxTypeParam> params;
    std::string doc;
    std::uint32_t helpContext = 0;
};

bool CompareMemberName(std::u16string_view a, std::u16string_view b, bool bCaseSensitive);

int GetClassInfoCount(IUnknown* object);
HRESULT GetClassInfoOfIndex(IUnknown* object, ITypeInfo** typeInfo, std::uint32_t index);
HRESULT GetDispatchTypeInfo(IUnknown* object, ITypeInfo** typeInfo);
// The default (or default source) dispatch interface of a coclass; TYPE_E_ELEMENTNOTFOUND
// when it has none (a default that is a vtable interface does not count).
HRESULT GetDefaultInterface(ITypeInfo* coclass, ITypeInfo** typeInfo, bool bSource);
bool CoclassHasEvents(ITypeInfo* coclass);
bool ObjectHasEvents(IUnknown* object);
VARTYPE GetUserTypeVarType(ITypeInfo* typeInfo, HREFTYPE hreftype, GUID* guid);

// S_OK with the type description (AddRef'ed) when a member of that name has a user-defined
// result type; S_FALSE otherwise.
HRESULT GetMemberResultType(ITypeInfo* typeInfo, std::u16string_view name, ITypeInfo** resultType,
                            bool bCaseSensitive);
HRESULT GetCoclassMemberResultType(ITypeInfo* coclass, std::u16string_view name,
                                   ITypeInfo** resultType, bool bCaseSensitive);
HRESULT GetObjectMemberResultType(IUnknown* object, std::u16string_view name,
                                  ITypeInfo** resultType, bool bCaseSensitive);

// With a name only the first member of that name is listed (every property of that name);
// with null, all.
HRESULT GetEvents(ITypeInfo* typeInfo, std::vector<CJxTypeEvent>& events,
                  const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetCoclassEvents(ITypeInfo* coclass, std::vector<CJxTypeEvent>& events,
                         const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetObjectEvents(IUnknown* object, std::vector<CJxTypeEvent>& events,
                        const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetMethods(ITypeInfo* typeInfo, std::vector<CJxTypeMethod>& methods,
                   const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetCoclassMethods(ITypeInfo* coclass, std::vector<CJxTypeMethod>& methods,
                          const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetObjectMethods(IUnknown* object, std::vector<CJxTypeMethod>& methods,
                         const char16_t* name = nullptr, bool bCaseSensitive = false);
HRESULT GetProperties(ITypeInfo* typeInfo, std::vector<CJxTypeProperty>& properties,
                      const char16_t* name = nullptr, bool bCaseSensitive = false,
                      bool bConstants = false);
HRESULT GetCoclassProperties(ITypeInfo* coclass, std::vector<CJxTypeProperty>& properties,
                             const char16_t* name = nullptr, bool bCaseSensitive = false,
                             bool bConstants = false);
HRESULT GetObjectProperties(IUnknown* object, std::vector<CJxTypeProperty>& properties,
                            const char16_t* name = nullptr, bool bCaseSensitive = false,
                            bool bConstants = false);
void DescribeUserType(CJxTypeProperty& property, ITypeInfo* typeInfo, HREFTYPE hreftype,
                      bool bConstants);

HRESULT GetTypeHelpFile(ITypeInfo* typeInfo, std::string& helpFile, std::uint32_t* helpContext);
HRESULT GetCoclassHelpFile(ITypeInfo* coclass, std::string& helpFile, std::uint32_t* helpContext);
HRESULT GetObjectHelpFile(IUnknown* object, std::string& helpFile, std::uint32_t* helpContext);

// The structures the data access interfaces exchange: column identifiers (DBID), properties and
// property sets with their descriptions, bindings, column information and column and index
// descriptions. Arrays handed out by a provider are task memory (task_memory.h) that the caller
// frees; strings inside them are either BSTRs or part of one string buffer, as each method says.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/dbprov/dbtypes.h"

#include <cstdint>

using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using WCHAR = char16_t;

// A column or table identifier: a GUID (held in place or through a pointer), and a name or a
// property number, as the kind says.
struct DBID {
    union {
        GUID guid{};
        GUID* pguid;
    } uGuid;
    DBKIND eKind = DBKIND_GUID_PROPID;
    union {
        WCHAR* pwszName = nullptr;
        ULONG ulPropid;
    } uName;
};

// One property and its value. dwOptions says whether the caller requires it; dwStatus answers.
struct DBPROP {
    DBPROPID dwPropertyID;
    DBPROPOPTIONS dwOptions;
    DBPROPSTATUS dwStatus;
    DBID colid;
    VARIANT vValue;
};

struct DBPROPSET {
    DBPROP* rgProperties;
    ULONG cProperties;
    GUID guidPropertySet;
};

// A request for properties: no ids asks for all properties of the set.
struct DBPROPIDSET {
    DBPROPID* rgPropertyIDs;
    ULONG cPropertyIDs;
    GUID guidPropertySet;
};

// The description of one property a provider supports.
struct DBPROPINFO {
    WCHAR* pwszDescription;
    DBPROPID dwPropertyID;
    DBPROPFLAGS dwFlags;
    VARTYPE vtType;
    VARIANT vValues;
};

struct DBPROPINFOSET {
    DBPROPINFO* rgPropertyInfos;
    ULONG cPropertyInfos;
    GUID guidPropertySet;
};

struct DBOBJECT {
    DWORD dwFlags;
    IID iid;
};

// Where a column's value, length and status go in the consumer's buffer.
// Binding flags (DBBINDING::dwFlags). DBBINDFLAG_OWNCLASS is this layer's own: for columns that
// take values of any class (SQLite), a value whose class is not the column's (a blob or a number
// in a text column, a text in a binary column) is refused with DBSTATUS_E_CANTCONVERTVALUE rather
// than converted, so that the consumer reads it in its own class.
enum : DWORD { DBBINDFLAG_HTML = 0x1, DBBINDFLAG_OWNCLASS = 0x10000 };

struct DBBINDING {
    DBORDINAL iOrdinal;
    DBBYTEOFFSET obValue;
    DBBYTEOFFSET obLength;
    DBBYTEOFFSET obStatus;
    struct ITypeInfo* pTypeInfo;
    DBOBJECT* pObject;
    struct DBBINDEXT* pBindExt;
    DBPART dwPart;
    DBMEMOWNER dwMemOwner;
    DBPARAMIO eParamIO;
    DBLENGTH cbMaxLen;
    DWORD dwFlags;
    DBTYPE wType;
    BYTE bPrecision;
    BYTE bScale;
};

struct DBCOLUMNINFO {
    WCHAR* pwszName;
    struct ITypeInfo* pTypeInfo;
    DBORDINAL iOrdinal;
    DBCOLUMNFLAGS dwFlags;
    DBLENGTH ulColumnSize;
    DBTYPE wType;
    BYTE bPrecision;
    BYTE bScale;
    DBID columnid;
};

// A column of a table to create or add.
struct DBCOLUMNDESC {
    WCHAR* pwszTypeName;
    struct ITypeInfo* pTypeInfo;
    DBPROPSET* rgPropertySets;
    CLSID* pclsid;
    ULONG cPropertySets;
    DBLENGTH ulColumnSize;
    DBID dbcid;
    DBTYPE wType;
    BYTE bPrecision;
    BYTE bScale;
};

struct DBINDEXCOLUMNDESC {
    DBID* pColumnID;
    DBINDEX_COL_ORDER eIndexColOrder;
};

// One error record's fixed part.
struct ERRORINFO {
    HRESULT hrError;
    DWORD dwMinor;
    CLSID clsid;
    IID iid;
    DWORD dispid;
};

// Literal information (IDBInfo): the identifier quote character is the one the engine asks for.
using DBLITERAL = DWORD;
enum DBLITERALENUM : DBLITERAL {
    DBLITERAL_INVALID = 0,
    DBLITERAL_CATALOG_NAME = 2,
    DBLITERAL_CATALOG_SEPARATOR = 3,
    DBLITERAL_COLUMN_NAME = 5,
    DBLITERAL_INDEX_NAME = 10,
    DBLITERAL_QUOTE_PREFIX = 15,
    DBLITERAL_SCHEMA_NAME = 16,
    DBLITERAL_TABLE_NAME = 17,
    DBLITERAL_QUOTE_SUFFIX = 28,
};

struct DBLITERALINFO {
    WCHAR* pwszLiteralValue;
    WCHAR* pwszInvalidChars;
    WCHAR* pwszInvalidStartingChars;
    DBLITERAL lt;
    int fSupported;
    ULONG cchMaxLen;
};

// The DBID that names nothing.
inline DBID makeNullDbid() {
    DBID id{};
    id.eKind = DBKIND_GUID_PROPID;
    return id;
}

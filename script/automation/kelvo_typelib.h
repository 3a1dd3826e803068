// The program's type library "Kelvo" 1.0: the description of every automation interface and
// class of the object model (dispatch interfaces with their member ids, the application's event
// interface, the coclasses and the LibVer enum), built in code and registered in the process's
// type-library registry. The automation objects answer their type information from it, the
// script engines add it, and outside callers that pass a locale bind names through it.
#pragma once

#include "script/automation/kelvo_typelib_ids.h"

#include "platform/com/typeinfo.h"
#include "platform/com/typelib_builder.h"

// The library as declared (types in declaration order).
com::LibraryDescription KelvoTypeLibDescription();

// Builds and registers the library once; later calls return the same library. The result is
// owned by the caller (AddRef'ed); null only when the description cannot be built.
com::ComPtr<ITypeLib> RegisterKelvoTypeLib();

// The type description of one type of the library by its GUID (an interface or coclass), or
// null when the library has no such type.
com::ComPtr<ITypeInfo> KelvoTypeInfoOfGuid(const GUID& guid);

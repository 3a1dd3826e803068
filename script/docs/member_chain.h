// One step along a member chain (App.ActiveDocument.Grid) through type information, shared by
// the script views' member lists and the script edit control's names: the description of the
// type a member's result has, and the type information a description holds.
#pragma once

#include "platform/com/typeinfo.h"
#include "script/docs/CJxScriptViewBase.h"

// The type information a type or members description holds, or null.
com::ComPtr<ITypeInfo> ObjectInfoType(const CJxObjectInfo& info);

// Makes info describe the result type of the member just looked up (hr and resultType as a
// Get...MemberResultType call gave them): a coclass as a type, an interface or dispatch interface
// as its members. False, with info left empty, when the lookup failed or gave another kind.
bool DescribeMemberResult(HRESULT hr, const com::ComPtr<ITypeInfo>& resultType,
                          CJxObjectInfo& info);

// The member-chain step of the script views and the script edit control (see member_chain.h).
#include "script/docs/member_chain.h"

com::ComPtr<ITypeInfo> ObjectInfoType(const CJxObjectInfo& info) {
    com::ComPtr<ITypeInfo> type;
    if (info.object) info.object->QueryInterface(ITypeInfo::iid, type.put_void());
    return type;
}

bool DescribeMemberResult(HRESULT hr, const com::ComPtr<ITypeInfo>& resultType,
                          CJxObjectInfo& info) {
    info.object = nullptr;
    info.kind = jxokNone;
    if (FAILED(hr) || !resultType) return false;
    TYPEATTR* attr = nullptr;
    if (FAILED(resultType->GetTypeAttr(&attr)) || !attr) return false;
    const TYPEKIND kind = attr->typekind;
    resultType->ReleaseTypeAttr(attr);
    if (kind == TKIND_COCLASS)
        info.kind = jxokType;
    else if (kind == TKIND_INTERFACE || kind == TKIND_DISPATCH)
        info.kind = jxokTypeMembers;
    else
        return false;
    info.object = com::ComPtr<IUnknown>(static_cast<IUnknown*>(resultType.get()));
    return true;
}

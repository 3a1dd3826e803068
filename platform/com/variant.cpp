// VARIANT lifetime: init, clear, copy and copy-by-value of references, plus the members of
// com::Variant that need the interface and array types. Conversions live in
// variant_convert.cpp.
#include "platform/com/variant.h"

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace {

bool isScalar(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

void setEmpty(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

} // namespace

void VariantInit(VARIANT* v) {
    if (v) setEmpty(v);
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    VARTYPE vt = v->vt;
    if (!com::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    if (vt & VT_ARRAY && !(vt & VT_BYREF)) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (v->punkVal) v->punkVal->Release();
    }
    setEmpty(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARTYPE vt = src->vt;
    if (!com::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *src;
    if (vt & VT_ARRAY && !(vt & VT_BYREF)) {
        HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        if (src->bstrVal) {
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                                 SysStringByteLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        }
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (copy.punkVal) copy.punkVal->AddRef();
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (!com::IsValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (!src->byref) return E_INVALIDARG;
    VARTYPE base = VARTYPE(src->vt & ~VT_BYREF);
    VARIANT value;
    setEmpty(&value);
    if (base == VT_VARIANT) {
        if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
        HRESULT hr = VariantCopy(&value, src->pvarVal);
        if (FAILED(hr)) return hr;
    } else if (base & VT_ARRAY) {
        HRESULT hr = SafeArrayCopy(*src->pparray, &value.parray);
        if (FAILED(hr)) return hr;
        value.vt = base;
    } else if (base == VT_BSTR) {
        BSTR s = *src->pbstrVal;
        if (s) {
            value.bstrVal =
                SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
            if (!value.bstrVal) return E_OUTOFMEMORY;
        }
        value.vt = VT_BSTR;
    } else if (base == VT_DISPATCH || base == VT_UNKNOWN) {
        value.punkVal = *src->ppunkVal;
        if (value.punkVal) value.punkVal->AddRef();
        value.vt = base;
    } else if (base == VT_DECIMAL) {
        value.decVal = *src->pdecVal;
        value.vt = VT_DECIMAL;
    } else {
        std::memcpy(&value.llVal, src->byref, com::ScalarByrefSize(base));
        value.vt = base;
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

namespace com {

bool IsValidVariantType(VARTYPE vt) {
    VARTYPE flags = VARTYPE(vt & ~VT_TYPEMASK);
    VARTYPE base = VARTYPE(vt & VT_TYPEMASK);
    if (flags & ~(VT_ARRAY | VT_BYREF)) return false;
    if (base == VT_VARIANT) return flags != 0;
    if (base == VT_EMPTY || base == VT_NULL) return flags == 0;
    return isScalar(base) || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN;
}

std::size_t ScalarByrefSize(VARTYPE base) {
    switch (base) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    default:
        return 8;
    }
}

std::string VarTypeName(VARTYPE vt) {
    static const char* const kNames[] = {
        "VT_EMPTY",   "VT_NULL",    "VT_I2",      "VT_I4",        "VT_R4",     "VT_R8",
        "VT_CY",      "VT_DATE",    "VT_BSTR",    "VT_DISPATCH",  "VT_ERROR",  "VT_BOOL",
        "VT_VARIANT", "VT_UNKNOWN", "VT_DECIMAL", nullptr,        "VT_I1",     "VT_UI1",
        "VT_UI2",     "VT_UI4",     "VT_I8",      "VT_UI8",       "VT_INT",    "VT_UINT",
        "VT_VOID",    "VT_HRESULT", "VT_PTR",     "VT_SAFEARRAY", "VT_CARRAY", "VT_USERDEFINED",
        "VT_LPSTR",   "VT_LPWSTR"};
    std::string out;
    if (vt & VT_BYREF) out += "VT_BYREF|";
    if (vt & VT_ARRAY) out += "VT_ARRAY|";
    VARTYPE base = VARTYPE(vt & VT_TYPEMASK);
    if (base < std::size(kNames) && kNames[base])
        out += kNames[base];
    else
        out += "VT_" + std::to_string(base);
    return out;
}

void ClearExcepInfo(EXCEPINFO& info) {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

Variant::Variant(IDispatch* object) noexcept {
    set(VT_DISPATCH).pdispVal = object;
    if (object) object->AddRef();
}

Variant::Variant(IUnknown* object) noexcept {
    set(VT_UNKNOWN).punkVal = object;
    if (object) object->AddRef();
}

void Variant::copyFrom(const VARIANT& other) {
    if (isScalar(other.vt) && isScalar(vt)) {
        std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
        return;
    }
    if (FAILED(VariantCopy(this, &other))) clear();
}

Variant Variant::convertedTo(VARTYPE type, HRESULT* hr, std::uint16_t flags) const {
    Variant out;
    HRESULT result = VariantChangeType(&out, this, flags, type);
    if (hr) *hr = result;
    return out;
}

std::string Variant::toUtf8() const {
    if (vt == VT_BSTR) return BstrToUtf8(bstrVal);
    Variant text;
    if (FAILED(VariantChangeType(&text, this, VARIANT_ALPHABOOL, VT_BSTR))) return {};
    return BstrToUtf8(text.bstrVal);
}

} // namespace com

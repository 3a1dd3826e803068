// Cells to and from VARIANTs: rbtovariant (the cell's natural automation type, binaries as byte
// arrays, everything else as its text) and the VARIANT table of QRb. A double stays a double
// (VT_R8 becomes a 5001 real); only VT_R4 makes a single float.
#include "core/values/QRb.h"
#include "core/values/memory.h"
#include "core/values/resbuf.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <cstring>

bool rbtovariant(VARIANT* out, const resbuf* rb) {
    if (!out) return false;
    VariantInit(out);
    if (!rb) return true;
    const auto& v = rb->resval;
    switch (rbclass(rb->restype)) {
    case 5001:
        out->vt = VT_R8;
        out->dblVal = v.rreal;
        return true;
    case 5003:
        out->vt = VT_I2;
        out->iVal = v.rint;
        return true;
    case 5006:
        out->vt = VT_I8;
        out->llVal = v.rlong64;
        return true;
    case 5010:
        out->vt = VT_I4;
        out->lVal = v.rlong;
        return true;
    case 5093:
        out->vt = VT_R4;
        out->fltVal = v.rfloat;
        return true;
    case 5091: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, v.rbinary.len);
        if (!array) return false;
        void* data = nullptr;
        if (v.rbinary.len && SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::memcpy(data, v.rbinary.buf, v.rbinary.len);
            SafeArrayUnaccessData(array);
        }
        out->vt = VARTYPE(VT_ARRAY | VT_UI1);
        out->parray = array;
        return true;
    }
    default: {
        // Text that is not UTF-8 reads as Windows-1252, as the grid shows it, so that a script
        // sees what the user sees.
        const std::string text = rbstring(rb);
        out->vt = VT_BSTR;
        out->bstrVal = com::IsValidUtf8(text) ? com::BstrFromUtf8(text)
                                              : com::BstrFrom(com::Cp1252ToUtf16(text));
        return true;
    }
    }
}

namespace {

resbuf* cellFromVariant(const VARIANT& in) {
    com::Variant direct;
    const VARIANT* src = &in;
    if (in.vt & VT_BYREF) {
        if (FAILED(VariantCopyInd(&direct, &in))) return nullptr;
        src = &direct;
    }
    const VARIANT& v = *src;
    switch (v.vt) {
    case VT_I2:
        return rbbuild(5090, v.iVal);
    case VT_UI1:
        return rbbuild(5090, v.bVal);
    case VT_I4:
        return rbbuild(5010, v.lVal);
    case VT_ERROR:
        return rbbuild(5010, v.scode);
    case VT_R4:
        return rbbuild(5093, v.fltVal);
    case VT_R8:
        return rbbuild(5001, v.dblVal);
    case VT_BOOL:
        return rbbuild(5052, v.boolVal);
    case VT_I8:
        return rbbuild(5060, v.llVal);
    case VT_BSTR:
        return rbbuild(5059, std::u16string(com::BstrView(v.bstrVal)));
    case VT_ARRAY | VT_UI1: {
        SAFEARRAY* array = v.parray;
        if (!array || SafeArrayGetDim(array) < 1) return rbbuild(5091, 0, nullptr);
        std::int32_t lo = 0, hi = -1;
        SafeArrayGetLBound(array, 1, &lo);
        SafeArrayGetUBound(array, 1, &hi);
        std::uint32_t count = hi >= lo ? std::uint32_t(std::int64_t(hi) - lo + 1) : 0;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) return rbbuild(5091, 0, nullptr);
        resbuf* rb = rbbuild(5091, count, static_cast<const void*>(data));
        SafeArrayUnaccessData(array);
        return rb;
    }
    default: {
        com::Variant text;
        if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return nullptr;
        return rbbuild(5059, std::u16string(com::BstrView(text.bstrVal)));
    }
    }
}

} // namespace

QRb::QRb(const VARIANT& v) : m_rb(cellFromVariant(v)) {}

com::Variant QRb::toVariant() const {
    com::Variant out;
    if (m_rb) {
        VARIANT raw;
        rbtovariant(&raw, m_rb);
        out = com::Variant::adopt(raw);
    }
    return out;
}

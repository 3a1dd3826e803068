// VARIANT: the tagged value that automation calls, the VBScript interpreter and the value cells
// exchange. The struct keeps the C layout (a VT code, three reserved words, then the value);
// VariantInit/Clear/Copy/CopyInd/ChangeType manage what it owns (BSTR, interfaces, arrays).
// com::Variant is the C++ face: it is a VARIANT (pass its address to any call), owns its
// contents, copies and moves, and never touches the heap for scalars.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"
#include "platform/export.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

struct IDispatch;
struct SAFEARRAY;

struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            std::uint16_t wReserved1;
            std::uint16_t wReserved2;
            std::uint16_t wReserved3;
            union {
                std::int64_t llVal;
                std::int32_t lVal;
                std::uint8_t bVal;
                std::int16_t iVal;
                float fltVal;
                double dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                std::int8_t cVal;
                std::uint16_t uiVal;
                std::uint32_t ulVal;
                std::uint64_t ullVal;
                std::int32_t intVal;
                std::uint32_t uintVal;
                // VT_BYREF forms: the value lives elsewhere and is not owned.
                std::uint8_t* pbVal;
                std::int16_t* piVal;
                std::int32_t* plVal;
                std::int64_t* pllVal;
                float* pfltVal;
                double* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                DECIMAL* pdecVal;
                std::int8_t* pcVal;
                std::uint16_t* puiVal;
                std::uint32_t* pulVal;
                std::uint64_t* pullVal;
                std::int32_t* pintVal;
                std::uint32_t* puintVal;
                void* byref;
            };
        };
        DECIMAL decVal;
    };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 16, "a VARIANT is a VT code, three words and one 8-byte value");

// VariantChangeType flags.
inline constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01; // do not ask an object for its value
inline constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;   // booleans as "True"/"False"
inline constexpr std::uint16_t VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr std::uint16_t VARIANT_LOCALBOOL = 0x10; // treated like VARIANT_ALPHABOOL

KV_EXPORT void VariantInit(VARIANT* v);
// Frees what v owns and leaves VT_EMPTY. DISP_E_ARRAYISLOCKED leaves a locked array untouched;
// DISP_E_BADVARTYPE for a code that no VARIANT holds.
KV_EXPORT HRESULT VariantClear(VARIANT* v);
// dest is cleared first; a BSTR, array or interface is duplicated or AddRef'ed.
KV_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a VT_BYREF source is copied as the value it points to.
KV_EXPORT HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Coerces src into type vt and stores the result in dest (which may be src). Numbers and dates
// read and write text independent of the locale; dates as "YYYY-MM-DD hh:mm:ss". A value out of
// the target's range gives DISP_E_OVERFLOW, text that is no value DISP_E_TYPEMISMATCH; on
// failure dest is left as it was.
KV_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags,
                                    VARTYPE vt);
KV_EXPORT HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid,
                                      std::uint16_t flags, VARTYPE vt);

namespace com {

// The automation boolean of a C++ bool and back.
constexpr VARIANT_BOOL ToVariantBool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// True for the codes a VARIANT may hold (with VT_ARRAY and VT_BYREF as they may combine).
KV_EXPORT bool IsValidVariantType(VARTYPE vt);
// "VT_I4", "VT_ARRAY|VT_VARIANT", ...; for diagnostics and tests.
KV_EXPORT std::string VarTypeName(VARTYPE vt);
// Bytes of the value a VT_BYREF pointer of a scalar code refers to: 1, 2, 4 or 8.
std::size_t ScalarByrefSize(VARTYPE base);

class KV_EXPORT Variant : public VARIANT {
public:
    Variant() noexcept { clearRaw(); }
    Variant(bool b) noexcept { set(VT_BOOL).boolVal = ToVariantBool(b); }
    Variant(std::int8_t i) noexcept { set(VT_I1).cVal = i; }
    Variant(std::uint8_t i) noexcept { set(VT_UI1).bVal = i; }
    Variant(std::int16_t i) noexcept { set(VT_I2).iVal = i; }
    Variant(std::uint16_t i) noexcept { set(VT_UI2).uiVal = i; }
    Variant(std::int32_t i) noexcept { set(VT_I4).lVal = i; }
    Variant(std::uint32_t i) noexcept { set(VT_UI4).ulVal = i; }
    Variant(long i) noexcept { set(VT_I8).llVal = i; }
    Variant(long long i) noexcept { set(VT_I8).llVal = i; }
    Variant(unsigned long i) noexcept { set(VT_UI8).ullVal = i; }
    Variant(unsigned long long i) noexcept { set(VT_UI8).ullVal = i; }
    Variant(float f) noexcept { set(VT_R4).fltVal = f; }
    Variant(double d) noexcept { set(VT_R8).dblVal = d; }
    Variant(CY cy) noexcept { set(VT_CY).cyVal = cy; }
    Variant(const DECIMAL& dec) noexcept {
        decVal = dec;
        vt = VT_DECIMAL;
    }
    Variant(std::u16string_view text) { set(VT_BSTR).bstrVal = BstrFrom(text); }
    Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
    Variant(const std::u16string& text) : Variant(std::u16string_view(text)) {}
    Variant(Bstr&& text) noexcept { set(VT_BSTR).bstrVal = text.detach(); }
    Variant(const char*) = delete; // UTF-8 text must say so: Variant::fromUtf8
    Variant(IDispatch* object) noexcept;
    Variant(IUnknown* object) noexcept;
    // Takes over the array (destroyed with the Variant); vt is VT_ARRAY | element type.
    Variant(SAFEARRAY* array, VARTYPE elementType) noexcept {
        set(VARTYPE(VT_ARRAY | elementType)).parray = array;
    }

    static Variant fromUtf8(std::string_view text) {
        Variant v;
        v.set(VT_BSTR).bstrVal = BstrFromUtf8(text);
        return v;
    }
    static Variant null() noexcept {
        Variant v;
        v.vt = VT_NULL;
        return v;
    }
    static Variant error(SCODE code) noexcept {
        Variant v;
        v.set(VT_ERROR).scode = code;
        return v;
    }
    // An omitted optional argument: VT_ERROR holding DISP_E_PARAMNOTFOUND.
    static Variant missing() noexcept { return error(DISP_E_PARAMNOTFOUND); }
    static Variant date(DATE d) noexcept {
        Variant v;
        v.set(VT_DATE).date = d;
        return v;
    }
    static Variant currency(std::int64_t scaled) noexcept { return Variant(CY{scaled}); }
    // Takes over a raw VARIANT the caller owns; the source is left VT_EMPTY.
    static Variant adopt(VARIANT& raw) noexcept {
        Variant v;
        std::memcpy(static_cast<VARIANT*>(&v), &raw, sizeof(VARIANT));
        raw.vt = VT_EMPTY;
        return v;
    }

    Variant(const Variant& other) : Variant() { copyFrom(other); }
    Variant(const VARIANT& other) : Variant() { copyFrom(other); }
    Variant(Variant&& other) noexcept {
        std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&other), sizeof(VARIANT));
        other.vt = VT_EMPTY;
    }
    Variant& operator=(const Variant& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            clear();
            std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&other),
                        sizeof(VARIANT));
            other.vt = VT_EMPTY;
        }
        return *this;
    }
    ~Variant() { clear(); }

    VARTYPE type() const noexcept { return vt; }
    bool isEmpty() const noexcept { return vt == VT_EMPTY; }
    bool isNull() const noexcept { return vt == VT_NULL; }
    bool isMissing() const noexcept { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
    bool isArray() const noexcept { return (vt & VT_ARRAY) != 0; }
    bool isObject() const noexcept { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

    void clear() noexcept {
        if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN || vt > VT_UINT)
            VariantClear(this);
        else
            vt = VT_EMPTY;
    }
    // Clears and hands out the address for an out parameter.
    VARIANT* put() noexcept {
        clear();
        return this;
    }
    // Gives up ownership: the returned raw VARIANT owns the contents, this is left VT_EMPTY.
    [[nodiscard]] VARIANT detach() noexcept {
        VARIANT raw;
        std::memcpy(&raw, static_cast<VARIANT*>(this), sizeof(VARIANT));
        vt = VT_EMPTY;
        return raw;
    }
    // Copies into a raw out parameter (which is cleared first), as Invoke results need.
    HRESULT copyTo(VARIANT* out) const { return VariantCopy(out, this); }

    // Coerces in place; on failure the value is unchanged.
    HRESULT changeType(VARTYPE type, std::uint16_t flags = 0) {
        return VariantChangeType(this, this, flags, type);
    }
    // A coerced copy; the HRESULT goes to *hr when given (an empty Variant on failure).
    Variant convertedTo(VARTYPE type, HRESULT* hr = nullptr, std::uint16_t flags = 0) const;
    // The characters of a VT_BSTR (empty for anything else).
    std::u16string_view bstrView() const noexcept {
        return vt == VT_BSTR ? BstrView(bstrVal) : std::u16string_view();
    }
    // The value as text (VT_BSTR coercion, booleans as "True"/"False"); "" when it has none.
    std::string toUtf8() const;

private:
    void clearRaw() noexcept {
        vt = VT_EMPTY;
        wReserved1 = wReserved2 = wReserved3 = 0;
        llVal = 0;
    }
    VARIANT& set(VARTYPE type) noexcept {
        clearRaw();
        vt = type;
        return *this;
    }
    void copyFrom(const VARIANT& other);
};

} // namespace com

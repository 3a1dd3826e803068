// Value operations of the VBScript interpreter over the automation VARIANT: the conversions
// every operator uses (to number, text, boolean with the language's rules and en-US text
// independent of the process locale), the arithmetic, concatenation, comparison and logical
// operators with their result subtypes, overflow promotion and Null propagation. The virtual
// machine calls these; errors are thrown as ScriptException.
#pragma once

#include "platform/com/variant.h"
#include "platform/vbscript/ast.h"

#include <cstdint>
#include <string>

namespace vbs {

// The value a VT_BYREF | VT_VARIANT reference points at (the value itself otherwise).
inline const VARIANT& Deref(const VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}
inline VARIANT& Deref(VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
}

// A type whose value is its bits: up to VT_UINT, but for strings and objects.
inline bool IsScalarType(VARTYPE vt) {
    constexpr std::uint32_t kScalar =
        ((1u << (VT_UINT + 1)) - 1) & ~((1u << VT_BSTR) | (1u << VT_DISPATCH) | (1u << VT_UNKNOWN));
    return vt <= VT_UINT && ((kScalar >> vt) & 1u) != 0;
}

// dst = src (a value copy: strings duplicated, arrays deep-copied, objects AddRef'ed).
inline void AssignValue(com::Variant& dst, const VARIANT& src) {
    if (IsScalarType(src.vt) && IsScalarType(dst.vt)) {
        static_cast<VARIANT&>(dst) = src;
        return;
    }
    dst = com::Variant(src);
}

// The default (DISPID_VALUE) property of an object; throws 91 for Nothing and 438 when it
// has none. Implemented by the virtual machine, which knows script class instances.
com::Variant ObjectDefaultValue(IDispatch* object);

// Conversions with the language's rules; they throw 13 (Type mismatch), 94 (Invalid use of
// Null) or 6 (Overflow).
std::u16string ToText(const VARIANT& v);
double ToDouble(const VARIANT& v);
std::int32_t ToLong(const VARIANT& v);    // rounds half to even, like CLng
std::int16_t ToInteger(const VARIANT& v); // like CInt
std::int64_t ToInt64(const VARIANT& v);
bool ToBool(const VARIANT& v);
// The condition of If, While, Until: like ToBool, but Null counts as False.
bool IsTrue(const VARIANT& v);
// en-US text of a date: "12/19/2026 2:43:40 AM", the date or the time alone when the other is
// zero.
std::u16string DateText(DATE d);

// a op b for the binary operators (not Is). leftConstant/rightConstant: the operand is a
// literal, which makes a comparison with text convert the other side to the literal's type.
com::Variant BinaryOp(Op op, const VARIANT& a, const VARIANT& b, bool leftConstant = false,
                      bool rightConstant = false);
com::Variant UnaryOp(Op op, const VARIANT& a);
// a Is b: both objects (or Nothing), the same object.
bool SameObjects(const VARIANT& a, const VARIANT& b);
// Three-way comparison for Select Case: -1, 0, 1, or 2 when either side is Null.
int CompareValues(const VARIANT& a, const VARIANT& b, bool leftConstant, bool rightConstant);

} // namespace vbs

// The built-in function library of the VBScript interpreter: conversion, string, math, date and
// time, formatting, array and type-information functions, and the vb... constants. The compiler
// resolves a call to a built-in name once, to its BuiltinSpec; the virtual machine then calls the
// function with the evaluated arguments. Functions are pure over com::Variant: everything they
// need from the running script (random state, clock, host boxes, class names) comes through
// BuiltinContext, so the library can be tested without a script.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct IDispatch;

namespace vbs {

// 0 on success, otherwise a VBScript run-time error number (5 "Invalid procedure call or
// argument", 6 "Overflow", 13 "Type mismatch", 94 "Invalid use of Null", ...).
using BuiltinStatus = std::int32_t;

// The most characters a text of the language holds (what & and the built-ins that make text
// of a given length allow): beyond it, error 14 "Out of string space".
inline constexpr std::int32_t kLongestText = 0x3FFFFFFF;

// What a built-in may ask of the running script or its host.
struct BuiltinContext {
    // Rnd/Randomize state (the 24-bit generator of the language reference).
    std::uint32_t rndSeed = 0x50000;
    float lastRnd = 0.0f;
    // The clock for Date, Time, Now and Timer; a test may pin it. Returns an automation DATE.
    std::function<double()> now;
    // MsgBox(prompt, buttons, title) -> button id; InputBox(prompt, title, default) -> text or
    // cancelled (VT_EMPTY result). Unset means no UI: MsgBox answers 1 (OK), InputBox cancels.
    std::function<std::int32_t(std::u16string_view prompt, std::int32_t buttons,
                               std::u16string_view title)>
        msgBox;
    std::function<bool(std::u16string_view prompt, std::u16string_view title,
                       std::u16string_view defaultText, std::u16string& answer)>
        inputBox;
    // The class name TypeName reports for an object (a script class instance answers its class
    // name); unset or empty answer means "Object".
    std::function<std::u16string(IDispatch*)> typeNameOf;
};

// Arguments arrive evaluated and dereferenced (no VT_BYREF), in call order. An argument the
// caller left out is VT_ERROR with scode DISP_E_PARAMNOTFOUND. Arrays are SAFEARRAYs of VARIANT
// (VT_ARRAY | VT_VARIANT). `result` starts as VT_EMPTY.
using BuiltinFn = BuiltinStatus (*)(BuiltinContext& context, std::span<com::Variant> args,
                                    com::Variant& result);

inline constexpr std::uint8_t kAnyArgCount = 255;

struct BuiltinSpec {
    std::string_view name; // as the reference spells it: "InStrRev", "FormatDateTime"
    std::uint8_t minArgs;
    std::uint8_t maxArgs; // kAnyArgCount: no upper limit (Array)
    BuiltinFn fn;
    // A wrong argument count is reported without the function's name (LBound, UBound).
    bool unnamedCountError = false;
    // An argument left out at the end, as in Mid(s, 2, ), is a type mismatch.
    bool trailingOmittedRefused = false;
    // Called as a statement (Call CInt(1), CDbl 2) its result cannot be dropped: error 458.
    bool statementRefused = false;
};

// The built-in function found by name, ignoring case; nullptr when there is none.
const BuiltinSpec* FindBuiltin(std::u16string_view name);
// Every built-in function, for listings and tests.
std::span<const BuiltinSpec> AllBuiltins();

// A vb... constant (vbCrLf, vbTextCompare, vbMonday, vbObjectError, ...) by name, ignoring case;
// false when there is none.
bool FindBuiltinConstant(std::u16string_view name, com::Variant& value);

// The Randomize statement: reseeds the Rnd generator from `seed`, or from Timer when seed is
// null or a missing argument. 94 for Null, 13 for a value that is no number.
BuiltinStatus Randomize(BuiltinContext& context, const VARIANT* seed);

// The value as text the way CStr and the & operator give it: "True", "1.5", "1E+20",
// "12/25/2006 3:04:05 PM"; Empty gives "". 94 for Null, 13 for an object, array or error.
BuiltinStatus VariantToText(const VARIANT& value, std::u16string& text);
// A DATE as VBScript shows it (en-US): "12/25/2006", "3:04:05 PM" or both.
std::u16string DateToText(DATE date);
// Text read as a date the way CDate and IsDate read it (en-US month/day order, month names,
// times with AM/PM); nullopt when it is no date. `year` is the year a date without one takes
// (0: this year by the system clock).
std::optional<DATE> TextToDate(std::u16string_view text, int year);

} // namespace vbs

// The script runtime's own objects: Scripting.FileSystemObject, Scripting.Dictionary and
// VBScript.RegExp (also made by `New RegExp`). The interpreter calls RegisterBuiltinObjects
// once at start-up so that CreateObject finds them through the class registry; everything
// else reaches them through IDispatch like any other automation object.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

#include <string_view>

namespace vbs {

inline constexpr CLSID kFileSystemObjectClsid{
    0x6B1C2D01, 0x4E5F, 0x4A60, {0x91, 0x72, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x01}};
inline constexpr CLSID kDictionaryClsid{
    0x6B1C2D02, 0x4E5F, 0x4A60, {0x91, 0x72, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x02}};
inline constexpr CLSID kRegExpClsid{
    0x6B1C2D03, 0x4E5F, 0x4A60, {0x91, 0x72, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x03}};

// The name TypeName gives one of these objects ("Dictionary", "TextStream", "IRegExp2"),
// answered by each of them alongside IDispatch.
struct ITypeNamed : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x6B1C2D10, 0x4E5F, 0x4A60, {0x91, 0x72, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x10}};
    virtual std::u16string_view typeName() const = 0;
};

// Registers "Scripting.FileSystemObject", "Scripting.Dictionary" and "VBScript.RegExp".
// Calling it again changes nothing.
HRESULT RegisterBuiltinObjects();

// New objects, for the interpreter's `New RegExp` and for the host (the Fso named item).
com::ComPtr<IDispatch> CreateFileSystemObject();
com::ComPtr<IDispatch> CreateDictionary();
com::ComPtr<IDispatch> CreateRegExp();

} // namespace vbs

// The debugging services a script host talks to: the process debug manager, its debug
// application with the application's node tree, and the debug document helpers that carry a
// script's text blocks. Nothing in this program implements them (there is no script debugger
// on this platform); a debugger registered in the class registry under
// CLSID_ProcessDebugManager would be found through them.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

#include <cstdint>

struct IDebugApplicationNode;
struct IDebugDocumentContext;

inline constexpr CLSID CLSID_ProcessDebugManager{
    0x78A51822, 0x51F4, 0x11D0, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};

struct IDebugApplicationNode : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x51973C34, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};
};

struct IDebugDocumentContext : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x51973C28, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};
};

struct IDebugApplication : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x51973C32, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT DebugOutput(const char16_t* text) = 0;
    virtual HRESULT CauseBreak() = 0;
    virtual HRESULT StartDebugSession() = 0;
    virtual HRESULT GetRootNode(IDebugApplicationNode** node) = 0;
};

struct IDebugDocumentHelper : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x51973C26, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};
    virtual HRESULT Init(IDebugApplication* app, const char16_t* shortName,
                         const char16_t* longName, std::uint32_t attributes) = 0;
    virtual HRESULT Attach(IDebugDocumentHelper* parent) = 0;
    virtual HRESULT Detach() = 0;
    virtual HRESULT AddUnicodeText(const char16_t* text) = 0;
    virtual HRESULT SetShortName(const char16_t* name) = 0;
    // A block of the document's text that one engine runs; the cookie names it afterwards.
    virtual HRESULT DefineScriptBlock(std::uint32_t offset, std::uint32_t count, IUnknown* engine,
                                      bool scriptlet, std::uint32_t* cookie) = 0;
    virtual HRESULT GetScriptBlockInfo(std::uint32_t cookie, IUnknown** engine,
                                       std::uint32_t* start, std::uint32_t* count) = 0;
    virtual HRESULT CreateDebugDocumentContext(std::uint32_t start, std::uint32_t count,
                                               IDebugDocumentContext** context) = 0;
};

struct IProcessDebugManager : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x51973C2F, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};
    virtual HRESULT GetDefaultApplication(IDebugApplication** app) = 0;
    virtual HRESULT CreateDebugDocumentHelper(IUnknown* outer, IDebugDocumentHelper** helper) = 0;
};

// The script engine host. CJxEngineRaw creates a script engine by class (ProgID or braced
// CLSID), is the engine's site, and wraps the engine's calls; CJxEngine adds the table of named
// items the engine asks for, parsing with a debug document, the run/pause/stop protocol, error
// records with their text and the error dialog, breakpoints by character position,
// `$$TypeLib:` directives and the owner callback through which a document or view follows
// state changes, errors and stop requests. The language comes from a subclass
// (CJxVBScriptEngine); the script documents, the program engine and the command window use it.
// Everything runs on the UI thread; the engine calls the site back while the host is inside one
// of its calls, and errors are answered inside that notification, never thrown.
#pragma once

#include "script/host/CJxDebugApplication.h"

#include "platform/com/dispatch.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"
#include "platform/fw/cmd_target.h"
#include "platform/vbscript/engine/script_engine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QWidget;
class CJxFormater;
class CJxTextParser;
class CJxEngine;

// Script states as the engine reports them.
inline constexpr int SCRIPTSTATE_UNINITIALIZED = 0;
inline constexpr int SCRIPTSTATE_STARTED = 1;
inline constexpr int SCRIPTSTATE_CONNECTED = 2;
inline constexpr int SCRIPTSTATE_DISCONNECTED = 3;
inline constexpr int SCRIPTSTATE_CLOSED = 4;
inline constexpr int SCRIPTSTATE_INITIALIZED = 5;

// Answers to a script error (the error dialog's buttons); -1 asks for no action.
inline constexpr int kScriptErrorContinue = 28278;
inline constexpr int kScriptErrorEnd = 28279;
inline constexpr int kScriptErrorDebug = 28280;
inline constexpr int kScriptErrorNoAction = -1;

// Owner callback codes.
inline constexpr int kEngineStateChanged = 1;  // arg: the new state
inline constexpr int kEngineScriptError = 2;   // arg: CJxScriptError*; non-zero answers it
inline constexpr int kEngineStopRequested = 3; // arg: the CJxScriptError answered with End

// The keyword of a type-library directive in script text.
inline constexpr const char* kTypeLibKeyword = "$$TypeLib:";

// The ProgID and CLSID of the one script language the host knows.
inline constexpr const char* kVBScriptProgId = "VBScript";
inline constexpr CLSID CLSID_VBScript{
    0xB54F3741, 0x5B07, 0x11CF, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};

// One error notification; lives only during it.
struct CJxScriptError {
    int kind = 0; // 1 while parsing (a syntax error), else 0 (run time)
    std::uint32_t sourceContext = 0;
    int line = 0;   // as the engine reports it, from 0 within the parsed text
    int column = 0; // position within that line
    std::string sourceLine;
    std::string description;
    const vbs::ScriptErrorReport* error = nullptr; // the engine's record, valid during it
};

using CJxEngineCallback = int (*)(int code, void* context, std::intptr_t arg);

// A named item: the name the engine sees and what the engine gets for it.
class CJxNamedItem {
public:
    CJxNamedItem() = default;
    CJxNamedItem(std::string name, std::uint32_t flags, IUnknown* object, bool holdReference);
    CJxNamedItem(const CJxNamedItem& other);
    CJxNamedItem& operator=(const CJxNamedItem& other);
    ~CJxNamedItem();

    std::string m_strName;
    std::string m_strSecondName; // empty in every item the host makes
    std::uint32_t m_dwFlags = 0;
    IUnknown* m_pObject = nullptr;
    bool m_bHoldReference = false;
};

class CJxEngineRaw : public CCmdTarget {
    KV_DECLARE_DYNAMIC(CJxEngineRaw)

public:
    CJxEngineRaw();
    ~CJxEngineRaw() override;

    // By ProgID or braced CLSID text; CO_E_CLASSSTRING when the name is not known.
    HRESULT CreateScriptEngine(const char* name, CJxDebugApplication* debugApp,
                               const char* shortName, const char* longName, bool bDebugDocument);
    // S_OK; S_FALSE when the engine works but its debug document could not be set up; the
    // creation failure otherwise (REGDB_E_CLASSNOTREG for a class the host has no engine for).
    HRESULT CreateScriptEngine(const CLSID& clsid, CJxDebugApplication* debugApp,
                               const char* shortName, const char* longName, bool bDebugDocument);
    virtual HRESULT Recreate();
    void Close();
    bool IsCreated() const { return m_pScript != nullptr; }
    void SetName(const char* name);

    int GetState() const { return m_nState; }
    const std::string& GetShortName() const { return m_strShortName; }
    CJxDebugApplication* GetDebugApp() const { return m_pDebugApp; }
    bool HasDebugDocument() const { return m_pDebugDoc != nullptr; }

    // Engine calls: E_UNEXPECTED without an engine, else the engine's result.
    HRESULT AddEngineItem(const char* name, std::uint32_t flags);
    HRESULT AddTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor,
                       std::uint32_t flags);
    // The global items only (itemName null); E_NOTIMPL for an item's own dispatch.
    HRESULT GetScriptDispatch(const char* itemName, IDispatch** dispatch);
    HRESULT SetScriptState(int state);
    HRESULT ParseScriptText(const std::u16string& code, const char* itemName,
                            std::uint32_t sourceContext, int startLine, std::uint32_t flags,
                            com::Variant* result = nullptr);
    // One colour class per character of code; the engine gives none (E_NOTIMPL).
    HRESULT GetScriptTextAttributes(const std::u16string& code, std::uint16_t* attributes);
    // Calls a global procedure without a result. Returns what the call gave (DISP_E_UNKNOWNNAME
    // for a name the script does not define), so a caller can tell a missing Main from a run.
    HRESULT CallProcedure(std::u16string_view name, std::span<const com::Variant> args = {});
    // Asks the running script to stop at its next statement (InterruptScriptThread).
    HRESULT InterruptScript(std::uint32_t flags);

    vbs::ScriptEngine* GetScriptEngine() const { return m_pScript.get(); }

    // Site members.
    virtual std::string FormatErrorText(const CJxScriptError& error);
    virtual HRESULT GetItemInfo(const std::string& name, std::uint32_t mask, IUnknown** unknown,
                                ITypeInfo** typeInfo);
    virtual void OnStateChange(int state);
    virtual HRESULT OnScriptError(const vbs::ScriptErrorReport& error);
    virtual void OnEnterScript();
    virtual void OnLeaveScript();
    virtual HRESULT OnScriptErrorDebug(const vbs::ScriptErrorReport& error, bool* enterDebugger,
                                       bool* callOnScriptError);

    // The debug site: the context of a position in a parsed block, the debug application and
    // its root node.
    HRESULT GetDocumentContextFromPosition(std::uint32_t sourceContext, std::uint32_t offset,
                                           std::uint32_t count, IDebugDocumentContext** context);
    HRESULT GetApplication(IDebugApplication** app);
    HRESULT GetRootApplicationNode(IDebugApplicationNode** node);

protected:
    // The debug document's text, and the cookie of a newly defined block of it that starts
    // where the text stood before this code was added.
    HRESULT AddToDebugDocument(const std::u16string& code, std::uint32_t* cookie);
    // True when a debugger can be entered (Debug is offered for errors).
    bool DebuggerAvailable() const;

    CLSID m_clsid{};
    std::string m_strShortName;
    std::string m_strLongName;
    int m_nState = SCRIPTSTATE_UNINITIALIZED;
    bool m_bErrorShown = false;
    bool m_bParsing = false;
    CJxDebugApplication* m_pDebugApp = nullptr;
    com::ComPtr<IDebugDocumentHelper> m_pDebugDoc;

private:
    class Site;
    void Dispatch(const vbs::ScriptErrorReport& error);

    std::unique_ptr<Site> m_site;
    std::unique_ptr<vbs::ScriptEngine> m_pScript;
    // SetScriptState calls under way, and the state the innermost of them asked for.
    static constexpr int kNoInnerState = -1;
    int m_nStateChanges = 0;
    int m_nInnerState = kNoInnerState;
    std::uint32_t m_nDebugTextLength = 0; // characters added to the debug document so far
};

class CJxEngine : public CJxEngineRaw {
    KV_DECLARE_DYNCREATE(CJxEngine)

public:
    CJxEngine();
    ~CJxEngine() override;

    // A language subclass creates its engine here; E_FAIL in this class.
    virtual HRESULT Create(CJxDebugApplication* debugApp, const char* shortName,
                           const char* longName, bool bDebugDocument);

    // Also takes the formatter's case rule for the names of named items.
    void SetFormatter(CJxFormater* formatter);
    CJxFormater* GetFormatter() const { return m_pFormatter; }
    void SetTextParser(CJxTextParser* parser) { m_pTextParser = parser; }
    CJxTextParser* GetTextParser() const { return m_pTextParser; }
    bool IsCaseSensitive() const { return m_bCaseSensitive; }

    void SetCallback(CJxEngineCallback callback, void* context);

    void AddNamedItem(const CJxNamedItem& item, bool bAddNow);
    void AddNamedUnknown(const char* name, IUnknown* object, std::uint32_t flags, bool bAddNow,
                         bool bHoldReference);
    // The target's IDispatch (an automation object); false and nothing added for a target
    // without dispatch support.
    bool AddNamedCmdTarget(const char* name, CCmdTarget* target, std::uint32_t flags, bool bAddNow,
                           bool bHoldReference);
    void AddAllNamedItems();
    void RemoveAllNamedItems();
    void GetNamedItems(std::vector<CJxNamedItem>& items) const;

    // Parses code (UTF-8) into the engine with its own block in the debug document.
    HRESULT ParseText(const std::string& code, const char* itemName, std::uint32_t* pSourceContext,
                      bool bReAddItems);
    HRESULT Start(bool bReAddItems);
    HRESULT Pause();
    HRESULT Resume();
    HRESULT Reset();
    bool IsStopRequested() const { return m_bStopRequested; }

    void SetBreakPoint(std::uint32_t position, bool bSet, std::uint32_t sourceContext);
    void SetBreakPoints(std::span<const std::uint32_t> positions, bool bSet,
                        std::uint32_t sourceContext);

    // One colour class per UTF-16 unit of code; false for an empty text or without an engine.
    virtual bool GetTextAttributes(const std::string& code, std::vector<std::uint16_t>& out);
    virtual int ShowErrorDialog(const CJxScriptError& error, bool bNoDebugger, QWidget* parent);
    virtual void OnCommand(int answer, const CJxScriptError& error);

    // The error dialog (installed by the script documents' module); without one a message box
    // asks: OK continues, Cancel ends (a syntax error offers End only).
    using ErrorDialogFunction = std::function<int(CJxEngine& engine, const CJxScriptError& error,
                                                  bool bNoDebugger, QWidget* parent)>;
    static ErrorDialogFunction SetErrorDialog(ErrorDialogFunction dialog);

    // Handles the type-library directives in text: the first directive that names a library
    // the engine takes ends the search; each that fails is reported in a message box.
    static void AddTypeLibDirective(CJxEngine* engine, const char* text, const char* keyword);
    // The type library a class (ProgID or braced CLSID) names in its registration.
    static bool GetTypeLibOfClass(const std::string& name, GUID* libid, std::uint16_t* major,
                                  std::uint16_t* minor);

    HRESULT GetItemInfo(const std::string& name, std::uint32_t mask, IUnknown** unknown,
                        ITypeInfo** typeInfo) override;
    void OnStateChange(int state) override;
    HRESULT OnScriptError(const vbs::ScriptErrorReport& error) override;
    void OnLeaveScript() override;
    HRESULT OnScriptErrorDebug(const vbs::ScriptErrorReport& error, bool* enterDebugger,
                               bool* callOnScriptError) override;

protected:
    std::string KeyOf(const std::string& name) const;
    // Builds the record, pauses a connected script and asks for the answer; paused tells
    // whether the host paused it.
    int AnswerError(const vbs::ScriptErrorReport& report, CJxScriptError& error, bool& paused);
    void ResumeAfterAnswer(int answer, bool paused);

    CJxFormater* m_pFormatter = nullptr;
    CJxTextParser* m_pTextParser = nullptr;
    bool m_bCaseSensitive = false;
    std::map<std::string, CJxNamedItem> m_namedItems;
    CJxEngineCallback m_pCallback = nullptr;
    void* m_pCallbackContext = nullptr;
    bool m_bStopRequested = false;

private:
    // The error answered on the debug path, which the plain notification that may follow for
    // the same error must not answer again.
    struct AnsweredError {
        std::uint64_t sourceContext = 0;
        int line = 0, column = 0;
        std::u16string description;
    };
    AnsweredError m_answered;
};

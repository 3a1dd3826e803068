// CqVanduScriptEngine: the VBScript engine host the program runs its scripts with: the
// command window's silent engine, and the engine of every Basic script and VBScript document.
// It keeps the last script error for its owner to report in its own words, can run silently
// (every error answered with Continue, no dialog), calls script functions by name with typed
// results (the grid formulas, Run Function) and evaluates expressions, and ties a stop the user
// asks for to the Basic script document that owns it.
#pragma once

#include "script/host/CJxVBScriptEngine.h"

#include <functional>
#include <span>
#include <string>

// What the owning document hears from its engine.
class CqVanduScriptEngineOwner {
public:
    // The user ended the script outside a Run: its events are disconnected, its code kept.
    virtual void OnScriptStopped() = 0;

protected:
    ~CqVanduScriptEngineOwner() = default;
};

class CqVanduScriptEngine : public CJxVBScriptEngine {
    KV_DECLARE_DYNAMIC(CqVanduScriptEngine)

public:
    CqVanduScriptEngine(bool silent, CqVanduScriptEngineOwner* owner);
    ~CqVanduScriptEngine() override;

    void ClearError();
    HRESULT Recreate() override;

    // Evaluates an expression; an error in it counts as a syntax error (kind 1).
    HRESULT Evaluate(std::u16string_view expression, com::Variant& result);
    // Calls the script function name with the arguments and converts the result to
    // resultType (VT_VARIANT keeps it as it is, VT_EMPTY asks for none). DISP_E_UNKNOWNNAME,
    // with result untouched, when the script defines no such function; E_FAIL, after the
    // failed call's message box, when the call fails.
    HRESULT CallFunction(std::u16string_view name, VARTYPE resultType, com::Variant* result,
                         std::span<const com::Variant> args = {});
    template <class... A>
    HRESULT CallFunctionWith(std::u16string_view name, VARTYPE resultType, com::Variant* result,
                             A&&... args) {
        const com::Variant values[] = {com::Variant(), com::Variant(std::forward<A>(args))...};
        return CallFunction(name, resultType, result,
                            std::span<const com::Variant>(values + 1, sizeof...(A)));
    }

    int ShowErrorDialog(const CJxScriptError& error, bool bNoDebugger, QWidget* parent) override;
    void OnLeaveScript() override;

    bool IsSilent() const { return m_bSilent; }
    CqVanduScriptEngineOwner* GetOwningDocument() const { return m_pOwner; }

    int m_nLastErrorKind = 0;
    int m_nLastErrorLine = 0;
    int m_nLastErrorColumn = 0;
    std::string m_strLastErrorDescription;
    int m_nLastAnswer = 0;

    // Answers the next message box of the program without showing it (the application's
    // one-shot flag); replaced in tests.
    static std::function<void()> CancelNextMessageBox;

private:
    bool m_bSilent;
    CqVanduScriptEngineOwner* m_pOwner;
};

// The program's script engine: the last error, silent answers, typed function calls and
// expression evaluation, and the end of a stop the user asked for.
#include "script/host/CqVanduScriptEngine.h"

#include "app/CqVanduApp.h"
#include "core/services/CqVanduState.h"

#include "platform/com/dispatch_object.h"
#include "platform/fw/message_box.h"

KV_IMPLEMENT_DYNAMIC(CqVanduScriptEngine, CJxVBScriptEngine)

std::function<void()> CqVanduScriptEngine::CancelNextMessageBox = [] {
    if (CqVanduApp* app = theApp()) app->m_bCancelNextMessageBox = true;
};

CqVanduScriptEngine::CqVanduScriptEngine(bool silent, CqVanduScriptEngineOwner* owner)
    : m_bSilent(silent), m_pOwner(owner) {
    ClearError();
}

CqVanduScriptEngine::~CqVanduScriptEngine() = default;

void CqVanduScriptEngine::ClearError() {
    m_nLastErrorKind = m_nLastErrorLine = m_nLastErrorColumn = 0;
    m_nLastAnswer = 0;
}

HRESULT CqVanduScriptEngine::Recreate() {
    ClearError();
    return CJxVBScriptEngine::Recreate();
}

HRESULT CqVanduScriptEngine::Evaluate(std::u16string_view expression, com::Variant& result) {
    return ParseScriptText(std::u16string(expression), nullptr, 0, 0, vbs::SCRIPTTEXT_ISEXPRESSION,
                           &result);
}

HRESULT CqVanduScriptEngine::CallFunction(std::u16string_view name, VARTYPE resultType,
                                          com::Variant* result,
                                          std::span<const com::Variant> args) {
    com::ComPtr<IDispatch> global;
    if (FAILED(GetScriptDispatch(nullptr, global.put()))) return E_UNEXPECTED;
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    // A name the script does not define is told apart from a call that ran.
    if (FAILED(global->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return DISP_E_UNKNOWNNAME;
    com::Variant value;
    EXCEPINFO info{};
    HRESULT hr = com::InvokeById(global.get(), id, DISPATCH_METHOD, args,
                                 resultType == VT_EMPTY ? nullptr : &value, &info);
    if (SUCCEEDED(hr) && result && resultType != VT_EMPTY) {
        if (resultType != VT_VARIANT && value.vt != resultType) {
            com::Variant converted;
            hr = VariantChangeType(&converted, &value, 0, resultType);
            if (SUCCEEDED(hr)) value = std::move(converted);
        }
        if (SUCCEEDED(hr)) *result = std::move(value);
    }
    if (SUCCEEDED(hr)) {
        com::ClearExcepInfo(info);
        return S_OK;
    }
    // The failed call's report (answered without showing when an error dialog came first).
    std::string message = info.bstrDescription ? com::BstrToUtf8(info.bstrDescription) : "";
    if (message.empty()) message = "The script function " + com::Utf16ToUtf8(name) + " failed.";
    com::ClearExcepInfo(info);
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return E_FAIL;
}

int CqVanduScriptEngine::ShowErrorDialog(const CJxScriptError& error, bool bNoDebugger,
                                         QWidget* parent) {
    m_nLastErrorKind = error.kind;
    m_nLastErrorLine = error.line;
    m_nLastErrorColumn = error.column;
    m_strLastErrorDescription = error.description;
    int answer = kScriptErrorContinue;
    if (!m_bSilent) {
        answer = CJxVBScriptEngine::ShowErrorDialog(error, bNoDebugger, parent);
        if (CancelNextMessageBox) CancelNextMessageBox();
    }
    m_nLastAnswer = answer;
    return answer;
}

void CqVanduScriptEngine::OnLeaveScript() {
    if (m_bStopRequested && !CqVanduState::IsSet(CqVanduState::esScriptRun)) {
        if (CancelNextMessageBox) CancelNextMessageBox();
        m_bStopRequested = false;
        SetScriptState(SCRIPTSTATE_STARTED);
        if (m_pOwner) m_pOwner->OnScriptStopped();
    }
    CJxVBScriptEngine::OnLeaveScript();
}

// The engine host: creation and the site (CJxEngineRaw), the named-item table, parsing into
// the debug document, the run/pause/stop protocol, the error protocol and text, breakpoints
// and type-library directives (CJxEngine).
#include "script/host/CJxEngine.h"

#include "script/host/script_host_strings.h"

#include "script/editor/CJxFormater.h"

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_object.h"
#include "platform/fw/message_box.h"
#include "platform/fw/string_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

KV_IMPLEMENT_DYNAMIC(CJxEngineRaw, CCmdTarget)
KV_IMPLEMENT_DYNCREATE(CJxEngine, CJxEngineRaw)

namespace {

std::u16string wide(const std::string& text) {
    return com::Utf8ToUtf16(text);
}
std::string narrow(std::u16string_view text) {
    return com::Utf16ToUtf8(text);
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return text;
}

bool sameText(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

CJxEngine::ErrorDialogFunction& errorDialog() {
    static CJxEngine::ErrorDialogFunction dialog;
    return dialog;
}

// The script's MsgBox through the program's message boxes; the VBScript button, icon and
// default-button values are those of the boxes.
std::int32_t scriptMessageBox(std::u16string_view prompt, std::int32_t buttons,
                              std::u16string_view title) {
    fw::MessageBoxRequest request;
    request.text = narrow(prompt);
    request.caption = narrow(title);
    request.type = unsigned(buttons) & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK);
    return fw::ShowMessageBox(request);
}

} // namespace

// ---- CJxNamedItem ---------------------------------------------------------------------------

CJxNamedItem::CJxNamedItem(std::string name, std::uint32_t flags, IUnknown* object,
                           bool holdReference)
    : m_strName(std::move(name)), m_dwFlags(flags), m_pObject(object),
      m_bHoldReference(holdReference) {
    if (m_bHoldReference && m_pObject) m_pObject->AddRef();
}

CJxNamedItem::CJxNamedItem(const CJxNamedItem& other)
    : m_strName(other.m_strName), m_strSecondName(other.m_strSecondName),
      m_dwFlags(other.m_dwFlags), m_pObject(other.m_pObject),
      m_bHoldReference(other.m_bHoldReference) {
    if (m_bHoldReference && m_pObject) m_pObject->AddRef();
}

CJxNamedItem& CJxNamedItem::operator=(const CJxNamedItem& other) {
    if (this == &other) return *this;
    if (other.m_bHoldReference && other.m_pObject) other.m_pObject->AddRef();
    if (m_bHoldReference && m_pObject) m_pObject->Release();
    m_strName = other.m_strName;
    m_strSecondName = other.m_strSecondName;
    m_dwFlags = other.m_dwFlags;
    m_pObject = other.m_pObject;
    m_bHoldReference = other.m_bHoldReference;
    return *this;
}

CJxNamedItem::~CJxNamedItem() {
    if (m_bHoldReference && m_pObject) m_pObject->Release();
}

// ---- The site -------------------------------------------------------------------------------

class CJxEngineRaw::Site final : public vbs::ScriptSite {
public:
    explicit Site(CJxEngineRaw& host) : host_(host) {}
    HRESULT getItemInfo(std::u16string_view name, std::uint32_t mask, IUnknown** item,
                        ITypeInfo** typeInfo) override {
        return host_.GetItemInfo(narrow(name), mask, item, typeInfo);
    }
    void onStateChange(vbs::ScriptState state) override {
        host_.m_nState = int(state);
        host_.OnStateChange(int(state));
    }
    void onScriptError(const vbs::ScriptErrorReport& error) override { host_.Dispatch(error); }
    void onEnterScript() override { host_.OnEnterScript(); }
    void onLeaveScript() override { host_.OnLeaveScript(); }

private:
    CJxEngineRaw& host_;
};

// ---- CJxEngineRaw ---------------------------------------------------------------------------

CJxEngineRaw::CJxEngineRaw() : m_site(std::make_unique<Site>(*this)) {
    RegisterScriptHostStrings();
}

CJxEngineRaw::~CJxEngineRaw() {
    Close();
}

HRESULT CJxEngineRaw::CreateScriptEngine(const char* name, CJxDebugApplication* debugApp,
                                         const char* shortName, const char* longName,
                                         bool bDebugDocument) {
    if (!name) return E_INVALIDARG;
    CLSID clsid{};
    if (name[0] == '{') {
        std::optional<GUID> parsed = com::GuidFromString(std::string_view(name));
        if (!parsed) return CO_E_CLASSSTRING;
        clsid = *parsed;
    } else if (sameText(name, kVBScriptProgId)) {
        clsid = CLSID_VBScript;
    } else if (std::optional<CLSID> registered = com::ClassIdFromProgId(name)) {
        clsid = *registered;
    } else {
        return CO_E_CLASSSTRING;
    }
    return CreateScriptEngine(clsid, debugApp, shortName, longName, bDebugDocument);
}

HRESULT CJxEngineRaw::CreateScriptEngine(const CLSID& clsid, CJxDebugApplication* debugApp,
                                         const char* shortName, const char* longName,
                                         bool bDebugDocument) {
    Close();
    m_bErrorShown = false;
    m_bParsing = false;
    m_strShortName = shortName ? shortName : AfxLoadString(IDS_SCRIPT_UNTITLED);
    m_strLongName = longName ? longName : m_strShortName;
    m_clsid = clsid;
    m_pDebugApp = debugApp;
    // The one language engine of this program is the interpreter behind vbs::ScriptEngine.
    if (clsid != CLSID_VBScript) return REGDB_E_CLASSNOTREG;
    m_pScript = std::make_unique<vbs::ScriptEngine>(*m_site);
    m_pScript->context().msgBox = scriptMessageBox;
    m_nState = int(m_pScript->state());
    m_nDebugTextLength = 0;
    if (!debugApp || !bDebugDocument) return S_OK;
    com::ComPtr<IDebugDocumentHelper> doc;
    HRESULT hr = debugApp->CreateDebugDocumentHelper(doc.put());
    if (SUCCEEDED(hr))
        hr = doc->Init(debugApp->GetDebugApplication(), wide(m_strShortName).c_str(),
                       wide(m_strLongName).c_str(), 0);
    if (SUCCEEDED(hr)) hr = doc->Attach(nullptr);
    if (FAILED(hr)) return S_FALSE;
    m_pDebugDoc = std::move(doc);
    return S_OK;
}

HRESULT CJxEngineRaw::Recreate() {
    const bool hadDebugDocument = m_pDebugDoc != nullptr;
    const std::string shortName = m_strShortName, longName = m_strLongName;
    Close();
    return CreateScriptEngine(m_clsid, m_pDebugApp, shortName.c_str(), longName.c_str(),
                              hadDebugDocument);
}

void CJxEngineRaw::Close() {
    // The engine may be the one running this call (a host method the script called, or one of
    // the site's notifications): deleted, it ends the script and frees itself once unwound.
    m_pScript.reset();
    m_nState = SCRIPTSTATE_UNINITIALIZED;
    if (m_pDebugDoc) {
        m_pDebugDoc->Detach();
        m_pDebugDoc = nullptr;
    }
    m_nDebugTextLength = 0;
}

void CJxEngineRaw::SetName(const char* name) {
    m_strShortName = name ? name : "";
    if (m_pDebugDoc) m_pDebugDoc->SetShortName(wide(m_strShortName).c_str());
}

HRESULT CJxEngineRaw::AddEngineItem(const char* name, std::uint32_t flags) {
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->addNamedItem(wide(name ? name : ""), flags);
}

HRESULT CJxEngineRaw::AddTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor,
                                 std::uint32_t flags) {
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->addTypeLib(libid, major, minor, flags);
}

HRESULT CJxEngineRaw::GetScriptDispatch(const char* itemName, IDispatch** dispatch) {
    if (!m_pScript) return E_UNEXPECTED;
    if (itemName && *itemName) return E_NOTIMPL;
    return m_pScript->scriptDispatch(dispatch);
}

HRESULT CJxEngineRaw::SetScriptState(int state) {
    if (!m_pScript) return E_UNEXPECTED;
    // A change asked for while another one runs code (global code on the way to a started or
    // connected state, and the host's handling when that code leaves) is the one that holds:
    // the outer change would otherwise finish over it.
    if (m_nStateChanges > 0) m_nInnerState = state;
    ++m_nStateChanges;
    const vbs::ScriptEngine* engine = m_pScript.get();
    const HRESULT hr = m_pScript->setState(vbs::ScriptState(state));
    if (--m_nStateChanges == 0 && m_nInnerState != kNoInnerState) {
        const int inner = std::exchange(m_nInnerState, kNoInnerState);
        // Not on an engine made meanwhile (the script closed or recreated this one).
        if (m_pScript && m_pScript.get() == engine && int(m_pScript->state()) != inner)
            m_pScript->setState(vbs::ScriptState(inner));
    }
    return hr;
}

HRESULT CJxEngineRaw::ParseScriptText(const std::u16string& code, const char* itemName,
                                      std::uint32_t sourceContext, int startLine,
                                      std::uint32_t flags, com::Variant* result) {
    if (!m_pScript) return E_UNEXPECTED;
    if (itemName && *itemName) return E_NOTIMPL;
    m_bErrorShown = false;
    const bool wasParsing = m_bParsing;
    m_bParsing = true;
    // The engine may be closed by a callback meanwhile; keep it alive for the call.
    vbs::ScriptEngine* engine = m_pScript.get();
    HRESULT hr = engine->parseScriptText(code, sourceContext, startLine, flags, result);
    m_bParsing = wasParsing;
    return hr;
}

HRESULT CJxEngineRaw::GetScriptTextAttributes(const std::u16string&, std::uint16_t*) {
    if (!m_pScript) return E_UNEXPECTED;
    return E_NOTIMPL;
}

HRESULT CJxEngineRaw::CallProcedure(std::u16string_view name, std::span<const com::Variant> args) {
    com::ComPtr<IDispatch> global;
    HRESULT hr = GetScriptDispatch(nullptr, global.put());
    if (FAILED(hr)) return hr;
    DISPID id = DISPID_UNKNOWN;
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    hr = global->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    EXCEPINFO info{};
    hr = com::InvokeById(global.get(), id, DISPATCH_METHOD, args, nullptr, &info);
    com::ClearExcepInfo(info);
    return hr;
}

HRESULT CJxEngineRaw::InterruptScript(std::uint32_t flags) {
    if (!m_pScript) return E_UNEXPECTED;
    return m_pScript->interrupt(flags);
}

std::string CJxEngineRaw::FormatErrorText(const CJxScriptError& error) {
    std::string text = AfxLoadString(IDS_SCRIPT_ERROR_POSITION);
    // "Line %d, Column %d\n". The engine counts both from 0; the user reads them as the editor
    // shows the script, from 1.
    const std::string line = std::to_string(error.line + 1),
                      column = std::to_string(error.column + 1);
    std::string out;
    for (std::size_t i = 0, n = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            out += n++ == 0 ? line : column;
            ++i;
        } else {
            out += text[i];
        }
    }
    if (!error.sourceLine.empty()) out += AfxLoadString(IDS_SCRIPT_ERROR_SOURCE) + error.sourceLine;
    if (!error.description.empty())
        out += AfxLoadString(IDS_SCRIPT_ERROR_DESCRIPTION) + error.description;
    return out;
}

HRESULT CJxEngineRaw::GetItemInfo(const std::string&, std::uint32_t, IUnknown**, ITypeInfo**) {
    return E_NOTIMPL;
}

void CJxEngineRaw::OnStateChange(int) {}

HRESULT CJxEngineRaw::OnScriptError(const vbs::ScriptErrorReport& report) {
    CJxScriptError error;
    error.line = report.line;
    error.column = report.column;
    error.sourceLine = narrow(report.lineText);
    error.description = narrow(report.description);
    AfxMessageBox(FormatErrorText(error), MB_OK | MB_ICONEXCLAMATION);
    return S_OK;
}

void CJxEngineRaw::OnEnterScript() {
    m_bErrorShown = false;
}

void CJxEngineRaw::OnLeaveScript() {}

HRESULT CJxEngineRaw::OnScriptErrorDebug(const vbs::ScriptErrorReport&, bool* enterDebugger,
                                         bool* callOnScriptError) {
    if (enterDebugger) *enterDebugger = false;
    if (callOnScriptError) *callOnScriptError = true;
    return S_OK;
}

bool CJxEngineRaw::DebuggerAvailable() const {
    return m_pDebugApp && m_pDebugApp->IsAvailable();
}

// An engine with a debugger asks the debug path first, as the debugging services do; the plain
// notification follows when that path asks for it.
void CJxEngineRaw::Dispatch(const vbs::ScriptErrorReport& error) {
    bool callOnScriptError = true;
    if (DebuggerAvailable()) {
        bool enterDebugger = false;
        if (FAILED(OnScriptErrorDebug(error, &enterDebugger, &callOnScriptError)))
            callOnScriptError = true;
    }
    if (callOnScriptError) OnScriptError(error);
}

HRESULT CJxEngineRaw::AddToDebugDocument(const std::u16string& code, std::uint32_t* cookie) {
    *cookie = 0;
    if (!m_pDebugDoc) return S_FALSE;
    HRESULT hr = m_pDebugDoc->AddUnicodeText(code.c_str());
    if (FAILED(hr)) return hr;
    // Each block starts where the document's text stood before its code was appended.
    const std::uint32_t offset = m_nDebugTextLength;
    m_nDebugTextLength += std::uint32_t(code.size());
    com::ComPtr<IUnknown> engine; // the engine is not a COM object here
    return m_pDebugDoc->DefineScriptBlock(offset, std::uint32_t(code.size()), engine.get(), false,
                                          cookie);
}

HRESULT CJxEngineRaw::GetDocumentContextFromPosition(std::uint32_t sourceContext,
                                                     std::uint32_t offset, std::uint32_t count,
                                                     IDebugDocumentContext** context) {
    if (!context) return E_POINTER;
    *context = nullptr;
    if (!m_pDebugDoc) return E_UNEXPECTED;
    com::ComPtr<IUnknown> engine;
    std::uint32_t start = 0, length = 0;
    HRESULT hr = m_pDebugDoc->GetScriptBlockInfo(sourceContext, engine.put(), &start, &length);
    if (FAILED(hr)) return hr;
    return m_pDebugDoc->CreateDebugDocumentContext(start + offset, count, context);
}

HRESULT CJxEngineRaw::GetApplication(IDebugApplication** app) {
    if (!app) return E_POINTER;
    *app = nullptr;
    if (!m_pDebugApp || !m_pDebugApp->GetDebugApplication()) return E_UNEXPECTED;
    *app = m_pDebugApp->GetDebugApplication();
    (*app)->AddRef();
    return S_OK;
}

HRESULT CJxEngineRaw::GetRootApplicationNode(IDebugApplicationNode** node) {
    if (!m_pDebugApp) return E_UNEXPECTED;
    return m_pDebugApp->GetRootNode(node);
}

// ---- CJxEngine: named items --------------------------------------------------------------

CJxEngine::CJxEngine() = default;

CJxEngine::~CJxEngine() {
    RemoveAllNamedItems();
    Close();
}

HRESULT CJxEngine::Create(CJxDebugApplication*, const char*, const char*, bool) {
    return E_FAIL;
}

void CJxEngine::SetFormatter(CJxFormater* formatter) {
    m_pFormatter = formatter;
    m_bCaseSensitive = formatter ? formatter->IsCaseSensitive() : false;
}

void CJxEngine::SetCallback(CJxEngineCallback callback, void* context) {
    m_pCallback = callback;
    m_pCallbackContext = context;
}

std::string CJxEngine::KeyOf(const std::string& name) const {
    return m_bCaseSensitive ? name : upper(name);
}

void CJxEngine::AddNamedItem(const CJxNamedItem& item, bool bAddNow) {
    m_namedItems[KeyOf(item.m_strName)] = item;
    if (bAddNow) AddEngineItem(item.m_strName.c_str(), item.m_dwFlags);
}

void CJxEngine::AddNamedUnknown(const char* name, IUnknown* object, std::uint32_t flags,
                                bool bAddNow, bool bHoldReference) {
    AddNamedItem(CJxNamedItem(name ? name : "", flags, object, bHoldReference), bAddNow);
}

bool CJxEngine::AddNamedCmdTarget(const char* name, CCmdTarget* target, std::uint32_t flags,
                                  bool bAddNow, bool bHoldReference) {
    // Automation objects are command targets that are also dispatch objects.
    IDispatch* dispatch = dynamic_cast<IDispatch*>(target);
    if (!dispatch) return false;
    AddNamedUnknown(name, dispatch, flags, bAddNow, bHoldReference);
    return true;
}

void CJxEngine::AddAllNamedItems() {
    for (const auto& [key, item] : m_namedItems)
        AddEngineItem(item.m_strName.c_str(), item.m_dwFlags);
}

void CJxEngine::RemoveAllNamedItems() {
    m_namedItems.clear();
}

void CJxEngine::GetNamedItems(std::vector<CJxNamedItem>& items) const {
    for (const auto& [key, item] : m_namedItems)
        items.push_back(item);
}

HRESULT CJxEngine::GetItemInfo(const std::string& name, std::uint32_t mask, IUnknown** unknown,
                               ITypeInfo** typeInfo) {
    if ((mask & vbs::SCRIPTINFO_IUNKNOWN) && !unknown) return E_INVALIDARG;
    if ((mask & vbs::SCRIPTINFO_ITYPEINFO) && !typeInfo) return E_INVALIDARG;
    if (unknown) *unknown = nullptr;
    if (typeInfo) *typeInfo = nullptr;
    auto it = m_namedItems.find(KeyOf(name));
    if (it == m_namedItems.end()) return E_UNEXPECTED;
    IUnknown* object = it->second.m_pObject;
    if (!object) return E_FAIL;
    if (mask & vbs::SCRIPTINFO_IUNKNOWN) {
        object->AddRef();
        *unknown = object;
    }
    if (mask & vbs::SCRIPTINFO_ITYPEINFO) {
        com::ComPtr<IProvideClassInfo> provide;
        if (SUCCEEDED(object->QueryInterface(IProvideClassInfo::iid, provide.put_void())))
            provide->GetClassInfo(typeInfo);
    }
    return S_OK;
}

// ---- CJxEngine: parsing and states ----------------------------------------------------------

HRESULT CJxEngine::ParseText(const std::string& code, const char* itemName,
                             std::uint32_t* pSourceContext, bool bReAddItems) {
    m_bErrorShown = false;
    if (bReAddItems) AddAllNamedItems();
    const std::u16string text = wide(code);
    std::uint32_t sourceContext = 0;
    if (HasDebugDocument()) AddToDebugDocument(text, &sourceContext);
    HRESULT hr =
        ParseScriptText(text, itemName, sourceContext, 0, vbs::SCRIPTTEXT_HOSTMANAGESSOURCE);
    if (pSourceContext) *pSourceContext = sourceContext;
    return hr;
}

HRESULT CJxEngine::Start(bool bReAddItems) {
    if (bReAddItems) AddAllNamedItems();
    m_bStopRequested = false;
    return SetScriptState(SCRIPTSTATE_CONNECTED);
}

HRESULT CJxEngine::Pause() {
    if (!IsCreated() || m_nState != SCRIPTSTATE_CONNECTED) return E_UNEXPECTED;
    return SetScriptState(SCRIPTSTATE_DISCONNECTED);
}

HRESULT CJxEngine::Resume() {
    if (!IsCreated() || m_nState != SCRIPTSTATE_DISCONNECTED) return E_UNEXPECTED;
    return SetScriptState(SCRIPTSTATE_CONNECTED);
}

HRESULT CJxEngine::Reset() {
    m_bStopRequested = false;
    return SetScriptState(SCRIPTSTATE_INITIALIZED);
}

void CJxEngine::OnStateChange(int state) {
    if (m_pCallback) m_pCallback(kEngineStateChanged, m_pCallbackContext, state);
}

void CJxEngine::OnLeaveScript() {
    if (m_bStopRequested) Reset();
}

// ---- CJxEngine: breakpoints and text attributes ------------------------------------------

void CJxEngine::SetBreakPoint(std::uint32_t position, bool bSet, std::uint32_t sourceContext) {
    if (vbs::ScriptEngine* engine = GetScriptEngine())
        engine->setBreakpoint(sourceContext, position, bSet);
}

void CJxEngine::SetBreakPoints(std::span<const std::uint32_t> positions, bool bSet,
                               std::uint32_t sourceContext) {
    for (std::uint32_t position : positions)
        SetBreakPoint(position, bSet, sourceContext);
}

bool CJxEngine::GetTextAttributes(const std::string& code, std::vector<std::uint16_t>& out) {
    if (code.empty()) return false;
    const std::u16string text = wide(code);
    out.assign(text.size(), 0);
    if (SUCCEEDED(GetScriptTextAttributes(text, out.data()))) return true;
    // The interpreter gives no attributes of its own; the language's formatter classifies the
    // text with the same class values (keyword, comment, operator, number, string).
    if (!IsCreated() || !m_pFormatter) return false;
    m_pFormatter->Colorize(text.data(), int(text.size()), out.data());
    return true;
}

// ---- CJxEngine: the error protocol --------------------------------------------------------

int CJxEngine::AnswerError(const vbs::ScriptErrorReport& report, CJxScriptError& error,
                           bool& paused) {
    error.kind = m_bParsing ? 1 : 0;
    error.sourceContext = std::uint32_t(report.sourceContext);
    error.line = report.line;
    error.column = report.column;
    error.sourceLine = narrow(report.lineText);
    error.description = narrow(report.description);
    error.error = &report;
    paused = false;
    if (m_nState == SCRIPTSTATE_CONNECTED) {
        SetScriptState(SCRIPTSTATE_DISCONNECTED);
        paused = true;
    }
    if (m_pCallback) {
        const int answer =
            m_pCallback(kEngineScriptError, m_pCallbackContext, std::intptr_t(&error));
        if (answer != 0) return answer;
    }
    return ShowErrorDialog(error, !DebuggerAvailable(), nullptr);
}

void CJxEngine::ResumeAfterAnswer(int answer, bool paused) {
    if (answer != kScriptErrorEnd && paused && IsCreated() && m_nState == SCRIPTSTATE_DISCONNECTED)
        SetScriptState(SCRIPTSTATE_CONNECTED);
}

HRESULT CJxEngine::OnScriptError(const vbs::ScriptErrorReport& report) {
    if (m_bErrorShown) {
        // Only the notification of the error just answered on the debug path is skipped; a
        // later error is answered again.
        m_bErrorShown = false;
        if (report.sourceContext == m_answered.sourceContext && report.line == m_answered.line &&
            report.column == m_answered.column && report.description == m_answered.description)
            return S_OK;
    }
    CJxScriptError error;
    bool paused = false;
    const int answer = AnswerError(report, error, paused);
    if (answer != kScriptErrorNoAction) {
        OnCommand(answer, error);
        ResumeAfterAnswer(answer, paused);
    }
    return S_OK;
}

HRESULT CJxEngine::OnScriptErrorDebug(const vbs::ScriptErrorReport& report, bool* enterDebugger,
                                      bool* callOnScriptError) {
    if (m_bErrorShown && report.sourceContext == m_answered.sourceContext &&
        report.line == m_answered.line && report.column == m_answered.column &&
        report.description == m_answered.description)
        return E_FAIL;
    CJxScriptError error;
    bool paused = false;
    const int answer = AnswerError(report, error, paused);
    if (answer == kScriptErrorDebug) {
        if (enterDebugger) *enterDebugger = true;
        if (callOnScriptError) *callOnScriptError = false;
        ResumeAfterAnswer(answer, paused);
        return S_OK;
    }
    if (enterDebugger) *enterDebugger = false;
    if (callOnScriptError) *callOnScriptError = false;
    if (answer == kScriptErrorEnd) OnCommand(answer, error);
    m_bErrorShown = true;
    m_answered = {report.sourceContext, report.line, report.column, report.description};
    ResumeAfterAnswer(answer, paused);
    return S_OK;
}

CJxEngine::ErrorDialogFunction CJxEngine::SetErrorDialog(ErrorDialogFunction dialog) {
    return std::exchange(errorDialog(), std::move(dialog));
}

int CJxEngine::ShowErrorDialog(const CJxScriptError& error, bool bNoDebugger, QWidget* parent) {
    if (const ErrorDialogFunction& dialog = errorDialog())
        return dialog(*this, error, bNoDebugger, parent);
    const bool syntax = error.kind == 1;
    const std::string title =
        AfxLoadString(syntax ? IDS_SCRIPT_SYNTAX_ERROR : IDS_SCRIPT_RUN_TIME_ERROR);
    const std::string text = title + "\n\n" + FormatErrorText(error);
    if (syntax) {
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return kScriptErrorEnd;
    }
    const int answer = AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION);
    return answer == IDOK ? kScriptErrorContinue : kScriptErrorEnd;
}

void CJxEngine::OnCommand(int answer, const CJxScriptError& error) {
    if (answer == kScriptErrorEnd) {
        m_bStopRequested = true;
        if (m_pCallback)
            m_pCallback(kEngineStopRequested, m_pCallbackContext, std::intptr_t(&error));
    } else if (answer == kScriptErrorDebug) {
        InterruptScript(vbs::SCRIPTINTERRUPT_DEBUG);
    }
}

// ---- Type-library directives ------------------------------------------------------------------

bool CJxEngine::GetTypeLibOfClass(const std::string& name, GUID* libid, std::uint16_t* major,
                                  std::uint16_t* minor) {
    std::optional<CLSID> clsid = !name.empty() && name.front() == '{'
                                     ? com::GuidFromString(std::string_view(name))
                                     : com::ClassIdFromProgId(name);
    if (!clsid) return false;
    std::optional<com::ClassInfoRecord> record = com::FindClass(*clsid);
    if (!record || record->libid == GUID_NULL) return false;
    if (libid) *libid = record->libid;
    if (major) *major = record->libMajor;
    if (minor) *minor = record->libMinor;
    return true;
}

namespace {

// "{LIBID}" optionally followed by ":major[.minor]"; 1.0 without a colon, minor 0 without a
// point.
bool parseLibraryName(const std::string& name, GUID& libid, std::uint16_t& major,
                      std::uint16_t& minor) {
    if (name.size() < std::size_t(kGuidTextLength)) return false;
    std::optional<GUID> parsed =
        com::GuidFromString(std::string_view(name).substr(0, kGuidTextLength));
    if (!parsed) return false;
    libid = *parsed;
    major = 1;
    minor = 0;
    std::string_view rest = std::string_view(name).substr(kGuidTextLength);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    rest.remove_prefix(1);
    unsigned a = 0, b = 0;
    auto r = std::from_chars(rest.data(), rest.data() + rest.size(), a);
    if (r.ec != std::errc() || a > 0xFFFF) return false;
    if (r.ptr != rest.data() + rest.size()) {
        if (*r.ptr != '.') return false;
        auto m = std::from_chars(r.ptr + 1, rest.data() + rest.size(), b);
        if (m.ec != std::errc() || m.ptr != rest.data() + rest.size() || b > 0xFFFF) return false;
    }
    major = std::uint16_t(a);
    minor = std::uint16_t(b);
    return true;
}

} // namespace

void CJxEngine::AddTypeLibDirective(CJxEngine* engine, const char* text, const char* keyword) {
    if (!engine || !text || !keyword || !*keyword) return;
    const std::string_view all(text);
    const std::string_view key(keyword);
    std::size_t pos = 0;
    while ((pos = all.find(key, pos)) != std::string_view::npos) {
        pos += key.size();
        std::size_t start = pos;
        while (start < all.size() && (all[start] == ' ' || all[start] == '\t'))
            ++start;
        const std::size_t end = all.find_first_of(" \t\r\n", start);
        std::string name(
            all.substr(start, end == std::string_view::npos ? all.size() - start : end - start));
        bool added = false;
        if (end != std::string_view::npos) {
            GUID libid{};
            std::uint16_t major = 1, minor = 0;
            if (GetTypeLibOfClass(name, &libid, &major, &minor))
                added = SUCCEEDED(engine->AddTypeLib(libid, major, minor, 0));
            if (!added && !name.empty() && name.front() == '{' &&
                parseLibraryName(name, libid, major, minor))
                added = SUCCEEDED(engine->AddTypeLib(libid, major, minor, 0));
        }
        if (added) return;
        std::string message = AfxLoadString(IDS_SCRIPT_TYPELIB_FAILED);
        const std::size_t at = message.find("%s");
        if (at != std::string::npos) message.replace(at, 2, name);
        AfxMessageBox(message, MB_OK);
    }
}

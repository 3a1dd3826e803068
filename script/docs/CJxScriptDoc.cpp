// The script document base: engine creation and recreation, the view kept in step with the
// engine, Run and Stop, and the plain-text and module forms of the file.
#include "script/docs/CJxScriptDoc.h"

#include "script/docs/CJxScriptApp.h"

#include "script/docs/CJxScriptErrorDlg.h"
#include "script/docs/CJxScriptViewBase.h"
#include "script/host/CJxEngine.h"
#include "script/host/CJxVBScriptEngine.h"

#include "platform/fw/archive.h"

KV_IMPLEMENT_DYNAMIC(CJxScriptDoc, CqVanduDoc)

CJxScriptDoc::CJxScriptDoc() : m_strTypeLibKeyword(kTypeLibKeyword) {
    MapCommand(ID_JX_SCRIPT_RUN, [this] { RunScript(); });
    MapUpdate(ID_JX_SCRIPT_RUN, [this](CCmdUI* ui) { OnUpdateRun(ui); });
    MapCommand(ID_JX_SCRIPT_STOP, [this] { StopScript(); });
    MapUpdate(ID_JX_SCRIPT_STOP, [this](CCmdUI* ui) { OnUpdateStop(ui); });
}

CJxScriptDoc::~CJxScriptDoc() {
    if (m_pEngine) {
        m_pEngine->SetCallback(nullptr, nullptr);
        m_pEngine->Close();
    }
}

CJxScriptViewBase* CJxScriptDoc::GetView() const {
    for (CView* view : GetViews())
        if (auto* script = dynamic_cast<CJxScriptViewBase*>(view)) return script;
    return nullptr;
}

CJxDebugApplication* CJxScriptDoc::GetDebugApp() const {
    return ScriptAppDebugLink();
}

CJxEngine* CJxScriptDoc::CreateEngine() {
    m_pEngine = std::make_unique<CJxVBScriptEngine>();
    return m_pEngine.get();
}

int CJxScriptDoc::GetEngineState() const {
    return m_pEngine ? m_pEngine->GetState() : SCRIPTSTATE_UNINITIALIZED;
}

bool CJxScriptDoc::InitEngine() {
    if (m_pEngine) return true;
    CJxEngine* engine = CreateEngine();
    if (!engine) return false;
    if (FAILED(engine->Create(GetDebugApp(), GetTitle().c_str(), nullptr, true))) return false;
    engine->SetCallback(&CJxScriptDoc::EngineCallback, this);
    return true;
}

void CJxScriptDoc::AddNamedItems() {
    if (m_pEngine) m_pEngine->RemoveAllNamedItems();
}

void CJxScriptDoc::AddTypeLibs(const char* text) {
    if (text && m_pEngine)
        CJxEngine::AddTypeLibDirective(m_pEngine.get(), text, m_strTypeLibKeyword.c_str());
}

void CJxScriptDoc::SyncView() {
    CJxScriptViewBase* view = GetView();
    if (!view || !m_pEngine) return;
    view->SetOwnerCallback(&CJxScriptDoc::ViewCallback, this);
    if (auto* syntax = dynamic_cast<CJxScriptSyntaxView*>(view)) {
        syntax->SetEngine(m_pEngine.get());
    } else {
        view->SetFormatter(m_pEngine->GetFormatter());
        view->SetTextParser(m_pEngine->GetTextParser());
    }
    std::vector<CJxNamedItem> items;
    m_pEngine->GetNamedItems(items);
    view->CreateDefaultModule();
    for (const CJxNamedItem& item : items) {
        if (!item.m_pObject) continue;
        std::uint32_t flags = 0;
        if (!(item.m_dwFlags & vbs::SCRIPTITEM_ISSOURCE)) flags |= kObjectNoEvents;
        if (item.m_dwFlags & vbs::SCRIPTITEM_GLOBALMEMBERS) flags |= kObjectGlobalMembers;
        view->AddNamedObject(item.m_strName, item.m_pObject, flags);
    }
}

void CJxScriptDoc::ShowErrorPosition(const CJxScriptError& error) {
    if (CJxScriptViewBase* view = GetView()) view->GoToLineColumn(error.line, error.column);
}

void CJxScriptDoc::SetBreakPoint(const std::string&, const std::string&, int, int lineOffset,
                                 std::uint32_t procedurePosition, bool bSet) {
    if (m_pEngine)
        m_pEngine->SetBreakPoint(procedurePosition + std::uint32_t(lineOffset), bSet,
                                 m_dwSourceContext);
}

void CJxScriptDoc::RunScript() {
    CJxScriptViewBase* view = GetView();
    if (!view || !m_pEngine) return;
    const std::string text = view->GetModuleText();
    std::vector<std::uint32_t> breakpoints;
    view->GetBreakpointPositions(breakpoints);
    AddTypeLibs(text.c_str());
    if (FAILED(m_pEngine->ParseText(text, nullptr, &m_dwSourceContext, true))) return;
    m_pEngine->SetBreakPoints(breakpoints, true, m_dwSourceContext);
    m_pEngine->Start(false);
}

void CJxScriptDoc::StopScript() {
    if (m_pEngine) m_pEngine->Reset();
}

void CJxScriptDoc::OnUpdateRun(CCmdUI* ui) {
    ui->SetCheck(GetEngineState() == SCRIPTSTATE_CONNECTED ? 1 : 0);
}

// Run and Stop are a pair of state indicators: Run is marked while the script is connected,
// Stop otherwise.
void CJxScriptDoc::OnUpdateStop(CCmdUI* ui) {
    ui->SetCheck(GetEngineState() != SCRIPTSTATE_CONNECTED ? 1 : 0);
}

int CJxScriptDoc::EngineCallback(int code, void* context, std::intptr_t arg) {
    if (code == kEngineStopRequested && arg)
        static_cast<CJxScriptDoc*>(context)->ShowErrorPosition(
            *reinterpret_cast<const CJxScriptError*>(arg));
    return 0;
}

void CJxScriptDoc::ViewCallback(void* context, const std::string& object,
                                const std::string& procedure, int line, int lineOffset,
                                std::uint32_t procedurePosition, bool bSet) {
    static_cast<CJxScriptDoc*>(context)->SetBreakPoint(object, procedure, line, lineOffset,
                                                       procedurePosition, bSet);
}

void CJxScriptDoc::DeleteContents() {
    if (m_pEngine) m_pEngine->Recreate();
    AddNamedItems();
    if (CJxScriptViewBase* view = GetView()) view->ResetContent();
    SyncView();
    CqVanduDoc::DeleteContents();
}

bool CJxScriptDoc::OnNewDocument() {
    if (!InitEngine()) return false;
    if (CJxScriptViewBase* view = GetView()) view->InitView();
    if (!CqVanduDoc::OnNewDocument()) return false;
    if (CJxScriptViewBase* view = GetView()) view->ShowProcedure(nullptr, nullptr, false);
    return true;
}

bool CJxScriptDoc::OnOpenDocument(const std::string& path) {
    if (!InitEngine()) return false;
    if (CJxScriptViewBase* view = GetView()) view->InitView();
    if (!CqVanduDoc::OnOpenDocument(path)) return false;
    if (CJxScriptViewBase* view = GetView()) view->ShowProcedure(nullptr, nullptr, false);
    return true;
}

void CJxScriptDoc::OnCloseDocument() {
    if (m_pEngine) m_pEngine->Reset();
    CqVanduDoc::OnCloseDocument();
}

void CJxScriptDoc::SetTitle(const std::string& title) {
    CqVanduDoc::SetTitle(title);
    if (m_pEngine) m_pEngine->SetName(title.c_str());
}

void CJxScriptDoc::Serialize(CArchive& ar) {
    CJxScriptViewBase* view = GetView();
    if (!view) return;
    if (!m_bPlainText) {
        view->Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        const std::string text = view->GetModuleText();
        ar.Write(text.data(), text.size());
        return;
    }
    std::string text;
    char buffer[65536];
    while (std::size_t n = ar.Read(buffer, sizeof buffer))
        text.append(buffer, n);
    view->SetModuleText(text, m_pEngine ? m_pEngine->GetTextParser() : nullptr);
}

// ---- Automation ----------------------------------------------------------------------------

std::string CJxScriptDoc::GetScriptText() const {
    CJxScriptViewBase* view = GetView();
    return view ? view->GetModuleText() : std::string();
}

bool CJxScriptDoc::SetScriptText(const std::string& text) {
    CJxScriptViewBase* view = GetView();
    if (!view || !view->SetModuleText(text, m_pEngine ? m_pEngine->GetTextParser() : nullptr))
        return false;
    SetModifiedFlag(true);
    OnScriptTextSet();
    return true;
}

const com::DispatchTableBase* CJxScriptDoc::OwnDispatchTable() const {
    return &ScriptDispatchTable();
}

const com::DispatchTable<CJxScriptDoc>& CJxScriptDoc::ScriptDispatchTable() {
    static const com::DispatchTable<CJxScriptDoc> table = [] {
        com::DispatchTable<CJxScriptDoc> t;
        t.property(
            "Value", 1, VT_BSTR,
            [](CJxScriptDoc& d, com::Args&, com::Variant& r) {
                r = com::Variant::fromUtf8(d.GetScriptText());
            },
            [](CJxScriptDoc& d, com::Args& a) {
                if (!d.SetScriptText(com::BstrToUtf8(a.value().bstrVal)))
                    throw com::DispatchError(E_FAIL, "The script text of " + d.GetDocName() +
                                                         " could not be set.");
            });
        return t;
    }();
    return table;
}

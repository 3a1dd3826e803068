// The Basic script document and view: the Run protocol, Run Function, Stop and the peer grid,
// the formula-function templates of the view and the Functions command.
#include "script/docs/CqVanduScriptEditorDoc.h"

#include "script/docs/CqScriptFunctionDlg.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_formula.h"
#include "script/docs/peer_link.h"
#include "script/host/command_engine.h"
#include "script/objects/CqXGrid.h"

#include "platform/com/bstr.h"
#include "platform/fw/frame_wnd.h"
#include "platform/vbscript/lexer.h"

#include <algorithm>
#include <cstdio>

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return CompareModuleNames(a, b, false) == 0;
}

constexpr std::uint32_t kBasicNamedItems = kNamedItemApp | kNamedItemGrid | kNamedItemFso;

} // namespace

bool IsReservedName(const std::string& name) {
    for (const char* reserved :
         {kGeneralObject, kDeclarationsProcedure, kMainProcedure, kFormulaProcedure})
        if (SameName(name, reserved)) return true;
    return false;
}

KV_IMPLEMENT_DYNCREATE(CqVanduScriptEditorDoc, CJxScriptDoc)

void ForgetPeerGridOf(CDocument* script) {
    if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(script)) basic->ClearPeerDocument();
}

CqVanduScriptEditorDoc::CqVanduScriptEditorDoc() {
    MapCommand(ID_JX_SCRIPT_RUN, [this] { Run(false, true, false); });
    MapCommand(ID_QV_SCRIPT_RUN_HIDDEN, [this] {
        if (CqVanduApp* app = theApp())
            if (CqVanduMainFrame* frame = app->GetMainFrame())
                frame->HideDocumentWindow(GetFirstView());
        Run(false, true, false);
    });
    MapUpdate(ID_QV_SCRIPT_RUN_HIDDEN, [this](CCmdUI* ui) {
        const CView* view = GetFirstView();
        ui->Enable(view && view->isVisible());
    });
    MapCommand(ID_JX_SCRIPT_PAUSE, [this] {
        if (m_pEngine) m_pEngine->Pause();
    });
    MapUpdate(ID_JX_SCRIPT_PAUSE, [this](CCmdUI* ui) {
        const int state = GetEngineState();
        ui->Enable(state == SCRIPTSTATE_CONNECTED || state == SCRIPTSTATE_DISCONNECTED);
        ui->SetCheck(state == SCRIPTSTATE_DISCONNECTED ? 1 : 0);
    });
    MapCommand(ID_JX_SCRIPT_STOP, [this] { OnStop(); });
    MapUpdate(ID_JX_SCRIPT_STOP, [this](CCmdUI* ui) {
        const int state = GetEngineState();
        ui->SetCheck(state == SCRIPTSTATE_INITIALIZED || state == SCRIPTSTATE_UNINITIALIZED ||
                             state == SCRIPTSTATE_STARTED
                         ? 1
                         : 0);
    });
    MapCommand(ID_QV_SCRIPT_RUN_FUNCTION, [this] {
        if (CJxScriptViewBase* view = GetView()) {
            const std::string procedure = view->GetCurrentProcedure();
            if (!procedure.empty()) RunFunction(procedure);
        }
    });
    MapUpdate(ID_QV_SCRIPT_RUN_FUNCTION, [this](CCmdUI* ui) { OnUpdateRunFunction(ui); });
    MapCommand(ID_QV_SCRIPT_EDIT_PEER, [this] {
        if (CqVanduGridDoc* peer = GetPeerDocument())
            if (CqVanduApp* app = theApp()) app->ActivateDocument(peer, false);
    });
    MapUpdate(ID_QV_SCRIPT_EDIT_PEER,
              [this](CCmdUI* ui) { ui->Enable(GetPeerDocument() != nullptr); });
}

CqVanduScriptEditorDoc::~CqVanduScriptEditorDoc() {
    ForgetPeer();
}

CqVanduScriptEngine* CqVanduScriptEditorDoc::ProgramEngine() const {
    return dynamic_cast<CqVanduScriptEngine*>(m_pEngine.get());
}

CJxEngine* CqVanduScriptEditorDoc::CreateEngine() {
    m_pEngine = std::make_unique<CqVanduScriptEngine>(false, this);
    return m_pEngine.get();
}

void CqVanduScriptEditorDoc::AddNamedItems() {
    CJxScriptDoc::AddNamedItems();
    if (m_pEngine) AddScriptNamedItems(*m_pEngine, kBasicNamedItems, this);
}

bool CqVanduScriptEditorDoc::OnNewDocument() {
    return CJxScriptDoc::OnNewDocument();
}

// ---- Peer grid -----------------------------------------------------------------------------

CqVanduGridDoc* CqVanduScriptEditorDoc::GetPeerDocument() {
    if (m_pPeerDoc) return m_pPeerDoc;
    std::string name = GetPathName();
    const bool byTitle = name.empty();
    if (byTitle) name = GetDocName();
    fnsetpbe(&name, nullptr, nullptr, "QVG", true);
    auto* grid = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument(name, byTitle ? 2 : 1));
    if (grid && (!grid->m_pFormulaDoc || grid->m_pFormulaDoc == this)) {
        grid->m_pFormulaDoc = this;
        m_pPeerDoc = grid;
    }
    return m_pPeerDoc;
}

void CqVanduScriptEditorDoc::SetPeerDocument(CqVanduGridDoc* grid) {
    if (grid == m_pPeerDoc) return;
    ForgetPeer();
    if (!grid || (grid->m_pFormulaDoc && grid->m_pFormulaDoc != this)) return;
    grid->m_pFormulaDoc = this;
    m_pPeerDoc = grid;
}

void CqVanduScriptEditorDoc::ForgetPeer(bool closing) {
    if (m_pPeerDoc && m_pPeerDoc->m_pFormulaDoc == this)
        m_pPeerDoc->OnFormulaDocumentClosed(closing);
    m_pPeerDoc = nullptr;
}

bool CqVanduScriptEditorDoc::NamedAsPeerOf(CqVanduGridDoc* grid) const {
    if (!grid || grid->GetPathName().empty() || GetPathName().empty()) return false;
    std::string peerPath = grid->GetPathName();
    fnsetpbe(&peerPath, nullptr, nullptr, "qvb", true);
    return strieq(peerPath.c_str(), GetPathName().c_str());
}

// A grid's formulas compute with the text a script gave its peer script, as they do after the
// Formula dialog changed one of its functions.
void CqVanduScriptEditorDoc::OnScriptTextSet() {
    if (CqVanduGridDoc* peer = GetPeerDocument()) peer->Recalculate(true);
}

void CqVanduScriptEditorDoc::OnScriptStopped() {
    if (CqVanduGridDoc* peer = GetPeerDocument()) peer->DisableFormulas();
}

// ---- Running -------------------------------------------------------------------------------

bool CqVanduScriptEditorDoc::Run(bool bRebuild, bool bCallMain, bool bNoResume) {
    CqVanduState running(CqVanduState::esScriptRun);
    CJxScriptViewBase* view = GetView();
    CqVanduScriptEngine* engine = ProgramEngine();
    if (!view || !engine) return false;

    const std::string text = view->GetModuleText();
    if (text != m_strRunText) bRebuild = true;
    if (bRebuild) StopScript();
    const int state = engine->GetState();
    if (state == SCRIPTSTATE_INITIALIZED || state == SCRIPTSTATE_UNINITIALIZED) bRebuild = true;
    if (bRebuild) bCallMain = true;

    CqVanduGridDoc* peer = GetPeerDocument();
    if (bRebuild) {
        if (peer) peer->SetFormulaState(0);
        // A fresh engine: the module code runs once, not again on top of the last run's.
        engine->Recreate();
        RunScript();
        m_strRunText = text;
        if (engine->m_nLastAnswer == kScriptErrorEnd) {
            if (peer) ReportRebuildError();
            return false;
        }
    } else if (state == SCRIPTSTATE_STARTED) {
        // Ended by the user outside a Run: its code and globals are kept, its events are
        // connected again (a resume takes only a paused script).
        engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    } else if (state == SCRIPTSTATE_DISCONNECTED && !bNoResume) {
        engine->Resume();
    }

    if (bCallMain) engine->CallProcedure(u"Main");
    if (CqVanduState::IsSet(CqVanduState::esStartup)) engine->CallProcedure(u"App_Load");
    if (peer) {
        peer->InvalidateGrid(false);
        if (peer->GetFormulaState() == 2) peer->SetFormulaState(0);
    }
    return true;
}

void CqVanduScriptEditorDoc::ReportRebuildError() {
    CqVanduScriptEngine* engine = ProgramEngine();
    CqVanduGridDoc* peer = GetPeerDocument();
    if (!engine || !peer) return;
    peer->SetFormulaState(3);
    peer->InvalidateGrid(true);
    const CView* view = GetFirstView();
    const bool hidden = view && !view->isVisible();
    const std::string text = "Error: " + engine->m_strLastErrorDescription + " in " + GetDocName() +
                             (hidden ? " (Window Hidden)" : "") + ".  Line " +
                             std::to_string(engine->m_nLastErrorLine + 1) + ".";
    CqVanduAgentManager::Instance().Results(text.c_str(), true, false, true, false);
}

void CqVanduScriptEditorDoc::RunFunction(const std::string& name) {
    // Recorded lines pasted into a procedure act on the grids the procedure opens.
    const CqXGrid::ScriptRunScope running(this);
    const bool isMain = SameName(name, kMainProcedure);
    const bool isDeclarations = SameName(name, kDeclarationsProcedure);
    if (!Run(isDeclarations, isMain, false) || isMain || isDeclarations) return;
    if (CqVanduScriptEngine* engine = ProgramEngine()) {
        com::Variant result;
        engine->CallFunctionWith(com::Utf8ToUtf16(name), VT_VARIANT, &result, std::int32_t(-1),
                                 std::int32_t(-1));
    }
}

void CqVanduScriptEditorDoc::OnStop() {
    StopScript();
    if (CqVanduGridDoc* peer = GetPeerDocument(); peer && peer->GetFormulaState() != 1) {
        peer->SetModifiedFlag(true);
        peer->SetFormulaState(2);
        peer->InvalidateGrid(false);
    }
}

void CqVanduScriptEditorDoc::OnUpdateRunFunction(CCmdUI* ui) {
    CJxScriptViewBase* view = GetView();
    const std::string object = view ? view->GetCurrentObject() : std::string();
    const std::string procedure = view ? view->GetCurrentProcedure() : std::string();
    if (object != kGeneralObject || procedure.empty()) {
        ui->Enable(false);
        return;
    }
    ui->SetText("&Run " + procedure + "\tF5");
    ui->Enable(procedure != kGeneralObject);
}

// ---- Files ---------------------------------------------------------------------------------

void CqVanduScriptEditorDoc::Serialize(CArchive& ar) {
    // A file opened as another type than "qvb" is the module text as plain bytes.
    const std::string type =
        CqVanduApp::GetDocManager() ? CqVanduApp::GetDocManager()->m_strDocType : std::string();
    m_bPlainText = !type.empty() && !SameName(type, "qvb");
    try {
        CJxScriptDoc::Serialize(ar);
    } catch (...) {
        m_bPlainText = false;
        throw;
    }
    m_bPlainText = false;
}

namespace {

// Formulas the user has on, also when the script failed them: to parse (the script error
// state), or in a cell's call, which switches them off in memory only and leaves the grid's
// stored state on. Formulas the user switched off or stopped wait for Formula > Enable.
bool FormulasOnOrFailed(const CqVanduGridDoc& grid) {
    switch (grid.GetFormulaState()) {
    case kFormulasActive:
    case kFormulaScriptError:
        return true;
    case kFormulasOff:
        return !grid.m_rbGrid.bfind(gridcode::FormulaState);
    default:
        return false;
    }
}

} // namespace

bool CqVanduScriptEditorDoc::DoSave(const std::string& path, bool replace) {
    if (CqVanduState::IsSet(CqVanduState::esGridSaving)) {
        CqVanduState quiet(CqVanduState::esNoRecord);
        return CqVanduDoc::DoSave(path, replace);
    }
    const bool saved = CqVanduDoc::DoSave(path, replace);
    if (!saved) return false;
    // Saved under another name: the grid of the old name is no longer this script's peer. A
    // save under the peer's own name (the first save of a script made for the grid's formulas
    // counts as Save As) keeps the link.
    if (m_bRecordSaveAs && !NamedAsPeerOf(m_pPeerDoc)) {
        ForgetPeer(false);
        return true;
    }
    // The grid's formulas go on, or start again after a failure, computed from the text as saved.
    if (m_pPeerDoc && FormulasOnOrFailed(*m_pPeerDoc)) m_pPeerDoc->Recalculate(false);
    return true;
}

void CqVanduScriptEditorDoc::OnCloseDocument() {
    ForgetPeer(true);
    CJxScriptDoc::OnCloseDocument();
}

// ---- View ----------------------------------------------------------------------------------

CqVanduScriptEditorView::CqVanduScriptEditorView() {
    MapCommand(ID_QV_SCRIPT_FUNCTIONS, [this] { OnFunctions(); });
}

void CqVanduScriptEditorView::OnFunctions() {
    CqScriptFunctionDlg dialog(this);
    GetFormulaFunctions(dialog.m_functions);
    if (dialog.DoModal() != QDialog::Accepted) return;
    ApplyFunctions(dialog.m_functions, dialog.m_strSelected);
}
CqVanduScriptEditorView::~CqVanduScriptEditorView() = default;

void CqVanduScriptEditorView::CreateDefaultModule(const char*, const char*) {
    CJxObjectInfo info;
    info.name = kGeneralObject;
    info.kind = jxokModule;
    info.flags = kObjectGlobalMembers;
    info.names = {kMainProcedure, kFormulaProcedure, kDeclarationsProcedure};
    AddObjectInfo(info);
    m_strDefaultProcedure = kFormulaProcedure;
}

namespace {
bool IsGeneralProcedure(const std::string& object, const std::string& procedure) {
    return !object.empty() && object.front() == '(' &&
           (procedure.empty() || procedure.front() != '(');
}
} // namespace

std::string CqVanduScriptEditorView::GetProcedureHeader(const std::string& object,
                                                        const std::string& procedure) {
    if (!IsGeneralProcedure(object, procedure))
        return CJxScriptView::GetProcedureHeader(object, procedure);
    if (procedure == kMainProcedure) return "Sub " + procedure;
    return "Function " + procedure + "(nCol, nRow)";
}

std::string CqVanduScriptEditorView::GetProcedureFooter(const std::string& object,
                                                        const std::string& procedure) {
    if (!IsGeneralProcedure(object, procedure))
        return CJxScriptView::GetProcedureFooter(object, procedure);
    return procedure == kMainProcedure ? "End Sub" : "End Function";
}

bool CqVanduScriptEditorView::GetFormulaFunctions(std::vector<std::string>& functions) {
    functions.clear();
    if (const CJxModuleObject* general = FindModuleObject(kGeneralObject))
        for (const CJxModuleProcedure& p : general->procedures)
            if (p.name != kDeclarationsProcedure && p.name != kMainProcedure &&
                p.name != kFormulaProcedure)
                functions.push_back(p.name);
    return !functions.empty();
}

// Not the two procedures of their own, and a name the script can take as a procedure's, which
// also keeps out names with blanks: a name it cannot take would stop the whole script parsing.
bool CqVanduScriptEditorView::IsValidFunctionName(const std::string& name) {
    return name != kFormulaProcedure && name != kMainProcedure &&
           vbs::IsProcedureName(com::Utf8ToUtf16(name));
}

void CqVanduScriptEditorView::ApplyFunctions(const std::vector<std::string>& functions,
                                             const std::string& selected) {
    std::vector<std::string> old;
    GetFormulaFunctions(old);
    const auto holds = [](const std::vector<std::string>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& n) { return SameName(n, name); });
    };
    for (const std::string& name : old)
        if (!holds(functions, name)) SetProcedureText(kGeneralObject, name, {}, nullptr, 0, false);
    for (const std::string& name : functions)
        if (!holds(old, name))
            SetProcedureText(kGeneralObject, name, "\t" + name + " = \"Value\"", nullptr, 0, false);
    if (!selected.empty()) ShowProcedure(kGeneralObject, selected.c_str(), false);
    if (CDocument* doc = GetDocument()) doc->SetModifiedFlag(true);
}

// ---- VBScript document ---------------------------------------------------------------------

KV_IMPLEMENT_DYNCREATE(CqVanduVbsEditorDoc, CJxScriptDoc)

CqVanduVbsEditorDoc::CqVanduVbsEditorDoc() {
    MapCommand(ID_JX_SCRIPT_RUN, [this] { OnRun(); });
}

CqVanduVbsEditorDoc::~CqVanduVbsEditorDoc() = default;

CJxEngine* CqVanduVbsEditorDoc::CreateEngine() {
    m_pEngine = std::make_unique<CqVanduScriptEngine>(false, nullptr);
    return m_pEngine.get();
}

void CqVanduVbsEditorDoc::AddNamedItems() {
    CJxScriptDoc::AddNamedItems();
    if (m_pEngine) AddScriptNamedItems(*m_pEngine, kNamedItemWScript | kNamedItemFso, nullptr);
}

bool CqVanduVbsEditorDoc::OnNewDocument() {
    return CJxScriptDoc::OnNewDocument();
}

void CqVanduVbsEditorDoc::OnRun() {
    if (!m_pEngine) return;
    m_pEngine->Recreate();
    AddNamedItems();
    RunScript();
}

namespace {
void EraseAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}
} // namespace

void CqVanduVbsEditorDoc::Serialize(CArchive& ar) {
    CJxScriptViewBase* view = GetView();
    if (!view) return;
    if (ar.IsStoring()) {
        std::string text = view->GetModuleText();
        EraseAll(text, "'VBS\r\n");
        EraseAll(text, "'End of VBS\r\n\r\n");
        ar.Write(text.data(), text.size());
        return;
    }
    std::string text, line;
    while (ar.ReadString(line)) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    view->SetProcedureTextDefault(nullptr, kVbsProcedure, text, nullptr, 0, true);
}

CqVanduVbsEditorView::CqVanduVbsEditorView() = default;
CqVanduVbsEditorView::~CqVanduVbsEditorView() = default;

void CqVanduVbsEditorView::CreateDefaultModule(const char*, const char*) {
    CJxScriptView::CreateDefaultModule(nullptr, kVbsProcedure);
}

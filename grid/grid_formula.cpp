// Grid formulas: the peer Basic script that computes formula cells (found, bound or opened
// hidden), the evaluation of one formula with its re-entry guard, the formula state the
// evaluation and the Refresh command drive, the editing of formula functions in the peer
// script, and the grid's save that saves the peer script beside it. The cell display calls
// EvaluateFormula (grid_formula_display.cpp); the formula commands call the rest.
#include "grid/grid_formula.h"
#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/automation_args.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/shell/doc_list.h"
#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/script_edit_request.h"
#include "grid/grid_lists.h"
#include "grid/peer_script_trust.h"
#include "platform/fw/message_box.h"
#include "script/docs/CJxScriptEditCtrl.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/host/CqVanduScriptEngine.h"

#include <QCoreApplication>

#include <filesystem>

namespace {

// A run of the peer script's engine that was asked to stop while a formula call was still in
// it: the stop waits until the call has returned.
bool gStopAfterEvaluation = false;

std::string PeerPathOf(std::string path) {
    fnsetpbe(&path, nullptr, nullptr, "qvb", true);
    return path;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// What OK of the column formula's dialog does, with "Set as Column Default." clear and checked.
constexpr const char* kColumnFormulaCellsNote =
    "OK puts the function in the selected cells only. Check the box to make it the formula of "
    "the whole column.";
constexpr const char* kColumnFormulaDefaultNote =
    "OK makes the function the formula of the whole column: the selected cells and every empty "
    "cell of the column show its result.";

void ShowStatusAndResults(const std::string& text) {
    if (CqVanduApp* app = theApp())
        app->ShowMessage(text, true, false, true, false);
    else
        PrintMessage(text.c_str(), true, false, true);
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.pop_back();
    return text;
}

CqVanduScriptEngine* ProgramEngineOf(CqVanduScriptEditorDoc* script) {
    return script ? dynamic_cast<CqVanduScriptEngine*>(script->GetEngine()) : nullptr;
}

// A Basic script of the peer's file name that has a file while the grid has none, or the other
// way round: it cannot be the grid's peer, and the user is told why.
CDocument* ScriptOfOtherKind(const std::string& peerPath, bool gridUntitled) {
    const std::string name = fngetpbe(peerPath, fnBase | fnExt);
    std::vector<CDocument*> documents;
    VaAfxGetDocumentList(documents, nullptr, true);
    for (CDocument* doc : documents) {
        auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(doc);
        if (!script || script->GetPathName().empty() == gridUntitled) continue;
        const std::string own = script->GetPathName().empty()
                                    ? script->GetTitle() + ".qvb"
                                    : fngetpbe(script->GetPathName(), fnBase | fnExt);
        if (strieq(own.c_str(), name.c_str())) return script;
    }
    return nullptr;
}

} // namespace

void ReportInvalidColumnFormula(const std::string& name) {
    PrintError(("Column formula " + name + " is not a valid function name.").c_str());
}

bool FormulaExpressionsOn() {
    const CqVanduApp* app = theApp();
    return app && app->m_bFormulaExpression;
}

QColor PeerEditorColour(CqVanduScriptEditorDoc* script, int category, const QColor& fallback) {
    CJxScriptViewBase* view = script ? script->GetView() : nullptr;
    // The editor is not made here: a paint asks for the colour.
    if (!view || !view->GetEditWidget()) return fallback;
    const COLORREF c = view->GetEditCtrl()->colors[static_cast<std::size_t>(category)].color;
    return QColor(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
                  static_cast<int>((c >> 16) & 0xff));
}

void CqVanduGridDoc::OnEditPeerScript() {
    CqVanduScriptEditorDoc* script = GetFormulaDocument(true);
    if (CqVanduApp* app = theApp(); app && script) app->ActivateDocument(script, true);
}

bool GridFolderTrusted(const std::string& gridPath) {
    if (gridPath.empty()) return true; // made in this session
    for (const std::string& folder : TrustedFolders())
        if (PathInsideFolder(gridPath, folder)) return true;
    return false;
}

// ---- The peer script -----------------------------------------------------------------------

CqVanduScriptEditorDoc* CqVanduGridDoc::GetFormulaDocument(bool bOpen) {
    if (auto* bound = dynamic_cast<CqVanduScriptEditorDoc*>(m_pFormulaDoc)) return bound;
    const bool byTitle = GetPathName().empty();
    const std::string peerPath = PeerPathOf(byTitle ? GetDocName() : GetPathName());
    CDocument* found = CqVanduApp::FindDocument(peerPath, byTitle ? 2 : 1);
    // Only a lookup that wants the peer (bOpen) says why there is none: the display looks up
    // without opening for every formula cell it paints.
    if (!found && bOpen) found = ScriptOfOtherKind(peerPath, byTitle);
    if (found) {
        auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(found);
        if (!script) return nullptr;
        if (byTitle != script->GetPathName().empty()) {
            if (bOpen)
                PrintError(
                    "Cannot activate Formulas.  One document has a filename, the other does not.");
            return nullptr;
        }
        CqVanduGridDoc* peer = script->GetPeerDocument();
        if (peer && peer != this) {
            if (bOpen)
                ShowStatusAndResults("Error: " + peerPath +
                                     " is already assigned as formula document.");
            return nullptr;
        }
        script->SetPeerDocument(this);
        m_pFormulaDoc = script;
        return script;
    }
    if (!bOpen) return nullptr;
    return OpenFormulaDocument(peerPath, byTitle);
}

CqVanduScriptEditorDoc* CqVanduGridDoc::OpenFormulaDocument(const std::string& peerPath,
                                                            bool byTitle) {
    CqVanduApp* app = theApp();
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (!app || !mgr || CqLoadingTracker::m_nLoadingCalls > 0 ||
        CqVanduState::IsSet(CqVanduState::esChildFrameClosing) || !app->m_astrQueuedScripts.empty())
        return nullptr;
    // A script file from a folder the user does not trust is not opened: formulas would run it.
    const bool onDisk = !byTitle && FileExists(peerPath);
    if (onDisk && !PeerScriptTrusted(peerPath)) {
        PrintError(("Ignoring Peer script in unsafe folder (" + peerPath + ").").c_str());
        return nullptr;
    }
    CqVanduScriptEditorDoc* script = nullptr;
    fw::FailureCollector failures;
    {
        CqVanduState quiet(CqVanduState::esQuiet);
        if (onDisk) {
            mgr->m_bOpenHidden = true;
            mgr->m_strDocType = "QVB";
            script = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->OpenDocumentFile(peerPath));
        }
        if (!script && !onDisk) {
            mgr->ResetRequest();
            mgr->m_bOpenHidden = true;
            mgr->m_strDocType = "QVB";
            mgr->m_strDocTitle = fngetpbe(peerPath, fnBase | fnExt);
            mgr->OnFileNew();
            script = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->m_pLastDocument);
        }
        mgr->ResetRequest();
    }
    if (!script && onDisk) {
        // The file of the peer's name is not a script the formulas can run from (another kind of
        // file, a damaged script): it stays as it is, and no new script takes its name, which
        // the next save would write over it.
        ReportUnusablePeerFile(peerPath, failures.First());
        return nullptr;
    }
    if (!script) return nullptr;
    script->SetPeerDocument(this);
    m_pFormulaDoc = script;
    if (!byTitle) script->SetPathName(peerPath, false);
    return script;
}

void CqVanduGridDoc::ReportUnusablePeerFile(const std::string& peerPath, std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n'))
        reason.pop_back();
    ShowStatusAndResults("The formulas of " + GetTitle() + " are off: " + peerPath +
                         " could not be opened as their script" +
                         (reason.empty() ? std::string() : " (" + reason + ")") + ".");
}

void CqVanduGridDoc::OnFormulaDocumentClosed(bool closing) {
    const std::string peerPath = GetPathName().empty() ? std::string() : PeerPathOf(GetPathName());
    const std::string scriptPath = m_pFormulaDoc ? m_pFormulaDoc->GetPathName() : std::string();
    const bool renamed =
        !closing && !scriptPath.empty() && !strieq(scriptPath.c_str(), peerPath.c_str());
    m_pFormulaDoc = nullptr;
    InvalidateGrid(false);
    // The script went from the grid some other way, or never had a file: formulas are off
    // without it.
    if ((!closing && !renamed) || !FileExists(peerPath)) {
        if (renamed && m_nFormulaState == kFormulasActive)
            ShowStatusAndResults("The formulas of " + GetTitle() +
                                 " are off: its script was saved under another name.");
        SetFormulaState(kFormulasOff);
        return;
    }
    // The script's window was closed, or the script was saved under another name: the formulas
    // keep their state, and running ones go on from the peer's file, taken up again (hidden)
    // once the close or the save is over.
    if (renamed)
        ShowStatusAndResults("The script was saved under another name; the formulas of " +
                             GetTitle() + " go on from " + fngetpbe(peerPath, fnBase | fnExt) +
                             ".");
    // Formulas the script failed (to parse, or in a cell's call, which leaves the stored state
    // on) start again from the file too: the failure may be in text that was never saved.
    const bool failed =
        m_nFormulaState == kFormulaScriptError ||
        (m_nFormulaState == kFormulasOff && !m_rbGrid.bfind(gridcode::FormulaState));
    if (failed) SetFormulaState(kFormulasActive);
    if (m_nFormulaState == kFormulasActive) TakeUpFormulaDocumentLater();
}

void CqVanduGridDoc::TakeUpFormulaDocumentLater() {
    const std::weak_ptr<int> alive = m_formulaResults.Token();
    QObject* context = QCoreApplication::instance(); // the document is no QObject: its token
    if (!context) return;                            // says whether it is still there
    QMetaObject::invokeMethod(
        context,
        [this, alive] {
            if (alive.expired() || m_pFormulaDoc || m_nFormulaState != kFormulasActive ||
                CqVanduState::IsSet(CqVanduState::esMainFrameClosing))
                return;
            if (GetFormulaDocument(true)) Recalculate(false);
        },
        Qt::QueuedConnection);
}

void CqVanduGridDoc::BindFormulaDocumentLater() {
    const std::weak_ptr<int> alive = m_formulaResults.Token();
    QObject* context = QCoreApplication::instance();
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [this, alive] {
            if (alive.expired() || m_pFormulaDoc ||
                CqVanduState::IsSet(CqVanduState::esMainFrameClosing))
                return;
            GetFormulaDocument(true); // opened hidden, not run
        },
        Qt::QueuedConnection);
}

bool CqVanduGridDoc::IsFormulaActive() {
    if (m_nFormulaState != kFormulasActive) return false;
    const CqVanduScriptEditorDoc* script = GetFormulaDocument(false);
    if (!script) return false;
    const int state = script->GetEngineState();
    return state == SCRIPTSTATE_CONNECTED || state == SCRIPTSTATE_DISCONNECTED;
}

bool CqVanduGridDoc::Recalculate(bool bRestart) {
    CqVanduScriptEditorDoc* script = GetFormulaDocument(bRestart);
    if (!script) {
        InvalidateGrid(false);
        return true;
    }
    SetFormulaState(kFormulasActive);
    m_ptErrorCell = QPoint(-2, -2);
    const bool ok = script->Run(bRestart, bRestart, true);
    InvalidateGrid(false);
    return ok;
}

void CqVanduGridDoc::StopFormulaScript() {
    CqVanduScriptEditorDoc* script = GetFormulaDocument(false);
    if (!script) return;
    // The engine is not reset under a call that is still running in it.
    if (CqVanduState::IsSet(CqVanduState::esFormulaEval))
        gStopAfterEvaluation = true;
    else
        script->StopScript();
}

// ---- Evaluation ----------------------------------------------------------------------------

std::string CqVanduGridDoc::EvaluateFormula(const std::string& text, int column, int row) {
    CqVanduScriptEditorDoc* script = GetFormulaDocument(true);
    CqVanduScriptEngine* engine = ProgramEngineOf(script);
    if (!engine) return {};
    HRESULT hr = E_PENDING;
    com::Variant result;
    if (!CqVanduState::IsSet(CqVanduState::esFormulaEval)) {
        CqVanduState evaluating(CqVanduState::esFormulaEval);
        if (column == -1 || row == -1) {
            if (!FormulaExpressionsOn() || !GridFolderTrusted(GetPathName())) return "...";
            hr = engine->Evaluate(com::Utf8ToUtf16(text), result);
        } else {
            hr = engine->CallFunctionWith(com::Utf8ToUtf16(text), VT_VARIANT, &result,
                                          std::int32_t(column + 1), std::int32_t(row + 1));
        }
    }
    if (!CqVanduState::IsSet(CqVanduState::esFormulaEval) && gStopAfterEvaluation) {
        gStopAfterEvaluation = false;
        script->StopScript();
    }
    if (SUCCEEDED(hr)) {
        std::string shown;
        VariantToString(shown, &result, "");
        return shown;
    }
    m_nFormulaState = kFormulasOff; // in memory only: the file keeps its state
    StopFormulaScript();
    if (hr == E_PENDING) ShowStatusAndResults("Script reentry evaluating: \"" + text + "\".");
    return "#";
}

namespace {

// A number of the script as a grid value; an empty value for any other kind.
QRb NumberOf(const com::Variant& v) {
    switch (v.vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2: {
        VARIANT n{};
        if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return {};
        return QRb(static_cast<int>(n.lVal));
    }
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: {
        VARIANT n{};
        if (FAILED(VariantChangeType(&n, &v, 0, VT_R8))) return {};
        return QRb(n.dblVal);
    }
    default:
        return {};
    }
}

} // namespace

QRb CqVanduGridDoc::FormulaWriteValue(const std::string& name, int column, int row,
                                      const std::string& shown) {
    CqVanduScriptEngine* engine = ProgramEngineOf(GetFormulaDocument(false));
    if (!engine || CqVanduState::IsSet(CqVanduState::esFormulaEval)) return QRb(shown);
    com::Variant result;
    HRESULT hr = E_FAIL;
    {
        CqVanduState evaluating(CqVanduState::esFormulaEval);
        hr = engine->CallFunctionWith(com::Utf8ToUtf16(name), VT_VARIANT, &result,
                                      std::int32_t(column + 1), std::int32_t(row + 1));
    }
    if (FAILED(hr)) return QRb(shown);
    // The number only when it is what the cell shows (a function that gives another value on
    // each call writes what the user saw).
    std::string text;
    VariantToString(text, &result, "");
    QRb number = NumberOf(result);
    return text == shown && !number.isempty() ? number : QRb(shown);
}

std::string CqVanduGridDoc::ComputeFormula(const std::string& name, int kind, int column, int row) {
    const bool expression = kind == Vandu::ftEval;
    std::string text = EvaluateFormula(name, expression ? -1 : column, expression ? -1 : row);
    if (m_nFormulaState != kFormulasActive) {
        ShowStatusAndResults("Error while evaluating cell (" + std::to_string(column + 1) + ", " +
                             std::to_string(row + 1) + ").");
        m_ptErrorCell = QPoint(column, row);
        // The headings too: drawn while the failing cell was loading (under the script's error
        // box, or as it closed) they came out blank, and nothing else paints them again.
        InvalidateGrid(true);
    }
    return text;
}

// ---- Formula functions ---------------------------------------------------------------------

namespace {

// The marks a formula function keeps in the script (by line of its text, the header line 0)
// as the edit dialog's editor shows them on the same lines of header, body and footer, and
// back; each mark's line start is found in the text it is handed to.
constexpr std::uint32_t kHandedMarks = jxmBreakpoint | jxmBookmark;

// Where a line starts in a text of CR LF lines; -1 past its last line.
int LineStart(const std::string& text, int line) {
    std::size_t at = 0;
    for (int i = 0; i < line; ++i) {
        at = text.find('\n', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    return int(at);
}

std::vector<CqVanduScriptEditMark> EditorMarksOf(const std::vector<CJxBreakpointMark>& kept,
                                                 const std::string& shown) {
    std::vector<CqVanduScriptEditMark> marks;
    for (const CJxBreakpointMark& m : kept)
        if (const int start = LineStart(shown, int(m.line)); (m.flags & kHandedMarks) && start >= 0)
            marks.push_back({int(m.line), start, std::uint8_t(m.flags & kHandedMarks)});
    return marks;
}

std::vector<CJxBreakpointMark> ScriptMarksOf(const std::vector<CqVanduScriptEditMark>& shown,
                                             const std::string& text) {
    std::vector<CJxBreakpointMark> marks;
    for (const CqVanduScriptEditMark& m : shown)
        if (const int start = LineStart(text, m.line); (m.flags & kHandedMarks) && start >= 0)
            marks.push_back({std::uint32_t(m.line), std::uint32_t(start),
                             std::uint32_t(m.flags & kHandedMarks)});
    return marks;
}

// The text of a procedure as the edit dialog shows it: header, body and footer lines.
std::string ShownProcedureText(const CqVanduScriptEditRequest& edit) {
    return edit.header + "\r\n" + edit.body + "\r\n" + edit.footer;
}

} // namespace

bool CqVanduGridDoc::EditFormulaFunction(const std::string& name, const std::string& defaultValue,
                                         bool bShowDialog, bool* columnDefault) {
    CqVanduScriptEditorDoc* script = GetFormulaDocument(true);
    auto* view = script ? dynamic_cast<CqVanduScriptEditorView*>(script->GetView()) : nullptr;
    if (!view) return false;
    CqVanduScriptEditRequest edit;
    edit.header = view->GetProcedureHeader(kGeneralObject, name);
    edit.footer = view->GetProcedureFooter(kGeneralObject, name);
    std::vector<CJxBreakpointMark> kept;
    view->GetProcedureText(kGeneralObject, name, edit.body, &kept, false);
    edit.body = TrimRight(edit.body);
    const bool existing = !edit.body.empty();
    if (!existing) edit.body = "\t" + name + " = " + defaultValue;
    edit.marks = EditorMarksOf(kept, ShownProcedureText(edit));
    if (bShowDialog) {
        edit.showColumnDefault = columnDefault != nullptr;
        edit.columnDefault = columnDefault && *columnDefault;
        if (columnDefault) {
            edit.columnDefaultOffNote = kColumnFormulaCellsNote;
            edit.columnDefaultOnNote = kColumnFormulaDefaultNote;
        }
        if (!AskScriptEdit(edit, view)) {
            InvalidateGrid(false);
            return false;
        }
        if (columnDefault) *columnDefault = edit.columnDefault;
    }
    if (bShowDialog) {
        script->SetModifiedFlag(true); // the user's edit
        // The marks the user left in the dialog (a breakpoint set or cleared there with F9).
        const std::vector<CJxBreakpointMark> marks = ScriptMarksOf(
            edit.marks.value_or(std::vector<CqVanduScriptEditMark>{}), ShownProcedureText(edit));
        view->SetProcedureText(kGeneralObject, name, edit.body, &marks, 0, false);
    } else if (!existing) {
        // A function the program adds for a column formula changes the script only together
        // with the grid whose column names it: the grid's save writes it, and a script the
        // user never changed is not one more document to ask about.
        const bool modified = script->IsModified();
        view->SetProcedureText(kGeneralObject, name, edit.body, nullptr, 0, false);
        script->SetModifiedFlag(modified);
    }
    const bool ran = script->Run(true, true, false);
    RecordFormulaScript();
    return ran;
}

void CqVanduGridDoc::RecordFormulaScript() {
    if (!RecordingAllowed()) return;
    CqVanduScriptEditorDoc* script = GetFormulaDocument(false);
    if (!script) return;
    const std::string text = script->GetScriptText();
    if (text == m_strRecordedFormulaScript) return;
    m_strRecordedFormulaScript = text;
    // The name the grid looks its peer up by; a replay whose grid has none yet gets it under
    // that name, hidden (a peer open already is taken as it is).
    const std::string peer = PeerPathOf(GetPathName().empty() ? GetDocName() : GetPathName());
    const std::string name = sVbsLiteralStr(peer, false);
    Record("App.Documents.New \"QVB\", " + name + ", , , , False");
    Record("App.Documents(" + name + ").Value = " + sVbsLiteralStr(text, true));
}

void CopyFormulaScript(CqVanduGridDoc& from, CqVanduGridDoc& to) {
    CqVanduScriptEditorDoc* source = from.GetFormulaDocument(false);
    CJxScriptViewBase* sourceView = source ? source->GetView() : nullptr;
    if (!sourceView) return;
    CqVanduScriptEditorDoc* peer = to.GetFormulaDocument(true);
    CJxScriptViewBase* peerView = peer ? peer->GetView() : nullptr;
    if (!peerView || peer == source) return;
    sourceView->SyncEditorToModel(); // text typed in the script's window counts
    peerView->LoadModule(sourceView->Module());
    peer->SetModifiedFlag(false);
}

void CqVanduGridDoc::CreateColumnFormulaFunctions() {
    std::vector<std::string> names;
    gridlists::ForEachChain(m_rblColumns, [&names](const resbuf* column) {
        const std::string name = gridlists::CodeText(column, colcode::Formula);
        if (!name.empty()) names.push_back(name);
    });
    // A grid without column formulas gets no peer script from this.
    if (names.empty() || !GetFormulaDocument(true)) return;
    for (const std::string& name : names) {
        // A name that is no identifier would break the whole script.
        if (!IsFormulaIdentifier(name)) {
            ReportInvalidColumnFormula(name);
            continue;
        }
        EditFormulaFunction(name, kFormulaDefaultValue, false, nullptr);
    }
}

// ---- Saving --------------------------------------------------------------------------------

bool CqVanduGridDoc::DoSave(const std::string& path, bool replace) {
    // The text in an open cell editor is the user's latest edit: it goes into the file, and a
    // text the cell refuses keeps the document unsaved.
    if (!CommitCellEdit()) return false;
    CqVanduState saving(CqVanduState::esGridSaving);
    StoreColumnWidths();
    NormaliseDimensions(false);
    if (!CqVanduDoc::DoSave(path, replace)) return false;
    CqVanduScriptEditorDoc* script = GetFormulaDocument(false);
    if (!script) return true;
    std::string target = script->GetPathName();
    if (m_bRecordSaveAs) {
        target = PeerPathOf(GetPathName());
        if (FileExists(target) && !strieq(target.c_str(), script->GetPathName().c_str()) &&
            AfxMessageBox("Overwrite existing formula file (" + target + ")?",
                          MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2) == IDNO) {
            // The file stays, and the grid goes on without a script: forgotten here first, the
            // script does not report the formulas going on from that file.
            m_pFormulaDoc = nullptr;
            script->ClearPeerDocument();
            SetFormulaState(kFormulasOff);
            InvalidateGrid(false);
            ShowStatusAndResults("The formulas of " + GetTitle() + " are off: " + target +
                                 " was kept, not overwritten with the grid's script.");
            return true;
        }
        script->SetPathName(target, false);
    }
    // The grid is saved either way; a script that could not be saved is told, not hidden. The
    // script keeps the path it has (set above for Save As): the user saved the grid, and the
    // recent-file list names the grid, not the script beside it.
    if (!script->DoSave(target, target.empty()))
        PrintError(("Could not save the formula file (" + target + ").").c_str());
    return true;
}

// The application's services: the message service (status bar, Results page, boxes, the beep of
// the first error of an idle pass), script recording into the command window, the automatic
// answers of message boxes, the single wait cursor, the busy predicates, document lookups, the
// idle deletion queue and the agent manager's host callbacks that lead to them.
#include "app/CqVanduApp.h"

#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/services/CqVanduState.h"
#include "core/services/trackers.h"
#include "core/shell/doc_list.h"
#include "core/text/binary_text.h"
#include "core/values/QRbl.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/host/command_engine.h"

#include <QApplication>
#include <QPalette>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

constexpr COLORREF kErrorColor = RGB(128, 0, 0);

// What the status bar and the tray tip show of a message. A text that is UTF-8 shows as the
// text it is (a file name in any language reads as typed); only its control characters are
// escaped, so that the one line shows all of it. Other bytes take the binary-safe form, which
// shows each byte.
std::string statusForm(const std::string& text) {
    if (!UniIsUtf8(text)) return atosbin(text);
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 0x7F)
            sbinappend(&shown, byte, 1, true);
        else
            shown.push_back(c);
    }
    return shown;
}

bool interfaceCallRunning() {
    return CqInterfaceTracker::m_nInterfaceCalls > 0;
}

// An object made for an outside client (by the class factory or the template server) is the
// client's: its making shows no box, records nothing and shows no wait cursor.
bool oleObjectBeingCreated() {
    return g_bFactoryCreating || g_bTemplateServerCreating;
}

std::vector<CDocument*> openDocuments() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pDocManager ? app->m_pDocManager->GetDocuments()
                                     : std::vector<CDocument*>{};
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The name of a document in messages, recorded script and lookups: its path, or, when it has
// none, its title followed by its type's extension ("Grid1.qvg"), so that a name recorded for an
// unsaved document finds it again.
std::string documentName(const CDocument* doc) {
    if (!doc->GetPathName().empty()) return doc->GetPathName();
    const CDocTemplate* tmpl = doc->GetDocTemplate();
    std::string ext = tmpl ? tmpl->GetDocString(CDocTemplate::filterExt) : std::string();
    if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
    return doc->GetTitle() + ext;
}

} // namespace

// ---- Message service ----------------------------------------------------------------------

void CqVanduApp::ShowMessage(const std::string& text, bool status, bool box, bool results,
                             bool error) {
    if (CqVanduState::IsSet(CqVanduState::esQuiet)) return;
    const std::string statusText = statusForm(text);
    if (m_nIdlePass != m_nErrorPass) m_bErrorShown = false;
    CqVanduMainFrame* frame = GetMainFrame();
    // The first error of a pass keeps the status bar for the rest of the pass.
    if (status && !m_bErrorShown && frame) ShowMessageOnStatusBar(statusText, error);
    if (results) AddResultsLine(text);
    if (box && !interfaceCallRunning() && !oleObjectBeingCreated()) {
        // A box swallowed during a load copies its text to Results, unless it is there already.
        const bool wasOnResults = std::exchange(m_bBoxTextOnResults, results && frame);
        AfxMessageBox(text);
        m_bBoxTextOnResults = wasOnResults;
    }
    if (error) {
        m_strLastError = text;
        if (!m_bErrorShown && m_beep) m_beep();
        m_nErrorPass = m_nIdlePass;
        m_bErrorShown = true;
    }
}

void CqVanduApp::ShowStatusMessage(const std::string& text, bool error) {
    if (CqVanduState::IsSet(CqVanduState::esQuiet) || !GetMainFrame()) return;
    ShowMessageOnStatusBar(statusForm(text), error);
}

void CqVanduApp::ShowMessageOnStatusBar(const std::string& statusText, bool error) {
    CqVanduMainFrame* frame = GetMainFrame();
    const QColor color =
        error ? ColorFromRef(kErrorColor) : frame->palette().color(QPalette::ButtonText);
    frame->RemovePostedMessageStrings();
    frame->SetStatusMessage(QString::fromStdString(statusText), color);
    frame->SetTrayToolTip(QString::fromStdString(statusText));
}

void CqVanduApp::AddResultsLine(const std::string& text) {
    CqVanduMainFrame* frame = GetMainFrame();
    CqVanduHistoryBar* bar = frame ? frame->GetHistoryBar() : nullptr;
    if (bar) bar->ResultsPage()->AddLine(QString::fromStdString(text), 1);
    fw::NoteResultsLine(text);
}

bool CqVanduApp::RecordScriptLine(const std::string& line) {
    constexpr int blocking = CqVanduState::esInitInstance | CqVanduState::esIdleJob |
                             CqVanduState::esUndoRedo | CqVanduState::esNoRecord;
    if (!m_bRecordScript || interfaceCallRunning() || oleObjectBeingCreated() ||
        CqVanduState::IsSet(blocking))
        return false;
    CqVanduMainFrame* frame = GetMainFrame();
    if (!frame || !frame->GetHistoryBar()) return false;
    // Reported as recorded only when the line reached the command window.
    return frame->GetHistoryBar()->EchoCommandLine(line, CqVanduCmdPipe::RecordTag());
}

void CqVanduApp::TakeBackRecordedLines(std::uint64_t tag) {
    CqVanduMainFrame* frame = GetMainFrame();
    if (tag != 0 && frame && frame->GetHistoryBar() && frame->GetHistoryBar()->CommandWindow())
        frame->GetHistoryBar()->CommandWindow()->TakeBackLines(tag);
}

void CqVanduApp::PutBackRecordedLines(std::uint64_t tag) {
    CqVanduMainFrame* frame = GetMainFrame();
    if (tag != 0 && frame && frame->GetHistoryBar() && frame->GetHistoryBar()->CommandWindow())
        frame->GetHistoryBar()->CommandWindow()->PutBackLines(tag);
}

bool CqVanduApp::KeepRecordedLines(std::uint64_t tag) {
    CqVanduMainFrame* frame = GetMainFrame();
    return tag != 0 && frame && frame->GetHistoryBar() && frame->GetHistoryBar()->CommandWindow() &&
           frame->GetHistoryBar()->CommandWindow()->KeepLines(tag);
}

// ---- Message boxes and the wait cursor ----------------------------------------------------

int CqVanduApp::DoMessageBox(const std::string& prompt, unsigned type, unsigned promptId) {
    if (m_bCancelNextMessageBox) {
        m_bCancelNextMessageBox = false;
        return IDCANCEL;
    }
    // Save All answers the framework's save question itself; any other Yes/No/Cancel box (an
    // agent asking whether to replace something) is still put to the user.
    if ((type & ~unsigned(MB_KEEPMASK)) == MB_YESNOCANCEL && promptId == AFX_IDP_ASK_TO_SAVE &&
        CqVanduState::IsSet(CqVanduState::esSaveAll))
        return IDYES;
    const unsigned buttons = type & MB_TYPEMASK;
    const bool swallowed = buttons == MB_OK || buttons == MB_OKCANCEL ||
                           buttons == MB_ABORTRETRYIGNORE || buttons == MB_YESNOCANCEL;
    if (CqLoadingTracker::m_nLoadingCalls > 0 && (type & MB_MODEMASK) != MB_SYSTEMMODAL &&
        swallowed) {
        // A load runs unattended: the box is not shown, but its text is kept on the Results
        // page, and the answer is one the box could have given.
        // A quiet load (a peer script opened for a grid's formulas) is reported by its caller.
        if (!m_bBoxTextOnResults && !CqVanduState::IsSet(CqVanduState::esQuiet))
            AddResultsLine(prompt);
        return buttons == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }
    return COXSkinnedApp::DoMessageBox(prompt, type, promptId);
}

void CqVanduApp::DoWaitCursor(int code) {
    // Only the idle loop ends the wait cursor; begin requests do not nest.
    if (code != 1 || interfaceCallRunning() || oleObjectBeingCreated() || m_bWaitCursorShown)
        return;
    COXSkinnedApp::DoWaitCursor(1);
    m_bWaitCursorShown = true;
}

// ---- Predicates and lookups ---------------------------------------------------------------

bool CqVanduApp::HasIdleJobs() const {
    return m_cmdInfo.m_bDeferred || !m_astrQueuedScripts.empty() || !m_strRunFunction.empty() ||
           m_pRunDocument || m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE ||
           !m_strPackageStartFile.empty() || m_bRestoreWorkspace || !m_shellRequests.empty();
}

bool CqVanduApp::IsBusy(bool all) const {
    if (HasIdleJobs() || m_nStartupCommand || m_bRefreshWindowMenu || !m_bAgentsInitialized)
        return true;
    return all && (CqVanduState::IsSet(CqVanduState::esStartup) || !m_lstIdleDelete.empty() ||
                   m_bCancelNextMessageBox || m_bFireTimer);
}

CqVanduMainFrame* CqVanduApp::GetMainFrame() const {
    return dynamic_cast<CqVanduMainFrame*>(m_pMainWnd);
}

CView* CqVanduApp::GetActiveView() const {
    CqVanduMainFrame* frame = GetMainFrame();
    return frame ? frame->GetActiveViewOfChild() : nullptr;
}

CDocument* CqVanduApp::GetActiveDocument() const {
    CView* view = GetActiveView();
    // Only the program's own documents count: a window of another kind has no active document.
    return view ? dynamic_cast<CqVanduDoc*>(view->GetDocument()) : nullptr;
}

bool CqVanduApp::ActivateDocument(CDocument* doc, bool focus) {
    if (!doc || !doc->GetFirstView()) return false;
    CFrameWndBase* frame = doc->GetFirstView()->GetParentFrame();
    if (!frame) return false;
    QWidget* frameWidget = frame->GetFrameWidget();
    if (doc == GetActiveDocument()) {
        if (!focus) return true;
        QWidget* f = QApplication::focusWidget();
        if (f && (f == frameWidget || frameWidget->isAncestorOf(f))) return true;
    }
    frame->ActivateFrame();
    if (focus && frameWidget->isVisible()) frameWidget->setFocus();
    return true;
}

CDocument* CqVanduApp::FindDocument(const std::string& name, int mode) {
    CDocument* found = nullptr;
    for (CDocument* doc : openDocuments()) {
        if ((mode == 0 || mode == 1) && !doc->GetPathName().empty() &&
            equalNoCase(doc->GetPathName(), name))
            return doc;
        const std::string docName = documentName(doc);
        if ((mode == 0 || mode == 2) && equalNoCase(docName, name)) {
            found = doc;
        } else if (mode == 0 && !found && equalNoCase(docName, name + ".QVG")) {
            found = doc;
        }
    }
    return found;
}

CDocument* CqVanduApp::GetDocumentByIndex(int index) const {
    const std::vector<CDocument*> docs = openDocuments();
    return index >= 0 && size_t(index) < docs.size() ? docs[size_t(index)] : nullptr;
}

// ---- Idle deletion ------------------------------------------------------------------------

void CqVanduApp::QueueIdleDelete(QRbl* list) {
    if (!list) return;
    auto owned = std::make_unique<QRbl>();
    owned->attach(list); // takes every element; the caller's list is left empty
    AddToIdleDeleteQueue(std::move(owned));
}

void CqVanduApp::AddToIdleDeleteQueue(std::unique_ptr<CObject> object) {
    if (object) m_lstIdleDelete.push_back(std::move(object));
}

// ---- Host callbacks of the agent manager --------------------------------------------------

void HostResults(const char* text, bool status, bool box, bool results, bool error) {
    if (CqVanduApp* app = theApp()) app->ShowMessage(text ? text : "", status, box, results, error);
}

void HostCommand(const char* line) {
    if (CqVanduApp* app = theApp()) app->RecordScriptLine(line ? line : "");
}

CDocument* HostNewDocument(CqVanduAgent* agent, const char* a, const char* b, const char* c) {
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    const CRuntimeClass* cls = agent ? agent->GetRuntimeClass() : nullptr;
    // The grid property Agent names the agent of the new grid.
    return app->NewGridDocument(QRb(gridcode::Agent, std::string(cls ? cls->m_lpszClassName : "")),
                                a, b, c);
}

CDocument* HostGetActiveDocument() {
    CqVanduApp* app = theApp();
    return app ? app->GetActiveDocument() : nullptr;
}

bool HostGetDocumentData(CDocument* doc, CqVanduAgent** agent, QRbl** link, QRbl** columns,
                         QRbl** rows) {
    for (QRbl** out : {link, columns, rows})
        if (out) *out = nullptr;
    auto* grid = dynamic_cast<CqVanduGridDoc*>(doc);
    if (!grid) return false;
    // The document's own members, not copies: the agent works on them during the call.
    if (agent) *agent = grid->m_pAgent;
    if (link) *link = &grid->m_rblLink;
    if (columns) *columns = &grid->m_rblColumns;
    if (rows) *rows = &grid->m_rblRows;
    return true;
}

CqVanduCug* HostGetGridCtrl(CDocument* doc) {
    if (!doc) doc = HostGetActiveDocument();
    // A Basic script works on its peer grid: Insert Current Cell takes that grid's cell.
    if (auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(doc)) doc = script->GetPeerDocument();
    auto* grid = dynamic_cast<CqVanduGridDoc*>(doc);
    return grid ? grid->GetGridCtrl() : nullptr;
}

void StopAllScripts() {
    if (CqVanduApp* app = theApp())
        if (CqVanduCommandEngine* engine = app->GetCommandEngine()) engine->Stop();
    std::vector<CDocument*> docs;
    VaAfxGetDocumentList(docs, nullptr, true);
    for (CDocument* doc : docs)
        if (auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(doc)) script->StopScript();
}

void HostIdleDelete(QRbl* list) {
    // The manager hands over the list object itself.
    std::unique_ptr<CObject> owned(list);
    if (CqVanduApp* app = theApp()) app->AddToIdleDeleteQueue(std::move(owned));
}

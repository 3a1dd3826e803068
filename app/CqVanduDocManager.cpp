// The document manager and the document templates of the program: the pending request, choosing
// a template by type or extension, opening packages and data files through agents, the file
// dialog's filters and the templates' hidden creation.
#include "app/CqVanduDocManager.h"

#include "app/CqVanduApp.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/services/new_document_cancel.h"
#include "core/services/trackers.h"
#include "core/shell/CqVanduFileDialog.h"
#include "core/text/fn_paths.h"
#include "core/values/QRb.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "script/docs/CqVanduScriptEditorDoc.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

// The grid property that names a new grid's agent by run-time class name.
constexpr int kGridPropertyAgent = gridcode::Agent;

std::string agentClassName(CqVanduAgent* agent) {
    const CRuntimeClass* cls = agent ? agent->GetRuntimeClass() : nullptr;
    return cls && cls->m_lpszClassName ? cls->m_lpszClassName : std::string();
}

// The filter extension of a template without its dot ("qvg").
std::string bareExtension(const CDocTemplate* t) {
    const std::string ext = t->GetDocString(CDocTemplate::filterExt);
    return ext.empty() ? ext : ext.substr(1);
}

bool interfaceCallRunning() {
    return CqInterfaceTracker::m_nInterfaceCalls > 0;
}

void activateOpenDocument(CDocument* doc) {
    CView* view = doc->GetFirstView();
    CFrameWndBase* frame = view ? view->GetParentFrame() : nullptr;
    if (!frame) return;
    frame->ActivateFrame();
    CWinApp* app = AfxGetApp();
    QWidget* main = app && app->m_pMainWnd ? app->m_pMainWnd : nullptr;
    if (main && frame->GetFrameWidget() != main && frame->GetFrameWidget()->parentWidget())
        main->activateWindow();
}

// Whether an agent's filter patterns ("*.mdb;*.accdb") claim the extension (".MDB").
bool patternsClaim(const std::string& patterns, const std::string& ext) {
    size_t start = 0;
    while (start <= patterns.size()) {
        const size_t end = patterns.find(';', start);
        std::string one = patterns.substr(start, end == std::string::npos ? end : end - start);
        if (one.size() > 1 && one[0] == '*' && EqualNoCase(one.substr(1), ext)) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Whether a document of the template is open under the title: its own title, or the title with
// the template's extension (the title of a grid opened from "g1.qvg" is "g1.qvg"; a new grid
// titled "g1" is that grid).
bool OpenUnderTitle(const CDocTemplate& t, const std::string& title) {
    const std::string withExtension = title + t.GetDocString(CDocTemplate::filterExt);
    for (const CDocument* doc : t.GetDocuments())
        if (EqualNoCase(doc->GetTitle(), title) || EqualNoCase(doc->GetTitle(), withExtension))
            return true;
    return false;
}

} // namespace

std::string PrepareDocumentPath(const std::string& path) {
    std::string p = path;
    // A path the shell quoted comes with its pair of quotes; a quote inside a name stays.
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
    if (p.empty()) return p;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(p, ec);
    if (!ec) p = full.lexically_normal().string();
    if (EqualNoCase(fngetpbe(p, fnExt), ".desktop")) {
        desktop::DesktopShortcut link;
        if (desktop::ReadDesktopShortcut(p, link)) p = link.target;
    }
    return p;
}

CqVanduDocManager* CqVanduApp::GetDocManager() {
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CqVanduDocManager*>(app->m_pDocManager) : nullptr;
}

// ---- The manager --------------------------------------------------------------------------

CqVanduDocManager::CqVanduDocManager() {
    ResetRequest();
}

CqVanduDocManager::~CqVanduDocManager() {
    ResetRequest();
}

void CqVanduDocManager::ResetRequest() {
    m_bRunAfterOpen = false;
    m_bOpenHidden = false;
    m_strDocType.clear();
    m_strDocTitle.clear();
    m_strAgentText1.clear();
    m_strAgentText2.clear();
    m_strAgentText3.clear();
    m_prbLink = m_prbTable = m_prbGrid = nullptr;
    m_pLastDocument = nullptr;
}

CqVanduAgent* CqVanduDocManager::GetPendingAgent() const {
    CqVanduApp* app = theApp();
    if (!m_prbGrid || !app) return nullptr;
    const std::string name = m_prbGrid->find(kGridPropertyAgent);
    return name.empty() ? nullptr : app->FindAgent(name, true);
}

CDocTemplate* CqVanduDocManager::FindTemplate(const std::string& path, int* confidence) {
    const std::string prepared = PrepareDocumentPath(path);
    CDocTemplate* best = nullptr;
    int bestConfidence = CDocTemplate::noAttempt;
    for (CDocTemplate* t : m_templates) {
        CDocument* match = nullptr;
        const int c = t->MatchDocType(prepared, match);
        if (c > bestConfidence) {
            bestConfidence = c;
            best = t;
        }
        if (c == CDocTemplate::yesAlreadyOpen) break;
    }
    if (confidence) *confidence = bestConfidence;
    return best;
}

CDocument* CqVanduDocManager::OpenDocumentByExtension(const std::string& path,
                                                      const std::string& ext,
                                                      CDocTemplate** tried) {
    const std::string prepared = PrepareDocumentPath(path);
    CDocTemplate* candidate = nullptr;
    CDocument* open = nullptr;
    for (CDocTemplate* t : m_templates) {
        if (t->MatchDocType(prepared, open) == CDocTemplate::yesAlreadyOpen) break;
        open = nullptr;
        if (EqualNoCase(t->GetDocString(CDocTemplate::filterExt), "." + ext)) candidate = t;
    }
    if (open) {
        activateOpenDocument(open);
        return open;
    }
    if (!candidate) {
        AfxMessageBox("Failed to open document.", MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (tried) *tried = candidate;
    return candidate->OpenDocumentFile(prepared, true);
}

void CqVanduDocManager::OpenPackage(const std::string& path) {
    PrintMessage("Package", true, false, false);
    if (m_openPackageDialog) m_openPackageDialog(path);
}

CqVanduAgent* CqVanduDocManager::ChooseAgentForFile(const std::string& path) const {
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    const std::string ext = fngetpbe(path, fnExt);
    if (ext.empty()) return nullptr;
    // One agent that claims the extension; with several the user would have to choose, which
    // the Open Data command offers.
    CqVanduAgent* found = nullptr;
    for (const auto& agent : app->Agents())
        for (const auto& [desc, patterns] : fw::SplitFileFilter(agent->GetFileFilter()))
            if (patternsClaim(patterns, ext)) {
                if (found && found != agent.get()) return nullptr;
                found = agent.get();
            }
    return found;
}

CDocument* CqVanduDocManager::OpenThroughAgent(const std::string& path, CqVanduAgent* agent) {
    m_strDocType = "QVG";
    if (!m_prbGrid) {
        m_agentGrid = std::make_unique<QRb>(kGridPropertyAgent, agentClassName(agent));
        m_prbGrid = m_agentGrid.get();
    }
    if (m_strAgentText1.empty()) m_strAgentText1 = path;
    {
        CqVanduState through(CqVanduState::esOpenThroughAgent);
        OnFileNew();
    }
    m_prbGrid = nullptr;
    return m_pLastDocument;
}

CDocument* CqVanduDocManager::OpenDocumentFile(const std::string& path) {
    CqLoadingTracker loading;
    m_bNewDocumentCancelled = false;
    const std::string resolved = PrepareDocumentPath(path);
    const std::string ext = fngetpbe(resolved, fnExt);
    CqVanduAgent* agent = GetPendingAgent();
    CDocument* doc = nullptr;
    if (!agent) {
        if (EqualNoCase(m_strDocType, "qvp") ||
            (m_strDocType.empty() && EqualNoCase(ext, ".qvp"))) {
            OpenPackage(resolved);
            return nullptr;
        }
        CDocTemplate* tried = nullptr;
        if (!m_strDocType.empty()) doc = OpenDocumentByExtension(resolved, m_strDocType, &tried);
        if (!doc && !EqualNoCase(m_strDocType, "QVG")) {
            // The template that matches best; an open document is activated. The template of the
            // type asked for has read the file already: it would only fail and report again.
            int confidence = 0;
            if (CDocTemplate* t = FindTemplate(resolved, &confidence); t && t != tried) {
                CDocument* open = nullptr;
                if (confidence == CDocTemplate::yesAlreadyOpen &&
                    t->MatchDocType(resolved, open) == CDocTemplate::yesAlreadyOpen && open) {
                    activateOpenDocument(open);
                    doc = open;
                } else {
                    doc = t->OpenDocumentFile(resolved, true);
                }
            }
            if (!doc) agent = ChooseAgentForFile(resolved);
        }
        // A file that no template and no agent takes is read as a grid document.
        if (!doc && !agent && m_strDocType.empty() && !FindTemplate(resolved))
            doc = OpenDocumentByExtension(resolved, "qvg");
    }
    if (agent) doc = OpenThroughAgent(resolved, agent);
    m_pLastDocument = doc;
    if (!doc) {
        if (!std::exchange(m_bNewDocumentCancelled, false))
            PrintError(("Could not open " + path + ".").c_str());
        return nullptr;
    }
    // The grid's formulas may call what the script defines.
    if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(doc))
        if (CqVanduGridDoc* peer = basic->GetPeerDocument()) peer->InvalidateGrid(false);
    CqVanduApp* app = theApp();
    if (m_bRunAfterOpen && app && app->m_isScriptDocument && app->m_isScriptDocument(doc))
        app->m_pRunDocument = doc;
    return doc;
}

void CqVanduDocManager::OnFileNew() {
    CqVanduState byType(CqVanduState::esNewDocByType);
    if (m_templates.empty()) return;
    CDocTemplate* chosen = nullptr;
    if (m_strDocType.empty()) {
        // The user picks the type, unless a script or an automation client asked.
        if (!interfaceCallRunning()) {
            CDocManager::OnFileNew();
            return;
        }
        chosen = m_templates.front();
    } else {
        for (CDocTemplate* t : m_templates)
            if (EqualNoCase(t->GetDocString(CDocTemplate::docName), m_strDocType) ||
                EqualNoCase(bareExtension(t), m_strDocType)) {
                chosen = t;
                break;
            }
        if (!chosen) {
            PrintMessage(("ERROR: Unknown document type " + m_strDocType + ".").c_str(), true,
                         false, true);
            return;
        }
    }
    // A new document with the title of an open one is that one.
    if (!m_strDocTitle.empty() &&
        (CqVanduApp::FindDocument(m_strDocTitle, 0) || OpenUnderTitle(*chosen, m_strDocTitle)))
        return;
    chosen->OpenDocumentFile({}, !m_bOpenHidden);
}

bool CqVanduDocManager::OnDDECommand(const std::string& command) {
    std::string rewritten = command;
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = rewritten.find(from); at != std::string::npos;
             at = rewritten.find(from, at + to.size()))
            rewritten.replace(at, from.size(), to);
    };
    if (rewritten.compare(0, 4, "[run") == 0) {
        if (rewritten.compare(0, 5, "[runq") == 0) {
            m_bOpenHidden = true;
            replaceAll("[runq", "[open");
        } else {
            replaceAll("[run", "[open");
        }
        m_bRunAfterOpen = true;
    }
    const bool handled = CDocManager::OnDDECommand(rewritten);
    // Also when the request was not understood: its flags must not reach the next request.
    ResetRequest();
    return handled;
}

// ---- The file dialog ----------------------------------------------------------------------

bool CqVanduDocManager::DoPromptFileName(std::string& path, unsigned titleId, bool open,
                                         CDocTemplate* tmpl) {
    (void)titleId;
    // No one would answer the dialog of work no one watches: it fails, as a cancel does.
    if (fw::IsUnattended()) {
        fw::NoteUnanswered(open ? "No file was named to open." : "No file was named to save to.");
        return false;
    }
    CqVanduFileDialog dialog(open, nullptr, path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    dialog.m_ofn.lpstrTitle = open ? "Open" : "Save As";
    OPENFILENAME& ofn = dialog.m_ofn;
    std::string defaultExt;
    std::string filter;
    if (tmpl) {
        AppendTemplateFilter(filter, ofn, tmpl, &defaultExt);
    } else {
        bool first = true;
        for (CDocTemplate* t : m_templates) {
            AppendTemplateFilter(filter, ofn, t, first ? &defaultExt : nullptr);
            first = false;
        }
    }
    // Entries after the templates: packages and agents' files when opening, VBScript beside a
    // Basic script when saving; every entry's pattern is kept by index for the choice below.
    auto append = [&](const std::string& desc, const std::string& pattern) {
        filter += desc;
        filter += '\0';
        filter += pattern;
        filter += '\0';
        ++ofn.nMaxCustFilter;
    };
    std::vector<std::pair<CqVanduAgent*, std::string>> agentEntries; // by entry after the templates
    const unsigned templateEntries = ofn.nMaxCustFilter;
    if (open) {
        append("Kelvo Package Files (*.qvp)", "*.qvp");
        agentEntries.push_back({nullptr, "qvp"});
        if (CqVanduApp* app = theApp())
            for (const auto& agent : app->Agents())
                for (const auto& [desc, patterns] : fw::SplitFileFilter(agent->GetFileFilter())) {
                    append(agent->GetName() + " - " + desc, patterns);
                    agentEntries.push_back({agent.get(), patterns});
                }
    } else if (EqualNoCase(defaultExt, "qvb")) {
        append("VBScript Script Files (*.vbs)", "*.vbs");
        agentEntries.push_back({nullptr, "vbs"});
    }
    append("All Files (*.*)", "*");
    ofn.lpstrFilter = filter;
    if (!defaultExt.empty()) ofn.lpstrDefExt = defaultExt;

    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    if (!dialog.m_bTypeChanged || ofn.nFilterIndex <= templateEntries) {
        // A template's entry (or the one the dialog started with) decides nothing more, unless
        // the user switched to another template's type.
        if (dialog.m_bTypeChanged && ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= templateEntries) {
            CDocTemplate* t =
                tmpl ? tmpl
                     : m_templates[std::min<size_t>(ofn.nFilterIndex, m_templates.size()) - 1];
            const std::string ext = bareExtension(t);
            m_strDocType = ext.substr(0, ext.find(';'));
        }
        return true;
    }
    const size_t entry = ofn.nFilterIndex - templateEntries - 1;
    if (entry >= agentEntries.size()) return true; // All Files
    const auto& [agent, pattern] = agentEntries[entry];
    if (!agent) {
        m_strDocType = pattern;
        return true;
    }
    // The chosen agent opens the file; the extension comes from the entry's first pattern.
    m_dialogAgentGrid = std::make_unique<QRb>(kGridPropertyAgent, agentClassName(agent));
    m_prbGrid = m_dialogAgentGrid.get();
    m_strAgentText1 = path;
    const std::string first = pattern.substr(0, pattern.find(';'));
    m_strAgentText3 = first.size() > 1 && first[0] == '*' ? first.substr(1) : std::string();
    return true;
}

// ---- The templates ------------------------------------------------------------------------

CDocTemplate::Confidence CqVanduDocTemplate::MatchDocType(const std::string& path,
                                                          CDocument*& match) {
    match = nullptr;
    for (CDocument* d : m_docs)
        if (AfxComparePath(d->GetPathName(), path)) {
            match = d;
            return yesAlreadyOpen;
        }
    Confidence confidence = noAttempt;
    const std::string ext = fngetpbe(path, fnExt);
    const std::string exts = GetDocString(filterExt);
    if (!ext.empty() && !exts.empty()) {
        size_t start = 0;
        while (start <= exts.size()) {
            const size_t end = exts.find(';', start);
            if (EqualNoCase(exts.substr(start, end == std::string::npos ? end : end - start), ext))
                confidence = yesAttemptNative;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (mgr && !mgr->m_strDocType.empty() &&
        !EqualNoCase(GetDocString(docName), mgr->m_strDocType) &&
        !EqualNoCase(bareExtension(this), mgr->m_strDocType))
        confidence = noAttempt;
    return confidence;
}

CDocument* CqVanduDocTemplate::CreateNewDocument() {
    CDocument* doc = CMultiDocTemplate::CreateNewDocument();
    if (auto* bound = dynamic_cast<CqVanduAgentDocument*>(doc); bound && !bound->AttachAgent()) {
        RemoveDocument(doc);
        doc->m_bAutoDelete = false;
        delete doc;
        doc = nullptr;
    }
    if (CqVanduDocManager* mgr = CqVanduApp::GetDocManager()) mgr->m_pLastDocument = doc;
    return doc;
}

CDocument* CqVanduDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    CqVanduApp* app = theApp();
    if (CqVanduState::IsSet(CqVanduState::esRestoringWorkspace) &&
        (path.empty() || (app && app->m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE)))
        return nullptr;
    if (mgr && mgr->m_bOpenHidden) makeVisible = false;
    if (app) app->m_strLastError.clear();
    ClearNewDocumentCancelled();
    CDocument* doc = CreateNewDocument();
    // The user cancelled the agent's question (Choose Table): nothing failed.
    if (!doc && TakeNewDocumentCancelled()) {
        if (mgr) mgr->m_bNewDocumentCancelled = true;
        return nullptr;
    }
    if (!doc) {
        // An agent that refused the new document has said why on Results: the box leads with
        // that cause; the framework's own words stand only where no cause was given.
        const std::string text = app && !app->m_strLastError.empty()
                                     ? app->m_strLastError
                                     : std::string("Failed to create empty document.");
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return nullptr;
    }
    // A document that does not come leaves the window the user was in active: the MDI client
    // would otherwise activate a window of its own choice when the new frame goes.
    auto* mdi = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
    const QPointer<CMDIChildWnd> wasActive = mdi ? mdi->MDIGetActive() : nullptr;
    auto discard = [this, doc, mdi, wasActive](CMDIChildWnd* frame) {
        doc->m_bAutoDelete = false;
        delete frame;
        RemoveDocument(doc);
        if (CqVanduDocManager* m = CqVanduApp::GetDocManager(); m && m->m_pLastDocument == doc)
            m->m_pLastDocument = nullptr;
        delete doc;
        if (wasActive && mdi->MDIGetActive() != wasActive) mdi->MDIActivate(wasActive);
    };
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    CMDIChildWnd* frame = CreateNewFrame(doc);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
        discard(nullptr);
        return nullptr;
    }
    if (path.empty()) {
        std::string name = GetDocString(docName);
        doc->SetTitle((name.empty() ? std::string("Untitled") : name) +
                      std::to_string(m_nUntitledCount + 1));
        // A document nobody sees belongs to whoever asked for it, not to the user.
        if (!makeVisible) doc->m_bEmbedded = true;
        if (!doc->OnNewDocument()) {
            discard(frame);
            return nullptr;
        }
        if (!mgr || mgr->m_strDocTitle.empty()) ++m_nUntitledCount;
    } else {
        if (app) app->DoWaitCursor(1);
        if (!doc->OnOpenDocument(path)) {
            discard(frame);
            return nullptr;
        }
        doc->SetPathName(path, makeVisible);
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

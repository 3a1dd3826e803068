// The application's file commands (New Document, Open, the recent files, Save All, Quick Exit,
// Restore, Open and Create Package), the file-dialog filters built from the templates and the
// agents, the program's document types and the creation of grid documents for agents.
#include "app/CqVanduApp.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "core/shell/doc_list.h"
#include "core/text/fn_paths.h"
#include "core/values/QRb.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "platform/fw/recent_file_list.h"
#include "platform/fw/view.h"
#include "script/docs/CqVanduScriptEditorDoc.h"

#include <algorithm>

namespace {

std::vector<DocumentType>& documentTypes() {
    static std::vector<DocumentType> types;
    return types;
}

bool isShown(CDocument* doc) {
    std::vector<CDocument*> shown;
    VaAfxGetDocumentList(shown, nullptr, false);
    return std::find(shown.begin(), shown.end(), doc) != shown.end();
}

} // namespace

// ---- Document types -----------------------------------------------------------------------

void RegisterDocumentType(DocumentType type) {
    auto& types = documentTypes();
    UnregisterDocumentType(type.resourceId);
    const auto at = std::find_if(types.begin(), types.end(), [&](const DocumentType& t) {
        return t.resourceId > type.resourceId;
    });
    types.insert(at, std::move(type));
}

void UnregisterDocumentType(unsigned resourceId) {
    std::erase_if(documentTypes(),
                  [resourceId](const DocumentType& t) { return t.resourceId == resourceId; });
}

const std::vector<DocumentType>& DocumentTypes() {
    return documentTypes();
}

// ---- Filters ------------------------------------------------------------------------------

void AppendTemplateFilter(std::string& filter, OPENFILENAME& ofn, CDocTemplate* tmpl,
                          std::string* defaultExt) {
    const std::string name = tmpl->GetDocString(CDocTemplate::filterName);
    const std::string exts = tmpl->GetDocString(CDocTemplate::filterExt);
    if (name.empty() || exts.empty()) return;
    if (defaultExt) defaultExt->clear();
    filter += name;
    filter += '\0';
    size_t start = 0;
    while (start < exts.size()) {
        size_t end = exts.find(';', start);
        if (end == std::string::npos) end = exts.size();
        const std::string ext = exts.substr(start, end - start);
        if (defaultExt && defaultExt->empty() && ext.size() > 1) {
            *defaultExt = ext.substr(1);
            ofn.lpstrDefExt = *defaultExt;
            ofn.nFilterIndex = ofn.nMaxCustFilter + 1;
        }
        filter += "*" + ext + ";";
        start = end + 1;
    }
    filter.back() = '\0';
    ++ofn.nMaxCustFilter;
}

std::string BuildFileFilter(bool templates, bool endMark, std::vector<std::string>* extensions,
                            std::vector<std::string>* agentClasses) {
    if (extensions) extensions->clear();
    if (agentClasses) agentClasses->clear();
    std::string filter;
    auto cutTrailingBars = [](std::string& f) {
        while (!f.empty() && f.back() == '|')
            f.pop_back();
    };
    CqVanduApp* app = theApp();
    if (templates && app && app->m_pDocManager) {
        OPENFILENAME scratch;
        for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
            AppendTemplateFilter(filter, scratch, t, nullptr);
        for (char& c : filter)
            if (c == '\0') c = '|';
        cutTrailingBars(filter);
        for (const auto& [desc, pattern] : fw::SplitFileFilter(filter)) {
            if (extensions) extensions->push_back(pattern.size() > 2 ? pattern.substr(2) : "");
            if (agentClasses) agentClasses->push_back({});
        }
    }
    if (app)
        for (const auto& agent : app->Agents()) {
            std::string own = agent->GetFileFilter();
            cutTrailingBars(own);
            if (!filter.empty() && !own.empty()) filter += '|';
            filter += own;
            const CRuntimeClass* cls = agent->GetRuntimeClass();
            for (const auto& [desc, pattern] : fw::SplitFileFilter(own)) {
                if (extensions) extensions->push_back(pattern.size() > 2 ? pattern.substr(2) : "");
                if (agentClasses) agentClasses->push_back(cls ? cls->m_lpszClassName : "");
            }
        }
    if (endMark) filter += "||";
    return filter;
}

// ---- Grid documents for agents ------------------------------------------------------------

CDocument* CqVanduApp::NewGridDocument(QRb gridProperties, const char* a, const char* b,
                                       const char* c) {
    CqVanduDocManager* mgr = GetDocManager();
    if (!mgr) return nullptr;
    mgr->m_strDocType = "QVG";
    mgr->m_prbGrid = &gridProperties;
    mgr->m_strAgentText1 = a ? a : "";
    mgr->m_strAgentText2 = b ? b : "";
    mgr->m_strAgentText3 = c ? c : "";
    OnFileNew();
    CDocument* doc = mgr->m_pLastDocument;
    mgr->ResetRequest();
    return doc;
}

// ---- Commands -----------------------------------------------------------------------------

void CqVanduApp::MapFileCommands() {
    MapCommand(ID_FILE_NEW_DOCUMENT, &CqVanduApp::OnNewDocument);
    MapDataCommands();
    MapCommand(ID_FILE_OPEN_DOCUMENT, &CqVanduApp::OnOpenFile);
    MapUpdate(ID_FILE_OPEN_DOCUMENT, &CqVanduApp::OnUpdateOpen);
    MapUpdate(ID_OPEN_PACKAGE, &CqVanduApp::OnUpdateOpen);
    MapCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST_CMD, &CqVanduApp::OnRecentFile);
    MapUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST_CMD, &CqVanduApp::OnUpdateRecentFile);
    MapCommand(ID_SAVE_ALL, &CqVanduApp::OnSaveAll);
    MapUpdate(ID_SAVE_ALL, &CqVanduApp::OnUpdateSaveAll);
    MapCommand(ID_QUICK_EXIT, &CqVanduApp::OnQuickExit);
    MapCommand(ID_RESTORE, &CqVanduApp::OnRestore);
    MapCommand(ID_OPEN_PACKAGE, &CqVanduApp::OnOpenPackage);
    MapCommand(ID_CREATE_PACKAGE, &CqVanduApp::OnCreatePackage);
    MapCommand(ID_APP_ABOUT_CMD, &CqVanduApp::OnAppAbout);
}

void CqVanduApp::OnNewDocument() {
    OnFileNew();
    if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
}

void CqVanduApp::OnOpenFile() {
    OnFileOpen();
    if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
}

void CqVanduApp::OnUpdateOpen(CCmdUI* ui) {
    if (IsBusy(false)) ui->Enable(false);
}

void CqVanduApp::OnRecentFile(unsigned id) {
    OnOpenRecentFile(id);
    if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
}

void CqVanduApp::OnUpdateRecentFile(CCmdUI* ui) {
    if (IsBusy(false) || !m_pRecentFileList) {
        ui->Enable(false);
        return;
    }
    const int index = int(ui->m_nID - m_pRecentFileList->m_nStart);
    const bool listed = index >= 0 && index < m_pRecentFileList->GetCount();
    ui->Enable(listed);
    if (!listed) return;
    // The full path, with '&' doubled so that no letter of it becomes a mnemonic.
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : (*m_pRecentFileList)[index])
        text += c == '&' ? std::string("&&") : std::string(1, c);
    ui->SetText(text);
}

void CqVanduApp::OnSaveAll() {
    // The save question of every modified document is answered Yes meanwhile.
    CqVanduState saving(CqVanduState::esSaveAll);
    SaveAllModified();
}

void CqVanduApp::OnUpdateSaveAll(CCmdUI* ui) {
    std::vector<CDocument*> shown;
    ui->Enable(VaAfxGetDocumentList(shown, nullptr, false));
}

void CqVanduApp::SetAllDocumentsModified(bool modified) {
    if (!m_pDocManager) return;
    for (CDocument* doc : m_pDocManager->GetDocuments())
        doc->SetModifiedFlag(modified);
}

void CqVanduApp::OnQuickExit() {
    // The user drops the changes he sees; changes in documents whose windows are hidden (a
    // script's work) are his to keep or drop first, or the exit does not happen.
    if (m_pDocManager)
        for (CDocument* doc : m_pDocManager->GetDocuments()) {
            if (!doc->IsModified() || isShown(doc)) continue;
            const auto* own = dynamic_cast<const CqVanduDoc*>(doc);
            const std::string name = own                          ? own->SaveQuestionName()
                                     : doc->GetPathName().empty() ? doc->GetTitle()
                                                                  : doc->GetPathName();
            const int answer = AfxMessageBox("Save changes to " + name + "?",
                                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_KEEPBUTTON1,
                                             AFX_IDP_ASK_TO_SAVE);
            if (answer == IDCANCEL) return;
            if (answer == IDYES && !doc->DoFileSave()) return;
        }
    SetAllDocumentsModified(false);
    OnAppExit();
}

void CqVanduApp::OnRestore() {
    CqVanduMainFrame* frame = GetMainFrame();
    if (!frame) return;
    ShowWindowCmd(frame, SW_RESTORE);
    frame->activateWindow();
    frame->setFocus();
    frame->CompleteShow();
}

void CqVanduApp::OnOpenPackage() {
    CFileDialog dialog(true, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                       "Kelvo Package (*.qvp )|*.qvp||", nullptr, 88);
    dialog.m_strRememberAs = "Package";
    if (dialog.DoModal() != IDOK) return;
    if (CqVanduDocManager* mgr = GetDocManager()) mgr->OpenPackage(dialog.GetPathName());
}

void CqVanduApp::OnCreatePackage() {
    std::vector<CDocument*> shown;
    VaAfxGetDocumentList(shown, nullptr, false);
    const bool unsaved =
        std::any_of(shown.begin(), shown.end(), [](CDocument* d) { return d->IsModified(); });
    if (unsaved &&
        AfxMessageBox("Not all documents are saved.\nModifications made since the last save "
                      "will not be included.\n\nContinue?",
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::vector<std::string> members;
    std::string output;
    if (CDocument* active = GetActiveDocument(); active && !active->GetPathName().empty()) {
        members.push_back(active->GetPathName());
        if (auto* grid = dynamic_cast<CqVanduGridDoc*>(active)) {
            output = fngetpbe(active->GetPathName(), fnFolder | fnBase) + ".qvp";
            // The grid's formulas live in its peer script: a package without it loses them.
            const CDocument* script = grid->GetFormulaDocument(false);
            if (script && !script->GetPathName().empty()) members.push_back(script->GetPathName());
        }
    }
    if (m_createPackageDialog) m_createPackageDialog(members, output);
}

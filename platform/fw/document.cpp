// The document base.
#include "platform/fw/document.h"

#include "platform/fw/archive.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

CDocument::CDocument() {
    MapCommand(ID_FILE_CLOSE, &CDocument::OnFileClose);
    MapCommand(ID_FILE_SAVE, &CDocument::OnFileSave);
    MapCommand(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs);
}

CDocument::~CDocument() {
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    for (CView* v : m_views)
        if (CFrameWndBase* f = v->GetParentFrame()) f->OnUpdateFrameTitle(true);
}

void CDocument::SetPathName(const std::string& path, bool addToMRU) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    m_strPathName = ec ? path : full.lexically_normal().string();
    SetTitle(std::filesystem::path(m_strPathName).filename().string());
    if (addToMRU)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::SetModifiedFlag(bool modified) {
    if (m_bModified == modified) return;
    m_bModified = modified;
    for (CView* v : m_views)
        if (CFrameWndBase* f = v->GetParentFrame()) f->OnUpdateFrameTitle(true);
}

void CDocument::AddView(CView* view) {
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint, void* hintObject) {
    const std::vector<CView*> views = m_views;
    for (CView* v : views)
        if (v != sender) v->OnUpdate(sender, hint, hintObject);
}

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    DeleteContents();
    try {
        CArchive ar(path, CArchive::load);
        Serialize(ar);
        ar.Close();
    } catch (const CArchiveException& e) {
        DeleteContents();
        AfxMessageBox(e.m_strMessage.empty() ? "Failed to open document." : e.m_strMessage,
                      MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
    // The archive writes a temporary file beside the target and renames it into place when it
    // closes: a save that fails half-way leaves the previous file as it was.
    try {
        CArchive ar(path, CArchive::store);
        try {
            Serialize(ar);
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
    } catch (const CArchiveException& e) {
        AfxMessageBox(e.m_strMessage.empty() ? "Failed to save document." : e.m_strMessage,
                      MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool IsReadOnlyFile(const std::string& path) {
    // Marked read-only (no write permission for anyone), or not ours to write.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

void CDocument::DeleteContents() {}

void CDocument::OnCloseDocument() {
    // The application forgets whatever it still meant to do with the document.
    if (CWinApp* app = AfxGetApp()) app->OnDocumentClosing(this);
    // Frames go first; their views leave the document as they are destroyed.
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false; // the last frame must not delete the document under us
    const std::vector<CView*> views = m_views;
    for (CView* v : views) {
        if (CFrameWndBase* f = v->GetParentFrame()) {
            PreCloseFrame(f);
            if (auto* child = dynamic_cast<CMDIChildWnd*>(f)) {
                RemoveView(v);
                child->hide();
                child->deleteLater();
            }
        }
        RemoveView(v);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_pDocTemplate) {
        m_pDocTemplate->RemoveDocument(this);
        m_pDocTemplate = nullptr;
    }
    if (m_bAutoDelete) delete this;
}

bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    std::string name = m_strPathName.empty()
                           ? m_strTitle
                           : std::filesystem::path(m_strPathName).filename().string();
    const int answer = AfxMessageBox("Save changes to " + name + "?",
                                     MB_YESNOCANCEL | MB_KEEPBUTTON1, AFX_IDP_ASK_TO_SAVE);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return DoFileSave();
    return true;
}

bool CDocument::CanCloseFrame(CFrameWndBase* frame) {
    // Other frames of the document stay: only the last one asks.
    int frames = 0;
    for (CView* v : m_views)
        if (v->GetParentFrame() && v->GetParentFrame() != frame) ++frames;
    return frames > 0 || SaveModified();
}

void CDocument::PreCloseFrame(CFrameWndBase*) {}

bool CDocument::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        CWinApp* app = AfxGetApp();
        target = m_strPathName.empty() ? m_strTitle : m_strPathName;
        if (m_pDocTemplate && std::filesystem::path(target).extension().empty())
            target += m_pDocTemplate->GetDocString(CDocTemplate::filterExt);
        if (!app || !app->m_pDocManager ||
            !app->m_pDocManager->DoPromptFileName(target, ID_FILE_SAVE_AS, false, m_pDocTemplate))
            return false;
        // Replacing a read-only file is not the user's to do from here: refuse, keep the file.
        if (IsReadOnlyFile(target)) {
            AfxMessageBox(target + "\nThis file is read-only. Save it under another name.",
                          MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (!OnSaveDocument(target)) return false;
    if (replace) SetPathName(target);
    return true;
}

bool CDocument::DoFileSave() {
    // A document without a file, or whose file became read-only, is saved under a new name.
    if (m_strPathName.empty() || IsReadOnlyFile(m_strPathName)) return DoSave({});
    return DoSave(m_strPathName);
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}

void CDocument::OnFileSaveAs() {
    DoSave({});
}

// Document templates.
#include "platform/fw/doc_template.h"

#include "platform/fw/command_line_info.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/string_table.h"
#include "platform/fw/view.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <filesystem>

bool AfxComparePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

CDocTemplate::CDocTemplate(unsigned resourceId, const std::string& docStrings, DocFactory doc,
                           FrameFactory frame, ViewFactory view)
    : m_nIDResource(resourceId), m_strDocStrings(docStrings), m_makeDoc(std::move(doc)),
      m_makeFrame(std::move(frame)), m_makeView(std::move(view)) {}

CDocTemplate::~CDocTemplate() {
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        d->m_pDocTemplate = nullptr;
}

bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out = AfxExtractSubString(m_strDocStrings, int(index));
    return !out.empty();
}

std::string CDocTemplate::GetDocString(DocStringIndex index) const {
    std::string s;
    GetDocString(s, index);
    return s;
}

void CDocTemplate::AddDocument(CDocument* doc) {
    if (std::find(m_docs.begin(), m_docs.end(), doc) == m_docs.end()) m_docs.push_back(doc);
    doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    match = nullptr;
    for (CDocument* d : m_docs)
        if (AfxComparePath(d->GetPathName(), path)) {
            match = d;
            return yesAlreadyOpen;
        }
    // The filter extension may list several: ".qvg;.qvx".
    const std::string exts = GetDocString(filterExt);
    const std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) {
        size_t start = 0;
        while (start <= exts.size()) {
            const size_t end = exts.find(';', start);
            const std::string one =
                exts.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!one.empty() && EqualNoCase(one, ext)) return yesAttemptNative;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_makeDoc) return nullptr;
    CDocument* doc = m_makeDoc();
    if (doc) AddDocument(doc);
    return doc;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* doc) {
    CWinApp* app = AfxGetApp();
    auto* mdi = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
    if (!mdi || !m_makeFrame || !m_makeView) return nullptr;
    CMDIChildWnd* frame = m_makeFrame();
    CView* view = m_makeView();
    if (!frame || !view) {
        delete frame;
        delete view;
        return nullptr;
    }
    doc->AddView(view);
    if (!frame->Create(view, mdi, false)) {
        doc->RemoveView(view);
        delete frame;
        delete view;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWndBase* frame, CDocument* doc, bool makeVisible) {
    frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name = GetDocString(docName);
    if (name.empty()) name = "Untitled";
    doc->SetTitle(name + std::to_string(++m_nUntitledCount));
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox("Failed to create empty document.");
        return nullptr;
    }
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false; // a failed frame must not take the document with it
    CMDIChildWnd* frame = CreateNewFrame(doc);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox("Failed to create empty document.");
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    bool ok;
    if (path.empty()) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok) doc->SetPathName(path);
    }
    if (!ok) {
        doc->m_bAutoDelete = false;
        delete frame; // removes the view
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

bool CDocTemplate::SaveAllModified() {
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        if (!d->SaveModified()) return false;
    return true;
}

void CDocTemplate::CloseAllDocuments(bool) {
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        d->OnCloseDocument();
}

// The document base: naming, the modified flag, saving with its read-only refusal and recorded
// lines, closing with the release of script references, and the shared automation members.
#include "grid/CqVanduDoc.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/shell/doc_list.h"
#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "platform/fw/archive.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "script/objects/object_model.h"

#include <QMdiArea>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <malloc.h>

bool g_bFactoryCreating = false;
bool g_bTemplateServerCreating = false;

KV_IMPLEMENT_DYNAMIC(CqVanduDoc, CCmdTarget)

namespace {

bool FileIsReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    const fs::perms p = fs::status(path, ec).permissions();
    return !ec && (p & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) == fs::perms::none;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

void ShowResultsMessage(const std::string& text) {
    CqVanduAgentManager::Instance().Results(text.c_str(), true, false, true, false);
}

} // namespace

CqVanduDoc::CqVanduDoc()
    : m_bCreatedForOle(g_bFactoryCreating || g_bTemplateServerCreating),
      m_pDispatch(com::make<CqVanduDocDispatch>(this)) {}

CqVanduDoc::~CqVanduDoc() {
    // Whoever still holds the automation object reaches no freed document through it.
    if (m_pDispatch) m_pDispatch->disconnect();
}

CMDIChildWnd* CqVanduDoc::GetDocFrame() const {
    CView* view = GetFirstView();
    return view ? dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()) : nullptr;
}

std::string CqVanduDoc::GetDocType() const {
    if (!m_pDocTemplate) return "???";
    std::string ext = m_pDocTemplate->GetDocString(CDocTemplate::filterExt);
    if (ext.size() > 3) ext = ext.substr(ext.size() - 3);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

std::string CqVanduDoc::GetDocName() const {
    if (!m_strPathName.empty()) return m_strTitle;
    return m_strTitle + "." + GetDocType();
}

void CqVanduDoc::SetPathName(const std::string& path, bool addToMRU) {
    CDocument::SetPathName(path, addToMRU);
    m_bEmbedded = false;
}

void CqVanduDoc::SetModifiedFlag(bool modified) {
    CDocument::SetModifiedFlag(modified);
    if (modified == m_bModifiedShown) return;
    m_bModifiedShown = modified;
    if (CView* view = GetFirstView())
        if (CFrameWndBase* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(true);
}

bool CqVanduDoc::OnNewDocument() {
    // A document created by name (a script's Documents.New, a macro) takes that name.
    if (CqVanduDocManager* mgr = CqVanduApp::GetDocManager()) {
        const std::string base = fngetpbe(mgr->m_strDocTitle, fnBase);
        if (!base.empty()) SetTitle(base);
    }
    return CDocument::OnNewDocument();
}

bool CqVanduDoc::SaveModified() {
    // The edits of a document whose window is hidden (a peer script changed by formulas, a
    // grid opened hidden by a script) are the user's too: they are asked about like any other.
    // While the main frame closes, the question has been put already.
    if (!GetFirstView() || CqVanduState::IsSet(CqVanduState::esMainFrameClosing)) return true;
    if (!IsModified()) return true;
    const int answer = AfxMessageBox("Save changes to " + SaveQuestionName() + "?",
                                     MB_YESNOCANCEL | MB_KEEPBUTTON1, AFX_IDP_ASK_TO_SAVE);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return DoFileSave();
    return true;
}

std::string CqVanduDoc::SaveQuestionName() const {
    const std::string& path = GetPathName();
    return path.empty() ? GetDocName() : path.substr(path.find_last_of('/') + 1);
}

bool CqVanduDoc::TitleSharedByAnotherDocument() const {
    std::vector<CDocument*> documents;
    VaAfxGetDocumentList(documents, nullptr, true);
    return std::any_of(documents.begin(), documents.end(), [this](const CDocument* doc) {
        return doc != this && strieq(doc->GetTitle().c_str(), GetTitle().c_str());
    });
}

bool CqVanduDoc::DoFileSave() {
    if (FileExists(m_strPathName) && FileIsReadOnly(m_strPathName)) {
        const std::string reason =
            "Did not save " + m_strPathName + " because existing file is read-only.";
        ShowResultsMessage("\nWARNING: " + reason);
        // A caller that reports the failure (a script's Save, a Quit) gives this reason.
        fw::NoteFailure(reason);
        return false;
    }
    if (FileExists(m_strPathName)) {
        m_bRecordSaveAs = false;
        const bool ok = CDocument::DoFileSave();
        m_bRecordSaveAs = true;
        return ok;
    }
    const bool ok = CDocument::DoFileSave();
    m_bRecordSaveAs = true;
    return ok;
}

bool CqVanduDoc::DoSave(const std::string& path, bool replace) {
    const bool ok = CDocument::DoSave(path, replace);
    if (CqVanduDocManager* mgr = CqVanduApp::GetDocManager()) mgr->ResetRequest();
    if (ok) {
        OnSavePoint();
        // The path goes in as a literal, so a name with quotes replays as itself.
        RecordLine(m_bRecordSaveAs
                       ? "App.ActiveDocument.SaveAs " + sVbsLiteralStr(m_strPathName, false)
                       : std::string("App.ActiveDocument.Save"));
    }
    return ok;
}

namespace {

// Why a file name given to SaveAs names no file this document can be written to, or empty.
// Each of these would otherwise write somewhere else than asked (a name cut at a NUL, a file
// beside the folder named, one in the current folder for an empty name), replace a pipe or a
// device with a file, or leave two documents on one file, the later save losing the other's.
std::string SaveAsRefusal(const CDocument& self, const std::string& given,
                          const std::string& path) {
    if (given.empty()) return "SaveAs needs a file name.";
    if (given.find('\0') != std::string::npos)
        return "The file name given to SaveAs contains a NUL character.";
    if (given.back() == '/' || SpecialFileKind(given) == kFolderKind)
        return "Could not save to " + given + ": it is a folder, not a file name.";
    if (const std::string kind = SpecialFileKind(path); !kind.empty())
        return "Could not save to " + path + ": it is " + kind + ", not a file.";
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    if (CqVanduApp* app = theApp(); app && !ec)
        for (int i = 0; CDocument* doc = app->GetDocumentByIndex(i); ++i) {
            if (doc == &self || doc->GetPathName().empty()) continue;
            std::error_code other;
            if (std::filesystem::weakly_canonical(doc->GetPathName(), other) == target && !other)
                return "Could not save to " + path + ": the file is open in " + doc->GetTitle() +
                       "; close it there first.";
        }
    return {};
}

} // namespace

bool CqVanduDoc::SaveAs(const std::string& fileName) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    std::string path = fileName;
    const std::string type = GetDocType();
    fnsetpbe(&path, nullptr, nullptr, type.c_str(), false);
    if (std::string why = SaveAsRefusal(*this, fileName, path); !why.empty()) {
        m_strLastSaveFailure = std::move(why);
        ShowResultsMessage(m_strLastSaveFailure);
        return false;
    }
    // A refused save keeps the document under its former name.
    const std::string previous = m_strPathName;
    const std::string previousTitle = m_strTitle;
    fw::FailureCollector failures;
    const bool ok = !FileIsReadOnly(path) && DoSave(path, true);
    if (!ok) {
        m_strPathName = previous;
        m_strTitle = previousTitle;
        // A save that said why (a full disk, no access) has shown its reason already.
        m_strLastSaveFailure = failures.First();
        if (m_strLastSaveFailure.empty()) {
            m_strLastSaveFailure = "Save to " + path + " failed.  File may be read-only.";
            ShowResultsMessage(m_strLastSaveFailure);
        }
    }
    return ok;
}

void CqVanduDoc::OnCloseDocument() {
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false;
    const std::string name = GetDocName();
    const std::string type = GetDocType();
    CDocument::OnCloseDocument(); // the application drops this document's idle jobs first
    if (CqLoadingTracker::m_nLoadingCalls <= 0 &&
        !CqVanduState::IsSet(CqVanduState::esNewDocByType) && type != "QVB")
        RecordLine("App.Documents.Close " + sVbsLiteralStr(name, false));
    if (!autoDelete) return;
    if (OutsideReferences() > 0) {
        ShowResultsMessage("Warning: Scripts have been reset to release an Active reference to " +
                           name + ".");
        // Stopped scripts let go of what they hold, this document among it.
        StopAllScripts();
    }
    // References that scripts keep now answer as disconnected.
    m_pDispatch->disconnect();
    delete this;
    // What the document held goes back to the system, once its windows are gone too: a closed
    // grid must not leave the program as large as it was.
    QTimer::singleShot(0, [] { ::malloc_trim(0); });
}

void CqVanduDoc::RecordLine(const std::string& line) const {
    if (m_bCreatedForOle) return;
    CqVanduAgentManager::Instance().Command(line.c_str());
}

IDispatch* CqVanduDoc::GetIDispatch(bool addRef) {
    IDispatch* p = m_pDispatch.get();
    if (addRef && p) p->AddRef();
    return p;
}

int CqVanduDoc::OutsideReferences() const {
    return m_pDispatch ? static_cast<int>(m_pDispatch->refCount()) - 1 : 0;
}

// ---- Automation: frame, geometry, close ------------------------------------------------

void CqVanduDoc::EndOpenEditBeforeClose() {
    fw::FailureCollector failures;
    if (CommitOpenEdit()) return;
    throw com::DispatchError(
        E_FAIL, failures.First().empty()
                    ? "Could not close " + GetDocName() +
                          ": the text being typed in it cannot be taken; it stays open."
                    : "Could not close " + GetDocName() + ": " + failures.First());
}

void CqVanduDoc::CloseFromAutomation() {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    CMDIChildWnd* frame = GetDocFrame();
    if (!frame) return;
    EndOpenEditBeforeClose();
    // Unattended, the save question's answer is to save; a document without a file cannot be
    // saved without a name, and closing it would lose its changes: it stays open, and the caller
    // is told.
    if (IsModified() && GetPathName().empty())
        throw com::DispatchError(E_FAIL, "Could not close " + GetDocName() +
                                             ": it has changes that are neither written nor "
                                             "saved. SaveAs saves them under a file name.");
    SetModifiedFlag(false);
    PostCallInCallScope(frame, [frame] { frame->close(); });
}

bool CqVanduDoc::IsFrameVisible() const {
    CView* view = GetFirstView();
    return view && view->isVisible();
}

void CqVanduDoc::SetFrameVisible(bool visible) {
    CMDIChildWnd* frame = GetDocFrame();
    if (!frame || frame->isVisible() == visible) return;
    if (visible)
        frame->showMaximized();
    else
        frame->hide();
}

namespace {

QRect ScreenRect(const QWidget* w) {
    const QRect r = w->frameGeometry();
    const QWidget* parent = w->parentWidget();
    return parent ? QRect(parent->mapToGlobal(r.topLeft()), r.size()) : r;
}

} // namespace

int CqVanduDoc::FrameLeft() const {
    const CMDIChildWnd* f = GetDocFrame();
    return f ? ScreenRect(f).left() : 0;
}
int CqVanduDoc::FrameTop() const {
    const CMDIChildWnd* f = GetDocFrame();
    return f ? ScreenRect(f).top() : 0;
}
int CqVanduDoc::FrameWidth() const {
    const CMDIChildWnd* f = GetDocFrame();
    return f ? ScreenRect(f).width() : 0;
}
int CqVanduDoc::FrameHeight() const {
    const CMDIChildWnd* f = GetDocFrame();
    return f ? ScreenRect(f).height() : 0;
}

void CqVanduDoc::MoveFrame(int left, int top, int width, int height) {
    CMDIChildWnd* f = GetDocFrame();
    if (!f) return;
    // Screen coordinates go back into the parent's, so writing a value just read moves nothing.
    QPoint topLeft(left, top);
    if (QWidget* parent = f->parentWidget()) topLeft = parent->mapFromGlobal(topLeft);
    f->move(topLeft);
    f->resize(width, height);
}

void CqVanduDoc::SetFrameLeft(int v) {
    MoveFrame(v, FrameTop(), FrameWidth(), FrameHeight());
}
void CqVanduDoc::SetFrameTop(int v) {
    MoveFrame(FrameLeft(), v, FrameWidth(), FrameHeight());
}
void CqVanduDoc::SetFrameWidth(int v) {
    MoveFrame(FrameLeft(), FrameTop(), v, FrameHeight());
}
void CqVanduDoc::SetFrameHeight(int v) {
    MoveFrame(FrameLeft(), FrameTop(), FrameWidth(), v);
}

// ---- The dispatch table -----------------------------------------------------------------

namespace {

using com::Args;
using com::Variant;

CqVanduDoc& Doc(CqVanduDocDispatch& d) {
    // A disconnected object never reaches its members; a live one always has its document.
    return *d.Document();
}

Variant Text(const std::string& s) {
    return Variant::fromUtf8(s);
}

// A save that failed is the caller's error, with the first failure it reported.
[[noreturn]] void RaiseSaveFailure(const fw::FailureCollector& failures,
                                   const std::string& fallback) {
    throw com::DispatchError(E_FAIL, failures.First().empty() ? fallback : failures.First());
}

} // namespace

const com::DispatchTable<CqVanduDocDispatch>& CqVanduDocDispatch::dispatchTable() {
    static const com::DispatchTable<CqVanduDocDispatch> table = [] {
        com::DispatchTable<CqVanduDocDispatch> t;
        using D = CqVanduDocDispatch;
        t.property("Name", com::kAutoId, VT_BSTR,
                   [](D& d, Args&, Variant& r) { r = Text(Doc(d).GetDocName()); });
        t.property("FullName", com::kAutoId, VT_BSTR,
                   [](D& d, Args&, Variant& r) { r = Text(Doc(d).GetPathName()); });
        t.property("Path", com::kAutoId, VT_BSTR, [](D& d, Args&, Variant& r) {
            r = Text(fngetpbe(Doc(d).GetPathName(), fnFolder));
        });
        t.property("DocType", com::kAutoId, VT_BSTR,
                   [](D& d, Args&, Variant& r) { r = Text(Doc(d).GetDocType()); });
        t.property("ReadOnly", com::kAutoId, VT_BOOL,
                   [](D& d, Args&, Variant& r) { r = Variant(Doc(d).m_bReadOnly); });
        t.property("Saved", com::kAutoId, VT_BOOL,
                   [](D& d, Args&, Variant& r) { r = Variant(!Doc(d).IsModified()); });
        t.property(
            "Visible", com::kAutoId, VT_BOOL,
            [](D& d, Args&, Variant& r) { r = Variant(Doc(d).IsFrameVisible()); },
            [](D& d, Args& a) { Doc(d).SetFrameVisible(a.value().boolVal != VARIANT_FALSE); });
        t.property(
            "Left", com::kAutoId, VT_I4,
            [](D& d, Args&, Variant& r) { r = Variant(std::int32_t(Doc(d).FrameLeft())); },
            [](D& d, Args& a) { Doc(d).SetFrameLeft(a.value().lVal); });
        t.property(
            "Width", com::kAutoId, VT_I4,
            [](D& d, Args&, Variant& r) { r = Variant(std::int32_t(Doc(d).FrameWidth())); },
            [](D& d, Args& a) { Doc(d).SetFrameWidth(a.value().lVal); });
        t.property(
            "Top", com::kAutoId, VT_I4,
            [](D& d, Args&, Variant& r) { r = Variant(std::int32_t(Doc(d).FrameTop())); },
            [](D& d, Args& a) { Doc(d).SetFrameTop(a.value().lVal); });
        t.property(
            "Height", com::kAutoId, VT_I4,
            [](D& d, Args&, Variant& r) { r = Variant(std::int32_t(Doc(d).FrameHeight())); },
            [](D& d, Args& a) { Doc(d).SetFrameHeight(a.value().lVal); });
        t.method("Activate", com::kAutoId, {com::Optional("bSetFocus")}, VT_EMPTY,
                 [](D& d, Args& a, Variant&) {
                     const bool focus =
                         !a.missing(0) && a[0].convertedTo(VT_BOOL).boolVal != VARIANT_FALSE;
                     if (CqVanduApp* app = theApp()) app->ActivateDocument(&Doc(d), focus);
                 });
        t.method("Close", com::kAutoId, {}, VT_EMPTY,
                 [](D& d, Args&, Variant&) { Doc(d).CloseFromAutomation(); });
        // Printing and reverting are not offered to scripts; the members are kept so that
        // scripts written for them run.
        t.method("Print", com::kAutoId,
                 {com::Optional("nFromPage"), com::Optional("nToPage"), com::Optional("nCopies")},
                 VT_EMPTY, [](D&, Args&, Variant&) {});
        t.method("PrintPreview", com::kAutoId, {}, VT_EMPTY, [](D&, Args&, Variant&) {});
        t.method("RevertToSaved", com::kAutoId, {}, VT_EMPTY, [](D&, Args&, Variant&) {});
        t.method("Save", com::kAutoId, {}, VT_EMPTY, [](D& d, Args&, Variant&) {
            CqAutomationTracker automation;
            CqInterfaceTracker iface;
            CqVanduState state(CqVanduState::esDocSaveAutomation);
            CqVanduDoc& doc = Doc(d);
            // Work no one watches opens no file dialog: no one could answer it.
            if (fw::IsUnattended() && doc.GetPathName().empty())
                throw com::DispatchError(E_FAIL, "The document " + doc.GetDocName() +
                                                     " has no file name; SaveAs takes one.");
            fw::FailureCollector failures;
            if (!doc.DoFileSave())
                RaiseSaveFailure(failures, doc.GetPathName().empty()
                                               ? doc.GetDocName() + " was not saved."
                                               : "Could not save " + doc.GetPathName() + ".");
        });
        t.method("SaveAs", com::kAutoId, {{"sFileName", VT_BSTR}}, VT_EMPTY,
                 [](D& d, Args& a, Variant&) {
                     fw::FailureCollector failures;
                     if (!Doc(d).SaveAs(a.utf8(0)))
                         RaiseSaveFailure(failures, Doc(d).m_strLastSaveFailure);
                 });
        t.property("Application", com::kAutoId, VT_DISPATCH,
                   [](D&, Args&, Variant& r) { r = Variant(GetXAppDispatch()); });
        return t;
    }();
    return table;
}

HRESULT CqVanduDocDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, std::uint32_t count,
                                          LCID lcid, DISPID* ids) {
    const com::DispatchTableBase* own =
        m_pDoc && !isDisconnected() ? m_pDoc->OwnDispatchTable() : nullptr;
    if (own && count > 0 && names && own->idsOfNames(names, 1, ids) == S_OK)
        return own->idsOfNames(names, count, ids);
    const HRESULT hr = DispatchObject::GetIDsOfNames(riid, names, count, lcid, ids);
    if (own && ids && ids[0] != DISPID_UNKNOWN) ids[0] += kSharedMemberLevel;
    return hr;
}

HRESULT CqVanduDocDispatch::Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   std::uint32_t* argErr) {
    if (isDisconnected() || !m_pDoc) return RPC_E_DISCONNECTED;
    const com::DispatchTableBase* own = m_pDoc->OwnDispatchTable();
    if (!own)
        return DispatchObject::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    if (id > kSharedMemberLevel)
        return DispatchObject::Invoke(id - kSharedMemberLevel, riid, lcid, flags, params, result,
                                      excepInfo, argErr);
    com::ComPtr<IDispatch> keep(static_cast<IDispatch*>(this));
    return own->invoke(m_pDoc->OwnDispatchSelf(), id, flags, params, result, excepInfo, argErr);
}

// The Documents collection with its enumerator, the History object and the Log object.
#include "script/objects/CqXDocuments.h"
#include "script/objects/CqXGrid.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "app/automation_args.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/trackers.h"
#include "core/text/str_helpers.h"
#include "core/values/QRb.h"
#include "grid/CqVanduDoc.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/archive.h"
#include "platform/fw/message_box.h"
#include "platform/toolbox/history_ctrl.h"
#include "script/automation/CJxCmdTarget.h"
#include "script/automation/kelvo_typelib_ids.h"
#include "script/objects/CqXApp.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

KV_IMPLEMENT_DYNAMIC(CqXDocuments, CJxCmdTarget)
KV_IMPLEMENT_DYNAMIC(CqXHistory, CJxCmdTarget)
KV_IMPLEMENT_DYNAMIC(CqXLog, CJxCmdTarget)

using com::Args;
using com::Variant;

namespace {

Variant Nothing() {
    return Variant(static_cast<IDispatch*>(nullptr));
}

Variant DocumentVariant(CDocument* doc) {
    auto* d = dynamic_cast<CqVanduDoc*>(doc);
    return d ? Variant(d->GetIDispatch(false)) : Nothing();
}

const VARIANT& Arg(Args& a, std::size_t i) {
    static const Variant missing = Variant::missing();
    return i < a.size() ? static_cast<const VARIANT&>(a[i]) : missing;
}

std::string TextArg(const VARIANT& v) {
    std::string out;
    VariantToString(out, &v, "");
    return out;
}

// A list argument of Documents.New: a text is the agent name (code 3), a Properties object its
// list, anything else none.
QRb ListArg(const VARIANT& v, bool textIsAgent) {
    if (textIsAgent && v.vt == VT_BSTR) return QRb(3, TextArg(v).c_str());
    return VariantToQRb(&v);
}

// A member that made no document tells its caller why, with the first failure it reported;
// one that reported none gives Nothing.
void RaiseFailure(const fw::FailureCollector& failures) {
    if (!failures.First().empty()) throw com::DispatchError(E_FAIL, failures.First());
}

// The type argument that opens a file as a package.
constexpr const char* kPackageType = "qvp";

// How the message service starts a line that reports an error.
constexpr const char* kErrorLine = "ERROR: ";

// The first failure with its cause: a step that fails often reports the provider's own text on
// the Results line just before its own ("no such table: zz." before "Could not open (zz).").
std::string FailureWithCause(const std::string& failure, const std::vector<std::string>& lines) {
    const auto at = std::find(lines.begin(), lines.end(), failure);
    if (at == lines.end() || at == lines.begin()) return failure;
    const std::string& cause = *(at - 1);
    if (cause.empty() || cause.rfind(kErrorLine, 0) == 0 || cause == failure) return failure;
    std::string text = failure;
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + ": " + cause;
}

// Raises the first failure with its cause, when one was reported.
void RaiseFailureWithCause(const fw::FailureCollector& failures,
                           const fw::ResultsLineCollector& lines) {
    if (!failures.First().empty())
        throw com::DispatchError(E_FAIL, FailureWithCause(failures.First(), lines.Lines()));
}

// The system takes a path only up to its first NUL: a name with one would open another file.
void RefuseNulInPath(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        throw com::DispatchError(E_FAIL, "The file name contains a NUL character.");
}

// Why the bytes of a file cannot be read at all (no permission, a file of the system such as
// /proc/self/mem that refuses every read), or empty: no agent could make a grid of it, and the
// caller would otherwise get Nothing without a reason. An empty file is readable.
std::string UnreadableFileReason(const std::string& path) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    char byte = 0;
    if (file.fd >= 0 && ::read(file.fd, &byte, 1) >= 0) return {};
    const int error = errno;
    return "Could not open " + path + ": " + std::strerror(error) + ".";
}

// Documents are counted from 0: a negative number names none. (-1 would otherwise stand for the
// active document, which a script that asked for a position did not mean.)
void RefuseNegativeIndex(const VARIANT& index) {
    if (index.vt == VT_ERROR || index.vt == VT_EMPTY || index.vt == VT_BSTR) return;
    const std::int32_t number = VariantToLong(&index, 0);
    if (number < 0)
        throw com::DispatchError::withCode(kAutomationErrBadIndex,
                                           "no document " + std::to_string(number));
}

// A position or a name that names no open document is the caller's error, with what it named;
// only the active document asked for (no index) may be none.
void RefuseMissingDocument(const VARIANT& index) {
    if (index.vt == VT_ERROR || index.vt == VT_EMPTY) return;
    if (index.vt == VT_BSTR)
        throw com::DispatchError::withCode(kAutomationErrBadIndex,
                                           "No open document is named " + TextArg(index) + ".");
    const std::int32_t number = VariantToLong(&index, 0);
    throw com::DispatchError::withCode(kAutomationErrBadIndex,
                                       "There is no document " + std::to_string(number) + " (" +
                                           std::to_string(CqXDocuments::CurrentList().size()) +
                                           " are open).");
}

// The package type, or a type a template opens by: its name or the extension it saves (without
// the dot).
bool OpensType(const CqVanduDocManager& manager, const std::string& type) {
    if (type.empty() || strieq(type.c_str(), kPackageType)) return true;
    return std::any_of(manager.GetTemplates().begin(), manager.GetTemplates().end(),
                       [&type](const CDocTemplate* t) {
                           const std::string ext = t->GetDocString(CDocTemplate::filterExt);
                           return strieq(t->GetDocString(CDocTemplate::docName).c_str(),
                                         type.c_str()) ||
                                  (!ext.empty() && strieq(ext.c_str() + 1, type.c_str()));
                       });
}

// A type no template opens would fail with no word of which: the caller is told.
void RefuseUnknownOpenType(const CqVanduDocManager& manager, const std::string& type) {
    if (OpensType(manager, type)) return;
    throw com::DispatchError(E_FAIL, "Unknown document type " + type + ".");
}

CqVanduDocManager* DocManager() {
    return CqVanduApp::GetDocManager();
}

CqVanduHistoryBar* HistoryBar() {
    CqVanduApp* app = theApp();
    CqVanduMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetHistoryBar() : nullptr;
}

} // namespace

// ---- Documents -----------------------------------------------------------------------------

CqXDocuments::CqXDocuments() {
    SetAutomationIIDs(&IID_IKelvoDocuments, &GUID_NULL);
    EnumReset();
}

HRESULT CqXDocuments::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Documents;
    return S_OK;
}

void* CqXDocuments::queryExtra(REFIID riid) {
    if (riid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(&m_xEnum);
    return CJxCmdTarget::queryExtra(riid);
}

std::vector<CDocument*> CqXDocuments::CurrentList() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pDocManager ? app->m_pDocManager->GetDocuments()
                                     : std::vector<CDocument*>{};
}

int CqXDocuments::CurrentPosition(const std::vector<CDocument*>& list) const {
    if (!m_pCurrent) return -1;
    const auto it = std::find(list.begin(), list.end(), m_pCurrent);
    return it == list.end() ? -1 : int(it - list.begin());
}

void CqXDocuments::EnumReset() {
    const std::vector<CDocument*> list = CurrentList();
    m_pCurrent = list.empty() ? nullptr : list.front();
}

HRESULT CqXDocuments::EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) {
    const std::vector<CDocument*> list = CurrentList();
    std::uint32_t given = 0;
    int at = CurrentPosition(list);
    // A document that was next in line and has closed ends the walk.
    while (at >= 0 && at < int(list.size()) && given < count) {
        DocumentVariant(list[size_t(at)]).copyTo(&items[given]);
        ++given;
        ++at;
    }
    m_pCurrent = at >= 0 && at < int(list.size()) ? list[size_t(at)] : nullptr;
    if (fetched) *fetched = given;
    return given < count ? S_FALSE : S_OK;
}

HRESULT CqXDocuments::EnumSkip(std::uint32_t count) {
    const std::vector<CDocument*> list = CurrentList();
    int at = CurrentPosition(list);
    std::uint32_t skipped = 0;
    while (at >= 0 && at < int(list.size()) && skipped < count) {
        ++skipped;
        ++at;
    }
    m_pCurrent = at >= 0 && at < int(list.size()) ? list[size_t(at)] : nullptr;
    return skipped < count ? S_FALSE : S_OK;
}

HRESULT CqXDocuments::EnumClone(IEnumVARIANT** out) {
    if (!out) return E_POINTER;
    com::ComPtr<CqXDocuments> copy = com::make<CqXDocuments>();
    copy->m_pCurrent = m_pCurrent;
    *out = &copy->m_xEnum;
    (*out)->AddRef();
    return S_OK;
}

Variant CqXDocuments::New(const VARIANT& type, const VARIANT& name, const VARIANT& grid,
                          const VARIANT& link, const VARIANT& table, const VARIANT& show) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    CqVanduDocManager* manager = DocManager();
    if (!manager) return Nothing();
    const std::string docName = TextArg(name);
    QRb gridList = ListArg(grid, true);
    QRb linkList = ListArg(link, false);
    QRb tableList = ListArg(table, false);
    manager->m_strDocType = TextArg(type);
    manager->m_strDocTitle = docName;
    manager->m_bOpenHidden = !VariantToBool(&show, true);
    manager->m_prbLink = &linkList;
    manager->m_prbTable = &tableList;
    manager->m_prbGrid = &gridList;
    manager->m_pLastDocument = nullptr;
    fw::FailureCollector failures;
    fw::ResultsLineCollector lines;
    manager->OnFileNew();
    CDocument* made = manager->m_pLastDocument;
    manager->ResetRequest();
    manager->m_prbLink = manager->m_prbTable = manager->m_prbGrid = nullptr;
    if (!made) {
        RaiseFailure(failures);
        // A type no template makes is said on the Results page only: the caller gets it too.
        for (const std::string& line : lines.Lines())
            if (line.rfind(kErrorLine, 0) == 0)
                throw com::DispatchError(E_FAIL, line.substr(std::strlen(kErrorLine)));
    }
    // A name with a folder in it (either separator) is the document's path.
    if (made && docName.find_first_of("/\\") != std::string::npos)
        if (auto* d = dynamic_cast<CqVanduDoc*>(made)) d->SetPathName(docName, false);
    if (made) CqXGrid::NoteOpenedByScript();
    return DocumentVariant(made);
}

Variant CqXDocuments::Open(const std::string& file, const VARIANT& type, const VARIANT& show,
                           const VARIANT& autoRun) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    CqVanduApp* app = theApp();
    CqVanduDocManager* manager = DocManager();
    if (!app || !manager) return Nothing();
    RefuseNulInPath(file);
    const std::string docType = TextArg(type);
    RefuseUnknownOpenType(*manager, docType);
    manager->m_strDocType = docType;
    manager->m_bRunAfterOpen = VariantToBool(&autoRun, false);
    manager->m_bOpenHidden = !VariantToBool(&show, true);
    fw::FailureCollector failures;
    CDocument* opened = app->OpenDocumentFile(file);
    manager->ResetRequest();
    if (!opened) RaiseFailure(failures);
    if (opened) CqXGrid::NoteOpenedByScript();
    return DocumentVariant(opened);
}

Variant CqXDocuments::Use(const std::string& file, const VARIANT& table, const VARIANT& openAs) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    const std::string tableName = TextArg(table);
    const std::string openAsType = TextArg(openAs);
    std::string path = file;
    RefuseNulInPath(path);
    // A data file that is not there is not made by opening it.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw com::DispatchError(E_FAIL, "Could not open " + path + ": the file does not exist.");
    // A device, a pipe or a socket would hold the call until someone writes to it, and a folder
    // holds no data: refused as Open refuses them.
    if (const std::string why = NotARegularFile(path); !why.empty())
        throw com::DispatchError(E_FAIL, why);
    if (const std::string why = UnreadableFileReason(path); !why.empty())
        throw com::DispatchError(E_FAIL, why);
    fw::FailureCollector failures;
    fw::ResultsLineCollector lines;
    const std::vector<CDocument*> before = CurrentList();
    CqVanduAgent* agent = CqVanduApp::ResolveShortcut(&path);
    if (!agent) {
        RaiseFailureWithCause(failures, lines);
        throw com::DispatchError(E_FAIL, "Could not open " + path +
                                             " as data: no agent reads files of this kind.");
    }
    CDocument* made = CqVanduAgentManager::Instance().NewDocument(
        agent, path.c_str(), tableName.empty() ? nullptr : tableName.c_str(),
        openAsType.empty() ? nullptr : openAsType.c_str());
    // A source that could not be opened leaves an empty grid and its reason: the caller gets
    // the reason, and no empty grid it made stays behind.
    if (!failures.First().empty()) {
        bool closed = false;
        for (CDocument* doc : CurrentList()) {
            auto* grid = dynamic_cast<CqVanduGridDoc*>(doc);
            if (!grid || std::find(before.begin(), before.end(), doc) != before.end() ||
                (grid->GetColCount(true) > 0 && grid->GetRowCount() > 0))
                continue;
            closed = closed || doc == made;
            grid->OnCloseDocument();
        }
        if (closed || !made) RaiseFailureWithCause(failures, lines);
    }
    if (!made) {
        RaiseFailureWithCause(failures, lines);
        throw com::DispatchError(E_FAIL, "Could not open " + path + " as data.");
    }
    CqXGrid::NoteOpenedByScript();
    return DocumentVariant(made);
}

void CqXDocuments::Close(const VARIANT& index) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    CqVanduApp* app = theApp();
    CDocument* doc = CqVanduApp::GetDocumentFromVariant(&index);
    if (!doc) {
        if (app) app->ShowMessage("Could not close document.", true, false, true, false);
        // The caller learns it too: a close that closed nothing is no success.
        std::string named;
        VariantToString(named, &index, "");
        throw com::DispatchError::withCode(
            kAutomationErrBadIndex, "Could not close document: no document is " +
                                        (named.empty() ? std::string("active") : "named " + named) +
                                        ".");
    }
    if (auto* own = dynamic_cast<CqVanduDoc*>(doc)) own->EndOpenEditBeforeClose();
    doc->OnCloseDocument();
}

const com::DispatchTable<CqXDocuments>& CqXDocuments::dispatchTable() {
    static const com::DispatchTable<CqXDocuments> table = [] {
        using D = CqXDocuments;
        com::DispatchTable<D> t;
        t.indexedProperty("Item", DISPID_VALUE, {com::Optional("Index")}, VT_DISPATCH,
                          [](D&, Args& a, Variant& r) {
                              const VARIANT& index = Arg(a, 0);
                              RefuseNegativeIndex(index);
                              CDocument* doc = CqVanduApp::GetDocumentFromVariant(&index);
                              if (!doc) RefuseMissingDocument(index);
                              r = DocumentVariant(doc);
                          });
        t.property("Count", 1, VT_I4,
                   [](D&, Args&, Variant& r) { r = Variant(std::int32_t(CurrentList().size())); });
        t.method("New", 2,
                 {com::Optional("sType"), com::Optional("sName"), com::Optional("propGrid"),
                  com::Optional("propLink"), com::Optional("propTable"), com::Optional("bShow")},
                 VT_DISPATCH, [](D& d, Args& a, Variant& r) {
                     r = d.New(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4), Arg(a, 5));
                 });
        t.method("Close", 3, {com::Optional("Index")}, VT_EMPTY,
                 [](D& d, Args& a, Variant&) { d.Close(Arg(a, 0)); });
        t.method("Open", 4,
                 {{"sFileName", VT_BSTR},
                  com::Optional("sType"),
                  com::Optional("bShow"),
                  com::Optional("bAutoRunScript")},
                 VT_DISPATCH, [](D& d, Args& a, Variant& r) {
                     r = d.Open(a.utf8(0), Arg(a, 1), Arg(a, 2), Arg(a, 3));
                 });
        t.method(
            "Use", 5,
            {{"sDataFileName", VT_BSTR}, com::Optional("sTableName"), com::Optional("sOpenAsType")},
            VT_DISPATCH,
            [](D& d, Args& a, Variant& r) { r = d.Use(a.utf8(0), Arg(a, 1), Arg(a, 2)); });
        t.property(
            "_NewEnum", DISPID_NEWENUM, VT_UNKNOWN,
            [](D&, Args&, Variant& r) {
                com::ComPtr<CqXDocuments> walk = com::make<CqXDocuments>();
                r = Variant(static_cast<IUnknown*>(&walk->m_xEnum));
            },
            nullptr, com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}

// ---- History -------------------------------------------------------------------------------

CqXHistory::CqXHistory() : m_pBar(HistoryBar()) {
    SetAutomationIIDs(&IID_IKelvoHistory, &GUID_NULL);
}

CqXHistory::~CqXHistory() {
    if (m_pXApp && m_pXApp->m_pHistory == this) m_pXApp->m_pHistory = nullptr;
}

HRESULT CqXHistory::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_History;
    return S_OK;
}

namespace {

Variant LogOn(CqVanduHistoryCtrl* page) {
    com::ComPtr<CqXLog> log = com::make<CqXLog>();
    log->m_pPage = page;
    return Variant(log->GetIDispatch(false));
}

} // namespace

const com::DispatchTable<CqXHistory>& CqXHistory::dispatchTable() {
    static const com::DispatchTable<CqXHistory> table = [] {
        using H = CqXHistory;
        com::DispatchTable<H> t;
        t.property("Results", 1, VT_DISPATCH, [](H& h, Args&, Variant& r) {
            r = LogOn(h.m_pBar ? h.m_pBar->ResultsPage() : nullptr);
        });
        t.property("Log", 2, VT_DISPATCH, [](H& h, Args&, Variant& r) {
            r = LogOn(h.m_pBar ? h.m_pBar->LogPage() : nullptr);
        });
        t.property("Debug", 3, VT_DISPATCH, [](H& h, Args&, Variant& r) {
            r = LogOn(h.m_pBar ? h.m_pBar->DebugPage() : nullptr);
        });
        t.property(
            "Visible", 4, VT_BOOL,
            [](H& h, Args&, Variant& r) { r = Variant(h.m_pBar && h.m_pBar->isVisible()); },
            [](H& h, Args& a) {
                const bool wanted = a.value().boolVal != VARIANT_FALSE;
                if (!h.m_pBar || h.m_pBar->isVisible() == wanted) return;
                CqVanduApp* app = theApp();
                if (CqVanduMainFrame* f = app ? app->GetMainFrame() : nullptr)
                    PostCallInCallScope(f, [f] { f->OnCommand(ID_VIEW_HISTORY); });
            });
        t.property(
            "_Results", DISPID_VALUE, VT_DISPATCH,
            [](H& h, Args&, Variant& r) {
                r = LogOn(h.m_pBar ? h.m_pBar->ResultsPage() : nullptr);
            },
            nullptr, com::kMemberHidden);
        return t;
    }();
    return table;
}

// ---- Log -----------------------------------------------------------------------------------

CqXLog::CqXLog() {
    SetAutomationIIDs(&IID_IKelvoLog, &GUID_NULL);
}

HRESULT CqXLog::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Log;
    return S_OK;
}

std::string CqXLog::Value() const {
    std::string text;
    if (!m_pPage) return text;
    for (int i = 0; i < m_pPage->GetLineCount(); ++i) {
        HistoryLineInfo line;
        if (!m_pPage->GetLineInfo(i, line)) continue;
        if (!text.empty()) text += '\n';
        text += line.m_sText.toStdString();
    }
    return text;
}

void CqXLog::Prompt(const std::string& text, bool addToLastLine) {
    if (!m_pPage) return;
    const QString line = QString::fromStdString(text);
    if (addToLastLine)
        m_pPage->AppendToLine(line);
    else if (m_bTimeStamp)
        m_pPage->AddStampedLine(line);
    else
        m_pPage->AddLine(line, 1);
}

void CqXLog::EnableLogFile(bool enable) {
    if (!m_pPage) return;
    if (enable) {
        m_pPage->m_bDefaultLogName = m_strLogFilename.empty();
        m_pPage->SetLogFileName(m_pPage->m_bDefaultLogName ? kDefaultLogName : m_strLogFilename);
    }
    m_pPage->EnableLogFile(enable);
}

void CqXLog::Clear() {
    m_rgbTextColor = 0;
    m_rgbTextBackColor = 0xFFFFFF;
    if (m_pPage) m_pPage->OnEditClear();
}

const com::DispatchTable<CqXLog>& CqXLog::dispatchTable() {
    static const com::DispatchTable<CqXLog> table = [] {
        using L = CqXLog;
        com::DispatchTable<L> t;
        t.property("Value", DISPID_VALUE, VT_BSTR,
                   [](L& l, Args&, Variant& r) { r = Variant::fromUtf8(l.Value()); });
        t.property(
            "LogFilename", 1, VT_BSTR,
            [](L& l, Args&, Variant& r) { r = Variant::fromUtf8(l.m_strLogFilename); },
            [](L& l, Args& a) { l.m_strLogFilename = com::BstrToUtf8(a.value().bstrVal); });
        t.property(
            "TextColor", 2, VT_I4, [](L& l, Args&, Variant& r) { r = Variant(l.m_rgbTextColor); },
            [](L& l, Args& a) {
                l.m_rgbTextColor = a.value().lVal;
                if (l.m_pPage) l.m_pPage->SetTextColor(COLORREF(l.m_rgbTextColor));
            });
        t.property(
            "TextBackColor", 3, VT_I4,
            [](L& l, Args&, Variant& r) { r = Variant(l.m_rgbTextBackColor); },
            [](L& l, Args& a) {
                l.m_rgbTextBackColor = a.value().lVal;
                if (l.m_pPage) l.m_pPage->SetBackColor(COLORREF(l.m_rgbTextBackColor));
            });
        t.property(
            "TimeStamp", 4, VT_BOOL, [](L& l, Args&, Variant& r) { r = Variant(l.m_bTimeStamp); },
            [](L& l, Args& a) { l.m_bTimeStamp = a.value().boolVal != VARIANT_FALSE; });
        t.method("Clear", 5, {}, VT_EMPTY, [](L& l, Args&, Variant&) { l.Clear(); });
        t.method(
            "Prompt", 6, {{"sText", VT_BSTR}, com::Optional("bAddToLastLine")}, VT_EMPTY,
            [](L& l, Args& a, Variant&) { l.Prompt(a.utf8(0), VariantToBool(&Arg(a, 1), false)); });
        t.method("Activate", 7, {}, VT_EMPTY, [](L& l, Args&, Variant&) {
            CqVanduHistoryBar* bar = HistoryBar();
            if (!bar || !l.m_pPage) return;
            const int index = l.m_pPage == bar->ResultsPage() ? CqVanduHistoryBar::pageResults
                              : l.m_pPage == bar->LogPage()   ? CqVanduHistoryBar::pageLog
                                                              : CqVanduHistoryBar::pageDebug;
            bar->Tabs()->SetActivePageIndex(index);
        });
        t.method("EnableLogFile", 8, {{"bEnable", VT_BOOL}}, VT_EMPTY,
                 [](L& l, Args& a, Variant&) { l.EnableLogFile(a.boolean(0)); });
        return t;
    }();
    return table;
}

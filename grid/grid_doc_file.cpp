// The grid document's side of its file: Serialize writes the lists or reads them, binds the
// agent the file names (a grid switched to another agent asks that agent for its link and
// columns) and audits the result. The framework's open and save steps call Serialize.
#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_file.h"
#include "grid/grid_formula.h"
#include "grid/grid_lists.h"
#include "grid/peer_script_trust.h"
#include "platform/fw/archive.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/string_table.h"
#include "platform/fw/win_app.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kAuditFailed = "Grid document audit failed.";
// Grid files run to many megabytes: they move through the archive in large blocks.
constexpr std::size_t kFileBuffer = 1 << 16;

CqVanduAgent* FindAgentOfApp(const std::string& name) {
    CqVanduApp* app = theApp();
    return app ? app->FindAgent(name, true) : nullptr;
}

CqVanduGridDoc::AgentLookup g_agentLookup = nullptr;

CqVanduAgent* LookUpAgent(const std::string& name) {
    return g_agentLookup ? g_agentLookup(name) : FindAgentOfApp(name);
}

// A wait cursor while the lists move.
class WaitCursor {
public:
    WaitCursor() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), m_shown = true;
    }
    ~WaitCursor() {
        if (m_shown) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown = false;
};

// The kind written and expected: the template's, or the grid's own outside any template.
std::string FileKind(const CqVanduGridDoc& doc) {
    std::string kind = doc.GetDocType();
    return kind == "???" ? std::string("QVG") : kind;
}

// The main window is not redrawn while the line goes out, so the open that failed leaves no
// half-drawn frame behind.
void ReportFailedAudit(const std::string& path) {
    auto* frame = static_cast<QWidget*>(AfxGetMainWnd());
    const bool redraw = frame && frame->updatesEnabled();
    if (redraw) frame->setUpdatesEnabled(false);
    PrintMessage(("ERROR: Audit for " + path + " failed.").c_str(), true, false, true);
    if (redraw) frame->setUpdatesEnabled(true);
}

// Whether the connection string of the link keeps a password when it is written.
bool LinkKeepsPassword(const QRbl& link) {
    if (link.isempty()) return false;
    const QRb first = link.getatk(0);
    const resbuf* cs = rbfindcode(first.getrb(), linkcode::ConnectionString);
    if (!cs) return false;
    const std::string text = rbstring(cs);
    return StripConnectionSecrets(text, PersistedSecrets::Kept) !=
           StripConnectionSecrets(text, PersistedSecrets::Dropped);
}

} // namespace

void CqVanduGridDoc::SetAgentLookup(AgentLookup lookup) {
    g_agentLookup = lookup;
}

bool CqVanduGridDoc::Audit() const {
    return AuditGridLists(m_rbGrid, m_rblColumns, m_rblRows);
}

void CqVanduGridDoc::Serialize(CArchive& ar) {
    WaitCursor wait;
    if (ar.IsStoring()) {
        {
            GridFileLists lists;
            // The columns and rows are lent to the writer, not copied, so a large grid is not
            // held twice to be saved; they come back also when the write throws.
            lists.grid = m_rbGrid;
            lists.link = m_rblLink;
            lists.columns.attach(&m_rblColumns);
            lists.rows.attach(&m_rblRows);
            struct GiveBack {
                CqVanduGridDoc* doc;
                GridFileLists* lists;
                ~GiveBack() {
                    doc->m_rblColumns.attach(&lists->columns);
                    doc->m_rblRows.attach(&lists->rows);
                }
            } giveBack{this, &lists};
            WriteGridFile(ar, FileKind(*this), lists);
        }
        if (!Audit()) ar.fail(CArchiveException::genericException, kAuditFailed);
        return;
    }

    GridFileLists lists;
    ReadGridFile(ar, FileKind(*this), &lists);
    InvalidateGrid(false);
    m_rbGrid = std::move(lists.grid);
    m_rblLink.attach(&lists.link);
    m_rblColumns.attach(&lists.columns);
    m_rblRows.attach(&lists.rows);
    m_cache.bColumnsValid = false;
    BindAgentOfFile();
    // The rows' shape, measured as they were read, serves the audit here and the sizing of the
    // open that follows.
    const GridRowShape shape{lists.rowShape.count, lists.rowShape.shortest, lists.rowShape.longest};
    if (!AuditGridLists(m_rbGrid, m_rblColumns, m_rblRows, shape))
        ar.fail(CArchiveException::genericException, kAuditFailed);
    m_loadedShape = shape;
}

bool CqVanduGridDoc::OnSaveDocument(const std::string& path) {
    try {
        CArchive ar(path, CArchive::store, kFileBuffer);
        // A link whose password the user's data link keeps is written for the owner's eyes
        // only.
        if (LinkKeepsPassword(m_rblLink) && !ar.RestrictToOwner())
            ar.fail(CArchiveException::genericException,
                    "Could not make " + path + " readable by its owner only.");
        try {
            Serialize(ar);
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
    } catch (const CArchiveException& e) {
        // An audit failure has said what is wrong; anything else (disk full, no access) says
        // it here.
        if (e.m_strMessage != kAuditFailed) PrintError(e.m_strMessage.c_str());
        return false;
    }
    SetModifiedFlag(false);
    // The rows' progress stood on the status bar while they were written; the save is over.
    if (CFrameWnd* main = AfxGetMainWnd()) main->PostSetMessageString(AFX_IDS_IDLEMESSAGE);
    return true;
}

bool CqVanduGridDoc::OnOpenDocument(const std::string& path) {
    DeleteContents();
    try {
        CArchive ar(path, CArchive::load, kFileBuffer);
        {
            CqLoadingTracker loading; // nothing is recorded while the lists come in
            Serialize(ar);
        }
        ar.Close();
    } catch (const CArchiveException& e) {
        // A wrong kind or version has said what is wrong already; a failed audit has said why,
        // and names the file here.
        if (e.m_strMessage == kAuditFailed)
            ReportFailedAudit(path);
        else if (e.m_cause == CArchiveException::genericException)
            PrintError(e.m_strMessage.c_str());
        else if (e.m_cause == CArchiveException::badSchema)
            fw::NoteFailure(e.m_strMessage); // the version is the reason a script is given
        return false;
    }
    m_bReadOnly = IsReadOnlyFile(path); // the document's ReadOnly property
    GridRowShape shape = m_loadedShape;
    m_loadedShape = GridRowShape{-1, 0, 0};
    if (!NormaliseDimensions(false, &shape, shape.count >= 0)) return false;
    RecordOpen(path);
    SetModifiedFlag(false);
    // The rows' progress stood on the status bar while they were read; the load is over.
    if (CFrameWnd* main = AfxGetMainWnd()) main->PostSetMessageString(AFX_IDS_IDLEMESSAGE);
    QueuePeerScriptOf(path);
    return true;
}

// The open is a step of the user's session like any edit, so that the recorded Save or Close
// that follows replays against this grid. The list is still being loaded here, which keeps the
// edit lines out, so the line goes to the host directly; the host itself leaves out opens that a
// script or the start-up made.
void CqVanduGridDoc::RecordOpen(const std::string& path) const {
    if (m_bCreatedForOle) return;
    CqVanduAgentManager::Instance().Command(
        ("App.Documents.Open " + sVbsLiteralStr(path, false)).c_str());
}

// The peer script (same folder and base name, ".qvb") starts by itself only when the setting
// asks for it, no automation call opened the grid, formulas are on and its folder is trusted.
void CqVanduGridDoc::QueuePeerScriptOf(const std::string& path) {
    CqVanduApp* app = theApp();
    if (!app) return;
    std::filesystem::path peer(path);
    peer.replace_extension(".qvb");
    std::error_code ec;
    if (!std::filesystem::exists(peer, ec)) return;
    const CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    const bool asked = mgr && mgr->m_bRunAfterOpen;
    if (!asked && (!app->m_bAutoRunGridScript || CqInterfaceTracker::m_nInterfaceCalls > 0 ||
                   m_nFormulaState != 0)) {
        // Not started, the script of a trusted folder is still the grid's: opened hidden once
        // the open is over, its macros are at hand, and Enable starts its formulas.
        if (CqInterfaceTracker::m_nInterfaceCalls <= 0 && GridFolderTrusted(path))
            BindFormulaDocumentLater();
        return;
    }
    if (!PeerScriptTrusted(peer.string())) {
        const std::string text = "Ignoring Peer script in unsafe folder (" + peer.string() + ").";
        PrintMessage(text.c_str(), true, false, true);
        return;
    }
    app->QueuePeerScript(peer.string(), this);
}

void CqVanduGridDoc::BindAgentOfFile() {
    const bool switched = rbfindcode(m_rbGrid.getrb(), gridcode::NewAgent) != nullptr;
    const std::string name =
        gridlists::CodeText(m_rbGrid.getrb(), switched ? gridcode::NewAgent : gridcode::Agent);
    m_pAgent = nullptr;
    if (!name.empty()) {
        m_pAgent = LookUpAgent(name);
        if (!m_pAgent) {
            const std::string text =
                "WARNING: Agent " + name + " is unavailable.  Loading without agent support.";
            PrintMessage(text.c_str(), true, false, true);
        }
    }
    if (!switched) return; // the stored link stays; nothing is read from the source
    if (!m_pAgent) {
        m_rbGrid.del(gridcode::Agent);
        m_rbGrid.del(gridcode::NewAgent);
        m_rblLink.empty();
        return;
    }
    QRbl link;
    QRbl columns(m_rblColumns);
    std::string none1, none2, none3;
    if (m_pAgent->NewDocument(this, &link, &columns, &none1, &none2, &none3)) {
        m_rbGrid.del(gridcode::NewAgent);
        m_rbGrid.set(QRb(name), gridcode::Agent);
        m_rblLink.attach(&link);
        m_rblColumns.attach(&columns);
    } else {
        PrintError(
            ("Agent " + name + " refused document.  Loading without agent support.").c_str());
        m_rbGrid.del(gridcode::NewAgent);
        m_pAgent = nullptr;
    }
    m_cache.bColumnsValid = false;
}

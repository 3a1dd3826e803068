// The idle jobs: each call of OnIdle does at most one deferred job, in a fixed priority order
// (agents, the script to run, queued peer scripts, the deferred shell command, the workspace,
// the package start file, the framework's own idle work, the held start-up command, the window
// menu, the end of start-up, one slice of idle deletion, the automation Timer), and answers
// whether it wants to be called again before the loop waits for input.
#include "app/CqVanduApp.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "core/services/trackers.h"
#include "core/values/QRbl.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/document.h"
#include "platform/fw/view.h"
#include "script/objects/object_model.h"

#include <algorithm>

namespace {

// The most elements of one queued list freed in one idle call.
constexpr int kIdleDeleteSlice = 1024;

} // namespace

bool CqVanduApp::OnIdle(long count) {
    CqVanduState guard(CqVanduState::esOnIdle);
    return RunIdleJob(count);
}

bool CqVanduApp::RunIdleJob(long count) {
    CqVanduMainFrame* frame = GetMainFrame();
    // 1. The agents' Initialize, once.
    if (!m_bAgentsInitialized) {
        m_bAgentsInitialized = true;
        for (const auto& agent : m_lstAgents)
            agent->Initialize();
        if (CView* view = GetActiveView()) view->setFocus();
        return true;
    }
    // A request from the shell comes first: scripts, and the documents they open, wait for it.
    if (ServeShellRequest()) return true;
    // 2. The script document the previous pass opened.
    if (m_pRunDocument) {
        CDocument* doc = std::exchange(m_pRunDocument, nullptr);
        if (m_runScriptDocument) m_runScriptDocument(doc, m_strRunFunction);
        m_strRunFunction.clear();
        return true;
    }
    m_strRunFunction.clear();
    // 3. The next queued peer script, opened hidden; the next pass runs it.
    if (!m_astrQueuedScripts.empty()) {
        const std::string path = m_astrQueuedScripts.front().path;
        m_astrQueuedScripts.erase(m_astrQueuedScripts.begin());
        ShowMessage("Loading " + path + ".", true, false, false, false);
        CqVanduDocManager* mgr = GetDocManager();
        if (mgr) mgr->m_bOpenHidden = true;
        m_pRunDocument = m_pDocManager ? m_pDocManager->OpenDocumentFile(path) : nullptr;
        if (mgr) mgr->ResetRequest();
        return true;
    }
    // 4. The shell command start-up deferred.
    if (m_cmdInfo.m_bDeferred) {
        m_cmdInfo.m_bDeferred = false;
        CqVanduState job(CqVanduState::esIdleJob);
        ProcessShellCommand(m_cmdInfo);
        return true;
    }
    // 5. The saved workspace.
    if (m_bRestoreWorkspace) {
        CqLoadingTracker loading;
        CqVanduState job(CqVanduState::esIdleJob);
        if (frame) frame->RestoreWorkspace();
        if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
        m_bRestoreWorkspace = false;
        return true;
    }
    // 6. The start file of an unpacked package.
    if (!m_strPackageStartFile.empty()) {
        const std::string path = std::exchange(m_strPackageStartFile, {});
        OpenDocumentFile(path);
        if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
        return true;
    }
    // 7. The framework's own idle work.
    if (COXSkinnedApp::OnIdle(count)) return true;
    // 8. The command held back during start-up; the pass goes on.
    if (m_nStartupCommand != 0) {
        const unsigned id = std::exchange(m_nStartupCommand, 0u);
        if (frame) frame->OnCommand(id);
    }
    // 9. The window menu and every document's views.
    if (m_bRefreshWindowMenu) {
        m_bRefreshWindowMenu = false;
        if (frame) {
            frame->OnMDIRefreshMenu();
            frame->UpdateAllDocumentViews();
        }
        return true;
    }
    // 10. The end of start-up.
    if (CqVanduState::IsSet(CqVanduState::esStartup)) {
        if (frame) frame->PostSetMessageString(IDS_IDLE_MESSAGE);
        CqVanduState::EndStartup();
        return true;
    }
    // 11. One slice of the idle deletion queue.
    if (!m_lstIdleDelete.empty()) {
        FreeIdleDeleteHead();
        return true;
    }
    // 12. The automation Timer event (only while the interval is not 0).
    if (m_bFireTimer) {
        m_bFireTimer = false;
        FireXAppTimer();
        return true;
    }
    EndIdlePass();
    return false;
}

void CqVanduApp::FreeIdleDeleteHead() {
    std::unique_ptr<CObject> head = std::move(m_lstIdleDelete.front());
    m_lstIdleDelete.pop_front();
    auto* list = dynamic_cast<QRbl*>(head.get());
    if (list && list->count() > kIdleDeleteSlice) {
        list->top();
        for (int i = 0; i < kIdleDeleteSlice; ++i)
            list->del();
        m_lstIdleDelete.push_back(std::move(head));
    }
}

void CqVanduApp::EndIdlePass() {
    if (m_bWaitCursorShown) {
        while (m_nWaitCursorCount > 0)
            COXSkinnedApp::DoWaitCursor(-1);
        m_bWaitCursorShown = false;
    }
    ++m_nIdlePass;
    m_bCancelNextMessageBox = false;
}

void CqVanduApp::QueuePeerScript(const std::string& path, const CDocument* owner) {
    m_astrQueuedScripts.push_back({path, owner});
}

void CqVanduApp::ClearPendingJobs(const CDocument* closing) {
    // Only the closing document's jobs go: other documents' queued scripts, a run another
    // document asked for and the held start-up command stay due.
    std::erase_if(m_astrQueuedScripts,
                  [closing](const QueuedScript& q) { return q.owner == closing; });
    if (m_pRunDocument == closing) {
        m_pRunDocument = nullptr;
        m_strRunFunction.clear();
    }
}

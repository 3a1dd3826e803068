// The agent manager's wrappers around the host's callbacks and the agent folder.
#include "core/services/CqVanduAgentManager.h"

#include "core/services/CqVanduState.h"
#include "core/text/fn_paths.h"
#include "core/values/QRbl.h"
#include "platform/fw/archive.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

CqVanduAgentManager& CqVanduAgentManager::Instance() {
    static CqVanduAgentManager manager;
    return manager;
}

void CqVanduAgentManager::SetDefaultCmdTarget(CCmdTarget* target) {
    // A clear is never refused: a window that goes away after the main window must not stay
    // behind as the target.
    if (target != nullptr && AfxGetMainWnd() == nullptr) return;
    pDefaultCmdTarget = target;
}

void CqVanduAgentManager::Results(const char* text, bool status, bool box, bool results,
                                  bool error) const {
    // An automation member that failed reports the first error line to its caller.
    if (error && text != nullptr) fw::NoteFailure(text);
    if (pfnResults != nullptr) pfnResults(text, status, box, results, error);
}

void CqVanduAgentManager::Command(const char* line) const {
    if (pfnCommand != nullptr) pfnCommand(line);
}

CDocument* CqVanduAgentManager::NewDocument(CqVanduAgent* agent, const char* a, const char* b,
                                            const char* c) const {
    if (pfnNewDocument == nullptr) return nullptr;
    // A data file that is a pipe or a device would hold the agent's open until someone writes
    // to it.
    if (a != nullptr && *a != '\0')
        if (const std::string why = NotARegularFile(a); !why.empty()) {
            Results(why.c_str(), true, false, true, true);
            return nullptr;
        }
    CqVanduState state(CqVanduState::esAgentNewDocument);
    return pfnNewDocument(agent, a, b, c);
}

bool CqVanduAgentManager::GetDocumentData(CDocument* doc, CqVanduAgent** agent, QRbl** link,
                                          QRbl** columns, QRbl** rows) const {
    if (pfnGetDocumentData == nullptr) return false;
    return pfnGetDocumentData(doc, agent, link, columns, rows);
}

CDocument* CqVanduAgentManager::GetActiveDocument() const {
    return pfnGetActiveDocument != nullptr ? pfnGetActiveDocument() : nullptr;
}

CqVanduCug* CqVanduAgentManager::GetGridCtrl(CDocument* doc) const {
    return pfnGetGridCtrl != nullptr ? pfnGetGridCtrl(doc) : nullptr;
}

void CqVanduAgentManager::IdleDelete(std::unique_ptr<QRbl> list) const {
    if (!list) return;
    if (pfnIdleDelete != nullptr) pfnIdleDelete(list.release());
    // Without a host the unique_ptr frees the list here.
}

std::string CqVanduAgentManager::AgentZubPathOf(const std::string& programFolder) {
    std::string path = programFolder;
    fnslashadd(&path);
    return path + "Agent/";
}

std::string CqVanduAgentManager::GetAgentZubPath() {
    return AgentZubPathOf(fngetpbe(qfnGetAppPath(), fnFolder));
}

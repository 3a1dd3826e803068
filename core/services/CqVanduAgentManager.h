// The agent manager: the one table of host callbacks through which agents and the shared library
// reach the application (message service, script recording, documents and their lists, grid
// controls, idle deletion), and the default command target that a focused window takes. The
// host fills the slots at start-up before any agent loads and empties Results, Command and
// IdleDelete at exit. Every wrapper checks its slot and gives a neutral result while it is
// empty, so agents and the library also work without a host. UI thread only.
#pragma once

#include "platform/export.h"

#include <memory>
#include <string>

class CCmdTarget;
class CDocument;
class CqVanduAgent;
class CqVanduCug;
class QRbl;

class KV_EXPORT CqVanduAgentManager {
public:
    using ResultsFn = void (*)(const char* text, bool status, bool box, bool results, bool error);
    using CommandFn = void (*)(const char* line);
    using NewDocumentFn = CDocument* (*)(CqVanduAgent* agent, const char* a, const char* b,
                                         const char* c);
    using GetDocumentDataFn = bool (*)(CDocument* doc, CqVanduAgent** agent, QRbl** link,
                                       QRbl** columns, QRbl** rows);
    using GetActiveDocumentFn = CDocument* (*)();
    using GetGridCtrlFn = CqVanduCug* (*)(CDocument* doc);
    using IdleDeleteFn = void (*)(QRbl* list); // the host takes ownership of the list

    CqVanduAgentManager() = default;
    virtual ~CqVanduAgentManager() = default;
    CqVanduAgentManager(const CqVanduAgentManager&) = delete;
    CqVanduAgentManager& operator=(const CqVanduAgentManager&) = delete;

    // The process-wide manager of the shared library.
    static CqVanduAgentManager& Instance();

    void Results(const char* text, bool status, bool box, bool results, bool error) const;
    void Command(const char* line) const;
    // Calls the host with esAgentNewDocument set for the span of the call; null without a host.
    CDocument* NewDocument(CqVanduAgent* agent, const char* a, const char* b, const char* c) const;
    // Pointers to the document's own lists, valid only while the document lives.
    bool GetDocumentData(CDocument* doc, CqVanduAgent** agent, QRbl** link, QRbl** columns,
                         QRbl** rows) const;
    CDocument* GetActiveDocument() const;
    CqVanduCug* GetGridCtrl(CDocument* doc) const;
    // Hands a list the caller no longer needs to the host's idle deletion queue; without a host
    // the list is freed at once.
    void IdleDelete(std::unique_ptr<QRbl> list) const;

    // A window makes itself the target of edit commands while it has the focus or exists. The
    // main window routes those commands, so a target is stored only while there is one; null
    // clears whatever target is set, main window or not (the host at exit).
    void SetDefaultCmdTarget(CCmdTarget* target);
    // A window that loses the focus or goes away gives the target back: cleared only when the
    // window is the current target, so it never removes another window's target.
    void ReleaseDefaultCmdTarget(CCmdTarget* window) {
        if (pDefaultCmdTarget == window) pDefaultCmdTarget = nullptr;
    }
    CCmdTarget* GetDefaultCmdTarget() const { return pDefaultCmdTarget; }

    // The agent folder: the running program's folder followed by "Agent/".
    static std::string GetAgentZubPath();
    // The agent folder for a program folder given with or without its trailing separator.
    static std::string AgentZubPathOf(const std::string& programFolder);

    CCmdTarget* pDefaultCmdTarget = nullptr;
    ResultsFn pfnResults = nullptr;
    CommandFn pfnCommand = nullptr;
    NewDocumentFn pfnNewDocument = nullptr;
    GetDocumentDataFn pfnGetDocumentData = nullptr;
    GetActiveDocumentFn pfnGetActiveDocument = nullptr;
    GetGridCtrlFn pfnGetGridCtrl = nullptr;
    IdleDeleteFn pfnIdleDelete = nullptr;
};

// CqVanduDocManager and CqVanduDocTemplate: every document of the program is created or opened
// through them. Beyond the framework's manager they add the pending request (a parameter block a
// caller fills before asking for a document: type, title, run and hidden flags, the agent data of
// a new grid), the choice of a template by type name or extension, package files, data files
// opened through agents, the program's file-dialog filters and templates that create documents
// hidden. Callers: the application's file commands and shell command, the agent manager's
// NewDocument service, scripts and documents. UI thread only; the request is one shared record.
#pragma once

#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"

#include <functional>
#include <memory>
#include <string>

class CqVanduAgent;
class QRb;

// A document that binds to the agent of the pending request when it is created (grid documents).
class CqVanduAgentDocument {
public:
    virtual ~CqVanduAgentDocument() = default;
    // False: the document is not kept.
    virtual bool AttachAgent() = 0;
};

class CqVanduDocManager : public CDocManager {
public:
    CqVanduDocManager();
    ~CqVanduDocManager() override;

    CDocument* OpenDocumentFile(const std::string& path) override;
    bool DoPromptFileName(std::string& path, unsigned titleId, bool open,
                          CDocTemplate* tmpl) override;
    bool OnDDECommand(const std::string& command) override;
    void OnFileNew() override;

    CDocTemplate* FindTemplate(const std::string& path, int* confidence = nullptr);
    CqVanduAgent* GetPendingAgent() const;
    // Opens the file with the template of that extension; `tried` (when given) is set to the
    // template that read the file, also when it failed.
    CDocument* OpenDocumentByExtension(const std::string& path, const std::string& ext,
                                       CDocTemplate** tried = nullptr);
    void OpenPackage(const std::string& path);
    void ResetRequest();

    // The pending request.
    CDocument* m_pLastDocument = nullptr;
    bool m_bRunAfterOpen = false;
    bool m_bOpenHidden = false;
    std::string m_strDocType;
    std::string m_strDocTitle;
    std::string m_strAgentText1, m_strAgentText2, m_strAgentText3;
    QRb* m_prbLink = nullptr;
    QRb* m_prbTable = nullptr;
    QRb* m_prbGrid = nullptr;
    // The user cancelled the question of the agent (Choose Table) that was to make the document:
    // an open that ends so is no failure.
    bool m_bNewDocumentCancelled = false;

    // Shows the package dialog for a path (the package module installs it).
    std::function<void(const std::string& path)> m_openPackageDialog;

private:
    // The agent that claims a file no template opens (one candidate only).
    CqVanduAgent* ChooseAgentForFile(const std::string& path) const;
    CDocument* OpenThroughAgent(const std::string& path, CqVanduAgent* agent);
    void TakeDialogChoice(const std::string& description, const std::string& pattern,
                          const std::string& fileName);

    // The grid property list of an agent chosen in the file dialog (lives with the manager).
    std::unique_ptr<QRb> m_dialogAgentGrid;
    // The grid property list of an agent open that came without one.
    std::unique_ptr<QRb> m_agentGrid;
};

class CqVanduDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;

    Confidence MatchDocType(const std::string& path, CDocument*& match) override;
    CDocument* CreateNewDocument() override;
    CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) override;
};

// The path as the manager prepares it: a surrounding pair of quotes removed, made a full path,
// a desktop shortcut resolved to its target.
std::string PrepareDocumentPath(const std::string& path);

// Agent loading: the agent manager's slots are filled, the *.zub files of the agent folder are
// checked by their metadata (read without running any of their code), the acceptable ones are
// loaded, the class registry is checked after every load attempt, and one object is made of
// every agent class the loaded libraries registered, the most recently loaded library first.
// Libraries stay loaded until the process ends; their objects are deleted at exit.
#include "app/CqVanduApp.h"

#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/text/file_list.h"
#include "platform/fw/message_box.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"

#include <QJsonValue>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>

namespace {

// The classes the program relies on; an agent that makes one of them unfindable broke the
// registry (the script-edit dialog makes its editor by the last name).
const char* const kRequiredClasses[] = {"COXWorkspaceState", "QRb", "CqVanduScriptEditCtrlEx"};

std::string jsonText(const QJsonObject& meta, const char* key) {
    const QJsonValue v = meta.value(QLatin1String(key));
    if (v.isString()) return v.toString().toStdString();
    if (v.isDouble()) return QString::number(v.toDouble()).toStdString();
    return {};
}

// The classes a library registered. The dynamic loader may name the library by another
// spelling of its path than the one it was loaded by, so paths are compared canonically.
std::vector<const CRuntimeClass*> ClassesOfModule(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    for (const std::string& m : runtime_classes::modules())
        if (std::filesystem::weakly_canonical(m, ec) == wanted) return runtime_classes::ofModule(m);
    return {};
}

} // namespace

std::string HostAgentAbiTag() {
    return "agent-api-1 qt" + std::to_string(QT_VERSION_MAJOR);
}

bool AgentVersionInfoFromMetaData(const QJsonObject& meta, AgentVersionInfo& out) {
    out = AgentVersionInfo{};
    if (meta.isEmpty()) return false;
    out.agentApiVersion = jsonText(meta, "AgentApiVersion");
    out.fileVersion = jsonText(meta, "FileVersion");
    out.legalCopyright = jsonText(meta, "LegalCopyright");
    out.webPage = jsonText(meta, "WebPage");
    out.abiTag = jsonText(meta, "Abi");
    out.debug = meta.value(QLatin1String("Debug")).toBool(false);
    return true;
}

std::vector<std::string> AgentRefusalMessages(const std::string& file, const AgentVersionInfo& v) {
    std::vector<std::string> messages;
    // The leading integer decides, as atoi reads it: "1", "1.0" and "1.5" are version 1.
    if (std::atoi(v.agentApiVersion.c_str()) != 1) {
        const std::string shown = v.agentApiVersion.empty() ? "<unknown>" : v.agentApiVersion;
        messages.push_back("Incompatible Agent API version.\n" + file + " is version " + shown +
                           ".\nThe current Agent API version is 1.0.");
    }
    // A debug build as such is no reason to refuse an agent here; a build for another flavour
    // (agent API or Qt major version) cannot share the program's objects and is refused. The
    // message keeps the program's long-standing wording, with the two flavours in it.
    if (v.abiTag != HostAgentAbiTag()) {
        const std::string shown = v.abiTag.empty() ? "<unknown>" : v.abiTag;
        messages.push_back("Incompatible debug CRT usage.\n" + file + " is a " + shown +
                           " version.\nVandu is currently running in " + HostAgentAbiTag() +
                           " mode.");
    }
    return messages;
}

bool CqVanduApp::GetAgentVersionInfo(const std::string& path, AgentVersionInfo& out) {
    return AgentVersionInfoFromMetaData(fw::PluginModule(path).MetaData(), out);
}

void CqVanduApp::LoadAgents() {
    CqVanduAgentManager* mgr = CqVanduAgent::GetManager();
    mgr->pfnResults = HostResults;
    mgr->pfnCommand = HostCommand;
    mgr->pfnNewDocument = HostNewDocument;
    mgr->pfnGetActiveDocument = HostGetActiveDocument;
    mgr->pfnGetDocumentData = HostGetDocumentData;
    mgr->pfnGetGridCtrl = HostGetGridCtrl;
    mgr->pfnIdleDelete = HostIdleDelete;

    const std::string folder =
        m_strAgentFolder.empty() ? CqVanduAgentManager::GetAgentZubPath() : m_strAgentFolder;
    // Code is loaded from the folder beside the program only: when the program's own path is
    // unknown the folder would be relative, found in whatever the current directory is.
    if (folder.empty() || folder.front() != '/') return;
    UFileNameList files(uGetFileNames(folder.c_str(), "*.ZUB", uAttrReadOnly, 0));
    for (UGETFILENAMES* f = files.get(); f; f = f->next)
        LoadAgentFile(f->name);
    files.reset();
    CollectAgents();
}

void CqVanduApp::LoadAgentFile(const std::string& path) {
    AgentVersionInfo info;
    if (!GetAgentVersionInfo(path, info)) {
        AfxMessageBox("Cannot load " + path +
                      ".\nThe file may be locked, corrupted, or is missing the required "
                      "resource:\n\n\tVERSIONINFO: \"StringFileInfo\\040904b0\\AgentApiVersion\""
                      "\n\nThe agent will not be loaded.");
        return;
    }
    const std::vector<std::string> refusals = AgentRefusalMessages(path, info);
    for (const std::string& m : refusals)
        AfxMessageBox(m);
    if (refusals.empty()) {
        auto module = std::make_unique<fw::PluginModule>(path);
        if (module->Load())
            m_agentModules.push_back(std::move(module));
        else
            AfxMessageBox("ERROR: Failed to load " + path + ".");
    }
    if (!ClassRegistryIntact()) {
        AfxMessageBox("FATAL ERROR: " + path +
                      " corrupted the class list.\nPlease remove the agent and reload Kelvo.");
        if (m_onFatalError) m_onFatalError();
    }
}

bool CqVanduApp::ClassRegistryIntact() const {
    for (const char* name : kRequiredClasses)
        if (!CRuntimeClass::FromName(name)) return false;
    return true;
}

void CqVanduApp::CollectAgents() {
    const CRuntimeClass* base = RUNTIME_CLASS(CqVanduAgent);
    // The program itself registers no agent class; the libraries follow, newest first.
    for (auto it = m_agentModules.rbegin(); it != m_agentModules.rend(); ++it) {
        fw::PluginModule* module = it->get();
        for (const CRuntimeClass* cls : ClassesOfModule(module->Path())) {
            if (cls == base || !cls->IsDerivedFrom(base)) continue;
            std::unique_ptr<CObject> object(cls->CreateObject());
            auto* agent = dynamic_cast<CqVanduAgent*>(object.get());
            if (!agent) continue;
            object.release();
            agent->hAgentModule = module;
            m_lstAgents.emplace_back(agent);
        }
    }
}

CqVanduAgent* CqVanduApp::FindAgent(const std::string& name, bool byGetName) const {
    CqVanduAgent* found = nullptr;
    for (const auto& agent : m_lstAgents)
        if (name == agent->GetRuntimeClass()->m_lpszClassName ||
            (byGetName && name == agent->GetName()))
            found = agent.get();
    return found;
}

void CqVanduApp::DeleteAgents() {
    for (auto& agent : m_lstAgents)
        agent.reset();
    m_lstAgents.clear();
    CqVanduAgentManager* mgr = CqVanduAgent::GetManager();
    mgr->pfnResults = nullptr;
    mgr->pfnCommand = nullptr;
    mgr->pfnIdleDelete = nullptr;
}

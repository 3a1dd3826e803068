// The base behaviour of agents and their support folder.
#include "core/services/CqVanduAgent.h"

#include "core/values/QRbl.h"
#include "platform/fw/message_box.h"

#include <string_view>

KV_IMPLEMENT_DYNAMIC(CqVanduAgent, CCmdTarget)

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Removes every occurrence of the marker (compared ignoring ASCII case).
std::string removeIgnoringCase(std::string text, std::string_view marker) {
    for (size_t i = 0; i + marker.size() <= text.size();) {
        bool match = true;
        for (size_t k = 0; k < marker.size() && match; ++k)
            match = upperAscii(text[i + k]) == upperAscii(marker[k]);
        if (match)
            text.erase(i, marker.size());
        else
            ++i;
    }
    return text;
}

} // namespace

CqVanduAgent::~CqVanduAgent() = default;

CqVanduAgentManager* CqVanduAgent::GetManager() {
    return &CqVanduAgentManager::Instance();
}

std::string CqVanduAgent::SupportPathOf(const std::string& agentFolder, const std::string& name) {
    std::string path = removeIgnoringCase(agentFolder + name + "/", "/_VANDURELEASE");
    return removeIgnoringCase(std::move(path), "\\_VANDURELEASE");
}

std::string CqVanduAgent::GetSupportPath() {
    return SupportPathOf(CqVanduAgentManager::GetAgentZubPath(), GetName());
}

std::string CqVanduAgent::GetName() {
    return GetRuntimeClass()->m_lpszClassName;
}

std::string CqVanduAgent::GetDescription() {
    return {};
}

void CqVanduAgent::GetPropDesc(const CqVanduPropDesc** link, const CqVanduPropDesc** table) {
    if (link != nullptr) *link = nullptr;
    if (table != nullptr) *table = nullptr;
}

std::string CqVanduAgent::GetFileFilter() {
    return {};
}

bool CqVanduAgent::OnFileLinkProperties(const char* file, const char*, bool*) {
    const std::string text = std::string(file != nullptr ? file : "") + "\n\nSupported by " +
                             GetName() + " - " + GetDescription() + " agent.";
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return true;
}

bool CqVanduAgent::DataLoad(CDocument*, QRbl*, QRbl*, QRbl*) {
    return false;
}

bool CqVanduAgent::OnModifyColumns(CDocument*, const QRbl&, const QRbl&) {
    return true;
}

bool CqVanduAgent::ApplyColumnsToLink(QRbl*, const QRbl&) {
    return true;
}

QRb CqVanduAgent::Automation(const char*, const QRb&, const QRb&) {
    return QRb();
}

QWidget* CqVanduAgent::CreateDataWindow(QWidget*, unsigned) {
    return nullptr;
}

bool CqVanduAgent::OnDataLinkProperties(QRbl*, QRbl*, QRbl*) {
    return false;
}

void CqVanduAgent::Initialize() {}

// New Grid, Open Data and Open Data with Properties: New Grid asks for the grid properties (and
// the agent) first; a data file chosen in the agents' file dialog is opened into a new grid by
// the agent its filter or extension names (a choice dialog when several agents claim the
// extension). The agent choice dialog CqVanduAgentPickDlg lives here too. The application's
// command map calls these; the agent file browser uses ResolveShortcut.
#include "app/CqVanduAgentPickDlg.h"
#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/shell/CqVanduFileDialog.h"
#include "core/values/value_codes.h"
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"
#include "grid/grid_lists.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/document.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string extensionOf(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

// A shortcut (a desktop link file, or a symbolic link) is followed to its target; one that
// cannot be followed leaves the path as it was.
// How many links a path is followed through: a longer chain, or links that point at each other,
// end at the link reached then.
constexpr int kMostLinksFollowed = 8;

void followLink(std::string* path) {
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        if (upper(extensionOf(*path)) == ".DESKTOP") {
            desktop::DesktopShortcut link;
            if (!desktop::ReadDesktopShortcut(*path, link) || link.target.empty()) return;
            *path = link.target;
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::is_symlink(*path, ec)) return;
        // canonical() follows every symbolic link of the chain; the end may be a desktop link.
        const std::filesystem::path target = std::filesystem::canonical(*path, ec);
        if (ec) return;
        *path = target.string();
    }
}

// Why a path a link led to cannot be opened at all, or empty when it names a file.
std::string missingOrFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "Could not open " + path + ": it does not exist.";
    if (std::filesystem::is_directory(status))
        return "Could not open " + path + ": it is a folder.";
    return {};
}

} // namespace

// ---- The agent choice dialog -------------------------------------------------------------

CqVanduAgentPickDlg::CqVanduAgentPickDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose Agent"));
    auto* layout = new QVBoxLayout(this);
    m_lbAgents = new QListWidget(this);
    m_lbAgents->setObjectName(QStringLiteral("c1254"));
    layout->addWidget(m_lbAgents);
    m_note = new QLabel(QStringLiteral("Note: Agent will change with the next File Open."), this);
    m_note->setObjectName(QStringLiteral("c1271"));
    layout->addWidget(m_note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_lbAgents, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

void CqVanduAgentPickDlg::OnInitDialog() {
    m_lbAgents->clear();
    m_shown.clear();
    bool offerNone = false;
    int preselect = 0;
    if (m_aAgents.empty()) {
        if (CqVanduApp* app = theApp())
            for (const auto& a : app->Agents())
                m_aAgents.push_back(a.get());
        offerNone = true;
        preselect = static_cast<int>(m_aAgents.size());
    }
    for (size_t i = 0; i < m_aAgents.size(); ++i) {
        CqVanduAgent* a = m_aAgents[i];
        m_lbAgents->addItem(QString::fromStdString(a->GetName() + " - " + a->GetDescription()));
        m_shown.push_back(a);
        if (a == m_pAgent) preselect = static_cast<int>(i);
    }
    if (offerNone) {
        m_lbAgents->addItem(QStringLiteral("<No Agent>"));
        m_shown.push_back(nullptr);
    }
    m_lbAgents->setCurrentRow(preselect);
    m_note->setVisible(!m_bHideNote);
}

bool CqVanduAgentPickDlg::OnOK() {
    const int row = m_lbAgents->currentRow();
    if (row < 0 || row >= static_cast<int>(m_shown.size())) return false;
    m_pAgent = m_shown[static_cast<size_t>(row)];
    accept();
    return true;
}

int CqVanduAgentPickDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// ---- New Grid and Open Data ---------------------------------------------------------------

void CqVanduApp::MapDataCommands() {
    MapCommand(ID_NEW_GRID, &CqVanduApp::OnNewGrid);
    MapCommand(ID_OPEN_DATA, &CqVanduApp::OnOpenData);
    MapCommand(ID_OPEN_DATA_PROPERTIES, &CqVanduApp::OnOpenDataWithProperties);
}

// The agent chosen in the dialog (its "New agent") becomes the new grid's agent.
void CqVanduApp::OnNewGrid() {
    CqVanduGridDocPropertiesDlg dialog(nullptr);
    dialog.m_bNewGrid = true;
    if (dialog.DoModal() == QDialog::Accepted) {
        QRb properties = dialog.m_rbProperties;
        const std::string agent = gridlists::CodeText(properties.getrb(), gridcode::NewAgent);
        properties.del(gridcode::NewAgent);
        if (!agent.empty()) properties.set(QRb(agent), gridcode::Agent);
        NewGridDocument(properties, nullptr, nullptr, nullptr);
    }
    if (CqVanduDocManager* mgr = GetDocManager()) mgr->ResetRequest();
}

void CqVanduApp::OnOpenData() {
    CqVanduState through(CqVanduState::esOpenThroughAgent);
    OpenData(false);
}

void CqVanduApp::OnOpenDataWithProperties() {
    OpenData(true);
}

CqVanduAgent* CqVanduApp::ResolveShortcut(std::string* path) {
    followLink(path);
    const std::string ext = upper(extensionOf(*path));
    std::vector<CqVanduAgent*> candidates;
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    for (const auto& agent : app->Agents()) {
        for (const auto& [desc, pattern] : fw::SplitFileFilter(agent->GetFileFilter())) {
            if (desc.empty()) break;
            if (pattern.empty()) return nullptr; // a filter without a pattern ends the search
            const std::string p = upper(pattern);
            const size_t dot = p.rfind('.');
            if (dot != std::string::npos && p.substr(dot) == ext) candidates.push_back(agent.get());
        }
    }
    if (candidates.empty()) return nullptr;
    if (candidates.size() == 1) return candidates.front();
    CqVanduAgentPickDlg dlg(nullptr);
    dlg.m_aAgents = candidates;
    if (dlg.exec() != QDialog::Accepted) return nullptr;
    return dlg.m_pAgent;
}

void CqVanduApp::OpenData(bool properties) {
    std::vector<std::string> extensions;
    std::vector<std::string> classes;
    const std::string filter =
        "All files (*.*)|*.*|" + BuildFileFilter(false, true, &extensions, &classes);
    CqVanduAgentFileDialog dlg(true, nullptr, nullptr, OFN_HIDEREADONLY, filter.c_str());
    if (dlg.DoModal() != IDOK) return;
    std::string path = dlg.GetPathName();
    std::string ext;
    std::string agentClass;
    const unsigned index = dlg.GetOFN().nFilterIndex;
    if (index >= 2 && index - 2 < classes.size()) {
        ext = extensions[index - 2];
        agentClass = classes[index - 2];
    }
    CqVanduAgent* agent = agentClass.empty() ? ResolveShortcut(&path) : FindAgent(agentClass, true);
    if (!agent) {
        CqVanduDocManager* mgr = GetDocManager();
        if (const std::string why = missingOrFolder(path); !why.empty()) {
            PrintError(why.c_str());
        } else if (mgr && mgr->FindTemplate(path)) {
            PrintError(("Please use 'Open' rather than 'Open Data' to open " + path + ".").c_str());
        } else {
            PrintError(("Could not open " + path +
                        ".  Please select the File Type when opening a \"" + extensionOf(path) +
                        "\" file.")
                           .c_str());
            PrintMessage("Desktop - Binary (*.bin) may be used to open any file into a "
                         "hexidecimal editor.",
                         true, false, true);
        }
        return;
    }
    if (properties && !agent->OnFileLinkProperties(path.c_str(), ext.c_str(), nullptr)) return;
    CDocument* doc =
        CqVanduAgentManager::Instance().NewDocument(agent, path.c_str(), nullptr, nullptr);
    if (properties && doc) doc->SetModifiedFlag(true);
}

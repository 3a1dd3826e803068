// The About box's texts and window, and the application's About command.
#include "app/CqVanduAboutDlg.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "app/program_icon.h"
#include "app/program_version.h"
#include "core/services/CqVanduAgent.h"
#include "platform/fw/message_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>
#include <cstring>

namespace {

constexpr const char* kAgentApiVersion = "1.0";
constexpr const char* kLegalNotice = "Copyright (c) Quorvantis. All rights reserved.";

// The build date as YYYY-MM-DD, from the compiler's "Mmm dd yyyy".
std::string buildDate() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* date = __DATE__;
    int month = 1;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, months[i], 3) == 0) month = i + 1;
    const int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
    char out[32];
    std::snprintf(out, sizeof out, "%.4s-%02d-%02d", date + 7, month, day);
    return out;
}

// The agent's library and the version values of its metadata (empty when it has none).
std::string libraryOf(CqVanduAgent& agent) {
    return agent.hAgentModule ? agent.hAgentModule->Path() : std::string();
}

AgentVersionInfo versionOf(CqVanduAgent& agent) {
    AgentVersionInfo info;
    const std::string library = libraryOf(agent);
    if (!library.empty()) CqVanduApp::GetAgentVersionInfo(library, info);
    return info;
}

} // namespace

AboutSystemInfo CurrentSystemInfo() {
    AboutSystemInfo info;
    QString type = QSysInfo::kernelType();
    if (!type.isEmpty()) type[0] = type[0].toUpper();
    info.kernelType = type.toStdString();
    info.kernelVersion = QSysInfo::kernelVersion().toStdString();
    info.productName = QSysInfo::prettyProductName().toStdString();
    return info;
}

void CqVanduAboutModel::Init(const std::vector<std::unique_ptr<CqVanduAgent>>& agents,
                             const AboutSystemInfo& system) {
    m_strCaption = "About Data Kelvo";
    m_strVersion = std::string("Data Kelvo Version ") + kProgramVersionText + " (" + buildDate() +
                   ")" + " using Agent API version " + kAgentApiVersion + ".";
    m_strLegalNotice = kLegalNotice;
    m_strSystem = "Running on " + system.kernelType + " " + system.kernelVersion + " (" +
                  system.productName + ").";
    m_lines.clear();
    for (const auto& agent : agents)
        m_lines.push_back({AgentLineText(*agent), agent.get()});
}

std::string CqVanduAboutModel::AgentLineText(CqVanduAgent& agent) {
    std::string line = agent.GetName() + " - " + agent.GetDescription();
    const std::string legal = versionOf(agent).legalCopyright;
    if (!legal.empty()) line += " - " + legal;
    return line + ".";
}

std::string CqVanduAboutModel::AgentInfoText(CqVanduAgent& agent) {
    const AgentVersionInfo v = versionOf(agent);
    std::string fileVersion = v.fileVersion;
    if (v.debug) fileVersion += " (DEBUG)";
    return agent.GetName() + " - " + agent.GetDescription() + " Agent.\n\nVersion:\t" +
           fileVersion + "\nFile:\t" + libraryOf(agent) + "\nSupport:\t" + agent.GetSupportPath() +
           "\nClass:\t" + agent.GetRuntimeClass()->m_lpszClassName + "\nApi:\t" +
           v.agentApiVersion + "\n\n" + v.legalCopyright + "\n" + v.webPage;
}

// ---- The window ---------------------------------------------------------------------------

CqVanduAboutDlg::CqVanduAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    auto* icon = new QLabel;
    QIcon programIcon = KelvoProgramIcon(false);
    if (programIcon.isNull()) programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(programIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    m_lblVersion = new QLabel;
    m_lblVersion->setObjectName(QStringLiteral("1260"));
    m_lblSystem = new QLabel;
    m_lblSystem->setObjectName(QStringLiteral("1263"));
    m_lblLegal = new QLabel;
    m_lblLegal->setObjectName(QStringLiteral("1264"));
    m_lblLegal->setWordWrap(true);
    m_lbAgents = new QListWidget;
    m_lbAgents->setObjectName(QStringLiteral("1262"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_lblVersion);
    texts->addWidget(m_lblSystem);
    texts->addWidget(m_lblLegal);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Agents:")));
    layout->addWidget(m_lbAgents, 1);
    layout->addLayout(buttons);
    resize(560, 340);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_lbAgents, &QListWidget::itemDoubleClicked, this, [this] { OnAgentInfo(); });
}

void CqVanduAboutDlg::OnInitDialog() {
    static const std::vector<std::unique_ptr<CqVanduAgent>> none;
    CqVanduApp* app = theApp();
    m_model.Init(app ? app->Agents() : none, CurrentSystemInfo());
    setWindowTitle(QString::fromStdString(m_model.m_strCaption));
    m_lblVersion->setText(QString::fromStdString(m_model.m_strVersion));
    m_lblSystem->setText(QString::fromStdString(m_model.m_strSystem));
    m_lblLegal->setText(QString::fromStdString(m_model.m_strLegalNotice));
    m_lbAgents->clear();
    for (const auto& line : m_model.m_lines)
        m_lbAgents->addItem(QString::fromStdString(line.text));
}

int CqVanduAboutDlg::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CqVanduAboutDlg::OnAgentInfo() {
    const int row = m_lbAgents->currentRow();
    if (row < 0 || size_t(row) >= m_model.m_lines.size()) return;
    AfxMessageBox(CqVanduAboutModel::AgentInfoText(*m_model.m_lines[size_t(row)].agent),
                  MB_ICONINFORMATION);
}

void CqVanduApp::OnAppAbout() {
    CqVanduAboutDlg dialog(GetMainFrame());
    dialog.DoModal();
}

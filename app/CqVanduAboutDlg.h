// The About box: the program's version, the system it runs on, its legal notice and one line per
// loaded agent; a double-click on an agent shows that agent's details. CqVanduAboutModel holds
// the texts (tests read them without a display), CqVanduAboutDlg shows them. Opened by the About
// command of the application. UI thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class CqVanduAgent;
class QListWidget;

// What the system reports of itself for the About box.
struct AboutSystemInfo {
    std::string kernelType;    // "Linux"
    std::string kernelVersion; // "6.1.0-18-amd64"
    std::string productName;   // "Debian GNU/Linux 12 (bookworm)"
};
AboutSystemInfo CurrentSystemInfo();

class CqVanduAboutModel {
public:
    struct AgentLine {
        std::string text;
        CqVanduAgent* agent;
    };

    void Init(const std::vector<std::unique_ptr<CqVanduAgent>>& agents,
              const AboutSystemInfo& system);

    std::string m_strCaption;
    std::string m_strVersion;
    std::string m_strSystem;
    std::string m_strLegalNotice;
    std::vector<AgentLine> m_lines;

    // The list line of an agent: name - description [- legal notice].
    static std::string AgentLineText(CqVanduAgent& agent);
    // The details of an agent as its double-click shows them.
    static std::string AgentInfoText(CqVanduAgent& agent);
};

class CqVanduAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduAboutDlg(QWidget* parent);
    // Fills the texts and the agent list (the framework's dialog initialisation).
    void OnInitDialog();
    int DoModal();
    // The double-click on an agent line: its details in an information box.
    void OnAgentInfo();
    const CqVanduAboutModel& Model() const { return m_model; }

private:
    CqVanduAboutModel m_model;
    class QLabel* m_lblVersion;
    class QLabel* m_lblSystem;
    class QLabel* m_lblLegal;
    QListWidget* m_lbAgents;
};

// CqVanduAgentPickDlg: "Choose Agent", the list of agents to pick from when several claim a data
// file (Open Data) or when a grid changes its agent (the grid properties dialog). The caller
// fills m_aAgents (empty: all agents and "<No Agent>") and m_pAgent (the one preselected), runs
// the dialog and reads m_pAgent (null for "<No Agent>").
#pragma once

#include <QDialog>

#include <vector>

class CqVanduAgent;
class QLabel;
class QListWidget;

class CqVanduAgentPickDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduAgentPickDlg(QWidget* parent);

    std::vector<CqVanduAgent*> m_aAgents;
    CqVanduAgent* m_pAgent = nullptr;
    bool m_bHideNote = false;

    void OnInitDialog();
    // False (the dialog stays) without a selected line.
    bool OnOK();
    int exec() override;
    QListWidget* list() const { return m_lbAgents; }

private:
    QListWidget* m_lbAgents;
    QLabel* m_note;
    std::vector<CqVanduAgent*> m_shown; // the agent of each line, null for "<No Agent>"
};

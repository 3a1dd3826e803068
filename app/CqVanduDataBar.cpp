// The Data bar: its tab container with the File page and the agents' data windows, and the page
// cycling that Tab and Shift+Tab in any page ask for.
#include "app/CqVanduDataBar.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/agent_file_browser.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/messages.h"
#include "platform/fw/doc_template.h"

#include <QKeyEvent>
#include <QVBoxLayout>

CqVanduDataBar::CqVanduDataBar(QWidget* parent, const QString& title, unsigned id,
                               const std::vector<CqVanduAgent*>* agents)
    : COXSizeControlBar(parent, id, title) {
    setObjectName(QStringLiteral("DataBar"));
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_wndAgentWindows = new COXTabViewContainer(ClientArea());
    m_wndAgentWindows->setTabPosition(QTabWidget::South);
    m_wndAgentWindows->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_wndAgentWindows);

    m_pFileTree = new CqVanduAgentFileTreeCtrl(m_wndAgentWindows);
    m_pFileTree->installEventFilter(this);
    m_wndAgentWindows->AddPage(m_pFileTree, QStringLiteral("File"));
    m_wndAgentWindows->setTabIcon(0, QIcon::fromTheme(QStringLiteral("folder")));

    std::vector<CqVanduAgent*> all;
    if (agents) {
        all = *agents;
    } else if (CqVanduApp* app = theApp()) {
        for (const auto& a : app->Agents())
            all.push_back(a.get());
    }
    m_pFileTree->agents = [all] { return all; };
    if (theApp())
        if (CDocManager* docs = CqVanduApp::GetDocManager())
            for (const CDocTemplate* t : docs->GetTemplates())
                m_pFileTree->templateFilters.emplace_back(t->GetDocString(CDocTemplate::filterName),
                                                          t->GetDocString(CDocTemplate::filterExt));
    int added = 0;
    for (CqVanduAgent* agent : all) {
        const std::string name = agent->GetName();
        QWidget* window = agent->CreateDataWindow(m_wndAgentWindows, unsigned(added + 1));
        if (!window) continue;
        window->installEventFilter(this);
        m_wndAgentWindows->AddPage(window, QString::fromStdString(name));
        ++added;
    }
    dprintf("\n%d agent windows added to m_wndAgentWindows.", added);
    m_wndAgentWindows->SetActivePageIndex(0);
    m_pFileTree->Populate();
}

CqVanduDataBar::~CqVanduDataBar() = default;

void CqVanduDataBar::CyclePage(int step) {
    const int count = m_wndAgentWindows->GetPageCount();
    if (count == 0) return;
    const int current = m_wndAgentWindows->currentIndex();
    m_wndAgentWindows->SetActivePageIndex((current + count + step) % count);
}

bool CqVanduDataBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            CyclePage(key->key() == Qt::Key_Backtab || key->modifiers() & Qt::ShiftModifier ? -1
                                                                                            : 1);
            return true;
        }
    }
    return COXSizeControlBar::eventFilter(watched, event);
}

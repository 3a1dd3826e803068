// The Data bar: the docking bar at the left of the main frame. Its tabs are the File page (the
// agent file browser) and one page per agent that makes a data window (the OLE DB agent's data
// source tree). Tab and Shift+Tab cycle the pages. The main frame creates it.
#pragma once

#include "platform/toolbox/size_control_bar.h"
#include "platform/toolbox/tab_view_container.h"

#include <vector>

class CqVanduAgent;
class CqVanduAgentFileTreeCtrl;

class CqVanduDataBar : public COXSizeControlBar {
    Q_OBJECT
public:
    // The agents are asked for their data windows in this order; none: the application's.
    CqVanduDataBar(QWidget* parent, const QString& title, unsigned id,
                   const std::vector<CqVanduAgent*>* agents = nullptr);
    ~CqVanduDataBar() override;

    COXTabViewContainer* Tabs() const { return m_wndAgentWindows; }
    CqVanduAgentFileTreeCtrl* FileBrowser() const { return m_pFileTree; }
    // Tab (step 1) or Shift+Tab (step -1): the next or previous page, cyclically.
    void CyclePage(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    COXTabViewContainer* m_wndAgentWindows;
    CqVanduAgentFileTreeCtrl* m_pFileTree;
};

// CqVanduMDIChildFrame: the frame of every document window. It opens maximised, or in a normal
// window while the program is still starting, or hidden when the pending request says so, and
// stays hidden while hidden documents load; it marks a modified document in its title ("Grid1*:2"
// for the second window), shows its document type's theme icon on its tab, and marks its closing
// in the state word; a grid window gets the grid document's menu bar (grid/grid_menu.h). Created
// by the document templates; UI thread only.
#pragma once

#include "platform/fw/frame_wnd.h"

#include <string>

class CqVanduMDIChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    CqVanduMDIChildFrame();
    ~CqVanduMDIChildFrame() override;

    bool Create(CView* view, CMDIFrameWnd* frame, bool visible) override;
    void ActivateFrame(int cmdShow = -1) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible = true) override;
    void OnUpdateFrameTitle(bool addToTitle) override;
    void OnClose() override;

    // The title the frame shows for its document and window number.
    static QString FrameTitle(const std::string& title, bool modified, int window);
    // What the title of a document adds when another open document has the same title: the data
    // source of a linked grid, else the name of the folder of its file; empty when neither.
    static std::string TitleDistinction(const CDocument* doc);
    // The name a document's window shows (its title, with what tells it apart from another
    // open document of the same title), without the modified mark and window number. Dialogs
    // that name documents use it, so the user finds the window they mean.
    static std::string WindowName(const CDocument* doc);
    // The workspace made another window the active one. A switch the user makes (a tab, the
    // Window menu, a click) between grid windows is recorded as the Activate of the grid, so a
    // replay edits the grid the user edited; a window that comes (opened) or one that comes to
    // the front because the active one went (closed, hidden), and a switch a script makes, are
    // what a replay does itself and record nothing.
    static void OnWorkspaceActivated(QMdiSubWindow* now);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The windows of the workspace are maximised together: once this maximised window has left
    // the workspace (closed, by its button or File > Close, or hidden), the window that came to
    // the front in its place is maximised too.
    void MaximiseTheNextWindow();
};

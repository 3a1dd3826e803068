// CqVanduGridView: the view of a grid document. It creates the grid control once (the class the
// document's agent names, else CqVanduCug), keeps it filling the view, lets the document attach
// its data source, routes commands (the agent first, the run commands to a peer formula script),
// prints the whole grid through the grid kit and passes find-dialog notifications to the
// control. The grid document template creates it with its frame. UI thread only.
#pragma once

#include "platform/fw/view.h"

class CqVanduCug;
class CqVanduGridDoc;
class QPagedPaintDevice;

inline constexpr unsigned IDC_GRID_CONTROL = 3301;

class CqVanduGridView : public CView {
    Q_OBJECT
public:
    explicit CqVanduGridView(QWidget* parent = nullptr);
    ~CqVanduGridView() override;

    CqVanduGridDoc* GetDocument() const;
    CqVanduCug* GetGridCtrl() const { return m_pGridCtrl; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* hintObject) override;
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;
    // A command of the grid window's keys: run when its update pass enables it.
    bool RunCommand(unsigned id);

    // Lays out the whole grid on the device's pages with no margins; the page count.
    int BeginPrinting(QPagedPaintDevice* device);
    // Prints the pages first to last of the layout (0: from the first, to the last) onto the
    // device; false when there is nothing to print.
    bool PrintAll(QPagedPaintDevice* device, int first = 0, int last = 0);
    bool IsPrinting() const { return m_bPrinting; }

    // The find dialog's notification: the control handles it; in select mode the document then
    // goes to the selected cell nearest before the cell that was current. 1 without a control.
    long OnFindReplace(long wParam, long lParam);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnFilePrint();
    void OnFilePrintPreview();

    CqVanduCug* m_pGridCtrl = nullptr; // owned (a child widget), made once
    bool m_bPrinting = false;
    int m_nPrintPage = 0;
};

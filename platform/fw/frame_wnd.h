// Frames of the document/view layer. CFrameWndBase holds what every frame has (the active view,
// routing to it, activation, the title); CFrameWnd is a top-level frame (a QMainWindow) with
// the status-message pane, the command dispatch of menus, toolbars and accelerators, and the
// idle update of their state; CMDIFrameWnd adds the MDI client (QMdiArea) whose active child
// gets commands first; CMDIChildWnd is a child frame that holds one view. UI thread only.
#pragma once

#include "platform/export.h"
#include "platform/fw/cmd_target.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

class CDocument;
class CView;
class QAction;
class QMdiArea;
class QMenu;

class KV_EXPORT CFrameWndBase : public CCmdTarget {
public:
    ~CFrameWndBase() override;
    virtual QWidget* GetFrameWidget() = 0;
    CView* GetActiveView() const;
    virtual void SetActiveView(CView* view, bool notify = true);
    virtual CDocument* GetActiveDocument();
    // Shows and activates the frame with the show command (-1: the default).
    virtual void ActivateFrame(int cmdShow = -1);
    // After a document and its view were created: the view's initial update, then activation.
    virtual void InitialUpdateFrame(CDocument* doc, bool makeVisible = true);
    virtual void OnUpdateFrameTitle(bool addToTitle);
    // The window number among several frames of one document (0: the only one).
    int m_nWindow = 0;

    // View first (which hands on to its document), then the frame's own handlers.
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    QPointer<CView> m_pViewActive;
};

class KV_EXPORT CFrameWnd : public QMainWindow, public CFrameWndBase {
    Q_OBJECT
public:
    explicit CFrameWnd(QWidget* parent = nullptr);
    ~CFrameWnd() override;

    QWidget* GetFrameWidget() override { return this; }

    // Creates the frame's window contents (OnCreate); false when creation failed.
    virtual bool LoadFrame(unsigned resourceId, unsigned style = 0);
    unsigned GetResourceId() const { return m_nIDHelp; }
    // A WM_COMMAND: the frame's way into routing (menus, toolbars, accelerators).
    virtual bool OnCommand(unsigned id);
    // Routes to the frame's handlers and then the application.
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

    // The status prompt of a command id or string id (field 0 of its string).
    virtual std::string GetMessageString(unsigned id) const;
    // WM_SETMESSAGESTRING: show the string of the id (or the text when given) in the message
    // pane. Returns the previous message id.
    virtual long OnSetMessageString(unsigned id, const std::string* text = nullptr);
    // Queues a set-message-string for the frame (as the idle loop posts "Ready").
    void PostSetMessageString(unsigned id);
    // Drops queued set-message-strings (a message the user must see replaces them).
    void RemovePostedMessageStrings();
    // Shows a text in the message pane; frames with their own status bar override it.
    virtual void SetMessageText(const std::string& text);
    unsigned m_nIDLastMessage = 0;
    unsigned m_nIDTracking = 0;

    // Idle update of the visible command user interface (toolbar buttons, status panes).
    virtual void OnUpdateCmdUI();
    // Update pass over the actions of one menu (when it is about to show).
    void UpdateMenu(QMenu* menu);
    // A menu item was selected (hovered) or the menu closed (id 0xFFFF).
    virtual void OnMenuSelect(unsigned id);
    bool m_bAutoMenuEnable = true;

    // Close request (WM_CLOSE): the main window asks to save documents, then destroys itself.
    virtual void OnClose();
    // Destruction (WM_DESTROY) before the window goes away.
    virtual void OnDestroy();
    void DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }

    // Qt's event for WM_SETMESSAGESTRING.
    static int SetMessageStringEventType();

protected:
    // Window creation (WM_CREATE): 0 on success, -1 fails LoadFrame.
    virtual int OnCreate();
    virtual void OnTimer(int timerId);
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Qt timers by the program's timer ids.
    bool SetTimer(int timerId, int intervalMs);
    bool KillTimer(int timerId);
    bool HasTimer(int timerId) const;

    unsigned m_nIDHelp = 0;

private:
    bool m_bDestroyed = false;
    std::map<int, int> m_timers; // program id -> Qt id
};

class CMDIChildWnd;

class KV_EXPORT CMDIFrameWnd : public CFrameWnd {
    Q_OBJECT
public:
    explicit CMDIFrameWnd(QWidget* parent = nullptr);
    ~CMDIFrameWnd() override;

    QMdiArea* GetMDIClient() const { return m_pMdiArea; }
    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CMDIChildWnd* child);
    CView* GetActiveViewOfChild() const;
    CDocument* GetActiveDocument() override;
    // The MDI path of a command: the active child frame first, then the frame.
    bool OnCommand(unsigned id) override;
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;
    // WM_MDIREFRESHMENU: rebuild the Window menu's document list: one numbered item per
    // visible child frame in creation order after the menu's own items, the current one checked.
    virtual void OnMDIRefreshMenu();
    // The menu that lists the child frames (none: no list).
    void SetWindowMenu(QMenu* menu);
    QMenu* GetWindowMenu() const;

protected:
    void OnWindowCascade();
    void OnWindowTile();
    void OnWindowArrange();

    QMdiArea* m_pMdiArea;

private:
    QPointer<QMenu> m_pWindowMenu;
    std::vector<QPointer<QAction>> m_windowListActions;
};

class KV_EXPORT CMDIChildWnd : public QMdiSubWindow, public CFrameWndBase {
    Q_OBJECT
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);
    ~CMDIChildWnd() override;

    QWidget* GetFrameWidget() override { return this; }
    CMDIFrameWnd* GetMDIFrame() const;
    // Puts the view into the frame and adds the frame to the MDI client (hidden).
    virtual bool Create(CView* view, CMDIFrameWnd* frame, bool visible);
    void ActivateFrame(int cmdShow = -1) override;
    void OnUpdateFrameTitle(bool addToTitle) override;
    // WM_CLOSE: asks the document and closes the frame (the document with its last frame).
    virtual void OnClose();
    // At least two thirds of the MDI client: a cascade and a window shown in its normal state
    // size the window from here, and a document view asks for little or nothing.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

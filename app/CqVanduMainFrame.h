// CqVanduMainFrame: the program's main window, a docking MDI frame with five toolbars, the
// status bar, the History bar and the tabbed MDI client. Beyond the toolbox frame it holds back
// commands during start-up (the first is sent at idle time), offers every command first to the
// agent manager's default command target, drives the automation Timer and the window flash by
// its two timers, and closes the program with at most one save question per document.
#pragma once

#include "platform/toolbox/mdi_frame.h"

#include <QColor>
#include <memory>
#include <string>

class CqVanduApp;
class CqVanduCustomizeManager;
class CqVanduHistoryBar;
class CqVanduMacroCommands;
class COXCoolToolBar;
class COXStatusBar;
class CView;
class QMenu;

// One tick of the flash timer. ticks is -1 while no flash runs, 0 while the window flashes
// until the program has the focus, then 4 down to 1 for the ticks that remain.
enum class FlashStep {
    None,   // no flash runs
    Invert, // invert the caption (alert the window) and step the tray icon
    Stop,   // the last tick: invert back, tray icon to normal, stop the timer
};
FlashStep FlashTick(int& ticks, bool programFocused);

// The help context shown for a requested one: contexts without a page of their own show the
// main window's topic.
unsigned HelpContextFor(unsigned context);

class CqVanduMainFrame : public COXMDIFrameWndSizeDock {
    Q_OBJECT
public:
    CqVanduMainFrame();
    ~CqVanduMainFrame() override;

    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;
    bool OnCommand(unsigned id) override;
    long OnSetMessageString(unsigned id, const std::string* text = nullptr) override;
    void SetMessageText(const std::string& text) override;
    void OnMenuSelect(unsigned id) override;
    // The idle update of the actions, then of the status bar's indicator panes.
    void OnUpdateCmdUI() override;
    void OnClose() override;
    // Whether closing the frame puts the save question of each changed document.
    bool ClosingAsksToSave() const;
    void OnDestroy() override;

    // Start-up and shut-down of the frame's layout.
    void LoadState();
    void SaveState();
    void CompleteShow();
    bool InitTrayIcon();
    void RestoreWorkspace();
    // The customize dialog and what it keeps (toolbar buttons, keys, workspace, tray icon).
    CqVanduCustomizeManager* GetCustomizeManager();
    // The tray icon's tooltip (status messages while the window is hidden).
    void SetTrayToolTip(const QString& text);

    void UpdateAllDocumentViews();
    bool HideDocumentWindow(CView* view);
    bool RemoveDocumentTab(QWidget* childFrame);
    // Asks each visible document (but the active one when keepActive) and closes it; a Cancel
    // leaves the rest of that template's documents open.
    void CloseDocuments(bool keepActive);

    // Pane 0 of the status bar.
    void SetStatusMessage(const QString& text, const QColor& color);
    QString StatusMessage() const;
    QColor StatusMessageColor() const;

    CqVanduHistoryBar* GetHistoryBar() const { return m_wndHistoryBar; }
    // The macro commands with the macro list and the Macro submenu.
    CqVanduMacroCommands* GetMacroCommands() const { return m_macroCommands.get(); }
    COXStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    COXCoolToolBar* GetToolBar(unsigned id) const;

    // The automation Timer (0 stops it) and the automation Flash method.
    void SetAutomationTimer(int intervalMs);
    void Flash();
    // A tick of one of the frame's timers (the automation Timer 3301, the flash 3302).
    void OnTimer(int timerId) override;
    // Help for a context number; false when no help page could be opened.
    bool WinHelp(unsigned context);

    int m_nFlashTicks = -1;
    static int s_nRoutingDepth;

    // The toolbar context menu: one item per toolbar, then Customize; none during start-up.
    QMenu* createPopupMenu() override;

    // The record pane's text: "FX" (a Basic script's peer grid has active formulas), "RUN" (a
    // script's events run with the automation timer going), both ("FX RUN") or empty.
    static std::string RecordPaneText();

protected:
    int OnCreate() override;
    // The first start's size: most of the screen, centred (later starts restore the last one).
    void FitFirstSizeToScreen();
    static constexpr int kFirstScreenPercent = 90;
    static constexpr int kFirstWidth = 1000; // without a screen
    static constexpr int kFirstHeight = 700;
    // Files dropped on the window are opened as documents.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A minimise hides the window instead in tray mode 1.
    void changeEvent(QEvent* event) override;

private:
    void OnAutomationTimer();
    void OnFlashTimer();
    void OnToggleToolbar(unsigned id);
    void OnViewBar(unsigned id);
    void OnShowHidden();
    void OnUpdateShowHidden(CCmdUI* ui);
    void OnActivateAutomatically();
    void OnUpdateActivateAutomatically(CCmdUI* ui);
    void OnRecordGrid();
    void OnUpdateRecordGrid(CCmdUI* ui);
    void OnUpdateCloseAll(CCmdUI* ui);
    void OnUpdateCloseInactive(CCmdUI* ui);
    void OnUpdateRecordPane(CCmdUI* ui);
    void BuildMenuBar();
    void ShowRecentFileItems(QMenu* menu);
    bool CreateToolBars();
    bool AnyModifiedDocument() const;
    bool InteractiveClose(const CqVanduApp& app) const;

    COXStatusBar* m_wndStatusBar = nullptr;
    std::vector<COXCoolToolBar*> m_toolBars; // Standard, Window, Script Run, Script Edit, Grid
    CqVanduHistoryBar* m_wndHistoryBar = nullptr;
    bool m_bTrayIconInitialized = false;
    CqVanduCustomizeManager* m_customizeManager = nullptr; // a child of the frame
    bool m_bCaptionInverted = false;
    bool m_bShownOnce = false; // the user has seen the window at least once
    std::unique_ptr<CqVanduMacroCommands> m_macroCommands;
};

// The main frame and the History bar (offscreen): the bars and pages it is built with, Tab
// cycling, Copy and Delete, the Debug page's debugger feed, the deferred page switch, the
// status pane rules, closing with and without save questions, Close All with a Cancel, the
// flash timer's state machine and the help-context fallback.
#include "tests/app/app_harness.h"

#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "core/values/QRbl.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/view.h"
#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/status_bar.h"
#include "script/editor/CJxEditCtrl.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

CDocTemplate* addTemplate(CqVanduApp& app, unsigned id, const std::string& name) {
    auto* t = new CMultiDocTemplate(
        id, "\n" + name + "\n" + name + "\n\n.t" + name, [] { return new CDocument; },
        [] { return new CMDIChildWnd; }, [] { return new CView; });
    app.AddDocTemplate(t);
    return t;
}

CDocument* newModified(CDocTemplate* t) {
    CDocument* d = t->OpenDocumentFile("");
    d->SetModifiedFlag(true);
    return d;
}

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &press);
}

} // namespace

TEST(MainFrame, BarsPanesAndPagesItIsBuiltWith) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduMainFrame* f = h.Frame();
    struct Bar {
        unsigned id;
        const char* title;
        size_t buttons;
        bool visible;
    };
    const Bar bars[] = {{ID_TOOLBAR_STANDARD, "Standard", 22, true},
                        {ID_TOOLBAR_WINDOW, "Window", 3, false},
                        {ID_TOOLBAR_SCRIPT_RUN, "Script Run", 13, false},
                        {ID_TOOLBAR_SCRIPT_EDIT, "Script Edit", 25, false},
                        {ID_TOOLBAR_GRID, "Grid", 9, false}};
    for (const Bar& b : bars) {
        COXCoolToolBar* tb = f->GetToolBar(b.id);
        ASSERT_NE(tb, nullptr) << b.title;
        EXPECT_EQ(tb->windowTitle(), b.title);
        EXPECT_EQ(tb->GetButtonIds().size(), b.buttons) << b.title;
        EXPECT_EQ(tb->isVisible(), b.visible) << b.title;
    }
    COXStatusBar* sb = f->GetStatusBar();
    ASSERT_EQ(sb->GetCount(), 5);
    EXPECT_EQ(sb->GetItemID(1), unsigned(ID_INDICATOR_RECORD));
    EXPECT_EQ(sb->GetItemID(3), unsigned(ID_INDICATOR_NUM_LOCK));
    EXPECT_EQ(sb->GetItemID(4), ID_JX_STATUS_PANE) << "the editors' caret position";

    CqVanduHistoryTabs* tabs = f->GetHistoryBar()->Tabs();
    ASSERT_EQ(tabs->GetPageCount(), 4);
    EXPECT_EQ(tabs->tabText(0), "Command");
    EXPECT_EQ(tabs->tabText(1), "Results");
    EXPECT_EQ(tabs->tabText(2), "Log");
    EXPECT_EQ(tabs->tabText(3), "Debug");
    CqVanduHistoryCtrl* results = f->GetHistoryBar()->ResultsPage();
    ASSERT_EQ(results->GetLineCount(), 1);
    EXPECT_EQ(results->GetLineText(0), "Kelvo 1.0 loaded.");

    // After start-up the toolbar commands show and hide their bar, the History command its bar.
    h.RunIdle();
    f->OnCommand(ID_TOOLBAR_GRID);
    EXPECT_TRUE(f->GetToolBar(ID_TOOLBAR_GRID)->isVisible());
    f->OnCommand(ID_VIEW_HISTORY);
    EXPECT_FALSE(f->GetHistoryBar()->isVisible());
    EXPECT_TRUE(h.app->m_bRefreshWindowMenu);
}

TEST(HistoryBar, TabCyclesPagesCopyJoinsLinesDeleteResets) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduHistoryBar* bar = h.Frame()->GetHistoryBar();
    CqVanduHistoryTabs* tabs = bar->Tabs();
    tabs->SetActivePageIndex(CqVanduHistoryBar::pageDebug);
    sendKey(bar->DebugPage(), Qt::Key_Tab);
    EXPECT_EQ(tabs->GetActivePageIndex(), 0);
    sendKey(bar->ResultsPage(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(tabs->GetActivePageIndex(), int(CqVanduHistoryBar::pageDebug));

    CqVanduHistoryCtrl* log = bar->LogPage();
    EXPECT_EQ(log->CopyText(), "");
    log->AddLine("a");
    log->AddLine("b");
    EXPECT_EQ(log->CopyText(), "a\r\nb");
    log->OnEditCopy();
    EXPECT_EQ(fw::GetClipboardText().value_or("?"), "a\r\nb");
    log->SetTextColor(RGB(255, 0, 0));
    log->OnEditClear();
    EXPECT_EQ(log->GetLineCount(), 0);
    EXPECT_EQ(log->GetTextColor(), 0u);
    EXPECT_EQ(log->GetBackColor(), 0xFFFFFFu);
}

TEST(HistoryBar, DebugPageFeedsTheDebuggerWithAddedLinesOnly) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduHistoryBar* bar = h.Frame()->GetHistoryBar();
    std::vector<QString> fed;
    for (CqVanduHistoryCtrl* page : {bar->DebugPage(), bar->LogPage()})
        page->m_debugOutput = [&fed](const QString& t) { fed.push_back(t); };
    bar->DebugPage()->AppendToLine("appended to an empty page"); // starts a line, not fed
    bar->DebugPage()->AddLine("to the debugger");
    bar->DebugPage()->AddStampedLine("stamped");
    bar->DebugPage()->AppendToLine(" appended");
    bar->LogPage()->AddLine("log only");
    ASSERT_EQ(fed.size(), 1u);
    EXPECT_EQ(fed[0], "to the debugger");
}

TEST(HistoryBar, PageChosenWhileHiddenIsAppliedWhenShown) {
    AppHarness h({"-hide"});
    ASSERT_TRUE(h.Init());
    ASSERT_FALSE(h.Frame()->isVisible());
    CqVanduHistoryTabs* tabs = h.Frame()->GetHistoryBar()->Tabs();
    tabs->SetActivePageIndex(2);
    EXPECT_EQ(tabs->GetActivePageIndex(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    h.Frame()->show();
    h.Frame()->CompleteShow();
    EXPECT_EQ(tabs->currentIndex(), 2);
    tabs->SetActivePageIndex(1); // visible: at once
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST(HistoryBar, SavedPageOfAHiddenStartWaitsForTheWindow) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.Frame()->GetHistoryBar()->Tabs()->SetActivePageIndex(1);
    h.Frame()->SaveState();
    h.Exit();
    h.Restart({"-hide"});
    ASSERT_TRUE(h.Init());
    CqVanduHistoryTabs* tabs = h.Frame()->GetHistoryBar()->Tabs();
    EXPECT_EQ(tabs->GetActivePageIndex(), 1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    h.Frame()->show();
    h.Frame()->CompleteShow();
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST(MainFrame, StatusPaneRules) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduMainFrame* f = h.Frame();
    f->SetStatusMessage("kept", Qt::blue);
    f->OnSetMessageString(IDS_IDLE_MESSAGE); // ignored during start-up
    EXPECT_EQ(f->StatusMessage(), "kept");
    h.RunIdle();
    f->OnSetMessageString(IDS_IDLE_MESSAGE);
    EXPECT_EQ(f->StatusMessage(), "Ready");
    f->OnSetMessageString(150); // ids below 200 only clear the pane
    EXPECT_EQ(f->StatusMessage(), "");
    h.app->m_nDDECmdShow = SW_SHOWNORMAL; // waiting for the shell's request
    f->OnSetMessageString(IDS_IDLE_MESSAGE);
    EXPECT_EQ(f->StatusMessage(), "Ready (Awaiting DDE Request)");
    EXPECT_EQ(f->StatusMessageColor(), ColorFromRef(RGB(128, 0, 0)));
}

TEST(MainFrame, ClosingAsksOnlyAVisibleWindowOrOneWithModifiedDocuments) {
    {
        AppHarness h({"-hide"});
        ASSERT_TRUE(h.Init());
        CDocTemplate* t = addTemplate(*h.app, 300, "A");
        t->OpenDocumentFile("");
        h.Frame()->OnClose();
        EXPECT_TRUE(h.boxes.empty());
        EXPECT_TRUE(h.Frame()->IsDestroyed());
    }
    {
        // Hidden, as after closing from the tray, with an unsaved document: the window comes
        // back and the question is asked before anything is lost.
        AppHarness h({"-hide"});
        ASSERT_TRUE(h.Init());
        newModified(addTemplate(*h.app, 300, "A"));
        h.answer = [](const fw::MessageBoxRequest&) { return IDCANCEL; };
        h.Frame()->OnClose();
        ASSERT_EQ(h.boxes.size(), 1u);
        EXPECT_EQ(h.boxes[0], "Save changes to A1?");
        EXPECT_FALSE(h.Frame()->IsDestroyed());
        EXPECT_TRUE(h.Frame()->isVisible());
    }
    {
        // A hidden run started to run a script closes without questions.
        AppHarness h({"-runq", "/tmp/none.qvb"});
        ASSERT_TRUE(h.Init());
        newModified(addTemplate(*h.app, 300, "A"));
        h.Frame()->OnClose();
        EXPECT_TRUE(h.boxes.empty());
        EXPECT_TRUE(h.Frame()->IsDestroyed());
    }
    {
        // The same run once its window was shown and the user worked in it: hidden again (to
        // the tray), closing still asks.
        AppHarness h({"-runq", "/tmp/none.qvb"});
        ASSERT_TRUE(h.Init());
        h.Frame()->show();
        newModified(addTemplate(*h.app, 300, "A"));
        h.Frame()->hide();
        h.answer = [](const fw::MessageBoxRequest&) { return IDCANCEL; };
        h.Frame()->OnClose();
        ASSERT_EQ(h.boxes.size(), 1u);
        EXPECT_FALSE(h.Frame()->IsDestroyed());
    }
}

TEST(MainFrame, CloseAllWithCancelKeepsThatTemplatesRestButClosesLaterTemplates) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CDocTemplate* a = addTemplate(*h.app, 300, "A");
    CDocTemplate* b = addTemplate(*h.app, 301, "B");
    newModified(a);
    newModified(a);
    newModified(b);
    h.answer = [](const fw::MessageBoxRequest& r) {
        return r.text == "Save changes to A1?" ? IDCANCEL : IDNO;
    };
    h.Frame()->CloseDocuments(false);
    const std::vector<std::string> asked = {"Save changes to A1?", "Save changes to B1?"};
    EXPECT_EQ(h.boxes, asked);
    EXPECT_EQ(a->GetDocuments().size(), 2u);
    EXPECT_EQ(b->GetDocuments().size(), 0u);
}

TEST(MainFrame, FlashTicksUntilFocusedThenFourMore) {
    int ticks = -1;
    EXPECT_EQ(FlashTick(ticks, false), FlashStep::None);
    ticks = 0; // Flash started
    std::vector<FlashStep> steps;
    const bool focused[] = {false, false, true, false, true, true, true, true};
    for (bool f : focused)
        steps.push_back(FlashTick(ticks, f));
    const std::vector<FlashStep> expected = {
        FlashStep::Invert, FlashStep::Invert, FlashStep::Invert, FlashStep::Invert,
        FlashStep::Invert, FlashStep::Invert, FlashStep::Stop,   FlashStep::None};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(ticks, -1);

    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.Frame()->Flash();
    EXPECT_EQ(h.Frame()->m_nFlashTicks, 0);
    h.Frame()->m_nFlashTicks = 3;
    h.Frame()->Flash(); // running: nothing changes
    EXPECT_EQ(h.Frame()->m_nFlashTicks, 3);
}

TEST(MainFrame, HelpContextsWithoutAPageShowTheMainTopic) {
    const std::pair<unsigned, unsigned> cases[] = {
        {0x10172, 0x10172}, {0x200C9, 0x200C9}, {0x200CA, 0x200CA}, {0x200CB, 0x20080},
        {0x20174, 0x20174}, {0x20FA0, 0x20FA0}, {0x1, 0x20080},     {0x20080, 0x20080},
    };
    for (const auto& [asked, shown] : cases)
        EXPECT_EQ(HelpContextFor(asked), shown) << std::hex << asked;
}

TEST(MainFrame, AutomationTimerTicksAreDroppedOrReportedWhileBusy) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduMainFrame* f = h.Frame();
    CqVanduHistoryCtrl* results = f->GetHistoryBar()->ResultsPage();
    f->OnTimer(ID_TIMER_AUTOMATION); // start-up: dropped without a word
    EXPECT_FALSE(h.app->m_bFireTimer);
    EXPECT_EQ(results->GetLineCount(), 1);

    h.RunIdle();
    h.app->AddToIdleDeleteQueue(std::make_unique<QRbl>()); // busy in the wider sense only
    f->OnTimer(ID_TIMER_AUTOMATION);
    EXPECT_FALSE(h.app->m_bFireTimer);
    ASSERT_EQ(results->GetLineCount(), 2);
    EXPECT_EQ(results->GetLineText(1), "Timer ignored due to pending activity.");

    h.RunIdle();
    f->OnTimer(ID_TIMER_AUTOMATION);
    EXPECT_TRUE(h.app->m_bFireTimer);
    f->m_nFlashTicks = 1;
    f->OnTimer(ID_TIMER_FLASH); // dropped while the Timer event is due
    EXPECT_EQ(f->m_nFlashTicks, 1);
    h.RunIdle();
    EXPECT_FALSE(h.app->m_bFireTimer);
    f->OnTimer(ID_TIMER_FLASH);
    EXPECT_EQ(f->m_nFlashTicks, -1);
}

TEST(MainFrame, ToolbarContextMenuListsTheToolbarsThenCustomize) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    EXPECT_EQ(h.Frame()->createPopupMenu(), nullptr); // no context menus during start-up
    h.RunIdle();
    std::unique_ptr<QMenu> menu(h.Frame()->createPopupMenu());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"Standard", "Window", "Script Run", "Script Edit", "Grid", "-",
                                  "Customize..."}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
}

TEST(MainFrame, WindowMenuListsTheVisibleDocumentsAfterTheRefresh) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CDocTemplate* t = addTemplate(*h.app, 300, "A");
    t->OpenDocumentFile("");
    CDocument* second = t->OpenDocumentFile("");
    second->SetTitle("R&D");
    second->GetFirstView()->GetParentFrame()->OnUpdateFrameTitle(true);
    EXPECT_TRUE(h.app->m_bRefreshWindowMenu);
    h.RunIdle();
    QMenu* menu = h.Frame()->GetWindowMenu();
    ASSERT_NE(menu, nullptr);
    QStringList listed;
    for (QAction* a : menu->actions())
        if (a->text().startsWith('&') && a->text().at(1).isDigit())
            listed << a->text() + (a->isChecked() ? "*" : "");
    EXPECT_EQ(listed, QStringList({"&1 A1", "&2 R&&D*"}));
}

// Cascading lays the windows out from their own size: documents opened maximised, whose views
// ask for no size, must still come out as windows one can read and work in.
TEST(MainFrame, CascadedWindowsKeepAUsableSize) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    h.Frame()->resize(1000, 700);
    CDocTemplate* t = addTemplate(*h.app, 300, "A");
    for (int i = 0; i < 3; ++i)
        t->OpenDocumentFile("");
    h.RunIdle();
    QMdiArea* area = h.Frame()->GetMDIClient();
    QCoreApplication::processEvents();
    const QSize room = area->viewport()->size();
    h.Frame()->OnCommand(ID_WINDOW_CASCADE_CMD);
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    ASSERT_EQ(windows.size(), 3);
    for (QMdiSubWindow* w : windows) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_GE(w->width(), room.width() / 2) << w->windowTitle().toStdString();
        EXPECT_GE(w->widget()->height(), room.height() / 2) << w->windowTitle().toStdString();
    }
}

// Arrange Icons lines the minimised windows up along the bottom and leaves open ones alone.
TEST(MainFrame, ArrangeIconsMovesOnlyTheMinimisedWindows) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    h.Frame()->resize(1000, 700);
    CDocTemplate* t = addTemplate(*h.app, 300, "A");
    for (int i = 0; i < 3; ++i)
        t->OpenDocumentFile("");
    h.RunIdle();
    QMdiArea* area = h.Frame()->GetMDIClient();
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    ASSERT_EQ(windows.size(), 3);
    windows[0]->showNormal();
    windows[0]->setGeometry(40, 30, 300, 200);
    windows[1]->showMinimized();
    windows[1]->move(200, 10);
    windows[2]->showMinimized();
    windows[2]->move(5, 120);
    QCoreApplication::processEvents();
    h.Frame()->OnCommand(ID_WINDOW_ARRANGE_CMD);
    EXPECT_EQ(windows[0]->geometry(), QRect(40, 30, 300, 200));
    const int bottom = area->viewport()->height();
    EXPECT_EQ(windows[1]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[2]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[1]->x(), 0);
    EXPECT_EQ(windows[2]->x(), windows[1]->width()); // side by side, not on top of each other
}

// What a key press goes through before it reaches a widget: the window's shortcuts. QtTest's
// keyboard helpers call the same function of QtGui.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

// A key of the view's own, as the grid view gives its commands, counting its runs in *ran.
static void addViewKey(CView* view, const char* key, int* ran) {
    auto* own = new QAction(view);
    own->setShortcut(QKeySequence(QString::fromLatin1(key)));
    own->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(own, &QAction::triggered, [ran] { ++*ran; });
    view->addAction(own);
}

static void focus(QWidget* widget) {
    widget->setFocus();
    QCoreApplication::processEvents();
}

// A document window's own system menu claims no key of its view: the grid window's Ctrl+W
// (Write Data) runs, and the window stays open.
TEST(MainFrame, TheViewsKeysReachTheViewInsideADocumentWindow) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CDocTemplate* t = addTemplate(*h.app, 300, "A");
    CDocument* doc = t->OpenDocumentFile("");
    h.RunIdle();
    h.Frame()->show();
    h.Frame()->activateWindow();
    CView* view = doc->GetFirstView();
    int ran = 0;
    addViewKey(view, "Ctrl+W", &ran);
    focus(view);
    ASSERT_EQ(QApplication::focusWidget(), view);
    qt_sendShortcutOverrideEvent(view, 0, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(doc->GetViews().size(), 1u);
}

// A main command given a key of the view (on the Customize Keyboard page) does not make the key
// dead: inside the document window the view's command runs, elsewhere the main command.
TEST(MainFrame, AKeySharedByAMainCommandAndAViewRunsTheNearestOne) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CCommandTable& table = CCommandTable::Instance();
    const QKeySequence before = table.Accelerator(ID_WINDOW_CASCADE);
    table.SetAccelerator(ID_WINDOW_CASCADE, QKeySequence(QStringLiteral("Ctrl+J")));
    int mainRan = 0;
    QObject::connect(table.Action(ID_WINDOW_CASCADE), &QAction::triggered, [&] { ++mainRan; });
    CDocument* doc = addTemplate(*h.app, 300, "A")->OpenDocumentFile("");
    h.RunIdle();
    h.Frame()->show();
    h.Frame()->activateWindow();
    CView* view = doc->GetFirstView();
    int viewRan = 0;
    addViewKey(view, "Ctrl+J", &viewRan);

    focus(view);
    ASSERT_EQ(QApplication::focusWidget(), view);
    for (int press = 0; press < 2; ++press) // Qt hands an ambiguous key to each claimant in turn
        qt_sendShortcutOverrideEvent(view, 0, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(viewRan, 2);
    EXPECT_EQ(mainRan, 0);

    QWidget* outside = h.Frame()->GetMDIClient();
    outside->setFocusPolicy(Qt::StrongFocus);
    focus(outside);
    ASSERT_EQ(QApplication::focusWidget(), outside);
    qt_sendShortcutOverrideEvent(outside, 0, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(viewRan, 2);
    EXPECT_EQ(mainRan, 1);
    table.SetAccelerator(ID_WINDOW_CASCADE, before);
}

// Choosing a minimised window in the Window menu brings it back as well as making it current.
TEST(MainFrame, TheWindowMenuRestoresAMinimisedWindow) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    h.Frame()->show();
    CDocTemplate* t = addTemplate(*h.app, 300, "A");
    t->OpenDocumentFile("");
    t->OpenDocumentFile("");
    h.RunIdle();
    QMdiArea* area = h.Frame()->GetMDIClient();
    QMdiSubWindow* first = area->subWindowList(QMdiArea::CreationOrder).front();
    first->showMinimized();
    h.Frame()->OnMDIRefreshMenu();
    QAction* item = nullptr;
    for (QAction* a : h.Frame()->GetWindowMenu()->actions())
        if (a->text() == "&1 A1") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(area->currentSubWindow(), first);

    // The same by its tab.
    QMdiSubWindow* second = area->subWindowList(QMdiArea::CreationOrder).back();
    second->showMinimized();
    area->setActiveSubWindow(first);
    h.Frame()->TabClient().UpdateTabs();
    QTabBar* tabs = h.Frame()->TabClient().GetTabBar();
    ASSERT_EQ(tabs->count(), 2);
    ASSERT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(second->isMinimized());
    EXPECT_EQ(area->currentSubWindow(), second);
}

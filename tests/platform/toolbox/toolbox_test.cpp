// Tests of the toolbox widgets (offscreen): the MDI tab strip's rules (one tab per visible child
// in creation order, '&' shown as it is, the current tab follows the active child), the history
// control's lines, the status bar's panes, the tab view container's active page and its saved
// state, and the workspace state of a docking frame.
#include "platform/fw/frame_wnd.h"
#include "platform/fw/profile.h"
#include "platform/fw/runtime_class.h"
#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/history_ctrl.h"
#include "platform/toolbox/mdi_frame.h"
#include "platform/toolbox/status_bar.h"
#include "platform/toolbox/tab_view_container.h"
#include "platform/toolbox/workspace_state.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

CMDIChildWnd* addChild(COXMDIFrameWndSizeDock& frame, const QString& title) {
    auto* child = new CMDIChildWnd;
    child->setWidget(new QWidget);
    child->setWindowTitle(title);
    frame.GetMDIClient()->addSubWindow(child);
    child->show();
    return child;
}

QStringList tabTexts(const QTabBar* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

} // namespace

TEST(TabClient, OneTabPerVisibleChildInOrderFollowingTheActiveOne) {
    EnsureQApp();
    COXMDIFrameWndSizeDock frame;
    frame.show();
    CMDIChildWnd* first = addChild(frame, "A&B");
    CMDIChildWnd* second = addChild(frame, "Grid1*:2");
    CMDIChildWnd* third = addChild(frame, "Notes");
    ASSERT_TRUE(frame.TabClient().Attach(&frame, 0x40));
    QTabBar* tabs = frame.TabClient().GetTabBar();
    frame.TabClient().UpdateTabs();
    EXPECT_EQ(tabTexts(tabs), QStringList({"A&&B", "Grid1*:2", "Notes"})); // shows "A&B"

    frame.MDIActivate(third);
    frame.TabClient().UpdateTabs();
    EXPECT_EQ(tabs->currentIndex(), 2);
    third->hide();
    QCoreApplication::processEvents(); // the MDI area picks another child after the hide
    frame.MDIActivate(first);
    frame.TabClient().UpdateTabs();
    EXPECT_EQ(tabTexts(tabs), QStringList({"A&&B", "Grid1*:2"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(frame.TabClient().RemoveTab(second));
    EXPECT_EQ(tabTexts(tabs), QStringList({"A&&B"}));
    EXPECT_FALSE(frame.TabClient().RemoveTab(third));
}

// A document with a long name gets a tab that fits the strip, its name cut in the middle so
// that its beginning and its extension still show.
TEST(TabClient, ALongTitleFitsTheStrip) {
    EnsureQApp();
    COXMDIFrameWndSizeDock frame;
    frame.resize(800, 500);
    frame.show();
    addChild(frame, QString(200, u'n') + QStringLiteral(".qvg"));
    ASSERT_TRUE(frame.TabClient().Attach(&frame, 0x40));
    frame.TabClient().UpdateTabs();
    QCoreApplication::processEvents();
    QTabBar* tabs = frame.TabClient().GetTabBar();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_LE(tabs->tabRect(0).width(), tabs->width());
}

// With many documents the strip scrolls and every tab keeps its whole name, rather than all
// names being cut to a few letters that no longer tell the documents apart.
TEST(TabClient, ManyDocumentsKeepReadableNames) {
    EnsureQApp();
    COXMDIFrameWndSizeDock frame;
    frame.resize(800, 500);
    frame.show();
    for (int i = 0; i < 30; ++i)
        addChild(frame, QStringLiteral("Document number %1.qvt").arg(i));
    ASSERT_TRUE(frame.TabClient().Attach(&frame, 0x40));
    frame.TabClient().UpdateTabs();
    QCoreApplication::processEvents();
    QTabBar* tabs = frame.TabClient().GetTabBar();
    ASSERT_EQ(tabs->count(), 30);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_GT(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
            << i;
}

TEST(HistoryCtrl, LinesKeepTheirColoursAndFlags) {
    EnsureQApp();
    COXHistoryCtrl ctrl;
    ctrl.AppendToLine("first"); // no line yet: one is added
    ctrl.SetTextColor(RGB(255, 0, 0));
    ctrl.SetBackColor(RGB(0, 0, 255));
    ctrl.AddLine("two\r\nlines", 0);
    ctrl.AppendToLine(" more");
    ctrl.AddStampedLine("stamped");
    ASSERT_EQ(ctrl.GetLineCount(), 4);
    HistoryLineInfo info;
    ASSERT_TRUE(ctrl.GetLineInfo(0, info));
    EXPECT_EQ(info.m_sText, "first");
    EXPECT_EQ(info.m_clrText, 0u);
    ASSERT_TRUE(ctrl.GetLineInfo(2, info));
    EXPECT_EQ(info.m_sText, "lines more");
    EXPECT_EQ(info.m_clrText, RGB(255, 0, 0));
    EXPECT_EQ(info.m_clrBack, RGB(0, 0, 255));
    EXPECT_FALSE(info.m_bFlag1);
    EXPECT_FALSE(info.m_bFlag2);
    ASSERT_TRUE(ctrl.GetLineInfo(3, info));
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d stamped$").match(info.m_sText).hasMatch())
        << info.m_sText.toStdString();
    EXPECT_TRUE(info.m_bFlag2);
    EXPECT_FALSE(ctrl.GetLineInfo(4, info));

    ctrl.SetMaxLines(2);
    ctrl.AddLine("newest");
    ASSERT_EQ(ctrl.GetLineCount(), 2);
    EXPECT_EQ(ctrl.GetLineText(1), "newest");
    ctrl.ClearHistory();
    EXPECT_EQ(ctrl.GetLineCount(), 0);
}

TEST(HistoryCtrl, SidewaysScrollingFollowsTheWidthOfTheWindow) {
    EnsureQApp();
    COXHistoryCtrl ctrl;
    ctrl.resize(80, 100);
    ctrl.show();
    QCoreApplication::processEvents();
    ctrl.AddLine("a line much wider than eighty pixels of window");
    EXPECT_GT(ctrl.horizontalScrollBar()->maximum(), 0);
    ctrl.resize(1200, 100); // wide enough now: nothing to scroll to
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl.horizontalScrollBar()->maximum(), 0);
    ctrl.resize(80, 100);
    QCoreApplication::processEvents();
    EXPECT_GT(ctrl.horizontalScrollBar()->maximum(), 0);
    ctrl.ClearHistory();
    ctrl.ResetScrollSizes();
    ctrl.AddLine("x");
    EXPECT_EQ(ctrl.horizontalScrollBar()->maximum(), 0);
}

TEST(StatusBar, PanesByIdWithPlainTextAndColour) {
    EnsureQApp();
    COXStatusBar bar;
    const unsigned ids[] = {ID_SEPARATOR, 59141, 59137};
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.CommandToIndex(59137), 2);
    EXPECT_EQ(bar.CommandToIndex(1), -1);
    EXPECT_TRUE(bar.SetPaneText(0, "a <b>bold</b> & more"));
    EXPECT_EQ(bar.GetPaneText(0), "a <b>bold</b> & more");
    EXPECT_EQ(bar.findChild<QLabel*>("pane0")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(bar.SetPaneTextColor(0, QColor(128, 0, 0)));
    EXPECT_EQ(bar.GetPaneTextColor(0), QColor(128, 0, 0));
    bar.SetPaneTextColor(0, QColor()); // back to the palette's button text
    EXPECT_EQ(bar.GetPaneTextColor(0), bar.palette().color(QPalette::ButtonText));
    EXPECT_FALSE(bar.SetPaneText(3, "x"));
}

TEST(TabViewContainer, ActivePageAndItsSavedState) {
    EnsureQApp();
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    CProfile profile("Quorvantis", "Kelvo/1.0");
    COXTabViewContainer tabs;
    for (const char* name : {"One", "Two", "Three"})
        tabs.AddPage(new QWidget, name);
    EXPECT_TRUE(tabs.SetActivePageIndex(2));
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_FALSE(tabs.SetActivePageIndex(3));
    EXPECT_EQ(tabs.GetActivePageIndex(), 2);
    tabs.setCurrentIndex(1); // a click on a tab
    EXPECT_EQ(tabs.GetActivePageIndex(), 1);
    ASSERT_TRUE(tabs.SaveState(profile, "OutputWindow"));

    COXTabViewContainer again;
    for (const char* name : {"One", "Two", "Three"})
        again.AddPage(new QWidget, name);
    EXPECT_TRUE(again.LoadState(profile, "OutputWindow"));
    EXPECT_EQ(again.GetActivePageIndex(), 1);
    profile.WriteInt("OutputWindow", "ActivePage", 9); // a page that no longer exists
    EXPECT_FALSE(again.LoadState(profile, "OutputWindow"));
}

TEST(WorkspaceState, BarsComeBackAsTheyWereAndTheClassIsRegistered) {
    EnsureQApp();
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    CProfile profile("Quorvantis", "Kelvo/1.0");
    COXMDIFrameWndSizeDock frame;
    auto* bar = new COXCoolToolBar(&frame, 0xA100, "Window");
    bar->setObjectName("Window");
    bar->LoadToolBar({57650, 57651});
    frame.DockControlBar(bar);
    frame.show();
    bar->hide();
    COXWorkspaceState state;
    ASSERT_TRUE(state.StoreToRegistry(profile, "CustomizeWorkspaceState", &frame));
    bar->show();
    ASSERT_TRUE(state.LoadFromRegistry(profile, "CustomizeWorkspaceState", &frame));
    EXPECT_FALSE(bar->isVisible());

    const CRuntimeClass* cls = CRuntimeClass::FromName("COXWorkspaceState");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<CObject> made(cls->CreateObject());
    EXPECT_NE(dynamic_cast<COXWorkspaceState*>(made.get()), nullptr);
}

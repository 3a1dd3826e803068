// The grid window's commands driven as the user does (offscreen): Ctrl+A and Shift+Enter, the
// prompts of its menus' items, the record pane after the idle update once formulas are switched
// on through the menu, the toolbar's Undo after a cell edit ended with Enter, a click on a
// column's heading and Select > Column, and the recorded Auto Resize.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduMainFrame.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "grid/grid_table_ops.h"
#include "platform/fw/command_table.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/ug_defs.h"
#include "platform/toolbox/status_bar.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

using input::Focus;
using input::MenuItem;
using input::Press;

class GridWindowCommands : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle(); // start-up is over: commands are no longer held for later
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->resize(900, 600);
        h.Frame()->show();
        h.Frame()->activateWindow();
    }
    static CMDIChildWnd* FrameOf(CDocument* doc) {
        return dynamic_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    }
    CqVanduGridDoc* NewGrid() { return dynamic_cast<CqVanduGridDoc*>(newDocument("Grid")); }
};

} // namespace

// In the grid window Ctrl+A selects the whole grid and Shift+Enter edits the current cell;
// while the cell editor is open both are the editor's own.
TEST_F(GridWindowCommands, GridSelectAllAndEditKeys) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    CqVanduCug* grid = doc->GetGridCtrl();
    grid->GotoCell(0, 0);
    QWidget* area = grid->GetGridArea();
    const int lastCol = grid->GetNumberCols() - 1;
    const long lastRow = grid->GetNumberRows() - 1;
    ASSERT_GE(lastRow, 1);
    Press(area, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->IsSelected(lastCol, lastRow)) << "Ctrl+A";
    grid->GotoCell(0, 1);
    Press(area, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(grid->IsEditing()) << "Shift+Enter";
    EXPECT_EQ(grid->GetCurrentRow(), 1) << "Shift+Enter no longer moves up";
    auto* cellEditor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(cellEditor, nullptr);
    cellEditor->setPlainText("abc");
    Press(cellEditor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->IsEditing());
    EXPECT_EQ(cellEditor->textCursor().selectedText(), "abc") << "Ctrl+A in the cell editor";
}

// A highlighted item of a grid window's menu shows its prompt in the status bar.
TEST_F(GridWindowCommands, GridMenuItemsShowTheirPrompts) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    QMenuBar* bar = FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
    QAction* all = MenuItem(bar, {"&Select"}, gridcmd::SelectAll);
    ASSERT_NE(all, nullptr);
    all->hover();
    EXPECT_EQ(h.Frame()->StatusMessage(), "Select the whole grid");
}

// The record pane follows a grid's formulas switched off and on through its menu at the next
// idle update.
TEST_F(GridWindowCommands, TheRecordPaneFollowsTheIdleUpdate) {
    // A saved grid and its peer script beside it.
    CqVanduGridDoc* doc = NewGrid();
    CDocument* script = newDocument("Basic");
    ASSERT_TRUE(doc && script);
    ASSERT_TRUE(script->OnSaveDocument(path("sales.qvb")));
    script->SetPathName(path("sales.qvb"));
    ASSERT_TRUE(doc->OnSaveDocument(path("sales.qvg")));
    doc->SetPathName(path("sales.qvg"));
    h.RunIdle();
    COXStatusBar* status = nullptr;
    for (QWidget* w : h.Frame()->findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<COXStatusBar*>(w)) status = bar;
    ASSERT_NE(status, nullptr);
    // The peer found, the grid's formulas are active: the idle update shows it.
    ASSERT_EQ(doc->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(status->GetPaneText(1), "FX");
    QMenuBar* bar = FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
    QAction* enable = MenuItem(bar, {"F&ormula"}, formulacmd::Enable);
    ASSERT_NE(enable, nullptr);
    enable->trigger(); // formulas off
    ASSERT_EQ(doc->GetFormulaState(), kFormulasOff);
    h.RunIdle();
    EXPECT_EQ(status->GetPaneText(1).trimmed(), "");
    enable->trigger(); // and on again
    ASSERT_EQ(doc->GetFormulaState(), kFormulasActive);
    h.RunIdle();
    EXPECT_EQ(status->GetPaneText(1), "FX");
}

// A cell edit ended with Enter leaves the toolbar's Undo enabled at once, and it undoes the edit.
TEST_F(GridWindowCommands, ToolbarUndoFollowsACellEditEndedWithEnter) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    CqVanduCug* grid = doc->GetGridCtrl();
    grid->GotoCell(0, 0);
    QAction* undo = CCommandTable::Instance().Action(gridcmd::Undo);
    h.RunIdle();
    ASSERT_FALSE(undo->isEnabled());
    Press(grid->GetGridArea(), Qt::Key_X, Qt::NoModifier, "x");
    ASSERT_TRUE(grid->IsEditing());
    auto* cellEditor = grid->findChild<QPlainTextEdit*>();
    ASSERT_NE(cellEditor, nullptr);
    Focus(cellEditor);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(cellEditor, &enter);
    QCoreApplication::processEvents();
    h.RunIdle();
    // Enter went on to edit the next cell, which holds nothing of its own to undo.
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger(); // the toolbar's button
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(doc->GetGridCtrl()->QuickGetText(0, 0), "") << "the edit is undone";
}

// A click on a column's heading makes the column current and selects it whole: Data > Sort...
// names that column. Select > Column highlights the current column each time it is chosen, after
// a click into a cell as well.
TEST_F(GridWindowCommands, AClickOnAHeadingSelectsTheColumnForItsCommands) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    CqVanduCug* grid = doc->GetGridCtrl();
    grid->GotoCell(0, 3);
    const long lastRow = grid->GetNumberRows() - 1;
    const auto click = [&](QWidget* target, int col, long row) {
        QRect cell;
        ASSERT_EQ(grid->GetCellRect(col, row, &cell), UG_SUCCESS);
        const QPointF at(cell.center().x(), row < 0 ? target->height() / 2 : cell.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    };
    // The column drawn highlighted in a row below the current cell, its neighbour not.
    const auto drawnSelected = [&](int col) {
        const QImage shown = grid->GetGridArea()->grab().toImage();
        QRect in, out;
        grid->GetCellRect(col, 1, &in);
        grid->GetCellRect(col + 1, 1, &out);
        return shown.pixelColor(in.center()) != shown.pixelColor(out.center());
    };
    const auto wholeColumnSelected = [&](int col) {
        return grid->IsSelected(col, 0) && grid->IsSelected(col, lastRow) &&
               !grid->IsSelected(col + 1, 0) && drawnSelected(col);
    };
    QMenuBar* bar = FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const auto kept = dialogs.sort;
    std::string sortKey;
    dialogs.sort = [&sortKey](CqVanduSortDlgModel& m) {
        sortKey = m.m_in.sKeyLabel;
        return false;
    };
    for (const int col : {2, 4}) {
        SCOPED_TRACE(col);
        click(grid->GetTopHeading(), col, -1);
        EXPECT_EQ(grid->GetCurrentCol(), col);
        EXPECT_TRUE(wholeColumnSelected(col));
        QAction* sort = MenuItem(bar, {"&Data"}, tablecmd::Sort);
        ASSERT_NE(sort, nullptr);
        ASSERT_TRUE(sort->isEnabled());
        sort->trigger();
        EXPECT_EQ(sortKey, std::string(1, char('A' + col))) << "Sort... names the column";
    }
    dialogs.sort = kept;

    for (const int col : {1, 3, 1}) {
        SCOPED_TRACE(col);
        click(grid->GetGridArea(), col, 5);
        ASSERT_EQ(grid->GetCurrentCol(), col);
        QAction* selectColumn = MenuItem(bar, {"&Select"}, gridcmd::SelectColumn);
        ASSERT_NE(selectColumn, nullptr);
        ASSERT_TRUE(selectColumn->isEnabled());
        selectColumn->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(wholeColumnSelected(col));
    }
}

// Grid > Auto Resize is recorded: the recorded lines, run in the command window on another new
// grid, give it the same column widths.
TEST_F(GridWindowCommands, AutoResizeIsRecordedAsTheWidthsItGives) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->SendSetCell(QRb("a text wider than the column it is in"), 1, 0));
    static std::vector<std::string> recorded;
    recorded.clear();
    CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const auto record = manager.pfnCommand;
    manager.pfnCommand = [](const char* line) { recorded.push_back(line); };
    QMenuBar* bar = FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
    QAction* fit = MenuItem(bar, {"G&rid"}, gridcmd::AutoResize);
    ASSERT_NE(fit, nullptr);
    ASSERT_TRUE(fit->isEnabled());
    fit->trigger();
    manager.pfnCommand = record;
    CqVanduCug* fitted = doc->GetGridCtrl();
    ASSERT_GT(fitted->GetColWidth(1), fitted->GetColWidth(2));

    CqVanduGridDoc* other = NewGrid();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetGridCtrl()->GetColWidth(1), fitted->GetColWidth(1));
    for (const std::string& line : recorded)
        ASSERT_TRUE(h.app->RunCommandLine(line)) << line;
    for (int col = 0; col < fitted->GetNumberCols(); ++col)
        EXPECT_EQ(other->GetGridCtrl()->GetColWidth(col), fitted->GetColWidth(col)) << col;
}

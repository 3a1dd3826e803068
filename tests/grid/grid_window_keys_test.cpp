// Keys and toolbar buttons of a grid window inside the program's frame (offscreen): Ctrl+F and
// Ctrl+H open the grid's own Find and Replace when the grid has the focus and the command
// window's when it has; the toolbar's Undo and Redo follow the same rule as the grid's Edit
// menu; a select-mode search and Ctrl+C after it.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "platform/fw/command_table.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/CUGGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class GridWindowKeys : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
        h.Frame()->activateWindow();
        doc = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(doc, nullptr);
        grid = doc->GetGridCtrl();
        ASSERT_NE(grid, nullptr);
        grid->GotoCell(0, 0);
        h.RunIdle();
    }
    void TearDown() override {
        if (CUGCtrl::m_findReplaceDialog) CUGCtrl::m_findReplaceDialog->close();
    }
    static void Focus(QWidget* w) {
        w->window()->activateWindow(); // as the window system does when a dialog closes
        w->setFocus();
        QCoreApplication::processEvents();
    }
    // Ctrl and the key as the user presses them with the focus in the widget; the title of the
    // grid's find dialog they opened, or empty.
    static std::string GridDialogAfter(QWidget* focus, int key) {
        Focus(focus);
        // Another window's find dialog is modal: it is closed as soon as it shows.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        closer.start(10);
        qt_sendShortcutOverrideEvent(focus, 0, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
        CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
        const std::string title = dialog ? dialog->windowTitle().toStdString() : std::string();
        if (dialog) dialog->close();
        return title;
    }
    CqVanduGridDoc* doc = nullptr;
    CqVanduCug* grid = nullptr;
};

} // namespace

TEST_F(GridWindowKeys, FindAndReplaceKeysGoToTheWindowWithTheFocus) {
    // Nothing holds the place of the window with the focus before the command window has had it.
    EXPECT_EQ(CqVanduAgentManager::Instance().GetDefaultCmdTarget(), nullptr);
    Focus(grid->GetGridArea());
    ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(GridDialogAfter(grid->GetGridArea(), Qt::Key_F), "Find All Columns");
    EXPECT_EQ(GridDialogAfter(grid->GetGridArea(), Qt::Key_H), "Replace Single Column");

    // In the command window the keys are its editor's; back in the grid they are the grid's.
    CqVanduHistoryTabs* tabs = h.Frame()->GetHistoryBar()->Tabs();
    tabs->SetActivePageIndex(CqVanduHistoryBar::pageCommand);
    QWidget* page = tabs->widget(CqVanduHistoryBar::pageCommand);
    ASSERT_NE(page, nullptr);
    for (QWidget* inner : page->findChildren<QWidget*>())
        if (page->focusPolicy() == Qt::NoFocus && (inner->focusPolicy() & Qt::TabFocus))
            page = inner; // the text itself
    Focus(page);
    ASSERT_NE(CqVanduAgentManager::Instance().GetDefaultCmdTarget(), nullptr);
    EXPECT_EQ(GridDialogAfter(page, Qt::Key_F), "");
    Focus(grid->GetGridArea());
    EXPECT_EQ(CqVanduAgentManager::Instance().GetDefaultCmdTarget(), nullptr);
    EXPECT_EQ(GridDialogAfter(grid->GetGridArea(), Qt::Key_F), "Find All Columns");
}

TEST_F(GridWindowKeys, ToolbarUndoAndRedoFollowTheGridsEditMenu) {
    QAction* undo = CCommandTable::Instance().Action(gridcmd::Undo);
    QAction* redo = CCommandTable::Instance().Action(gridcmd::Redo);
    Focus(grid->GetGridArea());
    h.RunIdle();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    const long rows = doc->GetRowCount();
    ASSERT_TRUE(doc->RouteCommand(gridcmd::InsertRow));
    ASSERT_EQ(doc->GetRowCount(), rows + 1);
    h.RunIdle();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    undo->trigger(); // the toolbar's button
    EXPECT_EQ(doc->GetRowCount(), rows);
    h.RunIdle();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

// Alt with a letter that no control of the Replace dialog has types nothing into its boxes;
// Alt with a mnemonic still reaches its control.
TEST_F(GridWindowKeys, AltWithALetterTypesNothingInTheReplaceDialog) {
    Focus(grid->GetGridArea());
    qt_sendShortcutOverrideEvent(grid->GetGridArea(), 0, Qt::Key_H, Qt::ControlModifier);
    QCoreApplication::processEvents();
    CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->windowTitle().startsWith("Replace")) << dialog->windowTitle().toStdString();
    const QList<QLineEdit*> boxes = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    for (QLineEdit* box : boxes) {
        box->setText(QStringLiteral("Londres"));
        for (int key : {Qt::Key_M, Qt::Key_Q, Qt::Key_Z}) {
            Focus(box);
            const QString letter = QString(QChar(key)).toLower();
            if (!qt_sendShortcutOverrideEvent(box, 0, key, Qt::AltModifier, letter)) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier, letter);
                QApplication::sendEvent(box, &press);
            }
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(box->text(), "Londres");
    }
    // Alt+C is Match case's mnemonic: the focus goes there.
    Focus(boxes.front());
    qt_sendShortcutOverrideEvent(boxes.front(), 0, Qt::Key_C, Qt::AltModifier, "c");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget()->metaObject()->className(), std::string("QCheckBox"));
    dialog->close();
}

// Select > Find > All Columns from a cell that does not match: the matches alone are selected,
// the current cell goes to the last match not right of and not below the cell it started on, and
// Ctrl+C copies the matches, not that cell.
TEST_F(GridWindowKeys, SelectModeSearchSelectsOnlyMatchesAndMovesTheCurrentCellBack) {
    const struct {
        int col, row;
        const char* text;
    } cells[] = {{0, 0, "Rome"}, {1, 1, "Rome"}, {1, 2, "Lima"}, {0, 3, "Rome"}};
    for (const auto& c : cells)
        doc->SetCellValue(QRb(c.text), c.col, c.row, false, false);
    grid->RedrawAll();
    Focus(grid->GetGridArea());
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid->GetGridArea(), &press);
    }
    ASSERT_EQ(grid->GetCurrentCol(), 1);
    ASSERT_EQ(grid->GetCurrentRow(), 2);

    auto* frame = dynamic_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    QAction* select = input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                                      {"&Select", "&Find"}, findcmd::SelectAllColumns);
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->isEnabled());
    select->trigger();
    CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
    ASSERT_NE(dialog, nullptr);
    dialog->SetFindString("rome");
    QPushButton* button = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("&Select")) button = b;
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::processEvents();
    dialog->close();

    EXPECT_EQ(grid->GetCurrentCol(), 1);
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    Focus(grid->GetGridArea());
    QApplication::clipboard()->clear();
    input::Press(grid->GetGridArea(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.count(QStringLiteral("Rome")), 3) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QStringLiteral("Lima"))) << copied.toStdString();
}

// Enter after typing into a cell leaves an empty editor open in the next cell; Ctrl+Z there
// undoes the typed cell at once, as it does in the grid itself.
TEST_F(GridWindowKeys, CtrlZInTheEditorEnterOpenedUndoesTheLastEdit) {
    Focus(grid->GetGridArea());
    input::Press(grid->GetGridArea(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_TRUE(grid->IsEditing());
    input::Press(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(static_cast<std::string>(doc->GetCellValue(0, 0, true)), "x");
    input::Press(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(doc->GetCellValue(0, 0, true).isempty() ||
                static_cast<std::string>(doc->GetCellValue(0, 0, true)).empty());
    EXPECT_FALSE(grid->IsEditing());
}

// The grid window's menu bar inside the program's frame (offscreen): a grid window has the grid
// document's menus, each item is enabled, disabled or checked by the update handlers on its
// route as its menu opens, a chosen item runs in the document of the window whose menu it is
// (also when another grid window was active), and a screenshot of a grid window with a menu
// open.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/grid/grid_fixture.h"
#include "tests/x11_session.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "grid/grid_commands.h"
#include "grid/grid_menu.h"
#include "grid/grid_registration.h"
#include "grid/grid_table_ops.h"
#include "grid/table_op_options.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/frame_wnd.h"
#include "platform/gridkit/CUGGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

namespace {

// A command target of another window that takes Undo and has nothing to undo.
class DefaultTarget : public CCmdTarget {
public:
    DefaultTarget() {
        MapCommand(gridcmd::Undo, [this] { ++undos; });
        MapUpdate(gridcmd::Undo, [](CCmdUI* ui) { ui->Enable(false); });
    }
    int undos = 0;
};

// An agent that only links a grid.
class LinkAgent : public CqVanduAgent {
public:
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return true;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
};

class GridMenuTest : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle(); // start-up is over: commands are no longer held for later
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    CqVanduGridDoc* NewGrid() { return dynamic_cast<CqVanduGridDoc*>(newDocument("Grid")); }
    static CMDIChildWnd* FrameOf(CqVanduGridDoc* doc) {
        return dynamic_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    }
    static QMenuBar* BarOf(CqVanduGridDoc* doc) {
        return FrameOf(doc)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
    }
    // The menu of the bar whose title path is given ("&Grid", "&Rows"), after its update pass.
    static QMenu* OpenedMenu(QMenuBar* bar, std::vector<QString> path) {
        QList<QAction*> actions = bar->actions();
        QMenu* menu = nullptr;
        for (const QString& title : path) {
            menu = nullptr;
            for (QAction* a : actions)
                if (a->text() == title) menu = a->menu();
            if (!menu) return nullptr;
            Q_EMIT menu->aboutToShow();
            actions = menu->actions();
        }
        return menu;
    }
    static QAction* Item(QMenu* menu, unsigned id) {
        for (QAction* a : menu->actions())
            if (!a->menu() && a->data().toUInt() == id) return a;
        return nullptr;
    }
};

// Every menu of a grid window's bar and of the program's own bar opens on an Alt key of its own:
// of two titles on one key the second cannot be reached from the keyboard.
TEST_F(GridMenuTest, EveryMenuTitleHasAnAltKeyOfItsOwn) {
    ASSERT_NE(NewGrid(), nullptr);
    std::map<QString, QString> owners;
    for (QMenuBar* bar : h.Frame()->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions()) {
            const QString key = QKeySequence::mnemonic(a->text()).toString();
            if (key.isEmpty()) continue;
            const auto [it, added] = owners.emplace(key, a->text());
            EXPECT_TRUE(added) << a->text().toStdString() << " and " << it->second.toStdString()
                               << " share " << key.toStdString();
        }
    EXPECT_TRUE(owners.count("Alt+R")); // the grid window's Grid menu
    EXPECT_TRUE(owners.count("Alt+F")); // the program's File menu
}

TEST_F(GridMenuTest, AGridWindowHasTheGridMenusWithTheirTexts) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    QMenuBar* bar = BarOf(doc);
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{"&Edit", "&Select", "&Go To", "G&rid", "&Data", "F&ormula", "S&cript"}));
    // Texts as the commands have them, the key after the tab.
    QMenu* rows = OpenedMenu(bar, {"G&rid", "&Rows"});
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(Item(rows, gridcmd::AppendRow)->text(), "&Append\tAlt+Shift+Dn");
    QMenu* find = OpenedMenu(bar, {"&Select", "&Find"});
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->actions().size(), 2);
}

TEST_F(GridMenuTest, ItemsFollowTheirUpdateHandlersAndRunInTheirWindowsDocument) {
    CqVanduGridDoc* first = NewGrid();
    ASSERT_NE(first, nullptr);
    CqVanduCug* grid = first->GetGridCtrl();
    ASSERT_NE(grid, nullptr);
    grid->GotoCell(0, 0);
    QMenuBar* bar = BarOf(first);

    QMenu* rows = OpenedMenu(bar, {"G&rid", "&Rows"});
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(Item(rows, gridcmd::MoveUp)->isEnabled()); // the first row
    EXPECT_TRUE(Item(rows, gridcmd::MoveDown)->isEnabled());
    QMenu* edit = OpenedMenu(bar, {"&Edit"});
    EXPECT_FALSE(Item(edit, gridcmd::Undo)->isEnabled()); // nothing to undo yet
    EXPECT_TRUE(Item(edit, gridcmd::UndoEnabled)->isChecked());
    // Without an agent there is nothing to reload or write.
    QMenu* data = OpenedMenu(bar, {"&Data"});
    for (unsigned id : {gridcmd::Reload, gridcmd::WriteData, gridcmd::DataLink})
        EXPECT_FALSE(Item(data, id)->isEnabled()) << id;
    // A linked grid has them.
    LinkAgent agent;
    first->m_pAgent = &agent;
    data = OpenedMenu(bar, {"&Data"});
    for (unsigned id : {gridcmd::Reload, gridcmd::ReloadAll, gridcmd::WriteData, gridcmd::DataLink})
        EXPECT_TRUE(Item(data, id)->isEnabled()) << id;
    first->m_pAgent = nullptr;

    // Chosen while another grid window is active, an item runs in its own window's document.
    CqVanduGridDoc* second = NewGrid();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(h.app->GetActiveDocument(), second);
    const long firstRows = first->GetRowCount(), secondRows = second->GetRowCount();
    rows = OpenedMenu(bar, {"G&rid", "&Rows"});
    Item(rows, gridcmd::InsertRow)->trigger();
    EXPECT_EQ(first->GetRowCount(), firstRows + 1);
    EXPECT_EQ(second->GetRowCount(), secondRows);
    EXPECT_EQ(h.app->GetActiveDocument(), first);

    // The edit can be undone from the same menu, which now enables Undo, also while another
    // window (as the command window with the focus) is the default target of commands.
    DefaultTarget other;
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(&other);
    edit = OpenedMenu(bar, {"&Edit"});
    ASSERT_TRUE(Item(edit, gridcmd::Undo)->isEnabled());
    Item(edit, gridcmd::Undo)->trigger();
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(nullptr);
    EXPECT_EQ(first->GetRowCount(), firstRows);
    EXPECT_EQ(other.undos, 0);
}

TEST_F(GridMenuTest, ScreenshotOfAGridWindowWithItsGridMenuOpen) {
    CqVanduGridDoc* doc = NewGrid();
    ASSERT_NE(doc, nullptr);
    CqVanduMainFrame* main = h.Frame();
    main->resize(900, 560);
    main->show();
    CMDIChildWnd* frame = FrameOf(doc);
    frame->showMaximized();
    doc->GetGridCtrl()->GotoCell(1, 2);
    QCoreApplication::processEvents();
    QMenuBar* bar = BarOf(doc);
    QAction* gridMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "G&rid") gridMenu = a;
    ASSERT_NE(gridMenu, nullptr);
    bar->setActiveAction(gridMenu);
    QCoreApplication::processEvents();
    QMenu* menu = gridMenu->menu();
    ASSERT_TRUE(menu->isVisible());

    // The open menu is a window of its own: draw it where it shows over the program's window.
    QImage shot = main->grab().toImage();
    {
        QPainter painter(&shot);
        painter.drawPixmap(main->mapFromGlobal(menu->pos()), menu->grab());
    }
    menu->hide();
    const QString folder = QStringLiteral(KELVO_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + "/grid-window-menu.png"));
    EXPECT_GT(bar->height(), 0);
    EXPECT_GE(main->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))).y(), 0);
}

} // namespace

// The Join dialog opened from a grid window's Data menu, keys typed on the X server's keyboard:
// Tab to a check box, Enter presses OK and the Join runs. The X11 platform delivers the keys as
// the desktop does: the test runs itself again against an X server of its own.
TEST_F(GridMenuTest, EnterOnACheckBoxOfTheJoinDialogPressesOkWithTheKeysOfTheX11Platform) {
    if (!x11test::OnX11()) {
        if (!x11test::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
        const x11test::Run run = x11test::RerunOnX11(
            "GridMenuTest.EnterOnACheckBoxOfTheJoinDialogPressesOkWithTheKeysOfTheX11Platform");
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return;
    }
    x11test::XKeyboard keys;
    ASSERT_TRUE(keys.ok()) << "no XTEST keyboard";
    CqVanduTableOptions::Remembered() = CqVanduTableOptions(); // Append
    CqVanduGridDoc* source = NewGrid();
    CqVanduGridDoc* grid = NewGrid();
    ASSERT_TRUE(source && grid);
    gridtest::FillTypedGrid(*source);
    gridtest::FillTypedGrid(*grid);
    const int rows = grid->GetRowCount();
    h.app->ActivateDocument(grid, true);
    h.Frame()->show();
    h.Frame()->activateWindow();
    h.RunIdle();
    grid->GotoCell(0, 0, false, false);
    QAction* join = input::MenuItem(BarOf(grid), {"&Data"}, tablecmd::Join);
    ASSERT_TRUE(join && join->isEnabled());

    std::string trace, focus;
    bool closedByEnter = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = nullptr;
        if (!x11test::PumpUntil([&] {
                dialog = QApplication::activeModalWidget();
                return dialog && QApplication::activeWindow() == dialog;
            })) {
            trace = "no active dialog";
            if (dialog) dialog->close();
            return;
        }
        x11test::PumpFor(200);
        // Round past OK and Cancel (which take the default while they have the focus) to a
        // check box.
        bool pastCancel = false;
        for (int i = 0; i < 40; ++i) {
            keys.Tap(x11test::XKeyboard::kTab);
            x11test::PumpFor(60);
            QWidget* w = QApplication::focusWidget();
            trace += (w ? w->objectName().toStdString() : std::string("none")) + " ";
            if (w && w->objectName() == "2") pastCancel = true;
            if (pastCancel && qobject_cast<QCheckBox*>(w)) break;
        }
        if (QWidget* w = QApplication::focusWidget()) focus = w->objectName().toStdString();
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("1")))
            trace += ok->isEnabled() ? "(OK enabled)" : "(OK disabled)";
        keys.Tap(x11test::XKeyboard::kReturn);
        closedByEnter = x11test::PumpUntil([&] { return !dialog->isVisible(); }, 1500);
        if (!closedByEnter) static_cast<QDialog*>(dialog)->reject();
    });
    join->trigger();
    EXPECT_TRUE(trace.find(" 2 ") != std::string::npos) << trace;
    EXPECT_TRUE(focus == "1104" || focus == "1225" || focus == "1075") << focus << ": " << trace;
    EXPECT_TRUE(closedByEnter) << "focus on " << focus << "; Tab went: " << trace;
    EXPECT_GT(grid->GetRowCount(), rows) << "the Append ran";
}

namespace {

// A click on the item of an open menu, as the mouse gives it.
void ClickItem(QMenu* menu, QAction* item) {
    const QPoint at = menu->actionGeometry(item).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, menu->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
}

} // namespace

// After Grid > Rows > Append chosen with the mouse, and after the Grid menu opened and left with
// Esc, the keys typed on the X server's keyboard reach the grid's current cell: a letter opens
// its editor. (The test runs itself again against an X server of its own.)
TEST_F(GridMenuTest, AfterAMenuTheKeysOfTheX11PlatformReachTheGrid) {
    if (!x11test::OnX11()) {
        if (!x11test::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
        const x11test::Run run =
            x11test::RerunOnX11("GridMenuTest.AfterAMenuTheKeysOfTheX11PlatformReachTheGrid");
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return;
    }
    x11test::XKeyboard keys;
    ASSERT_TRUE(keys.ok()) << "no XTEST keyboard";
    CqVanduGridDoc* grid = NewGrid();
    ASSERT_NE(grid, nullptr);
    gridtest::FillTypedGrid(*grid);
    h.Frame()->show();
    h.Frame()->activateWindow();
    h.app->ActivateDocument(grid, true);
    h.RunIdle();
    ASSERT_TRUE(x11test::PumpUntil([&] { return QApplication::activeWindow() == h.Frame(); }));
    grid->GotoCell(0, 0, false, false);
    grid->GetGridCtrl()->GetGridArea()->setFocus(); // the user's click on the cell
    QMenuBar* bar = BarOf(grid);
    QAction* gridMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "G&rid") gridMenu = a;
    ASSERT_NE(gridMenu, nullptr);
    // A letter typed now opens the editor of the current cell; Esc leaves it.
    std::string focus;
    auto typingReachesTheGrid = [&] {
        x11test::PumpFor(150);
        QWidget* w = QApplication::focusWidget();
        focus = w ? std::string(w->metaObject()->className()) + " " + w->objectName().toStdString()
                  : "none";
        keys.Type("q");
        const bool editing = x11test::PumpUntil([&] { return grid->IsGridEditing(); }, 1500);
        if (editing) {
            keys.Tap(0xff1b); // Esc
            x11test::PumpUntil([&] { return !grid->IsGridEditing(); }, 1500);
        }
        return editing;
    };
    ASSERT_TRUE(typingReachesTheGrid()) << "the grid has the keys to begin with; focus: " << focus;

    // The Grid menu opened (as a click on its title does) and left with Esc.
    bar->setActiveAction(gridMenu);
    ASSERT_TRUE(x11test::PumpUntil([&] { return gridMenu->menu()->isVisible(); }));
    keys.Tap(0xff1b);
    x11test::PumpUntil([&] { return !gridMenu->menu()->isVisible(); });
    EXPECT_TRUE(typingReachesTheGrid()) << "after Esc; focus: " << focus;

    // Grid > Rows > Append, clicked.
    const int rows = grid->GetRowCount();
    bar->setActiveAction(gridMenu);
    ASSERT_TRUE(x11test::PumpUntil([&] { return gridMenu->menu()->isVisible(); }));
    QAction* rowsItem = nullptr;
    for (QAction* a : gridMenu->menu()->actions())
        if (a->text() == "&Rows") rowsItem = a;
    ASSERT_NE(rowsItem, nullptr);
    gridMenu->menu()->setActiveAction(rowsItem);
    ASSERT_TRUE(x11test::PumpUntil([&] { return rowsItem->menu()->isVisible(); }));
    QAction* append = Item(rowsItem->menu(), gridcmd::AppendRow);
    ASSERT_NE(append, nullptr);
    ClickItem(rowsItem->menu(), append);
    ASSERT_TRUE(x11test::PumpUntil([&] { return grid->GetRowCount() == rows + 1; }));
    EXPECT_TRUE(typingReachesTheGrid()) << "after Append; focus: " << focus;

    // Data > Copy..., clicked, and its dialog's OK: the keys reach the copy's grid.
    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const auto kept = dialogs.copy;
    dialogs.copy = [](const QRbl&, std::string* name, std::vector<std::string>* labels) {
        *name = "Copied";
        labels->clear(); // every column
        return true;
    };
    QAction* dataMenu = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "&Data") dataMenu = a;
    ASSERT_NE(dataMenu, nullptr);
    bar->setActiveAction(dataMenu);
    ASSERT_TRUE(x11test::PumpUntil([&] { return dataMenu->menu()->isVisible(); }));
    QAction* copyItem = Item(dataMenu->menu(), tablecmd::Copy);
    ASSERT_NE(copyItem, nullptr);
    ClickItem(dataMenu->menu(), copyItem);
    dialogs.copy = kept;
    ASSERT_TRUE(x11test::PumpUntil([&] { return h.app->GetActiveDocument() != grid; }));
    grid = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(typingReachesTheGrid())
        << "after Copy; focus: " << focus << " rows " << grid->GetRowCount() << " own "
        << (QApplication::focusWidget() == grid->GetGridCtrl()->GetGridArea());
}

// What grid windows say about themselves inside the program's frame (offscreen): two windows of
// one title tell their data apart, the status bar does not go on reporting rows loaded once a
// save or an open is over, the Join dialog names grids as their windows do, and the Group dialog
// says that the rows must be sorted first (with a screenshot of it).
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduMainFrame.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_file.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class GridWindowTexts : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
    }
    CqVanduGridDoc* NewGrid(const std::string& title, const char* connection) {
        auto* doc = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        if (!doc) return nullptr;
        if (connection) doc->m_rblLink.append(QRb(linkcode::ConnectionString, connection));
        doc->SetTitle(title);
        return doc;
    }
    static std::string WindowTitle(CDocument* doc) {
        return doc->GetFirstView()->GetParentFrame()->GetFrameWidget()->windowTitle().toStdString();
    }
    // Chooses the item of the grid window's Data menu; the dialog it opens is handed to look.
    static bool ChooseWithDialog(CqVanduGridDoc* grid, unsigned id,
                                 const std::function<void(QDialog&)>& look) {
        auto* frame = grid->GetFirstView()->GetParentFrame()->GetFrameWidget();
        auto* bar = frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
        if (!bar) return false;
        QAction* item = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QLatin1String("&Data") && a->menu()) {
                Q_EMIT a->menu()->aboutToShow();
                for (QAction* i : a->menu()->actions())
                    if (i->data().toUInt() == id) item = i;
            }
        if (!item || !item->isEnabled()) return false;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            look(*dialog);
            dialog->reject();
        });
        item->trigger();
        return seen;
    }
};

} // namespace

TEST_F(GridWindowTexts, WindowsOfOneTitleShowWhereTheirDataComesFrom) {
    CqVanduGridDoc* shop = NewGrid("products", "Provider=Kelvo.SQLite.1;Data Source=/data/shop.db");
    CqVanduGridDoc* stock = NewGrid("products", "Provider=Kelvo.ODBC.1;DSN=stock");
    CqVanduGridDoc* orders = NewGrid("orders", "Provider=Kelvo.SQLite.1;Data Source=/data/shop.db");
    ASSERT_TRUE(shop && stock && orders);
    h.RunIdle();
    EXPECT_EQ(WindowTitle(shop), "products (shop.db)");
    EXPECT_EQ(WindowTitle(stock), "products (stock)");
    EXPECT_EQ(WindowTitle(orders), "orders"); // a title of its own needs nothing more
    // Once the user closes one of them (File > Close on its window), the other has the title to
    // itself again.
    auto* stockWindow = dynamic_cast<QMdiSubWindow*>(stock->GetFirstView()->GetParentFrame());
    ASSERT_NE(stockWindow, nullptr);
    h.Frame()->GetMDIClient()->setActiveSubWindow(stockWindow);
    QApplication::processEvents();
    QAction* close = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_CLOSE_DOCUMENT);
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isEnabled());
    close->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // its window goes
    h.RunIdle();
    EXPECT_EQ(WindowTitle(shop), "products");
}

TEST_F(GridWindowTexts, NoRowsAreReportedLoadingOnceASaveIsOver) {
    CqVanduGridDoc* doc = NewGrid("saved", nullptr);
    ASSERT_NE(doc, nullptr);
    h.RunIdle();
    ASSERT_TRUE(doc->OnSaveDocument(path("saved.qvg")));
    h.RunIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.Frame()->StatusMessage().contains("Loading"))
        << h.Frame()->StatusMessage().toStdString();
}

// File > Open of a grid file: once its rows are in, the status bar no longer says they are
// loading.
TEST_F(GridWindowTexts, NoRowsAreReportedLoadingOnceAnOpenIsOver) {
    CqVanduGridDoc* doc = NewGrid("opened", nullptr);
    ASSERT_NE(doc, nullptr);
    h.RunIdle();
    const std::string file = path("opened.qvg");
    ASSERT_TRUE(doc->OnSaveDocument(file));
    doc->OnCloseDocument();
    h.RunIdle();
    fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
        fw::FileDialogAnswer a;
        a.ok = true;
        a.name = file;
        return a;
    });
    CCommandTable::Instance().Action(ID_FILE_OPEN)->trigger(); // File > Open
    h.RunIdle();
    QCoreApplication::processEvents();
    ASSERT_NE(mgr->GetDocuments().size(), 0u);
    EXPECT_FALSE(h.Frame()->StatusMessage().contains("Loading"))
        << h.Frame()->StatusMessage().toStdString();
}

// Join names this grid and the grids it can take rows from as their windows are titled, a
// grid opened from a database and a query's grid alike.
TEST_F(GridWindowTexts, TheJoinDialogNamesGridsAsTheirWindowsDo) {
    CqVanduGridDoc* track = NewGrid("Track", "Provider=Kelvo.SQLite.1;Data Source=/data/music.db");
    CqVanduGridDoc* query = NewGrid("Grid6", nullptr);
    ASSERT_TRUE(track && query);
    h.RunIdle();
    ASSERT_EQ(WindowTitle(track), "Track");
    ASSERT_EQ(WindowTitle(query), "Grid6");
    track->GotoCell(0, 0, false, false);
    QString caption;
    QStringList sources;
    ASSERT_TRUE(ChooseWithDialog(track, tablecmd::Join, [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        auto* from = dialog.findChild<QComboBox*>(QStringLiteral("1106"));
        for (int i = 0; from && i < from->count(); ++i)
            sources << from->itemText(i);
    }));
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Join - Track ["))) << caption.toStdString();
    EXPECT_EQ(sources, QStringList{QStringLiteral("Grid6")});
}

// Group compares neighbouring rows only: its dialog says to sort by the key column first.
TEST_F(GridWindowTexts, TheGroupDialogSaysToSortTheRowsFirst) {
    CqVanduGridDoc* grid = NewGrid("Track", nullptr);
    ASSERT_NE(grid, nullptr);
    h.RunIdle();
    grid->GotoCell(0, 0, false, false);
    QString note;
    ASSERT_TRUE(ChooseWithDialog(grid, tablecmd::Group, [&](QDialog& dialog) {
        if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("GroupSortNote")))
            note = label->isVisible() ? label->text() : QString();
        const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(dialog.grab().toImage().save(dir + "/group-dialog.png", "PNG"));
    }));
    EXPECT_TRUE(note.contains(QStringLiteral("sort the rows by"))) << note.toStdString();
}

// Renders the main window offscreen with its toolbars, status bar and History bar and saves the
// picture as <build>/screenshots/main-window.png, kept by CI as an artifact.
#include "tests/app/app_harness.h"

#include "tests/app/test_documents.h"

#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "app/toolbar_icons.h"
#include "platform/fw/command_table.h"
#include "platform/toolbox/cool_toolbar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Screenshot, MainWindowWithItsBars) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    // The next input starts a new series of idle passes, whose first one updates the toolbar
    // buttons: the picture shows them as the user sees them.
    h.RunIdle();
    h.app->ShowMessage("Kelvo is ready.", true, false, true, false);
    h.Frame()->resize(1000, 700);
    QCoreApplication::processEvents();

    const QImage image = h.Frame()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), h.Frame()->width() * int(image.devicePixelRatio()));
    // Not one flat colour: bars, text and the MDI area were painted.
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied);

    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/main-window.png";
    ASSERT_TRUE(image.save(path, "PNG"));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

// Two documents in tabs over the MDI area, with their type icons and the toolbar's theme icons:
// <build>/screenshots/documents-in-tabs.png.
TEST(Screenshot, MainWindowWithTwoDocumentsInTabs) {
    ScopedDocumentTypes types(
        {{201, "Grid", ".qvg", "x-office-spreadsheet"}, {204, "Text", ".qvt", "text-x-generic"}});
    QTemporaryDir dir;
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    std::vector<CDocument*> docs;
    for (const auto& [name, text] : {std::pair<const char*, const char*>{
                                         "Sales 2026.qvg", "Region\tQ1\tQ2\r\nNorth\t120\t135\r\n"},
                                     {"Notes.qvt", "Reconcile the South figures.\r\n"}}) {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        docs.push_back(mgr->OpenDocumentFile(path.toStdString()));
        ASSERT_NE(docs.back(), nullptr);
    }
    h.Frame()->resize(1000, 700);
    h.RunIdle();
    QCoreApplication::processEvents();
    h.Frame()->TabClient().UpdateTabs();
    QTabBar* tabs = h.Frame()->TabClient().GetTabBar();
    ASSERT_EQ(tabs->count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Notes.qvt");
    // The toolbar's Open button shows the theme's icon, not a drawn letter.
    EXPECT_FALSE(ThemeIcon(QStringLiteral("document-open")).isNull());
    EXPECT_FALSE(CommandIcon(ID_FILE_OPEN_DOCUMENT).name().isEmpty());

    const QImage image = h.Frame()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(image.save(out + "/documents-in-tabs.png", "PNG"));
    EXPECT_GT(QFileInfo(out + "/documents-in-tabs.png").size(), 1000);
}

// Every button of every toolbar shows an image, the theme's or the program's own drawing where
// the theme has none (never the letters drawn for a command without one); the Script Run bar
// alone and the window with all its bars: <build>/screenshots/script-run-toolbar.png and
// main-window-all-toolbars.png.
TEST(Screenshot, EveryToolbarButtonHasAnImage) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    h.Frame()->resize(1100, 700);
    h.Frame()->show();
    for (unsigned bar : {ID_TOOLBAR_STANDARD, ID_TOOLBAR_WINDOW, ID_TOOLBAR_SCRIPT_RUN,
                         ID_TOOLBAR_SCRIPT_EDIT, ID_TOOLBAR_GRID}) {
        COXCoolToolBar* toolbar = h.Frame()->GetToolBar(bar);
        ASSERT_NE(toolbar, nullptr);
        toolbar->show();
        for (unsigned id : toolbar->GetButtonIds()) {
            if (id == 0) continue;
            SCOPED_TRACE(toolbar->windowTitle().toStdString() + " " + std::to_string(id));
            // Without a theme too.
            EXPECT_FALSE(ToolbarIconFor(id, false).isNull());
            const QIcon chosen = ToolbarIconFor(id);
            ASSERT_FALSE(chosen.isNull());
            QAction* action = CCommandTable::Instance().FindAction(id);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->icon().pixmap(16, 16).toImage(), chosen.pixmap(16, 16).toImage());
        }
    }
    h.RunIdle();
    QCoreApplication::processEvents();
    const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    // The program's own drawings, bar by bar, as a desktop without a theme shows them.
    QImage sheet(25 * 24, 5 * 24, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        int row = 0;
        for (unsigned bar : {ID_TOOLBAR_STANDARD, ID_TOOLBAR_WINDOW, ID_TOOLBAR_SCRIPT_RUN,
                             ID_TOOLBAR_SCRIPT_EDIT, ID_TOOLBAR_GRID}) {
            int column = 0;
            for (unsigned id : h.Frame()->GetToolBar(bar)->GetButtonIds())
                if (id != 0)
                    painter.drawPixmap(4 + 24 * column++, 4 + 24 * row,
                                       ToolbarIconFor(id, false).pixmap(16, 16));
            ++row;
        }
    }
    ASSERT_TRUE(sheet.save(out + "/toolbar-drawings.png", "PNG"));
    const QImage bar = h.Frame()->GetToolBar(ID_TOOLBAR_SCRIPT_RUN)->grab().toImage();
    ASSERT_TRUE(bar.save(out + "/script-run-toolbar.png", "PNG"));
    ASSERT_TRUE(h.Frame()->grab().toImage().save(out + "/main-window-all-toolbars.png", "PNG"));
}

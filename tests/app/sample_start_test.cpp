// A start without arguments: the program opens the sample database the build put beside it
// through the OLE DB plug-in, and shows its one table in a grid window (screenshot under
// build/screenshots/).
#include "tests/app/program_fixture.h"

#include "app/sample_start.h"
#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "platform/dbprov/prompt_service.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <filesystem>

TEST(SampleStart, TheSampleDatabaseOpensInAGrid) {
    // The test program runs from the program's folder, where the build put the sample.
    const std::string sample = SampleDatabasePath();
    ASSERT_FALSE(sample.empty());
    EXPECT_EQ(SampleStartPath(), sample);
    EXPECT_EQ(std::filesystem::path(sample).filename(), "Sample.db");

    dbprov::setNoUi(true);
    RegisteredDocumentTypes type{kGridType}; // the grid type as the program registers it
    AppHarness h({sample}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    auto* grid = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(grid->m_pAgent, nullptr);
    EXPECT_EQ(grid->GetTitle(), "products");
    EXPECT_EQ(grid->GetRowCount(), 5);
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(grid->GridColFromLabel("name"), 2, true)),
              "Coffee beans");

    h.Frame()->show(); // at the size of a first start: most of the screen
    QApplication::processEvents();
    // The grid's window fills the workspace, as a user's first window does.
    QWidget* sub = grid->GetGridView();
    while (sub && !qobject_cast<QMdiSubWindow*>(sub))
        sub = sub->parentWidget();
    ASSERT_NE(sub, nullptr);
    // Opened while the program starts, the window is a normal one, big enough to work in.
    const QSize room = h.Frame()->GetMDIClient()->viewport()->size();
    EXPECT_GE(sub->width(), room.width() / 2);
    EXPECT_GE(grid->GetGridView()->height(), room.height() / 2);
    sub->showMaximized();
    QApplication::processEvents();
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(h.Frame()->grab().save(shots + "/kelvo-sample-database.png"));
    h.Exit();
}

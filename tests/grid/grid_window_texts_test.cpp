// What grid windows say about themselves inside the program's frame (offscreen): two windows of
// one title tell their data apart, and the status bar does not go on reporting rows loaded once
// a save is over.
#include "tests/app/program_fixture.h"

#include "app/CqVanduMainFrame.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_file.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"

#include <QApplication>
#include <gtest/gtest.h>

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
    // Once one of them is closed, the other has the title to itself again.
    stock->OnCloseDocument();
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

// The grid document with a grid control (offscreen): structure refreshes size the control, the
// grid properties reach it, selections are read from it and set through the edit messages, an
// undone edit makes its cell current, and column widths go back into the column list.
#include "grid_fixture.h"

#include "core/gridctl/CqVanduCug.h"
#include "platform/gridkit/CUGDataSource.h"

namespace {

using namespace gridtest;

// Serves the document's cells to the control, as the grid view's adapter does.
class DocumentSource : public CUGDataSource {
public:
    explicit DocumentSource(CqVanduGridDoc* doc) : m_doc(doc) {}
    long GetNumRows() override { return m_doc->GetRowCount(); }
    int GetNumCols() override { return m_doc->GetColCount(false); }
    int GetCell(int col, long row, CUGCell* cell) override {
        const CUGCell* shown = m_doc->GetCell(col, static_cast<int>(row));
        if (!shown) return 1;
        *cell = *shown;
        return 0;
    }

private:
    CqVanduGridDoc* m_doc;
};

struct GridControl : GridTest {
    GridControl() {
        FillTypedGrid(doc);
        ctrl.resize(800, 400);
        ctrl.CreateGrid();
        ctrl.AttachDataSource(std::make_unique<DocumentSource>(&doc));
        doc.SetGridCtrl(&ctrl);
        doc.RefreshGrid(true, true, true, false);
    }
    ~GridControl() override { doc.SetGridCtrl(nullptr); }
    CqVanduGridDoc doc;
    CqVanduCug ctrl;
};

TEST_F(GridControl, AStructureRefreshSizesTheControlAndAppliesTheGridProperties) {
    EXPECT_EQ(ctrl.GetNumberCols(), 5);
    EXPECT_EQ(ctrl.GetNumberRows(), 4);
    QRb grid = doc.m_rbGrid;
    grid.set(QRb(30), gridcode::RowHeight);
    grid.set(QRb(700), gridcode::FontWeight);
    ASSERT_TRUE(doc.SendMsg(9, grid));
    EXPECT_EQ(ctrl.GetDefRowHeight(), 30);
    EXPECT_EQ(ctrl.GetDefFont().family(), "Arial");
    EXPECT_EQ(ctrl.GetDefFont().pixelSize(), 16);
    EXPECT_EQ(ctrl.GetDefFont().weight(), QFont::Bold);
    ASSERT_TRUE(doc.SendMsg(1, QRb(0)));
    EXPECT_EQ(ctrl.GetNumberRows(), 3);
}

TEST_F(GridControl, SelectionsAreReadFromTheControl) {
    ctrl.SelectRange(1, 1, 2, 2); // grid columns 1 and 2 are list positions 1 and 3
    std::vector<QPoint> cells;
    QRect bounds;
    EXPECT_EQ(doc.GetSelectedCells(&cells, &bounds, true), 4);
    EXPECT_EQ(bounds, QRect(1, 1, 3, 2));
    std::vector<int> columns;
    EXPECT_EQ(doc.GetSelectedColumns(&columns, true), 2);
    EXPECT_EQ(columns, (std::vector<int>{3, 1}));
    std::vector<int> rows;
    EXPECT_EQ(doc.GetSelectedRows(&rows), 4);
    EXPECT_EQ(rows, (std::vector<int>{1, 2}));
}

TEST_F(GridControl, SettingTheSelectedCellsGoesThroughTheEditMessages) {
    ctrl.SelectRange(0, 0, 0, 2);
    ASSERT_TRUE(doc.SetSelectedCells(Text("same"), true, true));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(static_cast<std::string>(doc.GetCellValue(0, r, false)), "same");
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 3);
    ctrl.GotoCell(4, 3);
    doc.Undo();
    EXPECT_EQ(ctrl.GetCurrentCol(), 0); // the undone cell becomes current
    EXPECT_EQ(ctrl.GetCurrentRow(), 2);
    int column = -1;
    long row = -1;
    EXPECT_TRUE(doc.GetCurrentCell(&column, &row));
    EXPECT_EQ(row, 2);
}

TEST_F(GridControl, ColumnWidthsGoBackIntoTheColumnList) {
    ctrl.SetColWidth(2, 123); // Price, list position 3
    doc.StoreColumnWidths();
    EXPECT_EQ(static_cast<int>(doc.m_rblColumns.getat(3).find(colcode::Width)), 123);
    EXPECT_FALSE(doc.m_rblColumns.getat(0).bfind(colcode::Width)); // the default width
    doc.ApplyColumnsToGrid();
    EXPECT_EQ(ctrl.GetColWidth(2), 123);
}

TEST(GridControlAttach, AGridNewByTypeGetsItsColumnsSizedToTheirContents) {
    EnsureQApp();
    for (bool byType : {false, true}) {
        SCOPED_TRACE(byType);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        doc.SetCellValue(QRb(std::string(30, 'w')), 0, 0, false, false);
        CqVanduCug ctrl;
        ctrl.resize(800, 400);
        ctrl.CreateGrid();
        doc.SetGridCtrl(&ctrl);
        {
            CqVanduState state(byType ? CqVanduState::esNewDocByType : 0);
            doc.AttachDataSource(std::make_unique<DocumentSource>(&doc));
        }
        EXPECT_EQ(ctrl.GetNumberCols(), 5);
        EXPECT_EQ(doc.m_rblColumns.getat(0).bfind(colcode::Width), byType);
        if (byType) {
            // Measured in the font the grid paints with (its properties' font), not the
            // control's font before the properties were applied.
            const QFontMetrics painted(ctrl.GetDefFont());
            EXPECT_GE(ctrl.GetColWidth(0),
                      painted.horizontalAdvance(QString(30, QLatin1Char('w'))));
        }
        doc.SetGridCtrl(nullptr);
    }
}

} // namespace

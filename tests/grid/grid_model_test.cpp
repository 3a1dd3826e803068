// The grid model: dimensions of new and loaded grids with their cap, the two column numberings,
// column-list changes with the rows following their columns, the formula state, and a cell read
// made while the cursor is being positioned.
#include "grid_fixture.h"

#include "app/CqVanduApp.h"
#include "core/services/CqVanduAgent.h"
#include "grid/grid_limits.h"

namespace {

using namespace gridtest;

struct GridModel : GridTest {};

QRb Row(std::initializer_list<const char*> cells) {
    QRb row;
    for (const char* c : cells)
        row.append(Text(c));
    return row;
}

std::vector<std::string> Labels(CqVanduGridDoc& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.m_rblColumns.count(); ++i)
        out.push_back(static_cast<std::string>(doc.m_rblColumns.getat(i).find(colcode::Label)));
    return out;
}

TEST_F(GridModel, NormaliseDimensionsOfNewAndLoadedGrids) {
    struct Case {
        const char* name;
        QRb grid;
        std::vector<QRb> rows;
        bool force;
        int columns, rowCount;
        std::string lastLabel;
    } cases[] = {
        {"new grid", QRb(), {}, false, 26, 100, "Z"},
        {"new grid of 30 columns",
         QRb(gridcode::NumCols, 30, gridcode::NumRows, 2),
         {},
         false,
         30,
         2,
         "30"},
        {"rows of a file, the longest decides",
         QRb(gridcode::NumCols, 2, gridcode::NumRows, 9),
         {Row({"a"}), Row({"a", "b", "c"})},
         false,
         3,
         2,
         "C"},
        {"forced: the lists as they are",
         QRb(gridcode::NumCols, 5, gridcode::NumRows, 5),
         {},
         true,
         0,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqVanduGridDoc doc;
        doc.m_rbGrid = c.grid;
        for (const QRb& r : c.rows)
            doc.m_rblRows.append(r);
        EXPECT_TRUE(doc.NormaliseDimensions(c.force));
        EXPECT_EQ(static_cast<int>(doc.m_rbGrid.find(gridcode::NumCols)), c.columns);
        EXPECT_EQ(static_cast<int>(doc.m_rbGrid.find(gridcode::NumRows)), c.rowCount);
        EXPECT_EQ(doc.m_rblColumns.count(), c.columns);
        EXPECT_EQ(doc.GetRowCount(), c.rowCount);
        if (!c.lastLabel.empty()) {
            EXPECT_EQ(Labels(doc).back(), c.lastLabel);
            EXPECT_EQ(Labels(doc).front(), "A");
        }
        if (c.rows.empty() && c.rowCount > 0) {
            EXPECT_EQ(doc.GetRow(0).length(), c.columns);
        }
    }
}

TEST_F(GridModel, DimensionsBeyondTheLimitAreRefusedBeforeAnyRowIsMade) {
    const std::int64_t columns = 1000;
    const std::int64_t rows = GridMaxCells() / columns + 1;
    CqVanduGridDoc doc;
    doc.m_rbGrid = QRb(gridcode::NumCols, static_cast<int>(columns), gridcode::NumRows,
                       static_cast<int>(rows));
    EXPECT_FALSE(doc.NormaliseDimensions(false));
    EXPECT_TRUE(doc.m_rblRows.isempty());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("exceeds the limit"), std::string::npos);

    std::string message;
    EXPECT_FALSE(GridDimensionsAllowed(1, kGridMaxColumns + 1, &message));
    EXPECT_FALSE(GridDimensionsAllowed(-1, 3, &message));
    EXPECT_TRUE(GridDimensionsAllowed(100, 26, &message));
}

TEST_F(GridModel, VisibleColumnsAndListPositions) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc); // Note (list position 2) is hidden
    struct Case {
        int gridCol, listPos;
    } toList[] = {{0, 0}, {1, 1}, {2, 3}, {4, 5}, {5, -1}, {-1, -1}};
    for (const Case& c : toList)
        EXPECT_EQ(doc.ListPosFromGridCol(c.gridCol), c.listPos) << c.gridCol;
    struct Back {
        int listPos, gridCol;
    } toGrid[] = {{0, 0}, {2, 1}, {3, 2}, {5, 4}, {6, -1}};
    for (const Back& c : toGrid)
        EXPECT_EQ(doc.GridColFromListPos(c.listPos), c.gridCol) << c.listPos;
    EXPECT_EQ(doc.GetColCount(true), colcode::Label);
    EXPECT_EQ(doc.GetColCount(false), 5);
    EXPECT_EQ(doc.GridColFromLabel("price"), 2);
    EXPECT_EQ(doc.GridColFromLabel("Note"), -1); // hidden
    EXPECT_EQ(doc.ListPosFromLabel("Note"), 2);
    EXPECT_EQ(doc.ListPosFromLabel("note"), -1); // the list lookup is exact
}

// One column-list change: the new list as (source index or -1, label), the labels and first
// row after it.
struct ColumnChange {
    const char* name;
    std::vector<std::pair<int, const char*>> list;
    std::vector<std::string> labels;
    std::vector<std::string> firstRow;
};

TEST_F(GridModel, ApplyColumnChangesMovesEveryRowsValuesWithTheirColumns) {
    const ColumnChange cases[] = {
        {"exchange", {{1, "B"}, {0, "A"}, {2, "C"}}, {"B", "A", "C"}, {"b0", "a0", "c0"}},
        {"insert without index",
         {{0, "A"}, {-1, "New"}, {1, "B"}, {2, "C"}},
         {"A", "New", "B", "C"},
         {"a0", "", "b0", "c0"}},
        {"insert with no label",
         {{0, "A"}, {1, "B"}, {2, "C"}, {-1, nullptr}},
         {"A", "B", "C", "Col4"},
         {"a0", "b0", "c0", ""}},
        {"delete", {{0, "A"}, {2, "C"}}, {"A", "C"}, {"a0", "c0"}},
        {"move to the front and delete", {{2, "C"}, {0, "A"}}, {"C", "A"}, {"c0", "a0"}},
        {"a repeated index becomes a new column",
         {{0, "A"}, {0, "A2"}, {1, "B"}},
         {"A", "A2", "B"},
         {"a0", "", "b0"}},
    };
    for (const ColumnChange& c : cases) {
        SCOPED_TRACE(c.name);
        CqVanduGridDoc doc;
        for (const char* l : {"A", "B", "C"})
            doc.m_rblColumns.append(Column(l, 0));
        doc.m_rblRows.append(Row({"a0", "b0", "c0"}));
        doc.m_rblRows.append(Row({"a1", "b1", "c1"}));
        doc.NormaliseDimensions(false);
        doc.RefreshGrid(false, true, true, false);
        QRbl list;
        for (auto [index, label] : c.list) {
            QRb column = label ? QRb(colcode::Label, label) : QRb();
            if (index >= 0) column.append(colcode::Index, index);
            list.append(column);
        }
        ASSERT_TRUE(doc.ApplyColumnChanges(list));
        EXPECT_EQ(Labels(doc), c.labels);
        for (int i = 0; i < doc.GetColCount(true); ++i) {
            const QRb cell = doc.GetCellValue(i, 0, false);
            EXPECT_EQ(cell.isvoid() ? std::string() : static_cast<std::string>(cell),
                      c.firstRow[static_cast<size_t>(i)]);
            EXPECT_EQ(static_cast<int>(doc.m_rblColumns.getat(i).find(colcode::Index)), i);
            EXPECT_EQ(doc.GetRow(1).length(), doc.GetColCount(true));
        }
        EXPECT_EQ(static_cast<int>(doc.m_rbGrid.find(gridcode::NumCols)),
                  static_cast<int>(c.labels.size()));
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST_F(GridModel, AColumnListThatCannotBeMappedChangesNothing) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    const GridState before = StateOf(doc);
    QRbl list;
    list.append(QRb(colcode::Label, "A", colcode::Index, 0));
    list.append(QRb(colcode::Label, "B", colcode::Index, 17)); // no such column
    EXPECT_FALSE(doc.ApplyColumnChanges(list));
    EXPECT_TRUE(StateOf(doc) == before);
}

TEST_F(GridModel, TheAgentHearsOfEveryColumnChangeWithTheListBeforeIt) {
    struct Agent : CqVanduAgent {
        int calls = 0;
        int oldCount = -1;
        bool readyDuringCall = true;
        CqVanduGridDoc* doc = nullptr;
        bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*,
                         std::string*) override {
            return true;
        }
        bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return true; }
        bool OnModifyColumns(CDocument*, const QRbl&, const QRbl& old) override {
            ++calls;
            oldCount = old.count();
            readyDuringCall = doc->m_bGridReady;
            return true;
        }
    } agent;
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    agent.doc = &doc;
    doc.m_pAgent = &agent;
    ASSERT_TRUE(doc.SendMsg(4, QRb(0)));
    EXPECT_EQ(agent.calls, 1);
    EXPECT_EQ(agent.oldCount, 6);
    EXPECT_FALSE(agent.readyDuringCall); // cell lookups are off while the agent works
    EXPECT_TRUE(doc.m_bGridReady);
}

TEST_F(GridModel, AgentsReachTheDocumentsOwnListsThroughTheHost) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    QRbl *link = nullptr, *columns = nullptr, *rows = nullptr;
    CqVanduAgent* agent = reinterpret_cast<CqVanduAgent*>(1);
    ASSERT_TRUE(HostGetDocumentData(&doc, &agent, &link, &columns, &rows));
    EXPECT_EQ(agent, nullptr);
    EXPECT_EQ(link, &doc.m_rblLink);
    EXPECT_EQ(columns, &doc.m_rblColumns);
    EXPECT_EQ(rows, &doc.m_rblRows);
    CDocument other;
    EXPECT_FALSE(HostGetDocumentData(&other, nullptr, &link, nullptr, nullptr));
    EXPECT_EQ(link, nullptr);
}

TEST_F(GridModel, FormulaStateIsMirroredInGridProperty75) {
    CqVanduGridDoc doc;
    doc.SetFormulaState(3);
    EXPECT_EQ(static_cast<int>(doc.m_rbGrid.find(gridcode::FormulaState)), 3);
    doc.SetFormulaState(0);
    EXPECT_FALSE(doc.m_rbGrid.bfind(gridcode::FormulaState));
    doc.DisableFormulas();
    EXPECT_EQ(doc.GetFormulaState(), 1);
}

TEST_F(GridModel, AppliedGridPropertiesRecordTheirChangesButNotTheDimensions) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    doc.m_rbGrid.set(QRb(30), gridcode::RowHeight);
    doc.m_rbGrid.set(QRb(500), gridcode::NumRows);
    doc.ApplyGridProperties();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Set propGrid = Grid.Properties",
                                                 "propGrid(72) = 30 'Row height",
                                                 "Set Grid.Properties = propGrid"}));
    // A stopped formula state outlives a grid without code 75; code 295 = 0 turns undo off.
    doc.SetFormulaState(2);
    doc.m_rbGrid.del(gridcode::FormulaState);
    doc.m_rbGrid.set(QRb(0), gridcode::Undo);
    doc.ApplyGridProperties();
    EXPECT_EQ(doc.GetFormulaState(), 2);
    EXPECT_FALSE(doc.GetCmdPipe()->isenabled());
}

TEST_F(GridModel, ACellReadWhilePositioningKeepsTheCursor) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    ASSERT_NE(doc.GetCell(0, 2), nullptr);
    const std::string shown = doc.m_cache.pCell->GetText();
    doc.m_cache.bBusy = true; // as while a formula of the cell at the cursor runs
    EXPECT_EQ(static_cast<std::string>(doc.GetCellValue(0, 0, false)), "alpha");
    EXPECT_TRUE(doc.m_cache.bBusy);
    EXPECT_EQ(doc.m_cache.nRow, 2);
    EXPECT_EQ(doc.m_cache.pCell->GetText(), shown);
    doc.m_cache.bBusy = false;
}

TEST_F(GridModel, SequentialAndRandomReadsGiveTheSameCells) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    std::vector<std::string> forward;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            forward.push_back(static_cast<std::string>(doc.GetCellValue(c, r, true)));
    for (int r = 3; r >= 0; --r)
        for (int c = 4; c >= 0; --c)
            EXPECT_EQ(static_cast<std::string>(doc.GetCellValue(c, r, true)),
                      forward[static_cast<size_t>(r * 5 + c)]);
}

} // namespace

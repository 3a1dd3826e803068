// The table operations through the grid's Data commands: each gives the grid the same rows as
// the row-list operation alone on the same rows, keeps formula cells, is one undoable step,
// and records statements that, replayed on a copy of the grid, give the same grid. Also the
// clipboard text of a cut, Copy into a new grid and the commands' enabling.
#include "table_fixture.h"

#include "replay_host.h"

#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/column_pick_model.h"
#include "core/tables/CqVanduRblUtil.h"
#include "grid/grid_table_ops.h"
#include "platform/fw/cmd_target.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <functional>

namespace {

using namespace gridtest;

struct Choice {
    const char* name;
    enum Op { Sort, Group, Filter, Join } op;
    int col;               // current cell's shown column
    QRect selection;       // shown columns and rows; empty: the current cell
    CqVanduTableOptions o; // the dialog's choices
    // The same operation on the row list alone: rows and columns of the grid (and the source).
    std::function<void(QRbl& rows, QRbl& columns, const QRbl& srcRows, const QRbl& srcColumns)>
        alone;
};

CqVanduTableOptions Options(std::function<void(CqVanduTableOptions&)> set) {
    CqVanduTableOptions o;
    set(o);
    return o;
}

struct TableOps : GridTest {
    TableOps() {
        FillStock(grid.doc);
        grid.Show();
        FillPrices(prices.doc);
        prices.doc.SetTitle("Prices");
        prices.Show();
        auto& d = CqVanduTableDialogs::Instance();
        d.openGrids = [this] { return std::vector<CqVanduGridDoc*>{&grid.doc, &prices.doc}; };
        CqVanduTableOptions::Remembered() = CqVanduTableOptions();
        Lines().clear();
    }
    ~TableOps() override {
        CqVanduTableDialogs::Instance().Reset();
        ReplayDocuments().clear();
    }

    // Runs the command of the choice with its dialog answered.
    void Run(const Choice& c) {
        auto& d = CqVanduTableDialogs::Instance();
        d.sort = [&](CqVanduSortDlgModel& m) { return (m.m_opt = c.o, true); };
        d.group = [&](CqVanduCollateDlgModel& m) { return (m.m_opt = c.o, true); };
        d.filter = d.group;
        d.join = [&](CqVanduJoinDlgModel& m) {
            m.m_opt = c.o;
            m.SetFrom(0);
            return true;
        };
        if (c.selection.isEmpty()) {
            grid.ctrl->GotoCell(c.col, 0);
        } else {
            grid.ctrl->GotoCell(c.col, c.selection.top());
            grid.ctrl->SelectRange(c.selection.left(), c.selection.top(), c.selection.right(),
                                   c.selection.bottom());
        }
        switch (c.op) {
        case Choice::Sort:
            grid.doc.OnDataSort();
            break;
        case Choice::Group:
            grid.doc.OnDataGroup();
            break;
        case Choice::Filter:
            grid.doc.OnDataFilter();
            break;
        case Choice::Join:
            grid.doc.OnDataJoin();
            break;
        }
    }

    ShownGrid grid, prices;
};

TEST_F(TableOps, EachCommandMatchesTheRowListOperationUndoesInOneStepAndReplays) {
    const std::vector<Choice> choices = {
        {"sort by name, case-sensitive, blanks last",
         Choice::Sort,
         0,
         {},
         Options([](auto&) {}),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Sort(rows, 0, 0, false, true, true);
         }},
        {"sort by quantity, numeric, reversed, without case",
         Choice::Sort,
         1,
         {},
         Options([](auto& o) {
             o.bReverse = true;
             o.bCaseSensitive = false;
         }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Sort(rows, 1, 3, true, false, true);
         }},
        {"sort three cells of the city column only", Choice::Sort, 2, QRect(2, 0, 1, 3),
         Options([](auto& o) {
             o.bEntireRow = false;
             o.bEntireColumn = false;
         }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduSelection sel = {{2, 0}, {2, 1}, {2, 2}};
             QRbl region;
             CqVanduRblUtil::Select(region, nullptr, nullptr, rows, sel, false);
             CqVanduRblUtil::Sort(region, 2, 0, false, true, true);
             CqVanduRblUtil::Clear(rows, sel, false, false);
             CqVanduRblUtil::Paste(rows, sel, region, false);
         }},
        {"group names ignoring case, deleting rows",
         Choice::Group,
         0,
         {},
         Options([](auto& o) { o.bCaseSensitive = false; }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Collate(rows, 0, false, nullptr, false, true);
         }},
        {"group names ignoring case, clearing the duplicates",
         Choice::Group,
         0,
         {},
         Options([](auto& o) {
             o.bCaseSensitive = false;
             o.bClear = true;
             o.bDeleteRow = false;
         }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Collate(rows, 0, false, nullptr, true, false);
         }},
        {"filter cities containing os, any case",
         Choice::Filter,
         2,
         {},
         Options([](auto& o) {
             o.sFilter = "os";
             o.bMatchEntireCell = false;
             o.bCaseSensitive = false;
         }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Filter(rows, 2, "os", false, true, nullptr, false, true);
         }},
        {"filter names equal to pear, clearing",
         Choice::Filter,
         0,
         {},
         Options([](auto& o) {
             o.sFilter = "pear";
             o.bClear = true;
             o.bDeleteRow = false;
         }),
         [](QRbl& rows, QRbl&, const QRbl&, const QRbl&) {
             CqVanduRblUtil::Filter(rows, 0, "pear", true, false, nullptr, true, false);
         }},
        {"join by name updating matches, ignoring case",
         Choice::Join,
         0,
         {},
         Options([](auto& o) {
             o.nJoinType = CqVanduTableOptions::joinRelation;
             o.bUpdate = true;
             o.bCaseSensitive = false;
         }),
         [](QRbl& rows, QRbl& columns, const QRbl& srcRows, const QRbl& srcColumns) {
             CqVanduRblUtil::Join(rows, columns, {0}, srcRows, srcColumns, {0}, false, true, false,
                                  true, false);
         }},
        {"join by name, outer, adding the price column",
         Choice::Join,
         0,
         {},
         Options([](auto& o) {
             o.nJoinType = CqVanduTableOptions::joinRelation;
             o.bOuter = true;
             o.bAddColumns = true;
         }),
         [](QRbl& rows, QRbl& columns, const QRbl& srcRows, const QRbl& srcColumns) {
             CqVanduRblUtil::JoinColumns(&rows, columns, srcColumns);
             CqVanduRblUtil::Join(rows, columns, {0}, srcRows, srcColumns, {0}, true, true, false,
                                  false, true);
         }},
        {"append the other grid's rows",
         Choice::Join,
         0,
         {},
         Options([](auto&) {}),
         [](QRbl& rows, QRbl& columns, const QRbl& srcRows, const QRbl& srcColumns) {
             CqVanduRblUtil::Join(rows, columns, {}, srcRows, srcColumns, {}, true, true, true,
                                  false, false);
         }},
        {"overlay by row number",
         Choice::Join,
         0,
         {},
         Options([](auto& o) {
             o.nJoinType = CqVanduTableOptions::joinOverlay;
             o.bUpdate = true;
         }),
         [](QRbl& rows, QRbl& columns, const QRbl& srcRows, const QRbl& srcColumns) {
             CqVanduRblUtil::Join(rows, columns, {}, srcRows, srcColumns, {}, true, true, false,
                                  true, false);
         }},
    };
    const GridState original = StateOf(grid.doc);
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        FillStock(grid.doc);
        grid.Show();
        grid.ctrl->ClearSelections();
        // An edit before the operation stays in the history below it.
        ASSERT_TRUE(grid.doc.SetCellValue(QRb("Oslo!"), 2, 0, true, false));
        const GridState edited = StateOf(grid.doc);
        Lines().clear();
        Run(c);

        QRbl rows = edited.rows, columns = edited.columns;
        c.alone(rows, columns, prices.doc.m_rblRows, prices.doc.m_rblColumns);
        EXPECT_TRUE(grid.doc.m_rblRows == rows) << Describe(StateOf(grid.doc));
        EXPECT_EQ(grid.doc.m_rblColumns.count(), columns.count());
        EXPECT_EQ(grid.doc.GetRowCount(), rows.count());
        const GridState done = StateOf(grid.doc);
        ASSERT_FALSE(Lines().empty());

        // The recorded statements replayed on a copy of the edited grid give the same grid.
        ShownGrid copy, source;
        copy.doc.m_rblRows = edited.rows;
        copy.doc.m_rblColumns = edited.columns;
        copy.doc.m_rbGrid = edited.grid;
        copy.Show();
        source.doc.m_rblRows = prices.doc.m_rblRows;
        source.doc.m_rblColumns = prices.doc.m_rblColumns;
        source.Show();
        ReplayDocuments()[prices.doc.GetDocName()] = &source.doc;
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(Replay(copy.doc, lines), "");
        EXPECT_TRUE(copy.doc.m_rblRows == done.rows) << "replayed:\n"
                                                     << Describe(StateOf(copy.doc)) << "recorded:\n"
                                                     << lines.front();
        EXPECT_EQ(copy.doc.m_rblColumns.count(), done.columns.count());

        // One step: undo gives the edited grid back, a second undo the original; redo again.
        ASSERT_TRUE(grid.doc.GetCmdPipe()->undoavail());
        grid.doc.Undo();
        EXPECT_TRUE(StateOf(grid.doc).rows == edited.rows);
        EXPECT_EQ(grid.doc.m_rblColumns.count(), edited.columns.count());
        grid.doc.Undo();
        EXPECT_TRUE(StateOf(grid.doc).rows == original.rows);
        grid.doc.Redo();
        grid.doc.Redo();
        EXPECT_TRUE(StateOf(grid.doc).rows == done.rows);
        EXPECT_TRUE(grid.doc.IsModified());
    }
}

TEST_F(TableOps, FormulaCellsOfTheKeyColumnAreSortedByTheirTextAndKeepTheirFormula) {
    grid.ctrl->GotoCell(0, 0);
    CqVanduTableDialogs::Instance().sort = [](CqVanduSortDlgModel&) { return true; };
    grid.doc.OnDataSort();
    int formulas = 0;
    for (int r = 0; r < grid.doc.GetRowCount(); ++r) {
        const QRb name = grid.doc.GetRow(r).nth(0);
        if (name.type(0) != colcode::Formula) continue;
        ++formulas;
        EXPECT_EQ(static_cast<std::string>(name), "'$Cell");
        // "'$Cell" sorts before the capital letters.
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(formulas, 1);
}

TEST_F(TableOps, UndoingASortAfterARowWasDeletedAndPutBackRestoresTheOrder) {
    const GridState original = StateOf(grid.doc);
    grid.ctrl->GotoCell(1, 0);
    CqVanduTableDialogs::Instance().sort = [](CqVanduSortDlgModel&) { return true; };
    grid.doc.OnDataSort();
    const GridState sorted = StateOf(grid.doc);
    ASSERT_TRUE(grid.doc.SendMsg(1, QRb(2))); // the row comes back as a new copy
    grid.doc.Undo();
    EXPECT_TRUE(StateOf(grid.doc) == sorted);
    grid.doc.Undo();
    EXPECT_TRUE(StateOf(grid.doc).rows == original.rows) << Describe(StateOf(grid.doc));
    grid.doc.Redo();
    EXPECT_TRUE(StateOf(grid.doc).rows == sorted.rows);
}

TEST_F(TableOps, RecordedStatementsUseTheShortFormOnlyWhereItReplaysTheSame) {
    struct Case {
        Choice::Op op;
        int col;
        std::function<void(CqVanduTableOptions&)> set;
        const char* line;
    } cases[] = {
        {Choice::Sort, 2, [](auto& o) { o.bCaseSensitive = false; }, "Grid.Sort 3"},
        {Choice::Sort, 2, [](auto&) {}, "Grid.Sort 3, False, True, True"},
        {Choice::Group, 1, [](auto& o) { o.bCaseSensitive = false; }, "Grid.Group 2"},
        {Choice::Group, 0, [](auto& o) { o.bCutToClipboard = true; }, "Grid.Group 1, True, True"},
        {Choice::Filter, 2,
         [](auto& o) {
             o.bCaseSensitive = false;
             o.sFilter = "say \"hi\"";
         },
         "Grid.Filter 3, \"say \"\"hi\"\"\""},
        {Choice::Filter, 0,
         [](auto& o) {
             o.sFilter = "a";
             o.bMatchEntireCell = false;
         },
         "Grid.Filter 1, \"a\", True, False, False"},
        {Choice::Join, 0, [](auto&) {}, "Grid.Join \"Prices.???\""},
        {Choice::Join, 2,
         [](auto& o) {
             o.nJoinType = CqVanduTableOptions::joinRelation;
             o.bOuter = true;
         },
         "Grid.Join \"Prices.???\", False, False, True, False, 3, 3, True, True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FillStock(grid.doc);
        grid.Show();
        Lines().clear();
        Choice choice{"", c.op, c.col, {}, Options(c.set), nullptr};
        Run(choice);
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines().front(), c.line);
    }
    // Update with Outer, which Grid.Join refuses together, is recorded by the rows it changed.
    FillStock(grid.doc);
    grid.Show();
    Lines().clear();
    Choice both{"",
                Choice::Join,
                2,
                {},
                Options([](auto& o) {
                    o.nJoinType = CqVanduTableOptions::joinRelation;
                    o.bUpdate = true;
                    o.bOuter = true;
                }),
                nullptr};
    Run(both);
    ASSERT_FALSE(Lines().empty());
    for (const std::string& line : Lines())
        EXPECT_NE(line.rfind("Grid.Join", 0), 0u) << line;
}

TEST_F(TableOps, GroupCutsTheTakenRowsToTheClipboard) {
    grid.ctrl->GotoCell(0, 0);
    CqVanduTableDialogs::Instance().group = [](CqVanduCollateDlgModel& m) {
        m.m_opt.bCaseSensitive = false;
        m.m_opt.bCutToClipboard = true;
        return true;
    };
    grid.doc.OnDataGroup();
    // Rows are taken last first: "apple" (row 2) follows "Apple"; "pear" (row 6) is no
    // duplicate of its neighbour.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "apple\t5\tRome\tn2");
    EXPECT_EQ(grid.doc.GetRowCount(), 6);
}

TEST_F(TableOps, CopyMakesANewGridOfTheChosenColumns) {
    ShownGrid made;
    QRb given;
    std::string givenName;
    auto& d = CqVanduTableDialogs::Instance();
    d.newGrid = [&](const QRb& properties, const std::string& name) {
        given = properties;
        givenName = name;
        return &made.doc;
    };
    grid.doc.m_rbGrid.set(QRb("Agent"), gridcode::Agent);
    grid.doc.m_rbGrid.set(QRb("New"), gridcode::NewAgent);
    std::vector<std::string> chosen = {"City", "Name"};
    d.copy = [&](const QRbl&, std::string* name, std::vector<std::string>* labels) {
        EXPECT_EQ(*name, "Grid1Copy");
        *labels = chosen;
        return true;
    };
    grid.doc.SetTitle("Grid1");
    grid.doc.OnDataCopy();
    EXPECT_EQ(givenName, "Grid1Copy");
    EXPECT_FALSE(given.bfind(gridcode::Agent));
    EXPECT_FALSE(given.bfind(gridcode::NewAgent));
    EXPECT_EQ(static_cast<int>(given.find(gridcode::NumCols)), 2);
    EXPECT_EQ(static_cast<int>(given.find(gridcode::NumRows)), 7);
    ASSERT_EQ(made.doc.m_rblColumns.count(), 2);
    EXPECT_EQ(made.doc.GetRowCount(), 7);
    EXPECT_EQ(static_cast<std::string>(made.doc.GetRow(1).nth(0)), "Apple");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines().front(), "Grid.Copy \"Grid1Copy\", \"City\", \"Name\"");

    // Every column: only the name is recorded. A label not found: nothing made or recorded.
    Lines().clear();
    chosen = {"Name", "Qty", "City", "Note"};
    grid.doc.OnDataCopy();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines().front(), "Grid.Copy \"Grid1Copy\"");
    Lines().clear();
    givenName.clear();
    chosen = {"Name", "Colour"};
    grid.doc.OnDataCopy();
    EXPECT_TRUE(givenName.empty());
    EXPECT_TRUE(Lines().empty());
}

// The Copy command asks with the Choose Columns dialog: the grid name comes preset, the columns
// left chosen are copied under the name given; a list with nothing chosen cannot be confirmed.
TEST_F(TableOps, CopyAsksWithTheChooseColumnsDialog) {
    ShownGrid made;
    std::string givenName;
    CqVanduTableDialogs::Instance().newGrid = [&](const QRb&, const std::string& name) {
        givenName = name;
        return &made.doc;
    };
    grid.doc.SetTitle("Sales");
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CqVanduColumnPickDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        asked = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Choose Columns"));
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("1548"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("SalesCopy"));
        QListWidget* list = dlg->list();
        ASSERT_EQ(list->count(), grid.doc.m_rblColumns.count());
        list->clearSelection();
        dlg->OnOK();
        EXPECT_TRUE(dlg->isVisible()) << "nothing chosen: OK does nothing";
        list->item(1)->setSelected(true);
        list->item(3)->setSelected(true);
        name->setText(QStringLiteral("Picked"));
        dlg->OnOK();
    });
    grid.doc.OnDataCopy();
    ASSERT_TRUE(asked);
    EXPECT_EQ(givenName, "Picked");
    ASSERT_EQ(made.doc.m_rblColumns.count(), 2);
    const auto label = [](const QRbl& columns, int i) {
        return static_cast<std::string>(columns.getat(i).find(colcode::Label));
    };
    EXPECT_EQ(label(made.doc.m_rblColumns, 0), label(grid.doc.m_rblColumns, 1));
    EXPECT_EQ(label(made.doc.m_rblColumns, 1), label(grid.doc.m_rblColumns, 3));
}

TEST_F(TableOps, CommandsAreEnabledByTheirRules) {
    auto enabled = [&](unsigned id) {
        CCmdUI ui(id);
        ui.DoUpdate(&grid.doc, true);
        return ui.IsEnabled();
    };
    grid.ctrl->GotoCell(0, 0);
    for (unsigned id : {41071u, 41072u, 41073u, 41074u, 41081u})
        EXPECT_TRUE(enabled(id)) << id;
    CqVanduTableDialogs::Instance().openGrids = [this] {
        return std::vector<CqVanduGridDoc*>{&grid.doc};
    };
    EXPECT_FALSE(enabled(41074)); // Join needs another grid
    grid.ctrl->StartEdit();
    ASSERT_TRUE(grid.ctrl->IsEditing());
    for (unsigned id : {41071u, 41072u, 41073u})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(41081)); // Filter also while editing
}

} // namespace

// Grid formulas with a running peer script: column and cell formulas show their functions'
// results, the visible ones computed before the paint and kept until something changes,
// failures shown in the cell with formulas switched off, the re-entry guard, the formula
// commands with their enabling and undo, and formula cells around a write-back.
#include "formula_fixture.h"

#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "grid/dialogs/CqVanduFormulaDlg.h"
#include "grid/grid_commands.h"
#include "grid/grid_lists.h"
#include "platform/fw/message_box.h"
#include "platform/gridkit/CUGGrid.h"

namespace {

using namespace gridtest;

TEST(FormulaNames, LabelsGiveIdentifiersAndOnlyIdentifiersPass) {
    struct Case {
        const char* label;
        const char* part;
    } cases[] = {{"Amount", "Amount"},
                 {"Unit Price", "UnitPrice"},
                 {"Qty (kg)", "Qtykg"},
                 {"net_2024", "net_2024"},
                 {"", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormulaLabelPart(c.label), c.part) << c.label;
        EXPECT_TRUE(IsFormulaIdentifier("FormulaCol" + FormulaLabelPart(c.label))) << c.label;
    }
    for (const char* bad : {"", "FormulaColUnit Price", "2Total", "Net-Price", "_x", "End", "rem"})
        EXPECT_FALSE(IsFormulaIdentifier(bad)) << bad;
    for (const char* good : {"Formula", "FormulaColGr\u00f6\u00dfe"})
        EXPECT_TRUE(IsFormulaIdentifier(good)) << good;
}

TEST_F(FormulaTest, ColumnAndCellFormulasShowTheirFunctionsResults) {
    struct Case {
        int col, row;
        const char* shown;
    } cases[] = {
        {2, 0, "301"},      // FormulaColTotal(3, 1)
        {2, 3, "304"},      // the column formula in every empty cell of Total
        {1, 2, "cell 2,3"}, // FormulaCellUnitPrice3 in Unit Price, row 3
        {1, 1, "2"},        // a plain cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.col, c.row), c.shown) << c.col << "," << c.row;
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FormulaTest, APaintShowsResultsComputedBeforeItForTheVisibleCellsOnly) {
    FillRows(500);
    const int before = Calls();
    Paint();
    const int visible = static_cast<int>(grid.ctrl->GetBottomRow() - grid.ctrl->GetTopRow()) + 1;
    ASSERT_LT(visible, 500);
    EXPECT_EQ(Calls() - before, visible) << "one call per visible Total cell";
    ASSERT_NE(grid.doc.m_formulaResults.Find(2, 0), nullptr);
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(2, 0), "301");
    EXPECT_EQ(grid.doc.m_formulaResults.Find(2, visible + 5), nullptr);

    // Painted again: the results are kept, no script runs.
    const int afterFirst = Calls();
    Paint();
    EXPECT_EQ(Calls(), afterFirst);

    // Inside a paint a missing result is not computed there: it waits for the next pass.
    grid.doc.ForgetFormulaResults();
    {
        CqVanduState painting(CqVanduState::esGridPainting);
        EXPECT_EQ(Shown(2, 1), "");
    }
    EXPECT_EQ(Calls(), afterFirst);
    QApplication::processEvents();
    EXPECT_GT(Calls(), afterFirst);
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(2, 1), "302");
}

TEST_F(FormulaTest, ScrollingComputesTheFormulasComingIntoViewBeforeTheyArePainted) {
    FillRows(500);
    PrepareFormulasWhenScrolled(*grid.ctrl, grid.doc);
    Paint();
    EXPECT_EQ(grid.doc.m_formulaResults.Find(2, 300), nullptr);
    grid.ctrl->SetTopRow(300);
    ASSERT_NE(grid.doc.m_formulaResults.Find(2, 300), nullptr) << "no paint has run yet";
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(2, 300), "601");
    EXPECT_EQ(grid.doc.m_formulaResults.Find(2, 0), nullptr) << "only the viewport is kept";
    const int calls = Calls();
    Paint();
    EXPECT_EQ(Calls(), calls) << "the paint found every result";
}

TEST_F(FormulaTest, AnEditOrANewRunOfTheScriptComputesTheFormulasAgain) {
    peer.SetValue((7));
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("'$Global"), 0, 0, true, false));
    Paint();
    ASSERT_NE(grid.doc.m_formulaResults.Find(0, 0), nullptr);
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(0, 0), "7");

    // What the function reads changed, but nothing told the grid: the kept result stays.
    peer.SetValue((8));
    Paint();
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(0, 0), "7");

    // Any cell edit drops the results; the next paint computes them again.
    ASSERT_TRUE(grid.doc.SetCellValue(QRb("9"), 1, 0, true, false));
    EXPECT_EQ(grid.doc.m_formulaResults.Find(0, 0), nullptr);
    Paint();
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(0, 0), "8");

    // So does a Refresh.
    peer.SetValue((10));
    EXPECT_TRUE(grid.doc.Recalculate(false));
    Paint();
    EXPECT_EQ(*grid.doc.m_formulaResults.Find(0, 0), "10");
}

TEST_F(FormulaTest, AFormulaThatAsksForARepaintIsNotComputedOverAndOver) {
    // Grid.Refresh inside a formula function: its repaint must not drop the results of the
    // pass it is computed in, or every paint would start the pass again, without end.
    peer.OnTick([&] { grid.doc.InvalidateGrid(false); });
    Paint();
    Paint();
    const int settled = Calls();
    ASSERT_GT(settled, 0);
    for (int i = 0; i < 3; ++i)
        Paint();
    EXPECT_EQ(Calls(), settled);
    EXPECT_EQ(Shown(2, 1), "302");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FormulaTest, AFailingFormulaSwitchesFormulasOffAndShowsItsNameInRed) {
    struct Case {
        const char* function; // the column's stored formula name
        const char* what;
    } cases[] = {{"Missing", "a function the script lacks"},
                 {"Broken", "a function that raises an error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRows(4);
        QRb total = grid.doc.m_rblColumns.getat(2);
        total.set(QRb(c.function), colcode::Formula);
        grid.doc.m_rblColumns.setat(2, total);
        grid.doc.RefreshGrid(false, true, false, false);
        ASSERT_TRUE(grid.doc.Recalculate(true));
        Messages().clear();

        Paint(); // the failure happens in the pass after the paint, never inside it
        EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasOff);
        EXPECT_FALSE(grid.doc.m_rbGrid.getrb() &&
                     rbfindcode(grid.doc.m_rbGrid.getrb(), gridcode::FormulaState))
            << "the file's formula state is left as it was";
        EXPECT_TRUE(peer.Stopped()) << "the script stopped";
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], "Error while evaluating cell (3, 1).");
        EXPECT_EQ(grid.doc.m_ptErrorCell, QPoint(2, 0));
        const CUGCell* cell = grid.doc.GetCell(2, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetText(), c.function);
        EXPECT_EQ(cell->GetTextColor(), QColor(255, 0, 0));
        Paint(); // shows the names; no new evaluation, no new message
        EXPECT_EQ(Messages().size(), 1u);
    }
}

TEST_F(FormulaTest, AFormulaReadingAnotherFormulaCellIsAReentryAndStopsFormulas) {
    std::string seen;
    peer.OnTick([&] { seen = Shown(2, 1); });
    // Both cells show their function's name once formulas are off, the outer one in red.
    EXPECT_EQ(Shown(2, 0), "FormulaColTotal");
    EXPECT_EQ(seen, "FormulaColTotal");
    EXPECT_EQ(grid.doc.m_ptErrorCell, QPoint(2, 0));
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasOff);
    EXPECT_TRUE(peer.Stopped());
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], "Script reentry evaluating: \"FormulaColTotal\".");

    // A formula that reads a plain cell is no re-entry, and the cursor is put back.
    peer.OnTick([&] { seen = Shown(0, 3); });
    ASSERT_TRUE(grid.doc.Recalculate(false));
    Messages().clear();
    EXPECT_EQ(Shown(2, 1), "302");
    EXPECT_EQ(seen, "item 4");
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FormulaTest, ExpressionsAreShownAsDotsWhileExpressionsAreOff) {
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("1 + 2"), 0, 1, true, false));
    EXPECT_EQ(Shown(0, 1), "...");
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive);
}

// A formula not computed shows "...", never its function's name, which would pass for a value.
TEST_F(FormulaTest, StoppedOrOffFormulasShowDotsAndAParseErrorShowsHashes) {
    struct Case {
        int state;
        const char* total; // (2, 0)
        const char* cell;  // (1, 2)
    } cases[] = {{kFormulasOff, "...", "..."},
                 {kFormulasStopped, "...", "..."},
                 {kFormulaScriptError, "#", "#"}};
    for (const Case& c : cases) {
        grid.doc.SetFormulaState(c.state);
        grid.doc.InvalidateGrid(false);
        EXPECT_EQ(Shown(2, 0), c.total) << c.state;
        EXPECT_EQ(Shown(1, 2), c.cell) << c.state;
    }
}

// ---- Commands ------------------------------------------------------------------------------

struct FormulaCommands : FormulaTest {
    bool Enabled(unsigned id, bool before = true) {
        CCmdUI ui(id);
        ui.Enable(before);
        grid.doc.RouteUpdate(ui);
        return ui.IsEnabled();
    }
    int Checked(unsigned id) {
        CCmdUI ui(id);
        grid.doc.RouteUpdate(ui);
        return ui.GetCheck();
    }
};

TEST_F(FormulaCommands, EachKindsCommandIsEnabledOnPlainCellsAndItsOwnKind) {
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("'$Global"), 0, 0, true, false));
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("Now()"), 0, 1, true, false));
    using namespace formulacmd;
    struct Case {
        int col, row;
        bool global, column, cell, expression, editCurrent;
    } cases[] = {
        {1, 0, true, true, true, true, false},   // plain text
        {0, 0, true, false, false, false, true}, // Global
        {2, 0, false, true, false, false, true}, // Column (by the column's formula type)
        {1, 2, false, false, true, false, true}, // Cell
        {0, 1, false, false, false, true, true}, // Expression
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        grid.ctrl->GotoCell(c.col, c.row);
        EXPECT_EQ(Enabled(Global), c.global);
        EXPECT_EQ(Enabled(formulacmd::Column), c.column);
        EXPECT_EQ(Enabled(Cell), c.cell);
        EXPECT_EQ(Enabled(Expression), c.expression);
        EXPECT_EQ(Enabled(EditCurrent), c.editCurrent);
        EXPECT_EQ(Enabled(gridcmd::CellNoEdit), c.editCurrent);
    }
    // Without a current cell: enabled, except Column, which keeps the state it had.
    grid.doc.ClearCurrentCell();
    ASSERT_FALSE(grid.doc.HasCurrentCell());
    EXPECT_TRUE(Enabled(Global, false));
    EXPECT_TRUE(Enabled(Expression, false));
    EXPECT_FALSE(Enabled(formulacmd::Column, false));
    EXPECT_TRUE(Enabled(formulacmd::Column, true));
    EXPECT_FALSE(Enabled(EditCurrent));
    // Enable and Activate are checked while formulas are on and running.
    EXPECT_EQ(Checked(Enable), 1);
    EXPECT_EQ(Checked(Activate), 1);
    grid.doc.RouteCommand(Enable);
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasOff);
    EXPECT_EQ(Checked(Enable), 0);
    EXPECT_EQ(Checked(Activate), 0);
    grid.doc.RouteCommand(Enable);
    EXPECT_EQ(Checked(Enable), 1);
    grid.doc.RouteCommand(Activate);
    EXPECT_TRUE(peer.Stopped());
    EXPECT_EQ(Checked(Activate), 0);
    grid.doc.RouteCommand(Activate);
    EXPECT_EQ(Checked(Activate), 1);
}

TEST_F(FormulaCommands, AColumnFormulaGetsANameThatIsStoredAndAnswersAtOnce) {
    struct Case {
        bool setAsDefault;
        int formulaType; // the column's 77 afterwards
    } cases[] = {{false, 0}, {true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setAsDefault);
        FillRows(4);
        asked.clear();
        editAnswer = [&](CqVanduScriptEditRequest& r) {
            r.columnDefault = c.setAsDefault;
            return true;
        };
        grid.ctrl->GotoCell(1, 0); // Unit Price, which has no column formula
        grid.doc.RouteCommand(formulacmd::Column);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].header, "Function FormulaColUnitPrice(nCol, nRow)");
        EXPECT_EQ(asked[0].body, "\tFormulaColUnitPrice = \"Value\"");
        EXPECT_TRUE(asked[0].showColumnDefault);
        EXPECT_FALSE(asked[0].columnDefault);

        const QRb column = grid.doc.m_rblColumns.getat(1);
        EXPECT_EQ(gridlists::CodeText(column.getrb(), colcode::Formula), "FormulaColUnitPrice");
        EXPECT_EQ(gridlists::CodeInt(column.getrb(), colcode::FormulaType, 0), c.formulaType);
        EXPECT_EQ(grid.doc.GetRow(0).nth(1), FormulaCell("'$Column"));
        EXPECT_EQ(Shown(1, 0), "Value") << "the new function's default body";
        EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive);
        // One step undoes the column and the cell together.
        ASSERT_TRUE(grid.doc.GetCmdPipe()->undoavail());
        grid.doc.Undo();
        EXPECT_FALSE(grid.doc.GetCmdPipe()->undoavail()) << "it was one step";
        EXPECT_EQ(grid.doc.GetRow(0).nth(1), Text("1"));
        EXPECT_TRUE(
            gridlists::CodeText(grid.doc.m_rblColumns.getat(1).getrb(), colcode::Formula).empty());
        EXPECT_EQ(Shown(1, 0), "1");
    }
}

TEST_F(FormulaCommands, CancelLeavesTheGridAndTheScriptAsTheyWere) {
    const GridState before = StateOf(grid.doc);
    const std::string text = peer.ModuleText();
    editAnswer = nullptr; // Cancel
    grid.ctrl->GotoCell(0, 0);
    for (unsigned id :
         {formulacmd::Global, formulacmd::Column, formulacmd::Cell, formulacmd::Expression})
        grid.doc.RouteCommand(id);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_TRUE(StateOf(grid.doc) == before) << Describe(StateOf(grid.doc));
    EXPECT_EQ(peer.ModuleText(), text);
}

TEST_F(FormulaCommands, CellAndGlobalFormulasMarkTheSelectionAndUndoInOneStep) {
    editAnswer = [](CqVanduScriptEditRequest& r) {
        r.body = "\tFormulaCellItem2 = \"second\"";
        return true;
    };
    grid.ctrl->GotoCell(0, 1);
    grid.doc.RouteCommand(formulacmd::Cell);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header, "Function FormulaCellItem2(nCol, nRow)");
    EXPECT_FALSE(asked[0].showColumnDefault);
    EXPECT_EQ(Shown(0, 1), "second");

    // Global over a block of four cells: four marks, one undo.
    peer.SetValue((5));
    editAnswer = [](CqVanduScriptEditRequest&) { return true; };
    const GridState before = StateOf(grid.doc);
    grid.ctrl->GotoCell(0, 2);
    grid.ctrl->SelectRange(0, 2, 1, 3);
    grid.doc.RouteCommand(formulacmd::Global);
    for (int r = 2; r <= 3; ++r)
        for (int col = 0; col <= 1; ++col) {
            EXPECT_EQ(grid.doc.GetRow(r).nth(col), FormulaCell("'$Global"));
            EXPECT_EQ(Shown(col, r), "5");
        }
    grid.doc.Undo();
    EXPECT_TRUE(StateOf(grid.doc).rows == before.rows) << Describe(StateOf(grid.doc));
    EXPECT_EQ(Shown(1, 2), "cell 2,3") << "recomputed after the undo";
}

TEST_F(FormulaCommands, TheFormulaDialogsChoiceChangesTheSelectedCells) {
    using Choice = CqVanduFormulaTypeModel;
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("'$Global"), 0, 3, true, false));
    struct Case {
        int col, row;
        int initial; // the dialog opens with it
        int choice;
        QRb stored;
    } cases[] = {
        {2, 0, kFormulaChoiceColumnDefault, 0, Text("301")}, // None keeps the result as text
        {1, 0, 0, kFormulaChoiceColumnDefault, Void()},
        {1, 1, 0, 3, FormulaCell("'$Cell")},
        {1, 2, 3, 4, FormulaCell("\"Value\"")}, // from a function kind: "Value"
        {0, 0, 0, 4, FormulaCell("item 1")},    // from a plain cell: its text
        {0, 3, 1, 2, FormulaCell("'$Column")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        int opened = -9;
        SetFormulaTypeAsk([&](Choice& m, QWidget*) {
            opened = m.choice;
            m.choice = c.choice;
            return kFormulaDlgOk;
        });
        grid.ctrl->ClearSelections();
        grid.ctrl->GotoCell(c.col, c.row);
        grid.doc.RouteCommand(formulacmd::Type);
        EXPECT_EQ(opened, c.initial);
        EXPECT_EQ(grid.doc.GetRow(c.row).nth(c.col), c.stored);
    }
    // Cancel changes nothing.
    const GridState before = StateOf(grid.doc);
    SetFormulaTypeAsk([](Choice& m, QWidget*) {
        m.choice = 0;
        return kFormulaDlgCancel;
    });
    grid.doc.RouteCommand(formulacmd::Type);
    EXPECT_TRUE(StateOf(grid.doc) == before);
    SetFormulaTypeAsk(nullptr);
}

TEST_F(FormulaCommands, CreatingColumnFunctionsAddsOnlyTheMissingValidOnes) {
    QRb item = grid.doc.m_rblColumns.getat(0);
    item.set(QRb("ItemFormula"), colcode::Formula);
    grid.doc.m_rblColumns.setat(0, item);
    QRb price = grid.doc.m_rblColumns.getat(1);
    price.set(QRb("Bad Name"), colcode::Formula);
    grid.doc.m_rblColumns.setat(1, price);
    grid.doc.RefreshGrid(false, true, false, false);
    grid.doc.CreateColumnFormulaFunctions();
    std::string body;
    ASSERT_TRUE(peer.Body("ItemFormula", &body));
    EXPECT_EQ(body, "\tItemFormula = \"Value\"");
    EXPECT_FALSE(peer.Body("Bad Name", &body));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Column formula Bad Name is not a valid function name.");
    EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive) << "the script still parses";
}

TEST_F(FormulaCommands, AStoredColumnFormulaNameTheScriptCannotTakeIsRefused) {
    // Written into the script, such a name would stop it from parsing: every formula with it.
    for (const char* stored : {"Bad Name", "End", "Net-Price"}) {
        SCOPED_TRACE(stored);
        FillRows(4);
        QRb price = grid.doc.m_rblColumns.getat(1);
        price.set(QRb(stored), colcode::Formula);
        grid.doc.m_rblColumns.setat(1, price);
        grid.doc.RefreshGrid(false, true, false, false);
        const std::string text = peer.ModuleText();
        const GridState before = StateOf(grid.doc);
        Errors().clear();
        asked.clear();
        editAnswer = [](CqVanduScriptEditRequest&) { return true; };
        grid.ctrl->GotoCell(1, 0);
        grid.doc.RouteCommand(formulacmd::Column);
        EXPECT_TRUE(asked.empty()) << "no function is offered for editing";
        EXPECT_EQ(peer.ModuleText(), text);
        EXPECT_TRUE(StateOf(grid.doc) == before) << Describe(StateOf(grid.doc));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0],
                  std::string("Column formula ") + stored + " is not a valid function name.");
        EXPECT_EQ(grid.doc.GetFormulaState(), kFormulasActive);
        EXPECT_EQ(Shown(2, 0), "301") << "the other formulas still run";
    }
}

// ---- Around a write-back -------------------------------------------------------------------

TEST_F(FormulaTest, ForAWriteFormulaCellsHoldTheirResultsAndGetTheirFormulasBack) {
    ASSERT_TRUE(grid.doc.SetCellValue(FormulaCell("'$Global"), 0, 0, true, false));
    peer.SetValue((42));
    const QRbl rows = grid.doc.m_rblRows;
    QRbl saved;
    ASSERT_TRUE(grid.doc.PrepareRowsForWrite(&saved));
    EXPECT_EQ(grid.doc.GetRow(0).nth(0), Text("42"));
    EXPECT_EQ(grid.doc.GetRow(0).nth(2), Text("301"));
    EXPECT_EQ(grid.doc.GetRow(2).nth(1), Text("cell 2,3"));
    EXPECT_EQ(grid.doc.GetRow(1).nth(0), Text("item 2")) << "plain cells are left alone";
    grid.doc.RestoreRowValues(&saved);
    EXPECT_TRUE(grid.doc.m_rblRows == rows) << Describe(StateOf(grid.doc));
    EXPECT_FALSE(grid.doc.GetCmdPipe()->redoavail());

    // Formulas off: nothing is replaced.
    grid.doc.SetFormulaState(kFormulasOff);
    EXPECT_FALSE(grid.doc.PrepareRowsForWrite(&saved));
    EXPECT_TRUE(grid.doc.m_rblRows == rows);
}

TEST_F(FormulaTest, WriteDataGivesTheAgentTheResultsAndKeepsTheFormulas) {
    struct Agent : CqVanduAgent {
        QRbl written;
        bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*,
                         std::string*) override {
            return true;
        }
        bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl* rows) override {
            written = *rows;
            return true;
        }
    } agent;
    // Data columns of a source: a name, a type and an ordinal each.
    for (int i = 0; i < grid.doc.m_rblColumns.count(); ++i) {
        QRb column = grid.doc.m_rblColumns.getat(i);
        column.set(QRb("c" + std::to_string(i)), colcode::Name);
        column.set(QRb(i + 1), colcode::Ordinal);
        column.set(QRb(0x82), colcode::Type); // text
        grid.doc.m_rblColumns.setat(i, column);
    }
    grid.doc.RefreshGrid(false, true, true, false);
    grid.doc.m_pAgent = &agent;
    const QRbl rows = grid.doc.m_rblRows;
    const bool ok = grid.doc.WriteData();
    grid.doc.m_pAgent = nullptr;
    ASSERT_TRUE(ok) << ::testing::PrintToString(Errors());
    ASSERT_EQ(agent.written.count(), 4);
    EXPECT_EQ(agent.written.getat(0).nth(2), Text("301"));
    EXPECT_EQ(agent.written.getat(2).nth(1), Text("cell 2,3"));
    EXPECT_TRUE(grid.doc.m_rblRows == rows) << Describe(StateOf(grid.doc));
    EXPECT_EQ(Shown(2, 0), "301");

    // A formula that fails on the way stops the write: no function name reaches the source.
    QRb total = grid.doc.m_rblColumns.getat(2);
    total.set(QRb("Broken"), colcode::Formula);
    grid.doc.m_rblColumns.setat(2, total);
    grid.doc.RefreshGrid(false, true, false, false);
    agent.written.empty();
    grid.doc.m_pAgent = &agent;
    const QRbl before = grid.doc.m_rblRows;
    EXPECT_FALSE(grid.doc.WriteData());
    grid.doc.m_pAgent = nullptr;
    EXPECT_EQ(agent.written.count(), 0) << "the agent was not asked to write";
    EXPECT_TRUE(grid.doc.m_rblRows == before) << Describe(StateOf(grid.doc));
}

} // namespace

namespace {
using namespace gridtest;

// A formula's run-time error box while the grid is on screen: the headings, which cannot be
// drawn while the failing cell is being loaded (they come out blank under the box), are painted
// again once the box is answered, not first at the next click.
TEST_F(FormulaTest, TheHeadingsArePaintedAgainAfterAFormulasErrorBox) {
    CUGTopHdg* heading = grid.ctrl->GetTopHeading();
    ASSERT_NE(heading, nullptr);
    grid.ctrl->show();
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    heading->installEventFilter(&counter);
    bool boxShown = false;
    fw::ScopedMessageBoxHook box([&](const fw::MessageBoxRequest& r) {
        QApplication::processEvents(); // what the box's own event loop lets through
        heading->repaint();            // the strip the closing box uncovers, drawn at once
        boxShown = true;
        counter.paints = 0;
        return fw::MessageBoxDefaultAnswer(r.type);
    });
    QRb total = grid.doc.m_rblColumns.getat(2);
    total.set(QRb("Broken"), colcode::Formula);
    grid.doc.m_rblColumns.setat(2, total);
    grid.doc.RefreshGrid(false, true, false, false);
    ASSERT_TRUE(grid.doc.Recalculate(true));
    grid.ctrl->viewport()->update();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_EQ(grid.doc.GetFormulaState(), kFormulasOff);
    ASSERT_TRUE(boxShown);
    EXPECT_GT(counter.paints, 0);
    heading->removeEventFilter(&counter);
}

} // namespace

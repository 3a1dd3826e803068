// The grid members, the Grid proxy, Properties, Columns and Rows as scripts see them: lookups
// by label and number, the errors of each member, For Each over the collections, and every
// change going through the edit messages (undoable, marking the grid modified).
#include "tests/script/objects/object_fixture.h"

#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/values/value_codes.h"

#include <QApplication>
#include <functional>

// What a key press goes through before it reaches a widget: the window's shortcuts. QtTest's
// keyboard helpers call the same function of QtGui.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace objtest {
namespace {

constexpr int kInvalidColumn = 392;

TEST_F(ObjectModel, CellReadsByNumberOrLabelAndRaisesForRowZero) {
    CqVanduGridDoc* g = NewGrid("cells");
    ASSERT_NE(g, nullptr);
    struct Case {
        const char* expression;
        std::string expected;
    };
    // Visible columns: Name, Qty, Price, Data, Ok (Note is hidden).
    const Case cases[] = {
        {"Grid.Cell(1, 2)", "beta"},
        {"Grid.Cell(\"name\", 2)", "beta"},
        {"Grid.Cell(\"QTY\", 3) = Grid.Cell(2, 3)", "True"},
        {"Grid.Cell(2, 3)", "20"},
        {"Grid.CellText(3, 1)", "$1.25"},
        {"Grid.CellText(1, 0)", "Name"},
        {"Grid.CellText(\"NoSuchLabel\", 1)", ""},
        {"Grid.CellProperties(\"NoSuchLabel\", 1) Is Nothing", "True"},
        {"Grid.CellProperties(1, 1).Count", "1"},
        {"Grid.NumRows", "4"},
        {"Grid.NumCols", "5"},
        {"Grid.CurrentRow", "-1"},
        {"Grid.Document.Name", g->GetDocName()},
        {"Grid.Selected", "* (" + g->GetDocName() + ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.expression, g), c.expected) << c.expression;
    EXPECT_EQ(ErrorOf("x = Grid.Cell(1, 0)", g), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("x = Grid.Cell(\"NoSuchLabel\", 1)", g), kAutomationErrBadIndex);
    // A grid without an agent has no data to read, and none to write: the write is refused.
    EXPECT_EQ(Text("Grid.DataRead", g), "False");
    EXPECT_NE(Run("Grid.DataWrite", g).find("has no data link"), std::string::npos);
}

// Neighbours that differ only by case in Name, a repeated Qty and a blank: something for each
// operation to do.
void Roughen(CqVanduGridDoc& doc) {
    doc.SetCellValue(QRb("ALPHA"), 0, 1, false, false);
    doc.SetCellValue(QRb(10), 1, 2, false, false);
    doc.SetCellValue(QRb(), 0, 2, false, false);
}

// Each member with its optional arguments left out or given, on one grid, against the table
// operation it maps to called directly on a second grid with the same cells.
TEST_F(ObjectModel, TableMembersMapTheirArgumentsAndDefaultsToTheOperations) {
    CqVanduGridDoc* source = NewShownGrid("source");
    ASSERT_NE(source, nullptr);
    source->SetCellValue(QRb("beta"), 0, 0, false, false);
    source->SetCellValue(QRb(99), 1, 3, false, false);
    const std::string src = "\"" + source->GetDocName() + "\"";
    using Core = std::function<void(CqVanduGridDoc&)>;
    const std::vector<QPoint> first = {QPoint(0, 0)};
    struct Case {
        std::string statement;
        Core core;
    };
    // Shown columns: 1 Name, 2 Qty, 3 Price (list position 3: Note is hidden), 4 Data, 5 Ok.
    const Case cases[] = {
        {"Grid.Sort 1", [&](auto& d) { d.SortRows(0, first, true, true, false, false, true); }},
        {"Grid.Sort \"qty\", True",
         [&](auto& d) { d.SortRows(1, {QPoint(1, 0)}, true, true, true, false, true); }},
        {"Grid.Sort 3, True, True, False",
         [&](auto& d) { d.SortRows(3, {QPoint(3, 0)}, true, true, true, true, false); }},
        {"Grid.Group 1",
         [&](auto& d) { d.CollateRows(0, first, true, true, false, false, false, true); }},
        {"Grid.Group 2, True",
         [&](auto& d) { d.CollateRows(1, {QPoint(1, 0)}, true, true, true, false, false, true); }},
        {"Grid.Filter 1, \"alpha\"",
         [&](auto& d) {
             d.FilterRows(0, "alpha", first, true, true, false, false, false, false, true);
         }},
        {"Grid.Filter \"Name\", \"ph\", True, False",
         [&](auto& d) {
             d.FilterRows(0, "ph", first, true, true, true, true, false, false, true);
         }},
        {"Grid.Join " + src,
         [&](auto& d) {
             d.JoinGrids(-1, first, source, -1, true, true, false, true, true, false, false, false);
         }},
        {"Grid.Join " + src + ", False, True, False, False, 1, 1",
         [&](auto& d) {
             d.JoinGrids(0, first, source, 0, true, true, false, true, false, true, false, false);
         }},
        {"Grid.Join " + src + ", False, False, True, True, \"name\", 1, True, False",
         [&](auto& d) {
             d.JoinGrids(0, first, source, 0, true, true, true, false, false, false, true, true);
         }},
        // A union with the key columns written as recorded lines write them.
        {"Grid.Join " + src + ", True, False, False, True, -1, -1, True, True",
         [&](auto& d) {
             d.JoinGrids(-1, first, source, -1, true, true, true, true, true, false, false, true);
         }},
        // With a union the key columns are checked but not used.
        {"Grid.Join " + src + ", True, False, False, False, 2, 2",
         [&](auto& d) {
             d.JoinGrids(-1, first, source, -1, true, true, false, true, true, false, false, false);
         }},
    };
    for (const Case& c : cases) {
        CqVanduGridDoc* scripted = NewShownGrid("scripted");
        CqVanduGridDoc* direct = NewShownGrid("direct");
        ASSERT_TRUE(scripted && direct);
        Roughen(*scripted);
        Roughen(*direct);
        const gridtest::GridState start = gridtest::StateOf(*scripted);
        EXPECT_EQ(Run(c.statement, scripted), "") << c.statement;
        EXPECT_FALSE(gridtest::StateOf(*scripted) == start) << c.statement << " changed nothing";
        c.core(*direct);
        const gridtest::GridState want = gridtest::StateOf(*direct);
        EXPECT_TRUE(gridtest::StateOf(*scripted) == want)
            << c.statement << "\ngot\n"
            << gridtest::Describe(gridtest::StateOf(*scripted)) << "\nwanted\n"
            << gridtest::Describe(want);
        EXPECT_TRUE(scripted->IsModified()) << c.statement;
        scripted->OnCloseDocument();
        direct->OnCloseDocument();
    }
}

TEST_F(ObjectModel, TableMembersRaiseForBadColumnsAndGrids) {
    CqVanduGridDoc* g = NewShownGrid("target");
    CqVanduGridDoc* source = NewShownGrid("source");
    ASSERT_TRUE(g && source);
    const std::string src = "\"" + source->GetDocName() + "\"";
    const gridtest::GridState before = gridtest::StateOf(*g);
    struct Case {
        std::string statement;
        int error;
    };
    const Case cases[] = {
        {"Grid.Sort", kInvalidColumn},
        {"Grid.Sort 0", kInvalidColumn},
        {"Grid.Sort 6", kInvalidColumn}, // five shown columns
        {"Grid.Group \"nope\"", kInvalidColumn},
        {"Grid.Filter 99, \"x\"", kInvalidColumn},
        {"Grid.Join \"no such grid\"", kAutomationErrBadArgument},
        {"Grid.Join \"" + g->GetDocName() + "\"", kAutomationErrBadArgument},
        {"Grid.Join " + src + ", False", kAutomationErrBadArgument},
        {"Grid.Join " + src + ", False, False, False, False, 1, 1", kAutomationErrBadArgument},
        {"Grid.Join " + src + ", False, True, True, False, 1, 1", kAutomationErrBadArgument},
        // The column is checked before the other grid.
        {"Grid.Join \"no such grid\", False, True, False, False, 0", kInvalidColumn},
        {"Grid.Join " + src + ", False, True, False, False, 9, 1", kInvalidColumn},
        {"Grid.Join " + src + ", False, True, False, False, 1, 0", kInvalidColumn},
        {"Grid.Join " + src + ", False, True, False, False, 1, \"nope\"", kInvalidColumn},
        {"Grid.Join " + src + ", False, True, False, False, 1, 6", kInvalidColumn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.statement, g), c.error) << c.statement;
    EXPECT_EQ(Run("Grid.Sort \"nope\"", g), "392: Invalid Column ID");
    EXPECT_TRUE(gridtest::StateOf(*g) == before) << gridtest::Describe(gridtest::StateOf(*g));
    EXPECT_FALSE(g->IsModified());
    // A label that names no column of this grid joins without a key (by row number).
    EXPECT_EQ(Run("Grid.Join " + src + ", False, True, False, False, \"nope\", 1", g), "");
}

TEST_F(ObjectModel, CopyTakesTheNamedColumnsIntoANewGrid) {
    CqVanduGridDoc* g = NewShownGrid("from");
    ASSERT_NE(g, nullptr);
    // Empty texts among the six column arguments are left out.
    EXPECT_EQ(Run("Grid.Document.Copy \"picked\", \"Qty\", \"\", \"Name\"", g), "");
    auto* picked = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument("picked", 0));
    ASSERT_NE(picked, nullptr);
    ASSERT_EQ(picked->m_rblColumns.count(), 2);
    EXPECT_EQ(static_cast<std::string>(picked->m_rblColumns.getat(0).find(colcode::Label)), "Name");
    EXPECT_EQ(picked->GetRowCount(), 4);
    EXPECT_EQ(static_cast<std::string>(picked->GetCellValue(0, 2, true)), "gamma");
    EXPECT_EQ(static_cast<std::string>(picked->GetCellValue(1, 2, true)), "20");

    EXPECT_EQ(Run("Grid.Copy \"whole\"", g), "");
    auto* whole = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument("whole", 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->m_rblRows == g->m_rblRows);
    EXPECT_TRUE(whole->m_rblColumns == g->m_rblColumns);
    // A label that is not a column: no grid is made, and the caller is told which.
    const int open = static_cast<int>(mgr->GetOpenDocumentCount());
    EXPECT_EQ(Run("Grid.Copy \"none\", \"Nope\"", g),
              "392: Invalid Column ID: the grid has no column \"Nope\" to copy.");
    EXPECT_EQ(static_cast<int>(mgr->GetOpenDocumentCount()), open);
}

TEST_F(ObjectModel, CellWritesGoThroughTheEditMessagesAndUndo) {
    CqVanduGridDoc* g = NewGrid("writes");
    ASSERT_NE(g, nullptr);
    const gridtest::GridState before = gridtest::StateOf(*g);
    // Text on a numeric column is parsed by the column's type.
    EXPECT_EQ(Run("Grid.Cell(2, 1) = \"12\"", g), "");
    EXPECT_EQ(g->GetCellValue(1, 0, false).type(), RTLONG);
    EXPECT_EQ(static_cast<int>(g->GetCellValue(1, 0, false)), 12);
    EXPECT_TRUE(g->IsModified());
    // A Properties object's value goes in through the same message.
    EXPECT_EQ(
        Run("Set p = App.Utility.Properties : p.AddItem \"zeta\" : Set Grid.Cell(1, 4) = p", g),
        "");
    EXPECT_EQ(Text("Grid.Cell(1, 4)", g), "zeta");
    EXPECT_EQ(g->GetCmdPipe()->undocount(), 2);
    while (g->GetCmdPipe()->undoavail())
        g->Undo();
    EXPECT_TRUE(gridtest::StateOf(*g) == before) << gridtest::Describe(gridtest::StateOf(*g));
    EXPECT_FALSE(g->IsModified());

    // A row or column not above 0 raises and changes nothing, as does a Properties object
    // outside the grid's cells.
    EXPECT_EQ(ErrorOf("Grid.Cell(0, 1) = \"x\"", g), 392);
    EXPECT_EQ(ErrorOf("Grid.Cell(1, 0) = \"x\"", g), kAutomationErrBadIndex);
    EXPECT_EQ(g->GetCmdPipe()->undocount(), 0);
    EXPECT_EQ(ErrorOf("Set Grid.Cell(1, 99) = App.Utility.Properties", g), kAutomationErrBadIndex);
}

// Booleans reach a script as VBScript's True and False and go in from every text a database
// reads as one; a NULL boolean reads as Null and shows no text. A number a single real cannot
// hold is refused at the put with the reason. The same in a grid shown in its window, whose
// control parses what is put.
TEST_F(ObjectModel, BooleansAndSingleRealsGoInAndComeOutAsWhatTheyAre) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "without a window");
        CqVanduGridDoc* g = shown ? NewShownGrid("flags shown") : NewGrid("flags");
        ASSERT_NE(g, nullptr);
        g->m_rblColumns.append(gridtest::Column("Single", 4));
        for (int r = 0; r < g->m_rblRows.count(); ++r) {
            QRb row = g->m_rblRows.getat(r);
            row.append(QRb(RTFLOAT, 1.5));
            g->m_rblRows.setat(r, row);
        }
        g->NormaliseDimensions(false);
        g->RefreshGrid(true, true, true, false);
        EXPECT_EQ(Text("VarType(Grid.Cell(\"Ok\", 1)) & \"|\" & Grid.Cell(\"Ok\", 1) & \"|\" & "
                       "Grid.Cell(\"Ok\", 2) & \"|\" & (Grid.Cell(\"Ok\", 1) = True)",
                       g),
                  "11|True|False|True");
        const struct {
            const char* put;
            const char* reads;
        } puts[] = {{"\"t\"", "True"},    {"\"FALSE\"", "False"}, {"\" yes \"", "True"},
                    {"\"off\"", "False"}, {"True", "True"},       {"False", "False"},
                    {"\"on\"", "True"},   {"\"0\"", "False"}};
        for (const auto& p : puts) {
            EXPECT_EQ(Run("Grid.Cell(\"Ok\", 2) = " + std::string(p.put), g), "") << p.put;
            EXPECT_EQ(Text("Grid.Cell(\"Ok\", 2)", g), p.reads) << p.put;
        }
        EXPECT_EQ(ErrorOf("Grid.Cell(\"Ok\", 2) = \"maybe\"", g), kAutomationErrBadArgument);
        EXPECT_EQ(Run("Grid.Cell(\"Ok\", 3) = Null", g), "");
        EXPECT_EQ(Text("TypeName(Grid.Cell(\"Ok\", 3)) & \"|\" & Len(Grid.CellText(\"Ok\", 3))", g),
                  "Null|0");

        for (const char* past : {"\"1e39\"", "\"-1e-50\"", "1E+39"}) {
            const std::string refused = Run("Grid.Cell(\"Single\", 1) = " + std::string(past), g);
            EXPECT_NE(refused.find("is out of the range of column \"Single\", which holds "
                                   "single-precision reals"),
                      std::string::npos)
                << refused;
        }
        EXPECT_EQ(Text("Grid.Cell(\"Single\", 1)", g), "1.5");
        EXPECT_EQ(Run("Grid.Cell(\"Single\", 1) = \"3e38\"", g), "");
        EXPECT_EQ(Text("Grid.Cell(\"Single\", 1) > 2.9e38", g), "True");
    }
}

// A script's many puts keep only the newest steps of the undo history, as many as the
// "UndoSteps" setting says: undoing all of them brings back the cells as the older puts left
// them, and the grid stays modified, since those older puts cannot be undone.
TEST_F(ObjectModel, ManyPutsKeepOnlyTheNewestUndoSteps) {
    h.app->WriteProfileInt("Settings", "UndoSteps", 50);
    h.app->LoadSettings(4);
    CqVanduGridDoc* g = NewGrid("puts");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Run("For i = 1 To 200 : Grid.Cell(1, 1 + i Mod 4) = \"v\" & i : Next", g), "");
    EXPECT_EQ(g->GetCmdPipe()->historysize(), 50);
    int undone = 0;
    while (g->GetCmdPipe()->undoavail() && undone < 1000) {
        g->Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 50);
    EXPECT_EQ(Text("Grid.Cell(1, 1) & \" \" & Grid.Cell(1, 2) & \" \" & Grid.Cell(1, 3) & \" \" & "
                   "Grid.Cell(1, 4)",
                   g),
              "v148 v149 v150 v147");
    EXPECT_TRUE(g->IsModified());
    h.app->WriteProfileInt("Settings", "UndoSteps", 0);
    h.app->LoadSettings(4);
    EXPECT_EQ(CqVanduCmdPipe::HistoryLimit(), CqVanduCmdPipe::kDefaultHistoryLimit);
}

TEST_F(ObjectModel, PropertiesMembersDefaultsAndErrors) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const std::string setup =
        "Set p = App.Utility.Properties : p(6) = \"Price\" : p(76) = 80 : p.AddItem 3.5\n";
    const Case cases[] = {
        {"p.Count", "3"},
        {"p(6)", "Price"},
        {"p.Value(76)", "80"},
        {"IsEmpty(p(99))", "True"},
        {"p.Item(3)", "3.5"},
        {"p.Object Is p", "True"},
        {"Len(p.String) > 0", "True"},
        {"p.String = p.String(vbLf)", "True"},
        {"p.String(\";\") = Replace(p.String, vbLf, \";\")", "True"},
    };
    for (const Case& c : cases) {
        std::string failure;
        const Variant v = Eval(setup, c.expression, nullptr, &failure);
        EXPECT_EQ(failure, "") << c.expression;
        const std::string text =
            v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : v.convertedTo(VT_BSTR).toUtf8();
        EXPECT_EQ(text, c.expected) << c.expression;
    }
    std::string failure;
    EXPECT_EQ(
        Eval(setup + "p(76) = Empty : p.Remove 999 : p.RemoveItem 1", "p.Count", nullptr, &failure)
            .convertedTo(VT_I4)
            .lVal,
        1);
    EXPECT_EQ(Eval(setup + "Set q = App.Utility.Properties : q.String = p.String", "q(76)", nullptr,
                   &failure)
                  .convertedTo(VT_I4)
                  .lVal,
              80);
    EXPECT_EQ(Eval(setup + "s = \"\" : For Each v In p : s = s & v & \"|\" : Next", "s", nullptr,
                   &failure)
                  .toUtf8(),
              "Price|80|3.5|");
    for (const char* bad : {"x = p.Item(0)", "x = p.Item(4)", "p.RemoveItem 4", "p.Item(0) = 1"})
        EXPECT_EQ(ErrorOf(setup + bad), kAutomationErrBadIndex) << bad;
}

TEST_F(ObjectModel, GridPropertiesAreCopiesAndLinkListsGoBackOnlyWhenAssigned) {
    CqVanduGridDoc* g = NewGrid("lists");
    ASSERT_NE(g, nullptr);
    const QRb grid = g->m_rbGrid;
    EXPECT_EQ(Run("Set p = Grid.Properties : p(72) = 99", g), "");
    EXPECT_TRUE(g->m_rbGrid == grid);
    EXPECT_EQ(Run("Set p = Grid.Properties : p(72) = 33 : Set Grid.Properties = p", g), "");
    EXPECT_EQ(static_cast<int>(g->m_rbGrid.find(72)), 33);
    EXPECT_TRUE(g->GetCmdPipe()->undoavail());

    g->m_rblLink.empty();
    g->m_rblLink.append(QRb(5, "link"));
    g->m_rblLink.append(QRb(1, "table"));
    EXPECT_EQ(
        Run("Set t = Grid.TableProperties : t(1) = \"other\" : Set Grid.TableProperties = t", g),
        "");
    EXPECT_EQ(static_cast<std::string>(g->m_rblLink.getat(1).find(1)), "other");
    EXPECT_EQ(static_cast<std::string>(g->m_rblLink.getat(0).find(5)), "link");
    EXPECT_EQ(ErrorOf("Set Grid.LinkProperties = App", g), kAutomationErrBadArgument);
}

TEST_F(ObjectModel, RowsAddRemoveExchangeAndAssignAreUndoable) {
    CqVanduGridDoc* g = NewGrid("rows");
    ASSERT_NE(g, nullptr);
    const gridtest::GridState before = gridtest::StateOf(*g);
    EXPECT_EQ(Text("Grid.Rows.Count", g), "4");
    EXPECT_EQ(Text("Grid.Rows(2).Item(1)", g), "beta");
    EXPECT_EQ(ErrorOf("Set r = Grid.Rows(0)", g), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("Set r = Grid.Rows(5)", g), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("Grid.Rows.Add App", g), kAutomationErrBadArgument);

    // Add before the last row; without a row number and no current row nothing is added, and
    // the caller is told, as for a row the grid does not have.
    EXPECT_EQ(Run("Set p = App.Utility.Properties : p.AddItem \"new\" : "
                  "Grid.Rows.Add p, Grid.Rows.Count",
                  g),
              "");
    EXPECT_EQ(ErrorOf("Set p = App.Utility.Properties : Grid.Rows.Add p", g),
              kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("Set p = App.Utility.Properties : Grid.Rows.Add p, 6", g),
              kAutomationErrBadIndex);
    EXPECT_EQ(Text("Grid.Rows.Count", g), "5");
    EXPECT_EQ(Text("Grid.Cell(1, 4)", g), "new");
    EXPECT_EQ(Run("Grid.Rows.Exchange 1, 2 : Grid.Rows.Remove 5", g), "");
    EXPECT_EQ(ErrorOf("Grid.Rows.Remove 99", g), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("Grid.Rows.Exchange 1, 0", g), kAutomationErrBadIndex);
    EXPECT_EQ(Text("Grid.Cell(1, 1)", g), "beta");
    EXPECT_EQ(Text("Grid.Rows.Count", g), "4");
    EXPECT_EQ(Run("Set p = Grid.Rows(1) : p.Item(1) = \"assigned\" : Grid.Rows.Assign 3, p", g),
              "");
    EXPECT_EQ(Text("Grid.Cell(1, 3)", g), "assigned");
    EXPECT_EQ(ErrorOf("Grid.Rows.Assign 9, App.Utility.Properties", g), kAutomationErrBadIndex);

    std::string failure;
    EXPECT_EQ(Eval("s = \"\" : For Each r In Grid.Rows : s = s & r.Item(1) & \";\" : Next", "s", g,
                   &failure)
                  .toUtf8(),
              "beta;alpha;assigned;new;");
    // Two loops over the same collection object share one position.
    EXPECT_EQ(Eval("Set rs = Grid.Rows : n = 0 : For Each a In rs : For Each b In rs : n = n + 1 "
                   ": Next : Next",
                   "n", g, &failure)
                  .convertedTo(VT_I4)
                  .lVal,
              4);
    EXPECT_TRUE(g->IsModified());
    while (g->GetCmdPipe()->undoavail())
        g->Undo();
    EXPECT_TRUE(gridtest::StateOf(*g) == before) << gridtest::Describe(gridtest::StateOf(*g));
}

// Rows.Assign is one step of the grid's history: one Ctrl+Z in the grid window gives the row
// back as it was, with no copy of it left behind.
TEST_F(ObjectModel, OneUndoTakesBackARowAssign) {
    CqVanduGridDoc* g = NewShownGrid("assign");
    ASSERT_NE(g, nullptr);
    CqVanduGridView* view = ViewOf(g);
    ASSERT_NE(view, nullptr);
    const gridtest::GridState before = gridtest::StateOf(*g);
    EXPECT_EQ(Run("Set p = Grid.Rows(1) : p.Item(1) = \"assigned\" : Grid.Rows.Assign 2, p", g),
              "");
    EXPECT_EQ(Text("Grid.Cell(1, 2)", g), "assigned");
    EXPECT_EQ(Text("Grid.Rows.Count", g), "4");

    view->show();
    view->activateWindow();
    CqVanduCug* grid = g->GetGridCtrl();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    qt_sendShortcutOverrideEvent(focus, 0, Qt::Key_Z, Qt::ControlModifier); // Ctrl+Z
    QCoreApplication::processEvents();
    EXPECT_TRUE(gridtest::StateOf(*g) == before) << gridtest::Describe(gridtest::StateOf(*g));
}

TEST_F(ObjectModel, ColumnsFindAddRemoveAssignAndExchange) {
    CqVanduGridDoc* g = NewGrid("columns");
    ASSERT_NE(g, nullptr);
    const gridtest::GridState before = gridtest::StateOf(*g);
    EXPECT_EQ(Text("Grid.Columns.Count", g), "6"); // the hidden column counts
    EXPECT_EQ(Text("Grid.Columns(1)(6)", g), "Name");
    EXPECT_EQ(Text("Grid.Columns(\"note\")(96)", g), "2");
    EXPECT_EQ(Text("Grid.Columns(\"nope\") Is Nothing", g), "True");
    EXPECT_EQ(Text("Grid.Columns(7) Is Nothing", g), "True");
    EXPECT_EQ(ErrorOf("Grid.Columns.Remove 99", g), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("Grid.Columns.Add App", g), kAutomationErrBadArgument);
    EXPECT_EQ(ErrorOf("Set c = Grid.Columns(2) : c(96) = 0 : Grid.Columns.Assign 2, c", g),
              kAutomationErrBadArgument);

    EXPECT_EQ(Run("Set c = App.Utility.Properties : c(6) = \"First\" : Grid.Columns.Add c, 0 : "
                  "c(6) = \"Last\" : Grid.Columns.Add c",
                  g),
              "");
    EXPECT_EQ(Text("Grid.Columns(1)(6)", g), "First");
    EXPECT_EQ(Text("Grid.Columns(Grid.Columns.Count)(6)", g), "Last");
    EXPECT_EQ(Run("Grid.Columns.Exchange \"Name\", \"Qty\"", g), "");
    EXPECT_EQ(ErrorOf("Grid.Columns.Exchange 1, 99", g), kAutomationErrBadIndex);
    EXPECT_EQ(Text("Grid.Cell(2, 1)", g), "0");
    EXPECT_EQ(Text("Grid.Cell(\"Name\", 1)", g), "alpha");
    EXPECT_EQ(Run("Set c = Grid.Columns(\"Qty\") : c(6) = \"Amount\" : "
                  "Grid.Columns.Assign \"Qty\", c : Grid.Columns.Remove \"Last\"",
                  g),
              "");
    EXPECT_EQ(Text("Grid.Cell(\"amount\", 2)", g), "10");

    std::string failure;
    EXPECT_EQ(Eval("s = \"\" : For Each c In Grid.Columns : s = s & c(6) & \";\" : Next", "s", g,
                   &failure)
                  .toUtf8(),
              "First;Amount;Name;Note;Price;Data;Ok;");
    while (g->GetCmdPipe()->undoavail())
        g->Undo();
    EXPECT_TRUE(gridtest::StateOf(*g) == before) << gridtest::Describe(gridtest::StateOf(*g));
}

// A hidden column is exchanged itself, not the visible column before it, whichever side it is
// named on; the cells go with their columns.
TEST_F(ObjectModel, ColumnsExchangeWithAHiddenColumnMovesThatColumn) {
    struct Case {
        const char* statement;
        const char* order;
    };
    const Case cases[] = {
        {"Grid.Columns.Exchange \"Note\", \"Price\"", "Name;Qty;Price;Note;Data;Ok;"},
        {"Grid.Columns.Exchange \"Price\", \"Note\"", "Name;Qty;Price;Note;Data;Ok;"},
        {"Grid.Columns.Exchange 3, 1", "Note;Qty;Name;Price;Data;Ok;"},
    };
    int made = 0;
    for (const Case& c : cases) {
        CqVanduGridDoc* g = NewGrid("hidden" + std::to_string(++made));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(Run(c.statement, g), "") << c.statement;
        std::string failure;
        EXPECT_EQ(Eval("s = \"\" : For Each c In Grid.Columns : s = s & c(6) & \";\" : Next", "s",
                       g, &failure)
                      .toUtf8(),
                  c.order)
            << c.statement << failure;
        // The hidden column's cells moved with it.
        const int note = g->ListPosFromLabel("Note");
        ASSERT_GE(note, 0);
        EXPECT_EQ(static_cast<std::string>(g->m_rblRows.getat(1).nth(note)), "note 1")
            << c.statement;
        EXPECT_EQ(Text("Grid.Cell(\"Qty\", 2)", g), "10") << c.statement;
    }
}

TEST_F(ObjectModel, TheGridProxyFollowsTheActiveOrSelectedGrid) {
    EXPECT_EQ(Text("Grid.Selected"), "* (Nothing)");
    EXPECT_EQ(Text("Grid.NumRows"), "0");
    EXPECT_EQ(Text("Grid.Document Is Nothing"), "True");
    EXPECT_EQ(Run("Grid.Cell(1, 1) = 5 : Grid.Refresh"), "");

    CqVanduGridDoc* a = NewGrid("first");
    CqVanduGridDoc* b = NewGrid("second");
    ASSERT_TRUE(a && b);
    h.app->ActivateDocument(b, false);
    EXPECT_EQ(Text("Grid.Selected"), "* (" + b->GetDocName() + ")");
    std::string failure;
    // Selecting by title (the extension added for the lookup) and back with "*".
    a->SetPathName("/tmp/first.qvg", false);
    const Variant selected = Eval("Grid.Selected = \"first\"",
                                  "Grid.Selected & \"|\" & "
                                  "Grid.Document.FullName",
                                  nullptr, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(selected.toUtf8(), "first|/tmp/first.qvg");
    EXPECT_EQ(Eval("Grid.Selected = \"*\"", "Grid.Document.Name", nullptr, &failure).toUtf8(),
              b->GetDocName());
}

} // namespace
} // namespace objtest

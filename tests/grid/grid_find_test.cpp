// Finding in grid documents: the cell search with its start, wrap, direction, case, whole-cell
// and column rules and its messages; priming the find text; and, through the find dialog's
// commands, Replace All and Select across two grids, Replace All leaving one undoable step in
// each grid it changed.
#include "table_fixture.h"

#include "core/gridctl/CqVanduCugHost.h"
#include "grid/grid_table_ops.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <QCheckBox>

namespace {

using namespace gridtest;

struct GridFindText : GridTest {
    GridFindText() {
        FillStock(grid.doc);
        grid.Show();
    }
    ShownGrid grid;
};

TEST_F(GridFindText, SearchesFromAPositionWrapsAndReports) {
    constexpr long partial = UG_FIND_PARTIAL, fold = UG_FIND_CASEINSENSITIVE, up = UG_FIND_UP,
                   all = UG_FIND_ALLCOLUMNS;
    struct Case {
        const char* name;
        const char* text;
        int col;
        long row;
        long flags;
        bool found;
        int foundCol;
        long foundRow;
        bool wrapped;
    } cases[] = {
        {"the start cell never matches", "pear", 0, 0, 0, true, 0, 6, false},
        {"down past the end wraps to the top", "pear", 0, 6, 0, true, 0, 0, true},
        {"up from a position reaches the first row", "pear", 0, 3, up, true, 0, 0, false},
        {"up past the first row wraps to the bottom", "pear", 0, 0, up, true, 0, 6, true},
        {"ignoring case", "APPLE", 0, -1, fold, true, 0, 1, false},
        {"with case the whole text must equal", "APPLE", 0, -1, 0, false, 0, 0, false},
        {"a part needs the partial flag", "ppl", 0, -1, 0, false, 0, 0, false},
        {"partial", "ppl", 0, -1, partial, true, 0, 1, false},
        {"all columns go along the row first", "Oslo", 0, 0, all, true, 2, 0, false},
        {"all columns upwards go from the last column", "5", 2, 2, all | up, true, 1, 2, false},
        {"one column only", "Oslo", 0, -1, 0, false, 0, 0, false},
        {"0x100 stops the wrap", "pear", 0, 6, QV_FIND_ALLGRIDS, false, 0, 0, false},
        {"from the top never wraps", "zzz", 0, 3, QV_FIND_FROMTOP, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages().clear();
        int col = c.col;
        long row = c.row;
        ASSERT_EQ(grid.doc.FindText(c.text, &col, &row, c.flags), c.found);
        EXPECT_EQ(CqVanduCug::m_sFindPrevious, c.text);
        EXPECT_EQ(CqVanduCug::m_flagsFindPrevious, c.flags);
        if (!c.found) continue;
        EXPECT_EQ(col, c.foundCol);
        EXPECT_EQ(row, c.foundRow);
        const std::vector<std::string> expected =
            c.wrapped ? std::vector<std::string>{"Passed the end of the document."}
                      : std::vector<std::string>{"Specified text found at " +
                                                 std::to_string(c.foundRow + 1) + "," +
                                                 std::to_string(c.foundCol + 1) + "."};
        EXPECT_EQ(Messages(), expected);
    }
}

TEST_F(GridFindText, PrimingTakesTheCurrentCellOnlyWhenNothingWasSearched) {
    grid.ctrl->GotoCell(2, 1);
    CqVanduCug::m_sFindPrevious.clear();
    grid.ctrl->GotoCell(0, 5);
    grid.doc.PrimeFindText();
    EXPECT_EQ(CqVanduCug::m_sFindPrevious, "banana");
    grid.ctrl->GotoCell(0, 0);
    grid.doc.PrimeFindText();
    EXPECT_EQ(CqVanduCug::m_sFindPrevious, "banana");
}

TEST_F(GridFindText, RepeatFindWithoutATextOpensFindSingleColumnPrimed) {
    CqVanduCug::m_sFindPrevious.clear();
    grid.ctrl->GotoCell(2, 2);
    grid.doc.RouteCommand(28204);
    CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Find Single Column");
    EXPECT_EQ(dialog->GetFindString(), "Rome");
    EXPECT_FALSE(CUGCtrl::m_findInAllCols);
    dialog->Request(FR_DIALOGTERM);
    delete dialog;
}

// Two grids the find walks between, both open documents.
struct TwoGridFind : GridTest {
    TwoGridFind() {
        FillStock(a.doc);
        a.Show();
        FillStock(b.doc);
        b.Show();
        b.doc.SetCellValue(QRb("Oslo"), 2, 1, false, false);
        b.doc.SetModifiedFlag(false);
        host.nextGrid = [this](CqVanduCug* g) {
            return g == a.ctrl.get() ? b.ctrl.get() : a.ctrl.get();
        };
        host.activateGrid = [](CqVanduCug*) {};
        CqVanduTableDialogs::Instance().openGrids = [this] {
            return std::vector<CqVanduGridDoc*>{&a.doc, &b.doc};
        };
    }
    ~TwoGridFind() override {
        if (CUGCtrl::m_findReplaceDialog) delete CUGCtrl::m_findReplaceDialog.data();
        host.Reset();
        CqVanduTableDialogs::Instance().Reset();
    }
    // Opens the dialog with the command, fills it and presses the button.
    void Press(unsigned command, const char* find, const char* replacement, bool matchCase,
               bool wholeCell, unsigned button) {
        a.ctrl->GotoCell(2, 0);
        a.doc.RouteCommand(command);
        CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
        ASSERT_TRUE(dialog);
        dialog->SetFindString(find);
        dialog->SetReplaceString(replacement);
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            if (box->text().contains("case")) box->setChecked(matchCase);
            if (box->text().contains("entire")) box->setChecked(wholeCell);
        }
        dialog->Request(button);
    }
    std::vector<std::string> Cities(CqVanduGridDoc& doc) {
        std::vector<std::string> out;
        for (int r = 0; r < doc.GetRowCount(); ++r)
            out.push_back(static_cast<std::string>(doc.GetRow(r).nth(2)));
        return out;
    }
    CqVanduCugHost& host = CqVanduCugHost::Instance();
    ShownGrid a, b;
};

TEST_F(TwoGridFind, ReplaceAllGridsIsOneUndoableStepInEachGrid) {
    const auto citiesA = Cities(a.doc), citiesB = Cities(b.doc);
    // Whole cells, with case: "Oslo" but not "oslo", in both grids.
    Press(41000, "Oslo", "Bergen", true, true, FR_REPLACEALL);
    EXPECT_EQ(Cities(a.doc),
              (std::vector<std::string>{"Bergen", "", "Rome", "Bergen", "Lima", "Rome", "oslo"}));
    EXPECT_EQ(Cities(b.doc), (std::vector<std::string>{"Bergen", "Bergen", "Rome", "Bergen", "Lima",
                                                       "Rome", "oslo"}));
    EXPECT_EQ(a.doc.GetCmdPipe()->undocount(), 1);
    EXPECT_EQ(b.doc.GetCmdPipe()->undocount(), 1);
    EXPECT_TRUE(b.doc.IsModified());
    b.doc.Undo();
    EXPECT_EQ(Cities(b.doc), citiesB);
    EXPECT_FALSE(b.doc.IsModified());
    a.doc.Undo();
    EXPECT_EQ(Cities(a.doc), citiesA);
    a.doc.Redo();
    EXPECT_EQ(Cities(a.doc)[0], "Bergen");

    // Parts of cells without case: "os" in every Oslo and oslo; one column of one grid.
    Press(57641, "OS", "_", false, false, FR_REPLACEALL);
    EXPECT_EQ(Cities(a.doc),
              (std::vector<std::string>{"Bergen", "", "Rome", "Bergen", "Lima", "Rome", "_lo"}));
    EXPECT_EQ(Cities(b.doc), citiesB);
    EXPECT_EQ(a.doc.GetCmdPipe()->undocount(), 2);
    a.doc.Undo();
    EXPECT_EQ(Cities(a.doc)[6], "oslo");
}

// Replace All says how many cells it changed on the Results page and the status bar, in one
// column as in all of them, also when it changed one.
TEST_F(TwoGridFind, ReplaceAllSaysHowManyCellsItChanged) {
    struct Case {
        unsigned command;
        const char* find;
        const char* replacement;
        const char* said;
    } cases[] = {
        {57641, "Rome", "Roma", "The specified text was replaced 2 times."},
        {57641, "Lima", "Cusco", "The specified text was replaced 1 time."},
        {41000, "Oslo", "Bergen", "The specified text was replaced 5 times."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        Messages().clear();
        Press(c.command, c.find, c.replacement, true, true, FR_REPLACEALL);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.said);
    }
}

TEST_F(TwoGridFind, SelectAllColumnsSelectsTheMatchingCells) {
    Press(41084, "rome", "", false, true, FR_FINDNEXT);
    // Select mode walks the current grid: both Rome cells are selected, nothing changes.
    EXPECT_TRUE(a.ctrl->GetMultiSelect()->IsSelected(2, 2));
    EXPECT_TRUE(a.ctrl->GetMultiSelect()->IsSelected(2, 5));
    EXPECT_FALSE(a.ctrl->GetMultiSelect()->IsSelected(2, 3));
    EXPECT_EQ(a.doc.GetCmdPipe()->undocount(), 0);
}

} // namespace

namespace {

using namespace gridtest;

// Replace and Replace All of an empty text: matching parts of cells it would be found in every
// cell, so it is refused with the way to fill empty cells; matching whole cells it is found
// only in empty ones.
// Characters a pattern language would read ("." and "*") are plain text.
TEST_F(TwoGridFind, ReplacingAnEmptyTextFillsOnlyWholeEmptyCells) {
    const auto before = Cities(a.doc);
    Messages().clear();
    Press(57641, "", "X", false, false, FR_REPLACEALL);
    EXPECT_EQ(Cities(a.doc), before);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Replace All was not done: type the text to find. An empty text "
                                 "is found only as a whole empty cell (Match entire cell text).");
    EXPECT_EQ(a.doc.GetCmdPipe()->undocount(), 0);

    // Replace of the current cell ("Oslo") with an empty text to find: the cell is no match.
    Press(57641, "", "X", false, false, FR_REPLACE);
    Press(57641, "", "X", false, true, FR_REPLACE);
    EXPECT_EQ(Cities(a.doc), before);

    Press(57641, "", "X", false, true, FR_REPLACEALL);
    EXPECT_EQ(Cities(a.doc)[1], "X");
    EXPECT_EQ(Cities(a.doc)[0], "Oslo");

    a.doc.SetCellValue(QRb("a.b*c"), 2, 1, false, false);
    Press(57641, ".B*", "-", false, false, FR_REPLACEALL);
    EXPECT_EQ(Cities(a.doc)[1], "a-c");
}

} // namespace

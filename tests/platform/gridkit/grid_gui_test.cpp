// The grid control on screen (offscreen platform): edits that leave the text unchanged write
// nothing, Shift+Space and Ctrl+Space place the caret, Home and End in the editor, Delete on a
// selection records one line, Shift+Down during a grid command does not extend the selection,
// suspended painting keeps the screen, the date popup's accept and cancel paths, the context
// menu, the focus rectangle switch, and a screenshot of a grid with its cell types.
#include "grid_fixture.h"

#include "core/gridctl/CqVanduCellType.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/gridctl/CqVanduGridEdit.h"
#include "platform/fw/clipboard.h"

#include <QCursor>
#include <QDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

QWidget* area(CqVanduCug& grid) {
    return grid.GetGridArea();
}
QWidget* editor(CqVanduCug& grid) {
    return grid.GetEditCtrl();
}
CqVanduGridEdit* vanduEditor(CqVanduCug& grid) {
    return grid.m_pEdit.get();
}

TEST(GridGui, EditsWriteOnlyChangedText) {
    struct Case {
        const char* name;
        std::function<void(CqVanduCug&)> keys;
        int writes;
        const char* after;
    } cases[] = {
        {"F2 then Enter",
         [](CqVanduCug& g) {
             keyClick(area(g), Qt::Key_F2);
             keyClick(editor(g), Qt::Key_Return);
         },
         0, "abc"},
        {"typed over and Esc",
         [](CqVanduCug& g) {
             keyClick(area(g), 'Z');
             keyClick(editor(g), Qt::Key_Escape);
         },
         0, "abc"},
        {"retyped the same text",
         [](CqVanduCug& g) {
             keyClick(area(g), 'a');
             keyClick(editor(g), 'b');
             keyClick(editor(g), 'c');
             keyClick(editor(g), Qt::Key_Tab);
         },
         0, "abc"},
        {"Backspace then Esc",
         [](CqVanduCug& g) {
             keyClick(area(g), Qt::Key_Backspace, Qt::NoModifier, "\b");
             ASSERT_EQ(g.m_pEdit->toPlainText(), "");
             keyClick(editor(g), Qt::Key_Escape);
         },
         0, "abc"},
        {"Backspace then Enter clears the cell",
         [](CqVanduCug& g) {
             keyClick(area(g), Qt::Key_Backspace, Qt::NoModifier, "\b");
             keyClick(editor(g), Qt::Key_Return);
         },
         1, ""},
        {"changed text",
         [](CqVanduCug& g) {
             keyClick(area(g), Qt::Key_F2);
             keyClick(editor(g), 'x');
             keyClick(editor(g), Qt::Key_Return);
         },
         1, "abcx"},
    };
    for (const Case& c : cases) {
        auto grid = makeGrid({{"abc", "def"}, {"ghi", "jkl"}});
        c.keys(*grid);
        EXPECT_EQ(sourceOf(*grid)->writes, c.writes) << c.name;
        EXPECT_EQ(sourceOf(*grid)->Text(0, 0), c.after) << c.name;
    }
}

TEST(GridGui, EnterContinuesEditingBelowAndWrapsAtTheLastRow) {
    auto grid = makeGrid({{"abc"}, {"def"}});
    keyClick(area(*grid), Qt::Key_F2);
    keyClick(editor(*grid), Qt::Key_Return);
    EXPECT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->GetEditRow(), 1);
    keyClick(editor(*grid), Qt::Key_Return); // past the last row: back to row 0, editing ends
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetCurrentRow(), 0);
}

TEST(GridGui, SpaceWithShiftOrCtrlPlacesTheCaret) {
    struct Case {
        Qt::KeyboardModifiers mods;
        int caret;
        const char* text;
    } cases[] = {
        {Qt::ShiftModifier, 0, "hello"},
        {Qt::ControlModifier, 5, "hello"},
        {Qt::NoModifier, 1, " "},
    };
    for (const Case& c : cases) {
        auto grid = makeGrid({{"hello"}});
        keyClick(area(*grid), Qt::Key_Space, c.mods, " ");
        ASSERT_TRUE(grid->IsEditing());
        EXPECT_EQ(vanduEditor(*grid)->toPlainText().toStdString(), c.text);
        EXPECT_EQ(vanduEditor(*grid)->textCursor().position(), c.caret);
    }
}

// The editor of a row-high cell shows the text alone: no scroll bar covers its end, also for
// a text of several lines, which scrolls with the caret.
TEST(GridGui, TheEditorShowsNoScrollBar) {
    auto grid = makeGrid({{"one\ntwo\nthree", "b"}});
    grid->GotoCell(0, 0);
    grid->StartEdit();
    ASSERT_TRUE(grid->IsEditing());
    auto* edit = static_cast<QPlainTextEdit*>(editor(*grid));
    QApplication::processEvents();
    EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
    keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect()));
}

TEST(GridGui, HomeAndEndInTheEditor) {
    auto grid = makeGrid({{"two\nlines"}});
    keyClick(area(*grid), Qt::Key_F2);
    CqVanduGridEdit* edit = vanduEditor(*grid);
    keyClick(edit, Qt::Key_Home);
    EXPECT_EQ(edit->textCursor().position(), 0);
    keyClick(edit, Qt::Key_End);
    EXPECT_EQ(edit->textCursor().position(), 9);
    EXPECT_TRUE(grid->IsEditing());
    keyClick(edit, Qt::Key_Home);
    keyClick(edit, Qt::Key_End, Qt::ShiftModifier); // the edit window's own: to the line's end
    EXPECT_EQ(edit->textCursor().selectedText(), QString("two"));
    EXPECT_TRUE(edit->IsKindOf(RUNTIME_CLASS(CqVanduGridEdit)));
}

// Every deleted cell is recorded, so that running the recorded lines clears the same cells.
TEST(GridGui, DeleteOnASelectionRecordsEveryCell) {
    auto grid = makeGrid({{"a", "b", "c"}, {"d", "e", "f"}});
    grid->SelectRange(0, 0, 1, 1);
    keyClick(area(*grid), Qt::Key_Delete);
    TableSource* source = sourceOf(*grid);
    EXPECT_EQ(source->recorded, (std::vector<std::string>{"Grid.Delete 1, 1", "Grid.Delete 2, 1",
                                                          "Grid.Delete 1, 2", "Grid.Delete 2, 2"}));
    for (auto [col, row] : std::vector<std::pair<int, long>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        EXPECT_EQ(source->Text(col, row), "") << col << "," << row;
    EXPECT_EQ(source->Text(2, 0), "c");
    EXPECT_FALSE(CqVanduState::IsSet(CqVanduState::esNoRecord));
}

TEST(GridGui, ShiftDownExtendsTheSelectionOnlyOutsideGridCommands) {
    for (bool structure : {false, true}) {
        auto grid = makeGrid({{"a"}, {"b"}, {"c"}});
        grid->SelectRange(0, 0, 0, 0);
        {
            std::optional<CqVanduState> guard;
            if (structure) guard.emplace(CqVanduState::esGridStructureCmd);
            keyClick(area(*grid), Qt::Key_Down, Qt::ShiftModifier);
        }
        const auto want = structure ? std::vector<std::pair<int, long>>{{0, 1}}
                                    : std::vector<std::pair<int, long>>{{0, 0}, {0, 1}};
        EXPECT_EQ(selectedCells(*grid), want) << (structure ? "grid command" : "user");
        EXPECT_EQ(grid->GetCurrentRow(), 1);
    }
}

// Keys after a block drawn with the mouse: Shift+arrow goes on from the block's end, Shift+Tab
// and Shift+Enter move back without extending it.
TEST(GridGui, ShiftKeysAfterAMouseDrawnBlock) {
    struct Case {
        int key;
        std::vector<std::pair<int, long>> selected;
    } cases[] = {
        {Qt::Key_Down, {{0, 1}, {1, 1}}}, // the block's end moves from row 0 to row 1
        {Qt::Key_Backtab, {{0, 1}}},
        {Qt::Key_Return, {{1, 0}}},
    };
    for (const Case& c : cases) {
        auto grid = makeGrid({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
        QRect from, to;
        grid->GetCellRect(1, 1, &from); // dragged up and left: the current cell stays at B2
        grid->GetCellRect(0, 0, &to);
        mouseEvent(area(*grid), QEvent::MouseButtonPress, Qt::LeftButton, from.center());
        mouseEvent(area(*grid), QEvent::MouseMove, Qt::LeftButton, to.center());
        mouseEvent(area(*grid), QEvent::MouseButtonRelease, Qt::LeftButton, to.center());
        ASSERT_EQ(selectedCells(*grid).size(), 4u);
        keyClick(area(*grid), c.key, Qt::ShiftModifier);
        EXPECT_EQ(selectedCells(*grid), c.selected) << c.key;
    }
}

// An edit that goes on to the next cell offers that cell's text selected: typing replaces it.
TEST(GridGui, ContinuedEditReplacesTheNextCellsText) {
    auto grid = makeGrid({{"abc"}, {"def"}});
    keyClick(area(*grid), Qt::Key_F2);
    keyClick(editor(*grid), 'x');
    keyClick(editor(*grid), Qt::Key_Return);
    ASSERT_EQ(grid->GetEditRow(), 1);
    keyClick(editor(*grid), 'z');
    keyClick(editor(*grid), Qt::Key_Escape);
    EXPECT_EQ(sourceOf(*grid)->Text(0, 0), "abcx");
    EXPECT_EQ(sourceOf(*grid)->Text(0, 1), "def");
    keyClick(area(*grid), Qt::Key_Up);
    keyClick(area(*grid), Qt::Key_Return); // to row 1 without editing
    mouseEvent(area(*grid), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(vanduEditor(*grid)->textCursor().selectedText(), "abcx");
    keyClick(editor(*grid), 'q');
    keyClick(editor(*grid), Qt::Key_Tab);
    EXPECT_EQ(sourceOf(*grid)->Text(0, 0), "q");
}

TEST(GridGui, SuspendedPaintingKeepsTheScreenUntilItResumes) {
    auto grid = makeGrid({{"before"}});
    const QImage shown = area(*grid)->grab().toImage();
    sourceOf(*grid)->Put(0, 0, "after, and longer");
    grid->EnableUpdate(false);
    grid->RedrawAll();
    EXPECT_EQ(area(*grid)->grab().toImage(), shown);
    grid->EnableUpdate(true);
    EXPECT_NE(area(*grid)->grab().toImage(), shown);
}

class DatePopup : public ::testing::Test {
protected:
    void TearDown() override { CUGMonthCalPopup::SetOpenedHook(nullptr); }
    std::unique_ptr<CqVanduCug> dateGrid(int dataType) {
        auto grid = makeGrid({{"x", "2003-01-15"}});
        sourceOf(*grid)->SetType(1, 0, int(grid->m_nCellTypeDateTime));
        sourceOf(*grid)->SetDataType(1, 0, dataType);
        grid->GotoCell(1, 0);
        return grid;
    }
    QRect popupGeometry;
};

TEST_F(DatePopup, AcceptedDateIsWrittenCancelLeavesTheCell) {
    struct Case {
        const char* name;
        std::function<void(CUGMonthCalPopup*)> act;
        const char* after;
        int writes;
    } cases[] = {
        {"a day is chosen", [](CUGMonthCalPopup* p) { p->AcceptDate(QDate(2003, 1, 31)); },
         "2003-01-31 00:00:00", 1},
        {"Esc", [](CUGMonthCalPopup* p) { keyClick(p, Qt::Key_Escape); }, "2003-01-15", 0},
        {"a click elsewhere closes it", [](CUGMonthCalPopup* p) { p->hide(); }, "2003-01-15", 0},
    };
    for (const Case& c : cases) {
        auto grid = dateGrid(135);
        CUGCell marked; // a parameter word the cell keeps until a date is chosen
        sourceOf(*grid)->GetCell(1, 0, &marked);
        marked.SetParam(1);
        sourceOf(*grid)->CUGMem::SetCell(1, 0, &marked);
        CUGMonthCalPopup::SetOpenedHook([&](CUGMonthCalPopup* p) {
            popupGeometry = p->geometry();
            c.act(p);
        });
        keyClick(area(*grid), Qt::Key_Return); // Enter on a date cell opens the calendar
        EXPECT_EQ(sourceOf(*grid)->Text(1, 0), c.after) << c.name;
        EXPECT_EQ(sourceOf(*grid)->writes, c.writes) << c.name;
        CUGCell after;
        sourceOf(*grid)->GetCell(1, 0, &after);
        EXPECT_EQ(after.GetParam(), c.writes ? 0 : 1) << c.name;
        EXPECT_FALSE(grid->IsEditing()) << c.name;
    }
}

// Outside the date types (a cell of no column type) the user's short form is written with a
// four-digit year, and texts read back (two-digit years included) name the same date.
TEST_F(DatePopup, UserDateFormsKeepTheCentury) {
    struct Case {
        const char* locale;
        const char* written; // 2003-01-31 as written
        const char* read;    // a text read back
        QDate date;          // what it names
    } cases[] = {
        {"en_US", "1/31/2003", "1/31/03", QDate(2003, 1, 31)},
        {"en_US", "1/31/2003", "12/9/45", QDate(1945, 12, 9)},
        {"de_DE", "31.01.2003", "31.01.2003", QDate(2003, 1, 31)},
        {"de_DE", "31.01.2003", "05.06.29", QDate(2029, 6, 5)},
        {"en_GB", "31/01/2003", "2003-01-31", QDate(2003, 1, 31)},
    };
    const QLocale saved;
    auto grid = dateGrid(0);
    CqVanduDateTimeCellType* type = grid->m_pCellTypeDateTime.get();
    type->m_nDataType = 0;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(type->FormatDate(QDate(2003, 1, 31)), c.written) << c.locale;
        EXPECT_EQ(type->ParseDate(type->FormatDate(QDate(2003, 1, 31))), QDate(2003, 1, 31))
            << c.locale;
        EXPECT_EQ(type->ParseDate(c.read), c.date) << c.locale << " " << c.read;
        EXPECT_EQ(type->ParseDate("no date"), std::nullopt) << c.locale;
    }
    QLocale::setDefault(saved);
    type->m_nDataType = 133;
    EXPECT_EQ(type->FormatDate(QDate(2003, 1, 31)), "2003-01-31");
    type->m_nDataType = 135;
    EXPECT_EQ(type->FormatDate(QDate(2003, 1, 31), "2003-01-15 08:09:10"), "2003-01-31 08:09:10");
}

TEST_F(DatePopup, ButtonOpensTheCalendarBelowTheCell) {
    auto grid = dateGrid(133);
    CUGMonthCalPopup::SetOpenedHook([&](CUGMonthCalPopup* p) {
        popupGeometry = p->geometry();
        QDir().mkpath(QString(KELVO_BINARY_DIR) + "/screenshots");
        p->grab().save(QString::fromStdString(screenshotPath("grid_date_popup")));
        p->AcceptDate(QDate(2004, 2, 29));
    });
    QRect cell;
    grid->GetCellRect(1, 0, &cell);
    mouseClick(area(*grid), Qt::LeftButton, QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(sourceOf(*grid)->Text(1, 0), "2004-02-29");
    const QPoint below = area(*grid)->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    const QRect expected =
        UGFitRectToScreen(QRect(below, popupGeometry.size()), QCursor::pos(), false);
    EXPECT_EQ(popupGeometry.topLeft(), expected.topLeft());
}

TEST_F(DatePopup, OtherTypesUseTheUsersShortDateAndTypingEdits) {
    auto grid = dateGrid(0);
    CUGMonthCalPopup::SetOpenedHook([](CUGMonthCalPopup* p) { p->AcceptDate(QDate(2003, 1, 31)); });
    keyClick(area(*grid), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(sourceOf(*grid)->Text(1, 0),
              grid->m_pCellTypeDateTime->FormatDate(QDate(2003, 1, 31)));
    keyClick(area(*grid), '7');
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(vanduEditor(*grid)->toPlainText().toStdString(), "7");
}

TEST(GridGui, ContextMenuOpensExceptDuringStartUp) {
    auto grid = makeGrid({{"a"}});
    std::vector<unsigned> menus;
    CqVanduCugHost::Instance().popupMenu = [&](unsigned id, const QPoint&, QWidget*) {
        menus.push_back(id);
    };
    CqVanduState::BeginStartup();
    grid->OnContextMenu(QPoint(1, 1));
    CqVanduState::EndStartup();
    EXPECT_TRUE(menus.empty());
    QRect cell;
    grid->GetCellRect(0, 0, &cell);
    mouseClick(area(*grid), Qt::RightButton, cell.center());
    EXPECT_EQ(menus, std::vector<unsigned>{214});
    CqVanduCugHost::Instance().Reset();
}

TEST(GridGui, FocusRectangleFollowsTheFocusProperty) {
    auto grid = makeGrid({{"a", "b"}});
    grid->activateWindow();
    area(*grid)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(area(*grid)->hasFocus());
    grid->m_bFocusRect = true;
    const QImage with = area(*grid)->grab().toImage();
    grid->m_bFocusRect = false;
    const QImage without = area(*grid)->grab().toImage();
    EXPECT_NE(with, without);
    QRect cell;
    grid->GetCellRect(0, 0, &cell);
    EXPECT_EQ(without.pixelColor(cell.left() + 1, cell.top() + 1), QColor(Qt::white));
    // Without the focus (a find dialog in front) the current cell keeps a light frame.
    grid->m_bFocusRect = true;
    area(*grid)->clearFocus();
    ASSERT_FALSE(area(*grid)->hasFocus());
    const QImage unfocused = area(*grid)->grab().toImage();
    EXPECT_EQ(unfocused.pixelColor(cell.left(), cell.top() + 5), QColor(0x90, 0x90, 0x90));
    // A grid without a current cell frames no cell (the corner's rectangle is not one of them).
    grid->HideCurrentCell();
    const QImage none = area(*grid)->grab().toImage();
    EXPECT_NE(none.pixelColor(cell.left(), cell.top() + 5), QColor(0x90, 0x90, 0x90));
}

TEST(GridGui, ScreenshotOfHeadingsSelectionAndButtonCells) {
    auto grid = makeGrid({{"Name", "Born", "Notes"},
                          {"Ada", "1815-12-10", "<binary> (300 bytes)"},
                          {"Grace", "1906-12-09", "Compiler"},
                          {"Edsger", "1930-05-11", ""}},
                         QSize(420, 160));
    TableSource* source = sourceOf(*grid);
    for (long row = 0; row < 4; ++row) {
        source->SetType(1, row, int(grid->m_nCellTypeDateTime));
        source->SetType(2, row, int(grid->m_nCellTypeEllipsis), UGCT_BUTTONONFOCUS);
    }
    source->SetType(2, 1, int(grid->m_nCellTypeEllipsis));
    source->SetType(-1, -1, int(grid->m_nCellTypeEllipsis));
    grid->SetColWidth(1, 110);
    grid->SetColWidth(2, 150);
    grid->SelectRange(0, 1, 1, 2);
    grid->SetCurrentCellDirect(2, 2);
    QDir().mkpath(
        QString::fromStdString(screenshotPath("").substr(0, screenshotPath("").rfind('/'))));
    const QImage shot = grid->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(screenshotPath("grid_overview"))));
    EXPECT_EQ(shot.size(), QSize(420, 160));
}

} // namespace

namespace {

TEST(GridGui, CopySelectedPutsTheCellsOnTheClipboard) {
    auto grid = makeGrid({{"a", "b", "c"}, {"d", "e", "f"}});
    grid->SelectRange(0, 0, 1, 1);
    ASSERT_EQ(grid->CopySelected(0), UG_SUCCESS);
    EXPECT_EQ(fw::GetClipboardText().value_or("<none>"), "a\tb\r\nd\te\r\n");
}

TEST(GridGui, SwitchingToASourceWithoutColumns) {
    auto grid = makeGrid({{"a", "b"}});
    grid->GotoCell(1, 0);
    CUGMem empty(0, 7);
    const int index = grid->AddDataSource(&empty);
    EXPECT_EQ(grid->SetGridUsingDataSource(index), 0);
    EXPECT_EQ(grid->GetNumberCols(), 0);
    EXPECT_EQ(grid->GetNumberRows(), 7);
    EXPECT_EQ(grid->GetCurrentCol(), -1);
    EXPECT_TRUE(grid->GetEnableUpdate());
    // Back to a source with columns; painting stays on.
    EXPECT_EQ(grid->SetGridUsingDataSource(grid->AddDataSource(grid->m_pDataSource.get())), 0);
    EXPECT_EQ(grid->GetNumberCols(), 2);
    EXPECT_TRUE(grid->GetEnableUpdate());
}

} // namespace

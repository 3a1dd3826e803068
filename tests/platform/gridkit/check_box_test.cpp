// The kit's check-box cell type and the display of cell texts: the kit's own cell-type numbers
// (check box 2, added types after it), toggling by a click on the box and by Space through the
// data source (not for read-only cells, never opening the editor), the box painted ticked or
// empty, and texts that are not UTF-8 shown as Windows-1252 while the editor gives back their
// bytes when they were not changed.
#include "grid_fixture.h"

#include "core/gridctl/CqVanduCellType.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A grid whose column 1 holds check boxes (row 0 set, row 1 clear, row 2 read-only and set).
std::unique_ptr<CqVanduCug> makeCheckBoxGrid() {
    auto grid = makeGrid({{"a", "1"}, {"b", "0"}, {"c", "1"}});
    TableSource* source = sourceOf(*grid);
    for (long row = 0; row < 3; ++row) {
        CUGCell cell;
        source->GetCell(1, row, &cell);
        cell.SetCellType(UGCT_CHECKBOX);
        cell.SetCellTypeEx(UGCT_CHECKBOXCHECKMARK);
        cell.SetAlignment(UG_ALIGNCENTER | UG_ALIGNVCENTER);
        cell.SetBool(cell.GetText() == "1");
        cell.SetReadOnly(row == 2);
        source->CUGMem::SetCell(1, row, &cell);
    }
    source->writes = 0;
    return grid;
}

QPoint boxCentre(CqVanduCug& grid, int col, long row) {
    QRect rect;
    grid.GetCellRect(col, row, &rect);
    CUGCell cell;
    grid.GetCell(col, row, &cell);
    return CUGCheckBoxType::BoxRect(rect, cell).center();
}

bool isChecked(CqVanduCug& grid, int col, long row) {
    CUGCell cell;
    grid.GetCell(col, row, &cell);
    return cell.GetBool();
}

TEST(CheckBoxCells, TheKitNumbersItsCheckBoxTwoAndTheControlsTypesAfterIt) {
    auto grid = makeGrid({{"x"}});
    EXPECT_STREQ(grid->GetCellType(UGCT_CHECKBOX)->GetName(), "CheckBox");
    EXPECT_EQ(grid->GetCellType(UGCT_NORMAL)->GetName(), std::string("Normal"));
    // Number 1 is no type of its own: it draws as the plain type.
    EXPECT_EQ(grid->GetCellType(1), grid->GetCellType(UGCT_NORMAL));
    const long own[] = {grid->m_nCellTypePlain, grid->m_nCellTypeDateTime,
                        grid->m_nCellTypeEllipsis};
    EXPECT_EQ(own[0], UGCT_FIRSTADDED);
    EXPECT_EQ(own[1], UGCT_FIRSTADDED + 1);
    EXPECT_EQ(own[2], UGCT_FIRSTADDED + 2);
    EXPECT_STREQ(grid->GetCellType(int(own[1]))->GetName(), "Date-Time Picker");
}

TEST(CheckBoxCells, AClickOnTheBoxOrSpaceTogglesThroughTheDataSource) {
    auto grid = makeCheckBoxGrid();
    TableSource* source = sourceOf(*grid);
    QWidget* area = grid->GetGridArea();

    // A click on the box of another cell makes it current and toggles it.
    mouseClick(area, Qt::LeftButton, boxCentre(*grid, 1, 1));
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    EXPECT_TRUE(isChecked(*grid, 1, 1));
    EXPECT_EQ(source->Text(1, 1), "1");
    EXPECT_EQ(source->writes, 1);

    // A click beside the box only moves there.
    QRect rect;
    grid->GetCellRect(1, 0, &rect);
    mouseClick(area, Qt::LeftButton, QPoint(rect.left() + 3, rect.center().y()));
    EXPECT_EQ(grid->GetCurrentRow(), 0);
    EXPECT_TRUE(isChecked(*grid, 1, 0));
    EXPECT_EQ(source->writes, 1);

    // Space toggles the current cell; Shift+Space is left to the grid.
    keyClick(area, Qt::Key_Space);
    EXPECT_FALSE(isChecked(*grid, 1, 0));
    EXPECT_EQ(source->Text(1, 0), "0");
    EXPECT_EQ(source->writes, 2);

    // A double click toggles twice in all, as two clicks do.
    const QPoint box = boxCentre(*grid, 1, 1);
    mouseClick(area, Qt::LeftButton, box);
    mouseEvent(area, QEvent::MouseButtonDblClick, Qt::LeftButton, box);
    mouseEvent(area, QEvent::MouseButtonRelease, Qt::LeftButton, box);
    EXPECT_TRUE(isChecked(*grid, 1, 1));
    EXPECT_EQ(source->writes, 4);
    EXPECT_FALSE(grid->IsEditing());
}

TEST(CheckBoxCells, ReadOnlyBoxesStayAndNoKeyOpensTheEditor) {
    auto grid = makeCheckBoxGrid();
    TableSource* source = sourceOf(*grid);
    QWidget* area = grid->GetGridArea();
    mouseClick(area, Qt::LeftButton, boxCentre(*grid, 1, 2));
    keyClick(area, Qt::Key_Space);
    EXPECT_TRUE(isChecked(*grid, 1, 2));
    EXPECT_EQ(source->writes, 0);

    grid->GotoCell(1, 0);
    for (int key : {int(Qt::Key_F2), int(Qt::Key_Backspace), int('x'), int('1')}) {
        keyClick(area, key);
        EXPECT_FALSE(grid->IsEditing()) << key;
    }
    EXPECT_EQ(grid->StartEdit(), UG_ERROR);
    EXPECT_EQ(source->Text(1, 0), "1");
    EXPECT_EQ(source->writes, 0);
}

TEST(CheckBoxCells, TheBoxIsPaintedTickedOrEmpty) {
    auto grid = makeCheckBoxGrid();
    grid->GotoCell(0, 0);
    const QImage shot = grid->GetGridArea()->grab().toImage();
    auto darkPixels = [&](long row) {
        QRect rect;
        grid->GetCellRect(1, row, &rect);
        CUGCell cell;
        grid->GetCell(1, row, &cell);
        const QRect inside = CUGCheckBoxType::BoxRect(rect, cell).adjusted(2, 2, -2, -2);
        int dark = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    EXPECT_GT(darkPixels(0), 5); // the tick
    EXPECT_EQ(darkPixels(1), 0); // an empty box, and no "0" drawn into it
}

TEST(CellDisplayText, BytesThatAreNotUtf8ShowAsWindows1252) {
    const struct {
        const char* name;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"ascii", "plain", "plain"},
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC", QString::fromUtf8("café €")},
        {"latin letters", "caf\xE9", QString::fromUtf8("café")},
        {"the high block", "\x80\x93\x9F", QString::fromUtf8("€“Ÿ")},
        {"undefined bytes keep their number", "\x81\x8D", QString(QChar(0x81)) + QChar(0x8D)},
        {"a cut sequence", "a\xC3", QString::fromUtf8("aÃ")},
        {"an overlong form", "\xC0\xAF", QString::fromUtf8("À¯")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UGDisplayText(c.bytes), c.shown) << c.name;
}

TEST(CellDisplayText, TheEditorShowsTheTextAndKeepsItsBytesWhenUnchanged) {
    auto grid = makeGrid({{"caf\xE9", "x"}});
    TableSource* source = sourceOf(*grid);
    ASSERT_EQ(grid->StartEdit(), UG_SUCCESS);
    EXPECT_EQ(grid->GetEditCtrl()->toPlainText(), QString::fromUtf8("café"));
    keyClick(grid->GetEditCtrl(), Qt::Key_Return);
    EXPECT_EQ(source->Text(0, 0), "caf\xE9");

    grid->GotoCell(0, 0);
    ASSERT_EQ(grid->StartEdit(), UG_SUCCESS);
    keyClick(grid->GetEditCtrl(), Qt::Key_End);
    keyClick(grid->GetEditCtrl(), 's');
    keyClick(grid->GetEditCtrl(), Qt::Key_Return);
    EXPECT_EQ(source->Text(0, 0), "caf\xC3\xA9s"); // an edited text is UTF-8
}

TEST(CellDisplayText, CellsArePaintedAndMeasuredByTheShownText) {
    auto grid =
        makeGrid({{"\xC4\xD6\xDC\xC4\xD6\xDC\xC4\xD6\xDC",
                   "\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C"}});
    CUGCell oldFile, utf8;
    grid->GetCell(0, 0, &oldFile);
    grid->GetCell(1, 0, &utf8);
    QSize a, b;
    grid->GetCellType(0)->GetBestSize(&a, &oldFile);
    grid->GetCellType(0)->GetBestSize(&b, &utf8);
    EXPECT_EQ(a, b); // the same letters, so the same width (U+FFFD would differ)
}

} // namespace

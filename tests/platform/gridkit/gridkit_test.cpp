// The grid kit on its own: selection enumeration and selected text, page layout of printing,
// painting that asks only for visible cells, the find dialog's relabelling, the calendar popup's
// ways out and the screen fitting of popups.
#include "grid_fixture.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts the cells the grid asks for; every cell has a text.
class CountingSource : public CUGDataSource {
public:
    CountingSource(int cols, long rows) : m_cols(cols), m_rows(rows) {}
    long GetNumRows() override { return m_rows; }
    int GetNumCols() override { return m_cols; }
    int GetCell(int col, long row, CUGCell* cell) override {
        ++asked;
        cell->SetText(std::to_string(row) + ":" + std::to_string(col));
        return UG_SUCCESS;
    }
    long asked = 0;

private:
    int m_cols;
    long m_rows;
};

std::unique_ptr<CUGCtrl> kitGrid(CUGDataSource* source, QSize size = QSize(640, 400)) {
    EnsureQApp();
    auto grid = std::make_unique<CUGCtrl>();
    grid->resize(size);
    grid->CreateGrid();
    grid->SetMultiSelectMode(UG_MULTISELECT_CELL);
    const int index = grid->AddDataSource(source);
    grid->SetGridUsingDataSource(index);
    return grid;
}

TEST(GridKitSelection, EnumeratesByRowThenColumnOnceEach) {
    CUGMultiSelect select;
    select.SetMode(UG_MULTISELECT_CELL);
    select.StartBlock(1, 0);
    select.EndBlock(2, 1);
    select.StartBlock(2, 1); // overlaps the first block
    select.EndBlock(0, 3);   // drawn backwards
    std::vector<std::pair<int, long>> got;
    int col = 0;
    long row = 0;
    for (int r = select.EnumFirstSelected(&col, &row); r == UG_SUCCESS;
         r = select.EnumNextSelected(&col, &row))
        got.push_back({col, row});
    const std::vector<std::pair<int, long>> want = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2},
                                                    {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(got, want);
}

TEST(GridKitSelection, SkipsRowsNoBlockCovers) {
    CUGMultiSelect select;
    select.SetMode(UG_MULTISELECT_CELL);
    select.AddCell(0, 0);
    select.AddCell(1, 5000000);
    std::vector<std::pair<int, long>> got;
    int col = 0;
    long row = 0;
    for (int r = select.EnumFirstSelected(&col, &row); r == UG_SUCCESS;
         r = select.EnumNextSelected(&col, &row))
        got.push_back({col, row});
    EXPECT_EQ(got, (std::vector<std::pair<int, long>>{{0, 0}, {1, 5000000}}));
}

TEST(GridKitSelection, SelectedTextKeepsColumnsAligned) {
    TableSource source({{"a", "b", "c"}, {"d", "e", "f"}});
    auto grid = kitGrid(&source);
    grid->SelectRange(0, 0, 0, 0);
    grid->GetMultiSelect()->AddCell(2, 0);
    grid->GetMultiSelect()->AddCell(1, 1);
    std::string text;
    ASSERT_EQ(grid->CreateSelectedString(text, 0), UG_SUCCESS);
    EXPECT_EQ(text, "a\t\tc\r\n\te\t\r\n");
    ASSERT_EQ(grid->CreateSelectedString(text, 1), UG_SUCCESS);
    EXPECT_EQ(text, "A\tB\tC\r\na\t\tc\r\n\te\t\r\n");
}

// Cells with tabs, line ends or a leading quotation mark are quoted on the clipboard and read
// back as they were; quotation marks that do not close a cell are text from elsewhere.
TEST(GridKitClipboard, CellsRoundTripAndForeignTextIsTakenAsItStands) {
    using Rows = std::vector<std::vector<std::string>>;
    const struct {
        std::string cell, text;
    } quoting[] = {
        {"plain", "plain"},           {"two\nlines", "\"two\nlines\""},
        {"a\tb", "\"a\tb\""},         {"\"quoted\"", "\"\"\"quoted\"\"\""},
        {"say \"hi\"", "say \"hi\""}, {"", ""},
    };
    for (const auto& c : quoting) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(UGClipboardCell(c.cell), c.text);
        EXPECT_EQ(UGClipboardRows(c.text + "\tx\r\n"), (Rows{{c.cell, "x"}}));
    }
    const struct {
        const char* text;
        Rows rows;
    } reading[] = {
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\t\nb", {{"a", ""}, {"b"}}},
        {"a\t", {{"a", ""}}},
        {"\"open\tb", {{"\"open", "b"}}},
        {"\"a\"b\tc", {{"\"a\"b", "c"}}},
        {"\"multi\r\nline\"\r\nnext", {{"multi\r\nline"}, {"next"}}},
        {"", {}},
    };
    for (const auto& c : reading) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UGClipboardRows(c.text), c.rows);
    }
}

TEST(GridKitGeometry, PointAndRectAgreeWithLockedRowsAndScrolling) {
    CountingSource source(10, 1000);
    auto grid = kitGrid(&source);
    grid->SetLockRowNumber(2);
    grid->SetTopRow(500);
    struct Case {
        int col;
        long row;
    } cases[] = {{0, 0}, {1, 1}, {3, 500}, {2, 505}};
    for (const Case& c : cases) {
        QRect rect;
        ASSERT_EQ(grid->GetCellRect(c.col, c.row, &rect), UG_SUCCESS) << c.col << "," << c.row;
        int col = -1;
        long row = -1;
        ASSERT_EQ(grid->GetCellFromPoint(rect.center().x(), rect.center().y(), &col, &row),
                  UG_SUCCESS);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, c.row);
    }
    QRect hidden;
    EXPECT_EQ(grid->GetCellRect(0, 10, &hidden), UG_ERROR); // scrolled away
}

TEST(GridKitPainting, AsksOnlyForVisibleCellsWhateverTheRowCount) {
    long asked[2] = {};
    const long rowCounts[2] = {1000, 10000000};
    for (int i = 0; i < 2; ++i) {
        CountingSource source(20, rowCounts[i]);
        auto grid = kitGrid(&source);
        grid->SetTopRow(rowCounts[i] / 2);
        source.asked = 0;
        QImage image(grid->size(), QImage::Format_ARGB32);
        grid->render(&image);
        asked[i] = source.asked;
    }
    EXPECT_GT(asked[0], 0);
    EXPECT_EQ(asked[0], asked[1]);
    EXPECT_LT(asked[1], 2000);
}

TEST(GridKitPainting, PageDownMovesByAPage) {
    CountingSource source(5, 100000);
    auto grid = kitGrid(&source);
    grid->GotoCell(0, 0);
    const int page = grid->VisibleRows();
    grid->PageDown();
    EXPECT_EQ(grid->GetCurrentRow(), page);
    EXPECT_EQ(grid->GetTopRow(), page);
}

TEST(GridKitPrinting, PagesCoverTheRangeAcrossAndDown) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int cols;
        long rows;
        int margin;
        int endCol; // -1: all
        long endRow;
        int pages;
    } cases[] = {
        // A4 at 96 dpi is 794 x 1123 pixels; columns 75, side heading 40, rows 20, heading 22.
        {"margins of 10 mm", 20, 100, 10, -1, -1, 6},
        {"no margins", 20, 100, 0, -1, -1, 4},
        {"empty range", 20, 100, 10, -1, -2, 3},
        {"empty grid", 0, 0, 0, -1, -1, 1},
    };
    for (const Case& c : cases) {
        CountingSource source(c.cols, c.rows);
        auto grid = kitGrid(&source);
        for (int option = UG_PRINT_LEFTMARGIN; option <= UG_PRINT_BOTTOMMARGIN; ++option)
            grid->PrintSetOption(option, c.margin);
        const QString path = dir.filePath(QString(c.name) + ".pdf");
        QPdfWriter pdf(path);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        const int endCol = c.endCol < 0 ? c.cols - 1 : c.endCol;
        const long endRow = c.endRow == -1 ? c.rows - 1 : -1;
        const int pages = grid->PrintInit(&pdf, 0, 0, endCol, endRow);
        EXPECT_EQ(pages, c.pages) << c.name;
        QPainter painter(&pdf);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1) pdf.newPage();
            EXPECT_EQ(grid->PrintPage(&painter, page), UG_SUCCESS) << c.name;
        }
        EXPECT_EQ(grid->PrintPage(&painter, pages + 1), UG_ERROR) << c.name;
        painter.end();
        EXPECT_GT(QFileInfo(path).size(), 0) << c.name;
    }
}

// A printed page shows the cells alone: a selection and the current cell of the screen leave
// no mark on it, and stay on the screen after printing.
TEST(GridKitPrinting, PagesShowNeitherTheSelectionNorTheCurrentCell) {
    QTemporaryDir dir;
    CountingSource source(4, 10);
    auto grid = kitGrid(&source);
    auto page = [&] {
        QPdfWriter pdf(dir.filePath("page.pdf"));
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A6));
        grid->PrintInit(&pdf, 0, 0, 3, 9);
        QImage image(pdf.width(), pdf.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        EXPECT_EQ(grid->PrintPage(&painter, 1), UG_SUCCESS);
        return image;
    };
    const QImage plain = page();
    grid->GotoCell(1, 2);
    grid->SelectRange(1, 2, 2, 4);
    EXPECT_TRUE(page() == plain);
    EXPECT_TRUE(grid->IsSelected(2, 4));
    EXPECT_EQ(grid->GetCurrentCol(), 1);
}

// A text wider than its cell shows its beginning also where it is centred or right-aligned
// (a long column label in its heading), so it is never cut on the left.
TEST(GridKitPainting, TextWiderThanItsCellShowsItsBeginning) {
    EnsureQApp();
    CUGCellType type;
    auto paint = [&type](int col, long row, short alignment, const char* text) {
        CUGCell cell;
        cell.SetText(text);
        cell.SetAlignment(alignment);
        cell.SetFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QImage image(60, 20, QImage::Format_RGB32);
        QPainter painter(&image);
        type.OnDraw(&painter, image.rect(), col, row, &cell, 0, 0);
        return image;
    };
    const QImage left = paint(0, 0, UG_ALIGNLEFT, "Full name of the customer");
    EXPECT_TRUE(paint(0, -1, 0, "Full name of the customer") ==
                paint(0, -1, UG_ALIGNLEFT, "Full name of the customer"));
    EXPECT_TRUE(paint(0, 0, UG_ALIGNCENTER, "Full name of the customer") == left);
    EXPECT_TRUE(paint(0, 0, UG_ALIGNRIGHT, "Full name of the customer") == left);
    // A text that fits keeps its alignment.
    EXPECT_FALSE(paint(0, 0, UG_ALIGNRIGHT, "ab") == paint(0, 0, UG_ALIGNLEFT, "ab"));
}

TEST(GridKitFindDialog, RelabelsItemsByTheirText) {
    EnsureQApp();
    CUGFindReplaceDialog dialog(false, FR_DOWN, "x", "", nullptr);
    EXPECT_EQ(dialog.ModifyDlgItemText("&whole word", "Match &entire cell text"), 1);
    EXPECT_EQ(dialog.ItemText("entire"), "Match &entire cell text");
    EXPECT_EQ(dialog.ModifyDlgItemText("no such item", "x"), 0);
}

TEST(GridKitCalendarPopup, WaysOut) {
    EnsureQApp();
    struct Case {
        const char* name;
        QDate initial;
        std::function<void(CUGMonthCalPopup*)> act;
        std::optional<QDate> want;
    } cases[] = {
        {"Esc cancels", QDate(2003, 1, 15),
         [](CUGMonthCalPopup* p) { keyClick(p, Qt::Key_Escape); }, std::nullopt},
        {"a chosen day", QDate(2003, 1, 15),
         [](CUGMonthCalPopup* p) { p->AcceptDate(QDate(2003, 1, 31)); }, QDate(2003, 1, 31)},
        {"Enter takes the initial date", QDate(2003, 1, 15),
         [](CUGMonthCalPopup* p) { keyClick(p, Qt::Key_Return); }, QDate(2003, 1, 15)},
        {"Enter without a valid date chooses nothing", QDate(),
         [](CUGMonthCalPopup* p) { keyClick(p, Qt::Key_Return); }, std::nullopt},
        {"closing it from outside cancels", QDate(2003, 1, 15),
         [](CUGMonthCalPopup* p) { p->hide(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        UGMonthCalSettings settings = CUGMonthCalPopup::DefaultSettings();
        settings.initial = c.initial;
        auto previous = CUGMonthCalPopup::SetOpenedHook(c.act);
        CUGMonthCalPopup popup(nullptr, settings);
        EXPECT_EQ(popup.Exec(QPoint(10, 10), nullptr), c.want) << c.name;
        CUGMonthCalPopup::SetOpenedHook(previous);
    }
}

TEST(GridKitCalendarPopup, FitsIntoTheScreenByMovingOnly) {
    EnsureQApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint inside = area.center();
    const QRect fitting(area.topLeft() + QPoint(5, 5), QSize(100, 80));
    EXPECT_EQ(UGFitRectToScreen(fitting, inside, false), fitting);
    const QRect low(area.right() - 50, area.bottom() - 10, 100, 80);
    const QRect moved = UGFitRectToScreen(low, inside, false);
    EXPECT_EQ(moved.size(), low.size());
    EXPECT_TRUE(area.contains(moved)) << moved.x() << "," << moved.y();
    EXPECT_EQ(moved.bottom(), area.bottom());
}

} // namespace

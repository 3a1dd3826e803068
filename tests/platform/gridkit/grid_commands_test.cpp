// What the grid control sends to the program: the commands its corner and ellipsis buttons post
// (to a fake command sink), the size command routed through the document with its parameter
// block, the command for a cell that cannot be edited, and column fitting against a fake size
// source.
#include "grid_fixture.h"

#include "core/gridctl/CqVanduCellType.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/fw/document.h"
#include "platform/fw/view.h"

#include <gtest/gtest.h>

namespace {

QRbl gLink;
QRbl gColumns;
bool fakeDocumentData(CDocument*, CqVanduAgent**, QRbl** link, QRbl** columns, QRbl**) {
    if (link) *link = &gLink;
    if (columns) *columns = &gColumns;
    return true;
}

class GridCommands : public ::testing::Test {
protected:
    void SetUp() override {
        gLink.empty();
        gColumns.empty();
        CqVanduAgentManager::Instance().pfnGetDocumentData = fakeDocumentData;
        CqVanduCugHost::Instance().postCommand = [this](unsigned id) { posted.push_back(id); };
    }
    void TearDown() override {
        CqVanduAgentManager::Instance().pfnGetDocumentData = nullptr;
        CqVanduCugHost::Instance().Reset();
    }
    std::vector<unsigned> posted;
};

// Presses and releases the ellipsis button of a cell the way the grid passes clicks on.
void clickButton(CqVanduCug& grid, int col, long row, bool releaseInside = true) {
    CqVanduEllipsisCellType* type = grid.m_pCellTypeEllipsis.get();
    const QRect cell(0, 0, 80, 20);
    type->OnLClicked(col, row, 1, cell, QPoint(78, 10));
    type->OnLClicked(col, row, 0, cell, releaseInside ? QPoint(78, 10) : QPoint(200, 10));
}

TEST_F(GridCommands, EllipsisButtonsPostTheirCommands) {
    auto grid = makeGrid({{"a", "b"}});
    struct Case {
        const char* name;
        int col;
        long row;
        bool linked;
        unsigned command;
    } cases[] = {
        {"corner of a grid without data link", -1, -1, false, 40969},
        {"corner of a linked grid", -1, -1, true, 241},
        {"a cell", 1, 0, true, 41079},
    };
    for (const Case& c : cases) {
        posted.clear();
        gLink.empty();
        if (c.linked) gLink.append(QRb(1, "Provider"));
        clickButton(*grid, c.col, c.row);
        EXPECT_EQ(posted, std::vector<unsigned>{c.command}) << c.name;
    }
}

TEST_F(GridCommands, ButtonReleasedOutsideTheCellPostsNothing) {
    auto grid = makeGrid({{"a"}});
    clickButton(*grid, 0, 0, false);
    EXPECT_TRUE(posted.empty());
    // A press left of the button is the kit's (editing), not the button's.
    EXPECT_FALSE(grid->m_pCellTypeEllipsis->OnLClicked(0, 0, 1, QRect(0, 0, 80, 20), QPoint(5, 5)));
}

TEST_F(GridCommands, MouseOnAnEllipsisCellPostsOnceAndNeverEdits) {
    auto grid = makeGrid({{"a", "b"}});
    sourceOf(*grid)->SetType(0, 0, int(grid->m_nCellTypeEllipsis));
    QRect rect;
    grid->GetCellRect(0, 0, &rect);
    const QPoint onButton(rect.right() - 3, rect.center().y());
    mouseClick(grid->GetGridArea(), Qt::LeftButton, onButton);
    EXPECT_EQ(posted, std::vector<unsigned>{41079});
    mouseEvent(grid->GetGridArea(), QEvent::MouseButtonDblClick, Qt::LeftButton, rect.center());
    EXPECT_FALSE(grid->IsEditing());
}

// The command of a cell's button is for the current cell: pressing the button of another cell
// makes that cell current first.
TEST_F(GridCommands, CellButtonMakesItsCellCurrentBeforeThePost) {
    auto grid = makeGrid({{"a", "b"}, {"c", "d"}});
    sourceOf(*grid)->SetType(1, 1, int(grid->m_nCellTypeEllipsis));
    std::vector<std::pair<int, long>> currentAtPost;
    CqVanduCugHost::Instance().postCommand = [&](unsigned id) {
        posted.push_back(id);
        currentAtPost.push_back({grid->GetCurrentCol(), grid->GetCurrentRow()});
    };
    QRect rect;
    grid->GetCellRect(1, 1, &rect);
    mouseClick(grid->GetGridArea(), Qt::LeftButton, QPoint(rect.right() - 3, rect.center().y()));
    EXPECT_EQ(posted, std::vector<unsigned>{41079});
    EXPECT_EQ(currentAtPost, (std::vector<std::pair<int, long>>{{1, 1}}));
    EXPECT_FALSE(grid->IsEditing());
}

class SizeDocument : public CDocument {
public:
    SizeDocument() {
        MapCommand(41044, [this] {
            ASSERT_TRUE(CqVanduState::IsSet(CqVanduState::esVoidCmd));
            auto* block = static_cast<CqVanduSizeCmd*>(CqVanduState::m_pVoidCmd);
            kinds.push_back(block->nKind);
            if (block->nKind == 0) columns.push_back(*static_cast<int*>(block->pData));
        });
        MapCommand(43008, [this] { ++noEdit; });
    }
    std::vector<int> kinds;
    std::vector<int> columns;
    int noEdit = 0;
};

TEST_F(GridCommands, SizeChangesAndUneditableCellsGoThroughTheDocument) {
    auto grid = makeGrid({{"a", "b"}});
    SizeDocument doc;
    CView view;
    doc.AddView(&view);
    grid->m_pView = &view;
    grid->ApplyColWidthFromUser(1, 120);
    grid->ApplyRowHeightFromUser(0, 30);
    EXPECT_EQ(doc.kinds, (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.columns, std::vector<int>{1});
    EXPECT_EQ(grid->GetColWidth(1), 120);
    EXPECT_EQ(grid->GetDefRowHeight(), 30);
    EXPECT_FALSE(CqVanduState::IsSet(CqVanduState::esVoidCmd));

    CUGCell cell;
    grid->GetCell(0, 0, &cell);
    cell.SetReadOnly(true);
    sourceOf(*grid)->CUGMem::SetCell(0, 0, &cell);
    grid->OnDClicked(0, 0, QRect(), QPoint(), false);
    EXPECT_EQ(doc.noEdit, 1);
    grid->OnDClicked(1, 0, QRect(), QPoint(), false);
    EXPECT_EQ(doc.noEdit, 1);
    EXPECT_TRUE(grid->IsEditing());
    doc.RemoveView(&view);
}

// A size source: a cell "w<n>" is n pixels wide.
class FixedWidthType : public CUGCellType {
public:
    void GetBestSize(QSize* size, CUGCell* cell) override {
        const std::string& t = cell->GetText();
        size->setWidth(t.size() > 1 && t[0] == 'w' ? std::stoi(t.substr(1)) : 10);
        size->setHeight(20);
    }
};

TEST_F(GridCommands, BestFit) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        int first, last, rowCount;
        std::vector<int> want; // widths of columns 0.. (-1: the area limit, -2: half of it)
    } cases[] = {
        {"narrow cells get their width plus 2", {{"w120", "w10"}}, 0, 1, 0, {122, 75}},
        {"one wide column takes the grid area", {{"w5000", "w10"}}, 0, 0, 0, {-1, 75}},
        {"two wide columns take half of it each", {{"w5000", "w5000"}}, 0, 1, 0, {-2, -2}},
        {"only the rows asked for are measured", {{"w10"}, {"w200"}}, 0, 0, 1, {75}},
    };
    for (const Case& c : cases) {
        auto grid = makeGrid(c.rows);
        FixedWidthType sizes;
        const int type = grid->AddCellType(&sizes);
        for (long r = 0; r < long(c.rows.size()); ++r)
            for (int col = 0; col < int(c.rows[r].size()); ++col)
                sourceOf(*grid)->SetType(col, r, type);
        ASSERT_EQ(grid->BestFit(c.first, c.last, c.rowCount, 0), 0) << c.name;
        const int limit = grid->GetGridArea()->width() - grid->GetSH_Width();
        for (size_t col = 0; col < c.want.size(); ++col) {
            const int want = c.want[col] == -1   ? limit
                             : c.want[col] == -2 ? limit / 2
                                                 : c.want[col];
            EXPECT_EQ(grid->GetColWidth(int(col)), want) << c.name << " column " << col;
        }
    }
}

TEST_F(GridCommands, BestFitLeavesBinaryAndMarkedCellsAlone) {
    auto grid = makeGrid({{"w300", "w300", "w300"}, {"w10", "w10", "w999"}});
    FixedWidthType sizes;
    const int type = grid->AddCellType(&sizes);
    for (long r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col)
            sourceOf(*grid)->SetType(col, r, type);
    CUGCell marked;
    grid->GetCell(2, 1, &marked);
    marked.SetPropertyFlags(UGCELL_NOBESTFIT);
    sourceOf(*grid)->CUGMem::SetCell(2, 1, &marked);
    // Column list: a hidden column first, then a binary column at grid column 1.
    gColumns.append(QRb(1, "hidden", 296, 1));
    gColumns.append(QRb(1, "text", 70, 129));
    gColumns.append(QRb(1, "bytes", 70, 128));
    gColumns.append(QRb(1, "more", 70, 129));
    grid->SetColWidth(1, 200);
    ASSERT_EQ(grid->BestFit(0, 2, 0, 0), 0);
    EXPECT_EQ(grid->GetColWidth(0), 302);
    EXPECT_EQ(grid->GetColWidth(1), 75); // the binary column is not measured: default width
    EXPECT_EQ(grid->GetColWidth(2), 302);
}

TEST_F(GridCommands, BestFitRangeErrors) {
    auto grid = makeGrid({{"a", "b"}});
    EXPECT_EQ(grid->BestFit(-2, 0, 0, 0), 1);
    EXPECT_EQ(grid->BestFit(0, 2, 0, 0), 2);
    EXPECT_EQ(grid->BestFit(1, 0, 0, 0), 3);
    EXPECT_EQ(grid->BestFit(-1, 1, 0, 1), 0); // side heading and top heading included
}

} // namespace

namespace {
TEST(GridClass, CreatedByItsRunTimeClassName) {
    EnsureQApp();
    const CRuntimeClass* cls = CRuntimeClass::FromName("CqVanduCug");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<CObject> object(cls->CreateObject());
    auto* grid = dynamic_cast<CqVanduCug*>(object.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsKindOf(RUNTIME_CLASS(CqVanduCug)));
    EXPECT_EQ(CqVanduCug::m_flagsFindPrevious, 3);
}
} // namespace

namespace {
TEST_F(GridCommands, CornerButtonClickedWithTheMouse) {
    auto grid = makeGrid({{"a"}});
    sourceOf(*grid)->SetType(-1, -1, int(grid->m_nCellTypeEllipsis));
    QWidget* corner = grid->GetCornerButton();
    const QPoint onButton(corner->width() - 8, corner->height() / 2);
    mouseEvent(corner, QEvent::MouseButtonPress, Qt::LeftButton, onButton);
    EXPECT_EQ(QWidget::mouseGrabber(), corner); // the button sees its own release
    mouseEvent(corner, QEvent::MouseButtonRelease, Qt::LeftButton, onButton);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(posted, std::vector<unsigned>{40969});
    // While the side-heading width is dragged at the corner's edge, clicks are not the button's.
    posted.clear();
    const QPoint edge(corner->width() - 1, corner->height() / 2);
    mouseEvent(corner, QEvent::MouseButtonPress, Qt::LeftButton, edge);
    grid->OnCB_LClicked(1, corner->rect(), onButton, false);
    mouseEvent(corner, QEvent::MouseButtonRelease, Qt::LeftButton, edge);
    EXPECT_TRUE(posted.empty());
}
} // namespace

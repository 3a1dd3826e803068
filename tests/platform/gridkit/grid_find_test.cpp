// Find and replace of the grid control over several grids: wrapping from the last grid to the
// first and stopping back on the starting grid, the not-found and replaced-count messages, the
// Replace All guard (with the search's case setting), and select mode.
#include "grid_fixture.h"

#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduAgentManager.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> gMessages;
void captureResults(const char* text, bool, bool, bool, bool) {
    gMessages.push_back(text);
}

class GridFind : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages.clear();
        CqVanduAgentManager::Instance().pfnResults = captureResults;
        host.nextGrid = [this](CqVanduCug* g) -> CqVanduCug* {
            for (size_t i = 0; i < grids.size(); ++i)
                if (grids[i].get() == g) return grids[(i + 1) % grids.size()].get();
            return nullptr;
        };
        host.activateGrid = [this](CqVanduCug* g) { activated.push_back(g); };
    }
    void TearDown() override {
        if (CUGCtrl::m_findReplaceDialog) CUGCtrl::m_findReplaceDialog->close();
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        host.Reset();
        CUGCtrl::m_findInAllCols = false;
    }
    CqVanduCug& add(std::vector<std::vector<std::string>> rows) {
        grids.push_back(makeGrid(std::move(rows)));
        return *grids.back();
    }
    // Opens the dialog on the grid, fills it and presses a button.
    void press(CqVanduCug& grid, bool replace, bool selectMode, const std::string& find,
               const std::string& replacement, unsigned button, bool matchCase = false,
               const char* caption = nullptr) {
        ASSERT_EQ(grid.FindDialog(replace, selectMode), 0);
        CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
        ASSERT_NE(dialog, nullptr);
        dialog->SetFindString(find);
        dialog->SetReplaceString(replacement);
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text().contains("case")) box->setChecked(matchCase);
        if (caption) dialog->setWindowTitle(caption);
        dialog->Request(button);
    }
    CqVanduCugHost& host = CqVanduCugHost::Instance();
    std::vector<std::unique_ptr<CqVanduCug>> grids;
    std::vector<CqVanduCug*> activated;
};

TEST_F(GridFind, AllGridsWrapsFromTheLastGridToTheFirst) {
    CqVanduCug& first = add({{"x"}, {"target"}});
    CqVanduCug& second = add({{"a"}, {"b"}});
    add({{"c"}, {"d"}});
    second.GotoCell(0, 1);
    CqVanduCug::m_nReplacements = 0;
    EXPECT_TRUE(CqVanduCug::FindNextAll(&second, "target", "", UG_FIND_PARTIAL | QV_FIND_ALLGRIDS,
                                        false, false));
    EXPECT_EQ(first.GetCurrentRow(), 1);
    EXPECT_EQ(activated, std::vector<CqVanduCug*>{&first});
}

TEST_F(GridFind, SearchStopsBackOnTheStartingGrid) {
    CqVanduCug& first = add({{"x"}, {"y"}});
    add({{"a"}});
    first.GotoCell(0, 1);
    EXPECT_FALSE(CqVanduCug::FindNextAll(&first, "zzz", "", UG_FIND_PARTIAL | QV_FIND_ALLGRIDS,
                                         false, false));
    EXPECT_TRUE(activated.empty());
    // A hit above the starting row is found when the search comes back to the starting grid.
    first.GotoCell(0, 1);
    EXPECT_TRUE(
        CqVanduCug::FindNextAll(&first, "x", "", UG_FIND_PARTIAL | QV_FIND_ALLGRIDS, false, false));
    EXPECT_EQ(first.GetCurrentRow(), 0);
}

TEST_F(GridFind, WithoutAllGridsOnlyTheRestOfTheGridIsSearched) {
    CqVanduCug& first = add({{"x"}, {"y"}});
    add({{"x"}});
    first.GotoCell(0, 1);
    EXPECT_FALSE(CqVanduCug::FindNextAll(&first, "x", "", UG_FIND_PARTIAL, false, false));
}

TEST_F(GridFind, NotFoundIsReported) {
    CqVanduCug& grid = add({{"abc"}});
    press(grid, false, false, "nothing", "", FR_FINDNEXT);
    EXPECT_EQ(gMessages, std::vector<std::string>{"The specified text was not found."});
}

TEST_F(GridFind, ReplaceAllGuard) {
    struct Case {
        const char* name;
        const char* find;
        const char* replacement;
        bool matchCase;
        const char* after; // the cell after the request
        bool guarded;
    } cases[] = {
        {"replacement contains the text", "a", "ab", false, "a a", true},
        {"same text", "a", "a", false, "a a", true},
        {"a change of case only", "a", "A", false, "A A", false},
        {"contains the text ignoring case", "a", "Ab", false, "a a", true},
        {"other case, matching case", "a", "A", true, "A A", false},
        {"plain replacement", "a", "b", false, "b b", false},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        CqVanduCug& grid = add({{"a a"}});
        press(grid, true, false, c.find, c.replacement, FR_REPLACEALL, c.matchCase);
        EXPECT_EQ(sourceOf(grid)->Text(0, 0), c.after) << c.name;
        const bool told = !gMessages.empty() && gMessages[0].find("Replace All") == 0;
        EXPECT_EQ(told, c.guarded) << c.name;
        CUGCtrl::m_findReplaceDialog->close();
    }
}

TEST_F(GridFind, FindNextInTheReplaceDialogIsNotGuarded) {
    CqVanduCug& grid = add({{"q"}, {"a"}});
    press(grid, true, false, "a", "ab", FR_FINDNEXT);
    EXPECT_EQ(grid.GetCurrentRow(), 1);
    EXPECT_TRUE(gMessages.empty());
}

// Replace changes the current cell only when it matches under the dialog's options, then moves
// on to the next match.
TEST_F(GridFind, ReplaceChangesTheCurrentCellOnlyWhenItMatches) {
    struct Case {
        const char* name;
        const char* current;
        bool wholeCell;
        const char* after;
    } cases[] = {
        {"whole cell, the cell only contains it", "banana", true, "banana"},
        {"whole cell, the cell is the text", "a", true, "X"},
        {"partial, the cell lacks it", "plum", false, "plum"},
        {"partial, the cell contains it", "banana", false, "bXnXnX"},
    };
    for (const Case& c : cases) {
        CqVanduCug& grid = add({{c.current}, {"a"}});
        const int writes = sourceOf(grid)->writes;
        ASSERT_EQ(grid.FindDialog(true, false), 0);
        CUGFindReplaceDialog* dialog = CUGCtrl::m_findReplaceDialog;
        dialog->SetFindString("a");
        dialog->SetReplaceString("X");
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text().contains("entire")) box->setChecked(c.wholeCell);
        dialog->Request(FR_REPLACE);
        EXPECT_EQ(sourceOf(grid)->Text(0, 0), c.after) << c.name;
        if (std::string(c.after) == c.current) {
            EXPECT_EQ(sourceOf(grid)->writes, writes) << c.name;
        }
        EXPECT_EQ(grid.GetCurrentRow(), 1) << c.name; // on to the next match
        dialog->close();
    }
}

TEST_F(GridFind, ReplaceAllOverGridsCountsReplacements) {
    CqVanduCug& first = add({{"cat", "dog"}, {"cat", "x"}});
    CqVanduCug& second = add({{"x", "cat"}});
    press(first, true, false, "cat", "cow", FR_REPLACEALL, false, "Replace in all Grids");
    EXPECT_EQ(sourceOf(first)->Text(0, 0), "cow");
    EXPECT_EQ(sourceOf(first)->Text(0, 1), "cow");
    EXPECT_EQ(sourceOf(second)->Text(1, 0), "cow");
    EXPECT_EQ(gMessages, std::vector<std::string>{"The specified text was replaced 3 times."});
}

TEST_F(GridFind, SelectModeSelectsMatchesWithoutMoving) {
    CqVanduCug& grid = add({{"red"}, {"blue"}, {"Red wine"}});
    press(grid, false, true, "red", "", FR_FINDNEXT);
    EXPECT_EQ(selectedCells(grid), (std::vector<std::pair<int, long>>{{0, 0}, {0, 2}}));
    EXPECT_EQ(grid.GetCurrentRow(), 0);
    EXPECT_NE(CUGCtrl::m_findReplaceDialog->ItemText("&Select"), "");
    EXPECT_NE(CUGCtrl::m_findReplaceDialog->ItemText("entire cell"), "");
}

TEST_F(GridFind, OneDialogAtATime) {
    CqVanduCug& grid = add({{"a"}});
    EXPECT_EQ(grid.FindDialog(false, false), 0);
    EXPECT_EQ(grid.FindDialog(true, false), 1);
    CUGCtrl::m_findReplaceDialog->close();
    EXPECT_FALSE(CUGCtrl::m_findDialogRunning);
    EXPECT_EQ(grid.FindDialog(true, false), 0);
}

TEST_F(GridFind, ReplacingInACell) {
    CqVanduCug& grid = add({{"Abc abc"}});
    struct Case {
        const char* find;
        long flags;
        const char* after;
    } cases[] = {
        {"abc", 0, "Abc X"},
        {"abc", UG_FIND_CASEINSENSITIVE, "X X"},
        {"", 0, "X"},
    };
    for (const Case& c : cases) {
        sourceOf(grid)->Put(0, 0, "Abc abc");
        grid.ReplaceTextA("X", c.find, 0, 0, c.flags);
        EXPECT_EQ(sourceOf(grid)->Text(0, 0), c.after) << c.find << " " << c.flags;
    }
    const int writes = sourceOf(grid)->writes;
    grid.ReplaceTextA("X", "zzz", 0, 0, 0);
    EXPECT_EQ(sourceOf(grid)->writes, writes); // unchanged text is not written
}

} // namespace

// The dialog goes away, and the control is told so, by each way a user closes it: Cancel, Esc
// and the title bar's close button.
TEST_F(GridFind, TheDialogClosesByCancelEscAndTheCloseButton) {
    CqVanduCug& grid = add({{"a"}});
    enum class Way { Cancel, Escape, CloseButton };
    for (const bool replace : {false, true})
        for (const Way way : {Way::Cancel, Way::Escape, Way::CloseButton}) {
            SCOPED_TRACE(std::string(replace ? "replace " : "find ") + std::to_string(int(way)));
            ASSERT_EQ(grid.FindDialog(replace, false), 0);
            QPointer<CUGFindReplaceDialog> dialog = CUGCtrl::m_findReplaceDialog;
            ASSERT_TRUE(dialog && dialog->isVisible());
            switch (way) {
            case Way::Cancel:
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == "Cancel") b->click();
                break;
            case Way::Escape: {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(
                    dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), &esc);
                break;
            }
            case Way::CloseButton:
                dialog->close(); // what the window system's close request comes to
                break;
            }
            EXPECT_FALSE(dialog && dialog->isVisible());
            EXPECT_FALSE(CUGCtrl::m_findDialogRunning);
            EXPECT_EQ(CUGCtrl::m_findReplaceDialog, nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(dialog.isNull());
        }
}

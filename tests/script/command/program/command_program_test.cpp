// The command window inside the program (offscreen): lines typed at the prompt run through the
// Application and the active grid, a cell typed into the grid arrives at the prompt as its
// recorded statement, Ctrl+Z in the grid takes it back out and Ctrl+Y puts it back, a history
// line runs again with Ctrl+Enter, and a Join chosen from the Data menu is recorded as the one
// statement that replays it. The History bar with the window is pictured
// (build/screenshots/program-command.png).
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/grid/grid_fixture.h"
#include "tests/script/command/context_menu.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_registration.h"
#include "grid/grid_table_ops.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGGrid.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/command/CqVanduScriptEditDlg.h"
#include "script/editor/CJxEditWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

class CommandProgram : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
        window = h.Frame()->GetHistoryBar()->CommandWindow();
        ASSERT_NE(window, nullptr);
        grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(grid, nullptr);
        gridtest::FillTypedGrid(*grid);
        h.app->ActivateDocument(grid, true);
        h.RunIdle();
    }
    void type(const std::string& text) {
        for (char c : text)
            window->OnChar(char32_t(static_cast<unsigned char>(c)));
    }
    std::string cell(int column, int row) {
        return static_cast<std::string>(grid->GetCellValue(column, row, true));
    }
    std::string historyLine(int line) {
        const int start = window->LineIndex(line);
        const std::string text = window->GetText();
        const std::size_t end = text.find("\r\n", std::size_t(start));
        return text.substr(std::size_t(start), end - std::size_t(start));
    }
    // Typing a cell's text as the grid window does: parsed by its column, sent as an edit.
    void typeIntoGrid(int column, int row, const std::string& text) {
        const CUGCell reference = *grid->GetCell(column, row);
        CUGCell typed;
        typed.SetText(text);
        QRb value;
        ASSERT_TRUE(grid->ParseCellText(&value, &typed, 0, &reference));
        ASSERT_TRUE(grid->SetCellValue(value, column, row, true, false));
    }
    CqVanduCommandCtrlEx* window = nullptr;
    CqVanduGridDoc* grid = nullptr;
};

TEST_F(CommandProgram, TypedLinesRunThroughTheApplicationAndTheActiveGrid) {
    const int prompt = window->PromptLine();
    type("Grid.Cell(2, 3) = 6 * 7\r");
    EXPECT_EQ(cell(1, 2), "42");
    type("Grid.Cell(1, 1) = App.Documents.Count & \" open\"\r");
    EXPECT_EQ(cell(0, 0), "1 open");
    // What the lines change through the Grid object records nothing more: no automation call
    // records.
    EXPECT_EQ(window->PromptLine(), prompt + 2) << window->GetText();

    // A failing line stays at the prompt, the grid unchanged, and the error is told in a box.
    const int before = window->PromptLine();
    h.boxes.clear();
    type("Grid.Cell(1, 1) = (\r");
    EXPECT_EQ(window->PromptLine(), before);
    EXPECT_EQ(window->PromptText(), "Grid.Cell(1, 1) = (");
    EXPECT_EQ(cell(0, 0), "1 open");
    ASSERT_FALSE(h.boxes.empty());
    EXPECT_NE(h.boxes.front().find("Command: Grid.Cell(1, 1) = ("), std::string::npos);
}

TEST_F(CommandProgram, ARecordedGridEditReachesThePromptAndReplaysWithCtrlEnter) {
    const int prompt = window->PromptLine();
    typeIntoGrid(0, 1, "zeta");
    ASSERT_EQ(window->PromptLine(), prompt + 1) << window->GetText();
    const std::string recorded = historyLine(prompt);
    EXPECT_EQ(recorded, "Grid.Cell(1, 2) = \"zeta\"");
    EXPECT_EQ(window->PromptText(), "");

    // Ctrl+Z in the grid takes the edit back, and its line out of the recorded lines; Ctrl+Y
    // puts both back.
    // The keys go to the grid window's grid area.
    h.Frame()->show();
    h.Frame()->activateWindow();
    QWidget* area = grid->GetFirstView()->findChild<CUGGrid*>();
    ASSERT_NE(area, nullptr);
    input::Press(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(0, 1), "beta");
    EXPECT_EQ(window->PromptLine(), prompt) << window->GetText();
    input::Press(area, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(cell(0, 1), "zeta");
    ASSERT_EQ(window->PromptLine(), prompt + 1) << window->GetText();
    EXPECT_EQ(historyLine(prompt), recorded);

    // A line typed at the prompt that made the step goes the same way.
    type("Grid.Cell(1, 3) = \"typed\"\r");
    EXPECT_EQ(cell(0, 2), "typed");
    ASSERT_EQ(window->PromptLine(), prompt + 2);
    input::Press(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(0, 2), "gamma");
    EXPECT_EQ(window->PromptLine(), prompt + 1) << window->GetText();

    // Ctrl+Enter pressed on the history line runs it at once.
    typeIntoGrid(0, 1, "omega");
    ASSERT_EQ(window->PromptLine(), prompt + 2);
    const int at = window->LineIndex(prompt) + 3;
    window->SetSel(at, at);
    input::Press(&h.Frame()->GetHistoryBar()->CommandPage()->View(), Qt::Key_Return,
                 Qt::ControlModifier);
    EXPECT_EQ(cell(0, 1), "zeta");
    EXPECT_EQ(window->PromptLine(), prompt + 3);
    EXPECT_EQ(historyLine(prompt + 2), recorded);

    h.Frame()->resize(1000, 700);
    h.RunIdle();
    QCoreApplication::processEvents();
    const QImage image = h.Frame()->GetHistoryBar()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(image.save(out + "/program-command.png", "PNG"));
}

// Undo in one grid takes out its own line, wherever it stands among the lines of another grid,
// even where both lines read the same; Redo, with nothing recorded since, puts it back where it
// stood (a line recorded after it, such as a write, still follows it).
TEST_F(CommandProgram, UndoTakesOutTheLineOfItsOwnStepAmongOthers) {
    auto* other = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(other, nullptr);
    gridtest::FillTypedGrid(*other);
    const int prompt = window->PromptLine();
    typeIntoGrid(0, 0, "same");
    ASSERT_TRUE(other->SetCellValue(QRb(std::string("same")), 0, 0, true, false));
    ASSERT_TRUE(other->SetCellValue(QRb(std::string("later")), 0, 1, true, false));
    ASSERT_EQ(window->PromptLine(), prompt + 3) << window->GetText();
    const std::string first = historyLine(prompt);
    ASSERT_EQ(historyLine(prompt + 1), first) << "both grids record the same line";

    grid->Undo();
    EXPECT_EQ(cell(0, 0), "alpha");
    ASSERT_EQ(window->PromptLine(), prompt + 2) << window->GetText();
    EXPECT_EQ(historyLine(prompt), first) << "the other grid's line stays";
    EXPECT_EQ(historyLine(prompt + 1), "Grid.Cell(1, 2) = \"later\"");
    grid->Redo();
    EXPECT_EQ(cell(0, 0), "same");
    ASSERT_EQ(window->PromptLine(), prompt + 3) << window->GetText();
    EXPECT_EQ(historyLine(prompt), first);
    EXPECT_EQ(historyLine(prompt + 2), "Grid.Cell(1, 2) = \"later\"");
}

// A Join that matches rows by a key, copies the matching ones and adds the others, chosen from
// the Data menu, is recorded as one Grid.Join: run at the prompt after Ctrl+Z took the Join and
// its line back, it gives the grid the Join gave.
TEST_F(CommandProgram, AJoinIsRecordedAsTheOneStatementThatReplaysIt) {
    auto* source = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(source, nullptr);
    gridtest::FillTypedGrid(*source);
    ASSERT_TRUE(source->SetCellValue(QRb(77), 1, 1, true, false)); // beta's Qty
    ASSERT_TRUE(source->SetCellValue(QRb(std::string("epsilon")), 0, 3, true, false));
    h.app->ActivateDocument(grid, true);
    h.RunIdle();
    const gridtest::GridState before = gridtest::StateOf(*grid);

    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const auto kept = dialogs.join;
    // Copy Matching Rows (Update) alone: with Include Nonmatching Rows as well, which
    // Grid.Join takes only one at a time, the join is recorded by the rows it changed.
    dialogs.join = [](CqVanduJoinDlgModel& m) {
        m.m_opt.nJoinType = CqVanduTableOptions::joinRelation;
        m.m_opt.bUpdate = true;
        m.m_opt.bOuter = false;
        m.m_opt.bEntireRow = m.m_opt.bEntireColumn = true;
        m.SetFrom(0);
        const auto& keys = m.KeyList();
        m.m_nKey = int(std::find(keys.begin(), keys.end(), "Name") - keys.begin());
        return m.Enabled(CqVanduJoinDlgModel::idOk);
    };
    grid->GotoCell(0, 0, false, false); // the key column: Name
    const int prompt = window->PromptLine();
    auto* frame = dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    QAction* join = input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                                    {"&Data"}, tablecmd::Join);
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(join->isEnabled());
    join->trigger();
    dialogs.join = kept;
    const gridtest::GridState joined = gridtest::StateOf(*grid);
    ASSERT_FALSE(joined == before) << "the Join changed nothing";
    ASSERT_EQ(window->PromptLine(), prompt + 1) << window->GetText();
    const std::string recorded = historyLine(prompt);
    EXPECT_EQ(recorded.rfind("Grid.Join ", 0), 0u) << recorded;

    h.Frame()->show();
    h.Frame()->activateWindow();
    QWidget* area = grid->GetFirstView()->findChild<CUGGrid*>();
    ASSERT_NE(area, nullptr);
    input::Press(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(gridtest::StateOf(*grid) == before);
    EXPECT_EQ(window->PromptLine(), prompt) << window->GetText();
    h.app->ActivateDocument(grid, true);
    type(recorded + "\r");
    EXPECT_TRUE(gridtest::StateOf(*grid) == joined) << gridtest::Describe(gridtest::StateOf(*grid));
}

// The member lists of the command window come from the command engine's objects.
TEST_F(CommandProgram, AnObjectAndADotListTheObjectsMembers) {
    auto listed = [this] {
        std::vector<std::string> names;
        for (const CJxListItem& item : window->ListItems())
            names.push_back(item.name);
        return names;
    };
    auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    type("App.");
    ASSERT_TRUE(window->IsListVisible());
    EXPECT_TRUE(has(listed(), "Documents"));
    EXPECT_TRUE(has(listed(), "StatusBar"));
    window->HideLists();
    type("Documents.");
    ASSERT_TRUE(window->IsListVisible()) << "a member chain is followed";
    EXPECT_TRUE(has(listed(), "Count"));
    EXPECT_FALSE(has(listed(), "StatusBar"));
    window->HideLists();

    // A period right after Esc is typed plainly.
    window->ClearWindow();
    type("App");
    window->OnChar(kJxEscape);
    type(".");
    EXPECT_FALSE(window->IsListVisible());
    EXPECT_EQ(window->PromptText(), "App.");

    EXPECT_NE(window->GetQuickInfo({"App", "Quit", -1, -1, -1}), "");
    EXPECT_NE(window->GetQuickInfo({"", "Grid", -1, -1, -1}).find("Grid"), std::string::npos);
}

// Menu 370 in the program: the window's own commands and Record Grid Modifications, which the
// main window answers, are offered.
TEST_F(CommandProgram, TheContextMenuOffersTheWindowsAndTheMainWindowsCommands) {
    QMenu menu;
    JxFillContextMenu(menu, CqVanduScriptEditCtrlEx::kCommandResource, *window);
    std::map<unsigned, bool> enabled;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && !a->menu()) enabled[a->data().toUInt()] = a->isEnabled();
    EXPECT_TRUE(enabled[ID_EDIT_CLEAR]);
    EXPECT_TRUE(enabled[41049]) << "Record Grid Modifications goes to the main window";
}

// The file dialogs of the command window offer the program's documents and the files its agents
// read, then all files: Insert Filename from the context menu, and a shorthand word's "?".
TEST(CommandWindowFiles, TheFileDialogsOfferTheProgramsDocumentFilter) {
    RegisteredDocumentTypes types{kAllTypes};
    AppHarness h({}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CqVanduCommandCtrlEx* window = h.Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    h.Frame()->show();
    h.Frame()->activateWindow();
    QCoreApplication::processEvents();

    std::vector<std::vector<std::string>> offered;
    fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest& request) {
        std::vector<std::string> patterns;
        for (const auto& [description, pattern] : request.filters)
            patterns.push_back(pattern);
        offered.push_back(patterns);
        fw::FileDialogAnswer answer;
        answer.ok = true;
        answer.name = "/data/sales.db";
        return answer;
    });
    auto* view = dynamic_cast<CWylTextBlockWidget*>(&window->Host());
    ASSERT_NE(view, nullptr);
    const int end = window->GetTextLength();
    window->SetSel(end, end);
    const POINT at = window->PosFromChar(end);
    ASSERT_TRUE(
        menutest::ChooseFromContextMenu(*view, QPoint(at.x + 1, at.y + 2), ID_QV_INSERT_FILENAME));
    EXPECT_EQ(window->PromptText(), "\"/data/sales.db\"");

    std::string line = "open ?";
    ASSERT_TRUE(CqVanduCommandCtrlEx::ExpandShorthand(line));
    EXPECT_EQ(line, "App.Documents.Open \"/data/sales.db.qvg\"");

    ASSERT_EQ(offered.size(), 2u);
    for (const std::vector<std::string>& patterns : offered) {
        auto offers = [&](const char* extension) {
            return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                return p.find(extension) != std::string::npos;
            });
        };
        for (const char* extension : {"*.qvg", "*.qvb", "*.db", "*.mdb", "*.xml"})
            EXPECT_TRUE(offers(extension)) << extension;
        ASSERT_FALSE(patterns.empty());
        EXPECT_EQ(patterns.back(), "*.*");
    }
    h.Exit();
}

// Esc in the file dialog of a shorthand word's "?" runs nothing: the line stays at the prompt
// as typed, with no error and no document opened.
TEST_F(CommandProgram, EscInTheFileDialogOfAShorthandRunsNothing) {
    h.Frame()->show();
    h.Frame()->activateWindow();
    QCoreApplication::processEvents();
    int dialogs = 0;
    QTimer esc;
    QObject::connect(&esc, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        ++dialogs;
        QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    });
    esc.start(20);
    const int documents = mgr->GetOpenDocumentCount();
    const int prompt = window->PromptLine();
    h.boxes.clear();
    QWidget* view = &h.Frame()->GetHistoryBar()->CommandPage()->View();
    for (QChar c : QStringLiteral("open ?"))
        input::Press(view, 0, Qt::NoModifier, QString(c));
    input::Press(view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    esc.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    EXPECT_EQ(window->PromptLine(), prompt);
    EXPECT_EQ(window->PromptText(), "open ?");
    EXPECT_EQ(window->GetLineCount(), prompt + 1) << "no line break is left behind";
    EXPECT_EQ(mgr->GetOpenDocumentCount(), documents);
}

// With the focus elsewhere and the page scrolled back to older lines, a click into the page
// gives it the focus and leaves the caret at the prompt, where the next keys are typed; a click
// in the focused window places the caret on a history line as usual. Ctrl+End brings the end
// back into view even with the caret already there.
TEST_F(CommandProgram, AClickIntoThePageKeepsTheCaretAtThePromptAndCtrlEndShowsTheEnd) {
    h.Frame()->show();
    h.Frame()->activateWindow();
    h.Frame()->resize(1000, 700);
    QCoreApplication::processEvents();
    for (int i = 0; i < 30; ++i)
        type("x = " + std::to_string(i) + "\r");
    const int prompt = window->PromptLine();
    auto* view = &h.Frame()->GetHistoryBar()->CommandPage()->View();
    QWidget* page = view->viewport();
    auto scrollBack = [&] { // the wheel turned up until the oldest lines show
        for (int turn = 0; turn < 20 && window->GetFirstVisibleLine() > 0; ++turn) {
            QWheelEvent wheel(QPointF(20, 20), page->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(page, &wheel);
            QCoreApplication::processEvents();
        }
    };
    auto click = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, page->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &release);
        QCoreApplication::processEvents();
    };
    const auto caret = [&] {
        int start = 0, end = 0;
        window->GetSel(start, end);
        return end;
    };
    const auto lastLineShown = [&] {
        const POINT at = window->PosFromChar(window->GetTextLength());
        return at.y >= 0 && at.y < page->height();
    };
    input::Focus(grid->GetFirstView()->findChild<CUGGrid*>());
    scrollBack();
    ASSERT_EQ(window->GetFirstVisibleLine(), 0) << "the page shows the oldest lines";
    const int older = window->LineIndex(window->GetFirstVisibleLine() + 1);
    const std::string olderText = historyLine(window->GetFirstVisibleLine() + 1);
    const POINT onOlder = window->PosFromChar(older + 2);
    click(QPoint(onOlder.x, onOlder.y + 2));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(caret(), window->GetTextLength()) << "the caret stays at the prompt";
    input::Press(view, 0, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(window->PromptText(), "y");
    EXPECT_EQ(window->PromptLine(), prompt);
    EXPECT_EQ(historyLine(window->LineFromChar(older)), olderText);

    input::Press(view, Qt::Key_End, Qt::ControlModifier);
    scrollBack();
    ASSERT_FALSE(lastLineShown());
    input::Press(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(caret(), window->GetTextLength());
    EXPECT_TRUE(lastLineShown()) << "Ctrl+End shows the end";

    // In the focused window a click places the caret on the history line it hits.
    scrollBack();
    const POINT again = window->PosFromChar(older + 2);
    click(QPoint(again.x, again.y + 2));
    EXPECT_EQ(window->LineFromChar(caret()), window->LineFromChar(older));
}

} // namespace

// In the Script Edit dialog the member list opens inside the dialog: on the last line of a long
// procedure it opens above the line, not over whatever lies below the dialog.
TEST_F(CommandProgram, TheScriptEditDialogsMemberListStaysInsideTheDialog) {
    CqVanduScriptEditDlg dlg;
    dlg.m_strPrefix = "Function Total(nCol, nRow)";
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += "\ta" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    dlg.m_strScript = body + "\t";
    dlg.m_strSuffix = "End Function";
    dlg.m_bProcedure = true;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    dlg.activateWindow();
    QCoreApplication::processEvents();
    CJxEditCtrlEx& editor = *dlg.EditCtrl();
    const std::string shown = editor.GetText();
    const int end = int(shown.rfind("\r\nEnd Function"));
    editor.SetSel(end, end);
    editor.ScrollCaret();
    auto* view = dynamic_cast<QWidget*>(&editor.Host());
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QCoreApplication::processEvents();
    for (QChar c : QStringLiteral("x = Grid.")) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(view, &press);
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor.IsListVisible());
    QListWidget* list = nullptr;
    for (QListWidget* l : dlg.findChildren<QListWidget*>())
        if (l->isVisible()) list = l;
    ASSERT_NE(list, nullptr);
    const QRect inside(dlg.mapToGlobal(QPoint(0, 0)), dlg.size());
    EXPECT_LE(list->geometry().bottom(), inside.bottom())
        << list->geometry().bottom() << " below " << inside.bottom();
    EXPECT_GE(list->geometry().top(), inside.top());
    dlg.reject();
}

// The command window: typed lines run at Enter (the whole prompt line, whatever the caret),
// failures stay at the prompt, recorded lines go above the prompt and keep a half-typed
// statement, history lines are recalled with Enter and run with Ctrl+Enter (on the prompt line
// Ctrl+Enter is an Enter), pasted lines run joined into one statement line, a cut over the
// history takes the typed text only, Return in a completion list takes only its choice, shorthand
// words expand; the command engine runs the lines it is given; and the offscreen picture of the
// window.
#include "tests/qt_app.h"
#include "tests/script/command/context_menu.h"
#include "tests/script/host/host_fixture.h"

#include "core/services/CqVanduState.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/command_ids.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/editor/CJxEditWidget.h"
#include "script/host/command_engine.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct CommandWindow : ::testing::Test {
    void SetUp() override {
        EnsureQApp();
        auto control = std::make_unique<CqVanduCommandCtrlEx>();
        ctrl = control.get();
        widget = std::make_unique<CJxEditWidget>(nullptr, std::move(control));
        widget->resize(600, 200);
        ctrl->Init(false);
        ctrl->SetLineRunner([this](const std::string& line, int* column) {
            ran.push_back(line);
            const std::size_t bad = line.find("bad");
            if (bad == std::string::npos) return true;
            if (column) *column = int(bad);
            return false;
        });
    }
    void type(const std::string& text) {
        for (char c : text)
            ctrl->OnChar(char32_t(static_cast<unsigned char>(c)));
    }
    void caretTo(int line, int column) {
        const int at = ctrl->LineIndex(line) + column;
        ctrl->SetSel(at, at);
    }
    std::unique_ptr<CJxEditWidget> widget;
    CqVanduCommandCtrlEx* ctrl = nullptr;
    std::vector<std::string> ran;
};

TEST_F(CommandWindow, EnterRunsTheWholePromptLine) {
    type("a = 1");
    caretTo(0, 2);
    type("\r");
    EXPECT_EQ(ran, std::vector<std::string>{"a = 1"});
    EXPECT_EQ(ctrl->PromptLine(), 1);
    EXPECT_EQ(ctrl->GetText(), "a = 1\r\n");

    const int beeps = ctrl->RefusalBeeps();
    type("\r"); // an empty prompt line at the end: nothing runs
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_GT(ctrl->RefusalBeeps(), beeps);
}

TEST_F(CommandWindow, AFailingLineStaysAtThePromptWithTheCaretOnTheError) {
    type("x = bad\r");
    EXPECT_EQ(ran, std::vector<std::string>{"x = bad"});
    EXPECT_EQ(ctrl->PromptLine(), 0);
    EXPECT_EQ(ctrl->GetText(), "x = bad");
    int start = 0, end = 0;
    ctrl->GetSel(start, end);
    EXPECT_EQ(start, 4);
}

TEST_F(CommandWindow, RecordedLinesGoAboveAndKeepAHalfTypedStatement) {
    type("y = ");
    ctrl->EchoLine("Grid.Cell(1, 1) = 5");
    EXPECT_EQ(ctrl->GetText(), "Grid.Cell(1, 1) = 5\r\ny = ");
    EXPECT_EQ(ctrl->PromptLine(), 1);
    EXPECT_TRUE(ran.empty()) << "a recorded line is shown, not run";
    type("2\r");
    EXPECT_EQ(ran, std::vector<std::string>{"y = 2"});
}

TEST_F(CommandWindow, HistoryLinesAreRecalledWithEnterAndRunWithCtrlEnter) {
    ctrl->EchoLine("b = 7");
    type("half");
    caretTo(0, 2);
    type("\r"); // Enter on the history line: recalled, not run
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ctrl->PromptText(), "b = 7");

    caretTo(0, 0);
    ctrl->OnChar(U'\n'); // Ctrl+Enter on it: runs at once
    EXPECT_EQ(ran, std::vector<std::string>{"b = 7"});
    EXPECT_EQ(ctrl->PromptText(), "half") << "the half-typed statement comes back";

    caretTo(0, 3);
    type("9"); // typing on a history line goes into a recalled copy at the same column
    EXPECT_EQ(ctrl->PromptText(), "b =9 7");
}

// A paste runs as one statement line: its lines joined by ": ", each comment ended at its own
// line (or it would swallow the statements after it), at once when the text ends with a line
// break.
TEST_F(CommandWindow, PastedLinesRunAsOneStatementLine) {
    struct Case {
        const char* pasted;
        const char* ran; // null: nothing runs, the line waits at the prompt
        const char* prompt;
    };
    const Case cases[] = {
        {"a = 1\r\nb = 2\r\n", "a = 1: b = 2", ""},
        {"a = 1 ' first\r\nb = 2\r\n", "a = 1: b = 2", ""},
        {"Rem note\nFor i = 1 To 3\n  n = n + i\nNext\n", ": For i = 1 To 3:   n = n + i: Next",
         ""},
        {"s = \"it's\" ' said\r\nIf s <> \"\" Then\r\nt = 1\r\nEnd If\r\n\r\n",
         "s = \"it's\": If s <> \"\" Then: t = 1: End If", ""},
        {"c = 3\r\nd = ", nullptr, "c = 3: d = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        ctrl->ClearWindow();
        ran.clear();
        ctrl->PasteLines(c.pasted);
        if (c.ran) {
            EXPECT_EQ(ran, std::vector<std::string>{c.ran});
            EXPECT_EQ(ctrl->PromptLine(), 1);
        } else {
            EXPECT_TRUE(ran.empty());
        }
        EXPECT_EQ(ctrl->PromptText(), c.prompt);
    }
}

// A pasted block that fails stays at the prompt as its one line, the caret on the error, to be
// corrected and run with Enter.
TEST_F(CommandWindow, APastedBlockThatFailsStaysAtThePrompt) {
    ctrl->PasteLines("a = 1\r\nx = bad\r\nb = 2\r\n");
    EXPECT_EQ(ran, (std::vector<std::string>{"a = 1: x = bad: b = 2"}));
    EXPECT_EQ(ctrl->PromptLine(), 0);
    EXPECT_EQ(ctrl->GetText(), "a = 1: x = bad: b = 2");
    int start = 0, end = 0;
    ctrl->GetSel(start, end);
    EXPECT_EQ(start, 11) << "the caret is on the error";

    ctrl->SetSel(start, start + 3);
    type("ok\r");
    EXPECT_EQ(ran.back(), "a = 1: x = ok: b = 2");
    EXPECT_EQ(ctrl->PromptLine(), 1);
}

TEST_F(CommandWindow, PasteClearHelpAndListCommandsAsCommands) {
    EXPECT_EQ(ctrl->HelpContext(), kMainWindowHelpContext) << "nothing run yet";
    fw::SetClipboardText("a = 1\r\nb = 2\r\n");
    EXPECT_TRUE(ctrl->OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(ran, (std::vector<std::string>{"a = 1: b = 2"}));
    EXPECT_EQ(ctrl->HelpContext(), kCommandHelpContext);

    EXPECT_TRUE(ctrl->OnCmdMsg(ID_QV_LIST_COMMANDS, CN_COMMAND, nullptr, nullptr));
    ASSERT_TRUE(ctrl->IsListVisible());
    std::vector<std::string> listed;
    for (const CJxListItem& item : ctrl->ListItems())
        listed.push_back(item.name);
    for (const char* word : {"?", "Open", "Run", "Quit"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), word), listed.end()) << word;
    ctrl->HideLists();

    EXPECT_TRUE(ctrl->OnCmdMsg(ID_EDIT_CLEAR, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(ctrl->GetText(), "");
    EXPECT_EQ(ctrl->PromptLine(), 0);
    type("c = 3\r");
    EXPECT_EQ(ran.back(), "c = 3") << "the cleared window runs lines again";
}

// A right click into the window: without the focus it takes the focus and moves the caret only
// when nothing is selected; with the focus the selection stays; the menu opens unless the
// program is starting up.
TEST_F(CommandWindow, ARightClickFollowsTheFocusRuleAndOpensNoMenuDuringStartUp) {
    struct Case {
        const char* name;
        bool focused;
        int selStart, selEnd;
        bool startingUp;
        int expectStart, expectEnd;
        bool menu;
    };
    const int click = 7; // in "defgh"
    const Case cases[] = {
        {"no focus, no selection", false, 0, 0, false, click, click, true},
        {"no focus, a selection", false, 0, 3, false, 0, 3, true},
        {"focus, no selection", true, 0, 0, false, 0, 0, true},
        {"starting up", false, 0, 0, true, click, click, false},
    };
    QLineEdit elsewhere(widget.get()); // holds the focus when the window should not
    elsewhere.setGeometry(0, 190, 10, 10);
    widget->show();
    widget->activateWindow();
    QCoreApplication::processEvents();
    CWylTextBlockWidget& view = widget->View();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl->ClearWindow();
        ctrl->InsertAt("abc\r\ndefgh", 0);
        ctrl->SetSel(c.selStart, c.selEnd);
        widget->activateWindow(); // as the desktop gives it back after a menu
        QCoreApplication::processEvents();
        if (c.focused)
            view.setFocus();
        else
            elsewhere.setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(view.hasFocus(), c.focused);
        if (c.startingUp) CqVanduState::BeginStartup();

        bool menuShown = false;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuShown = true;
                popup->close();
            }
        });
        closer.start();
        const POINT at = ctrl->PosFromChar(click);
        const QPointF point(at.x + 1, at.y + 2);
        QMouseEvent press(QEvent::MouseButtonPress, point, view.viewport()->mapToGlobal(point),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&press); // as the desktop delivers it
        qApp->notify(view.viewport(), &press);
        closer.stop();
        if (c.startingUp) CqVanduState::EndStartup();
        widget->activateWindow();
        QCoreApplication::processEvents();
        const bool focused = view.hasFocus();

        int start = 0, end = 0;
        ctrl->GetSel(start, end);
        EXPECT_EQ(start, c.expectStart);
        EXPECT_EQ(end, c.expectEnd);
        EXPECT_TRUE(focused);
        EXPECT_EQ(menuShown, c.menu);
    }
}

// The objects answer first: a shorthand word's statement is the quick info only of a word that
// names nothing else.
TEST_F(CommandWindow, QuickInfoAsksTheShorthandWordsLast) {
    CJxObjectInfo rows;
    rows.name = "Rows";
    rows.kind = jxokNamedItem;
    ctrl->Names().AddName(rows);
    widget->show();
    widget->activateWindow();
    QCoreApplication::processEvents();
    struct Case {
        const char* typed;
        const char* tip;
    };
    const Case cases[] = {{"Rows", "Rows As Object"},
                          {"Cols", "For nCol=1 to Grid.NumCols: %s: Next"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ctrl->ClearWindow();
        type(c.typed);
        ctrl->SetSel(1, 1);
        const POINT at = ctrl->PosFromChar(1);
        ASSERT_TRUE(menutest::ChooseFromContextMenu(widget->View(), QPoint(at.x, at.y + 2),
                                                    ID_JX_QUICK_INFO));
        EXPECT_EQ(ctrl->TipText(), c.tip);
        ctrl->HideLists();
    }
}

namespace {

// Keys pressed on the window as the desktop delivers them.
void press(QWidget& to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QSpontaneKeyEvent::setSpontaneous(&down);
    qApp->notify(&to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QSpontaneKeyEvent::setSpontaneous(&up);
    qApp->notify(&to, &up);
}

void typeKeys(QWidget& to, const std::string& text) {
    for (char c : text)
        press(to, QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c)));
}

} // namespace

// A pasted block that failed waits at the prompt to be corrected; Return while a completion
// list is open in the middle of the line takes the list's choice into the line and runs
// nothing.
TEST_F(CommandWindow, ReturnInACompletionListTakesTheChoiceOnly) {
    widget->show();
    widget->activateWindow();
    QCoreApplication::processEvents();
    CWylTextBlockWidget& view = widget->View();
    view.setFocus();
    fw::SetClipboardText("a = 1\r\nx = bad + 1\r\n");
    press(view, Qt::Key_V, Qt::ControlModifier); // Paste
    ASSERT_EQ(ran, std::vector<std::string>{"a = 1: x = bad + 1"});
    ASSERT_EQ(ctrl->PromptLine(), 0) << "the failed line waits at the prompt";

    // Behind the error word, in the middle of the line.
    for (int i = 0; i < 3; ++i)
        press(view, Qt::Key_Right);
    typeKeys(view, " ");
    press(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); // List Commands
    ASSERT_TRUE(ctrl->IsListVisible());
    typeKeys(view, "Qui"); // picks Quit in the list
    press(view, Qt::Key_Return);
    EXPECT_FALSE(ctrl->IsListVisible());
    EXPECT_EQ(ran.size(), 1u) << "Return in the list runs nothing: " << ran.back();
    EXPECT_EQ(ctrl->PromptText(), "a = 1: x = bad Quit + 1");
}

// Ctrl+Enter on the prompt line is an Enter there: the whole line runs, wherever the caret
// stands in it, and on an empty last line it beeps and runs nothing, adding no blank line.
TEST_F(CommandWindow, CtrlEnterOnThePromptLineRunsTheWholeLine) {
    widget->show();
    CWylTextBlockWidget& view = widget->View();
    view.setFocus();
    typeKeys(view, "x = 7 + 100");
    caretTo(0, 5); // behind the 7
    press(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<std::string>{"x = 7 + 100"});
    EXPECT_EQ(ctrl->GetText(), "x = 7 + 100\r\n");

    const int beeps = ctrl->RefusalBeeps();
    press(view, Qt::Key_Return, Qt::ControlModifier);
    press(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(ctrl->PromptLine(), 1);
    EXPECT_EQ(ctrl->GetText(), "x = 7 + 100\r\n");
    EXPECT_GT(ctrl->RefusalBeeps(), beeps);
}

// Ctrl+X over a selection that starts above the prompt cuts what was typed at the prompt and
// copies only that; the history stays.
TEST_F(CommandWindow, CutOverTheHistoryTakesTheTypedTextOnly) {
    widget->show();
    CWylTextBlockWidget& view = widget->View();
    view.setFocus();
    ctrl->EchoLine("a = 1");
    typeKeys(view, "b = 2");
    fw::SetClipboardText("before");
    press(view, Qt::Key_A, Qt::ControlModifier);
    press(view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText().value_or(""), "b = 2");
    EXPECT_EQ(ctrl->GetText(), "a = 1\r\n");
    EXPECT_EQ(ctrl->PromptLine(), 1);
    EXPECT_TRUE(ran.empty());
}

TEST_F(CommandWindow, TabMovesBetweenPagesAndTypesNothing) {
    std::vector<int> steps;
    ctrl->SetPageCycler([&](int step) { steps.push_back(step); });
    type("x");
    ctrl->OnKeyDown(VK_TAB, false, false, false);
    ctrl->OnChar(U'\t');
    ctrl->OnKeyDown(VK_TAB, false, true, false);
    ctrl->OnChar(U'\t');
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(ctrl->GetText(), "x");
}

TEST(Shorthand, WordsExpandIntoTheirStatements) {
    struct Case {
        const char* typed;
        const char* expanded;
    };
    const Case cases[] = {
        {"open sales", "App.Documents.Open \"sales.qvg\""},
        {"Run report", "App.Documents.Open \"report.qvb\", \"Basic\", True, True"},
        {"run report.qvb", "App.Documents.Open \"report.qvb\", \"Basic\", True, True"},
        {"cols Grid.Cell(nCol, 1) = 0", "For nCol=1 to Grid.NumCols: Grid.Cell(nCol, 1) = 0: Next"},
        {"? 1 + 2", "App.StatusBar = 1 + 2"},
        {"Close", "App.ActiveDocument.Close"},
        {"use a b", "App.Documents.Use \"a\" b"},
    };
    for (const Case& c : cases) {
        std::string line = c.typed;
        EXPECT_TRUE(CqVanduCommandCtrlEx::ExpandShorthand(line)) << c.typed;
        EXPECT_EQ(line, c.expanded) << c.typed;
    }
    std::string plain = "x = open";
    EXPECT_FALSE(CqVanduCommandCtrlEx::ExpandShorthand(plain));
    EXPECT_EQ(plain, "x = open");
}

TEST(CommandEngine, TypedLinesRunThroughTheCommandEngine) {
    EnsureQApp();
    hosttest::Boxes boxes;
    com::ComPtr<hosttest::Item> probe{new hosttest::Item};
    CqVanduCommandEngine engine;
    auto control = std::make_unique<CqVanduCommandCtrlEx>();
    CqVanduCommandCtrlEx* ctrl = control.get();
    CJxEditWidget widget(nullptr, std::move(control));
    ctrl->Init(false);
    ASSERT_TRUE(engine.RunCommandLine("")); // made and started
    engine.Engine().AddNamedUnknown("Probe", probe->identity(), vbs::SCRIPTITEM_ISVISIBLE, true,
                                    true);
    ctrl->SetLineRunner(
        [&](const std::string& line, int* column) { return engine.RunCommandLine(line, column); });
    for (char c : std::string("Probe.Value = 6 * 7\r"))
        ctrl->OnChar(char32_t(c));
    EXPECT_EQ(probe->value.lVal, 42);
    EXPECT_EQ(ctrl->PromptLine(), 1) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    engine.Close();
}

TEST_F(CommandWindow, Screenshot) {
    ctrl->EchoLine("App.Documents.Open \"sales.qvg\"");
    ctrl->EchoLine("Grid.Cell(2, 1) = \"North\"");
    type("For nRow=1 to Grid.NumRows: ");
    widget->show();
    QCoreApplication::processEvents();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(widget->grab().toImage().save(dir + "/command-window.png", "PNG"));
}

} // namespace

namespace {

std::vector<std::string> Names(const std::vector<CJxListEntry>& entries, std::uint16_t type) {
    std::vector<std::string> names;
    for (const CJxListEntry& e : entries)
        if (e.kind == type) names.push_back(e.name);
    return names;
}

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The word lists of the script edit control, from its own VBScript formatter, in their case.
TEST(ScriptEditNames, TheLanguageListsComeFromTheFormatter) {
    CJxVBScriptFormater formatter;
    CqVanduCommandNames names(formatter, [] { return std::vector<CJxNamedItem>{}; });
    struct Case {
        int kind;
        std::uint16_t type;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {kListConstants, 0x100, "vbRed", "Dim"},
        {kListKeywords, 1, "Dim", "vbRed"},
        {kListOperators, 8, "Mod", "Dim"},
        {kJxListFunctions, 3, "MsgBox", "Dim"},
    };
    for (const Case& c : cases) {
        std::vector<CJxListEntry> entries;
        names.GetListEntries({}, entries, c.kind);
        const std::vector<std::string> listed = Names(entries, c.type);
        EXPECT_TRUE(Has(listed, c.present)) << c.kind;
        EXPECT_FALSE(Has(listed, c.absent)) << c.kind;
    }
    std::vector<CJxListEntry> none;
    names.GetListEntries({"Nobody", "", -1, -1, -1}, none, 0);
    EXPECT_TRUE(none.empty()) << "an unknown object gives no members";
}

// The script view's module model, headless: stubs made for a shown procedure and pruned when
// left empty, what the user types kept in step with the model procedure by procedure (body
// lengths, copy-back, protected headers), single procedures read and written by name, a typed
// procedure header turned into a procedure, the boxes following the caret, the snapshot.
#include "docs_fixture.h"

#include "core/services/CqVanduState.h"
#include "script/editor/CJxEditWidget.h"
#include "script/textblock/control/text_block_host.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace {

using docstest::Basic;

struct ViewModel : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(basic.create()); }
    CqVanduScriptEditorView& view() { return *basic.view; }
    CJxScriptEditCtrl& editor() { return *basic.view->GetEditCtrl(); }
    void type(const std::string& text) {
        for (char c : text)
            editor().OnChar(char32_t(static_cast<unsigned char>(c)));
    }
    // Caret just after the first occurrence of marker in the editor text.
    void caretAfter(const std::string& marker) {
        const std::size_t at = editor().GetText().find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        const int pos = int(at + marker.size());
        editor().SetSel(pos, pos);
    }
    std::string text(const char* procedure) {
        std::string body;
        view().GetProcedureText(kGeneralObject, procedure, body, nullptr, false);
        return body;
    }
    Basic basic;
};

TEST_F(ViewModel, ANewScriptShowsTheFormulaStubAndDropsItWhenLeftEmpty) {
    EXPECT_EQ(editor().GetText(), "Function Formula(nCol, nRow)\r\n\t\r\nEnd Function\r\n\r\n");
    EXPECT_EQ(view().GetCurrentObject(), kGeneralObject);
    EXPECT_EQ(view().GetCurrentProcedure(), "Formula");

    ASSERT_TRUE(view().ShowProcedure(kGeneralObject, "Main", true));
    EXPECT_EQ(editor().GetText(), "Sub Main\r\n\t\r\nEnd Sub\r\n\r\n");
    EXPECT_EQ(view().FindModuleProcedure(kGeneralObject, "Formula"), nullptr)
        << "an untouched stub goes when another procedure is shown";
    EXPECT_EQ(view().GetModuleText(), "Sub Main\r\n\t\r\nEnd Sub\r\n\r\n");
}

TEST_F(ViewModel, TypingIsKeptInStepProcedureByProcedure) {
    ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Main", "\tA = 1", nullptr, 0, false));
    ASSERT_TRUE(
        view().SetProcedureText(kGeneralObject, "Formula", "\tFormula = 2", nullptr, 0, false));
    view().SetViewMode(jxvmFull);
    ASSERT_EQ(editor().GetText(), view().GetModuleText());

    // Typed into the second procedure shown (Main sorts after Formula).
    caretAfter("\tA = 1");
    type(" + 41");
    caretAfter("\tFormula = 2");
    type("0");
    EXPECT_EQ(text("Main"), "\tA = 1 + 41");
    EXPECT_EQ(text("Formula"), "\tFormula = 20");
    EXPECT_EQ(view().GetModuleText(), editor().GetText());
    const CJxModuleProcedure* main = view().FindModuleProcedure(kGeneralObject, "Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->body, "\tA = 1 + 41\r\n");
    EXPECT_EQ(main->bodyLen, main->body.size());
    EXPECT_TRUE(basic.doc->IsModified());

    // Deleting across a line end inside a body keeps both procedures' texts right.
    caretAfter("\tA = 1 + 4");
    editor().OnKeyDown(VK_BACK, false, false, false);
    EXPECT_EQ(text("Main"), "\tA = 1 + 1");
    EXPECT_EQ(text("Formula"), "\tFormula = 20");
}

TEST_F(ViewModel, HeaderAndFooterLinesRefuseEdits) {
    const std::string before = editor().GetText();
    editor().SetSel(3, 3); // inside "Function Formula(nCol, nRow)"
    type("x");
    caretAfter("End Fun");
    type("x");
    EXPECT_EQ(editor().GetText(), before);
    EXPECT_EQ(view().GetModuleText(), before);
}

TEST_F(ViewModel, ProcedureTextsByName) {
    struct Case {
        const char* body;     // as set
        bool found;           // GetProcedureText answers
        const char* expected; // what it gives back
    };
    const Case cases[] = {
        {"\tX = 1", true, "\tX = 1"},
        {"\tX = 1\r\n\tY = 2", true, "\tX = 1\r\n\tY = 2"},
        {" \t\r\n ", false, ""}, // blank counts as missing
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Price", c.body, nullptr, 0, false));
        std::string body;
        EXPECT_EQ(view().GetProcedureText(kGeneralObject, "Price", body, nullptr, false), c.found)
            << c.body;
        EXPECT_EQ(body, c.expected);
    }
    // An empty text deletes the procedure at the next show.
    ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Price", "", nullptr, 0, false));
    view().ShowProcedure(kGeneralObject, "Formula", false);
    EXPECT_EQ(view().FindModuleProcedure(kGeneralObject, "Price"), nullptr);
}

TEST_F(ViewModel, NewFormulaFunctionsGetTheirTemplate) {
    view().ApplyFunctions({"Price"}, "Price");
    const CJxModuleProcedure* price = view().FindModuleProcedure(kGeneralObject, "Price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->GetText(),
              "Function Price(nCol, nRow)\r\n\tPrice = \"Value\"\r\nEnd Function\r\n\r\n");
    EXPECT_EQ(view().GetCurrentProcedure(), "Price");
    std::vector<std::string> functions;
    EXPECT_TRUE(view().GetFormulaFunctions(functions));
    EXPECT_EQ(functions, std::vector<std::string>{"Price"});

    // A name the script cannot take as a procedure's would stop it parsing.
    for (const char* name : {"Main", "Formula", "a b", "", "my-func", "2go", "a.b", "Dim", "Rem"})
        EXPECT_FALSE(CqVanduScriptEditorView::IsValidFunctionName(name)) << name;
    for (const char* name : {"main", "formula", "Price", "Preis_2", "Größe"})
        EXPECT_TRUE(CqVanduScriptEditorView::IsValidFunctionName(name)) << name;

    view().ApplyFunctions({}, "");
    view().ShowProcedure(kGeneralObject, "Formula", false);
    EXPECT_FALSE(view().GetFormulaFunctions(functions));
}

TEST_F(ViewModel, TypedProcedureHeadersCreateProcedures) {
    struct Case {
        const char* line;
        const char* object;
        const char* procedure;
        const char* footer;
    };
    const Case cases[] = {
        {"Sub Foo", kGeneralObject, "Foo", "End Sub\r\n\r\n"},
        {"Function Grid_Sum(a)", "Grid", "Sum", "End Function\r\n\r\n"},
    };
    for (const Case& c : cases) {
        view().SetViewMode(jxvmFull);
        caretAfter("\t");
        type(std::string("\r") + c.line);
        editor().OnChar(U'\n'); // Ctrl+Enter ends a header line
        const CJxModuleProcedure* made = view().FindModuleProcedure(c.object, c.procedure);
        ASSERT_NE(made, nullptr) << c.line;
        EXPECT_EQ(made->header, std::string(c.line) + "\r\n");
        EXPECT_EQ(made->body, "\t\r\n");
        EXPECT_EQ(made->footer, c.footer);
        EXPECT_EQ(view().GetModuleText(), editor().GetText()) << c.line;
        EXPECT_EQ(view().GetModuleText().find(std::string("\t\r\n") + c.line + "\r\n"),
                  std::string::npos)
            << "the typed line left the body it was typed into";
        EXPECT_EQ(view().GetCurrentObject(), c.object);
        EXPECT_EQ(view().GetCurrentProcedure(), c.procedure);
    }
    const std::vector<std::string> objects = view().ObjectBoxNames();
    EXPECT_NE(std::find(objects.begin(), objects.end(), "Grid"), objects.end());
}

TEST_F(ViewModel, BoxesFollowTheCaretInFullView) {
    ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Main", "\tA = 1", nullptr, 0, false));
    view().SetViewMode(jxvmFull);
    caretAfter("Sub Ma"); // first line of Main
    view().SyncBoxesToCaret();
    EXPECT_EQ(view().GetCurrentProcedure(), "Main");
    editor().SetSel(0, 0);
    view().SyncBoxesToCaret();
    EXPECT_EQ(view().GetCurrentProcedure(), "Formula");
}

TEST_F(ViewModel, SwitchingModesKeepsTheProcedureAndTheSnapshotRestores) {
    ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Main", "\tA = 1", nullptr, 0, false));
    ASSERT_TRUE(view().ShowProcedure(kGeneralObject, "Main", true));
    view().SetViewMode(jxvmFull);
    EXPECT_EQ(view().GetCurrentProcedure(), "Main");
    int start = 0, end = 0;
    editor().GetSel(start, end);
    EXPECT_EQ(editor().GetText().substr(std::size_t(start), 3), "A =")
        << "the caret sits in Main's body in the full text";

    view().SaveSnapshot();
    caretAfter("\tA = 1");
    type("23");
    EXPECT_EQ(text("Main"), "\tA = 123");
    view().RestoreSnapshot();
    EXPECT_EQ(text("Main"), "\tA = 1");
}

} // namespace

namespace {

using docstest::Basic;

struct ProcedureEdits : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(basic.create());
        ASSERT_TRUE(view().SetProcedureText(kGeneralObject, "Main", "\tA = 1", nullptr, 0, false));
        ASSERT_TRUE(
            view().SetProcedureText(kGeneralObject, "Formula", "\tFormula = 2", nullptr, 0, false));
        ASSERT_TRUE(view().SetProcedureText("Probe", "Tick", "\tT = 3", nullptr, 0, false));
    }
    CqVanduScriptEditorView& view() { return *basic.view; }
    CJxScriptEditCtrl& editor() { return *basic.view->GetEditCtrl(); }
    void typeAfter(const std::string& marker, const std::string& text) {
        const std::size_t at = editor().GetText().find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        const int pos = int(at + marker.size());
        editor().SetSel(pos, pos);
        for (char c : text)
            editor().OnChar(char32_t(static_cast<unsigned char>(c)));
    }
    std::string body(const char* object, const char* procedure) {
        std::string text;
        view().GetProcedureText(object, procedure, text, nullptr, false);
        return text;
    }
    Basic basic;
};

// Records where lines are drawn over the page.
struct LinePainter : ITextPainter {
    void DrawRun(const TextFontSpec&, COLORREF, std::string_view, const std::vector<int>&, int,
                 int) override {}
    void InvertRect(const RECT& r) override { rows.push_back(int(r.top)); }
    COLORREF WindowTextColour() const override { return 0; }
    std::vector<int> rows;
};

} // namespace

// An undo step belongs to the procedure it changed: undone after the view showed another
// procedure, it goes back into that procedure (shown again) and leaves the others alone.
TEST_F(ProcedureEdits, UndoGoesBackIntoTheProcedureItChanged) {
    ASSERT_TRUE(view().ShowProcedure(kGeneralObject, "Main", true));
    typeAfter("\tA = 1", "4");
    ASSERT_EQ(body(kGeneralObject, "Main"), "\tA = 14");
    ASSERT_TRUE(view().ShowProcedure(kGeneralObject, "Formula", true));
    typeAfter("\tFormula = 2", "0");

    ASSERT_TRUE(editor().Undo());
    EXPECT_EQ(body(kGeneralObject, "Formula"), "\tFormula = 2");
    ASSERT_TRUE(editor().Undo());
    EXPECT_EQ(body(kGeneralObject, "Main"), "\tA = 1");
    EXPECT_EQ(body(kGeneralObject, "Formula"), "\tFormula = 2");
    EXPECT_EQ(view().GetCurrentProcedure(), "Main") << "the undone procedure is shown";
    EXPECT_EQ(editor().GetText(), "Sub Main\r\n\tA = 1\r\nEnd Sub\r\n\r\n");

    ASSERT_TRUE(view().ShowProcedure("Probe", "Tick", false));
    ASSERT_TRUE(editor().Redo());
    EXPECT_EQ(body(kGeneralObject, "Main"), "\tA = 14");
    EXPECT_EQ(body("Probe", "Tick"), "\tT = 3");
    EXPECT_EQ(view().GetModuleText().find("Formula = 20"), std::string::npos);
}

// In the whole module a line goes above every procedure after the first visible character,
// two above an object's first procedure; other view modes draw none.
TEST_F(ProcedureEdits, SeparatorLinesBetweenProceduresOfTheWholeModule) {
    view().show(); // the lines stop at the bottom of the window: it needs its size
    QCoreApplication::processEvents();
    view().SetViewMode(jxvmFull);
    const std::string text = editor().GetText();
    const int main = int(text.find("Sub Main"));
    const int tick = int(text.find("Sub Probe_Tick"));
    ASSERT_GT(main, 0);
    ASSERT_GT(tick, main);
    LinePainter painter;
    editor().Paint(painter, RECT{0, 0, 500, 300});
    const int mainTop = editor().PosFromChar(main).y;
    const int tickTop = editor().PosFromChar(tick).y;
    EXPECT_EQ(painter.rows, (std::vector<int>{mainTop - 4, tickTop - 4, tickTop - 6}));

    view().SetViewMode(jxvmObject);
    LinePainter none;
    editor().Paint(none, RECT{0, 0, 500, 300});
    EXPECT_TRUE(none.rows.empty());
}

namespace {

// Counts what the script edit control asks its window for.
struct GutterCounter : IJxPopupHost {
    POINT ClientToScreen(POINT client) const override { return client; }
    int ScreenHeight() const override { return 1000; }
    int ListItemHeight() const override { return 16; }
    void ListChanged() override {}
    void TipChanged() override {}
    void GutterChanged() override { ++repaints; }
    int repaints = 0;
};

} // namespace

// Every change of the marks the gutter shows asks for a repaint: a breakpoint or bookmark
// toggled, marks cleared, and another procedure (module) put in the control.
TEST_F(ProcedureEdits, MarksAndModuleChangesRepaintTheGutter) {
    ASSERT_TRUE(view().ShowProcedure(kGeneralObject, "Main", true));
    GutterCounter counter;
    editor().SetPopupHost(&counter);
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"toggle breakpoint", [&] { editor().ToggleMark(1, jxmBreakpoint, 2); }},
        {"toggle bookmark", [&] { editor().ToggleMark(1, jxmBookmark, 2); }},
        {"clear marks", [&] { editor().ClearMarks(jxmBreakpoint | jxmBookmark); }},
        {"another procedure", [&] { view().ShowProcedure(kGeneralObject, "Formula", true); }},
    };
    for (const Case& c : cases) {
        const int before = counter.repaints;
        c.change();
        EXPECT_GT(counter.repaints, before) << c.name;
    }

    // Enter typed above a breakpoint moves the mark down with its line, and the gutter is
    // painted again so that it stays beside it; a typed letter leaves the lines alone.
    editor().ToggleMark(1, jxmBreakpoint, 1);
    int before = counter.repaints;
    typeAfter("\tFormula", "x");
    EXPECT_EQ(counter.repaints, before);
    typeAfter("Function Formula(nCol, nRow)\r\n", "\r");
    EXPECT_GT(counter.repaints, before);
    EXPECT_EQ(editor().FindMark(1), 0);
    EXPECT_EQ(editor().FindMark(2), jxmBreakpoint);
    editor().SetPopupHost(nullptr);
}

namespace {

// A right click into the script view's editor while it does not have the focus gives it the
// focus and keeps a selection; while the program starts up no menu opens.
TEST_F(ProcedureEdits, ARightClickKeepsASelectionAndOpensNoMenuDuringStartUp) {
    QLineEdit elsewhere(&view());
    view().show();
    view().activateWindow();
    CWylTextBlockWidget& text = view().GetEditWidget()->View();
    for (const bool startingUp : {false, true}) {
        SCOPED_TRACE(startingUp ? "starting up" : "running");
        view().activateWindow();
        elsewhere.setFocus();
        QCoreApplication::processEvents();
        ASSERT_FALSE(text.hasFocus());
        editor().SetSel(0, 3);
        if (startingUp) CqVanduState::BeginStartup();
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
        const POINT at = editor().PosFromChar(editor().LineIndex(1) + 1);
        const QPointF point(at.x, at.y + 2);
        QMouseEvent press(QEvent::MouseButtonPress, point, text.viewport()->mapToGlobal(point),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&press); // as the desktop delivers it
        qApp->notify(text.viewport(), &press);
        closer.stop();
        if (startingUp) CqVanduState::EndStartup();
        view().activateWindow();
        QCoreApplication::processEvents();
        int start = 0, end = 0;
        editor().GetSel(start, end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 3));
        EXPECT_TRUE(text.hasFocus());
        EXPECT_EQ(menuShown, !startingUp);
    }
}

} // namespace

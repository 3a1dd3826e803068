// The script error dialog and the syntax view: the buttons each dialog offers, the answers
// reaching the Run protocol, a procedure that does not compile held in the editor with the
// caret on the error; and the offscreen pictures of a script view and the error dialog.
#include "docs_fixture.h"

#include "script/docs/CJxScriptErrorDlg.h"
#include "script/editor/CJxEditWidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

namespace {

using docstest::Basic;

QString ScreenshotDir() {
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Installs the program's error dialog and answers it as the test says, keeping what it showed.
struct DialogAnswers {
    DialogAnswers() {
        previousDialog = CJxEngine::SetErrorDialog(&RunScriptErrorDialog);
        previousHook = CJxScriptErrorDlg::SetAnswerHook([this](CJxScriptErrorDlg& dialog) {
            shown.push_back({dialog.TemplateId(), dialog.Text(),
                             dialog.IsEnabled(kScriptErrorContinue),
                             dialog.IsEnabled(kScriptErrorDebug)});
            return answer;
        });
        previousCancel = CqVanduScriptEngine::CancelNextMessageBox;
        CqVanduScriptEngine::CancelNextMessageBox = [] {};
    }
    ~DialogAnswers() {
        CJxEngine::SetErrorDialog(previousDialog);
        CJxScriptErrorDlg::SetAnswerHook(previousHook);
        CqVanduScriptEngine::CancelNextMessageBox = previousCancel;
    }
    struct Shown {
        unsigned templateId;
        std::string text;
        bool continueEnabled, debugEnabled;
    };
    int answer = kScriptErrorEnd;
    std::vector<Shown> shown;
    CJxEngine::ErrorDialogFunction previousDialog;
    CJxScriptErrorDlg::AnswerHook previousHook;
    std::function<void()> previousCancel;
};

TEST(ErrorDialog, EachKindOffersItsButtonsAndTheAnswerReachesRun) {
    struct Case {
        const char* main;
        int answer;
        unsigned templateId;
        bool continueEnabled;
        bool runResult;
        int stateAfter;
    };
    const Case cases[] = {
        {"\tProbe.Fail", kScriptErrorContinue, IDD_JX_RUNTIME_ERROR, true, true,
         SCRIPTSTATE_CONNECTED},
        {"\tIf Then", kScriptErrorEnd, IDD_JX_SYNTAX_ERROR, false, false, SCRIPTSTATE_INITIALIZED},
        // Continue is not offered for a syntax error: the answer counts as Esc.
        {"\tIf Then", kScriptErrorContinue, IDD_JX_SYNTAX_ERROR, false, true,
         SCRIPTSTATE_INITIALIZED},
    };
    for (const Case& c : cases) {
        DialogAnswers answers;
        answers.answer = c.answer;
        Basic basic;
        ASSERT_TRUE(basic.create());
        ASSERT_TRUE(
            basic.view->SetProcedureText(kGeneralObject, "Main", c.main, nullptr, 0, false));
        EXPECT_EQ(basic.doc->Run(false, true, false), c.runResult) << c.main;
        ASSERT_EQ(answers.shown.size(), 1u) << c.main;
        EXPECT_EQ(answers.shown[0].templateId, c.templateId);
        EXPECT_EQ(answers.shown[0].continueEnabled, c.continueEnabled);
        EXPECT_FALSE(answers.shown[0].debugEnabled) << "no debugger here";
        EXPECT_FALSE(answers.shown[0].text.empty());
        if (c.stateAfter == SCRIPTSTATE_CONNECTED) {
            EXPECT_EQ(basic.doc->GetEngineState(), c.stateAfter) << c.main;
        }
    }
}

TEST(ErrorDialog, Screenshot) {
    EnsureQApp();
    CJxScriptErrorDlg dialog(IDD_JX_RUNTIME_ERROR, nullptr);
    dialog.SetText("Microsoft VBScript runtime error\nDivision by zero\nLine 3, Column 4");
    dialog.SetDebuggerMissing(true);
    dialog.show();
    EXPECT_FALSE(dialog.IsEnabled(kScriptErrorDebug));
    EXPECT_TRUE(dialog.IsEnabled(kScriptErrorEnd));
    ASSERT_TRUE(dialog.grab().toImage().save(ScreenshotDir() + "/script-error-dialog.png", "PNG"));
}

// A click from a procedure that does not compile into another one is a procedure change too: the
// syntax error is told.
TEST(SyntaxView, AClickOutOfABrokenProcedureTellsItsSyntaxError) {
    DialogAnswers answers;
    EnsureQApp();
    CJxScriptSyntaxView view;
    docstest::BasicDoc doc;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(
        view.SetProcedureText(kGeneralObject, "Main", "\tA = 1\r\n\tIf Then", nullptr, 0, false));
    view.SetViewMode(jxvmFull);
    view.resize(500, 300);
    view.show();
    QCoreApplication::processEvents();
    CJxScriptEditCtrl& editor = *view.GetEditCtrl();
    const std::string text = editor.GetText();
    const int inMain = int(text.find("A = 1"));
    const int inOther = int(text.find("'(Declarations)"));
    ASSERT_GT(inMain, 0);
    ASSERT_GE(inOther, 0) << text;
    editor.SetSel(inMain, inMain);
    const POINT at = editor.PosFromChar(editor.LineIndex(editor.LineFromChar(inOther) + 1) + 1);
    CWylTextBlockWidget& area = view.GetEditWidget()->View();
    const QPointF point(at.x, at.y + 2);
    QMouseEvent press(QEvent::MouseButtonPress, point, area.viewport()->mapToGlobal(point),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, area.viewport()->mapToGlobal(point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area.viewport(), &release);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].templateId, IDD_JX_SYNTAX_ERROR);
    doc.RemoveView(&view);
}

TEST(SyntaxView, AProcedureThatDoesNotCompileCannotBeLeft) {
    DialogAnswers answers;
    EnsureQApp();
    CJxScriptSyntaxView view;
    docstest::BasicDoc doc;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(view.GetCheckEngine(), nullptr);
    ASSERT_TRUE(
        view.SetProcedureText(kGeneralObject, "Main", "\tA = 1\r\n\tIf Then", nullptr, 0, false));
    ASSERT_TRUE(view.ShowProcedure(kGeneralObject, "Main", true));
    view.OnBoxFocus();
    view.OnProcedureChosen(kDeclarationsProcedure);
    EXPECT_EQ(view.GetCurrentProcedure(), "Main") << "the editor stays on the broken procedure";
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].templateId, IDD_JX_SYNTAX_ERROR);
    CJxScriptEditCtrl& editor = *view.GetEditCtrl();
    int start = 0, end = 0;
    editor.GetSel(start, end);
    EXPECT_EQ(editor.LineFromChar(start), 2) << "the third line of the procedure, from its header";

    ASSERT_TRUE(view.SetProcedureText(kGeneralObject, "Main", "\tA = 1", nullptr, 0, false));
    view.OnBoxFocus();
    view.OnProcedureChosen(kDeclarationsProcedure);
    EXPECT_EQ(answers.shown.size(), 1u) << answers.shown.back().text;
    EXPECT_EQ(view.GetCurrentProcedure(), kDeclarationsProcedure);
    doc.RemoveView(&view);
}

TEST(ScriptView, Screenshot) {
    docstest::ErrorAnswers answers;
    Basic basic;
    ASSERT_TRUE(basic.create());
    ASSERT_TRUE(basic.view->SetProcedureText(kGeneralObject, "Main",
                                             "\tDim n\r\n\tn = App.Documents.Count\r\n"
                                             "\tMsgBox \"Open: \" & n",
                                             nullptr, 0, false));
    ASSERT_TRUE(basic.view->SetProcedureText(kGeneralObject, "Price", "\tPrice = nCol * 2 + nRow",
                                             nullptr, 0, false));
    basic.view->SetViewMode(jxvmFull);
    basic.view->resize(640, 360);
    basic.view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(basic.view->ObjectBoxNames().front(), kGeneralObject);
    ASSERT_TRUE(basic.view->grab().toImage().save(ScreenshotDir() + "/script-view.png", "PNG"));
}

} // namespace

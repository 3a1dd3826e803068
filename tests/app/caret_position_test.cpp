// The caret position on the main window's status bar (offscreen): keys typed in a script
// window, the command window and the Script Edit dialog show "Ln, Col" of that editor's caret
// while it has the focus; the pane empties when the focus leaves for a window that is no editor.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduHistoryBar.h"
#include "platform/toolbox/status_bar.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/command/CqVanduScriptEditDlg.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/CJxEditWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class CaretPosition : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
        h.Frame()->show();
        h.Frame()->activateWindow();
        QCoreApplication::processEvents();
    }
    std::string pane() const {
        COXStatusBar* bar = h.Frame()->GetStatusBar();
        return bar->GetPaneText(bar->CommandToIndex(ID_JX_STATUS_PANE)).toStdString();
    }
    static std::string position(int line, int column) {
        return "Ln " + std::to_string(line) + ", Col " + std::to_string(column);
    }
    static int caretAt(CJxEditCtrl& editor) {
        int start = 0, end = 0;
        editor.GetSel(start, end);
        return end;
    }
    static int lineOf(CJxEditCtrl& editor) { return editor.LineFromChar(caretAt(editor)); }
    static int caretColumn(CJxEditCtrl& editor) {
        return caretAt(editor) - editor.LineIndex(lineOf(editor));
    }
    static std::string lineText(CJxEditCtrl& editor, int line) {
        const int start = editor.LineIndex(line);
        return editor.GetRangeText(start, start + editor.LineLength(start));
    }
    static void typeInto(QWidget* view, const QString& text) {
        for (QChar c : text) {
            const int key = c == u'\r' ? Qt::Key_Return : c == u'\t' ? Qt::Key_Tab : 0;
            input::Press(view, key, Qt::NoModifier, QString(c));
        }
    }
};

TEST_F(CaretPosition, TheFocusedEditorsCaretIsOnTheStatusBar) {
    // The command window: its prompt line, after the two letters typed.
    CqVanduCommandCtrlEx* command = h.Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(command, nullptr);
    QWidget* commandView = &h.Frame()->GetHistoryBar()->CommandPage()->View();
    typeInto(commandView, QStringLiteral("ab"));
    ASSERT_EQ(command->PromptText(), "ab");
    EXPECT_EQ(pane(), position(command->PromptLine() + 1, 3));
    input::Press(commandView, Qt::Key_Left);
    EXPECT_EQ(pane(), position(command->PromptLine() + 1, 2));

    // A script window: a line typed into its procedure, then a TAB. A TAB counts four columns;
    // the new line starts behind the one the procedure's body is indented by.
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    ASSERT_NE(script, nullptr);
    CJxScriptViewBase* view = script->GetView();
    ASSERT_NE(view, nullptr);
    CJxScriptEditCtrl* editor = view->GetEditCtrl();
    QWidget* scriptView = &view->GetEditWidget()->View();
    input::Focus(scriptView);
    typeInto(scriptView, QStringLiteral("x = 1\r"));
    const int line = lineOf(*editor);
    ASSERT_EQ(lineText(*editor, line), "\t") << editor->GetText();
    EXPECT_EQ(pane(), position(line + 1, 5));
    typeInto(scriptView, QStringLiteral("\t"));
    EXPECT_EQ(pane(), position(line + 1, 9));

    // Focus in a window that is no editor empties the pane.
    QLineEdit other(h.Frame());
    other.show();
    input::Focus(&other);
    EXPECT_EQ(pane(), "");

    // The Script Edit dialog: its caret is shown as soon as it has the focus, and follows it.
    CqVanduScriptEditDlg dlg;
    dlg.m_strPrefix = "Function Total(nCol, nRow)";
    dlg.m_strScript = "\tTotal = 1";
    dlg.m_strSuffix = "End Function";
    dlg.m_bProcedure = true;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    dlg.activateWindow();
    CJxEditCtrlEx& dialogEditor = *dlg.EditCtrl();
    auto* dialogView = dynamic_cast<QWidget*>(&dialogEditor.Host());
    ASSERT_NE(dialogView, nullptr);
    input::Focus(dialogView);
    const int dialogLine = lineOf(dialogEditor);
    EXPECT_EQ(pane(), position(dialogLine + 1, caretColumn(dialogEditor) + 1));
    input::Press(dialogView, Qt::Key_Down);
    input::Press(dialogView, Qt::Key_End);
    ASSERT_EQ(lineText(dialogEditor, lineOf(dialogEditor)), "\tTotal = 1");
    EXPECT_EQ(pane(), position(lineOf(dialogEditor) + 1, 4 + 9 + 1));
    dlg.reject();
}

} // namespace

// The "Script Edit" dialog: the text shown with its fixed first and last lines, OK cutting them
// off by length (and staying open when the text got shorter than they are), the fixed lines
// refusing edits in procedure mode, breakpoint marks carried in and out, the "Set as Column
// Default." box, Cancel and Esc leaving every field, paste and cut over the fixed lines taking
// only the lines between them, the editor made by class name as the default command target for
// the dialog's life, and the offscreen picture of the dialog.
#include "script/command/CqVanduScriptEditDlg.h"
#include "tests/app/window_input.h"
#include "tests/qt_app.h"
#include "tests/script/command/context_menu.h"

#include "core/services/CqVanduAgentManager.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/runtime_class.h"
#include "platform/fw/win_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct ScriptEditDialog : ::testing::Test {
    void SetUp() override { EnsureQApp(); }
    void typeAt(CJxEditCtrlEx& editor, int position, const std::string& text) {
        editor.SetSel(position, position);
        for (char c : text)
            editor.OnChar(char32_t(static_cast<unsigned char>(c)));
    }
};

TEST_F(ScriptEditDialog, FixedLinesAreShownAroundTheTextAndCutOffOnOk) {
    struct Case {
        const char* prefix;
        const char* suffix;
        const char* shown;
    };
    const Case cases[] = {
        {"", "", "x = 1"},
        {"Function F(nCol, nRow)", "End Function",
         "Function F(nCol, nRow)\r\nx = 1\r\nEnd Function"},
        {"", "End Sub", "x = 1\r\nEnd Sub"},
        {"Sub S", "", "Sub S\r\nx = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CqVanduScriptEditDlg dlg;
        dlg.m_strScript = "x = 1";
        dlg.m_strPrefix = c.prefix;
        dlg.m_strSuffix = c.suffix;
        ASSERT_TRUE(dlg.OnInitDialog());
        CJxEditCtrlEx& editor = *dlg.EditCtrl();
        EXPECT_EQ(editor.GetText(), c.shown);
        const int body = int(std::string(c.shown).find("x = 1"));
        typeAt(editor, body + 5, "0");
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strScript, "x = 10");
    }
}

TEST_F(ScriptEditDialog, AProcedureKeepsItsFixedLinesAndCarriesItsMarks) {
    CqVanduMarkList marks{{1, 0, jxmBreakpoint}};
    CqVanduScriptEditDlg dlg;
    dlg.m_strPrefix = "Sub S";
    dlg.m_strScript = "\ta = 1\r\n\tb = 2";
    dlg.m_strSuffix = "End Sub";
    dlg.m_bProcedure = true;
    dlg.m_pMarks = &marks;
    ASSERT_TRUE(dlg.OnInitDialog());
    CJxEditCtrlEx& editor = *dlg.EditCtrl();
    const std::string shown = editor.GetText();
    ASSERT_EQ(editor.Marks().size(), 1u);
    EXPECT_EQ(editor.Marks()[0].line, 1);
    EXPECT_EQ(editor.Marks()[0].flags, jxmBreakpoint);

    typeAt(editor, 2, "x");                     // in "Sub S"
    typeAt(editor, int(shown.size()) - 2, "x"); // in "End Sub"
    EXPECT_EQ(editor.GetText(), shown) << "the fixed lines refuse edits";

    editor.ToggleBreakpoint(2);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strScript, "\ta = 1\r\n\tb = 2");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].line, 2);
}

TEST_F(ScriptEditDialog, ATextShorterThanItsFixedPartsKeepsTheDialogOpen) {
    CqVanduMarkList marks{{0, 0, jxmBreakpoint}};
    CqVanduScriptEditDlg dlg;
    dlg.m_strPrefix = "Sub S";
    dlg.m_strSuffix = "End Sub";
    dlg.m_strScript = "a";
    dlg.m_pMarks = &marks; // without procedure mode: handed back, never in
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.EditCtrl()->Marks().empty());
    dlg.EditCtrl()->SetText("Sub");
    dlg.OnOK();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strScript, "a");
    EXPECT_TRUE(marks.empty()) << "the editor's marks went back even so";
}

TEST_F(ScriptEditDialog, ProcedureModeWithoutMarksAndTheDefaultBox) {
    CqVanduScriptEditDlg dlg;
    dlg.m_strScript = "y";
    dlg.m_bProcedure = true;
    dlg.m_bShowSetDefault = true;
    dlg.m_nSetDefault = 1;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.EditCtrl()->Marks().empty());
    EXPECT_FALSE(dlg.SetDefaultBox()->isHidden());
    EXPECT_TRUE(dlg.SetDefaultBox()->isChecked());
    EXPECT_FALSE(dlg.SetDefaultBox()->isEnabled());
    dlg.OnOK();
    EXPECT_EQ(dlg.m_nSetDefault, 1);

    CqVanduScriptEditDlg plain;
    ASSERT_TRUE(plain.OnInitDialog());
    EXPECT_TRUE(plain.SetDefaultBox()->isHidden());
}

TEST_F(ScriptEditDialog, CancelLeavesEveryField) {
    CqVanduMarkList marks{{0, 0, jxmBreakpoint}};
    CqVanduScriptEditDlg dlg;
    dlg.m_strScript = "keep";
    dlg.m_bProcedure = true;
    dlg.m_pMarks = &marks;
    dlg.m_bShowSetDefault = true;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.EditCtrl()->SetText("changed");
    dlg.EditCtrl()->ClearMarks(jxmBreakpoint);
    dlg.SetDefaultBox()->setChecked(true);
    dlg.reject();
    EXPECT_EQ(dlg.m_strScript, "keep");
    EXPECT_EQ(dlg.m_nSetDefault, 0);
    EXPECT_EQ(marks.size(), 1u);
}

// Esc with the focus in the editor closes the dialog as Cancel does; an Esc that closes the
// editor's completion list or tip does only that.
TEST_F(ScriptEditDialog, EscClosesTheDialogOnceNoListIsOpen) {
    CqVanduScriptEditDlg dlg;
    dlg.m_strScript = "keep";
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    CJxEditCtrlEx& editor = *dlg.EditCtrl();
    auto* view = dynamic_cast<CWylTextBlockWidget*>(&editor.Host());
    ASSERT_NE(view, nullptr);
    const QString esc(QChar(0x1B));
    input::Press(view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    input::Press(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); // List Commands
    ASSERT_TRUE(editor.IsListVisible());
    input::Press(view, Qt::Key_Escape, Qt::NoModifier, esc);
    EXPECT_FALSE(editor.IsListVisible());
    EXPECT_TRUE(dlg.isVisible()) << "the first Esc closed the list only";

    input::Press(view, Qt::Key_Escape, Qt::NoModifier, esc);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_strScript, "keep");
}

// Ctrl+A, then Ctrl+V or Ctrl+X, over a procedure: the selection is first narrowed to the lines
// between the fixed ones, so the paste replaces the body and the cut takes the body alone.
TEST_F(ScriptEditDialog, PasteAndCutOverTheFixedLinesTakeTheLinesBetweenThem) {
    const std::string head = "Function F(nCol, nRow)";
    const std::string tail = "End Function";
    const struct Case {
        Qt::Key key;
        const char* body;      // between the fixed lines afterwards
        const char* clipboard; // afterwards
    } cases[] = {
        {Qt::Key_V, "\tF = 2", "\tF = 2"},
        {Qt::Key_X, "", "\tF = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_V ? "paste" : "cut");
        CqVanduScriptEditDlg dlg;
        dlg.m_strPrefix = head;
        dlg.m_strScript = "\tF = 1";
        dlg.m_strSuffix = tail;
        dlg.m_bProcedure = true;
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        CJxEditCtrlEx& editor = *dlg.EditCtrl();
        auto* view = dynamic_cast<CWylTextBlockWidget*>(&editor.Host());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(fw::SetClipboardText("\tF = 2"));
        input::Press(view, Qt::Key_A, Qt::ControlModifier);
        input::Press(view, c.key, Qt::ControlModifier);
        EXPECT_EQ(editor.GetText(), head + "\r\n" + c.body + "\r\n" + tail);
        EXPECT_EQ(fw::GetClipboardText().value_or(""), c.clipboard);
        QPushButton* ok = nullptr;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "&OK") ok = b;
        ASSERT_NE(ok, nullptr);
        ok->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strScript, c.body);
    }
}

TEST_F(ScriptEditDialog, TheEditorIsMadeByClassNameAndIsTheDefaultTargetWhileItLives) {
    ASSERT_NE(CRuntimeClass::FromName("CqVanduScriptEditCtrlEx"), nullptr);
    CqVanduAgentManager& agents = CqVanduAgentManager::Instance();
    // The program's main window routes the edit commands to the target.
    CWinApp app("ScriptEditDialogTest");
    CFrameWnd frame;
    app.m_pMainWnd = &frame;
    {
        CqVanduScriptEditDlg dlg;
        ASSERT_NE(dlg.EditCtrl(), nullptr);
        EXPECT_EQ(agents.GetDefaultCmdTarget(), dlg.EditCtrl());
        dlg.m_strPrefix = "Function Total(nCol, nRow)";
        dlg.m_strScript = "\tTotal = Grid.Cell(nCol - 1, nRow) * 2";
        dlg.m_strSuffix = "End Function";
        dlg.m_bProcedure = true;
        dlg.m_bShowSetDefault = true;
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        QCoreApplication::processEvents();
        const QImage image = dlg.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(image.save(out + "/script-edit-dialog.png", "PNG"));
    }
    EXPECT_EQ(agents.GetDefaultCmdTarget(), nullptr);
}

// The shorthand words are the dialog's editor's too: List Commands lists them, and a word that
// no object knows shows its statement as its quick info.
TEST_F(ScriptEditDialog, ItsEditorListsTheShorthandWordsAndShowsTheirStatements) {
    CqVanduScriptEditDlg dlg;
    dlg.m_strScript = "x = 1";
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    dlg.activateWindow();
    QCoreApplication::processEvents();
    CJxEditCtrlEx& editor = *dlg.EditCtrl();
    auto* view = dynamic_cast<CWylTextBlockWidget*>(&editor.Host());
    ASSERT_NE(view, nullptr);
    typeAt(editor, 0, "Close ");
    editor.HideLists();
    editor.SetSel(2, 2);
    const POINT at = editor.PosFromChar(2);
    ASSERT_TRUE(menutest::ChooseFromContextMenu(*view, QPoint(at.x, at.y + 2), ID_JX_QUICK_INFO));
    EXPECT_TRUE(editor.IsTipVisible());
    EXPECT_EQ(editor.TipText(), "App.ActiveDocument.Close");

    editor.HideLists();
    editor.SetSel(0, 0);
    ASSERT_TRUE(
        menutest::ChooseFromContextMenu(*view, QPoint(at.x, at.y + 2), ID_QV_LIST_COMMANDS));
    ASSERT_TRUE(editor.IsListVisible());
    std::vector<std::string> listed;
    for (const CJxListItem& item : editor.ListItems())
        listed.push_back(item.name);
    for (const char* word : {"?", "Open", "Run", "Use", "Quit"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), word), listed.end()) << word;
}

// A procedure's first and last lines cannot be edited, and the dialog says so under the editor;
// a cell's expression has no fixed lines and no such note.
TEST_F(ScriptEditDialog, TheDialogSaysWhenTheFirstAndLastLinesAreFixed) {
    for (const bool procedure : {true, false}) {
        SCOPED_TRACE(procedure);
        CqVanduScriptEditDlg dlg;
        if (procedure) {
            dlg.m_strPrefix = "Function Total(nCol, nRow)";
            dlg.m_strSuffix = "End Function";
            dlg.m_bProcedure = true;
        }
        dlg.m_strScript = "\tTotal = 1";
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        QCoreApplication::processEvents();
        QLabel* note = dlg.FixedLinesNote();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), procedure);
        if (!procedure) continue;
        EXPECT_EQ(note->text(),
                  "The first and last lines are fixed: type only the lines between them.");
        EXPECT_TRUE(dlg.rect().contains(note->geometry())) << "inside the dialog";
        EXPECT_FALSE(note->geometry().intersects(dlg.SetDefaultBox()->geometry()));
    }
}

} // namespace

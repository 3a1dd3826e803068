// A grid's peer script as a user meets it in the running program (offscreen): a grid of tracks
// whose column E is computed by the script function FormulaColE, saved with its script in the
// documents folder (trusted by default) and opened again; the script shown from the grid's
// Script menu, saved and closed in its own window; Exit with a peer script the user never saw;
// the Column formula dialog's line saying what each choice does; and Data > Copy of the grid.
// Screenshots of the grid opened again and of the dialog go to build/screenshots.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "grid_fixture.h"
#include "tests/x11_session.h"

#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/script_edit_request.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "grid/grid_table_ops.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/recent_file_list.h"
#include "platform/toolbox/history_ctrl.h"
#include "script/command/CqVanduScriptEditDlg.h"
#include "script/docs/CJxScriptEditCtrl.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/CJxEditWidget.h"
#include "script/host/CJxModuleArray.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace gridtest;

constexpr const char* kFunction = "FormulaColE";

class FormulaPeerWindows : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
        // Activate Automatically is off (its default): an opened grid's formulas wait.
        h.app->m_bAutoRunGridScript = false;
        const std::string documents = desktop::DocumentsFolder();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(documents)));
        gridPath = documents + "/Track.qvg";
        scriptPath = documents + "/Track.qvb";
    }

    // Track: Name and E, whose empty cells are computed by FormulaColE; saved with its script.
    void SaveTrackGrid(const char* body, bool hiddenE = false) {
        auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(grid, nullptr);
        grid->m_rblColumns.empty();
        grid->m_rblRows.empty();
        grid->m_rblColumns.append(Column("Name", 0));
        QRb e = Column("E", 0, hiddenE);
        e.append(colcode::FormulaType, 2);
        e.append(colcode::Formula, kFunction);
        grid->m_rblColumns.append(e);
        for (const char* name : {"Intro", "Ballad", "Finale"}) {
            QRb row = Text(name);
            row.append(Void());
            grid->m_rblRows.append(row);
        }
        grid->NormaliseDimensions(false);
        grid->RefreshGrid(true, true, true, false);
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
        ASSERT_NE(script, nullptr);
        ASSERT_NE(script->GetView(), nullptr);
        script->GetView()->SetProcedureText(kGeneralObject, kFunction, body, nullptr, 0, false);
        ASSERT_TRUE(grid->DoSave(gridPath)); // the script is saved beside it
        ASSERT_TRUE(std::filesystem::exists(scriptPath));
        FrameOf(grid)->close(); // the grid's window closed; its hidden script goes with it
        h.RunIdle();
        ASSERT_TRUE(mgr->GetDocuments().empty());
    }
    // File Open of the grid, and the idle work that follows.
    CqVanduGridDoc* OpenTrackGrid() {
        auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(gridPath));
        h.RunIdle();
        return grid;
    }
    static std::string Shown(CqVanduGridDoc* grid, int col, int row) {
        grid->InvalidateGrid(false);
        const QRb text = grid->GetCellValue(col, row, true);
        return text.isempty() ? std::string() : static_cast<std::string>(text);
    }
    static CMDIChildWnd* FrameOf(CDocument* doc) {
        return dynamic_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    }
    // The grid window's menu item, after its menu's update pass, as the user opens it.
    static QAction* GridMenuItem(CqVanduGridDoc* grid, const char* title, unsigned id) {
        auto* bar = FrameOf(grid)->findChild<QMenuBar*>(QStringLiteral("GridMenuBar"));
        if (!bar) return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QLatin1String(title) && a->menu()) {
                Q_EMIT a->menu()->aboutToShow();
                for (QAction* item : a->menu()->actions())
                    if (item->data().toUInt() == id) return item;
            }
        return nullptr;
    }
    void Choose(CqVanduGridDoc* grid, const char* title, unsigned id) {
        QAction* item = GridMenuItem(grid, title, id);
        ASSERT_NE(item, nullptr) << title << " " << id;
        ASSERT_TRUE(item->isEnabled()) << title << " " << id;
        item->trigger();
        QApplication::processEvents();
    }
    // The Results page's lines from `first` on.
    std::vector<std::string> ResultsFrom(int first) const {
        const auto* page = h.Frame()->GetHistoryBar()->ResultsPage();
        std::vector<std::string> lines;
        for (int i = first; i < page->GetLineCount(); ++i)
            lines.push_back(page->GetLineText(i).toStdString());
        return lines;
    }
    int ResultsCount() const { return h.Frame()->GetHistoryBar()->ResultsPage()->GetLineCount(); }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Asked(const std::string& text) const {
        return std::find(h.boxes.begin(), h.boxes.end(), text) != h.boxes.end();
    }
    static void Screenshot(QWidget* widget, const char* name) {
        const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(widget->grab().toImage().save(dir + "/" + name, "PNG"));
    }

    std::string gridPath, scriptPath;
};

// Opened again, the grid shows "..." in its formula cells until its formulas start, never the
// function's name, and its script's macros are at hand (Tools > Macro); Formula > Enable starts
// the formulas.
TEST_F(FormulaPeerWindows, AReopenedGridShowsDotsUntilItsFormulasStart) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    QApplication::processEvents();
    EXPECT_NE(grid->GetFormulaState(), kFormulasActive);
    auto* macros = h.Frame()->findChild<QMenu*>(QStringLiteral("MacroMenu"));
    ASSERT_NE(macros, nullptr);
    Q_EMIT macros->aboutToShow();
    for (unsigned id : {ID_MACROS, ID_NEW_MACRO})
        EXPECT_TRUE(CCommandTable::Instance().Action(id)->isEnabled()) << id;
    ASSERT_NE(grid->GetFormulaDocument(false), nullptr);
    EXPECT_FALSE(FrameOf(grid->GetFormulaDocument(false))->isVisible()) << "opened hidden";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Shown(grid, 1, row), "...") << row;
    grid->InvalidateGrid(true);
    QApplication::processEvents();
    Screenshot(h.Frame(), "reopened-grid-formulas.png");

    Choose(grid, "F&ormula", formulacmd::Enable);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 0), "Track 1");
    EXPECT_EQ(Shown(grid, 1, 2), "Track 3");
}

// With the script shown in its window, saving it goes on computing from the saved text, and
// closing its window keeps the formulas running from its file; Enable off and on again shows
// the results, not an empty column.
TEST_F(FormulaPeerWindows, SavingOrClosingThePeerScriptKeepsTheFormulas) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "F&ormula", formulacmd::Enable);
    ASSERT_EQ(Shown(grid, 1, 1), "Track 2");
    Choose(grid, "S&cript", formulacmd::EditPeerScript);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(FrameOf(script)->isVisible());
    ASSERT_EQ(h.app->GetActiveDocument(), script);

    // The user changes the function and saves the script (File > Save of its window).
    script->GetView()->SetProcedureText(kGeneralObject, kFunction,
                                        "\tFormulaColE = \"Song \" & nRow", nullptr, 0, false);
    script->SetModifiedFlag(true);
    CCommandTable::Instance().Action(ID_FILE_SAVE)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(script->IsModified());
    EXPECT_EQ(grid->GetFormulaDocument(false), script);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 1), "Song 2");

    // The user closes the script's window.
    FrameOf(script)->close();
    h.RunIdle();
    QApplication::processEvents();
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 1), "Song 2");
    ASSERT_NE(grid->GetFormulaDocument(false), nullptr) << "taken up again from its file";
    EXPECT_FALSE(FrameOf(grid->GetFormulaDocument(false))->isVisible());

    Choose(grid, "F&ormula", formulacmd::Enable); // off
    EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
    Choose(grid, "F&ormula", formulacmd::Enable); // on again
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 2), "Song 3");
}

// Exit asks about the grid, never about the hidden script the program opened for its formulas
// and the user did not change: Grid > Columns... leaves the column formula's function as it is.
TEST_F(FormulaPeerWindows, ExitDoesNotAskAboutAPeerScriptTheUserNeverSaw) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "F&ormula", formulacmd::Enable);
    ASSERT_EQ(Shown(grid, 1, 0), "Track 1");
    // The user adds a column F computed by FormulaColF in the Columns dialog: the program
    // gives the script that function, a change that is saved with the grid.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QRb f = Column("F", 0);
        f.append(colcode::FormulaType, 2);
        f.append(colcode::Formula, "FormulaColF");
        dialog->model().m_rblColumns.append(f);
        dialog->accept();
    });
    Choose(grid, "G&rid", gridcmd::Columns);
    EXPECT_EQ(Shown(grid, 2, 0), "Value");
    h.boxes.clear();
    h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
    h.Frame()->close();
    EXPECT_TRUE(Asked("Save changes to Track.qvg?")) << ::testing::PrintToString(h.boxes);
    EXPECT_FALSE(Asked("Save changes to Track.qvb?")) << ::testing::PrintToString(h.boxes);
}

// Formula > Column... says under its box what OK does: the selected cells only, or the whole
// column once the box is checked.
TEST_F(FormulaPeerWindows, TheColumnFormulaDialogSaysWhatEachChoiceDoes) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    grid->GotoCell(0, 1, false, false); // Name of the second track: no formula yet
    QString clear, checked;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        if (auto* note = dialog->findChild<QLabel*>(QStringLiteral("SetDefaultNote"));
            note && note->isVisible()) {
            clear = note->text();
            Screenshot(dialog, "column-formula-dialog.png");
            dialog->SetDefaultBox()->click();
            checked = note->text();
        }
        dialog->reject();
    });
    Choose(grid, "F&ormula", formulacmd::Column);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(clear.contains(QStringLiteral("selected cells only"))) << clear.toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("whole column"))) << checked.toStdString();
    EXPECT_NE(clear, checked);
}

// A breakpoint set with F9 on a line of a formula function in the script window is shown on
// that line in the Script Edit dialog of Formula > Column; a breakpoint set there with F9 is
// in the script after OK, and one set in a dialog left with Cancel is not.
TEST_F(FormulaPeerWindows, TheScriptEditDialogShowsAndHandsBackTheFunctionsBreakpoints) {
    SaveTrackGrid("\tn = nRow\r\n\tFormulaColE = \"Track \" & n");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "S&cript", formulacmd::EditPeerScript);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
    ASSERT_NE(script, nullptr);
    CJxScriptViewBase* view = script->GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->ShowProcedure(kGeneralObject, kFunction, true));
    CJxScriptEditCtrl* editor = view->GetEditCtrl();
    // F9 with the caret on the function's first body line ("n = nRow").
    const int bodyLine = editor->LineFromChar(int(editor->GetText().find("n = nRow")));
    editor->SetSel(editor->LineIndex(bodyLine), editor->LineIndex(bodyLine));
    input::Press(&view->GetEditWidget()->View(), Qt::Key_F9);
    const auto breakpointLines = [view] {
        std::string body;
        std::vector<CJxBreakpointMark> marks;
        view->GetProcedureText(kGeneralObject, kFunction, body, &marks, false);
        std::vector<std::uint32_t> lines;
        for (const CJxBreakpointMark& m : marks)
            if (m.flags & jxmBreakpoint) lines.push_back(m.line);
        return lines;
    };
    ASSERT_EQ(breakpointLines(), std::vector<std::uint32_t>{1}) << "the header is line 0";

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::uint8_t shown = 0;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            CJxEditCtrlEx* edit = dialog->EditCtrl();
            shown = edit->FindMark(1);
            // F9 on the second body line, the one with the function's value.
            edit->SetSel(edit->LineIndex(2), edit->LineIndex(2));
            auto* widget = dialog->findChild<CJxEditWidget*>(QStringLiteral("ScriptEditor"));
            input::Press(&widget->View(), Qt::Key_F9);
            const QString button = ok ? QStringLiteral("&OK") : QStringLiteral("&Cancel");
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == button) b->click();
            if (dialog->isVisible()) dialog->reject();
        });
        grid->GotoCell(1, 0, false, false); // column E
        Choose(grid, "F&ormula", formulacmd::Column);
        ASSERT_TRUE(seen);
        EXPECT_EQ(shown, jxmBreakpoint) << "the script's breakpoint is shown in the dialog";
        EXPECT_EQ(breakpointLines(),
                  ok ? (std::vector<std::uint32_t>{1, 2}) : (std::vector<std::uint32_t>{1}));
    }
}

// A new grid and its script share the title "Grid1": closing either window asks about it by
// its document name, so that the user knows which of the two an answer drops.
TEST_F(FormulaPeerWindows, ClosingAnUntitledGridOrItsScriptNamesWhichOneIsAskedAbout) {
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(grid, nullptr);
    grid->GotoCell(1, 1, false, false);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    Choose(grid, "F&ormula", formulacmd::Column);
    Choose(grid, "S&cript", formulacmd::EditPeerScript);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->IsModified());
    ASSERT_EQ(script->GetTitle(), grid->GetTitle());
    h.answer = [](const fw::MessageBoxRequest&) { return IDCANCEL; };
    h.boxes.clear();
    FrameOf(script)->close();
    FrameOf(grid)->close();
    QApplication::processEvents();
    const std::string title = grid->GetTitle();
    EXPECT_EQ(h.boxes, (std::vector<std::string>{"Save changes to " + title + ".QVB?",
                                                 "Save changes to " + title + ".QVG?"}));
    EXPECT_EQ(grid->GetFormulaDocument(false), script) << "Cancel keeps both";
}

// Formula > Column changes the grid's hidden script; the user closes the grid's window and
// answers No: the script is asked about by its name and goes with the grid, so no script nobody
// sees stays behind with the dropped change (for Exit to ask about, or for the grid opened
// again to use). Its file keeps what was saved.
TEST_F(FormulaPeerWindows, ClosingAGridAsksAboutTheChangesOfItsHiddenScript) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    const auto savedScript = std::filesystem::last_write_time(scriptPath);
    // The grid's window closed, and Window > Close All.
    for (const bool closeAll : {false, true}) {
        SCOPED_TRACE(closeAll ? "Close All" : "the window's close");
        CqVanduGridDoc* grid = OpenTrackGrid();
        ASSERT_NE(grid, nullptr);
        grid->GotoCell(0, 1, false, false);
        QTimer::singleShot(0, [] {
            if (auto* dialog =
                    qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        Choose(grid, "F&ormula", formulacmd::Column);
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(script->IsModified());
        ASSERT_FALSE(FrameOf(script)->isVisible());
        h.boxes.clear();
        h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
        if (closeAll)
            CCommandTable::Instance().Action(ID_CLOSE_ALL)->trigger();
        else
            FrameOf(grid)->close();
        h.RunIdle();
        QApplication::processEvents();
        EXPECT_EQ(h.boxes, (std::vector<std::string>{"Save changes to Track.qvg?",
                                                     "Save changes to Track.qvb?"}));
        EXPECT_TRUE(mgr->GetDocuments().empty());
        EXPECT_EQ(std::filesystem::last_write_time(scriptPath), savedScript);
    }
}

// File > Save As of the script under another name while its formulas run: the grid's formulas
// go on from its own script file, and the user is told; the renamed script is the grid's no more.
TEST_F(FormulaPeerWindows, SavingThePeerScriptUnderAnotherNameKeepsTheFormulas) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "F&ormula", formulacmd::Enable);
    Choose(grid, "S&cript", formulacmd::EditPeerScript);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(h.app->GetActiveDocument(), script);
    script->GetView()->SetProcedureText(kGeneralObject, kFunction,
                                        "\tFormulaColE = \"Song \" & nRow", nullptr, 0, false);
    const std::string otherPath =
        std::filesystem::path(scriptPath).replace_filename("Other.qvb").string();
    fw::ScopedFileDialogHook saveAs([&](const fw::FileDialogRequest&) {
        fw::FileDialogAnswer answer;
        answer.ok = true;
        answer.name = otherPath;
        return answer;
    });
    CCommandTable::Instance().Action(ID_FILE_SAVE_AS)->trigger();
    h.RunIdle();
    QApplication::processEvents();
    ASSERT_EQ(script->GetPathName(), otherPath);
    EXPECT_NE(grid->GetFormulaDocument(false), script);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 1), "Track 2") << "computed from Track.qvb";
    EXPECT_TRUE(h.Frame()->StatusMessage().contains(QStringLiteral("go on from Track.qvb")))
        << h.Frame()->StatusMessage().toStdString();
}

// File > Save As of the grid under a name whose ".qvb" beside it is some other file, and No to
// the question whether to overwrite it: the file stays, the formulas are off and the Results page
// says so. Formula > Enable then says once why they stay off, makes no new script of that name
// (which Ctrl+S would write over the file) and leaves the grid active.
TEST_F(FormulaPeerWindows, SavingAsBesideAFileThatIsNoScriptKeepsTheFile) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    ASSERT_NE(newDocument("Grid"), nullptr); // another grid window
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "F&ormula", formulacmd::Enable);
    ASSERT_EQ(grid->GetFormulaState(), kFormulasActive);
    const std::string notesGrid =
        std::filesystem::path(gridPath).replace_filename("Notes.qvg").string();
    const std::string notes =
        std::filesystem::path(gridPath).replace_filename("Notes.qvb").string();
    const std::string kept = "Notes of the tour, no script.\n";
    std::ofstream(notes, std::ios::binary) << kept;

    h.boxes.clear();
    h.answer = [](const fw::MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNO ? IDNO : fw::MessageBoxDefaultAnswer(r.type);
    };
    fw::ScopedFileDialogHook saveAs([&](const fw::FileDialogRequest&) {
        fw::FileDialogAnswer answer;
        answer.ok = true;
        answer.name = notesGrid;
        return answer;
    });
    int first = ResultsCount();
    QAction* item = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_SAVE_AS_DOCUMENT);
    ASSERT_NE(item, nullptr);
    item->trigger();
    h.RunIdle();
    QApplication::processEvents();
    ASSERT_EQ(grid->GetPathName(), notesGrid);
    EXPECT_EQ(h.boxes,
              std::vector<std::string>{"Overwrite existing formula file (" + notes + ")?"});
    EXPECT_EQ(Slurp(notes), kept);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
    EXPECT_EQ(ResultsFrom(first),
              std::vector<std::string>{"The formulas of Notes.qvg are off: " + notes +
                                       " was kept, not overwritten with the grid's script."});

    h.boxes.clear();
    first = ResultsCount();
    Choose(grid, "F&ormula", formulacmd::Enable);
    h.RunIdle();
    QApplication::processEvents();
    EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
    EXPECT_EQ(grid->GetFormulaDocument(false), nullptr);
    EXPECT_EQ(h.app->GetActiveDocument(), grid);
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    EXPECT_EQ(ResultsFrom(first),
              std::vector<std::string>{"The formulas of Notes.qvg are off: " + notes +
                                       " could not be opened as their script (The file is not a "
                                       "Basic script file)."});

    grid->SetModifiedFlag(true);
    input::Press(grid->GetFirstView(), Qt::Key_S, Qt::ControlModifier);
    h.RunIdle();
    EXPECT_FALSE(grid->IsModified());
    EXPECT_EQ(Slurp(notes), kept);
}

// The script failed (a syntax error, or an error in the function a cell calls) and its formula
// cells show no results: the user corrects the function in the script's window and saves it
// (File > Save), and the cells show the results computed from the saved text. Formulas the user
// switched off stay off.
TEST_F(FormulaPeerWindows, SavingACorrectedPeerScriptComputesFailedFormulasAgain) {
    struct Case {
        const char* name;
        const char* broken;
        const char* shown; // by the first cell computed
    };
    // A cell whose call failed names its function.
    for (const Case& c : {Case{"syntax error", "\tFormulaColE = \"Song \" &", "#"},
                          Case{"run-time error", "\tFormulaColE = 1 / (nRow - nRow)", kFunction}}) {
        SCOPED_TRACE(c.name);
        SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
        CqVanduGridDoc* grid = OpenTrackGrid();
        ASSERT_NE(grid, nullptr);
        Choose(grid, "F&ormula", formulacmd::Enable);
        Choose(grid, "S&cript", formulacmd::EditPeerScript);
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
        ASSERT_NE(script, nullptr);
        ASSERT_EQ(h.app->GetActiveDocument(), script);
        const auto save = [&](const char* body) {
            script->GetView()->SetProcedureText(kGeneralObject, kFunction, body, nullptr, 0, false);
            script->SetModifiedFlag(true);
            CCommandTable::Instance().Action(ID_FILE_SAVE)->trigger();
            h.RunIdle();
            QApplication::processEvents();
            ASSERT_FALSE(script->IsModified());
        };
        save(c.broken);
        ASSERT_EQ(Shown(grid, 1, 1), c.shown);
        ASSERT_NE(grid->GetFormulaState(), kFormulasActive);

        save("\tFormulaColE = \"Song \" & nRow");
        EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
        EXPECT_EQ(Shown(grid, 1, 0), "Song 1");
        EXPECT_EQ(Shown(grid, 1, 2), "Song 3");
        h.app->ActivateDocument(grid, true);
        grid->InvalidateGrid(true);
        QApplication::processEvents();
        h.Frame()->grab(); // painting asks for the results, computed once the paint is over
        QApplication::processEvents();
        Screenshot(h.Frame(), "corrected-peer-script-saved.png");

        // Switched off by the user, the formulas wait for Enable whatever is saved.
        Choose(grid, "F&ormula", formulacmd::Enable);
        ASSERT_EQ(grid->GetFormulaState(), kFormulasOff);
        h.app->ActivateDocument(script, true);
        save("\tFormulaColE = \"Tune \" & nRow");
        EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
        EXPECT_EQ(Shown(grid, 1, 1), "...");

        h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
        CCommandTable::Instance().Action(ID_CLOSE_ALL)->trigger();
        h.RunIdle();
        h.answer = nullptr;
        ASSERT_TRUE(mgr->GetDocuments().empty());
    }
}

// The user runs the script with an unsaved error in its window (the formula cells show "#") and
// closes the window without saving: the formulas are computed again from the script as saved.
TEST_F(FormulaPeerWindows, ClosingAFailedPeerScriptUnsavedComputesFromItsFile) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    Choose(grid, "F&ormula", formulacmd::Enable);
    Choose(grid, "S&cript", formulacmd::EditPeerScript);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(false);
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(h.app->GetActiveDocument(), script);
    script->GetView()->SetProcedureText(kGeneralObject, kFunction, "\tFormulaColE = \"Song \" &",
                                        nullptr, 0, false);
    script->SetModifiedFlag(true);
    CCommandTable::Instance().Action(ID_SCRIPT_RUN)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(grid->GetFormulaState(), kFormulaScriptError);
    ASSERT_EQ(Shown(grid, 1, 1), "#");

    h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
    h.RunIdle();
    FrameOf(script)->close();
    h.RunIdle();
    QApplication::processEvents();
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
    EXPECT_EQ(Shown(grid, 1, 1), "Track 2");
}

} // namespace

// File > Save of a grid with a peer script saves the script beside it, but the recent-file list
// gets the grid the user saved on top, never the hidden script.
TEST_F(FormulaPeerWindows, TheRecentFilesNameTheSavedGridNotItsHiddenScript) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->SendSetCell(QRb("Overture"), 0, 0));
    QAction* save = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_SAVE_DOCUMENT);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(grid->IsModified());
    const CRecentFileList& recent = *h.app->m_pRecentFileList;
    ASSERT_GT(recent.GetCount(), 0);
    auto same = [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).lexically_normal() ==
               std::filesystem::path(b).lexically_normal();
    };
    EXPECT_TRUE(same(recent[0], gridPath)) << recent[0];
    for (int i = 0; i < recent.GetCount(); ++i)
        EXPECT_FALSE(same(recent[i], scriptPath)) << i;
}

// Closing every window asks about each changed grid in one form: a saved grid by its file's
// name, an untitled one (even with no script sharing its title) by its name with its type.
TEST_F(FormulaPeerWindows, TheSaveQuestionsNameEveryGridInOneForm) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* saved = OpenTrackGrid();
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->SetCellValue(QRb(std::string("Overture")), 0, 0, true, false));
    auto* untitled = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(untitled, nullptr);
    untitled->SetModifiedFlag(true);
    ASSERT_EQ(untitled->GetFormulaDocument(false), nullptr) << "no script shares its title";
    const std::string title = untitled->GetTitle();
    h.boxes.clear();
    h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
    CCommandTable::Instance().Action(ID_CLOSE_ALL)->trigger(); // Window > Close All
    h.RunIdle();
    QApplication::processEvents();
    std::vector<std::string> asked = h.boxes;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"Save changes to " + title + ".QVG?",
                                               "Save changes to Track.qvg?"}));
}

// While the box of a formula's run-time error is open, the grid on screen keeps its cells: a
// paint under the box shows the picture the grid had, not a grid of empty cells.
TEST_F(FormulaPeerWindows, TheGridKeepsItsCellsWhileAFormulasErrorBoxIsOpen) {
    SaveTrackGrid("\tFormulaColE = 1 / (nRow - nRow)");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    h.app->ActivateDocument(grid, true);
    QApplication::processEvents();
    QWidget* area = nullptr; // the grid area of the grid's window
    for (QWidget* w : FrameOf(grid)->findChildren<QWidget*>())
        if (w->inherits("CqVanduGrid")) area = w;
    ASSERT_NE(area, nullptr);
    const QImage before = area->grab().toImage();
    std::vector<QImage> underBoxes;
    h.answer = [&](const fw::MessageBoxRequest& r) {
        underBoxes.push_back(area->grab().toImage()); // the grid as painted under the box
        return fw::MessageBoxDefaultAnswer(r.type);
    };
    Choose(grid, "F&ormula", formulacmd::Enable);
    for (int i = 0; i < 5 && underBoxes.empty(); ++i) {
        area->update(); // painting asks for the results, computed once the paint is over
        QApplication::processEvents();
        h.RunIdle();
    }
    h.answer = nullptr;
    ASSERT_FALSE(underBoxes.empty()) << "the error is shown in a box";
    // The Name column's cells, which no formula computes, are drawn as they were.
    const QRect names(0, 0, 60, 3 * 20);
    for (const QImage& under : underBoxes)
        EXPECT_TRUE(under.copy(names) == before.copy(names)) << "cells drawn empty under the box";
}

// Data > Copy of a grid whose column E is computed: while the grid's formulas run, the copy
// holds their results (with no script to compute them), whether all columns or only some are
// copied; made before they started, the copy gets a script of its own that computes them once
// the copy's script is activated.
TEST_F(FormulaPeerWindows, ACopyOfAGridWithFormulasShowsTheirResults) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow");
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    QApplication::processEvents(); // the grid's script is opened, hidden
    ASSERT_NE(grid->GetFormulaState(), kFormulasActive);
    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const auto kept = dialogs.copy;
    struct Case {
        const char* name;
        std::vector<std::string> labels;
        bool sourceRunning;
        int formulaType; // of the copy's E cells
    };
    for (const Case& c : {Case{"EarlyCopy", {}, false, 2}, Case{"AllCopy", {}, true, 0},
                          Case{"SomeCopy", {"E"}, true, 0}}) {
        SCOPED_TRACE(c.name);
        if (c.sourceRunning && grid->GetFormulaState() != kFormulasActive) {
            Choose(grid, "F&ormula", formulacmd::Enable);
            ASSERT_EQ(Shown(grid, 1, 0), "Track 1");
        }
        dialogs.copy = [&c](const QRbl&, std::string* name, std::vector<std::string>* labels) {
            *name = c.name;
            *labels = c.labels;
            return true;
        };
        h.app->ActivateDocument(grid, true);
        Choose(grid, "&Data", tablecmd::Copy);
        auto* copy = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, grid);
        const int e = copy->GridColFromLabel("E");
        ASSERT_GE(e, 0);
        Choose(copy, "S&cript", formulacmd::Activate);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(Shown(copy, e, row), "Track " + std::to_string(row + 1)) << row;
        EXPECT_EQ(copy->GetFormulaType(nullptr, false), c.formulaType);
    }
    dialogs.copy = kept;
    auto* results = h.Frame()->GetHistoryBar()->ResultsPage();
    for (int i = 0; i < results->GetLineCount(); ++i)
        EXPECT_FALSE(results->GetLineText(i).contains("Error while evaluating"))
            << results->GetLineText(i).toStdString();
}

// A line typed fast in the Script Edit dialog, keys on the X server's keyboard that all wait
// before the program reads the first: the tip that opens at "(" takes no key, and each Enter
// after ")" breaks the line. The X11 platform delivers the keys: the test runs itself again
// against an X server of its own.
TEST_F(FormulaPeerWindows, AFastEnterAfterAParenthesisBreaksTheLineInTheScriptEditDialog) {
    if (!x11test::OnX11()) {
        if (!x11test::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
        const x11test::Run run = x11test::RerunOnX11(
            "FormulaPeerWindows.AFastEnterAfterAParenthesisBreaksTheLineInTheScriptEditDialog");
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return;
    }
    x11test::XKeyboard keys;
    ASSERT_TRUE(keys.ok()) << "no XTEST keyboard";
    auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
    ASSERT_NE(grid, nullptr);
    gridtest::FillTypedGrid(*grid);
    h.app->ActivateDocument(grid, true);
    h.Frame()->activateWindow();
    h.RunIdle();
    grid->GotoCell(0, 0, false, false);
    QAction* cellFormula = GridMenuItem(grid, "F&ormula", formulacmd::Cell);
    ASSERT_TRUE(cellFormula && cellFormula->isEnabled());
    std::string typed, trace, tips;
    QTimer::singleShot(0, [&] {
        CqVanduScriptEditDlg* dlg = nullptr;
        if (!x11test::PumpUntil([&] {
                dlg = qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget());
                return dlg && QApplication::activeWindow() == dlg;
            })) {
            trace = "no active Script Edit dialog";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        x11test::PumpFor(200);
        CJxEditCtrlEx& editor = *dlg->EditCtrl();
        // The caret at the end of the function's last line, as a click there puts it.
        const std::string shown = editor.GetText();
        const int end = int(shown.rfind("\r\nEnd Function"));
        editor.SetSel(end, end);
        keys.Tap(x11test::XKeyboard::kReturn);
        // Each line up to its "(", a pause in which the tip opens, then the rest and Enter at
        // once.
        for (const auto& [head, tail] :
             {std::pair{"x = Foo(", "1)"}, {"y = Grid.Cell(", "1, 2)"}, {"z = Abs(", "3)"}}) {
            keys.Type(head);
            x11test::PumpFor(400);
            tips += editor.IsTipVisible() ? "tip " : "none ";
            keys.Type(tail);
            keys.Tap(x11test::XKeyboard::kReturn);
        }
        keys.Type("w");
        x11test::PumpFor(1500);
        typed = editor.GetText();
        trace = QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("no focus");
        dlg->reject();
    });
    cellFormula->trigger();
    for (const std::string& box : h.boxes)
        trace += "\n" + box;
    const std::string lines =
        "x = Foo(1)\r\n\ty = Grid.Cell(1, 2)\r\n\tz = Abs(3)\r\n\tw\r\nEnd Function";
    EXPECT_TRUE(typed.size() > lines.size() && typed.ends_with(lines)) << typed << "\n"
                                                                       << trace << " " << tips;
    EXPECT_EQ(tips, "none tip tip ") << "the tips of Cell and Abs were open when the keys came";
}

// A hidden formula column is never computed, so while the grid's formulas run a copy cannot take
// its results: the copy keeps the column's formula and gets a script of its own, and once shown
// and activated there the column computes as in the grid.
TEST_F(FormulaPeerWindows, ACopyKeepsTheFormulaOfAHiddenColumnWithAScriptToComputeIt) {
    SaveTrackGrid("\tFormulaColE = \"Track \" & nRow", true);
    CqVanduGridDoc* grid = OpenTrackGrid();
    ASSERT_NE(grid, nullptr);
    QApplication::processEvents();
    Choose(grid, "F&ormula", formulacmd::Enable);
    ASSERT_EQ(grid->GetFormulaState(), kFormulasActive);
    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const auto kept = dialogs.copy;
    dialogs.copy = [](const QRbl&, std::string* name, std::vector<std::string>* labels) {
        *name = "HiddenCopy";
        labels->clear();
        return true;
    };
    h.app->ActivateDocument(grid, true);
    Choose(grid, "&Data", tablecmd::Copy);
    dialogs.copy = kept;
    auto* copy = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, grid);
    EXPECT_NE(copy->GetFormulaDocument(false), nullptr);
    QRbl columns = copy->m_rblColumns;
    const int at = copy->ListPosFromLabel("E");
    ASSERT_GE(at, 0);
    QRb e = columns.getat(at);
    e.set(QRb(short(0)), colcode::Hidden);
    columns.setat(at, e);
    copy->ApplyColumnChanges(columns);
    const int shown = copy->GridColFromLabel("E");
    ASSERT_GE(shown, 0);
    Choose(copy, "S&cript", formulacmd::Activate);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Shown(copy, shown, row), "Track " + std::to_string(row + 1)) << row;
}

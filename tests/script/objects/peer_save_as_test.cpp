// Save As of a grid with a peer script, to a name whose ".qvb" beside it holds a file already,
// made where the user is not asked or answers through a replay: from kelvo-script against a
// program of its own (no one can answer there, and the file is kept), and by the recorded Save As
// statement run again from the command window's history (the user answers No). The file stays
// as it was, and the Results page says that the grid's formulas are off and why.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/grid/grid_fixture.h"
#include "tests/script/objects/script_process.h"

#include "app/CqVanduHistoryBar.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_formula.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/file_dialog.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/CJxEditWidget.h"
#include "script/host/CJxModuleArray.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace gridtest;

constexpr const char* kKeptText = "Notes of the tour, no script.\n";

class PeerSaveAs : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
        h.app->m_bAutoRunGridScript = false;
        ASSERT_TRUE(outside.isValid());
        // The documents folder of the outside program's user: its grids' scripts are trusted.
        UseFolder(outside.path().toStdString() + "/Documents");
    }
    void UseFolder(const std::string& trusted) {
        folder = trusted;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        gridPath = folder + "/Track.qvg";
        scriptPath = folder + "/Track.qvb";
    }
    void TearDown() override { Script("App.Quit True\n", {"--no-start"}); }

    // Track: one column E computed by FormulaColE, saved with its script beside it, closed.
    void SaveTrackGrid() {
        auto* grid = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(grid, nullptr);
        grid->m_rblColumns.empty();
        grid->m_rblRows.empty();
        QRb e = Column("E", 0);
        e.append(colcode::FormulaType, 2);
        e.append(colcode::Formula, "FormulaColE");
        grid->m_rblColumns.append(e);
        grid->m_rblRows.append(Void());
        grid->NormaliseDimensions(false);
        grid->RefreshGrid(true, true, true, false);
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
        ASSERT_NE(script, nullptr);
        ASSERT_NE(script->GetView(), nullptr);
        script->GetView()->SetProcedureText(kGeneralObject, "FormulaColE",
                                            "\tFormulaColE = \"Track \" & nRow", nullptr, 0, false);
        ASSERT_TRUE(grid->DoSave(gridPath));
        ASSERT_TRUE(std::filesystem::exists(scriptPath));
        h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
        CloseAll();
        h.answer = nullptr;
    }
    void CloseAll() {
        CCommandTable::Instance().Action(ID_CLOSE_ALL)->trigger();
        h.RunIdle();
        QApplication::processEvents();
        ASSERT_TRUE(mgr->GetDocuments().empty());
    }
    // A file that is not a script, at the path given.
    static void WriteNotes(const std::string& path) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kKeptText;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> ResultsFrom(int first) const {
        const auto* page = h.Frame()->GetHistoryBar()->ResultsPage();
        std::vector<std::string> lines;
        for (int i = first; i < page->GetLineCount(); ++i)
            lines.push_back(page->GetLineText(i).toStdString());
        return lines;
    }
    int ResultsCount() const { return h.Frame()->GetHistoryBar()->ResultsPage()->GetLineCount(); }

    // kelvo-script with a user folder and a program of its own (not the one of this process).
    ScriptOutcome Script(const std::string& text, QStringList options = {}) {
        const std::string home = outside.path().toStdString();
        const QProcessEnvironment env = UserEnvironment(home, KELVO_PROGRAM_PATH);
        const std::string file = home + "/script" + std::to_string(++scripts) + ".vbs";
        return RunKelvoScript(env, file, text, options, {}, 60000);
    }

    QTemporaryDir outside;
    std::string folder, gridPath, scriptPath;
    int scripts = 0;
};

// The script opens the grid and its script (which binds them) and saves the grid as Notes.qvg
// beside a Notes.qvb that is no script: no one can answer whether to overwrite it, so it stays.
TEST_F(PeerSaveAs, FromKelvoScriptTheFileBesideTheNewNameIsKept) {
    SaveTrackGrid();
    const std::string notes = folder + "/Notes.qvb";
    WriteNotes(notes);
    const ScriptOutcome o = Script("Set g = App.Documents.Open(\"" + gridPath +
                                   "\")\n"
                                   "App.Documents.Open \"" +
                                   scriptPath +
                                   "\"\n"
                                   "g.Activate\n"
                                   "App.ActiveDocument.SaveAs \"" +
                                   folder +
                                   "/Notes.qvg\"\n"
                                   "WScript.Echo \"saved\"\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "saved\n") << o.err;
    EXPECT_EQ(Slurp(notes), kKeptText);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Notes.qvg"));
    EXPECT_NE(o.err.find("The formulas of Notes.qvg are off: " + notes +
                         " was kept, not overwritten with the grid's script."),
              std::string::npos)
        << o.err;
}

// File > Save As in the window records the statement; run again later (Ctrl+Enter on its line in
// the command window) where the new name's ".qvb" now holds another file, it asks, and No keeps
// the file and says so.
TEST_F(PeerSaveAs, TheRecordedStatementRunAgainAsksAndNoKeepsTheFile) {
    UseFolder(desktop::DocumentsFolder()); // this program's: trusted, its script bound at open
    SaveTrackGrid();
    auto* grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(gridPath));
    ASSERT_NE(grid, nullptr);
    h.RunIdle();
    QApplication::processEvents();
    ASSERT_NE(grid->GetFormulaDocument(false), nullptr) << "bound once the open is over";
    const std::string songGrid = folder + "/Song.qvg";
    const std::string song = folder + "/Song.qvb";
    {
        fw::ScopedFileDialogHook saveAs([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer answer;
            answer.ok = true;
            answer.name = songGrid;
            return answer;
        });
        QAction* item = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_SAVE_AS_DOCUMENT);
        ASSERT_NE(item, nullptr);
        item->trigger();
        h.RunIdle();
    }
    ASSERT_TRUE(std::filesystem::exists(song)) << "the script went with the grid";
    CqVanduCommandCtrlEx* window = h.Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    const std::string statement = "App.ActiveDocument.SaveAs \"" + songGrid + "\"";
    const std::string text = window->GetText();
    const std::size_t at = text.find(statement);
    ASSERT_NE(at, std::string::npos) << text;

    CloseAll();
    WriteNotes(song);
    grid = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(gridPath));
    ASSERT_NE(grid, nullptr);
    h.RunIdle();
    QApplication::processEvents();
    ASSERT_NE(grid->GetFormulaDocument(false), nullptr);
    h.boxes.clear();
    h.answer = [](const fw::MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNO ? IDNO : fw::MessageBoxDefaultAnswer(r.type);
    };
    const int first = ResultsCount();
    const int end = int(at + statement.size());
    window->SetSel(end, end);
    input::Press(&h.Frame()->GetHistoryBar()->CommandPage()->View(), Qt::Key_Return,
                 Qt::ControlModifier);
    h.RunIdle();
    EXPECT_EQ(grid->GetPathName(), songGrid);
    EXPECT_EQ(h.boxes, std::vector<std::string>{"Overwrite existing formula file (" + song + ")?"});
    EXPECT_EQ(Slurp(song), kKeptText);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
    EXPECT_EQ(ResultsFrom(first),
              std::vector<std::string>{"The formulas of Song.qvg are off: " + song +
                                       " was kept, not overwritten with the grid's script."});
}

} // namespace

// A session recorded through the program's windows replays from outside. In the program
// (offscreen, the real OLE DB plug-in) a user opens a SQLite table with File > Open Data, types
// into its cells, sorts and filters it from the Data menu, takes the filter and one edit back
// with Ctrl+Z (and one of them again with Ctrl+Y) and writes with Data > Write Data. The command
// window's lines, saved as they stand into a .vbs, run with kelvo-script against a program of
// their own on a fresh copy of the database: the table ends as the session left it.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"
#include "tests/script/objects/script_process.h"

#include "app/CqVanduHistoryBar.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/CqVanduGridColumnListCtrl.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "grid/grid_table_ops.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/toolbox/history_ctrl.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/command/CqVanduScriptEditDlg.h"
#include "script/editor/CJxEditWidget.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using Rows = std::vector<std::string>;

class RecordedSession : public testing::Test {
protected:
    void SetUp() override {
        h = StartedWithBuiltAgents();
        ASSERT_NE(h, nullptr);
        h->Frame()->show();
        h->Frame()->activateWindow();
        db = dir.path().toStdString() + "/music store.db";
        Sql("CREATE TABLE \"Music Genre\" (GenreId INTEGER PRIMARY KEY, Name TEXT, Rank REAL);"
            "INSERT INTO \"Music Genre\" VALUES (1, 'Rock', 0.1 + 0.2), (2, 'Jazz', 2.5),"
            "(3, 'Metal', 3), (4, 'Blues', 4.25), (5, 'Latin', 5);");
        pristine = Bytes();
    }
    void TearDown() override {
        Script("App.Quit True\n", {"--no-start"});
        if (h) h->Exit();
        h.reset();
    }

    void Sql(const std::string& statements) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    std::string Bytes() const {
        std::ifstream in(db, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The rows as "id|name|rank", the rank in the shortest text that reads back exactly.
    Rows Table() const {
        Rows rows;
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT GenreId, Name, Rank FROM \"Music Genre\" ORDER BY GenreId", -1,
                           &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            char rank[64];
            const auto end =
                std::to_chars(rank, rank + sizeof rank, sqlite3_column_double(st, 2)).ptr;
            rows.push_back(std::to_string(sqlite3_column_int(st, 0)) + "|" +
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + "|" +
                           std::string(rank, end));
        }
        sqlite3_finalize(st);
        sqlite3_close(handle);
        return rows;
    }

    using Outcome = ScriptOutcome;
    // kelvo-script, with a user folder and a program of its own (not the one of this process).
    Outcome Script(const std::string& text, QStringList options = {}) {
        const std::string home = outside.path().toStdString();
        const QProcessEnvironment env = UserEnvironment(home, KELVO_PROGRAM_PATH);
        const std::string file = home + "/session" + std::to_string(++scripts) + ".vbs";
        return RunKelvoScript(env, file, text, options, {}, 60000);
    }

    // kelvo-script against this program: its event loop answers the script's calls while the
    // script runs (a run that outlasts a minute is ended and says "timed out").
    Outcome ScriptHere(const std::string& text) {
        const std::string file =
            dir.path().toStdString() + "/here" + std::to_string(++scripts) + ".vbs";
        std::ofstream(file, std::ios::binary) << text;
        QProcess p;
        p.start(KELVO_SCRIPT, {"--no-start", QString::fromStdString(file)});
        Outcome o;
        for (int waited = 0; p.state() != QProcess::NotRunning; waited += 10) {
            if (waited > 60000) {
                p.kill();
                p.waitForFinished();
                o.err = "timed out";
                return o;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(10);
        }
        o.code = p.exitCode();
        o.out = p.readAllStandardOutput().toStdString();
        o.err = p.readAllStandardError().toStdString();
        return o;
    }

    CqVanduGridDoc* OpenData() {
        ChooseOpenData(db); // File > Open Data
        h->RunIdle();
        return dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    }
    // The grid window's grid area.
    QWidget* GridArea(CqVanduGridDoc& grid) {
        return grid.GetFirstView() ? grid.GetFirstView()->findChild<CUGGrid*>() : nullptr;
    }
    // Types the text into a cell as the user does: the first key opens the editor, Enter ends it.
    void TypeInto(CqVanduGridDoc& grid, int column, int row, const QString& text) {
        grid.GotoCell(column, row, false, false);
        QWidget* area = GridArea(grid);
        ASSERT_NE(area, nullptr);
        input::Press(area, Qt::Key_A, Qt::NoModifier, text.left(1));
        ASSERT_TRUE(grid.IsGridEditing());
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        for (QChar c : text.mid(1)) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(editor, &enter);
        QCoreApplication::processEvents();
        if (grid.IsGridEditing()) { // Enter went on to edit the next cell: Esc leaves it
            if (QWidget* next = QApplication::focusWidget()) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(next, &esc);
            }
            QCoreApplication::processEvents();
        }
        h->RunIdle();
    }
    void Press(CqVanduGridDoc& grid, int key) {
        QWidget* area = GridArea(grid);
        ASSERT_NE(area, nullptr);
        input::Press(area, key, Qt::ControlModifier);
        h->RunIdle();
    }
    // The item of the grid window's Data menu, chosen.
    void Choose(CqVanduGridDoc& grid, unsigned id) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(grid.GetFirstView()->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        QAction* item = input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                                        {"&Data"}, id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QCoreApplication::processEvents();
        h->RunIdle();
    }

    // The History bar's command page saved with Save As... of the menu its Menu key opens (the
    // file named in its file dialog): the file's text, empty when the menu did not offer it.
    std::string SavedHistory() {
        const std::string path =
            outside.path().toStdString() + "/history" + std::to_string(++scripts) + ".vbs";
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer answer;
            answer.ok = true;
            answer.name = path;
            return answer;
        });
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            chooser.stop();
            for (QAction* a : popup->actions())
                if (a->text().remove('&') == "Save As...") popup->setActiveAction(a);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(popup, &enter);
        });
        chooser.start(10);
        input::Press(&h->Frame()->GetHistoryBar()->CommandPage()->View(), Qt::Key_Menu);
        QCoreApplication::processEvents();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    RegisteredDocumentTypes type{kGridType};
    QTemporaryDir dir, outside;
    std::string db, pristine;
    std::unique_ptr<AppHarness> h;
    int scripts = 0;
};

} // namespace

TEST_F(RecordedSession, SavedFromTheCommandWindowItRunsFromOutsideAndGivesTheSameTable) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 5);
    const int name = grid->GridColFromLabel("Name");
    ASSERT_GE(name, 0);

    CqVanduTableDialogs& dialogs = CqVanduTableDialogs::Instance();
    const CqVanduTableDialogs kept = dialogs;
    // The dialogs answered with their options for the whole grid (others' tests may have left
    // other ones remembered).
    dialogs.sort = [](CqVanduSortDlgModel& m) {
        m.m_opt = CqVanduTableOptions();
        return true;
    };
    dialogs.filter = [](CqVanduCollateDlgModel& m) {
        m.m_opt = CqVanduTableOptions();
        m.m_opt.sFilter = "Jazz";
        return true;
    };

    TypeInto(*grid, name, 1, "Smooth Jazz");
    grid->GotoCell(name, 0, false, false);
    Choose(*grid, tablecmd::Sort);
    Choose(*grid, tablecmd::Filter);
    ASSERT_EQ(grid->GetRowCount(), 0) << "no cell is Jazz any more";
    Press(*grid, Qt::Key_Z); // the filter is taken back
    ASSERT_EQ(grid->GetRowCount(), 5);
    // Sorted by name: Blues, Latin, Metal, Rock, Smooth Jazz.
    EXPECT_EQ(grid->GetCellValue(name, 3, true), QRb(std::string("Rock")));
    EXPECT_EQ(static_cast<std::string>(grid->GetCellValue(grid->GridColFromLabel("Rank"), 3, true)),
              "0.3");
    TypeInto(*grid, name, 2, "Bossa");
    TypeInto(*grid, name, 0, "Grunge");
    Press(*grid, Qt::Key_Z); // Grunge goes
    Press(*grid, Qt::Key_Z); // and Bossa
    Press(*grid, Qt::Key_Y); // Bossa again
    dialogs = kept;
    Choose(*grid, gridcmd::WriteData);
    const Rows written = Table();
    // The edits are written; the rank no one touched keeps every digit it had, though the grid
    // shows it as 0.3.
    EXPECT_EQ(written, (Rows{"1|Rock|0.30000000000000004", "2|Smooth Jazz|2.5", "3|Bossa|3",
                             "4|Blues|4.25", "5|Latin|5"}));

    const std::string recorded = window->GetText();
    EXPECT_NE(recorded.find("Grid.Sort "), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("Grid.Filter"), std::string::npos) << "the filter was taken back\n"
                                                               << recorded;
    EXPECT_EQ(recorded.find("Grunge"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("Bossa"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("Grid.DataWrite"), std::string::npos) << recorded;

    // A fresh copy of the database, and the session from outside as the window holds it.
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    ASSERT_NE(Table(), written);
    const Outcome o = Script(recorded);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << recorded;
    EXPECT_EQ(Table(), written) << o.err << "\n" << recorded;
}

// Save As... from the command window's context menu (opened with the Menu key, the name given in
// its file dialog): the lines that ran or were recorded go into the .vbs one a line, as they
// stand, without the statement still waiting at the prompt; kelvo-script runs the file against a
// program of its own on a fresh copy of the database, and the table ends as the session left it.
TEST_F(RecordedSession, SaveAsOfTheCommandWindowWritesAScriptKelvoScriptRunsAsItStands) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    ASSERT_GE(name, 0);
    TypeInto(*grid, name, 1, "Smooth Jazz");
    Choose(*grid, gridcmd::WriteData);
    const Rows written = Table();
    ASSERT_EQ(written[1], "2|Smooth Jazz|2.5");
    // Typed at the prompt, not run: no part of the script (it would fail it).
    QWidget* view = &h->Frame()->GetHistoryBar()->CommandPage()->View();
    for (char c : std::string("x = 1 / 0"))
        input::Press(view, QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c)));
    ASSERT_EQ(window->PromptText(), "x = 1 / 0");

    // Save As... chosen from the menu the Menu key opens, `path` given in its file dialog; false
    // when the menu did not offer it.
    std::vector<fw::FileDialogRequest> asked;
    auto saveAs = [&](const std::string& path) {
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest& request) {
            asked.push_back(request);
            fw::FileDialogAnswer answer;
            answer.ok = true;
            answer.name = path;
            return answer;
        });
        bool offered = false;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            chooser.stop();
            for (QAction* a : popup->actions())
                if (a->text().remove('&') == "Save As...") {
                    offered = a->isEnabled();
                    popup->setActiveAction(a);
                }
            if (!offered) {
                popup->close();
                return;
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(popup, &enter);
        });
        chooser.start(10);
        input::Press(view, Qt::Key_Menu);
        QCoreApplication::processEvents();
        return offered;
    };
    // A folder that is not there: said, and nothing is lost.
    const std::string nowhere = outside.path().toStdString() + "/missing/session.vbs";
    CqVanduHistoryCtrl* results = h->Frame()->GetHistoryBar()->ResultsPage();
    ASSERT_TRUE(saveAs(nowhere)) << "the command window's menu offers Save As...";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(results->GetLineText(results->GetLineCount() - 1)
                  .toStdString()
                  .rfind("Could not save the commands as " + nowhere + ": ", 0),
              0u)
        << results->GetLineText(results->GetLineCount() - 1).toStdString();
    EXPECT_EQ(window->PromptText(), "x = 1 / 0");

    const std::string file = outside.path().toStdString() + "/saved session.vbs";
    ASSERT_TRUE(saveAs(file));
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The window's lines above the prompt, each ended by a line feed.
    std::string history = window->GetText();
    history = history.substr(0, history.rfind("x = 1 / 0"));
    std::string expected;
    for (char c : history)
        if (c != '\r') expected += c;
    EXPECT_EQ(saved, expected);
    EXPECT_NE(saved.find("Grid.DataWrite\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find('\t'), std::string::npos) << saved;
    EXPECT_EQ(window->PromptText(), "x = 1 / 0") << "the statement typed stays at the prompt";

    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    ASSERT_NE(Table(), written);
    const std::string home = outside.path().toStdString();
    ::mkdir((home + "/run").c_str(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home + "/run"));
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVO_PROGRAM", KELVO_PROGRAM_PATH);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(KELVO_SCRIPT, {QString::fromStdString(file)});
    ASSERT_TRUE(run.waitForFinished(60000));
    const std::string err = run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << err << "\n" << saved;
    EXPECT_EQ(Table(), written) << err << "\n" << saved;
}

// A recorded line without arguments typed key by key at the prompt: the member list that opened
// at the dot offers the word typed in full, so the first Return closes it and runs the line. Its
// Write Data reaches the database.
TEST_F(RecordedSession, AWordTypedInFullRunsAtTheFirstReturnThoughTheListIsOpen) {
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    ASSERT_GE(name, 0);
    TypeInto(*grid, name, 1, "Samba");
    ASSERT_EQ(Table()[1], "2|Jazz|2.5") << "nothing is written yet";

    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    QWidget& view = h->Frame()->GetHistoryBar()->CommandPage()->View();
    const int prompt = window->PromptLine();
    for (QChar c : QStringLiteral("Grid.DataWrite"))
        input::Press(&view, c.isLetter() ? c.toUpper().unicode() : int(Qt::Key_Period),
                     Qt::NoModifier, QString(c));
    ASSERT_TRUE(window->IsListVisible()) << "the dot opened the Grid's members";
    ASSERT_EQ(window->ListItems()[std::size_t(window->ListSelection())].name, "DataWrite");
    input::Press(&view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    h->RunIdle();
    EXPECT_FALSE(window->IsListVisible());
    EXPECT_EQ(window->PromptLine(), prompt + 1) << window->GetText();
    EXPECT_EQ(Table()[1], "2|Samba|2.5") << window->GetText();
}

// A script from outside opens grids and closes them, one through the Documents collection and
// one through its own Close, whose window goes after the call has returned: the window's command
// page records none of it, nor the user's close of a grid such a script left open, while a close
// of a grid the user opened is recorded.
TEST_F(RecordedSession, ClosesAScriptFromOutsideMakesAreNotRecorded) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    const std::string before = window->GetText();
    const Outcome o = ScriptHere("Set a = App.Documents.Use(\"" + db +
                                 "\")\n"
                                 "Set b = App.Documents.Use(\"" +
                                 db +
                                 "\")\n"
                                 "App.Documents.Close a.Name\n"
                                 "b.Close\n"
                                 "WScript.Echo App.Documents.Count\n");
    ASSERT_EQ(o.code, 0) << o.err;
    for (int pass = 0; pass < 5; ++pass) { // the posted close of b
        QCoreApplication::processEvents();
        h->RunIdle();
    }
    EXPECT_EQ(h->app->GetDocumentByIndex(0), nullptr) << "both grids closed";
    EXPECT_EQ(window->GetText(), before);

    // A grid a script from outside opened and left as a tab: the user's close records nothing.
    ASSERT_EQ(ScriptHere("Set a = App.Documents.Use(\"" + db + "\")\n").code, 0);
    auto* left = dynamic_cast<CqVanduGridDoc*>(h->app->GetDocumentByIndex(0));
    ASSERT_NE(left, nullptr);
    left->GetFirstView()->GetParentFrame()->GetFrameWidget()->close();
    QCoreApplication::processEvents();
    h->RunIdle();
    EXPECT_EQ(h->app->GetDocumentByIndex(0), nullptr);
    EXPECT_EQ(window->GetText(), before);

    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const std::string name = grid->GetDocName();
    grid->GetFirstView()->GetParentFrame()->GetFrameWidget()->close(); // the window's close box
    QCoreApplication::processEvents();
    h->RunIdle();
    EXPECT_NE(window->GetText().find("App.Documents.Close \"" + name + "\""), std::string::npos)
        << window->GetText();
}

namespace {

// Every table of the database, table by table: its name, then its rows in rowid order, each
// column's value as text (NULL as "NULL").
Rows Dump(const std::string& db) {
    Rows out;
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& table : tables) {
        out.push_back("[" + table + "]");
        sqlite3_prepare_v2(handle, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1,
                           &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row += (c ? "|" : "") + std::string(text ? text : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return out;
}

// Answers the next Choose Table with the table of that name, as the user picks it and presses OK.
void ChooseTableNext(const QString& table) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, table] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
        if (!list || !dialog->isVisible()) {
            QTimer::singleShot(5, *poll);
            return;
        }
        const auto found = list->findItems(table, Qt::MatchExactly);
        if (!found.isEmpty()) list->setCurrentItem(found.front());
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

class TwoGridSession : public RecordedSession {
protected:
    void SetUp() override {
        RecordedSession::SetUp();
        Sql("CREATE TABLE country (Code TEXT PRIMARY KEY, Name TEXT, Population INTEGER);"
            "INSERT INTO country VALUES ('NLD', 'Netherlands', 15864000), ('BEL', 'Belgium',"
            " 10239000);"
            "CREATE TABLE city (ID INTEGER PRIMARY KEY, Name TEXT, CountryCode TEXT, Population"
            " INTEGER);"
            "INSERT INTO city VALUES (5, 'Amsterdam', 'NLD', 731200), (6, 'Rotterdam', 'NLD',"
            " 593321), (179, 'Antwerpen', 'BEL', 446525);");
        pristine = Bytes();
    }
    CqVanduGridDoc* OpenTable(const QString& table) {
        ChooseTableNext(table);
        CqVanduGridDoc* grid = OpenData();
        return grid && grid->GetTitle() == table.toStdString() ? grid : nullptr;
    }
    // Types into the cell of the column of that label.
    void Type(CqVanduGridDoc& grid, const char* label, int row, const QString& text) {
        const int column = grid.GridColFromLabel(label);
        ASSERT_GE(column, 0) << label;
        TypeInto(grid, column, row, text);
    }
    // A click on the tab of the grid's window.
    void ClickTab(CqVanduGridDoc& grid) {
        h->Frame()->TabClient().UpdateTabs();
        QTabBar* tabs = h->Frame()->TabClient().GetTabBar();
        ASSERT_NE(tabs, nullptr);
        int index = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).startsWith(QString::fromStdString(grid.GetTitle()))) index = i;
        ASSERT_GE(index, 0) << grid.GetTitle();
        const QPoint at = tabs->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &release);
        QCoreApplication::processEvents();
        h->RunIdle();
    }
    // The grid's item of the Window menu, chosen.
    void ChooseWindow(CqVanduGridDoc& grid) {
        h->RunIdle();
        h->Frame()->OnMDIRefreshMenu();
        QAction* item = nullptr;
        for (QAction* a : h->Frame()->GetWindowMenu()->actions())
            if (a->text().remove('&').contains(" " + QString::fromStdString(grid.GetTitle())))
                item = a;
        ASSERT_NE(item, nullptr) << grid.GetTitle();
        item->trigger();
        QCoreApplication::processEvents();
        h->RunIdle();
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

} // namespace

// Two grids of one database, each written, and the user going back and forth between their
// windows by tab and by the Window menu: the record makes each grid active again where the user
// did, once per switch, so the replay on a fresh copy edits the grid the user edited and leaves
// every table as the session did.
TEST_F(TwoGridSession, SwitchesBetweenGridWindowsReplayOnAFreshCopy) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    CqVanduGridDoc* country = OpenTable("country");
    ASSERT_NE(country, nullptr);
    Type(*country, "Name", 0, "Nederland");
    Choose(*country, gridcmd::WriteData);
    CqVanduGridDoc* city = OpenTable("city");
    ASSERT_NE(city, nullptr);
    Type(*city, "Name", 1, "Rotterdam-Zuid");
    Choose(*city, gridcmd::WriteData);

    ClickTab(*country);
    ASSERT_EQ(h->app->GetActiveDocument(), country);
    ClickTab(*country); // the window already active: no switch
    Type(*country, "Population", 1, "11000000");
    Choose(*country, gridcmd::WriteData);
    ChooseWindow(*city);
    ASSERT_EQ(h->app->GetActiveDocument(), city);
    Type(*city, "Population", 2, "500000");
    Choose(*city, gridcmd::WriteData);
    const Rows written = Dump(db);
    ASSERT_NE(std::find(written.begin(), written.end(), "BEL|Belgium|11000000"), written.end());
    ASSERT_NE(std::find(written.begin(), written.end(), "179|Antwerpen|BEL|500000"), written.end());

    const std::string recorded = window->GetText();
    EXPECT_EQ(Count(recorded, ".Activate"), 2u) << recorded;
    EXPECT_EQ(Count(recorded, "App.Documents(\"" + country->GetDocName() + "\").Activate"), 1u)
        << recorded;
    EXPECT_EQ(Count(recorded, "App.Documents(\"" + city->GetDocName() + "\").Activate"), 1u)
        << recorded;

    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    ASSERT_NE(Dump(db), written);
    const Outcome o = Script(recorded);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << recorded;
    EXPECT_EQ(Dump(db), written) << o.err << "\n" << recorded;
}

// Two edits written, both taken back with Ctrl+Z and put back with Ctrl+Y: the edits stand before
// the write in the record again, so the replay writes them as the session did.
TEST_F(RecordedSession, EditsUndoneAndRedoneAfterTheirWriteStayBeforeIt) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    TypeInto(*grid, name, 0, "Punk");
    TypeInto(*grid, name, 1, "Swing");
    Choose(*grid, gridcmd::WriteData);
    const Rows written = Table();
    ASSERT_EQ(written[0], "1|Punk|0.30000000000000004");
    for (int key : {Qt::Key_Z, Qt::Key_Z, Qt::Key_Y, Qt::Key_Y})
        Press(*grid, key);
    ASSERT_EQ(grid->GetCellValue(name, 1, true), QRb(std::string("Swing")));
    const std::string recorded = window->GetText();
    EXPECT_LT(recorded.find("Punk"), recorded.find("Grid.DataWrite")) << recorded;
    EXPECT_LT(recorded.find("Swing"), recorded.find("Grid.DataWrite")) << recorded;
    EXPECT_LT(recorded.find("Punk"), recorded.find("Swing")) << recorded;

    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    const Outcome o = Script(recorded);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << recorded;
    EXPECT_EQ(Table(), written) << o.err << "\n" << recorded;
}

// An edit written to the table stays in the record when Ctrl+Z takes it back afterwards, and the
// undo is recorded as the edit that puts the old value back; Ctrl+Y of it records the edit once
// more. The session saved from the History page replays on a fresh copy to the table the session
// left and to the grid the session shows.
TEST_F(RecordedSession, AWrittenEditUndoneAndRedoneStaysInTheRecordAndTheUndoIsRecorded) {
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    TypeInto(*grid, name, 0, "Punk");
    TypeInto(*grid, name, 1, "Swing");
    Choose(*grid, gridcmd::WriteData);
    Press(*grid, Qt::Key_Z); // Swing goes from the grid; the table keeps it
    ASSERT_EQ(grid->GetCellValue(name, 1, true), QRb(std::string("Jazz")));
    const Rows written = Table();
    ASSERT_EQ(written[1], "2|Swing|2.5");
    const std::string shown = "WScript.Echo Grid.CellText(2, 1) & \"|\" & Grid.CellText(2, 2)\n";

    std::string saved = SavedHistory();
    EXPECT_LT(saved.find("Swing"), saved.find("Grid.DataWrite")) << saved;
    EXPECT_NE(saved.find("Jazz", saved.find("Grid.DataWrite")), std::string::npos) << saved;
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    Outcome o = Script(saved + shown);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << saved;
    EXPECT_EQ(Table(), written) << o.err << "\n" << saved;
    EXPECT_EQ(o.out, "Punk|Jazz\n") << saved;

    // Redone and written, both taken back and written, the first put back again.
    Press(*grid, Qt::Key_Y);
    Choose(*grid, gridcmd::WriteData);
    ASSERT_EQ(Table()[1], "2|Swing|2.5");
    Press(*grid, Qt::Key_Z);
    Press(*grid, Qt::Key_Z);
    Choose(*grid, gridcmd::WriteData);
    Press(*grid, Qt::Key_Y);
    ASSERT_EQ(grid->GetCellValue(name, 0, true), QRb(std::string("Punk")));
    const Rows rewritten = Table();
    ASSERT_EQ(rewritten[0], "1|Rock|0.30000000000000004");
    ASSERT_EQ(rewritten[1], "2|Jazz|2.5");
    saved = SavedHistory();
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    o = Script(saved + shown);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << saved;
    EXPECT_EQ(Table(), rewritten) << o.err << "\n" << saved;
    EXPECT_EQ(o.out, "Punk|Jazz\n") << saved;
}

// The second window of a table is named "<table>:2". Copy (its key, the Choose Columns dialog
// confirmed with Enter) makes a grid under the name the dialog proposed, colon and all, and
// records it; the recorded line replays to the same name, and a script's Copy keeps a colon too.
// The copy has no data link: Write Data from a script is refused with the reason.
TEST_F(RecordedSession, CopyKeepsTheNameWithAColonAndACopyCannotWriteData) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(OpenData(), nullptr);
    CqVanduGridDoc* second = OpenData();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetTitle(), "Music Genre:2");
    const std::string name = "Music Genre:2Copy";

    QString proposed;
    QTimer answer; // the dialog runs its own loop once the key has reached the window
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        auto* field = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("1548")) : nullptr;
        if (!field) return;
        answer.stop();
        proposed = field->text();
        input::Press(field, Qt::Key_Return);
    });
    answer.start();
    QWidget* area = GridArea(*second);
    ASSERT_NE(area, nullptr);
    input::Press(area, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    h->RunIdle();
    EXPECT_EQ(proposed.toStdString(), name);
    auto* copy = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, second);
    EXPECT_EQ(copy->GetTitle(), name);
    const std::string line = "Grid.Copy \"" + name + "\"";
    EXPECT_NE(window->GetText().find(line), std::string::npos) << window->GetText();

    // Write Data is not offered for the copy; from a script it is refused with the reason, and
    // the table is untouched.
    const Rows before = Table();
    Outcome o = ScriptHere("App.Documents(\"" + name + ".QVG\").DataWrite\n");
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find("no data link"), std::string::npos) << o.err;
    EXPECT_EQ(Table(), before);

    copy->OnCloseDocument();
    h->RunIdle();
    h->app->ActivateDocument(second, true);
    o = ScriptHere(line + "\nWScript.Echo App.ActiveDocument.Name\n"
                          "Grid.Copy \"ab:cd\"\nWScript.Echo App.ActiveDocument.Name\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, name + ".QVG\nab:cd.QVG\n");
}

// A column formula typed in Formula > Column... computes a cell that Write Data sends to the
// table. The session saved from the command window replays on a fresh copy of the database to
// the same table: the replay has no such function, and must not write the formula's mark.
class FormulaSession : public RecordedSession {
protected:
    // Formula > Column... on the current cell, the function's value typed over the "Value" the
    // dialog proposes, "Set as Column Default." checked when asked, then OK (the dialog comes
    // once the peer script is made). False when the dialog did not take the text.
    bool ColumnFormula(CqVanduGridDoc& grid, const QString& value, bool columnDefault) {
        bool typed = false;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CqVanduScriptEditDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            answer.stop();
            CJxEditCtrlEx* edit = dialog->EditCtrl();
            const std::string text = edit->GetText();
            const std::size_t at = text.find("\"Value\"");
            if (at != std::string::npos) {
                edit->SetSel(int(at), int(at + 7));
                auto* widget = dialog->findChild<CJxEditWidget*>(QStringLiteral("ScriptEditor"));
                for (QChar c : value)
                    input::Press(&widget->View(), Qt::Key_A, Qt::NoModifier, QString(c));
            }
            typed = edit->GetText().find(value.toStdString()) != std::string::npos;
            if (columnDefault && !dialog->SetDefaultBox()->isChecked())
                dialog->SetDefaultBox()->click();
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&OK")) b->click();
            if (dialog->isVisible()) dialog->reject();
        });
        answer.start();
        ChooseIn(grid, "F&ormula", formulacmd::Column);
        return typed;
    }
    void ChooseIn(CqVanduGridDoc& grid, const char* menu, unsigned id) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(grid.GetFirstView()->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        QAction* item =
            input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")), {menu}, id);
        ASSERT_NE(item, nullptr);
        item->trigger();
        QCoreApplication::processEvents();
        h->RunIdle();
    }
    // One answer of SQL as text, "" for none.
    std::string Query(const std::string& sql) const {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr);
        std::string answer;
        if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(handle);
        return answer;
    }

    RegisteredDocumentTypes scriptTypes{kScriptAndTextTypes}; // the grid's peer script
};

// A column formula typed in Formula > Column... computes a cell that Write Data sends to the
// table. The session saved from the command window replays on a fresh copy of the database to
// the same table: the replay has no such function, and must not write the formula's mark.
TEST_F(FormulaSession, AColumnFormulaWrittenToTheTableReplaysToTheSameValue) {
    CqVanduCommandCtrlEx* window = h->Frame()->GetHistoryBar()->CommandWindow();
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    grid->GotoCell(name, 1, false, false);
    ASSERT_TRUE(ColumnFormula(*grid, QStringLiteral("\"Genre \" & nRow * 10"), false));
    ASSERT_EQ(static_cast<std::string>(grid->GetCellValue(name, 1, true)), "Genre 20");
    Choose(*grid, gridcmd::WriteData);
    const Rows written = Table();
    ASSERT_EQ(written[1], "2|Genre 20|2.5");

    const std::string recorded = window->GetText();
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    const Outcome o = Script(recorded);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << recorded;
    EXPECT_EQ(Table(), written) << o.err << "\n" << recorded;
}

// The record carries the column formula's code, not the values it gave: a formula that reads
// another column of its row, typed in Formula > Column..., written with Write Data, and the
// session saved from the History page, replays on a fresh copy whose source values differ to
// what the formula computes there. An edit typed into another cell replays as typed.
TEST_F(FormulaSession, AColumnFormulasCodeReplaysAndComputesFromTheReplaysValues) {
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int name = grid->GridColFromLabel("Name");
    grid->GotoCell(name, 1, false, false);
    ASSERT_TRUE(
        ColumnFormula(*grid, QStringLiteral("\"Rank \" & Grid.Cell(\"Rank\", nRow) * 10"), false));
    ASSERT_EQ(static_cast<std::string>(grid->GetCellValue(name, 1, true)), "Rank 25");
    TypeInto(*grid, name, 3, "Delta Blues");
    Choose(*grid, gridcmd::WriteData);
    ASSERT_EQ(Table()[1], "2|Rank 25|2.5");
    ASSERT_EQ(Table()[3], "4|Delta Blues|4.25");

    const std::string saved = SavedHistory();
    ASSERT_NE(saved.find("Grid.DataWrite"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Rank 25"), std::string::npos) << "no written value\n" << saved;
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    Sql("UPDATE \"Music Genre\" SET Rank = 7 WHERE GenreId = 2");
    const Outcome o = Script(saved);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << saved;
    EXPECT_EQ(Query("SELECT Name FROM \"Music Genre\" WHERE GenreId = 2"), "Rank 70")
        << o.err << "\n"
        << saved;
    EXPECT_EQ(Query("SELECT Name FROM \"Music Genre\" WHERE GenreId = 4"), "Delta Blues");
}

// Grid > Columns... says which columns Write Data writes to the table. Data columns made there
// and given column formulas are added to the table by Write Data with the type their values
// have: numbers of one kind as that number type, a text of digits (a zip code) as text.
TEST_F(FormulaSession, ANewDataColumnIsAddedWithTheTypeOfItsFormulasValues) {
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    std::string dataNote, formulaNote;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // A tool of the dialog; the label of a new column is taken with Enter, as typed.
        auto tool = [dialog](int id) {
            if (auto* a = dialog->findChild<QAction*>(QString::number(id))) a->trigger();
            QCoreApplication::processEvents();
            if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                input::Press(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("WriteNote"));
        tool(CqVanduGridColumnListCtrl::kNewFormulaColumn);
        formulaNote = note ? note->text().toStdString() : "";
        tool(CqVanduGridColumnListCtrl::kDelete);
        for (int i = 0; i < 3; ++i)
            tool(CqVanduGridColumnListCtrl::kNewDataColumn);
        dataNote = note ? note->text().toStdString() : "";
        dialog->accept();
    });
    ChooseIn(*grid, "G&rid", gridcmd::Columns);
    EXPECT_NE(dataNote.find("Write Data writes it to the table"), std::string::npos) << dataNote;
    EXPECT_NE(formulaNote.find("does not write it to the table"), std::string::npos) << formulaNote;

    struct Case {
        const char* column;
        QString value;
        const char* stored; // typeof() of row 2's value
        const char* text;   // row 2's value as text
        bool declaredText;  // the column is declared as text
    };
    const Case cases[] = {
        {"NewData4", QStringLiteral("nRow * 10"), "integer", "20", false},
        {"NewData5", QStringLiteral("nRow / 4"), "real", "0.5", false},
        {"NewData6", QStringLiteral("Right(\"0000\" & nRow, 5)"), "text", "00002", true},
    };
    for (const Case& c : cases) {
        const int column = grid->GridColFromLabel(c.column);
        ASSERT_GE(column, 0) << c.column;
        grid->GotoCell(column, 0, false, false);
        ASSERT_TRUE(ColumnFormula(*grid, c.value, true)) << c.column;
    }
    Choose(*grid, gridcmd::WriteData);
    auto expectTable = [&](const std::string& when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(when + " " + c.column);
            const std::string column = c.column;
            EXPECT_EQ(Query("SELECT typeof(" + column + ") FROM \"Music Genre\" WHERE GenreId = 2"),
                      c.stored);
            EXPECT_EQ(Query("SELECT " + column + " FROM \"Music Genre\" WHERE GenreId = 2"),
                      c.text);
            const std::string declared = Query(
                "SELECT type FROM pragma_table_info('Music Genre') WHERE name = '" + column + "'");
            EXPECT_EQ(declared.find("CHAR") != std::string::npos, c.declaredText) << declared;
        }
    };
    expectTable("written");
    // The session from the command window, on a fresh copy: the same columns and values.
    const std::string recorded = h->Frame()->GetHistoryBar()->CommandWindow()->GetText();
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    const Outcome o = Script(recorded);
    EXPECT_EQ(o.code, 0) << o.err << "\n" << recorded;
    expectTable("replayed");
}

namespace {
// Sessions that change the grid's columns with Grid > Columns....
class ColumnSession : public FormulaSession {};
} // namespace

// A data column made in Grid > Columns..., typed into and written, then taken back with Ctrl+Z
// (the cell, then the column): the table keeps the column and its value, and the record keeps
// the lines that made them and records the column's removal, so the replay on a fresh copy
// leaves the table with the column and the grid without it, as the session did.
TEST_F(ColumnSession, AColumnWrittenThenUndoneStaysInTheTableAndLeavesTheReplayedGrid) {
    CqVanduGridDoc* grid = OpenData();
    ASSERT_NE(grid, nullptr);
    const int columns = grid->GetColCount(false);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* a = dialog->findChild<QAction*>(
                QString::number(CqVanduGridColumnListCtrl::kNewDataColumn)))
            a->trigger();
        QCoreApplication::processEvents();
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            input::Press(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        dialog->accept();
    });
    ChooseIn(*grid, "G&rid", gridcmd::Columns);
    const int added = grid->GridColFromLabel("NewData4");
    ASSERT_GE(added, 0);
    TypeInto(*grid, added, 1, "42");
    Choose(*grid, gridcmd::WriteData);
    ASSERT_EQ(Query("SELECT NewData4 FROM \"Music Genre\" WHERE GenreId = 2"), "42");
    // The whole number typed in makes the column one of whole numbers.
    EXPECT_EQ(Query("SELECT typeof(NewData4) FROM \"Music Genre\" WHERE GenreId = 2"), "integer");
    Press(*grid, Qt::Key_Z); // the 42
    Press(*grid, Qt::Key_Z); // the column
    ASSERT_LT(grid->GridColFromLabel("NewData4"), 0);
    ASSERT_EQ(grid->GetColCount(false), columns);

    const std::string saved = SavedHistory();
    std::ofstream(db, std::ios::binary | std::ios::trunc) << pristine;
    const Outcome o = Script(saved + "WScript.Echo Grid.NumCols\n");
    EXPECT_EQ(o.code, 0) << o.err << "\n" << saved;
    EXPECT_EQ(Query("SELECT NewData4 FROM \"Music Genre\" WHERE GenreId = 2"), "42")
        << o.err << "\n"
        << saved;
    EXPECT_EQ(Query("SELECT typeof(NewData4) FROM \"Music Genre\" WHERE GenreId = 2"), "integer");
    EXPECT_EQ(o.out, std::to_string(columns) + "\n") << saved;
}

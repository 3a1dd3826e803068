// Linked grids through the program with the real OLE DB plug-in, shown in their grid views
// (offscreen): the data link commands (the four reloads, Write Data, Data Link) run as commands
// from the main window with their enabling, the agent's grid control with its corner bitmap
// (screenshot), New Grid through the grid properties dialog, tables and queries opened from
// the agent's data source tree, and Open Data with Properties; the lines new grids record
// replay.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduAgentPickDlg.h"
#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"
#include "grid/grid_commands.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/vbscript/vbscript.h"
#include "script/host/command_engine.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

// The recorded lines, taken before they reach the program's own record service.
std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}
void captureLine(const char* line) {
    recorded().push_back(line ? line : "");
}

// Runs fill on the next modal dialog as soon as it shows, then presses OK or cancels it.
void onNextDialog(std::function<void(QDialog*)> fill, bool accept) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, fill = std::move(fill), accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(5, *poll);
            return;
        }
        fill(dialog);
        // OK as the user presses it, so the dialog's own OK handling runs.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (!accept)
            dialog->reject();
        else if (ok)
            ok->click();
        else
            dialog->accept();
        *poll = nullptr; // ends the cycle of the shared function
    };
    QTimer::singleShot(0, *poll);
}

// Runs recorded lines with the App item the command window's engine gets; empty when they ran,
// else the error's number and text.
std::string replay(const std::vector<std::string>& lines) {
    std::string script;
    for (const std::string& line : lines)
        script += line + "\n";
    ScriptNamedItemSources& sources = NamedItemSources();
    com::ComPtr<IDispatch> app(sources.application());
    vbs::Engine engine;
    engine.setItemResolver([app](std::u16string_view name) -> com::ComPtr<IDispatch> {
        return name == u"App" ? app : nullptr;
    });
    engine.addNamedItem(u"App");
    vbs::ScriptError error;
    if (engine.execute(com::Utf8ToUtf16(script), &error)) return {};
    return std::to_string(error.number) + ": " + com::Utf16ToUtf8(error.description);
}

// The prompts of the data layer answered by the test: file prompts with a prepared file, the
// data source dialog with sourceAnswer (counted).
class UdlPrompt : public dbprov::PromptHandler {
public:
    explicit UdlPrompt(std::string file) : m_file(std::move(file)) {
        dbprov::setPromptHandler(this);
        dbprov::setNoUi(false);
    }
    ~UdlPrompt() override {
        dbprov::setPromptHandler(nullptr);
        dbprov::setNoUi(true);
    }
    HRESULT promptDataSource(IUnknown*, DBPROMPTOPTIONS, QWidget*,
                             com::ComPtr<IUnknown>*) override {
        ++sourcePrompts;
        return sourceAnswer;
    }
    HRESULT sourceAnswer = DB_E_CANCELED;
    int sourcePrompts = 0;
    HRESULT completeProperties(IUnknown*, const std::vector<DBPROPID>&, QWidget*) override {
        return DB_E_CANCELED;
    }
    HRESULT promptFileName(QWidget*, DBPROMPTOPTIONS, const std::string&, const std::string&,
                           std::string* selected) override {
        *selected = m_file;
        return S_OK;
    }

private:
    std::string m_file;
};

class AgentGrids : public testing::Test {
protected:
    void SetUp() override {
        h = StartedWithBuiltAgents();
        ASSERT_NE(h, nullptr);
        agent = h->app->FindAgent("OleDb", true);
        ASSERT_NE(agent, nullptr);
        CqVanduAgentManager::Instance().pfnCommand = captureLine;
        recorded().clear();
        dbPath = dir.path().toStdString() + "/shop.db";
        exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
             "INSERT INTO items VALUES (1, 'bolt', 10), (2, 'nut', 20), (3, 'washer', 30);");
    }
    void TearDown() override {
        h->Exit();
        h.reset();
    }

    void exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    std::string stored(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // Open Data (or Open Data with Properties) with the file dialog answering the database.
    CqVanduGridDoc* openData(unsigned command = ID_OPEN_DATA) {
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer a;
            a.ok = true;
            a.name = dbPath;
            return a;
        });
        h->app->OnCmdMsg(command, 0, nullptr, nullptr);
        return dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    }
    std::string results() const {
        std::string all;
        auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            all += page->GetLineText(i).toStdString() + "\n";
        return all;
    }
    bool enabled(unsigned id) const {
        CCmdUI ui(id);
        ui.DoUpdate(h->Frame(), true);
        return ui.IsEnabled();
    }
    void command(unsigned id) const { h->Frame()->OnCommand(id); }
    std::string cell(CqVanduGridDoc* grid, const char* column, int row) const {
        return static_cast<std::string>(
            grid->GetCellValue(grid->GridColFromLabel(column), row, true));
    }
    void saveShot(CqVanduGridDoc* grid, const char* name) const {
        h->Frame()->resize(900, 560);
        h->Frame()->show();
        QWidget* sub = grid->GetGridView();
        while (sub && !qobject_cast<QMdiSubWindow*>(sub))
            sub = sub->parentWidget();
        if (sub) sub->showMaximized();
        QApplication::processEvents();
        const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(h->Frame()->grab().save(shots + "/" + name));
    }

    RegisteredDocumentTypes type{kGridType}; // the grid type as the program registers it
    QTemporaryDir dir;
    std::string dbPath;
    std::unique_ptr<AppHarness> h;
    CqVanduAgent* agent = nullptr;
};

const unsigned kLinkCommands[] = {gridcmd::Reload,    gridcmd::ReloadUpdate, gridcmd::ReloadRows,
                                  gridcmd::ReloadAll, gridcmd::WriteData,    gridcmd::DataLink};

} // namespace

TEST_F(AgentGrids, TheReloadCommandsFromTheMainWindowReadTheChangedSource) {
    CqVanduGridDoc* grid = openData();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr) << "the grid is shown in its view";
    EXPECT_EQ(recorded(),
              std::vector<std::string>{"App.Documents.Use \"" + dbPath + "\", \"items\""});
    for (unsigned id : kLinkCommands)
        EXPECT_TRUE(enabled(id)) << id;

    struct Case {
        unsigned id;
        const char* line;
    };
    const Case cases[] = {{gridcmd::Reload, "Grid.DataRead"},
                          {gridcmd::ReloadUpdate, "Grid.DataRead &h100 'Update"},
                          {gridcmd::ReloadRows, "Grid.DataRead &h10010 'Rows"},
                          {gridcmd::ReloadAll, "Grid.DataRead &h20000 'All"}};
    int stamp = 100;
    for (const Case& c : cases) {
        exec("UPDATE items SET qty = " + std::to_string(++stamp) + " WHERE id = 2");
        recorded().clear();
        command(c.id);
        ASSERT_FALSE(recorded().empty()) << c.line;
        EXPECT_EQ(recorded().back(), c.line);
        EXPECT_EQ(cell(grid, "qty", 1), std::to_string(stamp)) << c.line;
        EXPECT_EQ(grid->GetRowCount(), 3) << c.line;
        // The view shows what the document holds.
        EXPECT_EQ(grid->GetGridCtrl()->QuickGetText(grid->GridColFromLabel("qty"), 1),
                  std::to_string(stamp))
            << c.line;
    }

    // A reload of unchanged data records nothing.
    recorded().clear();
    command(gridcmd::Reload);
    EXPECT_TRUE(recorded().empty());

    // Write Data as a command writes the changed cell back.
    ASSERT_TRUE(grid->SendSetCell(QRb("hex nut"), grid->GridColFromLabel("name"), 1));
    recorded().clear();
    command(gridcmd::WriteData);
    EXPECT_EQ(stored("SELECT name FROM items WHERE id = 2"), "hex nut");
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded().back(), "Grid.DataWrite");

    // Data Link cancelled: the link stays and nothing is recorded.
    const QRbl link = grid->m_rblLink;
    recorded().clear();
    onNextDialog([](QDialog*) {}, false);
    command(gridcmd::DataLink);
    EXPECT_EQ(grid->m_rblLink, link);
    EXPECT_TRUE(recorded().empty());

    // While a cell is being edited none of them runs.
    grid->GetGridCtrl()->GotoCell(0, 0);
    grid->GetGridCtrl()->StartEdit();
    ASSERT_TRUE(grid->GetGridCtrl()->IsEditing());
    for (unsigned id : kLinkCommands)
        EXPECT_FALSE(enabled(id)) << id << " editing";
    grid->GetGridCtrl()->EditCancel();

    // A grid without an agent offers none of them.
    auto* plain = dynamic_cast<CqVanduGridDoc*>(h->app->NewGridDocument(QRb(), "", "", ""));
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(h->app->GetActiveDocument(), plain);
    for (unsigned id : kLinkCommands)
        EXPECT_FALSE(enabled(id)) << id << " without an agent";
}

// Ctrl+D (Data > Data Link...) changed and left with OK keeps the grid's undo history, as a
// write does: Ctrl+Z then takes back the edit made before it.
TEST_F(AgentGrids, OkInDataLinkKeepsTheUndoHistory) {
    CqVanduGridDoc* grid = openData();
    ASSERT_NE(grid, nullptr);
    h->Frame()->show();
    QWidget* area = grid->GetGridCtrl()->GetGridArea();
    const int name = grid->GridColFromLabel("name");
    ASSERT_TRUE(grid->SendSetCell(QRb("hex nut"), name, 1));
    const QRbl link = grid->m_rblLink;
    // Another kind of key for the writes, and the dialog's OK.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(5, *poll);
            return;
        }
        auto* kind = dialog->findChild<QComboBox*>(QStringLiteral("c1108"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("c1"));
        if (kind && ok) {
            input::Press(kind,
                         kind->currentIndex() + 1 < kind->count() ? Qt::Key_Down : Qt::Key_Up);
            ok->click();
        }
        if (dialog->isVisible()) dialog->reject();
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
    input::Press(area, Qt::Key_D, Qt::ControlModifier);
    h->RunIdle();
    ASSERT_NE(grid->m_rblLink, link) << "the dialog changed the link";
    input::Press(area, Qt::Key_Z, Qt::ControlModifier);
    h->RunIdle();
    EXPECT_EQ(cell(grid, "name", 1), "nut");
}

// Data Link left with Esc gives the focus back to the grid: Down moves to the next row at once,
// without a click in the grid first.
TEST_F(AgentGrids, DataLinkLeftWithEscGivesTheGridItsKeysBack) {
    CqVanduGridDoc* grid = openData();
    ASSERT_NE(grid, nullptr);
    h->Frame()->resize(900, 560);
    h->Frame()->show();
    CqVanduCug* ctrl = grid->GetGridCtrl();
    QWidget* area = ctrl->GetGridArea();
    ctrl->GotoCell(0, 0);
    input::Focus(area);
    ASSERT_EQ(QApplication::focusWidget(), area);

    bool closedByEsc = false;
    QTimer::singleShot(0, [&closedByEsc] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->activateWindow();
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus ? focus : dialog, &esc);
        closedByEsc = !dialog->isVisible();
        if (!closedByEsc) dialog->reject();
    });
    command(gridcmd::DataLink);
    ASSERT_TRUE(closedByEsc);
    h->Frame()->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), area);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    input::Press(focus, Qt::Key_Down);
    EXPECT_EQ(ctrl->GetCurrentRow(), 1);
}

TEST_F(AgentGrids, TheAgentsGridShowsItsBitmapInTheCornerCellOnly) {
    CqVanduGridDoc* grid = openData();
    ASSERT_NE(grid, nullptr);
    CqVanduCug* ctrl = grid->GetGridCtrl();
    ASSERT_NE(ctrl, nullptr);
    EXPECT_STREQ(ctrl->GetRuntimeClass()->m_lpszClassName, "CqVanduOleDbCug");
    struct Case {
        int col;
        long row;
        bool bitmap;
    };
    const Case cases[] = {{-1, -1, true}, {0, -1, false}, {-1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        CUGCell shown;
        ctrl->GetCell(c.col, c.row, &shown);
        const QPixmap* bitmap = shown.GetBitmap();
        EXPECT_EQ(bitmap != nullptr, c.bitmap) << c.col << "," << c.row;
        if (bitmap) {
            EXPECT_FALSE(bitmap->isNull());
            EXPECT_EQ(bitmap->deviceIndependentSize().toSize(), QSize(12, 12));
        }
    }
    // A grid without an agent keeps the program's own control, with a plain corner.
    auto* plain = dynamic_cast<CqVanduGridDoc*>(h->app->NewGridDocument(QRb(), "", "", ""));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->GetGridCtrl(), nullptr);
    CUGCell corner;
    plain->GetGridCtrl()->GetCell(-1, -1, &corner);
    EXPECT_EQ(corner.GetBitmap(), nullptr);
    plain->OnCloseDocument();

    // The corner as drawn: the bitmap's pixels differ from the heading face around it.
    saveShot(grid, "agent-grid-corner.png");
    const QImage shown = ctrl->grab().toImage();
    const QColor face = shown.pixelColor(1, 1);
    bool marked = false;
    for (int y = 0; y < 20 && !marked; ++y)
        for (int x = 0; x < 16 && !marked; ++x)
            marked = shown.pixelColor(x, y) != face && shown.pixelColor(x, y) != Qt::white;
    EXPECT_TRUE(marked);
}

TEST_F(AgentGrids, NewGridTakesTheSizeAndTheAgentChosenInTheGridProperties) {
    // No agent: a plain grid of the size entered.
    onNextDialog(
        [](QDialog* d) {
            auto* dialog = qobject_cast<CqVanduGridDocPropertiesDlg*>(d);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->m_bNewGrid);
            dialog->m_pRows->setValue(7);
            dialog->m_pColumns->setValue(3);
        },
        true);
    recorded().clear();
    command(ID_NEW_GRID);
    auto* plain = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_pAgent, nullptr);
    EXPECT_EQ(plain->GetRowCount(), 7);
    EXPECT_EQ(plain->GetColCount(false), 3);
    // Its recorded lines make the same grid again (once it is closed: a new grid of an open
    // grid's name is that grid).
    const std::vector<std::string> lines = recorded();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("App.Documents.New \"Grid\", ", 0), 0u) << lines.back();
    plain->OnCloseDocument();
    EXPECT_EQ(replay(lines), "");
    auto* again = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetRowCount(), 7);
    EXPECT_EQ(again->GetColCount(false), 3);

    // The agent chosen with Agent...: a linked grid with the agent's empty link, and no "New
    // agent" left. A new grid takes the agent at once, so the choice dialog has no note.
    onNextDialog(
        [](QDialog* d) {
            auto* dialog = qobject_cast<CqVanduGridDocPropertiesDlg*>(d);
            ASSERT_NE(dialog, nullptr);
            onNextDialog(
                [](QDialog* p) {
                    auto* pick = qobject_cast<CqVanduAgentPickDlg*>(p);
                    ASSERT_NE(pick, nullptr);
                    EXPECT_EQ(pick->list()->currentItem()->text(), "<No Agent>");
                    EXPECT_FALSE(pick->findChild<QLabel*>(QStringLiteral("c1271"))->isVisible());
                    pick->list()->setCurrentRow(0);
                },
                true);
            dialog->findChild<QPushButton*>(QStringLiteral("agent1549"))->click();
            EXPECT_EQ(dialog->m_sAgent, "CqVanduAgentOleDb");
            EXPECT_EQ(dialog->windowTitle(), "Grid Properties (OleDb)");
            EXPECT_FALSE(dialog->m_pRows->isEnabled()) << "the agent gives the size";
        },
        true);
    recorded().clear();
    command(ID_NEW_GRID);
    auto* linked = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(linked, again);
    EXPECT_EQ(linked->m_pAgent, agent);
    EXPECT_EQ(static_cast<std::string>(linked->m_rbGrid.find(gridcode::Agent)),
              "CqVanduAgentOleDb");
    EXPECT_TRUE(linked->m_rbGrid.find(gridcode::NewAgent).isempty());
    ASSERT_EQ(linked->m_rblLink.count(), 2);
    EXPECT_EQ(static_cast<std::string>(linked->m_rblLink.getat(0).find(5)), "");
    EXPECT_TRUE(enabled(gridcmd::DataLink));

    // Cancel makes nothing and leaves no request behind.
    onNextDialog([](QDialog*) {}, false);
    command(ID_NEW_GRID);
    EXPECT_EQ(h->app->GetActiveDocument(), linked);
    auto* next = dynamic_cast<CqVanduGridDoc*>(h->app->NewGridDocument(QRb(), "", "", ""));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->m_pAgent, nullptr);
}

// The Agent... button of an open grid's properties: the choice dialog lists every agent as
// "Name - Description" and "<No Agent>", starts on the grid's agent, and notes when the change
// takes effect; Cancel keeps the agent, "<No Agent>" takes it away.
TEST_F(AgentGrids, TheAgentButtonOfAGridsPropertiesOffersEveryAgentAndNoAgent) {
    CqVanduGridDoc* grid = openData();
    ASSERT_NE(grid, nullptr);
    std::vector<std::string> agentsAfter;
    onNextDialog(
        [&agentsAfter](QDialog* d) {
            auto* dialog = qobject_cast<CqVanduGridDocPropertiesDlg*>(d);
            ASSERT_NE(dialog, nullptr);
            QPushButton* button = dialog->findChild<QPushButton*>(QStringLiteral("agent1549"));
            for (const bool choose : {false, true}) {
                onNextDialog(
                    [](QDialog* p) {
                        auto* pick = qobject_cast<CqVanduAgentPickDlg*>(p);
                        ASSERT_NE(pick, nullptr);
                        EXPECT_EQ(pick->windowTitle(), "Choose Agent");
                        ASSERT_EQ(pick->list()->count(), 2);
                        EXPECT_EQ(pick->list()->item(0)->text(), "OleDb - Microsoft Data Access");
                        EXPECT_EQ(pick->list()->item(1)->text(), "<No Agent>");
                        EXPECT_EQ(pick->list()->currentRow(), 0);
                        auto* note = pick->findChild<QLabel*>(QStringLiteral("c1271"));
                        EXPECT_TRUE(note->isVisible());
                        EXPECT_EQ(note->text(), "Note: Agent will change with the next File Open.");
                        const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
                        QDir().mkpath(shots);
                        EXPECT_TRUE(pick->grab().save(shots + "/agent-choice-dialog.png"));
                        pick->list()->setCurrentRow(1);
                    },
                    choose);
                button->click();
                agentsAfter.push_back(dialog->m_sAgent);
            }
        },
        false);
    command(gridcmd::GridProperties);
    EXPECT_EQ(agentsAfter, (std::vector<std::string>{"CqVanduAgentOleDb", ""}));
}

TEST_F(AgentGrids, TablesAndQueriesOpenFromTheDataSourceTree) {
    auto* tree = h->Frame()->findChild<QTreeWidget*>(QStringLiteral("CqVanduSourceTreeCtrl"));
    ASSERT_NE(tree, nullptr);
    auto run = [tree](unsigned command) {
        ASSERT_TRUE(QMetaObject::invokeMethod(tree, "runCommand", Q_ARG(unsigned int, command)));
    };
    auto select = [tree](const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) return false;
        tree->setCurrentItem(found.front());
        return true;
    };
    const std::string udl = dir.path().toStdString() + "/shop.udl";
    std::ofstream(udl) << "[oledb]\n; Everything after this line is an OLE DB initstring\n"
                       << "Provider=Kelvo.SQLite.1;Data Source=" << dbPath << "\n";

    {
        UdlPrompt prompt(udl);
        ASSERT_TRUE(select(QStringLiteral("Providers")));
        run(40007); // UDL Load: a data source node, selected
    }
    run(40000); // Initialize: the query node and the tables
    ASSERT_TRUE(select(QStringLiteral("TABLE - items")));
    recorded().clear();
    run(40001); // Open
    auto* table = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_pAgent, agent);
    EXPECT_EQ(table->GetTitle(), "items");
    EXPECT_EQ(table->GetRowCount(), 3);
    EXPECT_EQ(cell(table, "name", 2), "washer");
    ASSERT_EQ(table->m_rblLink.count(), 3) << "the link, the table and the rows as read";
    const QRb props = table->m_rblLink.getat(0);
    EXPECT_NE(static_cast<std::string>(props.find(5)).find(dbPath), std::string::npos);
    EXPECT_TRUE(props.find(505).isempty()) << "no transient codes stay in the link";
    EXPECT_TRUE(props.find(296).isempty());
    EXPECT_EQ(static_cast<std::string>(table->m_rblLink.getat(1).find(1)), "items");
    EXPECT_NE(table->GetGridCtrl(), nullptr);
    const std::vector<std::string> lines = recorded();
    // The new grid is an ordinary linked grid: it reloads and writes.
    exec("UPDATE items SET qty = 77 WHERE id = 1");
    command(gridcmd::Reload);
    EXPECT_EQ(cell(table, "qty", 0), "77");

    // Its recorded lines make the same grid again from the source.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(", propGrid, propLink, propTable"), std::string::npos)
        << lines.back();
    table->OnCloseDocument();
    EXPECT_EQ(replay(lines), "");
    auto* again = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_pAgent, agent);
    EXPECT_EQ(again->GetRowCount(), 3);
    EXPECT_EQ(cell(again, "qty", 0), "77");

    // The query node asks for its SQL first; Cancel opens nothing.
    const CDocument* before = h->app->GetActiveDocument();
    ASSERT_TRUE(select(QStringLiteral("New Query")));
    onNextDialog([](QDialog*) {}, false);
    run(40001);
    EXPECT_EQ(h->app->GetActiveDocument(), before);

    ASSERT_TRUE(select(QStringLiteral("New Query")));
    onNextDialog(
        [](QDialog* d) {
            auto* text = d->findChild<QPlainTextEdit*>();
            ASSERT_NE(text, nullptr);
            text->setPlainText("SELECT name FROM items WHERE qty > 15 ORDER BY id");
        },
        true);
    run(40001);
    auto* query = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query, again);
    EXPECT_EQ(query->GetRowCount(), 3) << results();
    EXPECT_EQ(cell(query, "name", 1), "nut");
    EXPECT_EQ(static_cast<int>(query->m_rblLink.getat(1).find(95)), 1);
    // The node now carries its text and opens again without asking.
    EXPECT_FALSE(tree->findItems(QStringLiteral("Query - SELECT name FROM items WHERE qty > 15 "
                                                "ORDER BY id"),
                                 Qt::MatchExactly | Qt::MatchRecursive)
                     .isEmpty());
}

TEST_F(AgentGrids, OpenDataWithPropertiesShowsTheSourcesPropertiesFirst) {
    const std::string built = "Provider=Kelvo.SQLite.1;Data Source=\"" + dbPath + "\"";
    UdlPrompt prompts({});
    prompts.sourceAnswer = S_OK; // OK in the data source's properties, nothing changed
    recorded().clear();
    CqVanduGridDoc* first = openData(ID_OPEN_DATA_PROPERTIES);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(prompts.sourcePrompts, 1);
    EXPECT_EQ(first->GetRowCount(), 3);
    EXPECT_TRUE(first->IsModified());
    // The string the source gives back after the dialog is the one kept for the file.
    const std::string kept = static_cast<std::string>(first->m_rblLink.getat(0).find(5));
    EXPECT_NE(kept, built);
    EXPECT_NE(kept.find(dbPath), std::string::npos) << kept;
    // Without the Open Data guard the new grid records its New line, not a Use line.
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded().back().rfind("App.Documents.New \"Grid\", ", 0), 0u) << recorded().back();

    // The kept string serves the next Open Data of the same file.
    first->OnCloseDocument();
    CqVanduGridDoc* second = openData();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(prompts.sourcePrompts, 1) << "plain Open Data asks nothing";
    EXPECT_EQ(static_cast<std::string>(second->m_rblLink.getat(0).find(5)), kept);
    EXPECT_FALSE(second->IsModified());
}

namespace {

std::vector<CDocument*> openGrids() {
    std::vector<CDocument*> grids;
    if (CqVanduDocManager* mgr = CqVanduApp::GetDocManager())
        for (CDocument* doc : mgr->GetDocuments())
            if (dynamic_cast<CqVanduGridDoc*>(doc)) grids.push_back(doc);
    return grids;
}

bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

} // namespace

// File > Open Data of a source whose table cannot be read says why and leaves no empty grid
// behind, nor a recorded line that would make one.
TEST_F(AgentGrids, OpenDataOfASourceThatCannotBeReadLeavesNoGrid) {
    dbPath = dir.path().toStdString() + "/broken.db";
    exec("CREATE TABLE gone (a INTEGER); CREATE VIEW remains AS SELECT a FROM gone;"
         "DROP TABLE gone;");
    const std::size_t before = openGrids().size();
    recorded().clear();
    ChooseOpenData(dbPath); // File > Open Data
    EXPECT_NE(results().find("Could not open (remains)"), std::string::npos) << results();
    EXPECT_EQ(openGrids().size(), before) << "no empty grid window stays";
    EXPECT_FALSE(anyLineStartsWith(recorded(), "App.Documents.Use")) << recorded().back();
    for (const std::string& box : h->boxes)
        EXPECT_EQ(box.find("Failed to create empty document."), std::string::npos) << box;
}

// A failed Open Data leaves the window the user was in active, not another grid window; so does
// a cancel in Choose Table.
TEST_F(AgentGrids, AFailedOpenDataKeepsTheActiveWindow) {
    CqVanduGridDoc* first = openData();
    CqVanduGridDoc* second = openData();
    ASSERT_TRUE(first && second && first != second);
    dbPath = dir.path().toStdString() + "/broken.db";
    exec("CREATE TABLE gone (a INTEGER); CREATE VIEW remains AS SELECT a FROM gone;"
         "DROP TABLE gone;");
    for (CqVanduGridDoc* kept : {first, second}) {
        h->app->ActivateDocument(kept, true);
        QCoreApplication::processEvents();
        ASSERT_EQ(h->app->GetActiveDocument(), kept);
        ChooseOpenData(dbPath); // File > Open Data
        QCoreApplication::processEvents();
        h->RunIdle();
        EXPECT_NE(results().find("Could not open (remains)"), std::string::npos) << results();
        EXPECT_EQ(h->app->GetActiveDocument(), kept) << kept->GetDocName();
    }
}

// Cancel in Choose Table is the user's answer, not a failure: no grid and no error box.
TEST_F(AgentGrids, CancelInChooseTableOpensNothingAndShowsNoError) {
    exec("CREATE TABLE orders (id INTEGER PRIMARY KEY);");
    const std::size_t before = openGrids().size();
    const std::size_t boxes = h->boxes.size();
    recorded().clear();
    bool asked = false;
    onNextDialog(
        [&](QDialog* dialog) {
            asked = true;
            EXPECT_EQ(dialog->windowTitle(), "Choose Table");
        },
        false);
    ChooseOpenData(dbPath); // File > Open Data
    EXPECT_TRUE(asked);
    EXPECT_EQ(openGrids().size(), before);
    EXPECT_EQ(h->boxes.size(), boxes) << h->boxes.back();
    EXPECT_TRUE(recorded().empty()) << recorded().front();
}

// Cancel in Choose Table reached by File > Open or by the program's command line is the user's
// answer too: no "Could not open" on the status bar or the Results page.
TEST_F(AgentGrids, CancelInChooseTableFromOpenOrTheCommandLineShowsNoError) {
    exec("CREATE TABLE orders (id INTEGER PRIMARY KEY);");
    const std::string file = dbPath;
    const std::size_t before = openGrids().size();
    const std::vector<std::function<void()>> ways = {
        [&] { // File > Open
            fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
                fw::FileDialogAnswer a;
                a.ok = true;
                a.name = file;
                return a;
            });
            command(ID_FILE_OPEN);
        },
        [&] { // kelvo shop.db
            h->Exit();
            h->Restart({file}, BuiltAgentFolder());
            ASSERT_TRUE(h->Init());
            h->RunIdle();
        },
    };
    // Cancels Choose Table as soon as it shows, noting that it was asked.
    struct ChooseTableCancel : QObject {
        bool asked = false;
        ChooseTableCancel() { QCoreApplication::instance()->installEventFilter(this); }
        ~ChooseTableCancel() override { QCoreApplication::instance()->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (e->type() == QEvent::Show && dialog && dialog->windowTitle() == "Choose Table") {
                asked = true;
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
            return false;
        }
    };
    for (std::size_t way = 0; way < ways.size(); ++way) {
        ChooseTableCancel cancel;
        ways[way]();
        EXPECT_TRUE(cancel.asked) << way;
        EXPECT_EQ(openGrids().size(), way == 0 ? before : 0u) << way;
        EXPECT_EQ(results().find("Could not open"), std::string::npos) << way << results();
        EXPECT_FALSE(h->Frame()->StatusMessage().contains("Could not open"))
            << way << h->Frame()->StatusMessage().toStdString();
    }
}

// Tables of one name from two sources, both opened with File > Open Data: the second grid gets
// a name of its own, so that a recorded line naming a grid finds that one.
TEST_F(AgentGrids, GridsOfOneTableNameFromTwoSourcesHaveNamesOfTheirOwn) {
    const std::string first = dbPath;
    const std::string second = dir.path().toStdString() + "/stock.db";
    dbPath = second;
    exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
         "INSERT INTO items VALUES (1, 'cog');");
    std::vector<CqVanduGridDoc*> grids;
    for (const std::string& source : {first, second}) {
        ChooseOpenData(source); // File > Open Data
        grids.push_back(dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument()));
        ASSERT_NE(grids.back(), nullptr) << results();
    }
    ASSERT_NE(grids[0], grids[1]);
    EXPECT_EQ(grids[0]->GetDocName(), "items.QVG");
    EXPECT_EQ(grids[1]->GetDocName(), "items:2.QVG");
    EXPECT_EQ(h->app->FindDocument(grids[0]->GetDocName(), 0), grids[0]);
    EXPECT_EQ(h->app->FindDocument(grids[1]->GetDocName(), 0), grids[1]);
    EXPECT_EQ(grids[1]->GetRowCount(), 1);
}

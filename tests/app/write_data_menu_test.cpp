// Write Data chosen from a linked grid's Data menu in the program (offscreen, the real OLE DB
// plug-in) with Delete Unmatched Rows on and a row deleted by its key: the program asks once
// before deleting, and No writes nothing; on an Access file's grid it is refused at once. After a
// Join that added another table's column, and for a grid of a view, Write Data says in plain
// words why it writes nothing.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduHistoryBar.h"
#include "core/gridctl/CqVanduCug.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_table_ops.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "platform/toolbox/history_ctrl.h"

#include <QDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr long kDeleteUnmatchedRows = 0x10000; // of the link's update flags
constexpr short kUpdateFlags = 94;             // the link's code for them

class WriteDataMenu : public testing::Test {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h = std::make_unique<AppHarness>(std::vector<std::string>{},
                                         std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
        ASSERT_TRUE(h->Init());
        h->RunIdle();
        dbPath = dir.path().toStdString() + "/shop.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO items VALUES (1, 'bolt'), (2, 'nut'), (3, 'washer');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    void TearDown() override {
        h->Exit();
        h.reset();
    }
    void Sql(const std::string& file, const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // File > Open Data of a file with one table: its grid, active.
    CqVanduGridDoc* OpenData(const std::string& file) {
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer a;
            a.ok = true;
            a.name = file;
            return a;
        });
        CCommandTable::Instance().Action(ID_OPEN_DATA)->trigger();
        return dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    }
    QAction* DataItem(CqVanduGridDoc* grid, unsigned id) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame());
        if (!frame) return nullptr;
        return input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                               {"&Data"}, id);
    }
    // Data > Write Data; the lines it put on the Results page.
    std::vector<std::string> WriteData(CqVanduGridDoc* grid) {
        auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
        const int before = page->GetLineCount();
        fw::ScopedMessageBoxHook ok([](const fw::MessageBoxRequest&) { return IDOK; });
        QAction* write = DataItem(grid, gridcmd::WriteData);
        EXPECT_NE(write, nullptr);
        if (write) write->trigger();
        QCoreApplication::processEvents();
        std::vector<std::string> lines;
        for (int i = before; i < page->GetLineCount(); ++i)
            lines.push_back(page->GetLineText(i).toStdString());
        return lines;
    }
    int storedRows() const {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM items", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    RegisteredDocumentTypes type{kGridType};
    QTemporaryDir dir;
    std::string dbPath;
    std::unique_ptr<AppHarness> h;
};

} // namespace

TEST_F(WriteDataMenu, NoToTheDeleteQuestionWritesNothing) {
    {
        fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
            fw::FileDialogAnswer a;
            a.ok = true;
            a.name = dbPath;
            return a;
        });
        CCommandTable::Instance().Action(ID_OPEN_DATA)->trigger(); // File > Open Data
    }
    auto* grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->GetGridCtrl(), nullptr);
    QRb flags = grid->m_rblLink.getat(0);
    flags.set(QRb(kUpdateFlags, kDeleteUnmatchedRows));
    grid->m_rblLink.setat(0, flags);
    // The user deletes the second row (Alt+Del) and changes the first.
    ASSERT_TRUE(grid->SendSetCell(QRb("BOLT"), grid->GridColFromLabel("name"), 0));
    grid->GetGridCtrl()->GotoCell(0, 1);
    input::Press(grid->GetGridCtrl(), Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(grid->GetRowCount(), 2);

    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook no([&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDNO;
    });
    auto* frame = dynamic_cast<CMDIChildWnd*>(grid->GetFirstView()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    QAction* write = input::MenuItem(frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")),
                                     {"&Data"}, gridcmd::WriteData);
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled());
    write->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Write Data will delete 1 row of items that are not in the grid (rows a "
                        "filter removed count too). Delete them?");
    EXPECT_EQ(storedRows(), 3);
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM items WHERE id = 1", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "bolt");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// before deleting, and No writes nothing; on an Access file's grid it is refused at once. After a
// Join that added another table's column, and for a grid of a view, Write Data says in plain
// words why it writes nothing.
}

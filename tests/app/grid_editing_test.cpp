// Editing a grid read from a database (offscreen, the real OLE DB plug-in) with the keys a
// spreadsheet user brings: the arrows after Enter or typing move the cell, F2 gives them to the
// caret; a number with a fraction typed into an INTEGER column is refused in the editor with its
// reason; Reload (Ctrl+R) asks before it replaces changes that were not written; the grid's keys
// from an editor that Enter opened commit the edit first.
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "core/gridctl/CqVanduCug.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/CqVanduMemoEditDlg.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/toolbox/history_ctrl.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sqlite3.h>

namespace {

class GridEditing : public testing::Test {
protected:
    void SetUp() override {
        h = StartedWithBuiltAgents();
        ASSERT_NE(h, nullptr);
        h->Frame()->show();
        dbPath = dir.path().toStdString() + "/shop.db";
        Sql("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
            "INSERT INTO items VALUES (1, 'bolt', 5), (2, 'nut', 6), (3, 'washer', 7);");
        ChooseOpenData(dbPath); // File > Open Data
        grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
        ASSERT_NE(grid, nullptr);
        ctrl = grid->GetGridCtrl();
        ASSERT_NE(ctrl, nullptr);
        name = grid->GridColFromLabel("name");
        qty = grid->GridColFromLabel("qty");
        ASSERT_GE(name, 0);
        ASSERT_GE(qty, 0);
    }
    void TearDown() override {
        h->answer = nullptr;
        h->Exit();
        h.reset();
    }
    void Sql(const char* statements) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string Stored(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        std::string text;
        if (sqlite3_step(st) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return text;
    }
    std::string Cell(int col, int row) const { return ctrl->QuickGetText(col, row); }
    // A key as the user gives it to whatever holds the focus (the grid or its cell editor).
    static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        input::Press(focus, key, mods);
    }
    static void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            const QChar ch = QChar::fromLatin1(*c);
            input::Press(focus, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        }
    }
    void Start(int col, int row) {
        ctrl->GotoCell(col, row);
        input::Focus(ctrl->GetGridArea());
    }
    std::string Results() const {
        std::string all;
        auto* page = h->Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            all += page->GetLineText(i).toStdString() + "\n";
        return all;
    }

    RegisteredDocumentTypes type{kGridType};
    QTemporaryDir dir;
    std::string dbPath;
    std::unique_ptr<AppHarness> h;
    CqVanduGridDoc* grid = nullptr;
    CqVanduCug* ctrl = nullptr;
    int name = -1, qty = -1;
};

} // namespace

// 99 Enter opens the next row's editor; Down there ends it and moves on, Left goes to the next
// column, and what is typed goes into that cell, not in front of another row's quantity.
TEST_F(GridEditing, ArrowsInAnEditorOpenedByEnterOrTypingMoveTheCell) {
    Start(qty, 0);
    Type("99");
    ASSERT_TRUE(ctrl->IsEditing());
    Key(Qt::Key_Return);
    ASSERT_TRUE(ctrl->IsEditing()) << "Enter goes on in the next row's editor";
    EXPECT_EQ(ctrl->GetEditRow(), 1);
    Key(Qt::Key_Down);
    EXPECT_FALSE(ctrl->IsEditing());
    EXPECT_EQ(ctrl->GetCurrentRow(), 2);
    Key(Qt::Key_Left);
    EXPECT_EQ(ctrl->GetCurrentCol(), name);
    Type("x");
    Key(Qt::Key_Right); // ends the typed edit and moves right again
    EXPECT_FALSE(ctrl->IsEditing());
    EXPECT_EQ(ctrl->GetCurrentCol(), qty);
    EXPECT_EQ(Cell(qty, 0), "99");
    EXPECT_EQ(Cell(qty, 1), "6");
    EXPECT_EQ(Cell(qty, 2), "7");
    EXPECT_EQ(Cell(name, 2), "x");
}

// F2 opens the editor to work in its text: Left moves the caret, and the edit stays open.
TEST_F(GridEditing, ArrowsInAnEditorOpenedByF2MoveTheCaret) {
    Start(name, 0);
    Key(Qt::Key_F2);
    ASSERT_TRUE(ctrl->IsEditing());
    Key(Qt::Key_Left);
    ASSERT_TRUE(ctrl->IsEditing());
    Type("-");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(name, 0), "bol-t");
}

// 10.55 in an INTEGER column: the editor stays open with the text as typed and the reason the
// outside call gives; nothing is stored until the text is a whole number.
TEST_F(GridEditing, AFractionInAnIntegerColumnIsRefusedInTheEditor) {
    Start(qty, 0);
    Type("10.55");
    Key(Qt::Key_Return);
    ASSERT_TRUE(ctrl->IsEditing());
    EXPECT_EQ(ctrl->GetEditRow(), 0);
    EXPECT_EQ(ctrl->GetEditCtrl()->toPlainText(), "10.55");
    EXPECT_NE(Results().find("10.55 is not a whole number, and column \"qty\" holds whole "
                             "numbers."),
              std::string::npos)
        << Results();
    EXPECT_EQ(grid->GetCellValue(qty, 0, true).operator std::string(), "5");
    Key(Qt::Key_Down); // refused again: the cell does not move
    EXPECT_TRUE(ctrl->IsEditing());
    EXPECT_EQ(ctrl->GetCurrentRow(), 0);

    ctrl->GetEditCtrl()->selectAll();
    Type("12");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(qty, 0), "12");
    // A text column takes the same text as it is.
    Start(name, 1);
    Type("10.55");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(name, 1), "10.55");
}

// Text an INTEGER column cannot hold, typed and ended with Enter: the editor stays on the cell
// with the text, the message names the column and why, and the cell keeps its value.
TEST_F(GridEditing, TextAColumnCannotHoldStaysInTheEditorWithTheReason) {
    const struct {
        const char* typed;
        const char* reason;
    } cases[] = {
        {"abc", "\"abc\" is not a number, and column \"qty\" holds whole numbers."},
        {"99999999999999999999",
         "99999999999999999999 is out of the range of column \"qty\", which holds whole numbers "
         "from -9223372036854775808 to 9223372036854775807."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        h->RunIdle(); // a new pass: its first error takes the status bar
        Start(qty, 1);
        Type(c.typed);
        Key(Qt::Key_Return);
        ASSERT_TRUE(ctrl->IsEditing());
        EXPECT_EQ(ctrl->GetEditRow(), 1);
        EXPECT_EQ(ctrl->GetEditCtrl()->toPlainText().toStdString(), c.typed);
        EXPECT_NE(Results().find(c.reason), std::string::npos) << Results();
        EXPECT_EQ(h->Frame()->StatusMessage().toStdString(), c.reason);
        EXPECT_EQ(grid->GetCellValue(qty, 1, true).operator std::string(), "6");
        Key(Qt::Key_Escape);
        EXPECT_FALSE(ctrl->IsEditing());
    }
    EXPECT_EQ(Stored("SELECT group_concat(qty) FROM items"), "5,6,7");
}

// Ctrl+M, Load... of a Windows-1252 file in the memo editor, OK and Ctrl+W: the cell and the
// table hold the file's bytes as they are, shown as the characters they stand for.
TEST_F(GridEditing, MemoLoadKeepsTheBytesOfTheFile) {
    const std::string file = dir.path().toStdString() + "/note.txt";
    std::ofstream(file, std::ios::binary) << "caf\xE9 cr\xE8me";
    fw::ScopedFileDialogHook answer([&](const fw::FileDialogRequest&) {
        fw::FileDialogAnswer a;
        a.ok = true;
        a.name = file;
        return a;
    });
    QString shown;
    // The memo editor, as soon as it shows: Load..., then OK.
    std::function<void()> poll = [&] {
        auto* memo = qobject_cast<CqVanduMemoEditDlg*>(QApplication::activeModalWidget());
        if (!memo || !memo->isVisible()) {
            QTimer::singleShot(5, poll);
            return;
        }
        memo->findChild<QPushButton*>(QStringLiteral("memoLoad"))->click();
        shown = memo->Editor()->toPlainText();
        memo->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    QTimer::singleShot(0, poll);
    Start(name, 1);
    Key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(shown, QString::fromUtf8("café crème"));
    EXPECT_EQ(grid->GetCellValue(name, 1, false).operator std::string(), "caf\xE9 cr\xE8me");
    input::Focus(ctrl->GetGridArea());
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Stored("SELECT hex(name) FROM items WHERE id = 2"), "636166E9206372E86D65");
}

// A BOOLEAN column of true, false and NULL, and a row appended with Alt+Shift+Down: the NULLs
// show a box of their own, neither the ticked nor the empty one.
TEST_F(GridEditing, ANullBooleanShowsAsNeitherTickedNorEmpty) {
    const std::string file = dir.path().toStdString() + "/flags.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE flags (id INTEGER PRIMARY KEY, ok BOOLEAN);"
                 "INSERT INTO flags VALUES (1, 1), (2, 0), (3, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ChooseOpenData(file); // File > Open Data
    grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr);
    ctrl = grid->GetGridCtrl();
    const int ok = grid->GridColFromLabel("ok");
    ASSERT_GE(ok, 0);
    Start(0, 0);
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier); // Grid > Rows > Append
    ASSERT_EQ(grid->GetRowCount(), 4);
    ctrl->GotoCell(0, 0);
    QWidget* area = ctrl->GetGridArea();
    const QImage shot = area->grab().toImage();
    auto box = [&](long row) {
        QRect cell;
        ctrl->GetCellRect(ok, row, &cell);
        return shot.copy(cell.adjusted(2, 2, -2, -2));
    };
    EXPECT_NE(box(0), box(1)) << "ticked and empty differ";
    EXPECT_NE(box(2), box(1)) << "a NULL is not drawn as false";
    EXPECT_NE(box(2), box(0)) << "a NULL is not drawn as true";
    EXPECT_EQ(box(3), box(2)) << "the new row's NULL shows as the read one";
}

// Typing into a column the table computes opens no editor and says why; the cell keeps its
// value, and the other columns take what is typed.
TEST_F(GridEditing, TypingIntoAColumnTheTableComputesIsRefused) {
    const std::string file = dir.path().toStdString() + "/sums.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE sums (id INTEGER PRIMARY KEY, a INTEGER,"
                 " b INTEGER GENERATED ALWAYS AS (a * 2) STORED);"
                 "INSERT INTO sums (id, a) VALUES (1, 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ChooseOpenData(file); // File > Open Data
    grid = dynamic_cast<CqVanduGridDoc*>(h->app->GetActiveDocument());
    ASSERT_NE(grid, nullptr);
    ctrl = grid->GetGridCtrl();
    const int a = grid->GridColFromLabel("a"), b = grid->GridColFromLabel("b");
    ASSERT_GE(b, 0);
    h->RunIdle();
    Start(b, 0);
    Type("9");
    EXPECT_FALSE(ctrl->IsEditing());
    EXPECT_EQ(h->Frame()->StatusMessage().toStdString(),
              "Could not set value: the table computes column \"b\".");
    EXPECT_EQ(Cell(b, 0), "2");
    Start(a, 0);
    Type("4");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(a, 0), "4");
}

// Ctrl+R with a change not written: Cancel keeps it, No reloads without it, Yes writes it first.
// Without changes Reload asks nothing.
TEST_F(GridEditing, ReloadAsksBeforeItReplacesChangesNotWritten) {
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    h->answer = [&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return answer;
    };
    const std::string question = "Reload replaces the changes to " + grid->GetDocName() +
                                 " that are not written to the data source.  Write them first?";
    auto reload = [&] { input::Press(ctrl->GetGridArea(), Qt::Key_R, Qt::ControlModifier); };

    Sql("UPDATE items SET name = 'BOLT' WHERE id = 1"); // changed outside meanwhile
    reload();
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(Cell(name, 0), "BOLT");

    Start(name, 1);
    Type("screw");
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    ASSERT_EQ(Cell(name, 1), "screw");
    reload();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(Cell(name, 1), "screw") << "Cancel keeps the change";

    answer = IDNO;
    reload();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Cell(name, 1), "nut") << "No reloads without the change";
    EXPECT_EQ(Stored("SELECT name FROM items WHERE id = 2"), "nut");

    Start(name, 2);
    Type("pin");
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    answer = IDYES;
    reload();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Stored("SELECT name FROM items WHERE id = 3"), "pin") << "Yes writes it first";
    EXPECT_EQ(Cell(name, 2), "pin");
}

// File > Close with a change not written asks as Reload does, before the question about the
// grid's file: Cancel keeps the grid and the change, Yes writes it and closes; No goes on to the
// file's question and loses nothing of the table.
TEST_F(GridEditing, CloseAsksAboutChangesNotWrittenBeforeTheFileQuestion) {
    std::vector<std::string> asked;
    std::vector<int> answers;
    h->answer = [&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        const int a = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    };
    const std::string question = "Closing " + grid->GetDocName() +
                                 " drops the changes that are not written to the data source.  "
                                 "Write them first?";
    auto close = [&] {
        QAction* item = input::MenuItem(h->Frame()->menuBar(), {"&File"}, ID_FILE_CLOSE_DOCUMENT);
        ASSERT_NE(item, nullptr);
        item->trigger();
        QCoreApplication::processEvents();
        h->RunIdle();
    };
    auto open = [&] {
        for (CDocument* doc : h->app->m_pDocManager->GetDocuments())
            if (doc == grid) return true;
        return false;
    };
    Start(name, 1);
    Type("screw");
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    ASSERT_EQ(Cell(name, 1), "screw");

    answers = {IDNO, IDCANCEL};
    close();
    ASSERT_EQ(asked.size(), 2u) << "No goes on to the file's question";
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(asked[1].rfind("Save changes to ", 0), 0u) << asked[1];
    ASSERT_TRUE(open()) << "Cancel there keeps the grid";

    asked.clear();
    answers = {IDCANCEL};
    close();
    ASSERT_EQ(asked, std::vector<std::string>{question});
    ASSERT_TRUE(open()) << "Cancel keeps the grid";
    EXPECT_EQ(Cell(name, 1), "screw");

    asked.clear();
    answers = {IDYES, IDNO};
    close();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(Stored("SELECT name FROM items WHERE id = 2"), "screw") << "Yes writes it first";
    EXPECT_FALSE(open());
}

// The grid's keys reach it from an editor that Enter or typing opened: the edit is committed
// first, as a spreadsheet does (Ctrl+W writes the value just typed, Ctrl+R asks about it as a
// change not written). An editor opened with F2 keeps the key and its text.
TEST_F(GridEditing, MenuKeysFromAnEditorNotOpenedForItsTextCommitTheEditFirst) {
    std::vector<std::string> asked;
    h->answer = [&](const fw::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return IDYES;
    };
    struct Case {
        const char* typed;
        int key;
        size_t questions; // Reload asks about the change, and Yes writes it first
    };
    for (const Case& c : {Case{"11", Qt::Key_W, 0}, Case{"12", Qt::Key_R, 1}}) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        Start(qty, 0);
        Type(c.typed);
        Key(Qt::Key_Return);
        ASSERT_TRUE(ctrl->IsEditing()) << "Enter goes on in the next row's editor";
        Key(c.key, Qt::ControlModifier);
        EXPECT_FALSE(ctrl->IsEditing());
        EXPECT_EQ(asked.size(), c.questions) << ::testing::PrintToString(asked);
        EXPECT_EQ(Stored("SELECT qty FROM items WHERE id = 1"), c.typed);
        EXPECT_EQ(Cell(qty, 0), c.typed);
    }

    Start(name, 0);
    Key(Qt::Key_F2);
    Type("x");
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(ctrl->IsEditing()) << "an editor opened with F2 keeps its keys";
    EXPECT_EQ(Stored("SELECT name FROM items WHERE id = 1"), "bolt");
}

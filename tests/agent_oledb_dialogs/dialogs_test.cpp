// The OLE DB agent's dialogs driven through their controls without running them: the table
// chooser's answers, the advanced options' enabling and flags, the Data Link dialog's enabling
// rules, its Enter pressing OK alone and what its OK writes into the link copies, and the
// connection-string rules the agent applies to data files and to strings of providers that do
// not exist here.
#include "agents/oledb/agent_dialogs.h"
#include "agents/oledb/link_support.h"
#include "tests/app/window_input.h"
#include "tests/qt_app.h"

#include "oledb/qOleDbIndex.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace oledbagent;

namespace {

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        dbprov::setNoUi(true);
    }
};

template <class W> W* ctl(QWidget* dlg, int id) {
    return dlg->findChild<W*>(QStringLiteral("c%1").arg(id));
}

std::string text(const QRb& props, short code) {
    return textOf(props, code);
}

// Two columns with their names and ordinals, as a loaded grid has them.
QRbl twoColumns() {
    QRbl columns;
    for (int i = 0; i < 2; ++i) {
        QRb c(1, std::string(i ? "name" : "id"));
        c.append(QRb(6, std::string(i ? "name" : "id")));
        c.append(QRb(90, long(i + 1)));
        c.append(QRb(70, short(i ? 130 : 3)));
        columns.append(c);
    }
    return columns;
}

} // namespace

TEST_F(DialogTest, ChooseTableAnswers) {
    CqVanduChooseTableDlg dlg(nullptr, true);
    dlg.m_asTables = {"people", "answers (View)"};
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->item(2)->text(), "<None>");
    EXPECT_EQ(dlg.list()->currentRow(), 0);

    dlg.list()->setCurrentRow(1);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_nChosen, 1);

    CqVanduChooseTableDlg none(nullptr, true);
    none.m_asTables = {"people"};
    none.OnInitDialog();
    none.list()->setCurrentRow(1);
    EXPECT_TRUE(none.OnOK());
    EXPECT_EQ(none.m_nChosen, -1);

    // Nothing selected: OK keeps the dialog open.
    CqVanduChooseTableDlg empty(nullptr, false);
    empty.m_asTables = {"a", "b"};
    empty.OnInitDialog();
    empty.list()->clearSelection();
    empty.list()->setCurrentRow(-1);
    EXPECT_FALSE(empty.OnOK());
    EXPECT_EQ(empty.result(), 0);
}

TEST_F(DialogTest, AdvancedOptionsEnableAndWriteTheFlags) {
    CqVanduOleDbAdvancedDlg dlg(nullptr);
    dlg.m_rbLink = QRb(94, long(0x4 | 0x100)); // unique index key, update existing only
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.box(1225)->isChecked());
    // Update Existing disables both append modes, Create Table and Create Index.
    EXPECT_FALSE(dlg.box(1224)->isEnabled());
    EXPECT_FALSE(dlg.box(1202)->isEnabled());
    EXPECT_FALSE(dlg.box(1199)->isEnabled());
    EXPECT_FALSE(dlg.box(1198)->isEnabled());
    EXPECT_TRUE(dlg.box(1201)->isEnabled());

    dlg.box(1225)->setChecked(false);
    dlg.box(1199)->setChecked(true); // Create Table
    dlg.UpdateEnabling();
    for (int id : {1225, 1224, 1202, 1201, 1198})
        EXPECT_FALSE(dlg.box(id)->isEnabled()) << id;
    EXPECT_TRUE(dlg.box(1199)->isEnabled());

    dlg.synch()->setText("stamp");
    dlg.OnOK();
    EXPECT_EQ(static_cast<long>(dlg.m_rbLink.find(94)), 0x4 | 0x20000); // key kind kept
    EXPECT_EQ(text(dlg.m_rbLink, 100), "stamp");
    EXPECT_TRUE(dlg.m_bModified);

    // No flags and no synch column on a link without them: neither code is added.
    CqVanduOleDbAdvancedDlg plain(nullptr);
    plain.m_rbLink = QRb(5, std::string("Provider=x"));
    plain.OnInitDialog();
    plain.OnOK();
    EXPECT_FALSE(plain.m_rbLink.bfind(94));
    EXPECT_FALSE(plain.m_rbLink.bfind(100));
}

// The key value list offers what the key kind names, read when the list opens: the data
// names of the columns for a unique column; the text typed stays.
TEST_F(DialogTest, DataLinkKeyValueListOffersTheColumnsOfAUniqueColumnKey) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbLink.append(QRb(94, long(2)));
    dlg.m_rbLink.append(QRb(4, std::string("name")));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_EQ(ctl<QComboBox>(&dlg, 1108)->currentText(), "Unique Column");
    auto* value = ctl<QComboBox>(&dlg, 1109);
    ASSERT_TRUE(value->isEnabled());
    QKeyEvent open(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(value, &open);
    EXPECT_TRUE(value->view()->isVisible());
    QStringList offered;
    for (int i = 0; i < value->count(); ++i)
        offered << value->itemText(i);
    EXPECT_EQ(offered, (QStringList{"id", "name"}));
    EXPECT_EQ(value->currentText(), "name");
    value->hidePopup();
}

// Choosing "<Automatic>" with the keyboard after a unique column key: OK stores kind 0 and no
// key value, whatever the value field still shows; the other flag bits stay.
TEST_F(DialogTest, DataLinkAutomaticKeyChosenByKeyStoresNoKeyValue) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbLink.append(QRb(94, long(0x10000 | 2)));
    dlg.m_rbLink.append(QRb(4, std::string("name")));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    dlg.show();
    auto* kind = ctl<QComboBox>(&dlg, 1108);
    ASSERT_EQ(kind->currentText(), "Unique Column");
    kind->setFocus();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(kind, &up);
    }
    ASSERT_EQ(kind->currentText(), "<Automatic>");
    EXPECT_FALSE(ctl<QComboBox>(&dlg, 1109)->isEnabled());
    ctl<QPushButton>(&dlg, 1)->click();
    EXPECT_EQ(static_cast<long>(dlg.m_rbLink.find(94)), 0x10000);
    EXPECT_EQ(text(dlg.m_rbLink, 4), "");
}

TEST_F(DialogTest, DataLinkOkWritesTableQueryAndKey) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbLink.append(QRb(94, long(0x10000 | 1)));
    dlg.m_rbTable = QRb(95, short(0));
    dlg.m_rbTable.append(QRb(1, std::string("people")));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();

    auto* ok = ctl<QPushButton>(&dlg, 1);
    auto* table = ctl<QComboBox>(&dlg, 1176);
    EXPECT_EQ(table->currentText(), "people");
    EXPECT_FALSE(ok->isEnabled());                           // nothing changed yet
    EXPECT_FALSE(ctl<QPushButton>(&dlg, 1189)->isEnabled()); // SQL button needs "Sql"
    EXPECT_TRUE(ctl<QCheckBox>(&dlg, 1179)->isEnabled());
    EXPECT_EQ(ctl<QComboBox>(&dlg, 1108)->currentText(), "PrimaryKey");

    // A table shown with its suffix is stored without it; "<Automatic>" keeps the other bits.
    table->setEditText("pets (Table)");
    ctl<QComboBox>(&dlg, 1108)->setCurrentIndex(0);
    ctl<QComboBox>(&dlg, 1109)->setEditText("<Automatic>");
    EXPECT_TRUE(ok->isEnabled());
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_EQ(text(dlg.m_rbTable, 1), "pets");
    EXPECT_FALSE(dlg.m_rbTable.bfind(3));
    EXPECT_EQ(static_cast<int>(dlg.m_rbTable.find(95)), 0);
    EXPECT_EQ(static_cast<long>(dlg.m_rbLink.find(94)), 0x10000);
    EXPECT_FALSE(dlg.m_rbLink.bfind(4));

    // A query through the SQL button, starting from the table's SELECT.
    CqVanduOleDbLinkDlg query(nullptr);
    query.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    query.m_rbTable = QRb(1, std::string("people"));
    std::string offered;
    query.m_promptSql = [&](std::string* sql) {
        offered = *sql;
        *sql = "SELECT name FROM people WHERE id > 1";
        return true;
    };
    query.OnInitDialog();
    ctl<QComboBox>(&query, 1176)->setEditText("people (Table)");
    ctl<QCheckBox>(&query, 1123)->setChecked(true);
    query.UpdateControls();
    EXPECT_TRUE(ctl<QPushButton>(&query, 1189)->isEnabled());
    query.OnSqlButton();
    EXPECT_EQ(offered, "SELECT * FROM people");
    ASSERT_TRUE(query.OnOK());
    EXPECT_EQ(static_cast<int>(query.m_rbTable.find(95)), 1);
    EXPECT_EQ(text(query.m_rbTable, 3), "SELECT name FROM people WHERE id > 1");
    EXPECT_FALSE(query.m_rbTable.bfind(1));
}

// Enter in the Data Link dialog presses OK and nothing else: while OK is disabled (nothing
// changed yet) it leaves the dialog open and opens no Properties; once a change enables OK,
// Enter closes the dialog with it.
TEST_F(DialogTest, DataLinkEnterPressesOkOnly) {
    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook([&boxes](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    dlg.show();
    auto* connect = ctl<QLineEdit>(&dlg, 1168);
    ASSERT_FALSE(ctl<QPushButton>(&dlg, 1)->isEnabled());
    input::Press(connect, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(linkObject(dlg.m_rbLink), nullptr) << "Properties made the link's data source";
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    ctl<QComboBox>(&dlg, 1176)->setEditText("pets");
    ASSERT_TRUE(ctl<QPushButton>(&dlg, 1)->isEnabled());
    input::Press(connect, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(text(dlg.m_rbTable, 1), "pets");
}

TEST_F(DialogTest, DataLinkIndexEditorWritesIntoTheColumnCopy) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    auto* name = ctl<QComboBox>(&dlg, 1187);
    auto* columns = ctl<QComboBox>(&dlg, 1107);
    auto* add = ctl<QPushButton>(&dlg, 1091);
    auto* create = ctl<QPushButton>(&dlg, 1132);
    name->setEditText("by_name");
    dlg.UpdateControls();
    EXPECT_FALSE(add->isEnabled()); // no column chosen
    columns->setCurrentIndex(columns->findText("name"));
    ctl<QCheckBox>(&dlg, 1125)->setChecked(true); // descending
    dlg.UpdateControls();
    ASSERT_TRUE(add->isEnabled());
    dlg.OnAddColumn();
    EXPECT_EQ(ctl<QListWidget>(&dlg, 1186)->item(0)->text(), "1\tname\t-");
    EXPECT_FALSE(add->isEnabled());               // already listed
    ctl<QCheckBox>(&dlg, 1222)->setChecked(true); // unique
    dlg.UpdateControls();
    ASSERT_TRUE(create->isEnabled());
    dlg.OnCreateIndex();
    EXPECT_EQ(create->text(), "&Modify Index");
    std::vector<std::string> names;
    ASSERT_TRUE(qOleDbIndexNames(&names, dlg.m_rblColumns));
    EXPECT_EQ(names, std::vector<std::string>{"by_name"});
    EXPECT_NE(name->findText("by_name (Unique)"), -1);
    EXPECT_TRUE(dlg.m_bModified);

    ctl<QComboBox>(&dlg, 1187)->setEditText("by_name (Unique)");
    dlg.UpdateControls();
    ASSERT_TRUE(ctl<QPushButton>(&dlg, 1089)->isEnabled());
    dlg.OnDeleteIndex();
    EXPECT_FALSE(qOleDbIndexNames(&names, dlg.m_rblColumns));
}

// A grid that holds an index: the Index box shows it from the start, with its columns, not an
// empty field over a list only opening it shows.
TEST_F(DialogTest, DataLinkIndexBoxShowsTheGridsIndexFromTheStart) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    ASSERT_TRUE(qOleDbAddIndex(&dlg.m_rblColumns, "by_name", {"name"}, {DB_COLLATION_ASC}, false,
                               true, std::string()));
    dlg.OnInitDialog();
    EXPECT_EQ(ctl<QComboBox>(&dlg, 1187)->currentText(), "by_name");
    ASSERT_EQ(ctl<QListWidget>(&dlg, 1186)->count(), 1);
    EXPECT_EQ(ctl<QListWidget>(&dlg, 1186)->item(0)->text(), "1\tname\t");
    EXPECT_TRUE(ctl<QCheckBox>(&dlg, 1222)->isChecked()) << "unique";
}

TEST_F(DialogTest, DataLinkWhileInitialisedRefusesOk) {
    // An initialised source locks the link: its controls and OK stay disabled.
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
    dlg.m_rbLink.append(QRb(296, true));
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.OnInitDialog();
    ctl<QComboBox>(&dlg, 1176)->setEditText("other");
    EXPECT_TRUE(dlg.m_bModified);
    EXPECT_FALSE(ctl<QPushButton>(&dlg, 1)->isEnabled());
    EXPECT_FALSE(ctl<QPushButton>(&dlg, 1171)->isEnabled());
    EXPECT_TRUE(ctl<QLineEdit>(&dlg, 1168)->isReadOnly());
    EXPECT_FALSE(dlg.OnOK());

    // A source that cannot be opened: the warning, and the box is locked for the dialog's life.
    CqVanduOleDbLinkDlg bad(nullptr);
    bad.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/no/such/dir/x.db\""));
    bad.OnInitDialog();
    ctl<QCheckBox>(&bad, 1179)->setChecked(true);
    bad.OnInitialized();
    EXPECT_TRUE(bad.m_bInitFailed);
    EXPECT_FALSE(ctl<QCheckBox>(&bad, 1179)->isEnabled());
    EXPECT_FALSE(ctl<QCheckBox>(&bad, 1179)->isChecked());
}

// A source opened and released again with the Initialized box, as the user toggles it with the
// space bar: no warning, the box stays usable and opens the source a second time.
TEST_F(DialogTest, DataLinkInitializedClearedReleasesTheSourceAndStaysUsable) {
    const QString path = QDir::temp().filePath(
        QStringLiteral("kelvo_link_init_%1.db").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, "Provider=Kelvo.SQLite.1;Data Source=\"" + path.toStdString() + "\"");
    dlg.m_rbTable = QRb(1, std::string("people"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    dlg.show();
    QCheckBox* box = ctl<QCheckBox>(&dlg, 1179);
    for (const bool wanted : {true, false, true, false}) {
        input::Press(box, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        EXPECT_EQ(box->isChecked(), wanted);
        const QRb flag = dlg.m_rbLink.find(296);
        EXPECT_EQ(!flag.isempty() && static_cast<bool>(flag), wanted);
        EXPECT_FALSE(dlg.m_bInitFailed) << "after " << (wanted ? "checking" : "clearing");
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_TRUE(ctl<QPushButton>(&dlg, 1171)->isEnabled()) << "released: Change... is offered";
    dlg.hide();
    QFile::remove(path);
}

// The link of an Access file says that its provider only reads; another link says nothing.
TEST_F(DialogTest, DataLinkOfAnAccessFileShowsItIsReadOnly) {
    struct Case {
        const char* connect;
        bool readOnly;
    };
    const Case cases[] = {
        {"Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ=/d/a.accdb\"", true},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"C:/d/a.mdb\"", true},
        {"Provider=Kelvo.SQLite.1;Data Source=\"/data/sample.db\"", false},
    };
    for (const Case& c : cases) {
        CqVanduOleDbLinkDlg dlg(nullptr);
        dlg.m_rbLink = QRb(5, std::string(c.connect));
        dlg.m_rbTable = QRb(1, std::string("customers"));
        dlg.OnInitDialog();
        const auto* note = dlg.findChild<QLabel*>(QStringLiteral("readOnlyNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisibleTo(&dlg), c.readOnly) << c.connect;
        EXPECT_EQ(note->text().toStdString(), "Access files are read-only here.");
    }
}

TEST_F(DialogTest, ScreenshotOfTheDataLinkDialog) {
    CqVanduOleDbLinkDlg dlg(nullptr);
    dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/data/sample.db\""));
    dlg.m_rbTable = QRb(1, std::string("customers"));
    dlg.m_rblColumns = twoColumns();
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    // No label shows a literal "&": each one that marks a key has a field to go to.
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        if (label->text().contains(u'&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QPixmap shot = dlg.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + "/agent_oledb_data_link.png"));
}

TEST(LinkRules, DataFilesAndForeignProviderStrings) {
    struct Case {
        const char* path;
        const char* type;
        const char* connect; // null: no rule
        bool refused;
    };
    const Case cases[] = {
        {"/d/a.db", "", "Provider=Kelvo.SQLite.1;Data Source=\"/d/a.db\"", false},
        {"/d/a\"b.SQLITE", "", "Provider=Kelvo.SQLite.1;Data Source=\"/d/a\"\"b.SQLITE\"", false},
        {"/d/a.mdb", "",
         "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ=/d/a.mdb\"", false},
        {"/d/a;b.accdb", "",
         "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ={/d/a;b.accdb}\"",
         false},
        {"/d/a.txt", "*.db3", "Provider=Kelvo.SQLite.1;Data Source=\"/d/a.txt\"", false},
        {"/d/a.xls", "", "", true},
        {"/d/a.dbc", "", "", true},
        {"/d/a.csv", "", nullptr, false},
    };
    for (const Case& c : cases) {
        const auto rule = fileRule(c.path, c.type);
        if (!c.connect) {
            EXPECT_FALSE(rule) << c.path;
            continue;
        }
        ASSERT_TRUE(rule) << c.path;
        EXPECT_EQ(rule->connect, c.connect) << c.path;
        EXPECT_EQ(!rule->refusal.empty(), c.refused) << c.path;
    }

    // Grids written on the original platform name the Jet provider: Access files go to mdbtools,
    // workbooks and FoxPro are refused, our own strings pass unchanged.
    std::string refusal;
    EXPECT_EQ(
        translateConnect("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"C:/d/a.mdb\"", &refusal),
        "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ=C:/d/a.mdb\"");
    EXPECT_TRUE(translateConnect("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel "
                                 "8.0;Data Source=\"a.xls\"",
                                 &refusal)
                    .empty());
    EXPECT_NE(refusal.find("Excel"), std::string::npos);
    EXPECT_TRUE(translateConnect("Provider=VFPOLEDB;Data Source=\"/d/\"", &refusal).empty());
    const std::string ours = "Provider=Kelvo.SQLite.1;Data Source=\"/d/a.db\"";
    EXPECT_EQ(translateConnect(ours, &refusal), ours);

    // Messages never show a password.
    const std::string masked = maskedConnect(
        "Provider=Kelvo.ODBC.1;Password=s3cret;Extended Properties=\"Driver={x};PWD=s3cret\"");
    EXPECT_EQ(masked.find("s3cret"), std::string::npos) << masked;
}

// The Help buttons of the Sql, Update - Advanced and Data Link dialogs ask the main window for
// help.
TEST_F(DialogTest, HelpButtonsAskTheMainWindowForHelp) {
    class HelpFrame : public CFrameWnd {
    public:
        HelpFrame() {
            MapCommand(ID_HELP, [this] { ++asked; });
        }
        int asked = 0;
    };
    CWinApp app("DialogTest");
    HelpFrame frame;
    app.m_pMainWnd = &frame;
    CqVanduSqlDlg sql(nullptr);
    CqVanduOleDbAdvancedDlg advanced(nullptr);
    CqVanduOleDbLinkDlg link(nullptr);
    for (QDialog* dlg : {static_cast<QDialog*>(&sql), static_cast<QDialog*>(&advanced),
                         static_cast<QDialog*>(&link)}) {
        auto* buttons = dlg->findChild<QDialogButtonBox*>();
        QPushButton* help = buttons ? buttons->button(QDialogButtonBox::Help)
                                    : ctl<QPushButton>(dlg, 9); // the Data Link dialog's own
        ASSERT_NE(help, nullptr) << dlg->windowTitle().toStdString();
        const int before = frame.asked;
        help->click();
        EXPECT_EQ(frame.asked, before + 1) << dlg->windowTitle().toStdString();
    }
    app.m_pMainWnd = nullptr;
}

// Closed with Esc or Cancel, the Data Link dialog gives the focus back to the widget of its
// parent window that had it (the grid), so that the grid's keys work at once.
TEST_F(DialogTest, DataLinkClosedGivesTheFocusBackToTheGrid) {
    QWidget window;
    auto* grid = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        {
            CqVanduOleDbLinkDlg dlg(&window);
            dlg.m_rbLink = QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=\"/x.db\""));
            dlg.m_rbTable = QRb(1, std::string("people"));
            dlg.m_rblColumns = twoColumns();
            bool closed = false;
            QTimer::singleShot(0, &dlg, [&dlg, &closed, escape] {
                dlg.activateWindow();
                QApplication::processEvents();
                if (escape) {
                    QWidget* focus = QApplication::focusWidget();
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(focus ? focus : &dlg, &esc);
                } else {
                    ctl<QPushButton>(&dlg, 2)->click();
                }
                closed = !dlg.isVisible();
                if (!closed) dlg.reject(); // the test ends either way
            });
            EXPECT_EQ(dlg.exec(), QDialog::Rejected);
            EXPECT_TRUE(closed);
        }
        // The window's focus is the grid's again, whenever the window is active.
        EXPECT_EQ(window.focusWidget(), grid);
        window.activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
}

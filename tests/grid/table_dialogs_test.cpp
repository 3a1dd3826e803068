// The table operation dialogs: the Group and Filter OK rule and their exclusive Clear and
// Delete Row, the options the dialogs share for the life of the program, captions, the Join
// dialog's key list, enabling and summary; offscreen, the windows follow their models and are
// saved as screenshots.
#include "grid_fixture.h"
#include "tests/x11_session.h"

#include "grid/dialogs/CqVanduTableOpDlgs.h"
#include "grid/table_op_options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using namespace gridtest;

struct TableDialogs : GridTest {
    TableDialogs() { CqVanduTableOptions::Remembered() = CqVanduTableOptions(); }
    ~TableDialogs() override { CqVanduTableOptions::Remembered() = CqVanduTableOptions(); }
};

// Keys pressed in a dialog's control, as the desktop delivers them.
void PressKey(QWidget& to, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&to, &up);
}

void TypeInto(QWidget& to, const std::string& text) {
    for (char c : text)
        PressKey(to, QChar(c).toUpper().unicode(), QString(QChar(c)));
}

CqVanduTableOpInput Input(int selectedColumns = 1, int hidden = 0) {
    return {"City", hidden, selectedColumns, 0};
}

TEST_F(TableDialogs, GroupAndFilterEnableOkByDeleteRowAndTheirSelection) {
    struct Case {
        bool filter;
        const char* text;
        bool deleteRow, entireRow, entireColumn;
        bool ok;
    } cases[] = {
        {false, "", false, false, false, true}, // clearing needs nothing
        {false, "", true, true, true, true},    {false, "", true, false, true, false},
        {false, "", true, true, false, false},  {true, "", true, true, true, false},
        {true, "x", true, true, true, true},    {true, "", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + c.text + std::to_string(c.deleteRow) +
                     std::to_string(c.entireRow) + std::to_string(c.entireColumn));
        CqVanduCollateDlgModel m(Input(2), c.filter);
        m.m_opt.sFilter = c.text;
        m.SetEntireRow(c.entireRow);
        m.SetEntireColumn(c.entireColumn);
        m.SetDeleteRow(c.deleteRow);
        EXPECT_EQ(m.m_opt.bClear, !c.deleteRow);
        EXPECT_EQ(m.OkEnabled(), c.ok);
    }
    // The typed text counts at once, without a click.
    CqVanduCollateDlgModel typing(Input(2), true);
    EXPECT_FALSE(typing.OkEnabled());
    typing.SetFilterText("x");
    EXPECT_TRUE(typing.OkEnabled());
    typing.SetFilterText("");
    EXPECT_FALSE(typing.OkEnabled());
}

TEST_F(TableDialogs, OneSelectedColumnWithoutItsRowsOpensWithClear) {
    CqVanduTableOptions::Remembered().bEntireRow = false;
    CqVanduCollateDlgModel one(Input(1), false);
    EXPECT_TRUE(one.m_opt.bClear);
    EXPECT_FALSE(one.m_opt.bDeleteRow);
    EXPECT_TRUE(one.OkEnabled());
    CqVanduCollateDlgModel two(Input(2), false);
    EXPECT_FALSE(two.m_opt.bClear);
    EXPECT_FALSE(two.OkEnabled());
}

TEST_F(TableDialogs, OptionsChosenInOneDialogAppearInTheOthers) {
    CqVanduSortDlgModel sort(Input());
    sort.m_opt.bCaseSensitive = false;
    sort.m_opt.bEntireColumn = false;
    sort.m_opt.bReverse = true;
    sort.Accept();
    CqVanduCollateDlgModel group(Input(2), false);
    EXPECT_FALSE(group.m_opt.bCaseSensitive);
    EXPECT_FALSE(group.m_opt.bEntireColumn);
    group.SetClear(true);
    group.m_opt.bCutToClipboard = true;
    group.Accept();
    CqVanduCollateDlgModel filter(Input(2), true);
    EXPECT_TRUE(filter.m_opt.bClear);
    EXPECT_FALSE(filter.m_opt.bDeleteRow);
    EXPECT_TRUE(filter.m_opt.bCutToClipboard);
    filter.m_opt.sFilter = "Oslo";
    filter.Accept();
    CqVanduJoinDlgModel join({"A", "City", {"City"}, {}, {{"B", {"City"}}}});
    EXPECT_FALSE(join.m_opt.bCaseSensitive);
    EXPECT_TRUE(CqVanduSortDlgModel(Input()).m_opt.bReverse);
    EXPECT_EQ(CqVanduCollateDlgModel(Input(), true).m_opt.sFilter, "Oslo");
    // A dialog left with Cancel (no Accept) changes nothing.
    CqVanduSortDlgModel cancelled(Input());
    cancelled.m_opt.bReverse = false;
    EXPECT_TRUE(CqVanduSortDlgModel(Input()).m_opt.bReverse);
}

TEST_F(TableDialogs, CaptionsNameTheKeyColumnItsTypeAndTheHiddenColumns) {
    EXPECT_EQ(CqVanduSortDlgModel({"Qty", 0, 1, 3}).Caption(), "Sort - [Qty] (Numeric)");
    EXPECT_EQ(CqVanduSortDlgModel({"Name", 0, 1, 0x81}).Caption(), "Sort - [Name]");
    EXPECT_EQ(CqVanduSortDlgModel({"Name", 2, 1, 0}).EntireRowText(), "Entire &Row (2 hidden)");
    EXPECT_EQ(CqVanduCollateDlgModel(Input(), false).Caption(), "Group - [City]");
    EXPECT_EQ(CqVanduCollateDlgModel(Input(), true).EntireRowText(), "Entire &Row");
    CqVanduJoinDlgModel join({"A.QVG", "City", {"City"}, {}, {}});
    EXPECT_EQ(join.Caption(), "Join - A.QVG [City]");
}

CqVanduJoinInput TwoGrids() {
    return {"A.QVG",
            "Name",
            {"Name", "Qty", "City"},
            {"Qty"},
            {{"B.QVG", {"Code", "NAME", "city", "Price"}}, {"C.QVG", {"Name", "Qty"}}}};
}

TEST_F(TableDialogs, JoinKeyListFollowsTheSourceAndPrefersTheSameLabel) {
    CqVanduJoinDlgModel m(TwoGrids());
    EXPECT_EQ(m.m_nFrom, 0);
    EXPECT_EQ(m.KeyList(), (std::vector<std::string>{"Code", "NAME", "city", "Price"}));
    EXPECT_EQ(m.KeyLabel(), "Code"); // "NAME" is not "Name" exactly
    m.SetFrom(1);
    EXPECT_EQ(m.KeyLabel(), "Name");
    EXPECT_EQ(m.FromName(), "C.QVG");
}

TEST_F(TableDialogs, JoinEnablesByTypeAndEntireRow) {
    using M = CqVanduJoinDlgModel;
    CqVanduJoinDlgModel m(TwoGrids());
    // Append, the remembered start.
    for (int id : {M::idUpdate, M::idOuter, M::idEntireColumn, M::idCase, M::idKeyList})
        EXPECT_FALSE(m.Enabled(id)) << id;
    EXPECT_TRUE(m.Enabled(M::idOk));
    m.m_opt.nJoinType = CqVanduTableOptions::joinRelation;
    for (int id : {M::idUpdate, M::idOuter, M::idEntireColumn, M::idCase, M::idKeyList,
                   M::idKeyStatic, M::idRelationGroup})
        EXPECT_TRUE(m.Enabled(id)) << id;
    EXPECT_FALSE(m.Enabled(M::idOk)); // nothing to do yet
    EXPECT_EQ(m.Summary(), "");
    m.m_opt.bAddColumns = true;
    EXPECT_TRUE(m.Enabled(M::idOk));
    m.SetEntireRow(false);
    EXPECT_FALSE(m.m_opt.bAddColumns);
    EXPECT_FALSE(m.Enabled(M::idAddColumns));
    // Append clears Outer and Update on OK.
    m.m_opt.nJoinType = CqVanduTableOptions::joinAppend;
    m.m_opt.bOuter = m.m_opt.bUpdate = true;
    m.Accept();
    EXPECT_FALSE(m.m_opt.bOuter);
    EXPECT_FALSE(m.m_opt.bUpdate);
    EXPECT_TRUE(CqVanduTableOptions::Remembered().bOuter); // the remembered choice stays
}

TEST_F(TableDialogs, JoinSummaryPhrases) {
    struct Case {
        const char* name;
        int type;
        bool update, outer, add, entireRow;
        int from;
        const char* key; // the source key label
        const char* summary;
    } cases[] = {
        {"append with matching columns", CqVanduTableOptions::joinAppend, false, false, false, true,
         0, "Code",
         "Data will be appended to A.QVG from B.QVG.  Rows with data in column Name, City will "
         "be added.  "},
        {"append, the selected column matches nothing", CqVanduTableOptions::joinAppend, false,
         false, false, false, 0, "Code",
         "Data will be appended to A.QVG from B.QVG.  New rows will be empty (No selected "
         "columns have matching column names).  "},
        {"relation on the same label, update", CqVanduTableOptions::joinRelation, true, false,
         false, true, 0, "NAME",
         "Data will be copied into A.QVG from B.QVG.  Rows in column Name will be matched.  "
         "Column City will be updated.  "},
        {"relation on another label, outer", CqVanduTableOptions::joinRelation, false, true, false,
         true, 0, "Code",
         "Data will be copied into A.QVG from B.QVG.  Rows in column Name will be matched with "
         "value in column Code respectively.  Matching rows will be ignored.  Unmatched rows "
         "will be appended.  "},
        {"relation, update and outer, no column to update", CqVanduTableOptions::joinRelation, true,
         true, false, true, 1, "Name",
         "Data will be copied into A.QVG from C.QVG.  Rows in column Name will be matched.  "
         "Unmatched rows will be appended.  Column Qty will be updated.  "},
        {"overlay, outer, adding columns", CqVanduTableOptions::joinOverlay, false, true, true,
         true, 0, "Code",
         "Data will be copied into A.QVG from B.QVG.  Matching rows will be ignored.  "
         "Additional rows will be appended.  Column Code, Price will be created.  "},
        {"update of the selected column only, none matching", CqVanduTableOptions::joinOverlay,
         true, false, true, true, 1, "Name",
         "Data will be copied into A.QVG from C.QVG.  Column Name, Qty will be updated.  No new "
         "columns will be added.  "},
        {"update without entire row: the selection decides", CqVanduTableOptions::joinRelation,
         true, false, false, false, 0, "NAME",
         "Data will be copied into A.QVG from B.QVG.  Rows in column Name will be matched.  No "
         "columns will be updated (None selected have matching column names).  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqVanduJoinDlgModel m(TwoGrids());
        m.SetFrom(c.from);
        const auto& keys = m.KeyList();
        m.m_nKey = static_cast<int>(std::find(keys.begin(), keys.end(), c.key) - keys.begin());
        m.m_opt.nJoinType = c.type;
        m.m_opt.bUpdate = c.update;
        m.m_opt.bOuter = c.outer;
        m.SetEntireRow(c.entireRow);
        m.m_opt.bAddColumns = c.add && c.entireRow;
        EXPECT_EQ(m.Summary(), c.summary);
    }
}

// ---- The windows (offscreen) -------------------------------------------------------------

void SaveScreenshot(QWidget& w, const char* name) {
    w.show();
    QDir().mkpath(QStringLiteral(KELVO_BINARY_DIR "/screenshots"));
    w.grab().save(QStringLiteral(KELVO_BINARY_DIR "/screenshots/") + name);
}

template <class T> T* Control(QWidget& w, int id) {
    return w.findChild<T*>(QString::number(id));
}

TEST_F(TableDialogs, JoinWindowRefillsTheKeyListAndShowsTheSummary) {
    CqVanduJoinDlgModel model(TwoGrids());
    CqVanduJoinDlg dialog(model);
    auto* keys = Control<QComboBox>(dialog, 1107);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->count(), 4);
    EXPECT_FALSE(keys->isEnabled()); // Append
    Control<QRadioButton>(dialog, 1123)->click();
    EXPECT_TRUE(keys->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dialog, 1)->isEnabled());
    Control<QComboBox>(dialog, 1106)->setCurrentIndex(1);
    EXPECT_EQ(keys->count(), 2);
    EXPECT_EQ(keys->currentText(), "Name");
    Control<QCheckBox>(dialog, 1108)->click();
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, 1111)->toPlainText().toStdString(), model.Summary());
    SaveScreenshot(dialog, "join_dialog.png");
    dialog.accept();
    EXPECT_EQ(model.FromName(), "C.QVG");
    EXPECT_EQ(model.KeyLabel(), "Name");
}

TEST_F(TableDialogs, FilterWindowChecksOkOnClicksAndTypingAndSortWindowShowsItsCaption) {
    CqVanduCollateDlgModel model({"City", 1, 3, 0}, true);
    CqVanduCollateDlg dialog(model);
    EXPECT_EQ(dialog.windowTitle(), "Filter - [City]");
    EXPECT_EQ(Control<QCheckBox>(dialog, 1225)->text(), "Entire &Row (1 hidden)");
    auto* ok = Control<QPushButton>(dialog, 1);
    auto* text = Control<QLineEdit>(dialog, 1114);
    ASSERT_TRUE(Control<QCheckBox>(dialog, 1223)->isChecked()); // Delete Row
    EXPECT_FALSE(ok->isEnabled()) << "nothing to filter by yet";
    TypeInto(*text, "Oslo");
    EXPECT_TRUE(ok->isEnabled()) << "the typed text counts without a click";
    for (int i = 0; i < 4; ++i)
        PressKey(*text, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled()) << "the text typed away";
    TypeInto(*text, "Oslo");
    Control<QCheckBox>(dialog, 1224)->click(); // Clear
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1223)->isChecked());
    EXPECT_TRUE(ok->isEnabled());
    Control<QCheckBox>(dialog, 1223)->click(); // Delete Row again, the text is there now
    EXPECT_TRUE(ok->isEnabled());
    SaveScreenshot(dialog, "filter_dialog.png");
    dialog.accept();
    EXPECT_EQ(model.m_opt.sFilter, "Oslo");

    CqVanduSortDlgModel sortModel({"Qty", 0, 1, 3});
    CqVanduSortDlg sort(sortModel);
    EXPECT_EQ(sort.windowTitle(), "Sort - [Qty] (Numeric)");
    SaveScreenshot(sort, "sort_dialog.png");
    CqVanduCollateDlgModel groupModel({"Name", 0, 1, 0}, false);
    CqVanduCollateDlg group(groupModel);
    SaveScreenshot(group, "group_dialog.png");
}

// A caption that names a long key column and its kind fits the dialog's width, with room for
// the title bar's buttons: the window manager cuts nothing off.
TEST_F(TableDialogs, EachDialogIsWideEnoughForItsWholeCaption) {
    const std::string key = "Quantity on hand per warehouse";
    CqVanduSortDlgModel sortModel({key, 0, 1, 3});
    CqVanduCollateDlgModel groupModel({key, 0, 1, 0}, false);
    CqVanduCollateDlgModel filterModel({key, 0, 1, 0}, true);
    CqVanduSortDlg sort(sortModel);
    CqVanduCollateDlg group(groupModel);
    CqVanduCollateDlg filter(filterModel);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&sort, &group, &filter}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QCoreApplication::processEvents();
        QFont bold = dialog->font();
        bold.setBold(true);
        EXPECT_GT(dialog->width(),
                  QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 100);
    }
}

} // namespace

// Enter with the focus on a check box presses OK in the Join dialog as in the others, also when
// OK was disabled as the dialog opened (a relation with nothing to do yet).
TEST_F(TableDialogs, EnterOnACheckBoxPressesOk) {
    CqVanduTableOptions::Remembered().nJoinType = CqVanduTableOptions::joinRelation;
    CqVanduJoinDlgModel model(TwoGrids());
    model.SetFrom(1);
    CqVanduJoinDlg join(model);
    ASSERT_FALSE(Control<QPushButton>(join, 1)->isEnabled());
    join.show();
    QCoreApplication::processEvents();
    Control<QCheckBox>(join, 1108)->click();
    ASSERT_TRUE(Control<QPushButton>(join, 1)->isEnabled());
    CqVanduCollateDlgModel filterModel({"City", 1, 3, 0}, true);
    CqVanduCollateDlg filter(filterModel);
    filter.show();
    Control<QLineEdit>(filter, 1114)->setText("Oslo");
    Control<QCheckBox>(filter, 1224)->click(); // Clear
    ASSERT_TRUE(Control<QPushButton>(filter, 1)->isEnabled());
    const std::pair<QDialog*, int> cases[] = {{&join, 1108}, {&join, 1081}, {&filter, 1224}};
    for (const auto& [dialog, box] : cases) {
        dialog->show();
        dialog->activateWindow();
        QCheckBox* check = Control<QCheckBox>(*dialog, box);
        ASSERT_TRUE(check) << box;
        check->setFocus();
        QCoreApplication::processEvents();
        const bool checked = check->isChecked();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(check, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(check, &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << box;
        EXPECT_FALSE(dialog->isVisible()) << box;
        EXPECT_EQ(check->isChecked(), checked) << box << ": Enter does not toggle the box";
        dialog->setResult(QDialog::Rejected);
    }
}

namespace {

// The Join dialog as the program opens it (modal), keys typed on the X server's keyboard: Tab to
// Copy Matching Rows, Space ticks it (OK was disabled as the dialog opened), Enter presses OK.
void EnterOnACheckBoxOfTheJoinDialogOnX11() {
    x11test::XKeyboard keys;
    ASSERT_TRUE(keys.ok()) << "no XTEST keyboard";
    CqVanduTableOptions::Remembered().nJoinType = CqVanduTableOptions::joinRelation;
    CqVanduJoinDlgModel model(TwoGrids());
    model.SetFrom(1);
    CqVanduJoinDlg join(model);
    std::string focus, trace;
    bool okEnabled = false, checked = false;
    QTimer::singleShot(0, &join, [&] {
        join.activateWindow();
        if (!x11test::PumpUntil([&] { return QApplication::activeWindow() == &join; })) {
            trace = "the dialog never became active";
            return join.reject();
        }
        x11test::PumpFor(200);
        auto focused = [] {
            QWidget* w = QApplication::focusWidget();
            return w ? w->objectName().toStdString() : std::string("none");
        };
        for (int i = 0; i < 16 && focused() != "1108"; ++i) {
            keys.Tap(x11test::XKeyboard::kTab);
            x11test::PumpFor(60);
            trace += focused() + " ";
        }
        focus = focused();
        keys.Tap(' ');
        x11test::PumpFor(150);
        checked = Control<QCheckBox>(join, 1108)->isChecked();
        okEnabled = Control<QPushButton>(join, 1)->isEnabled();
        keys.Tap(x11test::XKeyboard::kReturn);
        x11test::PumpUntil([&] { return !join.isVisible(); }, 1500);
        if (join.isVisible()) join.reject();
    });
    const int result = join.exec();
    ASSERT_EQ(focus, "1108") << "Tab went through: " << trace;
    EXPECT_TRUE(checked) << "Space ticks the box";
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(result, QDialog::Accepted) << "Enter on the check box did not press OK";
    EXPECT_TRUE(model.m_opt.bUpdate);
}

} // namespace

// The key events of the X11 platform, which the offscreen one does not have: the test runs
// itself again against an X server of its own.
TEST_F(TableDialogs, EnterOnACheckBoxPressesOkWithTheKeysOfTheX11Platform) {
    if (x11test::OnX11()) return EnterOnACheckBoxOfTheJoinDialogOnX11();
    if (!x11test::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
    const x11test::Run run =
        x11test::RerunOnX11("TableDialogs.EnterOnACheckBoxPressesOkWithTheKeysOfTheX11Platform");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

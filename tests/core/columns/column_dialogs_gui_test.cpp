// The column dialogs' windows, offscreen: controls found by their ids, the modes' captions and
// tool bar, the provider type combo, copy, cut, paste and drop of columns between two dialogs'
// lists through the clipboard and drop events (a text that is no column taken in as what it
// reads), the column pick dialog, and screenshots of the dialog and its advanced page.
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/column_pick_model.h"
#include "core/services/CqVanduAgentManager.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/message_box.h"
#include "tests/qt_app.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

QApplication& App() {
    return *EnsureQApp();
}

void Screenshot(QWidget* w, const char* name) {
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png", "PNG"));
}

std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

QRb Column(const char* label, int type, int index) {
    QRb c(colcode::Label, label);
    if (type) {
        c.append(colcode::Name, label);
        c.append(colcode::Type, type);
        c.append(colcode::Size, 40);
    }
    c.append(colcode::Index, index);
    return c;
}

struct Dlg {
    CqVanduColumnPropertiesDlg dlg;
    explicit Dlg(std::initializer_list<const char*> labels, bool readOnly = false,
                 bool dataOnly = false, const QRbl* types = nullptr)
        : dlg(nullptr, nullptr, false, readOnly, dataOnly, types) {
        int i = 0;
        for (const char* l : labels) {
            dlg.model().m_rblColumns.append(Column(l, i % 2 ? 130 : 0, i));
            ++i;
        }
        dlg.OnInitDialog();
    }
    QListWidget* List() { return dlg.findChild<QListWidget*>(QStringLiteral("1515")); }
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (int i = 0; i < List()->count(); ++i)
            out.push_back(List()->item(i)->text().toStdString());
        return out;
    }
    void Select(int i) { List()->setCurrentRow(i); }
    void Run(int id) { dlg.listControl()->action(id)->trigger(); }
    // A drop of text at an item, the way a drag from another window delivers it.
    void DropText(const std::string& text, int item, Qt::KeyboardModifiers keys = {}) {
        QMimeData data;
        data.setText(QString::fromStdString(text));
        const QPointF at = dlg.listControl()->visualItemRect(List()->item(item)).center();
        QWidget* port = dlg.listControl()->viewport();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton,
                              keys);
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton,
                            keys);
        QApplication::sendEvent(port, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, keys);
        QApplication::sendEvent(port, &drop);
    }
};

// A key pressed in a control, as the keyboard delivers it.
void Press(QWidget* w, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

using V = std::vector<std::string>;

} // namespace

TEST(ColumnDialogs, ControlsByIdCaptionsAndToolBarFollowTheMode) {
    App();
    struct Case {
        bool readOnly, dataOnly;
        const char* caption;
        bool toolBar;
    } cases[] = {{false, false, "Column Properties", true},
                 {true, false, "Column Properties (Read Only)", false},
                 {false, true, "Column Properties (Data Only)", true},
                 {true, true, "Column Properties (Read Only)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Dlg d({"Name", "Amount"}, c.readOnly, c.dataOnly);
        EXPECT_EQ(d.dlg.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(d.dlg.toolBar() != nullptr, c.toolBar);
        for (int id : {1513, 1508, 1507, 1555, 1558, 1538, 1537, 1501, 1525, 1516, 1520,
                       1536, 1519, 1582, 1547, 1545, 1544, 1514, 1548, 1,    2,    9})
            EXPECT_NE(d.dlg.findChild<QWidget*>(QString::number(id)), nullptr) << id;
        EXPECT_FALSE(d.dlg.findChild<QWidget*>(QStringLiteral("1548"))->isVisibleTo(&d.dlg))
            << "no table name: its field is hidden";
        EXPECT_EQ(d.dlg.findChild<QPushButton*>(QStringLiteral("1"))->isEnabled(), !c.readOnly);
        EXPECT_EQ(d.dlg.findChild<QLineEdit*>(QStringLiteral("1513"))->text(), "Name");
    }
}

TEST(ColumnDialogs, DataOnlyRefusesNewTextAndFormulaColumnsFromTheToolBar) {
    App();
    auto& manager = CqVanduAgentManager::Instance();
    manager.pfnResults = [](const char* text, bool, bool, bool, bool error) {
        if (error) Errors().push_back(text ? text : "");
    };
    Errors().clear();
    Dlg d({"a", "b"}, false, true);
    for (QAction* a : d.dlg.toolBar()->actions())
        a->trigger();
    manager.pfnResults = nullptr;
    EXPECT_EQ(Errors(), (V{"Only Data columns may be added.", "Only Data columns may be added."}));
    // New Data Column ran, Delete took it again and left "b" current, which Move Up moved.
    EXPECT_EQ(d.Labels(), (V{"b", "a"}));
    const auto tips = [&] {
        V out;
        for (QAction* a : d.dlg.toolBar()->actions())
            out.push_back(a->toolTip().toStdString());
        return out;
    }();
    EXPECT_EQ(tips, (V{"New Column", "Data Column", "Formula Column", "Erase", "Move Down", "Up"}));
}

TEST(ColumnDialogs, ProviderTypesMakeADropDownAndTheChoiceStoresTheTypeName) {
    App();
    QRbl types;
    QRb varchar(colcode::TypeName, "varchar");
    varchar.append(colcode::Type, 129);
    varchar.append(colcode::Size, 255);
    types.append(varchar);
    Dlg d({"a", "b"}, false, true, &types);
    d.Select(1);
    auto* combo = d.dlg.findChild<QComboBox*>(QStringLiteral("1582"));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "varchar (STR) (size 255)");
    d.dlg.OnCbnSelchangeComboTypename(0);
    EXPECT_EQ(d.dlg.findChild<QLineEdit*>(QStringLiteral("1520"))->text(), "STR");
    d.Select(0);
    const QRb b = d.dlg.model().m_rblColumns.getat(1);
    EXPECT_EQ(rbstring(rbfindcode(b.getrb(), colcode::TypeName)), "varchar");
    EXPECT_EQ(rbstring(rbfindcode(b.getrb(), colcode::Size)), "255");
    Dlg plain({"a", "b"});
    EXPECT_EQ(plain.dlg.findChild<QComboBox*>(QStringLiteral("1582"))->count(), 0);

    // The list opens (F4) only with the provider's types; without them the field is one line.
    const struct {
        Dlg* dialog;
        bool opens;
    } fields[] = {{&d, true}, {&plain, false}};
    for (const auto& f : fields) {
        f.dialog->dlg.show();
        f.dialog->Select(1); // a data column
        auto* field = f.dialog->dlg.findChild<QComboBox*>(QStringLiteral("1582"));
        ASSERT_TRUE(field->isEnabled());
        Press(field, Qt::Key_F4);
        EXPECT_EQ(field->view()->isVisible(), f.opens);
        field->hidePopup();
        // Its arrow is drawn only when there is a list to open.
        QStyleOptionComboBox option;
        option.initFrom(field);
        option.editable = true;
        const QRect arrow =
            field->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, field)
                .adjusted(3, 3, -3, -3);
        const QImage shown = field->grab().toImage();
        bool drawn = false;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                drawn = drawn || shown.pixel(x, y) != shown.pixel(arrow.topLeft());
        EXPECT_EQ(drawn, f.opens);
    }
}

// Return in the formula field starts a new line of the formula (the dialog stays open); Up and
// Down in the width field step it as its spin buttons do.
TEST(ColumnDialogs, FormulaTakesSeveralLinesAndTheWidthStepsWithTheArrowKeys) {
    App();
    Dlg d({"a", "b"});
    d.dlg.show();
    d.Select(0);
    auto* kind = d.dlg.findChild<QComboBox*>(QStringLiteral("1501"));
    Press(kind, Qt::Key_Down);
    Press(kind, Qt::Key_Down);
    ASSERT_EQ(kind->currentText(), "Column");
    QWidget* formula = d.dlg.findChild<QWidget*>(QStringLiteral("1525"));
    ASSERT_TRUE(formula->isEnabled());
    formula->setFocus();
    Press(formula, Qt::Key_End);
    Press(formula, Qt::Key_Return, QStringLiteral("\r"));
    Press(formula, Qt::Key_X, QStringLiteral("x"));
    EXPECT_TRUE(d.dlg.isVisible());
    EXPECT_NE(d.dlg.result(), QDialog::Accepted);
    const std::string typed = d.dlg.model().m_sFormula;
    EXPECT_EQ(typed.substr(typed.size() < 2 ? 0 : typed.size() - 2), "\nx") << typed;
    d.Select(1);
    const QRb a = d.dlg.model().m_rblColumns.getat(0);
    EXPECT_EQ(rbstring(rbfindcode(a.getrb(), colcode::Formula)), typed);

    auto* width = d.dlg.findChild<QLineEdit*>(QStringLiteral("1508"));
    ASSERT_EQ(width->text(), "<default>");
    const struct {
        Qt::Key key;
        const char* after;
    } steps[] = {{Qt::Key_Up, "0"},
                 {Qt::Key_Up, "1"},
                 {Qt::Key_Down, "0"},
                 {Qt::Key_Down, "<default>"},
                 {Qt::Key_Down, "<default>"}};
    for (const auto& step : steps) {
        Press(width, step.key);
        EXPECT_EQ(width->text().toStdString(), step.after);
    }
}

TEST(ColumnDialogs, CopyCutPasteAndDropBetweenTwoLists) {
    App();
    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook([&boxes](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    Dlg a({"a0", "a1", "a2"});
    Dlg b({"b0", "b1"});

    // Copy in one list, paste in the other: a new column without identity.
    a.Select(1);
    a.Run(CqVanduGridColumnListCtrl::kCopy);
    b.Select(1);
    b.Run(CqVanduGridColumnListCtrl::kPaste);
    EXPECT_EQ(b.Labels(), (V{"b0", "a1", "b1"}));
    EXPECT_EQ(rbfindcode(b.dlg.model().m_rblColumns.getat(1).getrb(), colcode::Index), nullptr);
    EXPECT_EQ(b.dlg.model().m_nSelected, 1);
    EXPECT_EQ(b.dlg.findChild<QLineEdit*>(QStringLiteral("1513"))->text(), "a1");

    // Cut and paste inside one list moves the column.
    a.Select(0);
    a.Run(CqVanduGridColumnListCtrl::kCut);
    a.Select(2);
    a.Run(CqVanduGridColumnListCtrl::kPaste);
    EXPECT_EQ(a.Labels(), (V{"a1", "a0", "a2"}));

    // A drag from one list dropped as a move on the other: the column leaves the first.
    a.Select(2);
    const std::string dragged = a.dlg.listControl()->model().BeginDrag();
    b.DropText(dragged, 0);
    a.dlg.listControl()->FinishDrag(Qt::MoveAction);
    EXPECT_EQ(b.Labels(), (V{"a2", "b0", "a1", "b1"}));
    EXPECT_EQ(a.Labels(), (V{"a1", "a0"}));
    // With Ctrl the drop copies: the dragged column stays.
    a.Select(0);
    const std::string copied = a.dlg.listControl()->model().BeginDrag();
    b.DropText(copied, 1, Qt::ControlModifier);
    a.dlg.listControl()->FinishDrag(Qt::CopyAction);
    EXPECT_EQ(a.Labels(), (V{"a1", "a0"}));
    EXPECT_EQ(b.Labels(), (V{"a2", "a1", "b0", "a1", "b1"}));
    EXPECT_TRUE(boxes.empty());

    // Text that is no column, on the clipboard or dropped, goes in as what the value text reader
    // makes of it (the properties before the line it cannot read), or as an item with an empty
    // label when it reads nothing; no message.
    const std::string bad = "6\r\nLabel\r\n70\r\nnot a type\r\n";
    ASSERT_TRUE(fw::SetClipboardText(bad));
    b.Select(2);
    b.Run(CqVanduGridColumnListCtrl::kPaste);
    EXPECT_EQ(b.Labels(), (V{"a2", "a1", "Label", "b0", "a1", "b1"}));
    b.DropText("plain words", 0);
    EXPECT_EQ(b.Labels(), (V{"", "a2", "a1", "Label", "b0", "a1", "b1"}));
    EXPECT_EQ(b.dlg.model().m_rblColumns.count(), 7);
    EXPECT_EQ(rbfindcode(b.dlg.model().m_rblColumns.getat(3).getrb(), colcode::Type), nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST(ColumnDialogs, PickDialogKeepsColumnsByChosenLabel) {
    App();
    QRbl columns;
    for (const char* l : {"Name", "Qty", "Name", "Price"})
        columns.append(QRb(colcode::Label, l));
    CqVanduColumnPickDlg dlg(columns, nullptr);
    dlg.model().m_sGrid = "Sales Copy";
    dlg.OnInitDialog();
    QListWidget* list = dlg.findChild<QListWidget*>(QStringLiteral("1515"));
    auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("1"));
    EXPECT_EQ(list->selectedItems().size(), 4);
    list->clearSelection();
    EXPECT_FALSE(ok->isEnabled());
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << "no choice: the dialog stays open";
    list->item(2)->setSelected(true);
    list->item(3)->setSelected(true);
    EXPECT_TRUE(ok->isEnabled());
    Screenshot(&dlg, "column-pick");
    ok->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.model().m_asColumns, (V{"Name", "Price"}));
    EXPECT_EQ(dlg.model().m_sGrid, "Sales Copy");
    ASSERT_EQ(dlg.model().m_rblColumns.count(), 3) << "both columns labelled Name stay";
}

TEST(ColumnDialogs, Screenshots) {
    App();
    QRbl types;
    Dlg d({"Customer", "Amount", "Region", "Total"});
    d.dlg.model().m_sTableName = "";
    d.Select(1);
    Screenshot(&d.dlg, "column-properties");
    d.dlg.model().SetSelected(-2);
    CqVanduColumnPropertiesAdvancedDlg& page = d.dlg.advancedPage();
    Screenshot(&page, "column-properties-advanced");
    EXPECT_EQ(page.windowTitle().toStdString(), "Advanced - Amount");
    page.hide();
}

TEST(ColumnDialogs, NewDataColumnOpensItsLabelAndRenamingRenamesTheDataNameToo) {
    App();
    Dlg d({"a", "b"});
    d.Run(CqVanduGridColumnListCtrl::kNewDataColumn);
    EXPECT_EQ(d.Labels(), (V{"a", "b", "NewData3"}));
    QListWidget* list = d.List();
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the new column's label is open for editing";
    editor->setText(QStringLiteral("Amount"));
    // Another command ends the edit and keeps the typed label.
    d.Run(CqVanduGridColumnListCtrl::kMoveUp);
    EXPECT_EQ(d.Labels(), (V{"a", "Amount", "b"}));
    const QRb column = d.dlg.model().m_rblColumns.getat(1);
    EXPECT_EQ(rbstring(rbfindcode(column.getrb(), colcode::Name)), "Amount");
    EXPECT_EQ(d.dlg.findChild<QLineEdit*>(QStringLiteral("1516"))->text(), "Amount");
}

TEST(ColumnDialogs, DraggingNearAnEdgeScrollsTheListByTenPixels) {
    App();
    Dlg d({"c0",  "c1",  "c2",  "c3",  "c4",  "c5",  "c6",  "c7",  "c8",
           "c9",  "c10", "c11", "c12", "c13", "c14", "c15", "c16", "c17",
           "c18", "c19", "c20", "c21", "c22", "c23", "c24", "c25"});
    d.dlg.show();
    QApplication::processEvents();
    CqVanduGridColumnListCtrl* list = d.dlg.listControl();
    const int bottom = list->viewport()->height() - 5;
    int scroll = 0;
    ASSERT_GT(list->HitTestForDrop(QPoint(5, bottom), &scroll), 0);
    EXPECT_EQ(scroll, 1);
    EXPECT_GE(list->HitTestForDrop(QPoint(5, list->viewport()->height() / 2), &scroll), 0);
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(list->HitTestForDrop(QPoint(5, 3), &scroll), 0);
    EXPECT_EQ(scroll, 0) << "over the first item the list does not scroll";

    QMimeData data;
    data.setText(QStringLiteral("6\r\nx\r\n"));
    const int before = list->verticalScrollBar()->value();
    QDragEnterEvent enter(QPoint(5, bottom), Qt::MoveAction, &data, Qt::NoButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(QPoint(5, bottom), Qt::MoveAction, &data, Qt::NoButton, {});
    QApplication::sendEvent(list->viewport(), &move);
    EXPECT_EQ(list->verticalScrollBar()->value(), before + 10);
    d.dlg.hide();
}

// A width typed beyond what the column can hold is kept as the widest width, not wrapped round
// to another number.
TEST(ColumnDialogs, AWidthTypedTooLargeIsHeldAtTheWidest) {
    App();
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"70000", "32767"}, {"32767", "32767"}, {"120", "120"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Dlg d({"a", "b"});
        d.dlg.show();
        d.Select(1);
        auto* width = d.dlg.findChild<QLineEdit*>(QStringLiteral("1508"));
        width->setFocus();
        width->selectAll();
        for (QChar ch : QString::fromLatin1(c.typed))
            Press(width, Qt::Key_unknown, QString(ch));
        d.Select(0);
        const QRb b = d.dlg.model().m_rblColumns.getat(1);
        EXPECT_EQ(rbstring(rbfindcode(b.getrb(), colcode::Width)), c.stored);
        d.Select(1);
        EXPECT_EQ(width->text().toStdString(), c.stored);
    }
}

// A tool used while the label of a new column is still open, that column erased in between:
// the next new column opens its own label, and the list keeps every column it should.
TEST(ColumnDialogs, NewColumnsAfterErasingOneWhoseLabelWasOpen) {
    App();
    Dlg d({"a"});
    for (int tool :
         {CqVanduGridColumnListCtrl::kNewFormulaColumn, CqVanduGridColumnListCtrl::kDelete,
          CqVanduGridColumnListCtrl::kNewDataColumn, CqVanduGridColumnListCtrl::kNewDataColumn})
        d.Run(tool);
    EXPECT_EQ(d.Labels(), (V{"a", "NewData2", "NewData3"}));
}

// The agent's four dialogs: their controls, the enabling rules and what OK writes into the lists
// the caller handed in. The Data Link dialog works on copies of a grid's link and columns; the
// agent's OnDataLinkProperties compares them afterwards.
#include "agents/oledb/agent_dialogs.h"

#include "agents/oledb/link_support.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/tables/CqVanduRblUtil.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbIndex.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace oledbagent;

namespace {

// Both conversions go through UTF-8, so non-ASCII table and column names survive the trip between
// the lists' std::string values and Qt's widgets.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ss(const QString& text) {
    return text.toStdString();
}

// Sets the object name from the control's number, such as "c1178" for 1178. The Data Link dialog's
// control() finds widgets by that name, so a number must be unique within its dialog. Returns its
// argument so that creation and naming fit in one expression.
template <class W> W* named(W* widget, int id) {
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    return widget;
}

// The size test comes first because a text shorter than the tail would make the subtraction wrap
// around.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Each suffix includes its leading space, so cutting it off leaves the bare name with nothing
// trailing. The code that fills the combo boxes appends these same constants, which keeps adding
// and stripping in step.
const std::string kTableSuffix = " (Table)";
const std::string kUniqueSuffix = " (Unique)";
const std::string kPrimarySuffix = " (Primary Key)";
// Shown as the first key kind and as the key value when none is stored. OnOK recognises this text
// in the value field and stores an empty value instead.
const char* const kAutomatic = "<Automatic>";

// Display texts lose their suffixes, each once and in this order.
std::string stripSuffixes(std::string text) {
    // The order mirrors fillIndexEditor, which appends the primary suffix before the unique one.
    // "PK1 (Primary Key) (Unique)" first loses " (Unique)" and then " (Primary Key)", leaving
    // "PK1". Appended the other way round, " (Unique)" would no longer be at the end when it is
    // tested and would stay in the name.
    for (const std::string* tail : {&kTableSuffix, &kUniqueSuffix, &kPrimarySuffix})
        if (endsWith(text, *tail)) text.resize(text.size() - tail->size());
    return text;
}

// Only the name is wanted; the ordinal and the type are filled because the call delivers all
// three. The name starts out empty, and columnNames() skips columns whose name is empty.
std::string dataName(const QRb& column) {
    long ordinal = -1;
    std::string name;
    DBTYPE type = 0;
    CqVanduRblUtil::ColumnDataInfo(&ordinal, &name, &type, column, 0);
    return name;
}

// The flags are stored as a long (see setFlags) and handled as unsigned here so that masks can be
// applied. One value holds both the key kind, under eKeyMask, and the option bits of the Update -
// Advanced dialog.
unsigned updateFlags(const QRb& link) {
    return static_cast<unsigned>(static_cast<long>(link.find(kUpdateFlags)));
}

// Zero is written only over an entry that already exists. A link that never had update flags
// therefore does not gain an entry just because the dialog was confirmed, which would make it
// differ from the original when the two are compared.
void setFlags(QRb* link, unsigned flags) {
    if (link->bfind(kUpdateFlags) || flags != 0) link->set(QRb(kUpdateFlags, long(flags)));
}

// A combo box that says when its list is about to open, so the list can be filled from what
// the dialog holds at that moment.
class OpeningComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onOpening;
    // The callback runs before the base class opens the list, so the popup already shows the
    // refilled items.
    void showPopup() override {
        if (onOpening) onOpening();
        QComboBox::showPopup();
    }
};

} // namespace

// ---- Choose Table ----------------------------------------------------------------------

CqVanduChooseTableDlg::CqVanduChooseTableDlg(QWidget* parent, bool offerNone)
    : QDialog(parent), m_bOfferNone(offerNone) {
    setWindowTitle(QStringLiteral("Choose Table"));
    auto* layout = new QVBoxLayout(this);
    m_list = named(new QListWidget(this), 1178);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click takes the same path as the OK button, including its check that a row is
    // selected.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

// Rows follow the order of m_asTables, so a row number is also an index into that vector. "<None>"
// must stay last: OnOK recognises it only by its row lying past the end of the vector.
void CqVanduChooseTableDlg::OnInitDialog() {
    m_list->clear();
    for (const std::string& t : m_asTables)
        m_list->addItem(qs(t));
    if (m_bOfferNone) m_list->addItem(QStringLiteral("<None>"));
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

// Returns false and leaves the dialog open when no row is selected; m_nChosen then keeps its
// earlier value.
bool CqVanduChooseTableDlg::OnOK() {
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected()) return false;
    // With three tables, rows 0 to 2 give that index, while row 3, the "<None>" entry, gives -1.
    m_nChosen = row < static_cast<int>(m_asTables.size()) ? row : -1;
    accept();
    return true;
}

// The list is filled here and not in the constructor, because the caller sets m_asTables only
// after constructing the dialog. Calling QDialog::exec directly on the base would show an empty
// list.
int CqVanduChooseTableDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// ---- Sql -----------------------------------------------------------------------------------

namespace {

// A dialog's Help button shows the program's help through its main window (none in a test host).
void showHelp() {
    if (CFrameWnd* frame = AfxGetMainWnd()) frame->RouteCommand(ID_HELP);
}

} // namespace

CqVanduSqlDlg::CqVanduSqlDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sql"));
    auto* layout = new QVBoxLayout(this);
    m_text = named(new QPlainTextEdit(this), 1182);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { showHelp(); });
}

// m_sSql carries the statement both ways: the caller sets it before exec(), and OnOK overwrites
// it. After Cancel it still holds the text that was passed in.
void CqVanduSqlDlg::OnInitDialog() {
    m_text->setPlainText(qs(m_sSql));
}

void CqVanduSqlDlg::OnOK() {
    m_sSql = ss(m_text->toPlainText());
    accept();
}

int CqVanduSqlDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// ---- Update - Advanced -------------------------------------------------------------------

const int CqVanduOleDbAdvancedDlg::kBoxIds[kBoxCount] = {1225, 1224, 1202, 1201,
                                                         1199, 1198, 1226};
// Runs parallel to kBoxIds, kBoxTexts and kDisabledBy: position i describes the same check box in
// all four. Position 0, for example, is control 1225, flag 0x100, "Update Existing Rows Only". A
// box added or moved in one table has to be added or moved in the others, and the positions listed
// inside kDisabledBy have to be adjusted too.
const unsigned CqVanduOleDbAdvancedDlg::kBoxFlags[kBoxCount] = {
    0x100, 0x200, 0x400, 0x10000, 0x20000, 0x80000, CqVanduOleDbEngine::eUpdateOverwriteChanged};

namespace {

const char* const kBoxTexts[CqVanduOleDbAdvancedDlg::kBoxCount] = {
    "Update Existing Rows Only",     "Append New Rows Only", "Append Everything (Key Ignored)",
    "Delete Unmatched (Outer) Rows", "Create Table",         "Create Index",
    "Overwrite Rows Changed in the Table"};

// Per box: the boxes (by table position) whose check disables it.
const std::vector<int> kDisabledBy[CqVanduOleDbAdvancedDlg::kBoxCount] = {
    {4, 1, 2}, {4, 0, 2}, {4, 0, 1}, {4, 1, 2}, {0, 1, 2}, {4, 0, 1, 2}, {4, 1, 2},
};

} // namespace

CqVanduOleDbAdvancedDlg::CqVanduOleDbAdvancedDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update - Advanced"));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kBoxCount; ++i) {
        m_boxes[i] = named(new QCheckBox(QString::fromLatin1(kBoxTexts[i]), this), kBoxIds[i]);
        layout->addWidget(m_boxes[i]);
        // The clicked signal comes from the user only, not from setChecked, so OnInitDialog can
        // set all the boxes and call UpdateEnabling once at the end.
        connect(m_boxes[i], &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Synch Column:"), this));
    m_synch = named(new QLineEdit(this), 1200);
    row->addWidget(m_synch);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { showHelp(); });
}

// Looks a box up by its control number and returns null for a number that is not in kBoxIds.
QCheckBox* CqVanduOleDbAdvancedDlg::box(int id) const {
    for (int i = 0; i < kBoxCount; ++i)
        if (kBoxIds[i] == id) return m_boxes[i];
    return nullptr;
}

// Shows the state held in m_rbLink, which the caller must have set beforehand. Enabling is worked
// out last because it depends on the checks of all the boxes.
void CqVanduOleDbAdvancedDlg::OnInitDialog() {
    const unsigned flags = updateFlags(m_rbLink);
    for (int i = 0; i < kBoxCount; ++i)
        m_boxes[i]->setChecked((flags & kBoxFlags[i]) != 0);
    m_synch->setText(qs(textOf(m_rbLink, kSynchColumn)));
    UpdateEnabling();
}

// A box is enabled only while none of the boxes listed for it is checked. Checking box 2, "Append
// Everything (Key Ignored)", disables every other box, since 2 appears in each of their lists. The
// relation need not be mutual: box 4 disables box 3, but box 3 does not disable box 4. Only the
// enabled state changes here; the checks stay as they are.
void CqVanduOleDbAdvancedDlg::UpdateEnabling() {
    for (int i = 0; i < kBoxCount; ++i) {
        bool enabled = true;
        for (int other : kDisabledBy[i])
            enabled = enabled && !m_boxes[other]->isChecked();
        m_boxes[i]->setEnabled(enabled);
    }
}

void CqVanduOleDbAdvancedDlg::OnOK() {
    // Of the old value only the key kind survives, since the Data Link dialog edits that part. The
    // option bits are rebuilt from the boxes, so an unchecked box clears its bit. With boxes 0 and
    // 3 checked, the options become 0x100 | 0x10000 = 0x10100, combined with the key bits.
    unsigned flags = updateFlags(m_rbLink) & CqVanduOleDbEngine::eKeyMask;
    for (int i = 0; i < kBoxCount; ++i)
        if (m_boxes[i]->isChecked()) flags |= kBoxFlags[i];
    setFlags(&m_rbLink, flags);
    const std::string synch = ss(m_synch->text());
    // As with the flags, an empty synch column is stored only if the link already has such an
    // entry. Clearing the field thus overwrites an old name, while a link that never had one stays
    // unchanged.
    if (m_rbLink.bfind(kSynchColumn) || !synch.empty()) m_rbLink.set(QRb(kSynchColumn, synch));
    m_bModified = true;
    accept();
}

int CqVanduOleDbAdvancedDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// ---- Data Link ---------------------------------------------------------------------------

CqVanduOleDbLinkDlg::CqVanduOleDbLinkDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Data Link - OleDb"));
    auto* layout = new QVBoxLayout(this);

    auto* source = new QGridLayout;
    source->addWidget(new QLabel(QStringLiteral("String:"), this), 0, 0);
    m_connect = named(new QLineEdit(this), 1168);
    source->addWidget(m_connect, 0, 1, 1, 4);
    m_initialized = named(new QCheckBox(QStringLiteral("&Initialized"), this), 1179);
    m_properties = named(new QPushButton(QStringLiteral("&Properties..."), this), 1175);
    m_change = named(new QPushButton(QStringLiteral("Chan&ge..."), this), 1171);
    m_test = named(new QPushButton(QStringLiteral("T&est..."), this), 1550);
    source->addWidget(m_initialized, 1, 1);
    source->addWidget(m_properties, 1, 2);
    source->addWidget(m_change, 1, 3);
    source->addWidget(m_test, 1, 4);
    // An Access file's link says that its provider only reads (see UpdateControls).
    m_readOnly = new QLabel(QString::fromUtf8(kAccessReadOnly), this);
    m_readOnly->setObjectName(QStringLiteral("readOnlyNote"));
    // Hidden until UpdateControls decides from the connect string or the open source whether the
    // note applies.
    m_readOnly->hide();
    source->addWidget(m_readOnly, 2, 1, 1, 4);
    layout->addLayout(source);

    auto* rowset = new QGroupBox(this);
    auto* rowsetLayout = new QGridLayout(rowset);
    m_rowsetLabel = named(new QLabel(QStringLiteral("Rowset"), rowset), 1197);
    rowsetLayout->addWidget(m_rowsetLabel, 0, 0, 1, 4);
    m_tableLabel = named(new QLabel(QStringLiteral("&Table:"), rowset), 1190);
    m_table = named(new QComboBox(rowset), 1176);
    // Editable because the same field holds a table name or, with the Sql box checked, a whole
    // statement. It can also be filled in by hand before any source has been opened.
    m_table->setEditable(true);
    m_table->setMinimumWidth(260);
    m_sql = named(new QCheckBox(QStringLiteral("S&ql"), rowset), 1123);
    m_sqlButton = named(new QPushButton(QStringLiteral("..."), rowset), 1189);
    m_tableLabel->setBuddy(m_table);
    rowsetLayout->addWidget(m_tableLabel, 1, 0);
    rowsetLayout->addWidget(m_table, 1, 1);
    rowsetLayout->addWidget(m_sql, 1, 2);
    rowsetLayout->addWidget(m_sqlButton, 1, 3);
    layout->addWidget(rowset);

    auto* index = new QGroupBox(this);
    auto* indexLayout = new QGridLayout(index);
    m_indexLabel = named(new QLabel(QStringLiteral("Index"), index), 1196);
    indexLayout->addWidget(m_indexLabel, 0, 0, 1, 4);
    m_indexName = named(new QComboBox(index), 1187);
    m_indexName->setEditable(true);
    m_primary = named(new QCheckBox(QStringLiteral("Primary &Key"), index), 1122);
    m_unique = named(new QCheckBox(QStringLiteral("&Unique"), index), 1222);
    m_descending = named(new QCheckBox(QStringLiteral("Descending"), index), 1125);
    m_expression = named(new QCheckBox(QStringLiteral("Expression"), index), 1126);
    m_columns = named(new QComboBox(index), 1107);
    m_indexColumns = named(new QListWidget(index), 1186);
    m_add = named(new QPushButton(QStringLiteral("&Add"), index), 1091);
    m_remove = named(new QPushButton(QStringLiteral("&Remove"), index), 1092);
    m_createIndex = named(new QPushButton(QStringLiteral("&Create Index"), index), 1132);
    m_deleteIndex = named(new QPushButton(QStringLiteral("&Delete Index"), index), 1089);
    indexLayout->addWidget(m_indexName, 1, 0, 1, 2);
    indexLayout->addWidget(m_primary, 1, 2);
    indexLayout->addWidget(m_unique, 1, 3);
    indexLayout->addWidget(m_columns, 2, 0, 1, 2);
    indexLayout->addWidget(m_descending, 2, 2);
    indexLayout->addWidget(m_expression, 2, 3);
    indexLayout->addWidget(m_indexColumns, 3, 0, 3, 2);
    indexLayout->addWidget(m_add, 3, 2);
    indexLayout->addWidget(m_remove, 3, 3);
    indexLayout->addWidget(m_createIndex, 4, 2);
    indexLayout->addWidget(m_deleteIndex, 4, 3);
    layout->addWidget(index);

    auto* key = new QHBoxLayout;
    auto* keyLabel = new QLabel(QStringLiteral("Ke&y:"), this);
    key->addWidget(keyLabel);
    m_keyKind = named(new QComboBox(this), 1108);
    keyLabel->setBuddy(m_keyKind);
    auto* keyValue = named(new OpeningComboBox(this), 1109);
    // The list of key values depends on the key kind and on the indexes defined at that moment,
    // both of which may have changed since it was last filled, so it is rebuilt each time it
    // opens.
    keyValue->onOpening = [this] { OnKeyValueOpened(); };
    m_keyValue = keyValue;
    m_keyValue->setEditable(true);
    m_advanced = named(new QPushButton(QStringLiteral("Ad&vanced..."), this), 1090);
    key->addWidget(m_keyKind);
    key->addWidget(m_keyValue, 1);
    key->addWidget(m_advanced);
    layout->addLayout(key);
    layout->addWidget(
        new QLabel(QStringLiteral("Changes will be applied with next Write Data."), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = named(new QPushButton(QStringLiteral("OK"), this), 1);
    // OK is the button Enter presses: while it is disabled Enter does nothing, rather than
    // pressing the first other button (Properties...).
    m_ok->setDefault(true);
    m_cancel = named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    m_help = named(new QPushButton(QStringLiteral("&Help"), this), 9);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    // Taken during construction, before the dialog is shown and moves the focus to its own
    // controls. The destructor uses it to give the focus back.
    m_focusBefore = QApplication::focusWidget();
    layout->addLayout(buttons);

    // The two nested dialogs are reached through callable members. Each one returns false on
    // Cancel and writes to its argument only on OK, and its callers rely on that to leave their
    // state untouched. OnSqlButton and OnAdvanced also accept an empty callable and then do
    // nothing.
    m_promptSql = [this](std::string* sql) {
        CqVanduSqlDlg dlg(this);
        dlg.m_sSql = *sql;
        if (dlg.exec() != QDialog::Accepted) return false;
        *sql = dlg.m_sSql;
        return true;
    };
    m_promptAdvanced = [this](QRb* link) {
        CqVanduOleDbAdvancedDlg dlg(this);
        dlg.m_rbLink = *link;
        if (dlg.exec() != QDialog::Accepted) return false;
        *link = dlg.m_rbLink;
        return true;
    };

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // The source is dropped first and the dialog closed afterwards; OnCancel itself does not close
    // anything.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        OnCancel();
        reject();
    });
    connect(m_help, &QPushButton::clicked, this, [] { showHelp(); });
    connect(m_initialized, &QCheckBox::clicked, this, [this] { OnInitialized(); });
    connect(m_change, &QPushButton::clicked, this, [this] { OnChange(); });
    connect(m_properties, &QPushButton::clicked, this, [this] { OnProperties(); });
    connect(m_test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(m_connect, &QLineEdit::editingFinished, this, [this] { OnConnectEdited(); });
    // textEdited fires for typing only, not for setText, so the handlers that write the connect
    // string back into the field must mark the change themselves. editingFinished, connected
    // above, reacts once the user has finished the entry.
    connect(m_connect, &QLineEdit::textEdited, this, [this] { markModified(); });
    connect(m_table, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { OnTableChosen(i); });
    // Unlike clicked and activated, editTextChanged also fires when the program sets the text or
    // clears the list. Without the m_bFilling test, merely filling the dialog would count as a
    // modification and enable OK.
    connect(m_table, &QComboBox::editTextChanged, this, [this] {
        if (!m_bFilling) markModified();
    });
    connect(m_sql, &QCheckBox::clicked, this, [this] { markModified(); });
    connect(m_sqlButton, &QPushButton::clicked, this, [this] { OnSqlButton(); });
    connect(m_advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(m_indexName, qOverload<int>(&QComboBox::activated), this, [this] { OnIndexChosen(); });
    // Typing an index name only refreshes the controls. The listed columns stay, so a new index
    // can be built from those of the one shown before; picking an entry from the list, by
    // contrast, loads that index's own columns.
    connect(m_indexName, &QComboBox::editTextChanged, this, [this] {
        if (!m_bFilling) UpdateControls();
    });
    connect(m_indexColumns, &QListWidget::currentRowChanged, this, [this] { OnIndexRowChosen(); });
    connect(m_columns, qOverload<int>(&QComboBox::activated), this, [this] { UpdateControls(); });
    // Changing Primary or Unique does not yet modify the link or the columns. It makes the editor
    // differ from the stored index, which UpdateControls uses to enable Create or Modify Index;
    // that button then makes the change.
    connect(m_primary, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_unique, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_expression, &QCheckBox::clicked, this, [this] { markModified(); });
    connect(m_descending, &QCheckBox::clicked, this, [this] { OnDescending(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddColumn(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemoveColumn(); });
    connect(m_createIndex, &QPushButton::clicked, this, [this] { OnCreateIndex(); });
    connect(m_deleteIndex, &QPushButton::clicked, this, [this] { OnDeleteIndex(); });
    // A new kind needs a different value list, so it is rebuilt first; markModified then refreshes
    // the controls, including whether the value field is enabled.
    connect(m_keyKind, qOverload<int>(&QComboBox::activated), this, [this] {
        OnKeyValueOpened();
        markModified();
    });
    connect(m_keyValue, &QComboBox::editTextChanged, this, [this] {
        if (!m_bFilling) markModified();
    });
}

// The focus goes back to the parent window, to the widget in it that had the focus (the grid,
// whose keys then work at once), not to the window itself.
CqVanduOleDbLinkDlg::~CqVanduOleDbLinkDlg() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (m_focusBefore && m_focusBefore->window() == parent->window())
        m_focusBefore->setFocus();
    else
        parent->setFocus();
}

// The search is recursive, so controls inside the group boxes are found too. Returns null for an
// unknown number.
QWidget* CqVanduOleDbLinkDlg::control(int id) const {
    return findChild<QWidget*>(QStringLiteral("c%1").arg(id));
}

// Reads the link, not the check box. The box shows what the user asked for, while the link records
// what was achieved; runInitialized brings the two together. A missing entry counts as not
// initialised.
bool CqVanduOleDbLinkDlg::initialized() const {
    const QRb value = m_rbLink.find(kInitialized);
    return !value.isempty() && static_cast<bool>(value);
}

// The flag must be set before UpdateControls runs, because the OK button's state is derived from
// it.
void CqVanduOleDbLinkDlg::markModified() {
    m_bModified = true;
    UpdateControls();
}

std::string CqVanduOleDbLinkDlg::tableText() const {
    return stripSuffixes(ss(m_table->currentText()));
}

std::string CqVanduOleDbLinkDlg::indexName() const {
    return stripSuffixes(ss(m_indexName->currentText()));
}

// Columns without a data name are left out, so a position in this result need not match the
// position in m_rblColumns.
std::vector<std::string> CqVanduOleDbLinkDlg::columnNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_rblColumns.count(); ++i) {
        const std::string name = dataName(m_rblColumns.getat(i));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

void CqVanduOleDbLinkDlg::OnInitDialog() {
    // The flag is a plain bool, not a counter: OnKeyValueOpened and fillIndexEditor set it and
    // then clear it on their own. They are therefore called only after this block has ended;
    // called inside it, they would switch the protection off for the lines that follow.
    m_bFilling = true;
    m_connect->setText(qs(textOf(m_rbLink, kConnect)));
    m_table->clear();
    if (static_cast<int>(m_rbTable.find(kTableFlag)) == 1) {
        m_table->setEditText(qs(textOf(m_rbTable, kSql)));
        m_sql->setChecked(true);
    } else {
        m_table->setEditText(qs(textOf(m_rbTable, kTableName)));
        m_sql->setChecked(false);
    }
    m_keyKind->clear();
    m_keyKind->addItem(QString::fromLatin1(kAutomatic));
    // The descriptor table ends with an entry whose key is 0. The first item, "<Automatic>",
    // carries no data, so its currentData().toInt() yields 0, and it stays selected when the
    // stored kind matches no entry. A match on the second descriptor gives index 2, because the
    // automatic item stands before both.
    const unsigned kind = updateFlags(m_rbLink) & CqVanduOleDbEngine::eKeyMask;
    int selected = 0;
    for (const CqVanduPropDesc* d = CqVanduOleDbEngine::m_apfdUpdateKey; d->key; ++d) {
        m_keyKind->addItem(QString::fromLatin1(d->name), d->key);
        if (static_cast<unsigned>(d->key) == kind) selected = m_keyKind->count() - 1;
    }
    m_keyKind->setCurrentIndex(selected);
    const std::string value = textOf(m_rbLink, kUpdateValue);
    m_keyValue->setEditText(value.empty() ? QString::fromLatin1(kAutomatic) : qs(value));
    m_columns->clear();
    for (const std::string& name : columnNames())
        m_columns->addItem(qs(name));
    // No column is preselected. The current text is then empty, and UpdateControls keeps Add
    // disabled until a column has been chosen.
    m_columns->setCurrentIndex(-1);
    m_bFilling = false;
    OnKeyValueOpened();
    m_initialized->setChecked(initialized());
    fillIndexEditor();
    UpdateControls();
    m_initialized->setFocus();
}

void CqVanduOleDbLinkDlg::storeConnect() {
    setOrRemove(&m_rbLink, kConnect, QRb(ss(m_connect->text())));
}

namespace {

// Makes sure the link has a data source object (uninitialised when new) and initialises it.
bool initializeLinkSource(QRb* link, QWidget* parent) {
    // This early return comes before the wait cursor is set. Override cursors form a stack in Qt,
    // so every path after the next line has to restore exactly once.
    const QRb flag = link->find(kInitialized);
    if (!flag.isempty() && static_cast<bool>(flag)) return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!linkObject(*link)) {
        std::string refusal;
        const std::string connect = translateConnect(textOf(*link, kConnect), &refusal);
        IUnknown* made =
            connect.empty() ? nullptr : CqVanduOleDbEngine::GetDataSource(connect.c_str());
        if (!made) {
            // The cursor is restored before the message so that the box does not appear under a
            // wait cursor. The text goes through maskedConnect rather than showing the stored
            // string directly.
            QApplication::restoreOverrideCursor();
            AfxMessageBox("Could not create data source from:\n" +
                          maskedConnect(textOf(*link, kConnect)));
            return false;
        }
        link->set(QRb(kDsObject, made));
        made->Release(); // the list holds its own reference
        link->set(QRb(kInitialized, false));
    }
    // The flag turns true only on success. After a failure the object stays in the link as
    // uninitialised, and a later attempt uses it again instead of creating another one.
    IUnknown* ds = linkObject(*link);
    HRESULT hr = 0;
    const bool ok =
        CqVanduOleDbEngine::InitDataSource(&ds, parent, CqVanduOleDbEngine::eShowDlgOnFailure, &hr);
    if (ok) link->set(QRb(kInitialized, true));
    QApplication::restoreOverrideCursor();
    return ok;
}

} // namespace

void CqVanduOleDbLinkDlg::OnInitialized() {
    // After one failed attempt the request is ignored, and UpdateControls keeps the box disabled
    // as well.
    if (m_bInitFailed) return;
    // The typed string has to be in the link first, because a new source object is created from
    // the link's entry and not from the edit field.
    storeConnect();
    runInitialized();
}

// Brings the source into the state the check box asks for, then sets the box to the state actually
// reached. It also refills the table list and the index editor, which show the data source while
// it is initialised and the grid's own columns otherwise.
void CqVanduOleDbLinkDlg::runInitialized() {
    const bool wanted = m_initialized->isChecked();
    // The state the source is in after the request: a release that failed leaves it initialised.
    const bool result =
        wanted ? initializeLinkSource(&m_rbLink, this) : !uninitializeLinkSource(&m_rbLink);
    const bool now = initialized();
    // Either sign of failure is enough. If initialising was wanted and failed, result is false
    // against a wanted true. If releasing was wanted and failed, result is true against a wanted
    // false, and the message then reads "uninitialize".
    if (result != wanted || now != wanted) {
        const std::string text = std::string("WARNING: Could not ") + (wanted ? "" : "un") +
                                 "initialize data source. The source may be is in-use elsewhere.";
        PrintMessage(text.c_str(), true, false, true);
        m_bInitFailed = true;
    }
    m_initialized->setChecked(now);
    if (now) {
        QRbl tables;
        CqVanduOleDbEngine::GetTables(&tables, linkObject(m_rbLink));
        // Clearing the combo box also clears its edit field, so the user's text is saved first and
        // put back once the list is filled.
        const QString typed = m_table->currentText();
        m_bFilling = true;
        m_table->clear();
        for (int i = 0; i < tables.count(); ++i) {
            const QRb row = tables.getat(i);
            const std::string name = textOf(row, kTableName);
            // Entries of type TABLE get the suffix and others, such as views, show only their
            // name. The suffix is for display: tableText() removes it before the name is used.
            m_table->addItem(qs(textOf(row, kTableType) == "TABLE" ? name + kTableSuffix : name));
        }
        m_table->setEditText(typed);
        m_bFilling = false;
        m_rowsetLabel->setText(QStringLiteral("Rowset (Data Source)"));
    } else {
        m_rowsetLabel->setText(QStringLiteral("Rowset"));
    }
    fillIndexEditor();
    UpdateControls();
}

// Nothing changes if the prompt is cancelled or delivers no source. Otherwise the old source is
// released before the link's connect string, object and initialised flag are replaced together, so
// that they describe the same source.
void CqVanduOleDbLinkDlg::OnChange() {
    IUnknown* ds = nullptr;
    if (!CqVanduOleDbEngine::GetDataSourcePrompt(&ds) || !ds) return;
    // adopt takes over the reference the prompt returned without adding another, and it is
    // released when the function ends.
    com::ComPtr<IUnknown> made = com::ComPtr<IUnknown>::adopt(ds);
    releaseLinkSource(&m_rbLink);
    m_rbLink.set(QRb(kConnect, CqVanduOleDbEngine::GetConnectString(made.get())));
    m_rbLink.set(QRb(kDsObject, made.get()));
    m_rbLink.set(QRb(kInitialized, false));
    m_connect->setText(qs(textOf(m_rbLink, kConnect)));
    // Set directly instead of through markModified because runInitialized ends with UpdateControls
    // anyway.
    m_bModified = true;
    runInitialized();
}

void CqVanduOleDbLinkDlg::OnProperties() {
    // The property dialog needs a source object but not an initialised one. If the link has none
    // yet, it is created here from the text currently in the field, so that text must be stored
    // first.
    storeConnect();
    if (!linkObject(m_rbLink)) {
        std::string refusal;
        const std::string connect = translateConnect(textOf(m_rbLink, kConnect), &refusal);
        IUnknown* made =
            connect.empty() ? nullptr : CqVanduOleDbEngine::GetDataSource(connect.c_str());
        if (!made) {
            AfxMessageBox("Could not create data source from:\n" +
                          maskedConnect(textOf(m_rbLink, kConnect)));
            return;
        }
        m_rbLink.set(QRb(kDsObject, made));
        // The link keeps its own reference, so the one from creation is given up. ds below is
        // borrowed from the link and must not be released here.
        made->Release();
        m_rbLink.set(QRb(kInitialized, false));
    }
    IUnknown* ds = linkObject(m_rbLink);
    if (!CqVanduOleDbEngine::DlgPropertiesDataSource(ds, this, false)) return;
    // The properties were changed on the object itself, so the connect string is read back from it
    // to keep the link and the field in agreement.
    m_rbLink.set(QRb(kConnect, CqVanduOleDbEngine::GetConnectString(ds)));
    m_connect->setText(qs(textOf(m_rbLink, kConnect)));
    markModified();
}

void CqVanduOleDbLinkDlg::OnTest() {
    const std::string connect = ss(m_connect->text());
    std::string out;
    // The string is taken over only if the test dialog was confirmed with a non-empty result that
    // differs from the one passed in. A test that changes nothing therefore does not enable OK.
    if (CqVanduOleDbEngine::DlgConnectStringTest(connect, &out, this) && !out.empty() &&
        out != connect) {
        m_rbLink.set(QRb(kConnect, out));
        m_connect->setText(qs(out));
        markModified();
    }
}

void CqVanduOleDbLinkDlg::OnConnectEdited() {
    // While the source is initialised the field is read-only and the string belongs to the open
    // source. Otherwise an object created from the earlier string no longer matches and is
    // released; the next request creates one from the new string.
    if (initialized()) return;
    storeConnect();
    releaseLinkSource(&m_rbLink);
    if (m_initialized->isChecked()) runInitialized();
    UpdateControls();
}

void CqVanduOleDbLinkDlg::OnTableChosen(int index) {
    if (index < 0) return;
    const std::string entry = ss(m_table->itemText(index));
    m_table->setEditText(qs(entry));
    if (!endsWith(entry, kTableSuffix)) m_sql->setChecked(false);
    fillIndexEditor();
    markModified();
}

// Prepares a statement for the Sql dialog. "Customers (Table)" becomes "SELECT * FROM Customers",
// an empty field becomes the beginning of a SELECT to be completed, and any other text is passed
// on as it stands. Cancel or an empty result leaves the field as it was.
void CqVanduOleDbLinkDlg::OnSqlButton() {
    const std::string text = ss(m_table->currentText());
    std::string sql;
    if (endsWith(text, kTableSuffix))
        sql = "SELECT * FROM " + stripSuffixes(text);
    else if (text.empty())
        sql = "SELECT * FROM ";
    else
        sql = text;
    if (!m_promptSql || !m_promptSql(&sql) || sql.empty()) return;
    m_table->setEditText(qs(sql));
    markModified();
}

void CqVanduOleDbLinkDlg::OnAdvanced() {
    // The nested dialog works on a separate variable, which is assigned to m_rbLink only after OK.
    QRb link = m_rbLink;
    if (m_promptAdvanced && m_promptAdvanced(&link)) {
        m_rbLink = link;
        markModified();
    }
}

// Rebuilds the value list for the chosen kind while keeping the text in the field. A unique-column
// key offers the names of all the grid's columns, a unique-index key only the indexes marked
// unique, and any other kind an empty list. Names come from m_rblColumns, even while the data
// source is initialised.
void CqVanduOleDbLinkDlg::OnKeyValueOpened() {
    const int kind = m_keyKind->currentData().toInt();
    const QString text = m_keyValue->currentText();
    m_bFilling = true;
    m_keyValue->clear();
    if (kind == CqVanduOleDbEngine::eKeyUniqueColumn) {
        for (const std::string& name : columnNames())
            m_keyValue->addItem(qs(name));
    } else if (kind == CqVanduOleDbEngine::eKeyUniqueIndex) {
        std::vector<std::string> names;
        qOleDbIndexNames(&names, m_rblColumns);
        for (const std::string& name : names) {
            std::vector<unsigned> cols;
            bool primary = false;
            bool unique = false;
            std::string expression;
            if (qOleDbIndexInfo(&cols, &primary, &unique, &expression, name, m_rblColumns) &&
                unique)
                m_keyValue->addItem(qs(name));
        }
    }
    m_keyValue->setEditText(text);
    m_bFilling = false;
}

// ---- Index editor ------------------------------------------------------------------------

bool CqVanduOleDbLinkDlg::storedIndex(std::vector<std::pair<std::string, bool>>* columns,
                                      bool* primary, bool* unique, std::string* expression) const {
    // While the source is initialised the index is looked up among the columns read from it,
    // otherwise among the grid's own. fillIndexEditor makes the same choice, and the two must
    // agree or a listed index would not be found here.
    const QRbl& list = initialized() ? m_sourceColumns : m_rblColumns;
    const std::string name = indexName();
    std::vector<unsigned> positions;
    // An empty name ends the test before the lookup. Whenever this returns false, the caller's
    // columns are left as they were.
    if (name.empty() || !qOleDbIndexInfo(&positions, primary, unique, expression, name, list))
        return false;
    columns->clear();
    // Index data is kept with the individual columns, so the direction of each one has to be asked
    // for separately. The result pairs the column name with true for descending, the same form
    // indexRows() returns, so that UpdateControls can compare the two directly.
    for (unsigned p : positions) {
        const QRb column = list.getat(static_cast<int>(p));
        int n = 0;
        unsigned long position = 0;
        bool pk = false;
        bool uq = false;
        short collation = DB_COLLATION_ASC;
        std::string expr;
        qOleDbIndexName(&n, &position, &pk, &uq, &collation, &expr, name, column);
        columns->emplace_back(dataName(column), collation == DB_COLLATION_DESC);
    }
    return true;
}

void CqVanduOleDbLinkDlg::fillIndexEditor() {
    m_sourceColumns.empty();
    // The source is asked for its columns only when it is open and the field names a table; a
    // statement has no indexes to show. The quiet state lasts to the end of this block and so
    // covers just this read.
    if (initialized() && !m_sql->isChecked() && !tableText().empty()) {
        CqVanduState quiet(CqVanduState::esQuiet);
        CqVanduOleDbEngine::GetTable(nullptr, &m_sourceColumns, linkObject(m_rbLink), tableText(),
                                     nullptr, 0);
    }
    const QRbl& list = initialized() ? m_sourceColumns : m_rblColumns;
    std::vector<std::string> names;
    qOleDbIndexNames(&names, list);
    const QString typed = m_indexName->currentText();
    m_bFilling = true;
    m_indexName->clear();
    for (const std::string& name : names) {
        std::vector<unsigned> cols;
        bool primary = false;
        bool unique = false;
        std::string expression;
        qOleDbIndexInfo(&cols, &primary, &unique, &expression, name, list);
        // An index that is both primary and unique appears as "PK1 (Primary Key) (Unique)". The
        // order of the suffixes has to match the one in which stripSuffixes removes them.
        m_indexName->addItem(
            qs(name + (primary ? kPrimarySuffix : "") + (unique ? kUniqueSuffix : "")));
    }
    // The box shows an index from the start (the first one), not an empty field over a list
    // that only opening it shows.
    m_indexName->setEditText(typed.isEmpty() && m_indexName->count() > 0 ? m_indexName->itemText(0)
                                                                         : typed);
    m_bFilling = false;
    m_indexLabel->setText(initialized() ? QStringLiteral("Index (Data Source)")
                                        : QStringLiteral("Index (%1)").arg(names.size()));
    // Called after the flag has been cleared, since OnIndexChosen handles it itself. It loads the
    // columns of the index now in the box and ends with UpdateControls, so callers of
    // fillIndexEditor get refreshed controls too.
    OnIndexChosen();
}

// The visible text is for reading only: a second row for a descending City shows as 2, City and
// "-", separated by tabs. Name and direction are also stored as item data, and indexRows() reads
// them from there. Rebuilding the list drops the current row, so a caller that needs it must
// select it again.
void CqVanduOleDbLinkDlg::listIndexColumns(
    const std::vector<std::pair<std::string, bool>>& columns) {
    m_indexColumns->clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        // The last two values are passed in a single arg call, which substitutes both at once.
        // Chained calls would replace a "%3" that happened to be part of a column name.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1\t%2\t%3")
                .arg(i + 1)
                .arg(qs(columns[i].first), columns[i].second ? QStringLiteral("-") : QString()));
        item->setData(Qt::UserRole, qs(columns[i].first));
        item->setData(Qt::UserRole + 1, columns[i].second);
        m_indexColumns->addItem(item);
    }
}

// The list widget itself holds the index being edited; there is no separate copy. Add, Remove and
// Descending read the rows here, change them and write them back through listIndexColumns.
std::vector<std::pair<std::string, bool>> CqVanduOleDbLinkDlg::indexRows() const {
    std::vector<std::pair<std::string, bool>> rows;
    for (int i = 0; i < m_indexColumns->count(); ++i)
        rows.emplace_back(ss(m_indexColumns->item(i)->data(Qt::UserRole).toString()),
                          m_indexColumns->item(i)->data(Qt::UserRole + 1).toBool());
    return rows;
}

void CqVanduOleDbLinkDlg::OnIndexChosen() {
    std::vector<std::pair<std::string, bool>> columns;
    bool primary = false;
    bool unique = false;
    std::string expression;
    const std::string name = indexName();
    m_bFilling = true;
    // Replaces the list entry by the bare name, so choosing "PK1 (Primary Key) (Unique)" leaves
    // "PK1" in the field. The flag keeps the text change from triggering UpdateControls before the
    // columns are loaded.
    m_indexName->setEditText(qs(name));
    m_bFilling = false;
    if (storedIndex(&columns, &primary, &unique, &expression)) {
        m_primary->setChecked(primary);
        m_unique->setChecked(unique);
        m_expression->setChecked(!expression.empty());
        listIndexColumns(columns);
    } else {
        // For a name that is not stored the column list is emptied, but the Primary, Unique and
        // Expression checks stay as they are.
        m_indexColumns->clear();
    }
    UpdateControls();
}

void CqVanduOleDbLinkDlg::OnIndexRowChosen() {
    const int row = m_indexColumns->currentRow();
    // The row is -1 when the list is cleared or rebuilt; the column box and the Descending check
    // then keep their values. A column that is missing from the box gives index -1, which leaves
    // the box without a selection.
    if (row >= 0) {
        const auto rows = indexRows();
        m_columns->setCurrentIndex(m_columns->findText(qs(rows[static_cast<size_t>(row)].first)));
        m_descending->setChecked(rows[static_cast<size_t>(row)].second);
    }
    UpdateControls();
}

// Does not test for duplicates itself. UpdateControls enables Add only while the chosen column is
// not in the list yet, and the call at the end disables it again for the column just added.
void CqVanduOleDbLinkDlg::OnAddColumn() {
    auto rows = indexRows();
    rows.emplace_back(ss(m_columns->currentText()), m_descending->isChecked());
    listIndexColumns(rows);
    UpdateControls();
}

void CqVanduOleDbLinkDlg::OnRemoveColumn() {
    auto rows = indexRows();
    const int row = m_indexColumns->currentRow();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
    listIndexColumns(rows);
    UpdateControls();
}

void CqVanduOleDbLinkDlg::OnDescending() {
    auto rows = indexRows();
    const int row = m_indexColumns->currentRow();
    // Without a current row the check box only sets the direction for the next column to be added.
    // With one, that row is changed and then selected again, because rebuilding the list loses the
    // selection.
    if (row >= 0 && row < static_cast<int>(rows.size())) {
        rows[static_cast<size_t>(row)].second = m_descending->isChecked();
        listIndexColumns(rows);
        m_indexColumns->setCurrentRow(row);
    }
    UpdateControls();
}

// Serves both as Create and as Modify Index: the button's text changes, but the call is the same.
// The index goes into the grid's columns, not into the data source, and the button is disabled
// while the source is initialised. No UpdateControls is needed after setting the flag because
// fillIndexEditor leads to it.
void CqVanduOleDbLinkDlg::OnCreateIndex() {
    std::vector<std::string> names;
    std::vector<unsigned short> collations;
    for (const auto& [name, descending] : indexRows()) {
        names.push_back(name);
        collations.push_back(descending ? DB_COLLATION_DESC : DB_COLLATION_ASC);
    }
    if (qOleDbAddIndex(&m_rblColumns, indexName(), names, collations, m_primary->isChecked(),
                       m_unique->isChecked(), std::string()))
        m_bModified = true;
    fillIndexEditor();
}

void CqVanduOleDbLinkDlg::OnDeleteIndex() {
    if (qOleDbDeleteIndex(&m_rblColumns, indexName())) m_bModified = true;
    m_bFilling = true;
    // The deleted name is removed from the field so that fillIndexEditor finds it empty and shows
    // the first remaining index. Otherwise it would keep the old name as typed text.
    m_indexName->setEditText(QString());
    m_bFilling = false;
    fillIndexEditor();
}

// Derives the state of the controls from the link, the fields and m_bModified, without relying on
// the state before. It can therefore be called after any change and any number of times. While the
// source is initialised, editing is largely locked and the dialog serves to look at the source's
// tables and indexes.
void CqVanduOleDbLinkDlg::UpdateControls() {
    const bool I = initialized();
    const bool Q = m_sql->isChecked();
    const bool X = m_expression->isChecked();
    const bool N = !indexName().empty();
    const bool T = !tableText().empty();
    const bool haveConnect = !m_connect->text().isEmpty();
    const auto rows = indexRows();
    const std::string chosen = ss(m_columns->currentText());
    const bool chosenListed =
        std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == chosen; });
    std::vector<std::pair<std::string, bool>> stored;
    bool primary = false;
    bool unique = false;
    std::string expression;
    // Compares the editor with the stored index so that Modify is offered only when it would
    // change something. The last term is true when exactly one side has an expression: none stored
    // but the box checked, or one stored and the box unchecked.
    const bool exists = storedIndex(&stored, &primary, &unique, &expression);
    const bool differs = !exists || stored != rows || primary != m_primary->isChecked() ||
                         unique != m_unique->isChecked() || expression.empty() == X;
    const int kind = m_keyKind->currentData().toInt();

    m_initialized->setEnabled(haveConnect && !m_bInitFailed);
    m_readOnly->setVisible(isAccessConnect(ss(m_connect->text())) ||
                           (I && isAccessSource(linkObject(m_rbLink))));
    m_connect->setReadOnly(I);
    m_change->setEnabled(!I);
    m_properties->setEnabled(!I && haveConnect);
    m_test->setEnabled(!I && haveConnect);
    m_sqlButton->setEnabled(Q);
    // Only the label is disabled for Sql. The combo box stays usable because it then holds the
    // statement.
    m_tableLabel->setEnabled(!Q);
    m_indexName->setEnabled(!Q);
    m_columns->setEnabled(!Q);
    m_primary->setEnabled(!I && !Q && N);
    m_unique->setEnabled(!I && !Q && N);
    m_expression->setEnabled(!I && !Q && N);
    m_descending->setEnabled(!I && !Q && !X && N);
    m_indexColumns->setEnabled(!Q && !X);
    m_sql->setEnabled(!I);
    m_advanced->setEnabled(!I);
    // OK needs a change and a source that is not initialised, so the user has to clear the
    // Initialized box before confirming.
    m_ok->setEnabled(!I && m_bModified);
    m_add->setEnabled(!I && !Q && !X && T && N && !chosen.empty() && !chosenListed);
    // Needs a current row and a chosen column that is in the list. Selecting a row puts its column
    // into the box, which normally fulfils both.
    m_remove->setEnabled(!I && !Q && N && m_indexColumns->currentRow() >= 0 && chosenListed);
    m_createIndex->setText(exists ? QStringLiteral("&Modify Index")
                                  : QStringLiteral("&Create Index"));
    m_createIndex->setEnabled(!I && !Q && !X && T && N && !rows.empty() && differs);
    m_deleteIndex->setEnabled(!I && !Q && T && N && exists);
    m_keyKind->setEnabled(!I && !X);
    m_keyValue->setEnabled(!I && !X &&
                           (kind == CqVanduOleDbEngine::eKeyUniqueColumn ||
                            kind == CqVanduOleDbEngine::eKeyUniqueIndex));
}

bool CqVanduOleDbLinkDlg::OnOK() {
    // OnOK can be called without the button, so the button's state is checked here as well. False
    // means that the dialog stays open.
    if (!m_ok->isEnabled()) return false;
    std::string message;
    // The indexes are validated before anything is written, so a refusal leaves the table and link
    // entries untouched.
    if (!qOleDbIndexValidate(m_rblColumns, &message, false, nullptr)) {
        AfxMessageBox(message);
        return false;
    }
    const std::string text = tableText();
    if (m_sql->isChecked()) {
        // The flag says which of the two entries is valid, and the other one is deleted so that no
        // old name or statement remains. "Orders (Table)" with Sql unchecked gives flag 0 and the
        // table name "Orders".
        m_rbTable.set(QRb(kTableFlag, short(1)));
        setOrRemove(&m_rbTable, kSql, QRb(text));
        m_rbTable.del(kTableName);
    } else {
        m_rbTable.set(QRb(kTableFlag, short(0)));
        setOrRemove(&m_rbTable, kTableName, QRb(text));
        m_rbTable.del(kSql);
    }
    const unsigned kind = static_cast<unsigned>(m_keyKind->currentData().toInt());
    // Replaces only the key kind and keeps the option bits, the counterpart of the Advanced
    // dialog, which keeps the kind and replaces the options.
    setFlags(&m_rbLink, (updateFlags(m_rbLink) & ~CqVanduOleDbEngine::eKeyMask) | kind);
    std::string value = ss(m_keyValue->currentText());
    // An automatic key has no value; one left in the (then disabled) field from an earlier
    // kind would otherwise be stored with it.
    if (value == kAutomatic || kind == CqVanduOleDbEngine::eKeyAutomatic) value.clear();
    // An empty value overwrites an existing entry but does not create a new one.
    if (m_rbLink.bfind(kUpdateValue) || !value.empty()) m_rbLink.set(QRb(kUpdateValue, value));
    accept();
    // Used here only for its cleanup: the result was already set by accept(), and OnCancel does
    // not change it. The link the caller reads afterwards has its settings but no longer holds the
    // source opened for this dialog.
    OnCancel();
    return true;
}

// Shared by OK and Cancel. An initialised source is uninitialised first and then released from the
// link; the box is cleared so that it agrees with the link again. setChecked does not emit
// clicked, so OnInitialized is not started by this.
void CqVanduOleDbLinkDlg::OnCancel() {
    if (m_initialized->isChecked()) uninitializeLinkSource(&m_rbLink);
    m_initialized->setChecked(false);
    releaseLinkSource(&m_rbLink);
}

// The caller has to set m_rbLink, m_rbTable and m_rblColumns before this call, since the controls
// are filled from them here.
int CqVanduOleDbLinkDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

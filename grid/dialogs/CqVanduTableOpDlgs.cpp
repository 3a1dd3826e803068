// The table operation dialogs' windows: check boxes, radio buttons and lists that show the
// models' state and pass every click to them.
#include "grid/dialogs/CqVanduTableOpDlgs.h"

#include "core/values/value_codes.h"
#include "grid/grid_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QCheckBox* Check(QWidget* parent, int id, const char* text, bool on) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::number(id));
    box->setChecked(on);
    return box;
}

QGroupBox* Group(const char* title, std::initializer_list<QWidget*> children) {
    auto* group = new QGroupBox(QString::fromUtf8(title));
    auto* layout = new QVBoxLayout(group);
    for (QWidget* w : children)
        layout->addWidget(w);
    return group;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The caption names the key column and its kind: the dialog is made wide enough for the window's
// title bar to show it whole, with room for the bar's buttons (its font is the window manager's;
// a bold application font stands in for it).
void SetWholeTitle(QDialog* dialog, const QString& title) {
    dialog->setWindowTitle(title);
    QFont font = dialog->font();
    font.setBold(true);
    constexpr int kTitleBarButtons = 120;
    const int needed = QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
    if (dialog->minimumWidth() < needed) dialog->setMinimumWidth(needed);
}

} // namespace

// ---- Sort --------------------------------------------------------------------------------

CqVanduSortDlg::CqVanduSortDlg(CqVanduSortDlgModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("384");
    SetWholeTitle(this, Q(model.Caption()));
    const CqVanduTableOptions& o = model.m_opt;
    m_case = Check(this, 1081, "&Case Sensitive", o.bCaseSensitive);
    m_reverse = Check(this, 1099, "Re&verse", o.bReverse);
    m_blanks = Check(this, 1226, "&Blanks Last", o.bBlanksLast);
    m_row = Check(this, 1225, model.EntireRowText().c_str(), o.bEntireRow);
    m_column = Check(this, 1075, "Entire Column", o.bEntireColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Group("Order", {m_case, m_reverse, m_blanks}));
    layout->addWidget(Group("Selection", {m_row, m_column}));
    layout->addWidget(OkCancel(this));
}

void CqVanduSortDlg::accept() {
    CqVanduTableOptions& o = m_model.m_opt;
    o.bCaseSensitive = m_case->isChecked();
    o.bReverse = m_reverse->isChecked();
    o.bBlanksLast = m_blanks->isChecked();
    o.bEntireRow = m_row->isChecked();
    o.bEntireColumn = m_column->isChecked();
    QDialog::accept();
}

// ---- Group and Filter --------------------------------------------------------------------

CqVanduCollateDlg::CqVanduCollateDlg(CqVanduCollateDlgModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    const bool filter = model.m_bFilter;
    setObjectName(filter ? "397" : "391");
    SetWholeTitle(this, Q(model.Caption()));
    const CqVanduTableOptions& o = model.m_opt;
    auto* layout = new QVBoxLayout(this);
    if (filter) {
        m_text = new QLineEdit(Q(o.sFilter), this);
        m_text->setObjectName("1114");
        layout->addWidget(Group("Text", {m_text}));
    }
    m_clear = Check(this, 1224, filter ? "&Clear" : "&Clear Duplicate Key", o.bClear);
    m_delete = Check(this, 1223, "&Delete Row", o.bDeleteRow);
    m_cut = Check(this, 1227, "Cut to Cli&pboard", o.bCutToClipboard);
    m_case = Check(this, 1081, "C&ase Sensitive", o.bCaseSensitive);
    m_row = Check(this, 1225, model.EntireRowText().c_str(), o.bEntireRow);
    m_column = Check(this, 1075, "Entire Column", o.bEntireColumn);
    layout->addWidget(Group(filter ? "Filtered Out" : "Duplicates", {m_clear, m_delete, m_cut}));
    if (filter) {
        m_entire = Check(this, 1125, "Match &entire cell text", o.bMatchEntireCell);
        layout->addWidget(Group("Compare", {m_case, m_entire}));
    } else {
        layout->addWidget(Group("Compare", {m_case}));
    }
    layout->addWidget(Group("Selection", {m_row, m_column}));
    if (!filter) {
        // Only neighbouring rows are compared: on rows not sorted by the key, most duplicates
        // stay, which would look like a fault of the command.
        auto* note = new QLabel(Q(model.SortFirstNote()), this);
        note->setObjectName("GroupSortNote");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_buttons = OkCancel(this);
    layout->addWidget(m_buttons);
    // The OK rule is looked at after each click and, with Delete Row on, as the text is typed.
    if (m_text)
        connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_model.SetFilterText(text.toStdString());
            Show();
        });
    connect(m_clear, &QCheckBox::clicked, this, [this](bool on) {
        if (m_text) m_model.m_opt.sFilter = m_text->text().toStdString();
        m_model.SetClear(on);
        Show();
    });
    connect(m_delete, &QCheckBox::clicked, this, [this](bool on) {
        if (m_text) m_model.m_opt.sFilter = m_text->text().toStdString();
        m_model.SetDeleteRow(on);
        Show();
    });
    connect(m_row, &QCheckBox::clicked, this, [this](bool on) {
        if (m_text) m_model.m_opt.sFilter = m_text->text().toStdString();
        m_model.SetEntireRow(on);
        Show();
    });
    connect(m_column, &QCheckBox::clicked, this, [this](bool on) {
        if (m_text) m_model.m_opt.sFilter = m_text->text().toStdString();
        m_model.SetEntireColumn(on);
        Show();
    });
    Show();
}

void CqVanduCollateDlg::Show() {
    m_clear->setChecked(m_model.m_opt.bClear);
    m_delete->setChecked(m_model.m_opt.bDeleteRow);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_model.OkEnabled());
}

void CqVanduCollateDlg::accept() {
    CqVanduTableOptions& o = m_model.m_opt;
    if (m_text) o.sFilter = m_text->text().toStdString();
    if (m_entire) o.bMatchEntireCell = m_entire->isChecked();
    o.bCutToClipboard = m_cut->isChecked();
    o.bCaseSensitive = m_case->isChecked();
    QDialog::accept();
}

// ---- Join --------------------------------------------------------------------------------

CqVanduJoinDlg::CqVanduJoinDlg(CqVanduJoinDlgModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("394");
    SetWholeTitle(this, Q(model.Caption()));
    const CqVanduTableOptions& o = model.m_opt;
    m_from = new QComboBox(this);
    m_from->setObjectName("1106");
    for (const CqVanduJoinSource& s : model.m_in.aSources)
        m_from->addItem(Q(s.sName));
    m_append = new QRadioButton("Append (U&nion)", this);
    m_append->setObjectName("1122");
    m_relation = new QRadioButton("Relation (Inner, Outer)", this);
    m_relation->setObjectName("1123");
    m_overlay = new QRadioButton("Overlay (matching Rownum)", this);
    m_overlay->setObjectName("1124");
    m_case = Check(this, 1081, "&Case Sensitive", o.bCaseSensitive);
    auto* keyLabel = new QLabel("Key Co&lumn:", this);
    keyLabel->setObjectName("1575");
    m_key = new QComboBox(this);
    m_key->setObjectName("1107");
    keyLabel->setBuddy(m_key);
    m_update = Check(this, 1108, "&Copy Matching Rows (Update)", o.bUpdate);
    m_outer = Check(this, 1105, "Include Nonmatching Rows (&Outer)", o.bOuter);
    m_add = Check(this, 1109, "&Add Columns (Select *)", o.bAddColumns);
    m_row = Check(this, 1225, "Entire &Row", o.bEntireRow);
    m_column = Check(this, 1075, "Entire Column", o.bEntireColumn);
    m_blanks = Check(this, 1104, "Ignore &Blanks", o.bIgnoreBlanks);
    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName("1111");
    m_summary->setReadOnly(true);
    m_summary->setMaximumHeight(90);

    auto* layout = new QVBoxLayout(this);
    auto* from = new QFormLayout;
    from->addRow("&From:", m_from);
    layout->addLayout(from);
    layout->addWidget(Group("Type", {m_append, m_relation, m_overlay}));
    QGroupBox* relation = Group("Relation", {m_case, keyLabel, m_key});
    relation->setObjectName("1110");
    layout->addWidget(relation);
    layout->addWidget(Group("Action", {m_update, m_outer, m_add}));
    layout->addWidget(Group("Selection", {m_row, m_column}));
    layout->addWidget(m_blanks);
    layout->addWidget(m_summary);
    m_buttons = OkCancel(this);
    layout->addWidget(m_buttons);

    connect(m_from, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_bShowing) return;
        Read();
        m_model.SetFrom(index);
        Show();
    });
    connect(m_key, &QComboBox::currentIndexChanged, this, [this] {
        if (m_bShowing) return;
        Read();
        Show();
    });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             m_append, m_relation, m_overlay, m_case, m_update, m_outer, m_add, m_column, m_blanks})
        connect(b, &QAbstractButton::clicked, this, [this] {
            Read();
            Show();
        });
    connect(m_row, &QCheckBox::clicked, this, [this](bool on) {
        Read();
        m_model.SetEntireRow(on);
        Show();
    });
    Show();
}

void CqVanduJoinDlg::Read() {
    CqVanduTableOptions& o = m_model.m_opt;
    o.nJoinType = m_relation->isChecked()  ? CqVanduTableOptions::joinRelation
                  : m_overlay->isChecked() ? CqVanduTableOptions::joinOverlay
                                           : CqVanduTableOptions::joinAppend;
    o.bCaseSensitive = m_case->isChecked();
    o.bUpdate = m_update->isChecked();
    o.bOuter = m_outer->isChecked();
    o.bAddColumns = m_add->isChecked();
    o.bEntireRow = m_row->isChecked();
    o.bEntireColumn = m_column->isChecked();
    o.bIgnoreBlanks = m_blanks->isChecked();
    m_model.m_nKey = m_key->currentIndex();
}

void CqVanduJoinDlg::Show() {
    m_bShowing = true;
    const CqVanduTableOptions& o = m_model.m_opt;
    m_from->setCurrentIndex(m_model.m_nFrom);
    m_key->clear();
    for (const std::string& label : m_model.KeyList())
        m_key->addItem(Q(label));
    m_key->setCurrentIndex(m_model.m_nKey);
    m_append->setChecked(o.nJoinType == CqVanduTableOptions::joinAppend);
    m_relation->setChecked(o.nJoinType == CqVanduTableOptions::joinRelation);
    m_overlay->setChecked(o.nJoinType == CqVanduTableOptions::joinOverlay);
    m_add->setChecked(o.bAddColumns);
    using M = CqVanduJoinDlgModel;
    for (int id : {int(M::idCase), int(M::idRelationGroup), int(M::idKeyStatic), int(M::idKeyList),
                   int(M::idUpdate), int(M::idOuter), int(M::idEntireColumn), int(M::idAddColumns),
                   int(M::idSummary)})
        if (QWidget* w = findChild<QWidget*>(QString::number(id)))
            w->setEnabled(m_model.Enabled(id));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_model.Enabled(M::idOk));
    m_summary->setPlainText(Q(m_model.Summary()));
    m_bShowing = false;
}

void CqVanduJoinDlg::accept() {
    Read();
    QDialog::accept();
}

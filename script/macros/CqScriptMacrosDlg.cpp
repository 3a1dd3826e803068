// The Macros and New Macro dialog windows: layout, forwarding of the user's input to the
// model (or the name rule) and the button states taken back from it.
#include "script/macros/CqScriptMacrosDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned IDC_MACRO_FILE = 1088;
constexpr unsigned IDC_MACRO_FUNCTION = 1097;
constexpr unsigned IDC_MACRO_LIST = 1098;
constexpr unsigned IDC_MACRO_ADD = 1090;
constexpr unsigned IDC_MACRO_ADD_GLOBAL = 1091;
constexpr unsigned IDC_MACRO_DELETE = 1089;
constexpr unsigned IDC_MACRO_RUN = 1096;
constexpr unsigned IDC_MACRO_EDIT = 100;
constexpr unsigned IDC_MACRO_OK = 1;
constexpr unsigned IDC_MACRO_CANCEL = 2;
constexpr unsigned IDC_NEW_MACRO_NAME = 1548;

struct ButtonSpec {
    unsigned id;
    const char* text;
    const char* icon;
};

// The buttons down the dialog's right side, in their order.
const ButtonSpec kButtons[] = {
    {IDC_MACRO_OK, "OK", "dialog-ok"},
    {IDC_MACRO_CANCEL, "Cancel", "dialog-cancel"},
    {IDC_MACRO_RUN, "&Run", "media-playback-start"},
    {IDC_MACRO_EDIT, "&Edit", "document-edit"},
    {IDC_MACRO_ADD, "&Add", "list-add"},
    {IDC_MACRO_ADD_GLOBAL, "Add &Global", "list-add"},
    {IDC_MACRO_DELETE, "&Delete", "list-remove"},
};

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string s(const QString& text) {
    return text.toUtf8().toStdString();
}

QString controlName(unsigned id) {
    return QStringLiteral("control%1").arg(id);
}

} // namespace

// ---- Macros -----------------------------------------------------------------------------------

CqScriptMacrosDlg::CqScriptMacrosDlg(MacrosDialogModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName(QStringLiteral("dialog%1").arg(IDD_SCRIPT_MACROS));
    setWindowTitle(QStringLiteral("Macros"));
    m_pFile = new QLineEdit(this);
    m_pFile->setObjectName(controlName(IDC_MACRO_FILE));
    m_pFile->setReadOnly(true);
    m_pFunction = new QComboBox(this);
    m_pFunction->setObjectName(controlName(IDC_MACRO_FUNCTION));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(controlName(IDC_MACRO_LIST));

    auto* fields = new QFormLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
    fileLabel->setBuddy(m_pFile);
    auto* functionLabel = new QLabel(QStringLiteral("&Function:"), this);
    functionLabel->setBuddy(m_pFunction);
    fields->addRow(fileLabel, m_pFile);
    fields->addRow(functionLabel, m_pFunction);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(m_pList, 1);

    auto* right = new QVBoxLayout;
    for (const ButtonSpec& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setObjectName(controlName(b.id));
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(b.icon)));
        button->setAutoDefault(b.id == IDC_MACRO_OK);
        button->setDefault(b.id == IDC_MACRO_OK);
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { OnButton(id); });
        right->addWidget(button);
        if (b.id == IDC_MACRO_CANCEL) right->addSpacing(12);
    }
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    resize(460, 300);

    connect(m_pFunction, &QComboBox::activated, this, &CqScriptMacrosDlg::OnFunctionChosen);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CqScriptMacrosDlg::OnListSelection);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &CqScriptMacrosDlg::OnDoubleClick);
    Fill();
}

CqScriptMacrosDlg::~CqScriptMacrosDlg() = default;

QPushButton* CqScriptMacrosDlg::Button(unsigned id) const {
    return findChild<QPushButton*>(controlName(id));
}

void CqScriptMacrosDlg::Fill() {
    m_model.Open();
    setWindowTitle(q(m_model.Title()));
    m_pFile->setText(q(m_model.m_strFile));
    m_pFunction->clear();
    for (const std::string& f : m_model.Functions())
        m_pFunction->addItem(q(f));
    m_pFunction->setCurrentIndex(m_pFunction->findText(q(m_model.FunctionText())));
    m_pFunction->setEnabled(m_model.FunctionsEnabled());
    ShowItems();
    if (m_model.FocusOnList())
        m_pList->setFocus();
    else
        m_pFunction->setFocus();
}

void CqScriptMacrosDlg::ShowItems() {
    m_bShowing = true;
    m_pList->clear();
    for (const std::string& item : m_model.Items())
        m_pList->addItem(q(item));
    m_pList->setCurrentRow(m_model.Selected());
    m_bShowing = false;
    UpdateButtons();
}

void CqScriptMacrosDlg::UpdateButtons() {
    const std::pair<unsigned, bool> states[] = {
        {IDC_MACRO_ADD, m_model.CanAdd()},       {IDC_MACRO_ADD_GLOBAL, m_model.CanAddGlobal()},
        {IDC_MACRO_DELETE, m_model.CanDelete()}, {IDC_MACRO_EDIT, m_model.CanEdit()},
        {IDC_MACRO_RUN, m_model.CanRun()},
    };
    for (const auto& [id, on] : states)
        if (QPushButton* b = Button(id)) b->setEnabled(on);
}

void CqScriptMacrosDlg::OnFunctionChosen(int index) {
    m_model.ChooseFunction(index >= 0 ? s(m_pFunction->itemText(index)) : std::string());
    UpdateButtons();
}

void CqScriptMacrosDlg::OnListSelection() {
    if (m_bShowing) return;
    const QList<QListWidgetItem*> selected = m_pList->selectedItems();
    m_model.Select(selected.isEmpty() ? -1 : m_pList->row(selected.front()));
    UpdateButtons();
}

void CqScriptMacrosDlg::OnDoubleClick(QListWidgetItem* item) {
    m_model.Select(m_pList->row(item));
    if (m_model.Run()) accept();
}

void CqScriptMacrosDlg::OnButton(unsigned id) {
    switch (id) {
    case IDC_MACRO_ADD:
        m_model.Add();
        ShowItems();
        break;
    case IDC_MACRO_ADD_GLOBAL:
        m_model.AddGlobal();
        ShowItems();
        break;
    case IDC_MACRO_DELETE:
        m_model.Delete();
        ShowItems();
        break;
    case IDC_MACRO_OK:
        if (m_model.Ok()) accept();
        break;
    case IDC_MACRO_EDIT:
        if (m_model.Edit()) accept();
        break;
    case IDC_MACRO_RUN:
        if (m_model.Run()) accept();
        break;
    default:
        reject();
        break;
    }
}

// ---- New Macro --------------------------------------------------------------------------------

CqScriptNewMacroDlg::CqScriptNewMacroDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(IDD_SCRIPT_NEW_MACRO));
    setWindowTitle(QStringLiteral("New Macro"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(controlName(IDC_NEW_MACRO_NAME));
    auto* label = new QLabel(QStringLiteral("Name:"), this);
    label->setBuddy(m_pName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pOk->setIcon(QIcon::fromTheme(QStringLiteral("dialog-ok")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setIcon(QIcon::fromTheme(QStringLiteral("dialog-cancel")));
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_pName, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CqScriptNewMacroDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CqScriptNewMacroDlg::reject);
    connect(m_pName, &QLineEdit::textChanged, this, &CqScriptNewMacroDlg::UpdateOk);
    resize(300, 90);
}

CqScriptNewMacroDlg::~CqScriptNewMacroDlg() = default;

void CqScriptNewMacroDlg::showEvent(QShowEvent* event) {
    m_pName->setText(q(m_strName));
    m_pName->selectAll();
    m_pName->setFocus();
    UpdateOk();
    QDialog::showEvent(event);
}

void CqScriptNewMacroDlg::UpdateOk() {
    m_pOk->setEnabled(IsValidMacroName(s(m_pName->text())));
}

void CqScriptNewMacroDlg::accept() {
    const std::string name = s(m_pName->text());
    if (!IsValidMacroName(name)) return;
    m_strName = name;
    QDialog::accept();
}

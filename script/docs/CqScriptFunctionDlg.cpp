// The Functions dialog: the name edit, the list of formula functions and the Add, Delete and
// Edit buttons with their enabling rule.
#include "script/docs/CqScriptFunctionDlg.h"

#include "script/docs/CqVanduScriptEditorDoc.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

CqScriptFunctionDlg::RunHook& Hook() {
    static CqScriptFunctionDlg::RunHook hook;
    return hook;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

CqScriptFunctionDlg::RunHook CqScriptFunctionDlg::SetRunHook(RunHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

CqScriptFunctionDlg::CqScriptFunctionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Functions"));
    setObjectName(QStringLiteral("FunctionsDialog"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("&Name:"), this);
    m_pName = new QLineEdit(this);
    label->setBuddy(m_pName);
    m_pList = new QListWidget(this);
    m_pAdd =
        new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("&Add"), this);
    m_pDelete = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")),
                                QStringLiteral("&Delete"), this);
    m_pEdit = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")),
                              QStringLiteral("&Edit"), this);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    auto* side = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_pAdd), static_cast<QWidget*>(m_pDelete),
                       static_cast<QWidget*>(m_pEdit)})
        side->addWidget(w);
    side->addStretch();
    side->addWidget(buttons);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_pName, 1, 0);
    grid->addWidget(m_pList, 2, 0);
    grid->addLayout(side, 0, 1, 3, 1);

    connect(m_pName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_strName = text.toStdString();
        UpdateButtons();
    });
    connect(m_pList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (m_bFilling || text.isEmpty()) return;
        SetName(text.toStdString());
    });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CqScriptFunctionDlg::~CqScriptFunctionDlg() = default;

int CqScriptFunctionDlg::DoModal() {
    FillList();
    if (Hook()) return Hook()(*this);
    return exec();
}

bool CqScriptFunctionDlg::Exists() const {
    return std::any_of(m_functions.begin(), m_functions.end(),
                       [this](const std::string& f) { return SameNameNoCase(f, m_strName); });
}

bool CqScriptFunctionDlg::CanAdd() const {
    return CqVanduScriptEditorView::IsValidFunctionName(m_strName) && !Exists();
}

bool CqScriptFunctionDlg::CanEditOrDelete() const {
    return Exists();
}

void CqScriptFunctionDlg::UpdateButtons() {
    m_pAdd->setEnabled(CanAdd());
    m_pDelete->setEnabled(CanEditOrDelete());
    m_pEdit->setEnabled(CanEditOrDelete());
}

void CqScriptFunctionDlg::FillList() {
    m_bFilling = true;
    m_pList->clear();
    for (const std::string& f : m_functions)
        m_pList->addItem(QString::fromStdString(f));
    const QList<QListWidgetItem*> found =
        m_pList->findItems(QString::fromStdString(m_strName), Qt::MatchFixedString);
    if (!m_strName.empty() && !found.isEmpty()) m_pList->setCurrentItem(found.front());
    m_bFilling = false;
    UpdateButtons();
}

void CqScriptFunctionDlg::SetName(const std::string& name) {
    m_strName = name;
    m_pName->setText(QString::fromStdString(name));
    UpdateButtons();
}

void CqScriptFunctionDlg::OnAdd() {
    if (!CanAdd()) return;
    m_functions.push_back(m_strName);
    FillList();
}

void CqScriptFunctionDlg::OnDelete() {
    std::erase_if(m_functions,
                  [this](const std::string& f) { return SameNameNoCase(f, m_strName); });
    FillList();
}

void CqScriptFunctionDlg::OnEdit() {
    if (!CanEditOrDelete()) return;
    m_strSelected = m_strName;
    accept();
}

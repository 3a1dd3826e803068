// The find and replace dialog: layout, queries and notifications.
#include "platform/gridkit/CUGFindReplaceDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CUGFindReplaceDialog::CUGFindReplaceDialog(bool replace, unsigned flags,
                                           const std::string& findText,
                                           const std::string& replaceText, QWidget* owner)
    : QDialog(owner), m_replace(replace) {
    setWindowTitle(replace ? "Replace" : "Find");
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    auto* findLabel = new QLabel("Fi&nd what:");
    m_find = new QLineEdit(QString::fromStdString(findText));
    findLabel->setBuddy(m_find);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    if (replace) {
        auto* replaceLabel = new QLabel("Re&place with:");
        m_replaceEdit = new QLineEdit(QString::fromStdString(replaceText));
        replaceLabel->setBuddy(m_replaceEdit);
        grid->addWidget(replaceLabel, 1, 0);
        grid->addWidget(m_replaceEdit, 1, 1);
    }
    m_wholeWord = new QCheckBox("Match &whole word only");
    m_wholeWord->setChecked(flags & FR_WHOLEWORD);
    m_matchCase = new QCheckBox("Match &case");
    m_matchCase->setChecked(flags & FR_MATCHCASE);
    auto* options = new QVBoxLayout;
    options->addWidget(m_wholeWord);
    options->addWidget(m_matchCase);
    m_direction = new QGroupBox("Direction");
    m_up = new QRadioButton("&Up");
    m_down = new QRadioButton("&Down");
    (flags & FR_DOWN ? m_down : m_up)->setChecked(true);
    auto* dirLayout = new QHBoxLayout(m_direction);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);
    m_direction->setVisible(!replace && !(flags & FR_HIDEUPDOWN));
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    lower->addWidget(m_direction);
    grid->addLayout(lower, 2, 0, 1, 2);

    auto* buttons = new QVBoxLayout;
    auto addButton = [&](const char* label, unsigned what) {
        auto* b = new QPushButton(label);
        connect(b, &QPushButton::clicked, this, [this, what] { Request(what); });
        buttons->addWidget(b);
        return b;
    };
    addButton("&Find Next", FR_FINDNEXT)->setDefault(true);
    if (replace) {
        addButton("&Replace", FR_REPLACE);
        addButton("Replace &All", FR_REPLACEALL);
    }
    addButton("Cancel", FR_DIALOGTERM);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    m_find->selectAll();
    m_find->setFocus();
}

CUGFindReplaceDialog::~CUGFindReplaceDialog() = default;

std::string CUGFindReplaceDialog::GetFindString() const {
    return m_find->text().toStdString();
}
std::string CUGFindReplaceDialog::GetReplaceString() const {
    return m_replaceEdit ? m_replaceEdit->text().toStdString() : std::string();
}
bool CUGFindReplaceDialog::SearchDown() const {
    return m_down->isChecked();
}
bool CUGFindReplaceDialog::MatchCase() const {
    return m_matchCase->isChecked();
}
bool CUGFindReplaceDialog::MatchWholeWord() const {
    return m_wholeWord->isChecked();
}
void CUGFindReplaceDialog::SetFindString(const std::string& text) {
    m_find->setText(QString::fromStdString(text));
}
void CUGFindReplaceDialog::SetReplaceString(const std::string& text) {
    if (m_replaceEdit) m_replaceEdit->setText(QString::fromStdString(text));
}

void CUGFindReplaceDialog::Request(unsigned what) {
    m_request = what;
    if (what == FR_DIALOGTERM) {
        close();
        return;
    }
    emit findMessage();
}

void CUGFindReplaceDialog::closeEvent(QCloseEvent* event) {
    m_request = FR_DIALOGTERM;
    emit findMessage();
    // Not QDialog's handling: it rejects, and a reject that closes would find the close already
    // under way and leave the dialog on screen.
    event->accept();
}

void CUGFindReplaceDialog::reject() {
    // Esc: the same way out as Cancel and the title bar's button.
    close();
}

namespace {
QString labelOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}
void setLabelOf(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}
} // namespace

int CUGFindReplaceDialog::ModifyDlgItemText(const std::string& containing,
                                            const std::string& newLabel) {
    int count = 0;
    const QString needle = QString::fromStdString(containing);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (labelOf(w).contains(needle, Qt::CaseInsensitive)) {
            setLabelOf(w, QString::fromStdString(newLabel));
            ++count;
        }
    }
    return count;
}

std::string CUGFindReplaceDialog::ItemText(const std::string& containing) const {
    const QString needle = QString::fromStdString(containing);
    for (QWidget* w : findChildren<QWidget*>())
        if (labelOf(w).contains(needle, Qt::CaseInsensitive)) return labelOf(w).toStdString();
    return {};
}

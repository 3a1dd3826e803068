// The go-to dialog: two number fields and a hint; either number 0 makes both 0.
#include "grid/dialogs/CqVanduGotoDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CqVanduGotoDlg::CqVanduGotoDlg(QWidget* parent) : QDialog(parent), m_pOwner(parent) {
    setObjectName(QStringLiteral("GoTo"));
    setWindowTitle(tr("Go To"));
    auto* group = new QGroupBox(tr("Location"), this);
    m_pColumn = new QLineEdit(group);
    m_pColumn->setObjectName(QStringLiteral("gotoColumn1079"));
    m_pRow = new QLineEdit(group);
    m_pRow->setObjectName(QStringLiteral("gotoRow1080"));
    auto* numbers = new QIntValidator(0, 0x7FFFFFFF, this);
    m_pColumn->setValidator(numbers);
    m_pRow->setValidator(numbers);
    auto* form = new QFormLayout(group);
    form->addRow(tr("Column:"), m_pColumn);
    form->addRow(tr("Row:"), m_pRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(new QLabel(tr("Hold Shift or Control to select."), this));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CqVanduGotoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CqVanduGotoDlg::reject);
}

CqVanduGotoDlg::~CqVanduGotoDlg() {
    if (m_pOwner) m_pOwner->setFocus();
}

void CqVanduGotoDlg::showEvent(QShowEvent* event) {
    m_pColumn->setText(QString::number(m_nColumn));
    m_pRow->setText(QString::number(m_nRow));
    m_pRow->setFocus();
    m_pRow->selectAll();
    QDialog::showEvent(event);
}

void CqVanduGotoDlg::accept() {
    m_nColumn = m_pColumn->text().toUInt();
    m_nRow = m_pRow->text().toUInt();
    if (m_nColumn == 0 || m_nRow == 0) m_nColumn = m_nRow = 0;
    QDialog::accept();
}

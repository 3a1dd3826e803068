// The "Connection String" dialog: a multi-line text with Reset, Test, OK and Cancel, laid out in
// the dialog units of its template (310 x 142) converted at the usual 8-point font scale.
#include "oledb/CqVanduConnectStrDlg.h"

#include "oledb/CqVanduOleDbEngine.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Dialog units to pixels for the dialog font (horizontal 1.5, vertical 1.625 pixels per unit).
QRect dialogRect(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QPushButton* makeButton(QWidget* parent, const char* text, int id, QRect where) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setGeometry(where);
    return b;
}

} // namespace

CqVanduConnectStrDlg::CqVanduConnectStrDlg(QWidget* parent, IUnknown* pDs, bool readOnly)
    : QDialog(parent), m_bReadOnly(readOnly), m_pDs(pDs) {
    setWindowTitle(QStringLiteral("Connection String"));
    setFixedSize(dialogRect(0, 0, 310, 142).size());
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QString::number(kIdText));
    m_text->setGeometry(dialogRect(3, 6, 303, 108));
    m_reset = makeButton(this, "&Reset", kIdReset, dialogRect(31, 121, 50, 14));
    m_test = makeButton(this, "&Test", kIdTest, dialogRect(97, 121, 50, 14));
    m_ok = makeButton(this, " OK", 1, dialogRect(163, 121, 50, 14));
    m_cancel = makeButton(this, "Cancel", 2, dialogRect(229, 121, 50, 14));
    m_ok->setDefault(true);
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(m_test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CqVanduConnectStrDlg::DoDataExchange(bool toMember) {
    if (toMember)
        m_sConnect = m_text->toPlainText().toStdString();
    else
        m_text->setPlainText(QString::fromStdString(m_sConnect));
}

void CqVanduConnectStrDlg::OnInitDialog() {
    m_initialized = true;
    DoDataExchange(false);
    m_reset->setEnabled(!m_bReadOnly && m_pDs);
    m_text->setReadOnly(m_bReadOnly);
    m_test->setEnabled(!m_bReadOnly);
    m_ok->setFocus();
}

void CqVanduConnectStrDlg::showEvent(QShowEvent* event) {
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

void CqVanduConnectStrDlg::OnReset() {
    DoDataExchange(true);
    m_sConnect = CqVanduOleDbEngine::GetConnectString(m_pDs);
    DoDataExchange(false);
}

void CqVanduConnectStrDlg::OnTest() {
    DoDataExchange(true);
    const std::string tested = m_sConnect;
    CqVanduOleDbEngine::DlgConnectStringTest(tested, &m_sConnect, this);
    DoDataExchange(false);
}

void CqVanduConnectStrDlg::OnOK() {
    DoDataExchange(true);
    accept();
}

// The script edit dialog: header and footer as fixed lines around an editable body in a fixed
// font, the optional "Set as Column Default." box, OK and Cancel.
#include "grid/dialogs/CqVanduScriptEditDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

ScriptEditAsk& InstalledAsk() {
    static ScriptEditAsk ask;
    return ask;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Script text keeps CR LF line ends; the editor shows plain line feeds.
std::string WithCrLf(const QString& text) {
    std::string out;
    for (const char ch : text.toStdString()) {
        if (ch == '\n') out.push_back('\r');
        out.push_back(ch);
    }
    return out;
}

QString WithoutCr(const std::string& text) {
    QString out = FromUtf8(text);
    out.remove(QLatin1Char('\r'));
    return out;
}

QLabel* FixedLine(const std::string& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(WithoutCr(text), parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CqVanduScriptEditDlg::CqVanduScriptEditDlg(const CqVanduScriptEditRequest& request, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ScriptEdit"));
    setWindowTitle(tr("Edit Script"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* layout = new QVBoxLayout(this);
    if (!request.header.empty()) layout->addWidget(FixedLine(request.header, fixed, this));
    m_pBody = new QPlainTextEdit(WithoutCr(request.body), this);
    m_pBody->setObjectName(QStringLiteral("scriptBody"));
    m_pBody->setFont(fixed);
    m_pBody->setTabStopDistance(4 * QFontMetricsF(fixed).horizontalAdvance(QLatin1Char(' ')));
    layout->addWidget(m_pBody);
    if (!request.footer.empty()) layout->addWidget(FixedLine(request.footer, fixed, this));
    m_pColumnDefault = new QCheckBox(tr("Set as Column Default."), this);
    m_pColumnDefault->setObjectName(QStringLiteral("columnDefault"));
    m_pColumnDefault->setChecked(request.columnDefault);
    m_pColumnDefault->setVisible(request.showColumnDefault);
    layout->addWidget(m_pColumnDefault);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(480, 280);
}

CqVanduScriptEditDlg::~CqVanduScriptEditDlg() = default;

void CqVanduScriptEditDlg::TakeResult(CqVanduScriptEditRequest* request) const {
    request->body = WithCrLf(m_pBody->toPlainText());
    if (request->showColumnDefault) request->columnDefault = m_pColumnDefault->isChecked();
}

bool AskScriptEdit(CqVanduScriptEditRequest& request, QWidget* parent) {
    if (InstalledAsk()) return InstalledAsk()(request, parent);
    CqVanduScriptEditDlg dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.TakeResult(&request);
    return true;
}

ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask) {
    ScriptEditAsk previous = std::move(InstalledAsk());
    InstalledAsk() = std::move(ask);
    return previous;
}

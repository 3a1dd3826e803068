// The memo editor: a multi-line edit with Save and Load, text or binary-safe text.
#include "grid/dialogs/CqVanduMemoEditDlg.h"

#include "core/text/binary_text.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "platform/fw/save_file.h"
#include "platform/gridkit/cell_text.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

std::string CqVanduMemoEditDlg::s_lastFileName;
bool CqVanduMemoEditDlg::s_lastBinary = false;

namespace {

constexpr qint64 kLargestFile = 0x80000000LL;

const char* FilterOf(bool binary) {
    return binary ? "All Files (*.*)|*.*|Binary (*.bin)|*.bin||"
                  : "All Files (*.*)|*.*|Text (*.txt)|*.txt||";
}

std::string Qs(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

CqVanduMemoEditDlg::CqVanduMemoEditDlg(QWidget* parent) : QDialog(parent), m_pOwner(parent) {
    setObjectName(QStringLiteral("MemoEdit"));
    setWindowTitle(tr("Memo Edit"));
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setObjectName(QStringLiteral("memoText%1").arg(int(IDC_MEMO_TEXT)));
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* save = new QPushButton(tr("&Save..."), this);
    save->setObjectName(QStringLiteral("memoSave"));
    auto* load = new QPushButton(tr("&Load..."), this);
    load->setObjectName(QStringLiteral("memoLoad"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* row = new QHBoxLayout;
    row->addWidget(save);
    row->addWidget(load);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEdit);
    layout->addLayout(row);
    resize(560, 380);
    connect(save, &QPushButton::clicked, this, &CqVanduMemoEditDlg::OnSave);
    connect(load, &QPushButton::clicked, this, &CqVanduMemoEditDlg::OnLoad);
    connect(buttons, &QDialogButtonBox::accepted, this, &CqVanduMemoEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CqVanduMemoEditDlg::reject);
}

CqVanduMemoEditDlg::~CqVanduMemoEditDlg() {
    s_lastBinary = m_bBinary;
    if (m_pOwner) m_pOwner->setFocus();
}

void CqVanduMemoEditDlg::showEvent(QShowEvent* event) {
    QString caption = m_sTitle.empty() ? tr("Memo Edit") : QString::fromStdString(m_sTitle);
    if (m_bBinary) caption += QStringLiteral(" - Binary");
    setWindowTitle(caption);
    m_sShown = UGDisplayText(m_sText);
    m_pEdit->setPlainText(m_sShown);
    m_pEdit->moveCursor(QTextCursor::Start);
    m_pEdit->setFocus();
    QDialog::showEvent(event);
}

void CqVanduMemoEditDlg::accept() {
    // A text left as it was shown keeps its bytes.
    m_sText = EditedText();
    QDialog::accept();
}

// The text of the edit: the bytes it was given while it shows them unchanged, else the edited
// characters in UTF-8.
std::string CqVanduMemoEditDlg::EditedText() const {
    const QString text = m_pEdit->toPlainText();
    return text == m_sShown ? m_sText : Qs(text);
}

void CqVanduMemoEditDlg::OnSave() {
    const std::string text = EditedText();
    std::string data = text;
    if (m_bBinary) {
        bool error = false;
        data = sbintoa(text, 0, &error);
        if (error) {
            AfxMessageBox("Binary format error.");
            return;
        }
    }
    if (data.empty()) {
        AfxMessageBox(m_bBinary ? "Could not convert string to binary" : "No Data to Write");
        return;
    }
    if (m_bBinary != s_lastBinary) s_lastFileName.clear();
    if (s_lastFileName.empty()) s_lastFileName = m_bBinary ? "Memo.bin" : "Memo.txt";
    CFileDialog dialog(false, nullptr, s_lastFileName.c_str(), OFN_OVERWRITEPROMPT,
                       FilterOf(m_bBinary), this);
    if (dialog.DoModal() != 1) return;
    const std::string path = dialog.GetPathName();
    s_lastFileName = path;
    // Saved whole or not at all: a full disk keeps the file that was there and says why.
    std::string why;
    if (!fw::SaveFileBytes(path, data, &why))
        AfxMessageBox("Could not save " + path + ": " + why + ".", MB_ICONEXCLAMATION);
}

void CqVanduMemoEditDlg::OnLoad() {
    CFileDialog dialog(true, nullptr, s_lastFileName.c_str(), OFN_PATHMUSTEXIST,
                       FilterOf(m_bBinary), this);
    if (dialog.DoModal() != 1) return;
    const std::string path = dialog.GetPathName();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        AfxMessageBox("Could not open " + path + " (modeRead).");
        return;
    }
    const qint64 length = file.size();
    if (length >= kLargestFile) return;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < length) {
        AfxMessageBox("Could not read " + path + " (" + std::to_string(length) + " bytes).");
        return;
    }
    // The file's bytes become the text as they are: bytes that are no UTF-8 show as
    // Windows-1252, as every reader of the program shows them, and are kept.
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    m_sText = m_bBinary ? atosbin(data) : data;
    m_sShown = UGDisplayText(m_sText);
    m_pEdit->setPlainText(m_sShown);
}

// The "Script Edit" dialog: the editor made by class name in the place the layout keeps for
// it, the fixed head and tail and the marks handed over by command, and OK cutting the fixed
// parts off by their lengths.
#include "script/command/CqVanduScriptEditDlg.h"

#include "core/services/CqVanduState.h"
#include "platform/fw/runtime_class.h"
#include "script/editor/CJxEditWidget.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr const char* kEditorClass = "CqVanduScriptEditCtrlEx";
constexpr const char* kLineBreak = "\r\n";
constexpr int kLineBreakLength = 2;

// The editor by its class name: only a class of the editor family is taken.
std::unique_ptr<CJxEditCtrlEx> MakeEditor() {
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(kEditorClass));
    auto* editor = dynamic_cast<CJxEditCtrlEx*>(made.get());
    if (!editor) return nullptr;
    made.release();
    return std::unique_ptr<CJxEditCtrlEx>(editor);
}

} // namespace

CqVanduScriptEditDlg::CqVanduScriptEditDlg(QWidget* parent)
    : QDialog(parent), m_pOwnedCtrl(MakeEditor()), m_pEditCtrl(m_pOwnedCtrl.get()) {
    setWindowTitle(QStringLiteral("Script Edit"));
    setObjectName(QStringLiteral("ScriptEditDialog"));
    m_pSetDefault = new QCheckBox(QStringLiteral("Set as Column Default."), this);
    m_pOk = new QPushButton(QStringLiteral("&OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_pSetDefaultNote = new QLabel(this);
    m_pSetDefaultNote->setObjectName(QStringLiteral("SetDefaultNote"));
    m_pSetDefaultNote->setWordWrap(true);
    m_pSetDefaultNote->hide();
    m_pFixedLinesNote = new QLabel(this);
    m_pFixedLinesNote->setObjectName(QStringLiteral("FixedLinesNote"));
    m_pFixedLinesNote->hide();
    m_pSetDefault->setGeometry(DialogUnits(6, 150, 174, 12));
    m_pOk->setGeometry(DialogUnits(186, 150, 50, 14));
    m_pCancel->setGeometry(DialogUnits(240, 150, 50, 14));
    const QRect whole = DialogUnits(0, 0, 298, 172);
    setFixedSize(whole.size());
    connect(m_pSetDefault, &QCheckBox::toggled, this, [this] { ShowSetDefaultNote(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CqVanduScriptEditDlg::~CqVanduScriptEditDlg() {
    // The editor goes before the dialog's other windows, so nothing routes to it meanwhile.
    m_pEditorView = nullptr;
    delete m_pEditWidget;
}

QRect CqVanduScriptEditDlg::DialogUnits(int x, int y, int width, int height) const {
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics(font());
    const double ux = metrics.averageCharWidth() / 4.0;
    const double uy = metrics.height() / 8.0;
    return QRect(int(x * ux + 0.5), int(y * uy + 0.5), int(width * ux + 0.5),
                 int(height * uy + 0.5));
}

void CqVanduScriptEditDlg::DoDataExchange(bool save) {
    if (save)
        m_nSetDefault = m_pSetDefault->isChecked() ? 1 : 0;
    else
        m_pSetDefault->setChecked(m_nSetDefault != 0);
}

void CqVanduScriptEditDlg::ShowSetDefaultNote() {
    if (!m_pSetDefaultNote->isVisibleTo(this)) return;
    const std::string& note =
        m_pSetDefault->isChecked() ? m_strSetDefaultOnNote : m_strSetDefaultOffNote;
    m_pSetDefaultNote->setText(QString::fromStdString(note));
}

void CqVanduScriptEditDlg::SendToEditor(unsigned command) {
    if (m_pEditCtrl) m_pEditCtrl->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
}

bool CqVanduScriptEditDlg::OnInitDialog() {
    if (m_bInitialized) return m_pEditCtrl != nullptr;
    m_bInitialized = true;
    DoDataExchange(false);
    if (!m_pOwnedCtrl) return false;
    m_pEditWidget = new CJxEditWidget(this, std::move(m_pOwnedCtrl));
    m_pEditWidget->setObjectName(QStringLiteral("ScriptEditor"));
    m_pEditWidget->setGeometry(DialogUnits(6, 6, 282, 132));
    m_pEditorView = &m_pEditWidget->View();
    m_pEditorView->installEventFilter(this);
    SendToEditor(ID_QV_EDIT_LOAD_SETTINGS);

    std::string text = m_strScript;
    if (!m_strPrefix.empty()) text = m_strPrefix + kLineBreak + text;
    if (!m_strSuffix.empty()) text += kLineBreak + m_strSuffix;
    m_pEditCtrl->SetText(text);

    if (m_bProcedure) {
        CqVanduState guard(CqVanduState::esVoidCmd);
        CqVanduFixedParts parts{std::int32_t(m_strPrefix.size() + kLineBreakLength),
                                std::int32_t(m_strSuffix.size())};
        CqVanduState::m_pVoidCmd = &parts;
        SendToEditor(ID_QV_EDIT_FIXED_PARTS);
        CqVanduState::m_pVoidCmd = m_pMarks;
        SendToEditor(ID_QV_EDIT_SET_MARKS);
    }
    if (m_bProcedure && !(m_strPrefix.empty() && m_strSuffix.empty())) {
        // Nothing else tells that the head and tail cannot be edited: a user typing the whole
        // procedure would get its first line twice.
        m_pFixedLinesNote->setText(QStringLiteral(
            "The first and last lines are fixed: type only the lines between them."));
        m_pFixedLinesNote->setGeometry(DialogUnits(6, 139, 282, 10));
        m_pFixedLinesNote->show();
    }
    m_pSetDefault->setVisible(m_bShowSetDefault);
    m_pSetDefault->setEnabled(m_nSetDefault == 0);
    if (m_bShowSetDefault && !(m_strSetDefaultOffNote.empty() && m_strSetDefaultOnNote.empty())) {
        // The line under the box says what OK will do, so that neither choice looks a fault.
        m_pSetDefaultNote->setGeometry(DialogUnits(6, 166, 286, 20));
        m_pSetDefaultNote->show();
        setFixedSize(DialogUnits(0, 0, 298, 192).size());
        ShowSetDefaultNote();
    }
    m_pEditWidget->setFocus();
    return true;
}

int CqVanduScriptEditDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CqVanduScriptEditDlg::eventFilter(QObject* watched, QEvent* event) {
    // The editor takes every key it is given, Esc among them (it closes the completion list and
    // the tip); a dialog's Esc would never arrive.
    if (event->type() == QEvent::KeyPress && watched == m_pEditorView) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool popupShown = m_pEditCtrl->IsListVisible() || m_pEditCtrl->IsTipVisible();
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !popupShown) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CqVanduScriptEditDlg::OnOK() {
    const std::string text = m_pEditCtrl ? m_pEditCtrl->GetText() : std::string();
    {
        CqVanduState guard(CqVanduState::esVoidCmd);
        CqVanduState::m_pVoidCmd = m_pMarks;
        // The marks go back even when the dialog stays open below.
        if (m_pMarks) SendToEditor(ID_QV_EDIT_GET_MARKS);
    }
    const long head = m_strPrefix.empty() ? 0 : long(m_strPrefix.size()) + kLineBreakLength;
    const long tail = m_strSuffix.empty() ? 0 : long(m_strSuffix.size()) + kLineBreakLength;
    const long count = long(text.size()) - head - tail;
    // A text shorter than its fixed parts keeps the dialog open: nothing is taken.
    if (count < 0) return;
    m_strScript = text.substr(std::size_t(head), std::size_t(count));
    DoDataExchange(true);
    accept();
}

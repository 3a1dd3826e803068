// The Create Package and Open Package windows over their models, and their connection to the
// application's package commands.
#include "app/CqVanduPackageDlg.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "package/package_file.h"
#include "platform/fw/document.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace {

using kv::package::DialogResult;

// Help pages of dialogs are numbered from this base by their template.
constexpr unsigned kDialogHelpBase = 0x20000;
constexpr unsigned kCreatePackageTemplate = 398;
constexpr unsigned kOpenPackageTemplate = 399;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

void showHelp(unsigned dialogTemplate) {
    if (CqVanduApp* app = theApp())
        if (CqVanduMainFrame* frame = app->GetMainFrame())
            frame->WinHelp(kDialogHelpBase + dialogTemplate);
}

QPushButton* button(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    return e;
}

// Whether a path is open as a document: the file system tells names apart by case, so the
// paths are compared after resolving links and dots.
bool isOpenDocument(const std::string& path) {
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (!mgr) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(fs::u8path(path), ec);
    for (CDocument* doc : mgr->GetDocuments()) {
        if (doc->GetPathName().empty()) continue;
        std::error_code ec2;
        if (fs::weakly_canonical(fs::u8path(doc->GetPathName()), ec2) == wanted && !ec && !ec2)
            return true;
    }
    return false;
}

} // namespace

// ---- Create Package -----------------------------------------------------------------------

CqVanduPackageDlg::CqVanduPackageDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreatePackageDialog"));
    setWindowTitle(QStringLiteral("Create Package"));
    m_lbContents = new QListWidget;
    m_lbContents->setObjectName(QStringLiteral("1133"));
    m_edStartup = edit("1124");
    m_edStartup->setReadOnly(true);
    m_chkPassword = new QCheckBox(QStringLiteral("&Password:"));
    m_chkPassword->setObjectName(QStringLiteral("1122"));
    m_edPassword = edit("1589");
    m_edPassword->setEchoMode(QLineEdit::Password); // the password is never shown
    m_edOutput = edit("1585");
    auto* add = button(QStringLiteral("&Add..."), "1090");
    m_btnRemove = button(QStringLiteral("&Remove"), "1134");
    m_btnStartup = button(QStringLiteral("&Startup"), "1136");
    auto* browse = button(QStringLiteral("..."), "1129");
    m_btnOk = button(QStringLiteral("OK"), "1132");
    m_btnOk->setDefault(true);
    auto* close = button(QStringLiteral("Close"), "2");
    auto* help = button(QStringLiteral("Help"), "9");

    auto* contents = new QGroupBox(QStringLiteral("Contents"));
    auto* contentsLayout = new QGridLayout(contents);
    contentsLayout->addWidget(m_lbContents, 0, 0, 4, 1);
    contentsLayout->addWidget(add, 0, 1);
    contentsLayout->addWidget(m_btnRemove, 1, 1);
    contentsLayout->addWidget(m_btnStartup, 2, 1);
    auto* startupLabel = new QLabel(QStringLiteral("Startup:"));
    contentsLayout->addWidget(startupLabel, 4, 0, 1, 2);
    contentsLayout->addWidget(m_edStartup, 5, 0, 1, 2);

    auto* security = new QGroupBox(QStringLiteral("Security"));
    auto* securityLayout = new QHBoxLayout(security);
    securityLayout->addWidget(m_chkPassword);
    securityLayout->addWidget(m_edPassword, 1);

    auto* output = new QGroupBox(QStringLiteral("Output"));
    auto* outputLayout = new QHBoxLayout(output);
    auto* fileLabel = new QLabel(QStringLiteral("&File:"));
    fileLabel->setBuddy(m_edOutput);
    outputLayout->addWidget(fileLabel);
    outputLayout->addWidget(m_edOutput, 1);
    outputLayout->addWidget(browse);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(close);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(contents, 1);
    layout->addWidget(security);
    layout->addWidget(output);
    layout->addLayout(buttons);
    resize(620, 420);

    connect(add, &QPushButton::clicked, this, &CqVanduPackageDlg::OnAdd);
    connect(m_btnRemove, &QPushButton::clicked, this, [this] {
        m_model.Remove();
        UpdateControls();
    });
    connect(m_btnStartup, &QPushButton::clicked, this, [this] {
        m_model.ToggleStartup();
        UpdateControls();
    });
    connect(browse, &QPushButton::clicked, this, &CqVanduPackageDlg::OnBrowse);
    connect(m_btnOk, &QPushButton::clicked, this, &CqVanduPackageDlg::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { showHelp(kCreatePackageTemplate); });
    connect(m_lbContents, &QListWidget::currentRowChanged, this, [this](int row) {
        m_model.Select(row);
        UpdateControls();
    });
    connect(m_chkPassword, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetUsePassword(on);
        UpdateControls();
    });
    connect(m_edPassword, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.SetPassword(text.toStdString());
        UpdateControls();
    });
    connect(m_edOutput, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.SetOutput(text.toStdString());
        UpdateControls();
    });
}

void CqVanduPackageDlg::OnInitDialog() {
    m_model.Init(m_astrMembers, m_strOutput);
    m_edOutput->setText(qs(m_model.Output()));
    UpdateControls();
}

int CqVanduPackageDlg::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CqVanduPackageDlg::UpdateControls() {
    const QSignalBlocker block(m_lbContents);
    m_lbContents->clear();
    for (const std::string& path : m_model.Members())
        m_lbContents->addItem(qs(path));
    m_lbContents->setCurrentRow(m_model.Selected());
    m_edStartup->setText(qs(m_model.Startup()));
    m_btnOk->setEnabled(m_model.OkEnabled());
    m_btnRemove->setEnabled(m_model.RemoveEnabled());
    m_btnStartup->setEnabled(m_model.StartupEnabled());
    m_btnStartup->setText(qs(m_model.StartupButtonText()));
    m_edPassword->setEnabled(m_model.PasswordEditEnabled());
}

void CqVanduPackageDlg::OnAdd() {
    CFileDialog dialog(true, nullptr, nullptr, OFN_HIDEREADONLY, "All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK) return;
    m_model.Add(dialog.GetPathName());
    UpdateControls();
}

void CqVanduPackageDlg::OnBrowse() {
    CFileDialog dialog(false, "qvp", m_model.Output().c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPackageFileFilter, this);
    if (dialog.DoModal() != IDOK) return;
    m_edOutput->setText(qs(dialog.GetPathName()));
}

void CqVanduPackageDlg::OnOk() {
    if (m_model.Ok() == DialogResult::Close) accept();
}

// ---- Open Package -------------------------------------------------------------------------

CqVanduPackageOpenDlg::CqVanduPackageOpenDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OpenPackageDialog"));
    setWindowTitle(QStringLiteral("Open Package"));
    m_lbContents = new QListWidget;
    m_lbContents->setObjectName(QStringLiteral("1133"));
    m_chkOpen = new QCheckBox(QStringLiteral("Open:"));
    m_chkOpen->setObjectName(QStringLiteral("1123"));
    m_edStartup = edit("1124");
    m_edStartup->setReadOnly(true);
    m_grpPassword = new QGroupBox(QStringLiteral("Security"));
    m_grpPassword->setObjectName(QStringLiteral("1139"));
    m_chkPassword = new QCheckBox(QStringLiteral("Password:"));
    m_chkPassword->setObjectName(QStringLiteral("1122"));
    m_chkPassword->setAttribute(Qt::WA_TransparentForMouseEvents); // shows the package's state
    m_chkPassword->setFocusPolicy(Qt::NoFocus);
    m_edPassword = edit("1589");
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_edOutput = edit("1585");
    auto* browse = button(QStringLiteral("..."), "1129");
    m_btnOk = button(QStringLiteral("OK"), "1");
    m_btnOk->setDefault(true);
    auto* cancel = button(QStringLiteral("Cancel"), "2");
    auto* help = button(QStringLiteral("Help"), "9");

    auto* contents = new QGroupBox(QStringLiteral("Contents"));
    auto* contentsLayout = new QGridLayout(contents);
    contentsLayout->addWidget(m_lbContents, 0, 0, 1, 2);
    contentsLayout->addWidget(m_chkOpen, 1, 0);
    contentsLayout->addWidget(m_edStartup, 1, 1);

    auto* securityLayout = new QHBoxLayout(m_grpPassword);
    securityLayout->addWidget(m_chkPassword);
    securityLayout->addWidget(m_edPassword, 1);

    auto* output = new QGroupBox(QStringLiteral("Output"));
    auto* outputLayout = new QHBoxLayout(output);
    auto* dirLabel = new QLabel(QStringLiteral("Directory:"));
    dirLabel->setBuddy(m_edOutput);
    outputLayout->addWidget(dirLabel);
    outputLayout->addWidget(m_edOutput, 1);
    outputLayout->addWidget(browse);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(contents, 1);
    layout->addWidget(m_grpPassword);
    layout->addWidget(output);
    layout->addLayout(buttons);
    resize(480, 380);

    connect(browse, &QPushButton::clicked, this, &CqVanduPackageOpenDlg::OnBrowse);
    connect(m_btnOk, &QPushButton::clicked, this, &CqVanduPackageOpenDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { showHelp(kOpenPackageTemplate); });
    connect(m_lbContents, &QListWidget::currentRowChanged, this, [this](int row) {
        m_model.SelectMember(row);
        UpdateControls();
    });
    connect(m_chkOpen, &QCheckBox::toggled, this,
            [this](bool on) { m_model.SetOpenAfterUnpacking(on); });
    connect(m_edPassword, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.SetPassword(text.toStdString());
        UpdateControls();
    });
    connect(m_edOutput, &QLineEdit::textChanged, this, [this](const QString& text) {
        kv::package::OpenPackageModel::SetOutputFolder(text.toStdString());
        UpdateControls();
    });
    m_model.isOpenDocument = isOpenDocument;
}

bool CqVanduPackageOpenDlg::OnInitDialog() {
    if (!m_model.Init(m_sPackage)) return false;
    {
        const QSignalBlocker block(m_lbContents);
        for (const std::string& name : m_model.Members())
            m_lbContents->addItem(qs(name));
        m_lbContents->setCurrentRow(m_model.StartupRow());
    }
    m_chkPassword->setChecked(m_model.HasPassword());
    m_chkOpen->setChecked(m_model.OpenAfterUnpacking());
    m_edOutput->setText(qs(kv::package::OpenPackageModel::OutputFolder()));
    UpdateControls();
    if (m_model.HasPassword())
        m_edPassword->setFocus();
    else
        m_edOutput->setFocus();
    return true;
}

int CqVanduPackageOpenDlg::DoModal() {
    if (!OnInitDialog()) return IDCANCEL;
    if (fw::IsUnattended()) {
        // Where to unpack is the user's choice; work no one watches cannot make it.
        fw::NoteUnanswered("The package " + m_sPackage +
                           " opens through the Open Package dialog, which needs the user.");
        return IDCANCEL;
    }
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CqVanduPackageOpenDlg::UpdateControls() {
    m_edStartup->setText(qs(m_model.Startup()));
    m_btnOk->setEnabled(m_model.OkEnabled());
    m_edPassword->setEnabled(m_model.PasswordEditEnabled());
    m_grpPassword->setEnabled(m_model.PasswordEditEnabled());
    m_chkOpen->setEnabled(m_model.OpenCheckEnabled());
}

void CqVanduPackageOpenDlg::OnBrowse() {
    const std::string proposed = m_model.ProposedBrowsePath();
    CFileDialog dialog(true, nullptr, proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOVALIDATE,
                       "All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK) return;
    kv::package::OpenPackageModel::SetOutputFolderFromChosenPath(dialog.GetPathName());
    m_edOutput->setText(qs(kv::package::OpenPackageModel::OutputFolder()));
}

void CqVanduPackageOpenDlg::OnOk() {
    switch (m_model.Ok()) {
    case DialogResult::Close:
        m_strStartFile = m_model.StartFile();
        accept();
        return;
    case DialogResult::StayOnPassword:
        m_edPassword->setFocus();
        return;
    case DialogResult::Stay:
        return;
    }
}

// ---- Connection to the application --------------------------------------------------------

void InstallPackageDialogs(CqVanduApp& app) {
    app.m_createPackageDialog = [](const std::vector<std::string>& members,
                                   const std::string& output) {
        CqVanduPackageDlg dialog(nullptr);
        dialog.m_astrMembers = members;
        dialog.m_strOutput = output;
        dialog.DoModal();
    };
    if (CqVanduDocManager* mgr = CqVanduApp::GetDocManager())
        mgr->m_openPackageDialog = [](const std::string& path) {
            CqVanduPackageOpenDlg dialog;
            dialog.m_sPackage = path;
            if (dialog.DoModal() != IDOK || dialog.m_strStartFile.empty()) return;
            if (CqVanduApp* a = theApp()) {
                a->m_strPackageStartFile = dialog.m_strStartFile;
                a->KickIdle();
            }
        };
}

// The Data Links dialog's widgets over its model, and the prompt handler that runs it.
#include "platform/dbprov/data_links_dialog.h"

#include "platform/desktop/desktop_entry.h"
#include "platform/fw/file_dialog.h"

#include "platform/fw/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dbprov {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}
std::string text(const QComboBox* c) {
    return c->currentText().toStdString();
}

QComboBox* comboOf(const std::vector<std::string>& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    for (const std::string& item : items)
        box->addItem(qs(item));
    return box;
}

int pageIndex(DataLinksModel::Page page) {
    return static_cast<int>(page);
}

} // namespace

DataLinksDialog::DataLinksDialog(DataLinksModel* model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Data Link Properties"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(makeProviderTab(), QStringLiteral("Provider"));
    m_tabs->addTab(makeConnectionTab(), QStringLiteral("Connection"));
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DataLinksDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 480);
    refresh();
    // Editing a source in place: its provider stays, so the Provider page is not offered.
    if (m_model->providerFixed()) m_tabs->setTabVisible(0, false);
    m_tabs->setCurrentIndex(m_model->provider() >= 0 ? 1 : 0);
}

QWidget* DataLinksDialog::makeProviderTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Select the data you want to connect to:"), page));
    m_providers = new QListWidget(page);
    for (const auto& p : m_model->providers()) {
        auto* item = new QListWidgetItem(
            QIcon::fromTheme(QStringLiteral("network-server-database")), qs(p.name), m_providers);
        item->setToolTip(qs(p.progId));
    }
    connect(m_providers, &QListWidget::currentRowChanged, this, [this] { onProviderChosen(); });
    connect(m_providers, &QListWidget::itemDoubleClicked, this, [this] { showConnectionPage(); });
    layout->addWidget(m_providers);
    auto* next = new QPushButton(QStringLiteral("&Next >>"), page);
    connect(next, &QPushButton::clicked, this, [this] { showConnectionPage(); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(next);
    layout->addLayout(row);
    return page;
}

QWidget* DataLinksDialog::makeConnectionTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_pages = new QStackedWidget(page);

    // SQLite: the database file.
    auto* sqlite = new QWidget;
    auto* sqliteForm = new QFormLayout(sqlite);
    m_file = new QLineEdit(sqlite);
    auto* browse = new QToolButton(sqlite);
    browse->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Choose the database file"));
    connect(browse, &QToolButton::clicked, this, [this] {
        // The program's data-file dialog: it starts at the file named, else where data files
        // were last chosen, else in the documents folder.
        const std::string named = text(m_file);
        CFileDialog dialog(true, nullptr, named.empty() ? nullptr : named.c_str(), OFN_HIDEREADONLY,
                           "SQLite Databases (*.db;*.sqlite;*.sqlite3)|*.db;*.sqlite;*.sqlite3|"
                           "All Files (*.*)|*.*||",
                           this);
        dialog.m_strRememberAs = "Open Data";
        dialog.m_ofn.lpstrTitle = "Database File";
        if (dialog.DoModal() == IDOK) m_file->setText(qs(dialog.GetPathName()));
    });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    // A label beside a layout gets no buddy from the form, and without one its "&" shows.
    auto* fileLabel = new QLabel(QStringLiteral("&Database file:"), sqlite);
    fileLabel->setBuddy(m_file);
    sqliteForm->addRow(fileLabel, fileRow);
    m_readOnly = new QCheckBox(QStringLiteral("Open for &reading only"), sqlite);
    sqliteForm->addRow(m_readOnly);
    m_pages->addWidget(sqlite);

    // ODBC: a data source name, or a driver with its server.
    auto* odbc = new QWidget;
    auto* odbcForm = new QFormLayout(odbc);
    m_useDsn = new QRadioButton(QStringLiteral("Use data &source name:"), odbc);
    m_dsn = comboOf(m_model->odbcSources(), odbc);
    odbcForm->addRow(m_useDsn, m_dsn);
    m_useDriver = new QRadioButton(QStringLiteral("Use dri&ver:"), odbc);
    m_driver = comboOf(m_model->odbcDrivers(), odbc);
    odbcForm->addRow(m_useDriver, m_driver);
    m_server = new QLineEdit(odbc);
    odbcForm->addRow(QStringLiteral("S&erver:"), m_server);
    m_database = new QLineEdit(odbc);
    odbcForm->addRow(QStringLiteral("D&atabase:"), m_database);
    m_attributes = new QLineEdit(odbc);
    m_attributes->setPlaceholderText(QStringLiteral("Port=5432;SSLmode=prefer"));
    odbcForm->addRow(QStringLiteral("Other attri&butes:"), m_attributes);
    connect(m_useDsn, &QRadioButton::toggled, this, [this] { updateOdbcMode(); });
    m_pages->addWidget(odbc);

    // XML: each file is a table of its own.
    auto* xml = new QLabel(QStringLiteral("Each XML file is opened as a read-only table of its "
                                          "own; nothing more is needed to connect."));
    xml->setWordWrap(true);
    xml->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pages->addWidget(xml);

    // Any other provider: its data source.
    auto* generic = new QWidget;
    auto* genericForm = new QFormLayout(generic);
    m_dataSource = new QLineEdit(generic);
    genericForm->addRow(QStringLiteral("&Data source:"), m_dataSource);
    m_pages->addWidget(generic);
    layout->addWidget(m_pages);

    auto* login = new QFormLayout;
    m_user = new QLineEdit(page);
    login->addRow(QStringLiteral("&User name:"), m_user);
    m_password = new QLineEdit(page);
    m_password->setEchoMode(QLineEdit::Password);
    login->addRow(QStringLiteral("&Password:"), m_password);
    m_persist = new QCheckBox(QStringLiteral("Allow &saving password"), page);
    login->addRow(m_persist);
    layout->addLayout(login);
    m_test = new QPushButton(QIcon::fromTheme(QStringLiteral("network-connect")),
                             QStringLiteral("&Test Connection"), page);
    connect(m_test, &QPushButton::clicked, this, [this] { testConnection(); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_test);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

void DataLinksDialog::refresh() {
    const DataLinksModel& m = *m_model;
    m_providers->setCurrentRow(m.provider());
    m_pages->setCurrentIndex(pageIndex(m.page()));
    m_file->setText(qs(m.file));
    m_readOnly->setChecked(m.readOnly);
    (m.useDsn ? m_useDsn : m_useDriver)->setChecked(true);
    m_dsn->setCurrentText(qs(m.dsn));
    m_driver->setCurrentText(qs(m.driver));
    m_server->setText(qs(m.server));
    m_database->setText(qs(m.database));
    m_attributes->setText(qs(m.attributes));
    m_dataSource->setText(qs(m.dataSource));
    m_user->setText(qs(m.user));
    m_password->setText(qs(m.password));
    m_persist->setChecked(m.persistPassword);
    m_tabs->setTabEnabled(1, m.provider() >= 0);
    updateOdbcMode();
}

void DataLinksDialog::updateOdbcMode() {
    const bool dsn = m_useDsn->isChecked();
    m_dsn->setEnabled(dsn);
    m_driver->setEnabled(!dsn);
    m_server->setEnabled(!dsn);
}

void DataLinksDialog::onProviderChosen() {
    m_model->setProvider(m_providers->currentRow());
    m_pages->setCurrentIndex(pageIndex(m_model->page()));
    m_tabs->setTabEnabled(1, m_model->provider() >= 0);
}

void DataLinksDialog::showConnectionPage() {
    if (m_model->provider() >= 0) m_tabs->setCurrentIndex(1);
}

void DataLinksDialog::collect() {
    DataLinksModel& m = *m_model;
    m.file = text(m_file);
    m.readOnly = m_readOnly->isChecked();
    m.useDsn = m_useDsn->isChecked();
    m.dsn = text(m_dsn);
    m.driver = text(m_driver);
    m.server = text(m_server);
    m.database = text(m_database);
    m.attributes = text(m_attributes);
    m.dataSource = text(m_dataSource);
    m.user = text(m_user);
    m.password = text(m_password);
    m.persistPassword = m_persist->isChecked();
}

std::string DataLinksDialog::testConnection() {
    collect();
    std::string message;
    const bool ok = m_model->testConnection(&message);
    AfxMessageBox(message, ok ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
    return message;
}

void DataLinksDialog::accept() {
    collect();
    const std::string missing = m_model->missing();
    if (!missing.empty()) {
        AfxMessageBox(missing, MB_ICONEXCLAMATION);
        return;
    }
    QDialog::accept();
}

// ---- The prompt handler -------------------------------------------------------------------

HRESULT DataLinksPromptHandler::promptDataSource(IUnknown* existing, DBPROMPTOPTIONS options,
                                                 QWidget* parent, com::ComPtr<IUnknown>* created) {
    DataLinksModel model;
    if (existing &&
        !model.load(existing, (options & DBPROMPTOPTIONS_DISABLE_PROVIDER_SELECTION) != 0))
        return E_NOINTERFACE;
    DataLinksDialog dialog(&model, parent);
    if (dialog.exec() != QDialog::Accepted) return DB_E_CANCELED;
    if (existing) return model.apply(existing);
    return model.create(created);
}

HRESULT DataLinksPromptHandler::completeProperties(IUnknown* dataSource,
                                                   const std::vector<DBPROPID>&, QWidget* parent) {
    DataLinksModel model;
    if (!model.load(dataSource, true)) return E_NOINTERFACE;
    DataLinksDialog dialog(&model, parent);
    if (dialog.exec() != QDialog::Accepted) return DB_E_CANCELED;
    return model.apply(dataSource);
}

HRESULT DataLinksPromptHandler::promptFileName(QWidget* parent, DBPROMPTOPTIONS options,
                                               const std::string& initialDir,
                                               const std::string& initialFile,
                                               std::string* selected) {
    // Without a folder of its own the prompt starts in the documents folder, not the program's
    // current one.
    const std::string folder = initialDir.empty() ? desktop::DocumentsFolder() : initialDir;
    const QString start = initialFile.empty() ? qs(folder) : qs(folder + "/" + initialFile);
    const QString filter = QStringLiteral("Data Link Files (*.udl);;All Files (*)");
    const QString chosen =
        (options & DBPROMPTOPTIONS_BROWSEONLY)
            ? QFileDialog::getOpenFileName(parent, QStringLiteral("Open Data Link"), start, filter)
            : QFileDialog::getSaveFileName(parent, QStringLiteral("Save Data Link"), start, filter);
    if (chosen.isEmpty()) return DB_E_CANCELED;
    *selected = chosen.toStdString();
    return S_OK;
}

void installDataLinksDialog() {
    static DataLinksPromptHandler handler;
    setPromptHandler(&handler);
}

} // namespace dbprov

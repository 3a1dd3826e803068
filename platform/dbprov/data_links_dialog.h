// The Data Links dialog of the service components: a Provider page listing the registered
// providers and a Connection page whose fields follow the provider (a SQLite file; an ODBC data
// source name, or a driver with server, database and further attributes; a plain data source),
// with user, password, whether the password may be kept, and Test Connection. It edits a
// DataLinksModel. The prompt handler built on it answers the layer's prompts (new and edited
// data sources, completing a provider's properties, data link file names); the application
// installs it at start-up.
#pragma once

#include "platform/dbprov/data_links_model.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/export.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace dbprov {

class KV_EXPORT DataLinksDialog : public QDialog {
    Q_OBJECT
public:
    // The model is not owned and must outlive the dialog; its fields fill the controls.
    DataLinksDialog(DataLinksModel* model, QWidget* parent = nullptr);

    // Copies the controls into the model.
    void collect();
    // Shows the Connection page (after a provider was chosen).
    void showConnectionPage();
    // Runs Test Connection and shows its outcome; the outcome's text is returned for tests.
    std::string testConnection();

    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* providerList() const { return m_providers; }
    QStackedWidget* pages() const { return m_pages; }
    QLineEdit* fileEdit() const { return m_file; }
    QComboBox* dsnBox() const { return m_dsn; }
    QComboBox* driverBox() const { return m_driver; }
    QRadioButton* useDriverButton() const { return m_useDriver; }
    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* databaseEdit() const { return m_database; }
    QLineEdit* attributesEdit() const { return m_attributes; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QCheckBox* persistBox() const { return m_persist; }

    void accept() override;

private:
    QWidget* makeProviderTab();
    QWidget* makeConnectionTab();
    void refresh();
    void onProviderChosen();
    void updateOdbcMode();

    DataLinksModel* m_model;
    QTabWidget* m_tabs;
    QListWidget* m_providers;
    QStackedWidget* m_pages;
    QLineEdit* m_file;
    QCheckBox* m_readOnly;
    QRadioButton* m_useDsn;
    QRadioButton* m_useDriver;
    QComboBox* m_dsn;
    QComboBox* m_driver;
    QLineEdit* m_server;
    QLineEdit* m_database;
    QLineEdit* m_attributes;
    QLineEdit* m_dataSource;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_persist;
    QPushButton* m_test;
};

// The prompt handler of the GUI: the Data Links dialog and the file dialogs.
class KV_EXPORT DataLinksPromptHandler : public PromptHandler {
public:
    HRESULT promptDataSource(IUnknown* existing, DBPROMPTOPTIONS options, QWidget* parent,
                             com::ComPtr<IUnknown>* created) override;
    HRESULT completeProperties(IUnknown* dataSource, const std::vector<DBPROPID>& missing,
                               QWidget* parent) override;
    HRESULT promptFileName(QWidget* parent, DBPROMPTOPTIONS options, const std::string& initialDir,
                           const std::string& initialFile, std::string* selected) override;
};

// Makes the Data Links dialog answer the layer's prompts (one handler for the process).
KV_EXPORT void installDataLinksDialog();

} // namespace dbprov

// The package dialogs' windows: "Create Package" (CqVanduPackageDlg) and "Open Package"
// (CqVanduPackageOpenDlg). They show the models of package/dialogs and forward the user's input;
// the models decide. InstallPackageDialogs connects them to the Create Package command and the
// document manager's package path. UI thread only.
#pragma once

#include "package/dialogs/package_dialogs.h"

#include <QDialog>
#include <string>
#include <vector>

class CqVanduApp;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CqVanduPackageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduPackageDlg(QWidget* parent);

    // Filled by the caller before DoModal.
    std::vector<std::string> m_astrMembers;
    std::string m_strOutput;

    // Builds the controls from the members and output, then runs the dialog; IDOK when the
    // package was written.
    int DoModal();
    // Sets the dialog up without running it (DoModal does this first; screenshots use it alone).
    void OnInitDialog();
    kv::package::CreatePackageModel& Model() { return m_model; }

private:
    void UpdateControls();
    void OnAdd();
    void OnBrowse();
    void OnOk();

    kv::package::CreatePackageModel m_model;
    QListWidget* m_lbContents;
    QLineEdit* m_edStartup;
    QCheckBox* m_chkPassword;
    QLineEdit* m_edPassword;
    QLineEdit* m_edOutput;
    QPushButton* m_btnRemove;
    QPushButton* m_btnStartup;
    QPushButton* m_btnOk;
};

class CqVanduPackageOpenDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduPackageOpenDlg(QWidget* parent = nullptr);

    std::string m_sPackage; // set by the caller
    // After OK: the file to open next, empty for none.
    std::string m_strStartFile;

    // Reads the package and runs the dialog; IDCANCEL at once when the header is unreadable or
    // its checksum fails.
    int DoModal();
    bool OnInitDialog();
    kv::package::OpenPackageModel& Model() { return m_model; }

private:
    void UpdateControls();
    void OnBrowse();
    void OnOk();

    kv::package::OpenPackageModel m_model;
    QListWidget* m_lbContents;
    QCheckBox* m_chkOpen;
    QLineEdit* m_edStartup;
    QGroupBox* m_grpPassword;
    QCheckBox* m_chkPassword;
    QLineEdit* m_edPassword;
    QLineEdit* m_edOutput;
    QPushButton* m_btnOk;
};

// Shows the Create Package dialog for the Create Package command and the Open Package dialog for
// package files the document manager opens; the start-up member goes to the idle open.
void InstallPackageDialogs(CqVanduApp& app);

// CqVanduConnectStrDlg: the "Connection String" dialog, where a connection string is edited,
// reset to a data source's own string, or tried out. The engine's DlgConnectString runs it
// modally; tests drive it directly.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

class KV_EXPORT CqVanduConnectStrDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog, kept as object names of its widgets.
    enum : int { kIdText = 1548, kIdReset = 501, kIdTest = 1550 };

    // pDs (not owned, may be null) is the source whose string Reset restores.
    CqVanduConnectStrDlg(QWidget* parent, IUnknown* pDs, bool readOnly);

    std::string m_sConnect;
    bool m_bReadOnly;
    IUnknown* m_pDs;

    // Puts m_sConnect into the controls and sets their states; exec and show call it.
    void OnInitDialog();
    void OnReset();
    void OnTest();
    void OnOK();

    QPlainTextEdit* textControl() const { return m_text; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Moves the text between the control and m_sConnect (toMember: from the control).
    void DoDataExchange(bool toMember);

    QPlainTextEdit* m_text;
    QPushButton* m_reset;
    QPushButton* m_test;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_initialized = false;
};

// CqVanduScriptEditDlg: the modal "Script Edit" dialog in which the user edits a piece of script
// in the program's script edit control: a cell's expression (only the text), or one procedure
// whose first and last lines are shown around the body but cannot be edited, with its
// breakpoint marks carried into the editor and back and an optional "Set as Column Default."
// box. The editor is made by its class name and driven through its commands only. The grid's
// formula and macro commands open it; UI thread only.
#pragma once

#include "script/command/CqVanduScriptEditCtrlEx.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class CJxEditWidget;

inline constexpr unsigned IDD_QV_SCRIPT_EDIT = 506;
inline constexpr unsigned IDC_QV_SCRIPT_EDIT_FRAME = 1566;
inline constexpr unsigned IDC_QV_SET_DEFAULT = 1581;
inline constexpr unsigned IDC_QV_SCRIPT_EDITOR = 100;

class CqVanduScriptEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduScriptEditDlg(QWidget* parent = nullptr);
    ~CqVanduScriptEditDlg() override;

    // Sets the dialog up (once) and runs it: QDialog::Accepted after OK.
    int DoModal();
    // The editor placed and filled from the fields; false when it could not be made.
    bool OnInitDialog();
    // Takes the text without its fixed parts and closes, unless the text is shorter than them.
    void OnOK();

    // The editor while the dialog lives (null when its class could not be made).
    CJxEditCtrlEx* EditCtrl() const { return m_pEditCtrl; }
    QCheckBox* SetDefaultBox() const { return m_pSetDefault; }
    QLabel* SetDefaultNote() const { return m_pSetDefaultNote; }
    // The line under the editor saying that the procedure's first and last lines are fixed.
    QLabel* FixedLinesNote() const { return m_pFixedLinesNote; }

    std::string m_strScript; // in: the text; out after OK: the edited text without fixed parts
    std::string m_strPrefix; // fixed first line; empty for none
    std::string m_strSuffix; // fixed last line; empty for none
    bool m_bProcedure = false;
    CqVanduMarkList* m_pMarks = nullptr; // in with m_bProcedure; out on OK whenever set
    bool m_bShowSetDefault = false;
    int m_nSetDefault = 0;
    // What OK does with the box clear and with it checked, shown under the box as it is now;
    // both empty: no such line.
    std::string m_strSetDefaultOffNote;
    std::string m_strSetDefaultOnNote;

protected:
    // Esc in the editor closes the dialog as Cancel does, unless it closes a list or tip first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DoDataExchange(bool save);
    void SendToEditor(unsigned command);
    void ShowSetDefaultNote();
    QRect DialogUnits(int x, int y, int width, int height) const;

    std::unique_ptr<CJxEditCtrlEx> m_pOwnedCtrl; // until its window takes it
    CJxEditCtrlEx* m_pEditCtrl = nullptr;
    CJxEditWidget* m_pEditWidget = nullptr;
    QWidget* m_pEditorView = nullptr; // the editor's text window, whose keys the dialog watches
    QCheckBox* m_pSetDefault = nullptr;
    QLabel* m_pSetDefaultNote = nullptr;
    QLabel* m_pFixedLinesNote = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bInitialized = false;
};

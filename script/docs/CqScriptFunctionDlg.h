// CqScriptFunctionDlg: the "Functions" dialog of a Basic script, in which the user adds and
// deletes the script's formula functions by name and may pick one to edit. The Basic script
// view's Functions command fills it with the current names and applies what it returns
// (CqVanduScriptEditorView::ApplyFunctions). UI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

inline constexpr unsigned IDD_QV_SCRIPT_FUNCTIONS = 385;
inline constexpr unsigned IDC_QV_FUNCTION_NAME = 1548;
inline constexpr unsigned IDC_QV_FUNCTION_LIST = 1087;
inline constexpr unsigned IDC_QV_FUNCTION_ADD = 1090;
inline constexpr unsigned IDC_QV_FUNCTION_DELETE = 1089;
inline constexpr unsigned IDC_QV_FUNCTION_EDIT = 100;

class CqScriptFunctionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqScriptFunctionDlg(QWidget* parent = nullptr);
    ~CqScriptFunctionDlg() override;

    // Fills the list from m_functions and runs the dialog (or the hook while one is set).
    int DoModal();
    // The list refilled from m_functions, the entry equal to the name selected.
    void FillList();

    // The user's actions, as the buttons and the list run them.
    void SetName(const std::string& name);
    void OnAdd();
    void OnDelete();
    void OnEdit();

    bool CanAdd() const;
    bool CanEditOrDelete() const;
    QListWidget* List() const { return m_pList; }
    QLineEdit* NameEdit() const { return m_pName; }

    // Answers in place of the user while set (tests); returns the hook it replaces.
    using RunHook = std::function<int(CqScriptFunctionDlg&)>;
    static RunHook SetRunHook(RunHook hook);

    std::vector<std::string> m_functions;
    std::string m_strName;
    std::string m_strSelected;

private:
    bool Exists() const;
    void UpdateButtons();

    QLineEdit* m_pName = nullptr;
    QListWidget* m_pList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pEdit = nullptr;
    bool m_bFilling = false;
};

// The Macros dialog and the New Macro dialog. The Macros dialog shows a MacrosDialogModel: the
// file, the function box, the sorted macro list and the buttons Add, Add Global, Delete, Run,
// Edit, OK and Cancel, whose states it takes from the model after every change. The New Macro
// dialog asks for a name and keeps OK disabled while the name is not valid. Shown by the macro
// commands. UI thread only.
#pragma once

#include "script/macros/macro_dialog_models.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Control ids of the Macros dialog, kept as the widgets' object names.
inline constexpr unsigned IDD_SCRIPT_MACROS = 389;
inline constexpr unsigned IDD_SCRIPT_NEW_MACRO = 393;

class CqScriptMacrosDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqScriptMacrosDlg(MacrosDialogModel& model, QWidget* parent = nullptr);
    ~CqScriptMacrosDlg() override;

    int DoModal() { return exec(); }

    QComboBox* FunctionBox() const { return m_pFunction; }
    QListWidget* MacroList() const { return m_pList; }
    QPushButton* Button(unsigned id) const;

private:
    void Fill();
    void ShowItems();
    void UpdateButtons();
    void OnFunctionChosen(int index);
    void OnListSelection();
    void OnButton(unsigned id);
    void OnDoubleClick(QListWidgetItem* item);

    MacrosDialogModel& m_model;
    QLineEdit* m_pFile = nullptr;
    QComboBox* m_pFunction = nullptr;
    QListWidget* m_pList = nullptr;
    bool m_bShowing = false;
};

class CqScriptNewMacroDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqScriptNewMacroDlg(QWidget* parent = nullptr);
    ~CqScriptNewMacroDlg() override;

    int DoModal() { return exec(); }
    void accept() override;

    QLineEdit* NameEdit() const { return m_pName; }
    QPushButton* OkButton() const { return m_pOk; }

    std::string m_strName = "Macro";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateOk();

    QLineEdit* m_pName = nullptr;
    QPushButton* m_pOk = nullptr;
};

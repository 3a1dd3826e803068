// CqVanduColumnPropertiesDlg: the "Column Properties" dialog in which a user edits a column
// list (a grid's columns, or the column definitions of a table the data agent creates or
// alters), and its "Advanced Column Data Properties" page. The logic is
// CqVanduColumnPropertiesModel; the windows show it and forward input. Controls carry their
// control ids as object names. Callers fill model().m_rblColumns (and m_rbGrid, m_sTableName,
// m_nInitialColumn), run exec() and read model().m_rblColumns after Accepted.
#pragma once

#include "core/columns/CqVanduGridColumnListCtrl.h"
#include "core/columns/column_list_model.h"
#include "core/columns/column_properties_model.h"
#include "platform/export.h"

#include <QDialog>

#include <map>

class CqVanduAgent;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

class KV_EXPORT CqVanduColumnPropertiesAdvancedDlg : public QDialog {
    Q_OBJECT
public:
    // The page edits the owner's advanced texts (model().m_adv) of the current column.
    CqVanduColumnPropertiesAdvancedDlg(CqVanduColumnPropertiesModel& owner, QWidget* parent);

    void OnInitDialog();
    void OnBnClickedButtonReset(bool shift);
    void OnBnClickedButtonNone(bool shift);
    void OnBnClickedCheck();
    void OnBnClickedButtonFlags();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Pull();
    void Push();
    void enable();

    CqVanduColumnPropertiesModel& m_owner;
    std::map<int, QLineEdit*> m_edits;
    QCheckBox* m_parent;
    QCheckBox* m_default;
};

class KV_EXPORT CqVanduColumnPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    CqVanduColumnPropertiesDlg(QWidget* parent, CqVanduAgent* agent, bool bRequireColumn,
                               bool bReadOnly, bool bDataOnly, const QRbl* prblTypes);
    ~CqVanduColumnPropertiesDlg() override;

    CqVanduColumnPropertiesModel& model() { return m_model; }
    CqVanduGridColumnListCtrl* listControl() const { return m_list; }
    QToolBar* toolBar() const { return m_toolBar; }
    CqVanduColumnPropertiesAdvancedDlg& advancedPage() { return *m_advanced; }
    CqVanduAgent* m_pAgent;

    // Window setup and Initialize; exec and show call it once.
    void OnInitDialog();
    // A command of the tool bar (data-only refuses new text and formula columns).
    bool OnCommand(int id);
    void OnBnClickedButtonNext();
    void OnBnClickedButtonPrevious();
    void OnBnClickedButtonDatatype();
    void OnBnClickedButtonAdvanced();
    void OnBnClickedButtonColor(bool text);
    void OnCbnSelchangeComboTypename(int index);
    void OnOK();
    // Turns the one-line provider type field into a drop-down list.
    void zomgDrop(QComboBox* combo);

    // Members to controls, and the enabling rules; after every change of the model.
    void Push();
    // Controls to members.
    void Pull();

    // Ending the dialog forgets the initial column, as closing its window does.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QLineEdit* Edit(int id, int x, int y, int w, int h, QWidget* parent);

    CqVanduColumnPropertiesModel m_model;
    CqVanduColumnListModel m_listModel;
    CqVanduGridColumnListCtrl* m_list = nullptr;
    QToolBar* m_toolBar = nullptr;
    CqVanduColumnPropertiesAdvancedDlg* m_advanced = nullptr;
    std::map<int, QWidget*> m_controls;
    QComboBox* m_formulaType = nullptr;
    QPlainTextEdit* m_formula = nullptr;
    QComboBox* m_typeName = nullptr;
    QCheckBox* m_hidden = nullptr;
    QLabel* m_sample = nullptr;
    QLabel* m_writeNote = nullptr; // whether Write Data writes the selected column to the table
    QLineEdit* m_number = nullptr;
    bool m_initialized = false;
    bool m_pushing = false;
};

// The "Choose Columns" dialog: a subset of a column list by label, and a grid name.
class CqVanduColumnPickModel;
class QListWidget;

class KV_EXPORT CqVanduColumnPickDlg : public QDialog {
    Q_OBJECT
public:
    CqVanduColumnPickDlg(const QRbl& columns, QWidget* parent);
    ~CqVanduColumnPickDlg() override;

    // After Accepted: m_asColumns (the chosen labels), m_sGrid and m_rblColumns of the model.
    CqVanduColumnPickModel& model() { return *m_model; }
    void OnInitDialog();
    void OnOK();
    QListWidget* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enable();

    std::unique_ptr<CqVanduColumnPickModel> m_model;
    QListWidget* m_list;
    QLineEdit* m_grid;
    QPushButton* m_ok;
    bool m_initialized = false;
};

// The windows of the table operation dialogs (Sort, Group, Filter, Join) over their models in
// grid/table_op_options.h (Copy uses the column pick dialog of core/columns). Controls are named
// by their ids so tests find them. Shown modally by the table commands of the grid document.
#pragma once

#include "core/values/QRbl.h"
#include "grid/table_op_options.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CqVanduSortDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduSortDlg(CqVanduSortDlgModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    CqVanduSortDlgModel& m_model;
    QCheckBox *m_case, *m_reverse, *m_blanks, *m_row, *m_column;
};

class CqVanduCollateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduCollateDlg(CqVanduCollateDlgModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    void Show();
    CqVanduCollateDlgModel& m_model;
    QLineEdit* m_text = nullptr;
    QCheckBox *m_clear, *m_delete, *m_cut, *m_case, *m_entire = nullptr, *m_row, *m_column;
    QDialogButtonBox* m_buttons;
};

class CqVanduJoinDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduJoinDlg(CqVanduJoinDlgModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    void Read();
    void Show();
    CqVanduJoinDlgModel& m_model;
    QComboBox *m_from, *m_key;
    QRadioButton *m_append, *m_relation, *m_overlay;
    QCheckBox *m_case, *m_update, *m_outer, *m_add, *m_row, *m_column, *m_blanks;
    QPlainTextEdit* m_summary;
    QDialogButtonBox* m_buttons;
    bool m_bShowing = false;
};

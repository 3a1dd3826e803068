// The Formula dialog (CqVanduFormulaTypeDlg, "Formula"): chooses the kind of formula the
// selected cells get: Global, Column or Cell function, Expression, the column's default or
// none. CqVanduFormulaTypeModel holds what the dialog decides (the first choice, the Column
// Default label, when Edit is enabled) so tests drive it without a window; the grid's Type...
// command shows it through AskFormulaType. UI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QAbstractButton;
class QPushButton;
class QRadioButton;

// The dialog's answers: closed with Cancel, OK or Edit.
enum : int {
    kFormulaDlgCancel = 0,
    kFormulaDlgOk = 1,
    kFormulaDlgEdit = 100,
};

// The chosen kind: -1 the column default, 0 none, 1 Global, 2 Column, 3 Cell, 4 Expression.
inline constexpr int kFormulaChoiceColumnDefault = -1;

struct CqVanduFormulaTypeModel {
    int choice = 0;
    int columnFormulaType = 0; // the column's Formula type (77)

    // The first choice for a cell: the column default for an empty cell, the cell's kind for
    // a formula value, none otherwise.
    static int InitialChoice(bool cellEmpty, bool cellHasFormula, int cellKind);
    // "&Column Default" with the name of the column's formula type, e.g. " (Column)".
    std::string ColumnDefaultLabel() const;
    // Edit needs a formula: not for None, nor for the column default of a column without one.
    bool EditEnabled() const;
};

class CqVanduFormulaTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduFormulaTypeDlg(const CqVanduFormulaTypeModel& model, QWidget* parent = nullptr);
    ~CqVanduFormulaTypeDlg() override;

    // OK gives kFormulaDlgOk, Edit kFormulaDlgEdit, Cancel kFormulaDlgCancel.
    int DoModal() { return exec(); }
    const CqVanduFormulaTypeModel& Model() const { return m_model; }
    QRadioButton* ChoiceButton(int choice) const;
    QPushButton* EditButton() const { return m_pEdit; }

private:
    void OnChoiceClicked();
    void CloseWith(int answer);
    int CheckedChoice() const;

    CqVanduFormulaTypeModel m_model;
    QRadioButton* m_apChoice[6] = {}; // by choice + 1
    QPushButton* m_pEdit;
};

// Shows the dialog (or the installed answer); the answer, with model's choice updated.
using FormulaTypeAsk = std::function<int(CqVanduFormulaTypeModel& model, QWidget* parent)>;
int AskFormulaType(CqVanduFormulaTypeModel& model, QWidget* parent);
FormulaTypeAsk SetFormulaTypeAsk(FormulaTypeAsk ask);

// CqVanduGotoDlg ("Go To"): asks for a 1-based column and row. The grid document's go-to
// command fills it with the current cell and moves there after OK (Shift or Ctrl held extend or
// add to the selection). UI thread only.
#pragma once

#include <QDialog>

class QLineEdit;

class CqVanduGotoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduGotoDlg(QWidget* parent = nullptr);
    ~CqVanduGotoDlg() override;

    int DoModal() { return exec(); }
    void accept() override;
    QLineEdit* ColumnEdit() const { return m_pColumn; }
    QLineEdit* RowEdit() const { return m_pRow; }

    unsigned m_nRow = 1;
    unsigned m_nColumn = 1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pColumn;
    QLineEdit* m_pRow;
    QWidget* m_pOwner;
};

// CqVanduMemoEditDlg ("Memo Edit"): edits one long cell value as text, or binary data in the
// binary-safe text form, and saves it to or loads it from a file. The grid document's memo
// command fills it and reads the text back after OK. The file name last saved and whether the
// last closed memo was binary are remembered until the program ends. UI thread only.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

class CqVanduMemoEditDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_MEMO_TEXT = 1114, IDC_MEMO_SAVE = 3, IDC_MEMO_LOAD = 4 };

    explicit CqVanduMemoEditDlg(QWidget* parent = nullptr);
    ~CqVanduMemoEditDlg() override;

    int DoModal() { return exec(); }
    void accept() override;

    // Save and Load (buttons 3 and 4); public so tests drive them without their buttons.
    void OnSave();
    void OnLoad();
    QPlainTextEdit* Editor() const { return m_pEdit; }

    bool m_bBinary = false;
    std::string m_sText;
    std::string m_sTitle;

    // The remembered values (tests reset them).
    static std::string s_lastFileName;
    static bool s_lastBinary;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string EditedText() const;

    QPlainTextEdit* m_pEdit;
    QWidget* m_pOwner;
    QString m_sShown; // m_sText as the editor shows it (bytes that are not UTF-8 as Windows-1252)
};

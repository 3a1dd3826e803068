// The OLE DB agent's dialogs: the table chooser (when a data file holds several tables), the SQL
// text editor, the update options of a write-back, and the Data Link dialog through which the
// user edits a grid's link (source, table or query, the indexes the grid's columns hold, the
// update key). The data path runs them modally; tests drive their controls directly. Each
// control carries its number as object name ("c1176").
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// "Choose Table": the offered texts, then "<None>" when offered; m_nChosen is the chosen index,
// -1 for "<None>".
class CqVanduChooseTableDlg : public QDialog {
    Q_OBJECT
public:
    CqVanduChooseTableDlg(QWidget* parent, bool offerNone);

    std::vector<std::string> m_asTables;
    int m_nChosen = -1;
    bool m_bOfferNone;

    void OnInitDialog();
    // False (the dialog stays) with nothing selected.
    bool OnOK();
    int exec() override;
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

// "Sql": one multi-line edit of the SQL text.
class CqVanduSqlDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduSqlDlg(QWidget* parent);

    std::string m_sSql;

    void OnInitDialog();
    void OnOK();
    int exec() override;
    QPlainTextEdit* text() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};

// "Update - Advanced": the six option boxes of the update flags (code 94) and the synch column
// (code 100) of link element 0.
class CqVanduOleDbAdvancedDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduOleDbAdvancedDlg(QWidget* parent);

    // The box controls in table order and the flag each stands for.
    static constexpr int kBoxCount = 7;
    static const int kBoxIds[kBoxCount];
    static const unsigned kBoxFlags[kBoxCount];

    QRb m_rbLink; // in/out
    bool m_bModified = false;

    void OnInitDialog();
    void UpdateEnabling();
    void OnOK();
    int exec() override;
    QCheckBox* box(int id) const;
    QLineEdit* synch() const { return m_synch; }

private:
    QCheckBox* m_boxes[kBoxCount];
    QLineEdit* m_synch;
};

// "Data Link - OleDb": edits copies of the link's two property lists and of the column list.
class CqVanduOleDbLinkDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduOleDbLinkDlg(QWidget* parent);
    ~CqVanduOleDbLinkDlg() override;

    QRb m_rbLink;      // element 0, without code 296 on entry
    QRb m_rbTable;     // element 1
    QRbl m_rblColumns; // the grid's columns; the index editor works on them
    bool m_bModified = false;
    bool m_bInitFailed = false;

    // The SQL and advanced dialogs run through these (tests answer them); true on OK.
    std::function<bool(std::string* sql)> m_promptSql;
    std::function<bool(QRb* link)> m_promptAdvanced;

    void OnInitDialog();
    void OnInitialized();
    void OnChange();
    void OnProperties();
    void OnTest();
    void OnConnectEdited();
    void OnTableChosen(int index);
    void OnSqlButton();
    void OnAdvanced();
    void OnKeyValueOpened();
    void OnIndexChosen();
    void OnIndexRowChosen();
    void OnAddColumn();
    void OnRemoveColumn();
    void OnDescending();
    void OnCreateIndex();
    void OnDeleteIndex();
    void UpdateControls();
    // False (the dialog stays) when the index entries are invalid.
    bool OnOK();
    void OnCancel();
    int exec() override;

    // A control by its number.
    QWidget* control(int id) const;

private:
    bool initialized() const;
    void storeConnect();
    void runInitialized();
    void fillIndexEditor();
    void listIndexColumns(const std::vector<std::pair<std::string, bool>>& columns);
    std::vector<std::pair<std::string, bool>> indexRows() const;
    std::string tableText() const;
    std::string indexName() const;
    bool storedIndex(std::vector<std::pair<std::string, bool>>* columns, bool* primary,
                     bool* unique, std::string* expression) const;
    std::vector<std::string> columnNames() const;
    void markModified();

    QLineEdit* m_connect;
    QPushButton* m_properties;
    QPushButton* m_change;
    QPushButton* m_test;
    QCheckBox* m_initialized;
    QComboBox* m_table;
    QLabel* m_tableLabel;
    QCheckBox* m_sql;
    QPushButton* m_sqlButton;
    QLabel* m_rowsetLabel;
    QLabel* m_readOnly; // shown for a provider that only reads (Access files)
    QComboBox* m_indexName;
    QCheckBox* m_primary;
    QCheckBox* m_unique;
    QCheckBox* m_descending;
    QCheckBox* m_expression;
    QComboBox* m_columns;
    QListWidget* m_indexColumns;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_createIndex;
    QPushButton* m_deleteIndex;
    QLabel* m_indexLabel;
    QComboBox* m_keyKind;
    QComboBox* m_keyValue;
    QPushButton* m_advanced;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_help;
    // The widget that had the focus when the dialog was made (the grid): it gets it back.
    QPointer<QWidget> m_focusBefore;
    QRbl m_sourceColumns; // the columns of the table as the initialised source has them
    bool m_bFilling = false;
};

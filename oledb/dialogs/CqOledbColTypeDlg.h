// The data-type and column-flag pickers: small modal dialogs in which the column properties
// dialogs let the user pick an OLE DB type from the type table ("Data Type") and a set of column
// flags by name ("Data Flags"). The entry lists are plain functions, so tests read them without
// a window.
#pragma once

#include "platform/dbprov/dbtypes.h"
#include "platform/export.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;

// One entry of the type picker: "NAME - description", and the type table row it stands for.
struct CqOledbTypeEntry {
    std::string text;
    int row;
};
KV_EXPORT std::vector<CqOledbTypeEntry> qOleDbTypePickerEntries();
// The entry the picker preselects for a type: the one of its row, else 0 ("<None>").
KV_EXPORT int qOleDbTypePickerEntryOf(DBTYPE type);

// One entry of the flags picker: " NAME" and its single bit, in ascending bit order.
struct CqOledbFlagEntry {
    std::string text;
    DBCOLUMNFLAGS bit;
};
KV_EXPORT std::vector<CqOledbFlagEntry> qOleDbFlagPickerEntries();

class KV_EXPORT CqOledbColTypeDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kIdList = 1238 };
    explicit CqOledbColTypeDlg(QWidget* parent);

    DBTYPE m_eType = 0;
    // Fills the list and preselects m_eType; exec and show call it.
    void OnInitDialog();
    // Takes the current entry and closes with OK; with none the dialog stays open.
    void OnOK();
    QListWidget* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_list;
    bool m_initialized = false;
};

class KV_EXPORT CqOledbColFlagsDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kIdList = 1236 };
    explicit CqOledbColFlagsDlg(QWidget* parent);

    DBCOLUMNFLAGS m_flags = 0;
    void OnInitDialog();
    // The checked flags become m_flags and the dialog closes with OK.
    void OnOK();
    QListWidget* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_list;
    bool m_initialized = false;
};

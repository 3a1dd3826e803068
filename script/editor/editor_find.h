// Find and replace in the editors: the process-wide search settings and recent lists, the
// Find dialog (modal, ends on its buttons) and the Replace dialog (stays open and asks its
// editor through CJxEditCtrl::OnFindMessage). The editor's Find, Replace and Repeat commands
// run them. UI thread only.
#pragma once

#include "script/editor/CJxEditCtrl.h"

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

struct CJxFindReplaceInfo {
    std::string findText;
    std::string replaceText;
    bool matchCase = false;
    bool wholeWord = false;
    bool down = true;
    bool regularExpression = false; // kept and shown; searching does not use it

    static CJxFindReplaceInfo& Shared();
    // Most recent first, no duplicates (compared with case).
    static std::vector<std::string>& RecentFinds();
    static std::vector<std::string>& RecentReplacements();
    static void Remember(std::vector<std::string>& list, const std::string& text);
};

// Button ids of the two dialogs.
inline constexpr unsigned IDC_JX_FIND_NEXT = 28204;
inline constexpr unsigned IDC_JX_MARK_ALL = 28205;
inline constexpr unsigned IDC_JX_REPLACE = 28206;
inline constexpr unsigned IDC_JX_REPLACE_ALL = 28207;
inline constexpr unsigned ID_JX_FIND = 57636;
inline constexpr unsigned ID_JX_REPEAT = 57640;
inline constexpr unsigned ID_JX_REPLACE_CMD = 57641;
inline constexpr unsigned ID_JX_PAGE_SETUP = 57605;

class CJxFindDlg : public QDialog {
public:
    explicit CJxFindDlg(QWidget* parent = nullptr);
    void Load(const CJxFindReplaceInfo& info);
    void Store(CJxFindReplaceInfo& info) const;
    // The button that ended the dialog (0: cancelled).
    unsigned Button() const { return button_; }
    // Reads the controls; an empty text ends the dialog as cancelled.
    void Press(unsigned id);

private:
    QComboBox* text_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWord_;
    QCheckBox* regex_;
    QRadioButton* up_;
    QRadioButton* down_;
    unsigned button_ = 0;
};

class CJxReplaceDlg : public QDialog {
public:
    CJxReplaceDlg(CJxEditCtrl& editor, bool hasSelection, bool selectionMode,
                  QWidget* parent = nullptr);
    void Load(const CJxFindReplaceInfo& info);
    void Store(CJxFindReplaceInfo& info) const;
    bool SelectionMode() const;
    // A button: the texts go to the recent lists and the editor is asked.
    int Press(unsigned id);
    // The button Enter presses now (IDC_* or 2 for Cancel).
    unsigned DefaultButton() const { return default_; }

private:
    void SetButtons(unsigned preferred);

    CJxEditCtrl& editor_;
    bool hasSelection_;
    QComboBox* text_;
    QComboBox* replacement_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWord_;
    QCheckBox* regex_;
    QRadioButton* wholeFile_;
    QRadioButton* selection_;
    QPushButton* findNext_;
    QPushButton* replace_;
    QPushButton* replaceAll_;
    QPushButton* cancel_;
    unsigned default_ = IDC_JX_FIND_NEXT;
};

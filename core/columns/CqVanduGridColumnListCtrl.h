// CqVanduGridColumnListCtrl: the column list of the column properties dialog (control 1515).
// One item per column of the dialog's working list, its text the label and its icon the kind
// (data, formula, text); its commands (new, delete, move, cut, copy, paste, label editing) and
// drag and drop run on CqVanduColumnListModel, and the clipboard and drops carry the column's
// transfer text, so columns travel between lists and to and from other programs as text.
#pragma once

#include "core/columns/column_list_model.h"
#include "platform/export.h"

#include <QListWidget>

#include <functional>

class QAction;

class KV_EXPORT CqVanduGridColumnListCtrl : public QListWidget {
    Q_OBJECT
public:
    // Command ids of the list's commands (menu, accelerators and the dialog's tool bar).
    enum : int {
        kNewTextColumn = 40976,
        kNewFormulaColumn = 40977,
        kMoveDown = 40978,
        kMoveUp = 40979,
        kNewDataColumn = 41028,
        kDelete = 57632,
        kCopy = 57634,
        kCut = 57635,
        kPaste = 57637,
    };

    CqVanduGridColumnListCtrl(CqVanduColumnListModel& model, QWidget* parent);

    // Rebuilds the items from the working list, with the selection and the cut mark.
    void Refresh();
    // Runs a command; false for a command the list does not have or cannot run now.
    bool OnCommand(int id);
    bool CanRun(int id) const;
    // The action of a command (its shortcut works while the list has the focus).
    QAction* action(int id) const;
    CqVanduColumnListModel& model() { return m_model; }

    // Called after every change of the list or of its selection (the dialog reloads).
    std::function<void()> onChanged;
    // Pastes or drops of text that is no column are refused with this message box.
    void ShowRefusal(const std::string& message);

    // The item a drop at a point of the viewport goes to, and whether the list scrolls there
    // (-1 up, +1 down, 0 not).
    int HitTestForDrop(const QPoint& point, int* scroll) const;
    // The end of a drag this list started: a move removes the dragged column.
    void FinishDrag(Qt::DropAction result);

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Changed();
    void EndLabelEdit();
    void AddAction(int id, const char* text, const char* icon,
                   std::initializer_list<QKeySequence> keys);

    CqVanduColumnListModel& m_model;
    std::map<int, QAction*> m_actions;
    bool m_bRefreshing = false;
};

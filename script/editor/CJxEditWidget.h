// CJxEditWidget: the window of a CJxEditCtrlEx: the text-block view, the gutter with
// breakpoints and bookmarks at its left, and the member list and tip popups, which never take
// the focus and follow the window when it moves. The script views and the command window show
// their editors in it. UI thread only.
#pragma once

#include "script/editor/CJxEditCtrlEx.h"
#include "script/textblock/control/CWylTextBlockWidget.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;

// The editor's context menu of a resource id: 28165 holds Cut, Copy and Paste, any other id the
// whole editing menu. Each item is enabled as the target's update handlers say; an item without
// a handler is disabled. The item's data is its command id.
void JxFillContextMenu(QMenu& menu, int resourceId, CCmdTarget& target);

class CJxEditWidget : public QWidget, public IJxPopupHost {
public:
    // Without an editor the widget makes a CJxEditCtrlEx.
    explicit CJxEditWidget(QWidget* parent = nullptr,
                           std::unique_ptr<CJxEditCtrlEx> editor = nullptr);
    ~CJxEditWidget() override;

    CJxEditCtrlEx& Editor() { return *editor_; }
    CWylTextBlockWidget& View() { return *view_; }
    QWidget& Gutter() { return *gutter_; }
    QListWidget& List() { return *list_; }
    QLabel& Tip() { return *tip_; }

    POINT ClientToScreen(POINT client) const override;
    int ScreenHeight() const override;
    int ListItemHeight() const override;
    void ListChanged() override;
    void TipChanged() override;
    void GutterChanged() override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void LayoutChildren();
    void FollowOwner();

    CJxEditCtrlEx* editor_ = nullptr;
    CWylTextBlockWidget* view_ = nullptr;
    QWidget* gutter_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* tip_ = nullptr;
    QTimer follow_;
    QPoint lastOrigin_;
    bool filling_ = false;
};

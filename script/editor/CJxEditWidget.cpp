// The editor's window: the view, the gutter painting the marks, and the completion popups.
#include "script/editor/CJxEditWidget.h"

#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "script/editor/list_images.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <functional>

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The editor's view: Shift+Tab reaches the editor as TAB with Shift, as the line commands want;
// a paint that finds the text scrolled (by the bar, the wheel or the caret) repaints the gutter,
// so that the marks stay beside their lines.
class EditView : public CWylTextBlockWidget {
public:
    EditView(QWidget* parent, std::unique_ptr<CJxEditCtrlEx> control)
        : CWylTextBlockWidget(parent, std::move(control)) {}

    std::function<void()> scrolled;

protected:
    void paintEvent(QPaintEvent* e) override {
        const int first = static_cast<CJxEditCtrlEx&>(Control()).GetFirstVisibleLine();
        if (first != firstLine_) {
            firstLine_ = first;
            if (scrolled) scrolled();
        }
        CWylTextBlockWidget::paintEvent(e);
    }

    // The editor's accelerator table comes before the window's shortcuts and its own keys.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            Editor().AcceleratorCommand(static_cast<QKeyEvent*>(e)->keyCombination()) != 0) {
            e->accept();
            return true;
        }
        return CWylTextBlockWidget::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const bool alt = e->modifiers() & Qt::AltModifier;
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && shift && !ctrl && !alt)) {
            Editor().OnContextMenuKey();
            return;
        }
        if (Editor().TranslateAccelerator(e->keyCombination())) return;
        if (e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Tab) {
            Control().OnKeyDown(VK_TAB, ctrl,
                                e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier),
                                alt);
            Control().OnChar(U'\t');
            return;
        }
        CWylTextBlockWidget::keyPressEvent(e);
    }

private:
    CJxEditCtrlEx& Editor() { return static_cast<CJxEditCtrlEx&>(Control()); }
    int firstLine_ = 0;
};

// The marks column: breakpoints as red discs, bookmarks as blue tabs, the current statement
// as a yellow arrow; clicks toggle breakpoints (left) and bookmarks (right).
class GutterWidget : public QWidget {
public:
    GutterWidget(QWidget* parent, CJxEditCtrlEx& editor) : QWidget(parent), editor_(editor) {
        setFixedWidth(CJxEditCtrlEx::kGutterWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setRenderHint(QPainter::Antialiasing);
        const int lineHeight = std::max(1, editor_.GetLineHeight());
        int y = (lineHeight - 13) / 2;
        for (const auto& [line, flags] : editor_.GutterRows(height())) {
            const QRect box(3, y, 13, 13);
            if (flags & jxmBookmark) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x30, 0x60, 0xC0));
                p.drawRoundedRect(box.adjusted(1, 2, -1, -2), 2, 2);
            }
            if (flags & jxmBreakpoint) {
                p.setPen(QColor(0x80, 0, 0));
                p.setBrush(QColor(0xD0, 0x20, 0x20));
                p.drawEllipse(box.adjusted(1, 1, -1, -1));
            }
            if (flags & jxmCurrent) {
                p.setPen(QColor(0x80, 0x60, 0));
                p.setBrush(QColor(0xF0, 0xD0, 0x20));
                const QPoint arrow[] = {
                    {box.left() + 1, box.top() + 4},    {box.left() + 7, box.top() + 4},
                    {box.left() + 7, box.top() + 1},    {box.right(), box.center().y()},
                    {box.left() + 7, box.bottom() - 1}, {box.left() + 7, box.bottom() - 4},
                    {box.left() + 1, box.bottom() - 4}};
                p.drawPolygon(arrow, 7);
            }
            (void)line;
            y += lineHeight;
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        editor_.OnGutterClick(int(e->position().y()), e->button() == Qt::RightButton);
    }

private:
    CJxEditCtrlEx& editor_;
};

struct MenuItem {
    unsigned id; // 0: a separator, or with `submenu` set the start of a submenu
    const char* text;
    const char* icon;
    const char* submenu = nullptr;
    bool onlyWhereHandled = false; // left out of the menu of a window that has no handler
};
constexpr MenuItem kEndSubmenu{0, nullptr, nullptr, ""};

// The script edit control's menu 370 (the command window and the Script Edit dialog).
constexpr MenuItem kScriptMenu[] = {
    {ID_EDIT_COPY, "&Copy\tCtrl-C", "edit-copy"},
    {ID_EDIT_CUT, "Cu&t\tCtrl-X", "edit-cut"},
    {ID_EDIT_PASTE, "&Paste\tCtrl-V", "edit-paste"},
    {ID_EDIT_CLEAR, "Clea&r\tCtrl-Shift-Del", "edit-clear"},
    // The command window's lines saved as a script (43012, the window's own command).
    {43012, "Save &As...", "document-save-as", nullptr, true},
    {41049, "Record Grid Modifications", nullptr},
    {0, nullptr, nullptr},
    {ID_JX_LIST_OBJECTS, "List &Objects\tPeriod", nullptr},
    {ID_JX_LIST_MEMBERS, "List Properties/&Methods\tCtrl-J", nullptr},
    {ID_JX_QUICK_INFO, "Quick &Info\tCtrl-Shift-Space", nullptr},
    {0, nullptr, nullptr, "&Shorthand"},
    {41016, "Li&st Commands\tCtrl-Alt-S", nullptr},
    {41017, "Insert &Filename...\tCtrl-Alt-F", nullptr},
    {41057, "Insert Current &Cell\tCtrl-Alt-C", nullptr},
    kEndSubmenu,
    {0, nullptr, nullptr, "Language"},
    {ID_JX_LIST_FUNCTIONS, "List &Functions\tCtrl-Space", nullptr},
    {41013, "List &Constants\tCtrl-Alt-K", nullptr},
    {41014, "List &Keywords\tCtrl-Alt-Y", nullptr},
    {41015, "List &Operators\tCtrl-Alt-O", nullptr},
    kEndSubmenu,
    {0, nullptr, nullptr},
    {ID_JX_TOGGLE_BOOKMARK, "Toggle &Bookmark\tCtrl-F2", "bookmark-new"}, // F2 goes to the next one
    {ID_JX_OPTIONS, "Options...", "preferences-other"},
    {ID_FILE_PAGE_SETUP, "Page Set&up...", "document-page-setup"},
};

constexpr int kScriptMenuResource = 370;

} // namespace

void JxFillContextMenu(QMenu& menu, int resourceId, CCmdTarget& target) {
    static const MenuItem shortMenu[] = {{ID_EDIT_CUT, "Cu&t", "edit-cut"},
                                         {ID_EDIT_COPY, "&Copy", "edit-copy"},
                                         {ID_EDIT_PASTE, "&Paste", "edit-paste"}};
    static const MenuItem fullMenu[] = {
        {ID_EDIT_UNDO, "&Undo", "edit-undo"},
        {ID_EDIT_REDO, "&Redo", "edit-redo"},
        {0, nullptr, nullptr},
        {ID_EDIT_CUT, "Cu&t", "edit-cut"},
        {ID_EDIT_COPY, "&Copy", "edit-copy"},
        {ID_EDIT_PASTE, "&Paste", "edit-paste"},
        {ID_EDIT_SELECT_ALL, "Select &All", "edit-select-all"},
        {0, nullptr, nullptr},
        {ID_JX_INDENT, "&Indent", "format-indent-more"},
        {ID_JX_OUTDENT, "&Outdent", "format-indent-less"},
        {ID_JX_COMMENT, "Co&mment", nullptr},
        {ID_JX_UNCOMMENT, "U&ncomment", nullptr},
        {0, nullptr, nullptr},
        {ID_JX_TOGGLE_BREAKPOINT, "Toggle &Breakpoint", nullptr},
        {ID_JX_TOGGLE_BOOKMARK, "Toggle Boo&kmark", "bookmark-new"},
        {0, nullptr, nullptr},
        {ID_JX_LIST_MEMBERS, "List Properties/&Methods", nullptr},
        {ID_JX_QUICK_INFO, "&Quick Info", nullptr},
        {0, nullptr, nullptr},
        {57636, "&Find...", "edit-find"},
        {57641, "R&eplace...", "edit-find-replace"},
        {ID_JX_OPTIONS, "O&ptions...", "preferences-other"},
        {ID_FILE_PAGE_SETUP, "Page Set&up...", "document-page-setup"},
    };
    const MenuItem* begin = std::begin(fullMenu);
    const MenuItem* end = std::end(fullMenu);
    if (resourceId == IDR_JX_DEFAULT_CONTEXT) {
        begin = std::begin(shortMenu);
        end = std::end(shortMenu);
    } else if (resourceId == kScriptMenuResource) {
        begin = std::begin(kScriptMenu);
        end = std::end(kScriptMenu);
    }
    QMenu* into = &menu;
    for (const MenuItem* item = begin; item != end; ++item) {
        if (item->id == 0) {
            if (!item->submenu)
                into->addSeparator();
            else if (*item->submenu)
                into = menu.addMenu(QObject::tr(item->submenu));
            else
                into = &menu;
            continue;
        }
        if (item->onlyWhereHandled && !target.HasCommandHandler(item->id)) continue;
        QAction* action = into->addAction(QObject::tr(item->text));
        if (item->icon) action->setIcon(QIcon::fromTheme(item->icon));
        action->setData(item->id);
        CCmdUI ui(item->id);
        // A command the editor does not handle goes to the main window (Record Grid).
        const bool handled =
            target.HasCommandHandler(item->id) ||
            (resourceId == kScriptMenuResource && CCommandTable::Instance().Has(item->id));
        target.RouteUpdate(ui);
        action->setEnabled(handled && ui.IsEnabled());
    }
}

CJxEditWidget::CJxEditWidget(QWidget* parent, std::unique_ptr<CJxEditCtrlEx> editor)
    : QWidget(parent) {
    if (!editor) editor = std::make_unique<CJxEditCtrlEx>();
    editor_ = editor.get();
    auto* view = new EditView(this, std::move(editor));
    view_ = view;
    // Focus given to the editor's window (a dialog opening, a box choice made) goes to its text,
    // where the caret is shown and the keys are typed.
    setFocusProxy(view_);
    gutter_ = new GutterWidget(this, *editor_);
    view->scrolled = [this] { gutter_->update(); };

    list_ = new QListWidget(this);
    list_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    list_->setAttribute(Qt::WA_ShowWithoutActivating);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setIconSize(QSize(16, 16));
    list_->hide();
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_ && row != editor_->ListSelection()) editor_->SelectListItem(row);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { editor_->CommitList(); });

    tip_ = new QLabel(this);
    tip_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    tip_->setAttribute(Qt::WA_ShowWithoutActivating);
    tip_->setWordWrap(true);
    tip_->setMargin(2);
    tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip_->setAutoFillBackground(true);
    tip_->setPalette(QToolTip::palette());
    tip_->hide();

    editor_->SetPopupHost(this);
    view_->SetContextMenuHandler([this](int resourceId, QPoint at) {
        QMenu menu(this);
        JxFillContextMenu(menu, resourceId, *editor_);
        if (QAction* chosen = menu.exec(view_->mapToGlobal(at))) {
            const unsigned id = chosen->data().toUInt();
            if (editor_->HasCommandHandler(id))
                editor_->SendCommand(id);
            else
                CCommandTable::Instance().Dispatch(id);
        }
    });
    CJxEditCtrl::SetBeepHook([] { QApplication::beep(); });
    follow_.setInterval(500);
    connect(&follow_, &QTimer::timeout, this, [this] { FollowOwner(); });
    LayoutChildren();
}

CJxEditWidget::~CJxEditWidget() {
    editor_->SetPopupHost(nullptr);
}

void CJxEditWidget::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void CJxEditWidget::hideEvent(QHideEvent*) {
    editor_->HideLists();
}

void CJxEditWidget::LayoutChildren() {
    const bool shown = editor_->IsGutterVisible();
    gutter_->setVisible(shown);
    const int left = shown ? CJxEditCtrlEx::kGutterWidth + 1 : 0;
    gutter_->setGeometry(0, 0, CJxEditCtrlEx::kGutterWidth, height());
    view_->setGeometry(left, 0, std::max(1, width() - left), height());
}

POINT CJxEditWidget::ClientToScreen(POINT client) const {
    const QPoint at = view_->viewport()->mapToGlobal(QPoint(client.x, client.y));
    return {at.x(), at.y()};
}

int CJxEditWidget::ScreenHeight() const {
    // In a dialog the lists and tips open inside it (above the line when there is no room
    // below), not over whatever lies outside it.
    if (const QWidget* w = window(); qobject_cast<const QDialog*>(w))
        return w->mapToGlobal(QPoint(0, w->height())).y();
    const QScreen* s = screen();
    return s ? s->geometry().bottom() + 1 : 1 << 20;
}

int CJxEditWidget::ListItemHeight() const {
    return std::max(16, QFontMetrics(list_->font()).height() + 2);
}

void CJxEditWidget::ListChanged() {
    if (!editor_->IsListVisible()) {
        list_->hide();
        if (!editor_->IsTipVisible()) follow_.stop();
        return;
    }
    filling_ = true;
    list_->clear();
    for (const CJxListItem& item : editor_->ListItems()) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.name));
        if (item.kind & kJxItemColourA)
            row->setForeground(ToQColor(editor_->GetItemColor(0)));
        else if (item.kind & kJxItemColourB)
            row->setForeground(ToQColor(editor_->GetItemColor(1)));
        row->setIcon(JxListItemImage(item.kind));
        row->setSizeHint(QSize(CJxEditCtrlEx::kListWidth - 4, ListItemHeight()));
        list_->addItem(row);
    }
    list_->setCurrentRow(editor_->ListSelection());
    filling_ = false;
    const POINT at = editor_->ListOrigin();
    list_->setGeometry(at.x, at.y, CJxEditCtrlEx::kListWidth, editor_->ListHeight());
    list_->show();
    lastOrigin_ = mapToGlobal(QPoint(0, 0));
    follow_.start();
}

void CJxEditWidget::TipChanged() {
    if (!editor_->IsTipVisible()) {
        tip_->hide();
        if (!editor_->IsListVisible()) follow_.stop();
        return;
    }
    tip_->setText(QString::fromStdString(editor_->TipText()));
    const int maxWidth = std::max(60, width() - 30);
    const QFontMetrics metrics(tip_->font());
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, maxWidth - 8, 1 << 16), Qt::TextWordWrap, tip_->text());
    const QSize size(textRect.width() + 8, textRect.height() + 6);
    const POINT anchor = editor_->TipAnchor();
    int x = anchor.x;
    const int right = mapToGlobal(QPoint(width(), 0)).x();
    if (x + size.width() > right) x = std::max(0, right - size.width());
    bool above = editor_->TipAbove();
    if (!above && anchor.y + size.height() > ScreenHeight()) above = true;
    const int y = above ? anchor.y - 4 - size.height() : anchor.y;
    tip_->setGeometry(x, y, size.width(), size.height());
    tip_->show();
    lastOrigin_ = mapToGlobal(QPoint(0, 0));
    follow_.start();
}

void CJxEditWidget::GutterChanged() {
    LayoutChildren();
    gutter_->update();
}

void CJxEditWidget::FollowOwner() {
    const QPoint now = mapToGlobal(QPoint(0, 0));
    if (now == lastOrigin_) return;
    const QPoint delta = now - lastOrigin_;
    lastOrigin_ = now;
    editor_->OnOwnerMoved(delta.x(), delta.y());
}

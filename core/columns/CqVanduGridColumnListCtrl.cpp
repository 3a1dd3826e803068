// The column list control (see CqVanduGridColumnListCtrl.h).
#include "core/columns/CqVanduGridColumnListCtrl.h"

#include "platform/fw/clipboard.h"
#include "platform/fw/message_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>

namespace {

QIcon KindIcon(const QWidget* w, int image) {
    switch (image) {
    case 0:
        return QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                w->style()->standardIcon(QStyle::SP_DriveHDIcon));
    case 9:
        return QIcon::fromTheme(QStringLiteral("accessories-calculator"),
                                w->style()->standardIcon(QStyle::SP_ComputerIcon));
    default:
        return QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                w->style()->standardIcon(QStyle::SP_FileIcon));
    }
}

std::string LabelOf(const QRb& column) {
    const resbuf* rb = rbfindcode(column.getrb(), colcode::Label);
    return rb ? rbstring(rb) : std::string();
}

} // namespace

CqVanduGridColumnListCtrl::CqVanduGridColumnListCtrl(CqVanduColumnListModel& model, QWidget* parent)
    : QListWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("1515"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    AddAction(kCut, "Cu&t", "edit-cut",
              {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    AddAction(kCopy, "&Copy", "edit-copy",
              {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    AddAction(kPaste, "&Paste", "edit-paste",
              {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    AddAction(kDelete, "&Delete", "edit-delete", {QKeySequence(Qt::Key_Delete)});
    AddAction(kNewTextColumn, "New Te&xt Column", "document-new", {});
    AddAction(kNewDataColumn, "New D&ata Column", "list-add", {});
    AddAction(kNewFormulaColumn, "New Fo&rmula Column", "accessories-calculator", {});
    AddAction(kMoveDown, "Move Column Down", "go-down", {QKeySequence(Qt::ALT | Qt::Key_Down)});
    AddAction(kMoveUp, "Move Column Up", "go-up", {QKeySequence(Qt::ALT | Qt::Key_Up)});

    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_bRefreshing || row < 0) return;
        m_model.SelectColumn(row);
        Changed();
    });
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_bRefreshing) return;
        const int i = row(item);
        if (i < 0 || i != m_model.GetSelectedIndex()) return;
        // The dialog renames the label and the data name together.
        const std::string name = item->text().toStdString();
        if (name != LabelOf(m_model.Dialog().m_rblColumns.getat(i)))
            m_model.Dialog().RenameSelectedCol(name);
        Changed();
    });
}

void CqVanduGridColumnListCtrl::AddAction(int id, const char* text, const char* icon,
                                          std::initializer_list<QKeySequence> keys) {
    auto* a =
        new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString::fromLatin1(text), this);
    a->setData(id);
    a->setShortcuts(QList<QKeySequence>(keys));
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(a);
    m_actions[id] = a;
}

QAction* CqVanduGridColumnListCtrl::action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CqVanduGridColumnListCtrl::Refresh() {
    m_bRefreshing = true;
    const QRbl& columns = m_model.Dialog().m_rblColumns;
    clear();
    for (int i = 0; i < columns.count(); ++i) {
        const QRb column = columns.getat(i);
        auto* item =
            new QListWidgetItem(KindIcon(this, CqVanduColumnPropertiesModel::ColumnImage(column)),
                                QString::fromStdString(LabelOf(column)), this);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        if (i == m_model.m_nCutItem)
            item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        if (i == m_model.m_nDropItem) item->setBackground(palette().brush(QPalette::Highlight));
    }
    const int selected = m_model.GetSelectedIndex();
    if (selected >= 0 && selected < count()) {
        setCurrentRow(selected);
        scrollToItem(item(selected));
    }
    m_bRefreshing = false;
}

void CqVanduGridColumnListCtrl::Changed() {
    Refresh();
    if (onChanged) onChanged();
}

bool CqVanduGridColumnListCtrl::CanRun(int id) const {
    switch (id) {
    case kPaste:
        return fw::GetClipboardText().has_value();
    case kMoveUp:
        return m_model.CanMoveUp();
    case kMoveDown:
        return m_model.CanMoveDown();
    default:
        return m_actions.count(id) != 0;
    }
}

void CqVanduGridColumnListCtrl::ShowRefusal(const std::string& message) {
    AfxMessageBox(message, MB_OK);
}

bool CqVanduGridColumnListCtrl::OnCommand(int id) {
    if (state() == QAbstractItemView::EditingState) {
        // A paste goes to the open label editor; any other command ends the edit first.
        if (id == kPaste) return false;
        EndLabelEdit();
    }
    std::string message;
    bool editLabel = false;
    switch (id) {
    case kNewTextColumn:
        m_model.OnNewTextColumn();
        editLabel = true;
        break;
    case kNewFormulaColumn:
        m_model.OnNewFormulaColumn();
        editLabel = true;
        break;
    case kNewDataColumn:
        m_model.OnNewDataColumn();
        editLabel = true;
        break;
    case kDelete:
        m_model.OnEditClear();
        break;
    case kMoveUp:
        m_model.OnMoveColumnUp();
        break;
    case kMoveDown:
        m_model.OnMoveColumnDown();
        break;
    case kCopy:
    case kCut: {
        const std::string text = m_model.CopyColumn(id == kCut);
        if (!text.empty()) fw::SetClipboardText(text);
        break;
    }
    case kPaste: {
        const std::optional<std::string> text = fw::GetClipboardText();
        if (!text) return false;
        if (!m_model.OnEditPaste(*text, &message) && !message.empty()) {
            Changed();
            ShowRefusal(message);
            return false;
        }
        break;
    }
    default:
        return false;
    }
    Changed();
    if (editLabel && count() > 0) editItem(item(count() - 1));
    return true;
}

void CqVanduGridColumnListCtrl::EndLabelEdit() {
    // The editor is closed first and its text then given to the item: renaming refreshes the
    // items, which must not happen while the editor still belongs to one.
    QListWidgetItem* edited = currentItem();
    for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        // An editor closed before is hidden until it is deleted: its item may be gone.
        if (editor->isHidden()) continue;
        const QString text = editor->text();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (edited && text != edited->text()) edited->setText(text);
    }
}

void CqVanduGridColumnListCtrl::keyPressEvent(QKeyEvent* event) {
    // Undo and stepping through items with Alt and the arrows are taken and do nothing here.
    const bool alt = event->modifiers() & Qt::AltModifier;
    if ((event->matches(QKeySequence::Undo)) ||
        (alt && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                 event->key() == Qt::Key_Backspace))) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CqVanduGridColumnListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const int i = m_model.GetSelectedIndex();
    if (i < 0 || i >= count()) return;
    QMenu menu(this);
    for (int id :
         std::initializer_list<int>{kCut, kCopy, kPaste, kDelete, 0, kNewTextColumn, kNewDataColumn,
                                    kNewFormulaColumn, 0, kMoveDown, kMoveUp}) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = action(id);
        a->setEnabled(CanRun(id));
        menu.addAction(a);
    }
    QRect r = visualItemRect(item(i));
    const QPoint at(std::min(r.center().x(), 25), r.center().y());
    menu.exec(viewport()->mapToGlobal(at));
    for (auto& [id, a] : m_actions)
        a->setEnabled(true);
    event->accept();
}

// ---- Drag and drop -----------------------------------------------------------------------

int CqVanduGridColumnListCtrl::HitTestForDrop(const QPoint& point, int* scroll) const {
    QPoint p = point;
    if (p.x() >= 0 && p.x() <= viewport()->width()) p.setX(10);
    const QListWidgetItem* hit = itemAt(p);
    const int index = hit ? row(hit) : -1;
    if (scroll) {
        *scroll = 0;
        if (index > 0) {
            if (p.y() <= 10)
                *scroll = -1;
            else if (viewport()->height() - p.y() <= 10)
                *scroll = 1;
        }
    }
    return index;
}

void CqVanduGridColumnListCtrl::startDrag(Qt::DropActions) {
    const std::string text = m_model.BeginDrag();
    if (text.empty()) return;
    Refresh();
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    FinishDrag(drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
}

void CqVanduGridColumnListCtrl::FinishDrag(Qt::DropAction result) {
    m_model.EndDrag(result == Qt::MoveAction);
    Changed();
}

void CqVanduGridColumnListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CqVanduGridColumnListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const Qt::DropAction effect =
        (event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    int scroll = 0;
    const int index = HitTestForDrop(event->position().toPoint(), &scroll);
    if (scroll != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 10 * scroll);
        event->ignore();
        return;
    }
    if (index != m_model.m_nDropItem) {
        m_model.m_nDropItem = index;
        Refresh();
    }
    event->setDropAction(effect);
    event->accept();
}

void CqVanduGridColumnListCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    m_model.m_nDropItem = -1;
    Refresh();
    event->accept();
}

void CqVanduGridColumnListCtrl::dropEvent(QDropEvent* event) {
    const Qt::DropAction effect =
        (event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    if (m_model.m_nDropItem == -1)
        m_model.m_nDropItem = HitTestForDrop(event->position().toPoint(), nullptr);
    std::string message;
    const bool inserted = m_model.DropColumn(event->mimeData()->text().toStdString(),
                                             effect == Qt::MoveAction, &message);
    Changed();
    if (!inserted) {
        event->ignore();
        if (!message.empty()) ShowRefusal(message);
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

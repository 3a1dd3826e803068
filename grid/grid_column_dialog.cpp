// The grid document's side of the column properties dialog: the edited column list becomes one
// undoable change. A second target on the document's pipe carries the change (the ten edit
// messages of the document change one column at a time); its undo is a bag holding the columns,
// rows and grid properties as they were, so that undo restores the cells of columns the dialog
// deleted or moved as well. The change is recorded as ApplyColumnChanges records any other.
// The dialog gets the columns a Join brought without their ordinals and gives them back after.
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/services/CqVanduAgent.h"
#include "core/values/value_text.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/joined_columns.h"

namespace {

enum : int { kSetColumnList = 1 };

QRb TextsOf(const QRbl& list) {
    QRb out;
    for (int i = 0; i < list.count(); ++i)
        out.append(QRb(sprintrb(list.getat(i).getrb(), 3, -1, "\n")));
    return out;
}

// The list of the count texts of a chain from position *at on; *at moves past them.
QRbl ListOf(const QRb& chain, int* at, int count) {
    QRbl out;
    for (int i = 0; i < count; ++i, ++*at) {
        const std::string text = static_cast<std::string>(chain.nth(*at));
        out.append(QRb::fromChain(sscanrb(text, "\n")));
    }
    return out;
}

// Whether `columns` holds a column of a name that `previous` has not.
bool AddsColumn(const QRbl& previous, const QRbl& columns) {
    auto named = [](const QRbl& list, const std::string& name) {
        for (int i = 0; i < list.count(); ++i)
            if (static_cast<std::string>(list.getat(i).find(colcode::Name)) == name) return true;
        return false;
    };
    for (int i = 0; i < columns.count(); ++i)
        if (!named(previous, static_cast<std::string>(columns.getat(i).find(colcode::Name))))
            return true;
    return false;
}

} // namespace

class CqVanduColumnListTarget : public CqVanduCmdTarget {
public:
    CqVanduColumnListTarget(CqVanduGridDoc* doc, CqVanduCmdPipeSlot* slot) : m_pDoc(doc) {
        init(slot);
    }
    bool OnEditMessage(int, int op, const QRb& args, bool undoing) override {
        return op == kSetColumnList && m_pDoc->MsgSetColumnList(args, undoing);
    }
    ~CqVanduColumnListTarget() override = default;
    using CqVanduCmdTarget::cmdGetCbag;
    using CqVanduCmdTarget::cmdIsRedo;
    using CqVanduCmdTarget::cmdIsUndo;
    using CqVanduCmdTarget::cmdSetCbag;

private:
    CqVanduGridDoc* m_pDoc;
};

void CqVanduGridDoc::ColumnListTargetDeleter::operator()(CqVanduColumnListTarget* target) const {
    delete target;
}

bool CqVanduGridDoc::ApplyEditedColumns(const QRbl& columns) {
    if (columns == m_rblColumns || !m_pCmdPipe) return false;
    if (!m_pColumnListTarget)
        m_pColumnListTarget.reset(new CqVanduColumnListTarget(this, &m_pCmdPipe));
    return m_pColumnListTarget->SendMsg(kSetColumnList, TextsOf(columns));
}

bool CqVanduGridDoc::MsgSetColumnList(const QRb& args, bool undoing) {
    CqVanduColumnListTarget& target = *m_pColumnListTarget;
    if (undoing) {
        const QRb bag = target.cmdGetCbag();
        int at = 0;
        const int columnCount = static_cast<int>(bag.nth(at++));
        QRbl columns = ListOf(bag, &at, columnCount);
        const int rowCount = static_cast<int>(bag.nth(at++));
        QRbl rows = ListOf(bag, &at, rowCount);
        const std::string grid = static_cast<std::string>(bag.nth(at));
        const QRbl changed = m_rblColumns;
        SetAsideColumnsOfTheRead(columns, false);
        InvalidateCell();
        m_cache.bColumnsValid = false;
        m_rblColumns = std::move(columns);
        m_rblRows = std::move(rows);
        m_rbGrid = QRb::fromChain(sscanrb(grid, "\n"));
        if (m_pAgent) {
            m_bGridReady = false;
            m_pAgent->OnModifyColumns(this, m_rblColumns, changed);
            m_bGridReady = true;
        }
        RefreshGrid(true, true, false, true);
        AfterMessage(false);
        return true;
    }
    const bool normal = !target.cmdIsRedo() && !target.cmdIsUndo();
    int at = 0;
    const QRbl edited = ListOf(args, &at, args.length());
    QRb bag(m_rblColumns.count());
    bag.append(TextsOf(m_rblColumns));
    bag.append(QRb(m_rblRows.count()));
    bag.append(TextsOf(m_rblRows));
    bag.append(QRb(sprintrb(m_rbGrid.getrb(), 3, -1, "\n")));
    const QRbl previous = m_rblColumns;
    if (!ApplyColumnChanges(edited)) return false;
    target.cmdSetCbag(bag);
    AfterMessage(normal);
    // A column the table does not have yet is the source's to receive, cells and all.
    if (AddsColumn(previous, m_rblColumns)) m_bUnwritten = true;
    return true;
}

bool CqVanduGridDoc::EditColumns(QWidget* parent) {
    StoreColumnWidths();
    CqVanduColumnPropertiesDlg dlg(parent, m_pAgent, false, false, false, nullptr);
    CqVanduColumnPropertiesModel& m = dlg.model();
    m.m_rblColumns = m_rblColumns;
    // Columns a Join brought open as they are: their ordinals are not this table's to check.
    const std::map<int, QRb> joined = SetAsideJoinedOrdinals(m.m_rblColumns);
    m.m_rbGrid = m_rbGrid;
    int column = -1;
    long row = -1;
    if (GetCurrentCell(&column, &row)) m.m_nInitialColumn = ListPosFromGridCol(column);
    if (dlg.exec() != QDialog::Accepted) return false;
    PutBackJoinedOrdinals(m.m_rblColumns, joined, true);
    return ApplyEditedColumns(m.m_rblColumns);
}

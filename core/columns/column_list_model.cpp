// The column list control's logic and the column transfer text (see column_list_model.h).
#include "core/columns/column_list_model.h"

#include "core/columns/column_types.h"
#include "core/services/code_tables.h"
#include "core/values/resbuf.h"
#include "core/values/value_text.h"

namespace coltransfer {

std::string ColumnToText(const QRb& column) {
    return sprintrb(column.getrb(), 3, -1, "\r\n");
}

QRb ColumnFromText(std::string_view text) {
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i];
    }
    while (!lf.empty() && lf.back() == '\0')
        lf.pop_back();
    return QRb::fromChain(sscanrb(std::string_view(lf), "\n"));
}

std::string RefusalMessage(std::string_view text) {
    return "Unrecognized column information:\n\"" + std::string(text) + "\"";
}

} // namespace coltransfer

void CqVanduColumnListModel::SelectColumn(int index) {
    if (index >= 0) m_nSelectedItem = index;
    m_dlg.SetSelected(index);
}

bool CqVanduColumnListModel::InsertColumnItem(const QRb& column, int index, bool bSelect) {
    if (bSelect) SelectColumn(-1);
    QRbl& list = m_dlg.m_rblColumns;
    const int count = list.count();
    if (index == -1) index = count;
    if (index < 0 || index > count) return false;
    if (index == count)
        list.append(column);
    else
        list.insertat(column, index, true);
    m_dlg.m_bModified = true;
    if (bSelect) SelectColumn(index);
    return true;
}

void CqVanduColumnListModel::OnNewTextColumn() {
    InsertColumnItem(QRb(colcode::Label, "New Column"), -1, true);
}

void CqVanduColumnListModel::OnNewFormulaColumn() {
    QRb column(colcode::Label, "New Formula");
    column.append(colcode::FormulaType, static_cast<int>(Vandu::ftColumn));
    InsertColumnItem(column, -1, true);
}

void CqVanduColumnListModel::OnNewDataColumn() {
    const std::string name = "NewData" + std::to_string(m_dlg.m_rblColumns.count() + 1);
    QRb column(colcode::Label, name);
    column.append(colcode::Name, name);
    ColumnTypes().setColumnDefaults(&column, false);
    InsertColumnItem(column, -1, true);
}

void CqVanduColumnListModel::OnEditClear() {
    int i = GetSelectedIndex();
    QRbl& list = m_dlg.m_rblColumns;
    if (i < 0 || i >= list.count()) return;
    SelectColumn(-1);
    ClearMarks();
    list.delat(i);
    m_dlg.m_bModified = true;
    if (i == list.count()) --i;
    m_nSelectedItem = i;
    SelectColumn(i);
}

bool CqVanduColumnListModel::CanMoveUp() const {
    return m_nSelectedItem > 0 && m_nSelectedItem < m_dlg.m_rblColumns.count();
}

bool CqVanduColumnListModel::CanMoveDown() const {
    return m_nSelectedItem >= 0 && m_nSelectedItem < m_dlg.m_rblColumns.count() - 1;
}

void CqVanduColumnListModel::OnMoveColumnUp() {
    if (!CanMoveUp()) return;
    const int i = m_nSelectedItem;
    SelectColumn(-1);
    const QRb a = m_dlg.m_rblColumns.getat(i);
    m_dlg.SetColumn(i, m_dlg.m_rblColumns.getat(i - 1));
    m_dlg.SetColumn(i - 1, a);
    SelectColumn(i - 1);
}

void CqVanduColumnListModel::OnMoveColumnDown() {
    if (!CanMoveDown()) return;
    const int i = m_nSelectedItem;
    SelectColumn(-1);
    const QRb a = m_dlg.m_rblColumns.getat(i);
    m_dlg.SetColumn(i, m_dlg.m_rblColumns.getat(i + 1));
    m_dlg.SetColumn(i + 1, a);
    SelectColumn(i + 1);
}

std::string CqVanduColumnListModel::CopyColumn(bool bCut) {
    ClearMarks();
    const int i = GetSelectedIndex();
    if (i < 0 || i >= m_dlg.m_rblColumns.count()) return {};
    SelectColumn(-1);
    if (bCut) m_nCutItem = i;
    return coltransfer::ColumnToText(m_dlg.m_rblColumns.getat(i));
}

bool CqVanduColumnListModel::InsertFromText(std::string_view text, int index, bool bKeepIdentity,
                                            std::string* message) {
    // Any text goes in as a column, also one from another program that is none: what the
    // reader made of it, or an item with an empty label when it made nothing. The user sees what
    // arrived and can rename or delete it.
    QRb column = coltransfer::ColumnFromText(text);
    if (column.isempty()) column = QRb(colcode::Label, "");
    if (!bKeepIdentity) {
        column.del(colcode::Index);
        column.del(colcode::Ordinal);
    }
    if (!InsertColumnItem(column, index, true)) {
        if (message) *message = coltransfer::RefusalMessage(text);
        return false;
    }
    return true;
}

void CqVanduColumnListModel::RemoveCutColumn(int* index) {
    const int cut = m_nCutItem;
    if (*index < cut)
        ++m_nCutItem;
    else
        --*index;
    SelectColumn(-1);
    m_dlg.m_rblColumns.delat(m_nCutItem);
    m_dlg.m_bModified = true;
    m_nCutItem = -1;
}

bool CqVanduColumnListModel::OnEditPaste(std::string_view text, std::string* message) {
    int i = GetSelectedIndex();
    if (i < 0) return false;
    if (i == m_nCutItem) {
        ClearMarks();
        return false;
    }
    const bool cutPending = m_nCutItem != -1;
    if (!InsertFromText(text, i, cutPending, message)) return false;
    const int cut = m_nCutItem;
    m_nDropItem = -1;
    if (cutPending) {
        m_nCutItem = cut;
        RemoveCutColumn(&i);
    }
    m_nCutItem = -1;
    m_nSelectedItem = i;
    SelectColumn(i);
    return true;
}

bool CqVanduColumnListModel::DropColumn(std::string_view text, bool bMove, std::string* message) {
    const int target = m_nDropItem;
    m_nDropItem = -1;
    SelectColumn(-1);
    bool inserted = false;
    if (target != -1) {
        inserted = InsertFromText(text, target, bMove, message);
        if (inserted && m_nCutItem >= target) ++m_nCutItem;
    }
    if (target != -1) {
        m_nSelectedItem = target;
        SelectColumn(target);
    }
    return inserted;
}

std::string CqVanduColumnListModel::BeginDrag() {
    const int i = GetSelectedIndex();
    if (i < 0 || i >= m_dlg.m_rblColumns.count()) return {};
    SelectColumn(-1);
    m_nDropItem = -1;
    m_nCutItem = i;
    return coltransfer::ColumnToText(m_dlg.m_rblColumns.getat(i));
}

void CqVanduColumnListModel::EndDrag(bool moved) {
    if (moved && m_nCutItem != -1) {
        int s = GetSelectedIndex();
        const int cut = m_nCutItem;
        SelectColumn(-1);
        m_dlg.m_rblColumns.delat(cut);
        m_dlg.m_bModified = true;
        if (s > cut) --s;
        m_nSelectedItem = s;
        SelectColumn(s);
    }
    ClearMarks();
}

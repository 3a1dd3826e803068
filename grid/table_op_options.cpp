// The table operation dialogs' logic: remembered options, captions, the Group and Filter OK
// rule, and the Join dialog's key list, enabling and summary.
#include "grid/table_op_options.h"

#include "core/text/str_helpers.h"
#include "oledb/qOleDbTypeInfo.h"

#include <algorithm>

namespace {

std::string HiddenSuffix(int hidden) {
    return hidden > 0 ? " (" + std::to_string(hidden) + " hidden)" : std::string();
}

bool ContainsIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return strieq(s.c_str(), text.c_str()); });
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

} // namespace

CqVanduTableOptions& CqVanduTableOptions::Remembered() {
    static CqVanduTableOptions options;
    return options;
}

// ---- Sort --------------------------------------------------------------------------------

CqVanduSortDlgModel::CqVanduSortDlgModel(CqVanduTableOpInput input)
    : m_in(std::move(input)), m_opt(CqVanduTableOptions::Remembered()) {}

std::string CqVanduSortDlgModel::Caption() const {
    std::string caption = "Sort - [" + m_in.sKeyLabel + "]";
    if (qdbuIsNumeric(static_cast<DBTYPE>(m_in.nKeyOleDbType))) caption += " (Numeric)";
    return caption;
}

std::string CqVanduSortDlgModel::EntireRowText() const {
    return "Entire &Row" + HiddenSuffix(m_in.nHidden);
}

void CqVanduSortDlgModel::Accept() {
    CqVanduTableOptions& r = CqVanduTableOptions::Remembered();
    r.bCaseSensitive = m_opt.bCaseSensitive;
    r.bReverse = m_opt.bReverse;
    r.bBlanksLast = m_opt.bBlanksLast;
    r.bEntireRow = m_opt.bEntireRow;
    r.bEntireColumn = m_opt.bEntireColumn;
}

// ---- Group and Filter --------------------------------------------------------------------

CqVanduCollateDlgModel::CqVanduCollateDlgModel(CqVanduTableOpInput input, bool filter)
    : m_in(std::move(input)), m_bFilter(filter), m_opt(CqVanduTableOptions::Remembered()) {
    // One selected column without its rows: only clearing makes sense.
    if (m_in.nSelectedColumns == 1 && !m_opt.bEntireRow) {
        m_opt.bClear = true;
        m_opt.bDeleteRow = false;
    }
    Evaluate();
}

std::string CqVanduCollateDlgModel::Caption() const {
    return std::string(m_bFilter ? "Filter" : "Group") + " - [" + m_in.sKeyLabel + "]";
}

std::string CqVanduCollateDlgModel::SortFirstNote() const {
    return "Only neighbouring rows are compared: sort the rows by " + m_in.sKeyLabel +
           " first, so that rows of the same " + m_in.sKeyLabel + " are grouped together.";
}

std::string CqVanduCollateDlgModel::EntireRowText() const {
    return "Entire &Row" + HiddenSuffix(m_in.nHidden);
}

void CqVanduCollateDlgModel::SetClear(bool on) {
    m_opt.bClear = on;
    m_opt.bDeleteRow = !on;
    Evaluate();
}

void CqVanduCollateDlgModel::SetDeleteRow(bool on) {
    m_opt.bDeleteRow = on;
    m_opt.bClear = !on;
    Evaluate();
}

void CqVanduCollateDlgModel::SetEntireRow(bool on) {
    m_opt.bEntireRow = on;
    Evaluate();
}

void CqVanduCollateDlgModel::SetEntireColumn(bool on) {
    m_opt.bEntireColumn = on;
    Evaluate();
}

void CqVanduCollateDlgModel::SetFilterText(std::string text) {
    m_opt.sFilter = std::move(text);
    Evaluate();
}

void CqVanduCollateDlgModel::Evaluate() {
    m_bOk = !m_opt.bDeleteRow ||
            (m_opt.bEntireRow && m_opt.bEntireColumn && (!m_bFilter || !m_opt.sFilter.empty()));
}

void CqVanduCollateDlgModel::Accept() {
    CqVanduTableOptions& r = CqVanduTableOptions::Remembered();
    r.bCaseSensitive = m_opt.bCaseSensitive;
    r.bEntireRow = m_opt.bEntireRow;
    r.bEntireColumn = m_opt.bEntireColumn;
    r.bClear = m_opt.bClear;
    r.bDeleteRow = m_opt.bDeleteRow;
    r.bCutToClipboard = m_opt.bCutToClipboard;
    if (m_bFilter) {
        r.sFilter = m_opt.sFilter;
        r.bMatchEntireCell = m_opt.bMatchEntireCell;
    }
}

// ---- Join --------------------------------------------------------------------------------

CqVanduJoinDlgModel::CqVanduJoinDlgModel(CqVanduJoinInput input)
    : m_in(std::move(input)), m_opt(CqVanduTableOptions::Remembered()) {
    SetFrom(m_in.aSources.empty() ? -1 : 0);
}

std::string CqVanduJoinDlgModel::Caption() const {
    return "Join - " + m_in.sName + " [" + m_in.sKeyLabel + "]";
}

void CqVanduJoinDlgModel::SetFrom(int index) {
    m_asKeys.clear();
    m_nKey = -1;
    m_nFrom = index >= 0 && index < static_cast<int>(m_in.aSources.size()) ? index : -1;
    if (m_nFrom < 0) return;
    m_asKeys = m_in.aSources[static_cast<size_t>(m_nFrom)].asLabels;
    if (m_asKeys.empty()) return;
    auto same = std::find(m_asKeys.begin(), m_asKeys.end(), m_in.sKeyLabel);
    m_nKey = same != m_asKeys.end() ? static_cast<int>(same - m_asKeys.begin()) : 0;
}

void CqVanduJoinDlgModel::SetEntireRow(bool on) {
    m_opt.bEntireRow = on;
    if (!on) m_opt.bAddColumns = false;
}

std::string CqVanduJoinDlgModel::FromName() const {
    return m_nFrom >= 0 ? m_in.aSources[static_cast<size_t>(m_nFrom)].sName : std::string();
}

std::string CqVanduJoinDlgModel::KeyLabel() const {
    return m_nKey >= 0 ? m_asKeys[static_cast<size_t>(m_nKey)] : std::string();
}

bool CqVanduJoinDlgModel::Enabled(int controlId) const {
    const bool relation = m_opt.nJoinType == CqVanduTableOptions::joinRelation;
    const bool append = m_opt.nJoinType == CqVanduTableOptions::joinAppend;
    switch (controlId) {
    case idCase:
    case idRelationGroup:
    case idKeyStatic:
        return relation;
    case idKeyList:
        return relation && m_nFrom >= 0;
    case idUpdate:
    case idOuter:
    case idEntireColumn:
        return !append;
    case idAddColumns:
        return m_opt.bEntireRow;
    case idOk:
    case idSummary:
        return m_nFrom >= 0 && m_nKey >= 0 &&
               (append || m_opt.bUpdate || m_opt.bAddColumns || m_opt.bOuter);
    default:
        return true;
    }
}

std::vector<std::string> CqVanduJoinDlgModel::MatchingColumns() const {
    const std::vector<std::string>& source = m_in.aSources[static_cast<size_t>(m_nFrom)].asLabels;
    const std::vector<std::string>& mine = m_opt.bEntireRow ? m_in.asLabels : m_in.asSelectedLabels;
    const bool relation = m_opt.nJoinType == CqVanduTableOptions::joinRelation;
    std::vector<std::string> out;
    for (const std::string& label : m_in.asLabels) {
        if (std::find(mine.begin(), mine.end(), label) == mine.end()) continue;
        if (!ContainsIgnoringCase(source, label)) continue;
        if (relation && (strieq(label.c_str(), m_in.sKeyLabel.c_str()) ||
                         strieq(label.c_str(), KeyLabel().c_str())))
            continue;
        out.push_back(label);
    }
    return out;
}

std::vector<std::string> CqVanduJoinDlgModel::NewColumns() const {
    std::vector<std::string> out;
    for (const std::string& label : m_in.aSources[static_cast<size_t>(m_nFrom)].asLabels)
        if (!ContainsIgnoringCase(m_in.asLabels, label)) out.push_back(label);
    return out;
}

std::string CqVanduJoinDlgModel::Summary() const {
    if (!Enabled(idOk)) return {};
    const bool append = m_opt.nJoinType == CqVanduTableOptions::joinAppend;
    const bool relation = m_opt.nJoinType == CqVanduTableOptions::joinRelation;
    std::string s = "Data will be " + std::string(append ? "appended to " : "copied into ") +
                    m_in.sName + " from " + FromName() + ".  ";
    if (relation) {
        s += "Rows in column " + m_in.sKeyLabel;
        if (strieq(KeyLabel().c_str(), m_in.sKeyLabel.c_str()))
            s += " will be matched.  ";
        else
            s += " will be matched with value in column " + KeyLabel() + " respectively.  ";
    }
    if (m_opt.bOuter && !append) {
        if (!m_opt.bUpdate) s += "Matching rows will be ignored.  ";
        s +=
            relation ? "Unmatched rows will be appended.  " : "Additional rows will be appended.  ";
    }
    const std::string matching = Joined(MatchingColumns());
    if (m_opt.bUpdate) {
        s += matching.empty()
                 ? "No columns will be updated (None selected have matching column names).  "
                 : "Column " + matching + " will be updated.  ";
    }
    if (append) {
        s += matching.empty()
                 ? "New rows will be empty (No selected columns have matching column names).  "
                 : "Rows with data in column " + matching + " will be added.  ";
    }
    if (m_opt.bAddColumns) {
        const std::string added = Joined(NewColumns());
        s += added.empty() ? "No new columns will be added.  "
                           : "Column " + added + " will be created.  ";
    }
    return s;
}

void CqVanduJoinDlgModel::Accept() {
    CqVanduTableOptions& r = CqVanduTableOptions::Remembered();
    r.bCaseSensitive = m_opt.bCaseSensitive;
    r.bEntireRow = m_opt.bEntireRow;
    r.bEntireColumn = m_opt.bEntireColumn;
    r.nJoinType = m_opt.nJoinType;
    r.bUpdate = m_opt.bUpdate;
    r.bAddColumns = m_opt.bAddColumns;
    r.bOuter = m_opt.bOuter;
    r.bIgnoreBlanks = m_opt.bIgnoreBlanks;
    if (m_opt.nJoinType == CqVanduTableOptions::joinAppend) {
        m_opt.bOuter = false;
        m_opt.bUpdate = false;
    }
}

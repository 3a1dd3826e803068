// The grid's side of its data link: binding a new grid to the agent of the pending request,
// creating it from the agent's data, the four reloads with the merge of the reloaded rows, the
// write-back and the Data Link dialog, each with the line it records. The document manager,
// the grid's commands and its automation members call these.
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_file.h"
#include "grid/grid_lists.h"
#include "grid/joined_columns.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "core/shell/doc_list.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/tables/column_defaults.h"
#include "core/text/str_helpers.h"
#include "core/values/value_codes.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/fw/message_box.h"

#include <QApplication>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The flags of the reload commands and their recorded comments.
constexpr unsigned kReloadUpdate = 0x100;
constexpr unsigned kReloadAll = 0x20000;
constexpr unsigned kOrdinalMinus2 = 0x200000;

class WaitCursor {
public:
    WaitCursor() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), m_shown = true;
    }
    ~WaitCursor() {
        if (m_shown) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown = false;
};

std::string quotedText(const std::string& text) {
    return sVbsLiteralStr(text, false);
}

// Whether the grid reads its rows from a query (table property 95) rather than a table.
bool LinkedToQuery(const QRbl& link) {
    return link.count() > 1 && gridlists::CodeInt(link.getat(1).getrb(), 95, 0) != 0;
}

// Whether any row holds a value in the column at list position `column`.
bool ColumnHoldsValues(const QRbl& rows, int column) {
    bool held = false;
    gridlists::ForEachChain(rows, [&held, column](const resbuf* chain) {
        const resbuf* cell = held ? nullptr : rbfindnth(chain, column);
        held = held || (cell && cell->restype != RTVOID && cell->restype != RTNIL);
    });
    return held;
}

// Whether a query's rows may pair with the grid's rows by position: only when the query gives
// every column the grid read from its source and as many rows as the grid holds, so that each
// grid row becomes one query row whole, and no column of the grid's own holds values, which
// would stay where they are while the query's rows come in another order. Otherwise the query
// row at a place would lend its values to whatever grid row stands there (a WHERE that leaves
// rows out moves every later one up).
bool QueryRowsPairByPosition(const QRbl& gridColumns, const QRbl& gridRows,
                             const std::vector<int>& map, int queryRows) {
    if (gridRows.count() != queryRows) return false;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] >= 0) continue;
        const int at = static_cast<int>(i);
        if (gridlists::CodeInt(gridColumns.getat(at).getrb(), colcode::Ordinal, -1) > 0 ||
            ColumnHoldsValues(gridRows, at))
            return false;
    }
    return true;
}

// The reason a query's rows cannot pair with the grid's when the query does give the grid's key
// column, but at another place than the grid reads it from (the query's columns pair with the
// grid's by place, not by name); empty when no key column is so misplaced.
std::string MisplacedKeyColumn(const QRbl& gridColumns, const std::vector<int>& gridKey,
                               const std::vector<int>& map,
                               const std::vector<std::string>& queryLabels) {
    for (int key : gridKey) {
        if (key < 0 || key >= gridColumns.count()) continue;
        const QRb column = gridColumns.getat(key);
        const std::string label = gridlists::CodeText(column.getrb(), colcode::Label);
        if (label.empty()) continue;
        for (size_t at = 0; at < queryLabels.size(); ++at) {
            const bool paired = static_cast<size_t>(key) < map.size() &&
                                map[static_cast<size_t>(key)] == static_cast<int>(at);
            if (paired || !strieq(queryLabels[at].c_str(), label.c_str())) continue;
            const int ordinal = gridlists::CodeInt(column.getrb(), colcode::Ordinal, -1);
            const int gridPlace = ordinal > 0 ? ordinal : key + 1;
            return "Could not Reload data: the query's columns pair with the grid's by their "
                   "place, and the query gives the key column \"" +
                   label + "\" as its column " + std::to_string(at + 1) +
                   " where the grid reads it as column " + std::to_string(gridPlace) +
                   ". Give the query's columns in the grid's order, or use Reload All to "
                   "replace the grid's rows and columns with the query's.";
        }
    }
    return {};
}

// Link properties as they may be recorded: the connection string (code 5) loses its password, so
// that a script never holds one; replaying it asks for the password again.
QRb recordable(const QRb& link) {
    QRb out(link);
    const QRb connect = out.find(5);
    if (!connect.isempty()) {
        const char* text = static_cast<const char*>(connect);
        if (text) out.set(QRb(5, StripConnectionSecrets(text, PersistedSecrets::Dropped)));
    }
    return out;
}

// The data columns that are not columns of the linked table: a Join with Add Columns brings
// the other grid's columns after the table's own, with their places in that grid's table (their
// ordinals), which a column of this table may have already, and with that table as their base
// table. The base tables count only for a table's grid (a query's columns come from several).
std::vector<std::string> ColumnsNotOfTheTable(const QRbl& columns, bool query) {
    std::vector<std::string> labels;
    std::vector<long> taken;
    std::string table; // the first data column's base table: the table's own
    gridlists::ForEachChain(columns, [&](const resbuf* column) {
        if (gridlists::CodeInt(column, colcode::Type, 0) == 0) return;
        const long ordinal = gridlists::CodeInt(column, colcode::Ordinal, -1);
        if (ordinal < 1) return;
        const std::string base =
            query ? std::string() : gridlists::CodeText(column, colcode::BaseTable);
        if (taken.empty()) table = base;
        const bool placeTaken = std::find(taken.begin(), taken.end(), ordinal) != taken.end();
        if (placeTaken || (!base.empty() && !table.empty() && base != table))
            labels.push_back(gridlists::CodeText(column, colcode::Label));
        else
            taken.push_back(ordinal);
    });
    return labels;
}

// Whether an open document other than self is named name (its file, or its title and type).
bool NameTaken(const CDocument* self, const std::string& name) {
    std::vector<CDocument*> documents;
    VaAfxGetDocumentList(documents, nullptr, true);
    for (const CDocument* doc : documents) {
        const auto* other = dynamic_cast<const CqVanduDoc*>(doc);
        if (other && other != self && strieq(other->GetDocName().c_str(), name.c_str()))
            return true;
    }
    return false;
}

// The title the agent chose, numbered when another open document has that name already.
std::string UniqueAgentTitle(const CqVanduDoc& doc, const std::string& title) {
    const std::string type = "." + doc.GetDocType();
    if (!NameTaken(&doc, title + type)) return title;
    for (int n = 2;; ++n) {
        const std::string numbered = title + ":" + std::to_string(n);
        if (!NameTaken(&doc, numbered + type)) return numbered;
    }
}

} // namespace

bool CqVanduGridDoc::AttachAgent() {
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (!mgr) return true;
    m_pAgent = mgr->GetPendingAgent();
    if (mgr->m_prbGrid && !mgr->m_prbGrid->isempty()) m_rbGrid.setall(*mgr->m_prbGrid);
    if (!m_pAgent) return true;
    if (mgr->m_prbLink && !mgr->m_prbLink->isempty()) {
        m_rblLink.append(*mgr->m_prbLink);
        if (mgr->m_prbTable && !mgr->m_prbTable->isempty()) m_rblLink.append(*mgr->m_prbTable);
    }
    if (!mgr->m_strDocTitle.empty()) SetTitle(mgr->m_strDocTitle);
    const std::string before = GetTitle();
    std::string a = mgr->m_strAgentText1;
    std::string b = mgr->m_strAgentText2;
    std::string c = mgr->m_strAgentText3;
    if (!m_pAgent->NewDocument(this, &m_rblLink, &m_rblColumns, &a, &b, &c)) m_bNewAccepted = false;
    mgr->m_strAgentText2 = b;
    // A name the request gave wins over the table's name the agent chose.
    if (GetTitle() != before && mgr->m_strDocTitle.empty()) m_strAgentTitle = GetTitle();
    return m_bNewAccepted;
}

bool CqVanduGridDoc::OnNewDocument() {
    if (!m_bNewAccepted) return false;
    WaitCursor wait;
    const QRb requested = m_rbGrid;
    {
        // The base clears the lists; the ones the request and the agent gave stay.
        QRbl link(m_rblLink);
        QRbl columns(m_rblColumns);
        QRbl rows(m_rblRows);
        QRb grid(m_rbGrid);
        CqVanduAgent* agent = m_pAgent;
        if (!CqVanduDoc::OnNewDocument()) return false;
        m_rblLink = std::move(link);
        m_rblColumns = std::move(columns);
        m_rblRows = std::move(rows);
        m_rbGrid = std::move(grid);
        m_pAgent = agent;
    }
    // Two sources may hold tables of one name: the second grid gets a number, as a second
    // window of one document does, so that a recorded line names one grid.
    if (!m_strAgentTitle.empty()) SetTitle(UniqueAgentTitle(*this, m_strAgentTitle));
    const CqVanduPropDesc* linkDesc = nullptr;
    const CqVanduPropDesc* tableDesc = nullptr;
    if (m_pAgent) {
        m_bGridReady = false;
        const bool loaded = m_pAgent->DataLoad(this, &m_rblLink, &m_rblColumns, &m_rblRows);
        m_bGridReady = true;
        // Open Data of a source that could not be read has said why: no empty grid stays behind,
        // and no line that would make one is recorded.
        if (!loaded && CqVanduState::IsSet(CqVanduState::esOpenThroughAgent)) return false;
        if (!SetColumnDefaults(&m_rblColumns)) return false;
        m_pAgent->GetPropDesc(&linkDesc, &tableDesc);
    }
    const bool gridWasEmpty = m_rbGrid.isempty();
    m_cache.bColumnsValid = false;
    // The rows are walked once: the sizing finds their shape and the audit checks with it
    // (nothing below changes a row).
    GridRowShape rows;
    NormaliseDimensions(m_pAgent != nullptr, &rows);
    RecordNewGrid(requested, gridWasEmpty, linkDesc, tableDesc);
    m_rbGrid.set(QRb(gridcode::NumCols, long(m_rblColumns.count())));
    for (int i = 0; i < m_rblColumns.count(); ++i) {
        QRb column = m_rblColumns.getat(i);
        column.set(QRb(colcode::Index, long(i)));
        m_rblColumns.setat(i, column);
    }
    m_cache.bColumnsValid = false;
    if (!AuditGridLists(m_rbGrid, m_rblColumns, m_rblRows, rows)) {
        PrintMessage("Grid document audit failed.", true, true, true);
        return false;
    }
    RebuildCache(false, static_cast<int>(rows.count));
    return true;
}

// Every new grid is made by the document manager's new-by-type (state bit esNewDocByType), which
// keeps the grid's property changes out of the record; the line that makes the grid itself is
// still recorded, or New Grid and Open Data could never be replayed. Loading and OLE creation
// record nothing, as everywhere.
void CqVanduGridDoc::RecordNewGrid(const QRb& requested, bool gridWasEmpty,
                                   const CqVanduPropDesc* linkDesc,
                                   const CqVanduPropDesc* tableDesc) {
    if (m_bCreatedForOle || CqLoadingTracker::m_nLoadingCalls > 0) return;
    auto record = [](const std::string& line) {
        CqVanduAgentManager::Instance().Command(line.c_str());
    };
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (CqVanduState::IsSet(CqVanduState::esOpenThroughAgent)) {
        std::string line = "App.Documents.Use " + quotedText(mgr ? mgr->m_strAgentText1 : "");
        if (mgr && !mgr->m_strAgentText2.empty()) line += ", " + quotedText(mgr->m_strAgentText2);
        record(line);
        return;
    }
    const QRb link = m_rblLink.count() > 0 ? m_rblLink.getat(0) : QRb();
    const QRb table = m_rblLink.count() > 1 ? m_rblLink.getat(1) : QRb();
    const bool gridArg = !requested.isempty();
    if (gridArg)
        LogProperty(requested, QRb(), "Set propGrid=App.Utility.Properties", "propGrid", nullptr,
                    Vandu::apdGrid, false, QRb());
    std::string linkArg;
    if (!link.isempty() && m_pAgent) {
        if (gridWasEmpty) {
            linkArg = quotedText(m_pAgent->GetName());
        } else {
            LogProperty(recordable(link), QRb(), "Set propLink=App.Utility.Properties", "propLink",
                        nullptr, linkDesc, false, QRb());
            linkArg = "propLink";
        }
    }
    const bool tableArg = !table.isempty() && m_pAgent;
    if (tableArg)
        LogProperty(table, QRb(), "Set propTable=App.Utility.Properties", "propTable", nullptr,
                    tableDesc, false, QRb());
    std::string line = "App.Documents.New \"Grid\", " + quotedText(GetDocName());
    if (gridArg)
        line += ", propGrid";
    else if (!linkArg.empty() || tableArg)
        line += ", Nothing";
    if (!linkArg.empty())
        line += ", " + linkArg;
    else if (tableArg)
        line += ", Nothing";
    if (tableArg) line += ", propTable";
    record(line);
}

bool CqVanduGridDoc::MergeReloaded(QRbl* rows, QRbl* columns, unsigned flags) {
    if ((flags & kReloadAll) || m_rblColumns.count() == 0) {
        InvalidateGrid(false);
        m_rblRows = std::move(*rows);
        m_rblColumns = std::move(*columns);
        *rows = QRbl();
        *columns = QRbl();
        m_cache.bColumnsValid = false;
        return true;
    }
    std::vector<std::string> queryLabels;
    for (int i = 0; i < columns->count(); ++i) {
        QRb column = columns->getat(i);
        queryLabels.push_back(gridlists::CodeText(column.getrb(), colcode::Label));
        column.del(colcode::Label);
        columns->setat(i, column);
    }
    std::vector<int> map;
    const int matched = CqVanduOleDbEngine::MatchColumns(&map, m_rblColumns, *columns, flags);
    if (matched <= 0) {
        PrintError("Could not match any external columns to reload.");
        return false;
    }
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0) continue;
        QRb partner = columns->getat(map[i]);
        partner.set(m_rblColumns.getat(static_cast<int>(i)).find(colcode::Label));
        columns->setat(map[i], partner);
    }
    std::vector<int> localKeys;
    std::vector<int> externalKeys;
    if (flags & kReloadUpdate) {
        if (!CqVanduOleDbEngine::chooseKeys(&localKeys, &externalKeys, m_rblColumns, *columns,
                                            flags, nullptr, true) ||
            localKeys.empty()) {
            PrintError("Could not identify a key column to match for Reload Update. You may "
                       "identify a KEYCOLUMN in the Grid/Columns/Advanced/Flags dialog.");
            return false;
        }
    } else if (LinkedToQuery(m_rblLink) &&
               !QueryRowsPairByPosition(m_rblColumns, m_rblRows, map, rows->count())) {
        // The rows pair by the grid's key among the query's columns, or not at all.
        using E = CqVanduOleDbEngine;
        std::vector<int> gridKey;
        const bool keyGiven = E::chooseBestKey(&gridKey, nullptr, m_rblColumns, flags) &&
                              !gridKey.empty() &&
                              std::all_of(gridKey.begin(), gridKey.end(), [&](int k) {
                                  return k >= 0 && k < static_cast<int>(map.size()) &&
                                         map[static_cast<size_t>(k)] >= 0;
                              });
        if (!keyGiven ||
            !E::chooseKeys(&localKeys, &externalKeys, m_rblColumns, *columns, flags, nullptr,
                           true) ||
            localKeys.empty()) {
            const std::string misplaced =
                MisplacedKeyColumn(m_rblColumns, gridKey, map, queryLabels);
            if (!misplaced.empty()) {
                PrintError(misplaced.c_str());
                return false;
            }
            PrintError("Could not Reload data: the query's rows cannot be matched to the grid's "
                       "rows, because the query gives no key column of the grid. Add the key "
                       "column to the query, or use Reload All to replace the grid's rows and "
                       "columns with the query's.");
            return false;
        }
    }
    // Existing cells take the reloaded values (the grid's own columns are updated, none added);
    // without a key the rows pair by position and the extra reloaded rows are appended.
    InvalidateGrid(false);
    if (!CqVanduRblUtil::Join(m_rblRows, m_rblColumns, localKeys, *rows, *columns, externalKeys,
                              false, false, false, true, !(flags & kReloadUpdate))) {
        PrintError("Could not Reload data. Existing columns are incompatible.");
        return false;
    }
    m_cache.bColumnsValid = false;
    const std::string of = columns->count() != m_rblColumns.count()
                               ? " (of " + std::to_string(columns->count()) + ")"
                               : std::string();
    PrintfMessage("Reloaded %d%s columns into %s.", matched, of.c_str(),
                  RowsText(rows->count()).c_str());
    return true;
}

bool CqVanduGridDoc::ReadData(unsigned flags, bool* pChanged) {
    if (pChanged) *pChanged = false;
    if (!m_pAgent) {
        PrintError("An Agent is required to Load Data.");
        return false;
    }
    std::vector<unsigned> order;
    if (!(flags & kReloadAll) && !CqVanduRblUtil::ColumnDataOrdinals(&order, m_rblColumns))
        return false;
    if (!m_pAgent->ApplyColumnsToLink(&m_rblLink, m_rblColumns)) return false;
    QRbl newRows;
    QRbl newColumns;
    m_bGridReady = false;
    const bool loaded = m_pAgent->DataLoad(this, &m_rblLink, &newColumns, &newRows);
    m_bGridReady = true;
    if (flags != kReloadAll && !CqVanduRblUtil::ColumnDataOrdinals(&order, newColumns)) {
        RefreshGrid(true, true, true, true);
        return loaded;
    }
    flags |= kOrdinalMinus2;
    const QRbl keptRows = m_rblRows;
    const QRbl keptColumns = m_rblColumns;
    bool ok = loaded && MergeReloaded(&newRows, &newColumns, flags);
    SetColumnDefaults(&m_rblColumns);
    m_cache.bColumnsValid = false;
    const bool changed = !(m_rblRows == keptRows);
    if (pChanged) *pChanged = changed;
    // Reload All refreshes whatever it read, but a source it could not read is a failure, not
    // a reload that found nothing new.
    if (ok && (changed || (flags & kReloadAll))) {
        RefreshGrid(true, true, true, true);
        return true;
    }
    if (ok) PrintMessage("Grid document unchanged.", true, false, true);
    InvalidateGrid(false);
    m_rblRows = keptRows;
    m_rblColumns = keptColumns;
    m_cache.bColumnsValid = false;
    RefreshGrid(false, false, false, false);
    return ok;
}

bool CqVanduGridDoc::OnReload(unsigned flags) {
    WaitCursor wait;
    bool changed = false;
    // Reload and Reload Update merge into the formulas' results; the formulas come back.
    QRbl formulas;
    const bool keptFormulas =
        (flags == 0 || flags == kReloadUpdate) && PrepareRowsForWrite(&formulas);
    const bool read = ReadData(flags, &changed);
    if (keptFormulas) RestoreRowValues(&formulas);
    if (!read) return false;
    m_bUnwritten = false;
    // Unchanged rows were put back: nothing happened that a script would need to repeat.
    if (!changed && !(flags & kReloadAll)) return true;
    if (flags == 0) {
        Record("Grid.DataRead");
    } else {
        const char* comment = flags == kReloadUpdate ? "'Update"
                              : flags == kReloadAll  ? "'All"
                                                     : "'Rows";
        Record("Grid.DataRead " + sVbsHex(QRb(long(flags))) + " " + comment);
    }
    return true;
}

bool CqVanduGridDoc::HasUnsavedWork() const {
    if (!IsModified()) return false;
    const bool ofDataSource = m_pAgent && !m_rblLink.isempty();
    return !ofDataSource || !GetPathName().empty() || m_bUnwritten;
}

bool CqVanduGridDoc::ReloadAsked(unsigned flags) {
    if (m_bUnwritten) {
        const int answer = AfxMessageBox("Reload replaces the changes to " + GetDocName() +
                                             " that are not written to the data source.  Write "
                                             "them first?",
                                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_KEEPBUTTON3);
        if (answer == IDCANCEL) return false;
        if (answer == IDYES && !WriteData()) return false;
    }
    return OnReload(flags);
}

bool CqVanduGridDoc::CloseWriteAsked() {
    // The question is the user's: not of a grid without a window, nor while the program closes
    // (which asks itself), nor for a script's close.
    if (!m_bUnwritten || !m_pAgent || !GetFirstView() ||
        CqVanduState::IsSet(CqVanduState::esMainFrameClosing) ||
        CqInterfaceTracker::m_nInterfaceCalls > 0 || CqAutomationTracker::m_nAutomationCalls > 0)
        return true;
    const int answer = AfxMessageBox("Closing " + GetDocName() +
                                         " drops the changes that are not written to the data "
                                         "source.  Write them first?",
                                     MB_YESNOCANCEL | MB_ICONQUESTION | MB_KEEPBUTTON3);
    if (answer == IDCANCEL) return false;
    return answer != IDYES || WriteData();
}

bool CqVanduGridDoc::WriteData() {
    if (!m_pAgent) return false;
    // Link element 1 is the table's, with a flag (code 95) for a query.
    const QRb table = m_rblLink.count() > 1 ? m_rblLink.getat(1) : QRb();
    const bool query = gridlists::CodeInt(table.getrb(), 95, 0) != 0;
    // A table the write makes (Create Table, code 94 of the link) gets every column of the grid.
    constexpr long kCreateTable = 0x20000;
    const bool createsTable =
        m_rblLink.count() > 0 &&
        (gridlists::CodeInt(m_rblLink.getat(0).getrb(), 94, 0) & kCreateTable) != 0;
    if (const std::vector<std::string> foreign =
            createsTable ? std::vector<std::string>() : ColumnsNotOfTheTable(m_rblColumns, query);
        !foreign.empty()) {
        std::string named;
        for (const std::string& label : foreign)
            named += (named.empty() ? "" : ", ") + label;
        const bool one = foreign.size() == 1;
        const std::string it = one ? "it" : "them";
        const std::string columns = std::string(one ? "column " : "columns ") + named;
        // The whole reason, with what to do, goes to Results; the status bar, too narrow for it,
        // gets its first words.
        CqVanduAgentManager::Instance().Results(
            ("Nothing was written: the table has no " + columns + "; a Join added " + it +
             " from another grid. Delete " + it +
             " in Grid > Columns... and Write Data again, or copy the grid (Data > Copy...) to "
             "keep " +
             it +
             ". A joined grid is written whole only as a new table: a new table name with "
             "Create Table checked (Data > Data Link..., Update - Advanced).")
                .c_str(),
            false, false, true, true);
        if (CqVanduApp* app = theApp())
            app->ShowStatusMessage(
                "Nothing was written: a Join added " + columns + " (see Results).", true);
        return false;
    }
    // The places a Join's columns had in the other table name none in the table made anew.
    if (createsTable) SetAsideJoinedOrdinals(m_rblColumns);
    if (!CqVanduRblUtil::VerifyGrid(m_rblRows, m_rblColumns, true, true)) {
        PrintError("Grid is not prepared to Write Data");
        RefreshGrid(true, true, true, true);
        return false;
    }
    if (!CqVanduOleDbEngine::PrepareColumnForWrite(&m_rblColumns, false)) {
        PrintError("Grid columns are not prepared to Write Data");
        RefreshGrid(true, true, true, true);
        return false;
    }
    // The source gets the formulas' results; the formulas come back afterwards.
    QRbl formulas;
    std::vector<std::string> results;
    const bool keptFormulas = PrepareRowsForWrite(&formulas, &results);
    // A formula that failed on the way switched formulas off and left its own name in its cells
    // and in every cell after it: those names must never reach the source.
    if (keptFormulas && !IsFormulaActive()) {
        RestoreRowValues(&formulas);
        PrintError("Write Data failed.");
        return false;
    }
    TypeNewColumnsByValues();
    m_bGridReady = false;
    InvalidateGrid(false);
    const bool ok = m_pAgent->DataWrite(this, &m_rblLink, &m_rblColumns, &m_rblRows);
    m_cache.bColumnsValid = false;
    if (ok) {
        m_bUnwritten = false;
        NoteWritten();
        RecordFormulaScript(); // a replay computes what was written as the session did
        for (const std::string& line : results)
            Record(line);
        Record("Grid.DataWrite");
    } else {
        PrintError("Write Data failed.");
    }
    m_bGridReady = true;
    RefreshGrid(true, false, false, false);
    if (keptFormulas) RestoreRowValues(&formulas);
    return ok;
}

void CqVanduGridDoc::SetAsideColumnsOfTheRead(const QRbl& columns, bool carried) {
    // Link element 2 is the record of the rows as read, where the link's agent keeps one.
    if (m_rblLink.count() < 3) return;
    // A removal leaves the other columns' ordinals out of range, and the list drops them all:
    // the columns are known by name, the bookmark (ordinal 0) aside.
    auto isData = [](const QRb& column) {
        return gridlists::CodeInt(column.getrb(), colcode::Ordinal, 1) >= 1;
    };
    auto dataColumns = [&](const QRbl& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.count(); ++i) {
            const QRb column = list.getatk(i);
            if (isData(column))
                names.push_back(static_cast<std::string>(column.find(colcode::Name)));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The columns the new list keeps of the grid's: those it carries over from their old place.
    std::vector<std::string> kept;
    for (int i = 0; i < columns.count(); ++i) {
        const QRb column = columns.getatk(i);
        if (!isData(column)) continue;
        const std::string name = static_cast<std::string>(column.find(colcode::Name));
        const long from = gridlists::CodeInt(column.getrb(), colcode::Index, -1);
        const bool sameColumn =
            from >= 0 && from < m_rblColumns.count() &&
            static_cast<std::string>(
                m_rblColumns.getatk(static_cast<int>(from)).find(colcode::Name)) == name;
        if (!carried || sameColumn) kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    const std::vector<std::string> before = dataColumns(m_rblColumns);
    if (carried && std::includes(kept.begin(), kept.end(), before.begin(), before.end()))
        return; // no column of the grid's goes
    // One record per table the grid was read from or written to.
    for (int at = 2; at < m_rblLink.count(); ++at) {
        std::optional<CqOleDbReadSnapshot> record =
            CqOleDbReadSnapshot::FromCell(m_rblLink.getat(at));
        if (!record) continue;
        const std::vector<std::string> aside = record->AsideColumnNames();
        std::vector<std::string> keptHere;
        for (const std::string& name : kept)
            if (!carried || std::find(aside.begin(), aside.end(), name) == aside.end())
                keptHere.push_back(name);
        record->SetAsideColumns(m_rblRows, m_rblColumns, keptHere);
        if (record->AsideColumnNames() == aside) continue;
        QRb cell = record->ToCell();
        m_rblLink.setat(at, cell);
    }
}

bool CqVanduGridDoc::OnDataLink() {
    if (!m_pAgent) return false;
    const QRb link = m_rblLink.count() > 0 ? m_rblLink.getat(0) : QRb();
    const QRb table = m_rblLink.count() > 1 ? m_rblLink.getat(1) : QRb();
    const QRbl columns = m_rblColumns;
    m_bGridReady = false;
    InvalidateGrid(false);
    const bool changed = m_pAgent->OnDataLinkProperties(&m_rblLink, &m_rblColumns, &m_rblRows);
    m_bGridReady = true;
    m_cache.bColumnsValid = false;
    if (!changed) {
        InvalidateGrid(false);
        return false;
    }
    const CqVanduPropDesc* linkDesc = nullptr;
    const CqVanduPropDesc* tableDesc = nullptr;
    m_pAgent->GetPropDesc(&linkDesc, &tableDesc);
    if (RecordingAllowed()) {
        if (!(m_rblColumns == columns))
            LogPropertyList(m_rblColumns, columns, colcode::Index, Vandu::apdColumn);
        const QRb newLink = m_rblLink.count() > 0 ? m_rblLink.getat(0) : QRb();
        const QRb newTable = m_rblLink.count() > 1 ? m_rblLink.getat(1) : QRb();
        if (newLink != link)
            LogProperty(recordable(newLink), recordable(link), "Set propLink=Grid.LinkProperties",
                        "propLink", "Set Grid.LinkProperties=propLink", linkDesc, true, QRb());
        if (newTable != table)
            LogProperty(newTable, table, "Set propTable=Grid.TableProperties", "propTable",
                        "Set Grid.TableProperties=propTable", tableDesc, true, QRb());
    }
    SetModifiedFlag(true);
    // The edits before stay undoable, as after a write, while the columns they name are still
    // the grid's; a dialog that changed the number of columns leaves them nothing to undo into.
    const bool columnsMoved = m_rblColumns.count() != columns.count();
    RefreshGrid(true, true, columnsMoved, true);
    return true;
}

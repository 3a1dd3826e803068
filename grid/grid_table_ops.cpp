// The grid document's table operations: Sort, Group, Filter and Join of its rows through the
// row-list operations of core/tables, on the whole rows or on a working copy of the selection,
// and Copy of columns into a new grid. Formula cells of the key column take part with their
// shown text but keep their formulas; a copy gets the formulas' results, or, before they are
// computed, a peer script of its own. Every operation is one undoable step: the history swaps a
// kept state (or, for a sort of the whole grid, the row order) in and out. Each records one
// statement that replays it; an operation no statement can express records the rows it changed.
// Called by the Data menu's commands (grid_table_commands.cpp) and the automation.
#include "grid/grid_table_ops.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/services/CqVanduState.h"
#include "core/services/script_text.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/values/value_text.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_codes.h"
#include "grid/grid_formula.h"
#include "grid/grid_lists.h"
#include "platform/gridkit/cell_text.h"
#include "platform/gridkit/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <unordered_map>

using namespace gridedit;

namespace {

// The points ordered by row and within a row by column, each once.
CqVanduSelection Ordered(const std::vector<QPoint>& points) {
    CqVanduSelection sel(points.begin(), points.end());
    std::sort(sel.begin(), sel.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    return sel;
}

std::vector<rblist*> Nodes(const QRbl& list) {
    std::vector<rblist*> out;
    rblist* head = list.getrbl();
    if (!head) return out;
    rblist* n = head;
    do {
        out.push_back(n);
        n = n->next;
    } while (n != head);
    return out;
}

std::string PropertiesFromChain(const char* variable, const resbuf* values) {
    return std::string("Set ") + variable + "=App.Utility.Properties: " + variable +
           ".String(vbLf) = " + sVbsLiteralStr(sprintrb(values, 3, -1, "\n"), true);
}

bool SameChain(const resbuf* a, const resbuf* b) {
    return rbeqall(a, b, false, true);
}

// The rows as clipboard text: cells by tab (each as it shows, quoted where it must be), rows
// by line feed.
std::string ClipboardText(const QRbl& rows) {
    std::string text;
    bool first = true;
    gridlists::ForEachChain(rows, [&](const resbuf* row) {
        if (!first) text += '\n';
        first = false;
        for (const resbuf* rb = row; rb; rb = rb->rbnext) {
            if (rb != row) text += '\t';
            text += UGClipboardCell(UGDisplayText(rbstring(rb)).toStdString());
        }
    });
    return text;
}

void PutOnClipboard(const QRbl& rows) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(ClipboardText(rows)));
}

std::string Number(int n) {
    return std::to_string(n);
}

} // namespace

// ---- The working region ------------------------------------------------------------------

// What an operation works on: the document's own rows, or a copy of the selected cells (their
// whole rows with Entire Row) in which the key column's formula cells hold their shown text.
struct TableRegion {
    bool bUsed = false;
    CqVanduSelection selection; // in the document
    QRbl rows;
    CqVanduRowMap rowMap;
    // The region rows whose key cell had a formula, and that formula.
    std::unordered_map<const resbuf*, QRb> formulas;
};

std::map<int, std::string> CqVanduGridDocTableOps::KeyFormulaTexts(CqVanduGridDoc& doc, int key) {
    std::map<int, std::string> texts;
    if (key < 0 || key >= doc.m_rblColumns.count() || doc.GetFormulaState() != 0) return texts;
    const int gridCol = doc.GridColFromListPos(key);
    const QRb column = doc.m_rblColumns.getat(key);
    const bool columnFormula = gridlists::CodeInt(column.getrb(), colcode::FormulaType, 0) != 0;
    int row = 0;
    std::vector<int> formulaRows;
    gridlists::ForEachChain(doc.m_rblRows, [&](const resbuf* chain) {
        const resbuf* cell = rbfindnth(chain, key);
        if (cell &&
            (cell->restype == colcode::Formula || (columnFormula && cell->restype == RTVOID)))
            formulaRows.push_back(row);
        ++row;
    });
    for (int r : formulaRows) {
        const QRb shown = gridCol >= 0 && doc.ListPosFromGridCol(gridCol) == key
                              ? doc.GetCellValue(gridCol, r, true)
                              : QRb(rbstring(rbfindnth(doc.GetRow(r).getrb(), key)));
        texts[r] = shown.isempty() ? std::string() : static_cast<std::string>(shown);
    }
    return texts;
}

namespace {

TableRegion MakeRegion(CqVanduGridDoc& doc, int key, const std::vector<QPoint>& points,
                       bool entireRow, bool entireColumn,
                       const std::map<int, std::string>& formulaTexts) {
    TableRegion region;
    region.bUsed = !entireRow || !entireColumn;
    std::vector<rblist*> docRows = Nodes(doc.m_rblRows);
    if (region.bUsed) {
        region.selection = Ordered(points);
        if (entireColumn)
            CqVanduRblUtil::SelectExtendColumns(region.selection, doc.m_rblRows.count());
        CqVanduRblUtil::Select(region.rows, nullptr, &region.rowMap, doc.m_rblRows,
                               region.selection, entireRow);
    }
    // The formula cells of the key column take part with their shown text, in the region or,
    // working on the whole rows, in place; RestoreFormulas puts the formulas back.
    for (const auto& [row, text] : formulaTexts) {
        if (row < 0 || row >= static_cast<int>(docRows.size())) continue;
        resbuf* chain = docRows[static_cast<size_t>(row)]->rb;
        if (region.bUsed) {
            auto it = region.rowMap.find(chain);
            if (it == region.rowMap.end()) continue;
            chain = it->second;
        }
        resbuf* cell = rbfindnth(chain, key);
        if (!cell) continue;
        region.formulas[chain] = QRb::fromChain(rbdup1(cell));
        const QRb shown(text);
        rbcopyval(cell, shown.getrb(), true);
    }
    return region;
}

// Puts the formulas back into the rows that still hold a key cell of theirs. Rows taken out
// stay alive in the taken list until this has run, so no address is reused meanwhile.
void RestoreFormulas(TableRegion& region, QRbl& docRows, int key) {
    if (region.formulas.empty()) return;
    gridlists::ForEachChain(region.bUsed ? region.rows : docRows, [&](const resbuf* chain) {
        auto it = region.formulas.find(chain);
        if (it == region.formulas.end()) return;
        if (resbuf* cell = rbfindnth(chain, key)) rbcopyval(cell, it->second.getrb(), true);
    });
}

// Clears the selected cells of the document and pastes the region over them.
void PasteBack(CqVanduGridDoc& doc, const TableRegion& region, bool entireRow, bool clearFirst) {
    if (clearFirst) CqVanduRblUtil::Clear(doc.m_rblRows, region.selection, entireRow, false);
    CqVanduRblUtil::Paste(doc.m_rblRows, region.selection, region.rows, entireRow);
}

} // namespace

// ---- Undo --------------------------------------------------------------------------------

int CqVanduGridDoc::KeepTableUndo(std::shared_ptr<TableUndo> undo) {
    // With the history gone, no kept state can come back; nor can those of steps forgotten at
    // its oldest end.
    if (!m_pCmdPipe || m_pCmdPipe->historysize() == 0) m_tableUndo.clear();
    if (m_pCmdPipe && m_pCmdPipe->forgottentag() != 0)
        std::erase_if(m_tableUndo, [&](const auto& kept) {
            return kept.second->nRecordTag != 0 &&
                   kept.second->nRecordTag <= m_pCmdPipe->forgottentag();
        });
    const int id = ++m_nTableUndoNext;
    m_tableUndo[id] = std::move(undo);
    return id;
}

bool CqVanduGridDoc::MsgTableState(const QRb& args) {
    // A negative id: the work of RunAsOneStep runs inside this handler.
    const int given = args.isempty() ? 0 : static_cast<int>(args);
    const int id = std::abs(given);
    auto it = m_tableUndo.find(id);
    if (it == m_tableUndo.end()) return false;
    if (cmdIsUndo() || cmdIsRedo()) {
        SwapTableState(*it->second);
        return true;
    }
    if (given < 0 && !(m_oneStepWork && m_oneStepWork())) return false;
    cmdSetUndoCmd(emTableState, QRb(id)); // the change is made; undoing swaps it out
    return true;
}

void CqVanduGridDoc::SwapTableState(TableUndo& undo) {
    InvalidateCell();
    if (undo.bOrder) {
        if (undo.aPrevious.empty() && !undo.aAfter.empty()) {
            // Rows replaced since (deleted and put back) stand where they stood: the order is
            // one of positions, made from the rows as the sort left them.
            std::unordered_map<const resbuf*, int> position;
            position.reserve(undo.aBefore.size());
            for (size_t i = 0; i < undo.aBefore.size(); ++i)
                position.emplace(undo.aBefore[i], static_cast<int>(i));
            undo.aPrevious.resize(undo.aAfter.size());
            for (size_t i = 0; i < undo.aAfter.size(); ++i)
                undo.aPrevious[i] = position[undo.aAfter[i]];
            undo.aBefore.clear();
            undo.aAfter.clear();
        }
        std::vector<rblist*> nodes = Nodes(m_rblRows);
        const auto& previous = undo.aPrevious;
        if (nodes.size() != previous.size()) return;
        std::vector<resbuf*> chains(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const auto p = static_cast<size_t>(previous[i]);
            if (undo.bApplied)
                chains[p] = nodes[i]->rb;
            else
                chains[i] = nodes[p]->rb;
        }
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->rb = chains[i];
        undo.bApplied = !undo.bApplied;
        RefreshGrid(true, false, false, false);
        return;
    }
    std::swap(m_rblRows, undo.rows);
    std::swap(m_rblColumns, undo.columns);
    std::swap(m_rbGrid, undo.grid);
    RefreshGrid(true, true, false, false);
}

// ---- Common steps ------------------------------------------------------------------------

struct CqVanduGridDocTableOps::Step {
    CqVanduGridDoc& doc;
    bool bUndoable;
    std::shared_ptr<CqVanduGridDoc::TableUndo> undo;

    Step(CqVanduGridDoc& d, bool keepLists) : doc(d) {
        CqVanduCmdPipe* pipe = doc.GetCmdPipe();
        bUndoable = pipe && pipe->isenabled();
        undo = std::make_shared<CqVanduGridDoc::TableUndo>();
        if (keepLists) {
            undo->rows = doc.m_rblRows;
            undo->columns = doc.m_rblColumns;
            undo->grid = doc.m_rbGrid;
        }
    }
};

void CqVanduGridDocTableOps::Finish(CqVanduGridDoc& doc, Step& step, bool structure,
                                    bool quietRefresh) {
    {
        // The refresh records no property statements: the operation's own statement replays it.
        std::unique_ptr<CqVanduState> quiet;
        if (quietRefresh) quiet = std::make_unique<CqVanduState>(CqVanduState::esNoRecord);
        doc.RefreshGrid(true, structure, false, true);
        if (structure) doc.m_rbAppliedGrid = doc.m_rbGrid;
    }
    if (step.bUndoable && doc.SendMsg(emTableState, QRb(doc.KeepTableUndo(step.undo))))
        if (CqVanduCmdPipe* pipe = doc.GetCmdPipe()) step.undo->nRecordTag = pipe->undotag();
}

void CqVanduGridDocTableOps::RecordChangedRows(CqVanduGridDoc& doc, const QRbl& rowsBefore,
                                               const QRbl& columnsBefore) {
    if (!doc.RecordingAllowed()) return;
    const int addedColumns = doc.m_rblColumns.count() - columnsBefore.count();
    for (int i = 0; i < addedColumns; ++i) {
        QRb column = doc.m_rblColumns.getat(columnsBefore.count() + i);
        column.del(colcode::Index);
        doc.Record(PropertiesFromChain("propCol", column.getrb()));
        doc.Record("Grid.Columns.Add propCol");
    }
    const int count = doc.m_rblRows.count();
    if (count != rowsBefore.count()) doc.Record("Grid.NumRows = " + Number(count));
    std::vector<rblist*> before = Nodes(rowsBefore);
    std::vector<rblist*> after = Nodes(doc.m_rblRows);
    for (int r = 0; r < count; ++r) {
        const resbuf* now = after[static_cast<size_t>(r)]->rb;
        if (addedColumns == 0 && r < static_cast<int>(before.size()) &&
            SameChain(now, before[static_cast<size_t>(r)]->rb))
            continue;
        doc.Record(PropertiesFromChain("propRow", now));
        doc.Record("Grid.Rows.Assign " + Number(r + 1) + ", propRow");
    }
}

// ---- Sort --------------------------------------------------------------------------------

bool CqVanduGridDoc::SortRows(int key, const std::vector<QPoint>& selection, bool entireRow,
                              bool entireColumn, bool reverse, bool caseSensitive,
                              bool blanksLast) {
    if (!GetGridCtrl() || key < 0 || key >= m_rblColumns.count()) return false;
    const auto formulas = CqVanduGridDocTableOps::KeyFormulaTexts(*this, key);
    const bool whole = entireRow && entireColumn;
    // A sort of the whole grid keeps the order for undoing; the rows are kept for recording
    // the changed rows when no statement can name the key column.
    CqVanduGridDocTableOps::Step step(
        *this, !whole || CqVanduGridDocTableOps::ShownColumn(*this, key) < 0);
    const auto type =
        static_cast<DBTYPE>(gridlists::CodeInt(m_rblColumns.getat(key).getrb(), colcode::Type, 0));
    InvalidateCell();
    TableRegion region = MakeRegion(*this, key, selection, entireRow, entireColumn, formulas);
    if (region.bUsed) {
        CqVanduRblUtil::Sort(region.rows, key, type, reverse, caseSensitive, blanksLast);
        RestoreFormulas(region, m_rblRows, key);
        PasteBack(*this, region, entireRow, true);
    } else {
        // The whole grid: the history keeps the order, not the rows.
        std::vector<rblist*> nodes = Nodes(m_rblRows);
        auto chains = [&nodes] {
            std::vector<const resbuf*> out(nodes.size());
            for (size_t i = 0; i < nodes.size(); ++i)
                out[i] = nodes[i]->rb;
            return out;
        };
        if (step.bUndoable) step.undo->aBefore = chains();
        CqVanduRblUtil::Sort(m_rblRows, key, type, reverse, caseSensitive, blanksLast);
        RestoreFormulas(region, m_rblRows, key);
        if (step.bUndoable) {
            step.undo->bOrder = true;
            step.undo->aAfter = chains();
        }
    }
    CqVanduGridDocTableOps::Finish(*this, step, false, false);
    const CqVanduCmdPipe::TagScope tagged(step.undo->nRecordTag);

    // Grid.Sort leaves Reverse, Case Sensitive and Blanks Last at False, False and True.
    const std::string column = Number(GridColFromListPos(key) + 1);
    if (!whole || CqVanduGridDocTableOps::ShownColumn(*this, key) < 0)
        CqVanduGridDocTableOps::RecordChangedRows(*this, step.undo->rows, step.undo->columns);
    else if (!reverse && !caseSensitive && blanksLast)
        Record("Grid.Sort " + column);
    else
        Record("Grid.Sort " + column + ", " + sVbsBool(reverse) + ", " + sVbsBool(caseSensitive) +
               ", " + sVbsBool(blanksLast));
    return true;
}

// ---- Group and Filter --------------------------------------------------------------------

std::shared_ptr<CqVanduGridDoc::TableUndo>
CqVanduGridDocTableOps::Thin(CqVanduGridDoc& doc, int key, const std::vector<QPoint>& selection,
                             bool entireRow, bool entireColumn, bool cutToClipboard, bool deleteRow,
                             const std::function<void(QRbl&, QRbl*)>& take) {
    if (!doc.GetGridCtrl() || key < 0 || key >= doc.m_rblColumns.count()) return nullptr;
    const auto formulas = KeyFormulaTexts(doc, key);
    Step step(doc, true);
    doc.InvalidateCell();
    TableRegion region = MakeRegion(doc, key, selection, entireRow, entireColumn, formulas);
    // The taken rows stay alive until the formulas are back (see RestoreFormulas).
    QRbl taken;
    if (region.bUsed) {
        take(region.rows, &taken);
        RestoreFormulas(region, doc.m_rblRows, key);
        PasteBack(doc, region, entireRow, true);
    } else {
        take(doc.m_rblRows, &taken);
        RestoreFormulas(region, doc.m_rblRows, key);
    }
    if (cutToClipboard) PutOnClipboard(taken);
    Finish(doc, step, deleteRow, true);
    if (auto* ctrl = doc.GetGridCtrl()) ctrl->AdjustComponentSizes();
    return step.undo;
}

// The display column of a list position that is shown, else -1.
int CqVanduGridDocTableOps::ShownColumn(CqVanduGridDoc& doc, int key) {
    const int gridCol = doc.GridColFromListPos(key);
    return gridCol >= 0 && doc.ListPosFromGridCol(gridCol) == key ? gridCol : -1;
}

bool CqVanduGridDoc::CollateRows(int key, const std::vector<QPoint>& selection, bool entireRow,
                                 bool entireColumn, bool caseSensitive, bool cutToClipboard,
                                 bool clearKey, bool deleteRow) {
    const auto kept = CqVanduGridDocTableOps::Thin(
        *this, key, selection, entireRow, entireColumn, cutToClipboard, deleteRow,
        [&](QRbl& rows, QRbl* out) {
            CqVanduRblUtil::Collate(rows, key, caseSensitive, out, clearKey, deleteRow);
        });
    if (!kept) return false;
    const CqVanduCmdPipe::TagScope tagged(kept->nRecordTag);
    // Grid.Group deletes whole rows of the whole grid, comparing without case by default.
    const int gridCol = CqVanduGridDocTableOps::ShownColumn(*this, key);
    if (!entireRow || !entireColumn || !deleteRow || gridCol < 0)
        CqVanduGridDocTableOps::RecordChangedRows(*this, kept->rows, kept->columns);
    else if (!caseSensitive && !cutToClipboard)
        Record("Grid.Group " + Number(gridCol + 1));
    else
        Record("Grid.Group " + Number(gridCol + 1) + ", " + sVbsBool(caseSensitive) + ", " +
               sVbsBool(cutToClipboard));
    return true;
}

bool CqVanduGridDoc::FilterRows(int key, const std::string& text,
                                const std::vector<QPoint>& selection, bool entireRow,
                                bool entireColumn, bool caseSensitive, bool partialMatch,
                                bool cutToClipboard, bool clear, bool deleteRow) {
    const auto kept = CqVanduGridDocTableOps::Thin(
        *this, key, selection, entireRow, entireColumn, cutToClipboard, deleteRow,
        [&](QRbl& rows, QRbl* out) {
            CqVanduRblUtil::Filter(rows, key, text, caseSensitive, partialMatch, out, clear,
                                   deleteRow);
        });
    if (!kept) return false;
    const CqVanduCmdPipe::TagScope tagged(kept->nRecordTag);
    // Grid.Filter deletes whole rows, without case and matching whole cells by default.
    const int gridCol = CqVanduGridDocTableOps::ShownColumn(*this, key);
    const std::string head =
        "Grid.Filter " + Number(gridCol + 1) + ", " + sVbsLiteralStr(text, true);
    if (!entireRow || !entireColumn || !deleteRow || gridCol < 0)
        CqVanduGridDocTableOps::RecordChangedRows(*this, kept->rows, kept->columns);
    else if (!caseSensitive && !partialMatch && !cutToClipboard)
        Record(head);
    else
        Record(head + ", " + sVbsBool(caseSensitive) + ", " + sVbsBool(!partialMatch) + ", " +
               sVbsBool(cutToClipboard));
    return true;
}

// ---- Join --------------------------------------------------------------------------------

namespace {

// The grid's rows as a join or a copy reads them: with its formulas active, a copy in which
// every formula cell holds its shown text. With `shownOnly` the formula cells of a hidden
// column, which are never computed (they show nowhere), keep their formulas instead of taking
// an empty text.
QRbl RowsWithFormulaResults(CqVanduGridDoc& source, bool* copied, bool shownOnly = false) {
    *copied = false;
    if (source.GetFormulaState() != 0) return QRbl();
    const auto takes = [&source, shownOnly](int c) {
        return !shownOnly || CqVanduGridDocTableOps::ShownColumn(source, c) >= 0;
    };
    bool any = false;
    for (int c = 0; c < source.m_rblColumns.count() && !any; ++c)
        any = takes(c) && !CqVanduGridDocTableOps::KeyFormulaTexts(source, c).empty();
    if (!any) return QRbl();
    QRbl copy = source.m_rblRows;
    std::vector<rblist*> rows = Nodes(copy);
    for (int c = 0; c < source.m_rblColumns.count(); ++c)
        if (takes(c))
            for (const auto& [row, text] : CqVanduGridDocTableOps::KeyFormulaTexts(source, c))
                if (resbuf* cell = rbfindnth(rows[static_cast<size_t>(row)]->rb, c)) {
                    const QRb shown(text);
                    rbcopyval(cell, shown.getrb(), true);
                }
    *copied = true;
    return copy;
}

} // namespace

bool CqVanduGridDoc::JoinGrids(int key, const std::vector<QPoint>& selection,
                               CqVanduGridDoc* source, int sourceKey, bool entireRow,
                               bool entireColumn, bool caseSensitive, bool ignoreBlanks,
                               bool append, bool update, bool outer, bool addColumns) {
    if (!GetGridCtrl() || !source || source == this) return false;
    if (key >= m_rblColumns.count() || sourceKey >= source->m_rblColumns.count()) return false;
    const bool keyed = key >= 0 && sourceKey >= 0;
    const auto formulas =
        keyed ? CqVanduGridDocTableOps::KeyFormulaTexts(*this, key) : std::map<int, std::string>();
    CqVanduGridDocTableOps::Step step(*this, true);
    bool copied = false;
    const QRbl sourceCopy = RowsWithFormulaResults(*source, &copied);
    const QRbl& sourceRows = copied ? sourceCopy : source->m_rblRows;
    const std::vector<int> keys = keyed ? std::vector<int>{key} : std::vector<int>();
    const std::vector<int> sourceKeys = keyed ? std::vector<int>{sourceKey} : std::vector<int>();

    InvalidateCell();
    TableRegion region =
        MakeRegion(*this, std::max(key, 0), selection, entireRow, entireColumn, formulas);
    bool ok;
    if (region.bUsed) {
        QRbl columns = m_rblColumns;
        if (addColumns) CqVanduRblUtil::JoinColumns(&region.rows, columns, source->m_rblColumns);
        ok = CqVanduRblUtil::Join(region.rows, columns, keys, sourceRows, source->m_rblColumns,
                                  sourceKeys, caseSensitive, ignoreBlanks, append, update, outer);
        if (ok) {
            // The key cells of the document stay as they are.
            if (keyed) CqVanduRblUtil::ClearColumn(region.rows, key, m_rblRows.count());
            if (addColumns)
                CqVanduRblUtil::JoinColumns(&m_rblRows, m_rblColumns, source->m_rblColumns);
            PasteBack(*this, region, entireRow, false);
        }
    } else {
        QRbl columns = m_rblColumns;
        if (addColumns) CqVanduRblUtil::JoinColumns(&m_rblRows, columns, source->m_rblColumns);
        ok = CqVanduRblUtil::Join(m_rblRows, columns, keys, sourceRows, source->m_rblColumns,
                                  sourceKeys, caseSensitive, ignoreBlanks, append, update, outer);
        if (keyed) RestoreFormulas(region, m_rblRows, key);
        if (addColumns) m_rblColumns = std::move(columns);
    }
    if (!ok) {
        // Join refused before changing anything but the added columns: put everything back.
        m_rblRows = std::move(step.undo->rows);
        m_rblColumns = std::move(step.undo->columns);
        RefreshGrid(true, true, false, false);
        return false;
    }
    CqVanduGridDocTableOps::Finish(*this, step, addColumns || outer || append, true);
    if (GetGridCtrl()) GetGridCtrl()->AdjustComponentSizes();
    const CqVanduCmdPipe::TagScope tagged(step.undo->nRecordTag);

    // Grid.Join numbers the key columns as shown; it cannot express a region or a key column
    // that is hidden.
    const int shownKey = keyed ? CqVanduGridDocTableOps::ShownColumn(*this, key) : -1;
    const int shownSourceKey = keyed ? CqVanduGridDocTableOps::ShownColumn(*source, sourceKey) : -1;
    // Grid.Join takes either Update or Outer, where the dialog may have both: such a join is
    // recorded by the rows it changed.
    const bool replayable = entireRow && entireColumn && (append || !(update && outer)) &&
                            (append || !keyed || (shownKey >= 0 && shownSourceKey >= 0));
    const std::string name = sVbsLiteralStr(source->GetDocName(), true);
    // A Join that neither appends, copies, adds rows nor adds columns changed nothing (the
    // dialog does not offer it): there is nothing to replay.
    if (!append && !update && !outer && !addColumns) return true;
    if (!replayable)
        CqVanduGridDocTableOps::RecordChangedRows(*this, step.undo->rows, step.undo->columns);
    else if (append && ignoreBlanks && !addColumns)
        Record("Grid.Join " + name);
    else
        Record("Grid.Join " + name + ", " + sVbsBool(append) + ", " + sVbsBool(update) + ", " +
               sVbsBool(outer) + ", " + sVbsBool(addColumns) + ", " +
               (keyed ? Number(shownKey + 1) : std::string("-1")) + ", " +
               (keyed ? Number(shownSourceKey + 1) : std::string("-1")) + ", " +
               sVbsBool(caseSensitive) + ", " + sVbsBool(ignoreBlanks));
    return true;
}

// ---- Copy --------------------------------------------------------------------------------

namespace {

// The columns of a copy whose formula cells came with their results (the columns `source`
// shows): they need no script to compute them, so they become plain columns.
void DropFormulas(CqVanduGridDoc& source, QRbl& columns) {
    gridlists::ForEachElement(columns, [&source](QRb& column) {
        const int at = source.ListPosFromLabel(gridlists::CodeText(column.getrb(), colcode::Label));
        if (at >= 0 && CqVanduGridDocTableOps::ShownColumn(source, at) < 0) return;
        column.del(colcode::Formula);
        column.del(colcode::FormulaType);
    });
}

bool HasFormulas(const CqVanduGridDoc& doc) {
    bool any = false;
    gridlists::ForEachChain(doc.m_rblColumns, [&any](const resbuf* column) {
        any = any || gridlists::CodeInt(column, colcode::FormulaType, 0) != 0;
    });
    gridlists::ForEachChain(doc.m_rblRows, [&any](const resbuf* row) {
        for (const resbuf* cell = row; cell && !any; cell = cell->rbnext)
            any = cell->restype == colcode::Formula;
    });
    return any;
}

} // namespace

bool CqVanduGridDoc::CopyGrid(const std::string& target, const std::vector<std::string>& labels) {
    const bool all = labels.empty() || static_cast<int>(labels.size()) == m_rblColumns.count();
    QRbl columns;
    if (all) {
        columns = m_rblColumns;
    } else {
        gridlists::ForEachChain(m_rblColumns, [&](const resbuf* column) {
            const std::string label = gridlists::CodeText(column, colcode::Label);
            if (std::find(labels.begin(), labels.end(), label) != labels.end())
                columns.append(QRb::fromChain(rbdupall(column)));
        });
        if (columns.count() != static_cast<int>(labels.size())) return false;
    }
    QRb properties = m_rbGrid;
    properties.del(gridcode::Agent);
    properties.del(gridcode::NewAgent);
    properties.set(QRb(columns.count()), gridcode::NumCols);
    properties.set(QRb(m_rblRows.count()), gridcode::NumRows);
    CqVanduGridDoc* made = nullptr;
    {
        CqVanduState quiet(CqVanduState::esNoRecord);
        made = CqVanduTableDialogs::Instance().newGrid(properties, target);
    }
    if (!made) return false;
    made->InvalidateCell();
    // The formulas' functions stay in this grid's script: the copy gets their results.
    bool computed = false;
    const QRbl results = RowsWithFormulaResults(*this, &computed, true);
    const QRbl& rows = computed ? results : m_rblRows;
    if (all) {
        made->m_rblColumns = m_rblColumns;
        made->m_rblRows = rows;
    } else {
        made->m_rblRows.empty();
        made->m_rblColumns = columns;
        CqVanduRblUtil::Join(made->m_rblRows, made->m_rblColumns, {}, rows, m_rblColumns, {}, true,
                             false, true, false, false);
    }
    if (computed) DropFormulas(*this, made->m_rblColumns);
    // Formulas not computed yet (not started, or in a hidden column): the copy computes them
    // itself.
    if (HasFormulas(*made)) CopyFormulaScript(*this, *made);
    made->RefreshGrid(true, true, true, false);
    RefreshGrid(true, false, false, false);
    std::string line = "Grid.Copy " + sVbsLiteralStr(target, true);
    if (!all)
        for (const std::string& label : labels)
            line += ", " + sVbsLiteralStr(label, true);
    Record(line);
    return true;
}

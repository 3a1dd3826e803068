// The Data menu's table commands of a grid document (Copy, Sort, Group, Filter, Join) with their
// enabling rules: each gathers the key column, the selection and what its dialog shows, asks
// through CqVanduTableDialogs and runs the table operation. Also the one-step bracket that
// Replace All uses. Mapped by the document's constructor.
#include "app/CqVanduMDIChildFrame.h"
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/column_pick_model.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduGridEdit.h"
#include "core/shell/doc_list.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/CqVanduTableOpDlgs.h"
#include "grid/grid_codes.h"
#include "grid/grid_commands.h"
#include "grid/grid_lists.h"
#include "grid/grid_table_ops.h"
#include "platform/fw/cmd_target.h"
#include "platform/gridkit/CUGEdit.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"

#include <QApplication>

#include <set>

using namespace gridedit;

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

std::vector<CqVanduGridDoc*> OpenGridDocuments() {
    std::vector<CDocument*> documents;
    VaAfxGetDocumentList(documents, "Grid", true);
    std::vector<CqVanduGridDoc*> grids;
    for (CDocument* d : documents)
        if (auto* g = dynamic_cast<CqVanduGridDoc*>(d)) grids.push_back(g);
    return grids;
}

CqVanduGridDoc* NewGridFromApp(const QRb& properties, const std::string& name) {
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    if (CqVanduDocManager* mgr = app->GetDocManager()) mgr->m_strDocTitle = name;
    auto* made = dynamic_cast<CqVanduGridDoc*>(app->NewGridDocument(properties, "", "", ""));
    // A new document takes the base of a name as of a path ("d:4Copy" would become "4Copy"); the
    // copy is named as given, a colon and all, so that its recorded line replays to this name.
    if (made) made->SetTitle(name);
    return made;
}

// The labels of a column list, in order; empty labels left out.
std::vector<std::string> LabelsOf(const QRbl& columns) {
    std::vector<std::string> labels;
    gridlists::ForEachChain(columns, [&](const resbuf* column) {
        std::string label = gridlists::CodeText(column, colcode::Label);
        if (!label.empty()) labels.push_back(std::move(label));
    });
    return labels;
}

} // namespace

CqVanduTableDialogs& CqVanduTableDialogs::Instance() {
    static CqVanduTableDialogs dialogs = [] {
        CqVanduTableDialogs d;
        d.Reset();
        return d;
    }();
    return dialogs;
}

void CqVanduTableDialogs::Reset() {
    sort = [](CqVanduSortDlgModel& m) { return CqVanduSortDlg(m).exec() == QDialog::Accepted; };
    group = [](CqVanduCollateDlgModel& m) {
        return CqVanduCollateDlg(m).exec() == QDialog::Accepted;
    };
    filter = group;
    join = [](CqVanduJoinDlgModel& m) { return CqVanduJoinDlg(m).exec() == QDialog::Accepted; };
    copy = [](const QRbl& columns, std::string* name, std::vector<std::string>* labels) {
        CqVanduColumnPickDlg dialog(columns, nullptr);
        dialog.model().m_sGrid = *name;
        if (dialog.exec() != QDialog::Accepted) return false;
        *name = dialog.model().m_sGrid;
        *labels = dialog.model().m_asColumns;
        return !labels->empty() && !name->empty();
    };
    openGrids = OpenGridDocuments;
    newGrid = NewGridFromApp;
}

// ---- What the dialogs are told -----------------------------------------------------------

namespace {

struct KeyAndSelection {
    int key = -1;
    std::vector<QPoint> selection;
    CqVanduTableOpInput input;
};

// The current cell's column, the selection (list positions) and the dialog's inputs; false
// without a current cell.
bool Gather(CqVanduGridDoc& doc, KeyAndSelection* out) {
    int col = -1;
    long row = -1;
    if (!doc.GetCurrentCell(&col, &row)) return false;
    out->key = doc.ListPosFromGridCol(col);
    if (out->key < 0) return false;
    doc.GetSelectedCells(&out->selection, nullptr, true);
    if (out->selection.empty()) out->selection.emplace_back(out->key, static_cast<int>(row));
    std::set<int> columns;
    for (const QPoint& p : out->selection)
        columns.insert(p.x());
    const QRb column = doc.m_rblColumns.getat(out->key);
    out->input.sKeyLabel = gridlists::CodeText(column.getrb(), colcode::Label);
    out->input.nHidden = doc.GetColCount(true) - doc.GetColCount(false);
    out->input.nSelectedColumns = static_cast<int>(columns.size());
    out->input.nKeyOleDbType =
        static_cast<int>(gridlists::CodeInt(column.getrb(), colcode::Type, 0));
    return true;
}

// The edit box's selected text while a cell is edited, else empty.
std::string EditSelection(CqVanduGridDoc& doc) {
    CqVanduCug* ctrl = doc.GetGridCtrl();
    if (!ctrl || !ctrl->IsEditing() || !ctrl->GetEditCtrl()) return {};
    return ctrl->GetEditCtrl()->textCursor().selectedText().toStdString();
}

} // namespace

// ---- Commands ----------------------------------------------------------------------------

void CqVanduGridDoc::OnDataSort() {
    KeyAndSelection k;
    if (!GetGridCtrl() || GetGridCtrl()->IsEditing() || !Gather(*this, &k)) return;
    CqVanduSortDlgModel model(k.input);
    if (!CqVanduTableDialogs::Instance().sort(model)) return;
    model.Accept();
    const CqVanduTableOptions& o = model.m_opt;
    WaitCursor wait;
    SortRows(k.key, k.selection, o.bEntireRow, o.bEntireColumn, o.bReverse, o.bCaseSensitive,
             o.bBlanksLast);
}

void CqVanduGridDoc::OnDataGroup() {
    KeyAndSelection k;
    if (!GetGridCtrl() || GetGridCtrl()->IsEditing() || !Gather(*this, &k)) return;
    CqVanduCollateDlgModel model(k.input, false);
    if (!CqVanduTableDialogs::Instance().group(model)) return;
    model.Accept();
    const CqVanduTableOptions& o = model.m_opt;
    WaitCursor wait;
    CollateRows(k.key, k.selection, o.bEntireRow, o.bEntireColumn, o.bCaseSensitive,
                o.bCutToClipboard, o.bClear, o.bDeleteRow);
}

void CqVanduGridDoc::OnDataFilter() {
    KeyAndSelection k;
    if (!GetGridCtrl() || !Gather(*this, &k)) return;
    // The text selected in the cell being edited, else the remembered text, else the cell's.
    const std::string selected = EditSelection(*this);
    const bool editing = GetGridCtrl()->IsEditing();
    int col = -1;
    long row = -1;
    GetCurrentCell(&col, &row);
    std::string cellText;
    if (const QRb shown = GetCellValue(col, static_cast<int>(row), true); !shown.isempty())
        cellText = static_cast<std::string>(shown);
    if (editing) GetGridCtrl()->EditCancel();
    CqVanduCollateDlgModel model(k.input, true);
    if (editing && !selected.empty())
        model.m_opt.sFilter = selected;
    else if (model.m_opt.sFilter.empty())
        model.m_opt.sFilter = cellText;
    model.Evaluate();
    if (!CqVanduTableDialogs::Instance().filter(model)) return;
    model.Accept();
    const CqVanduTableOptions& o = model.m_opt;
    WaitCursor wait;
    FilterRows(k.key, o.sFilter, k.selection, o.bEntireRow, o.bEntireColumn, o.bCaseSensitive,
               !o.bMatchEntireCell, o.bCutToClipboard, o.bClear, o.bDeleteRow);
}

void CqVanduGridDoc::OnDataJoin() {
    KeyAndSelection k;
    if (!GetGridCtrl() || GetGridCtrl()->IsEditing() || !Gather(*this, &k)) return;
    CqVanduJoinInput input;
    // Grids are named as their windows show them, this one and the sources alike.
    input.sName = CqVanduMDIChildFrame::WindowName(this);
    input.sKeyLabel = k.input.sKeyLabel;
    input.asLabels = LabelsOf(m_rblColumns);
    std::set<int> selected;
    for (const QPoint& p : k.selection)
        selected.insert(p.x());
    for (int c : selected) {
        std::string label = gridlists::CodeText(m_rblColumns.getat(c).getrb(), colcode::Label);
        if (!label.empty()) input.asSelectedLabels.push_back(std::move(label));
    }
    const std::vector<CqVanduGridDoc*> grids = CqVanduTableDialogs::Instance().openGrids();
    std::vector<CqVanduGridDoc*> sources;
    for (CqVanduGridDoc* g : grids)
        if (g != this) {
            sources.push_back(g);
            input.aSources.push_back(
                {CqVanduMDIChildFrame::WindowName(g), LabelsOf(g->m_rblColumns)});
        }
    CqVanduJoinDlgModel model(std::move(input));
    if (!CqVanduTableDialogs::Instance().join(model)) return;
    model.Accept();
    // The source is the grid of the chosen entry (two grids may share a name).
    if (model.m_nFrom < 0 || model.m_nFrom >= static_cast<int>(sources.size())) return;
    CqVanduGridDoc* source = sources[static_cast<size_t>(model.m_nFrom)];
    const CqVanduTableOptions& o = model.m_opt;
    int key = k.key;
    int sourceKey = source->ListPosFromLabel(model.KeyLabel());
    if (o.nJoinType != CqVanduTableOptions::joinRelation) key = sourceKey = -1;
    WaitCursor wait;
    JoinGrids(key, k.selection, source, sourceKey, o.bEntireRow, o.bEntireColumn, o.bCaseSensitive,
              o.bIgnoreBlanks, o.nJoinType == CqVanduTableOptions::joinAppend, o.bUpdate, o.bOuter,
              o.bAddColumns);
}

void CqVanduGridDoc::OnDataCopy() {
    if (!GetGridCtrl() || GetGridCtrl()->IsEditing()) return;
    std::string name = GetDocName();
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    name += "Copy";
    std::vector<std::string> labels;
    if (!CqVanduTableDialogs::Instance().copy(m_rblColumns, &name, &labels)) return;
    CopyGrid(name, labels);
}

void CqVanduGridDoc::MapTableCommands() {
    auto editing = [this] { return GetGridCtrl() && GetGridCtrl()->IsEditing(); };
    auto current = [this] { return GetCurrentCell(nullptr, nullptr); };
    MapCommand(tablecmd::Copy, [this] { OnDataCopy(); });
    MapUpdate(tablecmd::Copy, [=, this](CCmdUI* ui) { ui->Enable(GetGridCtrl() && !editing()); });
    MapCommand(tablecmd::Sort, [this] { OnDataSort(); });
    MapCommand(tablecmd::Group, [this] { OnDataGroup(); });
    for (unsigned id : {tablecmd::Sort, tablecmd::Group})
        MapUpdate(id,
                  [=, this](CCmdUI* ui) { ui->Enable(GetGridCtrl() && !editing() && current()); });
    MapCommand(tablecmd::Filter, [this] { OnDataFilter(); });
    MapUpdate(tablecmd::Filter, [=, this](CCmdUI* ui) { ui->Enable(GetGridCtrl() && current()); });
    MapCommand(tablecmd::Join, [this] { OnDataJoin(); });
    MapUpdate(tablecmd::Join, [=, this](CCmdUI* ui) {
        ui->Enable(GetGridCtrl() && !editing() && current() &&
                   CqVanduTableDialogs::Instance().openGrids().size() >= 2);
    });
}

// ---- One step ----------------------------------------------------------------------------

bool CqVanduGridDoc::RunAsOneStep(const std::function<bool()>& work) {
    CqVanduCmdPipe* pipe = GetCmdPipe();
    if (!pipe || !pipe->isenabled() || pipe->mode() != CqVanduCmdPipe::cmIdle) return work();
    // The edits work makes are sent from inside this step's handler, so the history keeps
    // only the step; undoing it swaps the kept lists back.
    auto kept = std::make_shared<TableUndo>();
    kept->rows = m_rblRows;
    kept->columns = m_rblColumns;
    kept->grid = m_rbGrid;
    const int id = KeepTableUndo(kept);
    bool changed = false;
    m_oneStepWork = [&] {
        work();
        changed = !(m_rblRows == kept->rows) || !(m_rblColumns == kept->columns);
        return changed;
    };
    SendMsg(emTableState, QRb(-id));
    m_oneStepWork = nullptr;
    if (!changed) m_tableUndo.erase(id);
    return changed;
}

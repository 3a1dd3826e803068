// The grid view: creation of the grid control by run-time class, command routing, printing
// through the grid kit and the find-dialog hand-over. Made by the grid document template.
#include "grid/CqVanduGridView.h"

#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDataSource.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "platform/fw/document.h"
#include "platform/fw/print_setup.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/ug_defs.h"

#include <QAction>
#include <QKeySequence>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace {

// Commands the view passes to a peer formula script's view: Run, Run Hidden, Pause, Stop.
constexpr unsigned kScriptCommands[] = {60737, 41027, 60738, 60739};
constexpr unsigned ID_FILE_PRINT = 57607;
constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;

// The grid window's keys and the commands they send (the keys its menus show). Keys the cell
// editor needs for itself while it is open (Del, Shift or Ctrl with Space) stay with the
// control; while the editor is open it claims Ctrl+A and Shift+Enter for its own text. Ctrl+F and
// Ctrl+H are also the program's Find and Replace: inside the grid window the nearest action wins,
// so they are the grid's Find all Cols and Replace there.
struct GridKey {
    const char* keys;
    unsigned id;
};
constexpr GridKey kGridKeys[] = {
    {"Ctrl+Up", gridcmd::GoTop},
    {"Ctrl+Down", gridcmd::GoBottom},
    {"Ctrl+Home", gridcmd::GoFirstCell},
    {"Ctrl+End", gridcmd::GoLastCell},
    {"Ctrl+C", gridcmd::Copy},
    {"Ctrl+X", gridcmd::Cut},
    {"Ctrl+V", gridcmd::Paste},
    {"Ctrl+A", gridcmd::SelectAll},
    {"Ctrl+Shift+A", gridcmd::SelectColumn},
    {"Shift+Return", gridcmd::Edit},
    {"Alt+Up", gridcmd::MoveUp},
    {"Alt+Down", gridcmd::MoveDown},
    {"Alt+Left", gridcmd::MoveLeft},
    {"Alt+Right", gridcmd::MoveRight},
    {"Alt+Ins", gridcmd::InsertRow},
    {"Alt+Del", gridcmd::DeleteRows},
    {"Alt+Shift+Down", gridcmd::AppendRow},
    {"Alt+Shift+Up", gridcmd::TruncateRow},
    {"Ctrl+Shift+Ins", gridcmd::InsertColumn},
    {"Ctrl+Shift+Del", gridcmd::DeleteColumn},
    {"Alt+Shift+Right", gridcmd::AppendColumn},
    {"Alt+Shift+Left", gridcmd::RemoveColumn},
    {"Ctrl+Z", gridcmd::Undo},
    {"Ctrl+Y", gridcmd::Redo},
    {"Ctrl+M", gridcmd::EditMemo},
    {"Ctrl+G", gridcmd::GoToCell},
    {"Ctrl+L", gridcmd::Columns},
    {"Alt+Return", gridcmd::GridProperties},
    {"Ctrl+Shift+F", findcmd::Find},
    {"Ctrl+F", findcmd::FindAllColumns},
    {"Ctrl+H", findcmd::Replace},
    {"Ctrl+Alt+F", findcmd::FindAllGrids},
    {"Ctrl+Shift+H", findcmd::ReplaceAllColumns},
    {"Ctrl+Alt+H", findcmd::ReplaceAllGrids},
    {"F3", findcmd::RepeatFind},
    {"Shift+F3", findcmd::RepeatFindUp},
    {"Ctrl+R", gridcmd::Reload},
    {"Ctrl+Shift+D", gridcmd::ReloadUpdate},
    {"Ctrl+Shift+R", gridcmd::ReloadAll},
    {"Ctrl+W", gridcmd::WriteData},
    {"Ctrl+D", gridcmd::DataLink},
    {"Ctrl+Shift+C", tablecmd::Copy},
    {"Ctrl+Shift+L", tablecmd::Filter},
    {"F5", formulacmd::Refresh},
    {"F11", formulacmd::EditPeerScript},
};

// Commands during which the agent has the grid's lists.
constexpr unsigned kAgentListCommands[] = {gridcmd::DataLink,   gridcmd::WriteData,
                                           gridcmd::Reload,     gridcmd::ReloadUpdate,
                                           gridcmd::ReloadRows, gridcmd::ReloadAll};

// An editor the user did not open to work in its text (opened by typing, or by Enter going on
// from the cell before) holds an edit as a spreadsheet's does: a command of the window's keys
// that an open editor keeps from running commits it first. One opened with F2 or a click keeps
// its keys, and a text the cell refuses keeps the editor open.
bool CommitEditNotOpenedForText(CqVanduCug* grid) {
    if (!grid || !grid->IsEditing()) return false;
    const CUGEdit* editor = grid->GetEditCtrl();
    if (!editor || editor->ArrowsMoveCaret()) return false;
    return grid->CommitEdit();
}

bool IsScriptCommand(unsigned id) {
    for (unsigned c : kScriptCommands)
        if (c == id) return true;
    return false;
}

} // namespace

CqVanduGridView::CqVanduGridView(QWidget* parent) : CView(parent) {
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    for (const GridKey& key : kGridKeys) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromLatin1(key.keys)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setData(key.id);
        const unsigned id = key.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        addAction(action);
    }
}

bool CqVanduGridView::RunCommand(unsigned id) {
    const auto enabled = [this, id] {
        CCmdUI ui(id);
        ui.DoUpdate(this, true);
        return ui.IsEnabled();
    };
    if (!enabled() && !(CommitEditNotOpenedForText(m_pGridCtrl) && enabled())) return false;
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

CqVanduGridView::~CqVanduGridView() {
    if (CqVanduGridDoc* doc = GetDocument(); doc && doc->GetGridCtrl() == m_pGridCtrl)
        doc->SetGridCtrl(nullptr);
    delete m_pGridCtrl; // a child widget the view made; gone before the view's base
    m_pGridCtrl = nullptr;
}

CqVanduGridDoc* CqVanduGridView::GetDocument() const {
    return dynamic_cast<CqVanduGridDoc*>(CView::GetDocument());
}

void CqVanduGridView::OnInitialUpdate() {
    CqVanduGridDoc* doc = GetDocument();
    if (!m_pGridCtrl && doc) {
        const CRuntimeClass* cls = doc->m_pAgent && doc->m_pAgent->pGridCtrlClass
                                       ? doc->m_pAgent->pGridCtrlClass
                                       : CqVanduCug::GetThisClass();
        CObject* made = cls->CreateObject();
        auto* ctrl = dynamic_cast<CqVanduCug*>(made);
        if (!ctrl) {
            delete made; // not a grid control: the view stays without one
            return;
        }
        ctrl->m_pView = this;
        ctrl->EnableUpdate(false);
        ctrl->setParent(this);
        ctrl->setObjectName(QStringLiteral("gridControl%1").arg(IDC_GRID_CONTROL));
        ctrl->setGeometry(rect());
        ctrl->CreateGrid();
        m_pGridCtrl = ctrl;
        doc->SetGridCtrl(ctrl);
        doc->AttachDataSource(std::make_unique<CqVanduGridDataSource>(doc));
        PrepareFormulasWhenScrolled(*ctrl, *doc);
    }
    if (!m_pGridCtrl) return;
    CView::OnInitialUpdate();
    m_pGridCtrl->show();
    m_pGridCtrl->EnableUpdate(true);
}

void CqVanduGridView::OnUpdate(CView*, long, void*) {
    if (m_pGridCtrl) m_pGridCtrl->RedrawAll();
}

void CqVanduGridView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    if (m_pGridCtrl) m_pGridCtrl->setGeometry(rect());
}

bool CqVanduGridView::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    CqVanduGridDoc* doc = GetDocument();
    // While the agent works on the grid's lists (its Data Link dialog open, a write or a reload
    // under way) the document serves no cells: the window keeps its last picture meanwhile and
    // is painted anew when the agent is done.
    if (code == CN_COMMAND && !info && m_pGridCtrl && m_pGridCtrl->GetEnableUpdate() &&
        std::find(std::begin(kAgentListCommands), std::end(kAgentListCommands), id) !=
            std::end(kAgentListCommands)) {
        m_pGridCtrl->EnableUpdate(false);
        struct Resume {
            QPointer<CqVanduCug> ctrl;
            ~Resume() {
                if (ctrl) ctrl->EnableUpdate(true);
            }
        } resume{m_pGridCtrl};
        return OnCmdMsg(id, code, extra, info);
    }
    if (doc && doc->m_pAgent && doc->m_pAgent->OnCmdMsg(id, code, extra, info)) return true;
    if (doc && IsScriptCommand(id) && doc->m_pFormulaDoc)
        if (CView* scriptView = doc->m_pFormulaDoc->GetFirstView())
            return scriptView->OnCmdMsg(id, code, extra, info);
    return CView::OnCmdMsg(id, code, extra, info);
}

int CqVanduGridView::BeginPrinting(QPagedPaintDevice* device) {
    if (!m_pGridCtrl || !device) return 0;
    for (int option :
         {UG_PRINT_LEFTMARGIN, UG_PRINT_TOPMARGIN, UG_PRINT_RIGHTMARGIN, UG_PRINT_BOTTOMMARGIN})
        m_pGridCtrl->PrintSetOption(option, 0);
    const int pages = m_pGridCtrl->PrintInit(device, 0, 0, m_pGridCtrl->GetNumberCols() - 1,
                                             m_pGridCtrl->GetNumberRows() - 1);
    m_bPrinting = true;
    return pages;
}

bool CqVanduGridView::PrintAll(QPagedPaintDevice* device, int first, int last) {
    const int pages = BeginPrinting(device);
    first = std::max(first, 1);
    last = last > 0 ? std::min(last, pages) : pages;
    if (first > last) {
        m_bPrinting = false;
        return false;
    }
    QPainter painter(device);
    for (m_nPrintPage = first; m_nPrintPage <= last; ++m_nPrintPage) {
        if (m_nPrintPage > first) device->newPage();
        m_pGridCtrl->PrintPage(&painter, m_nPrintPage);
    }
    painter.end();
    m_bPrinting = false;
    return true;
}

void CqVanduGridView::OnFilePrint() {
    QPrinter printer;
    if (!AfxPreparePrinter(printer, this, true)) return;
    // The pages the dialog asked for (both 0 for all of them).
    PrintAll(&printer, printer.fromPage(), printer.toPage());
}

void CqVanduGridView::OnFilePrintPreview() {
    QPrinter printer;
    AfxLoadPrinterSetup(printer);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintAll(p); });
    preview.exec();
}

long CqVanduGridView::OnFindReplace(long wParam, long lParam) {
    CqVanduGridDoc* doc = GetDocument();
    if (!doc || !m_pGridCtrl) return 1;
    int col = -1;
    long row = -1;
    doc->GetCurrentCell(&col, &row);
    const long result = m_pGridCtrl->ProcessFindDialog(wParam, lParam);
    if (m_pGridCtrl->m_bFindSelectMode) doc->GotoCell(col, row, true, true);
    return result;
}

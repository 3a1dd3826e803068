// The grid document type, the grid control's host links and the sample grid's place.
#include "grid/grid_registration.h"

#include "app/CqVanduApp.h"
#include "app/app_ids.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/shell/doc_list.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "grid/grid_commands.h"
#include "grid/grid_lists.h"

#include <QMenu>

#include <filesystem>
#include <system_error>

namespace {

// The grid window's context menu (menu 214): its commands go to the main window, which routes
// them to the active grid document.
std::unique_ptr<QMenu> GridContextMenu() {
    auto menu = std::make_unique<QMenu>();
    struct Item {
        const char* text;
        unsigned id;
    };
    const Item items[] = {
        {"Cu&t", gridcmd::Cut},
        {"&Copy", gridcmd::Copy},
        {"&Paste", gridcmd::Paste},
        {"&Delete", gridcmd::ClearCells},
        {nullptr, 0},
        {"Insert Row", gridcmd::InsertRow},
        {"Delete Row", gridcmd::DeleteRows},
        {"Insert Column", gridcmd::InsertColumn},
        {"Delete Column", gridcmd::DeleteColumn},
        {nullptr, 0},
        {"Edit &Memo...", gridcmd::EditMemo},
        {"&Cell...", gridcmd::GoToCell},
        {"&Columns...", gridcmd::Columns},
        {"Properties...", gridcmd::GridProperties},
    };
    for (const Item& item : items) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        const unsigned id = item.id;
        QObject::connect(action, &QAction::triggered, [id] {
            if (CqVanduCugHost::Instance().postCommand) CqVanduCugHost::Instance().postCommand(id);
        });
    }
    return menu;
}

CDocument* DocumentOfGrid(CqVanduCug* grid) {
    return grid ? grid->GetDocument() : nullptr;
}

} // namespace

void ConnectGridControlHost() {
    CqVanduCugHost& host = CqVanduCugHost::Instance();
    host.RegisterMenu(IDR_GRID_CONTEXT_MENU, GridContextMenu);
    host.nextGrid = [](CqVanduCug* grid) { return VaAfxGetNextGrid(grid, true); };
    host.activateGrid = [](CqVanduCug* grid) {
        CqVanduApp* app = theApp();
        if (CDocument* doc = DocumentOfGrid(grid); app && doc) app->ActivateDocument(doc, true);
    };
    host.columnOleDbType = [](CqVanduCug* grid, int col) {
        auto* doc = dynamic_cast<CqVanduGridDoc*>(DocumentOfGrid(grid));
        const int at = doc ? doc->ListPosFromGridCol(col) : -1;
        if (at < 0 || at >= doc->m_rblColumns.count()) return 0;
        return static_cast<int>(
            gridlists::CodeInt(doc->m_rblColumns.getat(at).getrb(), colcode::Type, 0));
    };
    host.findMessage = [] {
        CqVanduApp* app = theApp();
        if (auto* view = dynamic_cast<CqVanduGridView*>(app ? app->GetActiveView() : nullptr))
            view->OnFindReplace(0, 0);
    };
}

void RegisterGridDocumentType() {
    RegisterDocumentType({IDR_GRIDTYPE,
                          "\nGrid\nGrid\nKelvo Grid Files (*.qvg)\n.qvg\nQuorvantis.Kelvo.Grid\n"
                          "Quorvantis Kelvo Grid",
                          [] { return new CqVanduGridDoc; }, [] { return new CqVanduGridView; },
                          "x-office-spreadsheet"});
    ConnectGridControlHost();
}

std::string SampleGridPath() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path sample = program.parent_path() / "samples" / "Sample.qvg";
    return std::filesystem::exists(sample, ec) ? sample.string() : std::string();
}

// The grid window's menu bar: the tables of its menus and the routing of their items. The menu
// texts show the keys the grid window has for them; the keys themselves are the grid view's.
#include "grid/grid_menu.h"

#include "grid/grid_commands.h"
#include "grid/grid_formula.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/command_table.h"
#include "platform/fw/frame_wnd.h"

#include <QAction>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// The update pass's user interface for one item of the menu bar.
class MenuItemCmdUI : public CCmdUI {
public:
    MenuItemCmdUI(unsigned id, QAction* action) : CCmdUI(id), m_action(action) {}
    void Enable(bool on) override {
        CCmdUI::Enable(on);
        m_action->setEnabled(on);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
    void SetText(const std::string& text) override {
        CCmdUI::SetText(text);
        m_action->setText(QString::fromStdString(text));
    }

private:
    QAction* m_action;
};

// The route of the frame's menu commands: the frame first (its view, the view's document, its
// own handlers), then the main window and the program. The frame becomes the active one, so that
// commands that act on the active grid act on this one; a window that has the keyboard focus
// elsewhere (the command window) does not take the grid's menu commands.
class GridMenuRoute : public CCmdTarget {
public:
    explicit GridMenuRoute(CMDIChildWnd* frame) : m_frame(frame) {}

    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override {
        if (!m_frame) return false;
        if (m_frame->OnCmdMsg(id, code, extra, info)) return true;
        CMDIFrameWnd* main = m_frame->GetMDIFrame();
        return main && main->OnCmdMsg(id, code, extra, info);
    }
    void Activate() const {
        CMDIFrameWnd* main = m_frame ? m_frame->GetMDIFrame() : nullptr;
        if (main && main->MDIGetActive() != m_frame) main->MDIActivate(m_frame);
    }
    void Update(QMenu* menu) {
        if (!m_frame) return;
        Activate();
        CMDIFrameWnd* main = m_frame->GetMDIFrame();
        const bool autoEnable = main ? main->m_bAutoMenuEnable : true;
        for (QAction* action : menu->actions()) {
            bool ok = false;
            const unsigned id = action->data().toUInt(&ok);
            if (!ok || id == 0 || action->isSeparator() || action->menu()) continue;
            MenuItemCmdUI ui(id, action);
            ui.DoUpdate(this, autoEnable);
        }
    }
    void Run(unsigned id) {
        if (!m_frame) return;
        Activate();
        RouteCommand(id);
    }

private:
    QPointer<CMDIChildWnd> m_frame;
};

void FillMenu(QMenu* menu, const GridMenu& spec, const std::shared_ptr<GridMenuRoute>& route) {
    for (const GridMenuItem& item : spec.items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        // The text after the tab shows as the item's key.
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        const unsigned id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [route, id] { route->Run(id); });
    }
    for (const GridMenu& sub : spec.submenus)
        FillMenu(menu->addMenu(QString::fromLatin1(sub.title)), sub, route);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [route, menu] { route->Update(menu); });
}

} // namespace

const std::vector<GridMenu>& GridMenus() {
    using namespace gridcmd;
    static const std::vector<GridMenu> menus = {
        {"&Edit",
         {{Undo, "&Undo\tCtrl+Z"},
          {Redo, "Redo\tCtrl+Y"},
          {0, nullptr},
          {Cut, "Cu&t\tCtrl+X"},
          {Copy, "&Copy\tCtrl+C"},
          {Paste, "&Paste\tCtrl+V"},
          {ClearCells, "&Delete\tDel"},
          {0, nullptr},
          {Edit, "&Edit\tShift-Enter"},
          {EditFront, "Edit &Front\tShift-Space"},
          {EditBack, "Edit &Back\tCtrl-Space"},
          {EditMemo, "Edit &Memo...\tCtrl-M"},
          {0, nullptr},
          {findcmd::Find, "&Find...\tCtrl+Shift+F"},
          {findcmd::FindAllColumns, "Find &all Cols\tCtrl+F"},
          {findcmd::FindAllGrids, "Find all &Grids\tCtrl+Alt+F"},
          {findcmd::Replace, "R&eplace\tCtrl+H"},
          {findcmd::ReplaceAllColumns, "Repla&ce all Cols\tCtrl+Shift+H"},
          {findcmd::ReplaceAllGrids, "Replace a&ll Grids\tCtrl+Alt+H"},
          {findcmd::RepeatFind, "&Repeat Find\tF3"},
          {findcmd::RepeatFindUp, "&Repeat Find Up\tShift+F3"},
          {0, nullptr},
          {UndoEnabled, "Undo Ena&bled"}},
         {}},
        {"&Select",
         {{SelectAll, "&All\tCtrl+A"},
          {SelectColumn, "&Column\tCtrl+Shift+A"},
          {SelectRow, "&Row"},
          {InvertColumn, "In&vert (Column)"},
          {0, nullptr}},
         {{"&Find",
           {{findcmd::SelectCurrentColumn, "Current Column..."},
            {findcmd::SelectAllColumns, "All Columns..."}},
           {}}}},
        {"&Go To",
         {{GoTop, "&Top\tCtrl+Up"},
          {GoBottom, "&Bottom\tCtrl+Down"},
          {GoLeftmost, "&Left\tHome"},
          {GoRightmost, "&Right\tEnd"},
          {0, nullptr},
          {GoToCell, "&Cell...\tCtrl+G"}},
         {}},
        {"G&rid",
         {{Columns, "&Columns...\tCtrl+L"},
          {GridProperties, "Properties...\tAlt+Enter"},
          {AutoResize, "Auto Resi&ze"},
          {0, nullptr}},
         {{"&Rows",
           {{MoveUp, "Move Up\tAlt+Up"},
            {MoveDown, "Move Down\tAlt+Down"},
            {0, nullptr},
            {InsertRow, "Insert\tAlt+Insert"},
            {DeleteRows, "Delete\tAlt+Del"},
            {AppendRow, "&Append\tAlt+Shift+Dn"},
            {TruncateRow, "&Truncate\tAlt+Shift+Up"}},
           {}},
          {"C&olumns",
           {{MoveLeft, "Move Left\tAlt+Left"},
            {MoveRight, "Move Right\tAlt+Right"},
            {0, nullptr},
            {InsertColumn, "Insert\tCtrl+Shift+Insert"},
            {DeleteColumn, "Delete\tCtrl+Shift+Del"},
            {AppendColumn, "Append\tAlt+Shift+Right"},
            {RemoveColumn, "Remove\tAlt+Shift+Left"}},
           {}}}},
        {"&Data",
         {{Reload, "&Reload\tCtrl+R"},
          {ReloadUpdate, "Reload Up&date\tCtrl+Shift+D"},
          {ReloadRows, "Reload Ro&ws"},
          {ReloadAll, "Reload &All\tCtrl+Shift+R"},
          {WriteData, "&Write Data\tCtrl+W"},
          {DataLink, "&Data Link...\tCtrl+D"},
          {0, nullptr},
          {tablecmd::Copy, "&Copy...\tCtrl+Shift+C"},
          {tablecmd::Sort, "&Sort..."},
          {tablecmd::Group, "&Group..."},
          {tablecmd::Filter, "Fi&lter...\tCtrl+Shift+L"},
          {tablecmd::Join, "&Join..."}},
         {}},
        {"F&ormula",
         {{formulacmd::Global, "&Global..."},
          {formulacmd::Column, "Co&lumn..."},
          {formulacmd::Cell, "&Cell..."},
          {formulacmd::Expression, "&Expression..."},
          {0, nullptr},
          {formulacmd::Type, "&Type..."},
          {formulacmd::Enable, "&Enable"},
          {formulacmd::Refresh, "Re&fresh\tF5"}},
         {}},
        {"S&cript",
         {{formulacmd::Activate, "&Activate"},
          {formulacmd::EditPeerScript, "&Edit Peer Script\tF11"}},
         {}},
    };
    return menus;
}

std::unique_ptr<QMenuBar> MakeGridMenuBar(CMDIChildWnd* frame) {
    auto bar = std::make_unique<QMenuBar>();
    bar->setObjectName(QStringLiteral("GridMenuBar"));
    // A menu bar inside a window never moves to a desktop's global menu.
    bar->setNativeMenuBar(false);
    const auto route = std::make_shared<GridMenuRoute>(frame);
    for (const GridMenu& spec : GridMenus())
        FillMenu(bar->addMenu(QString::fromLatin1(spec.title)), spec, route);
    return bar;
}

void InstallGridMenu(CMDIChildWnd* frame) {
    if (!frame || !frame->layout() || frame->findChild<QMenuBar*>(QStringLiteral("GridMenuBar")))
        return;
    frame->layout()->setMenuBar(MakeGridMenuBar(frame).release()); // the layout's widget owns it
}

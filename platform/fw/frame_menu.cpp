// Menu bars and keys of document windows, routed through their frames.
#include "platform/fw/frame_menu.h"

#include "platform/fw/cmd_target.h"
#include "platform/fw/command_table.h"
#include "platform/fw/frame_wnd.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace {

constexpr unsigned kIdlePrompt = 0xFFFF;

// The update pass's user interface for one item of the menu bar.
class MenuItemCmdUI : public CCmdUI {
public:
    MenuItemCmdUI(unsigned id, QAction* action) : CCmdUI(id), m_action(action) {}
    void Enable(bool on) override {
        CCmdUI::Enable(on);
        m_action->setEnabled(on);
    }
    // An unchecked item shows no empty box beside it: only a check mark tells a state.
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        m_action->setCheckable(check != 0);
        m_action->setChecked(check != 0);
    }
    void SetText(const std::string& text) override {
        CCmdUI::SetText(text);
        m_action->setText(QString::fromStdString(text));
    }

private:
    QAction* m_action;
};

// The route of the frame's commands: the frame first (its view, the view's document, its own
// handlers), then the main window and the program. The frame becomes the active one, so that
// commands that act on the active document act on this one.
class FrameRoute : public CCmdTarget {
public:
    explicit FrameRoute(CMDIChildWnd* frame) : m_frame(frame) {}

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
    bool AutoEnable() const {
        CMDIFrameWnd* main = m_frame ? m_frame->GetMDIFrame() : nullptr;
        return main ? main->m_bAutoMenuEnable : true;
    }
    void Update(QMenu* menu) {
        if (!m_frame) return;
        Activate();
        for (QAction* action : menu->actions()) {
            bool ok = false;
            const unsigned id = action->data().toUInt(&ok);
            if (!ok || id == 0 || action->isSeparator() || action->menu()) continue;
            MenuItemCmdUI ui(id, action);
            ui.DoUpdate(this, AutoEnable());
        }
    }
    void Run(unsigned id) {
        if (!m_frame) return;
        Activate();
        RouteCommand(id);
    }
    // A key: the command runs only when its update leaves it enabled, as a menu item would.
    void RunKey(unsigned id) {
        if (!m_frame) return;
        Activate();
        CCmdUI ui(id);
        ui.DoUpdate(this, AutoEnable());
        if (ui.IsEnabled()) RouteCommand(id);
    }

private:
    QPointer<CMDIChildWnd> m_frame;
};

void FillMenu(QMenu* menu, const FrameMenu& spec, const std::shared_ptr<FrameRoute>& route) {
    for (const FrameMenuItem& item : spec.items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        const unsigned id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [route, id] { route->Run(id); });
        QObject::connect(action, &QAction::hovered, menu,
                         [id] { CCommandTable::Instance().ShowPrompt(id); });
    }
    for (const FrameMenu& sub : spec.submenus)
        FillMenu(menu->addMenu(QString::fromLatin1(sub.title)), sub, route);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [route, menu] { route->Update(menu); });
    // A closed menu gives the status bar back to the idle prompt.
    QObject::connect(menu, &QMenu::aboutToHide, menu,
                     [] { CCommandTable::Instance().ShowPrompt(kIdlePrompt); });
}

} // namespace

std::unique_ptr<QMenuBar> MakeFrameMenuBar(CMDIChildWnd* frame,
                                           const std::vector<FrameMenu>& menus) {
    auto bar = std::make_unique<QMenuBar>();
    // A menu bar inside a window never moves to a desktop's global menu.
    bar->setNativeMenuBar(false);
    const auto route = std::make_shared<FrameRoute>(frame);
    for (const FrameMenu& spec : menus)
        FillMenu(bar->addMenu(QString::fromLatin1(spec.title)), spec, route);
    return bar;
}

void InstallFrameMenu(CMDIChildWnd* frame, const std::vector<FrameMenu>& menus,
                      const char* objectName) {
    const QString name = QString::fromLatin1(objectName);
    if (!frame || !frame->layout() || frame->findChild<QMenuBar*>(name)) return;
    std::unique_ptr<QMenuBar> bar = MakeFrameMenuBar(frame, menus);
    bar->setObjectName(name);
    frame->layout()->setMenuBar(bar.release()); // the layout's widget owns it
}

namespace {

QAction* AddFrameKey(CMDIChildWnd* frame, const std::shared_ptr<FrameRoute>& route, unsigned id,
                     const QKeySequence& keys) {
    auto* action = new QAction(frame);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setData(id);
    QObject::connect(action, &QAction::triggered, frame, [route, id] { route->RunKey(id); });
    frame->addAction(action);
    return action;
}

// The key the user gave the command (Customize), when it is none of the table's keys.
QKeySequence CustomKey(const AcceleratorTable& table, unsigned id) {
    const QKeySequence keys = CCommandTable::Instance().Accelerator(id);
    for (const AcceleratorEntry& entry : table)
        if (entry.keys == keys) return {};
    return keys;
}

// The command ids of the items of the menu and its submenus.
void AddMenuIds(const QMenu* menu, std::vector<unsigned>& ids) {
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            AddMenuIds(action->menu(), ids);
        } else if (const unsigned id = action->data().toUInt(); id != 0) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
}

} // namespace

void InstallFrameKeys(CMDIChildWnd* frame, const AcceleratorTable* table) {
    if (!frame || !table) return;
    const auto route = std::make_shared<FrameRoute>(frame);
    std::vector<unsigned> ids;
    for (const AcceleratorEntry& entry : *table) {
        AddFrameKey(frame, route, entry.id, entry.keys);
        if (std::find(ids.begin(), ids.end(), entry.id) == ids.end()) ids.push_back(entry.id);
    }
    // A key given in Customize to one of the commands, or to an item of the frame's menu bar,
    // works in the window too, and follows later changes there (the command's shared action
    // changes with its key).
    for (const QMenuBar* bar : frame->findChildren<QMenuBar*>())
        for (QAction* title : bar->actions())
            if (title->menu()) AddMenuIds(title->menu(), ids);
    for (unsigned id : ids) {
        QAction* custom = AddFrameKey(frame, route, id, CustomKey(*table, id));
        QAction* shared = CCommandTable::Instance().Action(id);
        QObject::connect(shared, &QAction::changed, custom,
                         [custom, table, id] { custom->setShortcut(CustomKey(*table, id)); });
    }
}

// The default links of the grid control to the program.
#include "core/gridctl/CqVanduCugHost.h"

#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>

CqVanduCugHost& CqVanduCugHost::Instance() {
    static CqVanduCugHost host;
    return host;
}

CqVanduCugHost::CqVanduCugHost() {
    Reset();
}

void CqVanduCugHost::Reset() {
    postCommand = [](unsigned id) {
        if (!QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [id] {
                if (CFrameWnd* main = AfxGetMainWnd()) main->OnCommand(id);
            },
            Qt::QueuedConnection);
    };
    popupMenu = [](unsigned menuId, const QPoint& point, QWidget*) {
        std::unique_ptr<QMenu> menu = Instance().CreateMenu(menuId);
        if (menu) menu->exec(point);
    };
    nextGrid = [](CqVanduCug*) -> CqVanduCug* { return nullptr; };
    activateGrid = [](CqVanduCug*) {};
    findMessage = nullptr;
}

std::unique_ptr<QMenu> CqVanduCugHost::CreateMenu(unsigned id) const {
    auto it = m_menus.find(id);
    return it != m_menus.end() && it->second ? it->second() : nullptr;
}

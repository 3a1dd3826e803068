// Choosing an item of an editor's context menu as the user does: a right click into the editor's
// window opens the menu, the item is made the active one (its submenu opened first) and Enter
// chooses it.
#pragma once

#include "script/textblock/control/CWylTextBlockWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

namespace menutest {

// The action of the command in menu or one of its submenus; the submenu's own action in *via.
inline QAction* FindCommand(QMenu& menu, unsigned id, QAction** via) {
    for (QAction* a : menu.actions()) {
        if (a->menu()) {
            QAction* inner = nullptr;
            if (FindCommand(*a->menu(), id, &inner)) {
                *via = a;
                return a;
            }
        } else if (!a->isSeparator() && a->data().toUInt() == id) {
            *via = nullptr;
            return a;
        }
    }
    return nullptr;
}

// Right-clicks at the client point of the editor's window and chooses the command's item; false
// when no menu opened or the item was not in it.
inline bool ChooseFromContextMenu(CWylTextBlockWidget& view, QPoint at, unsigned id) {
    bool chosen = false;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        QAction* via = nullptr;
        QAction* item = FindCommand(*popup, id, &via);
        if (!item) {
            popup->close();
            driver.stop();
            return;
        }
        if (via) {
            popup->setActiveAction(via); // opens the submenu, which the next round looks into
            return;
        }
        popup->setActiveAction(item);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
        chosen = true;
        driver.stop();
    });
    driver.start();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view.viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&press); // as the desktop delivers it
    qApp->notify(view.viewport(), &press);
    driver.stop();
    QCoreApplication::processEvents();
    return chosen;
}

} // namespace menutest

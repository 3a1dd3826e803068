// Input to the running program's windows as the user gives it (offscreen): a key pressed with
// the focus in a widget (the window's shortcuts first, then the widget), and the item of a menu
// bar's menu after the menu's update pass.
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <vector>

// What a key press goes through before it reaches a widget: the window's shortcuts. QtTest's
// keyboard helpers call the same function of QtGui.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace input {

inline void Focus(QWidget* w) {
    w->window()->activateWindow();
    w->setFocus();
    QCoreApplication::processEvents();
}

inline void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  const QString& text = QString()) {
    Focus(w);
    if (!qt_sendShortcutOverrideEvent(w, 0, key, mods, text)) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    }
    QCoreApplication::processEvents();
}

// The item of the bar's menu by title path and id, after each menu's update pass.
inline QAction* MenuItem(QMenuBar* bar, std::vector<QString> path, unsigned id) {
    if (!bar) return nullptr;
    QList<QAction*> actions = bar->actions();
    for (const QString& title : path) {
        QMenu* menu = nullptr;
        for (QAction* a : actions)
            if (a->text() == title) menu = a->menu();
        if (!menu) return nullptr;
        Q_EMIT menu->aboutToShow();
        actions = menu->actions();
    }
    for (QAction* a : actions)
        if (!a->menu() && a->data().toUInt() == id) return a;
    return nullptr;
}

} // namespace input

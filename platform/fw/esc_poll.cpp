// The Esc poller. While a poll runs, every event that reaches the application filter is taken
// out of delivery: timer and socket notices are dropped (they come again), and any
// other event whose copy is faithful is kept and posted again when the poll ends. An event that
// cannot be copied faithfully is let through rather than lost, and so are the child
// notifications Qt sends while a deferred delete runs.
#include "platform/fw/esc_poll.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

#include <typeinfo>

EscPoll* EscPoll::instance() {
    static QPointer<EscPoll> poller;
    if (!poller) {
        auto* app = QCoreApplication::instance();
        if (!app) return nullptr;
        poller = new EscPoll(app);
        app->installEventFilter(poller);
    }
    return poller;
}

EscPoll::EscPoll(QObject* parent) : QObject(parent) {}

namespace {

// Whether the receiver of a key event belongs to window (null: to any window).
bool belongsTo(QObject* receiver, QWidget* window) {
    if (!window) return true;
    QWidget* top = window->window();
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window() == top;
    if (auto* win = qobject_cast<QWindow*>(receiver)) return win == top->windowHandle();
    return false;
}

// Whether a key event for receiver reaches widget: sent to it or a child of it, or to its
// window (where the window system's keys arrive) while it holds that window's focus.
bool reaches(QObject* receiver, QWidget* widget) {
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w == widget || widget->isAncestorOf(w);
    auto* win = qobject_cast<QWindow*>(receiver);
    if (!win || win != widget->window()->windowHandle()) return false;
    QWidget* focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

bool EscPoll::escPending(QWidget* window) {
    return poll(Watch::Esc, window);
}

bool EscPoll::keyPending(QWidget* widget) {
    return widget && poll(Watch::AnyKey, widget);
}

bool EscPoll::poll(Watch watch, QWidget* target) {
    if (m_capturing) return false; // never nests
    m_capturing = true;
    m_sawKey = false;
    m_watch = watch;
    m_window = target;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    m_capturing = false;
    m_window = nullptr;

    std::vector<Held> held;
    held.swap(m_held);
    for (Held& h : held) {
        if (!h.receiver) continue;
        // A widget paints only inside its window's paint pass: a paint event posted to it
        // later would draw nothing, so its region is marked for the next pass instead.
        if (h.event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(h.receiver.data()))
                widget->update(static_cast<QPaintEvent*>(h.event.get())->region());
            continue;
        }
        QCoreApplication::postEvent(h.receiver, h.event.release());
    }
    return m_sawKey;
}

bool EscPoll::eventFilter(QObject* receiver, QEvent* event) {
    if (!m_capturing) return false;
    // A timer fires again after its interval, and a socket notifier while its socket is ready;
    // a socket notice posted again later could find nothing to read (or no connection to
    // accept) and leave its handler waiting.
    if (event->type() == QEvent::Timer || event->type() == QEvent::SockAct ||
        event->type() == QEvent::SockClose)
        return true;
    // Qt decides itself whether a deferred delete is due at this loop level.
    if (event->type() == QEvent::DeferredDelete) return false;
    // Child notifications are sent, not posted, and name the child: one held past the child's
    // end (a deferred delete above sends ChildRemoved) would reach its parent's layout with a
    // dangling pointer. They change no data a poller's caller holds, so they pass.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
        event->type() == QEvent::ChildRemoved)
        return false;

    if (event->type() == QEvent::Paint && qobject_cast<QWindow*>(receiver)) {
        // The window system uncovered part of a window (a menu, tip or list over it closed).
        // Qt offers that first as a paint of the window, which a window of widgets does not
        // take; not taken, the same region follows at once as an expose, held below and
        // delivered after the poll. A held paint would count as taken, and its copy posted
        // later would be ignored: the uncovered region would keep the popup's picture.
        event->ignore();
        return true;
    }
    std::unique_ptr<QEvent> copy(event->clone());
    if (!copy) return false;
    const QEvent& copied = *copy;
    const QEvent& original = *event;
    // A subclass that does not override clone() copies only its base: such events pass.
    if (typeid(copied) != typeid(original)) return false;

    if (event->type() == QEvent::KeyPress) {
        if (m_watch == Watch::AnyKey ? reaches(receiver, m_window)
                                     : static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                                           belongsTo(receiver, m_window))
            m_sawKey = true;
    }
    m_held.push_back({receiver, std::move(copy)});
    return true;
}

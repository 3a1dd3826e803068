// Esc polling for long work on the UI thread (loading, reading, writing back rows), and the
// editors' check for a key already typed (colouring gives way to it). A poll lets
// Qt take in what the window system has queued while an application event filter holds every
// event back: an Esc key-down is noted, and each held event is posted again afterwards, so the
// Esc stays pending (as a key left in the queue) and no input handler, timer or paint runs in
// the middle of the caller's data-structure change. A region the window system uncovers during
// a poll (a popup over it closed) is painted when the held events are delivered. Queued slot calls
// and deferred deletes cannot be held without losing them and still run; list code must not be
// queued that way. Called by qwndusercanceled and the text-block widget.
#pragma once

#include "platform/export.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include <QEvent>
class QWidget;

class KV_EXPORT EscPoll : public QObject {
    Q_OBJECT
public:
    // The one poller of the application; null while no QApplication exists.
    static EscPoll* instance();

    // True when an Esc key-down is pending for a widget of window (null: any window of the
    // application). The key stays pending for later polls.
    bool escPending(QWidget* window);
    // True when a key press is pending for widget (or a child of it): sent to it, or to its
    // window while it has the window's focus. The key stays pending as above.
    bool keyPending(QWidget* widget);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    explicit EscPoll(QObject* parent);

    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    enum class Watch { Esc, AnyKey };
    bool poll(Watch watch, QWidget* target);

    bool m_capturing = false;
    bool m_sawKey = false;
    Watch m_watch = Watch::Esc;
    QWidget* m_window = nullptr;
    std::vector<Held> m_held;
};

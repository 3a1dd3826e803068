// The idle driver: calls the application's idle handler while the event loop has nothing to do,
// once per loop iteration while the handler asks for more, and not again after it answered that
// it is done until new input (a user event, a timer tick, a posted event) arrives. Events that
// arrive between two calls are served before the next call. Owned by CWinApp; runs only in the
// outermost event loop (never inside a modal dialog's loop).
#pragma once

#include "platform/export.h"

#include <QObject>
#include <functional>

// Keeps idle passes from running while it is open (a script's Sleep, which must start
// nothing under the script).
class KV_EXPORT IdleHold {
public:
    IdleHold();
    ~IdleHold();
    IdleHold(const IdleHold&) = delete;
    IdleHold& operator=(const IdleHold&) = delete;
    static bool Active();
};

class KV_EXPORT CIdleDriver : public QObject {
    Q_OBJECT
public:
    // handler(count) returns true while it has more to do; count restarts at 0 after new input.
    explicit CIdleDriver(std::function<bool(long)> handler, QObject* parent = nullptr);
    ~CIdleDriver() override;

    // Arms the driver as if input had arrived (code that queues idle work outside an event).
    void Kick();
    bool IsArmed() const { return m_armed; }
    // Runs idle passes until the handler is done, serving events in between; for tests and for
    // callers that must finish deferred work before going on. Returns the number of passes.
    int RunUntilDone(int maxPasses = 100000);
    // Counts as input: whether an event re-arms the driver.
    static bool IsIdleResettingEvent(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToBlock();
    bool RunOnePass();

    std::function<bool(long)> m_handler;
    bool m_armed = true; // the first idle time after start-up runs the handler
    bool m_inPass = false;
    long m_count = 0;
};

// The repaint throttle: an application event filter that holds a window's update request back
// while outside calls come quickly, and delivers one for each window when its period is up.
#include "platform/fw/update_throttle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace fw {
namespace {

// Calls closer together than this count as one run of calls.
constexpr qint64 kRunGapMs = 100;
// The shortest time between two repaints during a run.
constexpr qint64 kPeriodMs = 40;

class UpdateThrottle final : public QObject {
public:
    explicit UpdateThrottle(QObject* parent) : QObject(parent) {
        m_clock.start();
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &UpdateThrottle::Deliver);
    }

    void NoteCall() { m_lastCall = m_clock.elapsed(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || m_delivering) return false;
        const qint64 now = m_clock.elapsed();
        if (now - m_lastCall > kRunGapMs || now - m_lastPaint >= kPeriodMs) {
            m_lastPaint = now;
            return false;
        }
        // Held: the window's repaint waits for the period's end, when it gets its request.
        if (std::find(m_held.begin(), m_held.end(), receiver) == m_held.end())
            m_held.emplace_back(receiver);
        if (!m_timer.isActive()) m_timer.start(int(kPeriodMs - (now - m_lastPaint)));
        return true;
    }

private:
    void Deliver() {
        m_lastPaint = m_clock.elapsed();
        m_delivering = true;
        for (const QPointer<QObject>& receiver : std::exchange(m_held, {})) {
            if (!receiver) continue;
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(receiver, &request);
        }
        m_delivering = false;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastCall = -kRunGapMs - 1;
    qint64 m_lastPaint = -kPeriodMs - 1;
    bool m_delivering = false;
    std::vector<QPointer<QObject>> m_held;
};

UpdateThrottle* Throttle() {
    static QPointer<UpdateThrottle> throttle;
    if (!throttle) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return nullptr;
        throttle = new UpdateThrottle(app);
        app->installEventFilter(throttle);
    }
    return throttle;
}

} // namespace

void NoteOutsideCall() {
    if (UpdateThrottle* t = Throttle()) t->NoteCall();
}

} // namespace fw

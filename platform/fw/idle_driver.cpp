// The idle driver over Qt's event dispatcher: aboutToBlock tells that the loop is about to wait;
// one idle pass runs there, and while the handler wants more the dispatcher is woken so that the
// loop iterates (serving whatever arrived) and comes back. An application event filter re-arms
// the driver on input, so a handler that is done costs nothing until the user or a timer acts.
#include "platform/fw/idle_driver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QThread>

namespace {
int g_idleHolds = 0;
} // namespace

IdleHold::IdleHold() {
    ++g_idleHolds;
}

IdleHold::~IdleHold() {
    --g_idleHolds;
}

bool IdleHold::Active() {
    return g_idleHolds > 0;
}

CIdleDriver::CIdleDriver(std::function<bool(long)> handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    app->installEventFilter(this);
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread()))
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleDriver::OnAboutToBlock);
}

CIdleDriver::~CIdleDriver() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void CIdleDriver::Kick() {
    if (!m_armed) {
        m_armed = true;
        m_count = 0;
    }
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

bool CIdleDriver::IsIdleResettingEvent(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::Close:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::FocusIn:
    case QEvent::Drop:
    case QEvent::SockAct:
    case QEvent::ContextMenu:
        return true;
    default:
        return event->type() >= QEvent::User && event->type() <= QEvent::MaxUser;
    }
}

bool CIdleDriver::eventFilter(QObject* watched, QEvent* event) {
    // Our own pass may post events (repaints, action changes); those never re-arm the driver,
    // which is what keeps a finished handler from spinning.
    if (!m_inPass && !m_armed && IsIdleResettingEvent(event)) {
        m_armed = true;
        m_count = 0;
    }
    return QObject::eventFilter(watched, event);
}

bool CIdleDriver::RunOnePass() {
    m_inPass = true;
    const bool more = m_handler ? m_handler(m_count++) : false;
    m_inPass = false;
    if (!more) m_armed = false;
    return more;
}

void CIdleDriver::OnAboutToBlock() {
    // Only the outermost loop: a modal box's loop must not start deferred jobs under it.
    if (!m_armed || m_inPass || IdleHold::Active() || QThread::currentThread()->loopLevel() != 1)
        return;
    if (RunOnePass())
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

int CIdleDriver::RunUntilDone(int maxPasses) {
    int passes = 0;
    m_armed = true;
    m_count = 0;
    while (passes < maxPasses) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ++passes;
        if (!RunOnePass()) break;
    }
    return passes;
}

// The posted call: an event of its own type that copies faithfully, delivered to one runner.
#include "platform/fw/posted_call.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace fw {
namespace {

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent final : public QEvent {
public:
    CallEvent(QObject* context, std::function<void()> call)
        : QEvent(kCallEvent), m_context(context), m_call(std::move(call)) {}
    CallEvent* clone() const override { return new CallEvent(*this); }
    void Run() const {
        if (m_context && m_call) m_call();
    }

protected:
    CallEvent(const CallEvent&) = default;

private:
    QPointer<QObject> m_context;
    std::function<void()> m_call;
};

class Runner final : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        if (e->type() != kCallEvent) return QObject::event(e);
        static_cast<CallEvent*>(e)->Run();
        return true;
    }
};

Runner* TheRunner() {
    static QPointer<Runner> runner;
    if (!runner && QCoreApplication::instance()) runner = new Runner(QCoreApplication::instance());
    return runner;
}

} // namespace

void PostCall(QObject* context, std::function<void()> call) {
    if (Runner* runner = TheRunner())
        QCoreApplication::postEvent(runner, new CallEvent(context, std::move(call)));
}

} // namespace fw

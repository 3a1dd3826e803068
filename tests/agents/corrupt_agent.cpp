// An acceptable agent library that, when loaded, takes a class the program relies on out of
// the class registry: the loader must notice and stop the program.
#include "core/values/QRb.h"
#include "platform/fw/runtime_class.h"

#include <QObject>
#include <QtPlugin>

namespace {

struct RegistryBreaker {
    RegistryBreaker() { runtime_classes::remove(RUNTIME_CLASS(QRb)); }
} breaker;

} // namespace

class CorruptAgentPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.quorvantis.Kelvo.Agent/1.0" FILE "corrupt.json")
};

#include "corrupt_agent.moc"

// The plug-in's root object: it carries the module's version block (read by the host's agent
// loader before any code of the module runs). The agent class registers itself when the library
// loads; the host finds it among the module's run-time classes.
#include <QObject>
#include <QtPlugin>

class VanduAgentOleDbPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.quorvantis.Kelvo.Agent/1.0" FILE "VanduAgentOleDb.json")
};

#include "agent_plugin.moc"

// The instance's side of the automation channel: one session per connection that the shell
// channel hands over (its peer already checked to be this user). The session reads request
// frames, carries each dispatch call out on the UI thread against the objects it has handed
// out as handles (the first one is the root the application gives: its Application object),
// and answers with the result or the error. Handles live until the client releases them or
// disconnects; a handle whose object has gone (a closed document) answers the object's own
// disconnected error.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/desktop/automation_request.h"
#include "platform/export.h"

#include <QObject>
#include <functional>
#include <map>
#include <string>

class QLocalSocket;
class QSocketNotifier;

namespace desktop {

class KV_EXPORT AutomationSession : public QObject {
    Q_OBJECT
public:
    using RootSource = std::function<com::ComPtr<IDispatch>()>;
    using Logger = std::function<void(const std::string&)>;
    // Creates an object of the named class for the client (null with *hr saying why). Without
    // one, root requests that name a class are refused.
    using ClassSource =
        std::function<com::ComPtr<IDispatch>(const std::string& classId, HRESULT* hr)>;

    // Takes over the socket; bytes already read from it come first.
    AutomationSession(QLocalSocket* socket, const std::string& firstBytes, RootSource root,
                      Logger log, QObject* parent = nullptr);
    ~AutomationSession() override;

    // Answers one request (the socket-free core, for tests and the fuzz target).
    AutomationMessage Serve(const AutomationMessage& request);
    std::size_t HandleCount() const { return m_objects.size(); }
    void SetClassSource(ClassSource classes) { m_classes = std::move(classes); }

private:
    void OnReadable();
    void Feed(std::string_view bytes);
    void CloseConnection();
    std::uint32_t HandleOf(IUnknown* object);
    // The handle of an object handed to the client as a remote object, which releases it once.
    std::uint32_t HandOut(IUnknown* object);
    IUnknown* ObjectOf(std::uint32_t handle) const;
    bool ToWire(const VARIANT& v, WireValue& out, std::string* reason);
    AutomationMessage Call(const AutomationMessage& request);
    AutomationMessage Next(const AutomationMessage& request);

    // The connection's own descriptor: the session reads and writes it directly, one call at
    // a time, without the buffering of a Qt socket in between.
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    RootSource m_root;
    ClassSource m_classes;
    Logger m_log;
    AutomationReader m_reader;
    std::map<std::uint32_t, com::ComPtr<IUnknown>> m_objects;
    std::map<IUnknown*, std::uint32_t> m_handles; // by identity
    // How many remote objects the client holds for each handle; the last release ends it.
    std::map<std::uint32_t, std::size_t> m_handedOut;
    std::uint32_t m_nextHandle = 1;
};

// The answer that reports a failure.
KV_EXPORT AutomationMessage AutomationErrorAnswer(HRESULT hr, const std::string& description = {});

} // namespace desktop

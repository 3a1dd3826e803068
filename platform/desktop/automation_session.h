// The instance's side of the automation channel: one session per connection that the shell
// channel hands over (its peer already checked to be this user). The session reads request
// frames, carries each dispatch call out on the UI thread against the objects it has handed
// out as handles (the first one is the root the application gives: its Application object),
// and answers with the result or the error. Handles live until the client releases them or
// disconnects; a handle whose object has gone (a closed document) answers the object's own
// disconnected error.
//
// One call runs at a time over all sessions. A call may run the event loop under it (a box, a
// Sleep); a session whose bytes arrive meanwhile waits its turn and is served once the call has
// returned, and the session of the running call reads nothing until then. A session whose peer
// went away is never fed again, and it is deleted only when no frame of its own is running.
// Answers never wait for their client: what its socket does not take at once is kept and sent
// as the client reads, and a client that lets more than kAutomationMostUnsent bytes of answers
// pile up is cut off. A session serves a few calls at a time and then lets the event loop (and
// the other sessions) run.
// Every call runs unattended: a box it raises is answered at once without being shown, and a
// failure that box reported comes back as the call's error.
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
    // Whether a call of any session is running now.
    static bool CallRunning();
    // Whether the client of the call running now has gone away (false outside a call): what
    // would wait on for that client's sake (a Sleep) stops waiting.
    static bool RunningCallerGone();
    // The sessions alive now (the soak test watches them come and go).
    static std::size_t LiveSessions();
    // The bytes all sessions hold now for frames not yet served.
    static std::size_t UnfinishedBytes();

private:
    void OnReadable();
    // Serves the complete requests read so far, unless another call runs (then the session
    // waits its turn). False when the session closed or waits.
    bool ServeReady();
    // Sends what the socket takes now and keeps the rest for OnWritable; false when that
    // passes the bound of unsent answers (the connection is then closed) or the client went.
    bool Queue(const std::string& bytes);
    void OnWritable();
    // Sends what is kept; false when the client went.
    bool SendUnsent();
    void WaitForTurn();
    void Resume();
    // Serves the rest of the requests read from the event loop, after what else waits there.
    void ContinueLater();
    void CloseConnection();
    // Counts this session's unfinished bytes in the program's total; a frame still arriving
    // that takes the total past its cap is refused with the reason and the connection closed.
    // False when the session closed.
    bool HoldWithinCap();
    void CountHeld();
    std::uint32_t HandleOf(IUnknown* object);
    // The handle of an object handed to the client as a remote object, which releases it once.
    std::uint32_t HandOut(IUnknown* object);
    IUnknown* ObjectOf(std::uint32_t handle) const;
    bool ToWire(const VARIANT& v, WireValue& out, std::string* reason);
    AutomationMessage Answer(const AutomationMessage& request);
    AutomationMessage Call(const AutomationMessage& request);
    AutomationMessage Next(const AutomationMessage& request);

    // The connection's own descriptor: the session reads and writes it directly, one call at
    // a time, without the buffering of a Qt socket in between.
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSocketNotifier* m_writable = nullptr; // on while answers wait to be sent
    std::string m_unsent;                  // answers the socket has not taken yet
    std::size_t m_unsentFrom = 0;          // what of m_unsent went already
    bool m_continuing = false; // a turn to serve the rest of the requests read is queued
    RootSource m_root;
    ClassSource m_classes;
    Logger m_log;
    AutomationReader m_reader;
    std::map<std::uint32_t, com::ComPtr<IUnknown>> m_objects;
    std::map<IUnknown*, std::uint32_t> m_handles; // by identity
    // How many remote objects the client holds for each handle; the last release ends it.
    std::map<std::uint32_t, std::size_t> m_handedOut;
    std::uint32_t m_nextHandle = 1;
    bool m_closed = false;
    bool m_waiting = false;
    std::size_t m_heldBytes = 0; // counted in the program's total of unfinished bytes
    int m_depth = 0;             // frames of ServeReady running for this session
};

// The answer that reports a failure.
KV_EXPORT AutomationMessage AutomationErrorAnswer(HRESULT hr, const std::string& description = {});

} // namespace desktop

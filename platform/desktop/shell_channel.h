// The shell channel: one per-user local socket through which a second start of the program hands
// its open, print, run or run-hidden request to the instance that already runs. The socket lives
// in a folder of the user's own ($XDG_RUNTIME_DIR/kelvo, else /tmp/kelvo-<uid>) with mode 0700;
// a folder that another user owns or others may enter is not used. The server also checks the
// peer's credentials and refuses any process of another user. Requests are read with
// ShellRequestReader; a refused request is logged and answered Refused, never carried out.
// The application creates the server after start-up; main-line code on the UI thread only.
#pragma once

#include "platform/desktop/shell_request.h"
#include "platform/export.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace desktop {

// The socket's folder for this user (not created).
KV_EXPORT std::string ShellChannelFolder();
// The socket path inside it.
KV_EXPORT std::string ShellChannelPath();
// Creates the folder with mode 0700, or checks an existing one: it must be a real folder of
// this user that no one else may enter. False with a reason otherwise.
KV_EXPORT bool PrepareShellChannelFolder(const std::string& folder, std::string* reason = nullptr);

enum class HandOverResult {
    Delivered,  // the running instance took the request
    NoInstance, // nothing listens: this process should start normally
    Refused,    // an instance listens but refused the request
};

// Sends one request to the instance listening at path and waits for its answer.
KV_EXPORT HandOverResult SendShellRequest(const std::string& socketPath,
                                          const ShellRequest& request, int timeoutMs = 5000);

class KV_EXPORT ShellChannelServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ShellRequest&)>;
    // Log lines of the channel (refusals); stderr when not set.
    using Logger = std::function<void(const std::string&)>;

    explicit ShellChannelServer(Handler handler, QObject* parent = nullptr);
    ~ShellChannelServer() override;

    // Listens at path (its folder must pass PrepareShellChannelFolder unless checkFolder is
    // false, as for tests that open the folder to other users on purpose). A stale socket file
    // of an instance that ended is replaced; a live one is left alone (false).
    bool Listen(const std::string& path, bool checkFolder = true);
    bool IsListening() const;
    std::string SocketPath() const { return m_path; }
    void SetLogger(Logger logger) { m_log = std::move(logger); }
    // The uid whose processes may send requests (this process's effective uid by default).
    void SetAllowedUid(unsigned uid) { m_allowedUid = uid; }
    // A connection whose first bytes are an automation frame ("KVAR") is handed to this, with
    // the bytes read so far, once its peer has passed the same checks as a shell request.
    using AutomationHandler = std::function<void(QLocalSocket* socket, const std::string& head)>;
    void SetAutomationHandler(AutomationHandler handler) { m_automation = std::move(handler); }

private:
    void OnNewConnection();
    void Log(const std::string& line);

    Handler m_handler;
    AutomationHandler m_automation;
    Logger m_log;
    QPointer<QLocalServer> m_server;
    std::string m_path;
    unsigned m_allowedUid;
};

} // namespace desktop

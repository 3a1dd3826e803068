// The per-user shell channel: the folder checks, the client's hand-over and the server that
// checks its peers and reads their requests.
#include "platform/desktop/shell_channel.h"

#include "platform/desktop/automation_request.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// A peer that sends nothing useful is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;

} // namespace

std::string ShellChannelFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/kelvo";
    return "/tmp/kelvo-" + std::to_string(geteuid());
}

std::string ShellChannelPath() {
    return ShellChannelFolder() + "/shell";
}

bool PrepareShellChannelFolder(const std::string& folder, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason) *reason = folder + ": " + why;
        return false;
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot be created");
    struct stat st {};
    // lstat: a symbolic link planted in /tmp must not lead the socket elsewhere.
    if (::lstat(folder.c_str(), &st) != 0) return fail("cannot be read");
    if (!S_ISDIR(st.st_mode)) return fail("is not a folder");
    if (st.st_uid != geteuid()) return fail("belongs to another user");
    if ((st.st_mode & 077) != 0) return fail("may be entered by other users");
    return true;
}

HandOverResult SendShellRequest(const std::string& socketPath, const ShellRequest& request,
                                int timeoutMs) {
    // Only a folder of our own is trusted: another user's socket must not receive our paths.
    const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    if (!PrepareShellChannelFolder(folder)) return HandOverResult::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(timeoutMs)) return HandOverResult::NoInstance;
    const std::string frame = EncodeShellRequest(request);
    socket.write(frame.data(), qint64(frame.size()));
    if (!socket.waitForBytesWritten(timeoutMs)) return HandOverResult::NoInstance;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return HandOverResult::Refused;
    char reply = 0;
    socket.read(&reply, 1);
    socket.disconnectFromServer();
    return reply == char(ShellReply::Accepted) ? HandOverResult::Delivered
                                               : HandOverResult::Refused;
}

ShellChannelServer::ShellChannelServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_allowedUid(geteuid()) {}

ShellChannelServer::~ShellChannelServer() {
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(QString::fromStdString(m_path));
    }
}

bool ShellChannelServer::IsListening() const {
    return m_server && m_server->isListening();
}

void ShellChannelServer::Log(const std::string& line) {
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "kelvo: %s\n", line.c_str());
}

bool ShellChannelServer::Listen(const std::string& path, bool checkFolder) {
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string reason;
    if (checkFolder && !PrepareShellChannelFolder(folder, &reason)) {
        Log("shell channel not opened: " + reason);
        return false;
    }
    const QString name = QString::fromStdString(path);
    {
        // A socket file that nobody answers is what an instance that ended left behind.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) return false;
    }
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        Log("shell channel not opened: " + m_server->errorString().toStdString());
        delete m_server;
        return false;
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &ShellChannelServer::OnNewConnection);
    return true;
}

void ShellChannelServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        struct ucred cred {};
        socklen_t len = sizeof cred;
        const int fd = int(socket->socketDescriptor());
        if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            cred.uid != m_allowedUid) {
            Log("refused a shell request from user " + std::to_string(cred.uid) + " (process " +
                std::to_string(cred.pid) + ")");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto reader = std::make_shared<ShellRequestReader>();
        auto head = std::make_shared<std::string>();
        auto claimed = std::make_shared<bool>(false);
        auto serve = [this, socket, reader, head, claimed] {
            if (*claimed) return;
            if (reader->GetState() != ShellRequestReader::State::NeedMore) {
                socket->readAll(); // one request per connection; the rest is not read
                return;
            }
            QByteArray bytes = socket->readAll();
            if (m_automation && head->size() < sizeof kAutomationMagic) {
                // The first bytes tell an automation client from a shell request.
                head->append(bytes.constData(), size_t(bytes.size()));
                const size_t n = std::min(head->size(), sizeof kAutomationMagic);
                if (head->compare(0, n, kAutomationMagic, n) == 0) {
                    if (n < sizeof kAutomationMagic) return;
                    *claimed = true;
                    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                    m_automation(socket, *head);
                    return;
                }
                bytes = QByteArray(head->data(), qsizetype(head->size()));
                head->assign(sizeof kAutomationMagic, '\0'); // decided: a shell request
            }
            const auto state = reader->Feed({bytes.constData(), size_t(bytes.size())});
            if (state == ShellRequestReader::State::NeedMore) return;
            const char reply = state == ShellRequestReader::State::Complete
                                   ? char(ShellReply::Accepted)
                                   : char(ShellReply::Refused);
            if (state == ShellRequestReader::State::Refused)
                Log("refused a shell request: " + reader->RefusalReason());
            socket->write(&reply, 1);
            socket->flush();
            socket->disconnectFromServer();
            if (state == ShellRequestReader::State::Complete && m_handler)
                m_handler(reader->Request());
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        // A peer that stalls does not keep its socket forever (an automation session lasts
        // as long as its client).
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(kRequestTimeoutMs, this, [guarded, claimed] {
            if (guarded && !*claimed) guarded->abort();
        });
        if (socket->bytesAvailable() > 0) serve();
    }
}

} // namespace desktop

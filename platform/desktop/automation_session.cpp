// The automation session: handles, calls and their answers.
#include "platform/desktop/automation_session.h"

#include "platform/com/bstr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"

#include "platform/fw/message_box.h"
#include "platform/fw/update_throttle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLocalSocket>
#include <QPointer>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace desktop {

namespace {

AutomationMessage ResultAnswer(WireValue value, HRESULT hr = S_OK) {
    AutomationMessage m;
    m.kind = AutomationKind::Result;
    m.scode = hr;
    m.args.push_back(std::move(value));
    return m;
}

} // namespace

AutomationMessage AutomationErrorAnswer(HRESULT hr, const std::string& description) {
    AutomationMessage m;
    m.kind = AutomationKind::Error;
    m.scode = hr;
    m.description = description;
    return m;
}

namespace {

// Calls running now over all sessions (more than one only while a call runs the event loop and
// a session that is not in turn is being told to wait).
int g_callsRunning = 0;
std::size_t g_liveSessions = 0;
std::size_t g_unfinishedBytes = 0; // over all sessions, at most kAutomationMostUnfinished

// The calls one session serves before the event loop runs again.
constexpr int kCallsPerTurn = 16;

std::string Megabytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

// The connections of the calls running now, the innermost last.
std::vector<int>& CallerConnections() {
    static std::vector<int> callers;
    return callers;
}

std::vector<QPointer<AutomationSession>>& Waiting() {
    static std::vector<QPointer<AutomationSession>> waiting;
    return waiting;
}

} // namespace

bool AutomationSession::CallRunning() {
    return g_callsRunning > 0;
}

bool AutomationSession::RunningCallerGone() {
    if (CallerConnections().empty()) return false;
    const int fd = CallerConnections().back();
    if (fd < 0) return true;
    // A hang-up shows without reading anything: requests the client sent ahead stay queued.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::size_t AutomationSession::LiveSessions() {
    return g_liveSessions;
}

std::size_t AutomationSession::UnfinishedBytes() {
    return g_unfinishedBytes;
}

void AutomationSession::CountHeld() {
    const std::size_t now = m_closed ? 0 : m_reader.Buffered();
    g_unfinishedBytes = g_unfinishedBytes - m_heldBytes + now;
    m_heldBytes = now;
}

bool AutomationSession::HoldWithinCap() {
    CountHeld();
    if (m_closed) return false;
    if (g_unfinishedBytes <= kAutomationMostUnfinished ||
        m_reader.GetState() != AutomationReader::State::NeedMore)
        return true;
    // The client is told before the connection closes: the answer waits in its socket.
    AutomationMessage refusal = AutomationErrorAnswer(
        E_OUTOFMEMORY, "the request was refused: Kelvo holds " +
                           Megabytes(kAutomationMostUnfinished) +
                           " of requests still arriving on its connections; send it again later");
    refusal.version = m_reader.PendingVersion();
    std::string out;
    if (EncodeAutomationMessage(refusal, out) && m_fd >= 0)
        (void)::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (m_log) m_log("refused an automation request: " + refusal.description);
    CloseConnection();
    return false;
}

AutomationSession::AutomationSession(QLocalSocket* socket, const std::string& firstBytes,
                                     RootSource root, Logger log, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_log(std::move(log)) {
    ++g_liveSessions;
    std::string head = firstBytes;
    if (socket) {
        // What the Qt socket has read already comes first; then the descriptor is ours.
        const QByteArray buffered = socket->readAll();
        head.append(buffered.constData(), std::size_t(buffered.size()));
        m_fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    if (m_fd >= 0) {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &AutomationSession::OnReadable);
    }
    m_reader.Feed(head);
    if (HoldWithinCap()) ServeReady();
}

AutomationSession::~AutomationSession() {
    --g_liveSessions;
    g_unfinishedBytes -= m_heldBytes;
    if (m_fd >= 0) ::close(m_fd);
}

void AutomationSession::CloseConnection() {
    if (m_closed) return;
    m_closed = true;
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_writable) m_writable->setEnabled(false);
    m_unsent.clear();
    m_unsentFrom = 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // What the connection held is given back now, not when the session is deleted.
    if (m_reader.GetState() != AutomationReader::State::Complete) m_reader = AutomationReader();
    g_unfinishedBytes -= m_heldBytes;
    m_heldBytes = 0;
    // A frame of this session that still runs (a call under a box) deletes it when it returns.
    if (m_depth == 0) deleteLater();
}

void AutomationSession::WaitForTurn() {
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_waiting) return;
    m_waiting = true;
    Waiting().emplace_back(this);
}

void AutomationSession::Resume() {
    m_waiting = false;
    if (m_closed) return;
    if (m_notifier && !m_continuing) m_notifier->setEnabled(true);
    ServeReady(); // requests read before it had to wait
}

void AutomationSession::ContinueLater() {
    // Reads nothing more until the requests read so far are served.
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_continuing) return;
    m_continuing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_continuing = false;
            Resume();
        },
        Qt::QueuedConnection);
}

void AutomationSession::OnReadable() {
    if (m_closed) return;
    if (g_callsRunning > 0) {
        WaitForTurn();
        return;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_reader.Feed({buffer, std::size_t(n)});
            // One piece per notice: a client that sends without end does not keep the event
            // loop from the others (the notifier fires again while bytes wait).
            if (HoldWithinCap()) ServeReady();
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        CloseConnection(); // the client has gone
        return;
    }
}

bool AutomationSession::SendUnsent() {
    while (!m_closed && m_unsentFrom < m_unsent.size()) {
        const ssize_t n = ::send(m_fd, m_unsent.data() + m_unsentFrom,
                                 m_unsent.size() - m_unsentFrom, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_unsentFrom += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break; // the client reads later: OnWritable sends on
        } else {
            CloseConnection();
            return false;
        }
    }
    if (m_closed) return false;
    const bool drained = m_unsentFrom >= m_unsent.size();
    if (drained) {
        m_unsent.clear();
        m_unsentFrom = 0;
    } else if (!m_writable) {
        m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_writable, &QSocketNotifier::activated, this, &AutomationSession::OnWritable);
    }
    if (m_writable) m_writable->setEnabled(!drained);
    return true;
}

bool AutomationSession::Queue(const std::string& bytes) {
    if (m_closed) return false;
    // One answer of any size goes; answers that pile up behind it are the client's not reading.
    if (m_unsent.size() - m_unsentFrom > kAutomationMostUnsent) {
        if (m_log)
            m_log("closed an automation connection: its client left more than " +
                  Megabytes(kAutomationMostUnsent) + " of answers unread");
        CloseConnection();
        return false;
    }
    if (m_unsentFrom > 0 && m_unsentFrom >= m_unsent.size() / 2) {
        m_unsent.erase(0, m_unsentFrom);
        m_unsentFrom = 0;
    }
    m_unsent += bytes;
    return SendUnsent();
}

void AutomationSession::OnWritable() {
    if (!m_closed) SendUnsent();
}

bool AutomationSession::ServeReady() {
    if (m_closed) return false;
    if (g_callsRunning > 0) {
        WaitForTurn();
        return false;
    }
    QPointer<AutomationSession> self(this);
    int served = 0;
    while (m_reader.GetState() == AutomationReader::State::Complete) {
        const AutomationMessage request = m_reader.Take();
        CountHeld();
        // The call may run the event loop: this session reads nothing meanwhile, and others
        // wait their turn.
        ++g_callsRunning;
        ++m_depth;
        if (m_notifier) m_notifier->setEnabled(false);
        CallerConnections().push_back(m_fd);
        const AutomationMessage answer = Serve(request);
        CallerConnections().pop_back();
        fw::NoteOutsideCall();
        --g_callsRunning;
        if (!self) return false; // its owner went away under the call
        --m_depth;
        if (g_callsRunning == 0) {
            // The sessions that waited are served from the event loop, one call at a time.
            for (const QPointer<AutomationSession>& waiting : std::exchange(Waiting(), {}))
                if (waiting)
                    QMetaObject::invokeMethod(waiting, &AutomationSession::Resume,
                                              Qt::QueuedConnection);
        }
        if (m_closed) {
            if (m_depth == 0) deleteLater();
            return false;
        }
        if (m_notifier && !m_waiting && !m_continuing) m_notifier->setEnabled(true);
        if (request.kind == AutomationKind::Release) continue;
        std::string out, reason;
        if (!EncodeAutomationMessage(answer, out, &reason)) {
            out.clear();
            AutomationMessage refusal =
                AutomationErrorAnswer(E_FAIL, "the answer cannot be sent: " + reason);
            refusal.version = answer.version;
            refusal.lines = answer.lines;
            if (!EncodeAutomationMessage(refusal, out)) {
                refusal.lines.clear();
                EncodeAutomationMessage(refusal, out);
            }
        }
        if (!Queue(out)) return false;
        // A client that pipelines many calls gets a few at a time; the event loop and the other
        // sessions run in between.
        if (++served >= kCallsPerTurn && m_reader.GetState() == AutomationReader::State::Complete) {
            ContinueLater();
            return true;
        }
    }
    if (m_reader.GetState() == AutomationReader::State::Refused) {
        if (m_log) m_log("refused an automation request: " + m_reader.RefusalReason());
        CloseConnection();
        return false;
    }
    return true;
}

std::uint32_t AutomationSession::HandleOf(IUnknown* object) {
    if (!object) return 0;
    com::ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.put_void());
    if (!identity) return 0;
    if (auto it = m_handles.find(identity.get()); it != m_handles.end()) return it->second;
    const std::uint32_t handle = m_nextHandle++;
    m_handles[identity.get()] = handle;
    m_objects[handle] = identity;
    return handle;
}

std::uint32_t AutomationSession::HandOut(IUnknown* object) {
    const std::uint32_t handle = HandleOf(object);
    if (handle != 0) ++m_handedOut[handle];
    return handle;
}

IUnknown* AutomationSession::ObjectOf(std::uint32_t handle) const {
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second.get();
}

bool AutomationSession::ToWire(const VARIANT& raw, WireValue& out, std::string* reason) {
    const VARIANT* v = &raw;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    out.type = v->vt;
    out.handle = 0;
    out.value = com::Variant();
    switch (v->vt) {
    case VT_DISPATCH:
        out.handle = HandOut(v->pdispVal);
        return true;
    case VT_UNKNOWN: {
        // Only enumerators travel as unknown objects; anything else goes as a dispatch object.
        com::ComPtr<IEnumVARIANT> e;
        if (v->punkVal) v->punkVal->QueryInterface(IID_IEnumVARIANT, e.put_void());
        if (e) {
            // An embedded enumerator shares its collection's identity and handle.
            out.handle = HandleOf(e.get());
            return true;
        }
        com::ComPtr<IDispatch> d;
        if (v->punkVal) v->punkVal->QueryInterface(IID_IDispatch, d.put_void());
        out.type = VT_DISPATCH;
        out.handle = HandOut(d.get());
        return true;
    }
    default:
        if (ScalarToWire(*v, out)) return true;
        if (reason) *reason = "a value of type " + std::to_string(v->vt) + " is not carried";
        return false;
    }
}

namespace {

// Closes, while a call from outside runs, every dialog the call opens to ask something (a
// table to choose, a file to pick): no one sees it, and it would hold the program and every
// other client until someone answered. The call fails with the dialog's name instead. A
// progress dialog asks nothing and stays.
class DialogRefusal : public QObject {
public:
    DialogRefusal() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~DialogRefusal() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isModal() || qobject_cast<QProgressDialog*>(dialog)) return false;
        const std::string title = dialog->windowTitle().toStdString();
        fw::NoteUnanswered("The call needs an answer in the dialog" +
                           (title.empty() ? std::string() : " \"" + title + "\"") +
                           ", which no one can give to a call from outside.");
        // The dialog's own loop takes the refusal once it runs.
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

AutomationMessage AutomationSession::Serve(const AutomationMessage& request) {
    // No one sees what a call from outside shows: its boxes answer at once, its dialogs close,
    // and a failure that one of them reported is the call's error, with the box's text.
    // The Results lines it produced go back with the answer, to a client that reads them.
    fw::UnattendedScope unattended;
    fw::FailureCollector failures;
    fw::ResultsLineCollector lines;
    DialogRefusal dialogs;
    AutomationMessage answer = Answer(request);
    if (answer.kind == AutomationKind::Result && failures.Unanswered())
        answer = AutomationErrorAnswer(E_FAIL, failures.First());
    answer.version = request.version;
    answer.lines = lines.Lines();
    return answer;
}

AutomationMessage AutomationSession::Answer(const AutomationMessage& request) {
    switch (request.kind) {
    case AutomationKind::Root: {
        if (!request.member.empty()) {
            HRESULT hr = REGDB_E_CLASSNOTREG;
            com::ComPtr<IDispatch> made = m_classes ? m_classes(request.member, &hr) : nullptr;
            if (!made)
                return AutomationErrorAnswer(FAILED(hr) ? hr : E_FAIL,
                                             "cannot create an object of class " + request.member);
            WireValue w;
            w.type = VT_DISPATCH;
            w.handle = HandOut(made.get());
            return ResultAnswer(std::move(w));
        }
        com::ComPtr<IDispatch> root = m_root ? m_root() : nullptr;
        if (!root) return AutomationErrorAnswer(CO_E_SERVER_EXEC_FAILURE, "no Application object");
        WireValue w;
        w.type = VT_DISPATCH;
        w.handle = HandOut(root.get());
        return ResultAnswer(std::move(w));
    }
    case AutomationKind::Call:
        return Call(request);
    case AutomationKind::EnumNext:
        return Next(request);
    case AutomationKind::Release:
        // The object goes with the client's last remote object for it.
        if (auto held = m_handedOut.find(request.handle);
            held != m_handedOut.end() && --held->second > 0)
            return ResultAnswer(WireValue{});
        m_handedOut.erase(request.handle);
        if (auto it = m_objects.find(request.handle); it != m_objects.end()) {
            for (auto h = m_handles.begin(); h != m_handles.end(); ++h)
                if (h->second == request.handle) {
                    m_handles.erase(h);
                    break;
                }
            m_objects.erase(it);
        }
        return ResultAnswer(WireValue{});
    default:
        return AutomationErrorAnswer(E_INVALIDARG, "not a request");
    }
}

AutomationMessage AutomationSession::Call(const AutomationMessage& request) {
    IUnknown* object = ObjectOf(request.handle);
    if (!object) return AutomationErrorAnswer(E_HANDLE, "unknown object handle");
    com::ComPtr<IDispatch> target;
    object->QueryInterface(IID_IDispatch, target.put_void());
    if (!target) return AutomationErrorAnswer(E_NOINTERFACE, "not a dispatch object");
    const std::uint16_t kinds =
        DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    if (request.flags == 0 || (request.flags & ~kinds) != 0)
        return AutomationErrorAnswer(E_INVALIDARG, "bad call flags");
    const bool put = (request.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && request.args.empty())
        return AutomationErrorAnswer(E_INVALIDARG, "put without value");

    DISPID id = DISPID_VALUE;
    if (!request.member.empty()) {
        std::u16string name = com::Utf8ToUtf16(request.member);
        LPOLESTR names[] = {name.data()};
        const HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        // An object whose document has closed answers every name as disconnected: that, not
        // the member, is what failed.
        if (hr == RPC_E_DISCONNECTED)
            return AutomationErrorAnswer(hr, "The object is no longer there: what it stood for "
                                             "(a document, a grid) has been closed.");
        if (FAILED(hr)) return AutomationErrorAnswer(hr, "unknown member " + request.member);
    }
    // Arguments in the order DISPPARAMS wants them: the last first.
    std::vector<com::Variant> args(request.args.size());
    for (std::size_t i = 0; i < request.args.size(); ++i) {
        const WireValue& w = request.args[request.args.size() - 1 - i];
        if (w.type == VT_DISPATCH || w.type == VT_UNKNOWN) {
            if (w.handle == 0) {
                args[i] = com::Variant(static_cast<IDispatch*>(nullptr));
                continue;
            }
            IUnknown* arg = ObjectOf(w.handle);
            if (!arg) return AutomationErrorAnswer(E_HANDLE, "unknown object handle");
            com::ComPtr<IDispatch> d;
            arg->QueryInterface(IID_IDispatch, d.put_void());
            args[i] = d ? com::Variant(d.get()) : com::Variant(arg);
        } else {
            args[i] = w.value;
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : static_cast<VARIANT*>(args.data());
    params.cArgs = std::uint32_t(args.size());
    if (put) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    com::Variant result;
    EXCEPINFO excep{};
    std::uint32_t argErr = 0;
    const HRESULT hr = target->Invoke(id, IID_NULL, 0, request.flags, &params,
                                      put ? nullptr : result.put(), &excep, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        AutomationMessage m = AutomationErrorAnswer(excep.scode);
        m.wCode = excep.wCode;
        m.description = excep.bstrDescription ? com::BstrToUtf8(excep.bstrDescription) : "";
        m.source = excep.bstrSource ? com::BstrToUtf8(excep.bstrSource) : "";
        if (m.wCode == 0 && m.scode == 0) m.scode = E_FAIL;
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
        // An exception without any text still says it was one.
        if (m.description.empty() && m.source.empty()) m.source = "automation";
        return m;
    }
    if (FAILED(hr)) return AutomationErrorAnswer(hr);
    WireValue out;
    std::string reason;
    if (!ToWire(result, out, &reason)) return AutomationErrorAnswer(DISP_E_TYPEMISMATCH, reason);
    return ResultAnswer(std::move(out));
}

AutomationMessage AutomationSession::Next(const AutomationMessage& request) {
    IUnknown* object = ObjectOf(request.handle);
    com::ComPtr<IEnumVARIANT> e;
    if (object) object->QueryInterface(IID_IEnumVARIANT, e.put_void());
    if (!e) return AutomationErrorAnswer(E_HANDLE, "not an enumerator handle");
    VARIANT item;
    VariantInit(&item);
    std::uint32_t fetched = 0;
    const HRESULT hr = e->Next(1, &item, &fetched);
    com::Variant held = com::Variant::adopt(item);
    if (FAILED(hr)) return AutomationErrorAnswer(hr);
    if (fetched == 0) return ResultAnswer(WireValue{}, S_FALSE);
    WireValue out;
    std::string reason;
    if (!ToWire(held, out, &reason)) return AutomationErrorAnswer(DISP_E_TYPEMISMATCH, reason);
    return ResultAnswer(std::move(out));
}

} // namespace desktop

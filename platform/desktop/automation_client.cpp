// The automation client: the blocking connection and the remote objects and enumerators.
#include "platform/desktop/automation_client.h"

#include "platform/com/bstr.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/desktop/shell_channel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace desktop {

namespace {

std::u16string Folded(std::u16string name) {
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return name;
}

class RemoteObject;

// Fills a caller's exception record from an error answer and gives the HRESULT to return.
HRESULT FailWith(const AutomationMessage& answer, EXCEPINFO* excep) {
    const bool exception =
        answer.wCode != 0 || !answer.description.empty() || !answer.source.empty();
    if (!exception) return answer.scode != 0 ? answer.scode : E_FAIL;
    if (excep) {
        *excep = EXCEPINFO{};
        excep->wCode = answer.wCode;
        excep->scode = answer.wCode != 0 ? 0 : answer.scode;
        if (!answer.description.empty())
            excep->bstrDescription = com::BstrFrom(com::Utf8ToUtf16(answer.description));
        if (!answer.source.empty() && answer.source != "automation")
            excep->bstrSource = com::BstrFrom(com::Utf8ToUtf16(answer.source));
    }
    return DISP_E_EXCEPTION;
}

com::Variant FromWire(const std::shared_ptr<AutomationConnection>& c, const WireValue& w);

class RemoteEnum final : public com::ComObject<IEnumVARIANT> {
public:
    RemoteEnum(std::shared_ptr<AutomationConnection> c, std::uint32_t handle)
        : m_conn(std::move(c)), m_handle(handle) {}
    HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override {
        if (!items || (!fetched && count != 1)) return E_POINTER;
        std::uint32_t given = 0;
        for (; given < count; ++given) {
            VariantInit(&items[given]);
            AutomationMessage request;
            request.kind = AutomationKind::EnumNext;
            request.handle = m_handle;
            AutomationMessage answer;
            if (!m_conn->Exchange(request, answer) || answer.kind == AutomationKind::Error) {
                if (fetched) *fetched = given;
                return FailWith(answer, nullptr);
            }
            if (answer.scode == S_FALSE) break;
            FromWire(m_conn, answer.args.at(0)).copyTo(&items[given]);
        }
        if (fetched) *fetched = given;
        return given < count ? S_FALSE : S_OK;
    }
    HRESULT Skip(std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i) {
            VARIANT item;
            std::uint32_t got = 0;
            const HRESULT hr = Next(1, &item, &got);
            VariantClear(&item);
            if (hr != S_OK) return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override { return E_NOTIMPL; }
    HRESULT Clone(IEnumVARIANT** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    std::shared_ptr<AutomationConnection> m_conn;
    std::uint32_t m_handle;
};

class RemoteObject final : public com::ComObject<IDispatch> {
public:
    RemoteObject(std::shared_ptr<AutomationConnection> c, std::uint32_t handle)
        : m_conn(std::move(c)), m_handle(handle) {
        m_conn->NoteLive(m_handle, this);
    }
    ~RemoteObject() override {
        m_conn->NoteGone(m_handle, this);
        AutomationMessage release;
        release.kind = AutomationKind::Release;
        release.handle = m_handle;
        m_conn->Post(release);
    }
    std::uint32_t Handle() const { return m_handle; }
    const AutomationConnection* Connection() const { return m_conn.get(); }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        for (std::uint32_t i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        // Named arguments are not carried; the member's name is looked up by the instance.
        if (count == 0) return S_OK;
        ids[0] = m_conn->IdOfName(std::u16string(names[0]));
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, std::uint32_t*) override;

private:
    std::shared_ptr<AutomationConnection> m_conn;
    std::uint32_t m_handle;
};

com::Variant FromWire(const std::shared_ptr<AutomationConnection>& c, const WireValue& w) {
    if (w.type == VT_DISPATCH) {
        if (w.handle == 0) return com::Variant(static_cast<IDispatch*>(nullptr));
        return com::Variant(MakeRemoteObject(c, w.handle).get());
    }
    if (w.type == VT_UNKNOWN) {
        if (w.handle == 0) return com::Variant(static_cast<IUnknown*>(nullptr));
        com::ComPtr<RemoteEnum> e = com::make<RemoteEnum>(c, w.handle);
        return com::Variant(static_cast<IUnknown*>(e.get()));
    }
    return w.value;
}

bool ToWire(const AutomationConnection* c, const VARIANT& raw, WireValue& out) {
    const VARIANT* v = &raw;
    while (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal)
        v = v->pvarVal;
    com::Variant plain;
    if (v->vt & VT_BYREF) {
        if (FAILED(VariantCopyInd(&plain, v))) return false;
        v = &plain;
    }
    out.type = v->vt;
    out.handle = 0;
    out.value = com::Variant();
    switch (v->vt) {
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* p = v->vt == VT_DISPATCH ? v->pdispVal : v->punkVal;
        out.type = VT_DISPATCH;
        if (!p) return true;
        out.handle = RemoteHandleOf(p, c);
        return out.handle != 0; // a local object cannot go to the instance
    }
    default:
        return ScalarToWire(*v, out);
    }
}

HRESULT RemoteObject::Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excep, std::uint32_t*) {
    AutomationMessage request;
    request.kind = AutomationKind::Call;
    request.handle = m_handle;
    request.flags = flags;
    if (id == DISPID_NEWENUM) {
        request.member = "_NewEnum";
    } else if (id != DISPID_VALUE) {
        const std::string* name = m_conn->NameOfId(id);
        if (!name) return DISP_E_MEMBERNOTFOUND;
        request.member = *name;
    }
    const std::uint32_t n = params ? params->cArgs : 0;
    if (params && params->cNamedArgs > 0 &&
        !(params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
          params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    // Natural order: DISPPARAMS holds the last argument first (a put's value at 0).
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    request.args.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t from = put ? (i + 1 == n ? 0 : n - 1 - i) : n - 1 - i;
        if (!ToWire(m_conn.get(), params->rgvarg[from], request.args[i]))
            return DISP_E_TYPEMISMATCH;
    }
    AutomationMessage answer;
    if (!m_conn->Exchange(request, answer) || answer.kind == AutomationKind::Error)
        return FailWith(answer, excep);
    if (answer.args.empty()) return E_FAIL;
    if (result) FromWire(m_conn, answer.args[0]).copyTo(result);
    return S_OK;
}

} // namespace

com::ComPtr<IDispatch> MakeRemoteObject(std::shared_ptr<AutomationConnection> c,
                                        std::uint32_t handle) {
    if (IDispatch* live = c->LiveObject(handle)) {
        // The instance counted one more hand-out of the handle; the object here stays one, so
        // that count goes back at once.
        AutomationMessage release;
        release.kind = AutomationKind::Release;
        release.handle = handle;
        c->Post(release);
        return com::ComPtr<IDispatch>(live);
    }
    com::ComPtr<RemoteObject> object = com::make<RemoteObject>(std::move(c), handle);
    return com::ComPtr<IDispatch>(object.get());
}

std::uint32_t RemoteHandleOf(IUnknown* object, const AutomationConnection* c) {
    com::ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(IID_IDispatch, d.put_void()))) return 0;
    auto* r = dynamic_cast<RemoteObject*>(d.get());
    return r && r->Connection() == c ? r->Handle() : 0;
}

// ---- The connection ----------------------------------------------------------------------

AutomationConnection::~AutomationConnection() {
    Close();
}

void AutomationConnection::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool AutomationConnection::Connect(const std::string& socketPath, std::string* reason) {
    Close();
    // Only a folder of our own is trusted: another user's socket must not get our calls.
    const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    if (!PrepareShellChannelFolder(folder, reason)) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof addr.sun_path) {
        if (reason) *reason = socketPath + ": path too long";
        return false;
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (reason) *reason = socketPath + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    m_fd = fd;
    m_reader = AutomationReader();
    return true;
}

bool AutomationConnection::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

void AutomationConnection::Post(const AutomationMessage& request) {
    if (m_fd < 0) return;
    std::string frame;
    if (EncodeAutomationMessage(request, frame) && !WriteAll(frame)) Close();
}

bool AutomationConnection::Exchange(const AutomationMessage& request, AutomationMessage& answer) {
    auto fail = [&](HRESULT hr, const std::string& why) {
        answer = AutomationMessage{};
        answer.kind = AutomationKind::Error;
        answer.scode = hr;
        answer.description = why;
        return false;
    };
    if (m_fd < 0) return fail(RPC_E_DISCONNECTED, "not connected to Kelvo");
    std::string frame, reason;
    if (!EncodeAutomationMessage(request, frame, &reason)) return fail(E_INVALIDARG, reason);
    char buffer[65536];
    if (!WriteAll(frame)) {
        // A program that refused the request part way said why before it closed.
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_reader.Feed({buffer, std::size_t(n)});
        const bool told = m_reader.GetState() == AutomationReader::State::Complete;
        AutomationMessage said = told ? m_reader.Take() : AutomationMessage{};
        Close();
        if (!told || said.kind != AutomationKind::Error)
            return fail(RPC_E_DISCONNECTED, "the connection to Kelvo was lost");
        answer = std::move(said);
        return true;
    }
    for (;;) {
        if (m_reader.GetState() == AutomationReader::State::Complete) {
            answer = m_reader.Take();
            if (answer.kind != AutomationKind::Result && answer.kind != AutomationKind::Error) {
                Close();
                return fail(RPC_E_DISCONNECTED, "Kelvo sent a request, not an answer");
            }
            if (m_lineSink)
                for (const std::string& line : answer.lines)
                    m_lineSink(line);
            return true;
        }
        if (m_reader.GetState() == AutomationReader::State::Refused) {
            Close();
            return fail(RPC_E_DISCONNECTED, "bad answer from Kelvo: " + m_reader.RefusalReason());
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return fail(RPC_E_DISCONNECTED, "the connection to Kelvo was lost");
        }
        m_reader.Feed({buffer, std::size_t(n)});
    }
}

namespace {

com::ComPtr<IDispatch> RemoteRoot(const std::shared_ptr<AutomationConnection>& c,
                                  const std::string& classId, const char* missing,
                                  std::string* reason) {
    AutomationMessage request;
    request.kind = AutomationKind::Root;
    request.member = classId;
    AutomationMessage answer;
    if (!c->Exchange(request, answer) || answer.kind != AutomationKind::Result ||
        answer.args.empty() || answer.args[0].type != VT_DISPATCH || answer.args[0].handle == 0) {
        if (reason) *reason = answer.description.empty() ? missing : answer.description;
        return nullptr;
    }
    return MakeRemoteObject(c, answer.args[0].handle);
}

} // namespace

com::ComPtr<IDispatch> RemoteApplication(const std::shared_ptr<AutomationConnection>& c,
                                         std::string* reason) {
    return RemoteRoot(c, {}, "no Application object", reason);
}

com::ComPtr<IDispatch> RemoteObjectOfClass(const std::shared_ptr<AutomationConnection>& c,
                                           const std::string& classId, std::string* reason) {
    if (classId.empty()) {
        if (reason) *reason = "no class named";
        return nullptr;
    }
    return RemoteRoot(c, classId, "the object was not created", reason);
}

DISPID AutomationConnection::IdOfName(const std::u16string& name) {
    const std::u16string key = Folded(name);
    if (auto it = m_ids.find(key); it != m_ids.end()) return it->second;
    const DISPID id = m_nextId++;
    m_ids[key] = id;
    m_names[id] = com::Utf16ToUtf8(name);
    return id;
}

IDispatch* AutomationConnection::LiveObject(std::uint32_t handle) const {
    const auto it = m_live.find(handle);
    return it == m_live.end() ? nullptr : it->second;
}

void AutomationConnection::NoteLive(std::uint32_t handle, IDispatch* object) {
    m_live[handle] = object;
}

void AutomationConnection::NoteGone(std::uint32_t handle, IDispatch* object) {
    if (auto it = m_live.find(handle); it != m_live.end() && it->second == object) m_live.erase(it);
}

const std::string* AutomationConnection::NameOfId(DISPID id) const {
    const auto it = m_names.find(id);
    return it == m_names.end() ? nullptr : &it->second;
}

} // namespace desktop

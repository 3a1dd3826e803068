// The client side of the automation channel, for programs that drive the running instance
// (kelvo-script): a blocking connection to the instance's socket (only a socket folder of this
// user's own is trusted) and dispatch objects that stand for the instance's objects, so that a
// script engine calls them as if they were local. Every call is one request and one answer;
// releasing an object tells the instance without waiting.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/desktop/automation_request.h"
#include "platform/export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace desktop {

class KV_EXPORT AutomationConnection {
public:
    AutomationConnection() = default;
    ~AutomationConnection();
    AutomationConnection(const AutomationConnection&) = delete;
    AutomationConnection& operator=(const AutomationConnection&) = delete;

    // Connects to the instance listening at socketPath; false with a reason otherwise.
    bool Connect(const std::string& socketPath, std::string* reason = nullptr);
    bool IsConnected() const { return m_fd >= 0; }
    void Close();

    // Sends one request and waits for its answer; false when the connection failed (then
    // answer holds an error).
    bool Exchange(const AutomationMessage& request, AutomationMessage& answer);
    // Sends a request that has no answer (Release).
    void Post(const AutomationMessage& request);

    // Local ids for member names (the instance looks names up itself).
    DISPID IdOfName(const std::u16string& name);
    const std::string* NameOfId(DISPID id) const;

    // Receives the Results lines each answer carries (what the instance's work for the call
    // put on its Results page).
    using LineSink = std::function<void(const std::string&)>;
    void SetResultsLineSink(LineSink sink) { m_lineSink = std::move(sink); }

    // The remote object alive for a handle, so that the same object of the instance is the same
    // object here (null when none is).
    IDispatch* LiveObject(std::uint32_t handle) const;
    void NoteLive(std::uint32_t handle, IDispatch* object);
    void NoteGone(std::uint32_t handle, IDispatch* object);

private:
    bool WriteAll(const std::string& bytes);

    int m_fd = -1;
    AutomationReader m_reader;
    std::map<std::u16string, DISPID> m_ids; // folded names
    std::map<DISPID, std::string> m_names;
    DISPID m_nextId = 1;
    LineSink m_lineSink;
    std::map<std::uint32_t, IDispatch*> m_live; // not owned: each removes itself as it goes
};

// The instance's Application object over the connection, or null (reason says why).
KV_EXPORT com::ComPtr<IDispatch> RemoteApplication(const std::shared_ptr<AutomationConnection>& c,
                                                   std::string* reason = nullptr);
// A new object of a class the instance creates for outside clients (classId: its braced CLSID
// text), or null (reason says why).
KV_EXPORT com::ComPtr<IDispatch> RemoteObjectOfClass(const std::shared_ptr<AutomationConnection>& c,
                                                     const std::string& classId,
                                                     std::string* reason = nullptr);
// A dispatch object standing for the instance's object behind a handle the instance has just
// handed out: the one alive for that handle already, or a new one.
KV_EXPORT com::ComPtr<IDispatch> MakeRemoteObject(std::shared_ptr<AutomationConnection> c,
                                                  std::uint32_t handle);
// The handle behind a remote object of that connection, 0 for anything else.
KV_EXPORT std::uint32_t RemoteHandleOf(IUnknown* object, const AutomationConnection* c);

} // namespace desktop

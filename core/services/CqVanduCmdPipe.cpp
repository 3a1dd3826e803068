// Delivery, recording, undo and redo of edit messages.
#include "core/services/CqVanduCmdPipe.h"

#include "core/services/CqVanduState.h"
#include "core/values/chain_pack.h"

#include <algorithm>
#include <functional>
#include <utility>

// ---- target ----------------------------------------------------------------------------------

CqVanduCmdTarget::~CqVanduCmdTarget() {
    CqVanduCmdPipe* pipe = GetPipe();
    if (pipe != nullptr && pipe->release(this) == 0) m_pSlot->reset();
}

void CqVanduCmdTarget::init(CqVanduCmdPipeSlot* slot) {
    if (CqVanduCmdPipe* old = GetPipe(); old != nullptr && old->release(this) == 0)
        m_pSlot->reset();
    m_nId = 0;
    m_pSlot = slot;
    if (slot == nullptr) return;
    if (*slot)
        (*slot)->addref(this);
    else
        *slot = std::make_unique<CqVanduCmdPipe>(this);
}

bool CqVanduCmdTarget::SendMsg(int op, const QRb& args) {
    CqVanduCmdPipe* pipe = GetPipe();
    if (pipe == nullptr || m_nId == 0) return false;
    return pipe->normal(m_nId, op, args, this);
}

void CqVanduCmdTarget::cmdSetUndoCmd(int op, QRb args) {
    CqVanduCmdPipe* pipe = GetPipe();
    if (pipe == nullptr) return;
    if (CqVanduCmdPipe::Command* c = pipe->pendingForHandler()) {
        c->inverse = true;
        c->inverseOp = op;
        c->undo = std::move(args);
    }
}

void CqVanduCmdTarget::cmdSetUndoCmd(int op, QRb* args) {
    if (args == nullptr) {
        cmdSetUndoCmd(op, QRb());
        return;
    }
    cmdSetUndoCmd(op, std::move(*args));
    *args = QRb(); // the arguments moved to the history
}

void CqVanduCmdTarget::cmdSetCbag(QRb bag) {
    CqVanduCmdPipe* pipe = GetPipe();
    if (pipe == nullptr) return;
    if (CqVanduCmdPipe::Command* c = pipe->pendingForHandler()) {
        c->inverse = false;
        c->inverseOp = 0;
        c->undo = std::move(bag);
    }
}

void CqVanduCmdTarget::cmdSetCbag() {
    cmdSetCbag(QRb());
}

QRb CqVanduCmdTarget::cmdGetCbag() const {
    CqVanduCmdPipe* pipe = GetPipe();
    if (pipe == nullptr || !(cmdIsUndo() || cmdIsRedo()) || pipe->m_replaying == nullptr ||
        pipe->m_replaying->inverse)
        return QRb();
    return pipe->m_replaying->undo;
}

bool CqVanduCmdTarget::cmdIsUndo() const {
    CqVanduCmdPipe* pipe = GetPipe();
    return pipe != nullptr && pipe->m_bEnabled && pipe->m_eMode == CqVanduCmdPipe::cmUndoing;
}

bool CqVanduCmdTarget::cmdIsRedo() const {
    CqVanduCmdPipe* pipe = GetPipe();
    return pipe != nullptr && pipe->m_bEnabled && pipe->m_eMode == CqVanduCmdPipe::cmRedoing;
}

// ---- pipe ------------------------------------------------------------------------------------

namespace {

// Puts the pipe's mode and handler depth back however a handler ends (also by an exception).
class ModeScope {
public:
    ModeScope(CqVanduCmdPipe::eMode& mode, CqVanduCmdPipe::eMode value) : m_mode(mode) {
        m_mode = value;
    }
    ~ModeScope() { m_mode = CqVanduCmdPipe::cmIdle; }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    CqVanduCmdPipe::eMode& m_mode;
};

// Points the pipe at the command being replayed for the span of its handler.
class ReplayScope {
public:
    template <class C>
    ReplayScope(const C*& slot, const C* command) : m_clear([&slot] { slot = nullptr; }) {
        slot = command;
    }
    ~ReplayScope() { m_clear(); }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    std::function<void()> m_clear;
};

// The tag recorded statements get now, and the last tag handed out.
std::uint64_t g_nRecordTag = 0;
std::uint64_t g_nLastTag = 0;

} // namespace

std::uint64_t CqVanduCmdPipe::RecordTag() {
    return g_nRecordTag;
}

std::uint64_t CqVanduCmdPipe::LastTag() {
    return g_nLastTag;
}

CqVanduCmdPipe::TagScope::TagScope(std::uint64_t tag) : m_nSaved(g_nRecordTag) {
    g_nRecordTag = tag;
}

CqVanduCmdPipe::TagScope::~TagScope() {
    g_nRecordTag = m_nSaved;
}

std::uint64_t CqVanduCmdPipe::undotag() const {
    return m_bEnabled && m_nCount > 0 ? held(static_cast<size_t>(m_nCount - 1)).tag : 0;
}

std::uint64_t CqVanduCmdPipe::redotag() const {
    return m_bEnabled && m_nCount < historysize() ? held(static_cast<size_t>(m_nCount)).tag : 0;
}

std::uint64_t CqVanduCmdPipe::statetag() const {
    return m_nCount > 0 ? held(static_cast<size_t>(m_nCount - 1)).tag : m_nForgottenTag;
}

namespace {
int g_nHistoryLimit = CqVanduCmdPipe::kDefaultHistoryLimit;
}

void CqVanduCmdPipe::SetHistoryLimit(int commands) {
    g_nHistoryLimit = commands > 0 ? commands : kDefaultHistoryLimit;
}

int CqVanduCmdPipe::HistoryLimit() {
    return g_nHistoryLimit;
}

CqVanduCmdPipe::CqVanduCmdPipe(CqVanduCmdTarget* first) {
    if (first != nullptr) addref(first);
}

int CqVanduCmdPipe::addref(CqVanduCmdTarget* target) {
    target->m_nId = ++m_nLastId;
    m_targets.push_back(target);
    return target->m_nId;
}

int CqVanduCmdPipe::release(CqVanduCmdTarget* target) {
    auto it = std::find(m_targets.begin(), m_targets.end(), target);
    if (it != m_targets.end()) m_targets.erase(it);
    return static_cast<int>(m_targets.size());
}

CqVanduCmdTarget* CqVanduCmdPipe::findTarget(int id) const {
    for (CqVanduCmdTarget* t : m_targets)
        if (t->m_nId == id) return t;
    return nullptr;
}

CqVanduCmdPipe::Command* CqVanduCmdPipe::pendingForHandler() {
    // Only the handler of the command being recorded registers its undo, not one it sends to.
    if (!m_bEnabled || m_eMode != cmRecording || m_nDepth != 1) return nullptr;
    return m_pending.get();
}

bool CqVanduCmdPipe::deliver(int id, int op, const QRb& args, CqVanduCmdTarget* target,
                             bool undoing) {
    if (target == nullptr) return false;
    struct Depth {
        int& n;
        explicit Depth(int& d) : n(d) { ++n; }
        ~Depth() { --n; }
    } depth(m_nDepth);
    return target->OnEditMessage(id, op, args, undoing);
}

bool CqVanduCmdPipe::normal(int id, int op, const QRb& args, CqVanduCmdTarget* target) {
    if (target != nullptr && id == 0) id = target->m_nId;
    if (target == nullptr) target = findTarget(id);
    if (target == nullptr) return false;

    // A message sent from inside a running handler is part of the outer command.
    if (m_nDepth > 0) return deliver(id, op, args, target, false);
    if (!m_bEnabled) return deliver(id, op, args, target, false);

    ModeScope mode(m_eMode, cmRecording);
    m_pending = std::make_unique<Command>();
    m_pending->target = id;
    m_pending->op = op;
    m_pending->args = args;
    m_pending->tag = ++g_nLastTag;
    const TagScope tagged(m_pending->tag);
    struct DropPending {
        std::unique_ptr<Command>& p;
        ~DropPending() { p.reset(); }
    } drop{m_pending};

    const bool ok = deliver(id, op, args, target, false);
    // A failed command changed nothing: keep the history, and what can be redone, as it was.
    if (ok && m_bEnabled && m_pending) {
        dropFrom(static_cast<std::size_t>(m_nCount));
        store(std::move(*m_pending));
        ++m_nCount;
        forgetOldest();
    }
    return ok;
}

void CqVanduCmdPipe::forgetOldest() {
    while (m_nCount > HistoryLimit()) {
        StoredCommand& oldest = m_history[m_nForgotten];
        m_nForgottenTag = oldest.tag;
        oldest.whole.reset();
        ++m_nForgotten;
        --m_nCount;
    }
    // Erased once they are a quarter of the commands held: the room stays within a quarter of
    // what the held commands need, and each command is moved a few times at most.
    if (m_nForgotten > 0 && m_nForgotten * 4 >= m_history.size() - m_nForgotten) eraseForgotten();
}

void CqVanduCmdPipe::eraseForgotten() {
    const std::size_t bytes =
        m_nForgotten < m_history.size() ? m_history[m_nForgotten].at : m_store.size();
    m_store.erase(0, bytes);
    m_history.erase(m_history.begin(),
                    m_history.begin() + static_cast<std::ptrdiff_t>(m_nForgotten));
    for (StoredCommand& c : m_history)
        c.at -= bytes;
    m_nForgotten = 0;
}

namespace {

// The fields of a command that its stored form keeps as they are, beside its packed cells.
template <class From, class To> void copyPlainFields(const From& from, To* to) {
    to->target = from.target;
    to->op = from.op;
    to->inverse = from.inverse;
    to->inverseOp = from.inverseOp;
    to->tag = from.tag;
}

} // namespace

void CqVanduCmdPipe::store(Command&& command) {
    StoredCommand stored;
    copyPlainFields(command, &stored);
    stored.at = m_store.size();
    if (PackChain(command.args.getrb(), m_store)) {
        stored.argsBytes = std::uint32_t(m_store.size() - stored.at);
        if (PackChain(command.undo.getrb(), m_store))
            stored.undoBytes = std::uint32_t(m_store.size() - stored.at - stored.argsBytes);
        else
            stored.whole = std::make_unique<Command>(std::move(command));
    } else {
        stored.whole = std::make_unique<Command>(std::move(command));
    }
    if (stored.whole) {
        m_store.resize(stored.at);
        stored.argsBytes = stored.undoBytes = 0;
    }
    m_history.push_back(std::move(stored));
}

CqVanduCmdPipe::Command CqVanduCmdPipe::load(std::size_t index) const {
    const StoredCommand& stored = held(index);
    if (stored.whole) return *stored.whole;
    Command command;
    copyPlainFields(stored, &command);
    const std::string_view bytes(m_store);
    command.args = QRb::fromChain(UnpackChain(bytes.substr(stored.at, stored.argsBytes)));
    command.undo =
        QRb::fromChain(UnpackChain(bytes.substr(stored.at + stored.argsBytes, stored.undoBytes)));
    return command;
}

void CqVanduCmdPipe::dropFrom(std::size_t index) {
    index += m_nForgotten;
    if (index >= m_history.size()) return;
    m_store.resize(m_history[index].at);
    m_history.resize(index);
}

bool CqVanduCmdPipe::undo() {
    if (!m_bEnabled || m_nDepth > 0) return false;
    CqVanduState state(CqVanduState::esUndoRedo);
    if (m_nCount == 0) return false;
    ModeScope mode(m_eMode, cmUndoing);
    --m_nCount;
    // A copy: the handler may reset the history while it runs.
    const Command command = load(static_cast<std::size_t>(m_nCount));
    ReplayScope replay(m_replaying, &command);
    CqVanduCmdTarget* target = findTarget(command.target);
    if (command.inverse)
        deliver(command.target, command.inverseOp, command.undo, target, false);
    else
        deliver(command.target, command.op, command.args, target, true);
    return m_nCount > 0;
}

bool CqVanduCmdPipe::redo() {
    if (!m_bEnabled || m_nDepth > 0) return false;
    CqVanduState state(CqVanduState::esUndoRedo);
    if (m_nCount >= historysize()) return false;
    ModeScope mode(m_eMode, cmRedoing);
    const Command command = load(static_cast<std::size_t>(m_nCount));
    ++m_nCount;
    ReplayScope replay(m_replaying, &command);
    deliver(command.target, command.op, command.args, findTarget(command.target), false);
    return m_nCount < historysize();
}

bool CqVanduCmdPipe::undoavail() const {
    return m_nCount > 0;
}

bool CqVanduCmdPipe::redoavail() const {
    return m_nCount < historysize();
}

void CqVanduCmdPipe::reset() {
    // The room goes back with the history, not when the pipe goes.
    std::vector<StoredCommand>().swap(m_history);
    std::string().swap(m_store);
    m_nForgotten = 0;
    m_nForgottenTag = 0;
    m_nCount = 0;
    m_pending.reset();
    if (m_nDepth == 0) m_eMode = cmIdle;
}

void CqVanduCmdPipe::enable(bool on) {
    m_bEnabled = on;
    if (!on) reset();
}

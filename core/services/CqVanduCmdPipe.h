// The command pipe and its undo history. Edits of a document are sent as edit messages (target
// id, operation, argument values) through a pipe that delivers each to its target's handler and
// records it together with the undo the handler registers: an inverse message, or a bag of saved
// values that the handler reads back when the command is re-sent for undoing. Undo and redo
// replay the recorded messages through the same handlers, with esUndoRedo set. Several targets
// may share one pipe through a shared slot; the last target to go deletes the pipe. The grid
// document is the target in the system. UI thread only.
//
// A command stays in the history only when its handler succeeds; a failed command changes
// neither the history nor what can be redone. Messages that a handler sends through the same
// pipe while it runs reach their handler but are not recorded: the outer command's undo covers
// them.
//
// The history holds at most HistoryLimit() commands: past it, the oldest are forgotten first
// (their undo with them), so that a long run of edits (a script's puts) does not grow it without
// end. The state after the newest forgotten command then stands where the history begins.
//
// Every recorded command has a tag of its own, unique in the process. The statements the
// program records for the command window while a command runs (or inside a TagScope that names
// it) carry its tag, so that undoing the command can take them back out and redoing it put them
// back.
#pragma once

#include "core/values/QRb.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CqVanduCmdPipe;
using CqVanduCmdPipeSlot = std::unique_ptr<CqVanduCmdPipe>;

class KV_EXPORT CqVanduCmdTarget {
public:
    // Sends an edit message to this target through its pipe; the handler's result (false when
    // the target is not bound to a pipe).
    bool SendMsg(int op, const QRb& args);

    // Runs one edit message. undoing is true when the message is re-sent to undo a command whose
    // undo is a value bag (read it with cmdGetCbag).
    virtual bool OnEditMessage(int id, int op, const QRb& args, bool undoing) = 0;

    int GetCmdId() const { return m_nId; }
    CqVanduCmdPipe* GetPipe() const { return m_pSlot != nullptr ? m_pSlot->get() : nullptr; }

protected:
    CqVanduCmdTarget() = default;
    explicit CqVanduCmdTarget(CqVanduCmdPipeSlot* slot) { init(slot); }
    virtual ~CqVanduCmdTarget();
    CqVanduCmdTarget(const CqVanduCmdTarget&) = delete;
    CqVanduCmdTarget& operator=(const CqVanduCmdTarget&) = delete;

    // Binds the target: an empty slot gets a new pipe with this target as id 1, else the target
    // joins the slot's pipe with the next id. A null slot leaves the target unbound.
    void init(CqVanduCmdPipeSlot* slot);

    // While the pipe is enabled and records a command: registers the inverse message that
    // undoes it. No effect during undo or redo.
    void cmdSetUndoCmd(int op, QRb args);
    void cmdSetUndoCmd(int op, QRb* args);
    // While the pipe is enabled and records a command: registers the values that undoing needs.
    void cmdSetCbag(QRb bag);
    void cmdSetCbag();
    // During undo or redo: a copy of the bag of the command being replayed.
    QRb cmdGetCbag() const;
    bool cmdIsUndo() const;
    bool cmdIsRedo() const;

private:
    friend class CqVanduCmdPipe;
    int m_nId = 0;
    CqVanduCmdPipeSlot* m_pSlot = nullptr;
};

class KV_EXPORT CqVanduCmdPipe {
public:
    enum eMode : int { cmIdle = 0, cmRecording = 1, cmUndoing = 2, cmRedoing = 3 };

    explicit CqVanduCmdPipe(CqVanduCmdTarget* first);
    CqVanduCmdPipe(const CqVanduCmdPipe&) = delete;
    CqVanduCmdPipe& operator=(const CqVanduCmdPipe&) = delete;

    // Gives the target the next id and adds it; returns the id.
    int addref(CqVanduCmdTarget* target);
    // Removes a registered target; returns how many are left (unchanged for a stranger).
    int release(CqVanduCmdTarget* target);

    // Delivers and records one message (id 0: the target's own id).
    bool normal(int id, int op, const QRb& args, CqVanduCmdTarget* target);
    // Undoes (redoes) the last undone command; returns whether more can be undone (redone).
    bool undo();
    bool redo();
    bool undoavail() const;
    bool redoavail() const;
    // Forgets the history.
    void reset();
    // Disabling also forgets the history.
    void enable(bool on);
    bool isenabled() const { return m_bEnabled; }

    // The tags of the commands the next undo and the next redo replay; 0 when there is none.
    std::uint64_t undotag() const;
    std::uint64_t redotag() const;
    // The tag recorded statements get now: that of the command being recorded in any pipe, or
    // of the innermost TagScope; 0 outside both.
    static std::uint64_t RecordTag();
    // The tag the last command recorded in any pipe got (tags count up from 1).
    static std::uint64_t LastTag();
    // Statements recorded in its span belong to the command of the tag (0: to none).
    class KV_EXPORT TagScope {
    public:
        explicit TagScope(std::uint64_t tag);
        ~TagScope();
        TagScope(const TagScope&) = delete;
        TagScope& operator=(const TagScope&) = delete;

    private:
        std::uint64_t m_nSaved;
    };

    // The number of commands that can be undone, and of commands held.
    int undocount() const { return m_nCount; }
    int historysize() const { return static_cast<int>(m_history.size() - m_nForgotten); }
    // Names the state the undone and redone commands have brought the document to: the tag of
    // the last command not undone, or of the newest one forgotten where none is held (0 after a
    // reset). A saved state is that state again exactly when this is its tag again.
    std::uint64_t statetag() const;
    // The tag of the newest command forgotten since the last reset (0: none): the commands of
    // this tag and older can no longer be undone.
    std::uint64_t forgottentag() const { return m_nForgottenTag; }
    // The most commands a history holds (the "UndoSteps" setting); 0 or less keeps the default.
    static constexpr int kDefaultHistoryLimit = 10000;
    static void SetHistoryLimit(int commands);
    static int HistoryLimit();
    eMode mode() const { return m_eMode; }

private:
    friend class CqVanduCmdTarget;
    struct Command {
        int target = 0;
        int op = 0;
        QRb args;
        bool inverse = false; // the undo is a message (else a value bag)
        int inverseOp = 0;
        QRb undo; // inverse arguments, or the bag
        std::uint64_t tag = 0;
    };

    // A command as the history holds it: its arguments and undo packed one after the other in
    // the history's byte store, a few dozen bytes for a cell edit; chains that cannot be packed
    // (objects, row lists) are kept whole.
    struct StoredCommand {
        int target = 0;
        int op = 0;
        int inverseOp = 0;
        bool inverse = false;
        std::uint64_t tag = 0; // the recorded statements' tag (see above)
        std::uint32_t argsBytes = 0;
        std::uint32_t undoBytes = 0;
        std::size_t at = 0;             // where its bytes begin in m_store
        std::unique_ptr<Command> whole; // the command itself when it could not be packed
    };

    void store(Command&& command);
    Command load(std::size_t index) const;
    // Drops the commands from index on (what can no longer be redone) and their bytes.
    void dropFrom(std::size_t index);
    // Forgets the oldest commands past the limit; their room is given back now and then.
    void forgetOldest();
    void eraseForgotten();
    const StoredCommand& held(std::size_t index) const { return m_history[m_nForgotten + index]; }
    CqVanduCmdTarget* findTarget(int id) const;
    bool deliver(int id, int op, const QRb& args, CqVanduCmdTarget* target, bool undoing);
    Command* pendingForHandler();

    bool m_bEnabled = true;
    eMode m_eMode = cmIdle;
    int m_nDepth = 0; // handlers running at the moment (nested sends go deeper)
    int m_nLastId = 0;
    std::vector<CqVanduCmdTarget*> m_targets;
    // Commands in order: the first m_nForgotten are forgotten (erased in batches), of the rest
    // the first m_nCount can be undone.
    std::vector<StoredCommand> m_history;
    std::string m_store; // the packed bytes of the history's commands
    std::size_t m_nForgotten = 0;
    std::uint64_t m_nForgottenTag = 0;
    int m_nCount = 0;
    std::unique_ptr<Command> m_pending;   // the command being recorded
    const Command* m_replaying = nullptr; // the command being undone or redone
};

// The process state word and its scope guard. One process-wide bit word tells every deliverable
// what is running now (start-up, idle jobs, undo, quiet or unrecorded work, ...); guards built on
// the stack set bits for the span of an operation. A guard clears only the bits it set itself,
// so nested guards of the same bit keep the state until the outermost one ends. The start-up
// bit alone is set and cleared without a guard (application object and idle loop). UI thread.
#pragma once

#include "platform/export.h"

class KV_EXPORT CqVanduState {
public:
    enum eState : int {
        esInitInstance = 0x1,
        esMainFrameClosing = 0x2,
        esGridSaving = 0x4,
        esDocSaveAutomation = 0x8,
        esSaveAll = 0x10,
        esIdleJob = 0x20,
        esAgentNewDocument = 0x40,
        esNewDocByType = 0x80,
        esRestoringWorkspace = 0x100,
        esGridStructureCmd = 0x200,
        esScriptRun = 0x400,
        esFormulaEval = 0x800,
        esStartup = 0x1000,
        esOnIdle = 0x2000,
        esVoidCmd = 0x4000,
        esChildFrameClosing = 0x8000,
        esUndoRedo = 0x10000,
        esOpenThroughAgent = 0x20000,
        esNoRecord = 0x40000,
        esQuiet = 0x80000,
        esGridPainting = 0x200000,
    };

    // Sets the bits for the guard's lifetime. With esVoidCmd the caller then points m_pVoidCmd at
    // its parameter block; the guard's end puts back the pointer that was there before it began
    // (null for an outermost guard).
    explicit CqVanduState(int bits);
    virtual ~CqVanduState();
    CqVanduState(const CqVanduState&) = delete;
    CqVanduState& operator=(const CqVanduState&) = delete;

    // True when any of the bits is set.
    static bool IsSet(int bits) { return (m_fState & bits) != 0; }
    // The start-up bit, outside any guard: set when the application object is built, cleared
    // (never toggled) when start-up work is done.
    static void BeginStartup() { m_fState |= esStartup; }
    static void EndStartup() { m_fState &= ~esStartup; }

    static int m_fState;
    static void* m_pVoidCmd;

private:
    int m_fSet;      // the bits this guard set (those not already set when it began)
    bool m_bVoidCmd; // the guard was asked for esVoidCmd
    void* m_pPreviousVoidCmd;
};

// Keeps the id of the command being run in m_nCmdID for the guard's lifetime.
class KV_EXPORT CqCommandTracker {
public:
    explicit CqCommandTracker(unsigned id) { m_nCmdID = id; }
    virtual ~CqCommandTracker() { m_nCmdID = 0; }
    CqCommandTracker(const CqCommandTracker&) = delete;
    CqCommandTracker& operator=(const CqCommandTracker&) = delete;

    static unsigned m_nCmdID;
};

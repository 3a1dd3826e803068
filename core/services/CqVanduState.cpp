// The process state word, the routed-command parameter pointer and the guard that sets them.
#include "core/services/CqVanduState.h"

int CqVanduState::m_fState = 0;
void* CqVanduState::m_pVoidCmd = nullptr;
unsigned CqCommandTracker::m_nCmdID = 0;

CqVanduState::CqVanduState(int bits)
    : m_fSet(bits & ~m_fState), m_bVoidCmd((bits & esVoidCmd) != 0),
      m_pPreviousVoidCmd(m_pVoidCmd) {
    m_fState |= bits;
}

CqVanduState::~CqVanduState() {
    m_fState &= ~m_fSet;
    if (m_bVoidCmd) m_pVoidCmd = m_pPreviousVoidCmd;
}

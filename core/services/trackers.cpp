// The counters of the call trackers.
#include "core/services/trackers.h"

int CqAutomationTracker::m_nAutomationCalls = 0;
int CqInterfaceTracker::m_nInterfaceCalls = 0;
int CqLoadingTracker::m_nLoadingCalls = 0;

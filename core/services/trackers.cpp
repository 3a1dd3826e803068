// The counters of the call trackers.
#include "core/services/trackers.h"

#include "platform/fw/posted_call.h"

#include <utility>

int CqAutomationTracker::m_nAutomationCalls = 0;
int CqInterfaceTracker::m_nInterfaceCalls = 0;
int CqLoadingTracker::m_nLoadingCalls = 0;

void PostCallInCallScope(QObject* context, std::function<void()> call) {
    if (CqInterfaceTracker::m_nInterfaceCalls <= 0) {
        fw::PostCall(context, std::move(call));
        return;
    }
    fw::PostCall(context, [call = std::move(call)] {
        CqAutomationTracker automation;
        CqInterfaceTracker iface;
        call();
    });
}

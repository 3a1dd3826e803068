// Call trackers: process-wide counters of the automation calls, interface calls and document
// loads under way. Each tracker adds one for its lifetime, so they nest. Automation setters and
// methods raise the first two; idle processing and the document manager raise the loading count.
// Message output, recording, message boxes and timers read them. UI thread only.
#pragma once

#include "platform/export.h"

#include <functional>

class QObject;

class KV_EXPORT CqAutomationTracker {
public:
    CqAutomationTracker() { ++m_nAutomationCalls; }
    virtual ~CqAutomationTracker() { --m_nAutomationCalls; }
    CqAutomationTracker(const CqAutomationTracker&) = delete;
    CqAutomationTracker& operator=(const CqAutomationTracker&) = delete;

    static int m_nAutomationCalls;
};

class KV_EXPORT CqInterfaceTracker {
public:
    CqInterfaceTracker() { ++m_nInterfaceCalls; }
    virtual ~CqInterfaceTracker() { --m_nInterfaceCalls; }
    CqInterfaceTracker(const CqInterfaceTracker&) = delete;
    CqInterfaceTracker& operator=(const CqInterfaceTracker&) = delete;

    static int m_nInterfaceCalls;
};

class KV_EXPORT CqLoadingTracker {
public:
    CqLoadingTracker() { ++m_nLoadingCalls; }
    virtual ~CqLoadingTracker() { --m_nLoadingCalls; }
    CqLoadingTracker(const CqLoadingTracker&) = delete;
    CqLoadingTracker& operator=(const CqLoadingTracker&) = delete;

    static int m_nLoadingCalls;
};

// Posts work to the event loop (fw::PostCall) that belongs to the call posting it: posted during
// an interface call (a script's or an outside client's), it runs under the automation and
// interface trackers again, so that what it does stays as quiet and unrecorded as the call it
// finishes, though that call has returned by then.
KV_EXPORT void PostCallInCallScope(QObject* context, std::function<void()> call);

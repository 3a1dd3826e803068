// Repaints while calls from outside come in quick succession. Every call ends in the event loop,
// which repaints what the call changed: a grid repainted after each of a thousand cell sets
// spends most of its time painting cells that are painted again a moment later. While calls
// keep coming, windows repaint at most every few hundredths of a second; the last state is
// painted as soon as that time is up, whether more calls come or not. UI thread only.
#pragma once

#include "platform/export.h"

namespace fw {

// An outside call has just been served.
KV_EXPORT void NoteOutsideCall();

} // namespace fw

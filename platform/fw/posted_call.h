// Calls posted to the event loop as events that can be held back and posted again. A queued
// slot call cannot be held without being lost, so what the program posts for later (a window's
// close, the program's exit, a bar toggled) goes this way: a script's Sleep and the Esc poll
// then keep it back like input, and it runs after them. UI thread only.
#pragma once

#include "platform/export.h"

#include <QObject>
#include <functional>

namespace fw {

// Runs call from the event loop, unless context has been deleted by then.
KV_EXPORT void PostCall(QObject* context, std::function<void()> call);

} // namespace fw

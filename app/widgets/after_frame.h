#pragma once
// Work that may wait until the frame being prepared is on screen. UI thread only. The work runs
// only while the context lives; what it throws is logged, never passed to the event loop.
#include <QObject>
#include <functional>

namespace velorin {

// Runs `work` after the pending paint: a short timer lets the paint queued by this turn go
// first, and a queued call then puts the work behind whatever that paint queued in turn.
void afterFrame(QObject* context, std::function<void()> work);

}  // namespace velorin

#pragma once
// The worker's reports to the window live for the whole process: a test that
// runs the worker leaves what it reported (and what a full ring dropped) to
// the next one unless it empties them.
#include <cstddef>

#include "engine/monitor_events.h"

template <typename Ring> size_t Drain(Ring& ring)
{
    size_t n = 0;
    while (ring.TryPop())
        ++n;
    return n;
}

inline void EmptyMonitorQueues()
{
    Drain(NoteMonitorQueue());
    Drain(ControlChangeMonitorQueue());
    Drain(AftertouchMonitorQueue());
    MonitorDroppedCount.store(0);
}

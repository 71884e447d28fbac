#pragma once
// The worker's monitor events leave their fixed rings on a thread of their
// own, every few milliseconds, whatever the UI thread is doing: a UI thread
// held up by the display (a slow swap, an X server or window manager that
// does not answer for seconds) no longer lets the rings overflow. The UI
// thread takes what was collected when it runs.
#include <vector>

#include "engine/monitor_events.h"

struct MonitorBatches {
    std::vector<NoteMonitorEvent> notes;
    std::vector<AftertouchMonitorEvent> aftertouch;
    std::vector<ControlChangeMonitorEvent> controllers;
};

// Events waiting beyond this many of a kind (several seconds of a dense
// stream) are dropped and counted in MonitorDroppedCount: a UI thread that
// never comes back must not grow the program without bound.
inline constexpr size_t kMaxCollectedMonitorEvents = size_t{1} << 16;

void StartMonitorCollector();
void StopMonitorCollector();

// Moves everything waiting, collected or still in the rings, into `batches`
// (cleared first), in the order the worker sent it. The vectors trade places
// with the collector's, so their capacity is reused and steady state does not
// allocate. Works with or without the collector running.
void TakeMonitorEvents(MonitorBatches& batches);

// True when collected events wait for the UI thread.
bool CollectedMonitorEventsWaiting();

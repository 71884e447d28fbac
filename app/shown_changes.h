#pragma once
#include <cstdint>

// What other threads (and the clock) change that the shown window displays,
// looked at without taking it, so the main loop knows when a frame is worth
// drawing. UI thread only.

// The event pump has something to take in: monitor events, log records, a
// port change, a remote Program Change, or drops to report.
bool UiEventsWaiting();

// One value folding what the window shows that changes in place: the tempo,
// the global scale, the routes' activity and beat (the worker's UI snapshot),
// and the plug-in instances (polled here as a drawn frame polls them).
// Equal values: nothing of it changed.
uint64_t ShownStateSignature();

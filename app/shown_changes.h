#pragma once
#include <cstdint>
#include <span>

#include "ui/frame_requests.h"

// What other threads (and the clock) change that the shown window displays,
// looked at without taking it, so the main loop knows when a frame is worth
// drawing. UI thread only.

// What the event pump has to take in, by how soon the window should show it.
enum WaitingUiEvents : uint8_t {
    NoUiEventsWaiting = 0,
    ActivityWaiting = 1, // only monitor events (notes, controllers): shown at the activity rate
    UiEventsToShowNow = 2, // a log record, a port change, a remote Program Change, drops to report
};
WaitingUiEvents UiEventsWaiting();

// One value folding what the window shows that changes in place: the tempo,
// the global scale, the plug-in instances (polled here as a drawn frame
// polls them) and whether there is a tray. Equal values: nothing of it
// changed.
uint64_t ShownStateSignature();

// The same for the routes' indicators the last frame drew (the worker's UI
// snapshot): only their routes, and only the indicators shown, count.
uint64_t ShownRouteIndicatorsSignature(std::span<const ShownRouteIndicators> shown);

#pragma once
#include <cstdint>
#include <limits>
#include <vector>

// Frames the window wants although no input arrives. The main loop draws only
// when something can have changed; a widget whose picture changes with time
// (a flash or fade, a toast, a blinking cursor) says so here while it draws:
// it wants the next frame, or one at the moment its picture next changes.
// The loop takes the requests after each frame. UI thread only.

inline constexpr uint64_t kNoFrameWanted = std::numeric_limits<uint64_t>::max();
// What the engine keeps moving (activity lamps and their fades, beats, notes
// played) is redrawn at most about 30 times a second.
inline constexpr uint64_t kActivityFrameMs = 33;

// The next frame, as soon as the loop may draw one (an animation in progress).
void RequestNextFrame();
// A frame at steady-clock time `atMs` (ms since the clock's epoch).
void RequestFrameAt(uint64_t atMs);
// A frame kActivityFrameMs from now: an indicator the engine moves is fading.
void RequestActivityFrame();
// Activity frames until a flash that started at startMs and lasts durationMs
// is over; nothing when it is over (or never started).
void RequestFramesDuringFlash(uint64_t startMs, uint64_t durationMs, uint64_t nowMs);

// While an edit waits to become an undo step (pendingSinceMs, 0 = none): a
// frame when it has lasted long enough to be recorded.
void RequestFrameForPendingUndo(int64_t pendingSinceMs);

// The earliest requested time since the last call (0 = the next frame,
// kNoFrameWanted = none); the requests are forgotten.
uint64_t TakeRequestedFrameMs();

// The indicators of a route that the engine moves (its UI snapshot), which a
// frame reports as it draws them, so the loop redraws for changes of the
// routes on screen only: a beat ticking or notes flowing through a route
// whose indicator is not shown cost no frame.
enum RouteIndicator : uint8_t {
    RouteIndicatorActivity = 1, // the lamp lit by the route's last message
    RouteIndicatorBeat = 2,     // the beat of its clock
    RouteIndicatorPorts = 4,    // the activity of each of its ports
};
struct ShownRouteIndicators {
    uint64_t routeId = 0;
    uint8_t indicators = 0;
};
void NoteRouteIndicatorsShown(uint64_t routeId, uint8_t indicators);
// Replaces `into` with what was reported since the last call (once per drawn
// frame), which is forgotten.
void TakeShownRouteIndicators(std::vector<ShownRouteIndicators>& into);

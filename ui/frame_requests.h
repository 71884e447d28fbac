#pragma once
#include <cstdint>
#include <limits>

// Frames the window wants although no input arrives. The main loop draws only
// when something can have changed; a widget whose picture changes with time
// (a flash or fade, a toast, a blinking cursor) says so here while it draws:
// it wants the next frame, or one at the moment its picture next changes.
// The loop takes the requests after each frame. UI thread only.

inline constexpr uint64_t kNoFrameWanted = std::numeric_limits<uint64_t>::max();

// The next frame, as soon as the loop may draw one (an animation in progress).
void RequestNextFrame();
// A frame at steady-clock time `atMs` (ms since the clock's epoch).
void RequestFrameAt(uint64_t atMs);
// A frame at the end of a flash that started at startMs and lasts durationMs,
// and every frame until then; nothing when it is over (or never started).
void RequestFramesDuringFlash(uint64_t startMs, uint64_t durationMs, uint64_t nowMs);

// While an edit waits to become an undo step (pendingSinceMs, 0 = none): a
// frame when it has lasted long enough to be recorded.
void RequestFrameForPendingUndo(int64_t pendingSinceMs);

// The earliest requested time since the last call (0 = the next frame,
// kNoFrameWanted = none); the requests are forgotten.
uint64_t TakeRequestedFrameMs();

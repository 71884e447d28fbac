#pragma once
#include <cstdint>
#include <limits>

// Pointer buttons and keys wait in queues of their own (pointer_events.h,
// key_events.h), each handed to Dear ImGui a few changes a frame. They are
// numbered as they arrive, so that one queue never overtakes the other: a
// name typed and then Save clicked on a slow machine saves the whole name.
// UI thread only.

inline constexpr uint64_t kNoInputQueued = std::numeric_limits<uint64_t>::max();

// The number of an event arriving now; each call gives the next.
uint64_t NextInputNumber();

// The oldest queued pointer button change and key change (or text), or
// kNoInputQueued.
uint64_t OldestQueuedPointerButton();
uint64_t OldestQueuedKeyChange();

#pragma once
#include <cstdint>

#include "core/piano_events.h"

// Worker: hands one outgoing message of route `routeId` to the piano when the
// feed is open and the piano follows that route; anything the piano does not
// play is left out. Never waits, never allocates.
void FeedPiano(PianoFeed& feed, uint64_t routeId, uint64_t words01);

// The thread that routes an incoming message says when it reached us
// (PianoFeedNowNs's clock; 0 = unknown): what the piano is fed meanwhile
// carries that time, so a short note keeps its length and a quick re-strike
// its gap however late the message was routed. Timers and releases feed 0,
// which stamps them when fed.
void SetPianoArrival(uint64_t arrivalNs);

#pragma once
#include <cstdint>

#include "core/piano_events.h"

// Worker: hands one outgoing message of route `routeId` to the piano when the
// feed is open and the piano follows that route; anything the piano does not
// play is left out. Never waits, never allocates.
void FeedPiano(PianoFeed& feed, uint64_t routeId, uint64_t words01);

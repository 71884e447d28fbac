#pragma once
#include <cstdint>

#include "core/piano_events.h"

// Worker: hands one outgoing message of route `routeId` to the piano when the
// feed is open and the piano follows that route; anything the piano does not
// play is left out. Never waits, never allocates. `arrivalNs` is when the
// message that caused it reached us (SendContext::arrivalNs; 0 stamps it as
// it is fed), so a short note keeps its length and a quick re-strike its gap
// however late the message was routed.
void FeedPiano(PianoFeed& feed, uint64_t routeId, uint64_t words01, uint64_t arrivalNs);

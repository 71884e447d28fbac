#pragma once
// What opening the session asks of the engine and of the clock. Kept apart so
// the session file itself only talks to ALSA.

namespace Midi {

// Empties the worker's per-route runtime states and the document's per-route
// saved hashes, then publishes the empty per-route UI snapshot.
void ResetEngineStateForNewSession();

// Hands the steady-clock time (ms) at which the sequencer queue started to the
// clock, which turns engine times into queue ticks from it.
void PublishQueueStartTime(double queueStartMs);

} // namespace Midi

namespace Midi {

// The settings' number of loopback endpoints (values outside 1..32 simply
// give none or all of them).
int LoopbackEndpointCount();

} // namespace Midi

#pragma once
// Everything the engine produces leaves here: one packet becomes one sequencer
// event, sent at once (timestamp 0) or at a tick of the program's queue.
#include <cstdint>

#include "engine/output_callback.h"

namespace Midi {

// The thread that holds the engine (the worker, or the input thread routing
// what it read). Sends from "Tarnwick Output" (or a loopback endpoint's own
// output port) and, unless the message is a timing clock, stamps the route's
// activity times after a successful send.
void SendAlsaMidiOutput(const Port& port, RouteRuntimeState& state, uint64_t sourcePortKey, uint64_t outputPortKey,
                        uint64_t words01, uint64_t words23, uint64_t timestamp);

// The engine's batch hooks, called by whoever holds the engine: between them,
// that thread's sends are gathered and let out together at the end, under one
// lock and with one drain.
void BeginAlsaOutputBatch();
void EndAlsaOutputBatch();

// The output callback of every producer: the ALSA input, the on-screen
// keyboard and the engine's own timers and triggers.
void AlsaOutputCallback(const Port& port, const Route& route, RouteRuntimeState& state, uint64_t sourcePortKey,
                        uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t wordCount,
                        uint64_t timestamp);

// An ending whose MIDI worker did not answer (a route stuck in a script): the
// pedal up and All Notes Off on every channel, sent from the ending's own
// thread to every port the program sends to, when the session is free within
// the ending's time (past it the sequencer is named as not answering). True
// when they were sent.
bool ReleaseNotesWithoutTheWorker();

} // namespace Midi

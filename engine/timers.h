#pragma once
#include <cstdint>

#include "engine/output_callback.h"

namespace Midi {

// Worker thread, once per pass: internal clock pulses and due gate releases
// within the look-ahead. Returns the ms until the worker must tick again.
double TickTimers(double nowMs);

// Worker thread, last thing before it stops: sends the note-off of every note
// any route still sounds (after what is already scheduled) and forgets the
// routes' processor instances and voices, so quitting never leaves a note
// hanging. Closing the ALSA session lets the scheduled messages out first.
void ReleaseAllSoundingNotes();

// Worker thread, when the sequencer announced that an endpoint (id hash) left:
// releases what came from it and drops what sounds there, at once, without
// waiting for the port list to be refreshed and published.
void ReleaseNotesOfVanishedEndpoint(uint64_t endpointIdHash);

// How the timers and processor removal send: the ALSA backend installs its
// engine callback when its session opens; tests record with their own. Set
// only while the worker is not running; nullptr discards what is sent.
void SetEngineOutputCallback(OutputCallback callback);
OutputCallback GetEngineOutputCallback();

} // namespace Midi

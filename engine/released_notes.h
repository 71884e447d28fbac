#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/output_callback.h"
#include "model/port.h"
#include "model/route.h"

struct RouteRuntimeState;

// Notes the routing can no longer end by itself. Every release follows the
// routes and ports as they are now, so when a route stops hearing an input
// (route disabled or gone, input removed or replaced, input port disabled or
// unavailable, its client gone) the note-offs of what it started from there
// would never arrive, and when an output leaves a route (or its port is
// disabled or gone) nothing would reach the notes sounding there, and what the
// engine remembers of them would bend the notes played there once it is back.
// Worker thread only.

namespace Midi {

// After a new routes or ports snapshot (`routes` null = every route is gone):
// ends every such note on the output it went to, drops what the route's
// processors and voice splitting hold from lost inputs, and remembers the
// input notes so their own note-offs are not sent a second time. With
// `vanishedEndpoint`, the records of that endpoint (an endpoint id hash) count
// as unavailable: the sequencer said it left before the port list knows.
// What is released leaves the state, so a later pass over the same loss
// releases nothing twice.
void ReleaseNotesNoLongerRouted(const std::vector<Route>* routes, const std::vector<Port>* ports, double nowMs,
                                OutputCallback callback, std::optional<uint64_t> vanishedEndpoint = std::nullopt);

// For a note arriving on a route input: true when it is the note-off of an
// input note released above (the caller drops it). A note-on of that key
// forgets the entry and passes.
bool TakeReleasedNote(RouteRuntimeState& state, uint64_t inputPortKey, uint8_t channel, uint8_t note, bool isMidi2,
                      bool noteOn);

// For every message the route sent to an output: a sustain-like pedal going
// down there is remembered, one going up there is forgotten, so that the
// release above can lift a pedal the player no longer can.
void NotePedalSent(RouteRuntimeState& state, uint64_t inputPortKey, uint64_t outputPortKey, uint64_t words01);

} // namespace Midi

#pragma once
#include <cstdint>

#include "engine/midi_message.h"
#include "engine/output_callback.h"

// One message from one source port on its way through the routes: which
// routes may hear it (-1: every route), whether it was read from an input
// (the monitor shows it as played), and how what it causes is sent.
struct IncomingMessage {
    uint64_t sourcePortHash = 0;
    MidiMessage message;
    uint64_t routeFilter = ~uint64_t{0};
    bool fromInput = true;
    SendContext send;
};

namespace Midi {

// Worker thread, or the input thread while it holds the engine.
void ProcessMidiEvent(const IncomingMessage& incoming);

} // namespace Midi

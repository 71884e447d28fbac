#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/midi_message.h"
#include "engine/output_callback.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "model/route.h"

// Every message a route sends to an output port passes here, on the worker.

// What route processing holds for the current input while it fans a message
// out to the route's outputs.
struct OutputContext {
    const Route* route = nullptr;
    const PortsSnapshot* ports = nullptr;       // the task's ports snapshot
    RouteRuntimeState* state = nullptr;
    uint64_t inputPortKey = 0;
    uint64_t inputOrdinal = 0;                  // 1-based position in the route's inputs
    SendContext send;
    // Input values, kept for the monitor events.
    uint8_t controller = 0;
    uint8_t channel = 0;
    double controllerValue = 0.0;
    uint8_t noteKey = 255;
    bool poly = false;
    double pressureValue = 0.0;
};

// One message leaving a route for one output port. The chains rewrite
// `message` and leave the value they made of it for the monitors.
struct OutputEvent {
    const Route* route = nullptr;
    RouteRuntimeState* state = nullptr;
    uint64_t outputPortKey = 0;
    HeldNote record;                   // its input and ordinal, and the note as it left the input
    MidiMessage message;
    uint64_t producingProcessorId = 0; // the processor that made it; 0 = none
    SendContext send;
    // What the chains left, on the 0..127 scale.
    double velocity = 0.0;
    double controllerValue = 0.0;
    double pressure = 0.0;
};

namespace Midi {

void SendToOutputPort(const OutputContext& context, uint64_t outputPortKey, const MidiMessage& message);

// Output-port processors, then the modifier chains (input port's, route's,
// output port's). True when a processor on the output port took the message.
bool ProcessOutputEvent(OutputEvent& event);

// Keeps the sounding notes, reports the note, feeds the piano and calls the
// callback.
void EmitOutputMessage(const Port& port, const OutputEvent& event);

} // namespace Midi

// The first active Scale modifier of the list, or null.
const Modifier* FindActiveScaleModifier(const std::vector<Modifier>& modifiers);

// The record that travels with a routed message: source, ordinal and, for
// notes, the note as it reached the output.
HeldNote MakeOutputRecord(uint64_t inputPortKey, uint64_t inputOrdinal, uint64_t words01);

// The global scale the chains use: mask from the routes document, root set
// by the global scale window. Any thread.
uint16_t LoadGlobalScaleMask();

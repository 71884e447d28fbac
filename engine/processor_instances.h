#pragma once
#include <cstdint>
#include <vector>

#include "engine/arpeggiator_steps.h"
#include "engine/midi_message.h"
#include "engine/output_callback.h"
#include "model/route.h"

struct RouteRuntimeState;

// The running side of a route's processors (arpeggiators), worker thread only.

enum class ProcessorSide : uint8_t {
    Input = 0,  // a route input, from route processing
    Output = 1, // an output port, from the output path
};

namespace Midi {

ProcessorInstance& GetProcessorInstance(RouteRuntimeState& state, const Processor& processor, uint64_t portKey);

// Offers a note message arriving on `portKey` to the route's processors bound
// to that port. Input side: `record` carries the input key and 1-based
// ordinal (and the note as received); output side: the record travelling with
// the message, and `producerId` the processor that made it (0 = none). True
// when a processor took or released the note.
bool CaptureProcessorNote(const Route& route, RouteRuntimeState& state, uint64_t portKey, ProcessorSide side,
                          const MidiMessage& message, const HeldNote& record, uint64_t producerId,
                          const SendContext& send);

// One clock pulse for every instance of the route.
void StepProcessorsOnClock(const Route& route, RouteRuntimeState& state, const SendContext& send);

// How many outputs a note-on reached (0 for a note-off). A count rather than
// the list of keys, so the worker does not allocate per note.
size_t SendProcessorNote(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                         const HeldNote& note, bool noteOn, const SendContext& send);

// Releases what the instance plays and clears its playing state.
void FlushProcessorInstance(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                            const SendContext& send);

// Handler of StopProcessor tasks: releases and removes every instance of the processor.
void StopProcessorInstance(const Route& route, uint64_t processorId);

// Route-wide lifecycle, used by the transport handling and the timers. Each
// releases what the instances play first, so no note is left hanging.
// Stop: flush every playing instance.
void FlushPlayingProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send);
// Route disabled: flush, then remove every instance.
void DestroyProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send);
// Clock source changed: flush, then ProcessorInstance::ResetTiming on each.
void ResetProcessorInstancesForClockChange(const Route& route, RouteRuntimeState& state, const SendContext& send);
// MIDI Start: flush, then ProcessorInstance::Restart on each.
void RestartProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send);

} // namespace Midi

// Temporary: minimal stand-ins for the timers, voice splitting and processor
// instances, so the engine links and routes plain notes until the timing work
// replaces this file.
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"
#include "engine/voice_splitting.h"

// Sends no clock pulses and no gate releases at any time, and always asks the worker to tick again
// in 10 ms.
double Midi::TickTimers(double)
{
    return 10.0;
}

// Finds the instance keyed by processor id and source port key, or appends one with only those two
// fields set; an append may move the vector's elements, so don't hold a reference from an earlier
// call across a later one.
ProcessorInstance& Midi::GetProcessorInstance(RouteRuntimeState& state, const Processor& processor, uint64_t portKey)
{
    for (ProcessorInstance& instance : state.processorInstances)
        if (instance.processorId == processor.uniqueId && instance.sourcePortId == portKey)
            return instance;
    ProcessorInstance& instance = state.processorInstances.emplace_back();
    instance.processorId = processor.uniqueId;
    instance.sourcePortId = portKey;
    return instance;
}

// Captures nothing and reports false for every note.
bool Midi::CaptureProcessorNote(const Route&, RouteRuntimeState&, uint64_t, ProcessorSide, const MidiMessage&,
                                const HeldNote&, uint64_t, uint64_t, OutputCallback)
{
    return false;
}

void Midi::StepProcessorsOnClock(const Route&, RouteRuntimeState&, uint64_t, OutputCallback)
{
}

std::vector<uint64_t> Midi::SendProcessorNote(const Route&, RouteRuntimeState&, ProcessorInstance&, const HeldNote&,
                                              bool, uint64_t, OutputCallback)
{
    return {};
}

// Marks the instance silent and forgets its held notes and times without sending any note-off.
void Midi::FlushProcessorInstance(const Route&, RouteRuntimeState&, ProcessorInstance& instance, uint64_t,
                                  OutputCallback)
{
    instance.playing = false;
    instance.releasePending = false;
    instance.noteOnTimestamp = 0;
    instance.releaseTimeMs = 0.0;
    instance.playingNotes.clear();
}

void Midi::StopProcessorInstance(const Route&, uint64_t)
{
}

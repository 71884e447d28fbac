// Temporary: minimal stand-ins for the timers, voice splitting and processor
// instances, so the engine links and routes plain notes until the timing work
// replaces this file.
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"
#include "engine/voice_splitting.h"

double Midi::TickTimers(double)
{
    return 10.0;
}

uint8_t GetOutputVoiceIndex(const Route& route, uint64_t outputPortKey)
{
    auto it = route.outputVoiceIndices.find(outputPortKey);
    if (it != route.outputVoiceIndices.end() && it->second != 0)
        return it->second;
    for (size_t i = 0; i < route.outputs.size(); ++i)
        if (route.outputs[i] == outputPortKey)
            return static_cast<uint8_t>(i + 1);
    return 0;
}

std::vector<VoiceMessage> Midi::SplitVoices(RouteRuntimeState&, const std::vector<std::vector<uint64_t>>&,
                                            const VoiceNote&, VoiceSplittingMode, bool, int)
{
    return {};
}

std::vector<uint64_t> Midi::AssignVoiceGroups(const std::vector<int>& notes, uint64_t, const std::vector<uint8_t>&,
                                              bool)
{
    std::vector<uint64_t> groups(notes.size());
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i] = i;
    return groups;
}

std::vector<VoiceMessage> Midi::ReleaseVoiceMemory(RouteRuntimeState& state)
{
    state.assignedVoices.clear();
    state.waitingNotes.clear();
    state.voiceAssignments.clear();
    state.voiceMemoryPending = false;
    return {};
}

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

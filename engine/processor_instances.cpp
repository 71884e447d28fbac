// Arpeggiator instances: capture of held notes, clock stepping, sending and
// releasing the notes they play.
//   [SECTION] Helpers (matching, held-note order)
//   [SECTION] Instances
//   [SECTION] Capture
//   [SECTION] Sending and flushing
//   [SECTION] Clock stepping
//   [SECTION] Lifecycle across the route
#include "engine/processor_instances.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/clock.h"
#include "engine/output_path.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "engine/scales.h"
#include "engine/stable_insertion_sort.h"
#include "engine/timers.h"

// [SECTION] Helpers

namespace {

struct NoteView {
    bool isNote = false;
    bool noteOn = false;
    bool isMidi2 = false;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint16_t velocity16 = 0;
};

NoteView ReadNote(const MidiMessage& message)
{
    NoteView view;
    const uint32_t word0 = UmpWord0(message.words01);
    const uint8_t type = UmpType(word0);
    if (type != UmpMessageType_Midi1ChannelVoice && type != UmpMessageType_Midi2ChannelVoice)
        return view;
    const uint8_t status = UmpStatus(word0);
    if (status != MidiStatus_NoteOn && status != MidiStatus_NoteOff)
        return view;
    view.isNote = true;
    view.isMidi2 = type == UmpMessageType_Midi2ChannelVoice;
    view.channel = UmpChannel(word0);
    view.note = UmpData1(word0);
    view.velocity16 = view.isMidi2 ? UmpVelocity16(UmpWord1(message.words01)) : Velocity7To16(UmpData2(word0));
    view.noteOn = status == MidiStatus_NoteOn && view.velocity16 > 0;
    return view;
}

bool ProcessorMatches(const Processor& processor, uint8_t note, uint8_t channel)
{
    return processor.active && KeyMaskContains(processor.settings.keyMask, note) &&
           ((processor.settings.channelMask >> channel) & 1u) != 0;
}

bool SameIdentity(const HeldNote& held, uint64_t portKey, uint8_t channel, uint8_t note)
{
    return held.sourcePortKey == portKey && held.sourceChannel == channel && held.sourceNote == note;
}

bool HeldNoteBefore(const HeldNote& a, const HeldNote& b)
{
    if (a.note != b.note)
        return a.note < b.note;
    if (a.sourcePortKey != b.sourcePortKey)
        return a.sourcePortKey < b.sourcePortKey;
    if (a.sourceChannel != b.sourceChannel)
        return a.sourceChannel < b.sourceChannel;
    return a.sourceNote < b.sourceNote;
}

void HoldNote(ProcessorInstance& instance, const HeldNote& note)
{
    auto it = std::find_if(instance.heldNotes.begin(), instance.heldNotes.end(), [&](const HeldNote& h) {
        return SameIdentity(h, note.sourcePortKey, note.sourceChannel, note.sourceNote);
    });
    if (it != instance.heldNotes.end())
        *it = note;
    else
        instance.heldNotes.push_back(note);
    StableInsertionSort(instance.heldNotes.begin(), instance.heldNotes.end(), HeldNoteBefore);
    instance.noteIndex %= instance.heldNotes.size();
}

// Removes the held note; when it was the last one the instance releases what it
// plays and starts its pattern afresh.
void ReleaseHeldNote(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                     std::vector<HeldNote>::iterator held, const SendContext& send,
                     bool resetHumanize)
{
    instance.heldNotes.erase(held);
    if (!instance.heldNotes.empty()) {
        instance.noteIndex %= instance.heldNotes.size();
        return;
    }
    if (instance.playing)
        Midi::FlushProcessorInstance(route, state, instance, send);
    instance.ResetPattern();
    if (resetHumanize) {
        instance.timingHumanizeTicks = 0;
        instance.timingHumanizeDrawn = false;
    }
}

bool Contains(const std::vector<uint64_t>& list, uint64_t key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

double QuarterNoteMs(const Route& route, const RouteRuntimeState& state)
{
    double q;
    if (state.quarterNoteMs != 0)
        q = static_cast<double>(state.quarterNoteMs);
    else if (route.clockInputPortId == kNoPort)
        q = 60000.0 / std::max<double>(ClampInternalClockBpm(LoadInternalClockBpm()), 1.0);
    else
        q = 500.0;
    return std::max(q, 1.0);
}

// The note timestamp of a step: the pulse's, shifted by the processor's delay.
uint64_t DelayedTimestamp(uint64_t pulseTimestamp, const ArpeggiatorSettings& settings, double unitsPerMs)
{
    if (pulseTimestamp == 0)
        return 0;
    if (!(unitsPerMs > 0.0) || settings.globalDelayMs == 0)
        return pulseTimestamp;
    const int64_t delay = std::llround(settings.globalDelayMs * unitsPerMs);
    if (delay < 0) {
        const uint64_t back = static_cast<uint64_t>(-delay);
        return back >= pulseTimestamp ? 0 : pulseTimestamp - back;
    }
    const uint64_t add = static_cast<uint64_t>(delay);
    return pulseTimestamp > std::numeric_limits<uint64_t>::max() - add ? std::numeric_limits<uint64_t>::max()
                                                                        : pulseTimestamp + add;
}

const Processor* FindActiveProcessor(const Route& route, const ProcessorInstance& instance)
{
    // A processor whose port left the route hears no more note-offs there:
    // left running it would hold its notes and play on for ever.
    if (!Contains(route.inputs, instance.sourcePortId) && !Contains(route.outputs, instance.sourcePortId))
        return nullptr;
    for (const Processor& processor : route.processors)
        if (processor.uniqueId == instance.processorId && processor.sourcePortId == instance.sourcePortId &&
            processor.active)
            return &processor;
    return nullptr;
}

} // namespace

namespace Midi {

// [SECTION] Instances

ProcessorInstance& GetProcessorInstance(RouteRuntimeState& state, const Processor& processor, uint64_t portKey)
{
    for (ProcessorInstance& instance : state.processorInstances)
        if (instance.processorId == processor.uniqueId && instance.sourcePortId == portKey)
            return instance;
    ProcessorInstance& instance = state.processorInstances.emplace_back();
    const uint64_t id = processor.uniqueId;
    instance.processorId = id;
    instance.sourcePortId = portKey;
    instance.randomState = id ^ (portKey + 0x9e3779b97f4a7c15ull + (id << 6) + (id >> 2));
    if (instance.randomState == 0)
        instance.randomState = 0xa0761d6478bd642full;
    // A new instance falls in with the route's clock grid.
    instance.phaseTicks = static_cast<uint16_t>(state.clockPosition % ArpeggiatorRateTicks(processor.settings));
    return instance;
}

// [SECTION] Capture

bool CaptureProcessorNote(const Route& route, RouteRuntimeState& state, uint64_t portKey, ProcessorSide side,
                          const MidiMessage& message, const HeldNote& record, uint64_t producerId,
                          const SendContext& send)
{
    if (route.processors.empty() && state.processorInstances.empty())
        return false;
    const NoteView view = ReadNote(message);
    if (!view.isNote)
        return false;

    if (side == ProcessorSide::Input) {
        if (view.noteOn) {
            for (const Processor& processor : route.processors) {
                if (processor.sourcePortId != portKey || !ProcessorMatches(processor, view.note, view.channel))
                    continue;
                ProcessorInstance& instance = GetProcessorInstance(state, processor, portKey);
                HoldNote(instance, HeldNote{portKey, record.inputOrdinal, view.channel, view.note, view.channel,
                                            view.note, view.velocity16, view.isMidi2});
                return true;
            }
            return false;
        }
        for (ProcessorInstance& instance : state.processorInstances) {
            if (instance.sourcePortId != portKey)
                continue;
            auto held = std::find_if(instance.heldNotes.begin(), instance.heldNotes.end(),
                                     [&](const HeldNote& h) { return SameIdentity(h, portKey, view.channel, view.note); });
            if (held == instance.heldNotes.end())
                continue;
            ReleaseHeldNote(route, state, instance, held, send, false);
            return true;
        }
        return false;
    }

    // Output side: processors after the producer in the list, so a chain of
    // processors on one port never takes back its own notes.
    size_t first = 0;
    if (producerId != 0) {
        for (size_t i = 0; i < route.processors.size(); ++i) {
            if (route.processors[i].uniqueId == producerId) {
                first = i + 1;
                break;
            }
        }
    }
    for (size_t i = first; i < route.processors.size(); ++i) {
        const Processor& processor = route.processors[i];
        if (processor.sourcePortId != portKey)
            continue;
        if (view.noteOn) {
            if (!ProcessorMatches(processor, view.note, view.channel))
                continue;
            ProcessorInstance& instance = GetProcessorInstance(state, processor, portKey);
            HoldNote(instance, HeldNote{record.sourcePortKey, record.inputOrdinal, record.sourceChannel,
                                        record.sourceNote, view.channel, view.note, view.velocity16, view.isMidi2});
            return true;
        }
        if (!processor.active)
            continue;
        for (ProcessorInstance& instance : state.processorInstances) {
            if (instance.processorId != processor.uniqueId || instance.sourcePortId != portKey)
                continue;
            auto held = std::find_if(instance.heldNotes.begin(), instance.heldNotes.end(), [&](const HeldNote& h) {
                return SameIdentity(h, record.sourcePortKey, record.sourceChannel, record.sourceNote);
            });
            if (held == instance.heldNotes.end())
                break;
            ReleaseHeldNote(route, state, instance, held, send, true);
            return true;
        }
    }
    return false;
}

// [SECTION] Sending and flushing

size_t SendProcessorNote(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                         const HeldNote& note, bool noteOn, const SendContext& send)
{
    size_t reached = 0;
    // A processor on an output works on that output only, and its notes may go
    // on to the processors after it there.
    const bool onOutput = Contains(route.outputs, instance.sourcePortId);
    const uint64_t producer = onOutput ? instance.processorId : 0;
    const PortsSnapshotPtr ports = LoadPortsSnapshot();

    auto sendTo = [&](uint64_t target) {
        if (noteOn && Contains(route.mutedOutputs, target))
            return;
        const Port* port = FindSnapshotPort(ports.get(), target);
        if (!port || !port->enabled || !port->available || port->direction != PortDirection_Destination)
            return;
        const uint8_t status = noteOn ? MidiStatus_NoteOn : MidiStatus_NoteOff;
        MidiMessage message;
        if (note.isMidi2) {
            const uint32_t word0 = (uint32_t{UmpMessageType_Midi2ChannelVoice} << 28) | (uint32_t{status} << 20) |
                                   (uint32_t{note.channel & 0xFu} << 16) | (uint32_t{note.note & 0x7Fu} << 8);
            const uint32_t word1 = noteOn ? uint32_t{note.velocity} << 16 : 0;
            message = MidiMessage{UmpWords01(word0, word1), 0, 2};
        } else {
            // A quiet step must still sound: a 7-bit velocity of 0 would be a note-off.
            const uint8_t velocity = noteOn ? std::max<uint8_t>(Velocity16To7(note.velocity), 1) : 0;
            message = MakeMidi1Message(status, note.channel, note.note, velocity);
        }
        OutputEvent event;
        event.route = &route;
        event.state = &state;
        event.outputPortKey = target;
        event.record = note;
        event.message = message;
        event.producingProcessorId = producer;
        event.send = send;
        if (!ProcessOutputEvent(event)) {
            if (port->group != kAnyPortGroup)
                event.message.words01 = (event.message.words01 & 0xFFFFFFFF00000000ull) |
                                        UmpWithGroup(UmpWord0(event.message.words01), port->group);
            EmitOutputMessage(*port, event);
        }
        if (noteOn)
            ++reached;
    };

    if (onOutput) {
        sendTo(instance.sourcePortId);
    } else {
        for (uint64_t target : route.outputs)
            sendTo(target);
    }
    return reached;
}

void FlushProcessorInstance(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                            const SendContext& send)
{
    // With a release already queued (releasePending and no timer release
    // left) the note-offs are out; never send them twice.
    if (!instance.releasePending || instance.releaseTimeMs != 0.0) {
        const uint64_t onTs = instance.noteOnTimestamp;
        // A note-off is never queued before its note-on.
        const uint64_t offTs =
            (onTs >= send.timestamp && onTs != 0 && onTs != std::numeric_limits<uint64_t>::max()) ? onTs + 1
                                                                                             : send.timestamp;
        // By index and by copy: sending reaches output-side processors (other
        // instances). The list keeps its capacity for the next step.
        for (size_t i = 0; i < instance.playingNotes.size(); ++i) {
            const HeldNote note = instance.playingNotes[i];
            SendProcessorNote(route, state, instance, note, false, SendAt(send, offTs));
        }
    }
    instance.playing = false;
    instance.releasePending = false;
    instance.noteOnTimestamp = 0;
    instance.releaseTimeMs = 0.0;
    instance.playingNotes.clear();
}

// [SECTION] Clock stepping

namespace {

// A step's timing offset in ticks as far as it is known ahead: random ranges
// count only when they are a single value.
int64_t KnownTimingOffsetTicks(const ArpeggiatorSettings& settings, uint32_t step, double quarterMs)
{
    auto at = [step](const auto& list) { return step < list.size() ? static_cast<int>(list[step]) : 0; };
    const int lo = std::clamp(at(settings.stepTimingRandomnessMinMs), -100, 100);
    const int hi = std::clamp(at(settings.stepTimingRandomnessMaxMs), -100, 100);
    const int t = std::clamp((lo == hi ? lo : 0) + at(settings.stepTimingOffsetsMs), -100, 100);
    const int humanizeLo = std::clamp<int>(settings.timingHumanizeMinMs, -30, 30);
    const int humanizeHi = std::clamp<int>(settings.timingHumanizeMaxMs, -30, 30);
    const int humanize = humanizeLo == humanizeHi ? humanizeLo : 0;
    return std::llround(t * 96.0 / quarterMs) + std::llround(humanize * 96.0 / quarterMs);
}

// Ticks from the pulse that played `step` until the pulse that will play the
// step after its span. A step plays at the first pulse by which the step
// before it has had its length, so a swung length that is not a whole number
// of pulses sounds a little longer or shorter than written; the leftover of
// the instance's phase carries that from step to step.
uint64_t SoundingTicks(const ArpeggiatorSettings& settings, const ProcessorInstance& instance,
                       const StepResult& step, double quarterMs)
{
    const uint32_t count = settings.stepCount == 0 ? 1 : settings.stepCount;
    // NextStep has moved the instance to the step after the one that played.
    uint32_t played = (instance.stepIndex + count - 1) % count;
    int64_t phase = instance.phaseTicks;
    uint64_t pulses = 0;
    for (uint32_t j = 0; j < step.spanSteps; ++j) {
        const uint32_t next = (played + 1) % count;
        int64_t due = ArpeggiatorStepTicks(settings, played) + KnownTimingOffsetTicks(settings, next, quarterMs);
        due = std::max<int64_t>(due, 1);
        const int64_t wait = due > phase ? (due - phase + 3) / 4 : 0;
        phase += 4 * wait - due;
        pulses += static_cast<uint64_t>(wait);
        played = next;
    }
    return 4 * pulses;
}

void StepInstance(const Route& route, RouteRuntimeState& state, ProcessorInstance& instance,
                  const Processor& processor, const SendContext& pulse,
                  std::vector<StepNote>& candidates, StepResult& step)
{
    const ArpeggiatorSettings& settings = processor.settings;
    const double quarterMs = QuarterNoteMs(route, state);
    const bool internalClock = route.clockInputPortId == kNoPort;
    instance.phaseTicks = static_cast<uint16_t>(instance.phaseTicks + 4);

    for (;;) {
        // A step plays once the step before it has had its own (swung) length,
        // so each note sounds for its own step's length, which is what its
        // gate is a share of.
        const uint32_t count = settings.stepCount == 0 ? 1 : settings.stepCount;
        const int64_t length =
            ArpeggiatorStepTicks(settings, (uint64_t{instance.stepIndex} + count - 1) % count);
        if (!instance.timingHumanizeDrawn) {
            const int v = Arpeggiator::RandomBetween(instance, std::clamp<int>(settings.timingHumanizeMinMs, -30, 30),
                                                     std::clamp<int>(settings.timingHumanizeMaxMs, -30, 30));
            instance.timingHumanizeTicks = static_cast<int32_t>(std::llround(v * 96.0 / quarterMs));
            instance.timingHumanizeDrawn = true;
        }
        const uint32_t j = instance.stepIndex;
        auto at = [j](const auto& list) { return j < list.size() ? static_cast<int>(list[j]) : 0; };
        int t = Arpeggiator::RandomBetween(instance, std::clamp(at(settings.stepTimingRandomnessMinMs), -100, 100),
                                           std::clamp(at(settings.stepTimingRandomnessMaxMs), -100, 100)) +
                at(settings.stepTimingOffsetsMs);
        t = std::clamp(t, -100, 100);
        const int64_t offset = std::llround(t * 96.0 / quarterMs);
        int64_t due = length + offset + instance.timingHumanizeTicks;
        if (due < 1)
            due = 1;
        if (due > instance.phaseTicks)
            return;
        instance.timingHumanizeDrawn = false;
        instance.phaseTicks = static_cast<uint16_t>(instance.phaseTicks - due);
        if (instance.heldNotes.empty())
            continue;

        const uint64_t ts = DelayedTimestamp(pulse.timestamp, settings, state.unitsPerMs);
        candidates.clear();
        for (size_t x = 0; x < instance.heldNotes.size(); ++x) {
            const HeldNote& h = instance.heldNotes[x];
            candidates.push_back({x, h.note, h.channel, h.velocity});
        }
        Arpeggiator::NextStepInto(settings, instance, candidates, LoadGlobalScaleMask(),
                                  GlobalScaleRoot.load(std::memory_order_acquire), step);
        if (step.kind == StepKind::Tie)
            continue;
        if (instance.playing)
            FlushProcessorInstance(route, state, instance, SendAt(pulse, ts));
        if (step.kind == StepKind::Rest)
            continue;

        for (const StepNote& s : step.notes) {
            if (s.heldIndex >= instance.heldNotes.size())
                continue;
            HeldNote note = instance.heldNotes[s.heldIndex];
            note.channel = s.channel;
            note.note = s.note;
            note.velocity = s.velocity;
            if (SendProcessorNote(route, state, instance, note, true, SendAt(pulse, ts)) != 0)
                instance.playingNotes.push_back(note);
        }

        instance.playing = !instance.playingNotes.empty();
        instance.releasePending = false;
        if (!instance.playing) {
            instance.noteOnTimestamp = 0;
            continue;
        }
        instance.noteOnTimestamp = ts;
        if (!step.releaseAfterGate || step.gate >= 100)
            continue;
        // The gate is a share of the time the notes really sound until the
        // step after the span plays (steps play on whole clock pulses).
        const uint64_t soundingTicks = SoundingTicks(settings, instance, step, quarterMs);
        if (internalClock) {
            const double pulseMs = 60000.0 / (std::max<double>(ClampInternalClockBpm(LoadInternalClockBpm()), 1.0) * 24.0);
            double releaseMs = pulseMs * soundingTicks * 0.25 * step.gate / 100.0 + state.lastPulseTime;
            // The gate counts from the (delayed) note-on, so a delay never puts
            // the note-off ahead of its note-on.
            if (ts != 0 && ts != pulse.timestamp)
                releaseMs += settings.globalDelayMs;
            instance.releasePending = true;
            instance.releaseTimeMs = releaseMs;
        } else if (state.pulseInterval != 0) {
            const long double d =
                static_cast<long double>(soundingTicks) * state.pulseInterval * 0.25L * step.gate / 100.0L;
            const uint64_t offTs = ts + static_cast<uint64_t>(static_cast<int64_t>(d));
            for (const HeldNote& note : instance.playingNotes)
                SendProcessorNote(route, state, instance, note, false, SendAt(pulse, offTs));
            instance.releasePending = true;
        }
    }
}

} // namespace

void StepProcessorsOnClock(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    if (state.stopped || state.processorInstances.empty())
        return;
    thread_local std::vector<StepNote> candidates;
    thread_local StepResult step;
    // Only the instances that exist now; sending may append new ones (a chained
    // processor taking its first note), which start on the next pulse.
    size_t remaining = state.processorInstances.size();
    auto it = state.processorInstances.begin();
    while (remaining-- > 0 && it != state.processorInstances.end()) {
        ProcessorInstance& instance = *it;
        const Processor* processor = FindActiveProcessor(route, instance);
        if (!processor) {
            // Removed, moved to another port, switched off or its port left
            // the route: release and drop.
            if (instance.playing)
                FlushProcessorInstance(route, state, instance, send);
            it = state.processorInstances.erase(it);
            continue;
        }
        StepInstance(route, state, instance, *processor, send, candidates, step);
        ++it;
    }
}

// [SECTION] Lifecycle across the route

void StopProcessorInstance(const Route& route, uint64_t processorId)
{
    auto& states = RouteRuntimeStates();
    auto found = states.find(route.uniqueId);
    if (found == states.end())
        return;
    RouteRuntimeState& state = found->second;
    const SendContext send{0, 0, GetEngineOutputCallback()};
    for (auto it = state.processorInstances.begin(); it != state.processorInstances.end();) {
        if (it->processorId != processorId) {
            ++it;
            continue;
        }
        if (it->playing)
            FlushProcessorInstance(route, state, *it, send);
        it = state.processorInstances.erase(it);
    }
}

void FlushPlayingProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    for (ProcessorInstance& instance : state.processorInstances)
        if (instance.playing)
            FlushProcessorInstance(route, state, instance, send);
}

void DestroyProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    FlushPlayingProcessorInstances(route, state, send);
    state.processorInstances.clear();
}

void ResetProcessorInstancesForClockChange(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    FlushPlayingProcessorInstances(route, state, send);
    for (ProcessorInstance& instance : state.processorInstances)
        instance.ResetTiming();
}

void RestartProcessorInstances(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    FlushPlayingProcessorInstances(route, state, send);
    for (ProcessorInstance& instance : state.processorInstances)
        instance.Restart();
}

} // namespace Midi

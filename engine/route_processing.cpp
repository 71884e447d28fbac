// Route processing: one MIDI event from one source port through the routes.
//
// Midi::ProcessMidiEvent: classify → transport of routes clocked from the
// source (and clock forwarding) → remote-control Program Change capture →
// input note monitor → for each enabled route and each matching input:
// processor capture, voice splitting or fan-out to every output through
// Midi::SendToOutputPort (output_path.cpp).
//
// Sections: helpers, transport, routing, route triggers.
#include "engine/route_processing.h"

#include <algorithm>

#include "core/settings.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "engine/monitor_events.h"
#include "engine/output_path.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/released_notes.h"
#include "engine/remote_control.h"
#include "engine/route_input_index.h"
#include "engine/route_runtime_state.h"
#include "engine/route_triggers.h"
#include "engine/voice_splitting.h"

// ---------------------------------------------------------------------------
// [SECTION] Helpers

namespace {

// Route filter meaning no filter, so every route is eligible; it is also passed as "all" to the
// note monitor.
constexpr uint64_t kAllRoutes = ~uint64_t{0};

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const Port* FindPortByKey(const PortsSnapshot& ports, uint64_t key)
{
    return FindSnapshotPort(&ports, key);
}

// An input record hears the event when it is enabled and available, names the source endpoint, has
// a direction value below 2, and either takes any group or the event's group.
bool InputMatches(const Port& port, uint64_t sourcePortHash, uint8_t group)
{
    return port.enabled && port.available && port.endpointIdHash == sourcePortHash && port.direction < 2 &&
           (port.group == kAnyPortGroup || port.group == group);
}

bool PassesOutputCheck(const Port& port)
{
    return port.enabled && port.available && port.direction == PortDirection_Destination;
}

bool RouteSelected(const Route& route, uint64_t routeFilter)
{
    return routeFilter == kAllRoutes || route.uniqueId == routeFilter;
}

// The positions of the routes an event reaches, kept in snapshot order. On
// the stack up to 256 routes; more spill into the heap.
struct ListeningRoutes {
    // Up to 256 positions stay in this buffer. Once it is full, every position moves to `spill`.
    uint32_t inline_[256];
    std::vector<uint32_t> spill;
    size_t count = 0;

    void Add(uint32_t route)
    {
        if (count < std::size(inline_)) {
            inline_[count++] = route;
            return;
        }
        // On the first overflow the 256 inline positions are copied over, so `spill` holds the
        // whole list. From then on Data and At read only `spill`; the 257th Add leaves count at
        // 257.
        if (spill.empty())
            spill.assign(inline_, inline_ + count);
        spill.push_back(route);
        ++count;
    }
    uint32_t* Data() { return spill.empty() ? inline_ : spill.data(); }
    uint32_t At(size_t i) const { return spill.empty() ? inline_[i] : spill[i]; }
    // Several input records of one source can lead to the same route.
    void SortUnique()
    {
        uint32_t* data = Data();
        std::sort(data, data + count);
        // Sorting must come first because unique drops only adjacent repeats. For example, {3, 1,
        // 3} becomes {1, 3} with count 2, which is also snapshot order.
        count = static_cast<size_t>(std::unique(data, data + count) - data);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Transport

namespace {

// Runs when the route's clock port differs from the one it last followed. Processor instances are
// reset and every tempo measure restarts, so pulses from the old source cannot skew the new
// estimate. Recording lastClockSource last keeps the reset from repeating on the next pulse.
void ResetClockForNewSource(const Route& route, RouteRuntimeState& state, const SendContext& send)
{
    Midi::ResetProcessorInstancesForClockChange(route, state, send);
    state.quarterStartMs = 0;
    state.unitsPerMs = 0.0;
    state.lastPulseTimestamp = 0;
    state.lastPulseMs = 0;
    state.pulseInterval = 0;
    state.measureStartTimestamp = 0;
    state.measureStartMs = 0;
    state.pulsesSinceMeasure = 0;
    state.tempoMeasured = false;
    state.clockPosition = 0;
    state.lastClockSource = route.clockInputPortId;
}

// Each pulse advances clockPosition by 4 and smooths two rates from the message timestamp against
// the engine clock. Every 24 pulses, one MIDI clock quarter note, the quarter length is measured.
void TimingClockPulse(const Route& route, RouteRuntimeState& state, const SendContext& send, uint64_t nowMs)
{
    const uint64_t t = send.timestamp;
    state.clockPosition += 4;
    if (t != 0) {
        if (state.lastPulseTimestamp != 0 && state.lastPulseTimestamp < t) {
            uint64_t d = t - state.lastPulseTimestamp;
            // Smoothing gives the new gap a weight of 1/4. A previous interval of 1000 and a new
            // gap of 1200 give (3000 + 1200) / 4 = 1050.
            state.pulseInterval = state.pulseInterval == 0 ? d : (state.pulseInterval * 3 + d) / 4;
            if (state.lastPulseMs < nowMs) {
                double r = static_cast<double>(d) / static_cast<double>(nowMs - state.lastPulseMs);
                // Timestamp units per engine millisecond, smoothed the same way; the first
                // measured ratio is taken as it is.
                state.unitsPerMs = state.unitsPerMs > 0.0 ? state.unitsPerMs * 0.75 + r * 0.25 : r;
            }
        }
        state.lastPulseTimestamp = t;
        state.lastPulseMs = nowMs;
        // The first timestamped pulse after a start, continue, stop, clock reset or completed
        // window opens a new window and counts as pulse 1. It steps processors without reaching
        // the 24-pulse check.
        if (state.pulsesSinceMeasure == 0) {
            state.measureStartTimestamp = t;
            state.measureStartMs = nowMs;
            state.pulsesSinceMeasure = 1;
            Midi::StepProcessorsOnClock(route, state, send);
            return;
        }
    }
    // Pulses without a timestamp still count toward the 24.
    state.pulsesSinceMeasure = static_cast<uint8_t>(state.pulsesSinceMeasure + 1);
    if (state.pulsesSinceMeasure >= 24) {
        // quarterStartMs is 0 after a stop or a clock reset, so the first window after those only
        // restarts timing. Start and Continue set it, so the first full window after them yields a
        // tempo.
        if (state.quarterStartMs != 0 && state.quarterStartMs < nowMs) {
            state.quarterNoteMs = nowMs - state.quarterStartMs;
            state.tempoMeasured = true;
        }
        // Over a whole window the measured rate replaces the smoothed one. Both spans must be
        // positive, so a zero timestamp or an unchanged engine clock leaves it alone.
        if (state.measureStartTimestamp < t && state.measureStartMs < nowMs)
            state.unitsPerMs = static_cast<double>(t - state.measureStartTimestamp) /
                               static_cast<double>(nowMs - state.measureStartMs);
        state.quarterStartMs = nowMs;
        state.measureStartTimestamp = t;
        state.measureStartMs = nowMs;
        state.pulsesSinceMeasure = 0;
    }
    Midi::StepProcessorsOnClock(route, state, send);
}

// Clock and transport follow the routes clocked from the source port; they
// never take the input path.
void ProcessTransport(const std::vector<Route>& routes, const PortsSnapshot& ports, const IncomingMessage& incoming)
{
    const SendContext& send = incoming.send;
    const uint64_t words01 = incoming.message.words01;
    uint32_t word0 = UmpWord0(words01);
    uint8_t group = UmpGroup(word0);
    uint8_t statusByte = UmpStatusByte(word0);
    for (const Route& route : routes) {
        // Only routes whose clock port record matches the source take part. Disabled ones lose
        // their processor instances instead of being stepped.
        if (!RouteSelected(route, incoming.routeFilter) || route.clockInputPortId == kNoPort)
            continue;
        const Port* clockPort = FindPortByKey(ports, route.clockInputPortId);
        if (clockPort == nullptr || !InputMatches(*clockPort, incoming.sourcePortHash, group))
            continue;
        RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
        if (!route.enabled) {
            Midi::DestroyProcessorInstances(route, state, send);
            continue;
        }
        if (state.lastClockSource != route.clockInputPortId)
            ResetClockForNewSource(route, state, send);

        uint64_t nowMs = Midi::EngineNowMs();
        switch (statusByte) {
        // Start rewinds to position 0 and restarts processors. Continue keeps the position and
        // only reopens the timing window. Stop flushes what processors are playing and marks the
        // route stopped.
        case SystemRealTime_Start:
            state.clockPosition = 0;
            state.stopped = false;
            state.lastPulseTimestamp = state.lastPulseMs = 0;
            state.measureStartTimestamp = state.measureStartMs = 0;
            state.pulsesSinceMeasure = 0;
            state.quarterStartMs = nowMs;
            Midi::RestartProcessorInstances(route, state, send);
            break;
        case SystemRealTime_TimingClock:
            TimingClockPulse(route, state, send, nowMs);
            break;
        case SystemRealTime_Continue:
            state.stopped = false;
            state.measureStartTimestamp = state.measureStartMs = 0;
            state.pulsesSinceMeasure = 0;
            state.quarterStartMs = nowMs;
            break;
        case SystemRealTime_Stop:
            Midi::FlushPlayingProcessorInstances(route, state, send);
            state.quarterStartMs = 0;
            state.pulsesSinceMeasure = 0;
            state.stopped = true;
            break;
        default:
            break;
        }

        // The real-time message itself is then forwarded to each unmuted, enabled and available
        // destination output of the route.
        for (uint64_t output : route.outputs) {
            if (Contains(route.mutedOutputs, output))
                continue;
            const Port* port = FindPortByKey(ports, output);
            if (port == nullptr || !PassesOutputCheck(*port))
                continue;
            uint64_t forwarded = words01;
            // An output bound to one group gets the message rewritten to that group; an output
            // taking any group gets it unchanged.
            if (port->group != kAnyPortGroup)
                forwarded = UmpWords01(UmpWithGroup(word0, port->group), UmpWord1(words01));
            send.callback(*port, route, state, route.clockInputPortId, output, forwarded, incoming.message.words23, 1,
                          send.timestamp);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Routing

namespace {

// A note of one input may move or end when a note of another input arrives:
// each voice message leaves as coming from its own input, so it meets that
// input's modifiers and finds the sounding note it ends.
void SendVoiceMessages(const OutputContext& context, const std::vector<VoiceMessage>& messages)
{
    const std::vector<uint64_t>& inputs = context.route->inputs;
    for (const VoiceMessage& entry : messages) {
        OutputContext voiceContext = context;
        // Only a message from another input changes the context. It takes that input's key, and
        // its 1-based ordinal when the key is still among the route's inputs; otherwise the
        // triggering input's ordinal stays.
        if (entry.note.inputPortKey != context.inputPortKey) {
            voiceContext.inputPortKey = entry.note.inputPortKey;
            auto input = std::find(inputs.begin(), inputs.end(), entry.note.inputPortKey);
            if (input != inputs.end())
                voiceContext.inputOrdinal = static_cast<uint64_t>(input - inputs.begin()) + 1;
        }
        MidiMessage message = MakeNoteMessage(entry.note, entry.noteOn);
        // The word count follows the UMP type: 1 for a MIDI 1.0 note, 2 for a MIDI 2.0 one.
        message.wordCount = UmpWordCount(UmpType(UmpWord0(message.words01)));
        Midi::SendToOutputPort(voiceContext, entry.outputPortKey, message);
    }
}

// Turns off what voice splitting still holds after the route's splitting was
// switched off.
void ReleasePendingVoices(const OutputContext& context)
{
    // Nothing is held unless voiceMemoryPending is set, so this costs one check on most events.
    if (!context.state->voiceMemoryPending)
        return;
    SendVoiceMessages(context, Midi::ReleaseVoiceMemory(*context.state));
}

void FanOut(const OutputContext& context, const MidiMessage& message)
{
    for (uint64_t output : context.route->outputs)
        Midi::SendToOutputPort(context, output, message);
}

void SplitNote(const OutputContext& context, uint32_t word0, uint32_t word1, bool noteOn)
{
    const Route& route = *context.route;
    RouteRuntimeState& state = *context.state;
    // Only BottomUp and TopDown split; any other mode sends nothing from here.
    if (route.voiceSplitting != VoiceSplittingMode::BottomUp && route.voiceSplitting != VoiceSplittingMode::TopDown)
        return;
    bool midi2 = UmpType(word0) == UmpMessageType_Midi2ChannelVoice;
    VoiceNote note;
    // Each note-on takes the next counter value as its sequence number; note-offs carry 0.
    note.noteOnCounter = noteOn ? state.noteOnCounter++ : 0;
    note.inputPortKey = context.inputPortKey;
    note.channel = note.channelOut = UmpChannel(word0);
    note.note = note.noteOut = UmpData1(word0);
    // MIDI 1.0 velocities are widened to 16 bits so notes of both protocols share one scale.
    uint16_t velocity = midi2 ? UmpVelocity16(word1) : Velocity7To16(UmpData2(word0));
    note.onVelocity = velocity;
    note.offVelocity = noteOn ? 0 : velocity;
    note.isMidi2 = midi2;

    // Outputs are grouped by voice index. Stable sorting keeps the route's order within one index,
    // and a new group starts whenever the index changes. Outputs A(1), B(0), C(1) give the groups
    // {B}, {A, C}.
    std::vector<uint64_t> ordered = route.outputs;
    std::stable_sort(ordered.begin(), ordered.end(), [&route](uint64_t a, uint64_t b) {
        return GetOutputVoiceIndex(route, a) < GetOutputVoiceIndex(route, b);
    });
    std::vector<std::vector<uint64_t>> groups;
    int lastIndex = -1;
    for (uint64_t key : ordered) {
        int index = GetOutputVoiceIndex(route, key);
        if (groups.empty() || index != lastIndex)
            groups.emplace_back();
        groups.back().push_back(key);
        lastIndex = index;
    }
    // The voice memory reset time from settings, kept within 0..10000 ms.
    int memoryMs = std::clamp(VoiceMemoryResetMs(), 0, 10000);
    SendVoiceMessages(context, Midi::SplitVoices(state, groups, note, route.voiceSplitting, noteOn, memoryMs));
}

// `f`: the incoming message's fields, read once for all routes.
void RouteThroughInputs(const Route& route, const PortsSnapshot& ports, const IncomingMessage& incoming,
                        const UmpFields& f)
{
    const MidiMessage& message = incoming.message;
    const uint32_t word0 = f.word0;
    const uint8_t status = f.status;
    const uint8_t group = UmpGroup(word0);
    // Release messages pass even muted inputs, so a note started before the mute can still end.
    bool release = IsReleaseMessage(message.words01);
    RouteRuntimeState* state = nullptr;

    for (size_t i = 0; i < route.inputs.size(); ++i) {
        uint64_t key = route.inputs[i];
        const Port* port = FindPortByKey(ports, key);
        if (port == nullptr || !InputMatches(*port, incoming.sourcePortHash, group))
            continue;
        if (!release && Contains(route.mutedInputs, key))
            continue;
        // The runtime state is fetched lazily, and only once some input matches.
        if (state == nullptr)
            state = &Midi::GetRouteRuntimeState(route.uniqueId);

        OutputContext context;
        context.route = &route;
        context.ports = &ports;
        context.state = state;
        context.inputPortKey = key;
        context.inputOrdinal = i + 1;
        context.send = incoming.send;
        if (IsChannelVoice(f)) {
            bool isPoly = status == MidiStatus_PolyPressure;
            // noteKey is 255 when the message carries no key: anything but notes and poly
            // pressure.
            context.noteKey = (IsNote(f) || isPoly) ? UmpData1(word0) : 255;
            context.channel = UmpChannel(word0);
            if (status == MidiStatus_ControlChange) {
                context.controller = UmpData1(word0);
                context.controllerValue = IsMidi2ChannelVoice(f) ? Value32ToReal(f.word1) : UmpData2(word0);
            }
            if (IsPressureMessage(word0))
                context.pressureValue = message.GetValue();
            context.poly = isPoly;
        }

        // Non-note messages skip the released-note and processor steps and go straight to every
        // output. Voices still held from splitting are released first if splitting is now off.
        if (!IsNote(f)) {
            if (route.voiceSplitting == VoiceSplittingMode::Off)
                ReleasePendingVoices(context);
            FanOut(context, message);
            continue;
        }

        // The engine already ended this note when the route stopped hearing it.
        const bool noteOn = IsSoundingNoteOn(f);
        // This runs before processor capture, so a processor never receives the note-off of a note
        // the engine already ended.
        if (Midi::TakeReleasedNote(*state, key, UmpChannel(word0), UmpData1(word0), IsMidi2ChannelVoice(f), noteOn))
            continue;
        // Instances that remain after the route's processor list emptied still get the note. A
        // note a processor captures goes no further.
        if (!route.processors.empty() || !state->processorInstances.empty()) {
            HeldNote record = MakeOutputRecord(key, i + 1, message.words01);
            if (Midi::CaptureProcessorNote(route, *state, key, ProcessorSide::Input, message, record, 0,
                                           incoming.send))
                continue;
        }
        if (route.voiceSplitting == VoiceSplittingMode::Off) {
            ReleasePendingVoices(context);
            FanOut(context, message);
        } else {
            SplitNote(context, word0, f.word1, noteOn);
        }
    }
}

} // namespace

// Checks the word count, hands the four transport statuses to ProcessTransport and stops there. It
// then captures a remote Program Change and posts the input note monitor event. Last, it routes
// through only the routes the index lists for the source's input records.
void Midi::ProcessMidiEvent(const IncomingMessage& incoming)
{
    // Ports first, then routes; both held for the whole task.
    PortsSnapshotPtr portsSnapshot = LoadPortsSnapshot();
    RoutesSnapshotPtr routesSnapshot = LoadRoutesSnapshot();
    static const PortsSnapshot kNoPorts;
    static const std::vector<Route> kNoRoutes;
    // Missing snapshots fall back to empty statics, so the code below needs no null checks.
    const PortsSnapshot& ports = portsSnapshot ? *portsSnapshot : kNoPorts;
    const std::vector<Route>& routes = routesSnapshot ? *routesSnapshot : kNoRoutes;

    const uint64_t sourcePortHash = incoming.sourcePortHash;
    const UmpFields f = ReadUmpFields(incoming.message.words01);
    const uint32_t word0 = f.word0;
    const uint32_t word1 = f.word1;
    const uint8_t group = UmpGroup(word0);
    const uint64_t wordCount = incoming.message.wordCount;
    if (IsChannelVoice(f)) {
        // A channel voice message with the wrong number of words for its protocol is dropped: 1
        // word for MIDI 1.0, 2 for MIDI 2.0.
        if (wordCount != (IsMidi2ChannelVoice(f) ? 2u : 1u))
            return;
    } else if (f.type == UmpMessageType_SystemRealTime) {
        uint8_t statusByte = UmpStatusByte(word0);
        if (statusByte == SystemRealTime_TimingClock || statusByte == SystemRealTime_Start ||
            statusByte == SystemRealTime_Continue || statusByte == SystemRealTime_Stop) {
            if (wordCount == 1)
                ProcessTransport(routes, ports, incoming);
            // Transport messages never continue to input routing, even when their word count is
            // wrong.
            return;
        }
    }

    const uint8_t status = f.status;
    const bool midi2 = IsMidi2ChannelVoice(f);
    // Only an unfiltered event from a port matching the configured remote input sets the pending
    // program. MIDI 2.0 carries the program number in the top byte of the second word.
    if (IsChannelVoice(f) && status == MidiStatus_ProgramChange && incoming.routeFilter == kAllRoutes) {
        const Port* remote = FindPortByKey(ports, RemoteControlInputPortId.load());
        if (remote != nullptr && InputMatches(*remote, sourcePortHash, group))
            PendingRemoteProgram.store(midi2 ? static_cast<int32_t>((word1 >> 24) & 0x7F) : UmpData1(word0));
    }

    // The input records this event comes through; only routes listening to
    // one of them can hear it.
    auto sourceInputs = ports.inputsBySource.find(sourcePortHash);
    // A source with no input records reaches no route.
    if (sourceInputs == ports.inputsBySource.end())
        return;
    // The monitor gets one event per note, from the first matching input record, even when several
    // records match.
    if (IsNote(f) && incoming.fromInput) {
        for (uint32_t index : sourceInputs->second) {
            const Port& port = ports.ports[index];
            if (!InputMatches(port, sourcePortHash, group))
                continue;
            double velocity = midi2 ? Velocity16ToReal(UmpVelocity16(word1)) : UmpData2(word0);
            PushNoteMonitorEvent(UmpData1(word0), status == MidiStatus_NoteOn, false, port.uniqueId, kAllRoutes, 0,
                                 kAllRoutes, velocity, 0.0);
            break;
        }
    }

    // thread_local, so each thread keeps its own index, rebuilt only when the routes snapshot
    // pointer changes.
    thread_local RouteInputIndex routeIndex;
    IndexRouteInputs(routeIndex, routesSnapshot);
    ListeningRoutes listening;
    // A route reached through several matching input records is added once per record. SortUnique
    // merges the repeats and restores snapshot order.
    for (uint32_t index : sourceInputs->second) {
        const Port& port = ports.ports[index];
        if (!InputMatches(port, sourcePortHash, group))
            continue;
        auto [first, last] = RoutesListeningTo(routeIndex, port.uniqueId);
        for (const RouteInputEntry* entry = first; entry != last; ++entry)
            listening.Add(entry->routeIndex);
    }
    listening.SortUnique();
    for (size_t i = 0; i < listening.count; ++i) {
        const Route& route = routes[listening.At(i)];
        // RouteThroughInputs then checks each of the route's inputs again, so one route can pass
        // the event once per matching input.
        if (!route.enabled || !RouteSelected(route, incoming.routeFilter))
            continue;
        RouteThroughInputs(route, ports, incoming, f);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Route triggers

void Midi::SendRouteTriggers(const Route& route)
{
    // Only PresetLoad triggers are sent here. Each becomes a MIDI 1.0 message on channel 0 with
    // every data byte capped at 127.
    for (const RouteTrigger& trigger : route.triggers) {
        if (trigger.when != TriggerWhen::PresetLoad)
            continue;
        MidiMessage message;
        switch (trigger.message) {
        case TriggerMessage::Note:
            message = MakeMidi1Message(MidiStatus_NoteOn, 0, std::min<uint8_t>(trigger.note, 127),
                                       std::min<uint8_t>(trigger.velocity, 127));
            break;
        case TriggerMessage::ControlChange:
            message = MakeMidi1Message(MidiStatus_ControlChange, 0, std::min<uint8_t>(trigger.controller, 127),
                                       std::min<uint8_t>(trigger.value, 127));
            break;
        case TriggerMessage::ProgramChange:
            message = MakeMidi1Message(MidiStatus_ProgramChange, 0, std::min<uint8_t>(trigger.program, 127), 0);
            break;
        default:
            continue;
        }
        // With no output chosen, the trigger goes to every output of the route through the queue.
        if (trigger.outputPortId == kNoPort) {
            for (uint64_t output : route.outputs)
                EnqueueRouteOutput(route, output, message.words01, message.words23);
        } else {
            EnqueueRouteOutput(route, trigger.outputPortId, message.words01, message.words23);
        }
    }
}

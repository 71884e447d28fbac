// The worker's timer tick: internal clock pulses and gate releases that fall
// due within the look-ahead, stamped with their queue time.
//   [SECTION] Engine output callback
//   [SECTION] Per-route clock bookkeeping
//   [SECTION] Notes left behind by a publication
//   [SECTION] TickTimers
#include "engine/timers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "engine/clock.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"

// [SECTION] Engine output callback

namespace {

OutputCallback g_engineOutputCallback = nullptr;

// Until a backend installs its callback there is nowhere to send to.
void DiscardOutput(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                   uint64_t)
{
}

} // namespace

namespace Midi {

void SetEngineOutputCallback(OutputCallback callback)
{
    g_engineOutputCallback = callback;
}

OutputCallback GetEngineOutputCallback()
{
    return g_engineOutputCallback ? g_engineOutputCallback : &DiscardOutput;
}

} // namespace Midi

// [SECTION] Per-route clock bookkeeping

namespace {

bool FollowsInternalClock(const Route& route)
{
    return route.clockInputPortId == kNoPort;
}

// A route whose clock source changed releases its notes at once and starts its
// clock fields afresh. Returns false when the route now follows an input.
bool ApplyClockSourceChange(const Route& route, RouteRuntimeState& state, OutputCallback callback)
{
    Midi::ResetProcessorInstancesForClockChange(route, state, 0, callback);
    state.quarterStartMs = 0;
    state.pulsesSinceMeasure = 0;
    state.tempoMeasured = false;
    state.lastPulseTime = 0.0;
    state.clockPosition = 0;
    state.lastClockSource = route.clockInputPortId;
    if (!FollowsInternalClock(route))
        return false;
    state.stopped = false;
    return true;
}

void ReleaseDueGates(const Route& route, RouteRuntimeState& state, double lookAheadMs, OutputCallback callback)
{
    for (ProcessorInstance& instance : state.processorInstances) {
        if (!instance.playing || instance.releaseTimeMs == 0.0 || instance.releaseTimeMs > lookAheadMs)
            continue;
        uint64_t ts = TimeToQueueTick(instance.releaseTimeMs);
        // Never ahead of the note-on on the queue.
        if (instance.noteOnTimestamp != 0 && ts <= instance.noteOnTimestamp)
            ts = instance.noteOnTimestamp + 1;
        for (const HeldNote& note : instance.playingNotes)
            Midi::SendProcessorNote(route, state, instance, note, false, ts, callback);
        instance.releaseTimeMs = 0.0;
    }
}

} // namespace

// [SECTION] Notes left behind by a publication

namespace {

// The snapshot the last tick saw; a new one may have dropped routes.
RoutesSnapshotPtr g_lastRoutes;

MidiMessage NoteOffFor(const SoundingNote& note)
{
    if (note.isMidi2) {
        const uint32_t word0 = (uint32_t{UmpMessageType_Midi2ChannelVoice} << 28) |
                               (uint32_t{MidiStatus_NoteOff} << 20) | (uint32_t{note.outputChannel & 0xFu} << 16) |
                               (uint32_t{note.outputNote & 0x7Fu} << 8);
        return MidiMessage{UmpWords01(word0, 0), 0, 2};
    }
    return MakeMidi1Message(MidiStatus_NoteOff, note.outputChannel, note.outputNote, 0);
}

// Sends the note-off of one sounding note straight to its port, past the
// routing that no longer leads there.
void EndSoundingNote(const Route& route, RouteRuntimeState& state, const SoundingNote& note,
                     const std::vector<Port>* ports, uint64_t timestamp, OutputCallback callback)
{
    if (!ports)
        return;
    for (const Port& port : *ports) {
        if (port.uniqueId != note.outputPortKey)
            continue;
        if (!port.enabled || !port.available)
            return;
        MidiMessage off = NoteOffFor(note);
        if (port.group != kAnyPortGroup)
            off.words01 = (off.words01 & 0xFFFFFFFF00000000ull) | UmpWithGroup(UmpWord0(off.words01), port.group);
        callback(port, route, state, note.inputPortKey, note.outputPortKey, off.words01, 0, off.wordCount, timestamp);
        return;
    }
}

// After anything the timers may have queued, and after every note-on an
// instance stamped (a processor delay can put those further out).
uint64_t SafeReleaseTick(const RouteRuntimeState& state, double now)
{
    uint64_t ts = TimeToQueueTick(now + kTimerLookAheadMs) + 1;
    for (const ProcessorInstance& instance : state.processorInstances)
        if (instance.noteOnTimestamp != 0 && instance.noteOnTimestamp != std::numeric_limits<uint64_t>::max())
            ts = std::max(ts, instance.noteOnTimestamp + 1);
    return ts;
}

// A new snapshot can take away a route, or an output of a route, while notes
// sound there; nothing would ever end those notes, since every release follows
// the routes as they are now. End them here, once per publication, and for
// every route when the worker stops.
void ReleaseNotesLeftBehind(const std::vector<Route>* routes, double now, OutputCallback callback)
{
    std::unordered_map<uint64_t, const Route*> present;
    if (routes)
        for (const Route& route : *routes)
            present.emplace(route.uniqueId, &route);
    PortsSnapshotPtr ports;
    for (auto& [id, state] : RouteRuntimeStates()) {
        auto found = present.find(id);
        if (found != present.end()) {
            const Route& route = *found->second;
            auto leftBehind = [&](const SoundingNote& note) {
                return std::find(route.outputs.begin(), route.outputs.end(), note.outputPortKey) ==
                       route.outputs.end();
            };
            if (std::none_of(state.soundingNotes.begin(), state.soundingNotes.end(), leftBehind))
                continue;
            if (!ports)
                ports = LoadPortsSnapshot();
            const uint64_t ts = SafeReleaseTick(state, now);
            for (const SoundingNote& note : state.soundingNotes)
                if (leftBehind(note))
                    EndSoundingNote(route, state, note, SnapshotPortList(ports), ts, callback);
            std::erase_if(state.soundingNotes, leftBehind);
            continue;
        }
        if (state.soundingNotes.empty() && state.processorInstances.empty())
            continue;
        if (!ports)
            ports = LoadPortsSnapshot();
        Route gone{Route::NoId{}};
        gone.uniqueId = id;
        const uint64_t ts = SafeReleaseTick(state, now);
        for (const SoundingNote& note : state.soundingNotes)
            EndSoundingNote(gone, state, note, SnapshotPortList(ports), ts, callback);
        state.soundingNotes.clear();
        state.notePairings.clear();
        state.processorInstances.clear();
        state.assignedVoices.clear();
        state.waitingNotes.clear();
        state.voiceAssignments.clear();
        state.voiceMemoryPending = false;
    }
}

} // namespace

// [SECTION] TickTimers

void Midi::ReleaseAllSoundingNotes()
{
    ReleaseNotesLeftBehind(nullptr, SteadyNowMs(), GetEngineOutputCallback());
}

double Midi::TickTimers(double now)
{
    const RoutesSnapshotPtr routes = LoadRoutesSnapshot();
    const OutputCallback callback = GetEngineOutputCallback();
    InternalClock& clock = GetInternalClock();

    const uint16_t bpm = ClampInternalClockBpm(LoadInternalClockBpm());
    const double period = InternalClockPulsePeriodMs(bpm);
    if (bpm != clock.lastAppliedBpm) {
        // A new tempo starts a new grid at this tick.
        clock.lastAppliedBpm = bpm;
        clock.pulseCounter = 0;
        clock.nextPulseTime = now;
    }
    const double lookAhead = now + kTimerLookAheadMs;

    if (routes != g_lastRoutes) {
        ReleaseNotesLeftBehind(routes.get(), now, callback);
        g_lastRoutes = routes;
    }

    if (routes) {
        for (const Route& route : *routes) {
            RouteRuntimeState& state = GetRouteRuntimeState(route.uniqueId);
            if (route.clockInputPortId != state.lastClockSource) {
                if (!ApplyClockSourceChange(route, state, callback))
                    continue;
            } else if (!FollowsInternalClock(route)) {
                continue;
            }
            if (route.enabled) {
                state.stopped = false;
                state.quarterNoteMs = static_cast<uint64_t>(std::llround(60000.0 / bpm));
                ReleaseDueGates(route, state, lookAhead, callback);
            } else {
                DestroyProcessorInstances(route, state, 0, callback);
                state.stopped = true;
            }
        }
    }

    int pulses = 0;
    while (clock.nextPulseTime <= lookAhead && pulses < kMaxPulsesPerTick) {
        const double pulseTime = clock.nextPulseTime;
        const uint64_t ts = TimeToQueueTick(pulseTime);
        if (routes) {
            for (const Route& route : *routes) {
                if (!route.enabled || !FollowsInternalClock(route))
                    continue;
                RouteRuntimeState& state = GetRouteRuntimeState(route.uniqueId);
                if (state.stopped)
                    continue;
                state.unitsPerMs = QueueTicksPerMs();
                state.lastPulseTime = pulseTime;
                state.clockPosition += 4;
                StepProcessorsOnClock(route, state, ts, callback);
            }
        }
        clock.pulseCounter = static_cast<uint8_t>(clock.pulseCounter + 1);
        if (clock.pulseCounter >= 24) {
            if (routes) {
                for (const Route& route : *routes) {
                    if (!route.enabled || !FollowsInternalClock(route))
                        continue;
                    RouteRuntimeState& state = GetRouteRuntimeState(route.uniqueId);
                    if (!state.stopped)
                        state.quarterStartMs = static_cast<uint64_t>(pulseTime);
                }
            }
            clock.pulseCounter = 0;
        }
        clock.nextPulseTime += period;
        ++pulses;
    }
    // Still behind after a tick's worth of pulses (the machine was suspended,
    // the worker stalled): replaying the rest would only burst stale pulses,
    // so the grid starts again from now.
    if (pulses == kMaxPulsesPerTick && clock.nextPulseTime <= lookAhead)
        clock.nextPulseTime = now;

    double nextDue = clock.nextPulseTime;
    if (routes) {
        for (const Route& route : *routes) {
            if (!route.enabled || !FollowsInternalClock(route))
                continue;
            RouteRuntimeState& state = GetRouteRuntimeState(route.uniqueId);
            for (const ProcessorInstance& instance : state.processorInstances)
                if (instance.playing && instance.releaseTimeMs != 0.0)
                    nextDue = std::min(nextDue, instance.releaseTimeMs);
        }
    }
    return std::max(nextDue - kTimerLookAheadMs - now, 1.0);
}

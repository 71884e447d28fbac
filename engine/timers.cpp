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

#include "engine/clock.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/released_notes.h"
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
    Midi::ResetProcessorInstancesForClockChange(route, state, {0, 0, callback});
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
            Midi::SendProcessorNote(route, state, instance, note, false, {ts, 0, callback});
        instance.releaseTimeMs = 0.0;
    }
}

} // namespace

// [SECTION] Notes left behind by a publication

namespace {

// The snapshots the last tick saw; a new one may leave notes no routing ends.
// Dropping them here never frees them (the snapshot slots free on the UI thread).
RoutesSnapshotPtr g_lastRoutes;
PortsSnapshotPtr g_lastPorts;

} // namespace

// [SECTION] TickTimers

void Midi::ReleaseAllSoundingNotes()
{
    const PortsSnapshotPtr ports = LoadPortsSnapshot();
    ReleaseNotesNoLongerRouted(nullptr, SnapshotPortList(ports), SteadyNowMs(), GetEngineOutputCallback());
}

void Midi::ReleaseNotesOfVanishedEndpoint(uint64_t endpointIdHash)
{
    const PortsSnapshotPtr ports = LoadPortsSnapshot();
    const RoutesSnapshotPtr routes = LoadRoutesSnapshot();
    ReleaseNotesNoLongerRouted(routes.get(), SnapshotPortList(ports), SteadyNowMs(), GetEngineOutputCallback(),
                               endpointIdHash);
}

double Midi::TickTimers(double now)
{
    const PortsSnapshotPtr ports = LoadPortsSnapshot();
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

    if (routes != g_lastRoutes || ports != g_lastPorts) {
        ReleaseNotesNoLongerRouted(routes.get(), SnapshotPortList(ports), now, callback);
        g_lastRoutes = routes;
        g_lastPorts = ports;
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
                DestroyProcessorInstances(route, state, {0, 0, callback});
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
                StepProcessorsOnClock(route, state, {ts, 0, callback});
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

// Engine throughput and latency: events pushed with Midi::EnqueueMidiEvent,
// routed by the running worker through one route, counted by the output
// callback. Allocations are counted process-wide to show that the plain
// message path allocates nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "engine/midi_task_queue.h"
#include "engine/monitor_events.h"
#include "engine/ports_snapshot.h"
#include "engine/route_processing.h"
#include "engine/route_runtime_state.h"
#include "model/port.h"

namespace {

std::atomic<uint64_t> Allocations{0};
std::atomic<uint64_t> Delivered{0};
std::atomic<int64_t> LastDeliveryNs{0};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CountingCallback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t,
                      uint64_t, uint64_t)
{
    Delivered.fetch_add(1, std::memory_order_relaxed);
}

void StampingCallback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t,
                      uint64_t, uint64_t)
{
    LastDeliveryNs.store(NowNs(), std::memory_order_relaxed);
    Delivered.fetch_add(1, std::memory_order_release);
}

constexpr uint64_t kInKey = 1;
constexpr uint64_t kInHash = 0x5EED;

void PublishRoute(int outputs, bool withModifiers, const std::vector<Modifier>* modifiers = nullptr)
{
    std::vector<Port> ports;
    Port in;
    in.uniqueId = kInKey;
    in.endpointIdHash = kInHash;
    in.direction = PortDirection_Source;
    in.available = in.enabled = true;
    ports.push_back(in);
    Route route{Route::NoId{}};
    route.uniqueId = 77;
    route.inputs = {kInKey};
    for (int i = 0; i < outputs; ++i) {
        Port out;
        out.uniqueId = 100 + i;
        out.direction = PortDirection_Destination;
        out.available = out.enabled = true;
        ports.push_back(out);
        route.outputs.push_back(out.uniqueId);
    }
    if (withModifiers) {
        Modifier velocity;
        velocity.type = ModifierType::VelocityCurve;
        velocity.curveType = CurveType::Power;
        velocity.curveStrength = 0.5;
        Modifier transpose;
        transpose.type = ModifierType::Transpose;
        transpose.transpose = 12;
        Modifier channel;
        channel.type = ModifierType::Channel;
        channel.channelOut = 3;
        route.modifiers = {velocity, transpose, channel};
    }
    if (modifiers)
        route.modifiers = *modifiers;
    StorePortsSnapshot(MakePortsSnapshot(std::move(ports)));
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::vector<Route>{route}));
}

void DrainMonitors()
{
    while (NoteMonitorQueue().TryPop()) {
    }
}

// Alternating note-on and note-off so the sounding-note list stays short.
uint64_t NoteWords(uint64_t i)
{
    uint8_t note = static_cast<uint8_t>(36 + (i / 2) % 48);
    return (i % 2 == 0 ? MakeMidi1Message(MidiStatus_NoteOn, 0, note, 100)
                       : MakeMidi1Message(MidiStatus_NoteOff, 0, note, 0))
        .words01;
}

void Throughput(benchmark::State& state, int outputs, bool withModifiers,
                const std::vector<Modifier>* modifiers = nullptr)
{
    PublishRoute(outputs, withModifiers, modifiers);
    Midi::StartBackendWorker();
    // Two batches in flight keep the worker busy (it never falls asleep
    // between batches); each is a quarter of the queue, and each note makes
    // an input and an output monitor event.
    constexpr uint64_t kBatch = 1024;
    uint64_t sequence = 0;
    uint64_t events = 0;
    uint64_t allocationsBefore = 0;
    uint64_t expected = Delivered.load();
    bool batchInFlight = false;
    bool first = true;
    for (auto _ : state) {
        if (first) {
            allocationsBefore = Allocations.load();
            first = false;
        }
        for (uint64_t i = 0; i < kBatch; ++i)
            Midi::EnqueueMidiEvent(kInHash, NoteWords(sequence++), 0, 1, true, &CountingCallback);
        // Wait for the batch before this one.
        while (Delivered.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
        if (batchInFlight)
            events += kBatch;
        batchInFlight = true;
        expected += kBatch * outputs;
        DrainMonitors(); // the UI thread's share, once per batch as once per frame
    }
    while (Delivered.load(std::memory_order_relaxed) < expected)
        std::this_thread::yield();
    uint64_t allocations = Allocations.load() - allocationsBefore;
    Midi::StopBackendWorker();
    GetMidiTaskQueue().accepting.store(true);
    DrainMonitors();
    state.SetItemsProcessed(static_cast<int64_t>(events));
    state.counters["allocs_per_event"] = events ? static_cast<double>(allocations) / events : 0.0;
}

void BM_ThroughputOneOutput(benchmark::State& state) { Throughput(state, 1, false); }
void BM_ThroughputFourOutputs(benchmark::State& state) { Throughput(state, 4, false); }
void BM_ThroughputSixteenOutputs(benchmark::State& state) { Throughput(state, 16, false); }
void BM_ThroughputOneOutputThreeModifiers(benchmark::State& state) { Throughput(state, 1, true); }
void BM_ThroughputFourOutputsThreeModifiers(benchmark::State& state) { Throughput(state, 4, true); }
void BM_ThroughputSixteenOutputsThreeModifiers(benchmark::State& state) { Throughput(state, 16, true); }

// The chain musicians use most: a velocity curve, a scale, a transpose.
std::vector<Modifier> CurveScaleTransposeModifiers()
{
    Modifier velocity;
    velocity.type = ModifierType::VelocityCurve;
    velocity.curveType = CurveType::Sigmoid;
    velocity.curveStrength = 10;
    Modifier scale;
    scale.type = ModifierType::Scale;
    scale.scaleType = 1;
    scale.scaleRoot = 2;
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    transpose.transpose = -5;
    return {velocity, scale, transpose};
}

// One Lua modifier running the default script (every message passes through
// the worker's sandboxed state).
std::vector<Modifier> LuaDefaultModifiers()
{
    Modifier lua;
    lua.type = ModifierType::Lua;
    lua.luaScript = DefaultLuaScript;
    return {lua};
}

void BM_ThroughputOneOutputCurveScaleTranspose(benchmark::State& state)
{
    const std::vector<Modifier> modifiers = CurveScaleTransposeModifiers();
    Throughput(state, 1, false, &modifiers);
}
void BM_ThroughputFourOutputsCurveScaleTranspose(benchmark::State& state)
{
    const std::vector<Modifier> modifiers = CurveScaleTransposeModifiers();
    Throughput(state, 4, false, &modifiers);
}
void BM_ThroughputOneOutputLuaDefaultScript(benchmark::State& state)
{
    const std::vector<Modifier> modifiers = LuaDefaultModifiers();
    Throughput(state, 1, false, &modifiers);
}

// The whole road on one core: the same thread pushes with EnqueueMidiEvent
// and then runs the worker's pops, so no cross-core traffic or scheduling
// noise enters the figure.
void OneCore(benchmark::State& state, const std::vector<Modifier>* modifiers = nullptr)
{
    PublishRoute(1, false, modifiers);
    GetMidiTaskQueue().accepting.store(true);
    constexpr uint64_t kBatch = 1024;
    uint64_t sequence = 0;
    uint64_t events = 0;
    uint64_t allocationsBefore = Allocations.load();
    for (auto _ : state) {
        for (uint64_t i = 0; i < kBatch; ++i)
            Midi::EnqueueMidiEvent(kInHash, NoteWords(sequence++), 0, 1, true, &CountingCallback);
        while (Midi::TryPopAndProcessTask()) {
        }
        DrainMonitors();
        events += kBatch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(events));
    state.counters["allocs_per_event"] =
        events ? static_cast<double>(Allocations.load() - allocationsBefore) / events : 0.0;
}

void BM_OneCoreOneOutput(benchmark::State& state) { OneCore(state); }
void BM_OneCoreOneOutputLuaDefaultScript(benchmark::State& state)
{
    const std::vector<Modifier> modifiers = LuaDefaultModifiers();
    OneCore(state, &modifiers);
}

// Push-to-callback latency with the worker idle (asleep on the queue).
// From handing one note over to its output, with the worker asleep: `send`
// either queues it for the worker or routes it on the calling thread as the
// input thread does while the worker idles.
template <typename Send> void MeasureIdleLatency(benchmark::State& state, Send send)
{
    PublishRoute(1, false);
    Midi::StartBackendWorker();
    std::vector<double> samplesUs;
    uint64_t sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Let the worker fall asleep again.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        uint64_t before = Delivered.load();
        state.ResumeTiming();
        int64_t pushedNs = NowNs();
        send(NoteWords(sequence++));
        while (Delivered.load(std::memory_order_acquire) == before) {
        }
        samplesUs.push_back((LastDeliveryNs.load() - pushedNs) / 1000.0);
        DrainMonitors();
    }
    Midi::StopBackendWorker();
    GetMidiTaskQueue().accepting.store(true);
    std::sort(samplesUs.begin(), samplesUs.end());
    if (!samplesUs.empty()) {
        state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
        state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
    }
    state.SetItemsProcessed(static_cast<int64_t>(samplesUs.size()));
}

void BM_LatencyOneOutputIdleWorker(benchmark::State& state)
{
    MeasureIdleLatency(state, [](uint64_t words) {
        Midi::EnqueueMidiEvent(kInHash, words, 0, 1, true, &StampingCallback);
    });
}

void BM_LatencyOneOutputReadingThreadRoutes(benchmark::State& state)
{
    MeasureIdleLatency(state, [](uint64_t words) {
        const uint32_t word = static_cast<uint32_t>(words);
        Midi::RouteMidiEvents(&kInHash, &word, 1, true, &StampingCallback);
    });
}

// N routes, each on its own input port with its own output; the events come
// from the first input only, so one route matches. The cost per event stays
// flat as N grows when ports and routes are found by key.
void BM_RoutesOnDistinctInputs(benchmark::State& state)
{
    const int routeCount = static_cast<int>(state.range(0));
    std::vector<Port> ports;
    std::vector<Route> routes;
    for (int r = 0; r < routeCount; ++r) {
        Port in;
        in.uniqueId = 10'000 + r;
        in.endpointIdHash = kInHash + r;
        in.direction = PortDirection_Source;
        in.available = in.enabled = true;
        Port out;
        out.uniqueId = 20'000 + r;
        out.direction = PortDirection_Destination;
        out.available = out.enabled = true;
        ports.push_back(in);
        ports.push_back(out);
        Route route{Route::NoId{}};
        route.uniqueId = 1'000 + r;
        route.inputs = {in.uniqueId};
        route.outputs = {out.uniqueId};
        routes.push_back(std::move(route));
    }
    StorePortsSnapshot(MakePortsSnapshot(std::move(ports)));
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::move(routes)));
    uint64_t sequence = 0;
    uint64_t before = Delivered.load();
    uint64_t allocationsBefore = Allocations.load();
    for (auto _ : state) {
        Midi::ProcessMidiEvent({kInHash, {NoteWords(sequence++), 0, 1}, ~uint64_t{0}, true, {0, 0, &CountingCallback}});
        if ((sequence & 1023) == 0)
            DrainMonitors();
    }
    DrainMonitors();
    if (Delivered.load() - before != sequence)
        state.SkipWithError("an event did not reach its route");
    state.SetItemsProcessed(static_cast<int64_t>(sequence));
    state.counters["allocs_per_event"] =
        sequence ? static_cast<double>(Allocations.load() - allocationsBefore) / sequence : 0.0;
}

} // namespace

// The counting allocator pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

BENCHMARK(BM_ThroughputOneOutput)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputFourOutputs)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputSixteenOutputs)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputOneOutputThreeModifiers)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputFourOutputsThreeModifiers)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputSixteenOutputsThreeModifiers)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputOneOutputCurveScaleTranspose)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputFourOutputsCurveScaleTranspose)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ThroughputOneOutputLuaDefaultScript)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_OneCoreOneOutput)->MinTime(0.5);
BENCHMARK(BM_OneCoreOneOutputLuaDefaultScript)->MinTime(0.5);
BENCHMARK(BM_LatencyOneOutputIdleWorker)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_LatencyOneOutputReadingThreadRoutes)->UseRealTime()->Iterations(2000);

BENCHMARK(BM_RoutesOnDistinctInputs)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();

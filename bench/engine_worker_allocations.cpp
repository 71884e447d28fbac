// What the MIDI worker allocates and frees, and what a routes publication
// costs it. A counting operator new/delete reports per-item counts.
//   BM_TickAfterPublication/64: a timer tick right after the UI thread
//     published a new copy of 64 heavy routes (the tick sees the new snapshot
//     and lets go of the old one).
//   BM_PointCurvePchip: one note through a Custom curve with Pchip points.
//   BM_Arpeggiator128: timer ticks of one route with an arpeggiator at 1/128,
//     300 BPM, holding a chord; counts per message sent.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/engine_reset.h"
#include "bench/heavy_routes.h"
#include "engine/clock.h"
#include "engine/modifier_chain.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"
#include "model/port.h"

namespace {

// Running totals bumped by the replacement operator new and delete at the end of the file; each
// benchmark reads them before and after its measured work and reports only the difference, so
// set-up allocations are left out.
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_frees{0};
// Number of output callback calls; BM_Arpeggiator128 divides its allocation counts by it.
uint64_t g_sent = 0;

// Keys of ports that PublishPorts makes: 1 is a source, 3 a destination.
constexpr uint64_t kIn = 1;
constexpr uint64_t kOut = 3;

// Output callback that only counts messages, so each tick's cost is the engine's own and sends do
// nothing else.
void CountingCallback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                      uint64_t)
{
    ++g_sent;
}

// Publishes five enabled ports: keys 1 and 2 as sources, 3 to 5 as destinations. These match the
// inputs {1, 2} and outputs {3, 4, 5} that HeavyRoutes gives every route. endpointIdHash is key *
// 7919, so key 3 gets 23757.
void PublishPorts()
{
    std::vector<Port> ports;
    for (uint64_t key : {1, 2, 3, 4, 5}) {
        Port port;
        port.uniqueId = key;
        port.endpointIdHash = key * 7919;
        port.direction = key <= 2 ? PortDirection_Source : PortDirection_Destination;
        port.available = port.enabled = true;
        ports.push_back(port);
    }
    StorePortsSnapshot(MakePortsSnapshot(std::move(ports)));
}

void Reset()
{
    ResetEngineForBenchmark();
}

// Counts per item are totals over items, e.g. 640 allocations over 64 iterations report 10
// allocs_per_item.
void Report(benchmark::State& state, uint64_t allocations, uint64_t frees, double items)
{
    state.counters["allocs_per_item"] = benchmark::Counter(static_cast<double>(allocations) / items);
    state.counters["frees_per_item"] = benchmark::Counter(static_cast<double>(frees) / items);
}

void BM_TickAfterPublication(benchmark::State& state)
{
    Midi::SetEngineOutputCallback(&CountingCallback);
    PublishPorts();
    const std::vector<Route> routes = HeavyRoutes(static_cast<int>(state.range(0)));
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(routes));
    double now = 1000.0;
    // A first tick outside the loop lets the worker take up the first snapshot, so each timed tick
    // sees exactly one new publication.
    Midi::TickTimers(now);
    uint64_t allocations = 0, frees = 0;
    for (auto _ : state) {
        // Publishing runs with timing paused, and a0 and f0 are read after it. The copy of the
        // routes and make_shared allocations are therefore neither timed nor counted. The old
        // snapshot's release inside the tick is counted.
        state.PauseTiming();
        StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(routes)); // the UI thread's part
        now += 16.0;
        const uint64_t a0 = g_allocations.load(), f0 = g_frees.load();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Midi::TickTimers(now));
        // Paused again so reading the counters adds no time to the tick.
        state.PauseTiming();
        allocations += g_allocations.load() - a0;
        frees += g_frees.load() - f0;
        state.ResumeTiming();
    }
    Report(state, allocations, frees, static_cast<double>(state.iterations()));
    Reset();
}
BENCHMARK(BM_TickAfterPublication)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_PointCurvePchip(benchmark::State& state)
{
    Modifier curve;
    curve.type = ModifierType::VelocityCurve;
    curve.curveType = CurveType::Custom;
    curve.calibrationInterpolation = CurveInterpolation::Pchip;
    curve.curvePoints = {{127, 127}, {1, 1}, {40, 70}, {90, 100}, {64, 90}};
    const std::vector<Modifier> chain{curve};
    // Nothing in the loop is set up per iteration, so the counts over the whole loop divide
    // straight by iterations.
    const uint64_t a0 = g_allocations.load(), f0 = g_frees.load();
    uint64_t i = 0;
    for (auto _ : state) {
        // i % 127 runs 0 to 126, so velocity cycles through 1 to 127.
        double velocity = 1 + static_cast<double>(i++ % 127);
        uint8_t note = 60;
        uint8_t channel = 0;
        ApplyModifierChain(chain, true, velocity, note, channel, 1, nullptr, nullptr, nullptr, 0xFFF, 0);
        benchmark::DoNotOptimize(velocity);
    }
    Report(state, g_allocations.load() - a0, g_frees.load() - f0, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PointCurvePchip);

void BM_Arpeggiator128(benchmark::State& state)
{
    Midi::SetEngineOutputCallback(&CountingCallback);
    PublishPorts();
    // Clock reset and 300 BPM with the queue starting at 0 give the same pulse grid on every run.
    ResetInternalClock();
    SetInternalClockBpm(300);
    Midi::SetQueueStartTime(0.0);
    Route route;
    route.inputs = {kIn};
    route.outputs = {kOut};
    Processor processor;
    processor.sourcePortId = kIn;
    processor.settings.stepRateIndex = 7; // "1/128"
    processor.settings.stepGateLength = {50, 80, 50, 80};
    route.processors.push_back(processor);
    RouteRuntimeState& runtime = Midi::GetRouteRuntimeState(route.uniqueId);
    ProcessorInstance& instance = Midi::GetProcessorInstance(runtime, processor, kIn);
    for (uint8_t note : {60, 64, 67})
        instance.heldNotes.push_back(HeldNote{kIn, 1, 0, note, 0, note, 40000, false});
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::vector<Route>{route}));
    const double period = InternalClockPulsePeriodMs(300);
    double now = 1000.0;
    // 100 untimed ticks first, so allocations from lists growing to their working size are not
    // counted.
    for (int i = 0; i < 100; ++i, now += period) // warm up: lists reach their size
        Midi::TickTimers(now);
    g_sent = 0;
    const uint64_t a0 = g_allocations.load(), f0 = g_frees.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Midi::TickTimers(now));
        now += period;
    }
    // A divisor of 1 when nothing was sent keeps the per-message counts finite.
    const double messages = static_cast<double>(g_sent ? g_sent : 1);
    Report(state, g_allocations.load() - a0, g_frees.load() - f0, messages);
    state.counters["messages_per_tick"] = benchmark::Counter(static_cast<double>(g_sent) / state.iterations());
    Reset();
}
BENCHMARK(BM_Arpeggiator128)->Unit(benchmark::kMicrosecond);

} // namespace

// The counting allocator pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    // Zero-size requests become one byte, because malloc(0) may return null; a null return then
    // always means failure and throws bad_alloc.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Counted like the throwing form, but failure returns null.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept
{
    // Only non-null pointers count as frees, since deleting null is allowed and releases nothing.
    if (p)
        g_frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
// The sized and nothrow forms forward to the plain delete, so each release is counted once.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

BENCHMARK_MAIN();

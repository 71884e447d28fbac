// Cost of the worker's timer tick with many arpeggiators, and how well the
// internal clock's queue timestamps keep to the ideal pulse grid.
//   BM_TickTimersPerPulse: 100 routes x 4 arpeggiator instances, 300 BPM,
//     rate 1/128; every tick advances one pulse period (one pulse per tick).
//   BM_TickTimersNothingDue: the same routes, a tick with nothing due.
//   BM_InternalClockJitter: a real-time worker loop for 2 s that sleeps as the
//     tick asks; reports timestamp error against the grid and send lead time
//     (JITTER_DEBUG=1 lists every late note with when it was sent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/engine_reset.h"
#include "engine/clock.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"
#include "model/port.h"

namespace {

constexpr uint64_t kIn = 0x1001;
constexpr uint64_t kOut = 0x2001;
constexpr int kRoutes = 100;
constexpr int kInstancesPerRoute = 4;

uint64_t g_sent = 0;
struct SentNote {
    uint64_t timestamp;
    double sentMs;
};
std::vector<SentNote>* g_record = nullptr;

void CountingCallback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t words01, uint64_t,
                      uint64_t, uint64_t timestamp)
{
    ++g_sent;
    if (g_record && UmpStatus(UmpWord0(words01)) == MidiStatus_NoteOn)
        g_record->push_back({timestamp, Midi::SteadyNowMs()});
}

// 100 internal-clock routes, each with four 1/128 arpeggiators holding a chord.
void SetUpRoutes()
{
    RouteRuntimeStates().clear();
    ResetInternalClock();
    SetInternalClockBpm(300);
    Midi::SetEngineOutputCallback(&CountingCallback);

    Port in;
    in.uniqueId = kIn;
    in.direction = PortDirection_Source;
    in.available = in.enabled = true;
    Port out = in;
    out.uniqueId = kOut;
    out.direction = PortDirection_Destination;
    StorePortsSnapshot(MakePortsSnapshot(std::vector<Port>{in, out}));

    auto routes = std::make_shared<std::vector<Route>>();
    for (int r = 0; r < kRoutes; ++r) {
        Route route;
        route.inputs = {kIn};
        route.outputs = {kOut};
        for (int p = 0; p < kInstancesPerRoute; ++p) {
            Processor processor;
            processor.sourcePortId = kIn;
            processor.settings.stepRateIndex = 7; // "1/128"
            processor.settings.stepGateLength = {50, 80, 50, 80};
            route.processors.push_back(processor);
        }
        RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
        for (const Processor& processor : route.processors) {
            ProcessorInstance& instance = Midi::GetProcessorInstance(state, processor, kIn);
            for (uint8_t note : {60, 64, 67})
                instance.heldNotes.push_back(HeldNote{kIn, 1, 0, note, 0, note, 40000, false});
        }
        routes->push_back(std::move(route));
    }
    StoreRoutesSnapshot(routes);
}

void TearDownRoutes()
{
    ResetEngineForBenchmark();
}

void BM_TickTimersPerPulse(benchmark::State& state)
{
    SetUpRoutes();
    const double period = InternalClockPulsePeriodMs(300);
    double now = 1000.0;
    Midi::SetQueueStartTime(0.0);
    g_sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Midi::TickTimers(now));
        now += period;
    }
    state.SetItemsProcessed(state.iterations() * kRoutes * kInstancesPerRoute);
    state.counters["messages_per_tick"] = benchmark::Counter(static_cast<double>(g_sent) / state.iterations());
    TearDownRoutes();
}
BENCHMARK(BM_TickTimersPerPulse)->Unit(benchmark::kMicrosecond);

void BM_TickTimersNothingDue(benchmark::State& state)
{
    SetUpRoutes();
    const double now = 1000.0;
    Midi::TickTimers(now);
    // The same time again: the next pulse lies beyond the look-ahead, so this
    // is the tick's fixed cost over the routes.
    for (auto _ : state)
        benchmark::DoNotOptimize(Midi::TickTimers(now));
    TearDownRoutes();
}
BENCHMARK(BM_TickTimersNothingDue)->Unit(benchmark::kMicrosecond);

void BM_InternalClockJitter(benchmark::State& state)
{
    for (auto _ : state) {
        SetUpRoutes();
        std::vector<SentNote> sent;
        sent.reserve(1 << 20);
        g_record = &sent;
        const double start = Midi::SteadyNowMs();
        Midi::SetQueueStartTime(start - 5.0);
        const double period = InternalClockPulsePeriodMs(300);
        double now = start;
        while (now - start < 2000.0) {
            const double wait = Midi::TickTimers(now);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::min(wait, 16.0)));
            now = Midi::SteadyNowMs();
        }
        g_record = nullptr;

        // The grid starts at the first tick; every note-on should sit on a
        // pulse of it (2 ticks per ms).
        double maxErrorTicks = 0.0;
        std::vector<double> leads;
        leads.reserve(sent.size());
        const double firstTick = 1.0 + (start - Midi::QueueStartTimeMs()) * 2.0;
        for (const SentNote& note : sent) {
            const double pulses = (static_cast<double>(note.timestamp) - firstTick) / (period * 2.0);
            const double ideal = firstTick + std::round(pulses) * period * 2.0;
            maxErrorTicks = std::max(maxErrorTicks, std::abs(static_cast<double>(note.timestamp) - ideal));
            const double dueMs = Midi::QueueStartTimeMs() + (static_cast<double>(note.timestamp) - 1.0) / 2.0;
            leads.push_back(dueMs - note.sentMs);
        }
        if (getenv("JITTER_DEBUG"))
            for (size_t i = 0; i < sent.size(); ++i)
                if (leads[i] < 0.0)
                    fprintf(stderr, "late %.1f ms at %.1f ms\n", leads[i], sent[i].sentMs - start);
        std::sort(leads.begin(), leads.end());
        auto at = [&](double q) { return leads.empty() ? 0.0 : leads[static_cast<size_t>(q * (leads.size() - 1))]; };
        state.counters["note_ons"] = static_cast<double>(sent.size());
        state.counters["max_grid_error_ms"] = maxErrorTicks / 2.0;
        state.counters["lead_min_ms"] = at(0.0);
        state.counters["lead_p01_ms"] = at(0.01);
        state.counters["lead_p50_ms"] = at(0.5);
        state.counters["lead_p99_ms"] = at(0.99);
        state.counters["late_notes"] = static_cast<double>(
            std::count_if(leads.begin(), leads.end(), [](double lead) { return lead < 0.0; }));
        TearDownRoutes();
    }
}
BENCHMARK(BM_InternalClockJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

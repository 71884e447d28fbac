// Cost of the lock-free hand-overs: one ring push and pop, a producer's
// LogMessage, and a TrFormat cache hit as windows call it every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "core/bounded_mpmc_ring.h"
#include "core/localisation.h"
#include "core/log.h"

namespace {

// One push then one pop per iteration, so the ring holds at most one value; TryPush's result is
// not checked.
void RingPushPop(benchmark::State& state)
{
    auto ring = std::make_unique<BoundedMpmcRing<uint64_t>>();
    uint64_t i = 0;
    for (auto _ : state) {
        ring->TryPush(i++);
        benchmark::DoNotOptimize(ring->TryPop());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RingPushPop);

void LogMessageProducer(benchmark::State& state)
{
    std::optional<LogRecord> record;
    int n = 0;
    for (auto _ : state) {
        LogMessage(DEBUG, "MIDI processing queue is full; MIDI events may be dropped.");
        // Every 4000 messages, the log queue is drained with timing paused, so the producer keeps
        // finding room and the drain's cost is left out.
        if (++n == 4000) {
            state.PauseTiming();
            while (LogQueue().TryPopInto(record)) {
            }
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogMessageProducer);

void TrFormatHit(benchmark::State& state)
{
    // The key is put in the current translations before timing, so each TrFormat call finds it.
    CurrentTranslations()["bench.samples"] = "{} samples";
    for (auto _ : state)
        benchmark::DoNotOptimize(TrFormat("bench.samples", 4096u).size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrFormatHit);

} // namespace

BENCHMARK_MAIN();

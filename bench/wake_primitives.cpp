// Wake-up latency of a sleeping consumer: one thread waits with a 16 ms
// timeout (as the MIDI worker does between timer ticks), the benchmark thread
// releases one count after it had time to fall asleep and measures until the
// sleeper has run. libstdc++ 12's std::counting_semaphore polls its timed
// wait with growing sleeps; WakingSemaphore sleeps on a condition variable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "core/waking_semaphore.h"

namespace {

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct StdSemaphore {
    std::counting_semaphore<> semaphore{0};
    void Release() { semaphore.release(); }
    bool Wait() { return semaphore.try_acquire_for(std::chrono::milliseconds(16)); }
};

struct Waking {
    WakingSemaphore semaphore;
    void Release() { semaphore.Release(); }
    bool Wait() { return semaphore.TryAcquireFor(std::chrono::milliseconds(16)); }
};

template <typename Primitive> void WakeLatency(benchmark::State& state)
{
    Primitive primitive;
    std::atomic<int64_t> wokeNs{0};
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        while (!done.load())
            if (primitive.Wait())
                wokeNs.store(NowNs(), std::memory_order_release);
    });
    std::vector<double> samplesUs;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        wokeNs.store(0);
        state.ResumeTiming();
        const int64_t releasedNs = NowNs();
        primitive.Release();
        while (wokeNs.load(std::memory_order_acquire) == 0) {
        }
        samplesUs.push_back((wokeNs.load() - releasedNs) / 1000.0);
    }
    done.store(true);
    primitive.Release();
    sleeper.join();
    std::sort(samplesUs.begin(), samplesUs.end());
    if (!samplesUs.empty()) {
        state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
        state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
    }
}

void BM_WakeStdCountingSemaphore(benchmark::State& state) { WakeLatency<StdSemaphore>(state); }
void BM_WakeWakingSemaphore(benchmark::State& state) { WakeLatency<Waking>(state); }

} // namespace

BENCHMARK(BM_WakeStdCountingSemaphore)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_WakeWakingSemaphore)->UseRealTime()->Iterations(2000);

BENCHMARK_MAIN();

// Wake-up latency of a sleeping consumer: one thread waits with a 16 ms
// timeout (as the MIDI worker does between timer ticks), the benchmark thread
// releases one count after it had time to fall asleep and measures until the
// sleeper has run. libstdc++ 12's std::counting_semaphore polls its timed
// wait with growing sleeps; WakingSemaphore sleeps on a condition variable.
// The waits of an ending sleep on a futex: the end of a thread it joins
// (ThreadEnd) and the UI turn, woken when the UI thread lets go; for those
// the overshoot of a timed-out wait is measured too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "core/ending_clock.h"
#include "core/futex_wait.h"
#include "core/ui_turn.h"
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

// One end per wake: the waiter resets it once it has seen it.
struct EndOfAThread {
    ThreadEnd end;
    void Release() { end.Set(); }
    bool Wait()
    {
        const bool ended = end.WaitUntil(NowNs() + 16'000'000);
        end.Reset();
        return ended;
    }
};
void BM_WakeThreadEnd(benchmark::State& state) { WakeLatency<EndOfAThread>(state); }

// The UI thread (this one) holds the turn and lets go; the ending waits for
// it with a limit, asleep.
void BM_WakeUiTurn(benchmark::State& state)
{
    std::atomic<int64_t> tookNs{0};
    std::atomic<uint32_t> rearmed{1}; // the UI thread has the turn again
    std::atomic<bool> done{false};
    TakeUiTurn();
    std::thread ending([&] {
        while (!done.load()) {
            if (TakeUiTurnWithin(16)) {
                rearmed.store(0);
                tookNs.store(NowNs());
                LeaveUiTurn();
                while (rearmed.load() == 0 && !done.load())
                    FutexWaitFor(rearmed, 0, 16'000'000);
            }
        }
    });
    std::vector<double> samplesUs;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the ending asleep on the turn
        state.ResumeTiming();
        const int64_t letGoNs = NowNs();
        LeaveUiTurn();
        while (tookNs.load() == 0) {
        }
        samplesUs.push_back((tookNs.load() - letGoNs) / 1000.0);
        state.PauseTiming();
        TakeUiTurn();
        tookNs.store(0);
        rearmed.store(1);
        FutexWake(rearmed);
        state.ResumeTiming();
    }
    done.store(true);
    LeaveUiTurn();
    ending.join();
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
    state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
}

// A wait for a thread that does not end: how far past its 5 ms it returns.
void BM_ThreadEndTimeoutOvershoot(benchmark::State& state)
{
    ThreadEnd never;
    std::vector<double> samplesUs;
    for (auto _ : state) {
        const int64_t deadline = NowNs() + 5'000'000;
        never.WaitUntil(deadline);
        samplesUs.push_back((NowNs() - deadline) / 1000.0);
    }
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
    state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
}

} // namespace

BENCHMARK(BM_WakeStdCountingSemaphore)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_WakeWakingSemaphore)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_WakeThreadEnd)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_WakeUiTurn)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_ThreadEndTimeoutOvershoot)->UseRealTime()->Iterations(200);

BENCHMARK_MAIN();

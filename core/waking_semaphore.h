#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// A counting semaphore whose timed wait sleeps in the kernel and wakes the
// moment a count is released. libstdc++ 12's std::counting_semaphore polls
// its timed wait with growing sleeps (about 50 us median, several ms at p99);
// a condition variable (pthread_cond_clockwait, a futex) wakes in a few
// microseconds, within about a microsecond of a raw futex.
// Releases take the mutex only while a waiter sleeps; a waiter is woken after
// the count is visible, so a release between its check and its sleep is
// never missed. Nothing here allocates.
struct WakingSemaphore {
    std::atomic<std::ptrdiff_t> count{0};
    std::atomic<int> sleepers{0};
    std::atomic<int> releaseCpu{-1}; // where the last release ran
    std::mutex mutex;
    std::condition_variable wake;

    void Release(std::ptrdiff_t n = 1)
    {
        releaseCpu.store(sched_getcpu(), std::memory_order_relaxed);
        count.fetch_add(n); // sequentially consistent: pairs with the waiter's sleepers store
        if (sleepers.load() > 0) {
            { std::lock_guard lock(mutex); } // the waiter is now asleep or has seen the count
            wake.notify_all();
        }
    }

    bool TryAcquire()
    {
        std::ptrdiff_t seen = count.load(); // after a waiter's sleepers store: sequentially consistent
        while (seen > 0) {
            if (count.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // True when a count was taken within the timeout (steady clock). For the
    // first `spin` of it the caller polls instead of sleeping: while counts
    // keep coming, a producer then finds nobody asleep and makes no system
    // call, and the consumer no round trip through the scheduler. Not on the
    // core the last release came from: a real-time waiter polling there would
    // keep that producer from running at all.
    bool TryAcquireFor(std::chrono::nanoseconds timeout, std::chrono::nanoseconds spin = {})
    {
        if (TryAcquire())
            return true;
        if (spin.count() > 0 && sched_getcpu() == releaseCpu.load(std::memory_order_relaxed))
            spin = {};
        const auto now = std::chrono::steady_clock::now();
        const auto deadline = now + timeout;
        const auto spinEnd = now + std::min(spin, timeout);
        for (int round = 1; spin.count() > 0 && count.load(std::memory_order_relaxed) <= 0; ++round) {
            if (round % 16 == 0 && std::chrono::steady_clock::now() >= spinEnd)
                break;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (TryAcquire())
            return true;
        std::unique_lock lock(mutex);
        sleepers.fetch_add(1);
        bool acquired = false;
        while (!(acquired = TryAcquire())) {
            if (wake.wait_until(lock, deadline) == std::cv_status::timeout) {
                acquired = TryAcquire();
                break;
            }
        }
        sleepers.fetch_sub(1);
        return acquired;
    }
};

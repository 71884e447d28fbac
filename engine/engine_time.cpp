/*
 * Supplies the engine's millisecond clock: the steady clock, unless a test clock is installed
 * through an atomic function pointer, which each read checks first.
 */
#include "engine/engine_time.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<Midi::EngineClockFn> TestClock{nullptr};

} // namespace

uint64_t Midi::EngineNowMs()
{
    if (EngineClockFn clock = TestClock.load(std::memory_order_relaxed))
        return clock();
    // Integer division truncates: 2,999,999 ns since the epoch reads as 2 ms.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() /
        1'000'000);
}

void Midi::SetEngineClockForTesting(EngineClockFn clock)
{
    TestClock.store(clock);
}

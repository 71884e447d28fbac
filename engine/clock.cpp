/*
 * Keeps the worker's internal clock state and the queue's start time in file-scope globals. It
 * turns a tempo into a pulse period and steady-clock milliseconds into queue ticks. The tempo
 * itself is read from and written to the routes document.
 */
#include "engine/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "model/routes_document.h"

namespace {

InternalClock g_internalClock;
std::atomic<double> g_queueStartMs{0.0};

} // namespace

InternalClock& GetInternalClock()
{
    return g_internalClock;
}

void SetInternalClockBpm(uint16_t bpm)
{
    GetRoutesDocument().internalClockBpm.store(bpm);
}

uint16_t LoadInternalClockBpm()
{
    return GetRoutesDocument().internalClockBpm.load();
}

uint16_t ClampInternalClockBpm(uint16_t bpm)
{
    return std::clamp(bpm, kMinInternalClockBpm, kMaxInternalClockBpm);
}

double InternalClockPulsePeriodMs(uint16_t bpm)
{
    // At 24 pulses per quarter, 120 BPM gives 60000 / 2880 ≈ 20.83 ms.
    return 60000.0 / (static_cast<double>(ClampInternalClockBpm(bpm)) * 24.0);
}

void ResetInternalClock()
{
    g_internalClock = InternalClock{};
}

uint64_t TimeToQueueTick(double t)
{
    const double start = Midi::QueueStartTimeMs();
    // Times at or before the queue start, and NaN, map to tick 1. After it, 5 ms past the start
    // gives 10 + 1 = 11, so no result is 0.
    if (!(t > start))
        return 1;
    return static_cast<uint64_t>(std::llround((t - start) * Midi::QueueTicksPerMs())) + 1;
}

namespace Midi {

double QueueTicksPerMs()
{
    return 2.0;
}

void SetQueueStartTime(double ms)
{
    g_queueStartMs.store(ms, std::memory_order_release);
}

double QueueStartTimeMs()
{
    return g_queueStartMs.load(std::memory_order_acquire);
}

double SteadyNowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace Midi

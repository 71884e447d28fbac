/*
 * Hands out colours from a fixed 12-entry RGBA wheel, one per call, from any thread, using a
 * shared atomic counter.
 */
#include "model/activity_color.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// Pastel hues around the wheel; stepping by 5 of 12 makes neighbouring events
// far apart in hue.
constexpr std::array<std::array<float, 4>, 12> kWheel = {{
    {0.98f, 0.55f, 0.63f, 1.0f}, {1.0f, 0.69f, 0.47f, 1.0f},  {0.96f, 0.84f, 0.47f, 1.0f},
    {0.77f, 0.88f, 0.48f, 1.0f}, {0.48f, 0.83f, 0.6f, 1.0f},  {0.42f, 0.83f, 0.79f, 1.0f},
    {0.47f, 0.77f, 0.95f, 1.0f}, {0.51f, 0.63f, 0.95f, 1.0f}, {0.68f, 0.56f, 0.93f, 1.0f},
    {0.84f, 0.53f, 0.91f, 1.0f}, {0.96f, 0.54f, 0.78f, 1.0f}, {0.95f, 0.63f, 0.64f, 1.0f},
}};

std::atomic<uint64_t>& Counter()
{
    // The counter starts at the steady clock's millisecond count at first use, so the starting
    // colour depends on when that happens.
    static std::atomic<uint64_t> counter{static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count())};
    return counter;
}

} // namespace

std::array<float, 4> NextActivityColor()
{
    uint64_t n = Counter().fetch_add(1, std::memory_order_relaxed);
    // Because 5 and 12 share no factor, stepping by 5 modulo 12 visits all 12 entries; n = 0, 1,
    // 2, 3 give indices 0, 5, 10, 3.
    return kWheel[((n % 12) * 5) % 12];
}

const std::array<std::array<float, 4>, 12>& ActivityColorWheel()
{
    return kWheel;
}

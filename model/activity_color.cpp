#include "model/activity_color.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// Pastel hues around the wheel; stepping by 5 of 12 makes neighbouring events
// far apart in hue.
constexpr std::array<std::array<float, 4>, 12> kWheel = {{
    {1.00f, 0.60f, 0.60f, 1.0f}, {1.00f, 0.78f, 0.55f, 1.0f}, {1.00f, 0.95f, 0.55f, 1.0f},
    {0.82f, 1.00f, 0.55f, 1.0f}, {0.60f, 1.00f, 0.60f, 1.0f}, {0.55f, 1.00f, 0.82f, 1.0f},
    {0.55f, 0.95f, 1.00f, 1.0f}, {0.55f, 0.78f, 1.00f, 1.0f}, {0.62f, 0.62f, 1.00f, 1.0f},
    {0.80f, 0.60f, 1.00f, 1.0f}, {0.97f, 0.58f, 1.00f, 1.0f}, {1.00f, 0.58f, 0.80f, 1.0f},
}};

std::atomic<uint64_t>& Counter()
{
    static std::atomic<uint64_t> counter{static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count())};
    return counter;
}

} // namespace

std::array<float, 4> NextActivityColor()
{
    uint64_t n = Counter().fetch_add(1, std::memory_order_relaxed);
    return kWheel[((n % 12) * 5) % 12];
}

/*
 * Counts note velocities into fixed 128-bin histograms, one before and one after the modifiers,
 * for all routes together and per route. It reads means and a plot scale back from them. Bins are
 * floats, but AddVelocity only adds whole notes. The readers pass each bin through WholeNotes, so
 * negative or NaN bins add nothing. The session's statistics live in one function-local static.
 */
#include "model/velocity_statistics.h"

#include <algorithm>
#include <cmath>

size_t VelocityBin(double velocity)
{
    // The negated test also sends NaN and 0 to bin 0; 64.9 goes to bin 64.
    if (!(velocity > 0.0))
        return 0;
    if (velocity >= 127.0)
        return 127;
    return static_cast<size_t>(velocity);
}

void AddVelocity(VelocityHistogram& histogram, double velocity)
{
    histogram.bins[VelocityBin(velocity)] += 1.0f;
    ++histogram.count;
}

void ClearHistogram(VelocityHistogram& histogram)
{
    histogram = {};
}

namespace {

// A bin's whole number of notes; a damaged bin (negative, NaN) counts none.
uint64_t WholeNotes(float bin)
{
    if (!(bin >= 1.0f))
        return 0;
    if (bin >= 4294967295.0f)
        return 4294967295u;
    // Fractions are truncated: a bin of 2.7 counts 2 notes.
    return static_cast<uint64_t>(bin);
}

} // namespace

double TrimmedMeanVelocity(const VelocityHistogram& histogram)
{
    const uint64_t n = histogram.count;
    if (n == 0)
        return 0.0;
    // 0.1f on purpose: for multiples of ten it gives exactly n / 10.
    const uint64_t trim = static_cast<uint64_t>(static_cast<double>(n) * static_cast<double>(0.1f));
    // n = 25 gives trim 2 and m = 21.
    const uint64_t m = n - 2 * trim;
    if (m == 0)
        return 0.0;
    uint64_t skip = trim;
    uint64_t remaining = m;
    double sum = 0.0;
    // Walks the bins from low to high, skips the first `trim` notes and sums the next m by bin
    // index. The loop stops before the top `trim` notes. With bins 10:3, 50:20, 100:2 and n = 25,
    // it skips two notes of bin 10, takes one from it and twenty from bin 50, and leaves bin 100
    // out: 1010 / 21 ≈ 48.1.
    for (size_t i = 0; i < histogram.bins.size() && remaining > 0; ++i) {
        const uint64_t c = WholeNotes(histogram.bins[i]);
        if (c > skip) {
            const uint64_t take = std::min(c - skip, remaining);
            sum += static_cast<double>(take) * static_cast<double>(i);
            remaining -= take;
            skip = 0;
        } else {
            skip -= c;
        }
    }
    return sum / static_cast<double>(m);
}

uint8_t RoundedMeanVelocity(const VelocityHistogram& histogram)
{
    if (histogram.count == 0)
        return 0;
    double sum = 0.0;
    for (size_t i = 0; i < histogram.bins.size(); ++i)
        sum += static_cast<double>(i) * static_cast<double>(WholeNotes(histogram.bins[i]));
    // Divides by count, not by the summed whole notes. lround rounds halves away from zero, so one
    // note at 64 and one at 65 give 64.5 and then 65.
    const long mean = std::lround(sum / histogram.count);
    return static_cast<uint8_t>(std::clamp<long>(mean, 0, 127));
}

float HistogramScale(const VelocityHistogram& a, const VelocityHistogram& b)
{
    float scale = 127.0f;
    // Both arrays have 128 bins, so indexing b by a's size stays in range.
    for (size_t i = 0; i < a.bins.size(); ++i)
        scale = std::max({scale, a.bins[i], b.bins[i]});
    return scale;
}

void CountNoteVelocities(VelocityStatistics& statistics, uint64_t routeId, double velocityBefore,
                         double velocityAfter)
{
    AddVelocity(statistics.allRoutes.unmodified, velocityBefore);
    AddVelocity(statistics.allRoutes.modified, velocityAfter);
    // operator[] makes the route's entry on its first note.
    RouteVelocityHistograms& route = statistics.routes[routeId];
    AddVelocity(route.unmodified, velocityBefore);
    AddVelocity(route.modified, velocityAfter);
}

const RouteVelocityHistograms& HistogramsForRoute(const VelocityStatistics& statistics, uint64_t routeId)
{
    // Static, so the returned reference outlives the call. A reference to a map entry stays valid
    // until that entry is erased or the statistics are reset.
    static const RouteVelocityHistograms kZero{};
    if (routeId == kStatisticsAllRoutes)
        return statistics.allRoutes;
    if (routeId == kStatisticsNoRoute)
        return kZero;
    auto it = statistics.routes.find(routeId);
    return it == statistics.routes.end() ? kZero : it->second;
}

void ResetVelocityStatistics(VelocityStatistics& statistics)
{
    statistics.allRoutes = {};
    statistics.routes.clear();
}

VelocityStatistics& SessionVelocityStatistics()
{
    static VelocityStatistics statistics;
    return statistics;
}

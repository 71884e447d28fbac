#pragma once
// Histograms of note velocities before and after the routes' modifiers, and
// the figures read from them: the bin of a velocity, the trimmed mean the
// visualizer shows, the rounded mean the calibration assistant measures.
// Plain values; the session's own statistics are one global of the UI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct VelocityHistogram {
    std::array<float, 128> bins{}; // bins[v]: notes whose velocity fell in v
    uint32_t count = 0;            // notes added
};

struct RouteVelocityHistograms {
    VelocityHistogram unmodified; // before the route's modifiers
    VelocityHistogram modified;   // after them
};

// All routes together and one entry per route that produced a note since the
// last reset.
struct VelocityStatistics {
    RouteVelocityHistograms allRoutes;
    std::unordered_map<uint64_t, RouteVelocityHistograms> routes;
};

// Chosen-route values of the visualizer.
inline constexpr uint64_t kStatisticsAllRoutes = ~uint64_t{0};
inline constexpr uint64_t kStatisticsNoRoute = ~uint64_t{0} - 1;

// 0 below 0, 127 above 127, else truncated toward zero. NaN counts as 0, so
// a damaged velocity never indexes outside the bins.
size_t VelocityBin(double velocity);
void AddVelocity(VelocityHistogram& histogram, double velocity);
void ClearHistogram(VelocityHistogram& histogram);

// The mean after dropping the lowest and the highest 10 % of the count
// (trim = count x 0.1f, truncated); 0 for an empty histogram.
double TrimmedMeanVelocity(const VelocityHistogram& histogram);
// The plain mean of the whole-number bins, rounded and clamped to 0..127;
// 0 while empty.
uint8_t RoundedMeanVelocity(const VelocityHistogram& histogram);
// The tallest bin of either histogram, at least 127: the plots' full height.
float HistogramScale(const VelocityHistogram& a, const VelocityHistogram& b);

// One output-side note-on: both velocities into all routes and into the
// route's own entry (made when missing).
void CountNoteVelocities(VelocityStatistics& statistics, uint64_t routeId, double velocityBefore,
                         double velocityAfter);
// The histograms shown for a choice: all routes for kStatisticsAllRoutes, the
// route's entry, or zeros (no entry, or kStatisticsNoRoute).
const RouteVelocityHistograms& HistogramsForRoute(const VelocityStatistics& statistics, uint64_t routeId);
void ResetVelocityStatistics(VelocityStatistics& statistics);

// The statistics of this run, filled by the UI event pump. UI thread only.
VelocityStatistics& SessionVelocityStatistics();

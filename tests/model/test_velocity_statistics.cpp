/*
 * Tests for velocity histograms. AddVelocity counts each note in one of the whole-velocity bins
 * from 0 to 127, and the trimmed mean, the rounded mean and the display scale are all read from
 * those bins. VelocityStatistics keeps an unmodified and a modified histogram for each route, and
 * these can be read for one route or for all routes together. ResetVelocityStatistics clears them.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/velocity_statistics.h"

namespace {

// The histogram is built by adding the velocities in order.
VelocityHistogram Histogram(const std::vector<double>& velocities)
{
    VelocityHistogram h;
    for (double v : velocities)
        AddVelocity(h, v);
    return h;
}

// A velocity is truncated and then clamped to 0 through 127, so 64.5 goes to 64, 126.999 to 126
// and 127.9 to 127. The infinities go to the two ends, and NaN goes to 0.
TEST(VelocityStatistics, BinsClampTruncateAndNeverLeaveTheTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double velocity;
        size_t bin;
    } cases[] = {{127.9, 127}, {-3, 0}, {0, 0}, {0.99, 0}, {64.5, 64}, {126.999, 126}, {127, 127},
                 {1e300, 127}, {inf, 127}, {-inf, 0}, {nan, 0}, {-0.0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(VelocityBin(c.velocity), c.bin) << c.velocity;
        VelocityHistogram h = Histogram({c.velocity});
        EXPECT_EQ(h.count, 1u);
        EXPECT_EQ(h.bins[c.bin], 1.0f) << c.velocity;
    }
}

// With ten or more notes, a tenth of the count, rounded down, is dropped at each end. For the
// twenty notes, the values 1 and 2 and two of the 127s go, leaving 3 through 10 (a sum of 52) and
// eight 127s: 1068/16 = 66.75.
TEST(VelocityStatistics, TrimmedMeanDropsATenthAtEachEnd)
{
    struct Case {
        std::vector<double> velocities;
        double mean;
    } cases[] = {
        {std::vector<double>(10, 100), 100.0},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 55.0},
        {{10, 20, 30, 40, 51}, 30.2},      // fewer than ten: nothing trimmed
        {{77}, 77.0},
        {{}, 0.0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}, 66.75},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127}, 0.0}, // 12 notes: trim 1 each side
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TrimmedMeanVelocity(Histogram(c.velocities)), c.mean) << c.velocities.size() << " notes";
}

// NaN and negative bins are treated as empty, so the mean stays 55. A count larger than the bins
// hold still gives a finite figure, and the scale keeps its floor.
TEST(VelocityStatistics, DamagedHistogramsGiveFiniteFigures)
{
    VelocityHistogram h = Histogram({50, 60});
    h.bins[3] = std::numeric_limits<float>::quiet_NaN();
    h.bins[4] = -5.0f;
    EXPECT_DOUBLE_EQ(TrimmedMeanVelocity(h), 55.0);
    EXPECT_EQ(RoundedMeanVelocity(h), 55);
    h.count = 7; // more notes counted than the bins hold
    EXPECT_TRUE(std::isfinite(TrimmedMeanVelocity(h)));
    EXPECT_EQ(HistogramScale(h, {}), 127.0f);
}

// Bins hold whole velocities, so 10.9 counts as 10, and (10+10+12)/3 = 10.67 rounds to 11.
// Velocity 400 lands in bin 127.
TEST(VelocityStatistics, RoundedMeanIsTheCalibrationMeasure)
{
    EXPECT_EQ(RoundedMeanVelocity({}), 0);
    EXPECT_EQ(RoundedMeanVelocity(Histogram({10, 11})), 11) << "10.5 rounds up";
    EXPECT_EQ(RoundedMeanVelocity(Histogram({10.9, 10.9, 12})), 11) << "bins are whole velocities";
    EXPECT_EQ(RoundedMeanVelocity(Histogram({400, 127})), 127);
}

// The scale is the tallest bin over both histograms, in either order, but never less than 127.
TEST(VelocityStatistics, ScaleIsTheTallestBinButAtLeast127)
{
    VelocityHistogram a = Histogram({5});
    EXPECT_EQ(HistogramScale(a, {}), 127.0f);
    VelocityHistogram b;
    b.bins[90] = 300.0f;
    EXPECT_EQ(HistogramScale(a, b), 300.0f);
    EXPECT_EQ(HistogramScale(b, a), 300.0f);
}

// The arguments are the route, the unmodified velocity and the modified velocity. Each call adds
// to that route and to the all-routes total. Reading route 7 or kStatisticsNoRoute gives zeros.
TEST(VelocityStatistics, CountsPerRouteAndForAllRoutesUntilReset)
{
    VelocityStatistics s;
    CountNoteVelocities(s, 5, 64, 100);
    CountNoteVelocities(s, 5, 30, 40);
    CountNoteVelocities(s, 6, 127.9, -3);

    const RouteVelocityHistograms& all = HistogramsForRoute(s, kStatisticsAllRoutes);
    EXPECT_EQ(all.unmodified.count, 3u);
    EXPECT_EQ(all.modified.count, 3u);
    EXPECT_EQ(all.unmodified.bins[127], 1.0f);
    EXPECT_EQ(all.modified.bins[0], 1.0f);

    EXPECT_EQ(HistogramsForRoute(s, 5).modified.count, 2u);
    EXPECT_EQ(HistogramsForRoute(s, 5).modified.bins[100], 1.0f);
    EXPECT_EQ(HistogramsForRoute(s, 6).unmodified.bins[127], 1.0f);
    EXPECT_EQ(HistogramsForRoute(s, 7).unmodified.count, 0u) << "a route without notes shows zeros";
    EXPECT_EQ(HistogramsForRoute(s, kStatisticsNoRoute).modified.count, 0u) << "none shows zeros";
    EXPECT_EQ(s.routes.size(), 2u) << "reading never creates an entry";

    ResetVelocityStatistics(s);
    EXPECT_EQ(HistogramsForRoute(s, kStatisticsAllRoutes).unmodified.count, 0u);
    EXPECT_EQ(TrimmedMeanVelocity(HistogramsForRoute(s, kStatisticsAllRoutes).modified), 0.0);
    EXPECT_TRUE(s.routes.empty());
}

} // namespace

/*
 * Tests the layout math for the curve plot. ComputeCurvePlotGeometry turns a region into a centred
 * square plot, with 36 pixels across and 20 down reserved for axis labels. The other helpers map
 * curve values to plot positions and label spots, drag fractions to values from 1 to 127, and
 * elapsed time to marker fade and highlight sweep. Passing true as the seventh argument puts the
 * axis start at 1; false puts it at 0.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "model/curve_plot_geometry.h"

TEST(CurvePlotGeometry, PlotIsCentredSquareWithRoomForLabels)
{
    // 300 x 300 region at (10, 20), no margin: side = min(300 - 36, 300 - 20) = 264.
    const CurvePlotGeometry g = ComputeCurvePlotGeometry(10, 20, 300, 500, false, 0, true);
    ASSERT_TRUE(g.drawable);
    EXPECT_EQ(g.height, 300) << "height follows the width unless it fills";
    EXPECT_FLOAT_EQ(g.side, 264);
    // 32 of the 36 reserved pixels sit left of the plot. The 264-pixel side plus the 20-pixel
    // label band (284) is centred vertically.
    EXPECT_FLOAT_EQ(g.left, 10 + 0 + 32);
    EXPECT_FLOAT_EQ(g.top, 20 + (300 - 284) / 2.0f);
    EXPECT_FLOAT_EQ(g.right - g.left, g.bottom - g.top);
    EXPECT_FLOAT_EQ(CurvePlotX(g, 1), g.left);
    EXPECT_FLOAT_EQ(CurvePlotX(g, 127), g.right);
    EXPECT_FLOAT_EQ(CurvePlotY(g, 127), g.top);

    // Filling a wide region with a margin: the height bounds the side.
    const CurvePlotGeometry f = ComputeCurvePlotGeometry(0, 0, 600, 200, true, 8, false);
    ASSERT_TRUE(f.drawable);
    // The side is 200 minus two 8-pixel margins minus the 20-pixel label band, which gives 164.
    // Horizontally, side + 36 is centred in the 584 pixels inside the margins.
    EXPECT_FLOAT_EQ(f.side, 200 - 16 - 20);
    EXPECT_FLOAT_EQ(f.left, 8 + (584 - (f.side + 36)) / 2 + 32);
    EXPECT_EQ(f.axisMin, 0) << "controller and aftertouch curves start at 0";
    EXPECT_EQ(f.axisSpan, 127);
    EXPECT_FLOAT_EQ(CurvePlotX(f, 0), f.left);
}

TEST(CurvePlotGeometry, TooSmallOrHiddenRegionsOnlyTakeTheirSpace)
{
    struct Case {
        float width, height;
        bool fill;
        float margin;
        bool visible;
    };
    // Each case leaves a side of 0 or less, or is hidden: 36 minus 36, width 30, fill at height
    // 20, 8-pixel margins, negative sizes, and visible false.
    const Case cases[] = {
        {36, 36, false, 0, true}, {30, 300, true, 0, true}, {300, 20, true, 0, true},
        {40, 40, false, 8, true}, {-5, -5, false, 0, true}, {300, 300, false, 0, false},
    };
    for (const Case& c : cases) {
        const CurvePlotGeometry g = ComputeCurvePlotGeometry(0, 0, c.width, c.height, c.fill, c.margin, true, c.visible);
        EXPECT_FALSE(g.drawable) << c.width << "x" << c.height;
        // Even an undrawable plot reports a size that is never negative.
        EXPECT_GE(g.width, 0);
        EXPECT_GE(g.height, 0);
    }
    // 37 minus 36 leaves a side of 1.
    EXPECT_TRUE(ComputeCurvePlotGeometry(0, 0, 37, 37, false, 0, true).drawable) << "side 1 is enough";
}

TEST(CurvePlotGeometry, AxisLabelsStayBesideThePlot)
{
    const CurvePlotGeometry g = ComputeCurvePlotGeometry(0, 0, 300, 300, false, 0, true);
    // Labels are centred on their tick but clamped inside the plot at both ends. The left axis
    // label ends 4 pixels before the plot (16 wide gives left − 20).
    EXPECT_FLOAT_EQ(CurveAxisLabelX(g, 1, 8), g.left) << "the lowest label is kept inside on the left";
    EXPECT_FLOAT_EQ(CurveAxisLabelX(g, 127, 24), g.right - 24) << "and the highest on the right";
    EXPECT_FLOAT_EQ(CurveAxisLabelX(g, 64, 16), CurvePlotX(g, 64) - 8);
    EXPECT_FLOAT_EQ(CurveAxisLabelLeftX(g, 16), g.left - 20);
    EXPECT_FLOAT_EQ(CurveAxisLabelY(g, 127, 12), g.top);
    EXPECT_FLOAT_EQ(CurveAxisLabelY(g, 64, 12), CurvePlotY(g, 64) - 6);
}

TEST(CurvePlotGeometry, DragsAndControlPointsUseOneToOneHundredTwentySeven)
{
    struct Case {
        float t;
        int value;
    };
    // Fractions are clamped to 0..1, then scaled by 126 and rounded before adding 1. So 0.004 ×
    // 126 = 0.504 rounds to 1, giving 2, while 0.0039 gives 0.49, which rounds to 0, giving 1. NaN
    // gives 1.
    const Case cases[] = {{-0.5f, 1}, {0, 1}, {0.5f, 64}, {1, 127}, {1.5f, 127}, {0.004f, 2}, {0.0039f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CurveDragValue(c.t), c.value) << c.t;
    EXPECT_EQ(CurveDragValue(std::nanf("")), 1);

    const CurvePlotGeometry g = ComputeCurvePlotGeometry(0, 0, 162, 162, false, 0, false);
    const CurvePlotPoint low = CurveControlPointCentre(g, 1, 1);
    const CurvePlotPoint high = CurveControlPointCentre(g, 127, 127);
    EXPECT_FLOAT_EQ(low.x, g.left);
    EXPECT_FLOAT_EQ(low.y, g.bottom);
    EXPECT_FLOAT_EQ(high.x, g.right);
    EXPECT_FLOAT_EQ(high.y, g.top);
    EXPECT_FLOAT_EQ(CurveVelocityMarker(g, 1, 127).x, g.left);
    EXPECT_FLOAT_EQ(CurveValueMarker(g, 0, 127).y, g.top);
}

TEST(CurvePlotGeometry, MarkersFadeOverFiveSecondsAndTheHighlightSweeps)
{
    // Alpha falls linearly from 0.65 to 0 over 5000 ms. A negative result means the marker is not
    // drawn.
    EXPECT_FLOAT_EQ(CurveMarkerAlpha(0), 0.65f);
    EXPECT_FLOAT_EQ(CurveMarkerAlpha(2500), 0.65f * 0.5f);
    EXPECT_GT(CurveMarkerAlpha(4999), 0.0f) << "still drawn, almost transparent";
    EXPECT_LT(CurveMarkerAlpha(4999), 0.001f);
    EXPECT_LT(CurveMarkerAlpha(5000), 0.0f) << "not drawn";

    // The phase repeats every 7 seconds, sweeping from −0.18 to 1.18. A glint peaks at 0.55 where
    // the phase meets the segment's position and is 0 once 0.18 or more away.
    EXPECT_FLOAT_EQ(CurveHighlightPhase(0), -0.18f);
    EXPECT_FLOAT_EQ(CurveHighlightPhase(3.5), 0.5f);
    EXPECT_FLOAT_EQ(CurveHighlightPhase(7), -0.18f);
    EXPECT_FLOAT_EQ(CurveSegmentGlint(0.5f, 0.5f), 0.55f);
    EXPECT_EQ(CurveSegmentGlint(0.5f, 0.68f), 0.0f);
    EXPECT_EQ(CurveSegmentGlint(0.0f, 0.9f), 0.0f);
}

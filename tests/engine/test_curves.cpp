/*
 * Tests for velocity and controller curves. EvaluateCurve maps an input (1..127 for velocity,
 * 0..127 for CC and aftertouch) through a formula curve chosen by CurveType or through stored
 * points, then blends with the input by strength. Formula cases map x to t = (x − 1) / 126 and
 * return 1 + 126 × f(t), so x = 64 is t = 0.5. EvaluateCurvePoints interpolates points on a 0..1
 * scale by step, linear, Pchip or modified Akima, holding the end outputs outside the points. The
 * point helpers give each type its default points and resample, normalize and reset them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/curves.h"
#include "support/curve_modifier.h"

namespace {

// Turns (input, output) pairs into CurvePoints in the given order, without sorting or merging, so
// tests can pass unsorted or duplicate points.
std::vector<CurvePoint> Points(std::initializer_list<std::pair<int, int>> pairs)
{
    std::vector<CurvePoint> points;
    for (auto [in, out] : pairs)
        points.push_back({static_cast<uint8_t>(in), static_cast<uint8_t>(out)});
    return points;
}

} // namespace

TEST(EvaluateCurve, DefaultModifierIsTheIdentity)
{
    // A default Modifier evaluates 0 to exactly 0 and each of 1..127 to itself.
    const Modifier m;
    EXPECT_EQ(EvaluateCurve(m, 0), 0);
    for (int x = 1; x <= 127; ++x)
        EXPECT_NEAR(EvaluateCurve(m, x), x, 1e-9) << x;
}

TEST(EvaluateCurve, FormulaValues)
{
    struct Case {
        const char* what;
        Modifier modifier;
        double x;
        double expected;
    };
    // Power with s = 1 squares t, giving 0.25 at t = 0.5; inverting it gives 1 − √0.5 ≈ 0.293
    // there, so 64 maps to about 37.9.
    Modifier invertedPower = CurveModifier(CurveType::Power, 1);
    invertedPower.curveInvert = true;
    Modifier bell = CurveModifier(CurveType::Bell);
    Modifier narrowInput = CurveModifier(CurveType::CompressExpand);
    // Both input limits at 64 collapse the input range, and every x then maps to 1 + 126 × 64 /
    // 127 ≈ 64.5.
    narrowInput.minInputVelocity = narrowInput.maxInputVelocity = 64;
    Modifier reversedOutput = CurveModifier(CurveType::CompressExpand);
    // Output limits given high to low are used as the range 20..100, not as an inversion: x = 1
    // gives 20 and x = 127 gives 100.
    reversedOutput.minOutputVelocity = 100;
    reversedOutput.maxOutputVelocity = 20;
    Modifier invertedInput = CurveModifier(CurveType::CompressExpand);
    // Input limits given high to low make t come out as 0, so x = 120 gives 1.
    invertedInput.minInputVelocity = 100;
    invertedInput.maxInputVelocity = 20;
    // Worked: log with s = 3 at t = 0.5 is ((1 + 3)^0.5 − 1) / 3 = 1/3, so 64 maps to 1 + 42 = 43;
    // log with s = −3 is ln 2.5 / ln 4 ≈ 0.661; compress with s = 1 is 1 − √(1 − 0.5²), and expand
    // with s = −1 is √(1 − 0.5²).
    const Case cases[] = {
        {"power s=1 halves t", CurveModifier(CurveType::Power, 1), 64, 32.5},
        {"power s=-1 takes the root", CurveModifier(CurveType::Power, -1), 64, 1 + 126 * std::sqrt(0.5)},
        {"inverted power s=1", invertedPower, 64, 1 + 126 * (1 - std::sqrt(0.5))},
        {"power keeps the ends", CurveModifier(CurveType::Power, 3), 127, 127},
        {"log s=0 is linear", CurveModifier(CurveType::Logarithmic, 0), 64, 64},
        {"log s>0", CurveModifier(CurveType::Logarithmic, 3), 64, 1 + 126 * std::expm1(0.5 * std::log1p(3.0)) / 3},
        {"log s<0", CurveModifier(CurveType::Logarithmic, -3), 64, 1 + 126 * std::log1p(1.5) / std::log1p(3.0)},
        {"sigmoid keeps the middle", CurveModifier(CurveType::Sigmoid, 20), 64, 64},
        {"sigmoid s=0 is linear", CurveModifier(CurveType::Sigmoid, 0), 32, 32},
        {"compress s=1 at t=0.5", CurveModifier(CurveType::CompressExpand, 1), 64, 1 + 126 * (1 - std::sqrt(0.75))},
        {"expand s=-1 at t=0.5", CurveModifier(CurveType::CompressExpand, -1), 64, 1 + 126 * std::sqrt(0.75)},
        {"crossfade meets at the middle", CurveModifier(CurveType::Crossfade, 2), 64, 64},
        {"bell peaks at 64", bell, 64, 127},
        {"bell is low at 1", bell, 1, 1},
        {"bell is low at 127", bell, 127, 1},
        {"input range collapsed", narrowInput, 10, 1 + 126 * 64.0 / 127},
        {"input range collapsed, other input", narrowInput, 120, 1 + 126 * 64.0 / 127},
        {"reversed output range is not inverted", reversedOutput, 1, 20},
        {"reversed output range top", reversedOutput, 127, 100},
        {"inverted input range gives t=0", invertedInput, 120, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EvaluateCurve(c.modifier, c.x), c.expected, 1e-9) << c.what;
}

TEST(EvaluateCurve, SigmoidIsAnSCurve)
{
    // Strength 20 pulls values below the middle down and values above it up; −20 does the
    // opposite, while 64 stays fixed.
    const Modifier s = CurveModifier(CurveType::Sigmoid, 20);
    EXPECT_LT(EvaluateCurve(s, 32), 32);
    EXPECT_GT(EvaluateCurve(s, 96), 96);
    const Modifier inverse = CurveModifier(CurveType::Sigmoid, -20);
    EXPECT_GT(EvaluateCurve(inverse, 32), 32);
    EXPECT_LT(EvaluateCurve(inverse, 96), 96);
}

TEST(EvaluateCurve, StrengthBlendsInputAndCurve)
{
    // Output range 100..100 makes the curve output 100 everywhere.
    Modifier m = CurveModifier(CurveType::CompressExpand);
    // With the curve output pinned at 100, the result is x + strength × (100 − x): 60 + 0.5 × 40 =
    // 80, and strength 0 leaves 60.
    m.minOutputVelocity = m.maxOutputVelocity = 100;
    m.strength = 0.5;
    EXPECT_DOUBLE_EQ(EvaluateCurve(m, 60), 80);
    m.strength = 0;
    EXPECT_DOUBLE_EQ(EvaluateCurve(m, 60), 60);
}

TEST(EvaluateCurve, FlipReversesTheInputAxis)
{
    // Flip mirrors the input within the type's range; velocity runs 1..127, so 1 becomes 127.
    Modifier velocity = CurveModifier(CurveType::CompressExpand);
    velocity.curveFlip = true;
    EXPECT_DOUBLE_EQ(EvaluateCurve(velocity, 1), 127);
    EXPECT_DOUBLE_EQ(EvaluateCurve(velocity, 127), 1);

    // CC and aftertouch curves run 0..127, so 0 flips to 127 and 27 to 127 − 27 = 100.
    for (ModifierType type : {ModifierType::CcCurve, ModifierType::Aftertouch}) {
        Modifier m = CurveModifier(CurveType::CompressExpand, 0, type);
        m.curveFlip = true;
        EXPECT_DOUBLE_EQ(EvaluateCurve(m, 0), 127);
        EXPECT_DOUBLE_EQ(EvaluateCurve(m, 127), 0);
        EXPECT_DOUBLE_EQ(EvaluateCurve(m, 27), 100);
    }
}

TEST(EvaluateCurve, ZeroStaysZeroWithoutFlip)
{
    // For every curve type at strength 2, an input of 0 comes back as 0 when flip is off.
    for (int type = 0; type < kCurveTypeCount; ++type)
        EXPECT_EQ(EvaluateCurve(CurveModifier(static_cast<CurveType>(type), 2), 0), 0) << type;
}

TEST(EvaluateCurve, PointCurves)
{
    // Empty calibration and custom curves use their defaults: the diagonal.
    for (CurveType type : {CurveType::CalibrationStandard, CurveType::CalibrationAdvanced,
                           CurveType::CalibrationSimple, CurveType::Custom}) {
        // Calibration defaults begin at input 5 with output 5, so inputs 1..4 hold 5; the custom
        // default begins at 1 and follows x everywhere.
        const Modifier m = CurveModifier(type);
        for (int x : {1, 5, 40, 64, 100, 127})
            EXPECT_NEAR(EvaluateCurve(m, x), x < 5 && type != CurveType::Custom ? 5 : x, 1e-9)
                << int(type) << " at " << x;
    }
    // A Profile without points is the identity.
    const Modifier profile = CurveModifier(CurveType::Profile);
    for (int x = 1; x <= 127; ++x)
        EXPECT_NEAR(EvaluateCurve(profile, x), x, 1e-9);

    // A custom curve: points stored in any order, output kept within 1..127.
    Modifier custom = CurveModifier(CurveType::Custom);
    custom.calibrationInterpolation = CurveInterpolation::Linear;
    // The points are read in input order (0,0), (64,127), (127,0), and the output 0 at 127 is
    // raised to the floor of 1.
    custom.curvePoints = Points({{127, 0}, {0, 0}, {64, 127}});
    EXPECT_DOUBLE_EQ(EvaluateCurve(custom, 64), 127);
    EXPECT_DOUBLE_EQ(EvaluateCurve(custom, 127), 1);
    // The formula fields do not apply to point curves.
    custom.curveFlip = true;
    // Flip and the output minimum are ignored here, so 64 still gives the point's 127.
    custom.minOutputVelocity = 50;
    EXPECT_DOUBLE_EQ(EvaluateCurve(custom, 64), 127);
}

TEST(EvaluateCurve, NeverReturnsNaNOrInfinity)
{
    // A NaN width, an infinite shape, a 1e308 strength and exponent, and a NaN input must all give
    // finite values; the NaN input comes back as 0.
    Modifier m = CurveModifier(CurveType::Bell);
    m.curveWidth = std::nan("");
    m.curveShape = std::numeric_limits<double>::infinity();
    for (int x = 0; x <= 127; ++x)
        EXPECT_TRUE(std::isfinite(EvaluateCurve(m, x))) << x;

    Modifier huge = CurveModifier(CurveType::Power, 1e308);
    huge.strength = 1e308;
    for (int x = 0; x <= 127; ++x)
        EXPECT_TRUE(std::isfinite(EvaluateCurve(huge, x))) << x;

    const Modifier identity;
    EXPECT_EQ(EvaluateCurve(identity, std::nan("")), 0);

    // Three points sharing one input under Pchip.
    Modifier stacked = CurveModifier(CurveType::Custom);
    stacked.calibrationInterpolation = CurveInterpolation::Pchip;
    stacked.curvePoints = Points({{64, 10}, {64, 50}, {64, 100}});
    for (int x = 1; x <= 127; ++x)
        EXPECT_TRUE(std::isfinite(EvaluateCurve(stacked, x))) << x;
}

TEST(EvaluateCurve, UnknownCurveTypeLeavesTheValue)
{
    // An unknown type passes the value through unchanged.
    Modifier m = CurveModifier(static_cast<CurveType>(42));
    EXPECT_EQ(EvaluateCurve(m, 77), 77);
}

TEST(EvaluateCurvePoints, StepAndLinear)
{
    // Values are on a 0..1 scale, a point's 0..127 value divided by 127. Step keeps a point's
    // output from its input up to the next point, so 63.9 still gives 10 and 64 gives 100; linear
    // at 32, halfway to 64, gives (10 + 100) / 2 = 55.
    const std::vector<CurvePoint> points = Points({{0, 10}, {64, 100}});
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, CurveInterpolation::Step, 63.9 / 127), 10.0 / 127);
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, CurveInterpolation::Step, 64.0 / 127), 100.0 / 127);
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, CurveInterpolation::Linear, 32.0 / 127), 55.0 / 127);
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, CurveInterpolation::Linear, 1.0), 100.0 / 127);
}

TEST(EvaluateCurvePoints, NoPointsOrOnePoint)
{
    // With no points the input passes through, at most 1; a single point gives its output
    // everywhere.
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints({}, CurveInterpolation::Pchip, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(EvaluateCurvePoints({}, CurveInterpolation::Pchip, 3.0), 1.0);
    for (double x : {0.0, 0.3, 1.0})
        EXPECT_DOUBLE_EQ(EvaluateCurvePoints(Points({{50, 90}}), CurveInterpolation::Linear, x), 90.0 / 127);
}

TEST(EvaluateCurvePoints, BeforeTheFirstAndAfterTheLastPoint)
{
    const std::vector<CurvePoint> points = Points({{20, 30}, {60, 70}, {100, 110}});
    // Outside the first and last inputs every interpolation holds the nearest end output: 10 gives
    // 30 and 120 gives 110.
    for (auto interpolation : {CurveInterpolation::Linear, CurveInterpolation::Pchip, CurveInterpolation::Step,
                               CurveInterpolation::ModifiedAkima}) {
        EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, interpolation, 10.0 / 127), 30.0 / 127);
        EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, interpolation, 120.0 / 127), 110.0 / 127);
    }
}

TEST(EvaluateCurvePoints, SmoothInterpolationsFollowTheDiagonal)
{
    // Collinear points give straight-line tangents, so both smooth methods reproduce the diagonal
    // from 5 to 127 to within 1e-12.
    const std::vector<CurvePoint> diagonal = Points({{5, 5}, {45, 45}, {75, 75}, {90, 90}, {127, 127}});
    for (auto interpolation : {CurveInterpolation::Pchip, CurveInterpolation::ModifiedAkima})
        for (int x = 5; x <= 127; ++x)
            EXPECT_NEAR(EvaluateCurvePoints(diagonal, interpolation, x / 127.0), x / 127.0, 1e-12) << x;
}

TEST(EvaluateCurvePoints, ModifiedAkimaStaysWithinItsSegment)
{
    const std::vector<CurvePoint> points = Points({{0, 0}, {30, 120}, {60, 10}, {90, 127}, {127, 0}});
    // For each x the loop finds the segment ending at the first point whose input is not below x;
    // the value must stay between that segment's two outputs, so the zigzag data must not make it
    // overshoot.
    for (int x = 0; x <= 127; ++x) {
        const double X = x;
        size_t i = 1;
        while (i < points.size() - 1 && points[i].in < X)
            ++i;
        const double lo = std::min(points[i - 1].out, points[i].out) / 127.0;
        const double hi = std::max(points[i - 1].out, points[i].out) / 127.0;
        const double y = EvaluateCurvePoints(points, CurveInterpolation::ModifiedAkima, x / 127.0);
        EXPECT_GE(y, lo - 1e-12) << x;
        EXPECT_LE(y, hi + 1e-12) << x;
    }
}

TEST(EvaluateCurvePoints, PchipIsMonotoneOnMonotoneData)
{
    // The outputs never decrease from point to point, so the Pchip curve must never decrease and
    // must stay within 0..1.
    const std::vector<CurvePoint> points = Points({{0, 0}, {10, 80}, {20, 90}, {100, 95}, {127, 127}});
    double previous = -1;
    for (int x = 0; x <= 127; ++x) {
        const double y = EvaluateCurvePoints(points, CurveInterpolation::Pchip, x / 127.0);
        EXPECT_GE(y, previous - 1e-12) << x;
        EXPECT_GE(y, 0);
        EXPECT_LE(y, 1);
        previous = y;
    }
}

TEST(EvaluateCurvePoints, UnknownInterpolationIsLinear)
{
    const std::vector<CurvePoint> points = Points({{0, 0}, {50, 100}, {127, 127}});
    // 9 names no known interpolation, and every seventh input must then give the linear result.
    const auto unknown = static_cast<CurveInterpolation>(9);
    for (int x = 0; x <= 127; x += 7)
        EXPECT_DOUBLE_EQ(EvaluateCurvePoints(points, unknown, x / 127.0),
                         EvaluateCurvePoints(points, CurveInterpolation::Linear, x / 127.0));
}

TEST(CurvePoints, Defaults)
{
    // Custom defaults to five diagonal points from 1 to 127; Power and Profile have no default
    // points.
    EXPECT_EQ(DefaultCurvePoints(CurveType::Custom), Points({{1, 1}, {33, 33}, {64, 64}, {96, 96}, {127, 127}}));
    EXPECT_EQ(DefaultCurvePoints(CurveType::CalibrationSimple), Points({{5, 5}, {60, 60}, {127, 127}}));
    EXPECT_EQ(DefaultCurvePoints(CurveType::CalibrationStandard).size(), 5u);
    EXPECT_EQ(DefaultCurvePoints(CurveType::CalibrationAdvanced).size(), 8u);
    EXPECT_TRUE(DefaultCurvePoints(CurveType::Power).empty());
    EXPECT_TRUE(DefaultCurvePoints(CurveType::Profile).empty());
    // Calibration defaults sit on the calibration levels of their slots.
    for (CurveType type : {CurveType::CalibrationStandard, CurveType::CalibrationAdvanced,
                           CurveType::CalibrationSimple}) {
        const std::vector<CurvePoint> points = DefaultCurvePoints(type);
        // Each calibration default point's input equals DefaultCalibrationLevels at the slot
        // CurvePresetSlot gives for its index.
        for (size_t slot = 0; slot < points.size(); ++slot)
            EXPECT_EQ(points[slot].in, DefaultCalibrationLevels[CurvePresetSlot(type, static_cast<int>(slot))]);
    }
}

TEST(CurvePoints, PresetSlots)
{
    // Point indexes map to shared preset slots: the standard's index 3 is slot 5, the simple's
    // index 2 is slot 7, the advanced's index 6 stays 6, and the standard's index 9 comes back as
    // 9.
    EXPECT_EQ(CurvePresetSlot(CurveType::CalibrationStandard, 3), 5);
    EXPECT_EQ(CurvePresetSlot(CurveType::CalibrationSimple, 2), 7);
    EXPECT_EQ(CurvePresetSlot(CurveType::CalibrationAdvanced, 6), 6);
    EXPECT_EQ(CurvePresetSlot(CurveType::CalibrationStandard, 9), 9);
}

TEST(CurvePoints, ResampleCustomDefaultToSixteen)
{
    Modifier m = CurveModifier(CurveType::Custom);
    ResampleCurvePoints(m, 16);
    // Sixteen inputs spread evenly over 1..127, 8.4 apart and rounded to the nearest: 9.4 gives 9
    // and 17.8 gives 18; on the diagonal each output equals its input.
    const int expected[] = {1, 9, 18, 26, 35, 43, 51, 60, 68, 77, 85, 93, 102, 110, 119, 127};
    ASSERT_EQ(m.curvePoints.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(m.curvePoints[i].in, expected[i]);
        EXPECT_EQ(m.curvePoints[i].out, expected[i]);
    }
}

TEST(CurvePoints, ResampleKeepsTheCountLimitsAndSameCount)
{
    Modifier m = CurveModifier(CurveType::Custom);
    // Resampling clamps the count to 2..16 and keeps the end outputs of a falling line.
    m.curvePoints = Points({{1, 127}, {127, 1}});
    ResampleCurvePoints(m, 2);
    EXPECT_EQ(m.curvePoints, Points({{1, 127}, {127, 1}}));
    ResampleCurvePoints(m, 1); // read as 2: unchanged
    EXPECT_EQ(m.curvePoints.size(), 2u);
    ResampleCurvePoints(m, 40); // read as 16
    EXPECT_EQ(m.curvePoints.size(), 16u);
    EXPECT_EQ(m.curvePoints.front().out, 127);
    EXPECT_EQ(m.curvePoints.back().out, 1);
}

TEST(CurvePoints, Normalize)
{
    Modifier simple = CurveModifier(CurveType::CalibrationSimple);
    // A simple calibration holding the standard's five points is reset to its own three defaults.
    simple.curvePoints = DefaultCurvePoints(CurveType::CalibrationStandard);
    NormalizeCurvePoints(simple);
    EXPECT_EQ(simple.curvePoints, Points({{5, 5}, {60, 60}, {127, 127}}));

    Modifier custom = CurveModifier(CurveType::Custom);
    // A custom curve with a single point falls back to its default.
    custom.curvePoints = Points({{10, 20}});
    NormalizeCurvePoints(custom);
    EXPECT_EQ(custom.curvePoints, DefaultCurvePoints(CurveType::Custom));

    custom.curvePoints.clear();
    for (int i = 0; i < 20; ++i)
        custom.curvePoints.push_back({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(i * 6)});
    // Twenty points are cut to sixteen.
    NormalizeCurvePoints(custom);
    EXPECT_EQ(custom.curvePoints.size(), 16u);

    Modifier standard = CurveModifier(CurveType::CalibrationStandard);
    standard.curvePoints = Points({{5, 9}, {45, 40}, {75, 70}, {90, 99}, {127, 120}});
    const auto kept = standard.curvePoints;
    // A standard calibration with five points of its own keeps them, outputs included.
    NormalizeCurvePoints(standard);
    EXPECT_EQ(standard.curvePoints, kept);

    Modifier power = CurveModifier(CurveType::Power);
    power.curvePoints = Points({{1, 2}});
    // A formula type's points are left as they are.
    NormalizeCurvePoints(power);
    EXPECT_EQ(power.curvePoints.size(), 1u);

    // ResetCurvePoints replaces the points with the given type's defaults, whatever the modifier's
    // own type.
    ResetCurvePoints(power, CurveType::CalibrationAdvanced);
    EXPECT_EQ(power.curvePoints, DefaultCurvePoints(CurveType::CalibrationAdvanced));
}

TEST(EvaluateCurvePoints, SmoothInterpolationValuesWorkedByHand)
{
    // Points (0,0), (50,100), (127,127) at X = 25, the middle of the first segment.
    const std::vector<CurvePoint> points = Points({{0, 0}, {50, 100}, {127, 127}});
    struct Case {
        CurveInterpolation interpolation;
        double expected; // on the 0..127 scale
    };
    // Pchip worked: the segment slopes are 2 and 27/77 ≈ 0.351. The end tangent is (177 × 2 − 50 ×
    // 0.351) / 127 ≈ 2.649, and the inner tangent is the weighted harmonic mean 381 / (204 / 2 +
    // 177 / 0.351) ≈ 0.628. The cubic at the middle gives 50 + 50 × (2.649 − 0.628) / 8 ≈ 62.634.
    // Linear gives 50, and step still holds the first point's 0.
    for (const Case& c : {Case{CurveInterpolation::Pchip, 62.634}, Case{CurveInterpolation::ModifiedAkima, 60.2448},
                          Case{CurveInterpolation::Linear, 50.0}, Case{CurveInterpolation::Step, 0.0}})
        EXPECT_NEAR(EvaluateCurvePoints(points, c.interpolation, 25.0 / 127) * 127, c.expected, 1e-3)
            << int(c.interpolation);
}

// Points a user placed on one input are merged (the later one counts) before
// the tangents are computed, so no spacing is ever zero.
TEST(EvaluateCurvePoints, PointsSharingAnInputAreMerged)
{
    // Each list with duplicates must stay finite and match its merged list exactly at all 128
    // inputs for every interpolation.
    const CurveInterpolation kinds[] = {CurveInterpolation::Linear, CurveInterpolation::Pchip,
                                        CurveInterpolation::Step, CurveInterpolation::ModifiedAkima};
    struct Case {
        std::vector<CurvePoint> withDuplicates;
        std::vector<CurvePoint> merged;
    };
    // Where inputs repeat, the last point listed wins, and unsorted points are sorted: (127,5)
    // gives way to (127,127) and (30,30) to (30,60).
    const Case cases[] = {
        // Three points on one input: the Pchip end formula divided by h0 + h1 = 0.
        {Points({{64, 10}, {64, 90}, {64, 40}, {127, 127}}), Points({{64, 40}, {127, 127}})},
        {Points({{1, 1}, {64, 10}, {64, 90}, {64, 40}}), Points({{1, 1}, {64, 40}})},
        {Points({{1, 1}, {1, 30}, {64, 64}, {100, 100}, {100, 70}, {127, 127}}),
         Points({{1, 30}, {64, 64}, {100, 70}, {127, 127}})},
        {Points({{127, 5}, {30, 30}, {127, 127}, {30, 60}, {1, 1}}), Points({{1, 1}, {30, 60}, {127, 127}})},
        {Points({{50, 50}, {50, 50}, {50, 50}}), Points({{50, 50}})},
    };
    for (const Case& c : cases)
        for (CurveInterpolation kind : kinds)
            for (int i = 0; i <= 127; ++i) {
                const double x = i / 127.0;
                const double got = EvaluateCurvePoints(c.withDuplicates, kind, x);
                ASSERT_TRUE(std::isfinite(got));
                EXPECT_DOUBLE_EQ(got, EvaluateCurvePoints(c.merged, kind, x))
                    << "interpolation " << int(kind) << " at " << i;
            }

    // The modifier's own evaluation and resampling see the same merged curve.
    Modifier m = CurveModifier(CurveType::Custom);
    m.calibrationInterpolation = CurveInterpolation::Pchip;
    // The three outputs on input 64 merge to the last, 64, so the curve passes through (64,64),
    // and resampling to three points at 1, 64 and 127 gives the diagonal.
    m.curvePoints = Points({{1, 1}, {64, 20}, {64, 100}, {64, 64}, {127, 127}});
    for (int v = 1; v <= 127; ++v)
        ASSERT_TRUE(std::isfinite(EvaluateCurve(m, v)));
    EXPECT_NEAR(EvaluateCurve(m, 64), 64.0, 1e-9);
    ResampleCurvePoints(m, 3);
    EXPECT_EQ(m.curvePoints, Points({{1, 1}, {64, 64}, {127, 127}}));
}

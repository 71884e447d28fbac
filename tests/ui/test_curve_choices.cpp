/*
 * Checks the rules behind the curve type picker. These cover which curve types each modifier type
 * may hold and what a disallowed stored type becomes, how interpolation knob positions map to
 * stored values, and what a curve type change does to points, interpolation and profile id. They
 * also cover profile selection, which copies points, and the clamping of formula fields. Most
 * tests are case tables run over modifiers from Curve, with the two profiles from TwoProfiles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/curves.h"
#include "ui/rules/curve_choices.h"

namespace {

// Only the type and curve type are set. All other fields keep Modifier's defaults, so profileId
// starts at 0.
Modifier Curve(ModifierType type, CurveType curveType)
{
    Modifier m;
    m.type = type;
    m.curveType = curveType;
    return m;
}

// Ids 11 and 22 let the tests tell a first-profile fallback (11) from a known-id lookup (22).
std::vector<VelocityProfile> TwoProfiles()
{
    std::vector<VelocityProfile> profiles(2);
    profiles[0] = {11, "Soft", "Piano", {{1, 20}, {127, 127}}};
    profiles[1] = {22, "Hard", "Piano", {{1, 1}, {64, 30}, {127, 120}}};
    return profiles;
}

// The expected lists below are written as the enum's numeric values, so both sides are compared as
// ints.
std::vector<int> AsInts(const std::vector<CurveType>& types)
{
    std::vector<int> ints;
    for (CurveType t : types)
        ints.push_back(static_cast<int>(t));
    return ints;
}

} // namespace

TEST(CurveChoices, AllowedTypesPerModifierTypeInDisplayOrder)
{
    // Velocity curves allow eleven types in this display order. Aftertouch drops 5, 3 and 4.
    // Controller curves also drop 10 and 6, and Transpose allows none.
    EXPECT_EQ(AsInts(AllowedCurveTypes(ModifierType::VelocityCurve)),
              (std::vector<int>{7, 8, 9, 0, 1, 2, 5, 3, 4, 10, 6}));
    EXPECT_EQ(AsInts(AllowedCurveTypes(ModifierType::Aftertouch)), (std::vector<int>{7, 8, 9, 0, 1, 2, 10, 6}));
    EXPECT_EQ(AsInts(AllowedCurveTypes(ModifierType::CcCurve)), (std::vector<int>{7, 8, 9, 0, 1, 2}));
    EXPECT_TRUE(AllowedCurveTypes(ModifierType::Transpose).empty());

    struct Case {
        ModifierType type;
        int stored;
        int shown;
    };
    // Each case gives a stored type and the type expected after enforcement. Enforcement returns
    // true exactly when it changed the type. For example, controller 6 becomes 0 and returns true,
    // while 9 stays 9 and returns false. The out-of-range value 200 also becomes 0.
    const Case cases[] = {
        {ModifierType::CcCurve, 6, 0},     {ModifierType::CcCurve, 10, 0},     {ModifierType::CcCurve, 9, 9},
        {ModifierType::Aftertouch, 3, 0},  {ModifierType::Aftertouch, 5, 0},   {ModifierType::Aftertouch, 10, 10},
        {ModifierType::VelocityCurve, 4, 4}, {ModifierType::VelocityCurve, 200, 0},
    };
    for (const Case& c : cases) {
        Modifier m = Curve(c.type, static_cast<CurveType>(c.stored));
        EXPECT_EQ(EnforceAllowedCurveType(m), c.stored != c.shown);
        EXPECT_EQ(static_cast<int>(m.curveType), c.shown) << int(c.type) << " stored " << c.stored;
    }
}

TEST(CurveChoices, InterpolationKnobPositionsMapToStoredValues)
{
    // Knob positions 0 to 3 hold stored values 0, 3, 1 and 2. The second check maps each value
    // back to its position. The loop assumes kInterpolationKnobPositions is at most four, the size
    // of this table.
    const int stored[] = {0, 3, 1, 2};
    for (int position = 0; position < kInterpolationKnobPositions; ++position) {
        EXPECT_EQ(static_cast<int>(InterpolationAtKnobPosition(position)), stored[position]);
        EXPECT_EQ(InterpolationKnobPosition(static_cast<CurveInterpolation>(stored[position])), position);
    }
    // An unknown stored value shows at position 1, the modified Akima label.
    EXPECT_EQ(InterpolationKnobPosition(static_cast<CurveInterpolation>(9)), 1) << "unknown shows as Akima";
    EXPECT_STREQ(InterpolationKnobLabelKeys[1], "modifier.interpolation.modified_akima");
}

TEST(CurveChoices, CurveTypeChangesResetOrKeepPoints)
{
    const std::vector<VelocityProfile> profiles = TwoProfiles();
    // Two points that match no default list, so a kept list can be told apart from a reset one.
    const std::vector<CurvePoint> odd{{3, 9}, {50, 60}};

    struct Case {
        const char* what;
        CurveType from;
        CurveType to;
        CurveInterpolation interpolationBefore;
        std::vector<CurvePoint> pointsAfter;
        CurveInterpolation interpolationAfter;
        uint64_t profileAfter;
    };
    const auto L = CurveInterpolation::Linear;
    const auto A = CurveInterpolation::ModifiedAkima;
    // Into calibration: from a formula, points are kept and Akima is set; from Custom or Profile,
    // the calibration default is used. Between calibration types, nothing changes. Into Custom,
    // points are reset, and Akima is set only when coming from a formula. Into Profile, the
    // profile's points are loaded, with id 0 taking the first profile. Other changes touch only
    // the type.
    const Case cases[] = {
        {"formula to calibration sets Akima, keeps points", CurveType::Power, CurveType::CalibrationSimple, L, odd, A,
         0},
        {"custom to calibration resets", CurveType::Custom, CurveType::CalibrationStandard, L,
         DefaultCurvePoints(CurveType::CalibrationStandard), L, 0},
        {"calibration to calibration keeps", CurveType::CalibrationSimple, CurveType::CalibrationAdvanced, L, odd, L,
         0},
        {"formula to custom resets and sets Akima", CurveType::Bell, CurveType::Custom, L,
         DefaultCurvePoints(CurveType::Custom), A, 0},
        {"calibration to custom resets, keeps interpolation", CurveType::CalibrationSimple, CurveType::Custom, L,
         DefaultCurvePoints(CurveType::Custom), L, 0},
        {"profile to sigmoid keeps the points", CurveType::Profile, CurveType::Sigmoid, L, odd, L, 0},
        {"profile to calibration resets", CurveType::Profile, CurveType::CalibrationAdvanced, L,
         DefaultCurvePoints(CurveType::CalibrationAdvanced), L, 0},
        {"to profile with id 0 picks the first", CurveType::Power, CurveType::Profile, L, profiles[0].points, A, 11},
        {"custom to profile keeps interpolation", CurveType::Custom, CurveType::Profile, L, profiles[0].points, L, 11},
        {"formula to formula", CurveType::Power, CurveType::Bell, L, odd, L, 0},
    };
    // Every case starts from the odd points and the given interpolation, with profileId at its
    // default 0.
    for (const Case& c : cases) {
        Modifier m = Curve(ModifierType::VelocityCurve, c.from);
        m.curvePoints = odd;
        m.calibrationInterpolation = c.interpolationBefore;
        ApplyCurveTypeChange(m, c.to, profiles);
        EXPECT_EQ(m.curveType, c.to) << c.what;
        EXPECT_EQ(m.curvePoints, c.pointsAfter) << c.what;
        EXPECT_EQ(m.calibrationInterpolation, c.interpolationAfter) << c.what;
        EXPECT_EQ(m.profileId, c.profileAfter) << c.what;
    }

    // With id 22 already set, the change loads that profile rather than the first.
    Modifier known = Curve(ModifierType::VelocityCurve, CurveType::Power);
    known.profileId = 22;
    ApplyCurveTypeChange(known, CurveType::Profile, profiles);
    EXPECT_EQ(known.curvePoints, profiles[1].points) << "a known id loads its own points";

    Modifier same = Curve(ModifierType::VelocityCurve, CurveType::Custom);
    same.curvePoints = odd;
    ApplyCurveTypeChange(same, CurveType::Custom, profiles);
    EXPECT_EQ(same.curvePoints, odd) << "choosing the current type changes nothing";
}

TEST(CurveChoices, ChoosingAProfileCopiesItsPoints)
{
    std::vector<VelocityProfile> profiles = TwoProfiles();
    const std::vector<VelocityProfile> pristine = profiles;
    Modifier m = Curve(ModifierType::VelocityCurve, CurveType::Profile);
    // ChooseProfile takes a row in the list, not an id: row 1 is profile 22.
    ASSERT_TRUE(ChooseProfile(m, profiles, 1));
    EXPECT_EQ(m.profileId, 22u);
    // Editing the modifier's points afterwards must not reach the profile table, so the modifier
    // holds its own copy.
    m.curvePoints[1].out = 99; // an edit in the curve editor
    EXPECT_EQ(profiles[1].points, pristine[1].points) << "the built-in table stays untouched";
    EXPECT_FALSE(ChooseProfile(m, profiles, 2)) << "a row past the list is ignored";
    EXPECT_EQ(m.profileId, 22u);

    Modifier zero = Curve(ModifierType::VelocityCurve, CurveType::Profile);
    // ResolveCurrentProfile with id 0 returns the first profile and loads its points. An unknown
    // id or an empty list gives nullptr.
    EXPECT_EQ(ResolveCurrentProfile(zero, profiles), &profiles[0]);
    EXPECT_EQ(zero.curvePoints, profiles[0].points);
    Modifier unknown = Curve(ModifierType::VelocityCurve, CurveType::Profile);
    unknown.profileId = 77;
    unknown.curvePoints = {{5, 5}};
    EXPECT_EQ(ResolveCurrentProfile(unknown, profiles), nullptr);
    EXPECT_EQ(unknown.curvePoints, (std::vector<CurvePoint>{{5, 5}})) << "an unknown id leaves the modifier alone";
    Modifier empty = Curve(ModifierType::VelocityCurve, CurveType::Profile);
    EXPECT_EQ(ResolveCurrentProfile(empty, {}), nullptr);
}

TEST(CurveChoices, FormulaFieldsAreClampedAndOrdered)
{
    struct Case {
        CurveType type;
        double stored;
        double written;
    };
    // Each type has its own bound: Power keeps -10..10, CompressExpand tops out at 3, Logarithmic
    // at 100 and Bell at -100. Crossfade's -2.5 is inside its range, and a NaN strength becomes 0.
    const Case cases[] = {
        {CurveType::Power, 50, 10},           {CurveType::Power, -11, -10},       {CurveType::CompressExpand, 4, 3},
        {CurveType::Crossfade, -2.5, -2.5},   {CurveType::Logarithmic, 150, 100}, {CurveType::Bell, -1000, -100},
        {CurveType::Sigmoid, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        Modifier m = Curve(ModifierType::VelocityCurve, c.type);
        m.curveStrength = c.stored;
        ClampFormulaCurveFields(m);
        EXPECT_EQ(m.curveStrength, c.written) << int(c.type) << " " << c.stored;
    }
    // Reversed input bounds are swapped into order, and output bounds are clamped into 1..127, so
    // 0 reads 1 and 200 reads 127.
    Modifier m = Curve(ModifierType::VelocityCurve, CurveType::Power);
    m.minInputVelocity = 100;
    m.maxInputVelocity = 20;
    m.minOutputVelocity = 0;
    m.maxOutputVelocity = 200;
    ClampFormulaCurveFields(m);
    EXPECT_EQ(m.minInputVelocity, 20);
    EXPECT_EQ(m.maxInputVelocity, 100);
    EXPECT_EQ(m.minOutputVelocity, 1);
    EXPECT_EQ(m.maxOutputVelocity, 127);
    // Knob values clamp into the velocity range: 0 gives 1 and 255 gives 127.
    EXPECT_EQ(RangeKnobValue(0), 1);
    EXPECT_EQ(RangeKnobValue(255), 127);
}

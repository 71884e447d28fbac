// The curve panel of the modifier editor in headless frames: allowed types,
// values written back, curve type changes, and the calibration level knobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/curves.h"
#include "model/profile_tables.h"
#include "model/route.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_panel.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

Modifier CurveModifier(ModifierType type, CurveType curveType)
{
    Modifier m;
    m.type = type;
    m.curveType = curveType;
    return m;
}

// The route and modifier are drawn on each frame. Tests replace the modifier between Steps.
struct PanelFixture {
    Route route;
    Modifier modifier;
    void operator()() { DrawCurveModifierPanel(route, modifier); }
};

class CurvePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the shared drag and lock globals and swaps in two small profiles (ids 11 and 22).
        // The real table is restored in TearDown.
        CurvePointDragState() = {};
        CurveOutputAxisLocked() = true;
        savedProfiles = VelocityProfiles;
        VelocityProfiles = {{11, "Soft", "Piano", {{1, 20}, {127, 127}}}, {22, "Hard", "Piano", {{1, 1}, {127, 110}}}};
    }
    void TearDown() override
    {
        VelocityProfiles = savedProfiles;
        CurvePointDragState() = {};
    }
    std::vector<VelocityProfile> savedProfiles;
};

// Large enough for every knob of the panel to be laid out.
const ImVec2 kWindow(1100, 760);

} // namespace

TEST_F(CurvePanelTest, DisallowedTypesBecomePowerAndValuesAreWrittenBackClamped)
{
    UiHarness ui;
    PanelFixture panel;
    // A controller curve stored as Profile becomes Power after one drawn frame.
    panel.modifier = CurveModifier(ModifierType::CcCurve, CurveType::Profile);
    ui.draw = InTestWindow([&] { panel(); }, kWindow);
    ui.Step();
    EXPECT_EQ(panel.modifier.curveType, CurveType::Power) << "a controller curve has no profiles";

    panel.modifier = CurveModifier(ModifierType::Aftertouch, CurveType::CalibrationSimple);
    ui.Step();
    EXPECT_EQ(panel.modifier.curveType, CurveType::Power) << "aftertouch has no calibration";

    // Strength 50 is clamped to 10 and the reversed inputs are swapped. Max output 0 is clamped to
    // 1, leaving the output range 1..1.
    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::Power);
    panel.modifier.curveStrength = 50;
    panel.modifier.minInputVelocity = 100;
    panel.modifier.maxInputVelocity = 20;
    panel.modifier.maxOutputVelocity = 0;
    ui.Step();
    EXPECT_EQ(panel.modifier.curveStrength, 10.0);
    EXPECT_EQ(panel.modifier.minInputVelocity, 20);
    EXPECT_EQ(panel.modifier.maxInputVelocity, 100);
    EXPECT_EQ(panel.modifier.minOutputVelocity, 1) << "output 1..0 reads 1..1";
    EXPECT_EQ(panel.modifier.maxOutputVelocity, 1);
    EXPECT_NE(FindProbeItem("modifier.invert_curve##invert_curve"), nullptr) << "Power has an invert knob";
    EXPECT_NE(FindProbeItem("modifier.min_input_velocity##min_input"), nullptr);

    // A new velocity curve: CompressExpand with a flip knob, no invert knob.
    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::CompressExpand);
    // A copy of a freshly built modifier, compared after drawing to prove the panel wrote nothing.
    const Modifier fresh = panel.modifier;
    ui.Step();
    EXPECT_EQ(FindProbeItem("modifier.invert_curve##invert_curve"), nullptr);
    EXPECT_NE(FindProbeItem("modifier.flip_curve_input##flip_curve"), nullptr);
    EXPECT_EQ(panel.modifier, fresh) << "drawing a default curve changes nothing";

    // A controller curve shows the controller-value max output knob instead of the velocity one.
    panel.modifier = CurveModifier(ModifierType::CcCurve, CurveType::Sigmoid);
    ui.Step();
    EXPECT_NE(FindProbeItem("modifier.max_output_cc_value##max_output"), nullptr);
}

TEST_F(CurvePanelTest, PointCurvesAreRepairedAndProfilesPicked)
{
    UiHarness ui;
    PanelFixture panel;
    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::Custom);
    panel.modifier.curvePoints = {{40, 40}};
    ui.draw = InTestWindow([&] { panel(); }, kWindow);
    ui.Step();
    EXPECT_EQ(panel.modifier.curvePoints, DefaultCurvePoints(CurveType::Custom));
    EXPECT_NE(FindProbeItem("modifier.curve_points##curve_points"), nullptr);

    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::Profile);
    ui.Step();
    // Profile id 0 resolves to the first profile, id 11, and copies its points.
    EXPECT_EQ(panel.modifier.profileId, 11u) << "profile id 0 picks the first profile";
    EXPECT_EQ(panel.modifier.curvePoints, VelocityProfiles[0].points);

    panel.modifier.profileId = 999;
    panel.modifier.curvePoints = {{3, 3}};
    ui.Step();
    EXPECT_EQ(panel.modifier.curvePoints, (std::vector<CurvePoint>{{3, 3}})) << "an unknown id is left alone";
}

TEST_F(CurvePanelTest, ChoosingACurveTypeAppliesItInTheSameFrame)
{
    UiHarness ui;
    PanelFixture panel;
    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::Power);
    panel.modifier.calibrationInterpolation = CurveInterpolation::Linear;
    ui.draw = InTestWindow([&] { panel(); }, kWindow);
    ui.Step();
    // Opens the curve type popup so its rows can be clicked.
    const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
    ASSERT_NE(face, nullptr);
    ui.Click(Centre(face->min, face->max));
    ui.Step();
    // Display order: CompressExpand, Crossfade, Bell, Power, Logarithmic, Sigmoid, CalibrationSimple, ...
    ASSERT_TRUE(ui.ClickItem("##filtered_item_6"));
    // Checked before another Step: the change is applied in the click's own frame. Akima is set
    // because the previous type was a formula.
    EXPECT_EQ(panel.modifier.curveType, CurveType::CalibrationSimple);
    EXPECT_EQ(panel.modifier.calibrationInterpolation, CurveInterpolation::ModifiedAkima);
    ui.Step();
    EXPECT_EQ(panel.modifier.curvePoints, DefaultCurvePoints(CurveType::CalibrationSimple))
        << "the point count is put right when the panel is drawn next";
}

TEST_F(CurvePanelTest, CalibrationLevelKnobsDragOutputAndShiftDragInput)
{
    UiHarness ui;
    PanelFixture panel;
    panel.modifier = CurveModifier(ModifierType::VelocityCurve, CurveType::CalibrationSimple);
    ui.draw = InTestWindow([&] { panel(); }, kWindow);
    ui.Step();
    // CalibrationSimple has three points, and the knob tagged level1 edits the middle one.
    ASSERT_EQ(panel.modifier.curvePoints.size(), 3u);
    std::string id;
    // The knob's full id starts with its label text, so it is found by substring rather than by
    // exact id.
    for (const ProbeItem& item : Probe().items)
        if (item.id.find("##level1") != std::string::npos && item.id.find("/face") != std::string::npos)
            id = item.id;
    ASSERT_FALSE(id.empty());
    ImVec2 centre;
    ASSERT_TRUE(ui.ItemCentre(id, centre));

    // A plain drag up 40 pixels changes only the output.
    ui.Drag(centre, ImVec2(centre.x, centre.y - 40));
    ui.Step();
    EXPECT_GT(panel.modifier.curvePoints[1].out, 60) << "dragging up raises the output";
    EXPECT_EQ(panel.modifier.curvePoints[1].in, 60);

    const uint8_t output = panel.modifier.curvePoints[1].out;
    ui.Step(40); // no double-click with the next press
    // Holding Shift for the drag moves the input instead and leaves the output as it was.
    ui.HoldMods({.shift = true});
    ui.Drag(centre, ImVec2(centre.x, centre.y + 40));
    ui.HoldMods({});
    ui.Step();
    EXPECT_LT(panel.modifier.curvePoints[1].in, 60) << "Shift-dragging down lowers the input";
    EXPECT_EQ(panel.modifier.curvePoints[1].out, output);

    // Shift-click without moving restores the level's defaults.
    ui.Step(40);
    // A Shift-click with no movement puts the middle level back to 60 in and 60 out.
    ui.HoldMods({.shift = true});
    ui.Click(centre);
    ui.HoldMods({});
    ui.Step();
    EXPECT_EQ(panel.modifier.curvePoints[1].in, 60);
    EXPECT_EQ(panel.modifier.curvePoints[1].out, 60);
}

// The curve type, profile and interpolation pickers in headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_items.h"
#include "ui/editors/curve_pickers.h"
#include "ui/knob_grid.h"
#include "ui/rules/curve_choices.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Clicks the centre of the popup button's face and steps one frame so the popup's rows are
// reported; the ASSERT_NE leaves only this helper, not the calling test.
void OpenPopup(UiHarness& ui)
{
    const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
    ASSERT_NE(face, nullptr);
    ui.Click(Centre(face->min, face->max));
    ui.Step();
}

} // namespace

TEST(CurvePickers, CurveTypeKnobOffersTheAllowedTypesAndOnlyWritesTheSelection)
{
    UiHarness ui;
    Modifier modifier;
    modifier.type = ModifierType::CcCurve;
    modifier.curveType = CurveType::Bell;
    // A copy taken before drawing, so the test can show later that picking a row leaves the
    // modifier itself untouched.
    const Modifier before = modifier;
    // The rows depend on the modifier type: a CC curve gets the six checked below, while a
    // velocity curve gets 11.
    const std::vector<FilteredPopupItem> items = BuildCurveTypeItems(modifier.type);
    // The picker writes only to this byte, which starts as the stored curve type.
    uint8_t selection = static_cast<uint8_t>(modifier.curveType);
    ui.draw = InTestWindow([&] {
        DrawCurveTypeKnob({&modifier, items, &selection, "modifier.bell"}, 100);
    });
    ui.Step();
    // Before any click, the button shows the label passed in for the current choice.
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, "modifier.bell");
    ui.HoverItem("##filtered_popup_button");
    ui.Step();
    // The tooltip is the general tooltip, a blank line, and then the current type's name with its
    // help text.
    EXPECT_EQ(ui.TooltipOf("##filtered_popup_button"),
              "modifier.curve_type_tooltip\n\nmodifier.bell: modifier.curve_help.bell");
    OpenPopup(ui);
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"modifier.compress_expand", "modifier.crossfade", "modifier.bell",
                                                     "modifier.power", "modifier.logarithmic", "modifier.sigmoid"}));
    // Row 3, counting from 0, is "modifier.power" in the list above, so the selection becomes
    // Power.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_3"));
    EXPECT_EQ(selection, static_cast<uint8_t>(CurveType::Power));
    EXPECT_EQ(modifier, before) << "the panel applies the choice, not the picker";
    // A velocity curve is offered 11 types against the six for a CC curve.
    EXPECT_EQ(BuildCurveTypeItems(ModifierType::VelocityCurve).size(), 11u);
}

TEST(CurvePickers, ProfilePickerGroupsByCategoryAndCopiesPoints)
{
    UiHarness ui;
    std::vector<VelocityProfile> profiles(3);
    profiles[0] = {11, "Soft", "Piano", {{1, 20}, {127, 127}}};
    profiles[1] = {22, "Hard", "Piano", {{1, 1}, {64, 30}, {127, 120}}};
    profiles[2] = {33, "Pads", "Drum Pads", {{1, 40}, {127, 127}}};
    // A copy used to prove that a pick copies the profile's points instead of sharing them.
    const std::vector<VelocityProfile> pristine = profiles;
    // Each item refers to a profile by its index; "Gone" refers to index 7, past the three
    // profiles, and so stands for a profile that no longer exists.
    const std::vector<FilteredPopupItem> items{Item("Soft", 0, "Piano"), Item("Hard", 1, "Piano"),
                                               Item("Pads", 2, "Drum Pads"), Item("Gone", 7, "Drum Pads")};
    Modifier modifier;
    modifier.curveType = CurveType::Profile;
    ui.draw = InTestWindow([&] {
        DrawVelocityProfilePicker("ModifierVelocityProfile", "modifier.profile_tooltip", "common.no_matches", profiles,
                                  modifier, 100, "Soft", "Piano", "Soft", "", items);
    });
    ui.Step();
    ui.HoverItem("##filtered_popup_button");
    ui.Step();
    // The tooltip starts with the category of the current profile, here "Piano", followed by the
    // tooltip text.
    EXPECT_EQ(ui.TooltipOf("##filtered_popup_button"), "Piano\nmodifier.profile_tooltip");
    OpenPopup(ui);
    // Lower-case "drum" keeps both rows whose category is "Drum Pads", even though neither name
    // contains it.
    ui.TypeText("drum");
    ui.Step();
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Pads", "Gone"})) << "the category text is searched too";
    // The number in the id is the row's place in the full item list, not in the filtered list:
    // "Pads" is shown first but is item 2.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_2"));
    EXPECT_EQ(modifier.profileId, 33u);
    EXPECT_EQ(modifier.curvePoints, profiles[2].points);
    EXPECT_EQ(modifier.curveType, CurveType::Profile);
    // Changing the modifier's copy must leave the profile's own points as they were.
    modifier.curvePoints[0].out = 99;
    EXPECT_EQ(profiles[2].points, pristine[2].points);

    // A row whose profile vanished is ignored; the popup still closes.
    ui.Step();
    OpenPopup(ui);
    ui.TypeText("Gone");
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_3"));
    // Item 3 points at index 7, which has no profile, so the earlier choice of 33 stays.
    EXPECT_EQ(modifier.profileId, 33u);
    ui.Step();
    // The row is no longer reported, which shows the popup closed after the click.
    EXPECT_EQ(FindProbeItem("##filtered_item_3"), nullptr);
}

TEST(CurvePickers, InterpolationKnobShowsAndWritesStoredValues)
{
    UiHarness ui;
    CurveInterpolation stored = CurveInterpolation::Linear;
    bool changed = false;
    ui.draw = InTestWindow([&] {
        const int counts[] = {2};
        const KnobGrid grid = ComputeKnobGrid(1, 2, nullptr, 0, counts, 1);
        // The knob is drawn first, so it is drawn on every frame; the "|| changed" only keeps a
        // change seen in an earlier frame.
        changed = DrawInterpolationKnob(grid, 0, 1, 2, &stored) || changed;
        EndKnobGrid(grid);
    });
    ui.Step();
    const std::string id = "modifier.interpolation##interpolation";
    ASSERT_NE(FindProbeItem(id), nullptr);
    // Shift+click sets ModifiedAkima.
    ui.HoldMods({.shift = true});
    ASSERT_TRUE(ui.ClickItem(id + "/face"));
    // The modifiers are released before the next frame, so later frames are not drawn with Shift
    // held.
    ui.HoldMods({});
    ui.Step();
    EXPECT_TRUE(changed);
    EXPECT_EQ(stored, CurveInterpolation::ModifiedAkima);

    // An unknown value shows as ModifiedAkima and stays until the knob turns.
    stored = static_cast<CurveInterpolation>(9);
    // The flag is reset so that the next two frames show whether drawing alone writes anything.
    changed = false;
    ui.Step(2);
    EXPECT_FALSE(changed);
    EXPECT_EQ(static_cast<int>(stored), 9);
}

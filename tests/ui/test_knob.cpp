// The knob family driven by synthetic input in headless frames.
#include <gtest/gtest.h>

#include <string>

#include "ui/knob.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Looks up the probe item reported for the knob's face as "<id>/face" and returns its centre. A
// missing face fails the test and yields (-1, -1), so later presses land off every widget instead
// of reading a null item.
ImVec2 FaceCentre(const char* id)
{
    const ProbeItem* face = FindProbeItem(std::string(id) + "/face");
    EXPECT_NE(face, nullptr) << id;
    return face ? Centre(face->min, face->max) : ImVec2(-1, -1);
}

// The pointer moves before the button goes down, so the one frame stepped here sees the press at
// `at`, where the knob decides a drag starts.
void Press(UiHarness& ui, ImVec2 at)
{
    ui.MoveMouse(at);
    ImGui::GetIO().MouseDown[0] = true;
    ui.Step();
}

// Only MousePos changes while the button stays held, so each call is one frame of a held drag.
void MoveTo(UiHarness& ui, ImVec2 at)
{
    ImGui::GetIO().MousePos = at;
    ui.Step();
}

void Release(UiHarness& ui)
{
    ImGui::GetIO().MouseDown[0] = false;
    ui.Step();
}

} // namespace

// The range 0..100 over 200 px is 0.5 per pixel. Five 20 px steps up make 100 px, so 20 + 50 = 70.
TEST(Knob, DragUpRaisesTheValueTwoHundredPixelsForTheWholeRange)
{
    UiHarness ui;
    double value = 20;
    KnobOptions o;
    o.minimum = 0;
    o.maximum = 100;
    o.format = "%.1f";
    o.defaultValue = 50;
    bool dragging = false;
    o.dragging = &dragging;
    int changes = 0;
    ui.draw = InTestWindow([&] {
        ImGui::SetCursorScreenPos(ImVec2(300, 400));
        changes += Knob("Level##level", &value, o) ? 1 : 0;
    });
    ui.Step();
    const ImVec2 c = FaceCentre("Level##level");
    Press(ui, c);
    EXPECT_TRUE(dragging);
    for (int i = 1; i <= 5; ++i)
        MoveTo(ui, ImVec2(c.x, c.y - 20.0f * i));
    EXPECT_DOUBLE_EQ(value, 70);
    EXPECT_EQ(FindProbeItem("Level##level")->tooltip, "70.0"); // the value shows while dragging
    // 350 px above the centre would add 175, so the value stops at the maximum of 100.
    MoveTo(ui, ImVec2(c.x, c.y - 350));
    EXPECT_DOUBLE_EQ(value, 100);
    Release(ui);
    EXPECT_FALSE(dragging);
    // Knob returns true for frames where it changed the value, and the drag changed it on more
    // than one frame.
    EXPECT_GE(changes, 2);

    // Shift+click resets to the default; the press frame does not drag.
    ui.Step(20); // past the double-click time
    // Shift is held through the press, so the click resets to defaultValue 50 instead of arming a
    // drag.
    ui.HoldMods({.shift = true});
    Press(ui, c);
    EXPECT_DOUBLE_EQ(value, 50);
    EXPECT_FALSE(dragging);
    Release(ui);
    ui.HoldMods({});
    EXPECT_DOUBLE_EQ(value, 50);

    // A press on the caption does not arm a drag.
    const ProbeItem* item = FindProbeItem("Level##level");
    ui.Step(20);
    // 3 px above the item's bottom is in the caption below the face. Had this armed a drag, the
    // 100 px move up would have added 50.
    Press(ui, ImVec2(c.x, item->max.y - 3));
    MoveTo(ui, ImVec2(c.x, c.y - 100));
    Release(ui);
    EXPECT_DOUBLE_EQ(value, 50);
}

// A double click on the face opens the ##knob_value entry, and two more frames let it appear
// before typing. 500 is over the maximum of 127, so Enter stores 127 and closes the entry.
TEST(Knob, DoubleClickOpensTheValueEntryWhichClampsToTheRange)
{
    UiHarness ui;
    double value = 64;
    KnobOptions o;
    o.integer = true;
    o.format = "%d";
    o.minimum = 0;
    o.maximum = 127;
    ui.draw = InTestWindow([&] { Knob("Velocity##vel", &value, o); });
    ui.Step();
    ui.DoubleClick(FaceCentre("Velocity##vel"));
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##knob_value"), nullptr);
    ui.TypeText("500");
    ui.PressNamedKey(ImGuiKey_Enter);
    ui.Step();
    EXPECT_DOUBLE_EQ(value, 127);
    EXPECT_EQ(FindProbeItem("##knob_value"), nullptr);
}

TEST(Knob, ToggleAndComboKnobsNeverOpenTheEntry)
{
    UiHarness ui;
    double toggle = 0;
    double combo = 1;
    const char* items[] = {"Up", "Down", "Chord"};
    KnobOptions t;
    t.toggle = true;
    t.minimum = 0;
    t.maximum = 1;
    KnobOptions c;
    c.integer = true;
    c.items = items;
    c.itemCount = 3;
    c.minimum = 0;
    c.maximum = 2;
    ui.draw = InTestWindow([&] {
        Knob("Hold##hold", &toggle, t);
        Knob("Mode##mode", &combo, c);
    });
    ui.Step();
    // Each single click flips the toggle between 0 and 1. The 20 idle frames keep the second click
    // from pairing with the first as a double click.
    ui.Click(FaceCentre("Hold##hold"));
    EXPECT_DOUBLE_EQ(toggle, 1);
    ui.Step(20); // past the double-click time
    ui.Click(FaceCentre("Hold##hold"));
    EXPECT_DOUBLE_EQ(toggle, 0);
    ui.Step(20);
    ui.DoubleClick(FaceCentre("Hold##hold"));
    ui.DoubleClick(FaceCentre("Mode##mode"));
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##knob_value"), nullptr);
}

// Six items give indices 0..5, so five steps over 200 px, 40 px each. 120 px up is three steps, 1
// + 3 = 4, item "e".
TEST(Knob, ComboReportsItsNewIndexOnceOnRelease)
{
    UiHarness ui;
    const char* items[] = {"a", "b", "c", "d", "e", "f"};
    int index = 1;
    int reports = 0;
    ui.draw = InTestWindow([&] {
        ImGui::SetCursorScreenPos(ImVec2(300, 400));
        if (KnobCombo("Steps##steps", &index, items, 6, KnobSize_Large, 0))
            ++reports;
    });
    ui.Step();
    const ImVec2 c = FaceCentre("Steps##steps");
    Press(ui, c);
    for (int i = 1; i <= 6; ++i)
        MoveTo(ui, ImVec2(c.x, c.y - 20.0f * i)); // 5 items over 200 px: 3 steps in 120 px
    // During the drag only the tooltip follows the knob. The bound index and the return value
    // change once, after the release.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(FindProbeItem("Steps##steps")->tooltip, "e");
    Release(ui);
    ui.Step(3);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(reports, 1);

    // An index out of range is clamped and reported.
    index = 9;
    // 9 is past the last index 5, so the next frame clamps it and returns true as a change.
    ui.Step();
    EXPECT_EQ(index, 5);
    EXPECT_EQ(reports, 2);
}

TEST(Knob, ButtonsClickOnlyOnTheirFaceAndNeverWhileDisabled)
{
    UiHarness ui;
    int clicks = 0;
    bool disabled = false;
    ui.draw = InTestWindow([&] {
        ImGui::BeginDisabled(disabled);
        if (KnobButton("A long caption for a button##button", "+", false))
            ++clicks;
        ImGui::EndDisabled();
    });
    ui.Step();
    const ProbeItem* item = FindProbeItem("A long caption for a button##button");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->label, "A long caption for a button");
    const ImVec2 face = FaceCentre("A long caption for a button##button");
    // A click 3 px inside the caption's lower left corner, outside the face, must not count.
    ui.Click(ImVec2(item->min.x + 3, item->max.y - 3)); // the caption
    EXPECT_EQ(clicks, 0);
    ui.Click(face);
    EXPECT_EQ(clicks, 1);
    disabled = true;
    ui.Step();
    ui.Click(face);
    EXPECT_EQ(clicks, 1);
}

TEST(Knob, ToggleKnobFlipsAndShiftSetsItsShiftValue)
{
    UiHarness ui;
    bool on = false;
    ui.draw = InTestWindow([&] { ToggleKnob("##switch", &on, false); });
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##switch"));
    EXPECT_TRUE(on);
    // With Shift held, the click gives the shift value, false here, so `on` goes from true to
    // false.
    ui.HoldMods({.shift = true});
    ui.ClickItem("##switch");
    ui.HoldMods({});
    EXPECT_FALSE(on);
    ui.HoverItem("##switch");
    EXPECT_EQ(ui.TooltipOf("##switch"), "common.off");
}

TEST(Knob, BipolarKnobMovesSpreadsAndResets)
{
    UiHarness ui;
    int low = -2, high = 3;
    ui.draw = InTestWindow([&] {
        ImGui::SetCursorScreenPos(ImVec2(300, 400));
        BipolarKnob("Spread##spread", &low, &high, -12, 12, "%d..%d", {}, 0.0f, "min", "max", KnobSize_Large);
    });
    ui.Step();
    const ImVec2 c = FaceCentre("Spread##spread");
    ui.HoldMods({.shift = true});
    // The range -12..12 over 200 px is 0.12 per pixel. A Shift drag 20 px up widens both ends by
    // 2.4, and -4.4 and 5.4 round to -4 and 5.
    Press(ui, c);
    MoveTo(ui, ImVec2(c.x, c.y - 10));
    MoveTo(ui, ImVec2(c.x, c.y - 20));
    Release(ui);
    EXPECT_EQ(low, -4);
    EXPECT_EQ(high, 5);
    // Shift drag down narrows at most to the centre.
    ui.Step(20);
    // Shift is still held. 300 px down would narrow by 36, so both ends stop at the centre, 0.5,
    // which rounds away from zero to 1.
    Press(ui, c);
    MoveTo(ui, ImVec2(c.x, c.y + 300));
    Release(ui);
    EXPECT_LE(low, high);
    EXPECT_EQ(low, 1);
    // Shift+click without moving: [0, 0].
    ui.Step(20);
    ui.Click(c);
    ui.HoldMods({});
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    // A plain drag moves the range.
    ui.Step(20);
    // A plain 50 px drag is 50 x 0.12 = 6, moving both ends of 0..0 to 6.
    Press(ui, c);
    MoveTo(ui, ImVec2(c.x, c.y - 50)); // +6
    Release(ui);
    EXPECT_EQ(low, 6);
    EXPECT_EQ(high, 6);
    // Values passed in out of range are clamped and ordered.
    low = 40;
    high = -40;
    ui.Step();
    EXPECT_EQ(low, -12);
    EXPECT_EQ(high, 12);
}

TEST(Knob, SizeClassesAndCutCaptions)
{
    UiHarness ui;
    float large = 0, medium = 0, compact = 0, frame = 0;
    double value = 1;
    KnobOptions o;
    o.minimum = 0;
    o.maximum = 2;
    o.diameter = 48;
    o.captionWidth = 50;
    o.helpKey = "help.key";
    ui.draw = InTestWindow([&] {
        large = GetKnobSize(KnobSize_Large);
        medium = GetKnobSize(KnobSize_Medium);
        compact = GetKnobSize(KnobSize_Compact);
        frame = ImGui::GetFrameHeight();
        Knob("A caption far too wide for the knob##wide", &value, o);
    });
    ui.Step();
    EXPECT_FLOAT_EQ(large, 84);
    EXPECT_FLOAT_EQ(medium, 48);
    EXPECT_FLOAT_EQ(compact, frame);
    const ProbeItem* item = FindProbeItem("A caption far too wide for the knob##wide");
    ASSERT_NE(item, nullptr);
    // The caption is wider than captionWidth 50, so the item is cut to 50 px rather than grown to
    // fit the caption.
    EXPECT_FLOAT_EQ(item->max.x - item->min.x, 50);
    // The caption tooltip keeps the whole caption (a key without a locale).
    const float textHeight = ImGui::GetTextLineHeight();
    // The mouse goes 10 px in from the left, halfway up the caption's text line, so the hover
    // lands on the caption and not on the face.
    ui.MoveMouse(ImVec2(item->min.x + 10, item->max.y - textHeight / 2));
    ui.Step();
    // Without a locale, the tooltip is the drag hint key, then the help key on the next line.
    EXPECT_EQ(FindProbeItem("A caption far too wide for the knob##wide")->tooltip, "common.knob_drag_tooltip\nhelp.key");
}

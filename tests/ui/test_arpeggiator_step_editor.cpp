// The arpeggiator step editor driven by synthetic input in headless frames:
// tool keys, lane layout, bar, paint and randomness drags, ties and resets.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "core/localisation.h"
#include "ui/editors/arpeggiator_step_editor.h"
#include "ui/rules/arpeggiator_step_math.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Drives the arpeggiator steps section through a UiHarness frame by frame, then checks the
// ArpeggiatorSettings it edited and the probe rectangles it reported. StepEditorFixture owns the
// settings and the draw callback. Every pointer position it hands out is computed from the lane
// rectangle the editor reported, split with the same ComputeStepLaneStrips the editor uses, so the
// tests hit the band the editor hit-tests. Each mouse helper advances at least one frame, so a
// drag is Press, any number of MoveTo calls, then Release. kStep is the step width the layout
// gives for a 16 px font.
constexpr float kStep = 64.0f; // four 16 px font sizes

// Sets the count before ResizeSteps so the per-step lists get their entries; the tests write
// stepMuted[2] and the like straight after construction and rely on that.
ArpeggiatorSettings Steps(uint32_t count)
{
    ArpeggiatorSettings s;
    s.stepCount = count;
    s.ResizeSteps(0);
    return s;
}

// A harness tall enough for several rows, the section in a window whose
// content is `columns` steps wide.
struct StepEditorFixture {
    // The 1600 px tall display leaves room for a five-row layout inside the 1560 px test window.
    UiHarness ui{UiHarnessOptions{ImVec2(1280.0f, 1600.0f)}};
    ArpeggiatorSettings settings;
    // Buffer for the second window's text field, which is drawn only when withTextField is set.
    char text[32] = "";
    bool withTextField = false;

    // Example: columns = 4 gives a 304 px window and 288 px of content, room for four 64 px steps
    // but not five, so the row length is set by the column count.
    StepEditorFixture(uint32_t stepCount, int columns) : settings(Steps(stepCount))
    {
        // Content width = window width - 2 x 8 px padding; half a step spare.
        const float width = float(columns) * kStep + 32.0f + 16.0f;
        // The editor window is drawn first, then the optional window at x = 900; ProbeReport
        // registers the field so tests can look up its rectangle.
        ui.draw = [this, width] {
            InTestWindow([this] { DrawArpeggiatorStepsSection(settings); }, ImVec2(width, 1560.0f))();
            if (withTextField) {
                ImGui::SetNextWindowPos(ImVec2(900, 0));
                ImGui::Begin("Other###other", nullptr, ImGuiWindowFlags_NoSavedSettings);
                ImGui::InputText("##typing", text, sizeof text);
                ProbeReport("##typing", "");
                ImGui::End();
            }
        };
        // Two warm-up frames so the probe items exist before the first Lane lookup.
        ui.Step(2);
    }

    // A missing lane is recorded as a failure, but an empty ProbeItem is returned instead of
    // dereferencing null, so the test goes on with zero coordinates.
    ProbeItem Lane(int row) const
    {
        const ProbeItem* lane = FindProbeItem("##step_lane_" + std::to_string(row));
        EXPECT_NE(lane, nullptr) << row;
        return lane ? *lane : ProbeItem{};
    }
    // Splits the lane's height as the editor does, so the plot, velocity pill and randomness pill
    // bands match what it hit-tests.
    StepLaneStrips Strips(int row) const
    {
        const ProbeItem lane = Lane(row);
        return ComputeStepLaneStrips(lane.min.y, lane.max.y, 1.0f);
    }
    // The pointer over a column of a row at a height of the plot (0 top, 1 bottom).
    ImVec2 PlotPoint(int row, int column, float depth) const
    {
        const StepLaneStrips s = Strips(row);
        return ImVec2(Lane(row).min.x + (float(column) + 0.5f) * kStep,
                      s.plotTop + depth * (s.plotBottom - s.plotTop));
    }
    // Centre of the randomness strip at the foot of the lane, in the given column.
    ImVec2 RandomPill(int row, int column) const
    {
        const StepLaneStrips s = Strips(row);
        return ImVec2(Lane(row).min.x + (float(column) + 0.5f) * kStep, (s.randomTop + s.randomBottom) / 2);
    }
    // Centre of the velocity pill strip, which lies between the plot and the randomness strip.
    ImVec2 VelocityPill(int row, int column) const
    {
        const StepLaneStrips s = Strips(row);
        return ImVec2(Lane(row).min.x + (float(column) + 0.5f) * kStep, (s.pillTop + s.pillBottom) / 2);
    }
    // Digit 1 maps to SDL_SCANCODE_1; the offset holds for 1 to 9 because SDL numbers those
    // scancodes consecutively, with 0 after 9.
    void SelectTool(int digit) { ui.PressKey(SDL_SCANCODE_1 + digit - 1); }
    // The pointer moves in its own frame before the button goes down, so the press frame already
    // sees it over the target and the drag starts there.
    void Press(ImVec2 at)
    {
        ui.MoveMouse(at);
        ImGui::GetIO().MouseDown[0] = true;
        ui.Step();
    }
    // Moves with the button still held, one frame per call, so the editor sees each column passed
    // in a chain of MoveTo calls.
    void MoveTo(ImVec2 at)
    {
        ImGui::GetIO().MousePos = at;
        ui.Step();
    }
    void Release()
    {
        ImGui::GetIO().MouseDown[0] = false;
        ui.Step();
    }
    // Modifiers are cleared afterwards so later clicks and key presses are unmodified.
    void ShiftClick(ImVec2 at)
    {
        ui.HoldMods({.shift = true});
        ui.Click(at);
        ui.HoldMods({});
    }
};

} // namespace

TEST(ArpeggiatorStepEditor, RowsFollowTheWidthAndTheStepCount)
{
    StepEditorFixture four(4, 10);
    // Ten columns of room but only four steps: one lane exactly four steps wide and no second row.
    EXPECT_FLOAT_EQ(four.Lane(0).max.x - four.Lane(0).min.x, 4 * kStep);
    EXPECT_EQ(FindProbeItem("##step_lane_1"), nullptr);
    for (int tool = 0; tool < 6; ++tool)
        EXPECT_NE(FindProbeItem("##arp_tool_" + std::to_string(tool)), nullptr) << tool;
    // The tooltip shows after one more hovered frame; the bracketed digit is the key that selects
    // the tool, 4 for tool 5 as ArpeggiatorToolForDigit maps it.
    ASSERT_TRUE(four.ui.HoverItem("##arp_tool_5/face"));
    four.ui.Step();
    EXPECT_EQ(four.ui.TooltipOf("##arp_tool_5"), std::string(Tr("processor.tool_timing_offset")) + " (4)");
}

TEST(ArpeggiatorStepEditor, ThirtyThreeStepsInEightColumnsMakeFiveRows)
{
    // Content is 8 x 64 + 32 = 544 px, so eight steps per row; 33 steps fill four rows and leave
    // one step for a fifth.
    StepEditorFixture f(33, 8);
    for (int row = 0; row < 4; ++row)
        EXPECT_FLOAT_EQ(f.Lane(row).max.x - f.Lane(row).min.x, 8 * kStep) << row;
    EXPECT_FLOAT_EQ(f.Lane(4).max.x - f.Lane(4).min.x, kStep);
    EXPECT_EQ(FindProbeItem("##step_lane_5"), nullptr);
}

TEST(ArpeggiatorStepEditor, BarDragWritesEachColumnPassedAndStaysInItsRow)
{
    StepEditorFixture f(8, 4); // two rows of four
    f.Press(f.PlotPoint(0, 0, 0.0f)); // the plot's top edge: +24 semitones
    EXPECT_EQ(f.settings.stepOffsets[0], 24);
    // Depth 0.25 is halfway between the top and the zero line: 24 - 0.25 x 48 = 12; depth 0.75
    // gives -12.
    f.MoveTo(f.PlotPoint(0, 1, 0.25f));
    f.MoveTo(f.PlotPoint(0, 2, 0.75f));
    // Down into the next row: still the first row's last column, clamped.
    f.MoveTo(f.PlotPoint(1, 3, 1.0f));
    f.Release();
    EXPECT_EQ(f.settings.stepOffsets[1], 12);
    EXPECT_EQ(f.settings.stepOffsets[2], -12);
    EXPECT_EQ(f.settings.stepOffsets[3], -24);
    // The pointer ended in the second row, yet none of its steps changed.
    for (size_t step = 4; step < 8; ++step)
        EXPECT_EQ(f.settings.stepOffsets[step], 0) << step;

    f.SelectTool(3); // gate
    // Row 1, column 1 is step 5; gate bars rise from the plot bottom over 0 to 100, so half depth
    // gives 50.
    f.Press(f.PlotPoint(1, 1, 0.5f));
    f.Release();
    EXPECT_EQ(f.settings.stepGateLength[5], 50);
}

TEST(ArpeggiatorStepEditor, TiedStepsShowAndEditTheirOwner)
{
    StepEditorFixture f(4, 8);
    f.SelectTool(6); // tie
    // Tying step 1 into step 2 makes step 1 the owner of step 2.
    f.ui.Click(f.PlotPoint(0, 1, 0.5f));
    EXPECT_EQ(f.settings.stepTies, (std::vector<uint8_t>{0, 1, 0, 0}));
    f.SelectTool(1); // pitch, over column 3 (step 2 in the list)
    // Depth 0.25 gives 12, written to the owner rather than to the step under the pointer.
    f.Press(f.PlotPoint(0, 2, 0.25f));
    f.Release();
    EXPECT_EQ(f.settings.stepOffsets[1], 12) << "the owner step changed";
    EXPECT_EQ(f.settings.stepOffsets[2], 7) << "the tied step kept its own value";
    // Shift+click with the tie tool unties the step itself.
    f.SelectTool(6);
    // The reset acts on the clicked step's own tie, not on its owner's.
    f.ShiftClick(f.PlotPoint(0, 1, 0.5f));
    EXPECT_EQ(f.settings.stepTies[1], 0);
}

TEST(ArpeggiatorStepEditor, MutePaintDragGivesEveryStepPassedTheSameState)
{
    StepEditorFixture f(4, 8);
    // Step 2 starts muted: toggling each step would unmute it, so the all-ones result shows one
    // state painted on every step passed.
    f.settings.stepMuted[2] = 1;
    f.SelectTool(5); // mute
    f.Press(f.PlotPoint(0, 0, 0.5f));
    for (int column = 1; column < 4; ++column)
        f.MoveTo(f.PlotPoint(0, column, 0.5f));
    f.Release();
    EXPECT_EQ(f.settings.stepMuted, (std::vector<uint8_t>{1, 1, 1, 1}));
    // Shift+click resets only the clicked step, back to unmuted.
    f.ShiftClick(f.PlotPoint(0, 3, 0.5f));
    EXPECT_EQ(f.settings.stepMuted, (std::vector<uint8_t>{1, 1, 1, 0}));
}

TEST(ArpeggiatorStepEditor, ShiftClickResetsTheToolsValue)
{
    StepEditorFixture f(4, 8);
    f.settings.stepGateLength[0] = 20;
    f.settings.stepOffsets[1] = 9;
    f.settings.stepTimingOffsetsMs[2] = -30;
    f.settings.stepVelocityOffsets[3] = 40;
    f.SelectTool(3);
    // The pointer heights are far from the reset values, so the results show the height is ignored
    // under Shift: gate returns to 100, the others to 0.
    f.ShiftClick(f.PlotPoint(0, 0, 0.9f));
    EXPECT_EQ(f.settings.stepGateLength[0], 100);
    f.SelectTool(1);
    f.ShiftClick(f.PlotPoint(0, 1, 0.1f));
    EXPECT_EQ(f.settings.stepOffsets[1], 0);
    f.SelectTool(4);
    f.ShiftClick(f.PlotPoint(0, 2, 0.1f));
    EXPECT_EQ(f.settings.stepTimingOffsetsMs[2], 0);
    f.SelectTool(2);
    f.ShiftClick(f.PlotPoint(0, 3, 0.1f));
    EXPECT_EQ(f.settings.stepVelocityOffsets[3], 0);
    // A Shift+click on the velocity pill resets the velocity too.
    f.settings.stepVelocityOffsets[0] = -20;
    f.ShiftClick(f.VelocityPill(0, 0));
    EXPECT_EQ(f.settings.stepVelocityOffsets[0], 0);
}

TEST(ArpeggiatorStepEditor, RandomnessPillDragsAndShiftClickClears)
{
    StepEditorFixture f(4, 8);
    // Pitch: the pill is 0.68 x 64 px for 2 x 12 semitones.
    const float pixelsPerUnit = 0.68f * kStep / 2 / 12;
    const ImVec2 pill = f.RandomPill(0, 1);
    f.Press(pill);
    // The extra 0.1 px keeps float error from leaving the distance just short of five units.
    // Without Shift the whole range moves, so both ends go from 0 to 5.
    f.MoveTo(ImVec2(pill.x + 5 * pixelsPerUnit + 0.1f, pill.y));
    EXPECT_EQ(f.settings.stepPitchRandomnessMin[1], 5);
    EXPECT_EQ(f.settings.stepPitchRandomnessMax[1], 5);
    f.MoveTo(ImVec2(pill.x + 400, pill.y)); // past the end: held at +12
    f.Release();
    EXPECT_EQ(f.settings.stepPitchRandomnessMax[1], 12);

    // Shift+click without moving clears the range on release.
    f.settings.stepPitchRandomnessMin[2] = -3;
    f.settings.stepPitchRandomnessMax[2] = 5;
    f.ShiftClick(f.RandomPill(0, 2));
    EXPECT_EQ(f.settings.stepPitchRandomnessMin[2], 0);
    EXPECT_EQ(f.settings.stepPitchRandomnessMax[2], 0);

    // Moving first cancels the reset: with Shift the range spreads.
    f.settings.stepPitchRandomnessMin[3] = -3;
    f.settings.stepPitchRandomnessMax[3] = 5;
    // Shift stays held through press, move and release; 4 units right widens the range by 4 on
    // each side, -3..5 to -7..9.
    f.ui.HoldMods({.shift = true});
    const ImVec2 third = f.RandomPill(0, 3);
    f.Press(third);
    f.MoveTo(ImVec2(third.x + 4 * pixelsPerUnit + 0.1f, third.y));
    f.Release();
    f.ui.HoldMods({});
    EXPECT_EQ(f.settings.stepPitchRandomnessMin[3], -7);
    EXPECT_EQ(f.settings.stepPitchRandomnessMax[3], 9);

    // The velocity tool edits its own pair.
    f.SelectTool(2);
    f.Press(f.RandomPill(0, 0));
    // Reuses pill.y, the same strip, since both pills are in row 0.
    f.MoveTo(ImVec2(f.RandomPill(0, 0).x - 400, pill.y));
    f.Release();
    // The velocity minimum is held at -127, and step 0's pitch pair stays at 0.
    EXPECT_EQ(f.settings.stepVelocityRandomnessMin[0], -127);
    EXPECT_EQ(f.settings.stepPitchRandomnessMin[0], 0);
}

TEST(ArpeggiatorStepEditor, ToolKeysActOnlyInTheFocusedEditorWithoutModifiers)
{
    StepEditorFixture f(8, 8);
    f.withTextField = true;
    f.ui.Step(); // the other window appears and takes the focus
    // A point in the editor window's empty lower area, giving it focus without touching a lane.
    const ImVec2 editorBackground(20.0f, 1500.0f);
    const ProbeItem* field = FindProbeItem("##typing");
    ASSERT_NE(field, nullptr);
    const ImVec2 fieldCentre = Centre(field->min, field->max);
    // A point on the other window's title bar: it takes the focus without starting text input.
    const ImVec2 otherTitle(field->min.x, 4.0f);
    struct Case {
        const char* name;
        ImVec2 clickFirst; // where the user works before pressing 5
        UiMods mods;
        bool typed;
        bool choosesMute;
    } cases[] = {
        {"5 in the editor", editorBackground, {}, false, true},
        {"Ctrl+5 shows the visualizer", editorBackground, {.ctrl = true}, false, false},
        {"Alt+5", editorBackground, {.alt = true}, false, false},
        {"Super+5", editorBackground, {.super = true}, false, false},
        {"5 in another window", otherTitle, {}, false, false},
        {"5 typed in a text field", fieldCentre, {}, true, false},
    };
    int column = 0;
    for (const Case& c : cases) {
        // Every case first focuses the editor and selects pitch, so a case that fails to select
        // mute leaves pitch active.
        f.ui.Click(editorBackground);
        f.SelectTool(1); // the pitch tool
        f.ui.Click(c.clickFirst);
        f.ui.Step();
        // Checks the setup: only the text-field case has text input active.
        ASSERT_EQ(ImGui::GetIO().WantTextInput, c.typed) << c.name;
        f.ui.PressKey(SDL_SCANCODE_5, c.mods);
        if (c.typed)
            f.ui.TypeText("5");
        const int8_t offset = f.settings.stepOffsets[size_t(column)];
        // Each case uses its own column, so values left by earlier cases do not affect the
        // comparison.
        f.ui.Click(f.PlotPoint(0, column, 0.2f)); // mutes, or raises the pitch bar
        EXPECT_EQ(f.settings.stepMuted[size_t(column)], c.choosesMute ? 1 : 0) << c.name;
        EXPECT_EQ(f.settings.stepOffsets[size_t(column)] == offset, c.choosesMute) << c.name;
        ++column;
    }
}

TEST(ArpeggiatorStepEditor, ShortStepListsAreResizedBeforeTheyAreRead)
{
    UiHarness ui;
    ArpeggiatorSettings s;
    s.stepCount = 8;
    s.stepOffsets = {0, 4};
    s.stepTies = {1};
    s.stepMuted.clear();
    s.stepGateLength.clear();
    // Draws into the default harness; the editor itself must resize the lists before it reads
    // them.
    ui.draw = InTestWindow([&] { DrawArpeggiatorStepsSection(s); });
    ui.Step(2);
    EXPECT_EQ(s.stepOffsets.size(), 8u);
    EXPECT_EQ(s.stepMuted.size(), 8u);
    // Missing gate entries are filled with 100; offsets keep the existing 4 and pad the rest.
    EXPECT_EQ(s.stepGateLength, std::vector<uint8_t>(8, 100));
    EXPECT_EQ(s.stepTimingRandomnessMaxMs.size(), 8u);
    EXPECT_EQ(s.stepOffsets[1], 4);
}

// The step editor's arithmetic: tools, layout, blocks and owners, drags,
// resets, colours and the ruler.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/rules/arpeggiator_step_math.h"

namespace {

// Tests the pure functions behind the step editor without drawing frames: digit-to-tool mapping,
// per-tool ranges and randomness fields, lane layout and the strips within a lane, bar spans and
// drags, tie blocks and owners, resets and clamped writes, padding of short lists, randomness
// pills, colours, note names and the bar ruler. Each function takes ArpeggiatorSettings or plain
// coordinates, so every case feeds numbers in and checks numbers out. WithSteps sets the step
// count and then ResizeSteps, so the tests can index the per-step lists straight away.
ArpeggiatorSettings WithSteps(uint32_t count)
{
    ArpeggiatorSettings s;
    s.stepCount = count;
    s.ResizeSteps(0);
    return s;
}

} // namespace

TEST(ArpeggiatorStepMath, DigitKeysSelectToolsInButtonOrder)
{
    // The index is the digit: 0 and 7 select nothing, 1 to 6 give tool ids in button order, so
    // digit 4 gives id 5, the timing tool.
    const int32_t expected[] = {-1, 0, 1, 3, 5, 2, 4, -1};
    for (int digit = 0; digit <= 7; ++digit)
        EXPECT_EQ(ArpeggiatorToolForDigit(digit), expected[digit]) << digit;
    // Ids out of range on either side fall back to the pitch tool.
    EXPECT_EQ(NormalizeArpeggiatorTool(9), ArpeggiatorTool_Pitch);
    EXPECT_EQ(NormalizeArpeggiatorTool(-1), ArpeggiatorTool_Pitch);
    // ArpeggiatorTools is in button order, so entry 3 is the fourth button, the one digit 4
    // selects.
    EXPECT_EQ(std::string(ArpeggiatorTools[3].labelKey), "processor.tool_timing_offset");
}

TEST(ArpeggiatorStepMath, ToolRangesBarsAndRandomnessFields)
{
    struct Case {
        int32_t tool;
        int range;
        bool bar;
        int magnitude;
        const char* key;
    };
    // Mute and tie have no bar and no randomness field (null minimum) but still report the pitch
    // range of 24.
    const Case cases[] = {
        {ArpeggiatorTool_Pitch, 24, true, 12, "processor.step_pitch_randomness_value"},
        {ArpeggiatorTool_Velocity, 127, true, 127, "processor.step_velocity_randomness_value"},
        {ArpeggiatorTool_Gate, 100, true, 100, "processor.step_gate_randomness_value"},
        {ArpeggiatorTool_Timing, 100, true, 100, "processor.step_timing_randomness_value"},
        {ArpeggiatorTool_Mute, 24, false, 0, nullptr},
        {ArpeggiatorTool_Tie, 24, false, 0, nullptr},
    };
    ArpeggiatorSettings s;
    for (const Case& c : cases) {
        EXPECT_EQ(ArpeggiatorToolValueRange(c.tool), c.range) << c.tool;
        EXPECT_EQ(ArpeggiatorToolHasBar(c.tool), c.bar) << c.tool;
        const StepRandomnessField f = GetStepRandomnessField(s, c.tool);
        EXPECT_EQ(f.magnitude, c.magnitude) << c.tool;
        EXPECT_EQ(f.minimum == nullptr, c.key == nullptr) << c.tool;
        if (c.key) {
            EXPECT_EQ(std::string(f.tooltipKey), c.key);
        }
    }
    // Scale mode swaps the pitch keys for their degree variants.
    s.scaleMode = true;
    EXPECT_EQ(std::string(GetStepRandomnessField(s, ArpeggiatorTool_Pitch).tooltipKey),
              "processor.step_pitch_degrees_randomness_value");
    EXPECT_EQ(std::string(ArpeggiatorToolValueKey(ArpeggiatorTool_Pitch, true)), "processor.step_pitch_degrees_value");
    // The field holds pointers into the settings it was built from, so writing through it edits s.
    EXPECT_EQ(GetStepRandomnessField(s, ArpeggiatorTool_Velocity).minimum, &s.stepVelocityRandomnessMin);
}

TEST(ArpeggiatorStepMath, LaneLayoutColumnsAndRows)
{
    struct Case {
        float width;
        uint32_t steps;
        uint32_t perRow, rows, lastRowCount;
    };
    // Step width is four times the font size. Columns are floor(width / 64) but at least one: 640
    // gives 10, and 30 gives 0, raised to 1. Rows are ceil(steps / columns): 128 over 10 gives 13,
    // the last holding 128 - 120 = 8.
    const Case cases[] = {
        {640.0f, 4, 10, 1, 4},   // room for 10 columns: one row of 4
        {512.0f, 33, 8, 5, 1},   // 8 columns: five rows, the last with one step
        {30.0f, 3, 1, 3, 1},     // narrower than a step: still one per row
        {0.0f, 1, 1, 1, 1},
        {640.0f, 128, 10, 13, 8},
    };
    for (const Case& c : cases) {
        const StepLaneLayout l = ComputeStepLaneLayout(16.0f, c.width, c.steps);
        EXPECT_EQ(l.stepWidth, 64.0f);
        EXPECT_EQ(l.stepsPerRow, c.perRow) << c.width;
        EXPECT_EQ(l.rows, c.rows) << c.width;
        const StepRow last = ArpeggiatorRowSteps(c.steps, l.stepsPerRow, l.rows - 1);
        EXPECT_EQ(last.count, c.lastRowCount) << c.width;
        // The last row always ends at the step count.
        EXPECT_EQ(last.first + last.count, c.steps);
    }
    // Doubling the font doubles the step width; 1000 / 128 = 7.8, so seven columns.
    const StepLaneLayout big = ComputeStepLaneLayout(32.0f, 1000.0f, 4);
    EXPECT_EQ(big.stepWidth, 128.0f);
    EXPECT_EQ(big.laneHeight, 380.0f);
    EXPECT_EQ(big.rulerHeight, 24.0f);
    EXPECT_EQ(big.stepsPerRow, 7u);
    // A row past the end holds no steps.
    EXPECT_EQ(ArpeggiatorRowSteps(4, 3, 5).count, 0u);
}

TEST(ArpeggiatorStepMath, LaneStripsAndStepUnderPointer)
{
    // A 190 px lane: 2 px above the plot and the two pill strips at its foot; the zero line lies
    // midway, (102 + 268) / 2 = 185.
    const StepLaneStrips s = ComputeStepLaneStrips(100.0f, 290.0f, 1.0f);
    EXPECT_EQ(s.plotTop, 102.0f);
    EXPECT_EQ(s.plotBottom, 268.0f);
    EXPECT_EQ(s.zeroY, 185.0f);
    EXPECT_EQ(s.pillTop, 271.0f);
    EXPECT_EQ(s.pillBottom, 279.0f);
    EXPECT_EQ(s.randomTop, 280.0f);
    EXPECT_EQ(s.randomBottom, 288.0f);
    const StepRow row{8, 4};
    // Row {8, 4} covers steps 8 to 11; x = 200 is column 3 (200 / 64 = 3.1), so step 11; pointers
    // outside the row clamp to its first or last step.
    EXPECT_EQ(StepUnderPointer(10.0f, 0.0f, 64.0f, row), 8u);
    EXPECT_EQ(StepUnderPointer(200.0f, 0.0f, 64.0f, row), 11u);
    EXPECT_EQ(StepUnderPointer(9000.0f, 0.0f, 64.0f, row), 11u);
    EXPECT_EQ(StepUnderPointer(-50.0f, 0.0f, 64.0f, row), 8u);
}

TEST(ArpeggiatorStepMath, ValueBarsGrowFromZeroOrFromTheBottom)
{
    const StepLaneStrips s = ComputeStepLaneStrips(0.0f, 224.0f, 1.0f); // plot 2..202, zero 102
    struct Case {
        int32_t tool;
        int value;
        float top, bottom;
    };
    // Signed tools grow from the zero line over half the plot, so pitch 12 of 24 spans 50 of 100
    // px, with its top at 52. Gate grows from the plot bottom over the full 200 px, so 50 reaches
    // 102.
    const Case cases[] = {
        {ArpeggiatorTool_Pitch, 24, 2.0f, 102.0f},
        {ArpeggiatorTool_Pitch, 12, 52.0f, 102.0f},
        {ArpeggiatorTool_Pitch, -24, 102.0f, 202.0f},
        {ArpeggiatorTool_Pitch, 0, 102.0f, 102.0f},
        {ArpeggiatorTool_Gate, 100, 2.0f, 202.0f},
        {ArpeggiatorTool_Gate, 50, 102.0f, 202.0f},
        {ArpeggiatorTool_Gate, 0, 202.0f, 202.0f},
    };
    for (const Case& c : cases) {
        const BarSpan bar = ValueBarSpan(c.tool, c.value, s, ArpeggiatorToolValueRange(c.tool));
        EXPECT_FLOAT_EQ(bar.top, c.top) << c.tool << " " << c.value;
        EXPECT_FLOAT_EQ(bar.bottom, c.bottom) << c.tool << " " << c.value;
    }
}

TEST(ArpeggiatorStepMath, BarDragFollowsThePointer)
{
    // plot 2..202, zero 102
    struct Case {
        int32_t tool;
        float y;
        int value;
    };
    // Signed tools give (zero - y) / 100 x range: pitch at y 52 is 50 / 100 x 24 = 12, timing at
    // 77 is 25. Gate gives (bottom - y) / 200 x 100, so y 102 is 50. Pointers past the plot clamp
    // to the range ends.
    const Case cases[] = {
        {ArpeggiatorTool_Pitch, 2.0f, 24},    {ArpeggiatorTool_Pitch, 52.0f, 12},
        {ArpeggiatorTool_Pitch, 102.0f, 0},   {ArpeggiatorTool_Pitch, 202.0f, -24},
        {ArpeggiatorTool_Pitch, -500.0f, 24}, {ArpeggiatorTool_Velocity, 2.0f, 127},
        {ArpeggiatorTool_Velocity, 900.0f, -127},
        {ArpeggiatorTool_Gate, 2.0f, 100},    {ArpeggiatorTool_Gate, 102.0f, 50},
        {ArpeggiatorTool_Gate, 300.0f, 0},    {ArpeggiatorTool_Gate, -300.0f, 100},
        {ArpeggiatorTool_Timing, 77.0f, 25},
    };
    for (const Case& c : cases) {
        const int v = BarDragValue(c.tool, c.y, 2.0f, 202.0f, 102.0f, ArpeggiatorToolValueRange(c.tool));
        EXPECT_EQ(v, c.value) << c.tool << " at " << c.y;
        // The bar drawn for the value ends where the pointer is (within a unit).
        if (std::abs(c.y - 102.0f) <= 100.0f && c.tool != ArpeggiatorTool_Gate) {
            const BarSpan bar = ValueBarSpan(c.tool, v, ComputeStepLaneStrips(0.0f, 224.0f, 1.0f),
                                             ArpeggiatorToolValueRange(c.tool));
            EXPECT_NEAR(v >= 0 ? bar.top : bar.bottom, c.y, 100.0f / ArpeggiatorToolValueRange(c.tool));
        }
    }
    // Columns clamp to 0 .. count - 1: 130 / 64 = 2.03 gives 2, and 5000 clamps to 3.
    EXPECT_EQ(BarDragColumn(-10.0f, 0.0f, 64.0f, 4), 0u);
    EXPECT_EQ(BarDragColumn(130.0f, 0.0f, 64.0f, 4), 2u);
    EXPECT_EQ(BarDragColumn(5000.0f, 0.0f, 64.0f, 4), 3u);
    // With width 1, 50 px is column 50, clamped to 3.
    EXPECT_EQ(BarDragColumn(50.0f, 0.0f, 0.0f, 4), 3u); // width treated as 1
}

TEST(ArpeggiatorStepMath, TieBlocksOwnersAndOpenSides)
{
    ArpeggiatorSettings s = WithSteps(8);
    s.stepTies[1] = 1; // step 2 ties into step 3 (1-based)
    s.stepTies[7] = 1; // the last step ties into the first
    std::vector<StepBlock> blocks;
    // Expected blocks: {0} owned by step 7 through the wrap, {1, 2}, then one block for each of
    // steps 3 to 7, seven in all.
    CutRowIntoBlocks(s, StepRow{0, 8}, blocks);
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_EQ(blocks[0].first, 0u); // step 0 owned by step 7 through the wrap
    EXPECT_EQ(blocks[0].owner, 7u);
    EXPECT_TRUE(blocks[0].openLeft);
    EXPECT_FALSE(blocks[0].openRight);
    EXPECT_EQ(blocks[1].first, 1u);
    EXPECT_EQ(blocks[1].last, 2u);
    EXPECT_EQ(blocks[1].owner, 1u);
    EXPECT_FALSE(blocks[1].openLeft);
    EXPECT_FALSE(blocks[1].openRight);
    EXPECT_EQ(blocks[6].first, 7u);
    EXPECT_TRUE(blocks[6].openRight); // ties on into step 0
    // Only the last block is open on the right, where step 7 ties on.
    EXPECT_FALSE(blocks[5].openRight);
    EXPECT_EQ(OwnerStep(s, 2), 1u);

    // A block cut by the row's end stays open on that side.
    CutRowIntoBlocks(s, StepRow{0, 2}, blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].first, 1u);
    EXPECT_EQ(blocks[1].last, 1u);
    EXPECT_TRUE(blocks[1].openRight);
    // Row {2, 2} starts at step 2, which step 1 outside the row owns, so its block is open on the
    // left.
    CutRowIntoBlocks(s, StepRow{2, 2}, blocks);
    EXPECT_TRUE(blocks[0].openLeft);
    EXPECT_EQ(blocks[0].owner, 1u);

    // With every step tied, each owner resolves to step 0.
    ArpeggiatorSettings all = WithSteps(5);
    for (auto& t : all.stepTies)
        t = 1;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(OwnerStep(all, i), 0u);
}

TEST(ArpeggiatorStepMath, ShiftClickResetsPerTool)
{
    ArpeggiatorSettings s = WithSteps(4);
    s.stepTies = {1, 1, 0, 0};
    s.stepMuted = {1, 1, 0, 0};
    s.stepVelocityOffsets = {30, 0, 0, 0};
    s.stepGateLength = {20, 20, 20, 20};
    s.stepTimingOffsetsMs = {-40, 0, 0, 0};
    s.stepOffsets = {7, 7, 7, 7};
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Tie, 1, 1); // the tie of the step itself
    EXPECT_EQ(s.stepTies, (std::vector<uint8_t>{1, 0, 0, 0}));
    // The mute, velocity and gate calls pass step 1 with owner 0 and reset index 0, so for these
    // tools the fourth argument is the index written.
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Mute, 1, 0); // the owner
    EXPECT_EQ(s.stepMuted, (std::vector<uint8_t>{0, 1, 0, 0}));
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Velocity, 1, 0);
    EXPECT_EQ(s.stepVelocityOffsets[0], 0);
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Gate, 1, 0);
    // Gate resets to 100; the other tools reset to 0.
    EXPECT_EQ(s.stepGateLength, (std::vector<uint8_t>{100, 20, 20, 20}));
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Timing, 0, 0);
    EXPECT_EQ(s.stepTimingOffsetsMs[0], 0);
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Pitch, 3, 3);
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{7, 7, 7, 0}));
    // Out of the lists: nothing written.
    ResetArpeggiatorToolValue(s, ArpeggiatorTool_Pitch, 40, 40);
    // Writes are clamped: gate to at most 100, velocity to at least -128.
    SetArpeggiatorToolValue(s, ArpeggiatorTool_Gate, 2, 250);
    EXPECT_EQ(s.stepGateLength[2], 100);
    SetArpeggiatorToolValue(s, ArpeggiatorTool_Velocity, 2, -300);
    EXPECT_EQ(s.stepVelocityOffsets[2], -128);
}

TEST(ArpeggiatorStepMath, ShortStepListsArePaddedToTheStepCount)
{
    ArpeggiatorSettings s;
    s.stepCount = 8;
    s.stepOffsets = {0, 4};
    s.stepGateLength = {50};
    s.stepTies.clear();
    // Returns true when it had to pad: offsets are padded with 0 and gate with 100, kept entries
    // stay, and a cleared list grows to the full count. A second call has nothing to pad and
    // returns false.
    EXPECT_TRUE(EnsureStepListsCoverCount(s));
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.stepGateLength, (std::vector<uint8_t>{50, 100, 100, 100, 100, 100, 100, 100}));
    EXPECT_EQ(s.stepTies.size(), 8u);
    EXPECT_EQ(s.stepTimingRandomnessMaxMs.size(), 8u);
    EXPECT_FALSE(EnsureStepListsCoverCount(s));
    // Values of missing entries read as the engine reads them.
    ArpeggiatorSettings shortLists;
    shortLists.stepCount = 6;
    shortLists.stepGateLength.clear();
    // A cleared gate list reads as 100 and pitch as 0 at any index.
    EXPECT_EQ(ArpeggiatorToolValue(shortLists, ArpeggiatorTool_Gate, 5), 100);
    EXPECT_EQ(ArpeggiatorToolValue(shortLists, ArpeggiatorTool_Pitch, 5), 0);
}

TEST(ArpeggiatorStepMath, RandomnessPillSpansAndDragDelta)
{
    struct Case {
        int magnitude, minimum, maximum;
        float left, right;
        bool line;
    };
    // A pill 40 wide centred on 100: 20 px per side.
    const Case cases[] = {
        {12, -12, 12, 80.0f, 120.0f, false},
        {12, -6, 3, 90.0f, 105.0f, false},
        {12, 0, 0, 100.0f, 100.0f, true},
        {127, -127, -127, 80.0f, 80.0f, true},
        {12, -30, 30, 80.0f, 120.0f, false}, // clamped to the pill
    };
    // Each unit moves an end 20 / magnitude px from the centre: pitch -6 and 3 give 100 - 10 = 90
    // and 100 + 5 = 105. Ends beyond the magnitude clamp to the pill's edges, and equal ends are
    // drawn as a line.
    for (const Case& c : cases) {
        const RandomnessPillSpan span = ComputeRandomnessPillSpan(100.0f, 40.0f, c.magnitude, c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(span.left, c.left) << c.minimum;
        EXPECT_FLOAT_EQ(span.right, c.right) << c.maximum;
        EXPECT_EQ(span.line, c.line);
    }
    // The drag delta is the pointer's travel divided by the scale, 50 / 2 = 25, and 0 when the
    // last argument is false. A zero scale is raised to 0.001, so 0.5 px becomes 500.
    EXPECT_EQ(RandomDragDelta(150.0f, 100.0f, 2.0f, false), 0.0);
    EXPECT_EQ(RandomDragDelta(150.0f, 100.0f, 2.0f, true), 25.0);
    EXPECT_NEAR(RandomDragDelta(100.5f, 100.0f, 0.0f, true), 500.0, 0.01); // scale at least 0.001
    // The pill has rounded ends: (80.5, 0.5) is inside the rectangle but beyond the corner arc.
    EXPECT_TRUE(PointInPill(100, 5, 80, 0, 120, 10));
    EXPECT_TRUE(PointInPill(81, 5, 80, 0, 120, 10));
    EXPECT_FALSE(PointInPill(80.5f, 0.5f, 80, 0, 120, 10)); // outside the rounded corner
    EXPECT_FALSE(PointInPill(130, 5, 80, 0, 120, 10));
}

TEST(ArpeggiatorStepMath, VelocityColoursAndNoteNames)
{
    struct Case {
        int offset;
        StepRgb rgb;
    };
    // Offsets at -63 are blue, 0 green and 63 red; -200 and 127 give the same colours as -63 and
    // 63.
    const Case cases[] = {
        {-63, {0.18f, 0.48f, 0.96f}},  {-200, {0.18f, 0.48f, 0.96f}}, {0, {0.18f, 0.78f, 0.38f}},
        {63, {0.94f, 0.24f, 0.20f}},   {127, {0.94f, 0.24f, 0.20f}},
    };
    for (const Case& c : cases) {
        const StepRgb rgb = VelocityPillColor(c.offset);
        EXPECT_NEAR(rgb.r, c.rgb.r, 1e-5) << c.offset;
        EXPECT_NEAR(rgb.g, c.rgb.g, 1e-5) << c.offset;
        EXPECT_NEAR(rgb.b, c.rgb.b, 1e-5) << c.offset;
    }
    // Names repeat every 12 semitones from C, and negatives wrap upwards: -1 is B, and -128 + 132
    // = 4 gives E.
    EXPECT_STREQ(StepNoteName(0), "C");
    EXPECT_STREQ(StepNoteName(7), "G");
    EXPECT_STREQ(StepNoteName(13), "C#");
    EXPECT_STREQ(StepNoteName(-1), "B");
    EXPECT_STREQ(StepNoteName(-128), "E");
}

TEST(ArpeggiatorStepMath, RulerShowsCompleteBarsOnly)
{
    EXPECT_EQ(StepsPerBar(4), 16.0); // 1/16
    EXPECT_EQ(StepsPerBar(200), 384.0 / 9); // past the table: 1/64 dotted
    struct Case {
        uint8_t rate;
        uint32_t stepCount;
        StepRow row;
        std::vector<RulerSegment> expected;
    };
    // Segments are in the row's columns. A bar is drawn only when the whole bar fits within the
    // step count, and it is cut where it crosses a row edge. For 32 steps, row {10, 10} holds
    // steps 10 to 19, so bar 0..16 ends at column 6 and bar 16..32 starts there. At 1/4 dotted a
    // bar is 8 / 3 steps, so 12 steps hold four bars, the last ending at 32 / 3; a fifth would end
    // at 40 / 3.
    const std::vector<Case> cases = {
        {4, 20, {0, 20}, {{0, 16}}},              // one bar, the rest empty
        {4, 32, {0, 10}, {{0, 10}}},              // a bar crossing the row's end
        {4, 32, {10, 10}, {{0, 6}, {6, 10}}},     // its end, then the next bar's start
        {3, 16, {0, 16}, {{0, 8}, {8, 16}}},      // 1/8: two bars
        {15, 12, {0, 12}, {{0, 8 / 3.0}, {8 / 3.0, 16 / 3.0}, {16 / 3.0, 8}, {8, 32 / 3.0}}}, // 1/4 dotted
        {4, 8, {0, 8}, {}},
    };
    // One vector serves every case, and the size check expects each call to replace its contents.
    std::vector<RulerSegment> segments;
    for (const Case& c : cases) {
        RulerBarSegments(c.rate, c.stepCount, c.row, segments);
        ASSERT_EQ(segments.size(), c.expected.size()) << int(c.rate) << " " << c.row.first;
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_NEAR(segments[i].firstColumn, c.expected[i].firstColumn, 1e-9);
            EXPECT_NEAR(segments[i].endColumn, c.expected[i].endColumn, 1e-9);
        }
    }
}

#pragma once
// The arithmetic of the arpeggiator step editor, apart from drawing: tools,
// the lane and ruler geometry, note blocks and their owner steps, the value
// and randomness drags, per-tool resets and the pill colours. Pure functions
// over ArpeggiatorSettings; the drawing is arpeggiator_step_editor.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "model/processor.h"

// [SECTION] Tools

enum ArpeggiatorStepTool : int32_t {
    ArpeggiatorTool_Pitch = 0,
    ArpeggiatorTool_Velocity = 1,
    ArpeggiatorTool_Mute = 2,
    ArpeggiatorTool_Gate = 3,
    ArpeggiatorTool_Tie = 4,
    ArpeggiatorTool_Timing = 5,
};

struct ArpeggiatorToolInfo {
    int32_t tool;
    const char* labelKey;
    const char* icon;
    const char* shortcut; // the digit key that selects it
};
// In button order; the n-th entry is selected by the digit key n + 1.
extern const std::array<ArpeggiatorToolInfo, 6> ArpeggiatorTools;

// The tool the digit key 1..6 selects; -1 for any other digit.
int32_t ArpeggiatorToolForDigit(int digit);
// A stored tool outside 0..5 counts as the pitch tool.
int32_t NormalizeArpeggiatorTool(int32_t tool);
// Pitch, velocity, gate and timing draw a value bar; mute and tie do not.
bool ArpeggiatorToolHasBar(int32_t tool);
// The lane's value range R: 24 pitch, 127 velocity, 100 gate and timing, 24
// for mute and tie.
int ArpeggiatorToolValueRange(int32_t tool);

// The tool's randomness pair of lists, its largest magnitude and tooltip
// key; null lists for mute and tie.
struct StepRandomnessField {
    std::vector<int8_t>* minimum = nullptr;
    std::vector<int8_t>* maximum = nullptr;
    int magnitude = 0;
    const char* tooltipKey = nullptr;
};
StepRandomnessField GetStepRandomnessField(ArpeggiatorSettings& settings, int32_t tool);

// The value the tool's bar shows and edits at a step (0 for mute and tie).
int ArpeggiatorToolValue(const ArpeggiatorSettings& settings, int32_t tool, uint32_t step);
// Writes a bar value, clamped to what the list can hold (gate 0..100).
void SetArpeggiatorToolValue(ArpeggiatorSettings& settings, int32_t tool, uint32_t step, int value);
// Shift+click: the tie of `step` cleared (tie tool), else the tool's value
// of `owner` back to its default (unmuted, offsets 0, gate 100).
void ResetArpeggiatorToolValue(ArpeggiatorSettings& settings, int32_t tool, uint32_t step, uint32_t owner);

// The localisation key of the value tooltip ("processor.step_..._value").
const char* ArpeggiatorToolValueKey(int32_t tool, bool scaleMode);

// Every per-step list holds at least stepCount entries afterwards (an old or
// hand-edited file may hold fewer); true when a list had to grow.
bool EnsureStepListsCoverCount(ArpeggiatorSettings& settings);

// [SECTION] Geometry (u = font size / 16)

struct StepLaneLayout {
    float stepWidth = 0;   // W = 4 font sizes
    float laneHeight = 0;  // 190u
    float rulerHeight = 0; // 12u
    uint32_t stepsPerRow = 1;
    uint32_t rows = 0;
};
StepLaneLayout ComputeStepLaneLayout(float fontSize, float availableWidth, uint32_t stepCount);

struct StepRow {
    uint32_t first = 0;
    uint32_t count = 0;
};
StepRow ArpeggiatorRowSteps(uint32_t stepCount, uint32_t stepsPerRow, uint32_t row);

// The strips inside a lane from its top to its bottom.
struct StepLaneStrips {
    float plotTop, plotBottom, zeroY;
    float pillTop, pillBottom;
    float randomTop, randomBottom;
};
StepLaneStrips ComputeStepLaneStrips(float laneTop, float laneBottom, float u);

// The row's step under pointer x: row start + the column, clamped to the row.
uint32_t StepUnderPointer(float x, float laneLeft, float stepWidth, StepRow row);

// Whether a point lies inside the fully rounded pill over the rectangle.
bool PointInPill(float x, float y, float left, float top, float right, float bottom);

// The y span of a value bar ({top, bottom}; equal when it has no height).
struct BarSpan {
    float top, bottom;
};
BarSpan ValueBarSpan(int32_t tool, int value, const StepLaneStrips& strips, int valueRange);

// [SECTION] Note blocks

// A run of steps held by ties inside one row; sides are open where a tie
// crosses them (the step before ties in, or the last step ties on).
struct StepBlock {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t owner = 0;
    bool openLeft = false;
    bool openRight = false;
};
void CutRowIntoBlocks(const ArpeggiatorSettings& settings, StepRow row, std::vector<StepBlock>& blocks);

// The step whose values a step shows: the first of its tie chain.
uint32_t OwnerStep(const ArpeggiatorSettings& settings, uint32_t step);

// [SECTION] Drags

// A bar drag: the column of the row under pointer x, clamped to the row.
uint32_t BarDragColumn(float pointerX, float laneLeft, float stepWidth, uint32_t count);
// The value a bar drag gives at pointer y: the bar follows the pointer, the
// plot's top edge gives R (the gate lane measures up from the bottom).
int BarDragValue(int32_t tool, float pointerY, float plotTop, float plotBottom, float zeroY, int valueRange);

// Where a randomness range sits in its pill: x from centre + min k to
// centre + max k, clamped to the pill; a line when min equals max.
struct RandomnessPillSpan {
    float left, right;
    bool line;
};
RandomnessPillSpan ComputeRandomnessPillSpan(float centreX, float pillWidth, int magnitude, int minimum,
                                             int maximum);
// Units the range moves by: 0 until the drag passes its threshold.
double RandomDragDelta(float pointerX, float origin, float scale, bool pastThreshold);

// [SECTION] Colours and labels

struct StepRgb {
    float r, g, b;
};
// Blue for low velocity offsets through green to red for high ones.
StepRgb VelocityPillColor(int velocityOffset);
// "C".."B" of the offset modulo 12 (negative offsets wrap upwards).
const char* StepNoteName(int offset);

// [SECTION] Ruler

// Parts of the row's ruler filled as whole bars, in columns from the row's
// start (fractions where a bar ends inside a step). A bar that ends past
// stepCount is left out.
struct RulerSegment {
    double firstColumn, endColumn;
};
double StepsPerBar(uint8_t stepRateIndex);
void RulerBarSegments(uint8_t stepRateIndex, uint32_t stepCount, StepRow row, std::vector<RulerSegment>& segments);

/*
 * Pure helpers for the arpeggiator step editor, which draw nothing. A table gives the six tools
 * and their digit keys. Other helpers read and write one step's value for a tool, clamping it to
 * its list's range and ignoring steps past a list's end. Geometry helpers lay the steps into rows
 * of lanes and map pointer positions back to steps and values. Runs of tied steps are cut into
 * note blocks whose owner step is where mute, gate and value resets land. The ruler splits a row
 * into bar segments from the step rate.
 */
#include "ui/rules/arpeggiator_step_math.h"

#include <algorithm>
#include <cmath>

#include "engine/arpeggiator_steps.h"
#include "ui/icons.h"

// [SECTION] Tools

const std::array<ArpeggiatorToolInfo, 6> ArpeggiatorTools = {{
    {ArpeggiatorTool_Pitch, "processor.tool_cursor", IconMusic, "1"},
    {ArpeggiatorTool_Velocity, "processor.tool_velocity", IconVolume, "2"},
    {ArpeggiatorTool_Gate, "processor.tool_gate", IconHourglass, "3"},
    {ArpeggiatorTool_Timing, "processor.tool_timing_offset", IconStopwatch, "4"},
    {ArpeggiatorTool_Mute, "processor.tool_mute", IconXMark, "5"},
    {ArpeggiatorTool_Tie, "processor.tool_tie", IconLink, "6"},
}};

int32_t ArpeggiatorToolForDigit(int digit)
{
    // Digits 1 to 6 pick tools in table order, so 3 gives the gate tool; any other digit gives -1.
    if (digit < 1 || digit > int(ArpeggiatorTools.size()))
        return -1;
    return ArpeggiatorTools[size_t(digit - 1)].tool;
}

int32_t NormalizeArpeggiatorTool(int32_t tool)
{
    // Any tool value outside 0..5 falls back to the pitch tool.
    return tool >= 0 && tool <= 5 ? tool : ArpeggiatorTool_Pitch;
}

bool ArpeggiatorToolHasBar(int32_t tool)
{
    // Mute and tie are on/off per step and get no value bar.
    return tool == ArpeggiatorTool_Pitch || tool == ArpeggiatorTool_Velocity || tool == ArpeggiatorTool_Gate ||
           tool == ArpeggiatorTool_Timing;
}

int ArpeggiatorToolValueRange(int32_t tool)
{
    // This is the value the bar's far end stands for: ±127 for velocity, 100 for gate and timing,
    // and ±24 for pitch and any other tool.
    switch (tool) {
    case ArpeggiatorTool_Velocity: return 127;
    case ArpeggiatorTool_Gate:
    case ArpeggiatorTool_Timing: return 100;
    default: return 24;
    }
}

StepRandomnessField GetStepRandomnessField(ArpeggiatorSettings& s, int32_t tool)
{
    // Returns pointers into the settings' min and max lists, a magnitude and a label key. Pitch
    // switches its key in scale mode, and tools without randomness get a default-made field.
    switch (tool) {
    case ArpeggiatorTool_Pitch:
        return {&s.stepPitchRandomnessMin, &s.stepPitchRandomnessMax, 12,
                s.scaleMode ? "processor.step_pitch_degrees_randomness_value" : "processor.step_pitch_randomness_value"};
    case ArpeggiatorTool_Velocity:
        return {&s.stepVelocityRandomnessMin, &s.stepVelocityRandomnessMax, 127,
                "processor.step_velocity_randomness_value"};
    case ArpeggiatorTool_Gate:
        return {&s.stepGateRandomnessMin, &s.stepGateRandomnessMax, 100, "processor.step_gate_randomness_value"};
    case ArpeggiatorTool_Timing:
        return {&s.stepTimingRandomnessMinMs, &s.stepTimingRandomnessMaxMs, 100,
                "processor.step_timing_randomness_value"};
    default: return {};
    }
}

namespace {

template <typename T> int EntryOr(const std::vector<T>& list, uint32_t step, int fallback)
{
    // A step past the list's end reads as fallback, so a short list behaves as if it were padded
    // with defaults.
    return step < list.size() ? int(list[step]) : fallback;
}

template <typename T> void SetEntry(std::vector<T>& list, uint32_t step, int value, int low, int high)
{
    // Writes past the end are dropped, and the value is clamped before the cast so it cannot wrap
    // in the stored type.
    if (step < list.size())
        list[step] = static_cast<T>(std::clamp(value, low, high));
}

} // namespace

int ArpeggiatorToolValue(const ArpeggiatorSettings& s, int32_t tool, uint32_t step)
{
    switch (tool) {
    case ArpeggiatorTool_Pitch: return EntryOr(s.stepOffsets, step, 0);
    case ArpeggiatorTool_Velocity: return EntryOr(s.stepVelocityOffsets, step, 0);
    // A missing gate entry reads as 100, a full gate; every other tool's missing entry reads as 0.
    case ArpeggiatorTool_Gate: return EntryOr(s.stepGateLength, step, 100);
    case ArpeggiatorTool_Timing: return EntryOr(s.stepTimingOffsetsMs, step, 0);
    default: return 0;
    }
}

void SetArpeggiatorToolValue(ArpeggiatorSettings& s, int32_t tool, uint32_t step, int value)
{
    switch (tool) {
    // Pitch and velocity offsets are clamped to -128..127, gate to 0..100 and timing to
    // -32768..32767 milliseconds.
    case ArpeggiatorTool_Pitch: SetEntry(s.stepOffsets, step, value, -128, 127); break;
    case ArpeggiatorTool_Velocity: SetEntry(s.stepVelocityOffsets, step, value, -128, 127); break;
    case ArpeggiatorTool_Gate: SetEntry(s.stepGateLength, step, value, 0, 100); break;
    case ArpeggiatorTool_Timing: SetEntry(s.stepTimingOffsetsMs, step, value, -32768, 32767); break;
    default: break;
    }
}

void ResetArpeggiatorToolValue(ArpeggiatorSettings& s, int32_t tool, uint32_t step, uint32_t owner)
{
    // A tie is cleared on the step itself, while mute, gate and the value tools reset on the
    // block's owner step. Gate resets to 100 and the others to 0.
    switch (tool) {
    case ArpeggiatorTool_Tie: SetEntry(s.stepTies, step, 0, 0, 1); break;
    case ArpeggiatorTool_Mute: SetEntry(s.stepMuted, owner, 0, 0, 1); break;
    case ArpeggiatorTool_Gate: SetEntry(s.stepGateLength, owner, 100, 0, 100); break;
    default: SetArpeggiatorToolValue(s, tool, owner, 0); break;
    }
}

const char* ArpeggiatorToolValueKey(int32_t tool, bool scaleMode)
{
    switch (tool) {
    case ArpeggiatorTool_Velocity: return "processor.step_velocity_value";
    case ArpeggiatorTool_Gate: return "processor.step_gate_value";
    case ArpeggiatorTool_Timing: return "processor.step_timing_offset_value";
    default: return scaleMode ? "processor.step_pitch_degrees_value" : "processor.step_pitch_value";
    }
}

bool EnsureStepListsCoverCount(ArpeggiatorSettings& s)
{
    const size_t n = s.stepCount;
    const bool covered = s.stepOffsets.size() >= n && s.stepMuted.size() >= n && s.stepTies.size() >= n &&
                         s.stepVelocityOffsets.size() >= n && s.stepPitchRandomnessMin.size() >= n &&
                         s.stepPitchRandomnessMax.size() >= n && s.stepVelocityRandomnessMin.size() >= n &&
                         s.stepVelocityRandomnessMax.size() >= n && s.stepGateLength.size() >= n &&
                         s.stepGateRandomnessMin.size() >= n && s.stepGateRandomnessMax.size() >= n &&
                         s.stepTimingOffsetsMs.size() >= n && s.stepTimingRandomnessMinMs.size() >= n &&
                         s.stepTimingRandomnessMaxMs.size() >= n;
    // The result is true only when some list was shorter than stepCount and ResizeSteps(0) was
    // called; when all cover it, nothing changes.
    if (covered)
        return false;
    s.ResizeSteps(0);
    return true;
}

// [SECTION] Geometry

StepLaneLayout ComputeStepLaneLayout(float fontSize, float availableWidth, uint32_t stepCount)
{
    // Sizes are set for a 16 px font and scaled by u. At font 16 a step is 64 px, so 300 px fits
    // floor(300/64) = 4 steps per row, and 10 steps take (10-1)/4+1 = 3 rows.
    const float u = fontSize / 16.0f;
    StepLaneLayout layout;
    layout.stepWidth = 64.0f * u;
    layout.laneHeight = 190.0f * u;
    layout.rulerHeight = 12.0f * u;
    const float perRow = layout.stepWidth > 0 ? std::floor(availableWidth / layout.stepWidth) : 1.0f;
    // Less than one step's width still gives one step per row. The cap of 4096 keeps the
    // float-to-integer cast in range.
    layout.stepsPerRow = perRow >= 1.0f ? uint32_t(std::min(perRow, 4096.0f)) : 1u;
    layout.rows = stepCount == 0 ? 0 : (stepCount - 1) / layout.stepsPerRow + 1;
    return layout;
}

StepRow ArpeggiatorRowSteps(uint32_t stepCount, uint32_t stepsPerRow, uint32_t row)
{
    StepRow r;
    // The 64-bit product cannot wrap for a large row index. A row past the end gives count 0
    // starting at stepCount.
    const uint64_t first = uint64_t(row) * std::max(stepsPerRow, 1u);
    if (first >= stepCount)
        return {stepCount, 0};
    r.first = uint32_t(first);
    // The last row may be short: with 10 steps and 4 per row, row 2 starts at 8 with count 2.
    r.count = std::min<uint32_t>(std::max(stepsPerRow, 1u), stepCount - r.first);
    return r;
}

StepLaneStrips ComputeStepLaneStrips(float laneTop, float laneBottom, float u)
{
    StepLaneStrips s;
    // From top to bottom the lane holds the value plot (zero in its middle), the pill strip 3..11
    // u below it and the randomness strip 12..20 u below it.
    s.plotTop = laneTop + 2 * u;
    s.plotBottom = laneBottom - 22 * u;
    s.zeroY = (s.plotTop + s.plotBottom) / 2;
    s.pillTop = s.plotBottom + 3 * u;
    s.pillBottom = s.plotBottom + 11 * u;
    s.randomTop = s.plotBottom + 12 * u;
    s.randomBottom = s.plotBottom + 20 * u;
    return s;
}

uint32_t StepUnderPointer(float x, float laneLeft, float stepWidth, StepRow row)
{
    return row.first + BarDragColumn(x, laneLeft, stepWidth, row.count);
}

bool PointInPill(float x, float y, float left, float top, float right, float bottom)
{
    if (x < left || x > right || y < top || y > bottom)
        return false;
    // The pill is a stadium shape. Clamping finds the nearest point on the segment between the
    // end-circle centres, and the point is inside when within radius of it.
    const float radius = std::min(right - left, bottom - top) / 2;
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

BarSpan ValueBarSpan(int32_t tool, int value, const StepLaneStrips& s, int valueRange)
{
    const float range = float(std::max(valueRange, 1));
    // Gate bars rise from the plot's bottom, with 100 filling the plot. Other tools grow from
    // zeroY, up when positive and down when negative.
    if (tool == ArpeggiatorTool_Gate) {
        const float top = s.plotBottom - float(value) * (s.plotBottom - s.plotTop) / 100.0f;
        return {top, s.plotBottom};
    }
    // With zeroY 100, plotBottom 180, range 24 and value 12, end is 100 - 12·80/24 = 60, so the
    // span runs 60..100.
    const float end = s.zeroY - float(value) * (s.plotBottom - s.zeroY) / range;
    return {std::min(end, s.zeroY), std::max(end, s.zeroY)};
}

// [SECTION] Note blocks

uint32_t OwnerStep(const ArpeggiatorSettings& settings, uint32_t step)
{
    return uint32_t(ArpeggiatorSettings::FindUntiedStep(settings, step));
}

void CutRowIntoBlocks(const ArpeggiatorSettings& s, StepRow row, std::vector<StepBlock>& blocks)
{
    blocks.clear();
    const uint32_t count = s.stepCount;
    // Steps past the end of stepTies count as untied.
    auto tied = [&s](uint32_t step) { return step < s.stepTies.size() && s.stepTies[step] != 0; };
    uint32_t step = row.first;
    const uint32_t end = row.first + row.count;
    while (step < end) {
        StepBlock block;
        block.first = step;
        // A block runs on while each step ties to the next, but stops at the row's end, so a block
        // never crosses rows.
        while (step + 1 < end && tied(step))
            ++step;
        block.last = step;
        block.owner = OwnerStep(s, block.first);
        // openLeft: the step before the block ties into it, wrapping so that block 0 of 8 steps
        // checks step 7. openRight: the block's last step ties on past it.
        block.openLeft = count > 0 && tied((block.first + count - 1) % count);
        block.openRight = tied(block.last);
        blocks.push_back(block);
        ++step;
    }
}

// [SECTION] Drags

uint32_t BarDragColumn(float pointerX, float laneLeft, float stepWidth, uint32_t count)
{
    // An empty row maps every pointer to column 0.
    if (count == 0)
        return 0;
    // The column is truncated and clamped to the row, so a pointer left of the lane picks the
    // first column and one right of it the last. A stepWidth below 1 is taken as 1.
    const double column = std::trunc(double(pointerX - laneLeft) / double(std::max(stepWidth, 1.0f)));
    return uint32_t(std::clamp(column, 0.0, double(count - 1)));
}

int BarDragValue(int32_t tool, float pointerY, float plotTop, float plotBottom, float zeroY, int valueRange)
{
    if (tool == ArpeggiatorTool_Gate) {
        const float height = std::max(plotBottom - plotTop, 1.0f);
        // For gate, plotBottom gives 0 and plotTop gives valueRange, clamped to 0..100. The other
        // tools measure from zeroY over half the plot: with half 80 and range 24, 40 px above zero
        // gives 12.
        return int(std::clamp(std::lround((plotBottom - pointerY) * float(valueRange) / height), 0L, 100L));
    }
    const float half = std::max(plotBottom - zeroY, 1.0f);
    return int(std::clamp(std::lround((zeroY - pointerY) * float(valueRange) / half), long(-valueRange),
                          long(valueRange)));
}

RandomnessPillSpan ComputeRandomnessPillSpan(float centreX, float pillWidth, int magnitude, int minimum, int maximum)
{
    const float half = pillWidth / 2;
    // Pixels per unit are set so that ±magnitude reaches the pill's half width. Both ends are
    // clamped to the pill, and equal min and max flag a point span.
    const float k = half / float(std::max(magnitude, 1));
    const float left = std::clamp(centreX + float(minimum) * k, centreX - half, centreX + half);
    const float right = std::clamp(centreX + float(maximum) * k, centreX - half, centreX + half);
    return {left, right, minimum == maximum};
}

double RandomDragDelta(float pointerX, float origin, float scale, bool pastThreshold)
{
    // There is no change until the drag passes its threshold; scale is kept at least 0.001 so the
    // division stays finite.
    if (!pastThreshold)
        return 0.0;
    return double(pointerX - origin) / double(std::max(scale, 0.001f));
}

// [SECTION] Colours and labels

StepRgb VelocityPillColor(int velocityOffset)
{
    // Offsets map to 1..127, so 0 gives x 64 and t = 63/126 = 0.5. The first half blends toward
    // (0.18, 0.78, 0.38) and the second from there to (0.94, 0.24, 0.20).
    const int x = std::clamp(velocityOffset + 64, 1, 127);
    const float t = float(x - 1) / 126.0f;
    if (t < 0.5f) {
        const float s = 2 * t;
        return {0.18f, 0.48f + 0.30f * s, 0.96f - 0.58f * s};
    }
    const float s = 2 * (t - 0.5f);
    return {0.18f + 0.76f * s, 0.78f - 0.54f * s, 0.38f - 0.18f * s};
}

const char* StepNoteName(int offset)
{
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The double modulo keeps negative offsets in range: -1 gives ((-1 % 12) + 12) % 12 = 11, "B".
    return kNames[((offset % 12) + 12) % 12];
}

// [SECTION] Ruler

double StepsPerBar(uint8_t stepRateIndex)
{
    // An index past the table takes the last rate. A bar is 384 ticks here, so a 96-tick rate
    // gives 4 steps per bar.
    const size_t index = std::min<size_t>(stepRateIndex, kArpeggiatorStepRateCount - 1);
    return 384.0 / double(ArpeggiatorStepRates[index].ticks);
}

void RulerBarSegments(uint8_t stepRateIndex, uint32_t stepCount, StepRow row, std::vector<RulerSegment>& segments)
{
    segments.clear();
    const double b = StepsPerBar(stepRateIndex);
    const double rowStart = row.first;
    const double rowEnd = double(row.first) + row.count;
    // Counting starts at the bar holding the row's first step; 1e-9 guards a value rounded just
    // below a whole bar. With 4 steps per bar, a row at 6 of count 4 and 16 steps, the segments
    // are 0..2 and 2..4.
    for (uint64_t bar = uint64_t(std::floor(rowStart / b + 1e-9));; ++bar) {
        const double start = double(bar) * b;
        const double end = start + b;
        // A bar that starts past the row ends the loop, as does one that ends past the pattern, so
        // a partial last bar gets no segment.
        if (start >= rowEnd || end > double(stepCount) + 1e-6)
            break;
        if (end <= rowStart)
            continue;
        segments.push_back({std::max(start, rowStart) - rowStart, std::min(end, rowEnd) - rowStart});
    }
}

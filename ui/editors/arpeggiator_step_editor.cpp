// The arpeggiator step editor.
//
// Sections: storage keys / tool row / one row of steps / drags after the rows
// / the section.
#include "ui/editors/arpeggiator_step_editor.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/localisation.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/rules/arpeggiator_step_math.h"
#include "ui/rules/knob_math.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// [SECTION] Storage keys

// Ids of the drag state in the child window's storage; taken at the
// section's id level so every row reads the same entries.
struct StepEditorKeys {
    ImGuiID tool, randomStep, randomTool, randomOrigin, randomScale, randomMinimum, randomMaximum, resetPending;
    ImGuiID barFirst, barCount, barTool, barLeft, barWidth, barTop, barBottom, barZero, barRange;
    ImGuiID muteActive, muteTarget, muteStep, tieActive, tieTarget;

    // Each key is hashed on the id stack current at construction, so it must be built before any
    // row pushes its index. DrawArpeggiatorStepsSection builds one per frame, which gives the same
    // ids every frame while the surrounding id stack is unchanged.
    StepEditorKeys()
        : tool(ImGui::GetID("arp_step_tool")), randomStep(ImGui::GetID("arp_random_drag_step")),
          randomTool(ImGui::GetID("arp_random_drag_tool")), randomOrigin(ImGui::GetID("arp_random_drag_origin")),
          randomScale(ImGui::GetID("arp_random_drag_scale")),
          randomMinimum(ImGui::GetID("arp_random_drag_minimum")),
          randomMaximum(ImGui::GetID("arp_random_drag_maximum")),
          resetPending(ImGui::GetID("arp_random_drag_reset_pending")),
          barFirst(ImGui::GetID("arp_bar_drag_first_step")), barCount(ImGui::GetID("arp_bar_drag_step_count")),
          barTool(ImGui::GetID("arp_bar_drag_tool")), barLeft(ImGui::GetID("arp_bar_drag_lane_left")),
          barWidth(ImGui::GetID("arp_bar_drag_step_width")), barTop(ImGui::GetID("arp_bar_drag_plot_top")),
          barBottom(ImGui::GetID("arp_bar_drag_plot_bottom")), barZero(ImGui::GetID("arp_bar_drag_zero_y")),
          barRange(ImGui::GetID("arp_bar_drag_value_range")), muteActive(ImGui::GetID("arp_mute_drag_active")),
          muteTarget(ImGui::GetID("arp_mute_drag_target")), muteStep(ImGui::GetID("arp_mute_drag_step")),
          tieActive(ImGui::GetID("arp_tie_drag_active")), tieTarget(ImGui::GetID("arp_tie_drag_target"))
    {
    }
};

// Ends every drag by writing its "none" value: -1 for the step keys, 0 for the paint flags. The
// tool and the stored geometry are left alone; they are read only while a drag's step key is
// valid. Every press that starts a drag calls this first, so a new press ends whatever drag was
// running.
void ClearDrags(ImGuiStorage* st, const StepEditorKeys& k)
{
    // Without this, a release after another press would still clear the randomness range of the
    // old step.
    st->SetBool(k.resetPending, false);
    st->SetInt(k.randomStep, -1);
    st->SetInt(k.barFirst, -1);
    st->SetInt(k.muteActive, 0);
    st->SetInt(k.tieActive, 0);
}

// The -1 sentinel fails the first test. The cast happens only after that test, so a negative value
// never wraps. With stepCount 4, step 3 passes and step 4 fails.
bool ValidStep(int step, const ArpeggiatorSettings& s)
{
    return step >= 0 && uint64_t(step) < s.stepCount;
}

ImU32 Colour(ThemeColor role, float alpha = 1.0f)
{
    // Packs the palette role at the given alpha into the draw list's colour format.
    return ImGui::GetColorU32(PaletteColor(role, alpha));
}

// Tooltips of the lanes' drawn parts (not items), also given to the probe.
void StepTooltip(const std::string& text)
{
    // The text goes through "%s", so a '%' inside a translated string is printed rather than read
    // as a format.
    ImGui::SetTooltip("%s", text.c_str());
    ProbeReportTooltip(text.c_str());
}

std::string RandomnessTooltip(const StepRandomnessField& field, uint32_t step, int minimum, int maximum)
{
    // Steps are zero-based here and shown one-based. The first line is the field's own message
    // with step, minimum and maximum; the second is a fixed range hint.
    return fmt::format("{}\n{}", TrFormat(field.tooltipKey, step + 1, minimum, maximum),
                       Tr("processor.step_randomness_range_tooltip"));
}

std::string MuteTooltip(uint32_t step, bool muted)
{
    return fmt::format("{}: {}", TrFormat("processor.step_tooltip", step + 1),
                       Tr(muted ? "processor.step_muted" : "processor.step_unmuted"));
}

// Centres only horizontally; `top` is the text's top edge. A 30 px wide label at centreX 100
// starts at x 85.
void DrawCentredText(ImDrawList* dl, float centreX, float top, ImU32 colour, const char* text)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    dl->AddText(ImVec2(centreX - size.x / 2, top), colour, text);
}

int StepEntry(const std::vector<uint8_t>& list, uint32_t step)
{
    // A read past the end of a short list counts as 0, so a missing entry shows as unmuted or
    // untied.
    return step < list.size() ? list[step] : 0;
}

// [SECTION] One row of steps

struct RowContext {
    // The settings being edited; every drag writes into them in place.
    ArpeggiatorSettings& s;
    ImGuiStorage* st;
    const StepEditorKeys& k;
    // The tool chosen this frame, after digit keys and buttons.
    int32_t tool;
    const StepLaneLayout& layout;
    // Size unit, fontSize / 16: 1 at a 16 px font, 1.5 at 24 px.
    float u;
    // Scratch lists refilled for each row by CutRowIntoBlocks and RulerBarSegments; one pair of
    // vectors serves every row.
    std::vector<StepBlock>& blocks;
    std::vector<RulerSegment>& segments;
};

// Called twice per row: a fill pass before the step columns and an outline pass after them, so
// outlines sit above pills and labels. With row.first 8, a block over steps 9..10 and W 40, it
// spans laneLeft+40 to laneLeft+120.
void DrawBlocks(RowContext& c, ImDrawList* dl, StepRow row, float laneLeft, const StepLaneStrips& strips,
                bool outlines)
{
    const float W = c.layout.stepWidth;
    const float rounding = 4 * c.u;
    for (const StepBlock& b : c.blocks) {
        float x0 = laneLeft + float(b.first - row.first) * W;
        float x1 = laneLeft + float(b.last + 1 - row.first) * W;
        ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
        // A closed side is inset by u and rounded; an open side runs flush to the step edge with
        // square corners.
        if (!b.openLeft) {
            x0 += c.u;
            corners |= ImDrawFlags_RoundCornersLeft;
        }
        if (!b.openRight) {
            x1 -= c.u;
            corners |= ImDrawFlags_RoundCornersRight;
        }
        // With both sides open, no corner is rounded, so the radius is zeroed.
        const float r = corners == ImDrawFlags_RoundCornersNone ? 0.0f : rounding;
        // Muting is read from the block's owner step, so every column of a block shares its look.
        const bool muted = StepEntry(c.s.stepMuted, b.owner) != 0;
        if (outlines) {
            dl->AddRect(ImVec2(x0, strips.plotTop), ImVec2(x1, strips.plotBottom),
                        muted ? Colour(ThemeColor_Frame) : Colour(ThemeColor_Accent, 0.62f), r, corners, c.u);
            continue;
        }
        dl->AddRectFilled(ImVec2(x0, strips.plotTop), ImVec2(x1, strips.plotBottom),
                          muted ? Colour(ThemeColor_Surface) : Colour(ThemeColor_Accent, 0.24f), r, corners);
        // Tools without a value bar show only the block fill.
        if (!ArpeggiatorToolHasBar(c.tool))
            continue;
        const int range = ArpeggiatorToolValueRange(c.tool);
        const BarSpan bar = ValueBarSpan(c.tool, ArpeggiatorToolValue(c.s, c.tool, b.owner), strips, range);
        // A bar of zero height is not drawn at all.
        if (bar.bottom - bar.top > 0)
            dl->AddRectFilled(ImVec2(x0, bar.top), ImVec2(x1, bar.bottom),
                              muted ? Colour(ThemeColor_Frame) : Colour(ThemeColor_Accent, 0.8f), r, corners);
    }
}

// Stores the owner step, the tool, the pointer x at the press, the pixels per unit and the range
// at the press. ContinueDrags then recomputes the range from that origin each frame instead of
// adding up deltas. Shift held at the press marks a reset that the release carries out unless the
// pointer moves.
void StartRandomDrag(RowContext& c, uint32_t owner, float scale, int minimum, int maximum)
{
    ClearDrags(c.st, c.k);
    c.st->SetInt(c.k.randomStep, int(owner));
    c.st->SetInt(c.k.randomTool, c.tool);
    c.st->SetFloat(c.k.randomOrigin, ImGui::GetIO().MousePos.x);
    c.st->SetFloat(c.k.randomScale, scale);
    c.st->SetInt(c.k.randomMinimum, minimum);
    c.st->SetInt(c.k.randomMaximum, maximum);
    c.st->SetBool(c.k.resetPending, ImGui::GetIO().KeyShift);
}

// The pills, labels and their clicks of one step column.
void DrawStepColumn(RowContext& c, ImDrawList* dl, uint32_t step, uint32_t column, float laneLeft,
                    const StepLaneStrips& strips, bool laneHovered, bool laneClicked)
{
    const ImGuiIO& io = ImGui::GetIO();
    const float W = c.layout.stepWidth;
    // Pill colour, randomness range and the top label all come from OwnerStep(step), not from the
    // step itself.
    const uint32_t owner = OwnerStep(c.s, step);
    const bool muted = StepEntry(c.s.stepMuted, owner) != 0;
    // Column 2 with W 40 centres at laneLeft + 100; the pills take 68% of the width (27.2 px
    // here).
    const float cx = laneLeft + (float(column) + 0.5f) * W;
    const float pw = 0.68f * W;
    const ImVec2 pillMin(cx - pw / 2, strips.pillTop), pillMax(cx + pw / 2, strips.pillBottom);
    const ImVec2 randomMin(cx - pw / 2, strips.randomTop), randomMax(cx + pw / 2, strips.randomBottom);
    // Stops the velocity pill from reacting while a randomness drag is held.
    const bool randomDragRunning = c.st->GetInt(c.k.randomStep, -1) >= 0 && ImGui::IsMouseDown(0);

    const int velocity = ArpeggiatorToolValue(c.s, ArpeggiatorTool_Velocity, owner);
    const StepRgb rgb = VelocityPillColor(velocity);
    // A radius of half the height gives the pills fully round ends.
    const float pillRounding = (strips.pillBottom - strips.pillTop) / 2;
    dl->AddRectFilled(pillMin, pillMax, ImGui::GetColorU32(ImVec4(rgb.r, rgb.g, rgb.b, muted ? 0.45f : 1.0f)),
                      pillRounding);
    dl->AddRect(pillMin, pillMax, ImGui::GetColorU32(ImVec4(rgb.r, rgb.g, rgb.b, muted ? 0.55f : 0.75f)),
                pillRounding, 0, 1.0f);

    const StepRandomnessField field = GetStepRandomnessField(c.s, c.tool);
    const float randomRounding = (strips.randomBottom - strips.randomTop) / 2;
    dl->AddRectFilled(randomMin, randomMax, Colour(ThemeColor_Surface), randomRounding);
    // Frame when the tool has no randomness field, Info for velocity, Warning for the other tools.
    const ThemeColor rangeRole = field.minimum == nullptr            ? ThemeColor_Frame
                                 : c.tool == ArpeggiatorTool_Velocity ? ThemeColor_Info
                                                                      : ThemeColor_Warning;
    int rangeMin = 0, rangeMax = 0;
    if (field.minimum) {
        // Bounds-checked reads; a missing entry shows as 0.
        rangeMin = owner < field.minimum->size() ? (*field.minimum)[owner] : 0;
        rangeMax = owner < field.maximum->size() ? (*field.maximum)[owner] : 0;
        // With `line` set, only span.left is used, drawn as a thin marker; otherwise the span is
        // filled from left to right.
        const RandomnessPillSpan span = ComputeRandomnessPillSpan(cx, pw, field.magnitude, rangeMin, rangeMax);
        const ImU32 colour = Colour(rangeRole, muted ? 0.45f : 1.0f);
        if (span.line)
            dl->AddLine(ImVec2(span.left, strips.randomTop + c.u), ImVec2(span.left, strips.randomBottom - c.u),
                        colour, 1.5f * c.u);
        else
            dl->AddRectFilled(ImVec2(span.left, strips.randomTop), ImVec2(span.right, strips.randomBottom), colour,
                              randomRounding);
    }
    dl->AddRect(randomMin, randomMax, Colour(rangeRole, muted ? 0.35f : 0.65f), randomRounding, 0, 1.0f);

    // The timing tool shows a signed millisecond offset ("+5 ms", "+0 ms", "-3 ms"); every other
    // tool shows the owner's pitch as a note name.
    std::string top = c.tool == ArpeggiatorTool_Timing
                          ? fmt::format("{:+} ms", ArpeggiatorToolValue(c.s, ArpeggiatorTool_Timing, owner))
                          : std::string(StepNoteName(ArpeggiatorToolValue(c.s, ArpeggiatorTool_Pitch, owner)));
    DrawCentredText(dl, cx, strips.plotTop + 4 * c.u, ImGui::GetColorU32(ImGuiCol_Text), top.c_str());
    // Two digits at least: step 0 shows "01" and step 99 shows "100".
    const std::string number = fmt::format("{:02d}", step + 1);
    DrawCentredText(dl, cx, strips.plotBottom - ImGui::GetTextLineHeight() - 6 * c.u,
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), number.c_str());

    const ImVec2 mouse = io.MousePos;
    if (field.minimum && laneHovered &&
        PointInPill(mouse.x, mouse.y, randomMin.x, randomMin.y, randomMax.x, randomMax.y)) {
        if (laneClicked)
            StartRandomDrag(c, owner, (pw / 2) / float(field.magnitude), rangeMin, rangeMax);
        // Once a drag is under way, including one started by this click, ContinueDrags shows the
        // live tooltip instead.
        if (!(c.st->GetInt(c.k.randomStep, -1) >= 0 && ImGui::IsMouseDown(0)))
            StepTooltip(RandomnessTooltip(field, step, rangeMin, rangeMax));
    }
    // Skipped for the tie tool and during a randomness drag. Only a Shift-click acts on the pill:
    // it writes velocity 0 to the owner step and ends drags.
    if (laneHovered && c.tool != ArpeggiatorTool_Tie && !randomDragRunning &&
        PointInPill(mouse.x, mouse.y, pillMin.x, pillMin.y, pillMax.x, pillMax.y)) {
        if (laneClicked && io.KeyShift) {
            SetArpeggiatorToolValue(c.s, ArpeggiatorTool_Velocity, owner, 0);
            ClearDrags(c.st, c.k);
        }
        StepTooltip(TrFormat("processor.step_velocity_value", step + 1,
                             ArpeggiatorToolValue(c.s, ArpeggiatorTool_Velocity, owner)));
    }
}

// A press in the plot area: a reset with Shift, else the tool's drag.
void PressPlot(RowContext& c, StepRow row, uint32_t step, uint32_t owner, float laneLeft,
               const StepLaneStrips& strips)
{
    // Shift-click resets the tool's value for this step and owner and starts no drag.
    if (ImGui::GetIO().KeyShift) {
        ResetArpeggiatorToolValue(c.s, c.tool, step, owner);
        ClearDrags(c.st, c.k);
        return;
    }
    ClearDrags(c.st, c.k);
    if (c.tool == ArpeggiatorTool_Mute) {
        // The target is the opposite of the owner's current state. It is applied now and stored,
        // so painting over other steps writes the same value.
        const bool target = StepEntry(c.s.stepMuted, owner) == 0;
        c.st->SetInt(c.k.muteActive, 1);
        c.st->SetInt(c.k.muteTarget, target ? 1 : 0);
        c.st->SetInt(c.k.muteStep, int(owner));
        c.s.stepMuted[owner] = target ? 1 : 0;
    } else if (c.tool == ArpeggiatorTool_Tie) {
        // Ties are kept per step, not per owner; DrawStepRow passes the step itself as owner for
        // this tool.
        const bool target = StepEntry(c.s.stepTies, step) == 0;
        c.st->SetInt(c.k.tieActive, 1);
        c.st->SetInt(c.k.tieTarget, target ? 1 : 0);
        c.s.stepTies[step] = target ? 1 : 0;
    } else {
        // The pressed row's geometry is stored, so ContinueDrags maps the pointer against that row
        // even after the pointer leaves it.
        c.st->SetInt(c.k.barFirst, int(row.first));
        c.st->SetInt(c.k.barCount, int(row.count));
        c.st->SetInt(c.k.barTool, c.tool);
        c.st->SetFloat(c.k.barLeft, laneLeft);
        c.st->SetFloat(c.k.barWidth, c.layout.stepWidth);
        c.st->SetFloat(c.k.barTop, strips.plotTop);
        c.st->SetFloat(c.k.barBottom, strips.plotBottom);
        c.st->SetFloat(c.k.barZero, strips.zeroY);
        c.st->SetFloat(c.k.barRange, float(ArpeggiatorToolValueRange(c.tool)));
    }
}

std::string PlotTooltip(const RowContext& c, uint32_t step, uint32_t owner)
{
    if (c.tool == ArpeggiatorTool_Mute)
        return MuteTooltip(step, StepEntry(c.s.stepMuted, owner) != 0);
    if (c.tool == ArpeggiatorTool_Tie)
        return TrFormat(StepEntry(c.s.stepTies, step) ? "processor.step_tied" : "processor.step_untied", step + 1);
    // The message key depends on the scale mode as well as the tool.
    return TrFormat(ArpeggiatorToolValueKey(c.tool, c.s.scaleMode), step + 1,
                    ArpeggiatorToolValue(c.s, c.tool, owner));
}

void DrawStepRow(RowContext& c, uint32_t rowIndex)
{
    // A row past the last step has no steps and returns before pushing its id.
    const StepRow row = ArpeggiatorRowSteps(c.s.stepCount, c.layout.stepsPerRow, rowIndex);
    if (row.count == 0)
        return;
    const float W = c.layout.stepWidth;
    ImGui::PushID(int(rowIndex));
    // One invisible button over the whole lane supplies hover and click; pills, plot and blocks
    // are hit-tested by hand against the pointer.
    ImGui::InvisibleButton("##step_pitch_lane", ImVec2(float(row.count) * W, c.layout.laneHeight));
    const bool laneHovered = ImGui::IsItemHovered();
    const bool laneClicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const ImVec2 laneMin = ImGui::GetItemRectMin(), laneMax = ImGui::GetItemRectMax();
    ProbeReport(("##step_lane_" + std::to_string(rowIndex)).c_str(), "");
    const StepLaneStrips strips = ComputeStepLaneStrips(laneMin.y, laneMax.y, c.u);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(laneMin, laneMax, ImGui::GetColorU32(ImGuiCol_FrameBg), ImGui::GetStyle().FrameRounding);

    CutRowIntoBlocks(c.s, row, c.blocks);
    DrawBlocks(c, dl, row, laneMin.x, strips, false);
    for (uint32_t i = 0; i < row.count; ++i)
        DrawStepColumn(c, dl, row.first + i, i, laneMin.x, strips, laneHovered, laneClicked);
    DrawBlocks(c, dl, row, laneMin.x, strips, true);

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The x test is half-open, so a pointer on the lane's right edge counts as outside.
    const bool inPlot = mouse.x >= laneMin.x && mouse.x < laneMax.x && mouse.y >= strips.plotTop &&
                        mouse.y <= strips.plotBottom;
    if (laneHovered && inPlot) {
        const uint32_t step = StepUnderPointer(mouse.x, laneMin.x, W, row);
        // The tie tool works on the step under the pointer; the other tools work on its owner.
        const uint32_t owner = c.tool == ArpeggiatorTool_Tie ? step : OwnerStep(c.s, step);
        if (laneClicked)
            PressPlot(c, row, step, owner, laneMin.x, strips);
        // Hidden during a randomness drag, whose tooltip comes from ContinueDrags.
        if (!(c.st->GetInt(c.k.randomStep, -1) >= 0 && ImGui::IsMouseDown(0)))
            StepTooltip(PlotTooltip(c, step, owner));
    }
    // Paint drags reach every drawn row the pointer crosses.
    if (ImGui::IsMouseDown(0) && inPlot) {
        const uint32_t step = StepUnderPointer(mouse.x, laneMin.x, W, row);
        if (c.st->GetInt(c.k.muteActive, 0) != 0) {
            const uint32_t owner = OwnerStep(c.s, step);
            // Writes the target stored at the press, not a toggle, so passing over a step twice
            // leaves it as painted.
            c.s.stepMuted[owner] = uint8_t(c.st->GetInt(c.k.muteTarget, 0) != 0);
            // Kept up to date for the mute tooltip that ContinueDrags shows.
            c.st->SetInt(c.k.muteStep, int(owner));
        } else if (c.st->GetInt(c.k.tieActive, 0) != 0) {
            c.s.stepTies[step] = uint8_t(c.st->GetInt(c.k.tieTarget, 0) != 0);
        }
    }

    // The ruler: complete bars as separate segments.
    ImGui::Dummy(ImVec2(float(row.count) * W, c.layout.rulerHeight));
    const ImVec2 rulerMin = ImGui::GetItemRectMin(), rulerMax = ImGui::GetItemRectMax();
    const float rulerRounding = 0.35f * c.layout.rulerHeight;
    dl->AddRectFilled(rulerMin, rulerMax, ImGui::GetColorU32(ImGuiCol_FrameBg), rulerRounding);
    // Segments come from the step rate index and the step count for this row's columns.
    RulerBarSegments(c.s.stepRateIndex, c.s.stepCount, row, c.segments);
    // A segment from column 0 to endColumn 4 at W 40 is 160 px wide.
    for (const RulerSegment& segment : c.segments)
        dl->AddRectFilled(ImVec2(rulerMin.x + float(segment.firstColumn) * W, rulerMin.y),
                          ImVec2(rulerMin.x + float(segment.endColumn) * W, rulerMax.y),
                          Colour(ThemeColor_SurfaceActive), rulerRounding);
    // Pairs with the PushID of the row index; the early return above happens before that push.
    ImGui::PopID();
}

// [SECTION] Drags after the rows

void ContinueDrags(ArpeggiatorSettings& s, ImGuiStorage* st, const StepEditorKeys& k)
{
    // Runs once per frame after the rows, so it sees a drag started by a press in this same frame.
    const ImGuiIO& io = ImGui::GetIO();
    const int randomStep = st->GetInt(k.randomStep, -1);
    if (!ImGui::IsMouseDown(0)) {
        // On release, a randomness drag still marked for reset (Shift-click without movement) sets
        // that step's range to 0..0.
        if (st->GetBool(k.resetPending, false) && ValidStep(randomStep, s)) {
            const StepRandomnessField field = GetStepRandomnessField(s, st->GetInt(k.randomTool, 0));
            if (field.minimum && size_t(randomStep) < field.minimum->size() &&
                size_t(randomStep) < field.maximum->size()) {
                (*field.minimum)[size_t(randomStep)] = 0;
                (*field.maximum)[size_t(randomStep)] = 0;
            }
        }
        ClearDrags(st, k);
        return;
    }
    if (ValidStep(randomStep, s)) {
        const StepRandomnessField field = GetStepRandomnessField(s, st->GetInt(k.randomTool, 0));
        if (!field.minimum)
            return;
        // Any horizontal movement turns the Shift-press reset into an ordinary drag.
        const bool moved = ImGui::GetMouseDragDelta(0).x != 0.0f;
        if (moved)
            st->SetBool(k.resetPending, false);
        const double d = RandomDragDelta(io.MousePos.x, st->GetFloat(k.randomOrigin, 0.0f),
                                         st->GetFloat(k.randomScale, 1.0f), moved);
        int low = 0, high = 0;
        // The new range is clamped to minus and plus the field's magnitude; Shift is passed
        // through to MoveRangeByDrag.
        MoveRangeByDrag(st->GetInt(k.randomMinimum, 0), st->GetInt(k.randomMaximum, 0), -field.magnitude,
                        field.magnitude, io.KeyShift, &low, &high, d);
        (*field.minimum)[size_t(randomStep)] = int8_t(low);
        (*field.maximum)[size_t(randomStep)] = int8_t(high);
        StepTooltip(RandomnessTooltip(field, uint32_t(randomStep), low, high));
        return;
    }
    const int barFirst = st->GetInt(k.barFirst, -1);
    if (ValidStep(barFirst, s)) {
        // Clamped to at least 1, so BarDragColumn never gets a zero column count.
        const uint32_t count = uint32_t(std::max(st->GetInt(k.barCount, 1), 1));
        const uint32_t column = BarDragColumn(io.MousePos.x, st->GetFloat(k.barLeft, 0.0f),
                                              st->GetFloat(k.barWidth, 1.0f), count);
        // The sum is widened before the check. With barFirst 8, column 3 and stepCount 10, step 11
        // is out of range and nothing is written.
        const uint64_t stepAt = uint64_t(barFirst) + column;
        if (stepAt >= s.stepCount)
            return;
        // The value goes to the owner of the step under the pointer.
        const uint32_t step = OwnerStep(s, uint32_t(stepAt));
        const int32_t tool = st->GetInt(k.barTool, 0);
        // The second arguments of these reads are only used when a key is missing.
        const int value = BarDragValue(tool, io.MousePos.y, st->GetFloat(k.barTop, 0.0f),
                                       st->GetFloat(k.barBottom, 1.0f), st->GetFloat(k.barZero, 0.5f),
                                       int(st->GetFloat(k.barRange, 24.0f)));
        SetArpeggiatorToolValue(s, tool, step, value);
        StepTooltip(TrFormat(ArpeggiatorToolValueKey(tool, s.scaleMode), step + 1, value));
        return;
    }
    // Painting itself happens in DrawStepRow; here only its tooltip is kept alive.
    if (st->GetInt(k.muteActive, 0) != 0)
        StepTooltip(MuteTooltip(uint32_t(st->GetInt(k.muteStep, 0)), st->GetInt(k.muteTarget, 0) != 0));
}

// The digits choose a tool only in the editor the user works in: its window
// has the focus, no text field takes the keys, and no Ctrl, Alt or Super is
// held (Ctrl+1..8 show and hide windows).
bool ToolKeysReachTheEditor()
{
    const ImGuiIO& io = ImGui::GetIO();
    // RootAndChildWindows counts focus on the editor's child windows as well.
    return !io.WantTextInput && !io.KeyCtrl && !io.KeyAlt && !io.KeySuper &&
           ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
}

} // namespace

// [SECTION] The section

bool DrawArpeggiatorToolButton(int32_t* selectedTool, const char* icon, const char* labelKey, int32_t tool,
                               const char* shortcut)
{
    // The tool number makes each button's id distinct.
    const std::string id = "##arp_tool_" + std::to_string(tool);
    // Drawn as selected while it matches the current tool; 1.875 font sizes is 30 px at a 16 px
    // font.
    const bool clicked =
        CompactKnobButton(id.c_str(), icon, *selectedTool == tool, nullptr, 1.875f * ImGui::GetFontSize());
    if (clicked)
        *selectedTool = tool;
    // Shown as "label (shortcut)".
    const std::string tooltip = fmt::format("{} ({})", Tr(labelKey), shortcut);
    ItemTooltip(tooltip.c_str());
    return clicked;
}

void DrawArpeggiatorStepsSection(ArpeggiatorSettings& settings)
{
    // An old or hand-edited file may hold shorter lists than its step count.
    EnsureStepListsCoverCount(settings);
    // Storage of the current window, where all drag keys and the tool live.
    ImGuiStorage* st = ImGui::GetStateStorage();
    const StepEditorKeys keys;

    // Normalised, so a value in storage that is out of range still gives a valid tool.
    int32_t tool = NormalizeArpeggiatorTool(st->GetInt(keys.tool, 0));
    // Digits 1 to 6, without key repeat; if several are pressed in one frame, the highest wins.
    if (ToolKeysReachTheEditor())
        for (int digit = 1; digit <= 6; ++digit)
            if (ImGui::IsKeyPressed(ChordScancode(char('0' + digit)), false))
                tool = ArpeggiatorToolForDigit(digit);
    // The buttons come after the keys, so a click in the same frame overrides a digit.
    for (size_t i = 0; i < ArpeggiatorTools.size(); ++i) {
        const ArpeggiatorToolInfo& info = ArpeggiatorTools[i];
        if (i > 0)
            ImGui::SameLine();
        DrawArpeggiatorToolButton(&tool, info.icon, info.labelKey, info.tool, info.shortcut);
    }
    st->SetInt(keys.tool, tool);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    const float fontSize = ImGui::GetFontSize();
    const StepLaneLayout layout = ComputeStepLaneLayout(fontSize, ImGui::GetContentRegionAvail().x,
                                                        settings.stepCount);
    std::vector<StepBlock> blocks;
    std::vector<RulerSegment> segments;
    RowContext context{settings, st, keys, tool, layout, fontSize / 16.0f, blocks, segments};
    ImGuiListClipper clipper;
    // Each row's height is the lane, the ruler and the item spacing the invisible button and dummy
    // each add. The clipper draws only visible rows, so clicks and paint drags reach only those
    // rows.
    clipper.Begin(int(layout.rows),
                  layout.laneHeight + layout.rulerHeight + 2 * ImGui::GetStyle().ItemSpacing.y);
    while (clipper.Step())
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
            DrawStepRow(context, uint32_t(row));
    clipper.End();

    // Runs whether or not any row was visible, so a drag keeps going when its row scrolls out of
    // view.
    ContinueDrags(settings, st, keys);
}

// The arpeggiator editor window.
//
// Sections: controls / scale mode / the window.
#include "ui/editors/processor_editor_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/localisation.h"
#include "model/editor_state.h"
#include "ui/badges.h"
#include "ui/editors/arpeggiator_preset_bar.h"
#include "ui/editors/arpeggiator_step_editor.h"
#include "ui/editors/scale_controls.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/mask_editors.h"
#include "ui/rules/processor_editor_values.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// A knob's label: the translated caption, with the key as its stable id.
std::string KnobLabel(const char* key)
{
    // ImGui shows only the text before "##" and builds the id from the whole string, so the part
    // after it, the key, keeps the knob's state when the language changes.
    return std::string(Tr(key)) + "##" + key;
}

// A humanize range of -limit..limit; both ends are written back only when moved.
void HumanizeKnob(const char* labelKey, const char* tooltipKey, const char* format, int limit, int8_t& low,
                  int8_t& high, float width)
{
    // The knob works on a shown copy clamped to the limits; the stored pair changes only when
    // BipolarKnob reports an edit.
    ShownRange shown = ShownHumanizeRange(low, high, -limit, limit);
    if (BipolarKnob(KnobLabel(labelKey).c_str(), &shown.low, &shown.high, -limit, limit, format, tooltipKey, width,
                    Tr("processor.humanize.minimum_label"), Tr("processor.humanize.maximum_label"),
                    KnobSize_Large)) {
        // The callers' limits, 127 and 30, both fit the int8_t fields.
        low = int8_t(shown.low);
        high = int8_t(shown.high);
    }
}

// [SECTION] Controls

void DrawControls(ArpeggiatorSettings& s)
{
    // Four groups, pattern, playback, timing and humanize; KnobGridCell(grid, g, r) later places
    // each knob as slot r of group g.
    const char* captions[4] = {Tr("processor.pattern"), Tr("processor.playback"), Tr("processor.timing"),
                               Tr("processor.humanize")};
    const KnobGrid grid = ComputeKnobGrid(4, 2, captions, 4, nullptr, 0);
    const float width = grid.cellWidth;
    for (int group = 0; group < 4; ++group)
        DrawKnobGridCaption(grid, group, captions[group]);

    KnobGridCell(grid, 0, 0);
    // The knob edits an int copy; the write back clamps it to 1..128 before narrowing to uint32_t.
    int steps = int(s.stepCount);
    if (KnobInt(KnobLabel("processor.steps").c_str(), &steps, 1, 128, "%d", KnobSize_Large, 4, false, width)) {
        s.stepCount = uint32_t(std::clamp(steps, 1, 128));
        // The step list is resized after each count change, so it follows the new count.
        s.ResizeSteps(0);
    }
    KnobGridCell(grid, 0, 1);
    // The stored rate index is mapped to the index shown; on a change the result is clamped to the
    // valid name range before it is stored.
    int rate = ShownArpeggiatorRateIndex(s.stepRateIndex);
    if (KnobCombo(KnobLabel("processor.rate").c_str(), &rate, ArpeggiatorRateNames().data(),
                  kArpeggiatorRateNameCount, KnobSize_Large, 4, {}, width))
        s.stepRateIndex = uint8_t(std::clamp(rate, 0, kArpeggiatorRateNameCount - 1));

    KnobGridCell(grid, 1, 0);
    const char* modes[3] = {Tr("processor.mode.up"), Tr("processor.mode.down"), Tr("processor.mode.chord")};
    // A stored mode past chord is shown as chord (index 2), and it is written back only if the
    // user changes it.
    int mode = std::min(int(s.mode), 2);
    if (KnobCombo(KnobLabel("processor.mode").c_str(), &mode, modes, 3, KnobSize_Large, 0, {}, width))
        s.mode = ArpeggiatorMode(std::clamp(mode, 0, 2));
    KnobGridCell(grid, 1, 1);
    int octaves = s.octaveRepeats;
    if (KnobInt(KnobLabel("processor.octave_repeats").c_str(), &octaves, -4, 4, "%+d", KnobSize_Large, 0, false,
                width, "processor.octave_repeats_tooltip"))
        s.octaveRepeats = int8_t(std::clamp(octaves, -4, 4));

    KnobGridCell(grid, 2, 0);
    // A stored swing above 100 shows as 100 without being changed until the knob moves.
    int swing = std::min<int>(s.swingPercent, 100);
    if (KnobInt(KnobLabel("processor.swing").c_str(), &swing, 0, 100, "%d%%", KnobSize_Large, 0, false, width,
                "processor.swing_tooltip"))
        s.swingPercent = uint8_t(std::clamp(swing, 0, 100));
    KnobGridCell(grid, 2, 1);
    // Widened to int for the knob, then clamped to -500..500 ms before narrowing back to int16_t.
    int delay = s.globalDelayMs;
    if (KnobInt(KnobLabel("processor.global_delay").c_str(), &delay, -500, 500, "%+d ms", KnobSize_Large, 0, false,
                width, "processor.global_delay_tooltip"))
        s.globalDelayMs = int16_t(std::clamp(delay, -500, 500));

    KnobGridCell(grid, 3, 0);
    HumanizeKnob("processor.humanize.velocity", "processor.humanize.velocity_tooltip", "%+d..%+d", 127,
                 s.velocityHumanizeMinOffset, s.velocityHumanizeMaxOffset, width);
    KnobGridCell(grid, 3, 1);
    HumanizeKnob("processor.humanize.timing", "processor.humanize.timing_tooltip", "%+d..%+d ms", 30,
                 s.timingHumanizeMinMs, s.timingHumanizeMaxMs, width);
    EndKnobGrid(grid);
}

// [SECTION] Scale mode

// A header with the scale-mode switch at its left; returns whether it is open.
bool ScaleModeHeader(ArpeggiatorSettings& s)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushID("arpeggiator_scale_mode_header");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID kExpanded = ImGui::GetID("##expanded");
    const float frameHeight = ImGui::GetFrameHeight();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The bar is one frame padding taller than a frame, which leaves room around the toggle it
    // holds.
    const float height = std::max(frameHeight, frameHeight + style.FramePadding.y);
    const ImVec2 max(min.x + std::max(ImGui::GetContentRegionAvail().x, 1.0f), min.y + height);
    // The expanded flag lives in the window's state storage under this header's id, and it starts
    // open.
    bool open = storage->GetBool(kExpanded, true);

    // The toggle sits one frame padding in from the left and is centred vertically in the bar.
    ImGui::SetCursorScreenPos(ImVec2(min.x + style.FramePadding.x, min.y + (height - frameHeight) / 2));
    bool scaleMode = s.scaleMode;
    if (ToggleKnob("##processor_scale_mode", &scaleMode, false))
        s.scaleMode = scaleMode;
    ItemTooltip(Tr("processor.scale_mode_tooltip"));
    // The invisible button starts at the toggle's right edge, so a click on the toggle changes
    // scale mode without folding the section.
    const float buttonLeft = ImGui::GetItemRectMax().x;
    ImGui::SetCursorScreenPos(ImVec2(buttonLeft, min.y));
    // Widths are kept at least 1, since ImGui does not accept a zero-sized invisible button.
    ImGui::InvisibleButton("##header", ImVec2(std::max(max.x - buttonLeft, 1.0f), height));
    ProbeReport("##scale_mode_header", "");
    const bool hovered = ImGui::IsItemHovered();
    // IsItemActivated is true only on the press frame, so each click flips the flag once.
    if (ImGui::IsItemActivated())
        open = !open;
    storage->SetBool(kExpanded, open);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The whole bar, toggle included, counts for the hover outline; IsWindowHovered keeps a window
    // or popup lying over the bar from lighting it.
    const bool barHovered = ImGui::IsMouseHoveringRect(min, max, true) && ImGui::IsWindowHovered();
    if (barHovered)
        dl->AddRect(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.45f)), 4.0f, 0, 1.25f);
    else
        dl->AddRect(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_Frame)), 4.0f, 0, 1.0f);
    const float midY = (min.y + max.y) / 2;
    const ImVec2 centre(buttonLeft + style.ItemSpacing.x + frameHeight / 2, midY);
    // The knob face right of the toggle marks the fold state and is lit while the section is open.
    DrawKnobFace(dl, centre, frameHeight / 2 - 2, hovered, open, open);
    const ImU32 textColour = ImGui::GetColorU32((hovered || open) ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImFont* font = ImGui::GetFont();
    const float iconSize = 0.42f * frameHeight;
    DrawCenteredGlyph(dl, centre, font, IconMusic, font->CalcTextSizeA(iconSize, FLT_MAX, 0.0f, IconMusic),
                      textColour, iconSize);
    const float textY = midY - ImGui::GetTextLineHeight() / 2;
    dl->AddText(ImVec2(centre.x + frameHeight / 2 + style.ItemSpacing.x, textY), textColour,
                Tr("processor.scale_mode"));
    const char* chevron = open ? IconChevronDown : IconChevronRight;
    dl->AddText(ImVec2(max.x - style.FramePadding.x - 2 - ImGui::CalcTextSize(chevron).x, textY), textColour,
                chevron);
    // The cursor moves below the bar, and the Dummy submits an item there so ImGui extends the
    // layout to cover the bar.
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::PopID();
    return open;
}

void DrawScaleModeSection(ArpeggiatorSettings& s, bool allowGlobalScale)
{
    // A folded section still shows the header and its scale-mode toggle.
    if (!ScaleModeHeader(s))
        return;
    BeginPanel("ArpeggiatorScaleModeChild");
    if (BeginPropertyTable("ArpeggiatorScaleProperties")) {
        // With scale mode off, the scale controls are still shown but cannot be edited.
        ImGui::BeginDisabled(!s.scaleMode);
        DrawScaleControls(&s.scaleUsesGlobal, &s.scaleRoot, &s.scaleType, &s.scaleSnappingMode, allowGlobalScale,
                          "processor_");
        ImGui::EndDisabled();
        ImGui::EndTable();
        ImGui::PopStyleVar();
    }
    EndPanel();
}

} // namespace

std::string ProcessorEditorTitle(std::string_view routeName, std::string_view windowKey)
{
    // An example: for key "7" the title ends in "###processor_editor_7". Only the part after "###"
    // is the window id, so a renamed route keeps the same window.
    std::string title = MakeIconLabel(IconProcessors, "processor.arpeggiator");
    title += " (";
    title += routeName;
    title += ")###processor_editor_";
    title += windowKey;
    return title;
}

// [SECTION] The window

void DrawProcessorEditorWindow(const Route& route, Processor& processor, std::string_view windowKey, bool* visible,
                               bool allowGlobalScale, std::string_view undoContext)
{
    // A null flag means the window has no close button and is always drawn.
    if (visible && !*visible)
        return;
    const std::string title = ProcessorEditorTitle(route.name, windowKey);
    SetNextWindowFirstUseSize(760.0f, 750.0f);
    SetNextWindowHome(WindowHome::Left, title.c_str());
    // Begin returns false for a collapsed window, and End must still be called.
    if (!ImGui::Begin(title.c_str(), visible)) {
        ImGui::End();
        return;
    }
    FollowUndoContextWhileFocused(undoContext);
    WindowHelpIcon("processor.editor_help");
    ArpeggiatorSettings& s = processor.settings;
    // This runs on every frame, so a plug-in instance editor never keeps the global scale even if
    // the loaded settings ask for it.
    if (!allowGlobalScale)
        s.scaleUsesGlobal = false;
    // Before any section reads the steps, whether or not the controls are open.
    KeepArpeggiatorStepCountInRange(s);

    DrawArpeggiatorPresetBar(s, windowKey);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    // The sections scroll inside this child, under the preset bar, which stays in place.
    ImGui::BeginChild("ArpeggiatorContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    if (SectionHeader("arpeggiator_filtering_header", IconFilter, Tr("processor.filtering"), true)) {
        BeginPanel("ArpeggiatorFilteringChild");
        ChannelMaskEditor(&s.channelMask, "ArpeggiatorChannelProperties");
        // The key mask editor is given the route's unique id.
        NoteRangeAndKeyMask(&s.keyMask, route.uniqueId, "ArpeggiatorKeyMaskProperties");
        EndPanel();
    }
    if (SectionHeader("arpeggiator_controls_header", IconSliders, Tr("common.controls"), true)) {
        BeginPanel("ArpeggiatorControlsChild");
        DrawControls(s);
        EndPanel();
    }
    DrawScaleModeSection(s, allowGlobalScale);
    if (SectionHeader("arpeggiator_steps_header", IconMusic, Tr("processor.steps"), true)) {
        BeginPanel("ArpeggiatorStepsChild");
        DrawArpeggiatorStepsSection(s);
        EndPanel();
    }
    ImGui::EndChild();
    ImGui::End();
}

void DrawRouteProcessorEditors(Route& route)
{
    RouteEditorUiState& state = GetRouteUiState(route.uniqueId);
    for (Processor& processor : route.processors) {
        // find does not create entries, so a processor without an editor entry stays without a
        // window.
        auto editor = state.processorEditors.find(processor.uniqueId);
        if (editor != state.processorEditors.end() && editor->second.editorVisible)
            DrawProcessorEditorWindow(route, processor, ProcessorEditorWindowKey(route.uniqueId, processor.uniqueId),
                                      &editor->second.editorVisible, true);
    }
}

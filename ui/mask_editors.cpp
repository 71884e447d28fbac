/*
 * Draws the editors for a caller's channel mask and key mask and writes the user's changes
 * straight back into it. The channel editor keeps its click-and-drag state in the window's ImGui
 * state storage between frames and lets StepChannelToggle decide each bit. The key editor applies
 * the toolbar operation chosen this frame, then hands the mask to DrawPianoKeyboard.
 * NoteRangeAndKeyMask clamps the mask's range into two knobs and then draws the same keyboard over
 * all 128 notes.
 */
#include "ui/mask_editors.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <string>

#include "core/localisation.h"
#include "engine/midi_message.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/piano_keyboard.h"
#include "ui/rules/mask_edit.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// The note names as item texts for the range knobs.
const std::array<const char*, 128>& NoteNamePointers()
{
    // Built on the first call; each entry points into the GetNoteNames table rather than holding a
    // copy.
    static const std::array<const char*, 128> names = [] {
        std::array<const char*, 128> p{};
        const NoteNameTable& table = GetNoteNames();
        for (int i = 0; i < 128; ++i)
            p[i] = table[i].data();
        return p;
    }();
    return names;
}

} // namespace

void ChannelMaskEditor(uint16_t* mask, const char* tableId)
{
    // EndTable and PopStyleVar at the end run only on this successful path, so they must stay
    // paired with it.
    if (!BeginPropertyTable(tableId))
        return;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    PropertyLabel("modifier.active_channels");
    ImGui::TableNextColumn();
    // Sizes follow the UI scale: at s = 1 each channel is a 32-pixel square holding a circle of
    // radius 14.5.
    const float s = UiScaleFactor();
    const float side = 32 * s;
    const float radius = 16 * s - 1.5f * s;
    const float labelSize = 0.9f * ImGui::GetFontSize();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The drag flags live in state storage under ids from the current ID stack, so a drag started
    // on one frame continues on the next.
    const ImGuiID kDrag = ImGui::GetID("##channel_drag");
    const ImGuiID kTarget = ImGui::GetID("##channel_drag_target");
    // Releasing the mouse ends any drag before the buttons are stepped, so hovering after release
    // changes nothing.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
        storage->SetBool(kDrag, false);
    ChannelDrag drag{storage->GetBool(kDrag), storage->GetInt(kTarget) != 0};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    for (int c = 0; c < 16; ++c) {
        ImGui::PushID(c);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##channel", ImVec2(side, side));
        // Without this flag the other buttons report no hover while the pressed one is active, and
        // dragging across them would not reach them.
        const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        StepChannelToggle(drag, mask, c, ImGui::IsItemClicked(ImGuiMouseButton_Left), hovered);
        ItemTooltip(TrFormat("modifier.active_channels_tooltip", c + 1).c_str());
        char probeId[24];
        std::snprintf(probeId, sizeof probeId, "##channel_%d", c + 1);
        ProbeReport(probeId, "");
        // Bit c is channel c + 1; for example, mask 0x0005 lights channels 1 and 3.
        const bool on = ((*mask >> c) & 1u) != 0;
        const ImVec2 centre(min.x + side / 2, min.y + side / 2);
        dl->AddCircleFilled(centre, radius, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg));
        dl->AddCircle(centre, radius, ImGui::GetColorU32(PaletteColor(on ? ThemeColor_Accent : ThemeColor_Frame)), 0, s);
        char number[4];
        std::snprintf(number, sizeof number, "%d", c + 1);
        DrawCenteredGlyph(dl, centre, font, number, font->CalcTextSizeA(labelSize, FLT_MAX, 0.0f, number),
                          ImGui::GetColorU32((on || hovered) ? ImGuiCol_Text : ImGuiCol_TextDisabled), labelSize);
        ImGui::PopID();
        // Breaks the line after channels 8 and 16, giving two rows of eight.
        if (c != 7 && c != 15)
            ImGui::SameLine(0.0f, 6 * s);
    }
    // Writes the drag state back only after all sixteen buttons have been stepped.
    storage->SetBool(kDrag, drag.active);
    storage->SetInt(kTarget, drag.target ? 1 : 0);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void KeyMaskKeyboard(KeyMask* mask, uint64_t displayRouteId, bool pitchClassMode, bool restrictToWindow,
                     uint8_t firstNote, uint8_t lastNote, bool allNames, uint8_t windowShift,
                     std::span<const KeyboardDisplayNote> sounding, uint64_t nowMs)
{
    char first[8], last[8];
    if (pitchClassMode) {
        // In pitch-class mode only min and max modulo 12 are shown; for example, min 61 shows the
        // name at index 1.
        std::snprintf(first, sizeof first, "%s", PitchClassNames[mask->min % 12]);
        std::snprintf(last, sizeof last, "%s", PitchClassNames[mask->max % 12]);
    } else {
        FormatNoteName(mask->min, first, sizeof first);
        FormatNoteName(mask->max, last, sizeof last);
    }
    const std::string summary =
        TrFormat("modifier.keys_selected", std::string(first), std::string(last), CountKeyMaskSelection(*mask, pitchClassMode));

    ImGui::PushID("modifier_keyboard");
    CompactKnobButton("##help", IconHelp, false);
    if (ImGui::IsItemHovered())
        ItemTooltipWrapped(Tr("modifier.keyboard_help"), 20 * ImGui::GetFontSize());
    ImGui::SameLine(0.0f, 2 * ImGui::GetStyle().ItemSpacing.x);
    const bool selectAll = CompactKnobButton("##select_all_keys", IconSelectAll, false);
    ItemTooltip(Tr("modifier.select_all_keys"));
    ImGui::SameLine();
    const bool clear = CompactKnobButton("##clear_keys", IconClear, false);
    ItemTooltip(Tr("modifier.clear_keys"));
    ImGui::SameLine();
    const bool invert = CompactKnobButton("##invert_keys", IconRefresh, false);
    ItemTooltip(Tr("modifier.invert_keys"));
    ImGui::SameLine();
    const ImVec4 white = PaletteColor(ThemeColor_Text);
    const bool whiteKeys = CompactKnobButton("##white_keys", IconSquare, false, &white);
    ItemTooltip(Tr("modifier.select_white_keys"));
    ImGui::SameLine();
    const ImVec4 black = PaletteColor(ThemeColor_TextMuted);
    const bool blackKeys = CompactKnobButton("##black_keys", IconSquare, false, &black);
    ItemTooltip(Tr("modifier.select_black_keys"));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    TextTruncated(summary, nullptr, ImGui::GetContentRegionAvail().x);
    // Runs after the toolbar has been drawn, so the keyboard below shows this frame's result;
    // PickKeyMaskOp turns the five clicks into one operation.
    ApplyKeyMaskOp(*mask, PickKeyMaskOp(selectAll, clear, invert, whiteKeys, blackKeys), pitchClassMode);
    ImGui::PopID();

    // Only the range, route and display options come from the caller; playability, latch,
    // transpose, velocity 100 and channel 0 are fixed here.
    PianoKeyboardArgs args;
    args.mask = mask;
    args.displayRouteId = displayRouteId;
    args.playable = false;
    args.velocity = 100;
    args.channel = 0;
    args.firstNote = firstNote;
    args.lastNote = lastNote;
    args.transpose = 0;
    args.restrictToWindow = restrictToWindow;
    args.pitchClassMode = pitchClassMode;
    args.allNames = allNames;
    args.windowShift = windowShift;
    args.latch = false;
    DrawPianoKeyboard(args, sounding, nowMs);
}

void NoteRangeAndKeyMask(KeyMask* mask, uint64_t displayRouteId, const char* tableId,
                         std::span<const KeyboardDisplayNote> sounding, uint64_t nowMs)
{
    if (BeginPropertyTable(tableId)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        PropertyLabel("modifier.note_range");
        ImGui::TableNextColumn();
        const auto& names = NoteNamePointers();
        // Clamps end to 127 and start to end; for example, min 70 and max 60 give start and end
        // both 60.
        int end = std::min<int>(mask->max, 127);
        int start = std::min<int>(mask->min, end);
        ImGui::BeginGroup();
        const std::string startLabel = std::string(Tr("keyboard.range_start_label")) + "##range_start";
        // The start knob offers only names 0..end (end + 1 items), so start can never pass end.
        KnobCombo(startLabel.c_str(), &start, names.data(), end + 1, KnobSize_Medium,
                  NoteRangeStartDefault(end), "modifier.note_range_start_tooltip");
        ImGui::EndGroup();
        SameLineWithSpacing();
        ImGui::BeginGroup();
        // The end knob holds an offset from start over names[start..127]; start 60 and end 72 give
        // index 12 among 68 items.
        int endIndex = std::max(end - start, 0);
        const std::string endLabel = std::string(Tr("keyboard.range_end_label")) + "##range_end";
        KnobCombo(endLabel.c_str(), &endIndex, names.data() + start, 128 - start, KnobSize_Medium,
                  NoteRangeEndDefaultIndex(start), "modifier.note_range_end_tooltip");
        ImGui::EndGroup();
        // Max becomes start plus the offset, which stays within 127 because the end knob offers
        // 128 - start items.
        mask->min = static_cast<uint8_t>(start);
        mask->max = static_cast<uint8_t>(start + endIndex);
        ImGui::EndTable();
        ImGui::PopStyleVar();
    }
    // The keyboard is drawn even when the table did not begin, always over notes 0..127 and
    // outside pitch-class mode.
    KeyMaskKeyboard(mask, displayRouteId, false, false, 0, 127, false, 0, sounding, nowMs);
}
